// SPDX-License-Identifier: GPL-3.0-or-later
#include "datacheck/DataCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tools/HistoryGenerator.h"
#include "presentation/DateTimeText.h"
#include "presentation/ParallelRecords.h"
#include "tests/support/TestFiles.h"
#include "weather/FloatingPoint.h"
#include "weather/MathErrors.h"

namespace {

using datacheck::TCheckLimits;
using datacheck::TFinding;
using datacheck::TRule;
using history::THistoryRecord;
using testsupport::TRecordBuilder;

// Handed to the checks in place of the clock, so the latest date allowed, one day later, is the
// same on every run.
constexpr double Now = 46000.5;    // 9 December 2025, 12:00
// A whole number, so the first record falls on midnight, and the default texts then show the date
// without a time: 3/1/24.
constexpr double Start = 45352.0;  // 1 March 2024
constexpr float Infinity = std::numeric_limits<float>::infinity();
// Signalling means that the exponent bits are all set, the top fraction bit is clear and the rest
// is not zero. It is kept as an integer because passing it about as a float can turn it quiet on
// some hardware.
constexpr std::uint32_t SignallingNan = 0x7fa0'0001;
constexpr std::uint32_t QuietNan = 0x7fc0'0000;

// A record with every value well inside its range, Minutes after the start.
TRecordBuilder Plain(double Minutes = 0) {
  // Time stamps count days, so minutes are divided by 1440. Fractions of a day are rarely exact in
  // binary, and the texts in these tests have to come out at whole seconds all the same.
  return testsupport::PlainRecord(Start + Minutes / 1440.0);
}

// Records five minutes apart, each Plain with one field set.
std::vector<THistoryRecord> Series(std::size_t Offset, const std::vector<float>& Values) {
  std::vector<THistoryRecord> Records;
  for (std::size_t Index = 0; Index < Values.size(); ++Index) {
    // Record N gets the time stamp 5 * (N - 1) minutes after Start. The regular spacing keeps the
    // time rule quiet, so the findings come from the field that is set.
    Records.push_back(Plain(5.0 * static_cast<double>(Index)).Single(Offset, Values[Index]));
  }
  return Records;
}

// The time rule's judgement of Records, handed over BlockSize records at a time.
datacheck::TTimeVerdict OrderOf(std::span<const THistoryRecord> Records, std::size_t BlockSize,
                                const TCheckLimits& Limits = {}) {
  // Limits and Now must be those given to the checker or cleaner that receives the verdict, or the
  // two would disagree on which stamps are plausible.
  datacheck::TTimeOrder Order(Limits, Now);
  // BlockSize must not be 0, or the loop would not advance. The last block is cut to what is left,
  // and record numbers start at 1, hence Begin + 1.
  for (std::size_t Begin = 0; Begin < Records.size(); Begin += BlockSize) {
    Order.Add(Records.subspan(Begin, std::min(BlockSize, Records.size() - Begin)),
              static_cast<std::int32_t>(Begin + 1));
  }
  // The verdict is asked for after the last block, since a record's place in time depends on
  // records that may lie in later blocks. Checker and cleaner therefore need this complete pass
  // before their own.
  return Order.Judge();
}

// The nearest float below, so a limit is tested at the smallest possible step: Below(-60) is shown
// as -60.000004, and Below(0) is the smallest subnormal, shown as -1E-45.
float Below(float Value) { return std::nextafter(Value, -Infinity); }
float Above(float Value) { return std::nextafter(Value, Infinity); }

// Gives each test its own folder and a formatter with default settings. Records go through StoreOf
// into a store, FindBadRecords judges them, and Describe or TimeFindings turn the findings into
// short lines, so the tests compare lists of strings that also fix the order of the findings.
class DataCheckTest : public testing::Test {
 protected:
  // Runs before each test body, so the settings are in force for its checks and texts. The
  // fixture's members are constructed earlier, before these settings are applied.
  void SetUp() override { weather::ApplyFloatingPointSettings(); }

  // The records take the way through a file that the store loads, so bit patterns reach the check
  // as they would from disk. Each call writes the same file name anew.
  history::TRecordStore StoreOf(const std::vector<THistoryRecord>& Records) {
    testsupport::WriteBytes(Folder / "records.dat", testsupport::RecordBytes(Records));
    history::TRecordStore Store;
    Store.LoadFromFile(Folder / "records.dat");
    return Store;
  }

  // "3 out-of-range temp-outdoor 60.000004: above 60": the record, the rule and field keys, the
  // value's text and the finding's text.
  std::string Describe(const TFinding& Finding) const {
    // Uses the short keys, such as temp-outdoor, and not the display names of the report. Value
    // and finding texts both go through the default formatter.
    return std::to_string(Finding.RecordNumber) + " " + std::string(RuleKey(Finding.Rule)) + " " +
           std::string(datacheck::FieldKey(Finding.Field)) + " " +
           datacheck::ValueText(Finding, Formatter) + ": " +
           datacheck::FindingText(Finding, Formatter);
  }

  std::vector<std::string> Describe(const std::vector<TFinding>& Findings) const {
    std::vector<std::string> Texts;
    // Keeps the order of the findings, so a comparison with an expected list fails on a wrong
    // order as well as on a wrong text.
    for (const TFinding& Finding : Findings) Texts.push_back(Describe(Finding));
    return Texts;
  }

  // The findings of all Records, described; no fault flag may be left behind.
  std::vector<std::string> Check(const std::vector<THistoryRecord>& Records,
                                 const TCheckLimits& Limits = {}) {
    const history::TRecordStore Store = StoreOf(Records);
    // Cleared after the store is built and just before the check, so a flag found afterwards was
    // raised by the check and not by making the records.
    std::feclearexcept(FE_ALL_EXCEPT);
    const std::vector<TFinding> Findings =
        datacheck::FindBadRecords(Store, 1, Store.RecordCount(), Limits, Formatter, Now);
    // Tested before Describe, so the formatting of the findings has no part in the result.
    EXPECT_EQ(std::fetestexcept(weather::FaultFlags), 0);
    return Describe(Findings);
  }

  // The time findings, by kind and the records they were held against, a line for a run of
  // consecutive records alike: "20-29 block (19, 30)", "5 repeat (4)", "1-3 not finite".
  static std::vector<std::string> TimeFindings(const std::vector<TFinding>& Findings) {
    const auto Kind = [](const TFinding& Finding) -> std::string {
      using datacheck::TProblem;
      // Record numbers start at 1, so 0 stands for no record on that side, as for a block at the
      // start or at the end.
      const auto Record = [](std::int32_t Number) {
        return Number == 0 ? std::string("-") : std::to_string(Number);
      };
      const std::string Around = " (" + Record(Finding.ReferenceRecord) + ", " +
                                 Record(Finding.ReferenceAfterRecord) + ")";
      // The reference is mostly the record before, but a repeat may be held against the record
      // after: "30 repeat (31)".
      const std::string Before = " (" + Record(Finding.ReferenceRecord) + ")";
      switch (Finding.Problem) {
        case TProblem::NotFinite:
          return "not finite";
        case TProblem::Below:
          return "below";
        case TProblem::Above:
          return "above";
        case TProblem::OutOfOrder:
          return "out of order" + Around;
        case TProblem::Block:
          return "block" + Around;
        case TProblem::SameTime:
          return "repeat" + Before;
        case TProblem::TimeJump:
          return "time jump" + Before;
        case TProblem::Gap:
          return "gap" + Before;
        case TProblem::RunsBackwards:
          return "backwards" + Before;
        // A problem the time rule is not expected to give becomes a line that matches no expected
        // one, so it shows up as a failure.
        default:
          return "?";
      }
    };
    std::vector<std::string> Lines;
    std::string Last;
    // 0 means that no run is open yet, which works because no record has that number.
    std::int32_t First = 0;
    std::int32_t Previous = 0;
    // Writes the run from First to Previous. A run of one record shows a single number, as in "5
    // repeat (4)", and before the first finding there is nothing to write.
    const auto Close = [&] {
      if (First == 0) return;
      Lines.push_back(std::to_string(First) +
                      (Previous == First ? "" : "-" + std::to_string(Previous)) + " " + Last);
    };
    for (const TFinding& Finding : Findings) {
      // Findings of other rules are dropped, such as the cannot-be-shown one that a NaN time stamp
      // brings along.
      if (Finding.Rule != TRule::Time) continue;
      const std::string This = Kind(Finding);
      // A run goes on while the text, references included, stays the same and the numbers follow
      // without a hole. Records 100-149 and 151-179 of one block thus give two lines when 150 has
      // a finding of its own kind.
      if (This != Last || Finding.RecordNumber != Previous + 1) {
        Close();
        First = Finding.RecordNumber;
        Last = This;
      }
      Previous = Finding.RecordNumber;
    }
    // The last run has no successor to close it; without this call its line would be lost.
    Close();
    return Lines;
  }

  testsupport::TTempFolder Folder;
  // The default settings give dates like 3/1/24 on the 12-hour clock, which the expected texts of
  // the tests rely on.
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings()};
};

// The baseline for the other tests: if plain records gave findings, no expected list with one
// planted fault could match.
TEST_F(DataCheckTest, APlainSeriesHasNoFinding) {
  std::vector<THistoryRecord> Records;
  for (int Index = 0; Index < 100; ++Index) Records.push_back(Plain(5.0 * Index));
  EXPECT_EQ(Check(Records), std::vector<std::string>());
  // An empty store is checked as the range 1 to 0 and must come back empty without failing.
  EXPECT_EQ(Check({}), std::vector<std::string>());
}

