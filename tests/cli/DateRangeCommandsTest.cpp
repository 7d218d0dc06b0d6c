// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-cli's dat, csv and check over date ranges: the records a plain filter finds, on files
// in time order and out of it, across the blocks a file is read in; and the dates refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "dates/DateRange.h"
#include "history/RecordStore.h"
#include "presentation/CsvExport.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestFiles.h"

namespace {

using history::THistoryRecord;
using testsupport::PlainRecord;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::RunCli;
using testsupport::TBytes;
using testsupport::TCliResult;
using testsupport::WriteBytes;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double January1st2024 = 45'292.0;

// More than one block of the readers (131,072 records) of five-minute samples from 1 January
// 2024 on, record n with the pressure n so that every record is told apart.
std::vector<THistoryRecord> FiveMinuteRecords(int Count) {
  std::vector<THistoryRecord> Records;
  for (int Number = 1; Number <= Count; ++Number) {
    Records.push_back(PlainRecord(January1st2024 + (Number - 1) / 288.0)
                          .Single(THistoryRecord::OffsetPressureAbs, static_cast<float>(Number)));
  }
  return Records;
}

// The records of Records inside the range of the two dates (a date alone as To taking its whole
// day), in file order: what a date range must give.
std::vector<THistoryRecord> Filtered(const std::vector<THistoryRecord>& Records,
                                     const std::string& From, const std::string& To) {
  dates::TDateRange Range;
  if (!From.empty()) Range.From = *dates::ParseDate(From).Time;
  if (!To.empty()) Range.To = dates::ParseDate(To).LastMillisecond();
  std::vector<THistoryRecord> Inside;
  for (const THistoryRecord& Record : Records) {
    if (Range.Contains(Record.Timestamp())) Inside.push_back(Record);
  }
  return Inside;
}

class DateRangeCommandsTest : public testing::Test {
 protected:
  std::vector<std::string> DateOptions(const std::string& From, const std::string& To) const {
    std::vector<std::string> Options;
    if (!From.empty()) Options.insert(Options.end(), {"--from", From});
    if (!To.empty()) Options.insert(Options.end(), {"--to", To});
    return Options;
  }

  TCliResult Run(std::vector<std::string> Arguments, const std::vector<std::string>& Options) {
    Arguments.insert(Arguments.end(), Options.begin(), Options.end());
    return RunCli(Arguments);
  }

