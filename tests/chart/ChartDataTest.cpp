// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/ChartData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/TestFiles.h"
#include "weather/FloatingPoint.h"
#include "weather/MathErrors.h"
#include "weather/Weather.h"

namespace {

using chart::TChartPoint;
using chart::TChartSeries;
using chart::TQuantity;
using history::THistoryRecord;
using testsupport::TRecordBuilder;
using TRecords = std::vector<THistoryRecord>;

// Checks how weather records become chart series: which records turn into points, how Reduce thins
// them to a line for a given number of columns, and how Nearest picks one point. The expected
// results come from a slow second path: GridValue decides a record's value, KeptPoints gathers and
// sorts the points, and BruteForceReduce thins them. Series are built from record vectors through
// the fixture's Make, which also watches the floating-point fault flags, and in the last test from
// a loaded store. Points carry record numbers that start at 1, one more than the vector index.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr float FloatMax = std::numeric_limits<float>::max();
// NaNs are kept as bit patterns: the top fraction bit is set in the quiet one and clear in the
// signalling one. Arithmetic on a signalling NaN could turn it quiet or raise the invalid flag
// before the code under test sees it.
constexpr std::uint32_t QuietNanBits = 0x7fc0'0000;
constexpr std::uint32_t SignallingNanBits = 0x7fa0'0001;

// MakeAll returns its series in this order, and the tests pair Series[Index] with
// AllQuantities[Index].
constexpr std::array<TQuantity, chart::QuantityCount> AllQuantities = {
    TQuantity::TempOutdoor, TQuantity::TempIndoor,      TQuantity::DewPoint,
    TQuantity::WindChill,   TQuantity::HumidityOutdoor, TQuantity::HumidityIndoor,
    TQuantity::PressureAbs, TQuantity::PressureRel,     TQuantity::WindSpeed,
    TQuantity::WindGust,    TQuantity::WindSpeedKmh,    TQuantity::WindGustKmh,
    TQuantity::RainTotal,   TQuantity::RainRelative};

// A record with every value ordinary, at Time.
TRecordBuilder Plain(double Time) { return testsupport::PlainRecord(Time); }

// The value the grid gives Quantity for Record, worked out on its own from the record's fields
// and the weather derivations: none where the record has no time stamp, its value is not finite
// or beyond the singles, or its derivation fails.
std::optional<double> GridValue(const THistoryRecord& Record, TQuantity Quantity) {
  // A missing time stamp rules the record out for any quantity, so it is tested before the value.
  // Huge but finite times such as 1e300 pass.
  if (!std::isfinite(Record.Timestamp())) return std::nullopt;
  // Reads a field by its bits and widens it to double, which changes no finite single.
  const auto Stored = [&](std::size_t Offset) -> std::optional<double> {
    const float Value = std::bit_cast<float>(Record.SingleBitsAt(Offset));
    if (!std::isfinite(Value)) return std::nullopt;
    return Value;
  };
  // The range is tested before the cast, because converting a double beyond the singles to float
  // is undefined. The cast then rounds a derived value to single precision, the precision the
  // series is compared at.
  const auto Single = [](double Value) -> std::optional<double> {
    if (!std::isfinite(Value) || std::fabs(Value) > FloatMax) return std::nullopt;
    return static_cast<float>(Value);
  };
  // The stored speed must be finite before it is converted, so minus infinity gives no value here.
  // The result stays a double and is not rounded back to a single.
  const auto Kmh = [&](std::size_t Offset) -> std::optional<double> {
    const std::optional<double> Ms = Stored(Offset);
    if (!Ms || weather::WindAboveLimit(weather::MsToKmh(static_cast<float>(*Ms)))) {
      return std::nullopt;
    }
    return weather::MsToKmh(static_cast<float>(*Ms));
  };
  using R = THistoryRecord;
  // A derivation reports a failure by throwing; the empty handler lets control reach the return of
  // no value at the end.
  try {
    switch (Quantity) {
      case TQuantity::TempOutdoor:
        return Stored(R::OffsetTempOutdoor);
      case TQuantity::TempIndoor:
        return Stored(R::OffsetTempIndoor);
      case TQuantity::HumidityOutdoor:
        return Stored(R::OffsetHumidityOutdoor);
      case TQuantity::HumidityIndoor:
        return Stored(R::OffsetHumidityIndoor);
      case TQuantity::PressureAbs:
        return Stored(R::OffsetPressureAbs);
      case TQuantity::PressureRel:
        return Stored(R::OffsetPressureRel);
      case TQuantity::WindSpeed:
        return Stored(R::OffsetWindSpeed);
      case TQuantity::WindGust:
        return Stored(R::OffsetWindGust);
      case TQuantity::RainTotal:
        return Stored(R::OffsetRainTotal);
      case TQuantity::RainRelative:
        return Stored(R::OffsetRainRelative);
      case TQuantity::WindSpeedKmh:
        return Kmh(R::OffsetWindSpeed);
      case TQuantity::WindGustKmh:
        return Kmh(R::OffsetWindGust);
      // The inputs go in unchecked: a bad one shows either as an exception or as a result that
      // Single rejects.
      case TQuantity::DewPoint:
        return Single(weather::DewPoint(Record.TempOutdoor(), Record.HumidityOutdoor()));
      // Unlike Kmh, this does not ask for a finite wind speed. A wind of minus infinity is not
      // above the limit, and the table of left-out records expects a wind chill for it.
      case TQuantity::WindChill: {
        const double Speed = weather::MsToKmh(Record.WindSpeed());
        if (weather::WindAboveLimit(Speed)) return std::nullopt;
        return Single(weather::WindChill(Record.TempOutdoor(), Speed));
      }
    }
  } catch (const weather::EMathError&) {
  }
  // Reached after a caught failure, as the cases of the switch return by themselves.
  return std::nullopt;
}

// The points of Quantity kept from Records (numbered from 1), in time order, equal time stamps
// in record order.
std::vector<TChartPoint> KeptPoints(const TRecords& Records, TQuantity Quantity) {
  // Records without a value are dropped before sorting. That also keeps NaN time stamps away from
  // the comparison, where they would break the strict ordering the sort needs.
  std::vector<TChartPoint> Points;
  for (std::size_t Index = 0; Index < Records.size(); ++Index) {
    if (const std::optional<double> Value = GridValue(Records[Index], Quantity)) {
      Points.push_back({Records[Index].Timestamp(), *Value, static_cast<std::int32_t>(Index + 1)});
    }
  }
  // The sort has to be stable: with times 3, 1, 2, 1 the record numbers come out as 2, 4, 3, 1,
  // and both Reduce and Nearest prefer the first of equals.
  std::stable_sort(Points.begin(), Points.end(),
                   [](const TChartPoint& A, const TChartPoint& B) { return A.Time < B.Time; });
  return Points;
}

// Reduce worked out point by point: each point's column, the first least and first greatest of
// each column, and the neighbours outside the span.
std::vector<TChartPoint> BruteForceReduce(const std::vector<TChartPoint>& Points, double From,
                                          double To, int Columns) {
  // Expects Points in time order, as KeptPoints returns them; the neighbours and the tie rules
  // below depend on it.
  std::vector<TChartPoint> Line;
  if (Columns < 1 || !std::isfinite(From) || !std::isfinite(To) || From > To) return Line;
  // The map iterates by ascending column, which puts the line in order from left to right. Columns
  // without points have no entry and add nothing.
  std::map<int, std::pair<std::size_t, std::size_t>> Extremes;  // by column: least, greatest
  std::optional<std::size_t> Before;
  std::optional<std::size_t> After;
  for (std::size_t Index = 0; Index < Points.size(); ++Index) {
    const double Time = Points[Index].Time;
    if (Time < From) {
      // Overwritten by later points, so it ends as the last point before the span, while After
      // below keeps the first one past it.
      Before = Index;
    } else if (Time > To) {
      if (!After) After = Index;
    } else {
      // The first point of a column becomes both its least and its greatest; for later points the
      // existing pair is returned unchanged. The column comes from chart::ColumnOf itself, so a
      // wrong split would not show here and is covered by that function's own test.
      const auto [Place, New] =
          Extremes.try_emplace(chart::ColumnOf(Time, From, To, Columns), Index, Index);
      auto& [Least, Greatest] = Place->second;
      // Strict comparisons leave the earlier of equal values in place. Zeros of both signs compare
      // equal, so -0 does not replace an earlier 0.
      if (Points[Index].Value < Points[Least].Value) Least = Index;
      if (Points[Index].Value > Points[Greatest].Value) Greatest = Index;
    }
  }
  if (Before) Line.push_back(Points[*Before]);
  for (const auto& [Column, Extreme] : Extremes) {
    const auto [Least, Greatest] = Extreme;
    // The smaller index is the earlier point. A column holding 30 and then 10 gives its greatest
    // first, which keeps the line in time order.
    Line.push_back(Points[std::min(Least, Greatest)]);
    // A column with one point, or with equal values throughout, has the same index twice and adds
    // a single point.
    if (Least != Greatest) Line.push_back(Points[std::max(Least, Greatest)]);
  }
  if (After) Line.push_back(Points[*After]);
  return Line;
}

// Shared setup for the chart tests: the weather module's floating-point settings are applied
// before each test, and series from record vectors are built through Make so that the fault flags
// are checked along the way.
class ChartDataTest : public testing::Test {
 protected:
  void SetUp() override { weather::ApplyFloatingPointSettings(); }

