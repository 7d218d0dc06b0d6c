// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Day numbers and dates: the station counts days from 30 December 1899 (day 0), on the proleptic
// Gregorian calendar, which has a year 0 before year 1 and negative years before that. Plain
// arithmetic, so it is here in the header for the texts that write a date per record, and usable
// in constant expressions.

namespace calendar {

// A date of the proleptic Gregorian calendar.
struct TCalendarDate {
  std::int64_t Year = 0;
  unsigned Month = 1;  // 1 to 12
  unsigned Day = 1;    // 1 to 31
};

// The date of a day number (days since 30 December 1899) of any sign: DayNumberOfDate
// backwards. Never fails.
constexpr TCalendarDate DateOfDayNumber(std::int64_t DayNumber) {
  // Days since 1 March of year 0, so that the leap day ends each 4-, 100- and 400-year cycle
  // and the year's length is known without a branch per month; eras before it counted down.
  // The arithmetic is on 64 bits, far more than the day numbers below 2^32 need.
  const std::int64_t Shifted = DayNumber + 693'899;
  const std::int64_t Era = (Shifted >= 0 ? Shifted : Shifted - 146'096) / 146'097;
  const std::int64_t DayOfEra = Shifted - Era * 146'097;
  const std::int64_t YearOfEra =
      (DayOfEra - DayOfEra / 1'460 + DayOfEra / 36'524 - DayOfEra / 146'096) / 365;
  const std::int64_t DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
  const std::int64_t MonthFromMarch = (5 * DayOfYear + 2) / 153;
  TCalendarDate Date;
  Date.Day = static_cast<unsigned>(DayOfYear - (153 * MonthFromMarch + 2) / 5 + 1);
  Date.Month = static_cast<unsigned>(MonthFromMarch < 10 ? MonthFromMarch + 3 : MonthFromMarch - 9);
  Date.Year = Era * 400 + YearOfEra + (Date.Month <= 2 ? 1 : 0);
  return Date;
}

// The day number (days since 30 December 1899) of a date of the proleptic Gregorian calendar:
// Month 1 to 12, Day 1 to DaysInMonth(Year, Month). Never fails for those.
constexpr std::int64_t DayNumberOfDate(std::int64_t Year, unsigned Month, unsigned Day) {
  // DateOfDayNumber backwards: years begin on 1 March, so that the leap day ends them.
  const std::int64_t Shifted = Month <= 2 ? Year - 1 : Year;
  const std::int64_t Era = (Shifted >= 0 ? Shifted : Shifted - 399) / 400;
  const std::int64_t YearOfEra = Shifted - Era * 400;
  const std::int64_t MonthFromMarch = Month > 2 ? Month - 3 : Month + 9;
  const std::int64_t DayOfYear = (153 * MonthFromMarch + 2) / 5 + Day - 1;
  const std::int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  return Era * 146'097 + DayOfEra - 693'899;
}

// The number of days of a month (1 to 12) of the proleptic Gregorian calendar. Never fails for
// those months.
constexpr unsigned DaysInMonth(std::int64_t Year, unsigned Month) {
  constexpr unsigned Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool Leap = Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
  return Month == 2 && Leap ? 29 : Lengths[Month - 1];
}

// 1 January of year 1: the date-time texts name no date before it.
inline constexpr std::int64_t FirstDayOfYearOne = DayNumberOfDate(1, 1, 1);
static_assert(FirstDayOfYearOne == -693'593);

}  // namespace calendar
