// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The system's time zones, for the times of an archive database: glibc's TZ and zone files; on
// Windows the C runtime's, which has the system's zone and UTC.

#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "calendar/Clock.h"

namespace cli {

// Whether Name is a time zone to use: a relative name of components of letters, digits, "_",
// "-" and "+" separated by single "/", naming a file under the zone folder (TZDIR, or
// /usr/share/zoneinfo) that begins with the zone-file magic "TZif". glibc takes any unknown
// name for UTC, and an unchecked name could lead outside the zone folder. On Windows "UTC" and
// "Etc/UTC" alone.
bool IsTimeZoneName(const std::string& Name);

// The offset from UTC in seconds, at the Unix second Second, of the zone in force (the one a
// TZoneClock put in force, else the system's). None where the system cannot tell.
std::optional<long> ZoneOffsetAt(std::int64_t Second);

// The local time of the zone in force at the Unix second Second, into Parts; false where the
// system cannot tell.
bool LocalTimeParts(std::int64_t Second, struct tm& Parts);

// A time zone put in force for this process (TZ) while the object lives; the previous TZ comes
// back when it goes. Not for use by several threads at once.
class TZoneClock {
 public:
  // Name must pass IsTimeZoneName; none is the system's zone (/etc/localtime).
  explicit TZoneClock(const std::optional<std::string>& Name);
  ~TZoneClock();
  TZoneClock(const TZoneClock&) = delete;
  TZoneClock& operator=(const TZoneClock&) = delete;

  // The Unix second of a wall-clock time in the zone, rounded to the nearest second: in an
  // hour repeated when the clocks go back the earlier instant; in an hour skipped when they go
  // forward the time moved on by the gap (both by the offset before the change). None where
  // the system has no such time. Assumes, as the zones do, that no offset changes twice within
  // two days; an hour without a change nearby costs two look-ups once.
  std::optional<std::int64_t> UnixSeconds(calendar::TMilliseconds WallTime);

 private:
  std::optional<std::string> FSavedZone;                          // the TZ before, if it was set
  std::int64_t FHour = std::numeric_limits<std::int64_t>::min();  // of the cached offset
  std::optional<long> FHourOffset;  // the offset of the whole hour, none near a change
};

}  // namespace cli
