// SPDX-License-Identifier: GPL-3.0-or-later
// noaa: the monthly and yearly climatological summaries of a history file, in the NOAA layout
// a weather server writes from its archive.

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/ArchiveRows.h"
#include "calendar/Calendar.h"
#include "calendar/Clock.h"
#include "cli/CommandLine.h"
#include "cli/Options.h"
#include "cli/SummaryOptions.h"
#include "datacheck/DataCheck.h"
#include "datacheck/MedianPass.h"
#include "history/FileAccess.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecord.h"
#include "summary/NoaaReport.h"

#ifdef METEODAT_WITH_SQLITE
#include <limits>

#include "cli/TimeZone.h"
#endif

namespace cli {

namespace {

// The names --units takes, each with the value that AddNameOption hands to the callback setting
// Units.
const TNameTable<summary::TReportUnits> UnitNames = {{"metric", summary::TReportUnits::Metric},
                                                     {"us", summary::TReportUnits::Us}};

// A whole number of Text, all of it, from Least to Most.
std::optional<std::int64_t> WholeOfText(std::string_view Text, std::int64_t Least,
                                        std::int64_t Most) {
  std::int64_t Value = 0;
  const char* End = Text.data() + Text.size();
  // from_chars skips no blanks and takes no "+", whatever the locale. It stops at the first
  // character that is no digit, so "2024x" leaves Result.ptr short of End and is refused, while
  // "03" reads as 3.
  const auto Result = std::from_chars(Text.data(), End, Value);
  if (Text.empty() || Result.ec != std::errc() || Result.ptr != End) return std::nullopt;
  if (Value < Least || Value > Most) return std::nullopt;
  return Value;
}

// A decimal number that takes up all of Text and lies from Least to Most, both included; none
// otherwise. It reads a point as the decimal sign in any locale.
std::optional<double> RealOfText(const std::string& Text, double Least, double Most) {
  double Value = 0;
  const char* End = Text.data() + Text.size();
  const auto Result = std::from_chars(Text.data(), End, Value);
  if (Text.empty() || Result.ec != std::errc() || Result.ptr != End) return std::nullopt;
  // Written as a negated "inside" test because from_chars also reads "nan": every comparison with
  // NaN is false, so it is refused here, where "Value < Least || Value > Most" would let it
  // through.
  if (!(Value >= Least && Value <= Most)) return std::nullopt;
  return Value;
}

#ifdef METEODAT_WITH_SQLITE
// The times Unix seconds show on the clock of the zone in force, as a server shows its
// dateTime. The zone's offset is looked up once an hour where it is the same all the hour.
class TLocalTimes {
 public:
  // None where the system cannot tell.
  std::optional<calendar::TMilliseconds> Of(std::int64_t Second) {
    // The day number of 1970-01-01 in the calendar's count. Second 0 at offset 0 thus becomes
    // 25569 * 86400 * 1000 = 2209161600000 milliseconds.
    constexpr std::int64_t UnixEpochDays = 25'569;
    // Rounded down, before 1970 too: -1 gives -(3600 / 3600) = -1 and -3601 gives -(7200 / 3600) =
    // -2. Plain division would put -1 into hour 0, together with the seconds after the epoch.
    const std::int64_t Hour = Second >= 0 ? Second / 3600 : -((-Second + 3599) / 3600);
    if (Hour != FHour) {
      FHour = Hour;
      // The offsets at the first and the last second of the hour. Where they are equal, the one
      // offset serves the whole hour; where they differ, as with a clock change at 16:30 UTC, or
      // one is unknown, FOffset stays empty and each second of that hour is looked up by itself.
      const std::optional<long> Start = OffsetAt(Hour * 3600);
      const std::optional<long> End = OffsetAt(Hour * 3600 + 3599);
      FOffset = Start && End && *Start == *End ? Start : std::nullopt;
    }
    const std::optional<long> Offset = FOffset ? FOffset : OffsetAt(Second);
    if (!Offset) return std::nullopt;
    return (Second + *Offset + UnixEpochDays * calendar::SecondsPerDay) * 1000;
  }

 private:
  static std::optional<long> OffsetAt(std::int64_t Second) { return ZoneOffsetAt(Second); }

