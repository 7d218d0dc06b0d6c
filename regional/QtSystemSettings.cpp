// SPDX-License-Identifier: GPL-3.0-or-later
// The system's regional settings from Qt's locale data.

#include <QLocale>
#include <QString>

#include "regional/QtRegionalSettings.h"
#include "regional/SystemSettings.h"

namespace regional {

// Gets a QLocale, the system's own or one built from a name, and turns it into settings through
// SettingsFromLocale.
presentation::TRegionalSettings UserSettings(presentation::TTextEncoding Encoding) {
  return SettingsFromLocale(QLocale::system(), Encoding);
}

std::optional<presentation::TRegionalSettings> SettingsForLocaleName(
    const std::string& Name, presentation::TTextEncoding Encoding) {
  const QLocale Named(QString::fromStdString(Name));
  // QLocale falls back to the C locale for a name it does not know, so a C result counts only when
  // "C" was asked for.
  if (Named.language() == QLocale::C && Name != "C") return std::nullopt;
  return SettingsFromLocale(Named, Encoding);
}

}  // namespace regional
