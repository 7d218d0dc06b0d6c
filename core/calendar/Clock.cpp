// SPDX-License-Identifier: GPL-3.0-or-later
#include "calendar/Clock.h"

#include <cmath>

#include "weather/FloatBits.h"  // also the x87 long double the count is formed in
#include "weather/MathErrors.h"

namespace calendar {

std::int64_t TimestampToMilliseconds(double Timestamp) {
  // On the bits: std::isfinite would raise the invalid flag for a signalling not-a-number.
  if (!weather::IsFinite(Timestamp)) throw weather::EInvalidOp();
  // Every finite double times 86,400,000 stays far inside the extended range, so only the
  // bound of the day count can fail: a count of 2^32 days or more in magnitude does not fit
  // the 32-bit day number the conversion makes, and raises its invalid operation. rint keeps
  // ties to even (the default rounding mode).
  const long double Count =
      std::rint(static_cast<long double>(Timestamp) * static_cast<long double>(MillisecondsPerDay));
  constexpr long double Bound =
      static_cast<long double>(CountedDaysLimit) * MillisecondsPerDay;  // exact
  if (!(Count > -Bound && Count < Bound)) throw weather::EInvalidOp();
  return static_cast<std::int64_t>(Count);
}

std::optional<TMilliseconds> TimestampTime(double Timestamp) noexcept {
  if (!weather::IsFinite(Timestamp) || Timestamp >= TimedDaysLimit ||
      Timestamp <= -TimedDaysLimit) {
    return std::nullopt;
  }
  return TimestampToMilliseconds(Timestamp);
}

}  // namespace calendar
