// SPDX-License-Identifier: GPL-3.0-or-later
// The read that takes the median interval of the records chosen before it hands them over,
// from a file read twice or from a pipe held in memory.

#include "datacheck/MedianPass.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calendar/Clock.h"
#include "datacheck/DataCheck.h"
#include "tests/support/Sources.h"
#include "tests/support/TestFiles.h"
#include "weather/FloatingPoint.h"

namespace {

using dates::TRecordChoice;
using history::THistoryRecord;
using testsupport::TBytes;
using testsupport::TSourceKind;
using testsupport::TSourceOfBytes;

// Checks two passes that first work out a result from the chosen records, give it to a begin
// function, and then hand the same records over in blocks. A series of stamps with known intervals
// becomes record bytes, which are served as a file or a pipe. Collect gathers the blocks of the
// pass under test and PlainPass those of a plain pass, so that the two lists can be compared as a
// whole. The begin function has to run before the first block, and it runs even when no record is
// chosen.
constexpr double March1st = 45'352.0;
constexpr double Minute = 1.0 / 1440;
constexpr double Infinity = std::numeric_limits<double>::infinity();

// Records 1 to 10 five minutes apart, 11 to 20 ten minutes apart, then one after a gap of a
// day: the median interval of the first ten is 5 minutes, of the last eleven 10 minutes.
std::vector<double> SeriesStamps() {
  std::vector<double> Stamps;
  double Stamp = March1st;
  for (int Index = 0; Index < 20; ++Index) {
    Stamps.push_back(Stamp);
    // Added after the push, so indexes 0 to 8 make the nine gaps of 5 minutes between records 1
    // and 10. Record 10 lies at 45 minutes, record 11 at 55 and record 20 at 145.
    Stamp += (Index < 9 ? 5 : 10) * Minute;
  }
  // Counts from the last stamp pushed, as Stamp has already moved ten minutes past it.
  Stamps.push_back(Stamps.back() + 1.0);
  return Stamps;
}

TBytes StampedRecords(const std::vector<double>& Stamps) {
  std::vector<THistoryRecord> Records;
  for (const double Stamp : Stamps) Records.push_back(testsupport::PlainRecord(Stamp));
  return testsupport::RecordBytes(Records);
}

// One call of Take: the records' images, their number and position.
struct TBlock {
  TBytes Bytes;
  std::int32_t Number;
  std::int32_t Position;
  // Two lists of blocks are equal only when the records were also split at the same places.
  friend bool operator==(const TBlock&, const TBlock&) = default;
};

// The returned function keeps a reference, so Blocks has to outlive it. It copies the image bytes,
// which lets the blocks be compared after the pass has ended.
dates::TBlockTake Collect(std::vector<TBlock>& Blocks) {
  return [&Blocks](std::span<const THistoryRecord> Records, std::int32_t Number,
                   std::int32_t Position) {
    TBlock Block{{}, Number, Position};
    for (const THistoryRecord& Record : Records) {
      Block.Bytes.insert(Block.Bytes.end(), Record.Image.begin(), Record.Image.end());
    }
    Blocks.push_back(Block);
  };
}

std::vector<TSourceKind> SourceKinds() {
#ifdef _WIN32
  return {TSourceKind::File};
#else
  return {TSourceKind::File, TSourceKind::Pipe};
#endif
}

class MedianPassTest : public ::testing::Test {
 protected:
  void SetUp() override { weather::ApplyFloatingPointSettings(); }

  // The blocks a plain pass over a file of Bytes hands over.
  std::vector<TBlock> PlainPass(const TBytes& Bytes, const TRecordChoice& Choice,
                                std::size_t BlockSize) {
    // The reference comes from a file even when the pass under test reads a pipe, so both kinds of
    // source must give the same blocks.
    TSourceOfBytes Source(Folder, Bytes, TSourceKind::File);
    std::vector<TBlock> Blocks;
    dates::ForEachBlockInRange(Source.Reader(), Choice, Collect(Blocks), BlockSize);
    return Blocks;
  }

