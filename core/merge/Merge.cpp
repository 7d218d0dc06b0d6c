// SPDX-License-Identifier: GPL-3.0-or-later
#include "merge/Merge.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "merge/MergeOrder.h"
#include "weather/FloatBits.h"

namespace merge {

namespace {

using history::THistoryRecord;

// A record with a finite time stamp, 16 bytes, so that ordering a million of them moves little:
// the time stamp's bits as an unsigned number of the same order, and where the record is (the
// input in the upper 32 bits, the file position in the lower).
struct TEntry {
  std::uint64_t Key;
  std::uint64_t Place;
};

// Time stamp, then input, then file position: the stable order by time stamp.
bool Before(const TEntry& Left, const TEntry& Right) {
  return Left.Key < Right.Key || (Left.Key == Right.Key && Left.Place < Right.Place);
}

// The length of a longest non-decreasing subsequence of the keys, in O(n log n).
std::size_t LongestNonDecreasing(std::span<const TEntry> Entries) {
  std::vector<std::uint64_t> Tails;
  for (const TEntry& Entry : Entries) AddToLongestRun(Tails, Entry.Key);
  return Tails.size();
}

// Merges the sorted runs that Starts bounds (run k is [Starts[k], Starts[k + 1])) pairwise,
// level by level: O(n log k). Runs already in order after each other cost nothing.
void MergeRuns(std::vector<TEntry>& Entries, std::vector<std::size_t> Starts) {
  while (Starts.size() > 2) {
    std::vector<std::size_t> Next;
    std::size_t Run = 0;
    for (; Run + 2 < Starts.size(); Run += 2) {
      const auto First = Entries.begin() + static_cast<std::ptrdiff_t>(Starts[Run]);
      const auto Middle = Entries.begin() + static_cast<std::ptrdiff_t>(Starts[Run + 1]);
      const auto Last = Entries.begin() + static_cast<std::ptrdiff_t>(Starts[Run + 2]);
      if (First != Middle && Middle != Last && Before(*Middle, *(Middle - 1))) {
        std::inplace_merge(First, Middle, Last, Before);
      }
      Next.push_back(Starts[Run]);
    }
    for (; Run < Starts.size(); ++Run) Next.push_back(Starts[Run]);
    Starts = std::move(Next);
  }
}

bool ImageBefore(const THistoryRecord* Left, const THistoryRecord* Right) {
  return std::memcmp(Left->Image.data(), Right->Image.data(), THistoryRecord::Size) < 0;
}

// The number of different byte images among Records; reorders them. O(n log n) for a large
// group of one millisecond, and one pass when all are alike.
std::size_t DistinctImages(std::vector<const THistoryRecord*>& Records) {
  const THistoryRecord* const First = Records.front();
  if (std::all_of(Records.begin(), Records.end(),
                  [First](const THistoryRecord* Record) { return *Record == *First; })) {
    return 1;
  }
  std::sort(Records.begin(), Records.end(), ImageBefore);
  std::size_t Count = 1;
  for (std::size_t Index = 1; Index < Records.size(); ++Index) {
    if (!(*Records[Index] == *Records[Index - 1])) ++Count;
  }
  return Count;
}

}  // namespace

TMergeResult MergeRecords(std::span<const TMergeInput> Inputs, TKeep Keep) {
  TMergeResult Result;
  TMergeSummary& Summary = Result.Summary;
  Summary.Inputs.resize(Inputs.size());
  std::size_t Total = 0;
  for (const TMergeInput& Input : Inputs) {
    if (Input.size() > std::numeric_limits<std::uint32_t>::max()) {
      throw std::length_error("an input of the merge holds 2^32 records or more");
    }
    Total += Input.size();
  }

  std::vector<TEntry> Entries;
  Entries.reserve(Total);
  std::vector<const THistoryRecord*> NotFinite;
  std::vector<std::size_t> Starts;
  for (std::size_t InputIndex = 0; InputIndex < Inputs.size(); ++InputIndex) {
    const TMergeInput& Input = Inputs[InputIndex];
    TInputSummary& Counts = Summary.Inputs[InputIndex];
    Counts.RecordsRead = Input.size();
    const std::size_t Start = Entries.size();
    Starts.push_back(Start);
    bool Sorted = true;
    std::uint64_t Previous = 0;
    std::uint64_t NotFiniteSeen = 0;
    std::uint64_t NotFiniteFollowed = 0;  // those a finite one came after
    for (std::size_t Index = 0; Index < Input.size(); ++Index) {
      const std::uint64_t Bits = StampBits(Input[Index]);
      if (!weather::IsFinite(std::bit_cast<double>(Bits))) {
        NotFinite.push_back(&Input[Index]);
        ++NotFiniteSeen;
        continue;
      }
      const std::uint64_t Key = OrderKey(Bits);
      if (Key < Previous) Sorted = false;
      Previous = Key;
      Entries.push_back({Key, (std::uint64_t{InputIndex} << 32) | Index});
      NotFiniteFollowed = NotFiniteSeen;
    }
    Counts.OutOfOrder = NotFiniteFollowed;
    if (!Sorted) {
      const std::span<TEntry> Run(Entries.begin() + static_cast<std::ptrdiff_t>(Start),
                                  Entries.end());
      Counts.OutOfOrder += Run.size() - LongestNonDecreasing(Run);
      std::sort(Run.begin(), Run.end(), Before);
    }
    Summary.OutOfOrder += Counts.OutOfOrder;
  }
  Starts.push_back(Entries.size());
  MergeRuns(Entries, std::move(Starts));

  const auto RecordAt = [&](std::uint64_t Place) {
    return &Inputs[Place >> 32][Place & std::numeric_limits<std::uint32_t>::max()];
  };
  TMillisecondCache Milliseconds;

  Result.Order.reserve(Entries.size() + NotFinite.size());
  std::vector<const THistoryRecord*> Group;
  for (std::size_t First = 0; First < Entries.size();) {
    std::size_t End = First + 1;
    while (End < Entries.size() &&
           SameMillisecond(Entries[End - 1].Key, Entries[End].Key, Milliseconds)) {
      ++End;
    }
    if (End - First == 1) {
      Result.Order.push_back(RecordAt(Entries[First].Place));
    } else {
      const auto [Least, Greatest] = std::minmax_element(
          Entries.begin() + static_cast<std::ptrdiff_t>(First),
          Entries.begin() + static_cast<std::ptrdiff_t>(End),
          [](const TEntry& Left, const TEntry& Right) { return Left.Place < Right.Place; });
      Group.clear();
      for (std::size_t Index = First; Index < End; ++Index) {
        Group.push_back(RecordAt(Entries[Index].Place));
      }
      const std::size_t Distinct = DistinctImages(Group);
      Summary.ExactDuplicates += End - First - Distinct;
      Summary.ConflictsResolved += Distinct - 1;
      Result.Order.push_back(RecordAt((Keep == TKeep::First ? Least : Greatest)->Place));
    }
    First = End;
  }

  // The records without a place in time, in input order, each image once: sorted by image (and
  // by their order among equal ones) to find the copies, then written in input order.
  std::vector<bool> Copy(NotFinite.size(), false);
  if (NotFinite.size() > 1) {
    std::vector<std::size_t> ByImage(NotFinite.size());
    for (std::size_t Index = 0; Index < ByImage.size(); ++Index) ByImage[Index] = Index;
    std::stable_sort(ByImage.begin(), ByImage.end(), [&](std::size_t Left, std::size_t Right) {
      return ImageBefore(NotFinite[Left], NotFinite[Right]);
    });
    for (std::size_t Index = 1; Index < ByImage.size(); ++Index) {
      if (*NotFinite[ByImage[Index]] == *NotFinite[ByImage[Index - 1]]) {
        Copy[ByImage[Index]] = true;
      }
    }
  }
  for (std::size_t Index = 0; Index < NotFinite.size(); ++Index) {
    if (Copy[Index]) {
      ++Summary.ExactDuplicates;
    } else {
      Result.Order.push_back(NotFinite[Index]);
      ++Summary.NotFinite;
    }
  }
  Summary.Written = Result.Order.size();
  return Result;
}

}  // namespace merge
