// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-cli summary and noaa: their outputs, the check's findings left out or kept, the
// reports' files, and the usage and runtime errors.

#include <gtest/gtest.h>

#ifdef METEODAT_TEST_SQLITE
#include <sqlite3.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "archive/ArchiveRows.h"
#include "history/HistoryRecord.h"
#include "summary/NoaaReport.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestFiles.h"
#include "tools/HistoryGenerator.h"

namespace {

using history::THistoryRecord;
using testsupport::PlainRecord;
using testsupport::RecordBytes;
using testsupport::RunCli;
using testsupport::TCliResult;
using testsupport::WriteBytes;

constexpr double Day2024 = 45292.0;  // 1 January 2024 00:00

// Splits at each newline. A newline that ends the text adds no empty entry, so the size is the
// number of lines written, while blank lines in between are kept and hold their index. Empty text
// gives an empty vector, which is why the tests assert the size before they index.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> Result;
  std::istringstream Stream(Text);
  for (std::string Line; std::getline(Stream, Line);) Result.push_back(Line);
  return Result;
}

// The CSV field of Column in a line of Header's columns.
std::string Field(const std::string& Header, const std::string& Line, const std::string& Column) {
  // The names and the values are split the same way and matched by position. The split is at every
  // comma and knows no quoting, so it fits only fields without a comma of their own.
  std::vector<std::string> Names, Values;
  std::string Item;
  for (std::istringstream Stream(Header); std::getline(Stream, Item, ',');) Names.push_back(Item);
  // getline reports no empty item after a final comma, so a line whose last field is empty would
  // come out one value short. With the comma added, "a,b," becomes "a,b,," and gives "a", "b" and
  // "".
  for (std::istringstream Stream(Line + ","); std::getline(Stream, Item, ',');)
    Values.push_back(Item);
  for (std::size_t Index = 0; Index < Names.size(); ++Index) {
    // A line with fewer fields than the header gives "", just as an empty field does.
    if (Names[Index] == Column) return Index < Values.size() ? Values[Index] : "";
  }
  // A text naming the column, not "", so that a renamed or missing column shows up in the failed
  // comparison and cannot pass for an empty field.
  return "no column " + Column;
}

class SummaryCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Two days, hourly from 01:00, 10 degrees but a spike of 40 at 06:00 on the first.
    std::vector<THistoryRecord> Records;
    // A record at midnight closes the day before it. Hours 1 to 24 therefore make up 1 January and
    // 25 to 48 make up 2 January, 24 records each, and nothing falls on 3 January.
    for (int Hour = 1; Hour <= 48; ++Hour) {
      testsupport::TRecordBuilder Record = PlainRecord(Day2024 + Hour / 24.0);
      if (Hour == 6) Record.Single(THistoryRecord::OffsetTempOutdoor, 40.0f);
      Records.push_back(Record);
    }
    Input = Folder / "station.dat";
    WriteBytes(Input, RecordBytes(Records));
  }

  testsupport::TTempFolder Folder;
  std::string Input;
};

