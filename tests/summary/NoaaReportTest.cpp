// SPDX-License-Identifier: GPL-3.0-or-later
// The climatological reports: a month and a year of hand-made archive rows against their
// rendering worked out by hand from the standard NOAA templates' layout, and the layout rules
// (column ends, widths, missing values) over generated histories in both unit systems.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "archive/ArchiveRows.h"
#include "history/HistoryRecord.h"
#include "summary/NoaaReport.h"
#include "tools/HistoryGenerator.h"

namespace {

using archive::TCell;

// Feeds archive rows to the code that gathers them into days, and checks the monthly and yearly
// climatological text made from those days. Row builds one table row, HandMadeDays a small set
// whose figures can be worked out by hand, and GeneratedDays a long one for checking column
// positions. The days then go to MonthReport or YearReport with a station, a unit system and
// options, and the tests compare the whole text or search it for single lines. Several tests share
// the hand-made rows and the station, so a number changed there moves expected figures in more
// than one place.
constexpr std::int64_t February2024 = 1'706'745'600;  // 2024-02-01 00:00 UTC

// A row of the archive table in MetricWx units: the columns the reports read, others NULL.
std::vector<TCell> Row(std::int64_t Second, std::int64_t Minutes, std::optional<double> Temp,
                       std::optional<double> Speed, std::optional<double> Direction,
                       std::optional<double> Gust, std::optional<double> Rain) {
  const auto Columns = archive::ArchiveColumns();
  std::vector<TCell> Cells(Columns.size());
  // Gives the cell by reference, so the assignments below do not depend on the order of the
  // table's columns. The name must be one of ArchiveColumns(), since the position found is used as
  // an index.
  const auto Cell = [&](std::string_view Name) -> TCell& {
    const auto Found = std::find_if(Columns.begin(), Columns.end(),
                                    [Name](const auto& Column) { return Column.Name == Name; });
    return Cells[static_cast<std::size_t>(Found - Columns.begin())];
  };
  Cell("dateTime") = TCell::Whole(Second);
  Cell("usUnits") = TCell::Whole(17);
  Cell("interval") = TCell::Whole(Minutes);
  Cell("outTemp") = TCell::Number(Temp);
  Cell("windSpeed") = TCell::Number(Speed);
  Cell("windDir") = TCell::Number(Direction);
  Cell("windGust") = TCell::Number(Gust);
  Cell("rain") = TCell::Number(Rain);
  return Cells;
}

// Four six-hour rows fill 1 February: mean temperature (0 + 10 + 20 + 10) / 4 = 10, mean wind (2 +
// 4 + 6 + 4) / 4 = 4, rain 1.2 + 0.3 = 1.5, highest gust 9 at 18:00. 2 February gets no row, and 3
// February has rain but no temperature or wind, so the reports meet a full, an empty and a partial
// day.
std::vector<summary::TDay> HandMadeDays() {
  summary::TArchiveDays Days({});
  const std::int64_t Hour = 3600;
  // Given out of order: the days are of the rows in the order of their time.
  Days.Add(Row(February2024 + 2 * 24 * Hour + 12 * Hour, 60, {}, {}, {}, {}, 0.2));
  Days.Add(Row(February2024 + 6 * Hour, 360, 0.0, 2.0, 90.0, 3.0, 0.0));
  Days.Add(Row(February2024 + 12 * Hour, 360, 10.0, 4.0, 90.0, 5.0, 1.2));
  Days.Add(Row(February2024 + 18 * Hour, 360, 20.0, 6.0, 90.0, 9.0, 0.0));
  // Midnight closes the day before.
  Days.Add(Row(February2024 + 24 * Hour, 360, 10.0, 4.0, 90.0, 5.0, 0.3));
  return Days.Take();
}

// The headings expect the name's letters without their accents and the symbol gone. The sign of a
// coordinate becomes a letter and its fraction minutes: 0.8688 * 60 = 52.13 gives 33-52.13 S, and
// 0.2093 * 60 = 12.56 gives 151-12.56 E.
summary::TStation Station() {
  return {"Caf\xc3\xa9 Z\xc3\xbcrich \xe2\x98\x80", 512.4, -33.8688, 151.2093};
}

// The text is compared whole, so blank lines and the padding after the name count too. Heating
// degree days are the base of 18.3 C less the day's mean: 18.3 - 10.0 = 8.3. A day without rows
// ends after its number, while the day with only rain shows N/A for what it lacks but 0.0 for its
// degree days.
TEST(NoaaReportTest, AMonthAsTheTemplateLaysItOut) {
  std::string Expected =
      "                   MONTHLY CLIMATOLOGICAL SUMMARY for Feb 2024\n"
      "\n"
      "\n"
      "NAME: Cafe Zurich                   \n"
      "ELEV: 512 meters    LAT: 33-52.13 S    LONG: 151-12.56 E\n"
      "\n"
      "\n"
      "                   TEMPERATURE (C), RAIN (mm), WIND SPEED (m/s)\n"
      "\n"
      "                                         HEAT   COOL         AVG\n"
      "      MEAN                               DEG    DEG          WIND                   DOM\n"
      "DAY   TEMP   HIGH   TIME    LOW   TIME   DAYS   DAYS   RAIN  SPEED   HIGH   TIME    DIR\n"
      "---------------------------------------------------------------------------------------\n"
      " 01   10.0   20.0  18:00    0.0  06:00    8.3    0.0    1.5    4.0    9.0  18:00     90\n"
      " 02\n"
      " 03    N/A    N/A    N/A    N/A    N/A    0.0    0.0    0.2    N/A    N/A    N/A    N/A\n";
  // 2024 is a leap year, so February runs to 29.
  for (int Day = 4; Day <= 29; ++Day) {
    Expected += " " + std::string(Day < 10 ? "0" : "") + std::to_string(Day) + "\n";
  }
  // In the totals line the TIME columns hold the day of the extreme instead of a clock time.
  // Degree days and rain are sums (1.5 + 0.2 = 1.7), and the means rest on 1 February alone, as 3
  // February has no temperature or wind.
  Expected +=
      "---------------------------------------------------------------------------------------\n"
      "      10.0   20.0     01    0.0     01    8.3    0.0    1.7    4.0    9.0     01     90\n";
  const std::vector<summary::TDay> Days = HandMadeDays();
  EXPECT_EQ(summary::MonthReport(Days, 2024, 2, Station(), summary::TReportUnits::Metric, {}),
            Expected);
}

TEST(NoaaReportTest, AYearAsTheTemplateLaysItOut) {
  // The last four columns count days against the limits in the heading: the low of 0.0 meets <= 0
  // and gives 1, while the high of 20.0 meets neither >= 30 nor <= 0.
  const std::string Heading =
      "                     CLIMATOLOGICAL SUMMARY for year 2024\n"
      "\n"
      "\n"
      "NAME: Cafe Zurich                   \n"
      "ELEV: 512 meters    LAT: 33-52.13 S    LONG: 151-12.56 E\n"
      "\n"
      "\n"
      "                                       TEMPERATURE (C)\n"
      "\n"
      "                              HEAT    COOL                              MAX    MAX    MIN   "
      " MIN\n"
      "          MEAN   MEAN         DEG     DEG                                >=     <=     <=   "
      "  <=\n"
      " YR  MO   MAX    MIN    MEAN  DAYS    DAYS      HI  DAY     LOW  DAY     30      0      0   "
      " -20\n"
      "--------------------------------------------------------------------------------------------"
      "----\n"
      "2024 01\n"
      "2024 02   20.0    0.0   10.0    8.3    0.0    20.0   01     0.0   01      0      0      1   "
      "   0\n";
  // March to December have no rows, and the same ten lines stand in the temperature, rain and wind
  // tables.
  std::string Months;
  for (int Month = 3; Month <= 12; ++Month) {
    Months += "2024 " + std::string(Month < 10 ? "0" : "") + std::to_string(Month) + "\n";
  }
  // The totals lines name the month of an extreme, Feb, where the month lines give its day. The
  // 1.5 mm of 1 February is over 0.30 but not over 3.00, and the 0.2 mm of 3 February is over
  // neither, so one day of rain is counted.
  std::string Expected = Heading + Months +
                         "-------------------------------------------------------------------------"
                         "-----------------------\n"
                         "          20.0    0.0   10.0    8.3    0.0    20.0  Feb     0.0  Feb     "
                         " 0      0      1      0\n"
                         "\n"
                         "\n"
                         "                  PRECIPITATION (mm)\n"
                         "\n"
                         "                  MAX         ---DAYS OF RAIN---\n"
                         "                  OBS.               OVER\n"
                         " YR  MO  TOTAL    DAY  DATE   0.30   3.00  30.00\n"
                         "------------------------------------------------\n"
                         "2024 01\n"
                         "2024 02    1.7    1.5    01      1      0      0\n" +
                         Months +
                         "------------------------------------------------\n"
                         "           1.7    1.5   Feb      1      0      0\n"
                         "\n"
                         "\n"
                         "           WIND SPEED (m/s)\n"
                         "\n"
                         "                                DOM\n"
                         " YR  MO    AVG     HI   DATE    DIR\n"
                         "-----------------------------------\n"
                         "2024 01\n"
                         "2024 02    4.0    9.0     01     90\n" +
                         Months +
                         "-----------------------------------\n"
                         "           4.0    9.0    Feb     90\n";
  const std::vector<summary::TDay> Days = HandMadeDays();
  EXPECT_EQ(summary::YearReport(Days, 2024, Station(), summary::TReportUnits::Metric, {}),
            Expected);
}

TEST(NoaaReportTest, UsUnitsConvertTheValuesAndTheThresholds) {
  const std::vector<summary::TDay> Days = HandMadeDays();
  const std::string Month =
      summary::MonthReport(Days, 2024, 2, Station(), summary::TReportUnits::Us, {});
  // 512.4 m is 1681.1 feet; converting the already rounded 512 would give 1680.
  EXPECT_NE(Month.find("ELEV: 1681 feet    LAT"), std::string::npos) << Month;
  EXPECT_NE(Month.find("TEMPERATURE (F), RAIN (in), WIND SPEED (mph)\n"), std::string::npos);
  // 10 C is 50 F, 20 C 68 F, 0 C 32 F; 8.333 C-days are 15 F-days; 1.5 mm 0.06 in; 4 m/s
  // 8.9 mph, 9 m/s 20.1 mph.
  EXPECT_NE(Month.find(" 01   50.0   68.0  18:00   32.0  06:00   15.0    0.0   0.06    8.9   20.1  "
                       "18:00     90\n"),
            std::string::npos)
      << Month;
  const std::string Year =
      summary::YearReport(Days, 2024, Station(), summary::TReportUnits::Us, {});
  // The US limits are round figures of their own, not converted ones: 90 F stands where the metric
  // report has 30 C, which would be 86 F.
  EXPECT_NE(Year.find(" YR  MO   MAX    MIN    MEAN  DAYS    DAYS      HI  DAY     LOW  DAY     90 "
                      "    32     32      0\n"),
            std::string::npos);
  EXPECT_NE(Year.find(" YR  MO  TOTAL    DAY  DATE   0.01   0.10   1.00\n"), std::string::npos);
  // The low of 32 F is at or below freezing; 0.06 in is a day over 0.01 in, 0.2 mm is not.
  EXPECT_NE(Year.find("2024 02   68.0   32.0   50.0   15.0    0.0    68.0   01    32.0   01      0 "
                      "     0      1      0\n"),
            std::string::npos)
      << Year;
  EXPECT_NE(Year.find("2024 02   0.07   0.06    01      1      0      0\n"), std::string::npos)
      << Year;
}

// The rows sqlite makes of a generated history, read back into days.
std::vector<summary::TDay> GeneratedDays(std::uint32_t Count) {
  // The bytes are copied over the records as they are, so they must make up a whole number of
  // records: the vector's size comes from an integer division, but the copy takes the full byte
  // count.
  const std::vector<std::uint8_t> Bytes = bench::GenerateHistory(Count, 3, 96);
  std::vector<history::THistoryRecord> Records(Bytes.size() / history::THistoryRecord::Size);
  std::memcpy(Records.data(), Bytes.data(), Bytes.size());
  // Wall time is read as if it were UTC, which keeps the days independent of the time zone of the
  // machine that runs the test.
  archive::TArchiveRows Rows(archive::TUnitSystem::MetricWx, 15, [](calendar::TMilliseconds Wall) {
    return std::optional(summary::UtcSecondOfTime(Wall));
  });
  summary::TArchiveDays Days({});
  Rows.Add(Records, [&](std::span<const TCell> Row) { Days.Add(Row); });
  return Days.Take();
}

// Blank lines stay in the result as empty strings, which the fixed line indexes of the layout test
// rely on. The newline at the very end adds no extra line.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Result;
  std::istringstream Stream(Text);
  for (std::string Line; std::getline(Stream, Line);) Result.push_back(Line);
  return Result;
}

