// SPDX-License-Identifier: GPL-3.0-or-later
// cumulus: the records of a history file as Cumulus MX's own monthly logs and dayfile, in a
// data folder of their own. POSIX only: the target's time zone is the system's TZ.

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "calendar/Calendar.h"
#include "cli/CommandLine.h"
#include "cli/Options.h"
#include "cli/TimeZone.h"
#include "cumulus/CumulusLogs.h"
#include "dates/RecordSelection.h"
#include "history/Errors.h"
#include "history/FileAccess.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecord.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t UnixEpochDays = calendar::DayNumberOfDate(1970, 1, 1);
constexpr std::int64_t SecondsPerHour = 3'600;

std::int64_t FloorDivide(std::int64_t Dividend, std::int64_t Divisor) {
  std::int64_t Quotient = Dividend / Divisor;
  if (Dividend % Divisor != 0 && (Dividend < 0) != (Divisor < 0)) --Quotient;
  return Quotient;
}

const TNameTable<cumulus::TFlavour> FlavourNames = {{"mx5", cumulus::TFlavour::Mx5},
                                                    {"mx4", cumulus::TFlavour::Mx4},
                                                    {"legacy", cumulus::TFlavour::Legacy}};
const TNameTable<int> RolloverNames = {{"0", 0}, {"9", 9}};
const TNameTable<cumulus::TTemperatureUnit> TemperatureNames = {
    {"C", cumulus::TTemperatureUnit::Celsius}, {"F", cumulus::TTemperatureUnit::Fahrenheit}};
const TNameTable<cumulus::TPressureUnit> PressureNames = {
    {"hPa", cumulus::TPressureUnit::Hectopascal},
    {"mb", cumulus::TPressureUnit::Millibar},
    {"inHg", cumulus::TPressureUnit::InchesOfMercury}};
const TNameTable<cumulus::TWindUnit> WindNames = {{"ms", cumulus::TWindUnit::MetresPerSecond},
                                                  {"kmh", cumulus::TWindUnit::KilometresPerHour},
                                                  {"mph", cumulus::TWindUnit::MilesPerHour},
                                                  {"kn", cumulus::TWindUnit::Knots}};
const TNameTable<cumulus::TRainUnit> RainNames = {{"mm", cumulus::TRainUnit::Millimetres},
                                                  {"in", cumulus::TRainUnit::Inches}};

// Reads the --units text, KIND=UNIT pairs separated by commas, into Units; returns what is
// wrong with it, empty when nothing is.
std::string ReadUnits(const std::string& Text, cumulus::TUnits& Units) {
  std::size_t Start = 0;
  while (Start <= Text.size()) {
    const std::size_t End = std::min(Text.find(',', Start), Text.size());
    const std::string Pair = Text.substr(Start, End - Start);
    const std::size_t Equals = Pair.find('=');
    if (Equals == std::string::npos) return Pair + " is not KIND=UNIT (temp=C, wind=kmh, ...)";
    const std::string Kind = Pair.substr(0, Equals);
    const std::string Unit = Pair.substr(Equals + 1);
    const auto Take = [&](const auto& Names, auto& Value) -> std::string {
      const auto Found = ValueOfName(Names, Unit);
      if (!Found) return Kind + "=" + Unit + ": " + Unit + " is not " + NameListText(Names);
      Value = *Found;
      return std::string();
    };
    std::string Fault;
    if (Kind == "temp") {
      Fault = Take(TemperatureNames, Units.Temperature);
    } else if (Kind == "pressure") {
      Fault = Take(PressureNames, Units.Pressure);
    } else if (Kind == "wind") {
      Fault = Take(WindNames, Units.Wind);
    } else if (Kind == "rain") {
      Fault = Take(RainNames, Units.Rain);
    } else {
      Fault = Kind + " is not temp, pressure, wind or rain";
    }
    if (!Fault.empty()) return Fault;
    Start = End + 1;
  }
  return std::string();
}

// The target's clock: the station's wall times as instants of the zone, with the local time
// and summer time of each. Summer time is an offset above the year's standard one, the lesser
// of January's and July's, so that a zone whose winter offset is flagged as its daylight saving
// (Ireland's) counts its summer as summer all the same.
class TTargetClock {
 public:
  explicit TTargetClock(const std::optional<std::string>& Zone) : FZone(Zone) {}

