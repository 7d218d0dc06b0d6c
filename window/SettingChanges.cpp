// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/SettingChanges.h"

#include <QtGlobal>

#ifdef Q_OS_WIN

#include <QByteArray>
#include <QCoreApplication>
#include <QEvent>

#include <windows.h>

#include <cwchar>

namespace window {

namespace {

// Windows sends WM_SETTINGCHANGE with the section "intl" to every top-level window when the
// user changes the regional settings; Qt's Windows platform passes it on to no one.
class TSettingChangeFilter : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) override {
    if (EventType != "windows_generic_MSG" || Message == nullptr) return false;
    const MSG& Sent = *static_cast<const MSG*>(Message);
    if (Sent.message == WM_SETTINGCHANGE && Sent.lParam != 0 &&
        std::wcscmp(reinterpret_cast<const wchar_t*>(Sent.lParam), L"intl") == 0) {
      QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::LocaleChange));
    }
    return false;  // the message goes on as usual
  }
};

}  // namespace

std::unique_ptr<QAbstractNativeEventFilter> MakeSettingChangeFilter() {
  return std::make_unique<TSettingChangeFilter>();
}

}  // namespace window

#else

namespace window {

std::unique_ptr<QAbstractNativeEventFilter> MakeSettingChangeFilter() { return nullptr; }

}  // namespace window

#endif
