// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/ChartPane.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "chart/ChartScale.h"
#include "presentation/Windows1252.h"

namespace plot {

namespace {

using chart::TDrawnPoint;
using chart::TQuantity;
using chart::TViewMark;

QString FromLatin(std::string_view Text) {
  return QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size()));
}

// The colours of a pane's lines, in legend order.
const QColor LineColours[] = {QColor(0x20, 0x9f, 0xdf), QColor(0x99, 0xca, 0x53),
                              QColor(0xf6, 0xa6, 0x25), QColor(0x6d, 0x5f, 0xd5),
                              QColor(0xbf, 0x59, 0x3e)};
const QColor MarkColour(0xd0, 0x20, 0x20);
const QColor MarkBorder(0x80, 0x00, 0x00);
constexpr double MarkSize = 8.0;
constexpr int LabelPixels = 11;

QFont PixelFont(int Pixels) {
  QFont Font;
  Font.setPixelSize(Pixels);
  return Font;
}

// The ticks of the time axis over Span for a plot area of Width pixels: labels measured in
// the axis' font, none reaching beyond the pane (the margins left and right of the plot area).
std::vector<chart::TTimeTick> TimeTicksOf(chart::TTimeSpan Span, double Width, const QFont& Font,
                                          const presentation::TRegionalSettings& Settings) {
  const QFontMetricsF Metrics(Font);
  chart::TTimeAxisRoom Room{
      Width, TChartPane::PlotLeft, TChartPane::PlotRight, [&](std::string_view Utf8) {
        double Widest = 0.0;
        const QString Text = QString::fromUtf8(Utf8.data(), static_cast<qsizetype>(Utf8.size()));
        for (const QString& Line : Text.split(QLatin1Char('\n'))) {
          Widest = std::max(Widest, Metrics.horizontalAdvance(Line));
        }
        return Widest;
      }};
  return chart::TimeTicks(Span, Room, Settings);
}

// A value tick's label: up to six significant digits; a tick that misses zero by the rounding
// of its step is zero.
QString ValueLabel(double Value, double Step) {
  if (std::fabs(Value) < std::fabs(Step) * 1e-9) Value = 0.0;
  return QString::asprintf("%.6g", Value);
}

// A graph of marks, drawn whole where it lies on an edge of the plot area: its points all lie
// within the span and the value axis, so only the half of a mark beyond the edge is let out.
class TMarkGraph : public QCPGraph {
 public:
  using QCPGraph::QCPGraph;

 protected:
  QRect clipRect() const override { return mParentPlot->viewport(); }
};

}  // namespace

TChartPane::TChartPane(chart::TPaneKind Pane, chart::TWindUnit Unit,
                       const presentation::TRegionalSettings& Settings, QWidget* Parent)
    : QCustomPlot(Parent), FPane(Pane), FUnit(Unit), FSettings(Settings), FView{{0.0, 1.0},   {},
                                                                                {},           {},
                                                                                NAN,          NAN,
                                                                                {0.0, 1.0, 2}} {
  setObjectName(QStringLiteral("ChartPane") + FromLatin(chart::PaneName(Pane)));
  setBackground(QBrush(Qt::white));
  // Lines without antialiasing: a redraw of many panes stays within a frame.
  setNotAntialiasedElements(QCP::aePlottables | QCP::aeGrid | QCP::aeAxes);
  setAntialiasedElements(QCP::aeScatters | QCP::aeItems | QCP::aeLegend);
  setPlottingHint(QCP::phCacheLabels, true);

  QCPAxisRect* Area = axisRect();
  Area->setAutoMargins(QCP::msNone);
  Area->setMargins(QMargins(PlotLeft, PlotTop, PlotRight, PlotBottom));
  FTimeTicker = QSharedPointer<QCPAxisTickerText>::create();
  FValueTicker = QSharedPointer<QCPAxisTickerText>::create();
  FTimeTicker->setSubTickCount(0);
  FValueTicker->setSubTickCount(0);
  xAxis->setTicker(FTimeTicker);
  yAxis->setTicker(FValueTicker);
  for (QCPAxis* Axis : {xAxis, yAxis}) {
    Axis->setTickLabelFont(PixelFont(LabelPixels));
    Axis->setSubTicks(false);
  }
  xAxis->setRange(0.0, 1.0);
  yAxis->setRange(0.0, 1.0);

  // The legend sits in the margin above the plot area, its entries in a row.
  legend->setVisible(true);
  legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
  legend->setFont(PixelFont(LabelPixels));
  legend->setBorderPen(Qt::NoPen);
  legend->setBrush(Qt::NoBrush);
  legend->setMargins(QMargins(0, 0, 0, 0));
  legend->setIconSize(16, 8);
  legend->setIconTextPadding(4);
  legend->setRowSpacing(0);
  Area->insetLayout()->setInsetPlacement(0, QCPLayoutInset::ipFree);

  // The marks on a layer of their own over the lines.
  addLayer(QStringLiteral("marks"), layer(QStringLiteral("main")), QCustomPlot::limAbove);
  FMarks = new TMarkGraph(xAxis, yAxis);
  FMarks->setName(QStringLiteral("findings of the check"));
  FMarks->setLineStyle(QCPGraph::lsNone);
  FMarks->setScatterStyle(
      QCPScatterStyle(QCPScatterStyle::ssCircle, QPen(MarkBorder), QBrush(MarkColour), MarkSize));
  FMarksBelow = new TMarkGraph(xAxis, yAxis);
  FMarksBelow->setLineStyle(QCPGraph::lsNone);
  FMarksBelow->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssTriangleInverted,
                                               QPen(MarkBorder), QBrush(MarkColour), MarkSize));
  FMarksAbove = new TMarkGraph(xAxis, yAxis);
  FMarksAbove->setLineStyle(QCPGraph::lsNone);
  FMarksAbove->setScatterStyle(
      QCPScatterStyle(QCPScatterStyle::ssTriangle, QPen(MarkBorder), QBrush(MarkColour), MarkSize));
  // A mark on an edge shows whole.
  for (QCPGraph* Marks : {FMarks, FMarksBelow, FMarksAbove}) {
    Marks->setLayer(QStringLiteral("marks"));
  }
  MakeLines();
}