  std::optional<cumulus::TLocalTime> operator()(calendar::TMilliseconds Wall) {
    const std::optional<std::int64_t> Unix = FZone.UnixSeconds(Wall);
    if (!Unix) return std::nullopt;
    // One offset for the hour when it has the same at both ends.
    const std::int64_t Hour = FloorDivide(*Unix, SecondsPerHour);
    if (Hour != FHour) {
      FHour = Hour;
      const std::optional<long> Start = OffsetAt(Hour * SecondsPerHour);
      const std::optional<long> End = OffsetAt(Hour * SecondsPerHour + SecondsPerHour - 1);
      FHourOffset = Start && End && *Start == *End ? Start : std::nullopt;
    }
    const std::optional<long> Offset = FHourOffset ? FHourOffset : OffsetAt(*Unix);
    if (!Offset) return std::nullopt;
    const std::int64_t LocalSecond = *Unix + *Offset;
    const std::int64_t LocalMinute =
        FloorDivide(LocalSecond, 60) + UnixEpochDays * calendar::SecondsPerDay / 60;
    const std::optional<long> Standard = StandardOffset(LocalSecond);
    return cumulus::TLocalTime{*Unix, LocalMinute, Standard && *Offset > *Standard};
  }

 private:
  static std::optional<long> OffsetAt(std::int64_t Second) {
    const auto Time = static_cast<time_t>(Second);
    struct tm Parts {};
    if (::localtime_r(&Time, &Parts) == nullptr) return std::nullopt;
    return Parts.tm_gmtoff;
  }

  // The lesser offset of 1 January and 1 July of the year of a local second.
  std::optional<long> StandardOffset(std::int64_t LocalSecond) {
    const calendar::TCalendarDate Date = calendar::DateOfDayNumber(
        FloorDivide(LocalSecond, calendar::SecondsPerDay) + UnixEpochDays);
    if (Date.Year != FYear) {
      FYear = Date.Year;
      const auto Noon = [&](unsigned Month) {
        return OffsetAt((calendar::DayNumberOfDate(Date.Year, Month, 1) - UnixEpochDays) *
                            calendar::SecondsPerDay +
                        12 * SecondsPerHour);
      };
      const std::optional<long> January = Noon(1);
      const std::optional<long> July = Noon(7);
      FStandard = January && July ? std::optional<long>(std::min(*January, *July)) : std::nullopt;
    }
    return FStandard;
  }

  TZoneClock FZone;
  std::int64_t FHour = INT64_MIN;
  std::optional<long> FHourOffset;
  std::int64_t FYear = INT64_MIN;
  std::optional<long> FStandard;
};

// The flavour of the monthly logs a data folder holds already, and one of their names: legacy
// names (MMMyylog.txt), or yyyyMMlog.txt files whose first line has a Unix time second (MX 5)
// or a time (MX 4). None for a folder without logs.
struct TFoundLogs {
  cumulus::TFlavour Flavour;
  std::string Name;
};

bool IsLegacyName(const std::string& Name) {
  static const std::vector<std::string> Months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                  "jul", "aug", "sep", "oct", "nov", "dec"};
  if (Name.size() != 12 || Name.substr(5) != "log.txt") return false;
  if (!std::isdigit(static_cast<unsigned char>(Name[3])) ||
      !std::isdigit(static_cast<unsigned char>(Name[4]))) {
    return false;
  }
  std::string Month = Name.substr(0, 3);
  for (char& Letter : Month)
    Letter = static_cast<char>(std::tolower(static_cast<unsigned char>(Letter)));
  return std::find(Months.begin(), Months.end(), Month) != Months.end();
}

bool IsMonthlyName(const std::string& Name) {
  if (Name.size() != 13 || Name.substr(6) != "log.txt") return false;
  return std::all_of(Name.begin(), Name.begin() + 6,
                     [](char Digit) { return std::isdigit(static_cast<unsigned char>(Digit)); });
}

