// SPDX-License-Identifier: GPL-3.0-or-later
#include "datacheck/MedianPass.h"

#include <span>
#include <utility>
#include <vector>

namespace datacheck {

namespace {

// The records Choice names of Source, first to FirstPass, then, after Begin, to Take: a regular
// file read twice, a source without a length held in memory.
std::uint64_t ForEachBlockAfterAFirstPass(history::THistoryReader& Source,
                                          const dates::TRecordChoice& Choice,
                                          const dates::TBlockTake& FirstPass,
                                          const std::function<void()>& Begin,
                                          const dates::TBlockTake& Take, std::size_t BlockSize) {
  std::uint64_t Count = 0;
  // A source that can tell its record count is read twice with a rewind between. Any other is read
  // once, and its blocks are kept so that they can be handed on twice.
  if (Source.RecordCount()) {
    dates::ForEachBlockInRange(Source, Choice, FirstPass, BlockSize);
    // Begin stands between the two passes: FirstPass has had all chosen records by then, and Take
    // has had none.
    Begin();
    Source.Rewind();
    // Only the second pass sets Count, so a record read twice is counted once.
    Count = dates::ForEachBlockInRange(Source, Choice, Take, BlockSize);
  } else {
    struct THeldBlock {
      std::vector<history::THistoryRecord> Records;
      std::int32_t Number, Position;
    };
    std::vector<THeldBlock> Held;
    Count = dates::ForEachBlockInRange(
        Source, Choice,
        [&](std::span<const history::THistoryRecord> Records, std::int32_t Number,
            std::int32_t Position) {
          // The records are copied, as they are needed again after this callback has returned.
          Held.push_back({{Records.begin(), Records.end()}, Number, Position});
        },
        BlockSize);
    // Blocks are handed on in the order and with the numbers they were read with, so FirstPass and
    // Take see the same calls as in the other branch.
    for (const THeldBlock& Block : Held) FirstPass(Block.Records, Block.Number, Block.Position);
    Begin();
    for (const THeldBlock& Block : Held) Take(Block.Records, Block.Number, Block.Position);
  }
  Source.Close();
  return Count;
}

}  // namespace

std::uint64_t ForEachBlockAfterTheMedian(history::THistoryReader& Source,
                                         const dates::TRecordChoice& Choice,
                                         const TCheckLimits& Limits, double Now, bool WithMedian,
                                         const std::function<void(double MedianDays)>& Begin,
                                         const dates::TBlockTake& Take, std::size_t BlockSize) {
  if (!WithMedian) {
    Begin(0);
    const std::uint64_t Count = dates::ForEachBlockInRange(Source, Choice, Take, BlockSize);
    Source.Close();
    return Count;
  }
  TIntervalMedian Intervals(Limits, Now);
  return ForEachBlockAfterAFirstPass(
      Source, Choice,
      [&](std::span<const history::THistoryRecord> Records, std::int32_t, std::int32_t) {
        Intervals.Add(Records);
      },
      [&] { Begin(Intervals.Days()); }, Take, BlockSize);
}

std::uint64_t ForEachBlockAfterTheTimeOrder(history::THistoryReader& Source,
                                            const dates::TRecordChoice& Choice,
                                            const TCheckLimits& Limits, double Now, bool WithOrder,
                                            const std::function<void(TTimeVerdict Order)>& Begin,
                                            const dates::TBlockTake& Take, std::size_t BlockSize) {
  if (!WithOrder) {
    // An order without stamps gives a verdict without entries, so its FindingOf finds nothing for
    // any record.
    Begin(TTimeOrder(Limits, Now).Judge());
    const std::uint64_t Count = dates::ForEachBlockInRange(Source, Choice, Take, BlockSize);
    Source.Close();
    return Count;
  }
  // Judge empties the kept stamps, so it is called once, in Begin, and their memory is not held
  // while Take runs.
  TTimeOrder Order(Limits, Now);
  return ForEachBlockAfterAFirstPass(
      Source, Choice,
      [&](std::span<const history::THistoryRecord> Records, std::int32_t Number, std::int32_t) {
        // Number lets Add see where the choice skips records. After blocks of records 1 to 100 and
        // 201 to 300, the stamp at index 150 is still told as record 251.
        Order.Add(Records, Number);
      },
      [&] { Begin(Order.Judge()); }, Take, BlockSize);
}

}  // namespace datacheck
