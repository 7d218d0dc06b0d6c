// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>

#include "presentation/RegionalSettings.h"

namespace regional {

// The regional format settings of a Qt locale, as texts in Encoding (in Windows-1252 characters
// the code page cannot hold become "?"). The decimal separator is taken when it is one character
// (empty gives none, longer the default); the short date pattern is Qt's short date format, whose
// letters mean what the pattern language means; the clock, the hour's leading zero, the
// designator's position and the time separator are read from Qt's long time format; a month or day
// name that is empty keeps its default. Never fails.
presentation::TRegionalSettings SettingsFromLocale(
    const QLocale& Locale,
    presentation::TTextEncoding Encoding = presentation::TTextEncoding::Windows1252);

}  // namespace regional
