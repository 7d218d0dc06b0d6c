// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/Application.h"

#include <QDir>
#include <QEvent>
#include <QFile>

#include <algorithm>
#include <exception>

#include "history/Errors.h"
#include "presentation/ErrorText.h"
#include "presentation/Windows1252.h"
#include "regional/SystemSettings.h"
#include "weather/FloatingPoint.h"
#include "window/Dialogs.h"
#include "window/SettingChanges.h"

namespace window {

// Gives the file name as bytes: UTF-8 with backslash separators on Windows, Qt's locale-dependent
// file name encoding elsewhere.
std::string NativeName(const QString& FileName) {
#ifdef Q_OS_WIN
  return QDir::toNativeSeparators(FileName).toUtf8().toStdString();
#else
  return QFile::encodeName(FileName).toStdString();
#endif
}

// Cuts at the first dot, not the last, and lowers all but the first character:
// "/opt/WEATHER.v2.bin" gives "Weather". Without a separator FolderEnd is -1, so mid(0) keeps the
// whole name; a name starting with a dot gives an empty title.
QString ApplicationTitle(const QString& ProgramFile) {
#ifdef Q_OS_WIN
  const qsizetype FolderEnd =
      std::max({ProgramFile.lastIndexOf(u'\\'), ProgramFile.lastIndexOf(u'/'),
                ProgramFile.lastIndexOf(u':')});
#else
  const qsizetype FolderEnd = ProgramFile.lastIndexOf(u'/');
#endif
  QString Title = ProgramFile.mid(FolderEnd + 1);
  const qsizetype Dot = Title.indexOf(u'.');
  if (Dot >= 0) Title.truncate(Dot);
  if (Title.size() > 1) Title = Title.left(1) + Title.mid(1).toLower();
  return Title;
}

TApplication::TApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {
  weather::ApplyFloatingPointSettings();
  FSettings = regional::UserSettings();
  FTitle = ApplicationTitle(applicationFilePath());
  FSettingChangeFilter = MakeSettingChangeFilter();
  // Qt does not take ownership of the filter, so the member has to keep it alive while it is
  // installed.
  if (FSettingChangeFilter) installNativeEventFilter(FSettingChangeFilter.get());
}

TApplication::~TApplication() = default;

// Stops standard exceptions from unwinding through Qt's event loop; anything not derived from
// std::exception still escapes.
bool TApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception&) {
    ShowError(history::FailureMessage(std::current_exception()));
  }
  // The event was handled: its handler ran and failed.
  return true;
}

void TApplication::ShowError(const std::string& Message) {
  // The box text is composed in Windows-1252 and converted only afterwards, so Message must not
  // already be UTF-8.
  const QString Text =
      QString::fromUtf8(presentation::Utf8FromWindows1252(presentation::ErrorBoxText(Message)));
  if (FDialogs) {
    FDialogs->ShowError(FTitle, Text);
  } else {
    TQtDialogs().ShowError(FTitle, Text);
  }
}

bool TApplication::event(QEvent* Event) {
  // Handled between events, so never in the middle of a refill or an export.
  if (Event->type() == QEvent::LocaleChange) {
    FSettings = regional::UserSettings();
  }
  return QApplication::event(Event);
}

// With no TApplication instance, exceptions reach the caller; otherwise a standard exception is
// shown and swallowed, and the caller gets no sign of the failure.
void RunHandler(const std::function<void()>& Handler) {
  auto* Application = qobject_cast<TApplication*>(QCoreApplication::instance());
  if (!Application) {
    Handler();
    return;
  }
  try {
    Handler();
  } catch (const std::exception&) {
    Application->ShowError(history::FailureMessage(std::current_exception()));
  }
}

}  // namespace window