// The flavour a monthly log's first line shows: MX 5 when its second field is a whole number.
std::optional<cumulus::TFlavour> FlavourOfLog(const fs::path& Path) {
  std::ifstream File(Path, std::ios::binary);
  std::string Line;
  if (!File || !std::getline(File, Line)) return std::nullopt;
  const std::size_t First = Line.find(',');
  if (First == std::string::npos) return std::nullopt;
  const std::size_t Second = std::min(Line.find(',', First + 1), Line.size());
  const std::string Field = Line.substr(First + 1, Second - First - 1);
  if (Field.empty()) return std::nullopt;
  const bool Whole = std::all_of(Field.begin(), Field.end(), [](char Digit) {
    return std::isdigit(static_cast<unsigned char>(Digit)) || Digit == '-';
  });
  return Whole ? cumulus::TFlavour::Mx5 : cumulus::TFlavour::Mx4;
}

std::optional<TFoundLogs> LogsIn(const fs::path& Folder) {
  std::vector<std::string> Names;
  for (const fs::directory_entry& Entry : fs::directory_iterator(Folder)) {
    const std::u8string Name = Entry.path().filename().u8string();
    Names.emplace_back(Name.begin(), Name.end());
  }
  std::sort(Names.begin(), Names.end());
  for (const std::string& Name : Names) {
    if (IsLegacyName(Name)) return TFoundLogs{cumulus::TFlavour::Legacy, Name};
    if (IsMonthlyName(Name)) {
      if (const auto Flavour = FlavourOfLog(Folder / Name)) return TFoundLogs{*Flavour, Name};
    }
  }
  return std::nullopt;
}

std::string FlavourText(cumulus::TFlavour Flavour) {
  switch (Flavour) {
    case cumulus::TFlavour::Mx5:
      return "MX 5 logs";
    case cumulus::TFlavour::Mx4:
      return "MX 4 logs";
    case cumulus::TFlavour::Legacy:
      break;
  }
  return "legacy (MMMyylog.txt) logs";
}

// The folder the files go to: made when it does not exist (its parent must), refused when it
// is a file or holds the logs of another flavour. Throws std::runtime_error.
void PrepareDataFolder(const std::string& Name, cumulus::TFlavour Flavour) {
  const fs::path Folder(std::u8string(Name.begin(), Name.end()));
  std::error_code Error;
  const fs::file_status Status = fs::status(Folder, Error);
  if (Status.type() == fs::file_type::not_found) {
    if (!fs::create_directory(Folder, Error) || Error) {
      throw std::runtime_error("Cannot make the folder " + Name);
    }
    return;
  }
  if (Error) throw std::runtime_error("Cannot read the folder " + Name);
  if (!fs::is_directory(Status)) throw std::runtime_error(Name + " is not a folder");
  std::optional<TFoundLogs> Found;
  try {
    Found = LogsIn(Folder);
  } catch (const fs::filesystem_error&) {
    throw std::runtime_error("Cannot read the folder " + Name);
  }
  if (Found && Found->Flavour != Flavour) {
    throw std::runtime_error(Name + " holds " + FlavourText(Found->Flavour) + " (" + Found->Name +
                             "): write them into another folder");
  }
}

// The files of the folder, each written to a temporary file and all put in place at the end,
// so that a run that fails changes none.
class TDataFiles {
 public:
  TDataFiles(std::string FolderName, bool Replace)
      : FFolderName(std::move(FolderName)), FReplace(Replace) {}

  void Write(const std::string& Name, std::string_view Bytes) {
    const std::string Path = FFolderName + "/" + Name;
    auto Found = FFiles.find(Name);
    if (Found == FFiles.end()) {
      RefuseFolder(Path);
      std::error_code Error;
      const fs::path Target(std::u8string(Path.begin(), Path.end()));
      if (!FReplace && fs::symlink_status(Target, Error).type() != fs::file_type::not_found) {
        throw std::runtime_error(Path + " exists: give --replace to replace it");
      }
      Named(Path, [&] {
        Found = FFiles
                    .emplace(Name, std::make_unique<history::os::TReplacement>(
                                       Path, history::os::TSharing::Read))
                    .first;
      });
      FOrder.emplace_back(Path, Found->second.get());
    }
    Named(Path, [&] { Found->second->Write(Bytes.data(), Bytes.size()); });
  }