// The same file is summarised twice, without and with --include-findings, so that the differences
// come from the option alone. The spike at 06:00 is the one value that the check objects to.
TEST_F(SummaryCommandsTest, ADayALineWithTheFindingsLeftOutOrKept) {
  const TCliResult Result = RunCli({"summary", Input, "--format", "csv"});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  const std::vector<std::string> Out = Lines(Result.Out);
  // The header and two days.
  ASSERT_EQ(Out.size(), 3u) << Result.Out;
  EXPECT_TRUE(
      Out[0].starts_with("date,records,expected,complete (%),findings,temp_min (°C),"
                         "temp_min_time,temp_max (°C),temp_max_time,temp_mean (°C),"
                         "temp_count,"))
      << Out[0];
  EXPECT_EQ(Field(Out[0], Out[1], "date"), "2024-01-01");
  EXPECT_EQ(Field(Out[0], Out[1], "records"), "24");
  EXPECT_EQ(Field(Out[0], Out[1], "expected"), "24");
  EXPECT_EQ(Field(Out[0], Out[1], "complete (%)"), "100.0");
  EXPECT_EQ(Field(Out[0], Out[1], "findings"), "1");
  // With the 40 left out, the other 23 values are all 10.0. The maximum is then a tie, and its
  // time is that of the first record, 01:00. Leaving out the temperature does not drop the record,
  // so records stays 24 while temp_count is 23.
  EXPECT_EQ(Field(Out[0], Out[1], "temp_max (°C)"), "10.0");
  EXPECT_EQ(Field(Out[0], Out[1], "temp_max_time"), "2024-01-01T01:00:00");
  EXPECT_EQ(Field(Out[0], Out[1], "temp_count"), "23");
  // The mean is 10.0 without the spike, and 18.33 - 10.0 = 8.33, the base being 65 °F in Celsius.
  EXPECT_EQ(Field(Out[0], Out[1], "heat_degree_days (°C·d)"), "8.33");
  EXPECT_EQ(Field(Out[0], Out[1], "wind_dir (°)"), "90");
  EXPECT_EQ(Field(Out[0], Out[2], "date"), "2024-01-02");
  const TCliResult Kept = RunCli({"summary", Input, "--format", "csv", "--include-findings"});
  const std::vector<std::string> KeptOut = Lines(Kept.Out);
  ASSERT_EQ(KeptOut.size(), 3u);
  EXPECT_EQ(Field(KeptOut[0], KeptOut[1], "temp_max (°C)"), "40.0");
  EXPECT_EQ(Field(KeptOut[0], KeptOut[1], "temp_max_time"), "2024-01-01T06:00:00");
  // Once the spike is kept it no longer counts as a finding, so the column goes from 1 to 0.
  EXPECT_EQ(Field(KeptOut[0], KeptOut[1], "findings"), "0");
}

TEST_F(SummaryCommandsTest, MonthsYearsAndTheOtherFormats) {
  // Each case gives the arguments after the input file, the number of lines and how the first two
  // begin. JSON has a line for each bracket, so two days take 4 lines and one year 3. With the day
  // starting at 9, the records from 01:00 to 09:00 go to 31 December, 9 of them, the next 24 to 1
  // January and the last 15 to 2 January: three days and a header.
  struct TCase {
    std::vector<std::string> Arguments;
    std::size_t LineCount;
    std::string FirstLineStart;
    std::string SecondLineStart;
  } Cases[] = {
      {{"--by", "month", "--format", "csv"}, 2, "month,days,records,", "2024-01,2,48,"},
      {{"--by", "year", "--format", "csv"}, 2, "year,days,records,", "2024,2,48,"},
      {{"--format", "json"}, 4, "[", "{\"date\": \"2024-01-01\", \"records\": 24, "},
      {{"--by", "year", "--format", "json"}, 3, "[", "{\"year\": \"2024\", \"days\": 2, "},
      {{"--locale", "default"}, 3, "date        records", "2024-01-01       24"},
      {{"--day-start", "9", "--format", "csv"}, 4, "date,", "2023-12-31,9,"},
      // Midnight, the first record from 2 January, closes 1 January.
      {{"--from", "2024-01-02", "--format", "csv"}, 3, "date,", "2024-01-01,1,"},
  };
  for (const TCase& Case : Cases) {
    std::vector<std::string> Arguments = {"summary", Input};
    Arguments.insert(Arguments.end(), Case.Arguments.begin(), Case.Arguments.end());
    const TCliResult Result = RunCli(Arguments);
    // Indexes 0 and 1 are the command and the file, so 2 and 3 are the first option and its value.
    // Every case needs at least those two arguments.
    SCOPED_TRACE(Arguments[2] + " " + Arguments[3]);
    // A failed ASSERT leaves the whole test, not just this case, so the later cases do not run. It
    // has to be one, as the checks below index into the output.
    ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
    const std::vector<std::string> Out = Lines(Result.Out);
    ASSERT_EQ(Out.size(), Case.LineCount) << Result.Out;
    EXPECT_TRUE(Out[0].starts_with(Case.FirstLineStart)) << Out[0];
    EXPECT_TRUE(Out[1].starts_with(Case.SecondLineStart)) << Out[1];
  }
}

