#pragma once

#include <QChart>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <optional>
#include <vector>

#include "chart/ChartData.h"
#include "chart/ChartPanes.h"
#include "chart/ChartPlan.h"
#include "presentation/DateTimeText.h"
#include "presentation/RegionalSettings.h"

class QCategoryAxis;
class QLineSeries;
class QScatterSeries;
class QValueAxis;

namespace plot {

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

  // A pane without data. Throws std::bad_alloc only.
  TChartPane(chart::TPaneKind Pane, chart::TWindUnit Unit,
             const presentation::TRegionalSettings& Settings, QGraphicsItem* Parent = nullptr);
  ~TChartPane() override;

  chart::TPaneKind Pane() const { return FPane; }
  // The date labels from now on follow Settings. Throws std::bad_alloc only.
  void SetRegionalSettings(const presentation::TRegionalSettings& Settings);
  chart::TWindUnit Unit() const { return FUnit; }

  // The lines' series, one for each of PaneQuantities in order (nullptr for none), and the
  // marks, by time stamp. The series must outlive their use here, until the next SetData.
  // Throws std::bad_alloc only, the pane then without data.
  void SetData(std::vector<const chart::TChartSeries*> Series,
               std::vector<chart::TChartMark> Marks);
  // SetData of a pane of a plan (of this pane's kind and unit), which must outlive its use here;
  // no data for nullptr.
  void SetData(const chart::TChartPlan::TPane* Planned);

  // Draws the span [From, To] (a DrawableSpan) over the plot area for a pane of Size pixels:
  // the reduced lines, the marks in view (reduced per pixel column, too, when there are many),
  // the time ticks and a value axis over what is drawn in the span. Throws std::bad_alloc only.
  void Draw(double From, double To, QSizeF Size);

  // The plot area for a pane of Size pixels.
  static QRectF PlotAreaOf(QSizeF Size);

  // The drawn point nearest Position (in the pane's coordinates) on the screen, among the lines'
  // points and the marks in view, if one lies within Radius pixels.
  std::optional<chart::TDrawnPoint> PointNear(QPointF Position, double Radius) const;

  // Where a time stamp and value are drawn, in the pane's coordinates.
  QPointF PositionOf(double Time, double Value) const;

  // What the last Draw drew: the lines' points in the span and the marks.
  const std::vector<chart::TDrawnPoint>& DrawnPoints() const { return FDrawn; }
  std::size_t DrawnMarkCount() const { return FDrawnMarks; }
  double From() const { return FFrom; }
  double To() const { return FTo; }
  double ValueMin() const { return FValueMin; }
  double ValueMax() const { return FValueMax; }

 private:
  chart::TPaneKind FPane;
  chart::TWindUnit FUnit;
  presentation::TDateTimeFormat FDateTimeFormat;
  std::vector<chart::TQuantity> FQuantities;
  std::vector<const chart::TChartSeries*> FSeries;
  std::vector<chart::TChartMark> FMarks;
  std::vector<QLineSeries*> FLines;
  QScatterSeries* FMarkSeries;
  QCategoryAxis* FTimeAxis;
  QValueAxis* FValueAxis;
  std::vector<chart::TDrawnPoint> FDrawn;
  std::size_t FDrawnMarks = 0;
  double FFrom = 0.0;
  double FTo = 1.0;
  double FValueMin = 0.0;
  double FValueMax = 1.0;
  QRectF FPlotArea;
};

}  // namespace plot
