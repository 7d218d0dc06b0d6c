// SPDX-License-Identifier: GPL-3.0-or-later
// The plan of a chart: the panes and their lines, the marks of the check's findings, the note
// under the panes, the span of the lines' points, and the plan of a small store made in code.
#include "chart/ChartPlan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "chart/ChartPanes.h"
#include "datacheck/DataCheck.h"
#include "history/HistoryRecord.h"
#include "tests/support/TestFiles.h"

namespace {

using chart::TChartMark;
using chart::TChartPlan;
using chart::TPaneChoice;
using chart::TPaneKind;
using chart::TQuantity;
using chart::TWindUnit;
using datacheck::TFinding;
using datacheck::TRule;
using history::THistoryRecord;
using R = THistoryRecord;
// The quantities of a pane's lines, none for a line not drawn.
using TLines = std::vector<std::optional<TQuantity>>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double Noon = 45356.5;  // 5 March 2024, 12:00
constexpr double FiveMinutes = 5.0 / 1440.0;
// The check runs well after the records.
constexpr double Now = 46000.0;

// Record Number of a plain series five minutes apart.
testsupport::TRecordBuilder Plain(int Number) {
  return testsupport::PlainRecord(Noon + (Number - 1) * FiveMinutes);
}

history::TRecordStore StoreOf(const testsupport::TTempFolder& Folder,
                              const std::vector<THistoryRecord>& Records) {
  testsupport::WriteBytes(Folder / "records.dat", testsupport::RecordBytes(Records));
  history::TRecordStore Store;
  Store.LoadFromFile(Folder / "records.dat");
  return Store;
}

// What a test compares of a mark: its record, field, time and value (NaN at the edge).
using TMarkSeen = std::tuple<std::int32_t, presentation::TPresentedValue, double, double>;
std::vector<TMarkSeen> Seen(const std::vector<TChartMark>& Marks) {
  std::vector<TMarkSeen> Result;
  for (const TChartMark& Mark : Marks) {
    Result.emplace_back(Mark.RecordNumber, Mark.Field, Mark.Time,
                        std::isnan(Mark.Value) ? -1.0 : Mark.Value);
  }
  return Result;
}

TFinding FindingOf(std::int32_t Number, presentation::TPresentedValue Field, double Value) {
  return {Number, TRule::OutOfRange, Field, Value, NaN, datacheck::TProblem::Above};
}

TEST(ChartPanesTest, EveryQuantityHasOnePaneAndOneColumn) {
  // Each quantity is a line of exactly one pane in one wind unit or in both, and shows a grid
  // value of its pane's fields.
  std::vector<int> Lines(chart::QuantityCount, 0);
  for (const TPaneKind Pane : chart::PaneKinds) {
    for (const TWindUnit Unit : {TWindUnit::Kmh, TWindUnit::Ms}) {
      for (const TQuantity Quantity : chart::PaneQuantities(Pane, Unit)) {
        ++Lines[static_cast<std::size_t>(Quantity)];
      }
    }
  }
  for (std::size_t Index = 0; Index < chart::QuantityCount; ++Index) {
    const auto Quantity = static_cast<TQuantity>(Index);
    const bool Wind = chart::PresentedValueOf(Quantity) == presentation::PresentedWindSpeed ||
                      chart::PresentedValueOf(Quantity) == presentation::PresentedGust;
    EXPECT_EQ(Lines[Index], Wind ? 1 : 2) << chart::QuantityName(Quantity);
    EXPECT_NE(chart::PresentedValueOf(Quantity), presentation::PresentedDateTime);
  }
  EXPECT_EQ(chart::PaneQuantities(TPaneKind::Wind, TWindUnit::Kmh),
            (std::vector<TQuantity>{TQuantity::WindSpeedKmh, TQuantity::WindGustKmh}));
  EXPECT_EQ(chart::PaneQuantities(TPaneKind::Wind, TWindUnit::Ms),
            (std::vector<TQuantity>{TQuantity::WindSpeed, TQuantity::WindGust}));
  EXPECT_EQ(chart::PresentedValueOf(TQuantity::WindGustKmh), presentation::PresentedGust);
  EXPECT_EQ(chart::PresentedValueOf(TQuantity::DewPoint), presentation::PresentedDewPoint);
  EXPECT_EQ(chart::PaneName(TPaneKind::Humidities), "Humidities");
}

TEST(ChartPanesTest, PanesOfQuantitiesDrawTheLinesChosen) {
  struct TCase {
    std::vector<TQuantity> Chosen;
    std::vector<TPaneChoice> Panes;
  };
  const std::vector<TPaneChoice> Every = {
      {TPaneKind::Temperatures, TWindUnit::Kmh, {true, true, true, true}},
      {TPaneKind::Humidities, TWindUnit::Kmh, {true, true}},
      {TPaneKind::Pressures, TWindUnit::Kmh, {true, true}},
      {TPaneKind::Wind, TWindUnit::Kmh, {true, true}},
      {TPaneKind::Rain, TWindUnit::Kmh, {true, true}}};
  for (const TCase& Case : {
           TCase{{}, Every},
           TCase{{TQuantity::WindGust, TQuantity::DewPoint, TQuantity::WindGust},
                 {{TPaneKind::Temperatures, TWindUnit::Kmh, {false, false, true, false}},
                  {TPaneKind::Wind, TWindUnit::Ms, {false, true}}}},
           // A wind in both units: two wind panes, km/h first.
           TCase{{TQuantity::WindSpeed, TQuantity::WindSpeedKmh},
                 {{TPaneKind::Wind, TWindUnit::Kmh, {true, false}},
                  {TPaneKind::Wind, TWindUnit::Ms, {true, false}}}},
           TCase{{TQuantity::RainRelative, TQuantity::HumidityOutdoor},
                 {{TPaneKind::Humidities, TWindUnit::Kmh, {true, false}},
                  {TPaneKind::Rain, TWindUnit::Kmh, {false, true}}}},
       }) {
    SCOPED_TRACE(testing::Message() << Case.Chosen.size() << " chosen");
    EXPECT_EQ(chart::PanesOfQuantities(Case.Chosen), Case.Panes);
  }
  EXPECT_EQ(chart::WholePane(TPaneKind::Wind, TWindUnit::Ms),
            (TPaneChoice{TPaneKind::Wind, TWindUnit::Ms, {true, true}}));
}

// Marks by time stamp, in the pane's unit, at the edge where the pane has no value for them;
// findings that cannot be placed, and notes, are left out.
TEST(ChartPanesTest, MarksOfFindingsFallInTheirPanes) {
  const double T4Note = Noon + 3 * FiveMinutes;
  testsupport::TTempFolder Folder;
  const history::TRecordStore Store =
      StoreOf(Folder, {Plain(1), Plain(2), Plain(3).Timestamp(NaN), Plain(4),
                       Plain(5).Timestamp(Noon - FiveMinutes)});
  const std::vector<TFinding> Findings = {
      FindingOf(2, presentation::PresentedGust, 60.0),
      FindingOf(4, presentation::PresentedDateTime, Noon + 3 * FiveMinutes),
      FindingOf(1, presentation::PresentedWindDirection, 17.0),
      FindingOf(3, presentation::PresentedTempOutdoor, 70.0),  // no time stamp
      FindingOf(5, presentation::PresentedTempOutdoor, 65.0),  // earliest of all
      FindingOf(4, presentation::PresentedWindSpeed, Infinity),
      FindingOf(6, presentation::PresentedTempOutdoor, 80.0),  // no such record
      FindingOf(0, presentation::PresentedTempOutdoor, 80.0),
      FindingOf(4, presentation::PresentedDewPoint, NaN),
      FindingOf(2, presentation::PresentedRainTotal, -1.0),
      // A note, no bad record: no mark invites its deletion.
      {4, TRule::Time, presentation::PresentedDateTime, T4Note, NaN, datacheck::TProblem::Gap},
  };
  const double T1 = Noon, T2 = Noon + FiveMinutes, T4 = Noon + 3 * FiveMinutes;
  const double T5 = Noon - FiveMinutes;
  const double Edge = -1.0;
  EXPECT_EQ(Seen(chart::MarksOf(Store, Findings, TPaneKind::Temperatures, TWindUnit::Kmh)),
            (std::vector<TMarkSeen>{{5, presentation::PresentedTempOutdoor, T5, 65.0},
                                    {4, presentation::PresentedDateTime, T4, Edge},
                                    {4, presentation::PresentedDewPoint, T4, Edge}}));
  EXPECT_EQ(Seen(chart::MarksOf(Store, Findings, TPaneKind::Wind, TWindUnit::Kmh)),
            (std::vector<TMarkSeen>{{1, presentation::PresentedWindDirection, T1, Edge},
                                    {2, presentation::PresentedGust, T2, 216.0},
                                    {4, presentation::PresentedDateTime, T4, Edge},
                                    {4, presentation::PresentedWindSpeed, T4, Edge}}));
  EXPECT_EQ(Seen(chart::MarksOf(Store, Findings, TPaneKind::Wind, TWindUnit::Ms)),
            (std::vector<TMarkSeen>{{1, presentation::PresentedWindDirection, T1, Edge},
                                    {2, presentation::PresentedGust, T2, 60.0},
                                    {4, presentation::PresentedDateTime, T4, Edge},
                                    {4, presentation::PresentedWindSpeed, T4, Edge}}));
  EXPECT_EQ(Seen(chart::MarksOf(Store, Findings, TPaneKind::Humidities, TWindUnit::Kmh)),
            (std::vector<TMarkSeen>{{4, presentation::PresentedDateTime, T4, Edge}}));
  EXPECT_EQ(Seen(chart::MarksOf(Store, Findings, TPaneKind::Rain, TWindUnit::Kmh)),
            (std::vector<TMarkSeen>{{2, presentation::PresentedRainTotal, T2, -1.0},
                                    {4, presentation::PresentedDateTime, T4, Edge}}));
}

TEST(ChartPanesTest, MarkShownOnlyWithItsLine) {
  const TPaneChoice DewPointOnly{
      TPaneKind::Temperatures, TWindUnit::Kmh, {false, false, true, false}};
  const TPaneChoice GustOnly{TPaneKind::Wind, TWindUnit::Ms, {false, true}};
  const auto Mark = [](presentation::TPresentedValue Field) {
    return TChartMark{Noon, 1.0, 1, Field};
  };
  EXPECT_TRUE(chart::MarkShown(Mark(presentation::PresentedDewPoint), DewPointOnly));
  EXPECT_FALSE(chart::MarkShown(Mark(presentation::PresentedTempOutdoor), DewPointOnly));
  EXPECT_TRUE(chart::MarkShown(Mark(presentation::PresentedDateTime), DewPointOnly));
  EXPECT_TRUE(chart::MarkShown(Mark(presentation::PresentedGust), GustOnly));
  EXPECT_FALSE(chart::MarkShown(Mark(presentation::PresentedWindSpeed), GustOnly));
  EXPECT_TRUE(chart::MarkShown(Mark(presentation::PresentedWindDirection), GustOnly));
}

TEST(ChartPanesTest, MarksInViewAreReducedPerColumnWhenMany) {
  std::vector<TChartMark> Marks;
  for (int Index = 0; Index < 40; ++Index) {
    // Four marks in each of ten columns of [0, 10]: values 0..3, the third of each at the edge.
    const double Value = Index % 4 == 2 ? NaN : Index % 4;
    Marks.push_back({Index / 4 + 0.1 + (Index % 4) * 0.2, Value, Index + 1,
                     presentation::PresentedTempOutdoor});
  }
  const auto Numbers = [](const std::vector<const TChartMark*>& Shown) {
    std::vector<std::int32_t> Result;
    for (const TChartMark* Mark : Shown) Result.push_back(Mark->RecordNumber);
    return Result;
  };
  // Few enough: every mark in the span.
  EXPECT_EQ(Numbers(chart::MarksInView(Marks, 2.0, 3.9, 4)),
            (std::vector<std::int32_t>{9, 10, 11, 12, 13, 14, 15, 16}));
  EXPECT_EQ(Numbers(chart::MarksInView(Marks, 2.2, 2.6, 1)), (std::vector<std::int32_t>{10, 11}));
  EXPECT_EQ(Numbers(chart::MarksInView(Marks, 0.0, 10.0, 20)).size(), std::size_t{40});
  // Too many: per column the lowest (the one at the edge) and the highest.
  std::vector<std::int32_t> Reduced;
  for (int Column = 0; Column < 10; ++Column) {
    Reduced.push_back(Column * 4 + 3);
    Reduced.push_back(Column * 4 + 4);
  }
  EXPECT_EQ(Numbers(chart::MarksInView(Marks, 0.0, 10.0, 10)), Reduced);
  // Those beyond the span are not in view.
  EXPECT_TRUE(chart::MarksInView(Marks, 20.0, 30.0, 10).empty());
}

TEST(ChartPanesTest, NoteTellsTheRecordsAndWhatWasLeftOut) {
  testsupport::TTempFolder Folder;
  const history::TRecordStore Store = StoreOf(
      Folder, {Plain(1), Plain(2).Timestamp(NaN), Plain(3).Single(R::OffsetHumidityOutdoor, 0),
               Plain(4).Single(R::OffsetTempOutdoor, static_cast<float>(NaN)),
               Plain(5).Timestamp(Infinity)});
  const std::vector<chart::TChartSeries> Series = chart::MakeChartSeries(
      Store, 1, 5,
      std::vector<TQuantity>{TQuantity::TempOutdoor, TQuantity::DewPoint, TQuantity::RainTotal});
  const std::vector<const chart::TChartSeries*> All = {&Series[0], &Series[1], &Series[2]};
  const std::vector<const chart::TChartSeries*> Rain = {&Series[2]};
  struct TCase {
    history::TEffectiveRange Range;
    std::vector<const chart::TChartSeries*> Lines;
    std::string Which;
    std::string Note;
  };
  for (const TCase& Case : {
           TCase{{1, 5},
                 All,
                 "",
                 "5 records from record 1 to 5. 2 records left out: time stamp not finite. "
                 "Values left out, not finite or not to be made: outdoor temperature 1, "
                 "dew point 2."},
           TCase{{1, 5},
                 Rain,
                 "dated 2024-03-05",
                 "5 records dated 2024-03-05. 2 records left out: time stamp not finite."},
           TCase{{3, 1}, {}, "", "1 record from record 3 to 3."},
           TCase{{1, 0}, All, "", "No records to draw."},
           TCase{{2, 2},
                 {},
                 "dated from 1999-12-31 on \xe2\x80\x94 all",
                 "2 records dated from 1999-12-31 on \xe2\x80\x94 all."},
       }) {
    EXPECT_EQ(chart::ChartNote(Case.Range, Case.Lines, Case.Which), Case.Note);
  }
}

// Which lines a removable finding of each field takes its record out of; the time stamp's take
// it out of all of them, notes out of none.
TEST(ChartPanesTest, FindingsLeaveRecordsOutOfTheLinesOfTheirFields) {
  using P = presentation::TPresentedValue;
  using Q = TQuantity;
  struct TCase {
    P Field;
    std::vector<Q> Lines;
  };
  for (const TCase& Case : {
           TCase{presentation::PresentedTempOutdoor, {Q::TempOutdoor, Q::DewPoint, Q::WindChill}},
           TCase{presentation::PresentedHumidityOutdoor, {Q::DewPoint, Q::HumidityOutdoor}},
           TCase{presentation::PresentedWindSpeed, {Q::WindChill, Q::WindSpeed, Q::WindSpeedKmh}},
           TCase{presentation::PresentedGust, {Q::WindGust, Q::WindGustKmh}},
           TCase{presentation::PresentedTempIndoor, {Q::TempIndoor}},
           TCase{presentation::PresentedHumidityIndoor, {Q::HumidityIndoor}},
           TCase{presentation::PresentedPressureAbs, {Q::PressureAbs}},
           TCase{presentation::PresentedPressureRel, {Q::PressureRel}},
           TCase{presentation::PresentedRainTotal, {Q::RainTotal}},
           TCase{presentation::PresentedRainRelative, {Q::RainRelative}},
           TCase{presentation::PresentedDewPoint, {Q::DewPoint}},
           TCase{presentation::PresentedWindChill, {Q::WindChill}},
           TCase{presentation::PresentedWindDirection, {}},
       }) {
    SCOPED_TRACE(datacheck::FieldName(Case.Field));
    // Twice, out of order: each record once, ascending.
    const std::vector<TFinding> Findings = {FindingOf(9, Case.Field, 1.0),
                                            FindingOf(4, Case.Field, 1.0),
                                            FindingOf(9, Case.Field, 2.0)};
    const chart::TLeftOutRecords LeftOut = chart::LeftOutByFindings(Findings);
    EXPECT_TRUE(LeftOut.TimeStamps.empty());
    for (std::size_t Quantity = 0; Quantity < chart::QuantityCount; ++Quantity) {
      const bool Out = std::find(Case.Lines.begin(), Case.Lines.end(), static_cast<Q>(Quantity)) !=
                       Case.Lines.end();
      const std::vector<std::int32_t> Expected =
          Out ? std::vector<std::int32_t>{4, 9} : std::vector<std::int32_t>{};
      EXPECT_EQ(LeftOut.Values[Quantity], Expected)
          << chart::QuantityName(static_cast<Q>(Quantity));
    }
  }
  // A bad time stamp out of every line; a gap, a time jump, records that run backwards are
  // notes and leave nothing out.
  TFinding Repeat{7,    TRule::Time, presentation::PresentedDateTime,
                  Noon, Noon,        datacheck::TProblem::SameTime};
  std::vector<TFinding> Findings = {Repeat};
  for (const datacheck::TProblem Note : {datacheck::TProblem::Gap, datacheck::TProblem::TimeJump,
                                         datacheck::TProblem::RunsBackwards}) {
    Repeat.RecordNumber = 3;
    Repeat.Problem = Note;
    Findings.push_back(Repeat);
  }
  const chart::TLeftOutRecords LeftOut = chart::LeftOutByFindings(Findings);
  EXPECT_EQ(LeftOut.TimeStamps, (std::vector<std::int32_t>{7}));
  for (const std::vector<std::int32_t>& Values : LeftOut.Values) EXPECT_TRUE(Values.empty());
}

// Records left out are counted apart from the values that are not finite or cannot be made,
// and apart from the time stamps that are not finite; the km/h line counts only what it would
// have shown.
TEST(ChartPanesTest, SeriesCountTheRecordsLeftOutApart) {
  testsupport::TTempFolder Folder;
  const history::TRecordStore Store =
      StoreOf(Folder, {Plain(1), Plain(2).Single(R::OffsetWindSpeed, 60.0f),
                       Plain(3).Single(R::OffsetWindSpeed, 30.0f), Plain(4).Timestamp(NaN),
                       Plain(5), Plain(6).Single(R::OffsetWindSpeed, static_cast<float>(NaN))});
  chart::TLeftOutRecords LeftOut;
  // Record 4's time stamp is not finite already; 5's is left out; 2, 3 and 6 for the wind, and
  // a number beyond the store passed over.
  LeftOut.TimeStamps = {4, 5};
  LeftOut.Values[static_cast<std::size_t>(TQuantity::WindSpeed)] = {2, 3, 6, 99};
  LeftOut.Values[static_cast<std::size_t>(TQuantity::WindSpeedKmh)] = {2, 3, 6, 99};
  const std::vector<TQuantity> Quantities = {TQuantity::WindSpeed, TQuantity::WindSpeedKmh,
                                             TQuantity::WindGust};
  const std::vector<chart::TChartSeries> Series =
      chart::MakeChartSeries(Store, 1, 6, Quantities, &LeftOut);
  // Points, left out, time stamps not finite, bad time stamps, bad values.
  using TCounts = std::array<std::size_t, 5>;

  const auto CountsOf = [](const chart::TChartSeries& Line) {
    return TCounts{Line.PointCount(), Line.LeftOut(), Line.TimeLeftOut(), Line.BadTimeLeftOut(),
                   Line.BadValueLeftOut()};
  };
  EXPECT_EQ(CountsOf(Series[0]), (TCounts{1, 5, 1, 1, 2}));  // 2 and 3 bad, 6 not a number
  EXPECT_EQ(CountsOf(Series[1]), (TCounts{1, 5, 1, 1, 1}));  // 60 m/s shows "--" anyway
  EXPECT_EQ(CountsOf(Series[2]), (TCounts{4, 2, 1, 1, 0}));
  EXPECT_EQ(Series[0].FirstTime(), Noon);
  EXPECT_EQ(Series[2].LastTime(), Noon + 5 * FiveMinutes);
  // Left out is left out of the reduction too.
  const std::vector<chart::TChartPoint> Line = Series[0].Reduce(Noon, Noon + 1.0, 100);
  ASSERT_EQ(Line.size(), std::size_t{1});
  EXPECT_EQ(Line[0].RecordNumber, 1);
  // The note: only the m/s line's NaN counts as not finite; the km/h line's "--" as not made.
  const std::vector<const chart::TChartSeries*> Lines = {&Series[0], &Series[1], &Series[2]};
  EXPECT_EQ(chart::ChartNote({1, 6}, Lines),
            "6 records from record 1 to 6. 1 record left out: time stamp not finite. Values left "
            "out, not finite or not to be made: wind speed 1, wind speed in km/h 2. 3 values the "
            "check finds bad are drawn as marks, not in the lines. 1 record with a bad time stamp "
            "is left out.");
  // Nothing to leave out: as without.
  const std::vector<chart::TChartSeries> Plain =
      chart::MakeChartSeries(Store, 1, 6, Quantities, nullptr);
  EXPECT_EQ(CountsOf(Plain[0]), (TCounts{4, 2, 1, 0, 0}));
  const chart::TLeftOutRecords None;
  EXPECT_EQ(CountsOf(chart::MakeChartSeries(Store, 1, 6, Quantities, &None)[0]),
            CountsOf(Plain[0]));
}

class ChartPlanTest : public testing::Test {
 protected:
  // Six records five minutes apart: record 3 with an outdoor temperature out of range, record 4
  // with a spike of the gust, record 5 without a time stamp, record 6 with an outdoor humidity
  // of 0, out of range and without a dew point.
  ChartPlanTest()
      : Store(StoreOf(Folder, {Plain(1), Plain(2), Plain(3).Single(R::OffsetTempOutdoor, 70.0f),
                               Plain(4).Single(R::OffsetWindGust, 45.0f), Plain(5).Timestamp(NaN),
                               Plain(6).Single(R::OffsetHumidityOutdoor, 0.0f)})) {}

