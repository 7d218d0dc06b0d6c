// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-bench-chart: the chart's data for 100,000, 1,000,000 and 10,000,000 generated records:
// the time to make the series of all 14 quantities (the time order, the values and the
// reduction levels), their memory, and Reduce to 1,000 pixel columns over the whole span and
// over zoomed and panned spans, per series and for all 14. Medians of several runs; each figure
// beside its target (met/MISSED) at 1,000,000 records, and the cost of a redraw at each size
// beside the same target, to show that it follows the columns and not the records. Also the
// series made from 1,000,000 records of which 1 % are out of time order, which takes a sort.
// Figures only: it exits 0 whether the targets are met or not. Run it under taskset for steady
// figures.

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <exception>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "tools/HistoryGenerator.h"
#include "chart/ChartData.h"
#include "history/HistoryRecord.h"
#include "presentation/ParallelRecords.h"
#include "weather/FloatingPoint.h"

namespace bench {
namespace {

using chart::TChartSeries;
using chart::TQuantity;
using history::THistoryRecord;

constexpr int Columns = 1000;
constexpr double MakeTargetSeconds = 0.3;
constexpr double StepTargetSeconds = 0.030;
constexpr double LevelsTargetMegabytes = 50;
constexpr double Megabyte = 1 << 20;

std::vector<TQuantity> AllQuantities() {
  std::vector<TQuantity> Quantities;
  for (std::size_t Index = 0; Index < chart::QuantityCount; ++Index) {
    Quantities.push_back(static_cast<TQuantity>(Index));
  }
  return Quantities;
}

std::vector<THistoryRecord> Records(std::uint32_t Count, bool OutOfOrder) {
  std::vector<std::uint8_t> Bytes = GenerateHistory(Count, 5);
  if (OutOfOrder) {
    // 1 % of the records a day early, scattered.
    std::mt19937_64 Random(11);
    for (std::uint32_t Moved = 0; Moved < Count / 100; ++Moved) {
      std::uint8_t* Record = Bytes.data() + (Random() % Count) * THistoryRecord::Size;
      double Time = 0;
      std::memcpy(&Time, Record, sizeof Time);
      PutDouble(Record, Time - 1);
    }
  }
  std::vector<THistoryRecord> Made(Count);
  std::memcpy(Made.data(), Bytes.data(), Bytes.size());
  return Made;
}

std::string Thousands(std::uint32_t Count) {
  std::string Text = std::to_string(Count);
  for (auto Place = static_cast<std::ptrdiff_t>(Text.size()) - 3; Place > 0; Place -= 3) {
    Text.insert(static_cast<std::size_t>(Place), ",");
  }
  return Text;
}

// The time of reducing every series over [From, To].
double ReduceAll(const std::vector<TChartSeries>& Series, double From, double To) {
  std::size_t Points = 0;
  const double Time = Seconds([&] {
    for (const TChartSeries& One : Series) Points += One.Reduce(From, To, Columns).size();
  });
  if (Points == 0) std::printf("  (no points reduced)\n");
  return Time;
}

// The times of the steps of all 14 that a user takes: zooming in by halves from the whole span
// to a day around a point, and at each zoom panning by a tenth of the span each way.
struct TSteps {
  double Median;
  double Slowest;
};
TSteps ZoomAndPanSteps(const std::vector<TChartSeries>& Series) {
  const double First = Series.front().FirstTime();
  const double Last = Series.front().LastTime();
  const double Centre = First + 0.61 * (Last - First);
  std::vector<double> Times;
  for (double Width = Last - First; Width >= 1.0; Width /= 2) {
    const double From = Centre - Width / 2;
    Times.push_back(ReduceAll(Series, From, From + Width));
    Times.push_back(ReduceAll(Series, From + Width / 10, From + Width * 1.1));
    Times.push_back(ReduceAll(Series, From - Width / 10, From + Width * 0.9));
  }
  return {Median(Times), *std::max_element(Times.begin(), Times.end())};
}

struct TSizeFigures {
  double Make;
  double Whole;
  double Step;
};

TSizeFigures MeasureSize(std::uint32_t Count, bool OutOfOrder) {
  const int Runs = Count >= 10'000'000 ? 3 : 7;
  const std::vector<THistoryRecord> Made = Records(Count, OutOfOrder);
  const std::vector<TQuantity> Quantities = AllQuantities();
  const bool Targeted = Count == 1'000'000;
  std::printf("%s records%s (%.0f MB as a store), medians of %d:\n", Thousands(Count).c_str(),
              OutOfOrder ? ", 1 % of them out of time order" : "",
              static_cast<double>(Made.size() * THistoryRecord::Size) / Megabyte, Runs);

  std::vector<TChartSeries> Series;
  const double MakeSeconds = MedianSeconds(
      Runs, [&] { std::vector<TChartSeries>().swap(Series); },
      [&] { Series = chart::MakeChartSeries(Made, 1, Quantities); });
  if (Targeted) {
    Figure("make all 14 series", MakeSeconds, "s", "window shown within 0.3 s",
           MakeSeconds <= MakeTargetSeconds);
  } else {
    Line("make all 14 series", MakeSeconds, "s");
  }
  const chart::TChartMemory Memory = ChartMemory(Series);
  if (Targeted && !OutOfOrder) {
    Figure("  of it the reduction levels of all 14", static_cast<double>(Memory.Levels) / Megabyte,
           "MB", "at most 50 MB",
           static_cast<double>(Memory.Levels) / Megabyte <= LevelsTargetMegabytes);
  } else {
    Line("  of it the reduction levels of all 14", static_cast<double>(Memory.Levels) / Megabyte,
         "MB");
  }
  Line("  the time order (time stamps, record numbers)",
       static_cast<double>(Memory.Timeline) / Megabyte, "MB");
  Line("  the values (12 arrays: km/h share m/s)", static_cast<double>(Memory.Values) / Megabyte,
       "MB");
  Line("  all together", static_cast<double>(Memory.Total()) / Megabyte, "MB");
  Line("  bytes per record, all together", static_cast<double>(Memory.Total()) / Count, "B");
  if (OutOfOrder) return {MakeSeconds, 0, 0};

  const double First = Series.front().FirstTime();
  const double Last = Series.front().LastTime();
  std::vector<double> WholeTimes;
  for (int Run = 0; Run < Runs; ++Run) WholeTimes.push_back(ReduceAll(Series, First, Last));
  const double Whole = Median(WholeTimes);
  std::vector<double> OneTimes;
  for (int Run = 0; Run < Runs; ++Run) {
    OneTimes.push_back(Seconds([&] { (void)Series.front().Reduce(First, Last, Columns); }));
  }
  Line("Reduce of one series, whole span, 1000 columns", Median(OneTimes) * 1e3, "ms");
  Figure("Reduce of all 14, whole span", Whole * 1e3, "ms", "redrawn within 30 ms",
         Whole <= StepTargetSeconds);
  const TSteps Steps = ZoomAndPanSteps(Series);
  Figure("a zoom or pan step of all 14, median", Steps.Median * 1e3, "ms", "redrawn within 30 ms",
         Steps.Median <= StepTargetSeconds);
  Figure("a zoom or pan step of all 14, slowest", Steps.Slowest * 1e3, "ms", "redrawn within 30 ms",
         Steps.Slowest <= StepTargetSeconds);
  Line("  per series, median", Steps.Median * 1e3 / chart::QuantityCount, "ms");
  return {MakeSeconds, Whole, Steps.Median};
}

int Main() {
  weather::ApplyFloatingPointSettings();
  std::printf("meteodat-bench-chart: %u threads make the series (processors %s)\n",
              presentation::BlockMakerCount(), AllowedProcessors().c_str());
  const std::uint32_t Counts[] = {100'000, 1'000'000, 10'000'000};
  std::vector<TSizeFigures> Figures;
  for (const std::uint32_t Count : Counts) Figures.push_back(MeasureSize(Count, false));
  (void)MeasureSize(1'000'000, true);

  std::printf("A redraw follows the columns, not the records:\n");
  for (std::size_t Index = 0; Index < Figures.size(); ++Index) {
    const std::string Records = Thousands(Counts[Index]) + " records, ";
    Figure(Records + "a step of all 14, median", Figures[Index].Step * 1e3, "ms", "within 30 ms",
           Figures[Index].Step <= StepTargetSeconds);
    Figure(Records + "the whole span", Figures[Index].Whole * 1e3, "ms", "within 30 ms",
           Figures[Index].Whole <= StepTargetSeconds);
  }
  Line("a step at 10,000,000 against 100,000 records", Figures.back().Step / Figures.front().Step,
       "x");
  Line("the whole span at 10,000,000 against 100,000", Figures.back().Whole / Figures.front().Whole,
       "x");
  return 0;
}

}  // namespace
}  // namespace bench

int main() {
  try {
    return bench::Main();
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "meteodat-bench-chart: %s\n", Error.what());
    return 1;
  }
}
