// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/ChartView.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace chart {

// Turns one pane of a chart plan into what is drawn over a time span. ViewPane reduces each series
// to the column count and picks out the marks in view, then hands both to ViewLines, which also
// accepts lines reduced elsewhere. ViewLines works in a fixed order: the points within the span,
// and the marks if asked, give the extent; the extent gives the ticks; and the tick range decides
// which marks move to an edge. Nothing is kept between calls.
TPaneView ViewPane(const TChartPlan::TPane& Pane, TTimeSpan Span, int Columns, int Rows,
                   const TViewOptions& Options) {
  // A span that cannot be drawn is made one, so that nothing below meets a not-a-number.
  if (!(Span.From < Span.To) || !std::isfinite(Span.To - Span.From)) {
    Span = DrawableSpan(Span.From, Span.To);
  }
  Columns = std::max(1, Columns);
  std::vector<std::vector<TChartPoint>> Lines(Pane.Quantities.size());
  for (std::size_t Line = 0; Line < Pane.Quantities.size(); ++Line) {
    // A quantity whose series is null or lies past the end of Pane.Series keeps an empty line, so
    // that line indexes still match Quantities.
    const TChartSeries* Series = Line < Pane.Series.size() ? Pane.Series[Line] : nullptr;
    if (Series) Lines[Line] = Series->Reduce(Span.From, Span.To, Columns);
  }
  std::vector<TChartMark> InView;
  for (const TChartMark* Mark : MarksInView(Pane.Marks, Span.From, Span.To, Columns)) {
    InView.push_back(*Mark);
  }
  return ViewLines(Pane.Quantities, std::move(Lines), InView, Span, Columns, Rows, Options);
}

TPaneView ViewLines(std::span<const TQuantity> Quantities,
                    std::vector<std::vector<TChartPoint>> Lines, std::span<const TChartMark> InView,
                    TTimeSpan Span, int Columns, int Rows, const TViewOptions& Options) {
  if (!(Span.From < Span.To) || !std::isfinite(Span.To - Span.From)) {
    Span = DrawableSpan(Span.From, Span.To);
  }
  Columns = std::max(1, Columns);
  Rows = std::max(1, Rows);
  constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();
  TPaneView View{Span, {}, {}, {}, NotANumber, NotANumber, {0.0, 1.0, 2}};
  // Min starts above Max, so Min <= Max below holds once a value has been taken in; until then
  // DataMin and DataMax stay NaN.
  double Min = std::numeric_limits<double>::infinity();
  double Max = -Min;
  View.Lines = std::move(Lines);
  View.Lines.resize(Quantities.size());
  for (std::size_t Line = 0; Line < Quantities.size(); ++Line) {
    const presentation::TPresentedValue Field = PresentedValueOf(Quantities[Line]);
    for (const TChartPoint& Point : View.Lines[Line]) {
      // The points beyond the edges only lead the line there; they set nothing.
      if (Point.Time < Span.From || Point.Time > Span.To) continue;
      View.Drawn.push_back({Point.Time, Point.Value, Point.RecordNumber, Field});
      Min = std::min(Min, Point.Value);
      Max = std::max(Max, Point.Value);
    }
  }

  if (!Options.ScaleWithoutFindings) {
    for (const TChartMark& Mark : InView) {
      if (std::isnan(Mark.Value)) continue;
      Min = std::min(Min, Mark.Value);
      Max = std::max(Max, Mark.Value);
    }
  }
  if (Min <= Max) {
    View.DataMin = Min;
    View.DataMax = Max;
  }
  const TValueSpan Values = DrawableValues(Min, Max);
  // 220 rows ask for 10 ticks; fewer than 44 rows still ask for 2.
  View.Ticks = ValueTicks(Values.Low, Values.High, std::max(2, Rows / 22));

  View.Marks.reserve(InView.size());
  for (const TChartMark& Mark : InView) {
    TViewMark Drawn{Mark.Time, Mark.Value, Mark.Value, Mark.RecordNumber, Mark.Field, false};
    // The edges are those of the tick range, so the ticks must be set before this loop. A mark
    // without a value goes to the lower edge, while TrueValue keeps the NaN.
    if (std::isnan(Mark.Value)) {
      Drawn.Value = View.Ticks.Low;
      Drawn.AtEdge = true;
    } else if (Mark.Value < View.Ticks.Low) {
      Drawn.Value = View.Ticks.Low;
      Drawn.AtEdge = true;
    } else if (Mark.Value > View.Ticks.High) {
      Drawn.Value = View.Ticks.High;
      Drawn.AtEdge = true;
    }
    View.Marks.push_back(Drawn);
  }
  return View;
}

}  // namespace chart
