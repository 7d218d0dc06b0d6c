// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What one pane of a chart draws over one span of its time axis: the reduced lines, the marks
// of the data check's findings, and its value axis, worked out from the pane of a chart plan.
// The Chart window and meteodat-cli plot draw nothing but this, so that a zoom in the window and
// plot --view show the same.

#include <cstdint>
#include <span>
#include <vector>

#include "chart/ChartData.h"
#include "chart/ChartPanes.h"
#include "chart/ChartPlan.h"
#include "chart/ChartScale.h"
#include "presentation/RecordTexts.h"

namespace chart {

// How a pane sets its value axis.
struct TViewOptions {
  // The values of the check's findings left out of the scale: a mark whose value lies beyond
  // the lines' values sits on the pane's edge, its value in its tooltip. Off: the scale
  // encloses the marks in view too.
  bool ScaleWithoutFindings = true;
};

// A mark of a finding as drawn.
struct TViewMark {
  double Time;
  double Value;      // where it is drawn: its value, or the pane's edge
  double TrueValue;  // the finding's value in the pane's unit; NaN when it has none
  std::int32_t RecordNumber;
  presentation::TPresentedValue Field;
  bool AtEdge;  // drawn on the lower or upper edge in place of its value
};

// One pane over one span.
struct TPaneView {
  TTimeSpan Span;
  // One for each of the pane's quantities (empty for a line not drawn): the reduced points in
  // time order (TChartSeries::Reduce), with the last point before the span and the first after
  // it, so that the line runs on to the edges, where the drawing clips it. Never moved or
  // extrapolated.
  std::vector<std::vector<TChartPoint>> Lines;
  // The lines' points within the span, with the field they show: what a click can choose.
  std::vector<TDrawnPoint> Drawn;
  // The marks in view (MarksInView), each where it is drawn.
  std::vector<TViewMark> Marks;
  // The least and greatest value that set the scale: the lines' points within the span (and
  // with ScaleWithoutFindings off the marks in view with a value); NaN when there is none.
  double DataMin;
  double DataMax;
  // The value axis: from Ticks.Low to Ticks.High, Ticks.Count ticks, enclosing DataMin to
  // DataMax with a little room (DrawableValues); [0, 1] when nothing sets it.
  TValueTicks Ticks;
};

// The view of Pane over Span (a DrawableSpan; one that is not finite and ordered is made one)
// on a plot area of Columns x Rows pixels: lines reduced to Columns columns, value ticks at
// least 22 pixels apart. Columns and Rows below 1 count as 1. Throws std::bad_alloc only.
TPaneView ViewPane(const TChartPlan::TPane& Pane, TTimeSpan Span, int Columns, int Rows,
                   const TViewOptions& Options);

// ViewPane of lines already reduced to Columns columns over Span (as TChartSeries::Reduce or
// TLineReduction reduce them; empty for a line not drawn), one for each of Quantities, with the
// pane's marks in view as MarksInView (or TMarkReduction) gives them. Throws std::bad_alloc
// only.
TPaneView ViewLines(std::span<const TQuantity> Quantities,
                    std::vector<std::vector<TChartPoint>> Lines, std::span<const TChartMark> InView,
                    TTimeSpan Span, int Columns, int Rows, const TViewOptions& Options);

}  // namespace chart
