// SPDX-License-Identifier: GPL-3.0-or-later
// Lines reduced while the records are read: the same points, counts, marks, span and note as the
// series and the plan of a store holding the records, for records in and out of time order, with
// values missing and bad, in blocks of any size.
#include "chart/ChartStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "chart/ChartData.h"
#include "chart/ChartPanes.h"
#include "chart/ChartPlan.h"
#include "chart/ChartScale.h"
#include "chart/ChartView.h"
#include "datacheck/DataCheck.h"
#include "history/HistoryRecord.h"
#include "history/RecordStore.h"
#include "presentation/RecordTexts.h"
#include "presentation/RegionalSettings.h"
#include "tests/support/TestFiles.h"
#include "tools/HistoryGenerator.h"

namespace {

using chart::TQuantity;
using chart::TTimeSpan;
using history::THistoryRecord;
using R = THistoryRecord;

// Compares two ways of drawing weather records: a loaded store turned into series or a plan, and
// reductions that get the same records in blocks, each passing by once. Both sides start from one
// troubled history and one list of findings, so a difference comes from the reading in blocks. The
// store's side is the expected value, and results are compared exactly, without tolerance. Record
// numbers count from 1 throughout, while bytes and spans count from 0. Marks and a plan of no
// records have tests of their own.
constexpr double Now = 46500.0;  // after every generated record

// Writes to the same file name on each call, so a second store needs a folder of its own. The
// tests declare the folder before the store, which makes the store go first when they end.
history::TRecordStore StoreOf(const testsupport::TTempFolder& Folder,
                              const std::vector<std::uint8_t>& Bytes) {
  testsupport::WriteBytes(Folder / "records.dat", Bytes);
  history::TRecordStore Store;
  Store.LoadFromFile(Folder / "records.dat");
  return Store;
}

void PutSingle(std::vector<std::uint8_t>& Bytes, std::size_t Number, std::size_t Offset,
               float Value) {
  // Record 1 starts at byte 0, so record 300 starts at 299 * R::Size. Number must lie within the
  // records held, as nothing here checks it. The copy by bytes works whatever the alignment of the
  // field.
  std::memcpy(Bytes.data() + (Number - 1) * R::Size + Offset, &Value, sizeof Value);
}
void PutTime(std::vector<std::uint8_t>& Bytes, std::size_t Number, double Value) {
  std::memcpy(Bytes.data() + (Number - 1) * R::Size + R::OffsetTimestamp, &Value, sizeof Value);
}

// A history that exercises every rule of the lines: records out of time order, time stamps
// repeated and not finite, values missing, equal and beyond what km/h show, bad records the
// check takes out of the lines, and the planted bad records of the generator.
std::vector<std::uint8_t> TroubledHistory() {
  // The changes below are made after the planting, so where one meets a planted record, the change
  // wins.
  bench::TPlantedHistory Planted = bench::PlantedHistory(6000, 40, 5);
  std::vector<std::uint8_t>& Bytes = Planted.Bytes;
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t Number = 300; Number < 330; ++Number) {
    // Record 300 gets 45300.06, 301 gets 45300.00 and 302 gets 45300.01: time falls back once in
    // seven records, and each of the seven times occurs four or five times.
    PutTime(Bytes, Number, 45300.0 + static_cast<double>(Number % 7) * 0.01);  // out of order
  }
  for (std::size_t Number = 1000; Number < 1100; ++Number) {
    // A hundred equal readings in a row leave a column without a single least or greatest point,
    // so both sides must settle ties alike.
    PutSingle(Bytes, Number, R::OffsetTempOutdoor, 12.5f);  // equal values
  }
  for (std::size_t Number = 2000; Number < 2010; ++Number) {
    PutSingle(Bytes, Number, R::OffsetWindGust, 60.0f);  // beyond what km/h show
    // Ten records further on, so the missing humidities are in records 2010 to 2019 and the gusts
    // in 2000 to 2009.
    PutSingle(Bytes, Number + 10, R::OffsetHumidityOutdoor, NaN);
  }
  PutTime(Bytes, 2500, std::numeric_limits<double>::infinity());
  PutTime(Bytes, 2501, NaN);
  // Index 3099 is record 3100. Its time is read back from the bytes and given to the four records
  // after it, which makes five in a row with one time.
  const double Repeated = [&] {
    double Time = 0;
    std::memcpy(&Time, Bytes.data() + 3099 * R::Size + R::OffsetTimestamp, sizeof Time);
    return Time;
  }();
  for (std::size_t Number = 3101; Number < 3105; ++Number) PutTime(Bytes, Number, Repeated);
  return Bytes;
}