  // Each file is flushed to the disk and renamed, then its folder flushed: a hundred logs wait
  // on as many journal commits one after the other, which the file system joins when they come
  // together. The first failure is thrown once all are done.
  void Commit() {
    constexpr std::size_t Workers = 8;
    std::atomic<std::size_t> Next{0};
    std::mutex Guard;
    std::exception_ptr Failure;
    const auto Work = [&] {
      for (std::size_t Index = Next++; Index < FOrder.size(); Index = Next++) {
        try {
          Named(FOrder[Index].first, [&] { FOrder[Index].second->Commit(); });
        } catch (...) {
          const std::lock_guard<std::mutex> Lock(Guard);
          if (!Failure) Failure = std::current_exception();
        }
      }
    };
    std::vector<std::thread> Threads;
    try {
      for (std::size_t Index = 1; Index < std::min(Workers, FOrder.size()); ++Index) {
        Threads.emplace_back(Work);
      }
    } catch (const std::system_error&) {
      // Fewer helpers than asked for: the work is shared among those there are.
    }
    Work();
    for (std::thread& Thread : Threads) Thread.join();
    if (Failure) std::rethrow_exception(Failure);
  }

 private:
  std::string FFolderName;
  bool FReplace;
  std::map<std::string, std::unique_ptr<history::os::TReplacement>> FFiles;
  std::vector<std::pair<std::string, history::os::TReplacement*>> FOrder;

  // A failure of the file layer with the file it concerns, which its message does not name.
  template <typename TStep>
  static void Named(const std::string& Path, TStep Step) {
    try {
      Step();
    } catch (const history::EInOutError&) {
      throw std::runtime_error(Path + ": " + history::FailureMessage(std::current_exception()));
    }
  }
};

std::string DateText(std::int64_t DayNumber) {
  const calendar::TCalendarDate Date = calendar::DateOfDayNumber(DayNumber);
  char Text[16];
  std::snprintf(Text, sizeof Text, "%02u/%02u/%02d", Date.Day, Date.Month,
                static_cast<int>(Date.Year % 100));
  return Text;
}

std::string SummaryText(const std::string& File, const std::string& Folder,
                        const cumulus::TLogWriter& Writer) {
  std::string Text;
  if (Writer.Files().empty()) {
    Text = "written: no file to " + Folder + "\n";
  } else {
    Text = "written to " + Folder + ":\n";
    for (const cumulus::TFileCount& Written : Writer.Files()) {
      const bool Days = Written.Name == cumulus::DayFileName;
      Text += "  " + Written.Name + ": " + std::to_string(Written.Lines) +
              (Days ? " days\n" : " records\n");
    }
  }
  std::uint64_t Skipped = 0;
  for (const std::uint64_t Count : Writer.Skipped()) Skipped += Count;
  Text += "records: " + std::to_string(Writer.Written()) + " written, " + std::to_string(Skipped) +
          " skipped; days: " + std::to_string(Writer.Days()) + "\n";
  for (std::size_t Reason = 0; Reason < cumulus::SkipCount; ++Reason) {
    Text += "skipped, " + std::string(cumulus::SkipText(static_cast<cumulus::TSkip>(Reason))) +
            ": " + std::to_string(Writer.Skipped()[Reason]) + " records\n";
  }
  // A time stamp far ahead holds back every record after it: the check finds such records.
  if (Writer.Skipped()[static_cast<std::size_t>(cumulus::TSkip::NotAfter)] > 0 &&
      File != StandardStream) {
    Text += "meteodat-cli check " + File + " shows where the time stamps repeat or go back\n";
  }
  if (const auto& Partial = Writer.PartialLastDay()) {
    const std::int64_t Minute = Partial->LastMinute % (24 * 60);
    char Time[8];
    std::snprintf(Time, sizeof Time, "%02d:%02d", static_cast<int>(Minute / 60),
                  static_cast<int>(Minute % 60));
    Text += "the last day, " + DateText(Partial->DayNumber) + ", is partial: its records end at " +
            Time + "\n";
  }
  return Text;
}

}  // namespace