// The input file and the folder exist in every case, which leaves the option's value as the one
// thing to object to. Exit code 2 marks a usage error, against 1 for the runtime errors of the
// tests further down.
TEST_F(SummaryCommandsTest, OptionsThatDoNotParseAreUsageErrors) {
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Message;
  } Cases[] = {
      {{"summary", Input, "--by", "week"}, "week is not day, month or year"},
      {{"summary", Input, "--format", "xml"}, "xml is not csv, json or text"},
      {{"summary", Input, "--day-start", "6"}, "6 is not 0 or 9"},
      {{"summary", Input, "--base-heat", "warm"},
       "warm is no temperature from -100 to 100 degrees Celsius"},
      {{"summary", Input, "--degree-days", "sum"}, "sum is not mean or integrated"},
      {{"noaa", Input, Folder.Path().string(), "--units", "si"}, "si is not metric or us"},
      {{"noaa", Input, Folder.Path().string(), "--month", "2024-13"},
       "2024-13 is no month Y-M (2024-03, say)"},
      {{"noaa", Input, Folder.Path().string(), "--year", "24"}, "24 is no year from 1900 to 9999"},
      {{"noaa", Input, Folder.Path().string(), "--latitude", "91"},
       "91 is no number from -90 to 90"},
  };
  for (const TCase& Case : Cases) {
    const TCliResult Result = RunCli(Case.Arguments);
    EXPECT_EQ(Result.ExitCode, 2) << Case.Message;
    // The message is searched for rather than compared whole, so other text may surround it in the
    // error output.
    EXPECT_NE(Result.Err.find(Case.Message), std::string::npos) << Result.Err;
  }
}

TEST_F(SummaryCommandsTest, NoaaWritesTheMonthsAndTheYearOfTheRecords) {
  const std::string Out = Folder / "reports";
  // Made beforehand, as noaa is to write into a folder that is there.
  std::filesystem::create_directory(Out);
  const TCliResult Result =
      RunCli({"noaa", Input, Out, "--name", "Home", "--altitude", "100", "--latitude", "45.686",
              "--longitude", "-121.566", "--units", "us"});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  const std::string Month = (std::filesystem::path(Out) / "NOAA-2024-01.txt").string();
  const std::string Year = (std::filesystem::path(Out) / "NOAA-2024.txt").string();
  // The whole output is compared, so the order counts too: the month first, then the year.
  EXPECT_EQ(Result.Out, "written: " + Month + "\nwritten: " + Year + "\n");
  const testsupport::TBytes MonthBytes = testsupport::ReadBytes(Month);
  const std::string MonthText(MonthBytes.begin(), MonthBytes.end());
  const std::vector<std::string> MonthLines = Lines(MonthText);
  // The row of day D stands at index 12 + D, so 1 January is at 13 and 31 January at 43. The later
  // tests rely on the same layout.
  ASSERT_EQ(MonthLines.size(), 46u);
  EXPECT_EQ(MonthLines[0], "                   MONTHLY CLIMATOLOGICAL SUMMARY for Jan 2024");
  // 100 metres are 328 feet. The fraction of a degree is written as minutes: 0.686 * 60 = 41.16
  // and 0.566 * 60 = 33.96. The sign becomes the letter, so -121.566 is W.
  EXPECT_EQ(MonthLines[4], "ELEV: 328 feet    LAT: 45-41.16 N    LONG: 121-33.96 W");
  // 10 degrees C all day but the spike of 40 at 06:00, which the database has too (a mean of
  // 11.25 C, 52.25 F, written 52.2 as printf rounds a tie to even); the day ends at 24:00, the
  // record at 01:00 of
  // 1 January its first.
  EXPECT_EQ(
      MonthLines[13],
      " 01   52.2  104.0  06:00   50.0  01:00   12.7    0.0   0.00    6.7   11.2  01:00     90");
  // Without a spike the mean, the highest and the lowest are all 50.0 °F, the times are those of
  // the first record, and the heating degree days are 65 - 50 = 15.0.
  EXPECT_EQ(
      MonthLines[14],
      " 02   50.0   50.0  01:00   50.0  01:00   15.0    0.0   0.00    6.7   11.2  01:00     90");
  // A day without records keeps its line with just the number. The record at 00:00 on 3 January
  // went to 2 January.
  EXPECT_EQ(MonthLines[15], " 03");
  // The file is the core's report of the same rows.
  const std::vector<std::uint8_t> Bytes = testsupport::ReadBytes(Input);
  // The file is nothing but records of a fixed size, so its length gives their number. The vector
  // must have that size before memcpy fills it.
  std::vector<THistoryRecord> Records(Bytes.size() / THistoryRecord::Size);
  std::memcpy(Records.data(), Bytes.data(), Bytes.size());
  archive::TArchiveRows Rows(archive::TUnitSystem::MetricWx, 60, [](calendar::TMilliseconds Wall) {
    return std::optional(summary::UtcSecondOfTime(Wall));
  });
  summary::TArchiveDays Days({});
  // Each row goes straight on to Days, and Take comes after the last one, so that it sees them
  // all. The rows are metric here; the US units are asked for when the report is made.
  Rows.Add(Records, [&](std::span<const archive::TCell> Row) { Days.Add(Row); });
  const std::vector<summary::TDay> AllDays = Days.Take();
  EXPECT_EQ(MonthText, summary::MonthReport(AllDays, 2024, 1, {"Home", 100, 45.686, -121.566},
                                            summary::TReportUnits::Us, {}));

  // Asking for a month writes that month's report and none for the year, hence a single "written:"
  // line.
  const TCliResult One = RunCli({"noaa", Input, Folder.Path().string(), "--month", "2024-01"});
  ASSERT_EQ(One.ExitCode, 0) << One.Err;
  EXPECT_EQ(Lines(One.Out).size(), 1u);
  // The year 2023 parses, so this is no usage error: the exit code is 1 and the message tells that
  // no record matched.
  const TCliResult None = RunCli({"noaa", Input, Folder.Path().string(), "--year", "2023"});
  EXPECT_EQ(None.ExitCode, 1);
  EXPECT_EQ(None.Err, "No records in the year or month asked for.\n");
}