TChartPane::~TChartPane() = default;

void TChartPane::MakeLines() {
  for (QCPGraph* Line : FLines) removeGraph(Line);
  for (QCPItemText* Text : FPointTexts) removeItem(Text);
  FLines.clear();
  FPointTexts.clear();
  FQuantities = chart::PaneQuantities(FPane, FUnit);
  for (std::size_t Index = 0; Index < FQuantities.size(); ++Index) {
    const TQuantity Quantity = FQuantities[Index];
    // "outdoor temperature (°C)"; "wind speed in km/h" says its unit already.
    const QString Name = FromLatin(chart::QuantityName(Quantity));
    const QString UnitText =
        QString::fromStdString(presentation::Utf8FromWindows1252(chart::QuantityUnit(Quantity)));
    QCPGraph* Line = addGraph();
    Line->setName(Name.endsWith(UnitText) ? Name : QStringLiteral("%1 (%2)").arg(Name, UnitText));
    Line->setPen(QPen(LineColours[Index % std::size(LineColours)], 1.0));
    Line->setAdaptiveSampling(false);
    FLines.push_back(Line);
    auto* Text = new QCPItemText(this);
    Text->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Text->setFont(PixelFont(LabelPixels));
    Text->setPadding(QMargins(6, 0, 0, 0));
    Text->setClipToAxisRect(false);
    Text->setVisible(false);
    FPointTexts.push_back(Text);
  }
  SetData(nullptr);
}

void TChartPane::SetUnit(chart::TWindUnit Unit) {
  if (Unit == FUnit) return;
  FUnit = Unit;
  MakeLines();
}

void TChartPane::SetRegionalSettings(const presentation::TRegionalSettings& Settings) {
  FSettings = Settings;
}

void TChartPane::SetData(const chart::TChartPlan::TPane* Planned) {
  FPlanned = Planned;
  std::vector<bool> Drawn;
  if (Planned) {
    for (const chart::TChartSeries* Series : Planned->Series) Drawn.push_back(Series != nullptr);
  }
  SetLegend(Drawn, Planned && !Planned->Marks.empty());
}

void TChartPane::SetLegend(const std::vector<bool>& Drawn, bool Marks) {
  legend->clearItems();
  for (std::size_t Line = 0; Line < FLines.size(); ++Line) {
    if (Line < Drawn.size() && Drawn[Line]) FLines[Line]->addToLegend();
  }
  if (Marks) FMarks->addToLegend();
  // Rows of the font's height, so that two fit in the margin above the plot area.
  for (int Index = 0; Index < legend->itemCount(); ++Index) {
    legend->item(Index)->setMargins(QMargins(4, 0, 4, 0));
  }
}

QRectF TChartPane::PlotAreaOf(QSize Size) {
  return QRectF(PlotLeft, PlotTop, std::max(1, Size.width() - PlotLeft - PlotRight),
                std::max(1, Size.height() - PlotTop - PlotBottom));
}

