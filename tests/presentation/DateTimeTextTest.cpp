// SPDX-License-Identifier: GPL-3.0-or-later
#include "presentation/DateTimeText.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "weather/MathErrors.h"

namespace {

using presentation::DateTimeText;
using presentation::TDateTimeFormat;
using presentation::TRegionalSettings;

// 5 March 2004 (a Friday) and 14 January 2004 (a Wednesday).
constexpr double March5th2004 = 38051;
constexpr double January14th2004 = 38000;

// The time stamp of Day at H:M:S; the double lies well within half a millisecond of it.
double At(double Day, int Hours, int Minutes, int Seconds) {
  return Day + (Hours * 3600 + Minutes * 60 + Seconds) / 86400.0;
}

// Day-month-year with two-digit hours on the 24-hour clock: every field is visible.
TRegionalSettings Numeric24() {
  TRegionalSettings Settings;
  Settings.ShortDatePattern = "dd/mm/yyyy";
  Settings.Clock = 1;
  Settings.HourLeadingZero = 1;
  return Settings;
}

// The last time stamps below 2^32 days in magnitude, and the next doubles, 2^32 days, which
// end with the error.
const double LargestFitting = 0x1.fffffffffffffp+31;
const double FirstOverflowing = 0x1p+32;

struct TTextCase {
  double Timestamp;
  const char* Expected;
};

TEST(DateTimeTextTest, RoundsToTheMillisecondAndDropsIt) {
  const TTextCase Cases[] = {
      {January14th2004, "14/01/2004"},
      {0, "30/12/1899"},
      {1, "31/12/1899"},
      {2, "01/01/1900"},
      {-1, "29/12/1899"},
      // Less than half a millisecond before midnight is midnight of the next day.
      {38000.999999999, "15/01/2004"},
      // 23:59:59.6: the milliseconds are dropped, not rounded.
      {January14th2004 + 86399.6 / 86400, "14/01/2004 23:59:59"},
      // Just below 10:05 as a double, 10:05:00 after rounding to the millisecond.
      {38000.0 + 10.0 / 24 + 5.0 / 1440, "14/01/2004 10:05:00"},
      // Rounded to whole milliseconds the count ends in 998.999 + 0.31: 22:03:18, where a
      // count formed in double precision would round up to 22:03:19.
      {0x1.00003afd68339p+27, "10/12/369376 22:03:18"},
      // A time of day below a second gives the date alone: 00:00:00.4 and 00:00:00.999.
      {January14th2004 + 0.4 / 86400, "14/01/2004"},
      {0.999 / 86400, "30/12/1899"},
      {At(January14th2004, 0, 0, 1), "14/01/2004 00:00:01"},
      {38402.75, "19/02/2005 18:00:00"},
      // A negative time stamp counts whole days back and takes the fraction forward.
      {-1.25, "29/12/1899 06:00:00"},
      {-0.5, "30/12/1899 12:00:00"},
      {-1.9999999999, "28/12/1899"},
      // Leap years: 1900 and 2100 have none, 2000 and 2004 do.
      {60, "28/02/1900"},
      {61, "01/03/1900"},
      {36585, "29/02/2000"},
      {38046, "29/02/2004"},
      {73110, "01/03/2100"},
      // The calendar goes on after 9999, up to the last day below 2^32.
      {At(2958465, 23, 59, 59), "31/12/9999 23:59:59"},
      {2958466, "01/01/10000"},
      {4294967295.5, "18/01/11761121 12:00:00"},
      {LargestFitting, "18/01/11761121 23:59:59"},
  };
  for (const auto& [Timestamp, Expected] : Cases) {
    EXPECT_EQ(DateTimeText(Timestamp, Numeric24()), Expected) << std::hexfloat << Timestamp;
  }
}

TEST(DateTimeTextTest, GivesZeroDayMonthAndYearBeforeYearOne) {
  TRegionalSettings Settings = Numeric24();
  const struct {
    const char* Pattern;
    double Timestamp;
    const char* Expected;
  } Cases[] = {
      {"dd/mm/yyyy", -693593, "01/01/0001"},
      {"dd/mm/yyyy", -693594, "00/00/0000"},
      {"d/m/yy", -693593, "1/1/01"},
      {"d/m/yy", -693594, "0/0/00"},
      {"d/m/yy", -693594.25, "0/0/00 06:00:00"},
      {"d/m/yy", -LargestFitting, "0/0/00 23:59:59"},
      // 1 January of year 1 was a Monday; a day before it has no names at all.
      {"ddd dddd|mmm mmmm|yyyy", -693593, "Mon Monday|Jan January|0001"},
      {"ddd dddd|mmm mmmm|yyyy", -693594, " | |0000"},
  };
  for (const auto& [Pattern, Timestamp, Expected] : Cases) {
    Settings.ShortDatePattern = Pattern;
    EXPECT_EQ(DateTimeText(Timestamp, Settings), Expected) << Pattern << " " << Timestamp;
  }
}

TEST(DateTimeTextTest, WritesEachElementOfTheShortDatePattern) {
  TRegionalSettings Settings = Numeric24();
  const struct {
    const char* Pattern;
    double Timestamp;
    const char* Expected;
  } Cases[] = {
      {"dd/MM/yyyy", March5th2004, "05/03/2004"},
      {"d.M.yy", March5th2004, "5.3.04"},
      {"m/d/yy", March5th2004, "3/5/04"},
      {"d m dd mm", 37986, "31 12 31 12"},
      {"ddd, dddd", March5th2004, "Fri, Friday"},
      {"mmm mmmm mmmmmm", March5th2004, "Mar March March"},
      {"y|yy|yyy|yyyy|yyyyy", March5th2004, "04|04|2004|2004|2004"},
      {"yy yyyy", 36526, "00 2000"},
      {"yy yyyy", 1985, "05 1905"},
      // A run is one element whatever the case of its letters; different letters are not.
      {"DdD mM YyYy", March5th2004, "Fri 03 2004"},
      {"dmy", March5th2004, "5304"},
      // Quoted text is written as it stands, separators and letters included.
      {"'d/m:y' \"dd\"", March5th2004, "d/m:y dd"},
      {"\"it's\"'\"'", March5th2004, "it's\""},
      {"d 'open to the end", March5th2004, "5 open to the end"},
      {"''d\"\"", March5th2004, "5"},
      // Letters without a date meaning, runs of five or more d, and the time, era and combined
      // letters are written as themselves.
      {"bfijklopqruvwx BFIJKLOPQRUVWX", March5th2004, "bfijklopqruvwx BFIJKLOPQRUVWX"},
      {"aceghnstz", March5th2004, "aceghnstz"},
      {"am/pm", March5th2004, "a3/p3"},  // no designator element: m is the month
      {"ddddd dddddd", March5th2004, "ddddd dddddd"},
      {"hh:nn:ss", March5th2004, "hh:nn:ss"},
      // Every other character is itself, Windows-1252 letters too.
      {"d-m.y, #1 (x)", March5th2004, "5-3.04, #1 (x)"},
      {"\xe9t\xe9 d", March5th2004, "\xe9t\xe9 5"},
      {"", March5th2004, ""},
      {"", At(March5th2004, 1, 2, 3), " 01:02:03"},
  };
  for (const auto& [Pattern, Timestamp, Expected] : Cases) {
    Settings.ShortDatePattern = Pattern;
    EXPECT_EQ(DateTimeText(Timestamp, Settings), Expected) << Pattern;
  }
}

TEST(DateTimeTextTest, WritesTheSeparatorsOfTheSettings) {
  TRegionalSettings Settings = Numeric24();
  Settings.ShortDatePattern = "d/m/y:d";
  const struct {
    const char* DateSeparator;
    const char* TimeSeparator;
    const char* Expected;
  } Cases[] = {
      {"/", ":", "5/3/04:5 01:02:03"},
      {"-", ".", "5-3-04.5 01.02.03"},
      {"", "", "53045 010203"},
  };
  for (const auto& [DateSeparator, TimeSeparator, Expected] : Cases) {
    Settings.DateSeparator = DateSeparator;
    Settings.TimeSeparator = TimeSeparator;
    EXPECT_EQ(DateTimeText(At(March5th2004, 1, 2, 3), Settings), Expected) << Expected;
  }
}

TEST(DateTimeTextTest, UsesTheRegionalNames) {
  TRegionalSettings Settings;
  Settings.ShortDatePattern = "ddd dddd mmm mmmm";
  for (int Index = 0; Index < 7; ++Index) {
    Settings.ShortDayNames[Index] = "d" + std::to_string(Index);
    Settings.LongDayNames[Index] = "D" + std::to_string(Index);
  }
  for (int Index = 0; Index < 12; ++Index) {
    Settings.ShortMonthNames[Index] = "m" + std::to_string(Index + 1);
    Settings.LongMonthNames[Index] = "M" + std::to_string(Index + 1);
  }
  // Sunday 29 February 2004 to Saturday 6 March 2004, then the first of each month of 2004
  // (1 January was a Thursday).
  const TTextCase Cases[] = {
      {38046, "d0 D0 m2 M2"},   {38047, "d1 D1 m3 M3"},   {38048, "d2 D2 m3 M3"},
      {38049, "d3 D3 m3 M3"},   {38050, "d4 D4 m3 M3"},   {38051, "d5 D5 m3 M3"},
      {38052, "d6 D6 m3 M3"},   {37987, "d4 D4 m1 M1"},   {38018, "d0 D0 m2 M2"},
      {38078, "d4 D4 m4 M4"},   {38108, "d6 D6 m5 M5"},   {38139, "d2 D2 m6 M6"},
      {38169, "d4 D4 m7 M7"},   {38200, "d0 D0 m8 M8"},   {38231, "d3 D3 m9 M9"},
      {38261, "d5 D5 m10 M10"}, {38292, "d1 D1 m11 M11"}, {38322, "d3 D3 m12 M12"},
  };
  for (const auto& [Timestamp, Expected] : Cases) {
    EXPECT_EQ(DateTimeText(Timestamp, Settings), Expected) << Timestamp;
  }

  Settings.ShortDatePattern = "dddd d mmmm yyyy";
  Settings.LongDayNames[5] = "vendredi";
  Settings.LongMonthNames[2] = "mars";
  EXPECT_EQ(DateTimeText(March5th2004, Settings), "vendredi 5 mars 2004");
}

TEST(DateTimeTextTest, BuildsTheLongTimeFromTheClockSettings) {
  const struct {
    int Clock;
    int HourLeadingZero;
    int DesignatorPosition;
    const char* Am;
    const char* Pm;
    int Hours, Minutes, Seconds;
    const char* Expected;
  } Cases[] = {
      // The 12-hour clock: 0 is 12 am, 12 is 12 pm, 13 to 23 are 1 to 11 pm.
      {0, 0, 0, "am", "pm", 13, 7, 9, "3/5/04 1:07:09 pm"},
      {0, 0, 0, "am", "pm", 0, 0, 1, "3/5/04 12:00:01 am"},
      {0, 0, 0, "am", "pm", 9, 5, 3, "3/5/04 9:05:03 am"},
      {0, 0, 0, "am", "pm", 11, 59, 59, "3/5/04 11:59:59 am"},
      {0, 0, 0, "am", "pm", 12, 0, 0, "3/5/04 12:00:00 pm"},
      {0, 0, 0, "am", "pm", 23, 59, 59, "3/5/04 11:59:59 pm"},
      {0, 1, 0, "AM", "PM", 1, 7, 9, "3/5/04 01:07:09 AM"},
      {0, 1, 0, "AM", "PM", 13, 7, 9, "3/5/04 01:07:09 PM"},
      {0, 0, 1, "vorm.", "nachm.", 13, 7, 9, "3/5/04 nachm. 1:07:09"},
      {0, 0, 7, "vorm.", "nachm.", 0, 30, 0, "3/5/04 vorm. 12:30:00"},
      // An empty designator is written as it is; its separating space stays.
      {0, 0, 0, "", "", 13, 7, 9, "3/5/04 1:07:09 "},
      {0, 0, 1, "", "", 13, 7, 9, "3/5/04  1:07:09"},
      // Any clock value but 0 is the 24-hour clock, which writes no designator.
      {1, 0, 0, "am", "pm", 9, 5, 3, "3/5/04 9:05:03"},
      {1, 0, 1, "am", "pm", 0, 0, 1, "3/5/04 0:00:01"},
      {1, 0, 0, "am", "pm", 23, 0, 0, "3/5/04 23:00:00"},
      {-1, 5, 0, "am", "pm", 9, 5, 3, "3/5/04 09:05:03"},
      {2, 1, 0, "am", "pm", 0, 0, 1, "3/5/04 00:00:01"},
  };
  for (const auto& Case : Cases) {
    TRegionalSettings Settings;  // m/d/yy, ":"
    Settings.Clock = Case.Clock;
    Settings.HourLeadingZero = Case.HourLeadingZero;
    Settings.DesignatorPosition = Case.DesignatorPosition;
    Settings.AmDesignator = Case.Am;
    Settings.PmDesignator = Case.Pm;
    EXPECT_EQ(DateTimeText(At(March5th2004, Case.Hours, Case.Minutes, Case.Seconds), Settings),
              Case.Expected);
  }
}

TEST(DateTimeTextTest, CutsTheTextAfter256Characters) {
  TRegionalSettings Settings = Numeric24();
  const std::string X250(250, 'x');
  const struct {
    std::string Pattern;
    double Timestamp;
    std::string Expected;
  } Cases[] = {
      {"'" + std::string(256, 'x') + "'", At(March5th2004, 1, 2, 3), std::string(256, 'x')},
      {"'" + std::string(300, 'x') + "'", March5th2004, std::string(256, 'x')},
      {"'" + X250 + "'d", At(March5th2004, 1, 2, 3), X250 + "5 01:0"},
      {"'" + X250 + "'dd", March5th2004, X250 + "05"},
  };
  for (const auto& [Pattern, Timestamp, Expected] : Cases) {
    Settings.ShortDatePattern = Pattern;
    EXPECT_EQ(DateTimeText(Timestamp, Settings), Expected) << Pattern.size();
  }

  // A name as long as the limit leaves no room for what follows it.
  Settings.ShortDatePattern = "mmmm d";
  Settings.LongMonthNames[2] = std::string(300, 'M');
  EXPECT_EQ(DateTimeText(At(March5th2004, 1, 2, 3), Settings), std::string(256, 'M'));
}

TEST(DateTimeTextTest, FormatAppendsTheSameTextAndKeepsItsOwnSettings) {
  TRegionalSettings Settings = Numeric24();
  const TDateTimeFormat Format(Settings);
  Settings.ShortDatePattern = "yyyy";  // the format made before is not affected
  Settings.TimeSeparator = ".";

  const double Timestamp = At(March5th2004, 13, 7, 9);
  EXPECT_EQ(Format.Text(Timestamp), "05/03/2004 13:07:09");
  std::string Line = "1;";
  Format.AppendText(Timestamp, Line);
  Line += ';';
  Format.AppendText(March5th2004, Line);
  EXPECT_EQ(Line, "1;05/03/2004 13:07:09;05/03/2004");

  // The cut applies to the appended text, not to what was there before.
  TRegionalSettings Long = Numeric24();
  Long.ShortDatePattern = "'" + std::string(300, 'x') + "'";
  std::string Prefixed = "1;";
  TDateTimeFormat(Long).AppendText(March5th2004, Prefixed);
  EXPECT_EQ(Prefixed, "1;" + std::string(256, 'x'));
}

TEST(DateTimeTextTest, FailsForTimestampsWithoutAMillisecondCount) {
  const double Cases[] = {
      std::numeric_limits<double>::quiet_NaN(),
      -std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::signaling_NaN(),
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      FirstOverflowing,
      -FirstOverflowing,
      4294967296.5,
      1e300,
      -std::numeric_limits<double>::max(),
  };
  const TDateTimeFormat Format{TRegionalSettings{}};
  std::feclearexcept(FE_ALL_EXCEPT);
  for (const double Timestamp : Cases) {
    try {
      DateTimeText(Timestamp, TRegionalSettings{});
      ADD_FAILURE() << "no error for " << std::hexfloat << Timestamp;
    } catch (const weather::EInvalidOp& Error) {
      EXPECT_STREQ(Error.what(), "Invalid floating point operation");
    }
    std::string Out = "kept";
    EXPECT_THROW(Format.AppendText(Timestamp, Out), weather::EMathError);
    EXPECT_EQ(Out, "kept");
  }
  // The failure is found without a faulting operation: the weather derivations read these
  // flags as their own faults.
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
}

// The text of a date's day number is that date, across leap days, centuries and the first and
// last years the texts write.
TEST(DateTimeTextTest, DayNumbersOfDatesReadBackAsThoseDates) {
  TRegionalSettings Iso;
  Iso.ShortDatePattern = "yyyy/mm/dd";
  Iso.DateSeparator = "-";
  const TDateTimeFormat Format(Iso);
  struct TCase {
    std::int64_t Year;
    unsigned Month, Day;
    std::int64_t DayNumber;
  };
  for (const TCase& Case :
       {TCase{1899, 12, 30, 0}, TCase{1900, 1, 1, 2}, TCase{1900, 3, 1, 61},
        TCase{1990, 1, 1, 32874}, TCase{2000, 2, 29, 36585}, TCase{2024, 3, 1, 45352},
        TCase{1, 1, 1, -693'593}, TCase{9999, 12, 31, 2'958'465}}) {
    char Expected[16];
    std::snprintf(Expected, sizeof Expected, "%04lld-%02u-%02u", static_cast<long long>(Case.Year),
                  Case.Month, Case.Day);
    EXPECT_EQ(Format.Text(static_cast<double>(Case.DayNumber)), Expected);
  }
}

TEST(DateTimeTextTest, ReportsGiveTheReasonForADateThatCannotBeShown) {
  TRegionalSettings German;
  German.ShortDatePattern = "d. mmmm yyyy";
  German.LongMonthNames[2] = "M\xe4rz";
  const TDateTimeFormat Format(German);
  EXPECT_EQ(presentation::DateTimeTextOrReason(Format, 38051.0), "5. M\xc3\xa4rz 2004");
  EXPECT_EQ(presentation::DateTimeTextOrReason(Format, std::numeric_limits<double>::quiet_NaN()),
            "(Invalid floating point operation)");
  EXPECT_EQ(presentation::DateTimeTextOrReason(Format, -1e300),
            "(Invalid floating point operation)");
}

}  // namespace