// The arguments parse in all three runs, and what they point at is wrong, so each ends with exit
// code 1 and one exact message. The last run is the reverse of the first: summary wants a file
// where noaa wants a folder.
TEST_F(SummaryCommandsTest, NoaaRefusesWhatIsNoFolderAndAFileWithoutRecords) {
  const TCliResult File = RunCli({"noaa", Input, Input});
  EXPECT_EQ(File.ExitCode, 1);
  EXPECT_EQ(File.Err, Input + " is not a folder.\n");
  const std::string Empty = Folder / "empty.dat";
  WriteBytes(Empty, {});
  const TCliResult Nothing = RunCli({"noaa", Empty, Folder.Path().string()});
  EXPECT_EQ(Nothing.ExitCode, 1);
  EXPECT_EQ(Nothing.Err, "No records to report on.\n");
  const TCliResult SummaryOfFolder = RunCli({"summary", Folder.Path().string()});
  EXPECT_EQ(SummaryOfFolder.ExitCode, 1);
  EXPECT_EQ(SummaryOfFolder.Err, Folder.Path().string() + " is a folder.\n");
}

#ifdef METEODAT_TEST_SQLITE
// The daily figures of noaa against those a weather server takes from the database sqlite writes
// of the same records: each row weighted by its interval in seconds, a day from 00:00 exclusive
// to 24:00 inclusive, read here with SQL from the database itself.
TEST_F(SummaryCommandsTest, NoaaDaysAreThoseOfTheDatabaseSqliteWrites) {
  // Three days and a bit of generated records, 5 minutes apart, with a reset of the rain gauge
  // and a temperature out of range.
  std::vector<std::uint8_t> Bytes = bench::GenerateHistory(3 * 288 + 40, 9);
  std::vector<THistoryRecord> Records(Bytes.size() / THistoryRecord::Size);
  std::memcpy(Records.data(), Bytes.data(), Bytes.size());
  Records[300] =
      testsupport::TRecordBuilder(Records[300]).Single(THistoryRecord::OffsetTempOutdoor, 99.0f);
  // Taking off the total of record 499 makes the counter fall back at record 500. From 12.4 at 499
  // and 12.7 at 500, record 500 becomes 0.5. The loop starts after 499, so the total taken off
  // stays the original one, and the steps between later records are unchanged.
  for (std::size_t Index = 500; Index < Records.size(); ++Index) {
    const float Total = Records[Index].RainTotal() - Records[499].RainTotal() + 0.2f;
    Records[Index] =
        testsupport::TRecordBuilder(Records[Index]).Single(THistoryRecord::OffsetRainTotal, Total);
  }
  const std::string File = Folder / "generated.dat";
  WriteBytes(File, RecordBytes(Records));
  const std::string Database = Folder / "weewx.sdb";
  // Both commands get the same file and the same time zone, so the database and the report cut the
  // days at the same moments.
  ASSERT_EQ(RunCli({"sqlite", File, Database, "--timezone", "UTC"}).ExitCode, 0);
  const std::string Out = Folder / "reports";
  std::filesystem::create_directory(Out);
  ASSERT_EQ(RunCli({"noaa", File, Out, "--month", "2024-01", "--timezone", "UTC"}).ExitCode, 0);
  const testsupport::TBytes Report = testsupport::ReadBytes(Out + "/NOAA-2024-01.txt");
  const std::vector<std::string> Days = Lines(std::string(Report.begin(), Report.end()));

  sqlite3* Connection = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Database.c_str(), &Connection, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* Statement = nullptr;
  // Taking off one second before the integer division puts a row at 00:00 into the day it closes:
  // 2 January 00:00 is 19724 * 86400, and one second less gives day 19723, 1 January. SUM skips a
  // NULL temperature, so the CASE must leave that row's interval out of the divisor as well, or
  // the mean would come out too small. In the last column the outer MAX has two arguments and
  // picks the larger of the two aggregates.
  const char* Query =
      "SELECT (dateTime - 1) / 86400 AS Day, "
      "SUM(outTemp * (interval * 60)) / SUM(CASE WHEN outTemp IS NULL THEN 0 ELSE interval * 60 "
      "END), "
      "MAX(outTemp), MIN(outTemp), SUM(rain), "
      "SUM(windSpeed * (interval * 60)) / SUM(CASE WHEN windSpeed IS NULL THEN 0 ELSE interval * "
      "60 END), "
      "MAX(MAX(windGust), MAX(windSpeed)) "
      "FROM archive GROUP BY Day ORDER BY Day";
  ASSERT_EQ(sqlite3_prepare_v2(Connection, Query, -1, &Statement, nullptr), SQLITE_OK);
  // Counts the days compared, since a query without rows would skip the loop and let the test
  // pass.
  int Checked = 0;
  while (sqlite3_step(Statement) == SQLITE_ROW) {
    const std::int64_t Day = sqlite3_column_int64(Statement, 0);
    const int DayOfMonth = static_cast<int>(Day - 19723 + 1);  // 2024-01-01 is Unix day 19723
    // A day outside January has no row in this report, and its index would hit a heading or run
    // past the days.
    if (DayOfMonth < 1 || DayOfMonth > 31) continue;
    char Expected[200];
    std::snprintf(Expected, sizeof Expected, " %02d %6.1f %6.1f", DayOfMonth,
                  sqlite3_column_double(Statement, 1), sqlite3_column_double(Statement, 2));
    const std::string& Line = Days[static_cast<std::size_t>(12 + DayOfMonth)];
    // The format gives 1 + 2 + 1 + 6 + 1 + 6 = 17 characters: the day, the mean and the highest.
    EXPECT_EQ(Line.substr(0, 17), Expected) << Line;
    char Low[20], Rain[20], Wind[20], High[20];
    std::snprintf(Low, sizeof Low, "%6.1f", sqlite3_column_double(Statement, 3));
    std::snprintf(Rain, sizeof Rain, "%6.1f", sqlite3_column_double(Statement, 4));
    std::snprintf(Wind, sizeof Wind, "%6.1f", sqlite3_column_double(Statement, 5));
    std::snprintf(High, sizeof High, "%6.1f", sqlite3_column_double(Statement, 6));
    // The columns after the first 17 characters are 7 wide. The lowest is at 24, after the time of
    // the highest; the rain at 52, after the time of the lowest and the two degree days; the wind
    // at 59 and the highest wind at 66. substr throws if the line ends before the offset, as that
    // of a day without records does.
    EXPECT_EQ(Line.substr(24, 7), std::string(" ") + Low) << Line;
    EXPECT_EQ(Line.substr(52, 7), std::string(" ") + Rain) << Line;
    EXPECT_EQ(Line.substr(59, 7), std::string(" ") + Wind) << Line;
    EXPECT_EQ(Line.substr(66, 7), std::string(" ") + High) << Line;
    ++Checked;
  }
  // The statement goes first, as sqlite3_close refuses to close a connection that still has one.
  sqlite3_finalize(Statement);
  sqlite3_close(Connection);
  // Three days of 288 records and 40 more touch four days.
  EXPECT_EQ(Checked, 4);
}

