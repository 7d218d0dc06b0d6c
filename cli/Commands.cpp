#include "cli/Commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "calendar/Clock.h"
#include "datacheck/CheckOptions.h"
#include "datacheck/CheckReport.h"
#include "datacheck/DataCheck.h"
#include "dates/DateRange.h"
#include "history/Errors.h"
#include "history/FileAccess.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecord.h"
#include "history/HistorySummary.h"
#include "history/RecordStore.h"
#include "merge/Merge.h"
#include "presentation/CsvExport.h"
#include "presentation/DateTimeText.h"
#include "presentation/ErrorText.h"
#include "presentation/IsoCsv.h"
#include "regional/SystemSettings.h"
#include "weather/FloatingPoint.h"
#include "weather/MathErrors.h"

#ifdef METEODAT_WITH_PLOT
#include "cli/PlotImage.h"
#endif
#ifdef METEODAT_WITH_SQLITE
#include "archive/ArchiveRows.h"
#include "cli/ArchiveDatabase.h"
#include "cli/TimeZone.h"
#endif

namespace cli {

namespace {

// The name that stands for the standard input as a source and the standard output as a target.
const std::string StandardStream = "-";

const char* const OutputLost = "Cannot write to standard output";

// The text a failure is shown with: its message under the error box's full stop rule, with the
// record whose texts failed named before the full stop.
std::string FailureText(const std::exception_ptr& Failure) {
  const std::string Message = history::FailureMessage(Failure);
  const std::string Stop = presentation::ErrorBoxText(Message).substr(Message.size());
  std::string Record;
  try {
    std::rethrow_exception(Failure);
  } catch (const weather::EMathError& Error) {
    if (Error.RecordNumber != 0) Record = " (record " + std::to_string(Error.RecordNumber) + ")";
  } catch (...) {
    // No record to name.
  }
  return Message + Record + Stop;
}

// Writes to the standard output, ending the command as soon as a write fails: what is lost
// would otherwise be reported as written.
void WriteOut(std::ostream& Out, const char* Bytes, std::size_t Count) {
  Out.write(Bytes, static_cast<std::streamsize>(Count));
  if (!Out) throw std::runtime_error(OutputLost);
}

// A signed 32-bit number in decimal digits, with an optional "+" or "-" before them, turned
// into its plain decimal text (so "+5" and "010" read as 5 and 10 whatever CLI11 would make of
// them); anything else is a usage error.
const CLI::Validator SignedNumber(
    [](std::string& Text) -> std::string {
      const char* Start = Text.data();
      const char* End = Start + Text.size();
      if (Start != End && *Start == '+') ++Start;
      if (Start == End || (*Start == '-' && Start != Text.data())) {
        return Text + " is not a whole number";
      }
      std::int32_t Value = 0;
      const auto [Stop, Error] = std::from_chars(Start, End, Value);
      if (Error == std::errc::result_out_of_range) {
        return Text + " is outside -2147483648..2147483647";
      }
      if (Error != std::errc() || Stop != End) return Text + " is not a whole number";
      Text = std::to_string(Value);
      return std::string();
    },
    "", "SIGNED32");

// The records a command takes: a range of record numbers, or the records of a date range.
struct TRecordChoice {
  std::optional<std::int32_t> First;
  std::optional<std::int32_t> Last;
  std::optional<std::string> FromText;
  std::optional<std::string> ToText;
  // Set when --from or --to is given: the records whose time stamps lie in it.
  std::optional<dates::TDateRange> Dates;
};

void AddRangeOptions(CLI::App& Command, TRecordChoice& Choice) {
  CLI::Option* First =
      Command.add_option("--first", Choice.First, "number of the first record (default: 1)")
          ->transform(SignedNumber)
          ->type_name("N");
  CLI::Option* Last =
      Command
          .add_option("--last", Choice.Last, "number of the last record (default: the last one)")
          ->transform(SignedNumber)
          ->type_name("N");
  // Dates are read as the station's clock shows them, with no time zone; a date alone as --to
  // takes the whole of that day. The --to check runs after --from's, as CLI11 checks the
  // options in the order they were added.
  const auto DateOption = [&](const char* Name, std::optional<std::string>& Text, bool IsTo,
                              const char* Help) {
    return Command.add_option(Name, Text, Help)
        ->type_name("DATE")
        ->check(CLI::Validator(
            [&Choice, IsTo](std::string& Given) -> std::string {
              const dates::TParsedDate Parsed = dates::ParseDate(Given);
              if (!Parsed.Time) return Parsed.Problem;
              dates::TDateRange& Range = Choice.Dates ? *Choice.Dates : Choice.Dates.emplace();
              if (!IsTo) {
                Range.From = *Parsed.Time;
              } else {
                Range.To = Parsed.LastMillisecond();
                if (Range.To < Range.From) {
                  return Given + " lies before --from " + Choice.FromText.value_or("") +
                         ": no record could lie between them";
                }
              }
              return std::string();
            },
            "", ""));
  };
  CLI::Option* From =
      DateOption("--from", Choice.FromText, false,
                 "the records from this date or date-time on (2024-03-01, 2024-03-01T06:00, "
                 "2024-03-01 06:00:00), on the station's clock");
  CLI::Option* To = DateOption("--to", Choice.ToText, true,
                               "the records up to this date-time, or to the end of this date");
  for (CLI::Option* Number : {First, Last}) {
    for (CLI::Option* Date : {From, To}) Number->excludes(Date);
  }
}

void AddLocaleOption(CLI::App& Command, std::optional<std::string>& Locale) {
  Command
      .add_option("--locale", Locale,
                  "the regional settings of a locale (fr_FR, en_US, ...), or 'default' for the "
                  "built-in ones; without it the user's own")
      ->type_name("NAME");
}

void AddSource(CLI::App& Command, std::string& File) {
  Command.add_option("FILE", File, "the history file; - for the standard input")
      ->required()
      ->type_name("");
}

void AddTarget(CLI::App& Command, std::string& Target, const std::string& What) {
  Command.add_option("OUT", Target, What + "; - for the standard output")
      ->required()
      ->type_name("");
}

// The regional settings the option names: the user's own without it, the built-in defaults
// for "default", otherwise the system's data for that locale.
presentation::TRegionalSettings SettingsFor(const std::optional<std::string>& Locale) {
  if (!Locale) return regional::UserSettings();
  if (*Locale == "default") return presentation::TRegionalSettings();
  std::optional<presentation::TRegionalSettings> Named = regional::SettingsForLocaleName(*Locale);
  if (!Named) throw std::runtime_error("Unknown locale " + *Locale);
  return *Named;
}

history::THistoryReader OpenSource(const std::string& File) {
  return File == StandardStream ? history::THistoryReader::OpenStandardInput()
                                : history::THistoryReader::OpenFile(File);
}

// Where a command writes: the standard output, or a file replaced safely once it is complete.
class TOutput {
 public:
  TOutput(const std::string& Target, std::ostream& Out, history::os::TSharing Sharing) : FOut(Out) {
    if (Target != StandardStream) FFile.emplace(Target, Sharing);
  }