// Each limit of the out-of-range rule, just inside and just outside, on a record of its own.
TEST_F(DataCheckTest, OutOfRangeTakesEachFieldsLimitsAsAllowed) {
  struct TCase {
    std::size_t Offset;
    float Value;
    std::vector<std::string> Expected;
  };
  using R = THistoryRecord;
  // Limits are inclusive: 60 passes and the next float, 60.000004, does not. Negative zero
  // compares equal to 0 and so is not below it. The rain total has a lower limit but no upper one,
  // as 3e38 shows, yet an infinity is still caught because it is not finite.
  const TCase Cases[] = {
      {R::OffsetTempOutdoor, -60.0f, {}},
      {R::OffsetTempOutdoor, Below(-60.0f), {"1 out-of-range temp-outdoor -60.000004: below -60"}},
      {R::OffsetTempOutdoor, 60.0f, {}},
      {R::OffsetTempOutdoor, Above(60.0f), {"1 out-of-range temp-outdoor 60.000004: above 60"}},
      {R::OffsetTempIndoor, -20.0f, {}},
      {R::OffsetTempIndoor, Below(-20.0f), {"1 out-of-range temp-indoor -20.000002: below -20"}},
      {R::OffsetTempIndoor, 50.0f, {}},
      {R::OffsetTempIndoor, Above(50.0f), {"1 out-of-range temp-indoor 50.000004: above 50"}},
      {R::OffsetHumidityOutdoor, 1.0f, {}},
      {R::OffsetHumidityOutdoor,
       Below(1.0f),
       {"1 out-of-range humidity-outdoor 0.99999994: below 1"}},
      {R::OffsetHumidityOutdoor, 100.0f, {}},
      {R::OffsetHumidityOutdoor, 100.4f, {"1 out-of-range humidity-outdoor 100.4: above 100"}},
      {R::OffsetHumidityIndoor, 1.0f, {}},
      {R::OffsetHumidityIndoor,
       Above(100.0f),
       {"1 out-of-range humidity-indoor 100.00001: above 100"}},
      {R::OffsetPressureAbs, 850.0f, {}},
      {R::OffsetPressureAbs, Below(850.0f), {"1 out-of-range abs-pressure 849.99994: below 850"}},
      {R::OffsetPressureRel, 1100.0f, {}},
      {R::OffsetPressureRel, Above(1100.0f), {"1 out-of-range rel-pressure 1100.0001: above 1100"}},
      {R::OffsetWindSpeed, 0.0f, {}},
      {R::OffsetWindSpeed, -0.0f, {}},
      {R::OffsetWindSpeed, -1e-45f, {"1 out-of-range wind-speed -1E-45: below 0"}},
      {R::OffsetWindSpeed, 50.0f, {}},
      {R::OffsetWindSpeed, Above(50.0f), {"1 out-of-range wind-speed 50.000004: above 50"}},
      {R::OffsetWindGust, 50.0f, {}},
      {R::OffsetWindGust, Above(50.0f), {"1 out-of-range gust 50.000004: above 50"}},
      {R::OffsetRainTotal, 0.0f, {}},
      {R::OffsetRainTotal, 3e38f, {}},
      {R::OffsetRainTotal, Below(0.0f), {"1 out-of-range rain-total -1E-45: below 0"}},
      {R::OffsetRainRelative, -0.0f, {}},
      {R::OffsetRainRelative, -0.1f, {"1 out-of-range relative-rain -0.1: below 0"}},
      // Not finite is out of range in every field, an infinity of either sign included.
      {R::OffsetRainTotal, Infinity, {"1 out-of-range rain-total INF: not finite"}},
      {R::OffsetPressureAbs, -Infinity, {"1 out-of-range abs-pressure -INF: not finite"}},
      {R::OffsetTempIndoor,
       std::bit_cast<float>(QuietNan),
       {"1 out-of-range temp-indoor NAN: not finite"}},
  };
  for (const TCase& Case : Cases) {
    // Names the field's offset and the value in a failure message, since the table's rows carry no
    // names.
    SCOPED_TRACE(std::to_string(Case.Offset) + " " + std::to_string(Case.Value));
    // A store of one record has no neighbours, so gaps, spikes and rain steps cannot add findings
    // to the one under test.
    EXPECT_EQ(Check({Plain().Single(Case.Offset, Case.Value)}), Case.Expected);
  }
  // The sector is a whole number: 15 is the last one.
  for (const auto& [Sector, Expected] :
       std::vector<std::pair<std::uint32_t, std::vector<std::string>>>{
           {0, {}},
           {15, {}},
           {16, {"1 out-of-range wind-direction 16: above 15"}},
           {4294967295u, {"1 out-of-range wind-direction 4294967295: above 15"}}}) {
    // The sector is unsigned: 4294967295 has all bits set and must be reported as above 15, not
    // taken for -1.
    EXPECT_EQ(Check({Plain().Sector(Sector)}), Expected) << Sector;
  }
}

