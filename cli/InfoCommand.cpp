// SPDX-License-Identifier: GPL-3.0-or-later
// info: the number of records of a history file, its trailing bytes, its first and last time.

#include <memory>
#include <optional>
#include <string>

#include "cli/CommandLine.h"
#include "cli/Options.h"
#include "history/HistoryRecord.h"
#include "history/HistorySummary.h"
#include "presentation/DateTimeText.h"

namespace cli {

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
        RefuseFolder(Given->File);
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

}  // namespace cli
