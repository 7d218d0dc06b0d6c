// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "presentation/RegionalSettings.h"

namespace regional {

// Reads one locale item (an LCTYPE: LOCALE_SDECIMAL, LOCALE_SSHORTDATE, ...) as text, or
// nothing when it cannot be read.
using TLocaleItemReader = std::function<std::optional<std::wstring>(unsigned long Item)>;

// The regional settings made of the locale items Read gives, texts in Encoding (in Windows-1252
// characters it cannot hold become "?"):
// - the decimal, date and time separators (LOCALE_SDECIMAL, LOCALE_SDATE, LOCALE_STIME) take a
//   value of one character; an empty value gives none, a longer or unreadable one the default;
// - the hour's leading zero, the clock and the designator's position (LOCALE_ITLZERO,
//   LOCALE_ITIME, LOCALE_ITIMEMARKPOSN) are the value read as a whole number, anything that is
//   not one counting as 0, the default only when unreadable;
// - the short date pattern and the AM and PM designators (LOCALE_SSHORTDATE, LOCALE_S1159,
//   LOCALE_S2359) are taken as read, also when empty, the default only when unreadable;
// - a month or day name (LOCALE_SABBREVMONTHNAME1.., LOCALE_SMONTHNAME1..,
//   LOCALE_SABBREVDAYNAME1.., LOCALE_SDAYNAME1.., the days from Monday) that is empty or
//   unreadable keeps its default.
// Never fails.
presentation::TRegionalSettings SettingsFromLocaleItems(
    const TLocaleItemReader& Read,
    presentation::TTextEncoding Encoding = presentation::TTextEncoding::Windows1252);

// The Windows name of a locale as the command line names it: "fr_FR", "fr-FR" and
// "fr_FR.UTF-8" give "fr-FR"; "C" and "POSIX" the invariant locale (an empty name); nothing for a
// name that cannot be one. Whether the system knows the locale is not asked.
std::optional<std::wstring> WindowsLocaleName(const std::string& Name);

}  // namespace regional
