// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The chart of a range of records as an image, drawn offscreen: the panes the Chart window
// draws, stacked over one time axis, for meteodat-cli plot. The interface holds no Qt type, so
// that the commands that draw nothing need none of Qt's graphical parts.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "chart/ChartData.h"
#include "chart/ChartPanes.h"
#include "chart/ChartScale.h"
#include "chart/ChartStream.h"
#include "history/RecordStore.h"
#include "presentation/RegionalSettings.h"

namespace plot {

enum class TImageFormat : std::uint8_t { Png, Svg, Pdf };

// The format a file name's extension stands for: ".png", ".svg" or ".pdf", in any case.
std::optional<TImageFormat> ImageFormatOfName(const std::string& FileName);

// Whether this build writes SVG: not on Windows, whose Qt has no Qt SVG (PNG and PDF only).
#ifdef _WIN32
inline constexpr bool WritesSvg = false;
#else
inline constexpr bool WritesSvg = true;
#endif

// What to draw and how.
struct TPlotRequest {
  // The lines to draw, in any order; empty for those the chart window shows at first (every
  // pane, the wind in km/h). A pane is drawn for each pane and wind unit of a line chosen.
  std::vector<chart::TQuantity> Quantities;
  int Width = 1200;
  int Height = 800;
  TImageFormat Format = TImageFormat::Png;
  // Which records the note says were drawn ("dated 2024-03-01 to 2024-03-31"), in UTF-8; empty
  // for their record numbers.
  std::string Which;
  // The span of the time axis drawn, as the Chart window draws it after a zoom to it (within
  // the records' times: see chart::ViewWithin); none for the whole span of the records.
  std::optional<chart::TTimeSpan> View;
  // The values of the check's findings left out of the value axes (chart::TViewOptions).
  bool ScaleWithoutFindings = true;
  // When given, receives the axes of the panes drawn, top to bottom.
  struct TPaneAxes {
    chart::TPaneKind Pane;
    chart::TTimeSpan Span;
    chart::TValueTicks Ticks;
    double DataMin;
    double DataMax;
  };
  std::vector<TPaneAxes>* Axes = nullptr;
};

// A view that lies wholly outside the records' times.
class EViewOutside : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bounds of each side of an image, in pixels.
inline constexpr int LeastImageSide = 100;
inline constexpr int GreatestImageSide = 10000;

// The chart of records First to Last of Store (the effective range, as a save takes it) over
// the time span of their points, with the marks of the data check under its default limits and
// a note under the panes of the records drawn and of those left out: the bytes of a PNG image
// of Width x Height pixels, or of an SVG or PDF document of that size in pixels. The time labels
// follow Settings. When the process has no QApplication, makes one for the call, on the
// offscreen platform (on Windows the windows one, which has the system's fonts) whatever
// QT_QPA_PLATFORM names, so that no platform that cannot start here ends the process. Never throws
// for any record content; throws std::bad_alloc, EViewOutside for a Request.View that meets none of
// the records' times, and std::runtime_error when the image cannot be made or encoded, or is an SVG
// where WritesSvg is false.
std::string PlotImage(const history::TRecordStore& Store, std::int32_t First, std::int32_t Last,
                      const presentation::TRegionalSettings& Settings, const TPlotRequest& Request);

// The records of a chart read anew for each use, never held (see chart::TStreamedPlan): the
// pass that makes the findings of the data check of them under its default limits, and the one
// that reads them.
struct TStreamedRecords {
  chart::TFindingPass Findings;
  chart::TRecordPass Records;
};

// PlotImage of records Records reads (each pass twice: for the span, then for the marks and the
// lines), the same image as of a store holding them, in memory that grows with the records only
// for what the findings leave out of the lines. Throws as PlotImage, and what the passes throw.
std::string PlotImage(const TStreamedRecords& Records,
                      const presentation::TRegionalSettings& Settings, const TPlotRequest& Request);

}  // namespace plot
