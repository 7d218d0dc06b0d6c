#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "history/HistoryRecord.h"

namespace merge {

// Which record of a millisecond stays when several records of different bytes fall in it: the
// first input's (the least input, then the least file position) or the last input's (the
// greatest).
enum class TKeep { First, Last };

struct TInputSummary {
  std::uint64_t RecordsRead = 0;
  // Records that had to move: those off a longest non-decreasing run of the finite time stamps
  // in file order, and those with a time stamp that is not finite followed by a finite one.
  std::uint64_t OutOfOrder = 0;
};

struct TMergeSummary {
  std::vector<TInputSummary> Inputs;  // one per input, in input order
  std::uint64_t ExactDuplicates = 0;  // records dropped as a byte-for-byte copy of a kept one
  // Records dropped because a record of different bytes in the same millisecond was kept.
  std::uint64_t ConflictsResolved = 0;
  std::uint64_t OutOfOrder = 0;  // the inputs' OutOfOrder, added up
  std::uint64_t NotFinite = 0;   // records kept at the end for a time stamp that is not finite
  std::uint64_t Written = 0;     // the records of the merge
};

struct TMergeResult {
  // The kept records, pointing into the inputs, in the order they are to be written.
  std::vector<const history::THistoryRecord*> Order;
  TMergeSummary Summary;
};

using TMergeInput = std::span<const history::THistoryRecord>;

// The merge of Inputs into one history in time order. The records are ordered by time stamp,
// records of equal time stamps in input order and then file order. A record whose 56 bytes
// repeat an earlier one's is kept once. Records of different bytes whose time stamps give the
// same millisecond (calendar::TimestampToMilliseconds; a time stamp of 4e9 days or more in
// magnitude is a millisecond of its own) are one record: the one Keep picks, standing where the
// millisecond stands. Records whose time stamp is not finite follow all others in input and
// file order, each byte image once. The inputs must outlive the result. Throws std::bad_alloc
// and, for an input of 2^32 records or more, std::length_error; raises no floating-point flag
// but inexact.
TMergeResult MergeRecords(std::span<const TMergeInput> Inputs, TKeep Keep);

}  // namespace merge