  void Write(std::string_view Bytes) {
    if (FFile) {
      FFile->Write(Bytes.data(), Bytes.size());
    } else {
      WriteOut(FOut, Bytes.data(), Bytes.size());
    }
  }

  void Commit() {
    if (FFile) FFile->Commit();
  }

 private:
  std::ostream& FOut;
  std::optional<history::os::TReplacement> FFile;
};

// Records read a block at a time: a few megabytes whatever the file's size.
constexpr std::size_t BlockRecords = 131'072;

using TBlockTake =
    std::function<void(std::span<const history::THistoryRecord>, std::int32_t, std::int32_t)>;

// Calls Take with the records of Source whose time stamps lie in Range, in file order: each run
// of consecutive ones with the record number of its first record and that record's position
// among those taken (from 1). The whole source is read, as a file need not be in time order.
// Returns the number of records taken.
std::uint64_t ForEachBlockInDates(history::THistoryReader& Source, const dates::TDateRange& Range,
                                  const TBlockTake& Take) {
  std::vector<history::THistoryRecord> Block(BlockRecords);
  std::uint64_t Number = 1;
  std::uint64_t Taken = 0;
  for (;;) {
    const std::size_t Got = Source.Read(std::span(Block.data(), Block.size()));
    if (Got == 0) break;
    const std::span<const history::THistoryRecord> Records(Block.data(), Got);
    dates::ForEachRunInRange(Records, Range, [&](std::size_t First, std::size_t RunCount) {
      Take(Records.subspan(First, RunCount), static_cast<std::int32_t>(Number + First),
           static_cast<std::int32_t>(Taken + 1));
      Taken += RunCount;
    });
    Number += Got;
  }
  return Taken;
}

// Calls Take with the records of the effective range of (First, Last) of Source, a block at a
// time, each with the record number of its first record and that record's position in the
// range (from 1); the reading stops after the range, and the source stays open. A source
// without a length counts as long as a range may be: its end cuts the range as a record count
// would. Returns the number of records taken.
std::uint64_t ForEachBlockInRange(history::THistoryReader& Source, const TRecordChoice& Choice,
                                  const TBlockTake& Take) {
  if (Choice.Dates) return ForEachBlockInDates(Source, *Choice.Dates, Take);
  const std::optional<std::int32_t>& First = Choice.First;
  const std::optional<std::int32_t>& Last = Choice.Last;
  const std::int32_t Count = Source.RecordCount() ? static_cast<std::int32_t>(*Source.RecordCount())
                                                  : std::numeric_limits<std::int32_t>::max();
  const history::TEffectiveRange Range =
      history::EffectiveRange(First.value_or(1), Last.value_or(Count), Count);
  const std::int64_t End = std::int64_t{Range.First} + Range.Count;
  if (Range.Count > 0) Source.Skip(static_cast<std::uint64_t>(Range.First - 1));
  std::vector<history::THistoryRecord> Block(BlockRecords);
  std::int64_t Number = Range.First;
  while (Number < End) {
    const std::size_t Wanted =
        static_cast<std::size_t>(std::min<std::int64_t>(End - Number, BlockRecords));
    const std::size_t Got = Source.Read(std::span(Block.data(), Wanted));
    if (Got == 0) break;
    Take(std::span<const history::THistoryRecord>(Block.data(), Got),
         static_cast<std::int32_t>(Number), static_cast<std::int32_t>(Number - Range.First + 1));
    Number += static_cast<std::int64_t>(Got);
  }
  return static_cast<std::uint64_t>(Number - Range.First);
}

// The records of the range, as ForEachBlockInRange hands them over, to Take, after Begin with
// the median interval of the range in days (see datacheck::TIntervalMedian, under Limits at Now)
// when WithMedian is set, with 0 otherwise. The median is taken in a first pass: a regular file
// is then read twice, from the length taken when it was opened, and a source without a length
// is read once and its range held in memory, 56 bytes a record. Closes the source; returns the
// number of records taken.
std::uint64_t ForEachBlockAfterTheMedian(history::THistoryReader& Source,
                                         const TRecordChoice& Choice,
                                         const datacheck::TCheckLimits& Limits, double Now,
                                         bool WithMedian,
                                         const std::function<void(double MedianDays)>& Begin,
                                         const TBlockTake& Take) {
  std::uint64_t Count = 0;
  if (!WithMedian) {
    Begin(0);
    Count = ForEachBlockInRange(Source, Choice, Take);
  } else if (Source.RecordCount()) {
    datacheck::TIntervalMedian Intervals(Limits, Now);
    ForEachBlockInRange(Source, Choice,
                        [&](std::span<const history::THistoryRecord> Records, std::int32_t,
                            std::int32_t) { Intervals.Add(Records); });
    Begin(Intervals.Days());
    Source.Rewind();
    Count = ForEachBlockInRange(Source, Choice, Take);
  } else {
    struct THeldBlock {
      std::vector<history::THistoryRecord> Records;
      std::int32_t Number, Position;
    };
    std::vector<THeldBlock> Held;
    Count =
        ForEachBlockInRange(Source, Choice,
                            [&](std::span<const history::THistoryRecord> Records,
                                std::int32_t Number, std::int32_t Position) {
                              Held.push_back({{Records.begin(), Records.end()}, Number, Position});
                            });
    datacheck::TIntervalMedian Intervals(Limits, Now);
    for (const THeldBlock& Block : Held) Intervals.Add(Block.Records);
    Begin(Intervals.Days());
    for (const THeldBlock& Block : Held) Take(Block.Records, Block.Number, Block.Position);
  }
  Source.Close();
  return Count;
}

// ForEachBlockAfterTheMedian, Begin taking the gap limit in days. The median interval is taken
// only when the gap limit is a number of median intervals and WithGaps is set (the time rule
// counts).
std::uint64_t ForEachBlockAfterTheGapLimit(history::THistoryReader& Source,
                                           const TRecordChoice& Choice,
                                           const datacheck::TCheckLimits& Limits, double Now,
                                           bool WithGaps,
                                           const std::function<void(double GapLimit)>& Begin,
                                           const TBlockTake& Take) {
  return ForEachBlockAfterTheMedian(
      Source, Choice, Limits, Now, WithGaps && datacheck::GapLimitNeedsMedian(Limits),
      [&](double MedianDays) { Begin(datacheck::GapLimitDays(Limits, MedianDays)); }, Take);
}

// The command the command line names, run once the whole line has been parsed; returns the exit
// code of a command that ran to its end.
using TAction = std::function<int(std::ostream& Out, std::ostream& Err)>;

// The program's command line: one subcommand per command, each with its options bound to
// values that its action reads.
class TCommandLine {
 public:
  TCommandLine() : FProgram("Reads the history files of a weather station.", "meteodat-cli") {
    // The same command line on every system: no "/option" on Windows.
    FProgram.allow_windows_style_options(false);
    FProgram.require_subcommand(1);
    FProgram.get_formatter()->label("SUBCOMMAND", "COMMAND");
    FProgram.get_formatter()->label("Positionals", "Arguments");
    FProgram.set_version_flag("--version", "meteodat-cli " METEODAT_VERSION);
    FProgram.footer("Run 'meteodat-cli COMMAND --help' for the arguments of a command.");
  }