  // The series of Quantities for Records, numbered from 1; no fault flag may be left raised.
  static std::vector<TChartSeries> Make(const TRecords& Records,
                                        const std::vector<TQuantity>& Quantities) {
    // Flags left over from building the records or from an earlier call would otherwise be blamed
    // on MakeChartSeries.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::vector<TChartSeries> Series = chart::MakeChartSeries(Records, 1, Quantities);
    // Derivations that fail, such as a dew point that divides by zero, must leave no flag behind.
    // The check does not stop the test, so the series is still returned.
    EXPECT_EQ(std::fetestexcept(weather::FaultFlags), 0);
    return Series;
  }
  static TChartSeries Make(const TRecords& Records, TQuantity Quantity) {
    // One quantity asked for gives one series, so front has an element to return.
    return Make(Records, std::vector<TQuantity>{Quantity}).front();
  }
  static std::vector<TChartSeries> MakeAll(const TRecords& Records) {
    return Make(Records, std::vector<TQuantity>(AllQuantities.begin(), AllQuantities.end()));
  }
};

TEST_F(ChartDataTest, QuantitiesHaveTheirNamesKeysAndUnits) {
  struct TCase {
    TQuantity Quantity;
    const char* Name;
    const char* Key;
    const char* Unit;
  };
  // The literal is split because C is a hexadecimal digit: written together, the escape would take
  // it in and no longer mean the single byte of the degree sign.
  const char* const Celsius =
      "\xb0"
      "C";  // Windows-1252
  const TCase Cases[] = {
      {TQuantity::TempOutdoor, "outdoor temperature", "temp-outdoor", Celsius},
      {TQuantity::TempIndoor, "indoor temperature", "temp-indoor", Celsius},
      {TQuantity::DewPoint, "dew point", "dew-point", Celsius},
      {TQuantity::WindChill, "wind chill", "wind-chill", Celsius},
      {TQuantity::HumidityOutdoor, "outdoor humidity", "humidity-outdoor", "%"},
      {TQuantity::HumidityIndoor, "indoor humidity", "humidity-indoor", "%"},
      {TQuantity::PressureAbs, "abs. pressure", "abs-pressure", "hPa"},
      {TQuantity::PressureRel, "rel. pressure", "rel-pressure", "hPa"},
      {TQuantity::WindSpeed, "wind speed", "wind-speed", "m/s"},
      {TQuantity::WindGust, "gust", "gust", "m/s"},
      {TQuantity::WindSpeedKmh, "wind speed in km/h", "wind-speed-kmh", "km/h"},
      {TQuantity::WindGustKmh, "gust in km/h", "gust-kmh", "km/h"},
      {TQuantity::RainTotal, "rain total", "rain-total", "mm"},
      {TQuantity::RainRelative, "relative rain", "relative-rain", "mm"},
  };
  // Ties the table to the number of quantities, so a new quantity fails here until it gets a row.
  ASSERT_EQ(std::size(Cases), chart::QuantityCount);
  for (const TCase& Case : Cases) {
    EXPECT_EQ(chart::QuantityName(Case.Quantity), Case.Name);
    EXPECT_EQ(chart::QuantityKey(Case.Quantity), Case.Key);
    EXPECT_EQ(chart::QuantityUnit(Case.Quantity), Case.Unit);
    // The key has to lead back to the same quantity, which also shows that no two rows share a
    // key.
    EXPECT_EQ(chart::QuantityOfKey(Case.Key), Case.Quantity);
  }
  // An unknown key gives no quantity; a word that is merely part of the quantities' names does not
  // match one.
  EXPECT_EQ(chart::QuantityOfKey("temperature"), std::nullopt);
  EXPECT_EQ(chart::QuantityOfKey(""), std::nullopt);
}

TEST_F(ChartDataTest, ColumnOfSplitsTheSpanIntoEqualColumns) {
  struct TCase {
    double Time, From, To;
    int Columns;
    int Expected;
  };
  // With ten columns over 0 to 10 each column is 1 wide and takes its left edge: 0.999 is in
  // column 0 and 1 in column 1. In the row from the lowest to the largest double, To minus From
  // overflows to infinity, yet time 0 must still land in the right-hand one of two columns.
  const TCase Cases[] = {
      {0, 0, 10, 10, 0},
      {0.999, 0, 10, 10, 0},
      {1, 0, 10, 10, 1},
      {5, 0, 10, 10, 5},
      {9.999, 0, 10, 10, 9},
      {10, 0, 10, 10, 9},  // To itself in the last column
      {-1, 0, 10, 10, 0},  // outside the span: the nearest column
      {1e300, 0, 10, 10, 9},
      {7, 7, 7, 640, 0},  // a span of one instant
      {0, -1e300, 1e300, 1000, 500},
      {1e300, -1e300, 1e300, 1000, 999},
      {-1e300, -1e300, 1e300, 1000, 0},
      {0, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), 2, 1},
      {45000.5, 45000, 45001, 1, 0},
      {NaN, 0, 10, 10, 0},  // what cannot be placed, and spans that are not spans
      {5, NaN, 10, 10, 0},
      {5, 0, Infinity, 10, 0},
      {5, 10, 0, 10, 0},
      {5, 0, 10, 0, 0},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(chart::ColumnOf(Case.Time, Case.From, Case.To, Case.Columns), Case.Expected)
        << Case.Time << " in [" << Case.From << ", " << Case.To << "] over " << Case.Columns;
  }
}

