// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The monthly and yearly climatological summaries in the U.S. NOAA layout that weather servers
// write: the days are made from the rows of an archive table (as a server's daily summaries are,
// each row weighted by its interval, its time the end of that interval), then written with the
// server's number formats, units and thresholds.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/ArchiveRows.h"
#include "summary/DaySummary.h"

namespace summary {

// How TArchiveDays takes its rows: all of them kept until Take (Any), or each made part of its
// day at once (Ascending), for rows in the order of their dateTime, as most files give them.
enum class TRowOrder : std::uint8_t { Any, Ascending };

// Makes days from archive rows in the MetricWx units (degrees Celsius, mbar, m/s, mm), handed
// over in any order: the days are of the rows in the order of their dateTime, each at its time
// on the station's clock. Keeps 64 bytes a row, or with TRowOrder::Ascending the days alone.
class TArchiveDays {
 public:
  // Options sets the day's start; the degree days are the report's affair. Throws only
  // std::bad_alloc.
  explicit TArchiveDays(const TSummaryOptions& Options, TRowOrder Order = TRowOrder::Any);

  // A row in the columns of archive::ArchiveColumns(), at Time on the station's clock (rounded
  // to the second, as a server shows its dateTime in its zone) or, without it, at its dateTime
  // taken as UTC. With TRowOrder::Ascending, a row earlier than the one before it, and every row
  // after it, is passed over and WentBack set. Throws only std::bad_alloc.
  void Add(std::span<const archive::TCell> Row,
           std::optional<calendar::TMilliseconds> Time = std::nullopt);

  // Whether a row was passed over for its order: the days then lack rows, and the rows are to
  // be handed to a TArchiveDays of TRowOrder::Any. Throws nothing.
  bool WentBack() const { return FWentBack; }

  // The days with rows, in order. Throws only std::bad_alloc.
  std::vector<TDay> Take();

 private:
  struct TRow {
    std::int64_t Second;
    calendar::TMilliseconds Time;
    double Weight;
    double OutTemp, WindSpeed, WindDir, WindGust, Rain;
    std::uint8_t Present;
  };
  static TSample SampleOfRow(const TRow& Row);

  TSummaryOptions FOptions;
  TRowOrder FOrder;
  std::vector<TRow> FRows;
  TDayBuilder FBuilder;
  std::optional<std::int64_t> FLastSecond;
  bool FWentBack = false;
};

// The Unix second of a time of the station's clock taken as UTC, rounded to the nearest second.
// Throws nothing.
std::int64_t UtcSecondOfTime(calendar::TMilliseconds Time);

enum class TReportUnits : std::uint8_t {
  Metric,  // degrees C, mm, m/s, meters
  Us,      // degrees F, inches, mph, feet
};

struct TStation {
  std::string Name;  // UTF-8; written with its letters' accents taken off, ASCII only
  double AltitudeMetres = 0;
  double Latitude = 0;   // degrees, north positive
  double Longitude = 0;  // degrees, east positive
};

// The monthly summary of Year-Month from Days (in order, of TArchiveDays or SummarizeRecords):
// every day of the month, each line of a day with no temperature, rain or wind the day alone.
// The degree days follow Options (against the day's mean unless Integrated). Throws only
// std::bad_alloc.
std::string MonthReport(std::span<const TDay> Days, std::int64_t Year, unsigned Month,
                        const TStation& Station, TReportUnits Units,
                        const TSummaryOptions& Options);

// The yearly summary of Year from Days: twelve months in each of the temperature, rain and wind
// tables. Throws as MonthReport.
std::string YearReport(std::span<const TDay> Days, std::int64_t Year, const TStation& Station,
                       TReportUnits Units, const TSummaryOptions& Options);

// Text as the reports write it: letters stripped of their accents, any other character outside
// printable ASCII left out. Throws only std::bad_alloc.
std::string PlainAscii(std::string_view Utf8);

}  // namespace summary