  testsupport::TTempFolder Folder;
};

TEST_F(DateRangeCommandsTest, DatAndCsvTakeTheRecordsOfTheDatesInFileOrder) {
  const std::vector<THistoryRecord> Ordered = FiveMinuteRecords(140'000);
  // The same file after a failed download: phantom readings years back at the end of the first
  // block, stamps that are no time at all, and a stretch written backwards.
  std::vector<THistoryRecord> Broken = Ordered;
  for (int Index = 0; Index < 40; ++Index) {
    Broken[131'050 + Index] = PlainRecord(36'526.0 + Index / 288.0);  // 1 January 2000
  }
  Broken[500] = PlainRecord(NaN);
  Broken[501] = PlainRecord(Infinity);
  Broken[502] = PlainRecord(-Infinity);
  std::reverse(Broken.begin() + 1'000, Broken.begin() + 3'000);

  const struct {
    const char* From;
    const char* To;
  } Ranges[] = {
      {"2024-01-02", "2024-01-02"},                     // one whole day
      {"2025-03-10T06:00", "2025-03-11 18:30:00"},      // across the end of the first block
      {"2025-03-12T07:05", ""},                         // to the end of the file
      {"", "2024-01-01T00:05:00"},                      // the first two records
      {"2000-01-01", "2000-12-31"},                     // only the phantom readings
      {"2024-01-01 00:02", "2024-01-01 00:04:59.999"},  // between two records: none
      {"1900-01-01", "9999-12-31"},                     // every record with a time
  };
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings()};
  for (const std::vector<THistoryRecord>* Records :
       {&Ordered, static_cast<const std::vector<THistoryRecord>*>(&Broken)}) {
    const std::string Input = Folder / "station.dat";
    WriteBytes(Input, RecordBytes(*Records));
    for (const auto& Range : Ranges) {
      SCOPED_TRACE(std::string(Records == &Ordered ? "in order" : "out of order") + ", " +
                   Range.From + " to " + Range.To);
      const std::vector<THistoryRecord> Expected = Filtered(*Records, Range.From, Range.To);
      const std::vector<std::string> Options = DateOptions(Range.From, Range.To);

      const TCliResult Dat = Run({"dat", Input, Folder / "out.dat"}, Options);
      EXPECT_EQ(Dat.ExitCode, 0) << Dat.Err;
      EXPECT_TRUE(ReadBytes(Folder / "out.dat") == RecordBytes(Expected));

      // The text file numbers the records it holds from 1, as for a range of numbers.
      WriteBytes(Folder / "expected.dat", RecordBytes(Expected));
      history::TRecordStore Store;
      Store.LoadFromFile(Folder / "expected.dat");
      std::string ExpectedText;
      presentation::WriteCsv(Store, 1, Store.RecordCount(), Formatter,
                             [&](std::string_view Piece) { ExpectedText += Piece; });
      std::vector<std::string> CsvOptions = Options;
      CsvOptions.insert(CsvOptions.end(), {"--locale", "default"});
      const TCliResult Csv = Run({"csv", Input, "-"}, CsvOptions);
      EXPECT_EQ(Csv.ExitCode, 0) << Csv.Err;
      EXPECT_TRUE(Csv.Out == ExpectedText) << Csv.Out.size() << " against " << ExpectedText.size();
    }
  }
}

TEST_F(DateRangeCommandsTest, CheckNamesTheRecordsOfTheDatesByTheirNumberInTheFile) {
  std::vector<THistoryRecord> Records = FiveMinuteRecords(2'000);
  // Humidities of 0, outside the check's range: record 700 within the day checked, 100 before
  // it and 1,500 after it.
  for (const int Number : {100, 700, 1'500}) {
    Records[static_cast<std::size_t>(Number - 1)] =
        PlainRecord(Records[static_cast<std::size_t>(Number - 1)].Timestamp())
            .Single(THistoryRecord::OffsetHumidityOutdoor, 0.0f);
  }
  const std::string Input = Folder / "station.dat";
  WriteBytes(Input, RecordBytes(Records));
  // 2 January 2024 is records 289 to 576, 3 January 577 to 864.
  const TCliResult ByDate =
      RunCli({"check", Input, "--from", "2024-01-03", "--to", "2024-01-03", "--locale", "default"});
  const TCliResult ByNumber =
      RunCli({"check", Input, "--first", "577", "--last", "864", "--locale", "default"});
  EXPECT_EQ(ByDate.ExitCode, 3);
  EXPECT_EQ(ByDate.Out, ByNumber.Out);
  EXPECT_NE(ByDate.Out.find("record 700 "), std::string::npos) << ByDate.Out;
  EXPECT_EQ(ByDate.Out.find("record 100 "), std::string::npos) << ByDate.Out;
  EXPECT_EQ(ByDate.Out.find("record 1500 "), std::string::npos) << ByDate.Out;
}

TEST_F(DateRangeCommandsTest, DatesThatCannotBeUsedAreUsageErrors) {
  const std::string Input = Folder / "station.dat";
  WriteBytes(Input, RecordBytes(FiveMinuteRecords(10)));
  const std::string Target = Folder / "out.dat";
  const struct {
    std::vector<std::string> Options;
    const char* Error;
  } Cases[] = {
      {{"--from", "yesterday"},
       "--from: \"yesterday\" is not a date: write 2024-03-01, 2024-03-01T06:00 or 2024-03-01 "
       "06:00:00"},
      {{"--to", "2024-02-30"}, "--to: \"2024-02-30\" is not a day of the calendar"},
      {{"--from", "1899-12-30"}, "--from: \"1899-12-30\" lies before 1900"},
      {{"--to", "10000-01-01"}, "--to: \"10000-01-01\" lies after 9999"},
      {{"--from", "2024-01-01T06:00+01:00"}, "has a time zone"},
      {{"--from", "2024-01-02", "--to", "2024-01-01T23:59"},
       "--to: 2024-01-01T23:59 lies before --from 2024-01-02: no record could lie between them"},
      {{"--to", "2024-01-01T12:00", "--from", "2024-01-01T12:00:01"}, "lies before --from"},
      {{"--from", "2024-01-01", "--first", "2"}, "--first excludes --from"},
      {{"--last", "5", "--to", "2024-01-01"}, "--last excludes --to"},
  };
  for (const auto& Case : Cases) {
    for (const std::string Command : {"dat", "csv", "check"}) {
      std::vector<std::string> Arguments{Command, Input};
      if (Command != "check") Arguments.push_back(Target);
      const TCliResult Result = Run(Arguments, Case.Options);
      EXPECT_EQ(Result.ExitCode, 2) << Command << " " << Case.Options[0] << " " << Case.Options[1];
      EXPECT_NE(Result.Err.find(Case.Error), std::string::npos) << Result.Err;
      EXPECT_FALSE(std::filesystem::exists(Target));
    }
  }
  // The same day as both ends is that whole day.
  const TCliResult Day =
      RunCli({"dat", Input, Target, "--from", "2024-01-01", "--to", "2024-01-01"});
  EXPECT_EQ(Day.ExitCode, 0);
  EXPECT_EQ(ReadBytes(Target).size(), 10 * THistoryRecord::Size);
}

}  // namespace