  // The hour FOffset belongs to. The starting value is one that no Second divided by 3600 can
  // reach, so the first call of Of does the look-up.
  std::int64_t FHour = std::numeric_limits<std::int64_t>::min();
  std::optional<long> FOffset;
};
#endif

// Value has to be below 100, as the tens are made into a single character: 3 gives "03" and 12
// gives "12".
std::string TwoDigits(unsigned Value) {
  return std::string(1, char('0' + Value / 10)) + char('0' + Value % 10);
}

// The report's file in Folder. The name is made of digits alone, so it cannot lead elsewhere.
std::string ReportPath(const std::string& Folder, const std::string& Name) {
  // Through u8string, so that Folder is read as UTF-8 on Windows as well, where a path made of a
  // plain std::string takes the ANSI code page.
  const std::filesystem::path Path =
      std::filesystem::path(std::u8string(Folder.begin(), Folder.end())) / Name;
  const std::u8string Text = Path.u8string();
  return std::string(Text.begin(), Text.end());
}

}  // namespace

// Works in two phases: while the command line is parsed, the checks fill *Given; when the command
// runs, the callback reads it. The run makes archive rows of the records, days of the rows and
// reports of the days, and no report is begun before Days is complete. The callback holds a share
// of Given, which keeps alive the fields the options refer to after AddNoaa has returned.
void AddNoaa(TCommandLine& Line) {
  // Derived from TRangeArguments so that *Given can go as it is to AddRangeOptions, which fills
  // the range, and to the pass over the records, which applies it.
  struct TArguments : TRangeArguments {
    std::string File;
    std::string Folder;
    // The text as typed, which CLI11 stores; the check of --year puts the number read from it into
    // Year. MonthText and Month, and the texts of the station's position, are paired in the same
    // way.
    std::string YearText;
    std::optional<std::int64_t> Year;
    std::string MonthText;
    std::optional<std::pair<std::int64_t, unsigned>> Month;
    std::string UnitsName = "metric";
    summary::TReportUnits Units = summary::TReportUnits::Metric;
    summary::TStation Station;
    std::string AltitudeText, LatitudeText, LongitudeText;
    TSummaryArguments Summary;
    std::optional<std::string> TimeZone;
  };
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command = Line.Add(
      "noaa",
      "writes the monthly and yearly climatological summaries of FILE to the folder OUTDIR, "
      "NOAA-YYYY-MM.txt and NOAA-YYYY.txt, in the layout of a weather server's NOAA reports, "
      "from the rows the sqlite command makes of the records (in the same time zone); prints the "
      "files written",
      [Given](std::ostream& Out, std::ostream&) {
        std::error_code Error;
        const std::filesystem::path FolderPath(
            std::u8string(Given->Folder.begin(), Given->Folder.end()));
        // Tested before any record is read, so that a wrong OUTDIR fails at once and not after a
        // long pass. With Error given, a folder that cannot be examined counts as none instead of
        // throwing.
        if (!std::filesystem::is_directory(FolderPath, Error)) {
          throw std::runtime_error(Given->Folder + " is not a folder");
        }
        // The rows as sqlite makes them: its limits for the median, its first interval.
        const datacheck::TCheckLimits Limits = archive::MedianLimits();
        const summary::TSummaryOptions Options = Given->Summary.Options();
        // Both are empty until Read fills them: Days at its start, Rows when the median interval
        // is known.
        std::optional<summary::TArchiveDays> Days;
        std::optional<archive::TArchiveRows> Rows;
#ifdef METEODAT_WITH_SQLITE
        // The rows sqlite makes in the zone, each at the time the zone's clock shows for it.
        TZoneClock Clock(Given->TimeZone);
        // Rows uses this to turn the station's clock time into Unix seconds; Take below goes the
        // other way, from the Unix seconds in the row's first cell back to the time the clock
        // shows.
        const auto LocalToUnix = [&Clock](calendar::TMilliseconds Wall) {
          return Clock.UnixSeconds(Wall);
        };
        TLocalTimes LocalTimes;
        const auto Take = [&](std::span<const archive::TCell> Row) {
          Days->Add(Row, LocalTimes.Of(Row[0].Integer));
        };
#else
        // No zones here: the station's clock is taken as UTC.
        const auto LocalToUnix = [](calendar::TMilliseconds Wall) -> std::optional<std::int64_t> {
          return summary::UtcSecondOfTime(Wall);
        };
        const auto Take = [&](std::span<const archive::TCell> Row) { Days->Add(Row); };
#endif
        // The days of the rows: of a file in time order, as most are, made as it is read; of one
        // whose rows go back, or a stream read once, made of every row held.
        const auto Read = [&](history::THistoryReader& Source, summary::TRowOrder Order) {
          // Replaces the days of an earlier pass, so that a second Read starts from nothing. Rows
          // is replaced likewise in the first callback, which has to run before the second one
          // uses it.
          Days.emplace(Options, Order);
          datacheck::ForEachBlockAfterTheMedian(
              Source, *Given, Limits, 0.0, true,
              [&](double MedianDays) {
                Rows.emplace(archive::TUnitSystem::MetricWx,
                             archive::IntervalMinutesOfDays(MedianDays), LocalToUnix);
              },
              [&](std::span<const history::THistoryRecord> Records, std::int32_t, std::int32_t) {
                Rows->Add(Records, Take);
              });
        };
        {
          history::THistoryReader Source = OpenSource(Given->File);
          // A source that knows its number of records is taken as one that can be opened again, so
          // the ascending order may be tried on it. Without a number there is one pass only, and
          // it has to accept rows in any order from the start.
          const bool Again = Source.RecordCount().has_value();
          Read(Source, Again ? summary::TRowOrder::Ascending : summary::TRowOrder::Any);
          // A row went back in time, so the days made on the assumption of ascending rows are
          // dropped and the file is read a second time from its beginning.
          if (Again && Days->WentBack()) {
            history::THistoryReader Reopened = OpenSource(Given->File);
            Read(Reopened, summary::TRowOrder::Any);
          }
        }
        const std::vector<summary::TDay> AllDays = Days->Take();
        // Has to come before front() and back() below, which need at least one day.
        if (AllDays.empty()) throw std::runtime_error("No records to report on");
        const calendar::TCalendarDate FirstDate =
            calendar::DateOfDayNumber(AllDays.front().DayNumber);
        const calendar::TCalendarDate LastDate =
            calendar::DateOfDayNumber(AllDays.back().DayNumber);
        // Months as one running count, so that the loop crosses a new year by adding one: 2023-12
        // is 2023 * 12 + 11 = 24287 and 2024-01 is 24288. Dividing by 12 gives the year back, and
        // the remainder plus one the month.
        const std::int64_t FirstMonth = FirstDate.Year * 12 + FirstDate.Month - 1;
        const std::int64_t LastMonth = LastDate.Year * 12 + LastDate.Month - 1;
        std::vector<std::string> Written;
        // A path is listed after its Commit, so Written names finished reports alone. If a later
        // report fails, the exception leaves the ones before it committed.
        const auto Save = [&](const std::string& Name, const std::string& Text) {
          const std::string Path = ReportPath(Given->Folder, Name);
          TOutput Output(Path, Out, history::os::TSharing::Read);
          Output.Write(Text);
          Output.Commit();
          Written.push_back(Path);
        };
        // Goes through the calendar and not through the days: with records in January and March
        // alone, February gets a report too.
        for (std::int64_t Month = FirstMonth; Month <= LastMonth; ++Month) {
          const std::int64_t Year = Month / 12;
          const auto MonthOfYear = static_cast<unsigned>(Month % 12 + 1);
          if (Given->Year && Year != *Given->Year) continue;
          if (Given->Month &&
              (Year != Given->Month->first || MonthOfYear != Given->Month->second)) {
            continue;
          }
          Save("NOAA-" + std::to_string(Year) + "-" + TwoDigits(MonthOfYear) + ".txt",
               summary::MonthReport(AllDays, Year, MonthOfYear, Given->Station, Given->Units,
                                    Options));
        }
        // --month asks for the one monthly report; --year, or neither option, also gives the
        // yearly ones.
        if (!Given->Month) {
          for (std::int64_t Year = FirstDate.Year; Year <= LastDate.Year; ++Year) {
            if (Given->Year && Year != *Given->Year) continue;
            Save("NOAA-" + std::to_string(Year) + ".txt",
                 summary::YearReport(AllDays, Year, Given->Station, Given->Units, Options));
          }
        }
        // There were days, but --year or --month left none of them: --year 2020 on a file of 2023
        // and 2024, say.
        if (Written.empty()) throw std::runtime_error("No records in the year or month asked for");
        std::string Summary;
        for (const std::string& Path : Written) Summary += "written: " + Path + "\n";
        WriteOut(Out, Summary.data(), Summary.size());
        return 0;
      });
  // FILE is added before OUTDIR because CLI11 hands out positional arguments in the order they
  // were added.
  AddSource(Command, Given->File);
  Command.add_option("OUTDIR", Given->Folder, "the folder the reports are written to")
      ->required()
      ->type_name("");
  Command.add_option("--year", Given->YearText, "the year Y alone: its report and its months'")
      ->type_name("Y")
      ->check(TextCheck([Given](std::string& Text) -> std::string {
        Given->Year = WholeOfText(Text, 1900, 9999);
        return Given->Year ? std::string() : Text + " is no year from 1900 to 9999";
      }));
  Command.add_option("--month", Given->MonthText, "the month Y-M alone, its report only")
      ->type_name("Y-M")
      ->check(TextCheck([Given](std::string& Text) -> std::string {
        // Split at the first dash. In "2024-03-01" the month part is then "03-01", which
        // WholeOfText refuses; "2024-3" and "2024-03" are the same month.
        const std::size_t Dash = Text.find('-');
        const std::optional<std::int64_t> Year =
            Dash == std::string::npos
                ? std::nullopt
                : WholeOfText(std::string_view(Text).substr(0, Dash), 1900, 9999);
        const std::optional<std::int64_t> Month =
            Dash == std::string::npos ? std::nullopt
                                      : WholeOfText(std::string_view(Text).substr(Dash + 1), 1, 12);
        if (!Year || !Month) return Text + " is no month Y-M (2024-03, say)";
        Given->Month = std::pair(*Year, static_cast<unsigned>(*Month));
        return std::string();
      }))
      ->excludes("--year");
  AddNameOption(Command, "--units", Given->UnitsName,
                "metric (the default: degrees C, mm, m/s, meters) or us (degrees F, inches, mph, "
                "feet)",
                "metric|us", UnitNames,
                [Given](summary::TReportUnits Units) { Given->Units = Units; });
  Command.add_option("--name", Given->Station.Name, "the station's name, on the NAME line")
      ->type_name("TEXT");
  // Value is a field of Given->Station, so the reference the check keeps stays valid after this
  // lambda and AddNoaa have returned.
  const auto AddReal = [&](const std::string& Name, std::string& Text, double& Value, double Least,
                           double Most, const std::string& What) {
    Command.add_option(Name, Text, What)
        ->type_name("DEGREES")
        ->check(TextCheck([&Value, Least, Most](std::string& Written) -> std::string {
          const std::optional<double> Read = RealOfText(Written, Least, Most);
          if (!Read) {
            // The limits passed below are whole numbers; as doubles, to_string would show them as
            // "-90.000000".
            return Written + " is no number from " + std::to_string(static_cast<int>(Least)) +
                   " to " + std::to_string(static_cast<int>(Most));
          }
          Value = *Read;
          return std::string();
        }));
  };
  AddReal("--latitude", Given->LatitudeText, Given->Station.Latitude, -90, 90,
          "the station's latitude in degrees, north positive (0 without it)");
  AddReal("--longitude", Given->LongitudeText, Given->Station.Longitude, -180, 180,
          "the station's longitude in degrees, east positive (0 without it)");
  AddReal("--altitude", Given->AltitudeText, Given->Station.AltitudeMetres, -1000, 10000,
          "the station's altitude in meters, shown in feet with --units us (0 without it)");
  // Replaces the DEGREES that AddReal gives to each of its options.
  Command.get_option("--altitude")->type_name("METERS");
  AddSummaryOptions(Command, Given->Summary);
#ifdef METEODAT_WITH_SQLITE
  Command
      .add_option(
          "--timezone", Given->TimeZone,
          "the time zone of the station's clock, as for sqlite: an IANA name (Europe/Paris, "
          "UTC, ...); without it the system's")
      ->type_name("NAME")
      ->check(TextCheck([](std::string& Name) -> std::string {
        // Tested while parsing, so that an unknown zone is reported before the records are read.
        return IsTimeZoneName(Name) ? std::string() : "no time zone " + Name;
      }));
#endif
  AddRangeOptions(Command, *Given);
}

}  // namespace cli
