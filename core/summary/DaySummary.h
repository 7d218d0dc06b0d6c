// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Days, months and years of a station's records: the highs and lows with their times, the
// time-weighted means, the rain, the wind and the degree days of each day, and the months and
// years made of the days. Standard library only; the records come in as samples, so that the
// same days are made from history records (SummarizeRecords) and from the rows of a weather
// server's archive table (the climatological reports).

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "calendar/Clock.h"
#include "datacheck/DataCheck.h"
#include "history/HistoryRecord.h"

namespace summary {

// The quantities that have a low, a high and a mean per day, in the order of their columns.
enum class TQuantity : std::uint8_t {
  TempOutdoor,      // degrees Celsius
  DewPoint,         // degrees Celsius
  WindChill,        // degrees Celsius
  HumidityOutdoor,  // %
  PressureRel,      // hPa
  WindSpeed,        // m/s
  WindGust,         // m/s
};
inline constexpr std::size_t QuantityCount = 7;

// 65 degrees Fahrenheit, the base of both kinds of degree days unless told otherwise.
inline constexpr double DefaultDegreeDayBase = (65.0 - 32.0) * 5.0 / 9.0;

enum class TDegreeDays : std::uint8_t {
  Mean,        // the base against the day's mean, once a day
  Integrated,  // the base against each sample, weighted by the time it stands for
};

struct TSummaryOptions {
  // The hour of the station's clock at which a day begins: 0 (the day from 00:00 exclusive to
  // 24:00 inclusive) or 9 (09:00 exclusive to 09:00 inclusive of the next morning).
  int DayStartHour = 0;
  double BaseHeat = DefaultDegreeDayBase;  // degrees Celsius
  double BaseCool = DefaultDegreeDayBase;  // degrees Celsius
  TDegreeDays DegreeDays = TDegreeDays::Mean;
};

// One observation: what one record, or one archive row, gives for the interval that ends at
// Time. A value absent from Present is none.
struct TSample {
  calendar::TMilliseconds Time = 0;
  double Weight = 0;  // the seconds the sample stands for
  std::array<double, QuantityCount> Values{};
  double RainMm = 0;          // the rain of the interval
  double Direction = 0;       // degrees, where the wind blows from
  std::uint16_t Present = 0;  // bit i for Values[i], RainBit, DirectionBit
  static constexpr std::uint16_t RainBit = 1u << QuantityCount;
  static constexpr std::uint16_t DirectionBit = 1u << (QuantityCount + 1);
};

// The low, the high and the sums of one quantity over a day or a longer span. The low and the
// high keep the first time they were reached.
struct TStat {
  std::uint32_t Count = 0;
  double Min = 0;
  double Max = 0;
  calendar::TMilliseconds MinTime = 0;
  calendar::TMilliseconds MaxTime = 0;
  double Sum = 0;
  double WeightedSum = 0;  // value times seconds
  double Weight = 0;       // seconds

  // Takes a finite value at Time standing for Seconds. Throws nothing.
  void Add(double Value, calendar::TMilliseconds Time, double Seconds);
  // Adds a whole span's figures, later in time than those already held. Throws nothing.
  void Merge(const TStat& Later);
  // The time-weighted mean; none without a sample of positive weight. Throws nothing.
  std::optional<double> Mean() const;
};

// The wind as a vector: the highest of speed and gust with its first time, and the sums of the
// vector of the speed, weighted by time, whose direction is the dominant one.
struct TWindStat {
  std::uint32_t HighCount = 0;
  double High = 0;  // m/s
  calendar::TMilliseconds HighTime = 0;
  double X = 0;  // east, m/s times seconds
  double Y = 0;  // north
  double RunKm = 0;

