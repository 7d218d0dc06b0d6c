// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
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

// One history file of a merge of files: a file by name, or the standard input.
struct TMergeSource {
  std::string FileName;  // ignored for the standard input
  bool StandardInput = false;
};

// How much the merge of files holds at a time; the defaults keep it to a few tens of megabytes
// whatever the files' lengths. Each at least 1.
struct TMergeLimits {
  std::size_t BlockRecords = 16'384;  // records read from a file at a time, per file
  // Records of the smaller inputs held in memory, all together; a larger input is read again
  // from its file (in time order) or sorted in runs into the scratch file (not in time order).
  std::size_t MemoryRecords = 65'536;
  std::size_t RunRecords = 65'536;  // records of an input out of time order sorted at a time
  std::size_t MergeWays = 128;      // ordered streams merged at once
};

// The merged records, a block at a time, in the order they are to be written.
using TMergeWrite = std::function<void(std::span<const history::THistoryRecord>)>;

// Called with a source's index just before the source is opened.
using TMergeOpen = std::function<void(std::size_t)>;

// Throws away what the merge has written so far, so that it may begin again.
using TMergeRestart = std::function<void()>;

// MergeRecords of the sources, read a block at a time: the same records in the same order and
// the same summary, in memory bounded by Limits. With Restart, regular files (no more than
// MergeWays of them) are first merged as they are read, in the hope that each is in time order
// (the usual case); at the first record out of order the merge begins again as without it,
// Restart called first when Write has been given anything. Then, or without Restart, each
// source is read once to count its records and learn whether it is in time order (the sources
// in their order, OnOpen called before each), then, unless it was small enough to keep, again:
// a file in time order streamed, one out of order or a source without a length (a pipe) copied
// or sorted in runs into a scratch file. The scratch file is made, when first needed, in
// ScratchFolder (or, when that is empty or the file cannot be made there, in the system's
// temporary folder), watched by the signal handlers like a save's temporary file, and removed
// on every way out. A regular file is opened again by name for its second reading; it must
// still hold the records counted. Held beyond Limits: up to 8 bytes per finite record of an input
// out of time order (for its count of records moved), the records of one millisecond and the
// records whose time stamp is not finite, each byte image once. Throws what the files throw
// (history::EInOutError), std::bad_alloc and what Write, OnOpen and Restart throw; what Write
// was given stays given unless Restart was called after it.
TMergeSummary MergeFiles(std::span<const TMergeSource> Sources, TKeep Keep,
                         const std::string& ScratchFolder, const TMergeWrite& Write,
                         const TMergeOpen& OnOpen = {}, const TMergeLimits& Limits = {},
                         const TMergeRestart& Restart = {});

}  // namespace merge
