// SPDX-License-Identifier: GPL-3.0-or-later
// check: the findings of the data check for the records of a history file.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "cli/CheckArguments.h"
#include "cli/CommandLine.h"
#include "cli/Options.h"
#include "datacheck/CheckReport.h"
#include "datacheck/DataCheck.h"
#include "datacheck/MedianPass.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecord.h"
#include "presentation/RecordTexts.h"

namespace cli {

// Registers a command that runs the data check over a history file and streams the findings to the
// output. The options fill a shared argument struct, which the action reads when it runs. There
// the time order is judged first and the checker built from that verdict; then the records pass
// through the checker block by block, and each finding goes by way of the sink to the report. The
// checker has to be finished before the report is ended.
void AddCheck(TCommandLine& Line) {
  struct TArguments : TCheckArguments {
    std::optional<std::string> Locale;
  };
  // Shared, because the action and the option callbacks use it after AddCheck has returned; their
  // copies of the pointer keep it alive.
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command = Line.Add(
      "check",
      "prints the findings of the data check for the records of FILE, one a line, and the "
      "number of each rule's; exits with 3 when there are findings, 0 when there are none",
      [Given](std::ostream& Out, std::ostream&) {
        const datacheck::TCheckLimits& Limits = Given->Limits;
        const presentation::TRecordFormatter Formatter(SettingsFor(Given->Locale));
        // Read once, so that the time order and the checker's rules measure against the same
        // moment.
        const double Now = datacheck::NowTimestamp();
        history::THistoryReader Source = OpenSource(Given->File);
        // The report is UTF-8: its texts come from the settings read in UTF-8.
        datacheck::TCheckReport Report(
            Given->Format, SettingsFor(Given->Locale, presentation::TTextEncoding::Utf8),
            [&](std::string_view Text) { WriteOut(Out, Text.data(), Text.size()); });
        const auto Sink = [&](const datacheck::TFinding& Finding,
                              const history::THistoryRecord& Record) {
          Report.Add(Finding, Record);
        };
        // Empty until the time verdict arrives, which its constructor needs. The block callback
        // and Finish dereference it untested, so the verdict's callback must come first, even for
        // a file without records.
        std::optional<datacheck::TRecordChecker> Checker;
        Report.Begin();
        const std::uint64_t Count = datacheck::ForEachBlockAfterTheTimeOrder(
            Source, *Given, Limits, Now, true,
            [&](datacheck::TTimeVerdict Order) {
              Checker.emplace(Limits, Formatter, Now, std::move(Order));
            },
            [&](std::span<const history::THistoryRecord> Records, std::int32_t Number,
                std::int32_t) { Checker->Add(Records, Number, Sink); });
        // Finish takes the sink too, so findings can still reach the report here; End and the exit
        // code have to come after it.
        Checker->Finish(Sink);
        Report.End(Count);
        return Report.FindingCount() > 0 ? 3 : 0;
      });
  AddSource(Command, Given->File);
  AddCheckOptions(Command, Given, "how the findings are written");
  AddLocaleOption(Command, Given->Locale);
}

}  // namespace cli
