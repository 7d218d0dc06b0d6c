// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The day summaries of a weather server's archive (weewx's archive_day_* tables) made from the
// archive rows of a day, as the server's own backfill makes them: per observation type the
// lowest and highest value with their times, the sum, count, time-weighted sum and summed time;
// for the wind vector also the direction of the highest speed, the summed vector components,
// the time with a direction and the sums of squares. Standard library only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace archive {

// The statistics of one observation type over one day. Min and Max are none while the day has
// no value of the type; the times then mean nothing.
struct TScalarStats {
  std::optional<double> Min;
  std::int64_t MinTime = 0;
  std::optional<double> Max;
  std::int64_t MaxTime = 0;
  double Sum = 0;
  std::int64_t Count = 0;
  double WeightedSum = 0;
  std::int64_t SumTime = 0;  // seconds

  // The first of equal lows and highs keeps its time, as rows come in time order.
  void AddHighLow(std::optional<double> Value, std::int64_t Time);
  void AddSum(std::optional<double> Value, std::int64_t Weight);
};

struct TWindStats : TScalarStats {
  std::optional<double> MaxDirection;
  double XSum = 0;  // speed times weight times the east component of where the wind blows from
  double YSum = 0;  // the north component
  std::int64_t DirectionSumTime = 0;
  double SquareSum = 0;
  double WeightedSquareSum = 0;

  // The high and low of a speed; the direction kept with a new high.
  void AddHighLow(std::optional<double> Speed, std::optional<double> Direction, std::int64_t Time);
  // The sums of a speed; a direction is needed for the vector, except for a calm.
  void AddSum(std::optional<double> Speed, std::optional<double> Direction, std::int64_t Weight);
};

// Where the wind's values are among a row's values, if the table has them.
struct TWindPlaces {
  std::optional<std::size_t> Speed, Direction, Gust, GustDirection;
};

// The summary of one archive day: rows added in time order, each its dateTime, its interval in
// minutes and one value per observation type (none for NULL), in a fixed order of types.
class TDaySummary {
 public:
  // Types: the number of observation types of a row; Wind: where the wind's values are among
  // them, the wind vector summed only when the speed is there.
  TDaySummary(std::size_t Types, TWindPlaces Wind);

  // Throws nothing but std::bad_alloc.
  void Add(std::int64_t DateTime, std::int64_t IntervalMinutes,
           std::span<const std::optional<double>> Values);

  // Starts a new day: every statistic back to none and zero.
  void Clear();

  std::span<const TScalarStats> Scalars() const { return FScalars; }
  // Only where TWindPlaces has the speed.
  const std::optional<TWindStats>& Wind() const { return FWind; }

 private:
  TWindPlaces FPlaces;
  std::vector<TScalarStats> FScalars;
  std::optional<TWindStats> FWind;
};

// The start of the archive day of a row in the server's way: the local midnight before it, a row
// stamped at midnight itself ending the day before. The local calendar is the caller's.
struct TArchiveDay {
  std::int64_t Start = 0;  // Unix seconds of the midnight that opens the day
  std::int64_t End = 0;    // of the one that closes it: the day holds Start < dateTime <= End
  bool Holds(std::int64_t DateTime) const { return DateTime > Start && DateTime <= End; }
};

}  // namespace archive
