#include "datacheck/MedianPass.h"

#include <span>
#include <vector>

namespace datacheck {

std::uint64_t ForEachBlockAfterTheMedian(history::THistoryReader& Source,
                                         const dates::TRecordChoice& Choice,
                                         const TCheckLimits& Limits, double Now, bool WithMedian,
                                         const std::function<void(double MedianDays)>& Begin,
                                         const dates::TBlockTake& Take, std::size_t BlockSize) {
  std::uint64_t Count = 0;
  if (!WithMedian) {
    Begin(0);
    Count = dates::ForEachBlockInRange(Source, Choice, Take, BlockSize);
  } else if (Source.RecordCount()) {
    TIntervalMedian Intervals(Limits, Now);
    dates::ForEachBlockInRange(
        Source, Choice,
        [&](std::span<const history::THistoryRecord> Records, std::int32_t, std::int32_t) {
          Intervals.Add(Records);
        },
        BlockSize);
    Begin(Intervals.Days());
    Source.Rewind();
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
          Held.push_back({{Records.begin(), Records.end()}, Number, Position});
        },
        BlockSize);
    TIntervalMedian Intervals(Limits, Now);
    for (const THeldBlock& Block : Held) Intervals.Add(Block.Records);
    Begin(Intervals.Days());
    for (const THeldBlock& Block : Held) Take(Block.Records, Block.Number, Block.Position);
  }
  Source.Close();
  return Count;
}

std::uint64_t ForEachBlockAfterTheGapLimit(history::THistoryReader& Source,
                                           const dates::TRecordChoice& Choice,
                                           const TCheckLimits& Limits, double Now, bool WithGaps,
                                           const std::function<void(double GapLimit)>& Begin,
                                           const dates::TBlockTake& Take, std::size_t BlockSize) {
  return ForEachBlockAfterTheMedian(
      Source, Choice, Limits, Now, WithGaps && GapLimitNeedsMedian(Limits),
      [&](double MedianDays) { Begin(GapLimitDays(Limits, MedianDays)); }, Take, BlockSize);
}

}  // namespace datacheck