  testsupport::TTempFolder Folder;
  // The records lie in the days the check allows.
  const double Now = March1st + 2;
  const datacheck::TCheckLimits Limits;
};

TEST_F(MedianPassTest, BeginsWithTheMedianOfTheChosenRecordsThenHandsThemOver) {
  const TBytes Bytes = StampedRecords(SeriesStamps());
  // All 21 records have 20 intervals: nine of 5 minutes, ten of 10 and one of a day, so the middle
  // two are both 10 minutes. The first hour takes records 1 to 11, the last at 55 minutes, whose
  // ten intervals are nine of 5 minutes and one of 10, median 5.
  const struct {
    const char* What;
    TRecordChoice Choice;
    bool WithMedian;
    double MedianDays;
  } Cases[] = {
      {"all", {}, true, 10 * Minute},
      {"the first ten", {1, 10, std::nullopt}, true, 5 * Minute},
      {"from the tenth on", {10, std::nullopt, std::nullopt}, true, 10 * Minute},
      {"the first three", {1, 3, std::nullopt}, true, 5 * Minute},
      {"one record: no interval", {4, 4, std::nullopt}, true, 0},
      {"none", {30, 40, std::nullopt}, true, 0},
      {"the dates of the first hour",
       {std::nullopt, std::nullopt,
        dates::TDateRange{45'352 * calendar::MillisecondsPerDay,
                          45'352 * calendar::MillisecondsPerDay + 3'600'000}},
       true,
       5 * Minute},
      {"without the median", {1, 10, std::nullopt}, false, 0},
  };
  for (const TSourceKind Kind : SourceKinds()) {
    for (const auto& Case : Cases) {
      for (const std::size_t BlockSize : {1u, 3u, 100u}) {
        SCOPED_TRACE(testsupport::SourceKindName(Kind) + ", " + Case.What + ", blocks of " +
                     std::to_string(BlockSize));
        TSourceOfBytes Source(Folder, Bytes, Kind);
        std::vector<TBlock> Blocks;
        // Empty until the begin function runs, which tells a median of 0 from a call that did not
        // happen.
        std::optional<double> Median;
        const dates::TBlockTake Take = Collect(Blocks);
        const std::uint64_t Count = datacheck::ForEachBlockAfterTheMedian(
            Source.Reader(), Case.Choice, Limits, Now, Case.WithMedian,
            [&](double MedianDays) {
              EXPECT_FALSE(Median) << "Begin once";
              EXPECT_TRUE(Blocks.empty()) << "Begin before the records";
              Median = MedianDays;
            },
            [&](std::span<const THistoryRecord> Records, std::int32_t Number,
                std::int32_t Position) {
              EXPECT_TRUE(Median) << "the records after Begin";
              Take(Records, Number, Position);
            },
            BlockSize);
        ASSERT_TRUE(Median);
        // The stamps are rounded sums of fractions of a day, so their differences are not exact;
        // 1e-9 days is about 0.09 milliseconds.
        EXPECT_NEAR(*Median, Case.MedianDays, 1e-9);
        const std::vector<TBlock> Expected = PlainPass(Bytes, Case.Choice, BlockSize);
        EXPECT_EQ(Blocks, Expected);
        std::uint64_t Records = 0;
        for (const TBlock& Block : Expected) Records += Block.Bytes.size() / THistoryRecord::Size;
        EXPECT_EQ(Count, Records);
      }
    }
  }
}

TEST_F(MedianPassTest, BeginsWithTheTimeOrderOfTheChosenRecords) {
  const TBytes Bytes = StampedRecords(SeriesStamps());
  const TRecordChoice FirstTen{1, 10, std::nullopt};
  const struct {
    const char* What;
    double GapDays;
    bool WithGaps;
    // With GapDays 0, ten times the 5-minute median of the first ten records gives 50 minutes. The
    // GapDays of 0.5 stands as it is, with or without the time rule.
    double GapLimit;
  } Cases[] = {
      {"ten median intervals", 0, true, 50 * Minute},
      {"the time rule left out: no gap is too long", 0, false, Infinity},
      {"a limit of its own", 0.5, true, 0.5},
      {"a limit of its own, the time rule left out", 0.5, false, 0.5},
  };
  for (const TSourceKind Kind : SourceKinds()) {
    for (const auto& Case : Cases) {
      SCOPED_TRACE(testsupport::SourceKindName(Kind) + ", " + Case.What);
      datacheck::TCheckLimits GapLimits;
      GapLimits.GapDays = Case.GapDays;
      TSourceOfBytes Source(Folder, Bytes, Kind);
      std::vector<TBlock> Blocks;
      std::optional<double> GapLimit;
      const std::uint64_t Count = datacheck::ForEachBlockAfterTheTimeOrder(
          Source.Reader(), FirstTen, GapLimits, Now, Case.WithGaps,
          [&](datacheck::TTimeVerdict Order) { GapLimit = Order.GapLimit(); }, Collect(Blocks), 4);
      ASSERT_TRUE(GapLimit);
      // The difference of two infinities is NaN, which lies within no tolerance, so an infinite
      // limit is compared exactly.
      if (std::isinf(Case.GapLimit)) {
        EXPECT_EQ(*GapLimit, Case.GapLimit);
      } else {
        EXPECT_NEAR(*GapLimit, Case.GapLimit, 1e-9);
      }
      EXPECT_EQ(Blocks, PlainPass(Bytes, FirstTen, 4));
      EXPECT_EQ(Count, 10u);
    }
  }
  // The order of all the records: the gap before the last one, in its own record's number, or
  // nothing when the time rule is left out.
  const std::vector<double> Stamps = SeriesStamps();
  for (const TSourceKind Kind : SourceKinds()) {
    for (const bool WithOrder : {true, false}) {
      SCOPED_TRACE(testsupport::SourceKindName(Kind) + (WithOrder ? ", judged" : ", not judged"));
      TSourceOfBytes Source(Folder, Bytes, Kind);
      std::vector<TBlock> Blocks;
      std::optional<datacheck::TTimeVerdict> Order;
      datacheck::ForEachBlockAfterTheTimeOrder(
          Source.Reader(), {}, Limits, Now, WithOrder,
          [&](datacheck::TTimeVerdict Verdict) { Order = std::move(Verdict); }, Collect(Blocks), 4);
      // The begin function gets a verdict even with the time rule left out; that verdict then has
      // no finding for the gap.
      ASSERT_TRUE(Order);
      EXPECT_EQ(Blocks, PlainPass(Bytes, {}, 4));
      // Record numbers start at 1 and Stamps at 0, so record 21 has Stamps[20] and the record
      // before the gap, number 20, has Stamps[19].
      const std::optional<datacheck::TFinding> Gap = Order->FindingOf(21, Stamps[20]);
      ASSERT_EQ(Gap.has_value(), WithOrder);
      if (Gap) {
        EXPECT_EQ(Gap->Problem, datacheck::TProblem::Gap);
        EXPECT_EQ(Gap->ReferenceRecord, 20);
        EXPECT_EQ(Gap->Reference, Stamps[19]);
      }
    }
  }
}

}  // namespace
