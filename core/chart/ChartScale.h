// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The scales of a chart's panes: the time span drawn, the value range of a pane and the ticks
// of both axes. The same for every drawing of a chart, so that the Chart window and an image of
// meteodat-cli plot put their ticks alike.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "presentation/DateTimeText.h"
#include "presentation/RegionalSettings.h"

namespace chart {

// A tick of the time axis: its time stamp and its label, in UTF-8.
struct TTimeTick {
  double Time;
  std::string Label;
};

// The value axis over [Low, High]: from a whole multiple of a step of 1, 2, 2.5 or 5 times a
// power of ten (or of ten times it) at or below Low to one at or above High, in at most
// MaxIntervals steps; Count ticks. [Low, High] itself in one step when no step fits. Throws
// nothing.
struct TValueTicks {
  double Low;
  double High;
  int Count;
};
TValueTicks ValueTicks(double Low, double High, int MaxIntervals);

struct TTimeSpan;

// The room of a time axis's labels: the plot area's width in pixels, the pixels left and right
// of it a label may reach into, and the width in pixels of a one-line label in UTF-8 (the Qt
// side measures with the axis's font; any function that grows with the text will do).
struct TTimeAxisRoom {
  double Width;
  double LeftRoom;
  double RightRoom;
  std::function<double(std::string_view Utf8)> LabelWidth;
};

// Labels closer than this, in pixels, count as overlapping.
inline constexpr double TimeLabelGap = 12.0;

// The ticks of a time axis over Span, at round calendar steps: 1, 2, 5, 10, 15, 30 seconds and
// minutes; 1, 2, 3, 6, 12 hours (at whole multiples of the step from midnight); 1 and 2 days
// (midnight); 1 and 2 weeks (Mondays, midnight); 1, 2, 3 and 6 months (the first of a month
// whose number less one the step divides, midnight); 1, 2, 5, 10, 20, 50, ... years (1 January
// of a year the step divides). The shortest step is taken whose labels, each centred on its
// tick, keep TimeLabelGap pixels apart; a label that would reach beyond the room (left of
// -LeftRoom, right of Width + RightRoom) is left out, its tick kept (an empty label).
//
// Labels, in UTF-8 after Settings: for steps under a day the time of day (hours and minutes on
// the regional clock, the seconds too for steps under a minute), with the regional short date
// on a second line (joined by '\n') at the first label and wherever the day changes; for day
// and week steps the regional short date; for month steps the regional short month name and the
// year ("Mar 2024"); for year steps the year. A label is measured as its widest line. A time
// stamp the texts name no date for (before 1900, from 10000 on) has an empty label; so have all
// ticks of a span reaching beyond the calendar's years 1 to 9999, which fall at whole multiples
// of the step's years of 365.2425 days.
//
// None when Span is not finite and ordered, Width is not above 0 or LabelWidth is empty. Every
// tick lies within Span, in ascending order. Throws std::bad_alloc only, and whatever
// LabelWidth throws.
std::vector<TTimeTick> TimeTicks(TTimeSpan Span, const TTimeAxisRoom& Room,
                                 const presentation::TRegionalSettings& Settings);

// A time span that can be drawn: From before To, both finite and To - From finite and not lost
// in their magnitude; a span of a single instant or less grows around its middle, one with an
// end that is not finite is [0, 1]. Throws nothing.
struct TTimeSpan {
  double From;
  double To;
  friend bool operator==(const TTimeSpan&, const TTimeSpan&) = default;
};
TTimeSpan DrawableSpan(double From, double To);

// The span a chart window shows for From..To within the whole span Whole (a DrawableSpan): the
// DrawableSpan of From..To, all of Whole when it is as long as Whole or longer, otherwise moved
// inside Whole at the same length. Throws nothing.
TTimeSpan ViewWithin(double From, double To, TTimeSpan Whole);
// The view zoomed by Factor (below 1 in, above 1 out) around Time, the view's middle when Time
// is not finite, within Whole; the view as it is, within Whole, for a Factor that is not finite
// and above 0. Throws nothing.
TTimeSpan ZoomView(TTimeSpan View, TTimeSpan Whole, double Factor, double Time);
// The view moved by Days (none when not finite), within Whole. Throws nothing.
TTimeSpan PanView(TTimeSpan View, TTimeSpan Whole, double Days);

// The value range of a pane whose drawn values run from Min to Max: what is drawn with a little
// room, which never crosses zero (a rain of 0 stays on the edge); [0, 1] when Min is not at or
// below Max (nothing drawn). Throws nothing.
struct TValueSpan {
  double Low;
  double High;
  friend bool operator==(const TValueSpan&, const TValueSpan&) = default;
};
TValueSpan DrawableValues(double Min, double Max);

}  // namespace chart
