// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "datacheck/DataCheck.h"
#include "history/HistoryRecord.h"
#include "history/RecordStore.h"

namespace chart {

struct TChartMemory;
struct TLeftOutRecords;

// What a chart line shows: a stored field as the grid shows it, or a derived value.
enum class TQuantity : std::uint8_t {
  TempOutdoor,      // degrees Celsius
  TempIndoor,       // degrees Celsius
  DewPoint,         // degrees Celsius, from the outdoor temperature and humidity
  WindChill,        // degrees Celsius, from the outdoor temperature and the wind speed
  HumidityOutdoor,  // %
  HumidityIndoor,   // %
  PressureAbs,      // hPa
  PressureRel,      // hPa
  WindSpeed,        // m/s, as stored
  WindGust,         // m/s, as stored
  WindSpeedKmh,     // km/h, as the grid shows it
  WindGustKmh,      // km/h, as the grid shows it
  RainTotal,        // mm
  RainRelative,     // mm
};
inline constexpr std::size_t QuantityCount = 14;

// The quantity's name, as a legend and the command line show it: "outdoor temperature", ...
std::string_view QuantityName(TQuantity Quantity);
// Its name in options: "temp-outdoor", "temp-indoor", "dew-point", "wind-chill",
// "humidity-outdoor", "humidity-indoor", "abs-pressure", "rel-pressure", "wind-speed", "gust",
// "wind-speed-kmh", "gust-kmh", "rain-total", "relative-rain".
std::string_view QuantityKey(TQuantity Quantity);
// Its unit, Windows-1252 bytes as the grid's headers write it: "\xb0" "C", "%", "hPa", "m/s",
// "km/h", "mm".
std::string_view QuantityUnit(TQuantity Quantity);
// The quantity whose QuantityKey is Key, if any.
std::optional<TQuantity> QuantityOfKey(std::string_view Key);

// One point of a line: a record's time stamp, its value, and its number in the store.
struct TChartPoint {
  double Time;
  double Value;
  std::int32_t RecordNumber;
  friend bool operator==(const TChartPoint&, const TChartPoint&) = default;
};

// The pixel column, 0 to Columns - 1, of a time stamp in the span [From, To] split into Columns
// equal columns: (Time - From) times Columns / (To - From), the quotient taken first, in
// extended precision, rounded down; To itself, and anything beyond the last column, in the last
// column, anything before From in the first. When From equals To every time stamp is in column
// 0. Needs finite From <= To and Columns >= 1 (then it never overflows, for any finite time
// stamps); throws nothing.
int ColumnOf(double Time, double From, double To, int Columns);

// The points of one quantity over a range of the store, by time stamp, ready to be reduced for
// a plot of a given number of pixel columns over any time span: for each column the points of
// least and greatest value in it (and the records they come from), so that a million records
// draw as about two points a column and no spike is lost. Immutable once made and cheap to copy;
// the store may change afterwards, and const calls may run on several threads at once.
//
// Which records are left out of the line and counted: those whose time stamp is not finite
// (huge finite ones are kept), those whose value is not finite, and those whose value cannot be
// made: a derivation that fails (a dew point of a humidity of 0), km/h and wind chill where the
// grid shows "--" (a wind or gust above 180 km/h), a derived value beyond the range of a single.
// Besides, the records the caller leaves out (TLeftOutRecords, the data check's bad records):
// those of a bad time stamp from every line, those of a bad value from that quantity's line,
// each counted apart.
// Records out of time order go where their time stamp puts them; of several at one time stamp
// the earlier record comes first.
//
// Values: a stored field as the single it is (m/s for the wind and gust); km/h as the grid's
// MsToKmh makes them; the dew point and the wind chill as the grid's derivations make them,
// rounded to single precision, which is more than a plot can show.
class TChartSeries {
 public:
  // The points of Quantity for records First to Last of Store (the effective range, as a save
  // takes it). For several quantities of one range MakeChartSeries is faster and smaller.
  // Throws std::bad_alloc only.
  TChartSeries(const history::TRecordStore& Store, std::int32_t First, std::int32_t Last,
               TQuantity Quantity);

