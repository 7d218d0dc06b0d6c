// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Options.h"

#include <charconv>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "history/Errors.h"
#include "presentation/ErrorText.h"
#include "regional/SystemSettings.h"
#include "weather/MathErrors.h"

namespace cli {

namespace {

// A signed 32-bit number in decimal digits, with an optional "+" or "-" before them, turned
// into its plain decimal text (so "+5" and "010" read as 5 and 10 whatever CLI11 would make of
// them); anything else is a usage error.
const CLI::Validator SignedNumber(
    [](std::string& Text) -> std::string {
      const char* Start = Text.data();
      const char* End = Start + Text.size();
      // from_chars takes a leading "-" but no "+", so the plus is stepped over here. The test
      // below then refuses a lone "+", and "+-5", where a minus follows the plus.
      if (Start != End && *Start == '+') ++Start;
      if (Start == End || (*Start == '-' && Start != Text.data())) {
        return Text + " is not a whole number";
      }
      std::int32_t Value = 0;
      const auto [Stop, Error] = std::from_chars(Start, End, Value);
      // Tested before the trailing characters, so a number too large for 32 bits is reported as
      // outside the range even if other text follows it.
      if (Error == std::errc::result_out_of_range) {
        return Text + " is outside -2147483648..2147483647";
      }
      if (Error != std::errc() || Stop != End) return Text + " is not a whole number";
      Text = std::to_string(Value);
      return std::string();
    },
    "", "SIGNED32");

}  // namespace

// Puts the record number between the message and its ending. Failure must hold an exception, as
// rethrowing a null pointer is undefined.
std::string FailureText(const std::exception_ptr& Failure) {
  const std::string Message = history::FailureMessage(Failure);
  // What ErrorBoxText adds after the message. This needs its result to begin with Message
  // unchanged: were "Overflow" to become "Overflow.", Stop would be "." and record 12 would give
  // "Overflow (record 12).".
  const std::string Stop = presentation::ErrorBoxText(Message).substr(Message.size());
  std::string Record;
  try {
    // Thrown again just to learn its type; a RecordNumber of 0 means that no record is known.
    std::rethrow_exception(Failure);
  } catch (const weather::EMathError& Error) {
    if (Error.RecordNumber != 0) Record = " (record " + std::to_string(Error.RecordNumber) + ")";
  } catch (...) {
    // No record to name.
  }
  return Message + Record + Stop;
}

void WriteOut(std::ostream& Out, const char* Bytes, std::size_t Count) {
  Out.write(Bytes, static_cast<std::streamsize>(Count));
  // A stream stays in its failed state, so a write that failed earlier on the same stream is
  // reported here too.
  if (!Out) throw std::runtime_error(OutputLost);
}

// Views the records' own memory without a copy, so they have to outlive the result. The length
// holds because the records lie one after another, Size bytes each.
std::string_view RecordImages(std::span<const history::THistoryRecord> Records) noexcept {
  return std::string_view(reinterpret_cast<const char*>(Records.data()),
                          Records.size() * history::THistoryRecord::Size);
}

// Test returns an empty string to accept and the message to refuse. Given to check(), it works on
// a copy of the argument, so what it reads has to be stored through its captures.
CLI::Validator TextCheck(std::function<std::string(std::string&)> Test) {
  return CLI::Validator(std::move(Test), "", "");
}

// Choice has to outlive the parse, as the options and their checks keep references to it.
void AddRangeOptions(CLI::App& Command, TRangeArguments& Choice) {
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
        ->check(TextCheck([&Choice, IsTo](std::string& Given) -> std::string {
          const dates::TParsedDate Parsed = dates::ParseDate(Given);
          if (!Parsed.Time) return Parsed.Problem;
          // Whichever date option is checked first creates the range, and the other one adds its
          // end to it.
          dates::TDateRange& Range = Choice.Dates ? *Choice.Dates : Choice.Dates.emplace();
          if (!IsTo) {
            Range.From = *Parsed.Time;
          } else {
            // For a date alone this is the end of the day, so --from and --to with the same date
            // make a range of one day and not an empty one.
            Range.To = Parsed.LastMillisecond();
            if (Range.To < Range.From) {
              return Given + " lies before --from " + Choice.FromText.value_or("") +
                     ": no record could lie between them";
            }
          }
          return std::string();
        }));
  };
  CLI::Option* From =
      DateOption("--from", Choice.FromText, false,
                 "the records from this date or date-time on (2024-03-01, 2024-03-01T06:00, "
                 "2024-03-01 06:00:00), on the station's clock");
  CLI::Option* To = DateOption("--to", Choice.ToText, true,
                               "the records up to this date-time, or to the end of this date");
  // A range goes by number or by date, not by both. CLI11 makes an exclusion mutual, so one call
  // for each pair is enough.
  for (CLI::Option* Number : {First, Last}) {
    for (CLI::Option* Date : {From, To}) Number->excludes(Date);
  }
}

void AddLocaleOption(CLI::App& Command, std::optional<std::string>& Locale) {
  Command
      .add_option("--locale", Locale,
                  "the regional settings of a locale (fr_FR, en_US, ...), or 'default' for the "
                  "built-in ones; without it the user's own")
      ->type_name("NAME")
      ->check(TextCheck([](std::string& Given) {
        // Only emptiness is tested here; a name the system does not know is found later, by
        // SettingsFor.
        return Given.empty()
                   ? std::string("an empty name is no locale; name one (fr_FR) or 'default'")
                   : std::string();
      }));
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

presentation::TRegionalSettings SettingsFor(const std::optional<std::string>& Locale,
                                            presentation::TTextEncoding Encoding) {
  // No name means the user's own settings, "default" the built-in ones, for which Encoding plays
  // no part.
  if (!Locale) return regional::UserSettings(Encoding);
  if (*Locale == "default") return presentation::TRegionalSettings();
  std::optional<presentation::TRegionalSettings> Named =
      regional::SettingsForLocaleName(*Locale, Encoding);
  if (!Named) throw std::runtime_error("Unknown locale " + *Locale);
  return *Named;
}

void RefuseFolder(const std::string& Name) {
  if (Name == StandardStream) return;
  std::error_code Error;
  const std::filesystem::path Path(std::u8string(Name.begin(), Name.end()));
  // A name that does not exist or cannot be examined passes, as Error takes the fault; opening it
  // then decides.
  if (std::filesystem::is_directory(Path, Error)) throw std::runtime_error(Name + " is a folder");
}

history::THistoryReader OpenSource(const std::string& File) {
  RefuseFolder(File);
  return File == StandardStream ? history::THistoryReader::OpenStandardInput()
                                : history::THistoryReader::OpenFile(File);
}

TOutput::TOutput(const std::string& Target, std::ostream& Out, history::os::TSharing Sharing)
    : FOut(Out) {
  RefuseFolder(Target);
  // FFile stays empty for the standard output, and Write and Commit choose by that. FOut is a
  // reference, so the stream has to outlive this object.
  if (Target != StandardStream) FFile.emplace(Target, Sharing);
}

void TOutput::Write(std::string_view Bytes) {
  if (FFile) {
    FFile->Write(Bytes.data(), Bytes.size());
  } else {
    WriteOut(FOut, Bytes.data(), Bytes.size());
  }
}

// To be called after the last Write. AddMerge relies on an uncommitted file being dropped when it
// starts its output again. For the standard output nothing is left to do.
void TOutput::Commit() {
  if (FFile) FFile->Commit();
}

}  // namespace cli
