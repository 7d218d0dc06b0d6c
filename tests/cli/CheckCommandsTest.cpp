// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-cli check and clean: their outputs, exit codes and options, and the same findings and
// records as the core's check of the whole store, across the blocks the file is read in.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "datacheck/CheckReport.h"
#include "datacheck/DataCheck.h"
#include "history/RecordStore.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestFiles.h"
#include "tools/HistoryGenerator.h"

namespace {

using history::THistoryRecord;
using testsupport::PlainRecord;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::RecordSlice;
using testsupport::RunCli;
using testsupport::TBytes;
using testsupport::TCliResult;
using testsupport::TRecordBuilder;
using testsupport::WriteBytes;

// The whole part counts days and the fraction is the time of day, so .5 is noon and 5 / 1440.0 is
// five minutes. Plain(1) therefore lies at noon and Plain(19) at 1:30 pm, the base for the times
// expected below.
constexpr double Noon = 38051.5;  // 5 March 2004, 12:00

// Record Number of a plain series: five minutes after the one before, every value in range.
TRecordBuilder Plain(int Number) { return PlainRecord(Noon + (Number - 1) * 5 / 1440.0); }

// Nineteen records, with one fault of each kind.
std::vector<THistoryRecord> FaultyRecords() {
  using R = THistoryRecord;
  // Record numbers start at 1 and vector indexes at 0, so Records[1] is record 2. The list begins
  // as a clean series and single records are then replaced, which leaves good neighbours around
  // the faults. The counts, removal lists and byte slices in the tests below depend on these
  // positions; moving one fault means changing them too.
  std::vector<THistoryRecord> Records;
  for (int Number = 1; Number <= 19; ++Number) Records.push_back(Plain(Number));
  // SingleBits sets the exact bit pattern of a NaN. This one value breaks two rules: the record
  // cannot be shown, and the wind speed is out of range as not finite.
  Records[1] = Plain(2).SingleBits(R::OffsetWindSpeed, 0x7fc0'0000);  // cannot be shown
  // A humidity of 0 also gives two findings, since it fails the dew point's calculation and lies
  // below the lower limit of 1.
  Records[3] = Plain(4).Single(R::OffsetHumidityOutdoor, 0);          // no dew point
  Records[4] = Plain(5).Timestamp(std::numeric_limits<double>::quiet_NaN());
  // The neighbours hold 10, so the jump is 25 to both sides, yet 35 is still inside the default
  // range of -60 to 60. It counts as a spike and not as out of range.
  Records[6] = Plain(7).Single(R::OffsetTempOutdoor, 35);   // a spike
  Records[8] = Plain(9).Single(R::OffsetPressureAbs, 700);  // out of range
  Records[9] = Plain(10).Single(R::OffsetRainTotal, 90);    // the rain falls
  // Index 11 is record 12, which gets the time of record 11, 12:50 pm. The finding goes to the
  // later of the two, so record 11 stays without one.
  Records[11] = Plain(11);                                  // the same time as record 11
  Records[14] = Plain(15).Sector(16);                       // out of range
  for (int Number = 17; Number <= 18; ++Number) {           // after a gap of 2.5 hours
    // Adding 29 steps moves record 17 to 45 * 5 = 225 minutes after noon, 3:45 pm. Record 16 is at
    // 1:15 pm, which makes the gap of 2.5 hours. Record 18 follows at 3:50 pm, so the gap is
    // reported once.
    Records[Number - 1] = Plain(Number).Timestamp(Noon + (Number - 1 + 29) * 5 / 1440.0);
  }
  // Plain(22) is 21 * 5 = 105 minutes after noon, 1:45 pm, earlier than record 18 at 3:50 pm. As
  // the last record it forms a block of its own at the end.
  Records[18] = Plain(22);  // out of order, and no way back from the gap
  return Records;
}

// Runs the command line tool on a file of faulty records and compares its exit code, standard
// output and standard error with fixed texts or with the core's own results. GoogleTest builds a
// new fixture for each test, so a test may overwrite Input without disturbing the next one. The
// exit codes expected throughout are 0 for success or no findings, 1 for a failure while running,
// 2 for a usage error and 3 for findings.
class CheckCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    Input = Folder / "station.dat";
    // Faulty keeps the bytes in memory as well as on disk. Tests slice it for the expected output
    // and compare it with Input to prove that the source file was left alone.
    Faulty = RecordBytes(FaultyRecords());
    WriteBytes(Input, Faulty);
  }

  testsupport::TTempFolder Folder;
  std::string Input;
  TBytes Faulty;
};