  TChartPlan Plan(std::vector<TPaneChoice> Panes, std::int32_t First = 1, std::int32_t Last = 6,
                  std::string Which = {}) {
    return TChartPlan(Store, First, Last, std::move(Panes), presentation::TRegionalSettings{},
                      datacheck::TCheckLimits{}, Now, std::move(Which));
  }

  // The quantities of the series a pane draws.
  static TLines LinesOf(const TChartPlan::TPane& Pane) {
    TLines Lines;
    for (const chart::TChartSeries* Series : Pane.Series) {
      Lines.push_back(Series ? std::optional(Series->Quantity()) : std::nullopt);
    }
    return Lines;
  }

  testsupport::TTempFolder Folder;
  history::TRecordStore Store;
};

TEST_F(ChartPlanTest, EveryPaneWithItsLinesMarksSpanAndNote) {
  const TChartPlan Planned = Plan(chart::PanesOfQuantities({}));
  ASSERT_EQ(Planned.Panes().size(), chart::PaneCount);
  for (std::size_t Index = 0; Index < chart::PaneCount; ++Index) {
    const TChartPlan::TPane& Pane = Planned.Panes()[Index];
    EXPECT_EQ(Pane.Choice.Pane, chart::PaneKinds[Index]);
    EXPECT_EQ(Pane.Choice.Unit, TWindUnit::Kmh);
    EXPECT_EQ(Pane.Quantities, chart::PaneQuantities(Pane.Choice.Pane, TWindUnit::Kmh));
    ASSERT_EQ(Pane.Series.size(), Pane.Quantities.size());
    for (std::size_t Line = 0; Line < Pane.Series.size(); ++Line) {
      ASSERT_NE(Pane.Series[Line], nullptr);
      EXPECT_EQ(Pane.Series[Line]->Quantity(), Pane.Quantities[Line]);
      // The five records with a time stamp, less those without the value.
      EXPECT_EQ(Pane.Series[Line]->TimeLeftOut(), std::size_t{1});
    }
    EXPECT_EQ(Planned.PaneOf(Pane.Choice.Pane, TWindUnit::Kmh), &Pane);
  }
  EXPECT_EQ(Planned.PaneOf(TPaneKind::Wind, TWindUnit::Ms), nullptr);

  const double T3 = Noon + 2 * FiveMinutes;
  const double T4 = Noon + 3 * FiveMinutes;
  const double T6 = Noon + 5 * FiveMinutes;
  const auto Marks = [&](TPaneKind Pane) {
    return Seen(Planned.PaneOf(Pane, TWindUnit::Kmh)->Marks);
  };
  // The dew point that cannot be made at the edge.
  EXPECT_EQ(Marks(TPaneKind::Temperatures),
            (std::vector<TMarkSeen>{{3, presentation::PresentedTempOutdoor, T3, 70.0},
                                    {6, presentation::PresentedDewPoint, T6, -1.0}}));
  EXPECT_EQ(Marks(TPaneKind::Humidities),
            (std::vector<TMarkSeen>{{6, presentation::PresentedHumidityOutdoor, T6, 0.0}}));
  // The gust in the pane's km/h.
  EXPECT_EQ(Marks(TPaneKind::Wind),
            (std::vector<TMarkSeen>{{4, presentation::PresentedGust, T4, 45.0 * 3.6}}));
  EXPECT_TRUE(Marks(TPaneKind::Pressures).empty());
  EXPECT_TRUE(Marks(TPaneKind::Rain).empty());
  // The findings are the check's, those of record 5 among them though no mark shows them.
  const auto Found = [](const std::vector<TFinding>& Findings) {
    std::vector<std::tuple<std::int32_t, TRule, presentation::TPresentedValue>> Result;
    for (const TFinding& Finding : Findings) {
      Result.emplace_back(Finding.RecordNumber, Finding.Rule, Finding.Field);
    }
    return Result;
  };
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings{}};
  EXPECT_EQ(Found(Planned.Findings()),
            Found(datacheck::FindBadRecords(Store, 1, 6, {}, Formatter, Now)));
  EXPECT_TRUE(std::any_of(Planned.Findings().begin(), Planned.Findings().end(),
                          [](const TFinding& Finding) { return Finding.RecordNumber == 5; }));

