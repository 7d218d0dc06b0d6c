/*
 * Turns record series and data-check findings into one chart pane: what to draw, where the axes
 * run and which record lies under a position. MarksOf makes the marks, and SetData stores them
 * with borrowed series; nothing changes on the screen until Draw. Draw widens the span with
 * DrawableSpan, reduces the lines to the pixel columns, derives the value axis from what remains
 * through DrawableValues and ValueTicks, and hands all of it to Qt. It also records span, value
 * range, plot area and drawn points, which PositionOf and PointNear read, so those two describe
 * the last Draw.
 */
#include "window/ChartPanes.h"

#include <QBrush>
#include <QCategoryAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QList>
#include <QPen>
#include <QScatterSeries>
#include <QStringList>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "calendar/Clock.h"
#include "presentation/Windows1252.h"
#include "weather/MathErrors.h"

namespace window {

namespace {

using chart::TQuantity;
using presentation::TPresentedValue;

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();
// Time stamps count in days, so a second is 1/86400, about 0.0000116.
constexpr double Second = 1.0 / calendar::SecondsPerDay;
// Beyond this the time axis has nothing to show a user; spans stay finite within it.
constexpr double FarthestTime = 1e300;

// The length is passed along because a string_view need not end in a zero byte.
QString FromLatin(std::string_view Text) {
  return QString::fromLatin1(Text.data(), static_cast<qsizetype>(Text.size()));
}

// The pane whose lines draw a record value, if any.
std::optional<TPaneKind> PaneOfField(TPresentedValue Field) {
  switch (Field) {
    case presentation::PresentedTempOutdoor:
    case presentation::PresentedTempIndoor:
    case presentation::PresentedDewPoint:
    case presentation::PresentedWindChill:
      return TPaneKind::Temperatures;
    case presentation::PresentedHumidityOutdoor:
    case presentation::PresentedHumidityIndoor:
      return TPaneKind::Humidities;
    case presentation::PresentedPressureAbs:
    case presentation::PresentedPressureRel:
      return TPaneKind::Pressures;
    case presentation::PresentedWindSpeed:
    case presentation::PresentedGust:
    // The wind direction has no line of its own (see PaneQuantities), but it belongs here so that
    // MarksOf can show its findings at the edge of the wind pane.
    case presentation::PresentedWindDirection:
      return TPaneKind::Wind;
    case presentation::PresentedRainTotal:
    case presentation::PresentedRainRelative:
      return TPaneKind::Rain;
    default:
      return std::nullopt;
  }
}

// The value range of a pane: what is drawn with a little room, never empty.
std::pair<double, double> DrawableValues(double Min, double Max) {
  // Draw starts with Min at plus and Max at minus infinity, so a pane with nothing in view arrives
  // here with Min above Max and gets 0 to 1.
  if (!(Min <= Max)) return {0.0, 1.0};
  const double Magnitude = std::max(std::fabs(Min), std::fabs(Max));
  double Room = (Max - Min) * 0.02;
  // Two percent of the range is the normal room: 10 to 20 becomes 9.6 to 20.4. A flat line has no
  // range, so the room comes from its magnitude: 1000 alone gives 950 to 1050. A range that
  // overflows takes the same way.
  if (!(Room > Magnitude * 1e-9) || !std::isfinite(Room)) {
    Room = std::isfinite(Room) && Room > 0.0 ? Room : std::max(Magnitude * 0.05, 0.5);
  }
  // The room never crosses zero: a rain of 0 stays on the edge.
  double Low = Min - Room;
  double High = Max + Room;
  if (Min >= 0.0 && Low < 0.0) Low = 0.0;
  if (Max <= 0.0 && High > 0.0) High = 0.0;
  // Values that are all 0 end here, since the zero rule has pulled both ends back to 0; the result
  // is 0 to 1. Ends that overflowed are limited to half the largest double.
  if (!std::isfinite(Low) || !std::isfinite(High) || !(Low < High)) {
    return {std::max(Min, -std::numeric_limits<double>::max() / 2),
            std::min(Max, std::numeric_limits<double>::max() / 2) + 1.0};
  }
  return {Low, High};
}

}  // namespace

TValueTicks ValueTicks(double Low, double High, int MaxIntervals) {
  if (!(Low < High) || !std::isfinite(High - Low) || MaxIntervals < 1) return {Low, High, 2};
  const double Least = (High - Low) / MaxIntervals;
  const double Power = std::pow(10.0, std::floor(std::log10(Least)));
  // Factors above 10 are needed because rounding both ends outwards can add intervals, which rules
  // out a step that is itself long enough.
  for (const double Factor : {1.0, 2.0, 2.5, 5.0, 10.0, 20.0, 25.0, 50.0, 100.0}) {
    const double Step = Power * Factor;
    if (!(Step >= Least) || !std::isfinite(Step)) continue;
    const double First = std::floor(Low / Step) * Step;
    const double Last = std::ceil(High / Step) * Step;
    const double Intervals = std::round((Last - First) / Step);
    // The count is checked after the rounding outwards, as only then is it known how many steps
    // the axis really has.
    if (Intervals > MaxIntervals || !std::isfinite(First) || !std::isfinite(Last)) continue;
    if (!(First < Last)) break;
    return {First, Last, static_cast<int>(Intervals) + 1};
  }
  return {Low, High, 2};
}

QString PaneName(TPaneKind Pane) {
  switch (Pane) {
    case TPaneKind::Temperatures:
      return QStringLiteral("Temperatures");
    case TPaneKind::Humidities:
      return QStringLiteral("Humidities");
    case TPaneKind::Pressures:
      return QStringLiteral("Pressures");
    case TPaneKind::Wind:
      return QStringLiteral("Wind");
    case TPaneKind::Rain:
      return QStringLiteral("Rain");
  }
  return {};
}

// The order returned here is the index shared by FQuantities, FLines and FSeries, and so the order
// in which SetData expects its series. The wind unit selects other quantities instead of scaling
// the values at drawing time.
std::vector<TQuantity> PaneQuantities(TPaneKind Pane, TWindUnit Unit) {
  switch (Pane) {
    case TPaneKind::Temperatures:
      return {TQuantity::TempOutdoor, TQuantity::TempIndoor, TQuantity::DewPoint,
              TQuantity::WindChill};
    case TPaneKind::Humidities:
      return {TQuantity::HumidityOutdoor, TQuantity::HumidityIndoor};
    case TPaneKind::Pressures:
      return {TQuantity::PressureAbs, TQuantity::PressureRel};
    case TPaneKind::Wind:
      if (Unit == TWindUnit::Kmh) return {TQuantity::WindSpeedKmh, TQuantity::WindGustKmh};
      return {TQuantity::WindSpeed, TQuantity::WindGust};
    case TPaneKind::Rain:
      return {TQuantity::RainTotal, TQuantity::RainRelative};
  }
  return {};
}

// Builds the note in up to three sentences: the count with its records, the records without a
// usable time stamp, and the values left out per line. A range with First 5 and Count 3 begins "3
// records from record 5 to 7." Each pointer in Series is followed without a test, so the lines
// that are not drawn must be left out of it, not passed as nullptr.
QString ChartNote(const history::TEffectiveRange& Range,
                  std::span<const chart::TChartSeries* const> Series, const QString& Which) {
  if (Range.Count == 0) return QStringLiteral("No records to draw.");
  const auto Counted = [](std::size_t Count, const char* One, const char* Many) {
    return QStringLiteral("%1 %2").arg(Count).arg(QLatin1String(Count == 1 ? One : Many));
  };
  std::size_t TimeLeftOut = 0;
  QStringList ValuesLeftOut;
  for (const chart::TChartSeries* Line : Series) {
    // Assigned, not added up: the same records are missing from every line, and a sum would count
    // them once per line.
    TimeLeftOut = Line->TimeLeftOut();
    // LeftOut includes the records without a time stamp; they are taken off here because they get
    // a sentence of their own.
    const std::size_t Values = Line->LeftOut() - Line->TimeLeftOut();
    if (Values == 0) continue;
    ValuesLeftOut.push_back(
        QStringLiteral("%1 %2").arg(FromLatin(chart::QuantityName(Line->Quantity()))).arg(Values));
  }
  QString Note = Counted(static_cast<std::size_t>(Range.Count), "record", "records") +
                 (Which.isEmpty() ? QStringLiteral(" from record %1 to %2.")
                                        .arg(Range.First)
                                        .arg(Range.First + Range.Count - 1)
                                  : QStringLiteral(" %1.").arg(Which));
  if (TimeLeftOut > 0) {
    Note += QStringLiteral(" %1 left out: time stamp not finite.")
                .arg(Counted(TimeLeftOut, "record", "records"));
  }
  if (!ValuesLeftOut.empty()) {
    Note += QStringLiteral(" Values left out, not finite or not to be made: %1.")
                .arg(ValuesLeftOut.join(QStringLiteral(", ")));
  }
  return Note;
}

TPresentedValue PresentedValueOf(TQuantity Quantity) {
  switch (Quantity) {
    case TQuantity::TempOutdoor:
      return presentation::PresentedTempOutdoor;
    case TQuantity::TempIndoor:
      return presentation::PresentedTempIndoor;
    case TQuantity::DewPoint:
      return presentation::PresentedDewPoint;
    case TQuantity::WindChill:
      return presentation::PresentedWindChill;
    case TQuantity::HumidityOutdoor:
      return presentation::PresentedHumidityOutdoor;
    case TQuantity::HumidityIndoor:
      return presentation::PresentedHumidityIndoor;
    case TQuantity::PressureAbs:
      return presentation::PresentedPressureAbs;
    case TQuantity::PressureRel:
      return presentation::PresentedPressureRel;
    // Both units lead to the same record value, so a drawn point names the same grid column
    // whichever unit the pane shows.
    case TQuantity::WindSpeed:
    case TQuantity::WindSpeedKmh:
      return presentation::PresentedWindSpeed;
    case TQuantity::WindGust:
    case TQuantity::WindGustKmh:
      return presentation::PresentedGust;
    case TQuantity::RainTotal:
      return presentation::PresentedRainTotal;
    case TQuantity::RainRelative:
      return presentation::PresentedRainRelative;
  }
  return presentation::PresentedDateTime;
}

// Filters the findings down to those the pane can place, converts their values to its unit and
// sorts them by time. Draw finds the marks in view by binary search and relies on that order.
std::vector<TChartMark> MarksOf(const history::TRecordStore& Store,
                                std::span<const datacheck::TFinding> Findings, TPaneKind Pane,
                                TWindUnit Unit) {
  std::vector<TChartMark> Marks;
  for (const datacheck::TFinding& Finding : Findings) {
    // Record numbers count from 1; a finding whose number the store does not hold is passed over
    // before the record is read.
    if (Finding.RecordNumber < 1 || Finding.RecordNumber > Store.RecordCount()) continue;
    const bool TimeStamp = Finding.Field == presentation::PresentedDateTime;
    if (!TimeStamp && PaneOfField(Finding.Field) != Pane) continue;
    const double Time = Store.Record(Finding.RecordNumber).Timestamp();
    // Besides having no place on the axis, a NaN time would break the ordering that the sort below
    // needs.
    if (!std::isfinite(Time)) continue;
    double Value = Finding.Value;
    if (TimeStamp || Finding.Field == presentation::PresentedWindDirection) Value = NotANumber;
    const bool Wind = Finding.Field == presentation::PresentedWindSpeed ||
                      Finding.Field == presentation::PresentedGust;
    // From m/s to km/h: 10 becomes 36. A NaN stays NaN.
    if (Wind && Unit == TWindUnit::Kmh) Value *= 3.6;
    // Infinities, also those from the conversion, become NaN, so that Draw has a single sign for
    // "at the lower edge".
    if (!std::isfinite(Value)) Value = NotANumber;
    Marks.push_back({Time, Value, Finding.RecordNumber, Finding.Field});
  }
  // Stable, so marks with the same time stamp keep the order of the findings.
  std::stable_sort(Marks.begin(), Marks.end(),
                   [](const TChartMark& A, const TChartMark& B) { return A.Time < B.Time; });
  return Marks;
}

// Picks the shortest step that fits the span, then walks its whole multiples from the first one at
// or after From. One day with at most 5 ticks gets 6 hours, since 3 hours would need 8 steps: the
// ticks stand at 0, 6, 12, 18 and 24 hours.
std::vector<TTimeTick> TimeTicks(double From, double To, int MaxTicks,
                                 const presentation::TDateTimeFormat& Format) {
  std::vector<TTimeTick> Ticks;
  if (!(From < To) || !std::isfinite(To - From) || MaxTicks < 1) return Ticks;
  static constexpr double Steps[] = {1,     2,     5,     10,     15,     30,     60,
                                     120,   300,   600,   900,    1800,   3600,   10800,
                                     21600, 43200, 86400, 172800, 604800, 1209600};
  const double Span = To - From;
  double Step = 0.0;
  for (const double Seconds : Steps) {
    if (Span / (Seconds * Second) <= MaxTicks) {
      Step = Seconds * Second;
      break;
    }
  }
  if (Step == 0.0) {
    // 1, 2 or 5 times a power of ten days.
    const double Least = Span / MaxTicks;
    // For 100 days and 5 ticks the least step is 20 days: the power is 10, and factor 2 is the
    // first to reach it.
    double Power = std::pow(10.0, std::floor(std::log10(Least)));
    Step = Power;
    for (const double Factor : {1.0, 2.0, 5.0, 10.0}) {
      if (Power * Factor >= Least) {
        Step = Power * Factor;
        break;
      }
    }
  }
  const double First = std::ceil(From / Step);
  double Previous = -std::numeric_limits<double>::infinity();
  // The count ends the loop even where Time no longer grows, because the step is lost in the
  // magnitude of the time stamps.
  for (int Index = 0; Index <= MaxTicks + 1; ++Index) {
    // A whole multiple of a step in seconds is rounded to the second it stands for.
    double Time = (First + Index) * Step;
    if (Step < 1.0) Time = std::round(Time * calendar::SecondsPerDay) / calendar::SecondsPerDay;
    if (Time > To) break;
    // Rounding to the second can move a tick before From, and at large magnitudes neighbouring
    // ticks can coincide; neither is kept.
    if (Time < From || !(Time > Previous)) continue;
    Previous = Time;
    QString Label;
    if (std::fabs(Time) < 2958466.0) {  // 1 January 10000
      try {
        Label = QString::fromStdString(presentation::Utf8FromWindows1252(Format.Text(Time)));
      } catch (const weather::EInvalidOp&) {
        Label.clear();  // a time stamp no date stands for
      }
    }
    // A tick without a date text is kept with its empty label; Draw makes such labels distinct.
    Ticks.push_back({Time, std::move(Label)});
  }
  return Ticks;
}

TTimeSpan DrawableSpan(double From, double To) {
  // With no usable end there is nothing to grow around, so any drawable span will do.
  if (!std::isfinite(From) || !std::isfinite(To)) return {0.0, 1.0};
  if (From > To) std::swap(From, To);
  // Limiting both ends keeps To - From finite, at most 2e300, whatever finite values come in.
  From = std::clamp(From, -FarthestTime, FarthestTime);
  To = std::clamp(To, -FarthestTime, FarthestTime);
  const double Middle = From / 2 + To / 2;
  // Least span: a second, or what the magnitude still tells apart.
  const double Least = std::max(Second, std::fabs(Middle) * 1e-12);
  // A single instant at 45000 becomes one second centred on it. The share of the magnitude takes
  // over only beyond about 11.6 million days, where a second gets close to the precision of a
  // double.
  if (To - From < Least) return {Middle - Least / 2, Middle + Least / 2};
  return {From, To};
}

TChartPane::TChartPane(TPaneKind Pane, TWindUnit Unit,
                       const presentation::TRegionalSettings& Settings, QGraphicsItem* Parent)
    : QChart(Parent),
      FPane(Pane),
      FUnit(Unit),
      FDateTimeFormat(Settings),
      FQuantities(PaneQuantities(Pane, Unit)) {
  // The name, such as "ChartPaneWind", lets a pane be found among Qt's objects.
  setObjectName(QStringLiteral("ChartPane") + PaneName(Pane));
  setMargins(QMargins(0, 0, 0, 0));
  setBackgroundRoundness(0);
  legend()->setAlignment(Qt::AlignTop);
  legend()->setContentsMargins(0, 0, 0, 0);

  FTimeAxis = new QCategoryAxis(this);
  // Puts each label at its tick's value; otherwise it would stand in the middle between two ticks.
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
    // A series has to be in the chart before it can be attached to an axis, and the axes were
    // added above for the same reason.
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
  // No series yet: a Draw before the first SetData shows empty lines.
  FSeries.assign(FQuantities.size(), nullptr);
}

TChartPane::~TChartPane() = default;

// Only the format is replaced; labels already on the axis keep their old text until the next Draw.
void TChartPane::SetRegionalSettings(const presentation::TRegionalSettings& Settings) {
  FDateTimeFormat = presentation::TDateTimeFormat(Settings);
}

void TChartPane::SetData(std::vector<const chart::TChartSeries*> Series,
                         std::vector<TChartMark> Marks) {
  // Draw reads FSeries by line index without a bounds test, so a short list is filled up with
  // nullptr and a long one is cut.
  Series.resize(FQuantities.size(), nullptr);
  FSeries = std::move(Series);
  FMarks = std::move(Marks);
}

// Depends on the size alone, not on the width of the labels. A pane of 800 by 200 pixels gives 712
// by 144. At least one pixel remains each way, however small the pane.
QRectF TChartPane::PlotAreaOf(QSizeF Size) {
  return QRectF(PlotLeft, PlotTop, std::max(1.0, Size.width() - PlotLeft - PlotRight),
                std::max(1.0, Size.height() - PlotTop - PlotBottom));
}

void TChartPane::Draw(double From, double To, QSizeF Size) {
  const TTimeSpan Span = DrawableSpan(From, To);
  FFrom = Span.From;
  FTo = Span.To;
  FPlotArea = PlotAreaOf(Size);
  const int Columns = std::max(1, static_cast<int>(FPlotArea.width()));
  const double Width = FTo - FFrom;
  // The line runs a little beyond the edges, where the plot area cuts it.
  const double LeftEdge = FFrom - Width * 0.01;
  const double RightEdge = FTo + Width * 0.01;

  FDrawn.clear();
  // Starting from reversed infinities lets the first value set both ends, and leaves a
  // recognisable empty range when nothing is drawn.
  double Min = std::numeric_limits<double>::infinity();
  double Max = -Min;
  std::vector<QList<QPointF>> Lines(FLines.size());
  for (std::size_t Line = 0; Line < FLines.size(); ++Line) {
    if (!FSeries[Line]) continue;
    const std::vector<chart::TChartPoint> Points = FSeries[Line]->Reduce(FFrom, FTo, Columns);
    const TPresentedValue Field = PresentedValueOf(FQuantities[Line]);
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
        // The crossing is worked out from a neighbour that is itself in view; without one the
        // point is dropped.
        if (!Inner || Inner->Time < FFrom || Inner->Time > FTo) continue;
        const double Edge = Time < FFrom ? LeftEdge : RightEdge;
        // Share of the way from the inner point to the outer one. With the span 0 to 100 the left
        // edge is -1; an inner point at 1 with value 10 and an outer one at -19 with value 0 give
        // 0.1 and so the value 9.
        const double Fraction = (Edge - Inner->Time) / (Time - Inner->Time);
        Value = Inner->Value + (Value - Inner->Value) * Fraction;
        Time = Edge;
        if (!std::isfinite(Value)) continue;
      } else {
        // Only points of records are remembered; the computed crossings are not, so PointNear
        // cannot return one.
        FDrawn.push_back({Time, Value, Point.RecordNumber, Field});
      }
      Min = std::min(Min, Value);
      Max = std::max(Max, Value);
      Drawn.push_back(QPointF(Time, Value));
    }
  }

  // The marks in view; many of them are reduced to the least and greatest of each column.
  const auto Begin =
      std::lower_bound(FMarks.begin(), FMarks.end(), FFrom,
                       [](const TChartMark& Mark, double Time) { return Mark.Time < Time; });
  const auto End =
      std::upper_bound(Begin, FMarks.end(), FTo,
                       [](double Time, const TChartMark& Mark) { return Time < Mark.Time; });
  std::vector<const TChartMark*> InView;
  // Up to two marks per pixel column are drawn as they are, which is also the most the reduction
  // below would leave.
  if (End - Begin <= 2 * Columns) {
    for (auto Mark = Begin; Mark != End; ++Mark) InView.push_back(&*Mark);
  } else {
    std::vector<std::pair<const TChartMark*, const TChartMark*>> PerColumn(
        static_cast<std::size_t>(Columns), {nullptr, nullptr});
    for (auto Mark = Begin; Mark != End; ++Mark) {
      // A mark exactly at FTo would fall into a column past the last one; the clamp puts it into
      // the last.
      const auto Column = static_cast<std::size_t>(
          std::clamp((Mark->Time - FFrom) / Width * Columns, 0.0, Columns - 1.0));
      auto& [Low, High] = PerColumn[Column];
      // A mark at the edge counts as the lowest.
      const auto Below = [](const TChartMark* A, const TChartMark* B) {
        return std::isnan(A->Value) ? !std::isnan(B->Value) : A->Value < B->Value;
      };
      if (!Low || Below(&*Mark, Low)) Low = &*Mark;
      if (!High || Below(High, &*Mark)) High = &*Mark;
    }
    for (const auto& [Low, High] : PerColumn) {
      if (Low) InView.push_back(Low);
      // A column with a single mark has it as both least and greatest; it must be drawn only once.
      if (High && High != Low) InView.push_back(High);
    }
  }
  for (const TChartMark* Mark : InView) {
    // A mark at the edge has no value to stretch the axis with; its height follows from the
    // finished axis further down.
    if (std::isnan(Mark->Value)) continue;
    Min = std::min(Min, Mark->Value);
    Max = std::max(Max, Mark->Value);
  }

  const auto [Low, High] = DrawableValues(Min, Max);
  // Round values at the ticks, at least 22 pixels apart.
  const TValueTicks Ticks =
      ValueTicks(Low, High, std::max(2, static_cast<int>(FPlotArea.height() / 22.0)));
  // The axis ends at the outer ticks, not at the data, so that the evenly spaced ticks fall on
  // round values. PositionOf uses the same two ends.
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
    // Marks follow the lines' points in FDrawn; PointNear settles ties by that order.
    FDrawn.push_back({Mark->Time, Value, Mark->RecordNumber, Mark->Field});
  }
  FDrawnMarks = InView.size();

  // The time axis and its ticks.
  const QStringList Old = FTimeAxis->categoriesLabels();
  // The axis ignores a category that does not lie beyond its last one, so the old ones must go
  // before the new ticks are appended.
  for (const QString& Label : Old) FTimeAxis->remove(Label);
  FTimeAxis->setRange(FFrom, FTo);
  FTimeAxis->setStartValue(FFrom);
  // About 150 pixels for each label: 712 columns allow 4.
  const int MaxTicks = std::max(2, Columns / 150);
  QStringList Labels;
  for (TTimeTick& Tick : TimeTicks(FFrom, FTo, MaxTicks, FDateTimeFormat)) {
    // Category labels must differ.
    while (Labels.contains(Tick.Label)) Tick.Label += QLatin1Char(' ');
    Labels.push_back(Tick.Label);
    FTimeAxis->append(Tick.Label, Tick.Time);
  }

  // A line without a series gets an empty list here and so stays blank. Replacing all points in
  // one call updates the chart once per line, not once per point.
  for (std::size_t Line = 0; Line < FLines.size(); ++Line) FLines[Line]->replace(Lines[Line]);
  FMarkSeries->replace(MarkPoints);
  // The marks' legend entry only when the pane has marks.
  for (QLegendMarker* Marker : legend()->markers(FMarkSeries)) Marker->setVisible(!FMarks.empty());
  // Fixes the plot area, which the chart would otherwise lay out by the size of its labels;
  // positions are computed from the same rectangle.
  setPlotArea(FPlotArea);
}

