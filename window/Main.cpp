// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat [FILE]: the window program. The application object brings the floating-point and
// regional settings, the window the rest; FILE, when given, is opened once the window is shown.
// --help and --version print and exit before any window, so they need no display. The program
// keeps no settings.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QIcon>
#include <QStringList>

#include "history/FileAccess.h"
#include "window/Application.h"
#include "window/Dialogs.h"
#include "window/FormMain.h"

namespace {

// Prints the help or the version and ends the program with 0 when the command line asks for
// one; returns otherwise. A core application of its own reads the command line (Qt's options,
// which the window's application object takes out, are unknown here and ignored), and is gone
// before the window's is made.
void AnswerHelpOrVersion(int Argc, char* Argv[]) {
  int Count = Argc;
  QCoreApplication Core(Count, Argv);
  QCoreApplication::setApplicationVersion(QStringLiteral(METEODAT_VERSION));
  QCommandLineParser Parser;
  // Qt's options are single-dash words (-stylesheet, -reverse): each read whole, never as the
  // letters -h or -v.
  Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  Parser.setApplicationDescription(
      QStringLiteral("Shows, cleans and exports the history file of a weather station."));
  // Qt's own help option would also bring a --help-all for the options of a window that is
  // never made here.
  const QCommandLineOption Help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Displays help on commandline options."));
  Parser.addOption(Help);
  const QCommandLineOption Version = Parser.addVersionOption();
  Parser.addPositionalArgument(QStringLiteral("FILE"),
                               QStringLiteral("the history file to open once the window shows"),
                               QStringLiteral("[FILE]"));
  Parser.parse(QCoreApplication::arguments());
  if (Parser.isSet(Help)) Parser.showHelp(0);
  if (Parser.isSet(Version)) Parser.showVersion();
}

}  // namespace

int main(int argc, char* argv[]) {
  history::os::RemoveTemporaryFilesOnSignals();
  AnswerHelpOrVersion(argc, argv);
  window::TApplication Application(argc, argv);
  QIcon Icon;
  Icon.addFile(QStringLiteral(":/icons/meteodat-32.png"));
  Icon.addFile(QStringLiteral(":/icons/meteodat-256.png"));
  QApplication::setWindowIcon(Icon);
  window::TQtDialogs Dialogs;
  Application.SetDialogs(&Dialogs);
  window::TFormMain FormMain(Dialogs, Application.Settings());
  FormMain.show();
  const QString FileName = window::FileOfCommandLine(QApplication::arguments());
  if (!FileName.isEmpty()) FormMain.OpenFileLater(FileName);
  return Application.exec();
}
