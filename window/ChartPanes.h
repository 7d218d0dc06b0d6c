#pragma once

#include <QChart>
#include <QPointF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "chart/ChartData.h"
#include "datacheck/DataCheck.h"
#include "history/RecordStore.h"
#include "presentation/DateTimeText.h"
#include "presentation/RecordTexts.h"
#include "presentation/RegionalSettings.h"

class QCategoryAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace window {

// The panes of a chart, top to bottom, each with the lines of its quantities.
enum class TPaneKind : std::uint8_t { Temperatures, Humidities, Pressures, Wind, Rain };
inline constexpr std::size_t PaneCount = 5;

// The wind pane shows speed and gust in one unit at a time: km/h as the grid shows them, or m/s
// as stored.
enum class TWindUnit : std::uint8_t { Kmh, Ms };

// The pane's name, as its check box shows it: "Temperatures", "Humidities", ...
QString PaneName(TPaneKind Pane);
// The quantities drawn in the pane, in legend order.
std::vector<chart::TQuantity> PaneQuantities(TPaneKind Pane, TWindUnit Unit);

// The note under the panes of a chart: the records of Range, "No records to draw." when there
// are none, and what Series (the lines drawn) left out: the records without a finite time stamp,
// missing from every line alike, and per line the values that are not finite or cannot be made.
// Which, when given, tells which records they are ("dated 2024-03-01 to 2024-03-31") in place
// of their numbers.
QString ChartNote(const history::TEffectiveRange& Range,
                  std::span<const chart::TChartSeries* const> Series,
                  const QString& Which = QString());

// The record text, and so the grid column, that shows Quantity.
presentation::TPresentedValue PresentedValueOf(chart::TQuantity Quantity);

// A finding of the data check drawn in a pane: at the record's time stamp and the finding's
// value in the pane's unit, or at the pane's lower edge (Value NaN) for a value that cannot be
// drawn or a field the pane has no line for.
struct TChartMark {
  double Time;
  double Value;
  std::int32_t RecordNumber;
  presentation::TPresentedValue Field;
};

// The marks of Findings (records of Store) that Pane shows, by time stamp: a finding of a
// field drawn in the pane at its value; one of the wind direction in the wind pane and one of
// the time stamp in every pane, at the edge. Findings of records whose time stamp is not finite
// cannot be placed and are left out.
std::vector<TChartMark> MarksOf(const history::TRecordStore& Store,
                                std::span<const datacheck::TFinding> Findings, TPaneKind Pane,
                                TWindUnit Unit);

// A tick of the time axis: its time stamp and its label.
struct TTimeTick {
  double Time;
  QString Label;
};

// Ticks over [From, To], at most MaxTicks of them: at whole multiples of the shortest of the
// steps 1 s, 2 s, 5 s, ..., 1 h, 3 h, 6 h, 12 h, 1, 2, 7, 14 days, then 1, 2, 5 times a power
// of ten days, that fits. Labelled with the regional date-time text (the date alone at
// midnight); a time stamp too large for a date has an empty label.
std::vector<TTimeTick> TimeTicks(double From, double To, int MaxTicks,
                                 const presentation::TDateTimeFormat& Format);

// The value axis over [Low, High]: from a whole multiple of a step of 1, 2, 2.5 or 5 times a
// power of ten (or of ten times it) at or below Low to one at or above High, in at most
// MaxIntervals steps; Count ticks. [Low, High] itself in one step when no step fits.
struct TValueTicks {
  double Low;
  double High;
  int Count;
};
TValueTicks ValueTicks(double Low, double High, int MaxIntervals);

// A time span that can be drawn: From before To, both finite and To - From finite and not lost
// in their magnitude; a span of a single instant or less grows around its middle.
struct TTimeSpan {
  double From;
  double To;
};
TTimeSpan DrawableSpan(double From, double To);

// A point drawn in a pane, with the record it shows and the grid column's value it belongs to.
struct TDrawnPoint {
  double Time;
  double Value;
  std::int32_t RecordNumber;
  presentation::TPresentedValue Field;
};

// One pane of a chart: a line for each of its quantities and the marks of the data check over
// a time axis with regional date labels. It draws the reduced points of its series only, about
// two per pixel column of its plot area, made again for each span drawn. The plot area keeps
// fixed margins, so that the panes of one chart line up on a shared time axis.
class TChartPane : public QChart {
  Q_OBJECT

 public:
  // The plot area's margins inside the pane, in pixels.
  static constexpr int PlotLeft = 72;
  static constexpr int PlotRight = 16;
  static constexpr int PlotTop = 30;
  static constexpr int PlotBottom = 26;

  TChartPane(TPaneKind Pane, TWindUnit Unit, const presentation::TRegionalSettings& Settings,
             QGraphicsItem* Parent = nullptr);
  ~TChartPane() override;

  TPaneKind Pane() const { return FPane; }
  // The date labels from now on follow Settings.
  void SetRegionalSettings(const presentation::TRegionalSettings& Settings);
  TWindUnit Unit() const { return FUnit; }

  // The lines' series, one for each of PaneQuantities in order (nullptr for none), and the
  // marks, by time stamp. The series must outlive their use here, until the next SetData.
  void SetData(std::vector<const chart::TChartSeries*> Series, std::vector<TChartMark> Marks);

  // Draws the span [From, To] (a DrawableSpan) over the plot area for a pane of Size pixels:
  // the reduced lines, the marks in view (reduced per pixel column, too, when there are many),
  // the time ticks and a value axis over what is drawn in the span.
  void Draw(double From, double To, QSizeF Size);

  // The plot area for a pane of Size pixels.
  static QRectF PlotAreaOf(QSizeF Size);

  // The drawn point nearest Position (in the pane's coordinates) on the screen, among the lines'
  // points and the marks in view, if one lies within Radius pixels.
  std::optional<TDrawnPoint> PointNear(QPointF Position, double Radius) const;

  // Where a time stamp and value are drawn, in the pane's coordinates.
  QPointF PositionOf(double Time, double Value) const;

  // What the last Draw drew: the lines' points in the span and the marks.
  const std::vector<TDrawnPoint>& DrawnPoints() const { return FDrawn; }
  std::size_t DrawnMarkCount() const { return FDrawnMarks; }
  double From() const { return FFrom; }
  double To() const { return FTo; }
  double ValueMin() const { return FValueMin; }
  double ValueMax() const { return FValueMax; }

 private:
  TPaneKind FPane;
  TWindUnit FUnit;
  presentation::TDateTimeFormat FDateTimeFormat;
  std::vector<chart::TQuantity> FQuantities;
  std::vector<const chart::TChartSeries*> FSeries;
  std::vector<TChartMark> FMarks;
  std::vector<QLineSeries*> FLines;
  QScatterSeries* FMarkSeries;
  QCategoryAxis* FTimeAxis;
  QValueAxis* FValueAxis;
  std::vector<TDrawnPoint> FDrawn;
  std::size_t FDrawnMarks = 0;
  double FFrom = 0.0;
  double FTo = 1.0;
  double FValueMin = 0.0;
  double FValueMax = 1.0;
  QRectF FPlotArea;
};

}  // namespace window