void TChartPane::Draw(double From, double To, QSize Size) {
  const chart::TTimeSpan Span = chart::DrawableSpan(From, To);
  FPlotArea = PlotAreaOf(Size);
  const int Columns = static_cast<int>(FPlotArea.width());
  const int Rows = static_cast<int>(FPlotArea.height());
  if (FPlanned) {
    DrawView(chart::ViewPane(*FPlanned, Span, Columns, Rows, FOptions), Size);
  } else {
    DrawView(chart::TPaneView{Span, {}, {}, {}, NAN, NAN, {0.0, 1.0, 2}}, Size);
  }
}

void TChartPane::DrawView(chart::TPaneView View, QSize Size) {
  FPlotArea = PlotAreaOf(Size);
  FView = std::move(View);
  const chart::TTimeSpan Span = FView.Span;

  FDrawn = FView.Drawn;
  for (const TViewMark& Mark : FView.Marks) {
    FDrawn.push_back({Mark.Time, Mark.Value, Mark.RecordNumber, Mark.Field});
  }

  // The lines; one with a single point in view is that point, its value beside it.
  std::vector<int> InView(FLines.size(), 0);
  for (std::size_t Line = 0; Line < FLines.size(); ++Line) {
    const std::vector<chart::TChartPoint>* Points =
        Line < FView.Lines.size() ? &FView.Lines[Line] : nullptr;
    FKeys.clear();
    FValues.clear();
    const chart::TChartPoint* Single = nullptr;
    if (Points) {
      FKeys.reserve(static_cast<qsizetype>(Points->size()));
      FValues.reserve(static_cast<qsizetype>(Points->size()));
      for (const chart::TChartPoint& Point : *Points) {
        FKeys.push_back(Point.Time);
        FValues.push_back(Point.Value);
        if (Point.Time >= Span.From && Point.Time <= Span.To) {
          ++InView[Line];
          Single = &Point;
        }
      }
    }
    FLines[Line]->setData(FKeys, FValues, true);
    QCPItemText& Text = *FPointTexts[Line];
    if (InView[Line] == 1) {
      FLines[Line]->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 6.0));
      Text.position->setCoords(Single->Time, Single->Value);
      Text.setText(QString::asprintf("%.6g", Single->Value));
      Text.setColor(LineColours[Line % std::size(LineColours)].darker(150));
      Text.setVisible(true);
    } else {
      FLines[Line]->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
      Text.setVisible(false);
    }
  }

  // The marks: at their value, or on the edge they lie beyond.
  QVector<double> Keys[3];
  QVector<double> Values[3];
  for (const TViewMark& Mark : FView.Marks) {
    const int Kind = !Mark.AtEdge ? 0 : Mark.Value <= FView.Ticks.Low ? 1 : 2;
    Keys[Kind].push_back(Mark.Time);
    Values[Kind].push_back(Mark.Value);
  }
  FMarks->setData(Keys[0], Values[0]);
  FMarksBelow->setData(Keys[1], Values[1]);
  FMarksAbove->setData(Keys[2], Values[2]);

  // The axes.
  xAxis->setRange(Span.From, Span.To);
  FTimeTicker->clear();
  for (const chart::TTimeTick& Tick :
       TimeTicksOf(Span, FPlotArea.width(), xAxis->tickLabelFont(), FSettings)) {
    FTimeTicker->addTick(Tick.Time, QString::fromStdString(Tick.Label));
  }
  const chart::TValueTicks& Ticks = FView.Ticks;
  yAxis->setRange(Ticks.Low, Ticks.High);
  FValueTicker->clear();
  const int Count = std::max(2, Ticks.Count);
  const double Step = (Ticks.High - Ticks.Low) / (Count - 1);
  for (int Index = 0; Index < Count; ++Index) {
    const double Value = Index + 1 == Count ? Ticks.High : Ticks.Low + Step * Index;
    FValueTicker->addTick(Value, ValueLabel(Value, Step));
  }

  LayOutLegend();
  replot(QCustomPlot::rpQueuedReplot);
}

