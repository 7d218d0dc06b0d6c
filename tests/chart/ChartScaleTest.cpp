// SPDX-License-Identifier: GPL-3.0-or-later
// The scales of a chart's panes: the time ticks and their regional labels, the value ticks, the
// span drawn and the value range of a pane.
#include "chart/ChartScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/Calendar.h"
#include "presentation/RegionalSettings.h"

namespace {

using chart::TTimeSpan;
using chart::TTimeTick;
using chart::TValueSpan;
using chart::TValueTicks;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double Largest = std::numeric_limits<double>::max();
constexpr double Second = 1.0 / 86400.0;

// 7 pixels a character, as a small font measures digits.
double SevenPixels(std::string_view Utf8) {
  double Characters = 0;
  for (const char Byte : Utf8) {
    if ((static_cast<unsigned char>(Byte) & 0xc0) != 0x80) ++Characters;
  }
  return 7.0 * Characters;
}

chart::TTimeAxisRoom RoomOf(double Width, double Left = 30.0, double Right = 30.0) {
  return {Width, Left, Right, SevenPixels};
}

std::int64_t YearOf(double Time) {
  return calendar::DateOfDayNumber(static_cast<std::int64_t>(std::floor(Time))).Year;
}

// Whether the ticks fall at one round calendar step; describes the step found in Step.
bool AtRoundSteps(const std::vector<TTimeTick>& Ticks, std::string& Step) {
  if (Ticks.size() < 2) return true;
  const double Days = Ticks[1].Time - Ticks[0].Time;
  const auto Date = [](double Time) {
    return calendar::DateOfDayNumber(static_cast<std::int64_t>(std::floor(Time)));
  };
  if (Days < 27.0) {
    const auto Seconds = std::llround(Days * 86400.0);
    static const std::set<long long> Allowed = {
        1,    2,    5,    10,    15,    30,    60,    120,    300,    600,    900,
        1800, 3600, 7200, 10800, 21600, 43200, 86400, 172800, 604800, 1209600};
    Step = std::to_string(Seconds) + " s";
    if (Allowed.count(Seconds) == 0) return false;
    for (const TTimeTick& Tick : Ticks) {
      // Weeks from a Monday, the rest from midnight.
      const double Origin = Seconds >= 604800 ? 2.0 : 0.0;
      const double Steps = (Tick.Time - Origin) * 86400.0 / static_cast<double>(Seconds);
      if (std::fabs(Steps - std::round(Steps)) > 1e-3) return false;
    }
    return true;
  }
  // Months or years: first days of months at equal distances in months.
  const auto MonthOf = [&](double Time) {
    return Date(Time).Year * 12 + static_cast<std::int64_t>(Date(Time).Month) - 1;
  };
  const std::int64_t Months = MonthOf(Ticks[1].Time) - MonthOf(Ticks[0].Time);
  Step = std::to_string(Months) + " months";
  static const std::set<std::int64_t> AllowedMonths = {1, 2, 3, 6, 12, 24, 60, 120, 240, 600, 1200};
  if (AllowedMonths.count(Months) == 0) return false;
  for (const TTimeTick& Tick : Ticks) {
    if (Tick.Time != std::floor(Tick.Time) || Date(Tick.Time).Day != 1) return false;
    if (MonthOf(Tick.Time) % Months != 0) return false;
  }
  return true;
}

TEST(ChartScaleTest, TimeTicksAtRoundCalendarStepsWithLabelsThatFit) {
  const presentation::TRegionalSettings Settings;
  const double Start = 45292.0 + 7.0 / 24 + 13.0 / 1440;  // 1 January 2024, 7:13
  const double Minute = 1.0 / 1440;
  for (const double Length : {Minute, 10 * Minute, 1.0 / 24, 1.0, 3.0, 10.0, 31.0, 92.0, 365.0,
                              3 * 365.0, 9.5 * 365.25, 10 * 365.25, 80 * 365.25}) {
    for (const double Width : {120.0, 300.0, 640.0, 1000.0, 2500.0}) {
      SCOPED_TRACE(testing::Message() << Length << " days at " << Width << " px");
      const TTimeSpan Span{Start, Start + Length};
      const chart::TTimeAxisRoom Room = RoomOf(Width);
      const std::vector<TTimeTick> Ticks = chart::TimeTicks(Span, Room, Settings);
      std::string Step;
      EXPECT_TRUE(AtRoundSteps(Ticks, Step)) << Step;
      double PreviousRight = -Infinity;
      std::int64_t PreviousYear = -1;
      double PreviousTime = -Infinity;
      for (const TTimeTick& Tick : Ticks) {
        EXPECT_GE(Tick.Time, Span.From);
        EXPECT_LE(Tick.Time, Span.To);
        EXPECT_GT(Tick.Time, PreviousTime);
        PreviousTime = Tick.Time;
        if (Tick.Label.empty()) continue;
        // The widest line, centred on the tick, inside the room and clear of the one before.
        double Widest = 0;
        for (std::size_t Begin = 0; Begin <= Tick.Label.size();) {
          const std::size_t End = std::min(Tick.Label.find('\n', Begin), Tick.Label.size());
          Widest = std::max(Widest, SevenPixels(Tick.Label.substr(Begin, End - Begin)));
          Begin = End + 1;
        }
        const double Middle = (Tick.Time - Span.From) / Length * Width;
        EXPECT_GE(Middle - Widest / 2, -Room.LeftRoom) << Tick.Label;
        EXPECT_LE(Middle + Widest / 2, Width + Room.RightRoom) << Tick.Label;
        EXPECT_GE(Middle - Widest / 2 - PreviousRight, chart::TimeLabelGap) << Tick.Label;
        PreviousRight = Middle + Widest / 2;
        // The year where it changes: as yy in the date of m/d/yy, or whole.
        const std::int64_t Year = YearOf(Tick.Time);
        if (Year != PreviousYear) {
          const std::string Short = "/" + std::to_string(Year % 100);
          EXPECT_TRUE(Tick.Label.find(Short) != std::string::npos ||
                      Tick.Label.find(std::to_string(Year)) != std::string::npos)
              << Tick.Label;
        }
        PreviousYear = Year;
      }
      // The labels are usable: a wide axis labels at least three ticks.
      std::size_t Labels = 0;
      for (const TTimeTick& Tick : Ticks) Labels += Tick.Label.empty() ? 0 : 1;
      if (Width >= 640.0) {
        EXPECT_GE(Labels, std::size_t{3});
      }
    }
  }
}

TEST(ChartScaleTest, TimeTicksTakeTheShortestStepThatFits) {
  const presentation::TRegionalSettings Settings;
  // 9 1/2 years at 1000 pixels: every year, the year alone.
  const double Jul2016 = static_cast<double>(calendar::DayNumberOfDate(2016, 7, 1));
  const std::vector<TTimeTick> Years =
      chart::TimeTicks({Jul2016, Jul2016 + 9.5 * 365.25}, RoomOf(1000.0), Settings);
  // 1 January 2017 to 2025: the span ends on 31 December 2025.
  ASSERT_EQ(Years.size(), std::size_t{9});
  for (std::size_t Index = 0; Index < Years.size(); ++Index) {
    EXPECT_EQ(Years[Index].Label, std::to_string(2017 + Index));
  }
  // A day: hours, the date under the first and under midnight.
  const std::vector<TTimeTick> Hours =
      chart::TimeTicks({45292.0, 45293.0}, RoomOf(1000.0), Settings);
  ASSERT_GE(Hours.size(), std::size_t{5});
  EXPECT_EQ(Hours[0].Label, "12:00 am\n1/1/24");
  EXPECT_EQ(Hours[1].Label.find('\n'), std::string::npos);
  EXPECT_LT(Hours[1].Time - Hours[0].Time, 1.0 / 4);
  EXPECT_EQ(Hours.back().Label, "12:00 am\n1/2/24");
  // Two years: months, named and with their year; the month names are the regional ones.
  presentation::TRegionalSettings French;
  French.ShortMonthNames[1] = "f\xe9v.";
  const std::vector<TTimeTick> Months =
      chart::TimeTicks({45292.0, 45292.0 + 730.0}, RoomOf(1000.0), French);
  ASSERT_GE(Months.size(), std::size_t{4});
  EXPECT_EQ(Months[0].Label, "Jan 2024");
  EXPECT_EQ(Months[0].Time, 45292.0);
  EXPECT_TRUE(Months[1].Label == "Mar 2024" || Months[1].Label == "f\xc3\xa9v. 2024")
      << Months[1].Label;
  // Minutes with seconds: 20 seconds at 600 pixels.
  const double Noon = 45292.5;
  const std::vector<TTimeTick> Seconds =
      chart::TimeTicks({Noon, Noon + 20 * Second}, RoomOf(600.0, 60.0, 60.0), Settings);
  ASSERT_GE(Seconds.size(), std::size_t{3});
  EXPECT_EQ(Seconds[0].Label, "12:00:00 pm\n1/1/24");
  // The 24-hour clock with a leading zero.
  presentation::TRegionalSettings Clock24;
  Clock24.Clock = 1;
  Clock24.HourLeadingZero = 1;
  const std::vector<TTimeTick> Morning =
      chart::TimeTicks({45292.25, 45292.25 + 1.0 / 24}, RoomOf(600.0), Clock24);
  ASSERT_FALSE(Morning.empty());
  EXPECT_EQ(Morning[0].Label, "06:00\n1/1/24");
}

TEST(ChartScaleTest, TimeTickLabelsThatWouldOverflowAreLeftOut) {
  const presentation::TRegionalSettings Settings;
  // Ticks at both edges with no room beside the plot: their labels would reach beyond it.
  const std::vector<TTimeTick> Ticks =
      chart::TimeTicks({45292.0, 45293.0}, RoomOf(1000.0, 0.0, 0.0), Settings);
  ASSERT_GE(Ticks.size(), std::size_t{3});
  EXPECT_EQ(Ticks.front().Time, 45292.0);
  EXPECT_EQ(Ticks.front().Label, "");
  EXPECT_EQ(Ticks.back().Label, "");
  // The first label shown carries the date.
  for (const TTimeTick& Tick : Ticks) {
    if (Tick.Label.empty()) continue;
    EXPECT_NE(Tick.Label.find("1/1/24"), std::string::npos) << Tick.Label;
    break;
  }
}

TEST(ChartScaleTest, TimeTicksSurviveAnySpanAndRoom) {
  const presentation::TRegionalSettings Settings;
  struct TCase {
    TTimeSpan Span;
    double Width;
  };
  for (const TCase& Case : {
           TCase{{45292.5, 45292.5 + Second / 1000}, 800.0},  // a millisecond
           TCase{{-1e300, 1e300}, 800.0},
           TCase{{0.0, 1e300}, 800.0},
           TCase{{45000.0, 1e300}, 800.0},
           TCase{{-700000.0, -699000.0}, 800.0},  // before year 1
           TCase{{2.9e6, 3.0e6}, 800.0},          // beyond 9999
           TCase{{-1.0, 1.0}, 800.0},
           TCase{{45292.0, 45658.0}, 1.0},
           TCase{{45292.0, 45658.0}, 0.0},
           TCase{{45292.0, 45658.0}, NaN},
           TCase{{45292.0, 45658.0}, 1e9},
           TCase{{NaN, 45658.0}, 800.0},
           TCase{{45658.0, 45292.0}, 800.0},
           TCase{{-Largest, Largest}, 800.0},
       }) {
    SCOPED_TRACE(testing::Message()
                 << Case.Span.From << ".." << Case.Span.To << " at " << Case.Width);
    const std::vector<TTimeTick> Ticks = chart::TimeTicks(Case.Span, RoomOf(Case.Width), Settings);
    EXPECT_LE(Ticks.size(), std::size_t{10'001});
    for (const TTimeTick& Tick : Ticks) {
      EXPECT_TRUE(std::isfinite(Tick.Time));
      EXPECT_GE(Tick.Time, Case.Span.From);
      EXPECT_LE(Tick.Time, Case.Span.To);
      // Only the dates the texts name have labels.
      if (!Tick.Label.empty()) {
        EXPECT_GE(Tick.Time, 2.0);
        EXPECT_LT(Tick.Time, 2958466.0);
      }
    }
  }
  // Without a measure, none.
  EXPECT_TRUE(chart::TimeTicks({45292.0, 45293.0}, {800.0, 0.0, 0.0, {}}, Settings).empty());
}

TEST(ChartScaleTest, ViewsZoomAndPanWithinTheWholeSpan) {
  const TTimeSpan Whole{45292.0, 45292.0 + 3650.0};
  TTimeSpan View = Whole;
  // 10,000 steps in, then out, around times in and out of the view: always inside the whole
  // span, ordered, finite; back out at the whole span.
  std::uint64_t State = 12345;
  const auto Next = [&] {
    State = State * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(State >> 11) / 9007199254740992.0;
  };
  for (int Step = 0; Step < 20'000; ++Step) {
    const double Factor = Step < 10'000 ? 0.8 : 1.25;
    const double Time = Whole.From + (Next() * 1.2 - 0.1) * (Whole.To - Whole.From);
    View = Step % 7 == 3 ? chart::PanView(View, Whole, (Next() - 0.5) * (View.To - View.From))
                         : chart::ZoomView(View, Whole, Factor, Time);
    ASSERT_TRUE(std::isfinite(View.From) && std::isfinite(View.To)) << Step;
    ASSERT_LT(View.From, View.To) << Step;
    ASSERT_GE(View.From, Whole.From) << Step;
    ASSERT_LE(View.To, Whole.To) << Step;
  }
  EXPECT_EQ(View, Whole);
  // Bad factors and times change nothing but what leaves the whole span.
  const TTimeSpan Some{45300.0, 45310.0};
  for (const double Factor : {NaN, Infinity, 0.0, -1.0}) {
    EXPECT_EQ(chart::ZoomView(Some, Whole, Factor, 45305.0), Some);
  }
  EXPECT_EQ(chart::ZoomView(Some, Whole, 0.5, NaN), (TTimeSpan{45302.5, 45307.5}));
  EXPECT_EQ(chart::PanView(Some, Whole, NaN), Some);
  EXPECT_EQ(chart::PanView(Some, Whole, -100.0), (TTimeSpan{Whole.From, Whole.From + 10.0}));
  EXPECT_EQ(chart::PanView(Some, Whole, 1e4), (TTimeSpan{Whole.To - 10.0, Whole.To}));
}

TEST(ChartScaleTest, ValueTicksRunFromARoundValueToARoundValue) {
  struct TCase {
    double Low, High;
    int MaxIntervals;
    TValueTicks Ticks;
  };
  for (const TCase& Case : {
           TCase{0.0, 10.0, 5, {0.0, 10.0, 6}},
           TCase{0.3, 9.7, 4, {0.0, 10.0, 5}},       // steps of 2.5
           TCase{-3.0, 47.0, 10, {-10.0, 50.0, 7}},  // 5 would take 11 steps
           TCase{1012.2, 1013.9, 8, {1012.0, 1014.0, 9}},
           // No step fits: the range itself in one step.
           TCase{5.0, 5.0, 4, {5.0, 5.0, 2}},
           TCase{1.0, 2.0, 0, {1.0, 2.0, 2}},
           TCase{-Largest, Largest, 4, {-Largest, Largest, 2}},
       }) {
    SCOPED_TRACE(testing::Message() << Case.Low << ".." << Case.High << " " << Case.MaxIntervals);
    const TValueTicks Ticks = chart::ValueTicks(Case.Low, Case.High, Case.MaxIntervals);
    EXPECT_NEAR(Ticks.Low, Case.Ticks.Low, 1e-9);
    EXPECT_NEAR(Ticks.High, Case.Ticks.High, 1e-9);
    EXPECT_EQ(Ticks.Count, Case.Ticks.Count);
  }
}

TEST(ChartScaleTest, DrawableSpanIsFiniteOrderedAndNeverEmpty) {
  struct TCase {
    double From, To;
    TTimeSpan Span;
  };
  for (const TCase& Case : {
           TCase{45292.0, 45293.0, {45292.0, 45293.0}},
           TCase{45293.0, 45292.0, {45292.0, 45293.0}},
           TCase{NaN, 45292.0, {0.0, 1.0}},
           TCase{45292.0, Infinity, {0.0, 1.0}},
           TCase{-Infinity, Infinity, {0.0, 1.0}},
           // A single instant grows to a second around it.
           TCase{45292.5, 45292.5, {45292.5 - Second / 2, 45292.5 + Second / 2}},
           TCase{-1.0, -1.0, {-1.0 - Second / 2, -1.0 + Second / 2}},
           // Huge ones stay within 1e300, so that the span stays finite.
           TCase{-Largest, Largest, {-1e300, 1e300}},
       }) {
    SCOPED_TRACE(testing::Message() << Case.From << ".." << Case.To);
    const TTimeSpan Span = chart::DrawableSpan(Case.From, Case.To);
    EXPECT_DOUBLE_EQ(Span.From, Case.Span.From);
    EXPECT_DOUBLE_EQ(Span.To, Case.Span.To);
  }
  // Where a second is lost in the magnitude, the span grows to what it still tells apart.
  for (const double Time : {1e9, 1e300, Largest}) {
    const TTimeSpan Span = chart::DrawableSpan(Time, Time);
    EXPECT_LT(Span.From, Span.To) << Time;
    EXPECT_TRUE(std::isfinite(Span.To - Span.From)) << Time;
  }
}

TEST(ChartScaleTest, DrawableValuesLeaveRoomThatNeverCrossesZero) {
  struct TCase {
    double Min, Max;
    TValueSpan Values;
  };
  for (const TCase& Case : {
           TCase{10.0, 20.0, {9.8, 20.2}},
           TCase{0.0, 5.0, {0.0, 5.1}},  // a rain of 0 on the edge
           TCase{-5.0, 0.0, {-5.1, 0.0}},
           TCase{-1.0, 1.0, {-1.04, 1.04}},
           // A single value: half a unit, or 5 % of a large one, around it.
           TCase{3.0, 3.0, {2.5, 3.5}},
           TCase{1000.0, 1000.0, {950.0, 1050.0}},
           TCase{0.0, 0.0, {0.0, 1.0}},
           // Nothing drawn.
           TCase{Infinity, -Infinity, {0.0, 1.0}},
           TCase{NaN, 1.0, {0.0, 1.0}},
       }) {
    SCOPED_TRACE(testing::Message() << Case.Min << ".." << Case.Max);
    const TValueSpan Values = chart::DrawableValues(Case.Min, Case.Max);
    EXPECT_DOUBLE_EQ(Values.Low, Case.Values.Low);
    EXPECT_DOUBLE_EQ(Values.High, Case.Values.High);
  }
  // Values near the largest double: a finite range above them still.
  const TValueSpan Huge = chart::DrawableValues(-Largest, Largest);
  EXPECT_TRUE(std::isfinite(Huge.Low) && std::isfinite(Huge.High));
  EXPECT_LT(Huge.Low, Huge.High);
}

}  // namespace