  EXPECT_EQ(Planned.WholeSpan(), (chart::TTimeSpan{Noon, Noon + 5 * FiveMinutes}));
  EXPECT_EQ(Planned.Range(), (history::TEffectiveRange{1, 6}));
  EXPECT_EQ(Planned.Note(),
            "6 records from record 1 to 6. 1 record left out: time stamp not finite. Values left "
            "out, not finite or not to be made: dew point 1. 5 values the check finds bad are "
            "drawn as marks, not in the lines.");
}

// Only the lines chosen are made and drawn, and only their marks shown; the note and the span
// are theirs.
TEST_F(ChartPlanTest, ChosenLinesAlone) {
  const TChartPlan Planned = Plan(chart::PanesOfQuantities(std::vector<TQuantity>{
                                      TQuantity::WindGust, TQuantity::HumidityIndoor}),
                                  2, 5);
  ASSERT_EQ(Planned.Panes().size(), std::size_t{2});
  const TChartPlan::TPane& Humidities = Planned.Panes()[0];
  const TChartPlan::TPane& Wind = Planned.Panes()[1];
  EXPECT_EQ(Humidities.Choice.Pane, TPaneKind::Humidities);
  EXPECT_EQ(LinesOf(Humidities), (TLines{std::nullopt, TQuantity::HumidityIndoor}));
  EXPECT_EQ(Wind.Choice, (TPaneChoice{TPaneKind::Wind, TWindUnit::Ms, {false, true}}));
  EXPECT_EQ(LinesOf(Wind), (TLines{std::nullopt, TQuantity::WindGust}));
  // Records 2 to 5 alone, 5 without a time stamp: the gust's spike in m/s, as a mark alone.
  EXPECT_EQ(Wind.Series[1]->PointCount(), std::size_t{2});
  EXPECT_EQ(Wind.Series[1]->BadValueLeftOut(), std::size_t{1});
  EXPECT_EQ(
      Seen(Wind.Marks),
      (std::vector<TMarkSeen>{{4, presentation::PresentedGust, Noon + 3 * FiveMinutes, 45.0}}));
  EXPECT_TRUE(Humidities.Marks.empty());
  EXPECT_EQ(Planned.WholeSpan(), (chart::TTimeSpan{Noon + FiveMinutes, Noon + 3 * FiveMinutes}));
  EXPECT_EQ(Planned.Note(),
            "4 records from record 2 to 5. 1 record left out: time stamp not finite. 1 value the "
            "check finds bad is drawn as a mark, not in the lines.");

  // The outdoor temperature's finding has no line to go with.
  const TChartPlan Gusts = Plan({{TPaneKind::Temperatures, TWindUnit::Kmh, {false, true}}});
  EXPECT_TRUE(Gusts.Panes()[0].Marks.empty());
  EXPECT_EQ(LinesOf(Gusts.Panes()[0]),
            (TLines{std::nullopt, TQuantity::TempIndoor, std::nullopt, std::nullopt}));
}