// The ends of the fields of a line: where each run of non-blanks stops.
std::vector<std::size_t> FieldEnds(const std::string& Line) {
  std::vector<std::size_t> Ends;
  // An end is the position after the field's last character, so " 01   10.0" gives 3 and 10.
  // Right-aligned columns keep their ends whatever the width of the value, so ends can be compared
  // where starts could not.
  for (std::size_t Index = 0; Index < Line.size(); ++Index) {
    if (Line[Index] != ' ' && (Index + 1 == Line.size() || Line[Index + 1] == ' ')) {
      Ends.push_back(Index + 1);
    }
  }
  return Ends;
}

TEST(NoaaReportTest, EveryLineKeepsTheColumnsOfTheLayout) {
  // The history must give each day of March 2024 full readings, as a day without rows would have
  // one field end instead of thirteen.
  const std::vector<summary::TDay> Days = GeneratedDays(96 * 400);
  for (const summary::TReportUnits Units :
       {summary::TReportUnits::Metric, summary::TReportUnits::Us}) {
    const std::vector<std::string> Month =
        Lines(summary::MonthReport(Days, 2024, 3, Station(), Units, {}));
    // 13 heading lines, 31 days, a rule and the totals. The test stops here on another count,
    // because the indexes below would then point at the wrong lines or past the last one.
    ASSERT_EQ(Month.size(), 13u + 31 + 2);
    const std::vector<std::size_t> DayEnds = {3, 10, 17, 24, 31, 38, 45, 52, 59, 66, 73, 80, 87};
    for (std::size_t Index = 13; Index < 13 + 31; ++Index) {
      EXPECT_EQ(FieldEnds(Month[Index]), DayEnds) << Month[Index];
      EXPECT_EQ(Month[Index].substr(0, 3),
                " " + std::string(Index - 12 < 10 ? "0" : "") + std::to_string(Index - 12));
    }
    // The totals line carries no day number, so the end at 3 is absent.
    EXPECT_EQ(FieldEnds(Month.back()),
              (std::vector<std::size_t>{10, 17, 24, 31, 38, 45, 52, 59, 66, 73, 80, 87}));
    const std::vector<std::string> Year =
        Lines(summary::YearReport(Days, 2024, Station(), Units, {}));
    ASSERT_EQ(Year.size(), 70u);
    const std::vector<std::size_t> TempEnds = {4,  7,  14, 21, 28, 35, 42, 50,
                                               55, 63, 68, 75, 82, 89, 96};
    for (std::size_t Index = 13; Index < 25; ++Index) {
      // A month without rows is only its year and number, 7 characters as in "2024 01", and has no
      // further columns to check.
      if (Year[Index].size() > 7) {
        EXPECT_EQ(FieldEnds(Year[Index]), TempEnds) << Year[Index];
      }
    }
    EXPECT_EQ(FieldEnds(Year[26]),
              (std::vector<std::size_t>{14, 21, 28, 35, 42, 50, 55, 63, 68, 75, 82, 89, 96}));
    for (std::size_t Index = 35; Index < 47; ++Index) {
      if (Year[Index].size() > 7) {
        EXPECT_EQ(FieldEnds(Year[Index]), (std::vector<std::size_t>{4, 7, 14, 21, 27, 34, 41, 48}))
            << Year[Index];
      }
    }
    EXPECT_EQ(FieldEnds(Year[48]), (std::vector<std::size_t>{14, 21, 27, 34, 41, 48}));
    for (std::size_t Index = 56; Index < 68; ++Index) {
      if (Year[Index].size() > 7) {
        EXPECT_EQ(FieldEnds(Year[Index]), (std::vector<std::size_t>{4, 7, 14, 21, 28, 35}))
            << Year[Index];
      }
    }
    EXPECT_EQ(Year.back().size(), 35u);
  }
}

