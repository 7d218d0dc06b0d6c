// SPDX-License-Identifier: GPL-3.0-or-later
// The view of a pane over a span: the value axis from the points drawn in the span alone, the
// marks of the check's findings on or off the scale, and views that survive any record content.
#include "chart/ChartView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "calendar/Calendar.h"
#include "chart/ChartData.h"
#include "chart/ChartPanes.h"
#include "chart/ChartPlan.h"
#include "chart/ChartScale.h"
#include "datacheck/DataCheck.h"
#include "history/HistoryRecord.h"
#include "presentation/RecordValues.h"
#include "tests/support/TestFiles.h"
#include "tools/HistoryGenerator.h"

namespace {

using chart::TChartPlan;
using chart::TPaneView;
using chart::TQuantity;
using chart::TTimeSpan;
using history::THistoryRecord;
using R = THistoryRecord;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double FiveMinutes = 5.0 / 1440.0;
constexpr double Now = 46500.0;  // after every generated record

history::TRecordStore StoreOf(const testsupport::TTempFolder& Folder,
                              const std::vector<std::uint8_t>& Bytes) {
  testsupport::WriteBytes(Folder / "records.dat", Bytes);
  history::TRecordStore Store;
  Store.LoadFromFile(Folder / "records.dat");
  return Store;
}

TChartPlan PlanOf(const history::TRecordStore& Store) {
  return TChartPlan(Store, 1, Store.RecordCount(), chart::PanesOfQuantities({}),
                    presentation::TRegionalSettings{}, datacheck::TCheckLimits{}, Now);
}

std::uint8_t* RecordAt(std::vector<std::uint8_t>& Bytes, std::size_t Number) {
  return Bytes.data() + (Number - 1) * THistoryRecord::Size;
}

// A seeded generator of doubles in [0, 1).
class TRandom {
 public:
  explicit TRandom(std::uint64_t Seed) : FState(Seed) {}
  double operator()() {
    FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(FState >> 11) / 9007199254740992.0;
  }