// Records of a shape that is hard on the reduction, each time stamp and field drawn afresh.
struct TShape {
  // Serves as the trace label and as the seed of the random numbers, so renaming a shape changes
  // its records.
  const char* Name;
  std::size_t Count;
  // Receives the shared generator and the record's index, so a shape can be random, follow a
  // pattern, or mix both.
  std::function<double(std::mt19937_64&, std::size_t)> Time;
  // Called once for each stored field of a record, so the ten fields get separate draws.
  std::function<float(std::mt19937_64&, std::size_t)> Value;
};

TRecords ShapeRecords(const TShape& Shape) {
  // Seeding from the characters of the name gives each shape its own sequence, which repeats from
  // run to run and does not depend on the other shapes.
  std::seed_seq Seed(Shape.Name, Shape.Name + std::strlen(Shape.Name));
  std::mt19937_64 Random(Seed);
  TRecords Records;
  // The ten stored fields. Their order decides which draw goes to which field, so changing it
  // changes the data of the random shapes.
  constexpr std::size_t Offsets[] = {
      THistoryRecord::OffsetPressureAbs,    THistoryRecord::OffsetPressureRel,
      THistoryRecord::OffsetWindSpeed,      THistoryRecord::OffsetWindGust,
      THistoryRecord::OffsetRainTotal,      THistoryRecord::OffsetRainRelative,
      THistoryRecord::OffsetTempIndoor,     THistoryRecord::OffsetTempOutdoor,
      THistoryRecord::OffsetHumidityIndoor, THistoryRecord::OffsetHumidityOutdoor};
  for (std::size_t Index = 0; Index < Shape.Count; ++Index) {
    TRecordBuilder Record;
    // The time stamp is drawn before the fields; both take from one generator, so this order is
    // part of the repeatable sequence.
    Record.Timestamp(Shape.Time(Random, Index));
    for (const std::size_t Offset : Offsets) Record.Single(Offset, Shape.Value(Random, Index));
    Records.push_back(Record);
  }
  return Records;
}