// Other panes keep the series made before, whose pointers stay valid, and make the new ones.
TEST_F(ChartPlanTest, ShowPanesKeepsTheSeriesMade) {
  TChartPlan Planned = Plan({chart::WholePane(TPaneKind::Temperatures, TWindUnit::Kmh),
                             chart::WholePane(TPaneKind::Wind, TWindUnit::Kmh)});
  const chart::TChartSeries* Outdoor = Planned.Panes()[0].Series[0];
  const std::size_t Findings = Planned.Findings().size();

  Planned.ShowPanes({chart::WholePane(TPaneKind::Wind, TWindUnit::Ms),
                     chart::WholePane(TPaneKind::Temperatures, TWindUnit::Kmh)});
  ASSERT_EQ(Planned.Panes().size(), std::size_t{2});
  EXPECT_EQ(Planned.Panes()[1].Series[0], Outdoor);
  EXPECT_EQ(Outdoor->Quantity(), TQuantity::TempOutdoor);
  EXPECT_EQ(LinesOf(Planned.Panes()[0]), (TLines{TQuantity::WindSpeed, TQuantity::WindGust}));
  EXPECT_EQ(
      Seen(Planned.Panes()[0].Marks),
      (std::vector<TMarkSeen>{{4, presentation::PresentedGust, Noon + 3 * FiveMinutes, 45.0}}));
  EXPECT_EQ(Planned.Findings().size(), Findings);

  // No pane: nothing drawn, the span a day's first one.
  Planned.ShowPanes({});
  EXPECT_TRUE(Planned.Panes().empty());
  EXPECT_EQ(Planned.WholeSpan(), (chart::TTimeSpan{0.0, 1.0}));
  EXPECT_EQ(Planned.Note(), "6 records from record 1 to 6.");
}