void AddCumulus(TCommandLine& Line) {
  struct TArguments : TRangeArguments {
    std::string File;
    std::string Folder;
    std::string FlavourName = "mx5";
    std::string RolloverName = "0";
    std::string UnitsText;
    cumulus::TLogOptions Options;
    std::optional<std::string> TimeZone;
    bool Replace = false;
  };
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command = Line.Add(
      "cumulus",
      "writes the records of FILE as Cumulus MX's monthly logs and dayfile.txt into the data "
      "folder OUTDIR; prints the files, the records and days written and the records skipped, "
      "by reason",
      [Given](std::ostream& Out, std::ostream&) {
        cumulus::TLogOptions Options = Given->Options;
        // Cumulus's default: a 9 am rollover is at 10 am while summer time is in force, which
        // only a named zone tells.
        Options.TenInSummer = Given->TimeZone.has_value();
        // The source first: a folder made for a file that cannot be read would be left over.
        history::THistoryReader Source = OpenSource(Given->File);
        PrepareDataFolder(Given->Folder, Options.Flavour);
        TTargetClock Clock(Given->TimeZone);
        TDataFiles Files(Given->Folder, Given->Replace);
        cumulus::TLogWriter Writer(
            Options, [&Clock](calendar::TMilliseconds Wall) { return Clock(Wall); },
            [&Files](const std::string& Name, std::string_view Bytes) {
              Files.Write(Name, Bytes);
            });
        dates::ForEachBlockInRange(Source, *Given,
                                   [&](std::span<const history::THistoryRecord> Records,
                                       std::int32_t, std::int32_t) { Writer.Add(Records); });
        Writer.Finish();
        Source.Close();
        Files.Commit();
        const std::string Summary = SummaryText(Given->File, Given->Folder, Writer);
        WriteOut(Out, Summary.data(), Summary.size());
        return 0;
      });
  AddSource(Command, Given->File);
  Command
      .add_option("OUTDIR", Given->Folder,
                  "the Cumulus MX data folder to write into, made when it does not exist")
      ->required()
      ->type_name("")
      ->check(TextCheck([](std::string& Folder) -> std::string {
        if (Folder == StandardStream) return "the logs cannot go to the standard output";
        if (Folder.empty()) return "an empty name is no folder";
        return std::string();
      }));
  AddNameOption(Command, "--flavour", Given->FlavourName,
                "mx5 (the default): Cumulus MX 5's yyyyMMlog.txt with the Unix time; mx4: MX "
                "4's yyyyMMlog.txt; legacy: MMMyylog.txt, as the MX 3 versions and weewx's "
                "Cumulus import read them",
                "mx5|mx4|legacy", FlavourNames,
                [Given](cumulus::TFlavour Flavour) { Given->Options.Flavour = Flavour; });
  AddNameOption(Command, "--rollover", Given->RolloverName,
                "the hour the meteorological day begins: 0 (midnight, the default) or 9 (9 am, "
                "10 am in summer time with --timezone)",
                "0|9", RolloverNames, [Given](int Hour) { Given->Options.RolloverHour = Hour; });
  Command
      .add_option("--units", Given->UnitsText,
                  "the units of the target's Cumulus.ini, KIND=UNIT separated by commas: temp=C|F, "
                  "pressure=hPa|mb|inHg, wind=ms|kmh|mph|kn, rain=mm|in (default: "
                  "temp=C,pressure=hPa,wind=ms,rain=mm)")
      ->type_name("LIST")
      ->check(
          TextCheck([Given](std::string& Text) { return ReadUnits(Text, Given->Options.Units); }));
  Command
      .add_option("--timezone", Given->TimeZone,
                  "the time zone of the station's clock and of Cumulus, an IANA name "
                  "(Europe/Paris, UTC, ...); without it the system's, and no 10 am rollover")
      ->type_name("NAME")
      ->check(TextCheck([](std::string& Name) -> std::string {
        return IsTimeZoneName(Name) ? std::string() : "no time zone " + Name;
      }));
  AddRangeOptions(Command, *Given);
  Command.add_flag("--replace", Given->Replace,
                   "replace the logs and dayfile.txt of the same names in OUTDIR (without it an "
                   "existing one is refused, and nothing is written)");
}

}  // namespace cli