// Every quantity of records of several shapes, reduced over spans from the whole down to a
// single instant and beyond the points, with few and many columns, against the reduction worked
// out point by point.
TEST_F(ChartDataTest, ReduceGivesEachColumnsLeastAndGreatestPoint) {
  // The returned function keeps Low and High by value, as it outlives this call.
  const auto Uniform = [](double Low, double High) {
    return [=](std::mt19937_64& Random, std::size_t) {
      return static_cast<float>(std::uniform_real_distribution<double>(Low, High)(Random));
    };
  };
  // 288 records to a day, five minutes apart: index 288 lands on 45001 exactly.
  const auto InOrder = [](std::mt19937_64&, std::size_t Index) {
    return 45000.0 + static_cast<double>(Index) / 288.0;
  };
  // The first shape's values run from -5 to 60, past both humidity 0, where the dew point fails,
  // and 50 m/s, the wind limit. The others strain the order of times, the gaps, or the choice
  // between equal and extreme values.
  const TShape Shapes[] = {
      {"in order, values around every limit", 3000, InOrder, Uniform(-5, 60)},
      {"out of order, time stamps repeated", 2500,
       [](std::mt19937_64& Random, std::size_t) {
         // 2,500 records share 400 possible time stamps, about six to each, from 45000 to
         // 45049.875.
         return 45000.0 + static_cast<double>(Random() % 400) / 8.0;
       },
       Uniform(-300, 300)},
      {"all at one time stamp", 700, [](std::mt19937_64&, std::size_t) { return 45123.25; },
       Uniform(0, 100)},
      {"values mostly missing", 4096, InOrder,
       [](std::mt19937_64& Random, std::size_t) {
         // About one value in 40 is real, some hundred among the 4,096 records; the rest are NaN.
         return Random() % 40 == 0 ? static_cast<float>(Random() % 1000) / 10.0f
                                   : std::bit_cast<float>(QuietNanBits);
       }},
      {"time stamps mostly missing or huge", 3000,
       [](std::mt19937_64& Random, std::size_t Index) {
         // About a third of the records have no finite time, a third lie at 1e300 or -1e300 and
         // are kept, and a third are ordinary.
         switch (Random() % 6) {
           case 0:
             return NaN;
           case 1:
             return Infinity;
           case 2:
             return 1e300;
           case 3:
             return -1e300;
           default:
             return 45000.0 + static_cast<double>(Index);
         }
       },
       Uniform(0, 50)},
      {"values of three kinds, ties everywhere", 3000, InOrder,
       [](std::mt19937_64& Random, std::size_t) { return static_cast<float>(Random() % 3); }},
      {"a floor with ever higher peaks", 3000, InOrder,
       [](std::mt19937_64&, std::size_t Index) {
         // Each peak tops the ones before it, so the greatest point of a column is its last peak,
         // while the least is the first zero in it.
         return Index % 5 == 0 ? static_cast<float>(Index) : 0.0f;
       }},
      {"a ceiling with ever deeper dips", 3000, InOrder,
       [](std::mt19937_64&, std::size_t Index) {
         return Index % 5 == 0 ? -static_cast<float>(Index) : 0.0f;
       }},
      {"equal values, zeros of both signs", 1000, InOrder,
       [](std::mt19937_64& Random, std::size_t) { return Random() % 2 == 0 ? 0.0f : -0.0f; }},
      {"rising then falling, extreme singles", 2000, InOrder,
       [](std::mt19937_64& Random, std::size_t Index) {
         // About one value in a hundred is the largest or lowest single, set among values that
         // climb to 1000 and come down again.
         if (Random() % 100 == 0) return Random() % 2 == 0 ? FloatMax : -FloatMax;
         return static_cast<float>(Index < 1000 ? Index : 2000 - Index);
       }},
      {"one record", 1, InOrder, Uniform(0, 10)},
  };
  for (const TShape& Shape : Shapes) {
    SCOPED_TRACE(Shape.Name);
    const TRecords Records = ShapeRecords(Shape);
    const std::vector<TChartSeries> Series = MakeAll(Records);
    // A fixed seed makes the picked spans repeat, so a failing span can be found again.
    std::mt19937_64 Random(7);
    for (std::size_t Index = 0; Index < AllQuantities.size(); ++Index) {
      const TQuantity Quantity = AllQuantities[Index];
      // Every quantity of the first shape, whose values cross every limit; of the others a
      // stored field and one with a limit of its own, as the reduction is the same for all.
      if (&Shape != &Shapes[0] && Quantity != TQuantity::TempOutdoor &&
          Quantity != TQuantity::WindSpeedKmh) {
        // The address comparison works because the loop takes the shapes by reference.
        continue;
      }
      SCOPED_TRACE(chart::QuantityKey(Quantity));
      const std::vector<TChartPoint> Points = KeptPoints(Records, Quantity);
      const TChartSeries& One = Series[Index];
      // Must hold before the lines are compared; stopping here gives a clearer failure than two
      // lines that differ.
      ASSERT_EQ(One.PointCount(), Points.size());
      ASSERT_EQ(One.LeftOut(), Records.size() - Points.size());
      // A series without points has no first or last time to compare, and front below would be
      // undefined on an empty vector.
      if (Points.empty()) {
        EXPECT_EQ(One.Reduce(0, 1e6, 100), std::vector<TChartPoint>());
        continue;
      }
      EXPECT_EQ(One.FirstTime(), Points.front().Time);
      EXPECT_EQ(One.LastTime(), Points.back().Time);
      // The whole range, the range with a margin, and two spans that miss the points on either
      // side and so show a lone neighbour. With ends at 1e300 the added 1 is lost in rounding, and
      // such a span touches the end point instead.
      std::vector<std::pair<double, double>> Spans = {
          {Points.front().Time, Points.back().Time},
          {Points.front().Time - 1, Points.back().Time + 1},
          {Points.back().Time + 1, Points.back().Time + 2},
          {Points.front().Time - 2, Points.front().Time - 1},
      };
      // Ends are taken from the points themselves, so points lie exactly on From and To, which
      // both belong to the span. The second span of a pick is a single instant.
      for (int Pick = 0; Pick < 12; ++Pick) {
        const double A = Points[Random() % Points.size()].Time;
        const double B = Points[Random() % Points.size()].Time;
        Spans.push_back({std::min(A, B), std::max(A, B)});
        Spans.push_back({A, A});
      }
      for (const auto& [From, To] : Spans) {
        // 20,000 columns exceed the points of any shape, so many stay empty; with 1 column the
        // whole span competes for two places.
        for (const int Columns : {1, 3, 64, 1000, 20000}) {
          const std::vector<TChartPoint> Line = One.Reduce(From, To, Columns);
          ASSERT_EQ(Line, BruteForceReduce(Points, From, To, Columns))
              << "[" << From << ", " << To << "] over " << Columns;
          // Two points a column and one neighbour on either side: 64 columns allow at most 130
          // points.
          ASSERT_LE(Line.size(), 2u * static_cast<std::size_t>(Columns) + 2);
        }
      }
    }
  }
}