  TQuantity Quantity() const;
  // The points kept, and the records of the range left out.
  std::size_t PointCount() const;
  std::size_t LeftOut() const;
  // Of those left out, the records whose time stamp is not finite: the same for every quantity
  // of one range. The others are left out for their value.
  std::size_t TimeLeftOut() const;
  // Of those left out, the records the caller left out for their time stamp (whose time stamp
  // is finite: the others count in TimeLeftOut), the same for every quantity of one range; and
  // those it left out for this quantity's value, whose value would otherwise be drawn.
  std::size_t BadTimeLeftOut() const;
  std::size_t BadValueLeftOut() const;
  // The least and greatest time stamp of the points kept; 0 without points.
  double FirstTime() const;
  double LastTime() const;
  // The least and greatest time stamp of the records in the time order, whatever their values
  // (those with a finite time stamp not left out): the same for every quantity of one range;
  // 0 without such records.
  double FirstRecordTime() const;
  double LastRecordTime() const;

  // The reduced line over the time span [From, To] split into Columns equal columns (see
  // ColumnOf): in time order, for each column with points, its point of least value and its
  // point of greatest value (one when they are the same point; of equal values the earlier in
  // time order), at most 2 * Columns points in all; plus the last point before From and the
  // first after To, when there are such, so that the line runs to the edges. Its cost depends on
  // Columns, not on the points in the span: for each column a few dozen steps of binary search,
  // the buckets of 64 points that it covers combined (about two per level of the levels), and
  // at most 126 single points at its edges. Empty when Columns < 1, when From or To is not
  // finite, or when From > To. Throws std::bad_alloc only.
  std::vector<TChartPoint> Reduce(double From, double To, int Columns) const;

  // The point whose time stamp is nearest Time (the earlier one of two as near, and of several
  // points at that time stamp the first); none without points or when Time is not a number.
  std::optional<TChartPoint> Nearest(double Time) const;

  // The representation, shared by copies: see ChartData.cpp.
  struct TData;

 private:
  explicit TChartSeries(std::shared_ptr<const TData> Data);
  friend std::vector<TChartSeries> MakeChartSeries(std::span<const history::THistoryRecord>,
                                                   std::int32_t, std::span<const TQuantity>,
                                                   const TLeftOutRecords*);
  friend TChartMemory ChartMemory(std::span<const TChartSeries> Series);

  std::shared_ptr<const TData> FData;
};

// Records to leave out of the lines, by their numbers in the store, each list ascending
// (numbers outside the records given are passed over): TimeStamps out of every line and out of
// the time order, so that they set no span; Values[Quantity] out of that quantity's line alone.
// LeftOutByFindings makes them from the data check's findings.
struct TLeftOutRecords {
  std::vector<std::int32_t> TimeStamps;
  std::array<std::vector<std::int32_t>, QuantityCount> Values;
};

// The records the lines leave out for Findings (of any records, in any order): a removable
// finding (datacheck::IsRemovable) of the time stamp leaves its record out of every line; one
// of a field leaves it out of the lines that show the field or are derived from it (the dew
// point from the outdoor temperature and humidity, the wind chill from the outdoor temperature
// and the wind speed, the km/h lines from their field in m/s); one of the dew point or the wind
// chill out of that line. The notes of the time rule leave nothing out. Throws std::bad_alloc
// only.
TLeftOutRecords LeftOutByFindings(std::span<const datacheck::TFinding> Findings);
// LeftOutByFindings one finding at a time: AddLeftOut for each, then SortLeftOut. Throw
// std::bad_alloc only.
void AddLeftOut(TLeftOutRecords& LeftOut, const datacheck::TFinding& Finding);
void SortLeftOut(TLeftOutRecords& LeftOut);

// The series of each of Quantities, in that order, for Records (fewer than 2^31, as any range
// of a store), whose first record has the number FirstNumber in the store, leaving out LeftOut
// when given. They share what the
// quantities share: the records' time order (made once), the values of a wind in m/s and in
// km/h. The records are read once, the values made on the threads of
// presentation::MakeBlocksInOrder. Memory: 8 bytes a record for the time order (12 when the
// records are out of order or some time stamps are not finite), 4 a record for each field or
// derivation used, and half a byte a record for each series' levels. Throws std::bad_alloc
// only; never throws for any record content and leaves no floating-point fault flag raised.
// Leaving records out costs a byte a record while the series are made, for each distinct list
// of Values used, and nothing when no list is given.
std::vector<TChartSeries> MakeChartSeries(std::span<const history::THistoryRecord> Records,
                                          std::int32_t FirstNumber,
                                          std::span<const TQuantity> Quantities,
                                          const TLeftOutRecords* LeftOut = nullptr);

// MakeChartSeries for records First to Last of Store (the effective range, as a save takes it).
std::vector<TChartSeries> MakeChartSeries(const history::TRecordStore& Store, std::int32_t First,
                                          std::int32_t Last, std::span<const TQuantity> Quantities,
                                          const TLeftOutRecords* LeftOut = nullptr);

// What a line counts of the records it was made of, as TChartSeries tells it: enough for the
// note under a chart and for its span, whether the line was kept whole or reduced while read.
struct TLineCounts {
  TQuantity Quantity = TQuantity::TempOutdoor;
  std::size_t PointCount = 0;
  std::size_t LeftOut = 0;
  std::size_t TimeLeftOut = 0;
  std::size_t BadTimeLeftOut = 0;
  std::size_t BadValueLeftOut = 0;
  double FirstTime = 0.0;
  double LastTime = 0.0;
  double FirstRecordTime = 0.0;
  double LastRecordTime = 0.0;
  friend bool operator==(const TLineCounts&, const TLineCounts&) = default;
};

// The counts of Series. Throws nothing.
TLineCounts CountsOf(const TChartSeries& Series);

// The lines of several quantities for records handed over a block at a time, never held: the
// counts MakeChartSeries would give their series, and with a span, the lines
// TChartSeries::Reduce would give over it, kept as they come (per pixel column the points of
// least and greatest value, and the nearest points beyond the span's edges), so that the memory
// depends on the columns, not on the records. The same rules as the series: the same records
// left out, the same values, the same choice among equal values (the earlier in time order).
class TLineReduction {
 public:
  // The span and the columns of the lines, as TChartSeries::Reduce takes them.
  struct TReduceTo {
    double From;
    double To;
    int Columns;
  };

