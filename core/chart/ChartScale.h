#pragma once

// The scales of a chart's panes: the time span drawn, the value range of a pane and the ticks
// of both axes. The same for every drawing of a chart, so that the Chart window and an image of
// meteodat-cli plot put their ticks alike.

#include <string>
#include <vector>

#include "presentation/DateTimeText.h"

namespace chart {

// A tick of the time axis: its time stamp and its label, in UTF-8.
struct TTimeTick {
  double Time;
  std::string Label;
};

// Ticks over [From, To], at most MaxTicks of them: at whole multiples of the shortest of the
// steps 1 s, 2 s, 5 s, ..., 1 h, 3 h, 6 h, 12 h, 1, 2, 7, 14 days, then 1, 2, 5 times a power
// of ten days, that fits. Labelled with the regional date-time text (the date alone at
// midnight); a time stamp too large for a date has an empty label. None when From is not below
// To, the span is not finite or MaxTicks < 1. Throws std::bad_alloc only.
std::vector<TTimeTick> TimeTicks(double From, double To, int MaxTicks,
                                 const presentation::TDateTimeFormat& Format);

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

// A time span that can be drawn: From before To, both finite and To - From finite and not lost
// in their magnitude; a span of a single instant or less grows around its middle, one with an
// end that is not finite is [0, 1]. Throws nothing.
struct TTimeSpan {
  double From;
  double To;
  friend bool operator==(const TTimeSpan&, const TTimeSpan&) = default;
};
TTimeSpan DrawableSpan(double From, double To);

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
