// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/DaySummaries.h"

#include <cmath>
#include <numbers>

namespace archive {

// Accumulates a day's statistics row by row, without keeping the rows. TDaySummary::Add passes
// each value to the scalar statistics of its type, then gust and mean speed to the wind
// statistics. Comparisons are strict, so the earliest of equal extremes keeps its time only if
// rows come in time order. Totals run on until Clear.
void TScalarStats::AddHighLow(std::optional<double> Value, std::int64_t Time) {
  if (!Value) return;
  if (!Min || *Value < *Min) {
    Min = Value;
    MinTime = Time;
  }
  if (!Max || *Value > *Max) {
    Max = Value;
    MaxTime = Time;
  }
}

void TScalarStats::AddSum(std::optional<double> Value, std::int64_t Weight) {
  if (!Value) return;
  Sum += *Value;
  ++Count;
  WeightedSum += *Value * static_cast<double>(Weight);
  SumTime += Weight;
}

void TWindStats::AddHighLow(std::optional<double> Speed, std::optional<double> Direction,
                            std::int64_t Time) {
  if (!Speed) return;
  if (!Min || *Speed < *Min) {
    Min = Speed;
    MinTime = Time;
  }
  if (!Max || *Speed > *Max) {
    Max = Speed;
    MaxTime = Time;
    // Overwritten even when none, so a new high without a direction doesn't keep the direction of
    // the former high.
    MaxDirection = Direction;
  }
}

void TWindStats::AddSum(std::optional<double> Speed, std::optional<double> Direction,
                        std::int64_t Weight) {
  if (!Speed) return;
  const auto W = static_cast<double>(Weight);
  Sum += *Speed;
  ++Count;
  WeightedSum += W * *Speed;
  SumTime += Weight;
  SquareSum += *Speed * *Speed;
  WeightedSquareSum += W * *Speed * *Speed;
  if (Direction) {
    // A compass direction turned into the mathematical angle from the east.
    const double Angle = (90.0 - *Direction) * (std::numbers::pi / 180.0);
    // A wind from 90 degrees has angle 0 and adds only to XSum; one from 0 degrees adds only to
    // YSum.
    XSum += W * *Speed * std::cos(Angle);
    YSum += W * *Speed * std::sin(Angle);
  }
  // A calm adds nothing to the vector but its time still counts; a moving wind without direction
  // is left out of both.
  if (Direction || *Speed == 0) DirectionSumTime += Weight;
}

TDaySummary::TDaySummary(std::size_t Types, TWindPlaces Wind) : FPlaces(Wind), FScalars(Types) {
  Clear();
}

void TDaySummary::Clear() {
  for (TScalarStats& Stats : FScalars) Stats = TScalarStats();
  FWind.reset();
  if (FPlaces.Speed) FWind.emplace();
}

void TDaySummary::Add(std::int64_t DateTime, std::int64_t IntervalMinutes,
                      std::span<const std::optional<double>> Values) {
  // Seconds: a value of 10 over 5 minutes weighs 300 and adds 3000 to WeightedSum.
  const std::int64_t Weight = IntervalMinutes * 60;
  for (std::size_t Index = 0; Index < FScalars.size() && Index < Values.size(); ++Index) {
    FScalars[Index].AddHighLow(Values[Index], DateTime);
    FScalars[Index].AddSum(Values[Index], Weight);
  }
  if (!FWind) return;
  const auto At = [&](std::optional<std::size_t> Place) -> std::optional<double> {
    return Place && *Place < Values.size() ? Values[*Place] : std::nullopt;
  };
  // The gust first, then the mean, whose direction stands in for the gust's only where the
  // table has no column for it.
  const std::optional<double> GustDirection =
      FPlaces.GustDirection ? At(FPlaces.GustDirection) : At(FPlaces.Direction);
  FWind->AddHighLow(At(FPlaces.Gust), GustDirection, DateTime);
  // At equal speeds the gust's direction stays, as only a higher mean replaces it.
  FWind->AddHighLow(At(FPlaces.Speed), At(FPlaces.Direction), DateTime);
  FWind->AddSum(At(FPlaces.Speed), At(FPlaces.Direction), Weight);
}

}  // namespace archive
