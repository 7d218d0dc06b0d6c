// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// History records as Cumulus MX's own files: the monthly logs (one line per record, in the
// file of its meteorological month) and the dayfile (one line per meteorological day). Standard
// library only: the files themselves and the system's time zones stay with the command-line
// tool, which hands in the station clock's conversion and takes the bytes of each file.

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/Clock.h"
#include "history/HistoryRecord.h"

namespace cumulus {

// The log layouts: Mx5, "dd/MM/yy HH:mm" then the Unix time (31 fields); Mx4,
// "dd/MM/yy,HH:mm" (29 fields); Legacy, the Mx4 line in files named by English month
// abbreviations, as the MX 3 versions named them.
enum class TFlavour : std::uint8_t { Mx5, Mx4, Legacy };

enum class TTemperatureUnit : std::uint8_t { Celsius, Fahrenheit };
enum class TPressureUnit : std::uint8_t { Hectopascal, Millibar, InchesOfMercury };
enum class TWindUnit : std::uint8_t { MetresPerSecond, KilometresPerHour, MilesPerHour, Knots };
enum class TRainUnit : std::uint8_t { Millimetres, Inches };

// The units of the target's Cumulus.ini; the files carry none.
struct TUnits {
  TTemperatureUnit Temperature = TTemperatureUnit::Celsius;
  TPressureUnit Pressure = TPressureUnit::Hectopascal;
  TWindUnit Wind = TWindUnit::MetresPerSecond;
  TRainUnit Rain = TRainUnit::Millimetres;
};

// Cumulus's default decimals of each unit: temperature 1; pressure 1 (hPa, mb) or 2 (inHg);
// wind 1 (m/s) or 0 (km/h, mph, kn); rain 1 (mm) or 2 (in). Throws nothing.
int TemperatureDecimals(TTemperatureUnit Unit);
int PressureDecimals(TPressureUnit Unit);
int WindDecimals(TWindUnit Unit);
int RainDecimals(TRainUnit Unit);

// The conversions from the record's units (degrees Celsius, hPa, m/s, mm) and, for a wind run,
// from km to the distance of the wind unit (km for m/s and km/h, miles for mph, nautical miles
// for kn). Throw nothing.
double TemperatureIn(TTemperatureUnit Unit, double Celsius);
double PressureIn(TPressureUnit Unit, double Hectopascal);
double WindIn(TWindUnit Unit, double MetresPerSecond);
double RainIn(TRainUnit Unit, double Millimetres);
double WindRunIn(TWindUnit Unit, double Kilometres);

// Value with Decimals decimals (0 to 4), rounded to nearest with ties to even, a dot for the
// decimal point and no sign on a value that rounds to zero. Value must be finite. Throws only
// std::bad_alloc.
void AppendFixed(std::string& Text, double Value, int Decimals);

// The monthly log of a meteorological month: "yyyyMMlog.txt", or "MMMyylog.txt" (Jan26log.txt)
// for Legacy. Throws only std::bad_alloc.
std::string LogFileName(TFlavour Flavour, std::int64_t Year, unsigned Month);

// The dayfile's name, "dayfile.txt".
inline constexpr std::string_view DayFileName = "dayfile.txt";

// Where a wall time of the station's clock lies in the target's time zone.
struct TLocalTime {
  std::int64_t UnixSecond;
  // Whole minutes since 30 December 1899 00:00 of the local time of UnixSecond.
  std::int64_t LocalMinute;
  bool SummerTime;
};

// The instant of a wall time of the station's clock, none where the zone has none; a time the
// zone skips may be given the instant it is moved on to, and is then not written.
using TClock = std::function<std::optional<TLocalTime>(calendar::TMilliseconds Wall)>;

// The clock of a station on UTC, with no summer time. Throws nothing.
std::optional<TLocalTime> UtcTime(calendar::TMilliseconds Wall);

// Why a record makes no log line.
enum class TSkip : std::uint8_t {
  OutsideDates,     // no time stamp from 2000-01-01 to 2049-12-31: Cumulus reads yy 50-99 as 19yy
  NoOutdoorValues,  // neither an outdoor temperature nor an outdoor humidity
  MissingValue,     // another value Cumulus requires is not a number
  OutOfRange,       // a value Cumulus requires lies outside the data check's default range
  NoLocalTime,      // no time of the target's zone (one the clocks skip when they go forward)
  NotAfter,         // not a minute after the line before (a repeat, the clock set back)
};
inline constexpr std::size_t SkipCount = 6;

// The reason's text as printed: "time stamp outside 2000-01-01..2049-12-31", "no outdoor
// values", "a value Cumulus requires missing", "a value outside the data check's range", "no
// such local time", "not a minute after the line before".
std::string_view SkipText(TSkip Reason);

// What the writer is asked for.
struct TLogOptions {
  TFlavour Flavour = TFlavour::Mx5;
  int RolloverHour = 0;      // 0 (midnight) or 9
  bool TenInSummer = false;  // the 9 am rollover at 10 am while summer time is in force
  TUnits Units;
};

// One file written: its name and its lines.
struct TFileCount {
  std::string Name;
  std::uint64_t Lines = 0;
};

// The last meteorological day, when its records end more than an hour before its end: its
// date and the local time of its last record.
struct TPartialDay {
  std::int64_t DayNumber;
  std::int64_t LastMinute;  // local, minutes since 30 December 1899
};

// The bytes of a file, handed over in order, a piece at a time: a monthly log's name is seen
// first with its first piece, and no piece of it comes once the next file has begun; the
// dayfile's pieces come with DayFileName, its last at Finish.
using TSink = std::function<void(const std::string& FileName, std::string_view Bytes)>;

// How the lines are made, for those who read them back:
// - A record is written when its time stamp is a date from 2000 to 2049, it has the outdoor
//   temperature and humidity, the sea-level (relative) pressure, the wind speed, gust and
//   direction and the rain total, each within the data check's default ranges, and its minute
//   (of Unix time) comes after the last line's; the indoor values are blank when missing or
//   out of range.
// - Rain is the rise of the rain total since the record before (a fall is a reset, 0; a rise of
//   more than 100 mm is no rain); rain today sums it since the rollover, rain since midnight
//   since local midnight; the rain rate is the rise per hour since the record before; the
//   recent high gust the highest gust of the ten minutes up to the record.
// - The bearings are the sector's degrees rounded, 360 for north, 0 in a calm (average speed 0
//   for field 7, gust 0 for field 24).
// - A day's averages, wind run and degree days weigh each record by the time since the record
//   before, at most an hour; the dominant bearing is that of the sum of the wind vectors; the
//   degree days are taken against 15.5 and 22 degrees Celsius.
class TLogWriter {
 public:
  // A writer of no line yet. Options.RolloverHour must be 0 or 9. Throws nothing but what
  // moving the functions throws.
  TLogWriter(const TLogOptions& Options, TClock Clock, TSink Sink);

