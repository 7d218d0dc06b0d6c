// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/ChartScale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "calendar/Calendar.h"
#include "calendar/Clock.h"
#include "presentation/Windows1252.h"
#include "weather/MathErrors.h"

namespace chart {

namespace {

constexpr double Second = 1.0 / calendar::SecondsPerDay;
// Beyond this the time axis has nothing to show a user; spans stay finite within it.
constexpr double FarthestTime = 1e300;

// A step of the time axis: a number of seconds (up to two weeks), of months or of years.
enum class TStepKind : std::uint8_t { Seconds, Months, Years };
struct TTimeStep {
  TStepKind Kind;
  double Count;
};

constexpr double SecondsPerDay = calendar::SecondsPerDay;
constexpr double DaysPerYear = 365.2425;
constexpr TTimeStep ShortSteps[] = {
    {TStepKind::Seconds, 1},      {TStepKind::Seconds, 2},      {TStepKind::Seconds, 5},
    {TStepKind::Seconds, 10},     {TStepKind::Seconds, 15},     {TStepKind::Seconds, 30},
    {TStepKind::Seconds, 60},     {TStepKind::Seconds, 120},    {TStepKind::Seconds, 300},
    {TStepKind::Seconds, 600},    {TStepKind::Seconds, 900},    {TStepKind::Seconds, 1800},
    {TStepKind::Seconds, 3600},   {TStepKind::Seconds, 7200},   {TStepKind::Seconds, 10800},
    {TStepKind::Seconds, 21600},  {TStepKind::Seconds, 43200},  {TStepKind::Seconds, 86400},
    {TStepKind::Seconds, 172800}, {TStepKind::Seconds, 604800}, {TStepKind::Seconds, 1209600},
    {TStepKind::Months, 1},       {TStepKind::Months, 2},       {TStepKind::Months, 3},
    {TStepKind::Months, 6}};

double StepDays(const TTimeStep& Step) {
  switch (Step.Kind) {
    case TStepKind::Seconds:
      return Step.Count / SecondsPerDay;
    case TStepKind::Months:
      return Step.Count * (DaysPerYear / 12);
    case TStepKind::Years:
      break;
  }
  return Step.Count * DaysPerYear;
}

// The days of the calendar's years 1 to 9999, within which ticks fall on calendar dates.
const double FirstCalendarDay = static_cast<double>(calendar::FirstDayOfYearOne);
const double EndCalendarDay = static_cast<double>(calendar::DayNumberOfDate(10'000, 1, 1));
// The time stamps the texts name a date for: 1900 to 9999.
const double FirstNamedDay = static_cast<double>(calendar::DayNumberOfDate(1900, 1, 1));

// A tick of a step before it has a label.
struct TPlace {
  double Time;
  std::int64_t Day;  // its day number, for the labels; 0 outside the named dates
  bool Named;        // whether a label names it
};

// The ticks of Step within [From, To], at most Most of them (none when there would be more).
std::optional<std::vector<TPlace>> PlacesOf(const TTimeStep& Step, double From, double To,
                                            std::size_t Most) {
  std::vector<TPlace> Places;
  const auto Add = [&](double Time) {
    if (Time < From || Time > To || (!Places.empty() && !(Time > Places.back().Time))) return true;
    if (Places.size() == Most) return false;
    const bool Named = Time >= FirstNamedDay && Time < EndCalendarDay;
    Places.push_back({Time, Named ? static_cast<std::int64_t>(std::floor(Time)) : 0, Named});
    return true;
  };
  const bool InCalendar = From >= FirstCalendarDay && To < EndCalendarDay;
  if (Step.Kind == TStepKind::Seconds) {
    const double Days = Step.Count / SecondsPerDay;
    // Weeks from a Monday (1 January 1900, day 2), other steps from midnight of day 0.
    const double Origin = Step.Count >= 7 * SecondsPerDay ? 2.0 : 0.0;
    const double First = std::ceil((From - Origin) / Days);
    for (double Index = First;; ++Index) {
      double Time = Origin + Index * Days;
      // A step under a day is rounded to the second it stands for.
      if (Days < 1.0 && std::fabs(Time) < 1e9) {
        Time = std::round(Time * SecondsPerDay) / SecondsPerDay;
      }
      if (Time > To || !std::isfinite(Time)) break;
      if (!Add(Time)) return std::nullopt;
      if (Index + 1 == Index) break;  // beyond the doubles' whole numbers
    }
  } else if (Step.Kind == TStepKind::Months && InCalendar) {
    const auto Count = static_cast<std::int64_t>(Step.Count);
    const calendar::TCalendarDate Start =
        calendar::DateOfDayNumber(static_cast<std::int64_t>(std::floor(From)));
    std::int64_t Month = Start.Year * 12 + (Start.Month - 1);
    Month -= ((Month % Count) + Count) % Count;
    for (;; Month += Count) {
      const std::int64_t Year = Month >= 0 ? Month / 12 : -((-Month + 11) / 12);
      const auto InYear = static_cast<unsigned>(Month - Year * 12);
      const double Time = static_cast<double>(calendar::DayNumberOfDate(Year, InYear + 1, 1));
      if (Time > To) break;
      if (!Add(Time)) return std::nullopt;
    }
  } else if (Step.Kind == TStepKind::Years && InCalendar) {
    const auto Count = static_cast<std::int64_t>(Step.Count);
    std::int64_t Year = calendar::DateOfDayNumber(static_cast<std::int64_t>(std::floor(From))).Year;
    Year -= ((Year % Count) + Count) % Count;
    for (;; Year += Count) {
      const double Time = static_cast<double>(calendar::DayNumberOfDate(Year, 1, 1));
      if (Time > To) break;
      if (!Add(Time)) return std::nullopt;
    }
  } else if (Step.Kind == TStepKind::Years) {
    // Beyond the calendar: whole multiples of the step's years, none of them named.
    const double Days = StepDays(Step);
    for (double Index = std::ceil(From / Days);; ++Index) {
      const double Time = Index * Days;
      if (Time > To || !std::isfinite(Time)) break;
      if (Time >= From) {
        if (Places.size() == Most) return std::nullopt;
        if (Places.empty() || Time > Places.back().Time) Places.push_back({Time, 0, false});
      }
      if (Index + 1 == Index) break;
    }
  }
  return Places;
}

// The regional time of day of Time, hours and minutes, and the seconds when Seconds.
std::string TimeOfDay(double Time, bool Seconds, const presentation::TRegionalSettings& Settings) {
  const auto InDay =
      static_cast<std::int64_t>(std::llround((Time - std::floor(Time)) * SecondsPerDay));
  const auto Hour = static_cast<unsigned>(InDay / 3600 % 24);
  const auto Minute = static_cast<unsigned>(InDay / 60 % 60);
  const bool TwelveHourClock = Settings.Clock == 0;
  const unsigned Shown = TwelveHourClock ? (Hour % 12 == 0 ? 12 : Hour % 12) : Hour;
  const auto TwoDigits = [](unsigned Value) {
    return std::string{static_cast<char>('0' + Value / 10), static_cast<char>('0' + Value % 10)};
  };
  std::string Text = Settings.HourLeadingZero != 0 || Shown >= 10
                         ? TwoDigits(Shown)
                         : std::string(1, static_cast<char>('0' + Shown));
  Text += Settings.TimeSeparator + TwoDigits(Minute);
  if (Seconds) Text += Settings.TimeSeparator + TwoDigits(static_cast<unsigned>(InDay % 60));
  if (TwelveHourClock) {
    const std::string& Designator = Hour < 12 ? Settings.AmDesignator : Settings.PmDesignator;
    Text = Settings.DesignatorPosition != 0 ? Designator + ' ' + Text : Text + ' ' + Designator;
  }
  return presentation::Utf8FromWindows1252(Text);
}

// The width of Label, its widest line.
double WidthOf(const std::string& Label, const TTimeAxisRoom& Room) {
  double Width = 0.0;
  std::string_view Rest = Label;
  for (;;) {
    const std::size_t Break = Rest.find('\n');
    Width = std::max(Width, Room.LabelWidth(Rest.substr(0, Break)));
    if (Break == std::string_view::npos) break;
    Rest.remove_prefix(Break + 1);
  }
  return Width;
}

}  // namespace

std::vector<TTimeTick> TimeTicks(TTimeSpan Span, const TTimeAxisRoom& Room,
                                 const presentation::TRegionalSettings& Settings) {
  std::vector<TTimeTick> Ticks;
  const double From = Span.From;
  const double To = Span.To;
  if (!(From < To) || !std::isfinite(To - From) || !(Room.Width > 0.0) ||
      !std::isfinite(Room.Width) || !Room.LabelWidth) {
    return Ticks;
  }
  const double Left = std::isfinite(Room.LeftRoom) ? std::max(0.0, Room.LeftRoom) : 0.0;
  const double Right = std::isfinite(Room.RightRoom) ? std::max(0.0, Room.RightRoom) : 0.0;
  // Labels TimeLabelGap apart fit at most this many in the room, and a tick without a label
  // keeps its label's place: more ticks than this cannot do.
  const double Most = std::min(10'000.0, (Room.Width + Left + Right) / TimeLabelGap + 1.0);
  const presentation::TDateTimeFormat Dates(Settings);
  const auto DateOf = [&](std::int64_t Day) {
    return presentation::Utf8FromWindows1252(Dates.Text(static_cast<double>(Day)));
  };
  const double Scale = Room.Width / (To - From);

  std::vector<TTimeStep> Steps(std::begin(ShortSteps), std::end(ShortSteps));
  for (double Years = 1.0; Years * DaysPerYear / 10 <= (To - From) && std::isfinite(Years);
       Years *= 10) {
    for (const double Factor : {1.0, 2.0, 5.0}) Steps.push_back({TStepKind::Years, Years * Factor});
  }
  for (const TTimeStep& Step : Steps) {
    const bool Last = &Step == &Steps.back();
    if (!Last && (To - From) / StepDays(Step) > Most) continue;
    const std::optional<std::vector<TPlace>> Places =
        PlacesOf(Step, From, To, static_cast<std::size_t>(Most));
    if (!Places) continue;
    std::vector<TTimeTick> Labelled;
    Labelled.reserve(Places->size());
    bool Fits = true;
    double PreviousRight = -std::numeric_limits<double>::infinity();
    std::optional<std::int64_t> PreviousDay;
    for (const TPlace& Place : *Places) {
      std::string Label;
      if (Place.Named) {
        try {
          switch (Step.Kind) {
            case TStepKind::Seconds:
              if (Step.Count >= SecondsPerDay) {
                Label = DateOf(Place.Day);
              } else {
                Label = TimeOfDay(Place.Time, Step.Count < 60, Settings);
                if (PreviousDay != Place.Day) Label += '\n' + DateOf(Place.Day);
              }
              break;
            case TStepKind::Months: {
              const calendar::TCalendarDate Date = calendar::DateOfDayNumber(Place.Day);
              Label = presentation::Utf8FromWindows1252(Settings.ShortMonthNames[Date.Month - 1]) +
                      ' ' + std::to_string(Date.Year);
              break;
            }
            case TStepKind::Years:
              Label = std::to_string(calendar::DateOfDayNumber(Place.Day).Year);
              break;
          }
        } catch (const weather::EInvalidOp&) {
          Label.clear();  // a time stamp no date stands for
        }
      }
      if (!Label.empty()) {
        const double Width = WidthOf(Label, Room);
        const double Middle = (Place.Time - From) * Scale;
        const double LabelLeft = Middle - Width / 2;
        const double LabelRight = Middle + Width / 2;
        if (!std::isfinite(Width) || LabelLeft < -Left || LabelRight > Room.Width + Right) {
          Label.clear();  // it would overflow: the tick stays without it
        } else if (LabelLeft - PreviousRight < TimeLabelGap) {
          Fits = false;
          break;
        } else {
          PreviousRight = LabelRight;
          PreviousDay = Place.Day;
        }
      }
      Labelled.push_back({Place.Time, std::move(Label)});
    }
    if (Fits || Last) {
      if (!Fits) {
        for (TTimeTick& Tick : Labelled) Tick.Label.clear();
      }
      return Labelled;
    }
  }
  return Ticks;
}

TValueTicks ValueTicks(double Low, double High, int MaxIntervals) {
  if (!(Low < High) || !std::isfinite(High - Low) || MaxIntervals < 1) return {Low, High, 2};
  const double Least = (High - Low) / MaxIntervals;
  // The power of ten at or below Least, kept exact where doubles can: a step of 0.1 is 1 / 10
  // rounded once, so that ten of them make 1 on every platform's library.
  const double Exponent = std::floor(std::log10(Least));
  double Power = 1.0;
  const bool Small = std::fabs(Exponent) <= 22;
  if (Small) {
    for (double Count = 0; Count < std::fabs(Exponent); ++Count) Power *= 10.0;
  } else {
    Power = std::pow(10.0, Exponent);
  }
  for (const double Factor : {1.0, 2.0, 2.5, 5.0, 10.0, 20.0, 25.0, 50.0, 100.0}) {
    const double Step = !Small || Exponent >= 0 ? Power * Factor : Factor / Power;
    if (!(Step >= Least) || !std::isfinite(Step)) continue;
    const double First = std::floor(Low / Step) * Step;
    const double Last = std::ceil(High / Step) * Step;
    const double Intervals = std::round((Last - First) / Step);
    if (Intervals > MaxIntervals || !std::isfinite(First) || !std::isfinite(Last)) continue;
    if (!(First < Last)) break;
    return {First, Last, static_cast<int>(Intervals) + 1};
  }
  return {Low, High, 2};
}

TTimeSpan DrawableSpan(double From, double To) {
  if (!std::isfinite(From) || !std::isfinite(To)) return {0.0, 1.0};
  if (From > To) std::swap(From, To);
  From = std::clamp(From, -FarthestTime, FarthestTime);
  To = std::clamp(To, -FarthestTime, FarthestTime);
  const double Middle = From / 2 + To / 2;
  // Least span: a second, or what the magnitude still tells apart.
  const double Least = std::max(Second, std::fabs(Middle) * 1e-12);
  if (To - From < Least) return {Middle - Least / 2, Middle + Least / 2};
  return {From, To};
}

TTimeSpan ViewWithin(double From, double To, TTimeSpan Whole) {
  TTimeSpan Span = DrawableSpan(From, To);
  const double Length = Span.To - Span.From;
  if (Length >= Whole.To - Whole.From) {
    Span = Whole;
  } else if (Span.From < Whole.From) {
    Span = {Whole.From, Whole.From + Length};
  } else if (Span.To > Whole.To) {
    Span = {Whole.To - Length, Whole.To};
  }
  return DrawableSpan(Span.From, Span.To);
}

TTimeSpan ZoomView(TTimeSpan View, TTimeSpan Whole, double Factor, double Time) {
  if (!std::isfinite(Factor) || !(Factor > 0.0)) return ViewWithin(View.From, View.To, Whole);
  if (!std::isfinite(Time)) Time = View.From / 2 + View.To / 2;
  return ViewWithin(Time - (Time - View.From) * Factor, Time + (View.To - Time) * Factor, Whole);
}

TTimeSpan PanView(TTimeSpan View, TTimeSpan Whole, double Days) {
  if (!std::isfinite(Days)) Days = 0.0;
  return ViewWithin(View.From + Days, View.To + Days, Whole);
}

TValueSpan DrawableValues(double Min, double Max) {
  if (!(Min <= Max)) return {0.0, 1.0};
  const double Magnitude = std::max(std::fabs(Min), std::fabs(Max));
  double Room = (Max - Min) * 0.02;
  if (!(Room > Magnitude * 1e-9) || !std::isfinite(Room)) {
    Room = std::isfinite(Room) && Room > 0.0 ? Room : std::max(Magnitude * 0.05, 0.5);
  }
  // The room never crosses zero: a rain of 0 stays on the edge.
  double Low = Min - Room;
  double High = Max + Room;
  if (Min >= 0.0 && Low < 0.0) Low = 0.0;
  if (Max <= 0.0 && High > 0.0) High = 0.0;
  if (!std::isfinite(Low) || !std::isfinite(High) || !(Low < High)) {
    return {std::max(Min, -std::numeric_limits<double>::max() / 2),
            std::min(Max, std::numeric_limits<double>::max() / 2) + 1.0};
  }
  return {Low, High};
}

}  // namespace chart
