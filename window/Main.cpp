// meteodat [FILE]: the window program. The application object brings the floating-point and
// regional settings, the window the rest; FILE, when given, is opened once the window is shown.
// The program keeps no settings.
#include "history/FileAccess.h"
#include "window/Application.h"
#include "window/Dialogs.h"
#include "window/FormMain.h"

int main(int argc, char* argv[]) {
  history::os::RemoveTemporaryFilesOnSignals();
  window::TApplication Application(argc, argv);
  window::TQtDialogs Dialogs;
  Application.SetDialogs(&Dialogs);
  window::TFormMain FormMain(Dialogs, Application.Settings());
  FormMain.show();
  const QString FileName = window::FileOfCommandLine(QApplication::arguments());
  if (!FileName.isEmpty()) FormMain.OpenFileLater(FileName);
  return Application.exec();
}