// A record with a bad time stamp is in no line and sets no span, but its mark stays where it
// falls; the note counts it.
TEST(ChartPlanTimeTest, ABadTimeStampSetsNoSpan) {
  testsupport::TTempFolder Folder;
  const history::TRecordStore Store =
      StoreOf(Folder, {Plain(1), Plain(2), Plain(3).Timestamp(100.0), Plain(4)});
  const TChartPlan Planned(Store, 1, 4, chart::PanesOfQuantities({}),
                           presentation::TRegionalSettings{}, datacheck::TCheckLimits{}, Now);
  EXPECT_EQ(Planned.WholeSpan(), (chart::TTimeSpan{Noon, Noon + 3 * FiveMinutes}));
  for (const TChartPlan::TPane& Pane : Planned.Panes()) {
    SCOPED_TRACE(chart::PaneName(Pane.Choice.Pane));
    EXPECT_EQ(Seen(Pane.Marks),
              (std::vector<TMarkSeen>{{3, presentation::PresentedDateTime, 100.0, -1.0}}));
    for (const chart::TChartSeries* Series : Pane.Series) {
      EXPECT_EQ(Series->PointCount(), std::size_t{3});
      EXPECT_EQ(Series->BadTimeLeftOut(), std::size_t{1});
    }
  }
  EXPECT_EQ(Planned.Note(),
            "4 records from record 1 to 4. 1 record with a bad time stamp is left out.");
}