// The limits, the settings and Now must be those the plan of the store is made with further down:
// that plan does its own check, while the streamed one is handed these findings.
std::vector<datacheck::TFinding> FindingsOf(const history::TRecordStore& Store) {
  return datacheck::FindBadRecords(
      Store, 1, Store.RecordCount(), datacheck::TCheckLimits{},
      presentation::TRecordFormatter(presentation::TRegionalSettings{}), Now);
}

// Hands records First to First + Count - 1 of Store to Take in blocks of BlockSize.
void InBlocks(const history::TRecordStore& Store, std::int32_t First, std::int32_t Count,
              std::size_t BlockSize, const chart::TRecordBlockTake& Take) {
  const std::span<const THistoryRecord> All(Store.Records());
  for (std::int32_t Done = 0; Done < Count;) {
    // The last block may be shorter: 1101 records from 2400 in blocks of 333 go out as 333, 333,
    // 333 and 102, numbered from 2400, 2733, 3066 and 3399. BlockSize must be at least 1, since
    // Done moves on by Size alone. With a Count of 0, Take isn't called.
    const auto Size = static_cast<std::int32_t>(
        std::min<std::size_t>(BlockSize, static_cast<std::size_t>(Count - Done)));
    // Less 1 because the span counts from 0; the second argument stays a record number, which the
    // receiver needs to look up records left out.
    Take(All.subspan(static_cast<std::size_t>(First - 1 + Done), static_cast<std::size_t>(Size)),
         First + Done);
    Done += Size;
  }
}

// Relies on the values of TQuantity running from 0 to QuantityCount - 1 without gaps. The same
// values index LeftOut.Values.
std::vector<TQuantity> AllQuantities() {
  std::vector<TQuantity> Quantities;
  for (std::size_t Index = 0; Index < chart::QuantityCount; ++Index) {
    Quantities.push_back(static_cast<TQuantity>(Index));
  }
  return Quantities;
}

struct TReduceCase {
  // Becomes part of the test's name, so it must be unique and hold letters, digits or underscores
  // only.
  const char* Name;
  std::int32_t First;  // of the records read
  std::int32_t Last;
  std::size_t BlockSize;
  // Below 0 or above 1 puts the span outside the records.
  double FromPart;  // the span, as parts of the records' whole span
  double ToPart;
  int Columns;
};

class LineReductionTest : public testing::TestWithParam<TReduceCase> {};

TEST_P(LineReductionTest, GivesWhatTheSeriesReduceTo) {
  const TReduceCase& Case = GetParam();
  const testsupport::TTempFolder Folder;
  const history::TRecordStore Store = StoreOf(Folder, TroubledHistory());
  chart::TLeftOutRecords LeftOut = chart::LeftOutByFindings(FindingsOf(Store));
  // Values a km/h line could show left out besides, as a caller may leave out any.
  for (std::int32_t Number = 2600; Number < 2620; ++Number) {
    LeftOut.Values[static_cast<std::size_t>(TQuantity::WindGustKmh)].push_back(Number);
    LeftOut.Values[static_cast<std::size_t>(TQuantity::WindSpeedKmh)].push_back(Number);
  }
  // The numbers just appended may follow greater ones from the findings, so the lists are put in
  // order before the series and the reductions get them. They aren't changed after this, as all of
  // those share them by pointer.
  chart::SortLeftOut(LeftOut);
  const std::vector<TQuantity> Quantities = AllQuantities();
  const std::vector<chart::TChartSeries> Series =
      chart::MakeChartSeries(Store, Case.First, Case.Last, Quantities, &LeftOut);
  const double Start = Series.front().FirstRecordTime();
  const double Width = Series.front().LastRecordTime() - Start;
  // With parts -0.5 and -0.1 the span ends before the first record; with 0.5 and 0.5 From equals
  // To and the span has no width.
  const double From = Start + Case.FromPart * Width;
  const double To = Start + Case.ToPart * Width;

  // Span and columns are fixed before the first record, because a record isn't kept for a later
  // question. A series can be reduced to any span afterwards.
  chart::TLineReduction Reduction(Quantities, &LeftOut,
                                  chart::TLineReduction::TReduceTo{From, To, Case.Columns});
  const history::TEffectiveRange Range =
      history::EffectiveRange(Case.First, Case.Last, Store.RecordCount());
  InBlocks(Store, Range.First, Range.Count, Case.BlockSize,
           [&](std::span<const THistoryRecord> Records, std::int32_t Number) {
             Reduction.Add(Records, Number);
           });
  // The same blocks each in a reduction of its own, merged in reverse order.
  const chart::TLineReduction::TReduceTo Reduce{From, To, Case.Columns};
  chart::TLineReduction Merged(Quantities, &LeftOut, Reduce);
  std::vector<chart::TLineReduction> Parts;
  InBlocks(Store, Range.First, Range.Count, Case.BlockSize,
           [&](std::span<const THistoryRecord> Records, std::int32_t Number) {
             // At most 64 parts are made; later blocks all go into the last one. With 2951 blocks
             // of one record, 63 parts hold one record each and the last holds 2888.
             if (Parts.size() < 64) Parts.emplace_back(Quantities, &LeftOut, Reduce);
             Parts.back().Add(Records, Number);
           });
  // Latest records first, into a reduction that has seen none: the result must not depend on the
  // order in which parts are merged, even where times repeat.
  for (auto Part = Parts.rbegin(); Part != Parts.rend(); ++Part) Merged.Merge(*Part);
  const std::vector<chart::TLineCounts> Counts = Reduction.Counts();
  EXPECT_EQ(Merged.Counts(), Counts);
  // Stops here on a wrong size, since the loop indexes Counts by quantity.
  ASSERT_EQ(Counts.size(), Quantities.size());
  for (std::size_t Index = 0; Index < Quantities.size(); ++Index) {
    const std::string Label(chart::QuantityKey(Quantities[Index]));
    EXPECT_EQ(Counts[Index], chart::CountsOf(Series[Index])) << Label;
    EXPECT_EQ(Reduction.Line(Index), Series[Index].Reduce(From, To, Case.Columns)) << Label;
    // Checked against the single reduction, so a failure here alone points to Merge and not to
    // Add.
    EXPECT_EQ(Merged.Line(Index), Reduction.Line(Index)) << Label;
  }
}

