// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/ChartPanes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace chart {

namespace {

using presentation::TPresentedValue;

// Works out what the panes of a chart contain and words the note below them. PanesOfQuantities
// turns chosen quantities into pane choices, whose Drawn flags line up by index with the list from
// PaneQuantities. MarkOf filters and converts single findings, and MarksOf sorts the results by
// time. MarksInView thins such a sorted list to the pixel columns, while TMarkReduction reaches
// the same selection from marks fed singly through Add and read with InView. A mark's value of NaN
// means the pane's edge; a time of NaN means the record cannot be placed.
constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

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
    case presentation::PresentedWindDirection:
      return TPaneKind::Wind;
    case presentation::PresentedRainTotal:
    case presentation::PresentedRainRelative:
      return TPaneKind::Rain;
    default:
      return std::nullopt;
  }
}

// "1 record", "3 records".
std::string Counted(std::size_t Count, const char* One, const char* Many) {
  return std::to_string(Count) + ' ' + (Count == 1 ? One : Many);
}

}  // namespace

std::string_view PaneName(TPaneKind Pane) {
  switch (Pane) {
    case TPaneKind::Temperatures:
      return "Temperatures";
    case TPaneKind::Humidities:
      return "Humidities";
    case TPaneKind::Pressures:
      return "Pressures";
    case TPaneKind::Wind:
      return "Wind";
    case TPaneKind::Rain:
      return "Rain";
  }
  return {};
}

// The order of these lists matters beyond the legend: TPaneChoice::Drawn is indexed by it, so
// reordering one changes which line an existing flag refers to.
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
    // Both units lead to the same field, since a finding names the field and not the unit.
    // MarkShown relies on this to match a wind mark with a line in km/h or m/s.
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

TPaneChoice WholePane(TPaneKind Pane, TWindUnit Unit) {
  return {Pane, Unit, std::vector<bool>(PaneQuantities(Pane, Unit).size(), true)};
}

std::vector<TPaneChoice> PanesOfQuantities(std::span<const TQuantity> Chosen) {
  std::vector<TPaneChoice> Choices;
  for (const TPaneKind Pane : PaneKinds) {
    // With TempOutdoor and WindGust chosen, the result is a temperature pane with flags {true,
    // false, false, false} and an m/s wind pane with {false, true}. The km/h wind pane is tried
    // too, but none of its lines match and it is dropped below.
    for (const TWindUnit Unit : {TWindUnit::Kmh, TWindUnit::Ms}) {
      // Only the wind pane has lines that depend on the unit; without a choice the wind is in
      // km/h, as the Chart window first shows it.
      if ((Pane != TPaneKind::Wind || Chosen.empty()) && Unit != TWindUnit::Kmh) continue;
      const std::vector<TQuantity> Lines = PaneQuantities(Pane, Unit);
      TPaneChoice Choice{Pane, Unit, std::vector<bool>(Lines.size(), Chosen.empty())};
      for (std::size_t Line = 0; Line < Lines.size(); ++Line) {
        if (std::find(Chosen.begin(), Chosen.end(), Lines[Line]) != Chosen.end()) {
          Choice.Drawn[Line] = true;
        }
      }
      const bool Any =
          std::find(Choice.Drawn.begin(), Choice.Drawn.end(), true) != Choice.Drawn.end();
      if (Any) Choices.push_back(std::move(Choice));
    }
  }
  return Choices;
}

std::vector<TChartMark> MarksOf(const history::TRecordStore& Store,
                                std::span<const datacheck::TFinding> Findings, TPaneKind Pane,
                                TWindUnit Unit) {
  std::vector<double> Times(Findings.size(), NotANumber);
  for (std::size_t Index = 0; Index < Findings.size(); ++Index) {
    // Record numbers start at 1. A number outside the store keeps its NaN time, which MarkOf then
    // rejects, so Record is not called with it.
    const std::int32_t Number = Findings[Index].RecordNumber;
    if (Number >= 1 && Number <= Store.RecordCount()) {
      Times[Index] = Store.Record(Number).Timestamp();
    }
  }
  return MarksOf(Findings, Times, Pane, Unit);
}

std::optional<TChartMark> MarkOf(const datacheck::TFinding& Finding, double RecordTime,
                                 TPaneKind Pane, TWindUnit Unit) {
  // A note (a gap, a jump of the clock) says nothing is wrong with its record: no mark
  // invites a click that would choose it for deletion.
  if (!datacheck::IsRemovable(Finding)) return std::nullopt;
  const bool TimeStamp = Finding.Field == presentation::PresentedDateTime;
  if (!TimeStamp && PaneOfField(Finding.Field) != Pane) return std::nullopt;
  if (!std::isfinite(RecordTime)) return std::nullopt;
  double Value = Finding.Value;
  if (TimeStamp || Finding.Field == presentation::PresentedWindDirection) Value = NotANumber;
  const bool Wind = Finding.Field == presentation::PresentedWindSpeed ||
                    Finding.Field == presentation::PresentedGust;
  // Wind values arrive in m/s: 10 becomes 36 in a km/h pane. Scaling comes before the finite test
  // so that a product overflowing to infinity also ends at the edge.
  if (Wind && Unit == TWindUnit::Kmh) Value *= 3.6;
  if (!std::isfinite(Value)) Value = NotANumber;
  return TChartMark{RecordTime, Value, Finding.RecordNumber, Finding.Field};
}

