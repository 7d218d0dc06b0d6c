// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TimeZone.h"

#ifdef _WIN32
#include <stdlib.h>
#include <time.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace cli {

namespace {

constexpr std::int64_t SecondsPerHour = 3'600;
// 1 January 1970 as a day count from 30 December 1899.
constexpr std::int64_t UnixEpochDays = calendar::DayNumberOfDate(1970, 1, 1);

std::int64_t FloorDivide(std::int64_t Dividend, std::int64_t Divisor) {
  std::int64_t Quotient = Dividend / Divisor;
  if (Dividend % Divisor != 0 && (Dividend < 0) != (Divisor < 0)) --Quotient;
  return Quotient;
}

// The zone's offset from UTC in seconds at a Unix second.
std::optional<long> OffsetAt(std::int64_t Second) {
#ifdef _WIN32
  // The C runtime's local time has no offset of its own: the local time read as UTC, less the
  // instant.
  const auto Time = static_cast<__time64_t>(Second);
  struct tm Parts {};
  if (::_localtime64_s(&Parts, &Time) != 0) return std::nullopt;
  const __time64_t AsUtc = ::_mkgmtime64(&Parts);
  if (AsUtc == -1) return std::nullopt;
  return static_cast<long>(AsUtc - Time);
#else
  const auto Time = static_cast<time_t>(Second);
  struct tm Parts {};
  if (::localtime_r(&Time, &Parts) == nullptr) return std::nullopt;
  return Parts.tm_gmtoff;
#endif
}

#ifdef _WIN32
// The C runtime of Windows knows no zone files: of the named zones it has UTC alone, as TZ.
bool IsUtcName(const std::string& Name) { return Name == "UTC" || Name == "Etc/UTC"; }

void SetZone(const char* Value) {
  ::_putenv_s("TZ", Value);
  ::_tzset();
}
#endif

// The offset that turns the wall time WallMs (Unix milliseconds as if in UTC) into its instant,
// from the offsets a day before and a day after: each is right when the instant it gives has
// that offset itself. Both right (a repeated hour): the earlier instant; neither (a skipped
// hour): the offset before the change.
std::optional<long> OffsetNear(std::int64_t WallMs) {
  const std::int64_t Wall = FloorDivide(WallMs, 1000);
  const std::optional<long> Before = OffsetAt(Wall - calendar::SecondsPerDay);
  const std::optional<long> After = OffsetAt(Wall + calendar::SecondsPerDay);
  if (!Before || !After) return std::nullopt;
  const auto Fits = [&](long Offset) {
    return OffsetAt(FloorDivide(WallMs - Offset * std::int64_t{1000}, 1000)) == Offset;
  };
  const bool BeforeFits = Fits(*Before);
  const bool AfterFits = *After == *Before ? BeforeFits : Fits(*After);
  if (BeforeFits && AfterFits) return std::max(*Before, *After);
  if (AfterFits) return After;
  return Before;
}

#ifndef _WIN32
bool IsNameCharacter(char Character) {
  return (Character >= 'A' && Character <= 'Z') || (Character >= 'a' && Character <= 'z') ||
         (Character >= '0' && Character <= '9') || Character == '_' || Character == '-' ||
         Character == '+';
}
#endif

}  // namespace

#ifdef _WIN32
bool IsTimeZoneName(const std::string& Name) { return IsUtcName(Name); }

TZoneClock::TZoneClock(const std::optional<std::string>& Name) {
  if (const char* Zone = std::getenv("TZ")) FSavedZone = Zone;
  // An empty TZ removes it: the system's zone.
  SetZone(Name ? "UTC0" : "");
}

TZoneClock::~TZoneClock() { SetZone(FSavedZone ? FSavedZone->c_str() : ""); }
#else
bool IsTimeZoneName(const std::string& Name) {
  constexpr std::size_t LongestName = 255;
  if (Name.empty() || Name.size() > LongestName || Name.front() == '/' || Name.back() == '/' ||
      Name.find("//") != std::string::npos) {
    return false;
  }
  if (!std::all_of(Name.begin(), Name.end(),
                   [](char Character) { return Character == '/' || IsNameCharacter(Character); })) {
    return false;
  }
  const char* Folder = std::getenv("TZDIR");
  const std::string Path =
      std::string(Folder != nullptr && *Folder != '\0' ? Folder : "/usr/share/zoneinfo") + "/" +
      Name;
  // Non-blocking, so that a FIFO of that name cannot hold the program up.
  const int Handle = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (Handle < 0) return false;
  struct stat Info {};
  char Magic[4] = {};
  const bool Zone = ::fstat(Handle, &Info) == 0 && S_ISREG(Info.st_mode) &&
                    ::read(Handle, Magic, sizeof Magic) == sizeof Magic &&
                    std::memcmp(Magic, "TZif", sizeof Magic) == 0;
  ::close(Handle);
  return Zone;
}

TZoneClock::TZoneClock(const std::optional<std::string>& Name) {
  if (const char* Zone = std::getenv("TZ")) FSavedZone = Zone;
  if (Name) {
    ::setenv("TZ", (":" + *Name).c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

TZoneClock::~TZoneClock() {
  if (FSavedZone) {
    ::setenv("TZ", FSavedZone->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}
#endif

std::optional<std::int64_t> TZoneClock::UnixSeconds(calendar::TMilliseconds WallTime) {
  const std::int64_t WallMs = WallTime - UnixEpochDays * calendar::MillisecondsPerDay;
  const std::int64_t Hour = FloorDivide(FloorDivide(WallMs, 1000), SecondsPerHour);
  if (Hour != FHour) {
    // One offset a day before the hour and a day after it: no change near, one for the hour.
    FHour = Hour;
    const std::optional<long> Before = OffsetAt(Hour * SecondsPerHour - calendar::SecondsPerDay);
    const std::optional<long> After =
        OffsetAt((Hour + 1) * SecondsPerHour + calendar::SecondsPerDay);
    FHourOffset = Before && After && *Before == *After ? Before : std::nullopt;
  }
  const std::optional<long> Offset = FHourOffset ? FHourOffset : OffsetNear(WallMs);
  if (!Offset) return std::nullopt;
  return FloorDivide(WallMs - *Offset * std::int64_t{1000} + 500, 1000);
}

std::optional<long> ZoneOffsetAt(std::int64_t Second) { return OffsetAt(Second); }

bool LocalTimeParts(std::int64_t Second, struct tm& Parts) {
#ifdef _WIN32
  const auto Time = static_cast<__time64_t>(Second);
  return ::_localtime64_s(&Parts, &Time) == 0;
#else
  const auto Time = static_cast<time_t>(Second);
  return ::localtime_r(&Time, &Parts) != nullptr;
#endif
}

}  // namespace cli
