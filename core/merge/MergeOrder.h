// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The order the merges share, internal to the room: a finite time stamp's key, the millisecond
// test of neighbours in that order, and the count of records off a longest ordered run.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <span>

#include "calendar/Clock.h"
#include "history/HistoryRecord.h"
#include "weather/FloatBits.h"

namespace merge {

inline std::uint64_t StampBits(const history::THistoryRecord& Record) {
  std::uint64_t Bits = 0;
  for (std::size_t Index = 8; Index-- > 0;) {
    Bits = (Bits << 8) | Record.Image[history::THistoryRecord::OffsetTimestamp + Index];
  }
  return Bits;
}

inline bool StampIsFinite(std::uint64_t Bits) {
  return weather::IsFinite(std::bit_cast<double>(Bits));
}

// An unsigned number that orders as the finite time stamp of Bits does, with no floating-point
// comparison: a negative zero is the zero it equals.
inline std::uint64_t OrderKey(std::uint64_t Bits) {
  return weather::DoubleOrderKey(Bits == weather::DoubleSignBit ? 0 : Bits);
}

inline double StampOfKey(std::uint64_t Key) {
  return std::bit_cast<double>(weather::DoubleOfOrderKey(Key));
}

// Time stamps this far from the epoch have no millisecond count: each is a millisecond of its
// own, told by its exact value.
inline bool Uncounted(std::uint64_t Key) {
  const std::uint64_t LeastUncountedMagnitude =
      std::bit_cast<std::uint64_t>(calendar::TimedDaysLimit);
  return (std::bit_cast<std::uint64_t>(StampOfKey(Key)) & ~weather::DoubleSignBit) >=
         LeastUncountedMagnitude;
}

// The millisecond count of the key asked for last, kept: neighbours in time order share keys.
class TMillisecondCache {
 public:
  std::int64_t Of(std::uint64_t Key) {
    if (!FValid || Key != FKey) {
      FKey = Key;
      FMilliseconds = calendar::TimestampToMilliseconds(StampOfKey(Key));
      FValid = true;
    }
    return FMilliseconds;
  }

 private:
  bool FValid = false;
  std::uint64_t FKey = 0;
  std::int64_t FMilliseconds = 0;
};

// Whether the keys, neighbours in time order, fall in one millisecond.
inline bool SameMillisecond(std::uint64_t Left, std::uint64_t Right, TMillisecondCache& Cache) {
  if (Left == Right) return true;
  if (Uncounted(Left) || Uncounted(Right)) return false;
  return Cache.Of(Left) == Cache.Of(Right);
}

// The length of a longest non-decreasing subsequence of keys given one at a time, in
// O(log n) each: the least last key of a run of each length, in a container that grows only
// at its end (a std::deque, so that no growth copies it whole, or a std::vector).
template <typename TTails>
void AddToLongestRun(TTails& Tails, std::uint64_t Key) {
  if (Tails.empty() || Tails.back() <= Key) {
    Tails.push_back(Key);
  } else {
    *std::upper_bound(Tails.begin(), Tails.end(), Key) = Key;
  }
}

}  // namespace merge
