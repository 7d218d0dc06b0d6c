// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "presentation/RegionalSettings.h"

// The regional settings as the operating system gives them, for the window and the command-line
// tool. One implementation per platform: Qt's locale data on Linux (QtSystemSettings.cpp), the
// locale items on Windows (WindowsRegionalSettings.cpp).
namespace regional {

// The user's own regional settings, as they are now, texts in Encoding. Never fails.
presentation::TRegionalSettings UserSettings(
    presentation::TTextEncoding Encoding = presentation::TTextEncoding::Windows1252);

// The regional settings of a named locale, "fr_FR", "de_DE", "en_US" and the like (a "-" may
// stand for the "_", a ".codeset" or "@modifier" part is ignored), as the system's data has
// them without the user's own changes, texts in Encoding; nothing when the system knows no such
// locale.
std::optional<presentation::TRegionalSettings> SettingsForLocaleName(
    const std::string& Name,
    presentation::TTextEncoding Encoding = presentation::TTextEncoding::Windows1252);

}  // namespace regional