std::vector<TChartMark> MarksOf(std::span<const datacheck::TFinding> Findings,
                                std::span<const double> RecordTimes, TPaneKind Pane,
                                TWindUnit Unit) {
  std::vector<TChartMark> Marks;
  for (std::size_t Index = 0; Index < Findings.size(); ++Index) {
    // Findings beyond the end of RecordTimes get a NaN time, so they give no mark instead of
    // causing a read past the end.
    const double Time = Index < RecordTimes.size() ? RecordTimes[Index] : NotANumber;
    if (const std::optional<TChartMark> Mark = MarkOf(Findings[Index], Time, Pane, Unit)) {
      Marks.push_back(*Mark);
    }
  }
  // The findings come by record number: in time order already when the records are.
  const auto Earlier = [](const TChartMark& A, const TChartMark& B) { return A.Time < B.Time; };
  // The stable sort keeps marks with equal times in the order of their findings, the same tie
  // order that TMarkReduction rebuilds from its sequence numbers.
  if (!std::is_sorted(Marks.begin(), Marks.end(), Earlier)) {
    std::stable_sort(Marks.begin(), Marks.end(), Earlier);
  }
  return Marks;
}

bool MarkShown(const TChartMark& Mark, const TPaneChoice& Choice) {
  // Edge marks have no line whose flag could hide them, and MarkOf has already picked the pane, so
  // they show even with every line switched off.
  if (Mark.Field == presentation::PresentedDateTime ||
      Mark.Field == presentation::PresentedWindDirection) {
    return true;
  }
  const std::vector<TQuantity> Lines = PaneQuantities(Choice.Pane, Choice.Unit);
  for (std::size_t Line = 0; Line < Lines.size() && Line < Choice.Drawn.size(); ++Line) {
    if (Choice.Drawn[Line] && PresentedValueOf(Lines[Line]) == Mark.Field) return true;
  }
  return false;
}

std::vector<const TChartMark*> MarksInView(std::span<const TChartMark> Marks, double From,
                                           double To, int Columns) {
  const double Width = To - From;
  // Binary search needs Marks sorted by time. lower_bound keeps a mark exactly at From and
  // upper_bound one exactly at To, so both ends belong to the view.
  const auto Begin =
      std::lower_bound(Marks.begin(), Marks.end(), From,
                       [](const TChartMark& Mark, double Time) { return Mark.Time < Time; });
  const auto End = std::upper_bound(
      Begin, Marks.end(), To, [](double Time, const TChartMark& Mark) { return Time < Mark.Time; });
  std::vector<const TChartMark*> InView;
  if (End - Begin <= 2 * Columns) {
    for (auto Mark = Begin; Mark != End; ++Mark) InView.push_back(&*Mark);
    return InView;
  }
  std::vector<std::pair<const TChartMark*, const TChartMark*>> PerColumn(
      static_cast<std::size_t>(Columns), {nullptr, nullptr});
  for (auto Mark = Begin; Mark != End; ++Mark) {
    // From 0 to 100 with 10 columns, time 25 gives 2.5 and lands in column 2. Time 100 gives 10,
    // one past the last index, and the clamp brings it back to 9.
    const auto Column = static_cast<std::size_t>(
        std::clamp((Mark->Time - From) / Width * Columns, 0.0, Columns - 1.0));
    auto& [Low, High] = PerColumn[Column];
    // A mark at the edge counts as the lowest.
    const auto Below = [](const TChartMark* A, const TChartMark* B) {
      return std::isnan(A->Value) ? !std::isnan(B->Value) : A->Value < B->Value;
    };
    if (!Low || Below(&*Mark, Low)) Low = &*Mark;
    if (!High || Below(High, &*Mark)) High = &*Mark;
  }
  // Within a column the low mark comes ahead of the high one even if the high is earlier, so the
  // result is not strictly by time. A column with a single mark has Low equal to High and yields
  // it once.
  for (const auto& [Low, High] : PerColumn) {
    if (Low) InView.push_back(Low);
    if (High && High != Low) InView.push_back(High);
  }
  return InView;
}

namespace {

// A mark at the edge counts as the lowest.
bool Below(const TChartMark& A, const TChartMark& B) {
  return std::isnan(A.Value) ? !std::isnan(B.Value) : A.Value < B.Value;
}

}  // namespace

TMarkReduction::TMarkReduction(double From, double To, int Columns)
    : FFrom(From),
      FTo(To),
      FColumns(std::max(1, Columns)),
      FCells(static_cast<std::size_t>(FColumns)) {}