// Pins the full text report. The 13 findings fall on 10 records because records 2, 4 and 5 have
// two each, so the sum of the rule counts is larger than the count of records with findings.
// Findings come in record order, and the summary lists a rule's count even when it is zero, as the
// csv case shows.
TEST_F(CheckCommandsTest, CheckPrintsEachFindingThenTheCountsAndExitsWith3) {
  const TCliResult Result = RunCli({"check", Input, "--locale", "default"});
  EXPECT_EQ(Result.ExitCode, 3);
  EXPECT_EQ(Result.Err, "");
  EXPECT_EQ(Result.Out,
            "record 2  3/5/04 12:05:00 pm  wind speed  NAN  cannot be shown  Invalid floating "
            "point operation\n"
            "record 2  3/5/04 12:05:00 pm  wind speed  NAN  out of range  not finite\n"
            "record 4  3/5/04 12:15:00 pm  dew point  NAN  cannot be shown  Floating point "
            "division by zero\n"
            "record 4  3/5/04 12:15:00 pm  outdoor humidity  0  out of range  below 1\n"
            "record 5  (Invalid floating point operation)  time stamp  NAN  cannot be shown  "
            "Invalid floating point operation\n"
            "record 5  (Invalid floating point operation)  time stamp  NAN  time  not a date: "
            "the time stamp is not a number\n"
            "record 7  3/5/04 12:30:00 pm  outdoor temperature  35  spike  jump of 25 from both "
            "neighbours\n"
            "record 9  3/5/04 12:40:00 pm  abs. pressure  700  out of range  below 850\n"
            "record 10  3/5/04 12:45:00 pm  rain total  90  rain  falls from 100\n"
            "record 12  3/5/04 12:50:00 pm  time stamp  3/5/04 12:50:00 pm  time  same date and "
            "time as record 11, before it\n"
            "record 15  3/5/04 1:10:00 pm  wind direction  16  out of range  above 15\n"
            "record 17  3/5/04 3:45:00 pm  time stamp  3/5/04 3:45:00 pm  time  gap of 2.5 "
            "hours after record 16 at 3/5/04 1:15:00 pm\n"
            "record 19  3/5/04 1:45:00 pm  time stamp  3/5/04 1:45:00 pm  time  in a block at "
            "the end, from record 19, 2.167 hours before the records that precede it (record 18 "
            "at 3/5/04 3:50:00 pm)\n"
            "records: 19\n"
            "records with findings: 10\n"
            "cannot be shown: 3\n"
            "time: 4\n"
            "out of range: 4\n"
            "spike: 1\n"
            "rain: 1\n");

  // A file without findings, or a range without them.
  WriteBytes(Folder / "plain.dat", RecordBytes({Plain(1), Plain(2), Plain(3)}));
  // This local hides the function Plain from here to the end of the test, so the plain records
  // have to be built before it.
  const TCliResult Plain = RunCli({"check", Folder / "plain.dat", "--format", "csv"});
  EXPECT_EQ(Plain.ExitCode, 0) << Plain.Err;
  EXPECT_EQ(Plain.Out,
            "record,date,field,value,rule,text\n,,,3,,records\n,,,0,,records with findings\n"
            ",,,0,cannot be shown,findings\n,,,0,time,findings\n,,,0,out of range,findings\n"
            ",,,0,spike,findings\n,,,0,rain,findings\n");
  // Record 11 is the one whose time record 12 repeats. Checked alone it has no finding, and a
  // range without findings exits with 0 although the file has faults elsewhere.
  const TCliResult Range = RunCli({"check", Input, "--first", "11", "--last", "11"});
  EXPECT_EQ(Range.ExitCode, 0) << Range.Err;
  EXPECT_NE(Range.Out.find("records: 1\nrecords with findings: 0\n"), std::string::npos);
}

// Every format and range gives the core's findings of the store, and the findings of a record
// are those a check of the whole store finds there.
TEST_F(CheckCommandsTest, CheckGivesTheStoresFindingsInEveryFormatAndRange) {
  history::TRecordStore Store;
  Store.LoadFromFile(Input);
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings()};
  // Range holds the options for the command line, First and Last the matching arguments for the
  // core. The two must be kept in step. No options stands for 1 to 19, and a last record of 0
  // gives an empty range, which covers the exit code 0 below.
  const struct {
    std::vector<std::string> Range;
    std::int32_t First, Last;
  } Ranges[] = {{{}, 1, 19},
                {{"--first", "4", "--last", "12"}, 4, 12},
                {{"--first", "-1"}, -1, 19},
                {{"--last", "0"}, 1, 0}};
  for (const auto& Range : Ranges) {
    // The check runs over the whole loaded store with default limits, the empty braces, and the
    // bounds only choose the records reported. NowTimestamp is read separately here and in the
    // tool, which does no harm because the records lie in 2004.
    const std::vector<datacheck::TFinding> Findings = datacheck::FindBadRecords(
        Store, Range.First, Range.Last, {}, Formatter, datacheck::NowTimestamp());
    const history::TEffectiveRange Effective =
        history::EffectiveRange(Range.First, Range.Last, Store.RecordCount());
    for (const auto& [Name, Format] : {std::pair{"text", datacheck::TReportFormat::Text},
                                       {"csv", datacheck::TReportFormat::Csv},
                                       {"json", datacheck::TReportFormat::Json}}) {
      std::string Expected;
      // The expected text is built with the core's own report writer, called in the order Begin,
      // Add for each finding, End. The test thus compares how the tool reads and checks the file;
      // the wording itself is pinned by the first test.
      datacheck::TCheckReport Report(Format, Formatter,
                                     [&](std::string_view Text) { Expected += Text; });
      Report.Begin();
      for (const datacheck::TFinding& Finding : Findings) {
        Report.Add(Finding, Store.Record(Finding.RecordNumber));
      }
      // End takes the number of records in the range, not the number in the store, as this becomes
      // the report's record count.
      Report.End(static_cast<std::uint64_t>(Effective.Count));
      // The locale is given as default to match the formatter above, which is made from default
      // regional settings. Another locale could print dates and numbers differently and the texts
      // would not compare equal.
      std::vector<std::string> Arguments{"check", Input, "--format", Name, "--locale", "default"};
      Arguments.insert(Arguments.end(), Range.Range.begin(), Range.Range.end());
      const TCliResult Result = RunCli(Arguments);
      EXPECT_EQ(Result.Out, Expected) << testing::PrintToString(Arguments);
      EXPECT_EQ(Result.ExitCode, Findings.empty() ? 0 : 3);
    }
  }
}