// Records without a value to draw still span their time stamps, not the first day of the
// count.
TEST(ChartPlanTimeTest, RecordsWithoutValuesSpanTheirTimeStamps) {
  testsupport::TTempFolder Folder;
  std::vector<THistoryRecord> Records;
  for (int Number = 1; Number <= 3; ++Number) {
    testsupport::TRecordBuilder Record = Plain(Number);
    for (const std::size_t Offset :
         {R::OffsetPressureAbs, R::OffsetPressureRel, R::OffsetWindSpeed, R::OffsetWindGust,
          R::OffsetRainTotal, R::OffsetRainRelative, R::OffsetTempIndoor, R::OffsetTempOutdoor,
          R::OffsetHumidityIndoor, R::OffsetHumidityOutdoor}) {
      Record.Single(Offset, static_cast<float>(NaN));
    }
    Records.push_back(Record);
  }
  Records.push_back(Plain(4).Timestamp(NaN));
  const history::TRecordStore Store = StoreOf(Folder, Records);
  const TChartPlan Planned(Store, 1, 4, chart::PanesOfQuantities({}),
                           presentation::TRegionalSettings{}, datacheck::TCheckLimits{}, Now);
  EXPECT_EQ(Planned.WholeSpan(), (chart::TTimeSpan{Noon, Noon + 2 * FiveMinutes}));
  const TChartPlan Timeless(Store, 4, 4, chart::PanesOfQuantities({}),
                            presentation::TRegionalSettings{}, datacheck::TCheckLimits{}, Now);
  EXPECT_EQ(Timeless.WholeSpan(), (chart::TTimeSpan{0.0, 1.0}));
}