void TMarkReduction::Add(const TChartMark& Mark) {
  const std::uint64_t Sequence = FSequence++;
  if (!(Mark.Time >= FFrom && Mark.Time <= FTo)) return;
  ++FCount;
  const TKept Kept{Mark, Sequence};
  // With 3 columns the sixth mark is still listed; the seventh empties the list for good, and the
  // swap releases its memory where clear would keep the capacity. No extreme is lost, as the cells
  // below have been updated since the first mark.
  if (FCount <= 2 * static_cast<std::uint64_t>(FColumns)) {
    FAll.push_back(Kept);
  } else {
    std::vector<TKept>().swap(FAll);
  }
  // In MarksInView's order: by time stamp, of equal ones the earlier given.
  const auto Earlier = [](const TKept& A, const TKept& B) {
    return A.Mark.Time < B.Mark.Time || (A.Mark.Time == B.Mark.Time && A.Sequence < B.Sequence);
  };
  const double Width = FTo - FFrom;
  const auto Column = static_cast<std::size_t>(
      std::clamp((Mark.Time - FFrom) / Width * FColumns, 0.0, FColumns - 1.0));
  auto& [Low, High] = FCells[Column];
  // Marks may arrive out of time order, so an equal value replaces the kept one if it is earlier.
  // This gives the mark MarksInView meets first when it walks the sorted list.
  if (!Low || Below(Mark, Low->Mark) || (!Below(Low->Mark, Mark) && Earlier(Kept, *Low))) {
    Low = Kept;
  }
  if (!High || Below(High->Mark, Mark) || (!Below(Mark, High->Mark) && Earlier(Kept, *High))) {
    High = Kept;
  }
}

std::vector<TChartMark> TMarkReduction::InView() const {
  std::vector<TChartMark> Marks;
  if (FCount <= 2 * static_cast<std::uint64_t>(FColumns)) {
    // Sorting a copy leaves FAll in arrival order, so Add can go on after a call, and the stable
    // sort settles equal times by that order.
    std::vector<TKept> All = FAll;
    std::stable_sort(All.begin(), All.end(),
                     [](const TKept& A, const TKept& B) { return A.Mark.Time < B.Mark.Time; });
    for (const TKept& Kept : All) Marks.push_back(Kept.Mark);
    return Marks;
  }
  for (const auto& [Low, High] : FCells) {
    if (Low) Marks.push_back(Low->Mark);
    // Add fills both halves of a cell together, so Low is set whenever High is. Equal sequence
    // numbers mean one mark holds both places.
    if (High && High->Sequence != Low->Sequence) Marks.push_back(High->Mark);
  }
  return Marks;
}

std::string ChartNote(const history::TEffectiveRange& Range,
                      std::span<const TChartSeries* const> Series, const std::string& Which) {
  std::vector<TLineCounts> Counts;
  Counts.reserve(Series.size());
  for (const TChartSeries* Line : Series) Counts.push_back(CountsOf(*Line));
  return ChartNote(Range, std::span<const TLineCounts>(Counts), Which);
}

std::string ChartNote(const history::TEffectiveRange& Range, std::span<const TLineCounts> Lines,
                      const std::string& Which) {
  if (Range.Count == 0) return "No records to draw.";
  std::size_t TimeLeftOut = 0;
  std::size_t BadTimes = 0;
  std::size_t BadValues = 0;
  std::string ValuesLeftOut;
  for (const TLineCounts& Line : Lines) {
    // These two counts are assigned and not summed: a record missing for its time is missing from
    // the lines alike, so adding would count it once per line. Bad values differ by line and are
    // summed.
    TimeLeftOut = Line.TimeLeftOut;
    BadTimes = Line.BadTimeLeftOut;
    BadValues += Line.BadValueLeftOut;
    // LeftOut is the total that includes the other three: 10 left out with 2, 1 and 3 of those
    // kinds leaves 4. The counts are unsigned, so the parts must not exceed the total.
    const std::size_t Values =
        Line.LeftOut - Line.TimeLeftOut - Line.BadTimeLeftOut - Line.BadValueLeftOut;
    if (Values == 0) continue;
    if (!ValuesLeftOut.empty()) ValuesLeftOut += ", ";
    ValuesLeftOut += QuantityName(Line.Quantity);
    ValuesLeftOut += ' ' + std::to_string(Values);
  }
  std::string Note = Counted(static_cast<std::size_t>(Range.Count), "record", "records");
  if (Which.empty()) {
    Note += " from record " + std::to_string(Range.First) + " to " +
            std::to_string(Range.First + Range.Count - 1) + '.';
  } else {
    Note += ' ' + Which + '.';
  }
  if (TimeLeftOut > 0) {
    Note += ' ' + Counted(TimeLeftOut, "record", "records") + " left out: time stamp not finite.";
  }
  if (!ValuesLeftOut.empty()) {
    Note += " Values left out, not finite or not to be made: " + ValuesLeftOut + '.';
  }
  if (BadValues > 0) {
    Note += ' ' + Counted(BadValues, "value", "values") + " the check finds bad " +
            (BadValues == 1 ? "is drawn as a mark" : "are drawn as marks") + ", not in the lines.";
  }
  if (BadTimes > 0) {
    Note += ' ' + Counted(BadTimes, "record", "records") + " with a bad time stamp " +
            (BadTimes == 1 ? "is" : "are") + " left out.";
  }
  return Note;
}

}  // namespace chart