// The first "cannot be shown" finding is the record at which the export stops, wherever the
// first failing record lies and whatever fails in it.
TEST_F(CheckCommandsTest, TheFirstCannotBeShownFindingIsWhereTheExportStops) {
  using R = THistoryRecord;
  // Each pair is a record number and its replacement. The faults differ in kind, from NaN bit
  // patterns to a time stamp far out of range, and lie from the first record to the last. They
  // must stay sorted by number, since the expected stop below is worked out from the first one
  // planted.
  const std::vector<std::pair<int, TRecordBuilder>> Faults = {
      {1, Plain(1).SingleBits(R::OffsetPressureRel, 0x7fa0'0000)},
      {3, Plain(3).Single(R::OffsetHumidityOutdoor, -5)},
      {6, Plain(6).Timestamp(1e300)},
      {9, Plain(9).SingleBits(R::OffsetWindGust, 0xffc0'0000)},
      {12, Plain(12).Single(R::OffsetTempOutdoor, -238).Single(R::OffsetHumidityOutdoor, 50)},
      {19, Plain(19).SingleBits(R::OffsetRainRelative, 0xff80'0001)},
  };
  for (std::size_t First = 0; First < Faults.size(); ++First) {
    std::vector<THistoryRecord> Records = FaultyRecords();
    // Round First plants its own fault and those after it. Round 0 has a fault in record 1; later
    // rounds leave record 1 plain, so record 2 of the faulty series fails first.
    for (std::size_t Index = First; Index < Faults.size(); ++Index) {
      Records[static_cast<std::size_t>(Faults[Index].first - 1)] = Faults[Index].second;
    }
    WriteBytes(Input, RecordBytes(Records));
    const TCliResult Export = RunCli({"csv", Input, "-"});
    ASSERT_EQ(Export.ExitCode, 1);
    const std::size_t At = Export.Err.find("(record ");
    ASSERT_NE(At, std::string::npos) << Export.Err;
    // The 8 is the length of "(record ", so the text from there to the closing bracket is the
    // number: "(record 2)" gives "2".
    const std::string Stopped = Export.Err.substr(At + 8, Export.Err.find(')', At) - At - 8);

    const TCliResult Check = RunCli({"check", Input, "--format", "csv"});
    EXPECT_EQ(Check.ExitCode, 3);
    std::istringstream Lines(Check.Out);
    std::string Line;
    std::string FirstShown;
    while (std::getline(Lines, Line)) {
      // The summary also has a row with ",cannot be shown,", but its record column is empty and it
      // starts with a comma. Without the second test that count row could be taken for a finding.
      if (Line.find(",cannot be shown,") != std::string::npos && Line[0] != ',') {
        FirstShown = Line.substr(0, Line.find(','));
        break;
      }
    }
    EXPECT_EQ(FirstShown, Stopped) << "first fault in record " << Faults[First].first;
    // The faulty series fails in record 2 at the latest, so the stop is 1 in the first round and
    // min(3, 2) = 2 or the like in the others. This keeps the test from passing when export and
    // check agree on a wrong record.
    EXPECT_EQ(Stopped, std::to_string(std::min(Faults[First].first, 2)));
  }
}

// Changes limits and reads the effect from the counts. An open end such as 600.. leaves the other
// bound at its default. A temperature of 35 moves from spike to out of range when the upper limit
// is 30, so the value is not reported under both rules. A spike limit of 25 accepts a jump of
// exactly 25 while 24.9 does not, and a fall of the rain to exactly 90 is accepted when
// reset-below is 90.
TEST_F(CheckCommandsTest, LimitsComeFromTheOptionsInTurn) {
  struct TCase {
    std::vector<std::string> Limits;
    std::string Summary;  // the counts of out of range, spike and rain
  };
  // In the last case a direction of 16 is allowed, which takes record 15 off the 4 findings, and
  // the gust limit of 4.9 adds one for each of the 19 records: 3 + 19 = 22.
  const TCase Cases[] = {
      {{}, "out of range: 4\nspike: 1\nrain: 1\n"},
      // In range, record 9's pressure of 700 is a spike.
      {{"--limit", "out-of-range.abs-pressure=600.."}, "out of range: 3\nspike: 2\nrain: 1\n"},
      {{"--limit", "out-of-range.temp-outdoor=..30"}, "out of range: 5\nspike: 0\nrain: 1\n"},
      {{"--limit", "spike.temp=25"}, "out of range: 4\nspike: 0\nrain: 1\n"},
      {{"--limit=spike.temp=24.9", "--limit", "rain.reset-below=90"},
       "out of range: 4\nspike: 1\nrain: 0\n"},
      {{"--limit", "out-of-range.wind-direction=..16", "--limit", "out-of-range.gust=..4.9"},
       "out of range: 22\nspike: 1\nrain: 1\n"},
  };
  for (const TCase& Case : Cases) {
    std::vector<std::string> Arguments{"check", Input};
    Arguments.insert(Arguments.end(), Case.Limits.begin(), Case.Limits.end());
    const TCliResult Result = RunCli(Arguments);
    EXPECT_EQ(Result.ExitCode, 3) << Result.Err;
    EXPECT_NE(Result.Out.find(Case.Summary), std::string::npos)
        << testing::PrintToString(Case.Limits) << "\n"
        << Result.Out.substr(Result.Out.find("records:"));
  }
  // The gap limit in days, and a time stamp ahead of the check.
  const TCliResult Gap = RunCli({"check", Input, "--limit", "time.gap-days=0.11"});
  // 0.11 days are 2.64 hours, more than the gap of 2.5 hours, so the finding of record 17 goes and
  // the count falls from 4 to 3. Records 5, 12 and 19 keep theirs.
  EXPECT_NE(Gap.Out.find("time: 3\n"), std::string::npos) << Gap.Out;
  EXPECT_EQ(Gap.Out.find("gap of"), std::string::npos);
  const TCliResult Earliest = RunCli({"check", Input, "--limit", "time.earliest=2004-03-06"});
  // The whole series lies on 5 March. The total is 19 for 19 records, although four of them break
  // the time rule already under the default limits, so the findings do not add up within a record.
  EXPECT_NE(Earliest.Out.find("time: 19\n"), std::string::npos) << Earliest.Out;
}

// Usage errors end with exit code 2, an empty standard output, the fault on the first line of the
// standard error and the command's usage after it. Options belong to one command: check refuses
// --rules and clean refuses --locale.
TEST_F(CheckCommandsTest, OptionsThatDoNotParseAreUsageErrorsNamingThem) {
  const std::string Check = "Usage: meteodat-cli check [OPTIONS] FILE\n";
  const std::string Clean = "Usage: meteodat-cli clean [OPTIONS] FILE OUT\n";
  const std::string Out = Folder / "out.dat";
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Usage;
    std::string Fault;
  };
  // An empty Fault means that only the prefix "usage error: " is compared. In the gust case with
  // 60.. the message names 50, the default upper limit, because the bounds are checked after the
  // option is merged with the defaults.
  const TCase Cases[] = {
      {{"check", Input, "--limit", "spike.temp"}, Check, "--limit: spike.temp: not KEY=VALUE"},
      {{"check", Input, "--limit", "frob=1"}, Check, "--limit: frob=1: no limit is named frob"},
      {{"check", Input, "--limit", "spike.temp=1", "--limit", "out-of-range.gust=9..x"},
       Check,
       "--limit: out-of-range.gust=9..x: x is not a number"},
      {{"check", Input, "--limit", "out-of-range.gust=60.."},
       Check,
       "--limit: out-of-range.gust=60..: the lower limit 60 is above the upper limit 50"},
      {{"check", Input, "--format", "xml"}, Check, "--format: xml is not text, csv or json"},
      {{"check", Input, "--first", "x"}, Check, "--first: x is not a whole number"},
      {{"check", Input, "--rules", "time"}, Check, ""},
      {{"check"}, Check, ""},
      {{"clean", Input}, Clean, ""},
      {{"clean", Input, Out, "--rules", "time,frob"},
       Clean,
       "--rules: frob is not a rule: cannot-be-shown, time, out-of-range, spike, rain"},
      {{"clean", Input, Out, "--limit", "rain.jump=-1"},
       Clean,
       "--limit: rain.jump=-1: -1 is not a number of 0 or more"},
      {{"clean", Input, Out, "--locale", "fr_FR"}, Clean, ""},
  };
  for (const TCase& Case : Cases) {
    const TCliResult Result = RunCli(Case.Arguments);
    const std::string Label = testing::PrintToString(Case.Arguments);
    EXPECT_EQ(Result.ExitCode, 2) << Label;
    EXPECT_EQ(Result.Out, "") << Label;
    const std::string FirstLine = Result.Err.substr(0, Result.Err.find('\n'));
    if (Case.Fault.empty()) {
      // Searching backwards from position 0 can match only at the start, so this tests that the
      // line begins with the prefix.
      EXPECT_EQ(FirstLine.rfind("usage error: ", 0), 0u) << Label << ": " << FirstLine;
    } else {
      EXPECT_EQ(FirstLine, "usage error: " + Case.Fault) << Label;
    }
    EXPECT_NE(Result.Err.find("\n" + Case.Usage), std::string::npos) << Label << Result.Err;
  }
  // Several cases name Out as the target. Options are refused before the target is created.
  EXPECT_FALSE(std::filesystem::exists(Out));
  // The help names both commands, and the check's lists every limit with its default.
  const std::string Help = RunCli({"--help"}).Out;
  EXPECT_NE(Help.find("\n  check "), std::string::npos) << Help;
  EXPECT_NE(Help.find("\n  clean "), std::string::npos) << Help;
  const std::string CheckHelp = RunCli({"check", "--help"}).Out;
  EXPECT_NE(CheckHelp.find("out-of-range.temp-outdoor=MIN..MAX"), std::string::npos);
  EXPECT_NE(CheckHelp.find("(-60..60)"), std::string::npos);
  EXPECT_NE(RunCli({"clean", "--help"}).Out.find("--rules RULE,..."), std::string::npos);
}

// Cleans with different rules, ranges and formats, to a file and to the standard output, then over
// the source itself. A record that breaks several chosen rules is counted once, under the first of
// them in the fixed rule order: records 2 and 4 count as cannot be shown, which leaves 2 for out
// of range. The summary lists only the chosen rules, and the records read equal those removed plus
// those written.
TEST_F(CheckCommandsTest, CleanWritesTheRecordsLessThoseOfTheChosenRules) {
  // Builds the expected file from slices of the original bytes, without the numbers given, so that
  // a kept record has to come through unchanged. Numbers start at 1, as in the reports.
  const auto Without = [&](const std::vector<std::size_t>& Removed) {
    TBytes Kept;
    for (std::size_t Number = 1; Number <= 19; ++Number) {
      if (std::find(Removed.begin(), Removed.end(), Number) != Removed.end()) continue;
      const TBytes Record = RecordSlice(Faulty, Number, Number);
      Kept.insert(Kept.end(), Record.begin(), Record.end());
    }
    return Kept;
  };
  const std::string Out = Folder / "clean.dat";
  struct TCase {
    std::vector<std::string> Options;
    TBytes Expected;
    std::string Summary;
  };
  // In the third case the slice is taken after the removal, so positions have shifted: without 4,
  // 5 and 9 the rest is 1, 2, 3, 6, 7, 8, 10, and positions 3 to 7 are records 3, 6, 7, 8 and 10.
  // Record 7 stays because spike is not among the chosen rules. In the fourth case an infinite
  // limit turns the spike rule off, but its column remains with 0.
  const TCase Cases[] = {
      {{},
       Without({2, 4, 5, 7, 9, 15}),
       "records read: 19\nremoved by cannot be shown: 3\nremoved by out of range: 2\n"
       "removed by spike: 1\nrecords written: 13\n"},
      // The gap before record 17 is noted, but no bad record: it stays.
      {{"--rules", "time,rain"},
       Without({5, 10, 12, 19}),
       "records read: 19\nremoved by time: 3\nremoved by rain: 1\nrecords written: 15\n"},
      {{"--rules", "out-of-range,cannot-be-shown", "--first", "3", "--last", "10"},
       RecordSlice(Without({4, 5, 9}), 3, 7),  // records 3, 6, 7, 8 and 10
       "records read: 8\nremoved by cannot be shown: 2\nremoved by out of range: 1\n"
       "records written: 5\n"},
      {{"--limit", "spike.temp=inf", "--format", "csv"},
       Without({2, 4, 5, 9, 15}),
       "records read,cannot be shown,out of range,spike,records written\n19,3,2,0,14\n"},
      {{"--last", "0", "--format", "json"},
       TBytes(),
       "{\"records read\": 0, \"removed\": {\"cannot be shown\": 0, \"out of range\": 0, "
       "\"spike\": 0},\n\"records written\": 0}\n"},
  };
  for (const TCase& Case : Cases) {
    const std::string Label = testing::PrintToString(Case.Options);
    std::vector<std::string> Arguments{"clean", Input, Out};
    Arguments.insert(Arguments.end(), Case.Options.begin(), Case.Options.end());
    const TCliResult ToFile = RunCli(Arguments);
    EXPECT_EQ(ToFile.ExitCode, 0) << Label << ToFile.Err;
    EXPECT_EQ(ToFile.Out, Case.Summary) << Label;
    EXPECT_EQ(ToFile.Err, "");
    // All cases write to the same path, so equality also shows that nothing of a longer earlier
    // result is left behind; the last case has to leave an empty file.
    EXPECT_EQ(ReadBytes(Out), Case.Expected) << Label;
    // To the standard output the records go alone, the summary to the standard error.
    Arguments[2] = "-";
    const TCliResult ToOutput = RunCli(Arguments);
    EXPECT_EQ(ToOutput.ExitCode, 0) << Label;
    EXPECT_EQ(ToOutput.Out, std::string(Case.Expected.begin(), Case.Expected.end())) << Label;
    EXPECT_EQ(ToOutput.Err, Case.Summary) << Label;
  }
  // This must come before the cleaning in place below, which changes Input.
  EXPECT_EQ(ReadBytes(Input), Faulty);

  // Over the file itself, which then holds the records kept; a second clean keeps them all.
  EXPECT_EQ(RunCli({"clean", Input, Input}).ExitCode, 0);
  EXPECT_EQ(ReadBytes(Input), Without({2, 4, 5, 7, 9, 15}));
  const TCliResult Again = RunCli({"clean", Input, Input});
  EXPECT_EQ(Again.ExitCode, 0);
  EXPECT_NE(Again.Out.find("records written: 13\n"), std::string::npos) << Again.Out;
  EXPECT_EQ(ReadBytes(Input), Without({2, 4, 5, 7, 9, 15}));
}

// Failures found while running exit with 1 and one line on the standard error, without the usage
// text. An unknown locale belongs here and not with the usage errors. The target is filled with
// ten known bytes first, so that truncating it would show, and a missing folder in the target's
// path must not be created.
TEST_F(CheckCommandsTest, FailuresLeaveTheTargetAsItWas) {
  const std::string Out = Folder / "out.dat";
  WriteBytes(Out, TBytes(10, 0x42));
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Err;
  };
  for (const TCase& Case :
       {TCase{{"check", Folder / "missing.dat"}, "File not found.\n"},
        TCase{{"clean", Folder / "missing.dat", Out}, "File not found.\n"},
        TCase{{"clean", Input, Folder / "no/out.dat"}, "Invalid filename.\n"},
        TCase{{"check", Input, "--locale", "xx_YY"}, "Unknown locale xx_YY.\n"}}) {
    const TCliResult Result = RunCli(Case.Arguments);
    EXPECT_EQ(Result.ExitCode, 1) << testing::PrintToString(Case.Arguments);
    EXPECT_EQ(Result.Err, Case.Err);
    EXPECT_EQ(Result.Out, "");
  }
  EXPECT_EQ(ReadBytes(Out), TBytes(10, 0x42));
  EXPECT_EQ(ReadBytes(Input), Faulty);
  EXPECT_FALSE(std::filesystem::exists(Folder / "no"));
}

// The planted history of the issue, smaller: check lists every planted record and every record
// of the block, and no other; clean removes exactly the planted records of its rules, those of
// the time rule with the block, and leaves the rest byte for byte.
TEST_F(CheckCommandsTest, ThePlantedHistoryIsFoundAndCleanedRecordByRecord) {
  const bench::TPlantedHistory Planted = bench::PlantedHistory(20'000, 800);
  WriteBytes(Input, Planted.Bytes);
  // The rules of each planted record, as PlantedKinds names them.
  std::map<std::size_t, std::string> Kinds;
  // Singles and PlantedKinds run in parallel: the entry at an index names the rules broken by the
  // record at the same index, separated by commas where there are several.
  for (std::size_t Index = 0; Index < Planted.Singles.size(); ++Index) {
    Kinds[Planted.Singles[Index]] = bench::PlantedKinds[Index];
  }
  // The block is BlockCount records in a row from BlockFirst, and each of them counts as a time
  // fault, not just the first.
  for (std::uint32_t Number = Planted.BlockFirst; Number < Planted.BlockFirst + Planted.BlockCount;
       ++Number) {
    Kinds[Number] = "time";
  }

  const TCliResult Check = RunCli({"check", Input, "--format", "csv"});
  EXPECT_EQ(Check.ExitCode, 3) << Check.Err;
  std::set<std::size_t> Found;
  std::istringstream Lines(Check.Out);
  std::string Line;
  std::getline(Lines, Line);  // the header
  while (std::getline(Lines, Line) && Line[0] != ',') Found.insert(std::stoul(Line));
  std::set<std::size_t> Expected;
  for (const auto& [Number, Rules] : Kinds) Expected.insert(Number);
  EXPECT_EQ(Found, Expected);
  // 813 is the 800 records of the block plus 13 single ones.
  EXPECT_NE(Check.Out.find("\n,,,20000,,records\n,,,813,,records with findings\n"),
            std::string::npos)
      << Check.Out.substr(Check.Out.find("\n,,,"));

  const std::string Out = Folder / "clean.dat";
  // An empty string runs clean without --rules, so the default rules apply. They are spelled out
  // in Chosen and do not include time, which is why the block stays in that round.
  for (const std::string Rules : {"", "time"}) {
    std::vector<std::string> Arguments{"clean", Input, Out};
    if (!Rules.empty()) Arguments.insert(Arguments.end(), {"--rules", Rules});
    const TCliResult Clean = RunCli(Arguments);
    EXPECT_EQ(Clean.ExitCode, 0) << Clean.Err;
    const std::vector<std::string> Chosen =
        Rules.empty() ? std::vector<std::string>{"cannot-be-shown", "out-of-range", "spike"}
                      : std::vector<std::string>{"time"};
    TBytes Kept;
    std::size_t Removed = 0;
    for (std::size_t Number = 1; Number <= 20'000; ++Number) {
      const auto Planting = Kinds.find(Number);
      const bool Goes =
          Planting != Kinds.end() &&
          std::any_of(Chosen.begin(), Chosen.end(), [&](const std::string& Rule) {
            // The commas put around both sides make whole names match: "time" is found in "a,time"
            // as ",time,", but not inside a longer name.
            return ("," + Planting->second + ",").find("," + Rule + ",") != std::string::npos;
          });
      if (Goes) {
        ++Removed;
        continue;
      }
      const TBytes Record = RecordSlice(Planted.Bytes, Number, Number);
      Kept.insert(Kept.end(), Record.begin(), Record.end());
    }
    // The default rules remove 6 single records. The time rule removes 806, the block of 800 and 6
    // single ones. The fixed numbers guard against an empty Kinds, with which the comparison of
    // bytes would prove little.
    EXPECT_EQ(Removed, Rules.empty() ? 6u : 806u);
    EXPECT_TRUE(ReadBytes(Out) == Kept) << Rules;
    EXPECT_NE(Clean.Out.find("records written: " + std::to_string(20'000 - Removed) + "\n"),
              std::string::npos)
        << Clean.Out;
  }
}

// More records than a block holds, with faults about the first block's end: the findings and
// the records kept are the core's for the whole store.
TEST_F(CheckCommandsTest, CheckAndCleanAgreeWithTheStoreAcrossTheBlocks) {
  // The first block ends with record 131,072, so 140,000 records reach well into a second one.
  constexpr std::uint32_t Count = 140'000;
  const std::vector<std::uint8_t> Generated = bench::GenerateHistory(Count, 5);
  std::vector<THistoryRecord> Records(Count);
  // Copies the raw bytes over the records, which relies on the generated history having the layout
  // of THistoryRecord and no more than Count records.
  std::memcpy(Records.data(), Generated.data(), Generated.size());
  using R = THistoryRecord;
  // Changes one record by its number, counted from 1: the builder starts from the present record,
  // so fields not touched keep their generated values.
  const auto Set = [&](std::uint32_t Number, const std::function<void(TRecordBuilder&)>& Change) {
    TRecordBuilder Builder(Records[Number - 1]);
    Change(Builder);
    Records[Number - 1] = Builder;
  };
  // A spike in the block's last record and in the next one's first, a falling rain and a
  // record out of order just after it, a failing record at either side, a gap over the edge.
  Set(131'072, [](TRecordBuilder& B) { B.Single(R::OffsetTempOutdoor, 50); });
  Set(131'074, [](TRecordBuilder& B) { B.Single(R::OffsetHumidityIndoor, 99); });
  Set(131'076, [](TRecordBuilder& B) { B.Single(R::OffsetRainTotal, 5); });
  // Index 131'070 is record 131,071, so the first record of the second block gets the time of the
  // one two places before it. To see this the check has to remember times from the block before.
  Set(131'073, [&](TRecordBuilder& B) { B.Timestamp(Records[131'070].Timestamp()); });
  Set(131'071, [](TRecordBuilder& B) { B.Single(R::OffsetHumidityOutdoor, 0); });
  Set(131'078, [](TRecordBuilder& B) { B.SingleBits(R::OffsetWindSpeed, 0x7fc0'0000); });
  // Every record from here to the end moves by a whole day. Moving them all keeps their own
  // spacing, so there is one gap, before record 131,079, and no step back after it.
  for (std::uint32_t Number = 131'079; Number <= Count; ++Number) {
    Set(Number, [&](TRecordBuilder& B) { B.Timestamp(Records[Number - 1].Timestamp() + 1); });
  }
  WriteBytes(Input, RecordBytes(Records));
  history::TRecordStore Store;
  Store.LoadFromFile(Input);
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings()};

  // The ranges straddle the block's edge, start with the first record of the second block, and end
  // with the last record of the first. In the last two, a neighbour needed to judge a record at
  // the edge lies outside the range.
  const struct {
    std::int32_t First, Last;
  } Ranges[] = {{1, -1}, {131'000, 132'000}, {131'073, 140'000}, {5, 131'072}};
  for (const auto& Range : Ranges) {
    SCOPED_TRACE(std::to_string(Range.First) + ".." + std::to_string(Range.Last));
    const std::vector<std::string> Options{"--first", std::to_string(Range.First), "--last",
                                           std::to_string(Range.Last)};
    const std::vector<datacheck::TFinding> Findings = datacheck::FindBadRecords(
        Store, Range.First, Range.Last, {}, Formatter, datacheck::NowTimestamp());
    std::string Expected;
    datacheck::TCheckReport Report(datacheck::TReportFormat::Csv, Formatter,
                                   [&](std::string_view Text) { Expected += Text; });
    Report.Begin();
    for (const datacheck::TFinding& Finding : Findings) {
      Report.Add(Finding, Store.Record(Finding.RecordNumber));
    }
    Report.End(static_cast<std::uint64_t>(
        history::EffectiveRange(Range.First, Range.Last, Store.RecordCount()).Count));
    std::vector<std::string> Check{"check", Input, "--format", "csv", "--locale", "default"};
    Check.insert(Check.end(), Options.begin(), Options.end());
    const TCliResult Checked = RunCli(Check);
    EXPECT_EQ(Checked.ExitCode, 3);
    // Compared as a plain condition, with the first 2000 characters of each side shown, since
    // EXPECT_EQ would print both long reports in full on a failure.
    EXPECT_TRUE(Checked.Out == Expected) << Checked.Out.substr(0, 2000) << "\nagainst\n"
                                         << Expected.substr(0, 2000);

    for (const std::string Rules : {"cannot-be-shown,out-of-range,spike", "time,rain"}) {
      history::TRecordStore Cleaned;
      Cleaned.LoadFromFile(Input);
      // The rightmost digit stands for the first rule in the order cannot-be-shown, time,
      // out-of-range, spike, rain. 10010 therefore sets the second and the fifth, time and rain.
      const datacheck::TRuleSet Chosen =
          Rules == "time,rain" ? datacheck::TRuleSet("10010") : datacheck::DefaultCleanRules();
      // The findings cover only the range, so nothing outside it is deleted. That is why the first
      // number still holds after the deletion and only the end has to move.
      Cleaned.DeleteRecords(datacheck::RecordsToRemove(Findings, Chosen));
      const history::TEffectiveRange Effective =
          history::EffectiveRange(Range.First, Range.Last, Store.RecordCount());
      const std::int32_t Removed =
          static_cast<std::int32_t>(datacheck::RecordsToRemove(Findings, Chosen).size());
      // The end moves down by the number of records removed. For a range from 3 with 8 records and
      // 3 removed it is 3 + 8 - 3 - 1 = 7.
      Cleaned.SaveRangeToFile(Folder / "expected.dat", Effective.First,
                              Effective.First + Effective.Count - Removed - 1);
      std::vector<std::string> Clean{"clean", Input, Folder / "clean.dat", "--rules", Rules};
      Clean.insert(Clean.end(), Options.begin(), Options.end());
      const TCliResult Result = RunCli(Clean);
      EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
      EXPECT_TRUE(ReadBytes(Folder / "clean.dat") == ReadBytes(Folder / "expected.dat")) << Rules;
    }
  }
}

}  // namespace

// The machine-readable reports are UTF-8 from the settings' own texts: letters Windows-1252
// cannot hold stay, so the morning and the afternoon keep their own designators.
TEST_F(CheckCommandsTest, ReportsKeepTheLettersOfTheRegionalSettings) {
  using R = THistoryRecord;
  // .375 of a day is 9:00, and Noon + 0.125 is 15:00. One record falls in each half of the day,
  // and the pressure of 700 gives each a finding, so that both dates are printed.
  const double Morning = 38051.375;  // 5 March 2004, 9:00
  WriteBytes(Input, RecordBytes({PlainRecord(Morning).Single(R::OffsetPressureAbs, 700),
                                 PlainRecord(Noon + 0.125).Single(R::OffsetPressureAbs, 700)}));
  struct TCase {
    std::string Locale;
    std::string Am;
    std::string Pm;
  };
  // The designators are written as UTF-8 bytes in escapes, so the test does not depend on the
  // encoding in which the source is compiled.
  std::vector<TCase> Cases = {TCase{"el_GR", "\xcf\x80.\xce\xbc.", "\xce\xbc.\xce\xbc."}};
#ifndef _WIN32
  // Qt's data; Wine's ko-KR designators are the ASCII AM and PM.
  Cases.push_back(TCase{"ko_KR", "\xec\x98\xa4\xec\xa0\x84", "\xec\x98\xa4\xed\x9b\x84"});
#endif
  for (const TCase& Case : Cases) {
    for (const std::string Format : {"json", "csv"}) {
      const TCliResult Result =
          RunCli({"check", Input, "--format", Format, "--locale", Case.Locale});
      EXPECT_EQ(Result.ExitCode, 3) << Result.Err;
      const std::size_t First = Result.Out.find("record");
      // Finds the end of the line with the first 700, which is the first record's finding. The
      // afternoon's designator is searched from there on, so it has to come from the second
      // record.
      const std::size_t Second = Result.Out.find('\n', Result.Out.find("700", First));
      EXPECT_NE(Result.Out.find(Case.Am), std::string::npos) << Case.Locale << Result.Out;
      EXPECT_NE(Result.Out.find(Case.Pm, Second), std::string::npos) << Case.Locale << Result.Out;
      // A conversion to a code page without these letters would typically put a question mark in
      // their place, so none may appear in the report.
      EXPECT_EQ(Result.Out.find('?'), std::string::npos) << Case.Locale << Result.Out;
    }
  }
}