 private:
  std::uint64_t FState;
};

// The stored field a quantity shows as it is stored, if it is one.
std::optional<std::size_t> StoredOffsetOf(TQuantity Quantity) {
  switch (Quantity) {
    case TQuantity::TempOutdoor:
      return R::OffsetTempOutdoor;
    case TQuantity::TempIndoor:
      return R::OffsetTempIndoor;
    case TQuantity::HumidityOutdoor:
      return R::OffsetHumidityOutdoor;
    case TQuantity::HumidityIndoor:
      return R::OffsetHumidityIndoor;
    case TQuantity::PressureAbs:
      return R::OffsetPressureAbs;
    case TQuantity::PressureRel:
      return R::OffsetPressureRel;
    case TQuantity::WindSpeed:
      return R::OffsetWindSpeed;
    case TQuantity::WindGust:
      return R::OffsetWindGust;
    case TQuantity::RainTotal:
      return R::OffsetRainTotal;
    case TQuantity::RainRelative:
      return R::OffsetRainRelative;
    default:
      return std::nullopt;
  }
}

bool Contains(const std::vector<std::int32_t>& Numbers, std::int32_t Number) {
  return std::binary_search(Numbers.begin(), Numbers.end(), Number);
}

// The least and greatest value a pane's lines draw within Span, by brute force: for a stored
// field over every record of the store, leaving out what the check's findings leave out; for
// the others over the series' own points in the span (a reduction to one column).
struct TExtent {
  double Min = Infinity;
  double Max = -Infinity;
  void Take(double Value) {
    Min = std::min(Min, Value);
    Max = std::max(Max, Value);
  }
};
TExtent DrawnExtent(const history::TRecordStore& Store, const TChartPlan& Plan,
                    const TChartPlan::TPane& Pane, TTimeSpan Span) {
  const chart::TLeftOutRecords LeftOut = chart::LeftOutByFindings(Plan.Findings());
  TExtent Extent;
  for (std::size_t Line = 0; Line < Pane.Quantities.size(); ++Line) {
    if (!Pane.Series[Line]) continue;
    const TQuantity Quantity = Pane.Quantities[Line];
    if (const std::optional<std::size_t> Offset = StoredOffsetOf(Quantity)) {
      const std::vector<std::int32_t>& Values = LeftOut.Values[static_cast<std::size_t>(Quantity)];
      for (std::int32_t Number = 1; Number <= Store.RecordCount(); ++Number) {
        const THistoryRecord& Record = Store.Record(Number);
        const double Time = Record.Timestamp();
        if (!(Time >= Span.From && Time <= Span.To) || Contains(LeftOut.TimeStamps, Number) ||
            Contains(Values, Number)) {
          continue;
        }
        const float Value = presentation::StoredValue(Record, *Offset);
        if (!std::isnan(Value)) Extent.Take(Value);
      }
    } else {
      for (const chart::TChartPoint& Point : Pane.Series[Line]->Reduce(Span.From, Span.To, 1)) {
        if (Point.Time >= Span.From && Point.Time <= Span.To) Extent.Take(Point.Value);
      }
    }
  }
  return Extent;
}

// What every view must be: an ordered finite axis, what it draws within the span.
void ExpectSound(const TPaneView& View) {
  EXPECT_TRUE(std::isfinite(View.Ticks.Low) && std::isfinite(View.Ticks.High));
  EXPECT_LT(View.Ticks.Low, View.Ticks.High);
  EXPECT_GE(View.Ticks.Count, 2);
  EXPECT_TRUE(std::isnan(View.DataMin) == std::isnan(View.DataMax));
  for (const chart::TDrawnPoint& Point : View.Drawn) {
    EXPECT_GE(Point.Time, View.Span.From);
    EXPECT_LE(Point.Time, View.Span.To);
  }
  for (const chart::TViewMark& Mark : View.Marks) {
    EXPECT_GE(Mark.Time, View.Span.From);
    EXPECT_LE(Mark.Time, View.Span.To);
    EXPECT_TRUE(std::isfinite(Mark.Value));
    EXPECT_GE(Mark.Value, View.Ticks.Low);
    EXPECT_LE(Mark.Value, View.Ticks.High);
    if (!Mark.AtEdge) {
      EXPECT_EQ(Mark.Value, Mark.TrueValue);
    }
  }
}

class ChartViewTest : public testing::TestWithParam<bool> {
 protected:
  testsupport::TTempFolder Folder;
};

// On clean data and on data with bad records planted, over random spans, zoom steps, spans that
// cut between points, hold one point or none: the axis spans exactly what the lines draw in the
// span, never a point outside it, with at most as much room again.
TEST_P(ChartViewTest, AxisSpansTheValuesDrawnInTheSpan) {
  const bool Planted = GetParam();
  const std::vector<std::uint8_t> Bytes =
      Planted ? bench::PlantedHistory(20'000, 200, 7).Bytes : bench::GenerateHistory(20'000, 7);
  const history::TRecordStore Store = StoreOf(Folder, Bytes);
  const TChartPlan Plan = PlanOf(Store);
  const TTimeSpan Whole = Plan.WholeSpan();
  const double First = Store.Record(1).Timestamp();

  std::vector<TTimeSpan> Spans = {
      Whole,
      // one point, none, edges between points
      chart::DrawableSpan(First + 100 * FiveMinutes, First + 100 * FiveMinutes),
      {First + 100.2 * FiveMinutes, First + 100.8 * FiveMinutes},
      {First + 100.5 * FiveMinutes, First + 140.5 * FiveMinutes},
      {Whole.From - 30.0, Whole.From - 10.0}};
  TRandom Random(42);
  for (int Index = 0; Index < 40; ++Index) {
    const double A = Whole.From + Random() * (Whole.To - Whole.From);
    const double Length = std::pow(10.0, Random() * 5.0 - 3.0);  // 1.4 minutes to 100 days
    Spans.push_back(chart::DrawableSpan(A, A + Length));
  }
  TTimeSpan Zoomed = Whole;
  for (int Step = 0; Step < 40; ++Step) {
    Zoomed = chart::ZoomView(Zoomed, Whole, Step < 25 ? 0.7 : 1.5,
                             Whole.From + Random() * (Whole.To - Whole.From));
    Spans.push_back(Zoomed);
  }

  for (const TTimeSpan& Span : Spans) {
    const int Columns = 50 + static_cast<int>(Random() * 1500);
    for (const TChartPlan::TPane& Pane : Plan.Panes()) {
      SCOPED_TRACE(testing::Message() << chart::PaneName(Pane.Choice.Pane) << " over " << Span.From
                                      << ".." << Span.To << " in " << Columns);
      const TPaneView View = chart::ViewPane(Pane, Span, Columns, 300, {});
      ExpectSound(View);
      const TExtent Extent = DrawnExtent(Store, Plan, Pane, Span);
      if (Extent.Min > Extent.Max) {
        EXPECT_TRUE(std::isnan(View.DataMin));
        EXPECT_EQ(View.Ticks.Low, 0.0);
        EXPECT_EQ(View.Ticks.High, 1.0);
        continue;
      }
      ASSERT_EQ(View.DataMin, Extent.Min);
      ASSERT_EQ(View.DataMax, Extent.Max);
      EXPECT_LE(View.Ticks.Low, View.DataMin);
      EXPECT_GE(View.Ticks.High, View.DataMax);
      const chart::TValueSpan Room = chart::DrawableValues(View.DataMin, View.DataMax);
      EXPECT_LE(View.Ticks.High - View.Ticks.Low,
                2 * std::max(View.DataMax - View.DataMin, Room.High - Room.Low));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CleanAndPlanted, ChartViewTest, testing::Bool());

// A 999 degree reading planted in a year of clean data: with the scale without findings the
// temperature axis stays at the real values and the mark sits on its upper edge; without that
// option the axis reaches it.
TEST(ChartViewScaleTest, FindingsSetTheScaleOnlyWhenAsked) {
  testsupport::TTempFolder Folder;
  std::vector<std::uint8_t> Bytes = bench::GenerateHistory(105'120, 3);
  constexpr std::size_t Planted = 50'000;
  bench::PutSingle(RecordAt(Bytes, Planted) + R::OffsetTempOutdoor, 999.0f);
  const history::TRecordStore Store = StoreOf(Folder, Bytes);
  const TChartPlan Plan = PlanOf(Store);
  const TChartPlan::TPane& Temperatures =
      *Plan.PaneOf(chart::TPaneKind::Temperatures, chart::TWindUnit::Kmh);
  const TExtent Real = DrawnExtent(Store, Plan, Temperatures, Plan.WholeSpan());
  ASSERT_LT(Real.Max, 60.0);
  const double Time = Store.Record(Planted).Timestamp();

  for (const TTimeSpan Span : {Plan.WholeSpan(), TTimeSpan{Time - 0.5, Time + 0.5}}) {
    SCOPED_TRACE(testing::Message() << Span.From << ".." << Span.To);
    const TPaneView On = chart::ViewPane(Temperatures, Span, 800, 300, {true});
    ExpectSound(On);
    EXPECT_LT(On.DataMax, 60.0);
    EXPECT_LT(On.Ticks.High, 70.0);
    const auto Mark = std::find_if(On.Marks.begin(), On.Marks.end(), [](const auto& Seen) {
      return Seen.RecordNumber == static_cast<std::int32_t>(Planted) &&
             Seen.Field == presentation::PresentedTempOutdoor;
    });
    ASSERT_NE(Mark, On.Marks.end());
    EXPECT_TRUE(Mark->AtEdge);
    EXPECT_EQ(Mark->Value, On.Ticks.High);
    EXPECT_EQ(Mark->TrueValue, 999.0);

    const TPaneView Off = chart::ViewPane(Temperatures, Span, 800, 300, {false});
    ExpectSound(Off);
    EXPECT_EQ(Off.DataMax, 999.0);
    EXPECT_GE(Off.Ticks.High, 999.0);
    EXPECT_TRUE(std::none_of(Off.Marks.begin(), Off.Marks.end(), [](const auto& Seen) {
      return Seen.AtEdge && !std::isnan(Seen.TrueValue);
    }));
  }
}

// One finite but huge time stamp among a year's records: it is left out of the lines, so the
// whole span and its labels stay within the real records' years.
TEST(ChartViewScaleTest, AHugeTimeStampSetsNoSpan) {
  testsupport::TTempFolder Folder;
  std::vector<std::uint8_t> Bytes = bench::GenerateHistory(20'000, 5);
  bench::PutDouble(RecordAt(Bytes, 10'000), 1e300);
  const history::TRecordStore Store = StoreOf(Folder, Bytes);
  const TChartPlan Plan = PlanOf(Store);
  const double First = Store.Record(1).Timestamp();
  const double Last = Store.Record(Store.RecordCount()).Timestamp();
  EXPECT_EQ(Plan.WholeSpan(), (TTimeSpan{First, Last}));
  EXPECT_NE(Plan.Note().find(" 1 record with a bad time stamp is left out."), std::string::npos)
      << Plan.Note();
  const auto YearOf = [](double Time) {
    return calendar::DateOfDayNumber(static_cast<std::int64_t>(std::floor(Time))).Year;
  };
  for (const double Width : {200.0, 1000.0}) {
    const std::vector<chart::TTimeTick> Ticks = chart::TimeTicks(
        Plan.WholeSpan(),
        {Width, 40.0, 40.0, [](std::string_view Text) { return 7.0 * Text.size(); }},
        presentation::TRegionalSettings{});
    ASSERT_FALSE(Ticks.empty());
    for (const chart::TTimeTick& Tick : Ticks) {
      EXPECT_GE(YearOf(Tick.Time), YearOf(First));
      EXPECT_LE(YearOf(Tick.Time), YearOf(Last));
    }
  }
  for (const TChartPlan::TPane& Pane : Plan.Panes()) {
    ExpectSound(chart::ViewPane(Pane, Plan.WholeSpan(), 1000, 300, {}));
  }
}

// Stores of every bad value kind in every field, of bad time stamps, of none to two records:
// views over the whole span, a millisecond, a span outside the data and many zoom steps are
// sound, and nothing throws.
TEST(ChartViewScaleTest, ViewsSurviveAnyRecordContent) {
  const double Noon = 45356.5;
  const std::vector<std::uint32_t> ValueBits = {
      0x7fc00000u,  // NaN
      0x7fa00000u,  // signalling NaN
      0x7f800000u,  // +INF
      0xff800000u,  // -INF
      0x7ef9db23u,  // about 1.66e38
      0x7f61b1e6u,  // 3e38
      0xff61b1e6u,  // -3e38
  };
  const std::vector<std::size_t> Offsets = {
      R::OffsetPressureAbs,    R::OffsetPressureRel,    R::OffsetWindSpeed,  R::OffsetWindGust,
      R::OffsetRainTotal,      R::OffsetRainRelative,   R::OffsetTempIndoor, R::OffsetTempOutdoor,
      R::OffsetHumidityIndoor, R::OffsetHumidityOutdoor};
  std::vector<std::vector<THistoryRecord>> Stores = {{}};
  Stores.push_back({testsupport::PlainRecord(Noon)});
  Stores.push_back({testsupport::PlainRecord(Noon), testsupport::PlainRecord(Noon + FiveMinutes)});
  for (const std::uint32_t Bits : ValueBits) {
    std::vector<THistoryRecord> Records;
    for (int Number = 0; Number < 6; ++Number) {
      testsupport::TRecordBuilder Record = testsupport::PlainRecord(Noon + Number * FiveMinutes);
      if (Number % 2 == 1) {
        for (const std::size_t Offset : Offsets) Record.SingleBits(Offset, Bits);
        Record.Sector(0xffffffffu);
      }
      Records.push_back(Record);
    }
    Stores.push_back(Records);
  }
  for (const double Time : {1e300, -1e300, NaN, Infinity, -Infinity, 0.0}) {
    Stores.push_back({testsupport::PlainRecord(Noon), testsupport::PlainRecord(Time),
                      testsupport::PlainRecord(Noon + FiveMinutes)});
    Stores.push_back({testsupport::PlainRecord(Time)});
  }
  // All equal, reversed, and only bad ones.
  Stores.push_back({testsupport::PlainRecord(Noon), testsupport::PlainRecord(Noon),
                    testsupport::PlainRecord(Noon)});
  Stores.push_back({testsupport::PlainRecord(Noon + 2 * FiveMinutes),
                    testsupport::PlainRecord(Noon + FiveMinutes), testsupport::PlainRecord(Noon)});
  Stores.push_back({testsupport::PlainRecord(1e300), testsupport::PlainRecord(-1e300)});

  const chart::TTimeAxisRoom Room{800.0, 40.0, 40.0,
                                  [](std::string_view Text) { return 7.0 * Text.size(); }};
  for (std::size_t Index = 0; Index < Stores.size(); ++Index) {
    SCOPED_TRACE(testing::Message() << "store " << Index);
    testsupport::TTempFolder Folder;
    const history::TRecordStore Store = StoreOf(Folder, testsupport::RecordBytes(Stores[Index]));
    const TChartPlan Plan = PlanOf(Store);
    const TTimeSpan Whole = Plan.WholeSpan();
    ASSERT_TRUE(std::isfinite(Whole.From) && std::isfinite(Whole.To));
    ASSERT_LT(Whole.From, Whole.To);
    std::vector<TTimeSpan> Spans = {Whole,
                                    {Whole.From, Whole.From + 1.0 / 86'400'000},
                                    {Whole.To + 10.0, Whole.To + 20.0},
                                    {Whole.To, Whole.From},
                                    {NaN, NaN}};
    TTimeSpan Zoomed = Whole;
    for (int Step = 0; Step < 200; ++Step) {
      Zoomed = chart::ZoomView(Zoomed, Whole, Step < 100 ? 0.8 : 1.25, Whole.From);
      if (Step % 20 == 0) Spans.push_back(Zoomed);
    }
    for (const TTimeSpan& Span : Spans) {
      for (const TChartPlan::TPane& Pane : Plan.Panes()) {
        for (const bool Without : {true, false}) {
          TPaneView View;
          ASSERT_NO_THROW(View = chart::ViewPane(Pane, Span, 400, 200, {Without}));
          ExpectSound(View);
        }
      }
      std::vector<chart::TTimeTick> Ticks;
      ASSERT_NO_THROW(Ticks = chart::TimeTicks(Span, Room, presentation::TRegionalSettings{}));
      for (const chart::TTimeTick& Tick : Ticks) {
        EXPECT_TRUE(Tick.Time >= Span.From && Tick.Time <= Span.To);
      }
    }
  }
}

}  // namespace
