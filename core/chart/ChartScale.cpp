#include "chart/ChartScale.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "calendar/Clock.h"
#include "presentation/Windows1252.h"
#include "weather/MathErrors.h"

namespace chart {

namespace {

constexpr double Second = 1.0 / calendar::SecondsPerDay;
// Beyond this the time axis has nothing to show a user; spans stay finite within it.
constexpr double FarthestTime = 1e300;

}  // namespace

TValueTicks ValueTicks(double Low, double High, int MaxIntervals) {
  if (!(Low < High) || !std::isfinite(High - Low) || MaxIntervals < 1) return {Low, High, 2};
  const double Least = (High - Low) / MaxIntervals;
  const double Power = std::pow(10.0, std::floor(std::log10(Least)));
  for (const double Factor : {1.0, 2.0, 2.5, 5.0, 10.0, 20.0, 25.0, 50.0, 100.0}) {
    const double Step = Power * Factor;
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

std::vector<TTimeTick> TimeTicks(double From, double To, int MaxTicks,
                                 const presentation::TDateTimeFormat& Format) {
  std::vector<TTimeTick> Ticks;
  if (!(From < To) || !std::isfinite(To - From) || MaxTicks < 1) return Ticks;
  constexpr double Day = calendar::SecondsPerDay;
  static constexpr double Steps[] = {1,     2,     5,   10,      15,      30,      60,
                                     120,   300,   600, 900,     1800,    3600,    10800,
                                     21600, 43200, Day, 2 * Day, 7 * Day, 14 * Day};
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
  for (int Index = 0; Index <= MaxTicks + 1; ++Index) {
    // A whole multiple of a step in seconds is rounded to the second it stands for.
    double Time = (First + Index) * Step;
    if (Step < 1.0) Time = std::round(Time * calendar::SecondsPerDay) / calendar::SecondsPerDay;
    if (Time > To) break;
    if (Time < From || !(Time > Previous)) continue;
    Previous = Time;
    std::string Label;
    if (std::fabs(Time) < static_cast<double>(calendar::DayNumberOfDate(10'000, 1, 1))) {
      try {
        Label = presentation::Utf8FromWindows1252(Format.Text(Time));
      } catch (const weather::EInvalidOp&) {
        Label.clear();  // a time stamp no date stands for
      }
    }
    Ticks.push_back({Time, std::move(Label)});
  }
  return Ticks;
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
