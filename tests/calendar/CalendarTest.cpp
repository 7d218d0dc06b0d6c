// SPDX-License-Identifier: GPL-3.0-or-later
#include "calendar/Calendar.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using calendar::DateOfDayNumber;
using calendar::DayNumberOfDate;
using calendar::DaysInMonth;
using calendar::TCalendarDate;

// Checks that converting dates to day numbers and back loses nothing, with 30 December 1899 as day
// 0. The first test pins known pairs, which fixes where the count starts. The second walks 1900 to
// 2299 against a plain running count, taking the month lengths from DaysInMonth, so a skipped or
// repeated day shows up. The third starts from day numbers before year 1 and needs a real date
// that converts back.
struct TDayCase {
  std::int64_t Year;
  unsigned Month, Day;
  std::int64_t DayNumber;
};

void ExpectDate(const TCalendarDate& Date, std::int64_t Year, unsigned Month, unsigned Day) {
  EXPECT_EQ(Date.Year, Year);
  EXPECT_EQ(Date.Month, Month);
  EXPECT_EQ(Date.Day, Day);
}

// Across leap days, centuries and the first and last years the texts write, and on past them.
TEST(CalendarTest, DayNumbersOfDatesAndBack) {
  const TDayCase Cases[] = {
      {1899, 12, 30, 0},         {1900, 1, 1, 2},
      {1900, 3, 1, 61},          {1990, 1, 1, 32874},
      {2000, 2, 29, 36585},      {2024, 3, 1, 45352},
      {1, 1, 1, -693'593},       {9999, 12, 31, 2'958'465},
      {10'000, 1, 1, 2'958'466}, {0, 12, 31, -693'594},
      {0, 3, 1, -693'899},       {0, 2, 29, -693'900},
      {-1, 12, 31, -693'960},    {11'761'121, 1, 18, 4'294'967'295},
  };
  for (const TDayCase& Case : Cases) {
    SCOPED_TRACE(Case.DayNumber);
    EXPECT_EQ(DayNumberOfDate(Case.Year, Case.Month, Case.Day), Case.DayNumber);
    ExpectDate(DateOfDayNumber(Case.DayNumber), Case.Year, Case.Month, Case.Day);
  }
  // The constant has to agree with the table's row for 1 January of year 1; a mismatch stops the
  // build.
  static_assert(calendar::FirstDayOfYearOne == -693'593);
}

TEST(CalendarTest, CountsEveryDayOfFourCenturiesInTurn) {
  std::int64_t DayNumber = DayNumberOfDate(1900, 1, 1);
  for (std::int64_t Year = 1900; Year < 2300; ++Year) {
    for (unsigned Month = 1; Month <= 12; ++Month) {
      for (unsigned Day = 1; Day <= DaysInMonth(Year, Month); ++Day) {
        ASSERT_EQ(DayNumberOfDate(Year, Month, Day), DayNumber)
            << Year << "-" << Month << "-" << Day;
        // The count moves on by one here, after the date is compared, and owes nothing to
        // DayNumberOfDate beyond its start.
        const TCalendarDate Date = DateOfDayNumber(DayNumber++);
        ASSERT_TRUE(Date.Year == Year && Date.Month == Month && Date.Day == Day)
            << Year << "-" << Month << "-" << Day;
      }
    }
  }
  // These 400 years hold 146,097 days, so the count runs from 2 to 146,099.
  EXPECT_EQ(DayNumber, DayNumberOfDate(2300, 1, 1));
  EXPECT_EQ(DaysInMonth(1900, 2), 28u);
  EXPECT_EQ(DaysInMonth(2000, 2), 29u);
  EXPECT_EQ(DaysInMonth(2024, 2), 29u);
  EXPECT_EQ(DaysInMonth(2023, 12), 31u);
}

// Before year 0 the eras count down: each day still has a real date and reads back as itself.
TEST(CalendarTest, DaysBeforeYearZeroReadBackAsThemselves) {
  const std::int64_t First = DayNumberOfDate(-801, 1, 1);
  const std::int64_t Last = DayNumberOfDate(1, 1, 1);
  for (std::int64_t DayNumber = First; DayNumber <= Last; ++DayNumber) {
    const TCalendarDate Date = DateOfDayNumber(DayNumber);
    ASSERT_TRUE(Date.Month >= 1 && Date.Month <= 12 && Date.Day >= 1 &&
                Date.Day <= DaysInMonth(Date.Year, Date.Month))
        << DayNumber;
    ASSERT_EQ(DayNumberOfDate(Date.Year, Date.Month, Date.Day), DayNumber);
  }
  // Year 0 divides by 400 and is a leap year; -100 is a century year that does not, so it has 28
  // days.
  EXPECT_EQ(DaysInMonth(0, 2), 29u);
  EXPECT_EQ(DaysInMonth(-100, 2), 28u);
  EXPECT_EQ(DaysInMonth(-400, 2), 29u);
  EXPECT_EQ(DaysInMonth(-1, 2), 28u);
}

}  // namespace
