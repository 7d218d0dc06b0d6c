#include "cli/Commands.h"

#include <charconv>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "history/FileAccess.h"
#include "history/HistoryRecord.h"
#include "history/RecordStore.h"
#include "presentation/CsvExport.h"
#include "presentation/DateTimeText.h"
#include "presentation/ErrorText.h"
#include "presentation/Windows1252.h"
#include "regional/SystemSettings.h"
#include "weather/FloatingPoint.h"

namespace cli {

namespace {

constexpr const char* Usage =
    "usage: meteodat-cli info FILE [--locale NAME]\n"
    "       meteodat-cli dat FILE OUT [--first N] [--last N]\n"
    "       meteodat-cli csv FILE OUT [--first N] [--last N] [--locale NAME]\n"
    "\n"
    "  info  prints the number of records of a history file, of its trailing bytes, and the\n"
    "        date and time of its first and last record\n"
    "  dat   writes records N..N of FILE (default: all) to OUT as a history file\n"
    "  csv   writes them to OUT as a semicolon-separated text file; OUT - is standard output\n"
    "  --locale NAME  regional settings of a locale (fr_FR, en_US, de_DE, ...), or\n"
    "                 'default' for the built-in ones; without it, the user's own\n";

struct EUsage {};

// The options after the positional arguments, each given at most once.
struct TOptions {
  std::optional<std::int32_t> First;
  std::optional<std::int32_t> Last;
  std::optional<std::string> Locale;
};

std::int32_t ParseNumber(const std::string& Text) {
  std::int32_t Value = 0;
  const char* End = Text.data() + Text.size();
  const char* Start = Text.data();
  if (Start != End && *Start == '+') ++Start;
  const auto [Stop, Error] = std::from_chars(Start, End, Value);
  if (Start == End || Error != std::errc() || Stop != End) throw EUsage();
  return Value;
}

TOptions ParseOptions(const std::vector<std::string>& Arguments, std::size_t From,
                      bool RangeAllowed, bool LocaleAllowed) {
  TOptions Options;
  for (std::size_t Index = From; Index < Arguments.size(); Index += 2) {
    if (Index + 1 >= Arguments.size()) throw EUsage();
    const std::string& Name = Arguments[Index];
    const std::string& Value = Arguments[Index + 1];
    if (RangeAllowed && Name == "--first" && !Options.First) {
      Options.First = ParseNumber(Value);
    } else if (RangeAllowed && Name == "--last" && !Options.Last) {
      Options.Last = ParseNumber(Value);
    } else if (LocaleAllowed && Name == "--locale" && !Options.Locale) {
      Options.Locale = Value;
    } else {
      throw EUsage();
    }
  }
  return Options;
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

int Info(const std::vector<std::string>& Arguments, std::ostream& Out) {
  if (Arguments.size() < 2) throw EUsage();
  const TOptions Options = ParseOptions(Arguments, 2, false, true);
  const presentation::TDateTimeFormat Format(SettingsFor(Options.Locale));
  history::TRecordStore Store;
  Store.LoadFromFile(Arguments[1]);
  const std::uint32_t Length = history::os::FileLength(Arguments[1]);
  std::string Text = "records: " + std::to_string(Store.RecordCount()) + "\n" +
                     "trailing bytes: " + std::to_string(Length % history::THistoryRecord::Size) +
                     "\n";
  if (Store.RecordCount() > 0) {
    // The terminal reads UTF-8; the texts themselves are Windows-1252.
    Text += "first: " +
            presentation::Utf8FromWindows1252(Format.Text(Store.Record(1).Timestamp())) + "\n";
    Text += "last: " +
            presentation::Utf8FromWindows1252(
                Format.Text(Store.Record(Store.RecordCount()).Timestamp())) +
            "\n";
  }
  Out << Text;
  return 0;
}

int Dat(const std::vector<std::string>& Arguments) {
  if (Arguments.size() < 3) throw EUsage();
  const TOptions Options = ParseOptions(Arguments, 3, true, false);
  history::TRecordStore Store;
  Store.LoadFromFile(Arguments[1]);
  Store.SaveRangeToFile(Arguments[2], Options.First.value_or(1),
                        Options.Last.value_or(Store.RecordCount()));
  return 0;
}

int Csv(const std::vector<std::string>& Arguments, std::ostream& Out) {
  if (Arguments.size() < 3) throw EUsage();
  const TOptions Options = ParseOptions(Arguments, 3, true, true);
  const presentation::TRecordFormatter Formatter(SettingsFor(Options.Locale));
  history::TRecordStore Store;
  Store.LoadFromFile(Arguments[1]);
  const std::int32_t First = Options.First.value_or(1);
  const std::int32_t Last = Options.Last.value_or(Store.RecordCount());
  if (Arguments[2] != "-") {
    presentation::SaveRangeAsCsv(Store, Arguments[2], First, Last, Formatter);
    return 0;
  }
  presentation::WriteCsv(Store, First, Last, Formatter, [&](std::string_view Piece) {
    Out.write(Piece.data(), static_cast<std::streamsize>(Piece.size()));
    if (!Out) throw std::runtime_error("Cannot write to standard output");
  });
  Out.flush();
  if (!Out) throw std::runtime_error("Cannot write to standard output");
  return 0;
}

}  // namespace

int RunCommand(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  weather::ApplyFloatingPointSettings();
  try {
    if (Arguments.empty()) throw EUsage();
    if (Arguments[0] == "info") return Info(Arguments, Out);
    if (Arguments[0] == "dat") return Dat(Arguments);
    if (Arguments[0] == "csv") return Csv(Arguments, Out);
    if (Arguments[0] == "--help" || Arguments[0] == "-h") {
      Out << Usage;
      return 0;
    }
    throw EUsage();
  } catch (const EUsage&) {
    Err << Usage;
    return 2;
  } catch (const std::bad_alloc&) {
    Err << presentation::ErrorBoxText("Out of memory") << "\n";
  } catch (const std::exception& Error) {
    Err << presentation::ErrorBoxText(Error.what()) << "\n";
  }
  return 1;
}

}  // namespace cli
