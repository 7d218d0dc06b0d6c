// SPDX-License-Identifier: GPL-3.0-or-later
#include "regional/QtRegionalSettings.h"

#include <QString>

#include "presentation/Windows1252.h"

namespace regional {

namespace {

std::string Bytes(const QString& Text, presentation::TTextEncoding Encoding) {
  std::string Utf8 = Text.toUtf8().toStdString();
  return Encoding == presentation::TTextEncoding::Utf8 ? Utf8
                                                       : presentation::Windows1252FromUtf8(Utf8);
}

// A one-character setting: the character, nothing for an empty value, the default otherwise.
std::string OneCharacter(const QString& Text, const std::string& Default,
                         presentation::TTextEncoding Encoding) {
  if (Text.isEmpty()) return std::string();
  return Text.size() == 1 ? Bytes(Text, Encoding) : Default;
}

// Calls Visit with each character of a Qt format outside its quoted texts, and its position.
template <typename TVisit>
void ForEachFormatCharacter(const QString& Format, TVisit Visit) {
  bool Quoted = false;
  for (qsizetype Index = 0; Index < Format.size(); ++Index) {
    if (Format[Index] == u'\'') {
      Quoted = !Quoted;
    } else if (!Quoted) {
      Visit(Index, Format[Index]);
    }
  }
}

// The decimal separator: as a one-character setting, except that a character Windows-1252
// cannot hold gives the default, since a "?" between the digits would make every number
// unreadable.
std::string DecimalSeparator(const QString& Text, const std::string& Default,
                             presentation::TTextEncoding Encoding) {
  const std::string Separator = OneCharacter(Text, Default, Encoding);
  return Separator == "?" && Text != u"?" ? Default : Separator;
}

}  // namespace

presentation::TRegionalSettings SettingsFromLocale(const QLocale& Locale,
                                                   presentation::TTextEncoding Encoding) {
  const auto Bytes = [Encoding](const QString& Text) { return regional::Bytes(Text, Encoding); };
  presentation::TRegionalSettings Settings;
  Settings.DecimalSeparator =
      DecimalSeparator(Locale.decimalPoint(), Settings.DecimalSeparator, Encoding);

  // Qt's short date format writes its separators itself, so a "/" in it stays a "/".
  Settings.ShortDatePattern = Bytes(Locale.dateFormat(QLocale::ShortFormat));
  Settings.DateSeparator = "/";

  // The clock, the hour's leading zero, the designator's position and the time separator, from
  // the long time format: "h:mm:ss AP", "HH:mm:ss", "AP h:mm:ss", "H.mm.ss" and the like.
  const QString TimeFormat = Locale.timeFormat(QLocale::LongFormat);
  qsizetype HourAt = -1;
  qsizetype HourEnd = -1;
  qsizetype DesignatorAt = -1;
  ForEachFormatCharacter(TimeFormat, [&](qsizetype Index, QChar Character) {
    const QChar Lower = Character.toLower();
    if (Lower == u'h' && (HourAt < 0 || Index == HourEnd)) {
      if (HourAt < 0) HourAt = Index;
      HourEnd = Index + 1;
    } else if (HourAt >= 0 && Index == HourEnd && !Character.isLetter()) {
      Settings.TimeSeparator = Bytes(QString(Character));
    }
    if (Lower == u'a' && DesignatorAt < 0) DesignatorAt = Index;
  });
  Settings.HourLeadingZero = HourEnd - HourAt >= 2 ? 1 : 0;
  Settings.Clock = DesignatorAt >= 0 ? 0 : 1;
  Settings.DesignatorPosition = DesignatorAt >= 0 && HourAt >= 0 && DesignatorAt < HourAt ? 1 : 0;
  Settings.AmDesignator = Bytes(Locale.amText());
  Settings.PmDesignator = Bytes(Locale.pmText());

  for (int Month = 1; Month <= 12; ++Month) {
    const QString Short = Locale.monthName(Month, QLocale::ShortFormat);
    const QString Long = Locale.monthName(Month, QLocale::LongFormat);
    if (!Short.isEmpty()) Settings.ShortMonthNames[Month - 1] = Bytes(Short);
    if (!Long.isEmpty()) Settings.LongMonthNames[Month - 1] = Bytes(Long);
  }
  for (int Day = 0; Day < 7; ++Day) {
    const int QtDay = Day == 0 ? 7 : Day;  // Qt counts from Monday = 1 to Sunday = 7
    const QString Short = Locale.dayName(QtDay, QLocale::ShortFormat);
    const QString Long = Locale.dayName(QtDay, QLocale::LongFormat);
    if (!Short.isEmpty()) Settings.ShortDayNames[Day] = Bytes(Short);
    if (!Long.isEmpty()) Settings.LongDayNames[Day] = Bytes(Long);
  }
  return Settings;
}

}  // namespace regional