  // The direction of the mean vector in degrees (0 up to 360, where the wind comes from); none
  // when the vector is zero.
  std::optional<double> Direction() const;
};

// One day of the station's clock.
struct TDay {
  std::int64_t DayNumber = 0;  // the date the day is named by: the date of its start
  std::array<TStat, QuantityCount> Stats{};
  TWindStat Wind;
  double RainMm = 0;
  std::uint32_t RainCount = 0;  // samples with a rain
  double MaxHourRainMm = 0;     // the most rain within 60 minutes ending at a sample of the day
  double HeatIntegrated = 0;    // degree days, integrated over the samples
  double CoolIntegrated = 0;
  std::uint32_t Records = 0;     // samples of the day
  std::uint32_t Expected = 0;    // samples a day of the median interval holds
  std::uint32_t Findings = 0;    // records of the day with a finding left out, whole or in part
  std::uint32_t RainResets = 0;  // totals that fell back, taken as a reset of the gauge
};

// The heating and cooling degree days of a day under Options; none without a mean temperature
// (TDegreeDays::Mean) or without a temperature (Integrated). Throw nothing.
std::optional<double> HeatingDegreeDays(const TDay& Day, const TSummaryOptions& Options);
std::optional<double> CoolingDegreeDays(const TDay& Day, const TSummaryOptions& Options);

// The day of the station's clock that a sample at Time belongs to: the day whose end it is at
// or before, and whose start it is after. Throws nothing.
std::int64_t DayOfTime(calendar::TMilliseconds Time, int DayStartHour);

// Makes days of samples handed over in time order (equal times are the caller's to drop).
class TDayBuilder {
 public:
  // MedianSeconds sets the records a day expects (none when it is 0). Throws nothing.
  TDayBuilder(const TSummaryOptions& Options, double MedianSeconds);

  // Throws only std::bad_alloc, the days made so far kept.
  void Add(const TSample& Sample);
  // Marks the day of the last sample added (there must be one): its record had findings left
  // out, its rain total was taken as a reset. Throw nothing.
  void CountFinding() { ++FDays.back().Findings; }
  void CountReset() { ++FDays.back().RainResets; }

  // The days that have samples, in order. The builder is then empty. Throws nothing.
  std::vector<TDay> Take();

 private:
  TSummaryOptions FOptions;
  double FMedianSeconds;
  std::vector<TDay> FDays;
  struct THourRain {
    calendar::TMilliseconds Time;
    double Mm;
  };
  std::vector<THourRain> FHour;  // the rains of the last 60 minutes of the current day
  std::size_t FHourFirst = 0;
  double FHourSum = 0;
};

// What SummarizeRecords passed over.
struct TRecordCounts {
  std::uint64_t Unshowable = 0;      // time stamps that show no date-time
  std::uint64_t Duplicates = 0;      // the second and later of equal time stamps
  std::uint64_t OutOfOrder = 0;      // records earlier than the record before them in the file
  std::uint64_t FindingRecords = 0;  // records with a finding left out, whole or in part
  std::uint64_t RainResets = 0;
};

struct TRecordSummary {
  std::vector<TDay> Days;
  TRecordCounts Counts;
  double MedianSeconds = 0;
};

// What a record's findings take out of its summary: a bit per quantity, the rain, the wind
// direction; AllBits for the record as a whole.
struct TExclusion {
  std::size_t Index;  // of the record in the span summarised
  std::uint16_t Bits;
};
inline constexpr std::uint16_t AllBits = 0xFFFF;

// The exclusion of one finding of the record at Index: its field and what is derived from it,
// or the whole record for the time, "cannot be shown" and anything not one field. None for a
// note of the time rule, which says nothing bad of its record. Throws nothing.
std::optional<TExclusion> ExclusionOfFinding(const datacheck::TFinding& Finding, std::size_t Index);

// The days of Records: each record's values (those outside the data check's default ranges
// none), in the order of their time stamps (a stable order for a file out of order), a time
// stamp that shows no date-time left out and counted, equal time stamps counted once (the
// first in the file). A record stands for the time since the record before it, at most ten
// median intervals (the gap limit of the data check). Its rain is the rise of the rain total
// since the last total kept: a fall to at most the check's reset level is a reset, the rain
// then the new total; another fall or a jump beyond the check's limit is no rain. Excluded
// (ascending by Index, several per record allowed) takes values out. Throws std::bad_alloc,
// nothing else, whatever the records hold; raises no floating-point fault flag.
TRecordSummary SummarizeRecords(std::span<const history::THistoryRecord> Records,
                                const TSummaryOptions& Options,
                                std::span<const TExclusion> Excluded = {});

// A first pass over records in file order for TRecordStream: whether their showable time stamps
// are in order, and the median interval SummarizeRecords takes of them. The intervals are
// counted by whole seconds, a few megabytes at most for any number of records.
class TTimeScan {
 public:
  // The next records of the file. Throws only std::bad_alloc, the scan then of no further use.
  void Add(std::span<const history::THistoryRecord> Records);
  // Whether no showable time stamp is earlier than the one before it. Throws nothing.
  bool Ordered() const { return FOrdered; }
  // The median interval in seconds, 0 without an interval; that of SummarizeRecords when
  // Ordered. Throws nothing.
  double MedianSeconds() const;