// Records 250 to 3200 take in every record changed by hand, one per block. Records 2400 to 3500
// leave out the disordered times but keep the stamps that aren't finite, the values left out and
// the repeated time. 9000 columns exceed the 6000 records, so columns stay empty.
INSTANTIATE_TEST_SUITE_P(
    Spans, LineReductionTest,
    testing::Values(TReduceCase{"Whole", 1, 6000, 1000, 0.0, 1.0, 800},
                    TReduceCase{"WholeInOddBlocks", 1, 6000, 777, 0.0, 1.0, 37},
                    TReduceCase{"OneColumn", 1, 6000, 4096, 0.0, 1.0, 1},
                    TReduceCase{"MoreColumnsThanPoints", 1, 6000, 500, 0.0, 1.0, 9000},
                    TReduceCase{"Inside", 1, 6000, 1000, 0.3, 0.45, 300},
                    TReduceCase{"InsideRecordByRecord", 250, 3200, 1, 0.2, 0.6, 64},
                    TReduceCase{"BeforeTheRecords", 1, 6000, 1000, -0.5, -0.1, 100},
                    TReduceCase{"BeyondTheRecords", 1, 6000, 1000, 1.2, 1.5, 100},
                    TReduceCase{"AnInstant", 1, 6000, 1000, 0.5, 0.5, 50},
                    TReduceCase{"ARange", 2400, 3500, 333, 0.0, 1.0, 500}),
    [](const testing::TestParamInfo<TReduceCase>& Info) { return std::string(Info.param.Name); });

// A failed size check leaves this helper only; the calling test goes on with the next pane.
void ExpectSameView(const chart::TPaneView& Streamed, const chart::TPaneView& Planned,
                    const std::string& Label) {
  EXPECT_EQ(Streamed.Span.From, Planned.Span.From) << Label;
  EXPECT_EQ(Streamed.Span.To, Planned.Span.To) << Label;
  EXPECT_EQ(Streamed.Lines, Planned.Lines) << Label;
  ASSERT_EQ(Streamed.Marks.size(), Planned.Marks.size()) << Label;
  for (std::size_t Index = 0; Index < Planned.Marks.size(); ++Index) {
    EXPECT_EQ(Streamed.Marks[Index].Time, Planned.Marks[Index].Time) << Label;
    EXPECT_EQ(Streamed.Marks[Index].RecordNumber, Planned.Marks[Index].RecordNumber) << Label;
    EXPECT_EQ(Streamed.Marks[Index].AtEdge, Planned.Marks[Index].AtEdge) << Label;
    EXPECT_TRUE(Streamed.Marks[Index].Value == Planned.Marks[Index].Value ||
                (std::isnan(Streamed.Marks[Index].Value) && std::isnan(Planned.Marks[Index].Value)))
        << Label;
  }
  EXPECT_EQ(Streamed.Drawn.size(), Planned.Drawn.size()) << Label;
  // A pane that draws nothing in the span has NaN as its extent, and NaN never equals itself, so
  // both being NaN counts as the same.
  EXPECT_TRUE(Streamed.DataMin == Planned.DataMin ||
              (std::isnan(Streamed.DataMin) && std::isnan(Planned.DataMin)))
      << Label;
  EXPECT_TRUE(Streamed.DataMax == Planned.DataMax ||
              (std::isnan(Streamed.DataMax) && std::isnan(Planned.DataMax)))
      << Label;
  EXPECT_EQ(Streamed.Ticks.Low, Planned.Ticks.Low) << Label;
  EXPECT_EQ(Streamed.Ticks.High, Planned.Ticks.High) << Label;
  EXPECT_EQ(Streamed.Ticks.Count, Planned.Ticks.Count) << Label;
}

