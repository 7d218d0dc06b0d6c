// SPDX-License-Identifier: GPL-3.0-or-later
// sqlite: the records of a history file as the rows of a weather server's archive table.

#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "archive/ArchiveRows.h"
#include "calendar/Clock.h"
#include "cli/ArchiveDatabase.h"
#include "cli/CommandLine.h"
#include "cli/Options.h"
#include "cli/TimeZone.h"
#include "datacheck/DataCheck.h"
#include "datacheck/MedianPass.h"
#include "dates/DateRange.h"
#include "dates/RecordSelection.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecord.h"
#include "history/RecordStore.h"
#include "history/SameFile.h"

namespace cli {

namespace {

// The names --units takes: each unit system's usUnits code.
TNameTable<archive::TUnitSystem> UnitNames() {
  TNameTable<archive::TUnitSystem> Names;
  for (const archive::TUnitSystem Units :
       {archive::TUnitSystem::MetricWx, archive::TUnitSystem::Metric, archive::TUnitSystem::Us}) {
    Names.push_back({std::to_string(static_cast<int>(Units)), Units});
  }
  return Names;
}

// The altitudes a station may stand at, metres: from the shore of the Dead Sea to above the
// highest observatories.
constexpr double LowestAltitude = -500;
constexpr double HighestAltitude = 9000;

// What is wrong with Text as --altitude's value; empty when nothing is, Altitude then set. A dot
// decimal whatever the locale, as every number on the command line.
std::string ReadAltitude(const std::string& Text, std::optional<double>& Altitude) {
  double Value = 0;
  const char* End = Text.data() + Text.size();
  const auto [Stop, Error] = std::from_chars(Text.data(), End, Value, std::chars_format::fixed);
  if (Text.empty() || Error != std::errc() || Stop != End) {
    return Text + " is not a number of metres";
  }
  if (!(Value >= LowestAltitude && Value <= HighestAltitude)) {
    return Text + " is outside -500..9000 metres";
  }
  Altitude = Value;
  return std::string();
}

// The Unix second of the local midnight that starts the day of Parts moved by Days, in the zone
// the clock set.
std::int64_t LocalMidnight(struct tm Parts, int Days) {
  Parts.tm_hour = 0;
  Parts.tm_min = 0;
  Parts.tm_sec = 0;
  Parts.tm_mday += Days;
  Parts.tm_isdst = -1;
  return static_cast<std::int64_t>(::mktime(&Parts));
}

// The archive day of a row in the station's zone: a row stamped at midnight closes the day
// before, as the server counts its days.
archive::TArchiveDay ArchiveDayOf(std::int64_t Second) {
  struct tm Parts {};
  if (!LocalTimeParts(Second, Parts)) {
    // A second the system cannot place: a day of UTC hours around it.
    const std::int64_t Start = Second - ((Second % 86'400) + 86'400) % 86'400;
    return {Start, Start + 86'400};
  }
  const bool Midnight = Parts.tm_hour == 0 && Parts.tm_min == 0 && Parts.tm_sec == 0;
  const int Back = Midnight ? -1 : 0;
  return {LocalMidnight(Parts, Back), LocalMidnight(Parts, Back + 1)};
}

// The summary sqlite prints: what was written, what was left out and why.
std::string SqliteSummaryText(const std::string& Target, const TArchiveDatabase& Database,
                              const archive::TArchiveCounts& Counts, bool Append) {
  std::string Text = "written: " + std::to_string(Database.Written()) + " rows to " + Target + "\n";
  if (Append) {
    Text +=
        "left out, their dateTime there already: " + std::to_string(Database.Present()) + " rows\n";
  }
  Text += "skipped, time stamp not finite: " + std::to_string(Counts.NotFinite) + " records\n";
  Text +=
      "skipped, time stamp outside 1900-01-01..9999-12-31: " + std::to_string(Counts.OutsideDates) +
      " records\n";
  Text += "skipped, the same second as a row before: " + std::to_string(Counts.SameSecond) +
          " records\n";
  return Text;
}

}  // namespace

void AddSqlite(TCommandLine& Line) {
  struct TArguments : TRangeArguments {
    std::string File;
    std::string Target;
    std::string UnitsCode = "17";
    archive::TUnitSystem Units = archive::TUnitSystem::MetricWx;
    std::optional<std::string> TimeZone;
    std::optional<std::string> AltitudeText;
    std::optional<double> Altitude;
    bool Append = false;
  };
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command = Line.Add(
      "sqlite",
      "writes the records of FILE to OUT, a new SQLite database with a weather server's archive "
      "table, one row per record, or adds them to the archive table of the database OUT with "
      "--append; prints how many rows were written and how many records were skipped",
      [Given](std::ostream& Out, std::ostream&) {
        TZoneClock Clock(Given->TimeZone);
        // The target before the source, as for dat: OUT may name FILE.
        RefuseFolder(Given->Target);
        TArchiveDatabase Database(Given->Target,
                                  Given->Append ? TArchiveMode::Append : TArchiveMode::Create,
                                  Given->Units);
        Database.StreamDaySummaries(ArchiveDayOf);
        history::THistoryReader Source = OpenSource(Given->File);
        // The median interval of every time stamp a date may name, for the first row.
        const datacheck::TCheckLimits Limits = archive::MedianLimits();
        std::optional<archive::TArchiveRows> Rows;
        const auto Insert = [&](std::span<const archive::TCell> Row) { Database.Insert(Row); };
        // An append reads the records before --from too: the first row's rain is the rise of
        // the total since the table's row before it, which only those records know.
        dates::TRecordChoice Choice = *Given;
        std::optional<calendar::TMilliseconds> ContinueFrom;
        std::int32_t FirstRowNumber = 1;  // the records before it lead only
        if (Given->Append && Choice.Dates) {
          ContinueFrom = Choice.Dates->From;
          Choice.Dates->From = calendar::EarliestDateTime;
        } else if (Given->Append && Choice.First) {
          const std::int32_t Count = Source.RecordCount()
                                         ? static_cast<std::int32_t>(*Source.RecordCount())
                                         : std::numeric_limits<std::int32_t>::max();
          const history::TEffectiveRange Range =
              history::EffectiveRange(*Choice.First, Choice.Last.value_or(Count), Count);
          if (Range.Count > 0 && Range.First > 1) {
            FirstRowNumber = Range.First;
            Choice.First = 1;
            Choice.Last = Range.First + (Range.Count - 1);
          }
        }
        datacheck::ForEachBlockAfterTheMedian(
            Source, Choice, Limits, 0.0, true,
            [&](double MedianDays) {
              Rows.emplace(
                  Given->Units, archive::IntervalMinutesOfDays(MedianDays),
                  [&Clock](calendar::TMilliseconds Wall) { return Clock.UnixSeconds(Wall); });
              Rows->SetAltitude(Given->Altitude);
              if (Given->Append) {
                Rows->ContinueTable(ContinueFrom, [&Database](std::int64_t Second) {
                  return Database.PreviousDateTime(Second);
                });
              }
            },
            [&](std::span<const history::THistoryRecord> Records, std::int32_t Number,
                std::int32_t) {
              // The records before --first: their totals only, for the first row's rain.
              if (Number < FirstRowNumber) {
                const auto Leading = static_cast<std::size_t>(std::min<std::int64_t>(
                    FirstRowNumber - Number, static_cast<std::int64_t>(Records.size())));
                Rows->AddLead(Records.first(Leading));
                Records = Records.subspan(Leading);
              }
              if (!Records.empty()) Rows->Add(Records, Insert);
            });
        Database.WriteDaySummaries(ArchiveDayOf);
        Database.Commit();
        const std::string Summary =
            SqliteSummaryText(Given->Target, Database, Rows->Counts(), Given->Append);
        WriteOut(Out, Summary.data(), Summary.size());
        return 0;
      });
  AddSource(Command, Given->File);
  Command
      .add_option("OUT", Given->Target,
                  "the database to write, replaced whole once it is complete (or, with --append, "
                  "the database to add to)")
      ->required()
      ->type_name("")
      ->check(TextCheck([](std::string& Target) -> std::string {
        if (Target == StandardStream) return "a database cannot go to the standard output";
        return std::string();
      }));
  AddRangeOptions(Command, *Given);
  AddNameOption(Command, "--units", Given->UnitsCode,
                "the usUnits of the rows: 17 (degrees C, mbar, m/s, mm; the default), 16 "
                "(degrees C, mbar, km/h, cm) or 1 (degrees F, inHg, mph, in)",
                "17|16|1", UnitNames(),
                [Given](archive::TUnitSystem Units) { Given->Units = Units; });
  Command
      .add_option("--timezone", Given->TimeZone,
                  "the time zone of the station's clock, an IANA name (Europe/Paris, UTC, ...); "
                  "without it the system's")
      ->type_name("NAME")
      ->check(TextCheck([](std::string& Name) -> std::string {
        return IsTimeZoneName(Name) ? std::string() : "no time zone " + Name;
      }));
  Command
      .add_option("--altitude", Given->AltitudeText,
                  "the station's altitude in metres, for the altimeter setting of the pressure; "
                  "without it the altimeter column is left empty")
      ->type_name("METRES")
      ->check(
          TextCheck([Given](std::string& Text) { return ReadAltitude(Text, Given->Altitude); }));
  Command.add_flag("--append", Given->Append,
                   "add the rows to the archive table of the existing database OUT, in the "
                   "columns it has, leaving out those whose dateTime it has already");
  // A database in place of the history file it is made of can only be a slip of the keyboard.
  Command.parse_complete_callback([Given] {
    if (Given->File != StandardStream && history::SameFile(Given->File, Given->Target)) {
      std::string Fault = Given->Target + " is FILE";
      if (Given->Target != Given->File) Fault += " (" + Given->File + ")";
      throw CLI::ValidationError("OUT", Fault + ": the database must go to another file");
    }
  });
}

}  // namespace cli
