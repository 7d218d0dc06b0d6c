// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractNativeEventFilter>

#include <memory>

namespace window {

// Where Qt does not turn the system's announcement that the user's regional settings changed
// into a QEvent::LocaleChange for the application, a filter of the system's messages that does
// (on Windows: the WM_SETTINGCHANGE of "intl"), to be installed while the application runs.
// Nothing elsewhere. The event is posted, so the settings are read again between events.
std::unique_ptr<QAbstractNativeEventFilter> MakeSettingChangeFilter();

}  // namespace window
