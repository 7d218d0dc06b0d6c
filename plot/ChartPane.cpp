#include "plot/ChartPane.h"

#include <QBrush>
#include <QCategoryAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QList>
#include <QPen>
#include <QScatterSeries>
#include <QString>
#include <QStringList>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "chart/ChartScale.h"
#include "presentation/Windows1252.h"

namespace plot {

namespace {

using chart::TChartMark;
using chart::TDrawnPoint;
using chart::TQuantity;
using presentation::TPresentedValue;

QString FromLatin(std::string_view Text) {
  return QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size()));
}

}  // namespace

TChartPane::TChartPane(chart::TPaneKind Pane, chart::TWindUnit Unit,
                       const presentation::TRegionalSettings& Settings, QGraphicsItem* Parent)
    : QChart(Parent),
      FPane(Pane),
      FUnit(Unit),
      FDateTimeFormat(Settings),
      FQuantities(chart::PaneQuantities(Pane, Unit)) {
  setObjectName(QStringLiteral("ChartPane") + FromLatin(chart::PaneName(Pane)));
  setMargins(QMargins(0, 0, 0, 0));
  setBackgroundRoundness(0);
  legend()->setAlignment(Qt::AlignTop);
  legend()->setContentsMargins(0, 0, 0, 0);

  FTimeAxis = new QCategoryAxis(this);
  FTimeAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  FValueAxis = new QValueAxis(this);
  FValueAxis->setLabelFormat(QStringLiteral("%.6g"));
  FValueAxis->setTickCount(5);
  addAxis(FTimeAxis, Qt::AlignBottom);
  addAxis(FValueAxis, Qt::AlignLeft);

  for (const TQuantity Quantity : FQuantities) {
    auto* Line = new QLineSeries(this);
    // "outdoor temperature (°C)"; "wind speed in km/h" says its unit already.
    const QString Name = FromLatin(chart::QuantityName(Quantity));
    const QString UnitText =
        QString::fromStdString(presentation::Utf8FromWindows1252(chart::QuantityUnit(Quantity)));
    Line->setName(Name.endsWith(UnitText) ? Name : QStringLiteral("%1 (%2)").arg(Name, UnitText));
    addSeries(Line);
    Line->attachAxis(FTimeAxis);
    Line->attachAxis(FValueAxis);
    FLines.push_back(Line);
  }
  FMarkSeries = new QScatterSeries(this);
  FMarkSeries->setName(QStringLiteral("findings of the check"));
  FMarkSeries->setMarkerShape(QScatterSeries::MarkerShapeCircle);
  FMarkSeries->setMarkerSize(8.0);
  FMarkSeries->setColor(QColor(0xd0, 0x20, 0x20));
  FMarkSeries->setBorderColor(QColor(0x80, 0x00, 0x00));
  addSeries(FMarkSeries);
  FMarkSeries->attachAxis(FTimeAxis);
  FMarkSeries->attachAxis(FValueAxis);
  FSeries.assign(FQuantities.size(), nullptr);
}

TChartPane::~TChartPane() = default;

void TChartPane::SetRegionalSettings(const presentation::TRegionalSettings& Settings) {
  FDateTimeFormat = presentation::TDateTimeFormat(Settings);
}

void TChartPane::SetData(std::vector<const chart::TChartSeries*> Series,
                         std::vector<TChartMark> Marks) {
  Series.resize(FQuantities.size(), nullptr);
  FSeries = std::move(Series);
  FMarks = std::move(Marks);
}

void TChartPane::SetData(const chart::TChartPlan::TPane* Planned) {
  if (!Planned) {
    SetData({}, {});
    return;
  }
  SetData(Planned->Series, Planned->Marks);
}

QRectF TChartPane::PlotAreaOf(QSizeF Size) {
  return QRectF(PlotLeft, PlotTop, std::max(1.0, Size.width() - PlotLeft - PlotRight),
                std::max(1.0, Size.height() - PlotTop - PlotBottom));
}

