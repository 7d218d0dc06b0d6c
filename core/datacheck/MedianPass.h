// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "datacheck/DataCheck.h"
#include "dates/RecordSelection.h"
#include "history/HistoryReader.h"

namespace datacheck {

// The records Choice names of Source, as dates::ForEachBlockInRange hands them over, to Take,
// after Begin with the median interval of those records in days (see TIntervalMedian, under
// Limits at Now) when WithMedian is set, with 0 otherwise. The median is taken in a first pass:
// a regular file is then read twice, from the length taken when it was opened, and a source
// without a length is read once and its records held in memory, 56 bytes a record. Returns the
// number of records taken, Source closed. Throws what the reading, Begin and Take throw, and
// std::bad_alloc; Source is then left open, and Take may have had some of the records.
std::uint64_t ForEachBlockAfterTheMedian(history::THistoryReader& Source,
                                         const dates::TRecordChoice& Choice,
                                         const TCheckLimits& Limits, double Now, bool WithMedian,
                                         const std::function<void(double MedianDays)>& Begin,
                                         const dates::TBlockTake& Take,
                                         std::size_t BlockSize = dates::BlockRecords);

// As ForEachBlockAfterTheMedian, Begin taking the time rule's judgement of the order of the
// chosen records (TTimeOrder), made in the first pass when WithOrder is set (the time rule
// counts); otherwise the records are read once and the judgement is that of no records (with
// the gap limit of a median of 0). The
// first pass keeps 8 bytes a record until Begin. Throws as ForEachBlockAfterTheMedian.
std::uint64_t ForEachBlockAfterTheTimeOrder(history::THistoryReader& Source,
                                            const dates::TRecordChoice& Choice,
                                            const TCheckLimits& Limits, double Now, bool WithOrder,
                                            const std::function<void(TTimeVerdict Order)>& Begin,
                                            const dates::TBlockTake& Take,
                                            std::size_t BlockSize = dates::BlockRecords);

}  // namespace datacheck