  // A new command: Action runs when the command line names it.
  CLI::App& Add(const std::string& Name, const std::string& Description, TAction Action) {
    CLI::App* Command = FProgram.add_subcommand(Name, Description);
    Command->group("Commands");
    Command->footer("");  // the program's pointer to the commands' help is not for them
    Command->callback([this, Action = std::move(Action)] { FChosen = Action; });
    return *Command;
  }

  int Run(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
    std::vector<std::string> Reversed(Arguments.rbegin(), Arguments.rend());  // as CLI11 takes them
    try {
      // CLI11 would call a misspelt command a missing one.
      if (!Arguments.empty() && !Arguments[0].starts_with("-") &&
          FProgram
              .get_subcommands(
                  [&](CLI::App* Command) { return Command->get_name() == Arguments[0]; })
              .empty()) {
        throw CLI::ParseError("unknown command " + Arguments[0], CLI::ExitCodes::ExtrasError);
      }
      FProgram.parse(Reversed);
    } catch (const CLI::CallForHelp&) {
      Out << FProgram.help();  // the help of the command named, if any
      return 0;
    } catch (const CLI::CallForVersion& Version) {
      Out << Version.what() << "\n";
      return 0;
    } catch (const CLI::ParseError& Error) {
      Err << "usage error: " << Error.what() << "\n" << FProgram.help();
      return 2;
    }
    return FChosen(Out, Err);
  }