// A spike and a dip side by side among a million records stay in the line at every zoom, from
// the whole span to a few records, with the span panned so that they lie at its left edge, in
// its middle and at its right edge; nothing else leaves the flat line.
TEST_F(ChartDataTest, ASpikeAmongAMillionRecordsSurvivesEveryZoom) {
  constexpr std::size_t Count = 1'000'000;
  constexpr std::size_t Spike = 612'345;
  constexpr double Start = 45000.0;
  // One record every five minutes, so the million records cover about 3,472 days.
  constexpr double Step = 1.0 / 288.0;
  // Its outdoor temperature is 10, the value the filter below treats as the flat line.
  const THistoryRecord Flat = Plain(0);
  TRecords Records(Count, Flat);
  for (std::size_t Index = 0; Index < Count; ++Index) {
    Records[Index] = TRecordBuilder(Flat).Timestamp(Start + static_cast<double>(Index) * Step);
  }
  // The spike of 45 is followed directly by the dip of -40, so in most spans they share a column
  // as its greatest and its least.
  Records[Spike] = TRecordBuilder(Records[Spike]).Single(THistoryRecord::OffsetTempOutdoor, 45.0f);
  Records[Spike + 1] =
      TRecordBuilder(Records[Spike + 1]).Single(THistoryRecord::OffsetTempOutdoor, -40.0f);
  const TChartSeries Series = Make(Records, TQuantity::TempOutdoor);
  ASSERT_EQ(Series.PointCount(), Count);
  const double SpikeTime = Records[Spike].Timestamp();

  // Halves the span from the whole range, 20 widths in all; the last covers about 1.9 steps.
  for (double Width = static_cast<double>(Count) * Step; Width > Step; Width /= 2) {
    for (const double Placement : {0.0, 0.5, 1.0}) {
      // Placement 0 makes From the spike's exact time and 1 does the same for To, so a record on
      // either edge must count as inside. With 1 the dip lies past To and gets into the line as
      // the neighbour after the span.
      const double From = SpikeTime - Placement * Width;
      const double To = SpikeTime + (1 - Placement) * Width;
      for (const int Columns : {1000, 1}) {
        SCOPED_TRACE(testing::Message() << "width " << Width << ", spike at " << Placement << ", "
                                        << Columns << " columns");
        const std::vector<TChartPoint> Line = Series.Reduce(From, To, Columns);
        ASSERT_LE(Line.size(), 2u * static_cast<std::size_t>(Columns) + 2);
        // Comparing with 10.0 exactly is fine because the single 10 is held without rounding.
        std::vector<TChartPoint> Off;
        std::copy_if(Line.begin(), Line.end(), std::back_inserter(Off),
                     [](const TChartPoint& Point) { return Point.Value != 10.0; });
        // Record numbers are one above the index: 612,346 for the spike and 612,347 for the dip.
        const std::vector<TChartPoint> Expected = {
            {SpikeTime, 45.0, static_cast<std::int32_t>(Spike + 1)},
            {Records[Spike + 1].Timestamp(), -40.0, static_cast<std::int32_t>(Spike + 2)}};
        ASSERT_EQ(Off, Expected);
      }
    }
  }
}

