// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

#include "calendar/Calendar.h"

// The station's clock: time stamps are days since 30 December 1899 00:00 as doubles, the
// fraction being the time of day, with no time zone; the texts, the date ranges and the exports
// take them as whole milliseconds.

namespace calendar {

// A time as the date-time texts show it: whole milliseconds since 30 December 1899 00:00, on
// the station's own clock (time stamps carry no time zone).
using TMilliseconds = std::int64_t;

inline constexpr std::int64_t SecondsPerDay = 86'400;
inline constexpr TMilliseconds MillisecondsPerDay = SecondsPerDay * 1000;

// Two bounds on the days of a time stamp, 2^32 and 4e9. A time stamp of 2^32 days or more in
// magnitude has no millisecond count (TimestampToMilliseconds), and so no date-time text: the
// conversion forms a 32-bit day number, whose overflow is its invalid operation.
inline constexpr std::int64_t CountedDaysLimit = std::int64_t{1} << 32;
// A time stamp of 4e9 days or more in magnitude has no time (TimestampTime): date ranges and the
// ISO export leave it aside, and a merge tells it by its bits. A round bound below
// CountedDaysLimit, since the count is rounded: a plain comparison of the double, or of its
// bits, tells it, and every time stamp inside it has a count. Still far beyond 9999.
inline constexpr double TimedDaysLimit = 4.0e9;
static_assert(TimedDaysLimit < static_cast<double>(CountedDaysLimit));

// The times a date may name: 1 January 1900 00:00 to 31 December 9999 23:59:59.999.
inline constexpr TMilliseconds EarliestDateTime = DayNumberOfDate(1900, 1, 1) * MillisecondsPerDay;
inline constexpr TMilliseconds LatestDateTime =
    DayNumberOfDate(10'000, 1, 1) * MillisecondsPerDay - 1;

// The whole number of milliseconds since 30 December 1899 00:00 that a time stamp (days since
// then, the fraction being the time of day) stands for: the time stamp times 86,400,000 in
// extended precision, rounded to the nearest count with a tie going to the even one (under the
// default rounding mode, which the program runs in). Throws weather::EInvalidOp ("Invalid
// floating point operation") for a time stamp that is not finite or whose count stands for
// CountedDaysLimit (2^32) days or more in magnitude. Raises no floating-point flag but inexact.
std::int64_t TimestampToMilliseconds(double Timestamp);

// The time Timestamp stands for, as its date-time text shows it (the count of
// TimestampToMilliseconds); none for a time stamp that is not finite or lies TimedDaysLimit
// days or more from day 0. Throws nothing and raises no floating-point flag but inexact.
std::optional<TMilliseconds> TimestampTime(double Timestamp) noexcept;

// A day number (days since 30 December 1899) and a time of day.
struct TDayAndTime {
  std::int64_t DayNumber = 0;
  unsigned MillisecondOfDay = 0;  // 0 to 86,399,999
};

// The day and time of day of Time on the line of times: the day is the last midnight at or
// before it, so that -1.25 days is day -2 at 18:00. Never fails.
constexpr TDayAndTime DayAndTimeOfTime(TMilliseconds Time) {
  const std::int64_t DayNumber = Time >= 0
                                     ? Time / MillisecondsPerDay
                                     : -((-Time + MillisecondsPerDay - 1) / MillisecondsPerDay);
  return {DayNumber, static_cast<unsigned>(Time - DayNumber * MillisecondsPerDay)};
}

// The day and time of day the date-time texts show for Count, a count of
// TimestampToMilliseconds: whatever the sign, the fraction of the time stamp is the time of day,
// so that -1.25 is day -1 at 06:00. Never fails.
constexpr TDayAndTime DayAndTimeOfCount(std::int64_t Count) {
  // The magnitude is taken unsigned, since -2^63 has no signed one.
  const std::uint64_t Magnitude =
      Count < 0 ? 0 - static_cast<std::uint64_t>(Count) : static_cast<std::uint64_t>(Count);
  const auto DayMagnitude = static_cast<std::int64_t>(Magnitude / MillisecondsPerDay);
  return {Count < 0 ? -DayMagnitude : DayMagnitude,
          static_cast<unsigned>(Magnitude % MillisecondsPerDay)};
}

}  // namespace calendar
