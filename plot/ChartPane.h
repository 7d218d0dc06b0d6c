// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <qcustomplot.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "chart/ChartData.h"
#include "chart/ChartPanes.h"
#include "chart/ChartPlan.h"
#include "chart/ChartView.h"
#include "presentation/RegionalSettings.h"

namespace plot {

// One pane of a chart on QCustomPlot: a line for each of its quantities and the marks of the
// data check over a time axis with regional date labels. It draws what chart::ViewPane gives
// for the span drawn and nothing else: the reduced points (those just beyond the edges
// included, which the plot area clips), the marks (those beyond the scale on its edge, as
// triangles pointing out) and the value axis of the view's ticks. The plot area keeps fixed
// margins, so that the panes of one chart line up on a shared time axis.
class TChartPane : public QCustomPlot {
  Q_OBJECT

 public:
  // The plot area's margins inside the pane, in pixels.
  static constexpr int PlotLeft = 72;
  static constexpr int PlotRight = 16;
  static constexpr int PlotTop = 34;
  static constexpr int PlotBottom = 34;

  // A pane without data. Throws std::bad_alloc only.
  TChartPane(chart::TPaneKind Pane, chart::TWindUnit Unit,
             const presentation::TRegionalSettings& Settings, QWidget* Parent = nullptr);
  ~TChartPane() override;

  chart::TPaneKind Pane() const { return FPane; }
  chart::TWindUnit Unit() const { return FUnit; }
  // The wind pane in another unit: its lines and legend follow, the pane then without data.
  void SetUnit(chart::TWindUnit Unit);
  // The date labels from now on follow Settings. Throws std::bad_alloc only.
  void SetRegionalSettings(const presentation::TRegionalSettings& Settings);
  // How the next Draw sets the value axis.
  void SetOptions(const chart::TViewOptions& Options) { FOptions = Options; }

  // The pane of a plan (of this pane's kind and unit) to draw, which must outlive its use here;
  // no data for nullptr. The legend names the lines the plan draws, and the findings when the
  // pane has marks.
  void SetData(const chart::TChartPlan::TPane* Planned);

  // The legend alone, for a pane drawn with DrawView: the lines Drawn (one for each of the
  // pane's quantities) and the findings when Marks.
  void SetLegend(const std::vector<bool>& Drawn, bool Marks);

  // Draws the span [From, To] (made a DrawableSpan) for a pane of Size pixels: the view of the
  // planned pane over it, the time ticks and the value axis of the view, and asks for a
  // repaint on the next turn of the event loop. Throws std::bad_alloc only.
  void Draw(double From, double To, QSize Size);

  // Draws View, made for a pane of Size pixels (its plot area's columns and rows, PlotAreaOf),
  // as Draw draws the view it makes. Throws std::bad_alloc only.
  void DrawView(chart::TPaneView View, QSize Size);

  // The plot area for a pane of Size pixels.
  static QRectF PlotAreaOf(QSize Size);
  QRectF PlotArea() const { return FPlotArea; }

  // The drawn point nearest Position (in the pane's coordinates) on the screen, among the lines'
  // points and the marks in view, if one lies within Radius pixels.
  std::optional<chart::TDrawnPoint> PointNear(QPointF Position, double Radius) const;
  // The mark in view nearest Position within Radius pixels, if any.
  std::optional<chart::TViewMark> MarkNear(QPointF Position, double Radius) const;
  // The tooltip of a mark: its record, the field and the finding's true value.
  QString MarkText(const chart::TViewMark& Mark) const;

  // Where a time stamp and value are drawn, in the pane's coordinates.
  QPointF PositionOf(double Time, double Value) const;

  // What the last Draw drew: the lines' points in the span, then the marks.
  const std::vector<chart::TDrawnPoint>& DrawnPoints() const { return FDrawn; }
  std::size_t DrawnMarkCount() const { return FView.Marks.size(); }
  const chart::TPaneView& View() const { return FView; }
  double From() const { return FView.Span.From; }
  double To() const { return FView.Span.To; }
  double ValueMin() const { return FView.Ticks.Low; }
  double ValueMax() const { return FView.Ticks.High; }
  // The labels of the time axis and of the legend as last drawn.
  QStringList TimeLabels() const;
  QStringList LegendNames() const;
  // The texts beside lines drawn as a single point.
  QStringList PointTexts() const;

 private:
  void MakeLines();
  void LayOutLegend();

  chart::TPaneKind FPane;
  chart::TWindUnit FUnit;
  presentation::TRegionalSettings FSettings;
  chart::TViewOptions FOptions;
  std::vector<chart::TQuantity> FQuantities;
  const chart::TChartPlan::TPane* FPlanned = nullptr;
  std::vector<QCPGraph*> FLines;
  std::vector<QCPItemText*> FPointTexts;
  QCPGraph* FMarks = nullptr;
  QCPGraph* FMarksBelow = nullptr;
  QCPGraph* FMarksAbove = nullptr;
  QSharedPointer<QCPAxisTickerText> FTimeTicker;
  QSharedPointer<QCPAxisTickerText> FValueTicker;
  chart::TPaneView FView;
  std::vector<chart::TDrawnPoint> FDrawn;
  QRectF FPlotArea;
  // Reused for each Draw, so that a redraw allocates nothing per point.
  QVector<double> FKeys;
  QVector<double> FValues;
};

}  // namespace plot
