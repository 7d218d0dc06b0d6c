// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the commands share: the source and the target, the range and locale options, the
// regional settings, the output and the text of a failure.

#include <CLI/CLI.hpp>

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dates/RecordSelection.h"
#include "history/FileAccess.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecord.h"
#include "presentation/RegionalSettings.h"

namespace cli {

// The name that stands for the standard input as a source and the standard output as a target.
inline const std::string StandardStream = "-";

// The message of a write to the standard output that failed.
inline constexpr const char* OutputLost = "Cannot write to standard output";

// The text a failure is shown with: its message under the error box's full stop rule, with the
// record whose texts failed named before the full stop. Throws only std::bad_alloc.
std::string FailureText(const std::exception_ptr& Failure);

// Writes to the standard output, ending the command as soon as a write fails: what is lost
// would otherwise be reported as written. Throws std::runtime_error(OutputLost), Out then
// failed.
void WriteOut(std::ostream& Out, const char* Bytes, std::size_t Count);

// The images of Records, back to back, as a history file holds them. Throws nothing.
std::string_view RecordImages(std::span<const history::THistoryRecord> Records) noexcept;

// A check of an option's text, without a description in the help: Test returns what is wrong
// with the text (empty when nothing is) and may rewrite it; an option that takes several values
// has each checked. Throws only std::bad_alloc.
CLI::Validator TextCheck(std::function<std::string(std::string&)> Test);

// One of the names an option takes, with what it stands for.
template <typename TValue>
struct TNamedValue {
  std::string Name;
  TValue Value;
};

template <typename TValue>
using TNameTable = std::vector<TNamedValue<TValue>>;

// The names of Names in their order as "a, b or c" ("a or b" for two). Throws only
// std::bad_alloc.
template <typename TValue>
std::string NameListText(const TNameTable<TValue>& Names) {
  std::string Text;
  for (std::size_t Index = 0; Index < Names.size(); ++Index) {
    if (Index > 0) Text += Index + 1 == Names.size() ? " or " : ", ";
    Text += Names[Index].Name;
  }
  return Text;
}

// The value of the name Name in Names, letter for letter; none when it is none of them. Throws
// nothing.
template <typename TValue>
std::optional<TValue> ValueOfName(const TNameTable<TValue>& Names, std::string_view Name) {
  for (const TNamedValue<TValue>& Named : Names) {
    if (Named.Name == Name) return Named.Value;
  }
  return std::nullopt;
}

// Adds to Command the option Name, bound to Text (a text, an optional one or a list of them),
// with Help and TypeName for its help, that takes one of the names of Names: Take(Value) gets
// the value of each name given, as the command line is parsed; any other text is a usage error
// "<text> is not <NotWhat>", NotWhat being NameListText(Names) when empty. Returns the option,
// for more settings. Throws what CLI11 throws for an option that exists already, Command then
// without it.
template <typename TText, typename TValue, typename TTake>
CLI::Option* AddNameOption(CLI::App& Command, const std::string& Name, TText& Text,
                           const std::string& Help, const std::string& TypeName,
                           const TNameTable<TValue>& Names, TTake Take,
                           const std::string& NotWhat = std::string()) {
  const std::string Refusal = " is not " + (NotWhat.empty() ? NameListText(Names) : NotWhat);
  return Command.add_option(Name, Text, Help)
      ->type_name(TypeName)
      ->check(TextCheck([Names, Take = std::move(Take), Refusal](std::string& Given) {
        const std::optional<TValue> Value = ValueOfName(Names, Given);
        if (!Value) return Given + Refusal;
        Take(*Value);
        return std::string();
      }));
}

// The range options as given: the records they choose, and the dates as written, for the
// texts that name them.
struct TRangeArguments : dates::TRecordChoice {
  std::optional<std::string> FromText;
  std::optional<std::string> ToText;
};

// Adds --first and --last, or --from and --to, which choose the records of Choice. Throws what
// CLI11 throws for an option that exists already.
void AddRangeOptions(CLI::App& Command, TRangeArguments& Choice);

// Adds --locale, which names the regional settings (see SettingsFor). Throws as
// AddRangeOptions.
void AddLocaleOption(CLI::App& Command, std::optional<std::string>& Locale);

// Adds FILE, the history file read, - for the standard input. Throws as AddRangeOptions.
void AddSource(CLI::App& Command, std::string& File);

// Adds OUT, the file written, - for the standard output; What says what it is for the help.
// Throws as AddRangeOptions.
void AddTarget(CLI::App& Command, std::string& Target, const std::string& What);

// The regional settings the option names: the user's own without it, the built-in defaults
// for "default", otherwise the system's data for that locale. Throws std::runtime_error
// "Unknown locale <name>" for a locale the system does not know. Texts in Encoding.
presentation::TRegionalSettings SettingsFor(
    const std::optional<std::string>& Locale,
    presentation::TTextEncoding Encoding = presentation::TTextEncoding::Windows1252);

// The source FILE names: the standard input for -, otherwise the file. Throws as RefuseFolder
// and history::THistoryReader's openings.
history::THistoryReader OpenSource(const std::string& File);

// Refuses a folder named as a file to read or write, before anything is opened: "NAME is a
// folder", where the system would give only its error number. "-" is no folder. Throws
// std::runtime_error, std::bad_alloc.
void RefuseFolder(const std::string& Name);

// Where a command writes: the standard output, or a file replaced safely once it is complete.
// The file is opened at construction with Sharing, and throws as history::os::TReplacement;
// writing to the standard output throws as WriteOut.
class TOutput {
 public:
  TOutput(const std::string& Target, std::ostream& Out, history::os::TSharing Sharing);

  void Write(std::string_view Bytes);

  // Puts the file in the target's place; nothing for the standard output.
  void Commit();

 private:
  std::ostream& FOut;
  std::optional<history::os::TReplacement> FFile;
};

}  // namespace cli