TEST(NoaaReportTest, TheDeparturesChangeTheFiguresNotTheLayout) {
  const std::vector<summary::TDay> Days = HandMadeDays();
  summary::TSummaryOptions Integrated;
  // From the day's mean of 10 the figures would be 8.3 and 0.0. Taken row by row, the quarter at
  // 20 degrees counts as cooling instead of cancelling part of the cold one.
  Integrated.DegreeDays = summary::TDegreeDays::Integrated;
  // A quarter of a day at each of 0, 10, 20 and 10 degrees: 18.333 + 8.333 + 0 + 8.333 heating
  // degrees and 1.667 cooling ones, a quarter each: 8.75, written 8.8 as a tie goes to even.
  const std::string Month =
      summary::MonthReport(Days, 2024, 2, Station(), summary::TReportUnits::Metric, Integrated);
  EXPECT_NE(Month.find(" 01   10.0   20.0  18:00    0.0  06:00    8.8    0.4    1.5    4.0    9.0  "
                       "18:00     90\n"),
            std::string::npos)
      << Month;
  // From 09:00 the rows of 06:00 close 31 January, those up to 06:00 of 2 February 1 February.
  summary::TArchiveDays FromNine({.DayStartHour = 9});
  const std::int64_t Hour = 3600;
  FromNine.Add(Row(February2024 + 6 * Hour, 360, 0.0, 2.0, 90.0, 3.0, 0.0));
  FromNine.Add(Row(February2024 + 12 * Hour, 360, 10.0, 4.0, 90.0, 5.0, 1.2));
  const std::vector<summary::TDay> NineDays = FromNine.Take();
  ASSERT_EQ(NineDays.size(), 2u);
  EXPECT_EQ(NineDays[0].DayNumber, calendar::DayNumberOfDate(2024, 1, 31));
  // The day start is given again because the gathering of rows and the report take their options
  // separately.
  const std::string Nine = summary::MonthReport(NineDays, 2024, 2, Station(),
                                                summary::TReportUnits::Metric, {.DayStartHour = 9});
  // The newline in front ties the match to the start of a line. Only the 12:00 row is left in 1
  // February, so its 10 degrees are mean, high and low at once.
  EXPECT_NE(
      Nine.find("\n 01   10.0   10.0  12:00   10.0  12:00    8.3    0.0    1.2    4.0    5.0  "
                "12:00     90\n"),
      std::string::npos)
      << Nine;
}

