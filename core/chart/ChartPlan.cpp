// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/ChartPlan.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "presentation/RecordTexts.h"

namespace chart {

// Builds the plan of a chart and lets its panes be swapped later. The constructor fixes the range,
// runs the data check and derives from the findings what the lines leave out; ShowPanes needs all
// of that, so it is called last. ShowPanes makes the series still lacking, builds panes that point
// into them, and replaces the old panes, span and note at the end. WholeSpanOf works out the time
// span from line counts alone.
TChartPlan::TChartPlan(const history::TRecordStore& Store, std::int32_t First, std::int32_t Last,
                       std::vector<TPaneChoice> Panes,
                       const presentation::TRegionalSettings& Settings,
                       const datacheck::TCheckLimits& Limits, double Now, std::string Which)
    : FStore(Store),
      FFirst(First),
      FLast(Last),
      FRange(history::EffectiveRange(First, Last, Store.RecordCount())),
      FWhich(std::move(Which)),
      FFindings(datacheck::FindBadRecords(Store, First, Last, Limits,
                                          presentation::TRecordFormatter(Settings), Now)),
      FLeftOut(LeftOutByFindings(FFindings)) {
  ShowPanes(std::move(Panes));
}

TChartPlan::~TChartPlan() = default;

// The result points into FPanes, so the next successful ShowPanes invalidates it.
const TChartPlan::TPane* TChartPlan::PaneOf(TPaneKind Pane, TWindUnit Unit) const {
  for (const TPane& Planned : FPanes) {
    if (Planned.Choice.Pane == Pane && Planned.Choice.Unit == Unit) return &Planned;
  }
  return nullptr;
}

void TChartPlan::ShowPanes(std::vector<TPaneChoice> Panes) {
  // The lines drawn, each once, top to bottom.
  std::vector<TQuantity> Lines;
  for (const TPaneChoice& Choice : Panes) {
    const std::vector<TQuantity> Quantities = PaneQuantities(Choice.Pane, Choice.Unit);
    for (std::size_t Line = 0; Line < Quantities.size(); ++Line) {
      if (Line < Choice.Drawn.size() && Choice.Drawn[Line] &&
          std::find(Lines.begin(), Lines.end(), Quantities[Line]) == Lines.end()) {
        Lines.push_back(Quantities[Line]);
      }
    }
  }
  // Those not made yet, made together: they share the records' time order.
  std::vector<TQuantity> Missing;
  for (const TQuantity Quantity : Lines) {
    // Series already made are not replaced, because pointers to them may have been given out.
    if (!FSeries[static_cast<std::size_t>(Quantity)]) Missing.push_back(Quantity);
  }
  if (!Missing.empty()) {
    std::vector<TChartSeries> Made = MakeChartSeries(FStore, FFirst, FLast, Missing, &FLeftOut);
    for (std::size_t Index = 0; Index < Missing.size(); ++Index) {
      FSeries[static_cast<std::size_t>(Missing[Index])] = std::move(Made[Index]);
    }
  }

  std::vector<TPane> Planned;
  Planned.reserve(Panes.size());
  for (TPaneChoice& Choice : Panes) {
    TPane Pane{std::move(Choice), {}, {}, {}};
    Pane.Quantities = PaneQuantities(Pane.Choice.Pane, Pane.Choice.Unit);
    // Flags the caller left out become false and surplus ones are cut, so Drawn matches Quantities
    // in length.
    Pane.Choice.Drawn.resize(Pane.Quantities.size(), false);
    for (std::size_t Line = 0; Line < Pane.Quantities.size(); ++Line) {
      const std::optional<TChartSeries>& Series =
          FSeries[static_cast<std::size_t>(Pane.Quantities[Line])];
      Pane.Series.push_back(Pane.Choice.Drawn[Line] ? &*Series : nullptr);
    }
    for (const TChartMark& Mark : MarksOf(FStore, FFindings, Pane.Choice.Pane, Pane.Choice.Unit)) {
      if (MarkShown(Mark, Pane.Choice)) Pane.Marks.push_back(Mark);
    }
    Planned.push_back(std::move(Pane));
  }

  std::vector<const TChartSeries*> Drawn;
  std::vector<TLineCounts> Counts;
  for (const TQuantity Quantity : Lines) {
    const TChartSeries& Series = *FSeries[static_cast<std::size_t>(Quantity)];
    Drawn.push_back(&Series);
    Counts.push_back(CountsOf(Series));
  }
  std::string Note = ChartNote(FRange, Drawn, FWhich);
  const TTimeSpan Whole = WholeSpanOf(Counts, FRange.Count);

  // The work that can run out of memory is done on locals above; the moves here do not allocate,
  // so a failure leaves the former panes, span and note in place.
  FPanes = std::move(Planned);
  FWholeSpan = Whole;
  FNote = std::move(Note);
}

TTimeSpan WholeSpanOf(std::span<const TLineCounts> Drawn, std::int32_t RecordCount) {
  // Starting at infinity and minus infinity makes an empty span: From <= To becomes true once a
  // line with points has been merged.
  double From = std::numeric_limits<double>::infinity();
  double To = -From;
  for (const TLineCounts& Line : Drawn) {
    if (Line.PointCount == 0) continue;
    From = std::min(From, Line.FirstTime);
    To = std::max(To, Line.LastTime);
  }
  // Lines without a point (every value missing) still span the records' time stamps, so that
  // the time axis shows their dates.
  if (!(From <= To) && !Drawn.empty() &&
      Drawn.front().TimeLeftOut + Drawn.front().BadTimeLeftOut <
          static_cast<std::size_t>(std::max(0, RecordCount))) {
    // The first line can speak for the others, as bad times drop the same records from them all.
    // With 10 records, 4 not finite and 6 found bad, this branch is skipped and the span falls
    // back to [0, 1].
    From = Drawn.front().FirstRecordTime;
    To = Drawn.front().LastRecordTime;
  }
  return From <= To ? DrawableSpan(From, To) : TTimeSpan{0.0, 1.0};
}

}  // namespace chart
