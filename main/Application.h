#pragma once

#include <QApplication>
#include <QString>

#include <string>

#include "presentation/RegionalSettings.h"

class QEvent;
class QObject;

namespace window {

class TDialogs;

// The application title of a program file: its name without the folder, cut before the first
// ".", every character after the first in lower case ("C/TOOL.EXE" gives "Tool").
QString ApplicationTitle(const QString& ProgramFile);

// The application object: the floating-point settings and the user's regional settings from
// its creation on, and the central error handler. Every error that leaves an event handler
// (a command, a refill, the loading or writing inside them) ends up in notify(), which shows it
// in the error box; the program then goes on in the state the failing command reached.
class TApplication : public QApplication {
  Q_OBJECT

 public:
  // Qt's own options aside, the command line is not read.
  TApplication(int& Argc, char** Argv);

  // The regional settings in force: read at creation and again whenever the system announces
  // a change (QEvent::LocaleChange). The reference stays valid and always shows the current
  // settings.
  const presentation::TRegionalSettings& Settings() const { return FSettings; }

  // The title of the error box: ApplicationTitle of the program file.
  const QString& Title() const { return FTitle; }

  // Where the error box is shown: Dialogs, or Qt's message box while none is set. Dialogs must
  // outlive its use here.
  void SetDialogs(TDialogs* Dialogs) { FDialogs = Dialogs; }

  // Delivers Event; an error thrown while handling it is shown by ShowError.
  bool notify(QObject* Receiver, QEvent* Event) override;

  // The central error handler: shows Message (Windows-1252 bytes) with its full stop
  // (presentation::ErrorBoxText) in a modal error box titled Title().
  void ShowError(const std::string& Message);

 protected:
  bool event(QEvent* Event) override;

 private:
  presentation::TRegionalSettings FSettings;
  QString FTitle;
  TDialogs* FDialogs = nullptr;
};

}  // namespace window