TEST(NoaaReportTest, ANegativeZeroReadsAsTheDatabaseGivesIt) {
  summary::TArchiveDays Days({});
  // Without wind there is no dominant direction, hence N/A although the row gives 0 degrees. With
  // a mean of 0.0 the heating degree days are the whole base, 18.3.
  Days.Add(Row(February2024 + 3600, 60, -0.0, -0.0, 0.0, -0.0, -0.0));
  const std::string Month =
      summary::MonthReport(Days.Take(), 2024, 2, Station(), summary::TReportUnits::Metric, {});
  EXPECT_NE(Month.find(" 01    0.0    0.0  01:00    0.0  01:00   18.3    0.0    0.0    0.0    0.0  "
                       "01:00    N/A\n"),
            std::string::npos)
      << Month;
  EXPECT_EQ(Month.find("-0.0"), std::string::npos);
}

TEST(NoaaReportTest, NamesAreWrittenInPlainAscii) {
  // Accented letters keep their base letter, as in Geneve and odz. The o with stroke, the sharp s
  // and the L with stroke vanish while the blanks around them stay, hence the two blanks after
  // Kge. Control characters go without a blank in their place. One literal is split because a d
  // right after \xb3 would be read as another hex digit of the escape.
  struct TCase {
    const char* Utf8;
    const char* Ascii;
  } Cases[] = {
      {"Station", "Station"},
      {"Gen\xc3\xa8ve \xc3\x85s", "Geneve As"},
      {"K\xc3\xb8ge \xc3\x9f \xc5\x81\xc3\xb3"
       "d\xc5\xba \xc5\xa0",
       "Kge  odz S"},
      {"\xe6\x9d\xb1\xe4\xba\xac Tokyo", " Tokyo"},
      {"tab\there\nline", "tabhereline"},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(summary::PlainAscii(Case.Utf8), Case.Ascii) << Case.Utf8;
}

TEST(NoaaReportTest, TheUtcSecondOfATimeIsRounded) {
  // 25'569 days lie between 30 December 1899, where these times start counting, and 1 January
  // 1970.
  const calendar::TMilliseconds Epoch = 25'569 * calendar::MillisecondsPerDay;
  EXPECT_EQ(summary::UtcSecondOfTime(Epoch), 0);
  EXPECT_EQ(summary::UtcSecondOfTime(Epoch + 1499), 1);
  // Half a second goes to the later second on both sides of the epoch: 1500 ms gives 2 and -500 ms
  // gives 0, while -501 ms gives -1.
  EXPECT_EQ(summary::UtcSecondOfTime(Epoch + 1500), 2);
  EXPECT_EQ(summary::UtcSecondOfTime(Epoch - 501), -1);
  EXPECT_EQ(summary::UtcSecondOfTime(Epoch - 500), 0);
}

// Rows in the order of their dateTime make, as they come, the days of the rows held; a row that
// goes back is told, so that the rows are taken again, held.
TEST(NoaaReportTest, RowsInOrderMakeTheDaysOfTheRowsHeld) {
  const std::int64_t Hour = 3600;
  summary::TArchiveDays Held({}), Streamed({}, summary::TRowOrder::Ascending);
  // 960 rows half an hour apart run from 00:00 on 1 February, which closes 31 January, to 23:30 on
  // 20 February.
  for (std::int64_t Step = 0; Step < 24 * 40; ++Step) {
    // Cycles of 17 and 5 rows do not fit into the 48 rows of a day, so the temperatures differ
    // from day to day.
    const double Temp = 10.0 + static_cast<double>(Step % 17) - 0.5 * static_cast<double>(Step % 5);
    const auto Cells =
        Row(February2024 + Step * Hour / 2, 30, Temp, 1.0 + static_cast<double>(Step % 4),
            22.5 * static_cast<double>(Step % 16), 2.0 + static_cast<double>(Step % 6),
            Step % 9 == 0 ? 0.4 : 0.0);
    Held.Add(Cells);
    Streamed.Add(Cells);
    // A repeated dateTime is no step back.
    if (Step % 100 == 0) {
      Held.Add(Cells);
      Streamed.Add(Cells);
    }
  }
  EXPECT_FALSE(Streamed.WentBack());
  const std::vector<summary::TDay> Expected = Held.Take();
  const std::vector<summary::TDay> Days = Streamed.Take();
  // March has no rows here, so it compares two reports of an empty month.
  for (const unsigned Month : {2u, 3u}) {
    EXPECT_EQ(
        summary::MonthReport(Days, 2024, Month, Station(), summary::TReportUnits::Metric, {}),
        summary::MonthReport(Expected, 2024, Month, Station(), summary::TReportUnits::Metric, {}));
  }
  EXPECT_EQ(summary::YearReport(Days, 2024, Station(), summary::TReportUnits::Us, {}),
            summary::YearReport(Expected, 2024, Station(), summary::TReportUnits::Us, {}));

  summary::TArchiveDays Back({}, summary::TRowOrder::Ascending);
  Back.Add(Row(February2024 + 2 * Hour, 60, 1.0, 1.0, 90.0, 1.0, 0.0));
  Back.Add(Row(February2024 + Hour, 60, 1.0, 1.0, 90.0, 1.0, 0.0));
  EXPECT_TRUE(Back.WentBack());
}

}  // namespace