TEST_F(ChartPlanTest, RecordsNamedByWhichAndNoRecords) {
  const TChartPlan Dated =
      Plan(chart::PanesOfQuantities({}), 1, 3, "dated 2024-03-05T12:00 to 12:10");
  // Record 3's outdoor temperature, out of the lines of its dew point and wind chill too.
  EXPECT_EQ(Dated.Note(),
            "3 records dated 2024-03-05T12:00 to 12:10. 3 values the check finds bad are drawn as "
            "marks, not in the lines.");
  const TChartPlan None = Plan(chart::PanesOfQuantities({}), 4, 3);
  EXPECT_EQ(None.Note(), "No records to draw.");
  EXPECT_EQ(None.WholeSpan(), (chart::TTimeSpan{0.0, 1.0}));
  EXPECT_TRUE(None.Findings().empty());
  ASSERT_EQ(None.Panes().size(), chart::PaneCount);
  for (const TChartPlan::TPane& Pane : None.Panes()) {
    EXPECT_TRUE(Pane.Marks.empty());
    for (const chart::TChartSeries* Series : Pane.Series) EXPECT_EQ(Series->PointCount(), 0u);
  }
  // A single record: a second around its time stamp.
  const TChartPlan One = Plan(chart::PanesOfQuantities({}), 2, 2);
  EXPECT_EQ(One.WholeSpan(), chart::DrawableSpan(Noon + FiveMinutes, Noon + FiveMinutes));
  EXPECT_LT(One.WholeSpan().From, One.WholeSpan().To);
}

}  // namespace
