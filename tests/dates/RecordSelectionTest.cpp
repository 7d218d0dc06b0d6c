// SPDX-License-Identifier: GPL-3.0-or-later
// The records a command takes from a source a block at a time, by number or by date, and the
// record range of a choice in a store.

#include "dates/RecordSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "calendar/Clock.h"
#include "history/RecordStore.h"
#include "tests/support/Sources.h"
#include "tests/support/TestFiles.h"
#include "weather/FloatingPoint.h"

namespace {

using dates::TDateRange;
using calendar::TMilliseconds;
using dates::TRecordChoice;
using history::THistoryRecord;
using testsupport::TBytes;
using testsupport::TSourceKind;
using testsupport::TSourceOfBytes;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr TMilliseconds Day = calendar::MillisecondsPerDay;
// 1 March 2024, as a time stamp and as a time.
constexpr double March1st = 45'352.0;
constexpr TMilliseconds March1stTime = 45'352 * Day;

// What a pass handed over: each record with the number and position its block gave it.
struct TTaken {
  std::vector<std::int32_t> Numbers;
  std::vector<std::int32_t> Positions;
  TBytes Bytes;
  std::size_t LargestBlock = 0;
};

dates::TBlockTake Collect(TTaken& Taken) {
  return [&Taken](std::span<const THistoryRecord> Records, std::int32_t Number,
                  std::int32_t Position) {
    EXPECT_FALSE(Records.empty()) << "no empty block";
    EXPECT_EQ(Position, static_cast<std::int32_t>(Taken.Numbers.size()) + 1)
        << "positions follow on from block to block";
    for (std::size_t Index = 0; Index < Records.size(); ++Index) {
      Taken.Numbers.push_back(Number + static_cast<std::int32_t>(Index));
      Taken.Positions.push_back(Position + static_cast<std::int32_t>(Index));
      Taken.Bytes.insert(Taken.Bytes.end(), Records[Index].Image.begin(),
                         Records[Index].Image.end());
    }
    Taken.LargestBlock = std::max(Taken.LargestBlock, Records.size());
  };
}

std::vector<std::int32_t> Count(std::int32_t First, std::int32_t Last) {
  std::vector<std::int32_t> Numbers;
  for (std::int32_t Number = First; Number <= Last; ++Number) Numbers.push_back(Number);
  return Numbers;
}

// The images of the records with these numbers of Bytes.
TBytes RecordsOf(const TBytes& Bytes, const std::vector<std::int32_t>& Numbers) {
  TBytes Result;
  for (const std::int32_t Number : Numbers) {
    const TBytes One = testsupport::RecordSlice(Bytes, static_cast<std::size_t>(Number),
                                                static_cast<std::size_t>(Number));
    Result.insert(Result.end(), One.begin(), One.end());
  }
  return Result;
}

// Records with these time stamps, record n's absolute pressure n, to tell them apart.
TBytes StampedRecords(const std::vector<double>& Stamps) {
  std::vector<THistoryRecord> Records;
  for (std::size_t Index = 0; Index < Stamps.size(); ++Index) {
    Records.push_back(
        testsupport::PlainRecord(Stamps[Index])
            .Single(THistoryRecord::OffsetPressureAbs, static_cast<float>(Index + 1)));
  }
  return testsupport::RecordBytes(Records);
}

// Out of time order, with a time stamp that is not finite: the records from 1 March 2024
// 00:00 to 08:24 (0.35 days) are 1, 2, 4 and 6.
const std::vector<double> UnorderedStamps = {
    March1st,       March1st + 0.1, March1st + 2.0, March1st + 0.2, NaN,
    March1st + 0.3, March1st + 1.5, March1st - 1.0, March1st + 0.4,
};

TDateRange DaysFrom(double FromDays, double ToDays) {
  return {March1stTime + static_cast<TMilliseconds>(FromDays * Day),
          March1stTime + static_cast<TMilliseconds>(ToDays * Day)};
}

std::vector<TSourceKind> SourceKinds() {
#ifdef _WIN32
  return {TSourceKind::File};
#else
  return {TSourceKind::File, TSourceKind::Pipe};
#endif
}

class RecordSelectionTest : public ::testing::Test {
 protected:
  void SetUp() override { weather::ApplyFloatingPointSettings(); }