// The series sorts by time but keeps the record numbers: record 1, at time 3, becomes the last
// point, and the two records at time 1 stay in record order.
TEST_F(ChartDataTest, RecordsOutOfOrderGoWhereTheirTimeStampPutsThem) {
  const TRecords Records = {
      Plain(3).Single(THistoryRecord::OffsetTempOutdoor, 30.0f),
      Plain(1).Single(THistoryRecord::OffsetTempOutdoor, 10.0f),
      Plain(2).Single(THistoryRecord::OffsetTempOutdoor, 20.0f),
      Plain(1).Single(THistoryRecord::OffsetTempOutdoor, 11.0f),
  };
  const TChartSeries Series = Make(Records, TQuantity::TempOutdoor);
  EXPECT_EQ(Series.FirstTime(), 1.0);
  EXPECT_EQ(Series.LastTime(), 3.0);
  const std::vector<TChartPoint> Expected = {{1, 10, 2}, {1, 11, 4}, {2, 20, 3}, {3, 30, 1}};
  EXPECT_EQ(Series.Reduce(0, 4, 100), Expected);
  // One column: the least, then the greatest, in time order.
  EXPECT_EQ(Series.Reduce(0, 4, 1), (std::vector<TChartPoint>{{1, 10, 2}, {3, 30, 1}}));
}