 private:
  static constexpr std::uint32_t ShortLimit = 1u << 20;
  bool FOrdered = true;
  std::optional<calendar::TMilliseconds> FLast;
  std::uint64_t FCount = 0;
  std::vector<std::uint32_t> FShort;  // counts by the second below ShortLimit
  std::map<std::uint32_t, std::uint64_t> FLong;
};

struct TRecordWalk;

// SummarizeRecords of records in time order handed over block by block, keeping the days alone:
// the same days and counts as SummarizeRecords of all of them, given the median of a TTimeScan
// of the same records that found them Ordered.
class TRecordStream {
 public:
  // Throws only std::bad_alloc.
  TRecordStream(const TSummaryOptions& Options, double MedianSeconds);
  ~TRecordStream();

  // The next records, Bits (empty, or one a record) what their findings take out, as the Bits
  // of TExclusion. Throws only std::bad_alloc, the days made so far kept.
  void Add(std::span<const history::THistoryRecord> Records,
           std::span<const std::uint16_t> Bits = {});
  // The summary of the records given. The stream is then of no further use. Throws nothing.
  TRecordSummary Take();

 private:
  std::unique_ptr<TRecordWalk> FWalk;
  TRecordSummary FSummary;
  std::optional<calendar::TMilliseconds> FLast;
};

// A month (Month 1 to 12) or a year (Month 0) made of days.
struct TPeriod {
  std::int64_t Year = 0;
  unsigned Month = 0;
  std::uint32_t Days = 0;                          // days with samples
  std::array<TStat, QuantityCount> Stats{};        // the extremes with their times, the sums
  std::array<double, QuantityCount> MeanOfDays{};  // the mean of the days' means
  std::array<std::uint32_t, QuantityCount> DaysWithMean{};
  double MeanOfHighs = 0;  // the mean of the days' highs of the outdoor temperature
  double MeanOfLows = 0;
  TWindStat Wind;
  std::int64_t WindHighDay = 0;
  double RainMm = 0;
  std::uint32_t RainCount = 0;
  double MaxDayRainMm = 0;
  std::int64_t MaxDayRainDay = 0;  // the first day with the most rain
  double MaxHourRainMm = 0;
  double HeatDegreeDays = 0;
  double CoolDegreeDays = 0;
  std::uint32_t Records = 0;
  std::uint32_t Expected = 0;
  std::uint32_t Findings = 0;
  std::uint32_t RainResets = 0;
  // Days at or beyond the thresholds: high >= 30, high <= 0, low <= 0, low <= -20 degrees
  // Celsius; rain >= 0.3, 3 and 30 mm.
  std::uint32_t HotDays = 0, IceDays = 0, FrostDays = 0, VeryColdDays = 0;
  std::uint32_t RainDays = 0, WetDays = 0, SoakDays = 0;
};

// The months (ByYear false) or the years of Days, in order. Throws only std::bad_alloc.
std::vector<TPeriod> SummarizePeriods(std::span<const TDay> Days, const TSummaryOptions& Options,
                                      bool ByYear);

}  // namespace summary
