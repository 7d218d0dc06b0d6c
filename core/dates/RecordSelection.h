// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "dates/DateRange.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecord.h"
#include "history/RecordStore.h"

namespace dates {

// The records a user chooses: a range of record numbers, each end optional, or the records of
// a date range.
struct TRecordChoice {
  std::optional<std::int32_t> First;
  std::optional<std::int32_t> Last;
  // When set, the records whose time stamps lie in it; First and Last do not count then.
  std::optional<TDateRange> Dates;
};

// Records read a block at a time: a few megabytes whatever the file's size.
inline constexpr std::size_t BlockRecords = 131'072;

// Takes a block of records: the records, the record number of the first one, and that record's
// position among those taken (from 1).
using TBlockTake = std::function<void(std::span<const history::THistoryRecord> Records,
                                      std::int32_t Number, std::int32_t Position)>;

// Calls Take with the records of Source whose time stamps lie in Range, in file order: each run
// of consecutive ones of a block of BlockSize records (at least 1). The whole source is read, as
// a file need not be in time order. Returns the number of records taken. Throws what Source's
// reading throws (history::EInOutError) and what Take throws, and std::bad_alloc; Source stays
// open, after the last record read.
std::uint64_t ForEachBlockInDates(history::THistoryReader& Source, const TDateRange& Range,
                                  const TBlockTake& Take, std::size_t BlockSize = BlockRecords);

// Calls Take with the records Choice names of Source, a block of at most BlockSize records (at
// least 1) at a time: those of its dates as ForEachBlockInDates takes them, otherwise those of
// the effective range of (First, Last), the first record 1 and the last the last one when not
// given. The reading of a range of numbers stops after the range. A source without a length
// counts as long as a range may be: its end cuts the range as a record count would. Returns the
// number of records taken. Throws as ForEachBlockInDates; Source stays open.
std::uint64_t ForEachBlockInRange(history::THistoryReader& Source, const TRecordChoice& Choice,
                                  const TBlockTake& Take, std::size_t BlockSize = BlockRecords);

// The record range, first and last number, of Choice in Store: First and Last as given (1 and
// the record count when not). The records of a date range lie in one range when the store is
// in time order; otherwise those outside it leave the store, which then holds the range, from 1.
// No record of the dates gives (1, 0). Throws std::bad_alloc, the store then as it was.
std::pair<std::int32_t, std::int32_t> NarrowToChoice(history::TRecordStore& Store,
                                                     const TRecordChoice& Choice);

}  // namespace dates