// Each row: a record between two plain ones, and the quantities it is left out of.
TEST_F(ChartDataTest, RecordsWithoutATimeStampOrAValueAreLeftOutAndCounted) {
  using R = THistoryRecord;
  using Q = TQuantity;
  const std::vector<TQuantity> All(AllQuantities.begin(), AllQuantities.end());
  const std::vector<TQuantity> DewAndChill = {Q::DewPoint, Q::WindChill};
  struct TCase {
    const char* Name;
    THistoryRecord Record;
    std::vector<TQuantity> LeftOut;
  };
  // The next single above 50 m/s, about 50.000004, which is just over 180 km/h. Together with the
  // row at exactly 50 it pins the limit as still allowed.
  const float AboveLimit = std::nextafter(50.0f, 100.0f);
  // A bad field also rules out what is derived from it: the outdoor temperature takes the dew
  // point and wind chill along, the gust its km/h value. A finite field can still fail in a
  // derivation, as 3.3e38 does, where the temperature is kept but the wind chill passes the
  // largest single.
  const TCase Cases[] = {
      {"time stamp NaN", Plain(NaN), All},
      {"time stamp infinite", Plain(Infinity), All},
      {"time stamp minus infinity", Plain(-Infinity), All},
      {"time stamp huge", Plain(1e300), {}},
      {"time stamp hugely negative", Plain(-1e300), {}},
      {"outdoor temperature NaN",
       Plain(2).SingleBits(R::OffsetTempOutdoor, QuietNanBits),
       {Q::TempOutdoor, Q::DewPoint, Q::WindChill}},
      {"outdoor temperature signalling NaN",
       Plain(2).SingleBits(R::OffsetTempOutdoor, SignallingNanBits),
       {Q::TempOutdoor, Q::DewPoint, Q::WindChill}},
      {"outdoor temperature infinite",
       Plain(2).Single(R::OffsetTempOutdoor, INFINITY),
       {Q::TempOutdoor, Q::DewPoint, Q::WindChill}},
      {"pressure the largest single", Plain(2).Single(R::OffsetPressureAbs, FloatMax), {}},
      {"rain signalling NaN",
       Plain(2).SingleBits(R::OffsetRainTotal, SignallingNanBits),
       {Q::RainTotal}},
      {"outdoor humidity 0", Plain(2).Single(R::OffsetHumidityOutdoor, 0.0f), {Q::DewPoint}},
      {"outdoor humidity -0", Plain(2).Single(R::OffsetHumidityOutdoor, -0.0f), {Q::DewPoint}},
      {"outdoor humidity -1", Plain(2).Single(R::OffsetHumidityOutdoor, -1.0f), {Q::DewPoint}},
      {"outdoor humidity infinite",
       Plain(2).Single(R::OffsetHumidityOutdoor, INFINITY),
       {Q::HumidityOutdoor, Q::DewPoint}},
      {"dew point overflows",
       Plain(2).Single(R::OffsetTempOutdoor, -240.0f).Single(R::OffsetHumidityOutdoor, 50.0f),
       {Q::DewPoint}},
      {"dew point divides by zero",
       Plain(2).Single(R::OffsetTempOutdoor, -235.0f).Single(R::OffsetHumidityOutdoor, 50.0f),
       {Q::DewPoint}},
      {"wind 50 m/s, 180 km/h", Plain(2).Single(R::OffsetWindSpeed, 50.0f), {}},
      {"wind above 180 km/h",
       Plain(2).Single(R::OffsetWindSpeed, AboveLimit),
       {Q::WindSpeedKmh, Q::WindChill}},
      {"gust above 180 km/h", Plain(2).Single(R::OffsetWindGust, AboveLimit), {Q::WindGustKmh}},
      {"wind NaN",
       Plain(2).SingleBits(R::OffsetWindSpeed, QuietNanBits),
       {Q::WindSpeed, Q::WindSpeedKmh, Q::WindChill}},
      {"wind minus infinity",
       Plain(2).Single(R::OffsetWindSpeed, -INFINITY),
       {Q::WindSpeed, Q::WindSpeedKmh}},
      {"wind chill beyond the singles",
       Plain(2).Single(R::OffsetTempOutdoor, 3.3e38f),
       {Q::WindChill}},
      {"all values NaN",
       TRecordBuilder()
           .Timestamp(2)
           .SingleBits(R::OffsetTempOutdoor, QuietNanBits)
           .SingleBits(R::OffsetTempIndoor, QuietNanBits)
           .SingleBits(R::OffsetHumidityOutdoor, QuietNanBits)
           .SingleBits(R::OffsetHumidityIndoor, QuietNanBits)
           .SingleBits(R::OffsetPressureAbs, QuietNanBits)
           .SingleBits(R::OffsetPressureRel, QuietNanBits)
           .SingleBits(R::OffsetWindSpeed, QuietNanBits)
           .SingleBits(R::OffsetWindGust, QuietNanBits)
           .SingleBits(R::OffsetRainTotal, QuietNanBits)
           .SingleBits(R::OffsetRainRelative, QuietNanBits),
       All},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The record under test is number 2, between plain neighbours at times 1 and 3 that must be
    // kept whatever it holds.
    const TRecords Records = {Plain(1), Case.Record, Plain(3)};
    const std::vector<TChartSeries> Series = MakeAll(Records);
    const bool NoTime = !std::isfinite(Case.Record.Timestamp());
    for (std::size_t Index = 0; Index < AllQuantities.size(); ++Index) {
      const TQuantity Quantity = AllQuantities[Index];
      SCOPED_TRACE(chart::QuantityKey(Quantity));
      const bool Out =
          std::find(Case.LeftOut.begin(), Case.LeftOut.end(), Quantity) != Case.LeftOut.end();
      EXPECT_EQ(Series[Index].LeftOut(), Out ? 1u : 0u);
      EXPECT_EQ(Series[Index].PointCount(), Out ? 2u : 3u);
      // Counts just the records lost for want of a time stamp, a part of LeftOut: a NaN
      // temperature at time 2 gives 1 there and 0 here.
      EXPECT_EQ(Series[Index].TimeLeftOut(), NoTime ? 1u : 0u);
      // What can be drawn is drawn, the kept record with the value the grid gives it.
      // The huge time stamps lie outside the span: the points beyond its edges.
      const std::vector<TChartPoint> Line = Series[Index].Reduce(0, 4, 1000);
      // With 1,000 columns over 0 to 4 the times 1, 2 and 3 fall into columns of their own, so no
      // point hides another.
      ASSERT_EQ(Line.size(), Out ? 2u : 3u);
      if (!Out) {
        // Looked up by number, since the position varies: a record at -1e300 comes first and one
        // at 1e300 last.
        const auto Kept = std::find_if(Line.begin(), Line.end(), [](const TChartPoint& Point) {
          return Point.RecordNumber == 2;
        });
        ASSERT_NE(Kept, Line.end());
        EXPECT_EQ(Kept->Value, GridValue(Case.Record, Quantity));
      }
    }
  }
}

TEST_F(ChartDataTest, EmptyRangesSingleRecordsAndASingleInstantMakeCharts) {
  // Without records nothing counts as left out either, and asking for a line or the nearest point
  // gives an empty result.
  for (const TChartSeries& Series : MakeAll({})) {
    EXPECT_EQ(Series.PointCount(), 0u);
    EXPECT_EQ(Series.LeftOut(), 0u);
    EXPECT_EQ(Series.Reduce(0, 1, 100), std::vector<TChartPoint>());
    EXPECT_EQ(Series.Nearest(0), std::nullopt);
  }

  const TChartSeries Single = Make({Plain(5)}, TQuantity::TempOutdoor);
  // Time 5, value 10, record 1. A lone point shows up inside a span and as the neighbour of a span
  // that misses it.
  const TChartPoint Point{5, 10, 1};
  EXPECT_EQ(Single.FirstTime(), 5.0);
  EXPECT_EQ(Single.LastTime(), 5.0);
  EXPECT_EQ(Single.Reduce(5, 5, 100), std::vector<TChartPoint>{Point});
  EXPECT_EQ(Single.Reduce(0, 1, 100), std::vector<TChartPoint>{Point});  // the first after To
  EXPECT_EQ(Single.Reduce(6, 7, 100), std::vector<TChartPoint>{Point});  // the last before From
  EXPECT_EQ(Single.Nearest(-1e308), Point);

  // A thousand records at one instant: one column, its first least and its greatest.
  TRecords SameTime;
  for (int Index = 0; Index < 1000; ++Index) {
    // Values repeat 0 to 9, so the least is found a hundred times or nearly so; index 500 would be
    // 0 and gets 99 instead.
    SameTime.push_back(Plain(7).Single(THistoryRecord::OffsetTempOutdoor,
                                       Index == 500 ? 99.0f : static_cast<float>(Index % 10)));
  }
  const TChartSeries Instant = Make(SameTime, TQuantity::TempOutdoor);
  // Of the many zeros the first, record 1, is kept, and the peak is record 501. Widening the span
  // to 6 to 8 moves them to column 320 but changes nothing in the line.
  const std::vector<TChartPoint> Expected = {{7, 0, 1}, {7, 99, 501}};
  EXPECT_EQ(Instant.Reduce(7, 7, 640), Expected);
  EXPECT_EQ(Instant.Reduce(6, 8, 640), Expected);
  EXPECT_EQ(Instant.Nearest(7), (TChartPoint{7, 0, 1}));

  // Spans that are not spans give nothing.
  for (const auto& [From, To, Columns] :
       {std::tuple{NaN, 8.0, 10}, std::tuple{6.0, Infinity, 10}, std::tuple{-Infinity, 8.0, 10},
        std::tuple{8.0, 6.0, 10}, std::tuple{6.0, 8.0, 0}, std::tuple{6.0, 8.0, -5}}) {
    EXPECT_EQ(Instant.Reduce(From, To, Columns), std::vector<TChartPoint>())
        << From << " " << To << " " << Columns;
  }
}

