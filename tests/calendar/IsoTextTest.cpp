// SPDX-License-Identifier: GPL-3.0-or-later
#include "calendar/IsoText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using calendar::TIsoForm;

// The forms the program writes: the exports' ISO 8601, the text a user writes back, and the
// data check's report (whole seconds, midnight as the date alone).
constexpr TIsoForm Export{};
constexpr TIsoForm Readable{.Separator = ' ', .PlusAfter9999 = false};
constexpr TIsoForm Report{
    .Separator = ' ', .Milliseconds = false, .DateAloneAtMidnight = true, .PlusAfter9999 = false};
// Midnight as the date alone, but with the milliseconds.
constexpr TIsoForm DateOrMilliseconds{.DateAloneAtMidnight = true};

constexpr unsigned At(unsigned Hour, unsigned Minute, unsigned Second, unsigned Millisecond = 0) {
  return ((Hour * 60 + Minute) * 60 + Second) * 1000 + Millisecond;
}

TEST(IsoTextTest, WritesEachFormOfTheDateAndTime) {
  const struct {
    calendar::TCalendarDate Date;
    unsigned MillisecondOfDay;
    TIsoForm Form;
    const char* Expected;
  } Cases[] = {
      {{2024, 3, 1}, At(6, 5, 0), Export, "2024-03-01T06:05:00"},
      {{2024, 3, 1}, At(6, 5, 0, 250), Export, "2024-03-01T06:05:00.250"},
      {{2024, 3, 1}, At(6, 5, 0, 7), Export, "2024-03-01T06:05:00.007"},
      {{2024, 3, 1}, At(0, 0, 0), Export, "2024-03-01T00:00:00"},
      {{9999, 12, 31}, At(23, 59, 59, 999), Export, "9999-12-31T23:59:59.999"},
      {{10'000, 1, 1}, 0, Export, "+10000-01-01T00:00:00"},
      {{5, 6, 7}, 0, Export, "0005-06-07T00:00:00"},
      {{0, 1, 1}, 0, Export, "0000-01-01T00:00:00"},
      {{-1, 12, 31}, At(12, 0, 0), Export, "-0001-12-31T12:00:00"},
      {{-12'345, 6, 7}, 0, Export, "-12345-06-07T00:00:00"},

      {{2024, 3, 1}, At(6, 5, 0), Readable, "2024-03-01 06:05:00"},
      {{2024, 3, 1}, At(6, 5, 0, 250), Readable, "2024-03-01 06:05:00.250"},
      {{10'000, 1, 1}, At(1, 2, 3), Readable, "10000-01-01 01:02:03"},
      {{-1, 12, 31}, 0, Readable, "-0001-12-31 00:00:00"},

      {{2024, 3, 1}, At(6, 5, 0, 999), Report, "2024-03-01 06:05:00"},
      {{2024, 3, 1}, At(0, 0, 0, 400), Report, "2024-03-01"},
      {{2024, 3, 1}, At(0, 0, 1), Report, "2024-03-01 00:00:01"},
      {{11'761'121, 1, 18}, At(23, 59, 59), Report, "11761121-01-18 23:59:59"},
      {{0, 0, 0}, At(6, 0, 0), Report, "0000-00-00 06:00:00"},

      {{2024, 3, 1}, 0, DateOrMilliseconds, "2024-03-01"},
      {{2024, 3, 1}, At(0, 0, 0, 400), DateOrMilliseconds, "2024-03-01T00:00:00.400"},
  };
  for (const auto& [Date, MillisecondOfDay, Form, Expected] : Cases) {
    std::string Out = "x,";
    calendar::AppendIsoDateTime(Date, MillisecondOfDay, Form, Out);
    EXPECT_EQ(Out, std::string("x,") + Expected);
    // The same from the time, where the date is a real one.
    if (Date.Month != 0) {
      std::string FromTime;
      calendar::AppendIsoDateTime(calendar::DayNumberOfDate(Date.Year, Date.Month, Date.Day) *
                                          calendar::MillisecondsPerDay +
                                      MillisecondOfDay,
                                  Form, FromTime);
      EXPECT_EQ(FromTime, Expected);
    }
  }
}

// A time before day 0 lies on the line of times: a millisecond before midnight is the day before.
TEST(IsoTextTest, ATimeBeforeDayZeroCountsBackFromAMidnight) {
  const struct {
    calendar::TMilliseconds Time;
    const char* Expected;
  } Cases[] = {
      {-1, "1899-12-29T23:59:59.999"},
      {-108'000'000, "1899-12-28T18:00:00"},  // -1.25 days
      {-calendar::MillisecondsPerDay, "1899-12-29T00:00:00"},
  };
  for (const auto& [Time, Expected] : Cases) {
    std::string Out;
    calendar::AppendIsoDateTime(Time, Export, Out);
    EXPECT_EQ(Out, Expected) << Time;
  }
}

}  // namespace
