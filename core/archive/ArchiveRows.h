// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rows of a weather server's archive table made from history records: one row per record,
// the record's values in the units the table asks for. Standard library only: the database
// itself, and the system's time zones, stay with the command-line tool, which hands in the
// conversion of the station's clock to Unix time.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "calendar/Clock.h"
#include "datacheck/DataCheck.h"
#include "history/HistoryRecord.h"

namespace archive {

// The unit systems of the archive's usUnits column: Us (degrees Fahrenheit, inHg, mph,
// inches), Metric (degrees Celsius, mbar, km/h, cm), MetricWx (degrees Celsius, mbar, m/s, mm).
enum class TUnitSystem : std::int32_t { Us = 1, Metric = 16, MetricWx = 17 };

// The unit system of a usUnits code, if it is one of the three.
std::optional<TUnitSystem> UnitSystemOfCode(std::int64_t Code);

// A value of a row: NULL, a whole number or a finite real.
struct TCell {
  enum class TKind : std::uint8_t { Null, Integer, Real };
  TKind Kind = TKind::Null;
  std::int64_t Integer = 0;
  double Real = 0;

  static TCell Whole(std::int64_t Value) { return {TKind::Integer, Value, 0}; }
  // NULL unless Value is finite.
  static TCell Number(std::optional<double> Value);
};

// What the cells of one row are made from: the record's values in the row's units, none where
// the value is not finite or outside the default ranges of the data check.
struct TRowInput {
  TUnitSystem Units = TUnitSystem::MetricWx;
  std::int64_t DateTime = 0;         // Unix seconds
  std::int64_t IntervalMinutes = 1;  // at least 1
  std::optional<double> Rain;        // the interval's; none where the total is missing or jumps
  std::optional<double> Barometer, Pressure, OutTemp, InTemp, OutHumidity, InHumidity;
  std::optional<double> WindSpeed, WindDir, WindGust;
  std::optional<double> AltitudeMetres;  // of the station, where known
};

// A column of the archive table. Required columns are whole numbers, never NULL, and must be in
// any table rows are added to; the first column, dateTime, is the table's key. Value is null for
// a column rows never fill: its cell is always NULL.
struct TArchiveColumn {
  std::string_view Name;
  bool Required;
  TCell (*Value)(const TRowInput& Input);
};

// Every column of weewx 5's extended schema (wview_extended), in its order: dateTime, usUnits,
// interval, then 112 reals. Filled: the stored values barometer, pressure, outTemp, inTemp,
// outHumidity, inHumidity, windSpeed, windDir, windGust and rain; and, derived as the server
// derives them (weather/ServerFormulas.h) from the stored values of the row in its units,
// dewpoint, windchill, heatindex, appTemp, altimeter (with the station's altitude only),
// windrun (the speed over the interval, in miles or km) and rainRate (the interval's rain per
// hour). A derived value is NULL where a value it needs is. Every other column is NULL.
std::span<const TArchiveColumn> ArchiveColumns();

// The check's limits for the median interval that gives the first row its interval: every time
// stamp a date may name counts, so that a file far in the past or future still has one. Throws
// nothing.
datacheck::TCheckLimits MedianLimits();

// Unix seconds of a wall time on the station's clock; none where there is no such time.
using TLocalToUnix = std::function<std::optional<std::int64_t>(calendar::TMilliseconds)>;

// What a run of records gave.
struct TArchiveCounts {
  std::uint64_t Rows = 0;
  std::uint64_t NotFinite = 0;  // skipped: no time (not finite, or billions of years away)
  std::uint64_t OutsideDates =
      0;                         // skipped: before 1900-01-01 or after 9999-12-31, or no Unix time
  std::uint64_t SameSecond = 0;  // skipped: the second of a row made before
};

// The interval of a median interval of MedianDays days: whole minutes, rounded, at least 1.
std::int64_t IntervalMinutesOfDays(double MedianDays);

// Rows from records handed over in order, a block at a time. A row's interval and rain are
// reckoned against the rows made before it: the minutes since the last one, the rise of the
// rain total since the last total in range (0 where it falls, a reset; NULL where it rises by
// more than the data check's rain jump); the first row takes FirstInterval minutes and no
// rain. A record whose time is not a date from 1900-01-01 to 9999-12-31 on the station's clock
// (a zeroed record is dated 30 December 1899), whose time has no Unix second, or whose second
// a row already has, makes no row and is counted. Keeps the seconds taken: about 2 bytes a row
// of rows in time order, 16 or so a row that comes before a later one.
class TArchiveRows {
 public:
  // The row's cells in the order of ArchiveColumns().
  using TSink = std::function<void(std::span<const TCell>)>;