  // Writes a line per record that Cumulus can hold, in order, counting the others by reason.
  // Throws what Clock and Sink throw, and std::bad_alloc; the record that was being handed over
  // is then neither written nor counted.
  void Add(std::span<const history::THistoryRecord> Records);

  // Ends the last day and hands over what is still held. Call once, after the last Add. Throws
  // as Add.
  void Finish();

  // What was written and skipped so far; throw nothing.
  std::uint64_t Written() const { return FWritten; }
  std::uint64_t Days() const { return FDays; }
  const std::array<std::uint64_t, SkipCount>& Skipped() const { return FSkipped; }
  // The monthly logs written, in order, then the dayfile (when a day was written).
  const std::vector<TFileCount>& Files() const { return FFiles; }
  const std::optional<TPartialDay>& PartialLastDay() const { return FPartial; }

 private:
  // A highest or lowest value of a day and the local minute it was first reached.
  struct TExtreme {
    double Value = 0;
    std::int64_t Minute = 0;
    bool Set = false;
    void High(double Candidate, std::int64_t At);
    void Low(double Candidate, std::int64_t At);
  };
  struct TDay {
    std::int64_t Number = 0;
    std::int64_t LastMinute = 0;
    int HoursBack = 0;  // of the rollover, at the last record
    TExtreme HighGust, LowTemp, HighTemp, LowPressure, HighPressure, HighRainRate, HighWind,
        LowHumidity, HighHumidity, HighHeatIndex, HighApparent, LowApparent, HighHourRain,
        LowWindChill, HighDew, LowDew, HighFeels, LowFeels, HighHumidex, HighDayRain;
    int GustBearing = 0;
    double TempSum = 0;
    std::int64_t Count = 0;
    double WindRunKm = 0;
    double HeatingDays = 0;
    double CoolingDays = 0;
    double WindEast = 0;
    double WindNorth = 0;
  };
  struct TTimed {
    std::int64_t Second;
    std::int64_t Value;
  };

  void AddRecord(const history::THistoryRecord& Record);
  void EndDay();
  void Flush(bool DayFileToo);
  void AppendTime(std::string& Text, std::int64_t LocalMinute) const;

  TLogOptions FOptions;
  TClock FClock;
  TSink FSink;
  std::uint64_t FWritten = 0;
  std::uint64_t FDays = 0;
  std::array<std::uint64_t, SkipCount> FSkipped{};
  std::vector<TFileCount> FFiles;
  std::optional<TPartialDay> FPartial;

  std::string FLogName;
  std::string FLog;
  std::string FDayFile;
  std::string FLine;
  std::optional<std::int64_t> FLastMinute;  // Unix minute of the last line
  std::int64_t FLastSecond = 0;
  std::int64_t FLogMonth = 0;
  std::optional<double> FRainTotal;  // mm, the last total in range
  std::int64_t FRainToday = 0;       // in 1/10000 mm
  std::int64_t FRainMidnight = 0;
  std::int64_t FMidnightDay = 0;
  std::deque<TTimed> FHourRain;  // rises of the last hour
  std::deque<TTimed> FDayRain;   // rises of the last 24 hours
  std::deque<TTimed> FGusts;     // gusts of the last ten minutes, in 1/1000 m/s
  std::int64_t FHourSum = 0;
  std::int64_t FDaySum = 0;
  std::optional<TDay> FDay;
};

}  // namespace cumulus
