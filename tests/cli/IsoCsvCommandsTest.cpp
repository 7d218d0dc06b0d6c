// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-cli csv --dialect iso: the bytes of the core's export for ranges of numbers and of
// dates across the blocks a file is read in, without any regional setting; its usage errors; and
// targets that cannot be written.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "dates/DateRange.h"
#include "history/RecordStore.h"
#include "presentation/IsoCsv.h"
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

constexpr double January1st2024 = 45'292.0;

std::string Text(const TBytes& Bytes) { return std::string(Bytes.begin(), Bytes.end()); }

// Compared whole, without a diff of megabytes of text.
testing::AssertionResult SameText(const std::string& Got, const std::string& Expected) {
  if (Got == Expected) return testing::AssertionSuccess();
  const auto Differ = std::mismatch(Got.begin(), Got.end(), Expected.begin(), Expected.end());
  return testing::AssertionFailure()
         << Got.size() << " bytes against " << Expected.size() << ", the first difference at "
         << (Differ.first - Got.begin());
}

class IsoCsvCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    // More than one block of the reader (131,072 records) of five-minute samples, record n with
    // the pressure n, and values of every kind here and there: missing, above the wind limit,
    // a time stamp that is no time.
    constexpr int Count = 140'000;
    for (int Number = 1; Number <= Count; ++Number) {
      testsupport::TRecordBuilder Record =
          PlainRecord(January1st2024 + (Number - 1) / 288.0)
              .Single(THistoryRecord::OffsetPressureAbs, static_cast<float>(Number))
              .Single(THistoryRecord::OffsetTempOutdoor, 0.1f * static_cast<float>(Number % 400))
              .Single(THistoryRecord::OffsetWindSpeed, 0.7f * static_cast<float>(Number % 80))
              .Sector(static_cast<std::uint32_t>(Number % 17));
      if (Number % 1'000 == 0) {
        Record.SingleBits(THistoryRecord::OffsetHumidityOutdoor, 0x7f80'0001);
      }
      if (Number % 7'777 == 0) Record.Timestamp(std::numeric_limits<double>::quiet_NaN());
      Records.push_back(Record);
    }
    WriteBytes(Input, RecordBytes(Records));
    Store.LoadFromFile(Input);
  }

  testsupport::TTempFolder Folder;
  const std::string Input = Folder / "station.dat";
  std::vector<THistoryRecord> Records;
  history::TRecordStore Store;
};

