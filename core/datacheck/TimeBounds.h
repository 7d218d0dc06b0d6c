// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <limits>

#include "datacheck/DataCheck.h"
#include "weather/FloatBits.h"

// The bounds of a plausible time stamp, for the check's rules and the judgement of the order of
// time stamps alike.
namespace datacheck {

// A long double made a double without an overflow: beyond the doubles it is an infinity.
inline double Bounded(long double Value) {
  constexpr long double Largest = std::numeric_limits<double>::max();
  if (Value > Largest) return std::numeric_limits<double>::infinity();
  if (Value < -Largest) return -std::numeric_limits<double>::infinity();
  return static_cast<double>(Value);
}

// Finite and within Earliest to Latest; classified on the bits first, so that no pattern raises
// a fault flag.
inline bool IsPlausibleTime(double Timestamp, double Earliest, double Latest) {
  return weather::IsFinite(Timestamp) && Timestamp >= Earliest && Timestamp <= Latest;
}

// The latest plausible time stamp of a check at Now.
inline double LatestTime(const TCheckLimits& Limits, double Now) {
  return Bounded(static_cast<long double>(Now) + Limits.AheadDays);
}

}  // namespace datacheck
