// SPDX-License-Identifier: GPL-3.0-or-later
#include "calendar/Clock.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "weather/MathErrors.h"

namespace {

using calendar::TimestampTime;
using calendar::TimestampToMilliseconds;
using calendar::TMilliseconds;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr TMilliseconds Day = 86'400'000;

// 14 January 2004, and 1 March 2024 as a time.
constexpr double January14th2004 = 38000;
constexpr TMilliseconds March1st2024 = 45'352 * Day;

// The last time stamps below 2^32 days in magnitude, and the next doubles, 2^32 days, which
// end with the error.
const double LargestFitting = 0x1.fffffffffffffp+31;
const double FirstOverflowing = 0x1p+32;

TEST(TimestampToMillisecondsTest, RoundsTheExtendedProductToNearestEven) {
  const struct {
    double Timestamp;
    std::int64_t Expected;
  } Cases[] = {
      {0, 0},
      {-0.0, 0},
      {1, 86'400'000},
      {-1.25, -108'000'000},
      {0.999999999, 86'400'000},
      {January14th2004 + 0.4 / 86400, 3'283'200'000'400},
      {38000.0 + 10.0 / 24 + 5.0 / 1440, 3'283'236'300'000},
      // 2^-11 days is exactly 42,187.5 ms: ties go to the even count, in both directions.
      {0x1p-11, 42'188},
      {0x3p-11, 126'562},
      {-0x3p-11, -126'562},
      {0x5p-11, 210'938},
      {LargestFitting, 371'085'174'374'399'959},
      {-LargestFitting, -371'085'174'374'399'959},
  };
  for (const auto& [Timestamp, Expected] : Cases) {
    EXPECT_EQ(TimestampToMilliseconds(Timestamp), Expected) << std::hexfloat << Timestamp;
  }
}

TEST(TimestampToMillisecondsTest, FailsForTimestampsWithoutAMillisecondCount) {
  const double Cases[] = {
      NaN,
      -NaN,
      std::numeric_limits<double>::signaling_NaN(),
      Infinity,
      -Infinity,
      FirstOverflowing,
      -FirstOverflowing,
      4294967296.5,
      1e300,
      -std::numeric_limits<double>::max(),
  };
  std::feclearexcept(FE_ALL_EXCEPT);
  for (const double Timestamp : Cases) {
    try {
      (void)TimestampToMilliseconds(Timestamp);
      ADD_FAILURE() << "no error for " << std::hexfloat << Timestamp;
    } catch (const weather::EInvalidOp& Error) {
      EXPECT_STREQ(Error.what(), "Invalid floating point operation");
    }
  }
  // The failure is found without a faulting operation: the weather derivations read these
  // flags as their own faults.
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
  EXPECT_EQ(static_cast<double>(calendar::CountedDaysLimit), FirstOverflowing);
}

TEST(TimestampTimeTest, ATimeIsTheMillisecondTheTextShows) {
  EXPECT_EQ(TimestampTime(45'352.25), March1st2024 + 6 * 3'600'000);
  // 06:05 cannot be held exactly; it still is 06:05:00.000.
  EXPECT_EQ(TimestampTime(45'352.0 + (6 * 60 + 5) / 1440.0), March1st2024 + (6 * 60 + 5) * 60'000);
  EXPECT_EQ(TimestampTime(-1.5), -Day - Day / 2);
  for (const double Stamp : {NaN, Infinity, -Infinity, 1e300, -1e300, 4.0e9}) {
    EXPECT_FALSE(TimestampTime(Stamp)) << Stamp;
  }
}

// Up to 4e9 days, not 2^32: just inside the bound a time stamp has its count as its time.
TEST(TimestampTimeTest, StopsAtFourBillionDaysEitherSide) {
  const double Inside = std::nextafter(calendar::TimedDaysLimit, 0.0);
  for (const double Stamp : {Inside, -Inside, 3.99e9, -3.99e9}) {
    EXPECT_EQ(TimestampTime(Stamp), TimestampToMilliseconds(Stamp)) << Stamp;
  }
  for (const double Stamp : {4.0e9, -4.0e9, 4.2e9, -4.2e9, LargestFitting}) {
    EXPECT_FALSE(TimestampTime(Stamp)) << Stamp;
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_FALSE(TimestampTime(std::numeric_limits<double>::signaling_NaN()));
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
}

// The line of times counts back from the midnight at or before a time; the texts take a time
// stamp's fraction as its time of day whatever the sign. Both agree from day 0 on.
TEST(ClockTest, SplitsATimeIntoItsDayAndTimeOfDayBothWays) {
  const struct {
    std::int64_t Milliseconds;
    std::int64_t LineDay;
    unsigned LineTime;
    std::int64_t ShownDay;
    unsigned ShownTime;
  } Cases[] = {
      {0, 0, 0, 0, 0},
      {1, 0, 1, 0, 1},
      {Day - 1, 0, 86'399'999, 0, 86'399'999},
      {Day, 1, 0, 1, 0},
      {-1, -1, 86'399'999, 0, 1},
      {-Day, -1, 0, -1, 0},
      {-108'000'000, -2, 64'800'000, -1, 21'600'000},  // -1.25 days
      {calendar::LatestDateTime, 2'958'465, 86'399'999, 2'958'465, 86'399'999},
      {-371'085'174'374'399'959, -4'294'967'296, 41, -4'294'967'295, 86'399'959},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Milliseconds);
    const calendar::TDayAndTime Line = calendar::DayAndTimeOfTime(Case.Milliseconds);
    EXPECT_EQ(Line.DayNumber, Case.LineDay);
    EXPECT_EQ(Line.MillisecondOfDay, Case.LineTime);
    const calendar::TDayAndTime Shown = calendar::DayAndTimeOfCount(Case.Milliseconds);
    EXPECT_EQ(Shown.DayNumber, Case.ShownDay);
    EXPECT_EQ(Shown.MillisecondOfDay, Case.ShownTime);
  }
  EXPECT_EQ(calendar::EarliestDateTime, 2 * Day);
  EXPECT_EQ(calendar::MillisecondsPerDay, Day);
  EXPECT_EQ(calendar::SecondsPerDay * 1000, Day);
}

}  // namespace