TEST_F(IsoCsvCommandsTest, WritesTheCoresBytesForRangesOfNumbersAndDates) {
  struct TCase {
    std::vector<std::string> Options;
    std::int32_t First = 1, Last = -1;  // the range of numbers, when no date is given
    const char* From = nullptr;
    const char* To = nullptr;
  };
  const TCase Cases[] = {
      {{}},
      {{"--first", "131070", "--last", "131075"}, 131'070, 131'075},
      {{"--first", "0", "--last", "5", "--locale", "fr_FR"}, 0, 5},
      {{"--first", "9", "--last", "8"}, 9, 8},
      {{"--last", "140000", "--locale", "xx_YY"}, 1, 140'000},  // no locale is looked up
      {{"--from", "2025-03-30T06:00", "--to", "2025-04-01 18:30:00"},
       0,
       0,
       "2025-03-30T06:00",
       "2025-04-01 18:30:00"},
      {{"--from", "2024-01-27"}, 0, 0, "2024-01-27", nullptr},
      {{"--to", "2024-01-01T00:05"}, 0, 0, nullptr, "2024-01-01T00:05"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::PrintToString(Case.Options));
    std::string Expected;
    const auto Add = [&](std::string_view Piece) { Expected += Piece; };
    if (Case.From || Case.To) {
      dates::TDateRange Range;
      if (Case.From) Range.From = *dates::ParseDate(Case.From).Time;
      if (Case.To) Range.To = dates::ParseDate(Case.To).LastMillisecond();
      Expected = presentation::IsoCsvHeaderLine();
      for (const dates::TRecordRun& Run : dates::FindRecordsInRange(Store, Range)) {
        presentation::WriteIsoCsvLines(
            {Store.Records().data() + (Run.First - 1), static_cast<std::size_t>(Run.Count)}, Add);
      }
    } else {
      presentation::WriteIsoCsv(Store, Case.First, Case.Last, Add);
    }

    for (const std::string& Target : {Folder / "out.csv", std::string("-")}) {
      std::vector<std::string> Arguments{"csv", Input, Target, "--dialect", "iso"};
      Arguments.insert(Arguments.end(), Case.Options.begin(), Case.Options.end());
      const TCliResult Result = RunCli(Arguments);
      EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
      EXPECT_EQ(Result.Err, "");
      EXPECT_TRUE(SameText(Target == "-" ? Result.Out : Text(ReadBytes(Target)), Expected));
    }
  }
}

TEST_F(IsoCsvCommandsTest, TheDefaultDialectIsTheOneWithoutTheOption) {
  const TCliResult Without = RunCli({"csv", Input, "-", "--locale", "default", "--last", "300"});
  const TCliResult With =
      RunCli({"csv", Input, "-", "--dialect", "default", "--locale", "default", "--last", "300"});
  EXPECT_EQ(With.ExitCode, 0) << With.Err;
  EXPECT_EQ(With.Out, Without.Out);
  EXPECT_EQ(With.Out.rfind("#;Date;", 0), 0u);
}

TEST_F(IsoCsvCommandsTest, AnUnknownDialectIsAUsageError) {
  const std::string Dialects = "default, iso or weewx";
  const struct {
    std::vector<std::string> Options;
    std::string Fault;  // the first line, where it is this program's own text
  } Cases[] = {
      {{"--dialect", "ISO"}, "--dialect: ISO is not " + Dialects},
      {{"--dialect", ""}, "--dialect:  is not " + Dialects},
      {{"--dialect", "rfc4180"}, "--dialect: rfc4180 is not " + Dialects},
      {{"--dialect"}, ""},
      {{"--dialect", "iso", "--dialect", "default"}, ""},
  };
  for (const auto& Case : Cases) {
    std::vector<std::string> Arguments{"csv", Input, Folder / "out.csv"};
    Arguments.insert(Arguments.end(), Case.Options.begin(), Case.Options.end());
    const std::string Label = testing::PrintToString(Case.Options);
    const TCliResult Result = RunCli(Arguments);
    EXPECT_EQ(Result.ExitCode, 2) << Label;
    EXPECT_EQ(Result.Out, "") << Label;
    const std::string FirstLine = Result.Err.substr(0, Result.Err.find('\n'));
    EXPECT_EQ(FirstLine.rfind("usage error: ", 0), 0u) << Label << ": " << FirstLine;
    if (!Case.Fault.empty()) {
      EXPECT_EQ(FirstLine, "usage error: " + Case.Fault) << Label;
    }
    EXPECT_NE(Result.Err.find("\nUsage: meteodat-cli csv [OPTIONS] FILE OUT\n"), std::string::npos)
        << Label;
  }
  EXPECT_EQ(Folder.Names(), std::vector<std::string>{"station.dat"});
}

// A target that cannot be written, or a source that cannot be read, leaves no file behind and
// an existing target as it was.
TEST_F(IsoCsvCommandsTest, AFailureLeavesNoFileAndTheTargetAsItWas) {
  std::filesystem::create_directory(Folder.Path() / "folder.csv");
  WriteBytes(Folder / "old.csv", {'o', 'l', 'd', '\n'});
  const struct {
    std::string Source, Target, Err;  // Err empty where the system's reason may vary
  } Cases[] = {
      {Input, Folder / "no/out.csv", "Invalid filename.\n"},
      {Input, Folder / "folder.csv", ""},
      {Folder / "missing.dat", Folder / "old.csv", "File not found.\n"},
      {Folder / "folder.csv", Folder / "old.csv", ""},
  };
  for (const auto& Case : Cases) {
    const TCliResult Result = RunCli({"csv", Case.Source, Case.Target, "--dialect", "iso"});
    EXPECT_EQ(Result.ExitCode, 1) << Case.Target;
    EXPECT_FALSE(Result.Err.empty()) << Case.Target;
    if (!Case.Err.empty()) {
      EXPECT_EQ(Result.Err, Case.Err);
    }
  }
  EXPECT_EQ(Folder.Names(), (std::vector<std::string>{"folder.csv", "old.csv", "station.dat"}));
  EXPECT_TRUE(std::filesystem::is_empty(Folder.Path() / "folder.csv"));
  EXPECT_EQ(ReadBytes(Folder / "old.csv"), (TBytes{'o', 'l', 'd', '\n'}));
}

}  // namespace