// A clock that follows daylight saving time: on 31 March 2024 in Paris it goes from 01:55 to
// 03:00, five minutes, which the database's interval says and the day's mean weighs.
TEST_F(SummaryCommandsTest, NoaaWeighsTheRowsOfADaylightSavingDayAsTheDatabaseDoes) {
  std::vector<THistoryRecord> Records;
  const double March30 = 45381.0;  // 30 March 2024 00:00 on the clock
  for (int Step = 1; Step <= 2 * 288; ++Step) {
    const int Minutes = Step * 5;
    // The clock skips 02:00 to 02:55 of 31 March.
    const int Shown = Minutes >= 1440 + 120 ? Minutes + 60 : Minutes;
    // Because of the hour skipped, the clock reaches the second midnight at step 564, before the
    // loop's own end. 31 March thus has 276 records, not 288.
    if (Shown > 2 * 1440) break;
    testsupport::TRecordBuilder Record = PlainRecord(March30 + Shown / 1440.0);
    // The temperature is the hour on the clock, 3.5 at 03:30 and 0 at midnight. As it differs from
    // row to row, a wrong weight or a row in the wrong day can shift the mean, which a constant
    // temperature would hide.
    Record.Single(THistoryRecord::OffsetTempOutdoor, static_cast<float>(Shown % 1440) / 60.0f);
    Records.push_back(Record);
  }
  const std::string File = Folder / "summer.dat";
  WriteBytes(File, RecordBytes(Records));
  // Built before setenv changes TZ. The query below needs that change, as SQLite's 'localtime'
  // goes by the time zone of the process.
  const testsupport::TSavedEnvironment Saved({"TZ"});
  ::setenv("TZ", "Europe/Paris", 1);
  const std::string Database = Folder / "paris.sdb";
  ASSERT_EQ(RunCli({"sqlite", File, Database, "--timezone", "Europe/Paris"}).ExitCode, 0);
  const std::string Out = Folder / "reports";
  std::filesystem::create_directory(Out);
  ASSERT_EQ(
      RunCli({"noaa", File, Out, "--month", "2024-03", "--timezone", "Europe/Paris"}).ExitCode, 0);
  const testsupport::TBytes Report = testsupport::ReadBytes(Out + "/NOAA-2024-03.txt");
  const std::vector<std::string> Days = Lines(std::string(Report.begin(), Report.end()));
  sqlite3* Connection = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Database.c_str(), &Connection, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
  sqlite3_stmt* Statement = nullptr;
  // The day is taken from the local date, since dividing by 86400 would cut at midnight UTC, which
  // is 01:00 or 02:00 in Paris. The second taken off again gives midnight to the day it closes.
  // Every record has a temperature, so the divisor needs no case for NULL.
  const char* Query =
      "SELECT CAST(strftime('%d', dateTime - 1, 'unixepoch', 'localtime') AS INTEGER) AS Day, "
      "SUM(outTemp * (interval * 60)) / SUM(interval * 60), MAX(outTemp), MIN(outTemp) "
      "FROM archive GROUP BY Day ORDER BY Day";
  ASSERT_EQ(sqlite3_prepare_v2(Connection, Query, -1, &Statement, nullptr), SQLITE_OK);
  int Checked = 0;
  while (sqlite3_step(Statement) == SQLITE_ROW) {
    const int Day = sqlite3_column_int(Statement, 0);
    char Expected[200];
    std::snprintf(Expected, sizeof Expected, " %02d %6.1f %6.1f", Day,
                  sqlite3_column_double(Statement, 1), sqlite3_column_double(Statement, 2));
    EXPECT_EQ(Days[static_cast<std::size_t>(12 + Day)].substr(0, 17), Expected)
        << Days[static_cast<std::size_t>(12 + Day)];
    ++Checked;
  }
  sqlite3_finalize(Statement);
  sqlite3_close(Connection);
  // 30 and 31 March; the record at the last midnight opens no third day.
  EXPECT_EQ(Checked, 2);
}
#endif

}  // namespace
