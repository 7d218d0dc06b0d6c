// The scales of a chart's panes: the time ticks and their regional labels, the value ticks, the
// span drawn and the value range of a pane.
#include "chart/ChartScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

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

TEST(ChartScaleTest, TimeTicksShowRegionalDates) {
  presentation::TRegionalSettings Settings;
  const presentation::TDateTimeFormat Format(Settings);
  // A day in 6-hour steps; a year in steps of a power of ten days; the time stamp too large
  // for a date without a label.
  const std::vector<TTimeTick> Day = chart::TimeTicks(45292.0, 45293.0, 5, Format);
  ASSERT_EQ(Day.size(), std::size_t{5});
  EXPECT_EQ(Day[0].Label, "1/1/24");
  EXPECT_EQ(Day[1].Label, "1/1/24 6:00:00 am");
  EXPECT_EQ(Day[4].Label, "1/2/24");
  const std::vector<TTimeTick> Year = chart::TimeTicks(45292.0, 45658.0, 4, Format);
  ASSERT_FALSE(Year.empty());
  EXPECT_EQ(Year.front().Time, 45300.0);
  EXPECT_EQ(Year.back().Time, 45600.0);
  const std::vector<TTimeTick> Far = chart::TimeTicks(0.0, 1e300, 4, Format);
  ASSERT_FALSE(Far.empty());
  EXPECT_LE(Far.size(), std::size_t{5});
  EXPECT_EQ(Far.back().Label, "");
}

// The regional texts are Windows-1252 bytes; the labels are UTF-8.
TEST(ChartScaleTest, TimeTickLabelsAreUtf8) {
  presentation::TRegionalSettings Settings;
  Settings.ShortDatePattern = "d mmm yyyy";
  Settings.ShortMonthNames[1] = "f\xe9v.";
  const presentation::TDateTimeFormat Format(Settings);
  const std::vector<TTimeTick> Ticks = chart::TimeTicks(45323.0, 45324.5, 2, Format);
  ASSERT_EQ(Ticks.size(), std::size_t{2});
  EXPECT_EQ(Ticks[0].Label, "1 f\xc3\xa9v. 2024");
  EXPECT_EQ(Ticks[1].Label, "2 f\xc3\xa9v. 2024");
}

TEST(ChartScaleTest, TimeTicksStepAtWholeSecondsToDays) {
  const presentation::TDateTimeFormat Format(presentation::TRegionalSettings{});
  struct TCase {
    double From, To;
    int MaxTicks;
    std::vector<double> Times;
  };
  const double Noon = 45292.5;
  for (const TCase& Case : {
           // Seconds, rounded to the second they stand for.
           TCase{Noon + Second / 2,
                 Noon + 9.9 * Second,
                 5,
                 {Noon + 2 * Second, Noon + 4 * Second, Noon + 6 * Second, Noon + 8 * Second}},
           // A quarter of an hour, from the first whole step on.
           TCase{Noon + 0.001,
                 Noon + 1.0 / 24 + 0.0001,
                 4,
                 {Noon + 1.0 / 96, Noon + 2.0 / 96, Noon + 3.0 / 96, Noon + 4.0 / 96}},
           // Two weeks, at whole multiples of them; beyond them a power of ten days.
           TCase{45289.0, 45340.0, 4, {45290.0, 45304.0, 45318.0, 45332.0}},
           TCase{45000.0, 46000.0, 2, {45000.0, 45500.0, 46000.0}},
       }) {
    SCOPED_TRACE(testing::Message() << Case.From << ".." << Case.To << " " << Case.MaxTicks);
    std::vector<double> Times;
    for (const TTimeTick& Tick : chart::TimeTicks(Case.From, Case.To, Case.MaxTicks, Format)) {
      Times.push_back(Tick.Time);
    }
    ASSERT_EQ(Times.size(), Case.Times.size());
    for (std::size_t Index = 0; Index < Times.size(); ++Index) {
      EXPECT_NEAR(Times[Index], Case.Times[Index], 1e-9) << Index;
    }
  }
  // No span, none to show.
  EXPECT_TRUE(chart::TimeTicks(Noon, Noon, 5, Format).empty());
  EXPECT_TRUE(chart::TimeTicks(Noon + 1, Noon, 5, Format).empty());
  EXPECT_TRUE(chart::TimeTicks(-Largest, Largest, 5, Format).empty());
  EXPECT_TRUE(chart::TimeTicks(Noon, NaN, 5, Format).empty());
  EXPECT_TRUE(chart::TimeTicks(Noon, Noon + 1, 0, Format).empty());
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