// The plan read in blocks shows what the plan of the store shows: panes, marks, span, note and
// every pane's view, for the panes at first and for chosen lines, whole and zoomed, with the
// findings on the scale and off it.
TEST(StreamedPlanTest, ShowsWhatThePlanOfTheStoreShows) {
  const testsupport::TTempFolder Folder;
  const history::TRecordStore Store = StoreOf(Folder, TroubledHistory());
  const std::vector<datacheck::TFinding> Findings = FindingsOf(Store);
  std::vector<double> Times;
  for (const datacheck::TFinding& Finding : Findings) {
    // The streamed plan has no store to look a record up in, so each finding is handed over with
    // its record's time. Times runs parallel to Findings.
    Times.push_back(Store.Record(Finding.RecordNumber).Timestamp());
  }
  const std::vector<std::vector<TQuantity>> Choices = {
      {},
      {TQuantity::WindGust, TQuantity::DewPoint, TQuantity::WindGustKmh},
      {TQuantity::RainTotal}};
  for (const std::vector<TQuantity>& Chosen : Choices) {
    const chart::TChartPlan Plan(Store, 1, Store.RecordCount(), chart::PanesOfQuantities(Chosen),
                                 presentation::TRegionalSettings{}, datacheck::TCheckLimits{}, Now,
                                 "dated then");
    // Neither callback keeps a position, so each call hands over everything from the start again.
    // Without chosen lines the 6000 records come as one block, otherwise as four of 1500.
    const chart::TStreamedPlan Streamed(
        chart::PanesOfQuantities(Chosen), "dated then",
        [&](const chart::TFindingTake& Take) {
          for (std::size_t Index = 0; Index < Findings.size(); ++Index) {
            Take(Findings[Index], Times[Index]);
          }
        },
        [&](const chart::TRecordBlockTake& Take) {
          // Blocks large enough to be split among threads, and small ones.
          InBlocks(Store, 1, Store.RecordCount(), Chosen.empty() ? 6000 : 1500, Take);
        });
    const std::string Label = std::to_string(Chosen.size()) + " lines chosen";
    EXPECT_EQ(Streamed.Note(), Plan.Note()) << Label;
    EXPECT_EQ(Streamed.WholeSpan().From, Plan.WholeSpan().From) << Label;
    EXPECT_EQ(Streamed.WholeSpan().To, Plan.WholeSpan().To) << Label;
    ASSERT_EQ(Streamed.Panes().size(), Plan.Panes().size()) << Label;
    const TTimeSpan Whole = Plan.WholeSpan();
    // A hundredth of the whole: of 100 days, it shows day 40 to day 41.
    const TTimeSpan Zoomed{Whole.From + 0.4 * (Whole.To - Whole.From),
                           Whole.From + 0.41 * (Whole.To - Whole.From)};
    EXPECT_EQ(Streamed.Range(), Plan.Range()) << Label;
    // Few columns, so that the marks are reduced per column too.
    for (const auto& [Span, Columns] : {std::pair{Whole, 640}, std::pair{Zoomed, 640},
                                        std::pair{Whole, 16}, std::pair{Zoomed, 3}}) {
      for (const bool Without : {true, false}) {
        std::vector<int> Rows;
        for (std::size_t Index = 0; Index < Plan.Panes().size(); ++Index) {
          // Heights of 100, 137, 174 and so on differ from pane to pane, so that an axis made with
          // another pane's height can show up as different ticks.
          Rows.push_back(100 + 37 * static_cast<int>(Index));
        }
        // One call views all panes together, with Rows[Index] as the height of pane Index; the
        // plan of the store is viewed pane by pane below.
        const std::vector<chart::TPaneView> Views =
            Streamed.ViewPanes(Span, Columns, Rows, chart::TViewOptions{Without});
        ASSERT_EQ(Views.size(), Plan.Panes().size());
        for (std::size_t Index = 0; Index < Views.size(); ++Index) {
          EXPECT_EQ(Streamed.Panes()[Index].Choice, Plan.Panes()[Index].Choice) << Label;
          // The streamed pane only tells whether it has marks, where the plan's pane holds them.
          EXPECT_EQ(Streamed.Panes()[Index].HasMarks, !Plan.Panes()[Index].Marks.empty()) << Label;
          ExpectSameView(Views[Index],
                         chart::ViewPane(Plan.Panes()[Index], Span, Columns, Rows[Index],
                                         chart::TViewOptions{Without}),
                         Label + ", pane " + std::to_string(Index));
        }
      }
    }
  }
}