void TChartPane::Draw(double From, double To, QSizeF Size) {
  const chart::TTimeSpan Span = chart::DrawableSpan(From, To);
  FFrom = Span.From;
  FTo = Span.To;
  FPlotArea = PlotAreaOf(Size);
  const int Columns = std::max(1, static_cast<int>(FPlotArea.width()));
  const double Width = FTo - FFrom;
  // The line runs a little beyond the edges, where the plot area cuts it.
  const double LeftEdge = FFrom - Width * 0.01;
  const double RightEdge = FTo + Width * 0.01;

  FDrawn.clear();
  double Min = std::numeric_limits<double>::infinity();
  double Max = -Min;
  std::vector<QList<QPointF>> Lines(FLines.size());
  for (std::size_t Line = 0; Line < FLines.size(); ++Line) {
    if (!FSeries[Line]) continue;
    const std::vector<chart::TChartPoint> Points = FSeries[Line]->Reduce(FFrom, FTo, Columns);
    const TPresentedValue Field = chart::PresentedValueOf(FQuantities[Line]);
    QList<QPointF>& Drawn = Lines[Line];
    Drawn.reserve(static_cast<qsizetype>(Points.size()));
    for (std::size_t Index = 0; Index < Points.size(); ++Index) {
      const chart::TChartPoint& Point = Points[Index];
      double Time = Point.Time;
      double Value = Point.Value;
      // A point beyond an edge becomes the line's crossing of it.
      const chart::TChartPoint* Inner = nullptr;
      if (Time < FFrom && Index + 1 < Points.size()) Inner = &Points[Index + 1];
      if (Time > FTo && Index > 0) Inner = &Points[Index - 1];
      if (Time < FFrom || Time > FTo) {
        if (!Inner || Inner->Time < FFrom || Inner->Time > FTo) continue;
        const double Edge = Time < FFrom ? LeftEdge : RightEdge;
        const double Fraction = (Edge - Inner->Time) / (Time - Inner->Time);
        Value = Inner->Value + (Value - Inner->Value) * Fraction;
        Time = Edge;
        if (!std::isfinite(Value)) continue;
      } else {
        FDrawn.push_back({Time, Value, Point.RecordNumber, Field});
      }
      Min = std::min(Min, Value);
      Max = std::max(Max, Value);
      Drawn.push_back(QPointF(Time, Value));
    }
  }

  // The marks in view; many of them are reduced to the least and greatest of each column.
  const std::vector<const TChartMark*> InView = chart::MarksInView(FMarks, FFrom, FTo, Columns);
  for (const TChartMark* Mark : InView) {
    if (std::isnan(Mark->Value)) continue;
    Min = std::min(Min, Mark->Value);
    Max = std::max(Max, Mark->Value);
  }

  const auto [Low, High] = chart::DrawableValues(Min, Max);
  // Round values at the ticks, at least 22 pixels apart.
  const chart::TValueTicks Ticks =
      chart::ValueTicks(Low, High, std::max(2, static_cast<int>(FPlotArea.height() / 22.0)));
  FValueMin = Ticks.Low;
  FValueMax = Ticks.High;
  // Each change of an axis makes the lines' geometry again: the lines go first, so that it is
  // made once, for the new points.
  for (QLineSeries* Line : FLines) Line->clear();
  FMarkSeries->clear();
  FValueAxis->setRange(FValueMin, FValueMax);
  FValueAxis->setTickCount(Ticks.Count);

  QList<QPointF> MarkPoints;
  MarkPoints.reserve(static_cast<qsizetype>(InView.size()));
  for (const TChartMark* Mark : InView) {
    const double Value = std::isnan(Mark->Value) ? FValueMin : Mark->Value;
    MarkPoints.push_back(QPointF(Mark->Time, Value));
    FDrawn.push_back({Mark->Time, Value, Mark->RecordNumber, Mark->Field});
  }
  FDrawnMarks = InView.size();

  // The time axis and its ticks.
  const QStringList Old = FTimeAxis->categoriesLabels();
  for (const QString& Label : Old) FTimeAxis->remove(Label);
  FTimeAxis->setRange(FFrom, FTo);
  FTimeAxis->setStartValue(FFrom);
  const int MaxTicks = std::max(2, Columns / 150);
  QStringList Labels;
  for (const chart::TTimeTick& Tick : chart::TimeTicks(FFrom, FTo, MaxTicks, FDateTimeFormat)) {
    QString Label = QString::fromStdString(Tick.Label);
    // Category labels must differ.
    while (Labels.contains(Label)) Label += QLatin1Char(' ');
    Labels.push_back(Label);
    FTimeAxis->append(Label, Tick.Time);
  }

  for (std::size_t Line = 0; Line < FLines.size(); ++Line) FLines[Line]->replace(Lines[Line]);
  FMarkSeries->replace(MarkPoints);
  // The marks' legend entry only when the pane has marks.
  for (QLegendMarker* Marker : legend()->markers(FMarkSeries)) Marker->setVisible(!FMarks.empty());
  setPlotArea(FPlotArea);
}

QPointF TChartPane::PositionOf(double Time, double Value) const {
  const double X = FPlotArea.left() + (Time - FFrom) / (FTo - FFrom) * FPlotArea.width();
  const double Y =
      FPlotArea.bottom() - (Value - FValueMin) / (FValueMax - FValueMin) * FPlotArea.height();
  return QPointF(X, Y);
}

std::optional<TDrawnPoint> TChartPane::PointNear(QPointF Position, double Radius) const {
  std::optional<TDrawnPoint> Nearest;
  double Best = Radius * Radius;
  for (const TDrawnPoint& Point : FDrawn) {
    const QPointF Where = PositionOf(Point.Time, Point.Value);
    const double Dx = Where.x() - Position.x();
    const double Dy = Where.y() - Position.y();
    const double Distance = Dx * Dx + Dy * Dy;
    if (Distance <= Best) {
      Best = Distance;
      Nearest = Point;
    }
  }
  return Nearest;
}

}  // namespace plot