  TArchiveRows(TUnitSystem Units, std::int64_t FirstInterval, TLocalToUnix LocalToUnix);

  // Hands a row per record to Sink, in order. Never throws for any record content; whatever
  // Sink throws ends the call, the record that was being handed over counted as a row.
  void Add(std::span<const history::THistoryRecord> Records, const TSink& Sink);

  const TArchiveCounts& Counts() const { return FCounts; }

  // The station's altitude in metres, for the altimeter setting; none (the default) leaves it
  // NULL. Throws nothing.
  void SetAltitude(std::optional<double> Metres) { FAltitude = Metres; }

  // The second of the row before a second in the table the rows go on; none where it has none.
  using TPreviousRow = std::function<std::optional<std::int64_t>(std::int64_t Second)>;

  // For rows that continue a table: records dated before First (on the station's clock) then
  // make no row and are not counted; the first row is reckoned against the row Previous names
  // (its interval the minutes since it) and its rain against the last total in range of those
  // records up to that row's second, as one run over all of them would have reckoned it.
  // Keeps 16 bytes a record before First. Call before the first Add.
  void ContinueTable(std::optional<calendar::TMilliseconds> First, TPreviousRow Previous);

  // Of rows that continue a table (ContinueTable): records before the first one to make a row,
  // read only for the first row's rain (as records dated before First are). Keeps 16 bytes a
  // record. Never throws but std::bad_alloc.
  void AddLead(std::span<const history::THistoryRecord> Records);

 private:
  // Keeps the total of a record before the rows, at its Unix second Time.
  void Lead(const history::THistoryRecord& Record, std::optional<std::int64_t> Time);
  // Whether Second was not taken before; takes it.
  bool Take(std::int64_t Second);

  TUnitSystem FUnits;
  std::int64_t FFirstInterval;
  TLocalToUnix FLocalToUnix;
  std::optional<double> FAltitude;
  TArchiveCounts FCounts;
  std::optional<std::int64_t> FPreviousTime;
  std::optional<double> FPreviousRainTotal;  // the last total in range, mm
  std::optional<calendar::TMilliseconds> FContinueFrom;
  TPreviousRow FPreviousRow;
  struct TLeadTotal {
    std::int64_t Second;
    double Total;  // mm, in range
  };
  std::vector<TLeadTotal> FLeadTotals;  // of the records before FContinueFrom, in file order
  std::vector<TCell> FRow;
  // The seconds taken in rising order: their steps as 7-bit groups, a block start every
  // RunBlock seconds; some 2 bytes a row at regular intervals.
  struct TRunBlock {
    std::int64_t First;
    std::size_t Offset;  // of the step after First in FRunSteps
  };
  bool InRun(std::int64_t Second) const;  // Second no later than the run's last
  std::deque<std::uint8_t> FRunSteps;     // grown without a copy of what it holds
  std::vector<TRunBlock> FRunBlocks;
  std::int64_t FRunLast = 0;
  std::size_t FRunInBlock = 0;
  // The seconds taken out of that order, open addressing, EmptySlot where free.
  std::vector<std::int64_t> FTaken;
  std::size_t FTakenCount = 0;
};

}  // namespace archive
