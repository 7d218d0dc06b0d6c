#include "cli/Commands.h"

#include <charconv>
#include <cstdint>
#include <exception>
#include <new>
#include <optional>
#include <ostream>

#include "history/FileAccess.h"
#include "history/HistoryRecord.h"
#include "history/RecordStore.h"
#include "presentation/ErrorText.h"

namespace cli {

namespace {

constexpr const char* Usage =
    "usage: meteodat-cli info FILE\n"
    "       meteodat-cli dat FILE OUT [--first N] [--last N]\n"
    "\n"
    "  info  prints the number of records of a history file and of its trailing bytes\n"
    "  dat   writes records First..Last of FILE (default: all) to OUT as a history file\n";

struct EUsage {};

std::int32_t ParseNumber(const std::string& Text) {
  std::int32_t Value = 0;
  const char* End = Text.data() + Text.size();
  const char* Start = Text.data();
  if (Start != End && *Start == '+') ++Start;
  const auto [Stop, Error] = std::from_chars(Start, End, Value);
  if (Start == End || Error != std::errc() || Stop != End) throw EUsage();
  return Value;
}

int Info(const std::vector<std::string>& Arguments, std::ostream& Out) {
  if (Arguments.size() != 2) throw EUsage();
  history::TRecordStore Store;
  Store.LoadFromFile(Arguments[1]);
  const std::uint32_t Length = history::os::FileLength(Arguments[1]);
  Out << "records: " << Store.RecordCount() << "\n"
      << "trailing bytes: " << Length % history::THistoryRecord::Size << "\n";
  return 0;
}

int Dat(const std::vector<std::string>& Arguments) {
  if (Arguments.size() < 3) throw EUsage();
  std::optional<std::int32_t> First;
  std::optional<std::int32_t> Last;
  for (std::size_t Index = 3; Index < Arguments.size(); Index += 2) {
    if (Index + 1 >= Arguments.size()) throw EUsage();
    auto& Option = Arguments[Index] == "--first" ? First
                   : Arguments[Index] == "--last" ? Last
                                                  : throw EUsage();
    if (Option) throw EUsage();
    Option = ParseNumber(Arguments[Index + 1]);
  }
  history::TRecordStore Store;
  Store.LoadFromFile(Arguments[1]);
  Store.SaveRangeToFile(Arguments[2], First.value_or(1), Last.value_or(Store.RecordCount()));
  return 0;
}

}  // namespace

int RunCommand(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  try {
    if (Arguments.empty()) throw EUsage();
    if (Arguments[0] == "info") return Info(Arguments, Out);
    if (Arguments[0] == "dat") return Dat(Arguments);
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
