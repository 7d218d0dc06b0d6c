// The system's regional settings from Qt's locale data.

#include <QLocale>
#include <QString>

#include "regional/QtRegionalSettings.h"
#include "regional/SystemSettings.h"

namespace regional {

presentation::TRegionalSettings UserSettings() { return SettingsFromLocale(QLocale::system()); }

std::optional<presentation::TRegionalSettings> SettingsForLocaleName(const std::string& Name) {
  const QLocale Named(QString::fromStdString(Name));
  // QLocale falls back to the C locale for a name it does not know, so the C language under
  // another name than "C" means the locale was not found.
  if (Named.language() == QLocale::C && Name != "C") return std::nullopt;
  return SettingsFromLocale(Named);
}

}  // namespace regional
