// SPDX-License-Identifier: GPL-3.0-or-later
#include "dates/RecordSelection.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace dates {

// Picks the chosen records out of a history, either streamed from a reader in blocks or by
// narrowing a store to one range. A choice by dates is tested record by record up to the source's
// end, while one by numbers skips to its first record and stops after its last. Both streams
// refill one buffer, so a span passed to Take holds only during that call.
std::uint64_t ForEachBlockInDates(history::THistoryReader& Source, const TDateRange& Range,
                                  const TBlockTake& Take, std::size_t BlockSize) {
  std::vector<history::THistoryRecord> Block(BlockSize);
  std::uint64_t Number = 1;
  std::uint64_t Taken = 0;
  for (;;) {
    const std::size_t Got = Source.Read(std::span(Block.data(), Block.size()));
    if (Got == 0) break;
    const std::span<const history::THistoryRecord> Records(Block.data(), Got);
    // A run that crosses a block boundary arrives in pieces: with blocks of 4 and records 3 to 6
    // in range, Take gets 3 and 4 at position 1, then 5 and 6 at position 3.
    ForEachRunInRange(Records, Range, [&](std::size_t First, std::size_t RunCount) {
      Take(Records.subspan(First, RunCount), static_cast<std::int32_t>(Number + First),
           static_cast<std::int32_t>(Taken + 1));
      Taken += RunCount;
    });
    Number += Got;
  }
  return Taken;
}

std::uint64_t ForEachBlockInRange(history::THistoryReader& Source, const TRecordChoice& Choice,
                                  const TBlockTake& Take, std::size_t BlockSize) {
  if (Choice.Dates) return ForEachBlockInDates(Source, *Choice.Dates, Take, BlockSize);
  const std::optional<std::int32_t>& First = Choice.First;
  const std::optional<std::int32_t>& Last = Choice.Last;
  const std::int32_t Count = Source.RecordCount() ? static_cast<std::int32_t>(*Source.RecordCount())
                                                  : std::numeric_limits<std::int32_t>::max();
  const history::TEffectiveRange Range =
      history::EffectiveRange(First.value_or(1), Last.value_or(Count), Count);
  // 64 bits, since First 1 with the largest 32-bit count ends at 2147483648.
  const std::int64_t End = std::int64_t{Range.First} + Range.Count;
  if (Range.Count > 0) Source.Skip(static_cast<std::uint64_t>(Range.First - 1));
  std::vector<history::THistoryRecord> Block(BlockSize);
  std::int64_t Number = Range.First;
  while (Number < End) {
    const std::size_t Wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(End - Number, static_cast<std::int64_t>(BlockSize)));
    const std::size_t Got = Source.Read(std::span(Block.data(), Wanted));
    // A source that ends early cuts the range, and the result counts only what was delivered.
    if (Got == 0) break;
    Take(std::span<const history::THistoryRecord>(Block.data(), Got),
         static_cast<std::int32_t>(Number), static_cast<std::int32_t>(Number - Range.First + 1));
    Number += static_cast<std::int64_t>(Got);
  }
  return static_cast<std::uint64_t>(Number - Range.First);
}

std::pair<std::int32_t, std::int32_t> NarrowToChoice(history::TRecordStore& Store,
                                                     const TRecordChoice& Choice) {
  if (!Choice.Dates) return {Choice.First.value_or(1), Choice.Last.value_or(Store.RecordCount())};
  const std::vector<TRecordRun> Runs = FindRecordsInRange(Store, *Choice.Dates);
  if (Runs.empty()) return {1, 0};
  if (Runs.size() > 1) {
    std::vector<std::int32_t> Outside;
    // Collects the gaps around the runs: runs 2-3 and 6 of 7 records give 1, 4, 5 and 7.
    std::int32_t Next = 1;
    for (const TRecordRun& Run : Runs) {
      for (; Next < Run.First; ++Next) Outside.push_back(Next);
      Next = Run.First + Run.Count;
    }
    for (; Next <= Store.RecordCount(); ++Next) Outside.push_back(Next);
    // Deleted in one call, as the numbers collected are those from before any deletion.
    Store.DeleteRecords(Outside);
    return {1, Store.RecordCount()};
  }
  return {Runs[0].First, Runs[0].First + Runs[0].Count - 1};
}

}  // namespace dates
