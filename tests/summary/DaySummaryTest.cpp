// SPDX-License-Identifier: GPL-3.0-or-later
// The days, months and years of records, each field against a plain computation over the same
// records: generated histories, files out of order with repeats and unshowable time stamps,
// rain gauges that are reset, and the day's boundaries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "calendar/Calendar.h"
#include "calendar/Clock.h"
#include "datacheck/DataCheck.h"
#include "history/HistoryRecord.h"
#include "presentation/RecordValues.h"
#include "summary/DaySummary.h"
#include "summary/SummaryTable.h"
#include "tests/support/TestFiles.h"
#include "tools/HistoryGenerator.h"

namespace {

using history::THistoryRecord;
using summary::TDay;
using summary::TQuantity;
using testsupport::PlainRecord;
using testsupport::TRecordBuilder;

// Time stamps here are days as a double: the whole part is the day number the tests compare with,
// the fraction the time of day. 45292.5 is noon on 1 January 2024.
constexpr double Day2024 = 45292.0;  // 1 January 2024 00:00
// A minute as a fraction of a day has no exact binary form, so times built from it are compared as
// whole milliseconds, not as doubles.
constexpr double Minute = 1.0 / 1440.0;

// The division drops a trailing piece shorter than a record. Copying into real records avoids
// reading them through a misaligned byte pointer, and relies on a record in memory being exactly
// Size bytes.
std::vector<THistoryRecord> RecordsOfBytes(const std::vector<std::uint8_t>& Bytes) {
  std::vector<THistoryRecord> Records(Bytes.size() / THistoryRecord::Size);
  std::memcpy(Records.data(), Bytes.data(), Records.size() * THistoryRecord::Size);
  return Records;
}

// The result points into Days, so it holds only while that vector lives unchanged. It is null when
// no day has the number, which callers must check before use.
const TDay* DayOf(const std::vector<TDay>& Days, std::int64_t DayNumber) {
  for (const TDay& Day : Days) {
    if (Day.DayNumber == DayNumber) return &Day;
  }
  return nullptr;
}

// The plain reckoning of one quantity over the days: the records sorted by time (stable),
// repeats dropped, each weighted by the time since the one before (at most ten median
// intervals), the first by the median.
struct TPlain {
  // Zero also says that Min and Max are not set yet, so the first value is taken whatever its
  // sign.
  std::uint32_t Count = 0;
  double Min = 0, Max = 0;
  // The first time at which the extreme was reached, since a later equal value does not replace
  // it.
  calendar::TMilliseconds MinTime = 0, MaxTime = 0;
  // The mean is WeightedSum / Weight, with weights in seconds.
  double WeightedSum = 0, Weight = 0;
};

// Record points into the vector given to PlainOrder, which must outlive the order made from it.
struct TTimed {
  calendar::TMilliseconds Time;
  const THistoryRecord* Record;
};

// Gives the records in the order the summary must reckon them: unusable times left out, then
// sorted, then one record kept for each time. The sort has to come before the dropping of repeats,
// as std::unique compares neighbours only.
std::vector<TTimed> PlainOrder(const std::vector<THistoryRecord>& Records) {
  std::vector<TTimed> Order;
  for (const THistoryRecord& Record : Records) {
    const double Stamp = Record.Timestamp();
    // Drops NaN and infinity, and keeps the product below within 64 bits: 3e6 days are about
    // 2.6e14 milliseconds. Without it llround would be given values it cannot represent, such as
    // the 1e300 that Shuffled plants.
    if (!std::isfinite(Stamp) || std::fabs(Stamp) > 3e6) continue;
    // Rounding to whole milliseconds lets stamps that differ only by floating-point noise count as
    // the same time.
    Order.push_back({std::llround(Stamp * 86'400'000.0), &Record});
  }
  // Stable, so that among records of equal time the one earliest in the file stays first and is
  // the one std::unique keeps.
  std::stable_sort(Order.begin(), Order.end(),
                   [](const TTimed& A, const TTimed& B) { return A.Time < B.Time; });
  Order.erase(std::unique(Order.begin(), Order.end(),
                          [](const TTimed& A, const TTimed& B) { return A.Time == B.Time; }),
              Order.end());
  return Order;
}

// The median interval in whole seconds, each at least 1. With an even number of intervals the
// lower middle one is taken: of six, index (6 - 1) / 2 = 2. Fewer than two records have no
// interval and give 0.
double PlainMedian(const std::vector<TTimed>& Order) {
  std::vector<double> Seconds;
  for (std::size_t Index = 1; Index < Order.size(); ++Index) {
    Seconds.push_back(
        std::max<double>(1, std::llround((Order[Index].Time - Order[Index - 1].Time) / 1000.0)));
  }
  if (Seconds.empty()) return 0;
  std::sort(Seconds.begin(), Seconds.end());
  return Seconds[(Seconds.size() - 1) / 2];
}

// Gives a record's value for a quantity, or nothing when the value, or one it is derived from, is
// not finite or is out of range. The limits are inclusive: a humidity of exactly 1 or 100 counts.
std::optional<double> PlainValue(const THistoryRecord& Record, TQuantity Quantity) {
  const auto In = [](float Value, double Low, double High) -> std::optional<double> {
    if (!std::isfinite(Value) || Value < Low || Value > High) return std::nullopt;
    return Value;
  };
  // Temperature, humidity and speed are checked before the switch because dew point and wind chill
  // depend on them too.
  const std::optional<double> Temp = In(Record.TempOutdoor(), -60, 60);
  const std::optional<double> Humidity = In(Record.HumidityOutdoor(), 1, 100);
  const std::optional<double> Speed = In(Record.WindSpeed(), 0, 50);
  switch (Quantity) {
    case TQuantity::TempOutdoor:
      return Temp;
    case TQuantity::HumidityOutdoor:
      return Humidity;
    case TQuantity::PressureRel:
      return In(Record.PressureRel(), 850, 1100);
    case TQuantity::WindSpeed:
      return Speed;
    case TQuantity::WindGust:
      return In(Record.WindGust(), 0, 50);
    // A dew point from a bad temperature or humidity could still look plausible, so both inputs
    // must pass first. The wide limits on the result then reject little more than a value that is
    // not finite.
    case TQuantity::DewPoint:
      if (!Temp || !Humidity) return std::nullopt;
      return In(presentation::DewPointValue(Record), -1e9, 1e9);
    case TQuantity::WindChill:
      if (!Temp || !Speed) return std::nullopt;
      return In(presentation::WindChillValue(Record), -1e9, 1e9);
  }
  return std::nullopt;
}

// Builds the expected figures for one quantity, keyed by day number. A day without a usable value
// gets no entry, so the map's size is the number of days that have values.
std::map<std::int64_t, TPlain> PlainDays(const std::vector<THistoryRecord>& Records,
                                         TQuantity Quantity, int DayStartHour) {
  const std::vector<TTimed> Order = PlainOrder(Records);
  const double Median = PlainMedian(Order);
  std::map<std::int64_t, TPlain> Days;
  for (std::size_t Index = 0; Index < Order.size(); ++Index) {
    // The first record has none before it and takes the median. The cap keeps a gap from giving
    // one record too much say: with a median of 300 s, a record after a two-hour gap weighs 3000
    // s, not 7200.
    const double Weight =
        Index == 0 ? Median
                   : std::min((Order[Index].Time - Order[Index - 1].Time) / 1000.0, 10 * Median);
    // Taking off one millisecond puts a record stamped exactly at the boundary into the day that
    // ends there. With a start hour of 9, 09:00 on 1 January falls in day 45291 and 09:01 in
    // 45292.
    const std::int64_t Shifted = Order[Index].Time - 1 - DayStartHour * 3'600'000LL;
    // Floor, not integer division, which would round times before day zero up into the wrong day.
    const std::int64_t DayNumber =
        static_cast<std::int64_t>(std::floor(static_cast<double>(Shifted) / 86'400'000.0));
    const std::optional<double> Value = PlainValue(*Order[Index].Record, Quantity);
    // Skipped only after the order is fixed: the next record's weight still runs from this
    // record's time, so the time this one stood for is lost, not handed on.
    if (!Value) continue;
    TPlain& Plain = Days[DayNumber];
    // The strict comparison keeps the earliest time when the same low or high comes again.
    if (Plain.Count == 0 || *Value < Plain.Min)
      Plain.Min = *Value, Plain.MinTime = Order[Index].Time;
    if (Plain.Count == 0 || *Value > Plain.Max)
      Plain.Max = *Value, Plain.MaxTime = Order[Index].Time;
    ++Plain.Count;
    Plain.WeightedSum += *Value * Weight;
    Plain.Weight += Weight;
  }
  return Days;
}

// Generated records, then the same shuffled with repeats and records without a time.
std::vector<THistoryRecord> Generated() {
  // At five minutes apart 288 records fill a day, so this covers three days and a little more,
  // giving partly filled days as well.
  return RecordsOfBytes(bench::GenerateHistory(3 * 288 + 17, 7));
}

// The steps depend on their order: shuffle first, then append the repeats, then the two records
// without a usable time, and only then spoil values. The tests count exactly 20 repeats and 2
// unshowable records.
std::vector<THistoryRecord> Shuffled() {
  std::vector<THistoryRecord> Records = RecordsOfBytes(bench::GenerateHistory(2 * 288 + 5, 11));
  // A fixed seed gives the same numbers on each run, so a failure can be repeated.
  std::mt19937 Random(5);
  std::shuffle(Records.begin(), Records.end(), Random);
  // Copies the records at 0, 7, 14 up to 133, whose times then occur twice.
  for (int Repeat = 0; Repeat < 20; ++Repeat) Records.push_back(Records[Repeat * 7]);
  Records.push_back(TRecordBuilder(Records[3]).Timestamp(std::numeric_limits<double>::quiet_NaN()));
  Records.push_back(TRecordBuilder(Records[4]).Timestamp(1e300));
  // Values out of range, which no day takes.
  Records[10] = TRecordBuilder(Records[10]).Single(THistoryRecord::OffsetTempOutdoor, 99.0f);
  // Neither 10 nor 11 is a multiple of 7, so the repeats stay exact copies of their originals and
  // it makes no difference to the values which of a pair is kept.
  Records[11] =
      TRecordBuilder(Records[11]).SingleBits(THistoryRecord::OffsetWindSpeed, 0x7fc0'0000);
  return Records;
}

// Records is a function, not a vector, so a history is built when its test runs and not when the
// cases are registered.
struct TFieldCase {
  const char* Name;
  std::vector<THistoryRecord> (*Records)();
  int DayStartHour;
};

class DaySummaryFieldTest : public testing::TestWithParam<TFieldCase> {};

// Compares in both directions: the number of days with values shows that the summary has none too
// many, the lookup of each expected day that none is missing.
TEST_P(DaySummaryFieldTest, EveryQuantityMatchesThePlainComputation) {
  const std::vector<THistoryRecord> Records = GetParam().Records();
  summary::TSummaryOptions Options;
  Options.DayStartHour = GetParam().DayStartHour;
  const summary::TRecordSummary Summary = summary::SummarizeRecords(Records, Options);
  ASSERT_FALSE(Summary.Days.empty());
  for (std::size_t Index = 0; Index < summary::QuantityCount; ++Index) {
    // Relies on Stats being indexed by the quantity's enum value.
    const auto Quantity = static_cast<TQuantity>(Index);
    const std::map<std::int64_t, TPlain> Plain = PlainDays(Records, Quantity, Options.DayStartHour);
    std::size_t DaysWithValues = 0;
    // A day may be in the summary through other quantities and hold no value of this one. Such a
    // day has no entry in Plain and must not be counted.
    for (const TDay& Day : Summary.Days) DaysWithValues += Day.Stats[Index].Count > 0 ? 1 : 0;
    EXPECT_EQ(DaysWithValues, Plain.size()) << "quantity " << Index;
    for (const auto& [DayNumber, Expected] : Plain) {
      SCOPED_TRACE(testing::Message() << "quantity " << Index << ", day " << DayNumber);
      const TDay* Day = DayOf(Summary.Days, DayNumber);
      // An assertion that stops the test, since Day is dereferenced right after.
      ASSERT_NE(Day, nullptr);
      const summary::TStat& Stat = Day->Stats[Index];
      EXPECT_EQ(Stat.Count, Expected.Count);
      // Lows and highs are values taken over unchanged and must match exactly. The mean further
      // down is a quotient of sums, where rounding may differ, so it gets a tolerance.
      EXPECT_EQ(Stat.Min, Expected.Min);
      EXPECT_EQ(Stat.MinTime, Expected.MinTime);
      EXPECT_EQ(Stat.Max, Expected.Max);
      EXPECT_EQ(Stat.MaxTime, Expected.MaxTime);
      ASSERT_TRUE(Stat.Mean().has_value());
      EXPECT_NEAR(*Stat.Mean(), Expected.WeightedSum / Expected.Weight, 1e-9);
    }
  }
}

// The last argument names the cases in the test output. GoogleTest takes only letters, digits and
// underscores there, and the names must be unique.
INSTANTIATE_TEST_SUITE_P(Files, DaySummaryFieldTest,
                         testing::Values(TFieldCase{"Generated", Generated, 0},
                                         TFieldCase{"GeneratedFromNine", Generated, 9},
                                         TFieldCase{"ShuffledWithRepeats", Shuffled, 0}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(DaySummaryTest, RepeatsUnshowableAndOutOfOrderRecordsAreCounted) {
  const std::vector<THistoryRecord> Records = Shuffled();
  const summary::TRecordSummary Summary = summary::SummarizeRecords(Records, {});
  EXPECT_EQ(Summary.Counts.Unshowable, 2u);
  EXPECT_EQ(Summary.Counts.Duplicates, 20u);
  // Only a lower bound, as the standard does not fix the order std::shuffle produces, and the
  // count depends on it.
  EXPECT_GT(Summary.Counts.OutOfOrder, 100u);
  EXPECT_EQ(Summary.MedianSeconds, 300);
  std::uint64_t Records2 = 0;
  for (const TDay& Day : Summary.Days) Records2 += Day.Records;
  // The 22 are the 20 repeats and 2 records without a usable time. The two records with spoiled
  // values stay in the count: a bad field does not remove its record from the day.
  EXPECT_EQ(Records2, Records.size() - 22);
}

// Records in time order with what makes a summary's walk differ: repeated time stamps, time
// stamps that show no date-time, values out of range, a gap, a rain reset and a jump.
std::vector<THistoryRecord> OrderedWithFaults() {
  std::vector<THistoryRecord> Records = RecordsOfBytes(bench::PlantedHistory(3000, 40, 3).Bytes);
  // The planted history sorted: its showable time stamps in order, the others where they were.
  std::vector<std::size_t> Showable;
  // Only records with a showable time are sorted. A NaN would break the ordering that
  // std::stable_sort requires of its comparison.
  std::vector<THistoryRecord> Sorted;
  for (std::size_t Index = 0; Index < Records.size(); ++Index) {
    if (calendar::TimestampTime(Records[Index].Timestamp())) {
      Showable.push_back(Index);
      Sorted.push_back(Records[Index]);
    }
  }
  std::stable_sort(Sorted.begin(), Sorted.end(),
                   [](const auto& A, const auto& B) { return A.Timestamp() < B.Timestamp(); });
  // Writes the sorted records back into the places showable ones held, so unshowable records stay
  // scattered among them.
  for (std::size_t Place = 0; Place < Showable.size(); ++Place)
    Records[Showable[Place]] = Sorted[Place];
  // Overwrites five records (501, 505, 509, 513 and 517) with the one before, making neighbours of
  // equal time without disturbing the order.
  for (std::size_t Index = 500; Index < 520; Index += 4) Records[Index + 1] = Records[Index];
  Records[700] = TRecordBuilder(Records[700]).Timestamp(1e300);
  Records[900] = TRecordBuilder(Records[900]).Single(THistoryRecord::OffsetRainTotal, 0.0f);
  // Done after the sort, so the 200 records taken out are neighbours in time and leave one real
  // gap.
  Records.erase(Records.begin() + 1200, Records.begin() + 1400);
  return Records;
}

// Everything a summary shows of its days, and its counts.
std::string SummaryText(const summary::TRecordSummary& Summary,
                        const summary::TSummaryOptions& Options) {
  // Turning a summary into text lets two of them be compared in one step, and a mismatch shows the
  // rows. Both sides must be written with the same options.
  std::string Text;
  summary::WriteDayTable(Summary.Days, Options, summary::TTableFormat::Csv, ".",
                         [&Text](std::string_view Part) { Text += Part; });
  // The last argument chooses the period: false for months, true for years.
  const std::vector<summary::TPeriod> Months =
      summary::SummarizePeriods(Summary.Days, Options, false);
  summary::WritePeriodTable(Months, false, Options, summary::TTableFormat::Csv, ".",
                            [&Text](std::string_view Part) { Text += Part; });
  const summary::TRecordCounts& Counts = Summary.Counts;
  // The comma after each count keeps different counts from running together into the same digits,
  // as 1 and 12 would with 11 and 2.
  for (const std::uint64_t Count : {Counts.Unshowable, Counts.Duplicates, Counts.OutOfOrder,
                                    Counts.FindingRecords, Counts.RainResets}) {
    Text += std::to_string(Count) + ",";
  }
  return Text + std::to_string(Summary.MedianSeconds);
}

// A stream of records in time order, in blocks of any size, makes the summary of all of them
// held: the same days, months and counts, with findings taken out or not.
TEST(RecordStreamTest, BlocksMakeTheSummaryOfTheRecordsHeld) {
  const std::vector<std::vector<THistoryRecord>> Files = {Generated(), OrderedWithFaults()};
  const std::vector<summary::TSummaryOptions> Choices = {
      {}, {.DayStartHour = 9, .DegreeDays = summary::TDegreeDays::Integrated}};
  for (std::size_t File = 0; File < Files.size(); ++File) {
    const std::vector<THistoryRecord>& Records = Files[File];
    // Findings of every kind: a field, several fields of one record, the whole record.
    std::vector<summary::TExclusion> Excluded;
    // One mask per record, zero for no finding. The stream takes this form because it sees blocks,
    // while SummarizeRecords takes the list of exclusions by index into the whole file.
    std::vector<std::uint16_t> Bits(Records.size(), 0);
    for (std::size_t Index = 3; Index < Records.size(); Index += 37) {
      // For example, record 3 loses everything, record 40 (40 % 3 = 1, 40 % 7 = 5) the field of
      // bit 5, and record 77 its rain.
      const std::uint16_t Field = Index % 3 == 0   ? summary::AllBits
                                  : Index % 3 == 1 ? std::uint16_t(1u << (Index % 7))
                                                   : summary::TSample::RainBit;
      Excluded.push_back({Index, Field});
      // Gives a record a second entry, so record 40 also loses its direction and the list holds
      // the same index twice.
      if (Index % 2 == 0) Excluded.push_back({Index, summary::TSample::DirectionBit});
    }
    // Or-ing joins several entries for one record into a single mask.
    for (const summary::TExclusion& Exclusion : Excluded) Bits[Exclusion.Index] |= Exclusion.Bits;
    summary::TTimeScan Scan;
    // Added in two parts so that the interval between records 99 and 100 has to be carried from
    // one call to the next.
    Scan.Add(std::span(Records).first(100));
    Scan.Add(std::span(Records).subspan(100));
    // The stream takes records in time order only, so nothing below would mean anything if this
    // failed.
    ASSERT_TRUE(Scan.Ordered()) << File;
    for (const summary::TSummaryOptions& Options : Choices) {
      for (const bool WithFindings : {false, true}) {
        const summary::TRecordSummary Held =
            summary::SummarizeRecords(Records, Options,
                                      WithFindings ? std::span<const summary::TExclusion>(Excluded)
                                                   : std::span<const summary::TExclusion>());
        EXPECT_EQ(Scan.MedianSeconds(), Held.MedianSeconds) << File;
        // With blocks of 1 each interval crosses from one call to the next, with 7 and 1000 some
        // do, and with the full size none.
        for (const std::size_t Block :
             {std::size_t(1), std::size_t(7), std::size_t(1000), Records.size()}) {
          // The stream is given the median at the start, although it is known only after a pass
          // over the whole file. That is why the scan runs first.
          summary::TRecordStream Stream(Options, Scan.MedianSeconds());
          for (std::size_t First = 0; First < Records.size(); First += Block) {
            // The last block is shorter when the size does not divide the number of records.
            const std::size_t Count = std::min(Block, Records.size() - First);
            // Records and masks are cut with the same start and count, so that a mask stays with
            // its record. An empty span stands for no findings.
            Stream.Add(std::span(Records).subspan(First, Count),
                       WithFindings ? std::span<const std::uint16_t>(Bits).subspan(First, Count)
                                    : std::span<const std::uint16_t>());
          }
          EXPECT_EQ(SummaryText(Stream.Take(), Options), SummaryText(Held, Options))
              << "file " << File << ", blocks of " << Block << ", findings " << WithFindings;
        }
      }
    }
  }
}

// The first pass finds what the stream cannot take: a time stamp earlier than the one before.
TEST(RecordStreamTest, TheScanFindsTheOrderAndTheMedian) {
  summary::TTimeScan Shuffled;
  // The qualified name is needed because the local scan named Shuffled hides the function.
  Shuffled.Add(::Shuffled());
  EXPECT_FALSE(Shuffled.Ordered());
  summary::TTimeScan None;
  EXPECT_TRUE(None.Ordered());
  EXPECT_EQ(None.MedianSeconds(), 0);
  // Intervals beyond what is counted by the second: weeks and years apart.
  std::vector<THistoryRecord> Far;
  // The intervals are 20, 20, 20, 400, 400 and 400 days. The lower of the two middle ones is 20
  // days, so taking the upper or the average would show.
  for (const double Day : {0.0, 20.0, 40.0, 60.0, 460.0, 860.0, 1260.0}) {
    Far.push_back(PlainRecord(Day2024 + Day));
  }
  summary::TTimeScan Scan;
  Scan.Add(Far);
  EXPECT_EQ(Scan.MedianSeconds(), 20 * 86400);
  EXPECT_EQ(Scan.MedianSeconds(), summary::SummarizeRecords(Far, {}).MedianSeconds);
}

// A day of records Step minutes apart from Start (days), each with the temperature and the rain
// total that Make gives for its number.
template <typename TMake>
std::vector<THistoryRecord> Series(double Start, int Count, int Step, TMake Make) {
  std::vector<THistoryRecord> Records;
  for (int Number = 0; Number < Count; ++Number) {
    // Each time is worked out from Start and not from the record before, so rounding errors do not
    // add up along the series.
    TRecordBuilder Record = PlainRecord(Start + Number * Step * Minute);
    // Make changes a plain record in place. Fields it leaves alone keep PlainRecord's values, such
    // as the temperature of 10 and the gust of 5 that some tests expect.
    Make(Number, Record);
    Records.push_back(Record);
  }
  return Records;
}

TEST(DaySummaryTest, TheEndOfADayBelongsToItAndADayMayStartAtNine) {
  struct TCase {
    int DayStartHour;
    double Time;  // minutes after 1 January 2024 00:00
    std::int64_t DayNumber;
  } Cases[] = {
      {0, 0, 45291},      {0, 1, 45292},          {0, 1440, 45292},
      {9, 9 * 60, 45291}, {9, 9 * 60 + 1, 45292}, {9, 1440 + 9 * 60, 45292},
      {9, 8 * 60, 45291}, {0, 1441, 45293},
  };
  // With a start at nine, 08:00 and 09:00 on 1 January still belong to day 45291, and 09:00 on the
  // 2nd to 45292. With a start at midnight, 24:00 belongs to the day it ends and 00:01 to the
  // next.
  for (const TCase& Case : Cases) {
    summary::TSummaryOptions Options;
    Options.DayStartHour = Case.DayStartHour;
    const std::vector<THistoryRecord> Records = {PlainRecord(Day2024 + Case.Time * Minute)};
    const summary::TRecordSummary Summary = summary::SummarizeRecords(Records, Options);
    ASSERT_EQ(Summary.Days.size(), 1u);
    EXPECT_EQ(Summary.Days[0].DayNumber, Case.DayNumber) << Case.DayStartHour << " " << Case.Time;
    // A lone record: one record of the day, its value its low, high and mean.
    EXPECT_EQ(Summary.Days[0].Records, 1u);
    // A lone record has no interval to weigh it by, yet must have a mean. Comparing the optional
    // itself makes a missing mean a failure instead of a bad dereference.
    EXPECT_EQ(Summary.Days[0].Stats[0].Mean(), 10.0);
  }
}

TEST(DaySummaryTest, RainIsTheSumOfTheRisesAcrossResetsAndJumps) {
  // After a reset the new total itself counts as rain: 0.5 + 0.5 + 0.2 + 0.5 = 1.7. A fall to 5
  // adds nothing and is no reset, and the jump of 490 is left out. The -3 is passed over, so 11 is
  // measured from 10. Each series lasts under an hour, so its highest hour equals its rain.
  struct TCase {
    const char* Name;
    std::vector<float> Totals;  // five minutes apart, from 00:05
    double Rain;
    std::uint32_t Resets;
    double MaxHour;
  } Cases[] = {
      {"rises", {10, 10.5, 11, 11, 12}, 2.0, 0, 2.0},
      {"a reset to near zero", {10, 10.5, 11, 0.2, 0.7}, 1.7, 1, 1.7},
      {"a fall that is no reset", {10, 10.5, 5, 5.5}, 1.0, 0, 1.0},
      {"a jump beyond the check's limit", {10, 500, 500.5}, 0.5, 0, 0.5},
      {"totals out of range left aside", {10, -3, 11}, 1.0, 0, 1.0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::vector<THistoryRecord> Records =
        Series(Day2024 + 5 * Minute, static_cast<int>(Case.Totals.size()), 5,
               [&](int Number, TRecordBuilder& Record) {
                 Record.Single(THistoryRecord::OffsetRainTotal, Case.Totals[Number]);
               });
    const summary::TRecordSummary Summary = summary::SummarizeRecords(Records, {});
    ASSERT_EQ(Summary.Days.size(), 1u);
    // The totals are floats, and 0.2 or 0.7 is not exact in them, hence the tolerance.
    EXPECT_NEAR(Summary.Days[0].RainMm, Case.Rain, 1e-6);
    EXPECT_EQ(Summary.Days[0].RainResets, Case.Resets);
    EXPECT_NEAR(Summary.Days[0].MaxHourRainMm, Case.MaxHour, 1e-6);
  }
}

TEST(DaySummaryTest, TheHighestHourOfRainIsAWindowOfSixtyMinutes) {
  // 0.5 mm every 5 minutes from 00:05 to 01:00, then 2 mm at 01:30 alone.
  std::vector<float> Totals;
  float Total = 0;
  for (int Number = 0; Number < 12; ++Number) Totals.push_back(Total += 0.5f);
  const std::vector<THistoryRecord> Records =
      Series(Day2024 + 5 * Minute, 18, 5, [&](int Number, TRecordBuilder& Record) {
        // Numbers 0 to 11 climb from 0.5 to 6, 12 to 16 stay flat, and 17, at 5 + 17 * 5 = 90
        // minutes, is 2 higher.
        Record.Single(THistoryRecord::OffsetRainTotal,
                      Number < 12 ? Totals[Number] : (Number < 17 ? Total : Total + 2));
      });
  const summary::TRecordSummary Summary = summary::SummarizeRecords(Records, {});
  ASSERT_EQ(Summary.Days.size(), 1u);
  // The first record's rise is not known: 11 rises of 0.5 in the first hour.
  EXPECT_NEAR(Summary.Days[0].MaxHourRainMm, 5.5, 1e-6);
  // 5.5 in the first hour and the 2 at 01:30. The hour up to 01:30 holds only 3 from 00:35 to
  // 01:00 and those 2, which is 5 and so not the highest.
  EXPECT_NEAR(Summary.Days[0].RainMm, 7.5, 1e-6);
}

TEST(DaySummaryTest, DegreeDaysFromTheMeanAndIntegrated) {
  // Twelve hours at 0 degrees, then twelve at 30, hourly from 01:00 to 24:00.
  const std::vector<THistoryRecord> Records =
      Series(Day2024 + 60 * Minute, 24, 60, [](int Number, TRecordBuilder& Record) {
        // Number 23 is stamped 24:00 and still belongs to this day, so the halves are equal and
        // there is a single day.
        Record.Single(THistoryRecord::OffsetTempOutdoor, Number < 12 ? 0.0f : 30.0f);
      });
  summary::TSummaryOptions Options;
  const summary::TRecordSummary Summary = summary::SummarizeRecords(Records, Options);
  ASSERT_EQ(Summary.Days.size(), 1u);
  const TDay& Day = Summary.Days[0];
  // 65 degrees Fahrenheit in Celsius, about 18.33, the base when the options set none.
  const double Base = (65.0 - 32.0) * 5.0 / 9.0;
  EXPECT_NEAR(*Day.Stats[0].Mean(), 15.0, 1e-12);
  // From the mean of 15 the heating is about 3.33 and the cooling stops at 0, never going
  // negative.
  EXPECT_NEAR(*summary::HeatingDegreeDays(Day, Options), Base - 15.0, 1e-12);
  EXPECT_EQ(*summary::CoolingDegreeDays(Day, Options), 0.0);
  Options.DegreeDays = summary::TDegreeDays::Integrated;
  // Integrated, the cold half and the warm half count separately: 0.5 * 18.33 is about 9.17 for
  // heating and 0.5 * 11.67 about 5.83 for cooling, though the mean alone calls for no cooling.
  // The same Day serves both methods.
  EXPECT_NEAR(*summary::HeatingDegreeDays(Day, Options), 0.5 * Base, 1e-12);
  EXPECT_NEAR(*summary::CoolingDegreeDays(Day, Options), 0.5 * (30.0 - Base), 1e-12);
  // Other bases.
  Options.BaseHeat = 10.0;
  Options.BaseCool = 20.0;
  Options.DegreeDays = summary::TDegreeDays::Mean;
  const summary::TRecordSummary Again = summary::SummarizeRecords(Records, Options);
  // The mean of 15 lies between the bases 10 and 20, so neither kind has anything to count.
  EXPECT_EQ(*summary::HeatingDegreeDays(Again.Days[0], Options), 0.0);
  EXPECT_EQ(*summary::CoolingDegreeDays(Again.Days[0], Options), 0.0);
  Options.DegreeDays = summary::TDegreeDays::Integrated;
  const summary::TRecordSummary Integrated = summary::SummarizeRecords(Records, Options);
  // The cold half is 10 below the heating base and the warm half 10 above the cooling base, each
  // for half a day.
  EXPECT_NEAR(*summary::HeatingDegreeDays(Integrated.Days[0], Options), 0.5 * 10.0, 1e-12);
  EXPECT_NEAR(*summary::CoolingDegreeDays(Integrated.Days[0], Options), 0.5 * 10.0, 1e-12);
}

TEST(DaySummaryTest, WindRunDirectionAndCompleteness) {
  // Records every 10 minutes for 12 hours: 4 m/s from the east, then 2 m/s from the north.
  const std::vector<THistoryRecord> Records =
      Series(Day2024 + 10 * Minute, 72, 10, [](int Number, TRecordBuilder& Record) {
        // Sector 4 is east and 0 north, so a sector is 22.5 degrees, counted clockwise. Weighted
        // by speed the direction comes to about 63.4 degrees, nearer the stronger east wind, where
        // an unweighted one would give 45.
        Record.Single(THistoryRecord::OffsetWindSpeed, Number < 36 ? 4.0f : 2.0f)
            .Sector(Number < 36 ? 4 : 0);
      });
  const summary::TRecordSummary Summary = summary::SummarizeRecords(Records, {});
  ASSERT_EQ(Summary.Days.size(), 1u);
  const TDay& Day = Summary.Days[0];
  // Speed times 600 s for each record, 129.6 km in all. The first record counts in full because it
  // takes the median interval.
  EXPECT_NEAR(Day.Wind.RunKm, (36 * 4.0 + 36 * 2.0) * 600 / 1000.0, 1e-9);
  // East twice as strong as north: atan(1/2) from east towards north.
  EXPECT_NEAR(*Day.Wind.Direction(), 90.0 - std::atan2(1.0, 2.0) * 180.0 / std::numbers::pi, 1e-9);
  EXPECT_EQ(Day.Records, 72u);
  // A whole day at the median of ten minutes: 1440 / 10. The 72 records are half of it.
  EXPECT_EQ(Day.Expected, 144u);
  EXPECT_EQ(Day.Wind.High, 5.0);  // the gust
}

TEST(DaySummaryTest, FindingsTakeTheirValuesOutAndAreCounted) {
  const std::vector<THistoryRecord> Records =
      Series(Day2024 + 5 * Minute, 10, 5, [](int Number, TRecordBuilder& Record) {
        Record.Single(THistoryRecord::OffsetTempOutdoor, Number == 4 ? 40.0f : 10.0f);
      });
  // A finding numbers its record from 1, while the exclusion takes an index from 0: record 5 is
  // index 4, and record 8 below is index 7.
  datacheck::TFinding Spike{5, datacheck::TRule::Spike, presentation::PresentedTempOutdoor, 40, 10};
  datacheck::TFinding Time{8, datacheck::TRule::Time,          presentation::PresentedDateTime, 0,
                           0, datacheck::TProblem::Unspecified};
  const std::vector<summary::TExclusion> Excluded = {*summary::ExclusionOfFinding(Spike, 4),
                                                     *summary::ExclusionOfFinding(Time, 7)};
  const summary::TRecordSummary Summary = summary::SummarizeRecords(Records, {}, Excluded);
  ASSERT_EQ(Summary.Days.size(), 1u);
  const TDay& Day = Summary.Days[0];
  EXPECT_EQ(Day.Stats[0].Max, 10.0);
  // Ten records less the spike and the one with the time finding.
  EXPECT_EQ(Day.Stats[0].Count, 8u);
  // Dew point is derived from the temperature and so loses the spike's record too, while pressure
  // loses only the record with the time finding.
  EXPECT_EQ(Day.Stats[static_cast<std::size_t>(TQuantity::DewPoint)].Count, 8u);
  EXPECT_EQ(Day.Stats[static_cast<std::size_t>(TQuantity::PressureRel)].Count, 9u);
  // A finding on the time takes the whole record out of the day, so the day has 9 records and one
  // finding, while the overall count still has both.
  EXPECT_EQ(Day.Records, 9u);
  EXPECT_EQ(Day.Findings, 1u);
  EXPECT_EQ(Summary.Counts.FindingRecords, 2u);
  // Kept, the spike is the day's high.
  const summary::TRecordSummary Kept = summary::SummarizeRecords(Records, {});
  EXPECT_EQ(Kept.Days[0].Stats[0].Max, 40.0);
}

TEST(DaySummaryTest, MonthsAndYearsAggregateTheDays) {
  // Three days in January and one in February, hourly, the temperature the day's number.
  std::vector<THistoryRecord> Records;
  // Index 31 is 1 February, as January has 31 days.
  for (const int DayIndex : {0, 1, 2, 31}) {
    const auto Day =
        Series(Day2024 + DayIndex + 60 * Minute, 24, 60, [&](int Hour, TRecordBuilder& Record) {
          // The days sit at -10, 0, 10 and 20, with 3 more at hour 5, which is stamped 06:00. The
          // highs are therefore -7, 3, 13 and 23.
          Record.Single(
              THistoryRecord::OffsetTempOutdoor,
              static_cast<float>((DayIndex == 31 ? 20 : DayIndex * 10 - 10) + (Hour == 5 ? 3 : 0)));
          Record.Single(THistoryRecord::OffsetRainTotal,
                        static_cast<float>(DayIndex * 10 + Hour * 0.25));
        });
    Records.insert(Records.end(), Day.begin(), Day.end());
  }
  summary::TSummaryOptions Options;
  const summary::TRecordSummary Summary = summary::SummarizeRecords(Records, Options);
  const std::vector<summary::TPeriod> Months =
      summary::SummarizePeriods(Summary.Days, Options, false);
  ASSERT_EQ(Months.size(), 2u);
  const summary::TPeriod& January = Months[0];
  EXPECT_EQ(January.Month, 1u);
  EXPECT_EQ(January.Days, 3u);
  EXPECT_EQ(January.Stats[0].Min, -10.0);
  // The low of -10 holds for most of the first day, and the time kept is its first, 01:00.
  EXPECT_EQ(January.Stats[0].MinTime, calendar::TimestampToMilliseconds(Day2024 + 60 * Minute));
  EXPECT_EQ(January.Stats[0].Max, 13.0);
  EXPECT_EQ(January.Stats[0].MaxTime,
            calendar::TimestampToMilliseconds(Day2024 + 2 + 6 * 60 * Minute));
  double MeanOfMeans = 0;
  // The month's mean is the mean of its daily means, not of its records: -9.875, 0.125 and 10.125
  // give 0.125.
  for (int Index = 0; Index < 3; ++Index) MeanOfMeans += *Summary.Days[Index].Stats[0].Mean();
  EXPECT_NEAR(January.MeanOfDays[0], MeanOfMeans / 3, 1e-12);
  // A low of exactly 0 counts as frost.
  EXPECT_EQ(January.FrostDays, 2u);  // the lows of -10 and 0
  EXPECT_EQ(January.IceDays, 1u);    // the high of -7
  // Rain: 23 rises of 0.25 on each day (the first record's rise is the jump from the day
  // before, beyond the check's limit on none of them but far from a reset).
  EXPECT_NEAR(January.RainMm,
              Summary.Days[0].RainMm + Summary.Days[1].RainMm + Summary.Days[2].RainMm, 1e-9);
  // A month's degree days are the sum of those of its days, not worked out from the month's mean.
  // With a mean per day, the two differ when days lie on both sides of the base.
  double Heat = 0;
  for (int Index = 0; Index < 3; ++Index)
    Heat += *summary::HeatingDegreeDays(Summary.Days[Index], Options);
  EXPECT_NEAR(January.HeatDegreeDays, Heat, 1e-12);
  const std::vector<summary::TPeriod> Years =
      summary::SummarizePeriods(Summary.Days, Options, true);
  ASSERT_EQ(Years.size(), 1u);
  // Month 0 marks a period that is a whole year.
  EXPECT_EQ(Years[0].Month, 0u);
  EXPECT_EQ(Years[0].Days, 4u);
  // The year's high comes from the day in February, so this fails if only the first month's days
  // are taken in.
  EXPECT_EQ(Years[0].Stats[0].Max, 23.0);
  EXPECT_EQ(Years[0].HotDays, 0u);
}

}  // namespace
