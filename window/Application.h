// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QString>

#include <functional>
#include <memory>
#include <string>

#include "presentation/RegionalSettings.h"

class QAbstractNativeEventFilter;
class QEvent;
class QObject;

namespace window {

class TDialogs;

// The application title of a program file: its name without the folder, cut before the first
// ".", every character after the first in lower case ("C/TOOL.EXE" gives "Tool").
QString ApplicationTitle(const QString& ProgramFile);

// A file name as the file layer takes it: on Windows UTF-8 with backslashes, for the system's
// wide calls; elsewhere in the system's encoding.
std::string NativeName(const QString& FileName);

// The application object: the floating-point settings and the user's regional settings from
// its creation on, and the central error handler. Every error that leaves an event handler
// (a command, a refill, the loading or writing inside them) is shown in the error box, by
// RunHandler for the commands and by notify() for anything else; the program then goes on in
// the state the failing command reached.
class TApplication : public QApplication {
  Q_OBJECT

 public:
  // Takes Qt's own options out of the command line; the rest is the program's.
  TApplication(int& Argc, char** Argv);
  ~TApplication() override;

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
  // Where the system announces setting changes in a way Qt passes on to no one.
  std::unique_ptr<QAbstractNativeEventFilter> FSettingChangeFilter;
};

// Runs Handler, one of the program's event handlers, and passes an error it throws to the
// central error handler (TApplication::ShowError, the same texts as notify); without a
// TApplication the error goes on. The window's commands run through it from their signal
// connections: Qt's widget code, which delivers the click, is built without exception support,
// so an error passing through it to notify would skip its clean-ups (every error shown would
// leak the event Qt copies for the button and a guarded pointer).
void RunHandler(const std::function<void()>& Handler);

}  // namespace window