  // Lines of Quantities leaving out LeftOut when given (which must outlive the reduction),
  // reduced to Reduce when given (nothing reduced when it is not a valid span: Columns < 1,
  // From or To not finite, From > To). Throws std::bad_alloc only.
  TLineReduction(std::span<const TQuantity> Quantities, const TLeftOutRecords* LeftOut,
                 std::optional<TReduceTo> Reduce);

  // The next records, the first numbered FirstNumber, each following one one higher; numbers
  // ascend from block to block, as a range of a file read in order gives them. Throws nothing.
  void Add(std::span<const history::THistoryRecord> Records, std::int32_t FirstNumber);

  // Takes in what Other (of the same quantities, left-out records and span) was given, as if
  // it had been given here: the records may be split among several reductions, made on several
  // threads, and merged in any order. Throws nothing.
  void Merge(const TLineReduction& Other);

  // The counts of each quantity's line, in the order given. Throws std::bad_alloc only.
  std::vector<TLineCounts> Counts() const;
  // The reduced line of the Index-th quantity: what TChartSeries::Reduce gives over the span
  // for the records added. Throws std::bad_alloc only.
  std::vector<TChartPoint> Line(std::size_t Index) const;

 private:
  struct TKept {
    double Time;
    std::int32_t Number;
    float Value;
  };
  struct TCell {
    std::optional<TKept> Least;
    std::optional<TKept> Greatest;
  };
  struct TLine {
    TQuantity Quantity;
    std::uint8_t Source;
    bool Kmh;
    const std::vector<std::int32_t>* LeftOut;  // nullptr for none
    TLineCounts Counts;
    bool AnyPoint = false;
    std::size_t Shown = 0;  // the values left out for the check that a km/h line could show
    std::optional<TKept> Before;
    std::optional<TKept> After;
    std::vector<TCell> Cells;
  };
  TChartPoint PointOf(const TLine& Line, const TKept& Kept) const;

  const std::vector<std::int32_t>* FBadTimes = nullptr;
  std::optional<TReduceTo> FReduce;
  std::vector<TLine> FLines;
  std::size_t FRecordCount = 0;
  std::size_t FTimeNotFinite = 0;
  std::size_t FBadTimeCount = 0;
  bool FAnyRecordTime = false;
  double FFirstRecordTime = 0.0;
  double FLastRecordTime = 0.0;
};

// What series hold in memory, in bytes, each part shared among them counted once: the time
// order (time stamps and record numbers), the values, and the reduction levels.
struct TChartMemory {
  std::size_t Timeline = 0;
  std::size_t Values = 0;
  std::size_t Levels = 0;
  std::size_t Total() const { return Timeline + Values + Levels; }
};
TChartMemory ChartMemory(std::span<const TChartSeries> Series);

}  // namespace chart
