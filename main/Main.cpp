// meteodat: the window program. The application object brings the floating-point and regional
// settings, the window the rest; the program reads no command line and keeps no settings.
#include "history/FileAccess.h"
#include "main/Application.h"
#include "main/Dialogs.h"
#include "main/FormMain.h"

int main(int argc, char* argv[]) {
  history::os::RemoveTemporaryFilesOnSignals();
  window::TApplication Application(argc, argv);
  window::TQtDialogs Dialogs;
  Application.SetDialogs(&Dialogs);
  window::TFormMain FormMain(Dialogs, Application.Settings());
  FormMain.show();
  return Application.exec();
}