// On equal distance the earlier time wins, and among equal times the first record. At 3 the record
// without a value does not count, so times 2 and 4 are equally near and record 3 is found.
// Infinite times lead to the first or last point, and NaN finds none.
TEST_F(ChartDataTest, NearestFindsThePointOfTheNearestTimeStamp) {
  const TRecords Records = {
      Plain(4), Plain(1),  Plain(2), Plain(3).Single(THistoryRecord::OffsetTempOutdoor, NAN),
      Plain(4), Plain(10),
  };
  const TChartSeries Series = Make(Records, TQuantity::TempOutdoor);
  struct TCase {
    double Time;
    std::optional<std::int32_t> RecordNumber;
  };
  const TCase Cases[] = {
      {0, 2},     {1, 2},      {1.5, 2},  // as near as two: the earlier
      {1.6, 3},   {3, 3},                 // the record at 3 has no value
      {3.1, 1},                           // of two at 4, the first
      {4, 1},     {6.9, 1},    {7, 1},        {7.1, 6},       {100, 6},
      {1e308, 6}, {-1e308, 2}, {Infinity, 6}, {-Infinity, 2}, {NaN, std::nullopt},
  };
  for (const TCase& Case : Cases) {
    const std::optional<TChartPoint> Found = Series.Nearest(Case.Time);
    // Reduces the found point to its record number, so that finding nothing can be compared as
    // well.
    EXPECT_EQ(Found ? std::optional(Found->RecordNumber) : std::nullopt, Case.RecordNumber)
        << Case.Time;
  }
}

// The store's records of an effective range, numbered as in the store.
TEST_F(ChartDataTest, SeriesOfAStoreTakeTheEffectiveRange) {
  testsupport::TTempFolder Folder;
  testsupport::TBytes Bytes;
  for (int Index = 1; Index <= 5; ++Index) {
    // Time stamp and pressure both follow the record number, so a series that shifts its numbering
    // by one fails on either of them.
    const THistoryRecord Record =
        Plain(Index).Single(THistoryRecord::OffsetPressureRel, 1000.0f + static_cast<float>(Index));
    // The file is simply the record images one after the other.
    Bytes.insert(Bytes.end(), Record.Image.begin(), Record.Image.end());
  }
  testsupport::WriteBytes(Folder / "five.dat", Bytes);
  history::TRecordStore Store;
  Store.LoadFromFile(Folder / "five.dat");

  struct TCase {
    std::int32_t First, Last;
    std::vector<std::int32_t> RecordNumbers;
  };
  // The range is cut to the records that exist: 4 to 99 gives 4 and 5, and a start of 0 begins at
  // record 1. A last record before the first leaves nothing.
  const TCase Cases[] = {
      {2, 4, {2, 3, 4}}, {1, 5, {1, 2, 3, 4, 5}}, {4, 99, {4, 5}},
      {0, 2, {1, 2}},    {3, -1, {3, 4, 5}},  // read as unsigned: beyond any record
      {4, 3, {}},
  };
  for (const TCase& Case : Cases) {
    const TChartSeries Series(Store, Case.First, Case.Last, TQuantity::PressureRel);
    std::vector<std::int32_t> Numbers;
    for (const TChartPoint& Point : Series.Reduce(0, 10, 100)) {
      Numbers.push_back(Point.RecordNumber);
      EXPECT_EQ(Point.Value, 1000.0 + Point.RecordNumber);
      EXPECT_EQ(Point.Time, Point.RecordNumber);
    }
    EXPECT_EQ(Numbers, Case.RecordNumbers) << Case.First << ".." << Case.Last;
    // Series come back in the order asked for. With the pressure in second place, its line must
    // match that of a series built alone, so making several together may not mix their points.
    const std::vector<TChartSeries> Both = chart::MakeChartSeries(
        Store, Case.First, Case.Last,
        std::vector<TQuantity>{TQuantity::RainTotal, TQuantity::PressureRel});
    EXPECT_EQ(Both[1].Reduce(0, 10, 100), Series.Reduce(0, 10, 100));
  }
}

}  // namespace