// Marks handed over in the order of their findings, out of time order, with equal values and
// marks at the edge: what MarksInView gives of them sorted, whether all fit or per column.
TEST(MarkReductionTest, GivesWhatMarksInViewGives) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  std::vector<chart::TChartMark> Given;
  for (int Index = 0; Index < 400; ++Index) {
    // 37 and 101 share no factor, so the times jump about (100.0, 103.7, 107.4, 101.0) and visit
    // all 101 steps up to 110.0 before repeating. The 400 marks thus share each time three or four
    // at once.
    const double Time = 100.0 + ((Index * 37) % 101) * 0.1;
    // Seven different values make ties common, and every ninth mark has no value.
    const double Value = Index % 9 == 0 ? NaN : static_cast<double>((Index * 13) % 7);
    Given.push_back({Time, Value, Index + 1, presentation::PresentedTempOutdoor});
  }
  std::vector<chart::TChartMark> Sorted = Given;
  // Must be stable: marks of one time keep the order they were given in, such as records 1, 102,
  // 203 and 304 at 100.0. Otherwise the expected order among them would be left open.
  std::stable_sort(
      Sorted.begin(), Sorted.end(),
      [](const chart::TChartMark& A, const chart::TChartMark& B) { return A.Time < B.Time; });
  // 1000 columns exceed the 400 marks, while 7 and 3 force a choice per column. 102.05 starts
  // between two marks, and 120 to 130 lies after the last one.
  for (const auto& [From, To, Columns] :
       {std::tuple{100.0, 110.0, 1000}, std::tuple{100.0, 110.0, 7}, std::tuple{102.05, 104.0, 3},
        std::tuple{103.0, 103.5, 40}, std::tuple{120.0, 130.0, 5}}) {
    chart::TMarkReduction Reduction(From, To, Columns);
    for (const chart::TChartMark& Mark : Given) Reduction.Add(Mark);
    // Record numbers are unique here, so they identify the marks; comparing values would fail on
    // NaN.
    std::vector<std::int32_t> Expected;
    for (const chart::TChartMark* Mark : chart::MarksInView(Sorted, From, To, Columns)) {
      Expected.push_back(Mark->RecordNumber);
    }
    std::vector<std::int32_t> Reduced;
    for (const chart::TChartMark& Mark : Reduction.InView()) Reduced.push_back(Mark.RecordNumber);
    EXPECT_EQ(Reduced, Expected) << From << ".." << To << " in " << Columns;
  }
}

// No records: the note and span of none, and panes without lines.
TEST(StreamedPlanTest, OfNoRecordsDrawsNothing) {
  int Passes = 0;
  // Both callbacks return without calling Take, which is how a source says it has no findings and
  // no records.
  const chart::TStreamedPlan Streamed(
      chart::PanesOfQuantities({}), "", [&](const chart::TFindingTake&) { ++Passes; },
      [&](const chart::TRecordBlockTake&) { ++Passes; });
  EXPECT_EQ(Streamed.Range().Count, 0);
  EXPECT_EQ(Streamed.Note(), "No records to draw.");
  EXPECT_EQ(Streamed.WholeSpan().From, 0.0);
  // The span of nothing still has a width, from 0 to 1, rather than From equal to To.
  EXPECT_EQ(Streamed.WholeSpan().To, 1.0);
  // One height per pane is needed even when no pane has anything to draw.
  const std::vector<int> Rows(Streamed.Panes().size(), 200);
  for (const chart::TPaneView& View : Streamed.ViewPanes({0.0, 1.0}, 500, Rows, {})) {
    for (const std::vector<chart::TChartPoint>& Line : View.Lines) EXPECT_TRUE(Line.empty());
  }
}

}  // namespace