 private:
  CLI::App FProgram;
  TAction FChosen;
};

void AddInfo(TCommandLine& Line) {
  struct TArguments {
    std::string File;
    std::optional<std::string> Locale;
  };
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command = Line.Add(
      "info",
      "prints the number of records and trailing bytes of FILE, and the date and time of its "
      "first and last record",
      [Given](std::ostream& Out, std::ostream&) {
        const presentation::TDateTimeFormat Format(SettingsFor(Given->Locale));
        const history::THistorySummary Summary = Given->File == StandardStream
                                                     ? history::SummariseStandardInput()
                                                     : history::SummariseHistoryFile(Given->File);
        std::string Text = "records: " + std::to_string(Summary.RecordCount) + "\n" +
                           "trailing bytes: " + std::to_string(Summary.TrailingBytes) + "\n";
        // A time stamp that cannot be shown gives the reason, and the rest still appears.
        const auto Date = [&](const history::THistoryRecord& Record) {
          return presentation::DateTimeTextOrReason(Format, Record.Timestamp());
        };
        if (Summary.First) Text += "first: " + Date(*Summary.First) + "\n";
        if (Summary.Last) Text += "last: " + Date(*Summary.Last) + "\n";
        WriteOut(Out, Text.data(), Text.size());
        return 0;
      });
  AddSource(Command, Given->File);
  AddLocaleOption(Command, Given->Locale);
}

void AddDat(TCommandLine& Line) {
  struct TArguments : TRecordChoice {
    std::string File;
    std::string Target;
  };
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command = Line.Add(
      "dat", "writes records of FILE to OUT as a history file, byte for byte",
      [Given](std::ostream& Out, std::ostream&) {
        // The target before the source, which OUT may name: on Windows a file this process holds
        // open cannot be found fit to be replaced.
        TOutput Output(Given->Target, Out, history::os::TSharing::ReadWrite);
        history::THistoryReader Source = OpenSource(Given->File);
        ForEachBlockInRange(
            Source, *Given,
            [&](std::span<const history::THistoryRecord> Records, std::int32_t, std::int32_t) {
              Output.Write(std::string_view(reinterpret_cast<const char*>(Records.data()),
                                            Records.size() * history::THistoryRecord::Size));
            });
        Source.Close();
        Output.Commit();
        return 0;
      });
  AddSource(Command, Given->File);
  AddTarget(Command, Given->Target, "the history file to write");
  AddRangeOptions(Command, *Given);
}

void AddCsv(TCommandLine& Line) {
  struct TArguments : TRecordChoice {
    std::string File;
    std::string Target;
    std::optional<std::string> Locale;
    std::string DialectName = "default";
    bool Iso = false;
  };
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command = Line.Add(
      "csv", "writes records of FILE to OUT as a text file of separated values",
      [Given](std::ostream& Out, std::ostream&) {
        // The iso dialect reads no regional setting: --locale is not even looked up.
        std::optional<presentation::TRecordFormatter> Formatter;
        if (!Given->Iso) Formatter.emplace(SettingsFor(Given->Locale));
        history::THistoryReader Source = OpenSource(Given->File);
        // Other programs may read the export while it is written, but not write it.
        TOutput Output(Given->Target, Out, history::os::TSharing::Read);
        Output.Write(Given->Iso ? presentation::IsoCsvHeaderLine() : presentation::CsvHeaderLine());
        const auto Write = [&](std::string_view Piece) { Output.Write(Piece); };
        ForEachBlockInRange(Source, *Given,
                            [&](std::span<const history::THistoryRecord> Records,
                                std::int32_t Number, std::int32_t Position) {
                              if (Given->Iso) {
                                presentation::WriteIsoCsvLines(Records, Write);
                              } else {
                                presentation::WriteCsvLines(Records, Position, Number, *Formatter,
                                                            Write);
                              }
                            });
        Source.Close();
        Output.Commit();
        return 0;
      });
  AddSource(Command, Given->File);
  AddTarget(Command, Given->Target, "the text file to write");
  AddRangeOptions(Command, *Given);
  AddLocaleOption(Command, Given->Locale);
  Command
      .add_option("--dialect", Given->DialectName,
                  "default (without the option): the window's export, semicolons and the "
                  "regional settings, Windows-1252, CR LF; iso: for data tools, UTF-8, commas, "
                  "ISO 8601 times, '.' decimals, empty fields for missing values, LF, and "
                  "--locale has no effect")
      ->type_name("NAME")
      ->check(CLI::Validator(
          [Given](std::string& Name) -> std::string {
            if (Name != "default" && Name != "iso") return Name + " is not default or iso";
            Given->Iso = Name == "iso";
            return std::string();
          },
          "", ""));
}

// The options the check and the clean share: the limits, applied as they are parsed, so that a
// one-sided range builds on the limits before it; the report's format.
struct TCheckArguments : TRecordChoice {
  std::string File;
  datacheck::TCheckLimits Limits;
  std::vector<std::string> LimitSettings;
  std::string FormatName = "text";
  datacheck::TReportFormat Format = datacheck::TReportFormat::Text;
};

// "Limits:" and one line per limit key with its default, for the help.
std::string LimitsHelp() {
  const datacheck::TCheckLimits Defaults;
  std::string Help =
      "Limits (--limit KEY=VALUE, the default in parentheses; in MIN..MAX an empty "
      "side keeps that limit, inf switches it off):\n";
  for (const datacheck::TLimitKey& Key : datacheck::LimitKeys()) {
    std::string Left = "  " + std::string(Key.Key) + "=" + std::string(Key.Value);
    Left.resize(std::max<std::size_t>(Left.size() + 1, 44), ' ');
    Help += Left + std::string(Key.Meaning) + " (" + datacheck::LimitValueText(Key.Key, Defaults) +
            ")\n";
  }
  return Help;
}

void AddCheckOptions(CLI::App& Command, const std::shared_ptr<TCheckArguments>& Given,
                     const std::string& FormatWhat) {
  AddRangeOptions(Command, *Given);
  Command
      .add_option("--limit", Given->LimitSettings,
                  "a limit of a rule, KEY=VALUE (see the limits below); repeatable")
      ->type_name("KEY=VALUE")
      ->expected(1)
      ->take_all()
      ->check(CLI::Validator(
          [Given](std::string& Setting) {
            return datacheck::ApplyLimitSetting(Setting, Given->Limits);
          },
          "", ""));
  Command.add_option("--format", Given->FormatName, FormatWhat + ": text (default), csv or json")
      ->type_name("FORMAT")
      ->check(CLI::Validator(
          [Given](std::string& Name) -> std::string {
            const std::optional<datacheck::TReportFormat> Format =
                datacheck::ReportFormatOfName(Name);
            if (!Format) return Name + " is not text, csv or json";
            Given->Format = *Format;
            return std::string();
          },
          "", ""));
  Command.footer(LimitsHelp());
}

void AddCheck(TCommandLine& Line) {
  struct TArguments : TCheckArguments {
    std::optional<std::string> Locale;
  };
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command = Line.Add(
      "check",
      "prints the findings of the data check for the records of FILE, one a line, and the "
      "number of each rule's; exits with 3 when there are findings, 0 when there are none",
      [Given](std::ostream& Out, std::ostream&) {
        const datacheck::TCheckLimits& Limits = Given->Limits;
        const presentation::TRecordFormatter Formatter(SettingsFor(Given->Locale));
        const double Now = datacheck::NowTimestamp();
        history::THistoryReader Source = OpenSource(Given->File);
        datacheck::TCheckReport Report(Given->Format, Formatter, [&](std::string_view Text) {
          WriteOut(Out, Text.data(), Text.size());
        });
        const auto Sink = [&](const datacheck::TFinding& Finding,
                              const history::THistoryRecord& Record) {
          Report.Add(Finding, Record);
        };
        std::optional<datacheck::TRecordChecker> Checker;
        Report.Begin();
        const std::uint64_t Count = ForEachBlockAfterTheGapLimit(
            Source, *Given, Limits, Now, true,
            [&](double GapLimit) { Checker.emplace(Limits, Formatter, Now, GapLimit); },
            [&](std::span<const history::THistoryRecord> Records, std::int32_t Number,
                std::int32_t) { Checker->Add(Records, Number, Sink); });
        Checker->Finish(Sink);
        Report.End(Count);
        return Report.FindingCount() > 0 ? 3 : 0;
      });
  AddSource(Command, Given->File);
  AddCheckOptions(Command, Given, "how the findings are written");
  AddLocaleOption(Command, Given->Locale);
}

void AddClean(TCommandLine& Line) {
  struct TArguments : TCheckArguments {
    std::string Target;
    datacheck::TRuleSet Rules = datacheck::DefaultCleanRules();
  };
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command = Line.Add(
      "clean",
      "writes the records of FILE to OUT as a history file, less those with findings of the "
      "chosen rules, and prints how many records each rule removed",
      [Given](std::ostream& Out, std::ostream& Err) {
        const datacheck::TCheckLimits& Limits = Given->Limits;
        // The rules do not depend on the regional settings: the built-in ones serve.
        const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings()};
        const double Now = datacheck::NowTimestamp();
        // The target before the source, as for dat.
        TOutput Output(Given->Target, Out, history::os::TSharing::ReadWrite);
        history::THistoryReader Source = OpenSource(Given->File);
        const auto Keep = [&](std::span<const history::THistoryRecord> Records) {
          Output.Write(std::string_view(reinterpret_cast<const char*>(Records.data()),
                                        Records.size() * history::THistoryRecord::Size));
        };
        std::optional<datacheck::TRecordCleaner> Cleaner;
        const std::uint64_t Count = ForEachBlockAfterTheGapLimit(
            Source, *Given, Limits, Now,
            Given->Rules[static_cast<std::size_t>(datacheck::TRule::Time)],
            [&](double GapLimit) {
              Cleaner.emplace(Limits, Formatter, Now, GapLimit, Given->Rules);
            },
            [&](std::span<const history::THistoryRecord> Records, std::int32_t Number,
                std::int32_t) { Cleaner->Add(Records, Number, Keep); });
        Cleaner->Finish(Keep);
        Output.Commit();
        const std::string Summary = datacheck::CleanSummary(
            Given->Format, Given->Rules, Cleaner->Removed(), Count, Cleaner->KeptCount());
        // The records take the standard output when OUT is "-".
        std::ostream& SummaryOut = Given->Target == StandardStream ? Err : Out;
        WriteOut(SummaryOut, Summary.data(), Summary.size());
        return 0;
      });
  AddSource(Command, Given->File);
  AddTarget(Command, Given->Target, "the history file to write");
  AddCheckOptions(Command, Given, "how the summary is written");
  Command
      .add_option("--rules",
                  "the rules whose findings remove a record, comma-separated "
                  "(default: cannot-be-shown,out-of-range,spike)")
      ->type_name("RULE,...")
      ->check(CLI::Validator(
          [Given](std::string& List) { return datacheck::ParseRuleList(List, Given->Rules); }, "",
          ""));
}

// A name of the command line as the file system's path; the names come in UTF-8 on every system.
std::filesystem::path PathOf(const std::string& Name) {
  return std::filesystem::path(std::u8string(Name.begin(), Name.end()));
}

// Whether two names of files are one file: the same name, or two names of one existing file
// (a hard or symbolic link, another spelling of the path). A name that cannot be looked up is a
// file of its own, and the load reports what is wrong with it.
bool SameFile(const std::string& Left, const std::string& Right) {
  if (Left == Right) return true;
  if (Left == StandardStream || Right == StandardStream) return false;
  try {
    std::error_code Error;
    return std::filesystem::equivalent(PathOf(Left), PathOf(Right), Error) && !Error;
  } catch (const std::exception&) {
    return false;
  }
}

// The files of merge in the usage line as IN... OUT: CLI11 takes them as one list, the last
// being the target.
class TMergeFormatter : public CLI::Formatter {
 public:
  explicit TMergeFormatter(const CLI::Formatter& From) : CLI::Formatter(From) {}
  std::string make_option_usage(const CLI::Option* Option) const override {
    if (Option->get_name() == "IN") return "IN... OUT";
    return CLI::Formatter::make_option_usage(Option);
  }
};

// The summary merge prints: one line per input, then what the merge did.
std::string MergeSummaryText(const std::vector<std::string>& Sources, const std::string& Target,
                             const merge::TMergeSummary& Summary, merge::TKeep Keep) {
  const auto NameOf = [](const std::string& Name) {
    return Name == StandardStream ? std::string("standard input") : Name;
  };
  std::string Text;
  for (std::size_t Index = 0; Index < Sources.size(); ++Index) {
    Text += NameOf(Sources[Index]) + ": " + std::to_string(Summary.Inputs[Index].RecordsRead) +
            " records, " + std::to_string(Summary.Inputs[Index].OutOfOrder) + " out of order\n";
  }
  Text += "exact duplicates dropped: " + std::to_string(Summary.ExactDuplicates) + "\n";
  Text +=
      "conflicting duplicates resolved: " + std::to_string(Summary.ConflictsResolved) +
      (Keep == merge::TKeep::First ? " (kept the first input's)\n" : " (kept the last input's)\n");
  Text += "records out of order moved: " + std::to_string(Summary.OutOfOrder) + "\n";
  Text += "records with a time stamp that is not finite, kept at the end: " +
          std::to_string(Summary.NotFinite) + "\n";
  Text += "written: " + std::to_string(Summary.Written) + " records to " +
          (Target == StandardStream ? std::string("the standard output") : Target) + "\n";
  return Text;
}

void AddMerge(TCommandLine& Line) {
  struct TArguments {
    std::vector<std::string> Files;  // the sources, then the target
    std::string KeepName = "first";
    merge::TKeep Keep = merge::TKeep::First;
  };
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command = Line.Add(
      "merge",
      "writes the records of the history files IN to OUT as one history file in time order: a "
      "record repeated byte for byte is kept once, of records with different bytes in one "
      "millisecond one is kept (see --keep), and records whose time stamp is not finite go at "
      "the end; prints how many records each input had and what the merge did",
      [Given](std::ostream& Out, std::ostream& Err) {
        const std::vector<std::string> Sources(Given->Files.begin(), Given->Files.end() - 1);
        const std::string& Target = Given->Files.back();
        // The target before the sources, as for dat: OUT may name one of them.
        TOutput Output(Target, Out, history::os::TSharing::ReadWrite);
        // Whole files: the merge orders all records at once.
        std::vector<history::TRecordStore> Stores(Sources.size());
        std::vector<merge::TMergeInput> Inputs;
        for (std::size_t Index = 0; Index < Sources.size(); ++Index) {
          if (Sources[Index] == StandardStream) {
            Stores[Index].LoadFromStandardInput();
          } else {
            Stores[Index].LoadFromFile(Sources[Index]);
          }
          Inputs.emplace_back(Stores[Index].Records());
        }
        const merge::TMergeResult Merged = merge::MergeRecords(Inputs, Given->Keep);
        std::vector<history::THistoryRecord> Block;
        Block.reserve(std::min(BlockRecords, Merged.Order.size()));
        const auto WriteBlock = [&] {
          Output.Write(std::string_view(reinterpret_cast<const char*>(Block.data()),
                                        Block.size() * history::THistoryRecord::Size));
          Block.clear();
        };
        for (const history::THistoryRecord* Record : Merged.Order) {
          Block.push_back(*Record);
          if (Block.size() == BlockRecords) WriteBlock();
        }
        if (!Block.empty()) WriteBlock();
        Output.Commit();
        const std::string Summary = MergeSummaryText(Sources, Target, Merged.Summary, Given->Keep);
        // The records take the standard output when OUT is "-".
        WriteOut(Target == StandardStream ? Err : Out, Summary.data(), Summary.size());
        return 0;
      });
  Command.formatter(std::make_shared<TMergeFormatter>(
      *std::dynamic_pointer_cast<CLI::Formatter>(Command.get_formatter())));
  Command
      .add_option("IN", Given->Files,
                  "the history files to merge, each once, - for the standard input; then OUT, the "
                  "history file to write (it may be one of them), - for the standard output")
      ->required()
      ->expected(2, -1)
      ->type_name("");
  Command
      .add_option("--keep", Given->KeepName,
                  "of records with different bytes in one millisecond, the one to keep: the first "
                  "input's (first, the default) or the last input's (last)")
      ->type_name("first|last")
      ->check(CLI::Validator(
          [Given](std::string& Name) -> std::string {
            if (Name == "first") {
              Given->Keep = merge::TKeep::First;
            } else if (Name == "last") {
              Given->Keep = merge::TKeep::Last;
            } else {
              return Name + " is not first or last";
            }
            return std::string();
          },
          "", ""));
  // Each source once: a file given twice would only double its records.
  Command.parse_complete_callback([Given] {
    const std::vector<std::string>& Files = Given->Files;
    for (std::size_t Later = 1; Later + 1 < Files.size(); ++Later) {
      for (std::size_t Earlier = 0; Earlier < Later; ++Earlier) {
        if (!SameFile(Files[Earlier], Files[Later])) continue;
        std::string Fault = Files[Earlier] + " is given twice";
        if (Files[Later] != Files[Earlier]) Fault += " (also as " + Files[Later] + ")";
        throw CLI::ValidationError(Fault);
      }
    }
  });
}

#ifdef METEODAT_WITH_SQLITE
// The summary sqlite prints: what was written, what was left out and why.
std::string SqliteSummaryText(const std::string& Target, const TArchiveDatabase& Database,
                              const archive::TArchiveCounts& Counts, bool Append) {
  std::string Text = "written: " + std::to_string(Database.Written()) + " rows to " + Target + "\n";
  if (Append) {
    Text +=
        "left out, their dateTime there already: " + std::to_string(Database.Present()) + " rows\n";
  }
  Text +=
      "skipped, time stamp not finite or outside 1900..9999: " + std::to_string(Counts.NotFinite) +
      " records\n";
  Text += "skipped, the same second as a row before: " + std::to_string(Counts.SameSecond) +
          " records\n";
  return Text;
}

void AddSqlite(TCommandLine& Line) {
  struct TArguments : TRecordChoice {
    std::string File;
    std::string Target;
    std::string UnitsCode = "17";
    archive::TUnitSystem Units = archive::TUnitSystem::MetricWx;
    std::optional<std::string> TimeZone;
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
        TArchiveDatabase Database(Given->Target,
                                  Given->Append ? TArchiveMode::Append : TArchiveMode::Create,
                                  Given->Units);
        history::THistoryReader Source = OpenSource(Given->File);
        // The median interval of every time stamp a date may name, for the first row.
        datacheck::TCheckLimits Limits;
        Limits.EarliestTimestamp =
            static_cast<double>(calendar::EarliestDateTime / calendar::MillisecondsPerDay);
        Limits.AheadDays =
            static_cast<double>(calendar::LatestDateTime / calendar::MillisecondsPerDay);
        std::optional<archive::TArchiveRows> Rows;
        const auto Insert = [&](std::span<const archive::TCell> Row) { Database.Insert(Row); };
        ForEachBlockAfterTheMedian(
            Source, *Given, Limits, 0.0, true,
            [&](double MedianDays) {
              Rows.emplace(
                  Given->Units, archive::IntervalMinutesOfDays(MedianDays),
                  [&Clock](calendar::TMilliseconds Wall) { return Clock.UnixSeconds(Wall); });
            },
            [&](std::span<const history::THistoryRecord> Records, std::int32_t, std::int32_t) {
              Rows->Add(Records, Insert);
            });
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
      ->check(CLI::Validator(
          [](std::string& Target) -> std::string {
            if (Target == StandardStream) return "a database cannot go to the standard output";
            return std::string();
          },
          "", ""));
  AddRangeOptions(Command, *Given);
  Command
      .add_option("--units", Given->UnitsCode,
                  "the usUnits of the rows: 17 (degrees C, mbar, m/s, mm; the default), 16 "
                  "(degrees C, mbar, km/h, cm) or 1 (degrees F, inHg, mph, in)")
      ->type_name("17|16|1")
      ->check(CLI::Validator(
          [Given](std::string& Code) -> std::string {
            for (const archive::TUnitSystem Units :
                 {archive::TUnitSystem::MetricWx, archive::TUnitSystem::Metric,
                  archive::TUnitSystem::Us}) {
              if (Code == std::to_string(static_cast<int>(Units))) {
                Given->Units = Units;
                return std::string();
              }
            }
            return Code + " is not 17, 16 or 1";
          },
          "", ""));
  Command
      .add_option("--timezone", Given->TimeZone,
                  "the time zone of the station's clock, an IANA name (Europe/Paris, UTC, ...); "
                  "without it the system's")
      ->type_name("NAME")
      ->check(CLI::Validator(
          [](std::string& Name) -> std::string {
            return IsTimeZoneName(Name) ? std::string() : "no time zone " + Name;
          },
          "", ""));
  Command.add_flag("--append", Given->Append,
                   "add the rows to the archive table of the existing database OUT, in the "
                   "columns it has, leaving out those whose dateTime it has already");
}
#endif

#ifdef METEODAT_WITH_PLOT
// The record range of Choice in Store. The records of a date range lie in one range when the
// file is in time order; otherwise those outside it leave the store, which then holds the
// range.
std::pair<std::int32_t, std::int32_t> NarrowToChoice(history::TRecordStore& Store,
                                                     const TRecordChoice& Choice) {
  if (!Choice.Dates) return {Choice.First.value_or(1), Choice.Last.value_or(Store.RecordCount())};
  const std::vector<dates::TRecordRun> Runs = dates::FindRecordsInRange(Store, *Choice.Dates);
  if (Runs.empty()) return {1, 0};
  if (Runs.size() > 1) {
    std::vector<std::int32_t> Outside;
    std::int32_t Next = 1;
    for (const dates::TRecordRun& Run : Runs) {
      for (; Next < Run.First; ++Next) Outside.push_back(Next);
      Next = Run.First + Run.Count;
    }
    for (; Next <= Store.RecordCount(); ++Next) Outside.push_back(Next);
    Store.DeleteRecords(Outside);
    return {1, Store.RecordCount()};
  }
  return {Runs[0].First, Runs[0].First + Runs[0].Count - 1};
}

// "WIDTHxHEIGHT", each side within the bounds of an image, as its two numbers; none for
// anything else.
std::optional<std::pair<int, int>> ImageSizeOf(const std::string& Text) {
  const std::size_t Times = Text.find_first_of("xX");
  if (Times == std::string::npos) return std::nullopt;
  const auto Side = [](const char* Start, const char* End) -> std::optional<int> {
    int Value = 0;
    const auto [Stop, Error] = std::from_chars(Start, End, Value);
    if (Start == End || Error != std::errc() || Stop != End || Value < LeastImageSide ||
        Value > GreatestImageSide) {
      return std::nullopt;
    }
    return Value;
  };
  const std::optional<int> Width = Side(Text.data(), Text.data() + Times);
  const std::optional<int> Height = Side(Text.data() + Times + 1, Text.data() + Text.size());
  if (!Width || !Height) return std::nullopt;
  return std::pair{*Width, *Height};
}

// The names --quantity takes, for its help and its errors.
std::string QuantityKeys() {
  std::string Keys;
  for (std::size_t Index = 0; Index < chart::QuantityCount; ++Index) {
    if (!Keys.empty()) Keys += ", ";
    Keys += chart::QuantityKey(static_cast<chart::TQuantity>(Index));
  }
  return Keys;
}

void AddPlot(TCommandLine& Line) {
  struct TArguments : TRecordChoice {
    std::string File;
    std::string Target;
    std::optional<std::string> Locale;
    std::vector<std::string> QuantityNames;
    std::string SizeText = "1200x800";
    std::optional<std::string> FormatName;
    TPlotRequest Request;
  };
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command = Line.Add(
      "plot",
      "draws the chart of the records of FILE, the panes stacked over one time axis, with the "
      "findings of the data check and a note of what was left out, as the image OUT (PNG or "
      "SVG)",
      [Given](std::ostream& Out, std::ostream&) {
        const presentation::TRegionalSettings Settings = SettingsFor(Given->Locale);
        // The target first, so that one that cannot be written fails before the work.
        TOutput Output(Given->Target, Out, history::os::TSharing::Read);
        history::TRecordStore Store;
        if (Given->File == StandardStream) {
          Store.LoadFromStandardInput();
        } else {
          Store.LoadFromFile(Given->File);
        }
        const auto [First, Last] = NarrowToChoice(Store, *Given);
        // Numbers of a store that lost the records outside the dates would mislead.
        if (Given->Dates) {
          const std::string From = Given->FromText.value_or("");
          const std::string To = Given->ToText.value_or("");
          Given->Request.Which = !To.empty() && !From.empty() ? "dated " + From + " to " + To
                                 : From.empty()               ? "dated up to " + To
                                                              : "dated from " + From + " on";
        }
        const std::string Image = PlotImage(Store, First, Last, Settings, Given->Request);
        Output.Write(Image);
        Output.Commit();
        return 0;
      });
  AddSource(Command, Given->File);
  Command
      .add_option("OUT", Given->Target,
                  "the image to write: its extension, .png or .svg, picks the format; - for the "
                  "standard output")
      ->required()
      ->type_name("")
      ->check(CLI::Validator(
          [](std::string& Target) -> std::string {
            if (Target == StandardStream || ImageFormatOfName(Target)) return std::string();
            return Target + " does not end in .png or .svg";
          },
          "", ""));
  AddRangeOptions(Command, *Given);
  Command
      .add_option("--quantity", Given->QuantityNames,
                  "a line to draw (default: every pane's, the wind in km/h): " + QuantityKeys() +
                      "; repeatable")
      ->type_name("NAME")
      ->expected(1)
      ->take_all()
      ->check(CLI::Validator(
          [Given](std::string& Name) -> std::string {
            const std::optional<chart::TQuantity> Quantity = chart::QuantityOfKey(Name);
            if (!Quantity) return Name + " is not a quantity (" + QuantityKeys() + ")";
            Given->Request.Quantities.push_back(*Quantity);
            return std::string();
          },
          "", ""));
  Command
      .add_option("--size", Given->SizeText,
                  "the image's width and height in pixels, each " + std::to_string(LeastImageSide) +
                      ".." + std::to_string(GreatestImageSide) + " (default: 1200x800)")
      ->type_name("WxH")
      ->check(CLI::Validator(
          [Given](std::string& Text) -> std::string {
            const std::optional<std::pair<int, int>> Size = ImageSizeOf(Text);
            if (!Size) {
              return Text + " is not WIDTHxHEIGHT with each side " +
                     std::to_string(LeastImageSide) + ".." + std::to_string(GreatestImageSide);
            }
            std::tie(Given->Request.Width, Given->Request.Height) = *Size;
            return std::string();
          },
          "", ""));
  Command
      .add_option("--format", Given->FormatName,
                  "png or svg, for the standard output (default: png); a file's extension picks "
                  "its own")
      ->type_name("FORMAT");
  AddLocaleOption(Command, Given->Locale);
  // The format, once the whole command line is known: the extension's, or the option's, which
  // must agree with it.
  Command.parse_complete_callback([Given] {
    std::optional<TImageFormat> Format;
    if (Given->FormatName) {
      Format = ImageFormatOfName("." + *Given->FormatName);
      if (!Format || Given->FormatName->size() != 3) {
        throw CLI::ValidationError("--format", *Given->FormatName + " is not png or svg");
      }
    }
    if (Given->Target != StandardStream) {
      const std::optional<TImageFormat> OfName = ImageFormatOfName(Given->Target);
      if (Format && OfName != Format) {
        throw CLI::ValidationError("--format",
                                   *Given->FormatName + " is not the format of " + Given->Target);
      }
      Format = OfName;
    }
    Given->Request.Format = Format.value_or(TImageFormat::Png);
  });
}
#endif

}  // namespace

int RunCommand(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  weather::ApplyFloatingPointSettings();
  int ExitCode = 1;
  try {
    TCommandLine Line;
    AddInfo(Line);
    AddDat(Line);
    AddCsv(Line);
    AddCheck(Line);
    AddClean(Line);
    AddMerge(Line);
#ifdef METEODAT_WITH_SQLITE
    AddSqlite(Line);
#endif
#ifdef METEODAT_WITH_PLOT
    AddPlot(Line);
#endif
    ExitCode = Line.Run(Arguments, Out, Err);
    // Buffered output fails only here, and output that never arrived is no success, with
    // findings or without (a usage error writes to Err alone).
    Out.flush();
    if (ExitCode != 2 && !Out) throw std::runtime_error(OutputLost);
  } catch (const std::exception&) {
    Err << FailureText(std::current_exception()) << "\n";
    ExitCode = 1;
  }
  return ExitCode;
}

}  // namespace cli