  testsupport::TTempFolder Folder;
};

TEST_F(RecordSelectionTest, TakesTheEffectiveRangeOfNumbersAndStopsAfterIt) {
  const TBytes Bytes = testsupport::PatternRecords(10, 3);
  constexpr std::int32_t Below = -1;
  const struct {
    std::optional<std::int32_t> First, Last;
    std::size_t BlockSize;
    std::vector<std::int32_t> Expected;
  } Cases[] = {
      {std::nullopt, std::nullopt, 3, Count(1, 10)},
      {std::nullopt, std::nullopt, 100, Count(1, 10)},
      {3, 7, 2, Count(3, 7)},
      {2, 9, 1, Count(2, 9)},
      {8, 20, 4, Count(8, 10)},
      {0, 3, 2, Count(1, 3)},
      {1, Below, 4, Count(1, 10)},  // a negative number counts as larger than any
      {Below, std::nullopt, 4, {}},
      {11, std::nullopt, 4, {}},
      {5, 4, 1, {}},
      {std::nullopt, 0, 1, {}},
  };
  for (const TSourceKind Kind : SourceKinds()) {
    for (const auto& Case : Cases) {
      SCOPED_TRACE(testsupport::SourceKindName(Kind) + ", " +
                   (Case.First ? std::to_string(*Case.First) : "-") + ".." +
                   (Case.Last ? std::to_string(*Case.Last) : "-") + " in blocks of " +
                   std::to_string(Case.BlockSize));
      TSourceOfBytes Source(Folder, Bytes, Kind);
      TTaken Taken;
      const std::uint64_t Got = dates::ForEachBlockInRange(
          Source.Reader(), TRecordChoice{Case.First, Case.Last, std::nullopt}, Collect(Taken),
          Case.BlockSize);
      EXPECT_EQ(Got, Case.Expected.size());
      EXPECT_EQ(Taken.Numbers, Case.Expected);
      EXPECT_EQ(Taken.Bytes, RecordsOf(Bytes, Case.Expected));
      EXPECT_LE(Taken.LargestBlock, Case.BlockSize);
      // The source stays open where the range ended, at its start when the range is empty; a
      // pipe finds a range past its end empty only at its end.
      const bool PastThePipe = Kind == TSourceKind::Pipe && Case.First > 10;
      const std::int32_t Next = !Case.Expected.empty() ? Case.Expected.back() + 1
                                : PastThePipe          ? 11
                                                       : 1;
      std::vector<THistoryRecord> One(1);
      const std::size_t Read = Source.Reader().Read(One);
      if (Next <= 10) {
        ASSERT_EQ(Read, 1u);
        EXPECT_EQ(TBytes(One[0].Image.begin(), One[0].Image.end()), RecordsOf(Bytes, {Next}));
      } else {
        EXPECT_EQ(Read, 0u);
      }
    }
  }
}

TEST_F(RecordSelectionTest, TakesTheRecordsOfADateRangeInFileOrderFromAnyBlocks) {
  const TBytes Bytes = StampedRecords(UnorderedStamps);
  const struct {
    TDateRange Range;
    std::vector<std::int32_t> Expected;
  } Cases[] = {
      {DaysFrom(0.0, 0.35), {1, 2, 4, 6}},
      {DaysFrom(-1.0, 0.0), {1, 8}},  // both ends included
      {DaysFrom(0.15, 1.6), {4, 6, 7, 9}},
      {TDateRange(), {1, 2, 3, 4, 6, 7, 8, 9}},  // every time a date may name, none not finite
      {DaysFrom(5.0, 6.0), {}},
      {DaysFrom(0.35, 0.25), {}},
  };
  for (const TSourceKind Kind : SourceKinds()) {
    for (const auto& Case : Cases) {
      for (const std::size_t BlockSize : {1u, 2u, 3u, 4u, 100u}) {
        SCOPED_TRACE(testsupport::SourceKindName(Kind) + ", " + dates::DateText(Case.Range.From) +
                     " to " + dates::DateText(Case.Range.To) + " in blocks of " +
                     std::to_string(BlockSize));
        // By the dates alone, and as a choice, whose dates leave out its numbers.
        for (const bool AsChoice : {false, true}) {
          TSourceOfBytes Source(Folder, Bytes, Kind);
          TTaken Taken;
          const std::uint64_t Got =
              AsChoice
                  ? dates::ForEachBlockInRange(Source.Reader(), TRecordChoice{2, 3, Case.Range},
                                               Collect(Taken), BlockSize)
                  : dates::ForEachBlockInDates(Source.Reader(), Case.Range, Collect(Taken),
                                               BlockSize);
          EXPECT_EQ(Got, Case.Expected.size());
          EXPECT_EQ(Taken.Numbers, Case.Expected);
          EXPECT_EQ(Taken.Bytes, RecordsOf(Bytes, Case.Expected));
          EXPECT_LE(Taken.LargestBlock, BlockSize);
          // The whole source is read, as a later record may lie in the range.
          std::vector<THistoryRecord> One(1);
          EXPECT_EQ(Source.Reader().Read(One), 0u);
        }
      }
    }
  }
}

TEST_F(RecordSelectionTest, NarrowsAStoreToTheRecordsOfAChoice) {
  const std::vector<double> Ordered = {March1st, March1st + 0.1, March1st + 0.2, March1st + 0.3};
  const struct {
    const char* What;
    std::vector<double> Stamps;
    TRecordChoice Choice;
    std::pair<std::int32_t, std::int32_t> Expected;
    // The records the store holds afterwards, by their number in the file.
    std::vector<std::int32_t> Left;
  } Cases[] = {
      {"numbers as given", UnorderedStamps, {3, 7, std::nullopt}, {3, 7}, Count(1, 9)},
      {"no numbers", UnorderedStamps, {}, {1, 9}, Count(1, 9)},
      {"numbers past the end, not cut",
       UnorderedStamps,
       {5, 50, std::nullopt},
       {5, 50},
       Count(1, 9)},
      {"dates of one run",
       UnorderedStamps,
       {std::nullopt, std::nullopt, DaysFrom(0.05, 0.15)},
       {2, 2},
       Count(1, 9)},
      {"dates of one run in a store in time order",
       Ordered,
       {std::nullopt, std::nullopt, DaysFrom(0.05, 0.25)},
       {2, 3},
       Count(1, 4)},
      {"dates of several runs",
       UnorderedStamps,
       {std::nullopt, std::nullopt, DaysFrom(-2, 0.15)},
       {1, 3},
       {1, 2, 8}},
      {"dates of several runs to the last record",
       UnorderedStamps,
       {std::nullopt, std::nullopt, DaysFrom(0.25, 0.5)},
       {1, 2},
       {6, 9}},
      {"dates of no record",
       UnorderedStamps,
       {std::nullopt, std::nullopt, DaysFrom(5, 6)},
       {1, 0},
       Count(1, 9)},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TBytes Bytes = StampedRecords(Case.Stamps);
    const std::string Name = Folder / "records.dat";
    testsupport::WriteBytes(Name, Bytes);
    history::TRecordStore Store;
    Store.LoadFromFile(Name);
    EXPECT_EQ(dates::NarrowToChoice(Store, Case.Choice), Case.Expected);
    EXPECT_EQ(testsupport::RecordBytes(
                  std::vector<THistoryRecord>(Store.Records().begin(), Store.Records().end())),
              RecordsOf(Bytes, Case.Left));
  }
}

}  // namespace