TEST_F(DataCheckTest, TimeFindsImpossibleStampsAndGaps) {
  const double Nan = std::numeric_limits<double>::quiet_NaN();
  // One second as a fraction of a day, the unit of the time stamps.
  const double Second = 1.0 / 86'400;
  const auto Stamps = [](const std::vector<double>& Timestamps) {
    std::vector<THistoryRecord> Records;
    // Sets the stamp as given and leaves the other fields plain, so the findings are about time
    // alone.
    for (const double Timestamp : Timestamps) Records.push_back(Plain().Timestamp(Timestamp));
    return Records;
  };
  // Ten records 300 s apart, then one more after Gap seconds: the median interval is 300 s, the
  // longest gap allowed 3000 s.
  const auto AfterGap = [&](double Gap) {
    std::vector<double> Timestamps;
    for (int Index = 0; Index < 10; ++Index) Timestamps.push_back(Start + 300 * Index * Second);
    // Nine of the ten intervals stay at 300 s, so the median does not move however long the last
    // one is, and the limit stays at ten times 300 s.
    Timestamps.push_back(Timestamps.back() + Gap * Second);
    return Stamps(Timestamps);
  };
  struct TCase {
    const char* What;
    std::vector<THistoryRecord> Records;
    std::vector<std::string> Expected;
  };
  // Both date limits are inclusive: 32874, 1 January 1990, and Now + 1 pass, and one second beyond
  // either fails. NaN, infinity and 1e308 have no date text and so get two findings each, while
  // 0.0 has one, 12/30/99, and gets the time finding alone. For the gap, record 10 is at 2700 s;
  // 3001 s later is 5701 s, or 1:35:01 am, and 3001 / 60 rounds to 50.02 minutes.
  const TCase Cases[] = {
      {"the earliest day", Stamps({32874.0}), {}},
      {"a second before it",
       Stamps({32874.0 - Second}),
       {"1 time time-stamp 12/31/89 11:59:59 pm: before 1/1/90, the earliest date allowed"}},
      {"a day ahead", Stamps({Now + 1}), {}},
      {"a second more",
       Stamps({Now + 1 + Second}),
       {"1 time time-stamp 12/10/25 12:00:01 pm: after 12/10/25 12:00:00 pm, the latest date "
        "allowed"}},
      {"not a number",
       Stamps({Start, Nan}),
       {"2 cannot-be-shown time-stamp NAN: Invalid floating point operation",
        "2 time time-stamp NAN: not a date: the time stamp is not a number"}},
      {"infinite",
       Stamps({-std::numeric_limits<double>::infinity()}),
       {"1 cannot-be-shown time-stamp -INF: Invalid floating point operation",
        "1 time time-stamp -INF: not a date: the time stamp is infinite"}},
      {"far ahead",
       Stamps({1e308}),
       {"1 cannot-be-shown time-stamp 1E308: Invalid floating point operation",
        "1 time time-stamp 1E308: after 12/10/25 12:00:00 pm, the latest date allowed"}},
      {"a gap of ten intervals less a second", AfterGap(2999), {}},
      {"a longer gap",
       AfterGap(3001),
       {"11 time time-stamp 3/1/24 1:35:01 am: gap of 50.02 minutes after record 10 at 3/1/24 "
        "12:45:00 am"}},
      {"a gap of days",
       AfterGap(3.5 * 86'400),
       {"11 time time-stamp 3/4/24 12:45:00 pm: gap of 3.5 days after record 10 at 3/1/24 "
        "12:45:00 am"}},
      // An implausible stamp in between is passed over: the records around it are in order.
      {"implausible ones in between",
       Stamps({Start, 1e308, Start + 300 * Second, 0.0, Start + 600 * Second}),
       {"2 cannot-be-shown time-stamp 1E308: Invalid floating point operation",
        "2 time time-stamp 1E308: after 12/10/25 12:00:00 pm, the latest date allowed",
        "4 time time-stamp 12/30/99: before 1/1/90, the earliest date allowed"}},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(Check(Case.Records), Case.Expected) << Case.What;
  }

  // A gap limit of its own, in days, and one of fewer median intervals.
  TCheckLimits Fixed;
  // A limit in days replaces the one taken from the median: 865 s is far below 3000 s and is still
  // reported, while 863 s passes.
  Fixed.GapDays = 0.01;  // 864 s
  EXPECT_EQ(Check(AfterGap(863), Fixed), std::vector<std::string>());
  EXPECT_EQ(Check(AfterGap(865), Fixed),
            std::vector<std::string>{"11 time time-stamp 3/1/24 12:59:25 am: gap of 14.42 "
                                     "minutes after record 10 at 3/1/24 12:45:00 am"});
  TCheckLimits Factor;
  // With factor 2 the limit is 600 s, so 601 s is a gap. The shorter limit does not touch the
  // regular intervals of 300 s.
  Factor.GapFactor = 2;
  EXPECT_EQ(Check(AfterGap(601), Factor),
            std::vector<std::string>{"11 time time-stamp 3/1/24 12:55:01 am: gap of 10.02 "
                                     "minutes after record 10 at 3/1/24 12:45:00 am"});
}

// The order of time stamps, judged against the records around each: what is found, and the
// records each finding was held against ("before, after"; "-" for none). Findings of the same
// kind and references on consecutive records are one line, "20-29 block (19, 30)".
TEST_F(DataCheckTest, TimeJudgesEachRecordAgainstTheRecordsAroundIt) {
  const double Nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double Minute = 1.0 / 1440;
  constexpr double Hour = 1.0 / 24;
  // Count records five minutes apart, then each change: from record First to record Last, the
  // time stamps moved by Shift days (NaN: made not a number), or, with Shift 0, set to the time
  // stamp of record Copied.
  struct TChange {
    // Both ends are record numbers counted from 1 and belong to the change. When Copied is not 0
    // it takes precedence over Shift.
    int First, Last;
    double Shift;
    int Copied = 0;
  };
  const auto Stamps = [&](int Count, const std::vector<TChange>& Changes) {
    std::vector<double> Times;
    for (int Index = 0; Index < Count; ++Index) Times.push_back(Start + 5 * Index * Minute);
    // A copy of the unchanged times, so that Copied refers to a record's original time even if an
    // earlier change has already moved that record.
    const std::vector<double> Regular = Times;
    // Changes apply in turn to the same times and add up where they overlap: {1, 80, 3} followed
    // by {30, 39, 7} puts records 30 to 39 ten days ahead.
    for (const TChange& Change : Changes) {
      for (int Number = Change.First; Number <= Change.Last; ++Number) {
        double& Time = Times[static_cast<std::size_t>(Number - 1)];
        // Copied is looked at before Shift, and NaN before the addition, so a stamp made not a
        // number gets the plain quiet NaN and not the result of a calculation.
        Time = Change.Copied != 0         ? Regular[static_cast<std::size_t>(Change.Copied - 1)]
               : std::isnan(Change.Shift) ? Nan
                                          : Time + Change.Shift;
      }
    }
    std::vector<THistoryRecord> Records;
    for (const double Time : Times) Records.push_back(Plain().Timestamp(Time));
    return Records;
  };
  const auto Reversed = [&](int Count) {
    // The same regular times, last record first, so each step goes back by five minutes.
    std::vector<THistoryRecord> Records = Stamps(Count, {});
    std::reverse(Records.begin(), Records.end());
    return Records;
  };
  struct TCase {
    const char* What;
    std::vector<THistoryRecord> Records;
    std::vector<std::string> Expected;
  };
  // Two contrasts help in reading the table. In the summer time case the step into record 100 is
  // 65 minutes, over the 50 allowed, hence a gap, and the step into 200 is 55 minutes back, hence
  // a time jump. Set back a day, records 250 to 300 end 55 minutes after the start, before record
  // 249 at 1240 minutes, and are a block; set back an hour, they run on past it and are a single
  // note.
  const TCase Cases[] = {
      {"in order", Stamps(60, {}), {}},
      {"no records", {}, {}},
      {"one record", Stamps(1, {}), {}},
      {"two records", Stamps(2, {}), {}},
      // A lone record out of its place, and the good ones after it left alone.
      {"moved back 1000 days", Stamps(60, {{30, 30, -1000}}), {"30 out of order (29, 31)"}},
      {"moved back 30 minutes", Stamps(60, {{30, 30, -30 * Minute}}), {"30 out of order (29, 31)"}},
      {"moved ahead 2 days", Stamps(60, {{30, 30, 2}}), {"30 out of order (29, 31)"}},
      {"moved ahead 20 minutes", Stamps(60, {{30, 30, 20 * Minute}}), {"30 out of order (29, 31)"}},
      {"two in a row, each its own way",
       Stamps(60, {{30, 30, -1000}, {31, 31, -500}}),
       {"30-31 block (29, 32)"}},
      {"the first record ahead", Stamps(60, {{1, 1, 2}}), {"1 block (-, 2)"}},
      {"the last record behind", Stamps(60, {{60, 60, -2}}), {"60 block (59, -)"}},
      // Repeats: the record out of its place goes, the second of two when neither is.
      {"the time of the record before", Stamps(60, {{30, 30, 0, 29}}), {"30 repeat (29)"}},
      {"the time of the record after", Stamps(60, {{30, 30, 0, 31}}), {"30 repeat (31)"}},
      {"a stopped clock", Stamps(60, {{30, 32, 0, 29}}), {"30-32 repeat (29)"}},
      {"a record given twice",
       [&] {
         std::vector<THistoryRecord> Records = Stamps(60, {});
         // Puts a copy of record 30 right after it, so 30 and 31 are identical and the former
         // record 31 becomes 32. The second of the two is the one reported.
         Records.insert(Records.begin() + 30, Records[29]);
         return Records;
       }(),
       {"31 repeat (30)"}},
      // Blocks of phantom dates: every record of the block, none around it.
      {"a block 3 days ahead", Stamps(300, {{100, 179, 3}}), {"100-179 block (99, 180)"}},
      {"a block 3 days behind", Stamps(300, {{100, 179, -3}}), {"100-179 block (99, 180)"}},
      {"a block longer than its offset of 3 days",
       Stamps(3000, {{1000, 1999, 3}}),
       {"1000-1999 block (999, 2000)"}},
      {"a short block 3 hours ahead",
       Stamps(300, {{100, 109, 3 * Hour}}),
       {"100-109 block (99, 110)"}},
      {"two blocks touching, ahead and further ahead",
       Stamps(300, {{100, 139, 3}, {140, 179, 6}}),
       {"100-179 block (99, 180)"}},
      {"two blocks touching, ahead and behind",
       Stamps(300, {{100, 139, 3}, {140, 179, -3}}),
       {"100-179 block (99, 180)"}},
      {"a block and a lone record in it",
       Stamps(300, {{100, 179, 3}, {150, 150, -1000}}),
       {"100-149 block (99, 180)", "150 out of order (149, 151)", "151-179 block (99, 180)"}},
      {"a block at the start", Stamps(300, {{1, 80, 3}}), {"1-80 block (-, 81)"}},
      {"a block at the start with a block of its own in it",
       Stamps(300, {{1, 80, 3}, {30, 39, 7}}),
       {"1-80 block (-, 81)"}},
      {"a block at the end", Stamps(300, {{221, 300, -3}}), {"221-300 block (220, -)"}},
      {"moved back beside a record that is not a number",
       Stamps(60, {{29, 29, Nan}, {30, 30, -1000}}),
       {"29 not finite", "30 out of order (28, 31)"}},
      {"an infinite one in a block",
       Stamps(300, {{100, 179, 3}, {120, 120, std::numeric_limits<double>::infinity()}}),
       {"100-119 block (99, 180)", "120 not finite", "121-179 block (99, 180)"}},
      {"a block at the start with an implausible record before it",
       Stamps(300, {{1, 1, Nan}, {2, 80, 3}}),
       {"1 not finite", "2-80 block (-, 81)"}},
      // Clocks set: notes, not blocks.
      {"a clock set back once", Stamps(300, {{150, 300, -Hour}}), {"150 time jump (149)"}},
      {"a clock set back an hour near the end",
       Stamps(300, {{250, 300, -Hour}}),
       {"250 time jump (249)"}},
      {"the last hours a day back: wholly before the record across",
       Stamps(300, {{250, 300, -1}}),
       {"250-300 block (249, -)"}},
      {"summer time", Stamps(300, {{100, 199, Hour}}), {"100 gap (99)", "200 time jump (199)"}},
      {"a clock set back less than two intervals",
       Stamps(60, {{30, 60, -7 * Minute}}),
       {"30 time jump (29)"}},
      // The whole file.
      {"backwards", Reversed(60), {"1 backwards (60)"}},
      {"two records backwards", Reversed(2), {"1 backwards (2)"}},
      // In pairs the wrong way round, as often back as forward: the second of each pair is out
      // of place.
      {"pairs the wrong way round",
       [&] {
         std::vector<THistoryRecord> Records = Stamps(8, {});
         for (std::size_t Index = 0; Index < Records.size(); Index += 2) {
           // The minutes become 5, 0, 15, 10, 25, 20, 35, 30. Without the second of each pair, 5,
           // 15, 25, 35 rise again. Record 8 has nothing after it and is therefore named as a
           // block at the end.
           std::swap(Records[Index], Records[Index + 1]);
         }
         return Records;
       }(),
       {"2 out of order (1, 3)", "4 out of order (3, 5)", "6 out of order (5, 7)",
        "8 block (7, -)"}},
      {"every record not a number", Stamps(3, {{1, 3, Nan}}), {"1-3 not finite"}},
      {"every record before 1990", Stamps(3, {{1, 3, -40'000}}), {"1-3 below"}},
  };
  for (const TCase& Case : Cases) {
    const history::TRecordStore Store = StoreOf(Case.Records);
    std::feclearexcept(FE_ALL_EXCEPT);
    const std::vector<TFinding> Findings =
        datacheck::FindBadRecords(Store, 1, Store.RecordCount(), {}, Formatter, Now);
    // The flags are tested for each case by name, since the NaN, infinite and far-off stamps in
    // the table are what could raise one.
    EXPECT_EQ(std::fetestexcept(weather::FaultFlags), 0) << Case.What;
    // Compares the time findings alone; the cannot-be-shown findings of NaN stamps are left to
    // other tests.
    EXPECT_EQ(TimeFindings(Findings), Case.Expected) << Case.What;
  }
}

TEST_F(DataCheckTest, SpikesJumpAwayFromBothNeighboursWithinTheirRanges) {
  using R = THistoryRecord;
  struct TCase {
    std::size_t Offset;
    std::vector<float> Values;
    std::vector<std::string> Expected;
  };
  // The jump must exceed the limit, not just reach it: 10 for temperatures and pressures, 30 for
  // humidities and the gust. The smaller of the two distances counts and is the one reported: 10,
  // 25, 14 gives 15 and 11, so a jump of 11, while 10, 25, 20 gives 15 and 5 and is no spike. All
  // three values must be in range for the rule to apply.
  const TCase Cases[] = {
      {R::OffsetTempOutdoor, {10, 20, 10}, {}},
      {R::OffsetTempOutdoor,
       {10, 20.01f, 10},
       {"2 spike temp-outdoor 20.01: jump of 10.01 from both neighbours"}},
      {R::OffsetTempOutdoor,
       {10, -0.5f, 10},
       {"2 spike temp-outdoor -0.5: jump of 10.5 from both neighbours"}},
      {R::OffsetTempOutdoor, {10, 25, 20}, {}},  // it does not come back
      {R::OffsetTempOutdoor,
       {10, 25, 14},
       {"2 spike temp-outdoor 25: jump of 11 from both neighbours"}},
      {R::OffsetTempIndoor,
       {21, 31.5f, 21},
       {"2 spike temp-indoor 31.5: jump of 10.5 from both neighbours"}},
      {R::OffsetPressureAbs, {1000, 1010, 1000}, {}},
      {R::OffsetPressureAbs,
       {1000, 1010.5f, 1000},
       {"2 spike abs-pressure 1010.5: jump of 10.5 from both neighbours"}},
      {R::OffsetPressureRel,
       {1012, 1001, 1012},
       {"2 spike rel-pressure 1001: jump of 11 from both neighbours"}},
      {R::OffsetHumidityOutdoor, {60, 90, 60}, {}},
      {R::OffsetHumidityOutdoor,
       {60, 91, 60},
       {"2 spike humidity-outdoor 91: jump of 31 from both neighbours"}},
      {R::OffsetHumidityIndoor,
       {45, 5, 45},
       {"2 spike humidity-indoor 5: jump of 40 from both neighbours"}},
      {R::OffsetWindGust, {5, 35, 5}, {}},
      {R::OffsetWindGust, {5, 35.5f, 5}, {"2 spike gust 35.5: jump of 30.5 from both neighbours"}},
      {R::OffsetWindSpeed, {1, 45, 1}, {}},  // the wind speed has no spike rule
      // The first and the last record have one neighbour only.
      {R::OffsetTempOutdoor, {40, 10, 10, 40}, {}},
      // A value out of range is that only; neighbours out of range make no spike of a value.
      {R::OffsetPressureAbs, {1000, 1200, 1000}, {"2 out-of-range abs-pressure 1200: above 1100"}},
      {R::OffsetPressureAbs,
       {800, 1000, 800},
       {"1 out-of-range abs-pressure 800: below 850",
        "3 out-of-range abs-pressure 800: below 850"}},
  };
  for (const TCase& Case : Cases) {
    // The offset tells which field failed; the values then show in the compared texts.
    SCOPED_TRACE(Case.Offset);
    EXPECT_EQ(Check(Series(Case.Offset, Case.Values)), Case.Expected);
  }
  TCheckLimits Lower;
  // 8.5 lies between the lowered limit and the default of 10, so the finding proves that the limit
  // passed in is used, for the indoor temperature as well.
  Lower.SpikeTemp = 8;
  EXPECT_EQ(Check(Series(R::OffsetTempIndoor, {21, 29.5f, 21}), Lower),
            std::vector<std::string>{"2 spike temp-indoor 29.5: jump of 8.5 from both neighbours"});
}

TEST_F(DataCheckTest, RainTotalsMayFallOnlyToAResetAndRiseOnlyByTheJump) {
  struct TCase {
    std::vector<float> Totals;
    std::vector<std::string> Expected;
  };
  // A fall is accepted when the new total is 1 or less, which counts as a reset, and a rise when
  // it is at most 100; the next float above 1 already fails. After a rejected total the old
  // reference stays, so 100, 500, 100 has one finding. After 100, 500, 500.3 the new level is
  // taken over, so the later totals are not reported against 100 again.
  const TCase Cases[] = {
      {{100, 100, 100.3f}, {}},
      {{100, 99.9f}, {"2 rain rain-total 99.9: falls from 100"}},
      {{100, 1}, {}},  // a reset to near 0
      {{100, Above(1)}, {"2 rain rain-total 1.0000001: falls from 100"}},
      {{100, 200}, {}},
      {{100, 200.1f}, {"2 rain rain-total 200.1: rises by 100.1 from 100"}},
      // Each total is held against the previous one in range.
      {{100, -5, 100}, {"2 out-of-range rain-total -5: below 0"}},
      {{100, std::bit_cast<float>(QuietNan), 50},
       {"2 out-of-range rain-total NAN: not finite", "3 rain rain-total 50: falls from 100"}},
      // A bad total is no reference for the next: the good one after it is no finding.
      {{100, 500, 100}, {"2 rain rain-total 500: rises by 400 from 100"}},
      {{100, 50, 100.3f}, {"2 rain rain-total 50: falls from 100"}},
      // Unless the next goes on from it: a new level, where the first total stands out.
      {{100, 500, 500.3f, 500.6f}, {"2 rain rain-total 500: rises by 400 from 100"}},
      {{100, 50, 50.3f}, {"2 rain rain-total 50: falls from 100"}},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(Check(Series(THistoryRecord::OffsetRainTotal, Case.Totals)), Case.Expected)
        << testing::PrintToString(Case.Totals);
  }
  TCheckLimits Resets;
  // 4.5 is at or below the new reset limit of 5 and so becomes the reference. 15 is then 10.5
  // higher, over the jump of 10, though it is far below the 100 at the start.
  Resets.RainResetBelow = 5;
  Resets.RainJump = 10;
  EXPECT_EQ(Check(Series(THistoryRecord::OffsetRainTotal, {100, 4.5f, 15}), Resets),
            std::vector<std::string>{"3 rain rain-total 15: rises by 10.5 from 4.5"});
}

// The value whose text fails first, in text order, with the error that stops it; a record's
// findings come in rule order, then field order.
TEST_F(DataCheckTest, CannotBeShownNamesTheFirstValueWhoseTextFails) {
  using R = THistoryRecord;
  // A whole record and not one value, since some cases set several fields.
  struct TCase {
    THistoryRecord Record;
    std::vector<std::string> Expected;
  };
  // A record has at most one cannot-be-shown finding, for the first text that fails. The dew point
  // is not stored but worked out from outdoor temperature and humidity, so a bad humidity shows up
  // there, with the value NAN, and again as out of range in its own field. A quiet NaN stops the
  // wind speed and gust texts but not the pressure, while a signalling one stops the pressure as
  // well.
  const TCase Cases[] = {
      {Plain().SingleBits(R::OffsetTempOutdoor, SignallingNan),
       {"1 cannot-be-shown temp-outdoor NAN: Invalid floating point operation",
        "1 out-of-range temp-outdoor NAN: not finite"}},
      {Plain().Single(R::OffsetHumidityOutdoor, 0),
       {"1 cannot-be-shown dew-point NAN: Floating point division by zero",
        "1 out-of-range humidity-outdoor 0: below 1"}},
      {Plain().Single(R::OffsetHumidityOutdoor, -1),
       {"1 cannot-be-shown dew-point NAN: Invalid floating point operation",
        "1 out-of-range humidity-outdoor -1: below 1"}},
      {Plain().Single(R::OffsetTempOutdoor, -240).Single(R::OffsetHumidityOutdoor, 50),
       {"1 cannot-be-shown dew-point NAN: Floating point overflow",
        "1 out-of-range temp-outdoor -240: below -60"}},
      {Plain().SingleBits(R::OffsetWindSpeed, QuietNan),
       {"1 cannot-be-shown wind-speed NAN: Invalid floating point operation",
        "1 out-of-range wind-speed NAN: not finite"}},
      {Plain().SingleBits(R::OffsetWindGust, 0xffc0'0001),
       {"1 cannot-be-shown gust NAN: Invalid floating point operation",
        "1 out-of-range gust NAN: not finite"}},
      {Plain().SingleBits(R::OffsetRainRelative, SignallingNan),
       {"1 cannot-be-shown relative-rain NAN: Invalid floating point operation",
        "1 out-of-range relative-rain NAN: not finite"}},
      // A quiet not-a-number in a field shown as it is has its text, NAN.
      {Plain().SingleBits(R::OffsetPressureAbs, QuietNan),
       {"1 out-of-range abs-pressure NAN: not finite"}},
      // Many faults: the time stamp fails first; then the rules in order, each field in order.
      {Plain()
           .Timestamp(std::numeric_limits<double>::quiet_NaN())
           .SingleBits(R::OffsetPressureAbs, SignallingNan)
           .Single(R::OffsetHumidityOutdoor, 0)
           .Single(R::OffsetTempOutdoor, 70)
           .Sector(16)
           .Single(R::OffsetRainTotal, -1),
       {"1 cannot-be-shown time-stamp NAN: Invalid floating point operation",
        "1 time time-stamp NAN: not a date: the time stamp is not a number",
        "1 out-of-range abs-pressure NAN: not finite", "1 out-of-range temp-outdoor 70: above 60",
        "1 out-of-range humidity-outdoor 0: below 1", "1 out-of-range wind-direction 16: above 15",
        "1 out-of-range rain-total -1: below 0"}},
  };
  for (const TCase& Case : Cases) {
    // One record per check, so the record number is 1 in every line and no neighbour has a say.
    EXPECT_EQ(Check({Case.Record}), Case.Expected);
  }
  // A signalling not-a-number is named in its quiet form, its sign and payload kept.
  const std::vector<TFinding> Findings = datacheck::FindBadRecords(
      StoreOf({Plain().SingleBits(R::OffsetTempOutdoor, 0xffa0'0001)}), 1, 1, {}, Formatter, Now);
  // Stops the test if the count is wrong, because the next lines read the first finding.
  ASSERT_EQ(Findings.size(), 2u);
  // Compared as bits, since a NaN does not equal itself. Worked through: the single has the
  // fraction bits 0x200001; setting the quiet bit gives 0x600001, and shifting by 29 into the
  // double's fraction gives 0xc'0000'2000'0000 behind the sign and the exponent.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(Findings[0].Value), 0xfffc'0000'2000'0000u);
  EXPECT_EQ(Findings[0].Problem, datacheck::TProblem::InvalidOperation);
}

// Every special bit pattern in every field: the check neither fails nor leaves a fault flag, a
// record's findings are in rule then field order, and it has a "cannot be shown" finding
// exactly when its texts fail.
TEST_F(DataCheckTest, EveryBitPatternOfEveryFieldIsChecked) {
  // Given as bits so that signalling NaNs arrive unchanged; infinities, both zeros, the smallest
  // subnormal and the largest finite values are there too.
  const std::uint32_t Singles[] = {0x7fc0'0000, 0xffc0'0000, 0x7fa0'0001, 0xff80'0001,
                                   0x7fff'ffff, 0x7f80'0000, 0xff80'0000, 0x8000'0000,
                                   0x0000'0001, 0x7f7f'ffff, 0xff7f'ffff, 0x0000'0000};
  // Time stamps are doubles and need patterns of their own; the last one is an ordinary date, so a
  // good stamp is also combined with bad fields further down.
  const std::uint64_t Stamps[] = {0x7ff8'0000'0000'0000,
                                  0xfff0'0000'0000'0001,
                                  0x7ff0'0000'0000'0000,
                                  0xfff0'0000'0000'0000,
                                  0x8000'0000'0000'0000,
                                  std::bit_cast<std::uint64_t>(1e308),
                                  std::bit_cast<std::uint64_t>(-1e308),
                                  std::bit_cast<std::uint64_t>(Start)};
  // 15 and 16 lie on either side of the limit, and the two largest values have the sign bit of a
  // signed integer set.
  const std::uint32_t Sectors[] = {0, 15, 16, 0x8000'0000, 0xffff'ffff};
  const std::size_t Offsets[] = {
      THistoryRecord::OffsetPressureAbs,    THistoryRecord::OffsetPressureRel,
      THistoryRecord::OffsetWindSpeed,      THistoryRecord::OffsetWindGust,
      THistoryRecord::OffsetRainTotal,      THistoryRecord::OffsetRainRelative,
      THistoryRecord::OffsetTempIndoor,     THistoryRecord::OffsetTempOutdoor,
      THistoryRecord::OffsetHumidityIndoor, THistoryRecord::OffsetHumidityOutdoor};
  std::vector<THistoryRecord> Records;
  for (const std::uint64_t Stamp : Stamps) {
    Records.push_back(Plain().Timestamp(std::bit_cast<double>(Stamp)));
  }
  for (const std::uint32_t Sector : Sectors) Records.push_back(Plain().Sector(Sector));
  for (const std::size_t Offset : Offsets) {
    // One fault per record: 10 fields times 12 patterns. These records share the time stamp Start,
    // so the time rule may have its say about them as well; the test therefore checks rules that
    // hold for any findings, not a fixed list.
    for (const std::uint32_t Bits : Singles) Records.push_back(Plain().SingleBits(Offset, Bits));
  }
  // Every field at once, pattern by pattern.
  for (std::size_t Index = 0; Index < std::size(Singles); ++Index) {
    TRecordBuilder Builder;
    // The three tables have different lengths, 12, 8 and 5, so the remainders pair them
    // differently: record 9 of this group takes the first stamp again but the fourth sector.
    Builder.Timestamp(std::bit_cast<double>(Stamps[Index % std::size(Stamps)]))
        .Sector(Sectors[Index % std::size(Sectors)]);
    for (const std::size_t Offset : Offsets) Builder.SingleBits(Offset, Singles[Index]);
    Records.push_back(Builder);
  }
  const history::TRecordStore Store = StoreOf(Records);
  std::feclearexcept(FE_ALL_EXCEPT);
  const std::vector<TFinding> Findings =
      datacheck::FindBadRecords(Store, 1, Store.RecordCount(), {}, Formatter, Now);
  EXPECT_EQ(std::fetestexcept(weather::FaultFlags), 0);

  for (std::size_t Index = 1; Index < Findings.size(); ++Index) {
    const TFinding& Before = Findings[Index - 1];
    const TFinding& After = Findings[Index];
    // The comparison is strict, so it proves the order by record, rule and field and also that no
    // record has two findings for the same rule and field.
    EXPECT_TRUE(std::tie(Before.RecordNumber, Before.Rule, Before.Field) <
                std::tie(After.RecordNumber, After.Rule, After.Field))
        << Describe(Before) << " / " << Describe(After);
  }
  for (std::int32_t Number = 1; Number <= Store.RecordCount(); ++Number) {
    bool Fails = false;
    try {
      // The formatter itself is the yardstick here: CheckRecord throws when one of the record's
      // texts cannot be made, and the check has to report the same records.
      Formatter.CheckRecord(Store.Record(Number));
    } catch (const weather::EMathError&) {
      Fails = true;
    }
    const bool Found = std::any_of(Findings.begin(), Findings.end(), [&](const TFinding& Finding) {
      return Finding.RecordNumber == Number && Finding.Rule == TRule::CannotBeShown;
    });
    // Holds in both directions: a failing text without a finding is an error, and so is a finding
    // for a record whose texts all work.
    EXPECT_EQ(Found, Fails) << Number;
  }
  for (const TFinding& Finding : Findings) {
    const std::string Text = datacheck::FindingText(Finding, Formatter);
    EXPECT_FALSE(Text.empty());
    // Printable ASCII only. Bytes from 0x80 up fail with either kind of char: a signed one is
    // negative and fails the lower bound, an unsigned one fails the upper.
    EXPECT_TRUE(std::all_of(Text.begin(), Text.end(), [](char C) { return C > 0x1f && C < 0x7f; }))
        << Text;
    EXPECT_FALSE(datacheck::ValueText(Finding, Formatter).empty());
  }
  // Tested a second time, now after CheckRecord has thrown for bad records and after all the
  // finding and value texts were made.
  EXPECT_EQ(std::fetestexcept(weather::FaultFlags), 0);
}

// A plausible history with faults of every kind, here and there and side by side, at the
// edges of the blocks the checker and the command-line tool use.
std::vector<THistoryRecord> FaultyHistory(std::uint32_t Count, std::uint64_t Seed) {
  const std::vector<std::uint8_t> Bytes = bench::GenerateHistory(Count, Seed);
  std::vector<THistoryRecord> Records(Count);
  // The generated bytes are laid over the records as they are, so their number must not exceed
  // Count records.
  std::memcpy(Records.data(), Bytes.data(), Bytes.size());
  // The raw output of this generator is fixed by the C++ standard, and taking remainders instead
  // of using a distribution keeps the faults the same with every standard library.
  std::mt19937_64 Random(Seed);
  std::vector<std::uint32_t> Places;
  for (std::uint32_t Place = 0; Place < Count / 60; ++Place) {
    // Places are indices from 0 and may repeat; 12,000 records get 200 of them, and the edges come
    // on top.
    Places.push_back(static_cast<std::uint32_t>(Random() % Count));
  }
  // 4095 and 4096 are the last record of one block of 4096 and the first of the next, with a
  // neighbour on either side. The size test drops edges that a short history does not have.
  for (const std::uint32_t Edge : {0u, 1u, 4094u, 4095u, 4096u, 4097u, 8191u, Count - 1}) {
    if (Edge < Count) Places.push_back(Edge);
  }
  for (const std::uint32_t Place : Places) {
    // Starts from the record as it now is, so a place drawn twice keeps its first fault and gains
    // a second.
    TRecordBuilder Record(Records[Place]);
    switch (Random() % 9) {
      case 0:
        // Takes two rules at once: the wind speed has no text and is not finite.
        Record.SingleBits(THistoryRecord::OffsetWindSpeed, QuietNan);
        break;
      case 1:
        Record.Single(THistoryRecord::OffsetHumidityOutdoor, 0);
        break;
      case 2:
        Record.Timestamp(Records[Place].Timestamp() - 3);  // out of order
        break;
      case 3:
        Record.Single(THistoryRecord::OffsetTempOutdoor, 45);  // a spike, or out of range
        break;
      case 4:
        Record.Single(THistoryRecord::OffsetPressureAbs, 700);
        // Below the lower limit of 850, so it is out of range and cannot count as a spike too.
        break;
      case 5:
        // 150 on top of the record's own total is more than the 100 a total may rise by, unless an
        // earlier fault already changed the reference.
        Record.Single(THistoryRecord::OffsetRainTotal, Records[Place].RainTotal() + 150);
        break;
      case 6:
        Record.Timestamp(std::numeric_limits<double>::quiet_NaN());
        break;
      case 7:
        Record.Sector(4294967295u);
        break;
      default:
        Record.Timestamp(Records[Place].Timestamp() + 2);  // a gap, then out of order
        break;
    }
    Records[Place] = Record;
  }
  return Records;
}

TEST_F(DataCheckTest, BlocksOfAnySizeGiveTheFindingsOfTheWhole) {
  const std::vector<THistoryRecord> Records = FaultyHistory(12'000, 7);
  const history::TRecordStore Store = StoreOf(Records);
  const std::vector<TFinding> Whole =
      datacheck::FindBadRecords(Store, 1, Store.RecordCount(), {}, Formatter, Now);
  // Makes sure that the history really holds plenty of faults; two empty lists would agree as
  // well.
  ASSERT_GT(Whole.size(), 150u);
  // Compared as texts because findings may carry NaN values, which are unequal even to themselves.
  const std::vector<std::string> Expected = Describe(Whole);

  // Blocks of 1 to 3 put a record and its neighbours into different blocks, 4095 and 4097 drift
  // against an inner block size of 4096, and 131,072 holds the whole history at once.
  for (const std::size_t BlockSize : {std::size_t{1}, std::size_t{2}, std::size_t{3},
                                      std::size_t{4095}, std::size_t{4097}, std::size_t{131'072}}) {
    for (const unsigned Makers : {1u, 0u}) {
      // The limit outlasts the checker and is set back to 0 below. The checks in between are
      // EXPECTs, which do not leave the test early, so the reset is reached.
      presentation::LimitBlockMakers(Makers);
      // The time verdict is made in a complete first pass with the same block size, so both passes
      // are tested for block edges.
      datacheck::TRecordChecker Checker({}, Formatter, Now, OrderOf(Records, BlockSize));
      std::vector<TFinding> Found;
      const auto Sink = [&](const TFinding& Finding, const THistoryRecord& Record) {
        // The sink must get the record the finding is about, even when that record came in an
        // earlier block than the one being added.
        EXPECT_TRUE(Record == Records[static_cast<std::size_t>(Finding.RecordNumber) - 1]);
        Found.push_back(Finding);
      };
      for (std::size_t Begin = 0; Begin < Records.size(); Begin += BlockSize) {
        const std::size_t Size = std::min(BlockSize, Records.size() - Begin);
        Checker.Add(std::span(Records).subspan(Begin, Size), static_cast<std::int32_t>(Begin + 1),
                    Sink);
      }
      // The last record can be judged for a spike only when it is known that none follows, so
      // findings may still come out here; without the call the list could end short.
      Checker.Finish(Sink);
      presentation::LimitBlockMakers(0);
      EXPECT_EQ(Describe(Found), Expected) << BlockSize << " " << Makers;
    }
  }
}

TEST_F(DataCheckTest, TheRangeCheckedIsAllThatIsLookedAt) {
  // A spike in record 3, which the range 3..5 cannot see, and a gap its median does not hold.
  std::vector<THistoryRecord> Records =
      Series(THistoryRecord::OffsetTempOutdoor, {10, 10, 30, 10, 10, 10});
  // The spike stands at record 3 of 6, with 10 on both sides. The ranges below either keep or cut
  // off one of those neighbours.
  const history::TRecordStore Store = StoreOf(Records);
  EXPECT_EQ(Describe(datacheck::FindBadRecords(Store, 1, 6, {}, Formatter, Now)),
            std::vector<std::string>{"3 spike temp-outdoor 30: jump of 20 from both neighbours"});
  // Record 3 is now the first of the range and has one neighbour to be held against, so the jump
  // of 20 is no spike.
  EXPECT_EQ(Describe(datacheck::FindBadRecords(Store, 3, 5, {}, Formatter, Now)),
            std::vector<std::string>());
  // Records 2 and 4 are enough to see the spike, and the finding keeps the store's number, 3,
  // instead of counting from the start of the range.
  EXPECT_EQ(Describe(datacheck::FindBadRecords(Store, 2, 4, {}, Formatter, Now)),
            std::vector<std::string>{"3 spike temp-outdoor 30: jump of 20 from both neighbours"});
  // The effective range, as a save takes it.
  EXPECT_EQ(datacheck::FindBadRecords(Store, -1, 4, {}, Formatter, Now).size(), 0u);
  // 0 to 99 is brought down to the six records there are, so the spike is found again.
  EXPECT_EQ(datacheck::FindBadRecords(Store, 0, 99, {}, Formatter, Now).size(), 1u);
}

TEST_F(DataCheckTest, TheMedianIntervalIsTakenToTheSecond) {
  const double Second = 1.0 / 86'400;
  struct TCase {
    std::vector<double> Seconds;  // the time stamps, in seconds after the start
    double Median;                // in seconds
  };
  // Where a step goes back or stands still it adds no interval. For the last case, 200,000 s lies
  // between 131,072 and 262,144, where a bucket is 131,072 / 1024 = 128 s wide; 200,000 falls into
  // the one that begins at 1562 * 128 = 199,936.
  const TCase Cases[] = {
      {{}, 0},
      {{0}, 0},
      {{0, 300, 600, 900, 1500}, 300},
      {{0, 300, 900, 1500, 2100}, 600},  // 300, 600, 600, 600
      {{0, 300, 900}, 300},              // of two, the shorter
      {{0, 0.2, 0.4, 0.6}, 1},           // at least a second
      {{0, 299.6, 599.2}, 300},          // rounded to the second
      {{0, 600, 300, 900, 1200}, 600},   // 600, none for the step back, 600, 300
      {{0, 300, 300, 600}, 300},         // a repeat has no interval
      {{0, 200'000, 400'000}, 199'936},  // long intervals in buckets of 1/1024
  };
  for (const TCase& Case : Cases) {
    std::vector<THistoryRecord> Records;
    // Kept in seconds in the table for reading and turned into days here. The NaN record added
    // below goes into the middle, where it must not break the interval between its neighbours; for
    // the empty case it is the sole record.
    for (const double Seconds : Case.Seconds)
      Records.push_back(Plain().Timestamp(Start + Seconds * Second));
    // Implausible time stamps are passed over.
    Records.insert(Records.begin() + static_cast<std::ptrdiff_t>(Records.size() / 2),
                   Plain().Timestamp(std::numeric_limits<double>::quiet_NaN()));
    // Takes the same limits and time as the checks, as these decide which stamps are plausible
    // enough to be measured.
    datacheck::TIntervalMedian Median({}, Now);
    Median.Add(Records);
    // Converting to days and back may cost the last bits, so the comparison allows for rounding.
    EXPECT_DOUBLE_EQ(Median.Days() * 86'400, Case.Median) << testing::PrintToString(Case.Seconds);
  }
  TCheckLimits Limits;
  EXPECT_TRUE(datacheck::GapLimitNeedsMedian(Limits));
  // No limit in days is set by default, so it is ten times the median: 10 * 0.5 = 5 days.
  EXPECT_EQ(datacheck::GapLimitDays(Limits, 0.5), 5.0);
  // A median of 0 means that there was no interval to measure. Ten times 0 would make every step a
  // gap, so the limit becomes infinite instead.
  EXPECT_EQ(datacheck::GapLimitDays(Limits, 0), std::numeric_limits<double>::infinity());
  Limits.GapDays = 2;
  EXPECT_FALSE(datacheck::GapLimitNeedsMedian(Limits));
  // With a fixed limit the median has no influence, and a caller can spare the pass that measures
  // it.
  EXPECT_EQ(datacheck::GapLimitDays(Limits, 0.5), 2.0);
}

// The cleaner, block by block, leaves what deleting the findings' records from the store
// leaves, and counts each removed record for its first chosen rule.
TEST_F(DataCheckTest, CleaningBlockByBlockLeavesWhatDeletingTheFindingsLeaves) {
  const std::vector<THistoryRecord> Records = FaultyHistory(9'000, 11);
  const history::TRecordStore Store = StoreOf(Records);
  // Found once, over all rules; the rule sets below merely select from this list.
  const std::vector<TFinding> Findings =
      datacheck::FindBadRecords(Store, 1, Store.RecordCount(), {}, Formatter, Now);
  datacheck::TRuleSet TimeAndRain;
  TimeAndRain.set(static_cast<std::size_t>(TRule::Time));
  TimeAndRain.set(static_cast<std::size_t>(TRule::Rain));
  // The default rules, the two rules the default leaves out, all rules, and none. With none the
  // cleaner must hand back every record.
  for (const datacheck::TRuleSet& Rules : {datacheck::DefaultCleanRules(), TimeAndRain,
                                           datacheck::TRuleSet().set(), datacheck::TRuleSet()}) {
    const std::vector<std::int32_t> Numbers = datacheck::RecordsToRemove(Findings, Rules);
    history::TRecordStore Expected = StoreOf(Records);
    // The reference result: the store deletes the records by number, all in one call, so the
    // numbers refer to the original order.
    Expected.DeleteRecords(Numbers);
    const auto Removed = datacheck::RemovedByRule(Findings, Rules);
    std::size_t RemovedCount = 0;
    for (std::size_t Rule = 0; Rule < datacheck::RuleCount; ++Rule) {
      if (!Rules[Rule]) {
        // A rule that is not chosen must count nothing, even if its findings sit on records
        // another rule removes.
        EXPECT_EQ(Removed[Rule], 0u);
      }
      RemovedCount += Removed[Rule];
    }
    // A record with several findings counts once, so the counts add up to the number of records
    // removed and not to the number of findings.
    EXPECT_EQ(RemovedCount, Numbers.size());
    if (Rules == datacheck::DefaultCleanRules()) {
      EXPECT_GT(Numbers.size(), 50u);
    }

    for (const std::size_t BlockSize : {std::size_t{1}, std::size_t{4096}, std::size_t{5000}}) {
      // The cleaner takes the same verdict as the checker but applies the rules itself, block by
      // block, without seeing the list of findings above.
      datacheck::TRecordCleaner Cleaner({}, Formatter, Now, OrderOf(Records, BlockSize), Rules);
      std::vector<THistoryRecord> Kept;
      const auto Keep = [&](std::span<const THistoryRecord> Run) {
        // The kept records arrive as runs and are copied within the call, so nothing here depends
        // on how long a run stays valid.
        Kept.insert(Kept.end(), Run.begin(), Run.end());
      };
      for (std::size_t Begin = 0; Begin < Records.size(); Begin += BlockSize) {
        const std::size_t Size = std::min(BlockSize, Records.size() - Begin);
        Cleaner.Add(std::span(Records).subspan(Begin, Size), static_cast<std::int32_t>(Begin + 1),
                    Keep);
      }
      // Must come before the comparison: a record whose fate depends on the next one can be held
      // back until the end is known.
      Cleaner.Finish(Keep);
      // The form with both ends compares the lengths too, so a missing or an extra record at the
      // end is noticed.
      EXPECT_TRUE(std::equal(Kept.begin(), Kept.end(), Expected.Records().begin(),
                             Expected.Records().end()))
          << Rules << " " << BlockSize << ": " << Kept.size() << " kept against "
          << Expected.RecordCount();
      EXPECT_EQ(Cleaner.KeptCount(), Kept.size());
      // Counts made while streaming must match those made from the complete list of findings, rule
      // by rule.
      EXPECT_EQ(Cleaner.Removed(), Removed);
    }
  }
}

TEST_F(DataCheckTest, RemovedRecordsCountForTheirFirstChosenRule) {
  using R = THistoryRecord;
  // Record 2 fails to show and is out of range, record 3 is out of range, record 4 a spike.
  const std::vector<THistoryRecord> Records = {
      Plain(0), Plain(5).Single(R::OffsetHumidityOutdoor, 0),
      Plain(10).Single(R::OffsetTempOutdoor, 61), Plain(15).Single(R::OffsetPressureAbs, 1050),
      Plain(20)};
  const std::vector<TFinding> Findings =
      datacheck::FindBadRecords(StoreOf(Records), 1, 5, {}, Formatter, Now);
  // Record 2 has two findings but appears once, and the numbers come in ascending order.
  EXPECT_EQ(datacheck::RecordsToRemove(Findings, datacheck::DefaultCleanRules()),
            (std::vector<std::int32_t>{2, 3, 4}));
  // Record 2 counts under cannot be shown, the earlier rule, and not again under out of range,
  // which leaves record 3 there. The sum is the three records removed.
  EXPECT_EQ(datacheck::RemovedByRule(Findings, datacheck::DefaultCleanRules()),
            (std::array<std::size_t, datacheck::RuleCount>{1, 0, 1, 1, 0}));
  datacheck::TRuleSet RangeOnly;
  RangeOnly.set(static_cast<std::size_t>(TRule::OutOfRange));
  // With one rule chosen, record 2 moves to out of range, since its first finding belongs to a
  // rule that is not in the set. Record 4, the spike, stays.
  EXPECT_EQ(datacheck::RemovedByRule(Findings, RangeOnly),
            (std::array<std::size_t, datacheck::RuleCount>{0, 0, 2, 0, 0}));
  // This one counts findings, not removals, so record 2 stands under two rules and three records
  // give four findings.
  EXPECT_EQ(datacheck::CountByRule(Findings),
            (std::array<std::size_t, datacheck::RuleCount>{1, 0, 2, 1, 0}));
}

TEST_F(DataCheckTest, ValuesReadAsTheirFieldsShowThem) {
  struct TCase {
    presentation::TPresentedValue Field;
    double Value;
    const char* Default;
    const char* Comma;  // with the decimal separator ","
  };
  // A finding holds a double, but a stored single must read as its field shows it: 20.15f widened
  // is about 20.1499996 and has to come out as 20.15. A date-time value that has no date text,
  // such as -1e308, falls back to the number, and the sign of a NaN is dropped.
  const TCase Cases[] = {
      {presentation::PresentedTempOutdoor, static_cast<double>(20.15f), "20.15", "20,15"},
      {presentation::PresentedHumidityOutdoor, 5, "5", "5"},
      {presentation::PresentedPressureAbs, static_cast<double>(1e20f), "1E20", "1E20"},
      {presentation::PresentedRainTotal, -0.0, "-0", "-0"},
      {presentation::PresentedWindSpeed, std::numeric_limits<double>::infinity(), "INF", "INF"},
      {presentation::PresentedGust, -std::numeric_limits<double>::quiet_NaN(), "NAN", "NAN"},
      {presentation::PresentedWindDirection, 4294967295.0, "4294967295", "4294967295"},
      {presentation::PresentedDateTime, 38051.5, "3/5/04 12:00:00 pm", "05.03.2004 12:00:00"},
      {presentation::PresentedDateTime, -1e308, "-1E308", "-1E308"},
      {presentation::PresentedDewPoint, std::numeric_limits<double>::quiet_NaN(), "NAN", "NAN"},
  };
  presentation::TRegionalSettings German;
  German.DecimalSeparator = ",";
  // The slash in the pattern stands for the date separator, so with the dot set below the result
  // is 05.03.2004.
  German.ShortDatePattern = "dd/mm/yyyy";
  German.DateSeparator = ".";
  // Chooses the 24-hour clock, so noon is 12:00:00 without am or pm.
  German.Clock = 1;
  const presentation::TRecordFormatter Comma(German);
  for (const TCase& Case : Cases) {
    // Rule and reference are the same for every case; the expected text depends on field and value
    // alone.
    const TFinding Finding{1, TRule::OutOfRange, Case.Field, Case.Value, 0};
    EXPECT_EQ(datacheck::ValueText(Finding, Formatter), Case.Default);
    EXPECT_EQ(datacheck::ValueText(Finding, Comma), Case.Comma);
  }
}

// The report's time stamps are the date-time texts of year-month-day settings on the 24-hour
// clock, whatever the time stamp; "day" and its number where no text can show it.
TEST_F(DataCheckTest, ReportsTimeStampsAsTheDateTimeTextsInIsoOrder) {
  const struct {
    double Timestamp;
    const char* Expected;
  } Cases[] = {
      {Start, "2024-03-01"},
      {Start + 0.25, "2024-03-01 06:00:00"},
      {Start + 0.4 / 86'400, "2024-03-01"},  // the milliseconds are dropped
      {Start + 86'399.6 / 86'400, "2024-03-01 23:59:59"},
      {-1.25, "1899-12-29 06:00:00"},  // the fraction is the time of day whatever the sign
      {-693'593.0, "0001-01-01"},
      {-693'594.25, "0000-00-00 06:00:00"},  // no date before year 1
      {2'958'466.0, "10000-01-01"},
      {4'294'967'295.5, "11761121-01-18 12:00:00"},
      {4'294'967'296.0, "day 4294967296"},
      {-1e300, "day -1e+300"},
      {std::numeric_limits<double>::infinity(), "day inf"},
  };
  // On the negative side -1.25 is day -1, 29 December 1899, plus a quarter of a day, 6 o'clock,
  // and not a quarter before it. The last number with a date lies just below 4,294,967,296, which
  // is 2 to the power of 32.
  for (const auto& [Timestamp, Expected] : Cases) {
    EXPECT_EQ(datacheck::IsoTimestampText(Timestamp), Expected) << Timestamp;
  }

  presentation::TRegionalSettings Iso;
  Iso.ShortDatePattern = "yyyy/mm/dd";
  Iso.DateSeparator = "-";
  Iso.TimeSeparator = ":";
  Iso.Clock = 1;
  // With the leading zero, 6 o'clock is 06:00:00, so the texts have the fixed width of the ISO
  // form.
  Iso.HourLeadingZero = 1;
  const presentation::TDateTimeFormat Format(Iso);
  std::mt19937_64 Random(7);
  // From two days around day 0, where signs and fractions matter, up to 4.3e9, slightly more than
  // the last day that has a text. Taken in turn, each span gets 4000 of the 20,000 stamps.
  const double Spans[] = {2.0, 1e3, 1e6, 8e5, 4.3e9};
  for (int Index = 0; Index < 20'000; ++Index) {
    const double Span = Spans[Index % std::size(Spans)];
    const double Timestamp = std::uniform_real_distribution<double>(-Span, Span)(Random);
    std::string Expected;
    try {
      Expected = Format.Text(Timestamp);
    } catch (const weather::EMathError&) {
      // Stamps the formatter refuses give nothing to compare with; their form with "day" is
      // covered by the table above.
      continue;
    }
    // Stops at the first difference instead of listing thousands, and prints the stamp in
    // hexadecimal so that the exact value can be tried again.
    ASSERT_EQ(datacheck::IsoTimestampText(Timestamp), Expected) << std::hexfloat << Timestamp;
  }
}

// The planted history of the issue, smaller: every planted record is found by the rules of its
// kind, every record of the block by the time rule, and no other record; a clean of the default
// rules or of the time rule removes exactly those of its rules.
TEST_F(DataCheckTest, APlantedHistoryIsFoundRecordByRecordAndNoOtherRecord) {
  // 20,000 records with a block of 800 whose dates are wrong, and single planted faults besides.
  const bench::TPlantedHistory Planted = bench::PlantedHistory(20'000, 800);
  std::vector<THistoryRecord> Records(20'000);
  std::memcpy(Records.data(), Planted.Bytes.data(), Planted.Bytes.size());
  const history::TRecordStore Store = StoreOf(Records);
  // The generated records end in 2024, long before the check.
  const std::vector<TFinding> Findings =
      datacheck::FindBadRecords(Store, 1, Store.RecordCount(), {}, Formatter, Now);

  // The rule keys of each record's findings, as PlantedKinds writes them.
  std::map<std::int32_t, std::string> Found;
  for (const TFinding& Finding : Findings) {
    std::string& Kinds = Found[Finding.RecordNumber];
    const std::string Key(datacheck::RuleKey(Finding.Rule));
    // Adds a rule's key once per record, however many fields it found. The keys come in rule order
    // because the findings do, and the expected strings have to be written in that order.
    if (Kinds.find(Key) == std::string::npos) Kinds += (Kinds.empty() ? "" : ",") + Key;
    // Gaps and time jumps are not removable, so this also shows that the edges of the block do not
    // bring such notes with them.
    EXPECT_TRUE(datacheck::IsRemovable(Finding)) << Describe(Finding);
  }
  std::map<std::int32_t, std::string> Expected;
  for (std::size_t Index = 0; Index < Planted.Singles.size(); ++Index) {
    // Singles and PlantedKinds run in parallel: the kind at an index belongs to the record number
    // at the same index.
    Expected[static_cast<std::int32_t>(Planted.Singles[Index])] = bench::PlantedKinds[Index];
  }
  for (std::uint32_t Number = Planted.BlockFirst; Number < Planted.BlockFirst + Planted.BlockCount;
       ++Number) {
    Expected[static_cast<std::int32_t>(Number)] = "time";
  }
  // Comparing the whole maps catches a planted record that was missed, a wrong rule and a finding
  // on a good record alike.
  EXPECT_EQ(Found, Expected);
  // 800 records of the block and 13 others. A planted record falling into the block or onto
  // another one would make the number smaller.
  EXPECT_EQ(Found.size(), 813u);
  // Each record of the block says the block's extent, its offset and the records around it.
  const auto First = std::find_if(Findings.begin(), Findings.end(), [&](const TFinding& Finding) {
    return Finding.RecordNumber == static_cast<std::int32_t>(Planted.BlockFirst);
  });
  // Checked before the iterator is used, since the end of the list must not be dereferenced.
  ASSERT_NE(First, Findings.end());
  // 801 steps of 5 minutes lead from record 12499 at 9:30 am on the 13th to record 13300 at 4:15
  // am on the 16th. Record 12500 belongs at 9:35 am on the 13th and shows that time on the 16th,
  // hence 3 days.
  EXPECT_EQ(Describe(*First),
            "12500 time time-stamp 2/16/24 9:35:00 am: in a block of 800 records (12500 to "
            "13299), 3 days after the records around it (record 12499 at 2/13/24 9:30:00 am, "
            "record 13300 at 2/16/24 4:15:00 am)");

  datacheck::TRuleSet TimeOnly;
  TimeOnly.set(static_cast<std::size_t>(TRule::Time));
  for (const datacheck::TRuleSet& Rules : {datacheck::DefaultCleanRules(), TimeOnly}) {
    std::vector<std::int32_t> Wanted;
    for (const auto& [Number, Kinds] : Expected) {
      for (std::size_t Rule = 0; Rule < datacheck::RuleCount; ++Rule) {
        // Commas are put around both the list and the key, so a key matches as a whole and not as
        // a part of a longer one.
        if (Rules[Rule] &&
            ("," + Kinds + ",")
                    .find("," + std::string(datacheck::RuleKey(static_cast<TRule>(Rule))) + ",") !=
                std::string::npos) {
          Wanted.push_back(Number);
          // One match is enough; going on would enter a record with two chosen rules twice. The
          // map is sorted by number, so Wanted is ascending like the result it is compared with.
          break;
        }
      }
    }
    EXPECT_EQ(datacheck::RecordsToRemove(Findings, Rules), Wanted) << Rules;
  }
}

// A gap, a time jump and records running backwards are listed, but they are no bad records:
// neither a clean nor RecordsToRemove takes them, and they count for no rule's removals.
TEST_F(DataCheckTest, NotesAreFoundButNeverRemoved) {
  std::vector<THistoryRecord> Records;
  for (int Index = 0; Index < 40; ++Index) {
    // A gap of a day before record 11, the clock set back half an hour from record 31 on.
    const double Minutes = 5.0 * Index + (Index >= 10 ? 1440 : 0) - (Index >= 30 ? 30 : 0);
    Records.push_back(Plain(Minutes));
  }
  // That is 1460 minutes before the start, earlier than all the other records, while records 20
  // and 22 around it are in order.
  Records[20] = Plain(5.0 * 20 + 1440 - 3000);  // record 21 out of order, a bad record
  const std::vector<TFinding> Findings =
      datacheck::FindBadRecords(StoreOf(Records), 1, 40, {}, Formatter, Now);
  // At record 31 the time goes from 1585 to 1560 minutes, 25 minutes back, and the records then go
  // on from there, so it is a jump and not a record out of order.
  EXPECT_EQ(
      TimeFindings(Findings),
      (std::vector<std::string>{"11 gap (10)", "21 out of order (20, 22)", "31 time jump (30)"}));
  const datacheck::TRuleSet Every = datacheck::TRuleSet().set();
  // Even with all rules chosen the records 11 and 31 stay, because their findings are notes.
  EXPECT_EQ(datacheck::RecordsToRemove(Findings, Every), std::vector<std::int32_t>{21});
  EXPECT_EQ(datacheck::RemovedByRule(Findings, Every),
            (std::array<std::size_t, datacheck::RuleCount>{0, 1, 0, 0, 0}));
  // The notes do count as findings of the time rule, hence 3 here against 1 removal above.
  EXPECT_EQ(datacheck::CountByRule(Findings),
            (std::array<std::size_t, datacheck::RuleCount>{0, 3, 0, 0, 0}));
  // Blocks of 7 make record 21 the last of the third block, so the record after it, which it is
  // judged against, arrives with the next one.
  datacheck::TRecordCleaner Cleaner({}, Formatter, Now, OrderOf(Records, 7), Every);
  std::vector<THistoryRecord> Kept;
  const auto Keep = [&](std::span<const THistoryRecord> Run) {
    Kept.insert(Kept.end(), Run.begin(), Run.end());
  };
  for (std::size_t Begin = 0; Begin < Records.size(); Begin += 7) {
    Cleaner.Add(std::span(Records).subspan(Begin, std::min<std::size_t>(7, Records.size() - Begin)),
                static_cast<std::int32_t>(Begin + 1), Keep);
  }
  Cleaner.Finish(Keep);
  std::vector<THistoryRecord> Expected = Records;
  // Index 20 is record 21, the one record a clean may take away.
  Expected.erase(Expected.begin() + 20);
  EXPECT_TRUE(Kept == Expected);

  // One note for a whole file backwards, which no removal of records mends.
  std::reverse(Records.begin(), Records.end());
  const std::vector<TFinding> Backwards =
      datacheck::FindBadRecords(StoreOf(Records), 1, 40, {}, Formatter, Now);
  // The gap, the jump and the stray record are still in the reversed list, yet the single note
  // stands for them all.
  ASSERT_EQ(Backwards.size(), 1u);
  EXPECT_FALSE(datacheck::IsRemovable(Backwards[0]));
  // The first record is now the former record 40, at 195 + 1440 - 30 = 1605 minutes, or 2:45 am on
  // the second day; record 40 is the former first one, at midnight.
  EXPECT_EQ(Describe(Backwards[0]),
            "1 time time-stamp 3/2/24 2:45:00 am: the records run backwards in time, most of "
            "them earlier than the one before, down to record 40 at 3/1/24");
}

// Each time finding in words, its dates those of the record texts under the formatter's
// settings: the built-in ones, and day.month.year on the 24-hour clock.
TEST_F(DataCheckTest, TimeFindingsSayWhyInTheDatesOfTheRecordTexts) {
  using datacheck::TProblem;
  constexpr double Hour = 1.0 / 24;
  // Builds a time finding from its parts. After and AfterTime default to 0 for the kinds that
  // refer to one record or none, so these cases stay short.
  const auto Time = [](std::int32_t Number, double Value, TProblem Problem, std::int32_t Before,
                       double BeforeTime, std::int32_t After = 0, double AfterTime = 0) {
    TFinding Finding{Number, TRule::Time, presentation::PresentedDateTime,
                     Value,  BeforeTime,  Problem};
    Finding.ReferenceRecord = Before;
    Finding.ReferenceAfterRecord = After;
    Finding.ReferenceAfter = AfterTime;
    return Finding;
  };
  presentation::TRegionalSettings Dotted;
  Dotted.ShortDatePattern = "dd/mm/yyyy";
  Dotted.DateSeparator = ".";
  Dotted.Clock = 1;
  const presentation::TRecordFormatter Day(Dotted);
  // In the first block case records 10 and 20 are ten hours apart, so record 12 belongs two hours
  // after record 10, and its stamp is exactly 3 days later. Where one side has no record, its time
  // still holds the expected place: record 50 belongs at 3 hours and stands at minus 2 days, hence
  // 2.125 days. For a date out of bounds the reference is the limit itself, and whether a repeat
  // says before or after follows from the record numbers.
  const struct {
    TFinding Finding;
    const char* Default;
    const char* Dotted;
  } Cases[] = {
      {Time(5, Start - 1000, TProblem::OutOfOrder, 4, Start - 1.0 / 288, 6, Start + 1.0 / 288),
       "1000 days before the records around it (record 4 at 2/29/24 11:55:00 pm, record 6 at "
       "3/1/24 12:05:00 am)",
       "1000 days before the records around it (record 4 at 29.02.2024 23:55:00, record 6 at "
       "01.03.2024 0:05:00)"},
      // The place of a record of a block: spread evenly between the records around the block.
      {Time(12, Start + 3 + 2 * Hour, TProblem::Block, 10, Start, 20, Start + 10 * Hour),
       "in a block of 9 records (11 to 19), 3 days after the records around it (record 10 at "
       "3/1/24, record 20 at 3/1/24 10:00:00 am)",
       "in a block of 9 records (11 to 19), 3 days after the records around it (record 10 at "
       "01.03.2024, record 20 at 01.03.2024 10:00:00)"},
      {Time(3, Start + 1.5, TProblem::Block, 0, Start + 0.5, 9, Start + 1),
       "in a block at the start, up to record 8, 1 day after the records that follow (record 9 "
       "at 3/2/24)",
       "in a block at the start, up to record 8, 1 day after the records that follow (record 9 "
       "at 02.03.2024)"},
      {Time(50, Start - 2, TProblem::Block, 47, Start, 0, Start + 3 * Hour),
       "in a block at the end, from record 48, 2.125 days before the records that precede it "
       "(record 47 at 3/1/24)",
       "in a block at the end, from record 48, 2.125 days before the records that precede it "
       "(record 47 at 01.03.2024)"},
      {Time(8, Start, TProblem::SameTime, 7, Start), "same date and time as record 7, before it",
       "same date and time as record 7, before it"},
      {Time(8, Start, TProblem::SameTime, 9, Start), "same date and time as record 9, after it",
       "same date and time as record 9, after it"},
      {Time(31, Start, TProblem::TimeJump, 30, Start + Hour),
       "time jump 1 hour back from record 30 at 3/1/24 1:00:00 am; the records after it go on "
       "from here",
       "time jump 1 hour back from record 30 at 01.03.2024 1:00:00; the records after it go on "
       "from here"},
      {Time(11, Start + 1.5, TProblem::Gap, 10, Start), "gap of 1.5 days after record 10 at 3/1/24",
       "gap of 1.5 days after record 10 at 01.03.2024"},
      {Time(1, Start + 2, TProblem::RunsBackwards, 300, Start),
       "the records run backwards in time, most of them earlier than the one before, down to "
       "record 300 at 3/1/24",
       "the records run backwards in time, most of them earlier than the one before, down to "
       "record 300 at 01.03.2024"},
      {Time(1, 32873.5, TProblem::Below, 0, 32874.0), "before 1/1/90, the earliest date allowed",
       "before 01.01.1990, the earliest date allowed"},
      {Time(1, Now + 2, TProblem::Above, 0, Now + 1),
       "after 12/10/25 12:00:00 pm, the latest date allowed",
       "after 10.12.2025 12:00:00, the latest date allowed"},
      // A limit no text can show, as the ISO writer gives it.
      {Time(1, -1e300, TProblem::Below, 0, -1e299), "before day -1e+299, the earliest date allowed",
       "before day -1e+299, the earliest date allowed"},
  };
  // The same finding goes through both formatters, so the wording must stay equal and only the
  // dates and times may differ.
  for (const auto& Case : Cases) {
    EXPECT_EQ(datacheck::FindingText(Case.Finding, Formatter), Case.Default);
    EXPECT_EQ(datacheck::FindingText(Case.Finding, Day), Case.Dotted);
  }
}

TEST_F(DataCheckTest, NowIsALocalTimeStamp) {
  const double Before = datacheck::NowTimestamp();
  // 2024 to 2100: a clock far off would show here first.
  EXPECT_GT(Before, 45292.0);
  // 73051 is 1 January 2100 in days since 30 December 1899.
  EXPECT_LT(Before, 73051.0);
  // A second reading may fall into the same second, so equal values are allowed.
  EXPECT_LE(Before, datacheck::NowTimestamp());
  const double Seconds = Before * 86'400;
  // A double near 46,000 days is exact to less than a millionth of a second, so a thousandth
  // leaves room for rounding and still catches a stamp with milliseconds in it.
  EXPECT_LT(std::fabs(Seconds - std::round(Seconds)), 1e-3) << "whole seconds";
}

}  // namespace