void TChartPane::LayOutLegend() {
  // In the margin above the plot area, its entries packed in a row from the plot area's left
  // edge, or in two rows when one is too long for it. Placed in fractions of the plot area.
  // A new wrap takes effect when the entries are placed again.
  legend->setWrap(0);
  legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
  const double Width = FPlotArea.width();
  const double Height = FPlotArea.height();
  // The entries' widths as they are drawn in the legend's font: margins, icon, padding and
  // name. A row too long in the labels' font is tried in a smaller one.
  std::vector<double> Entries;
  const auto Measure = [&](int Pixels) {
    legend->setFont(PixelFont(Pixels));
    const QFontMetricsF Metrics(legend->font());
    Entries.clear();
    for (int Index = 0; Index < legend->itemCount(); ++Index) {
      auto* Item = qobject_cast<QCPPlottableLegendItem*>(legend->item(Index));
      if (!Item) continue;
      const QMargins Margins = Item->margins();
      Entries.push_back(Margins.left() + Margins.right() + legend->iconSize().width() +
                        legend->iconTextPadding() +
                        Metrics.horizontalAdvance(Item->plottable()->name()));
    }
  };
  const auto RowWidth = [&](std::size_t First, std::size_t Last) {
    double Sum = 0.0;
    for (std::size_t Index = First; Index < Last; ++Index) Sum += Entries[Index];
    return Sum + legend->columnSpacing() * static_cast<double>(Last - First);
  };
  Measure(LabelPixels);
  if (RowWidth(0, Entries.size()) > Width) Measure(LabelPixels - 2);
  double Need = RowWidth(0, Entries.size());
  int Rows = 1;
  if (Need > Width && Entries.size() > 1) {
    const std::size_t Columns = (Entries.size() + 1) / 2;
    legend->setWrap(static_cast<int>(Columns));
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
    Need = 0.0;
    // Column by column, the wider entry of its two rows.
    for (std::size_t Column = 0; Column < Columns; ++Column) {
      double Widest = Entries[Column];
      if (Column + Columns < Entries.size()) Widest = std::max(Widest, Entries[Column + Columns]);
      Need += Widest + legend->columnSpacing();
    }
    Rows = 2;
  }
  const double Top = Rows == 1 ? PlotTop - 4 : PlotTop;
  const double Tall = Rows == 1 ? PlotTop - 8 : PlotTop - 4;
  axisRect()->insetLayout()->setInsetRect(
      0, QRectF(0.0, -Top / Height, std::min(Need, Width) / Width, Tall / Height));
}

QPointF TChartPane::PositionOf(double Time, double Value) const {
  const double X = FPlotArea.left() + (Time - From()) / (To() - From()) * FPlotArea.width();
  // The plot area's bottom row of pixels is its last, as QCustomPlot counts it.
  const double Y = FPlotArea.top() + FPlotArea.height() - 1 -
                   (Value - ValueMin()) / (ValueMax() - ValueMin()) * FPlotArea.height();
  return QPointF(X, Y);
}

namespace {

// Of Points (each with a Time and a Value), the one drawn nearest Position within Radius pixels
// of Pane, the last of equals; none when no point is that near.
template <typename TPoint>
std::optional<TPoint> NearestDrawn(const TChartPane& Pane, const std::vector<TPoint>& Points,
                                   QPointF Position, double Radius) {
  std::optional<TPoint> Nearest;
  double Best = Radius * Radius;
  for (const TPoint& Point : Points) {
    const QPointF Where = Pane.PositionOf(Point.Time, Point.Value);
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

}  // namespace

std::optional<TDrawnPoint> TChartPane::PointNear(QPointF Position, double Radius) const {
  return NearestDrawn(*this, FDrawn, Position, Radius);
}

std::optional<TViewMark> TChartPane::MarkNear(QPointF Position, double Radius) const {
  return NearestDrawn(*this, FView.Marks, Position, Radius);
}

QString TChartPane::MarkText(const TViewMark& Mark) const {
  QString Field;
  for (const TQuantity Quantity : FQuantities) {
    if (chart::PresentedValueOf(Quantity) == Mark.Field) {
      Field = FromLatin(chart::QuantityName(Quantity));
      break;
    }
  }
  if (Field.isEmpty()) {
    Field = Mark.Field == presentation::PresentedDateTime        ? QStringLiteral("time stamp")
            : Mark.Field == presentation::PresentedWindDirection ? QStringLiteral("wind direction")
                                                                 : QStringLiteral("value");
  }
  const QString Value = std::isnan(Mark.TrueValue) ? QStringLiteral("no value")
                                                   : QString::asprintf("%.6g", Mark.TrueValue);
  return QStringLiteral("Record %1, %2: %3").arg(Mark.RecordNumber).arg(Field, Value);
}

QStringList TChartPane::TimeLabels() const {
  QStringList Labels;
  for (const QString& Label : FTimeTicker->ticks()) Labels.push_back(Label);
  return Labels;
}

QStringList TChartPane::LegendNames() const {
  QStringList Names;
  for (int Index = 0; Index < legend->itemCount(); ++Index) {
    if (auto* Item = qobject_cast<QCPPlottableLegendItem*>(legend->item(Index))) {
      Names.push_back(Item->plottable()->name());
    }
  }
  return Names;
}

QStringList TChartPane::PointTexts() const {
  QStringList Texts;
  for (const QCPItemText* Text : FPointTexts) {
    if (Text->visible()) Texts.push_back(Text->text());
  }
  return Texts;
}

}  // namespace plot