// Maps linearly from the span and value range of the last Draw to its plot area, with Y growing
// downwards. In a pane of 800 by 200 pixels showing times 0 to 10 and values 0 to 100, time 5 and
// value 25 lie at X 428 and Y 138.
QPointF TChartPane::PositionOf(double Time, double Value) const {
  const double X = FPlotArea.left() + (Time - FFrom) / (FTo - FFrom) * FPlotArea.width();
  const double Y =
      FPlotArea.bottom() - (Value - FValueMin) / (FValueMax - FValueMin) * FPlotArea.height();
  return QPointF(X, Y);
}

std::optional<TDrawnPoint> TChartPane::PointNear(QPointF Position, double Radius) const {
  std::optional<TDrawnPoint> Nearest;
  // Squared distances are compared, which saves the root; starting at the squared radius excludes
  // everything farther away.
  double Best = Radius * Radius;
  for (const TDrawnPoint& Point : FDrawn) {
    const QPointF Where = PositionOf(Point.Time, Point.Value);
    const double Dx = Where.x() - Position.x();
    const double Dy = Where.y() - Position.y();
    const double Distance = Dx * Dx + Dy * Dy;
    // At equal distance the later point wins, so a mark lying on its line's point is the one
    // reported.
    if (Distance <= Best) {
      Best = Distance;
      Nearest = Point;
    }
  }
  return Nearest;
}

}  // namespace window
