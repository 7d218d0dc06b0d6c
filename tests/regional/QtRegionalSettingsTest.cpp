// SPDX-License-Identifier: GPL-3.0-or-later
#include "regional/QtRegionalSettings.h"

#include <gtest/gtest.h>

namespace {

using presentation::TRegionalSettings;

// Checks that SettingsFromLocale turns a QLocale into the regional settings used for formatting,
// with texts held in Windows-1252. Characters outside that code page become question marks, except
// in the decimal separator, which falls back to a point. The first test covers that exception, the
// second compares whole sets of settings for five locales.
TEST(QtRegionalSettingsTest, ADecimalSeparatorOutsideTheCodePageGivesTheDefault) {
  // Their separator is the Arabic decimal separator, which Windows-1252 cannot hold; as "?" it
  // would turn every number into 999?8. Their other texts keep the "?" rule.
  for (const char* Locale : {"ar_EG", "fa_IR"}) {
    const QLocale Source(Locale);
    // Guards the premise: if the locale data gave another separator, the fallback below would not
    // be exercised.
    ASSERT_EQ(Source.decimalPoint(), QString(QChar(0x066b))) << Locale;
    const TRegionalSettings Settings = regional::SettingsFromLocale(Source);
    EXPECT_EQ(Settings.DecimalSeparator, ".") << Locale;
    EXPECT_NE(Settings.LongMonthNames[0].find('?'), std::string::npos) << Locale;
  }
}

TEST(QtRegionalSettingsTest, ReadsEachSettingFromTheLocale) {
  struct TCase {
    const char* Locale;
    const char *Decimal, *Pattern, *TimeSeparator, *Am, *Pm;
    int HourLeadingZero, Clock, DesignatorPosition;
    const char *January, *February, *Sunday;
  };
  // Clock is 1 for 24 hours and 0 for 12. Expected texts are Windows-1252 bytes, so \xe9 is a
  // single e acute, and each character that does not fit gives one question mark.
  const TCase Cases[] = {
      {"en_US", ".", "M/d/yy", ":", "AM", "PM", 0, 0, 0, "Jan", "February", "Sunday"},
      {"de_DE", ",", "dd.MM.yy", ":", "AM", "PM", 1, 1, 0, "Jan.", "Februar", "Sonntag"},
      {"fr_FR", ",", "dd/MM/yyyy", ":", "AM", "PM", 1, 1, 0, "janv.", "f\xe9vrier", "dimanche"},
      {"fi_FI", ",", "d.M.yyyy", ".", "ap.", "ip.", 0, 1, 0, "tammik.", "helmikuuta",
       "sunnuntaina"},
      // The designator in front, and names that Windows-1252 cannot hold.
      {"ko_KR", ".", "yy. M. d.", ":", "??", "??", 0, 0, 1, "1?", "2?", "???"},
  };
  for (const TCase& Case : Cases) {
    const TRegionalSettings Settings = regional::SettingsFromLocale(QLocale(Case.Locale));
    SCOPED_TRACE(Case.Locale);
    EXPECT_EQ(Settings.DecimalSeparator, Case.Decimal);
    EXPECT_EQ(Settings.ShortDatePattern, Case.Pattern);
    // The same for each locale, even where the date pattern is written with dots.
    EXPECT_EQ(Settings.DateSeparator, "/");
    EXPECT_EQ(Settings.TimeSeparator, Case.TimeSeparator);
    EXPECT_EQ(Settings.AmDesignator, Case.Am);
    EXPECT_EQ(Settings.PmDesignator, Case.Pm);
    EXPECT_EQ(Settings.HourLeadingZero, Case.HourLeadingZero);
    EXPECT_EQ(Settings.Clock, Case.Clock);
    EXPECT_EQ(Settings.DesignatorPosition, Case.DesignatorPosition);
    EXPECT_EQ(Settings.ShortMonthNames[0], Case.January);
    EXPECT_EQ(Settings.LongMonthNames[1], Case.February);
    // Index 0 is Sunday, whereas Qt counts days from Monday as 1.
    EXPECT_EQ(Settings.LongDayNames[0], Case.Sunday);
  }
}

}  // namespace
