// SPDX-License-Identifier: GPL-3.0-or-later
// clean: a history file written less the records with findings of the chosen rules.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <utility>

#include "cli/CheckArguments.h"
#include "cli/CommandLine.h"
#include "cli/Options.h"
#include "datacheck/CheckOptions.h"
#include "datacheck/CheckReport.h"
#include "datacheck/DataCheck.h"
#include "datacheck/MedianPass.h"
#include "history/FileAccess.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecord.h"
#include "presentation/RecordTexts.h"
#include "presentation/RegionalSettings.h"

namespace cli {

// Registers a command that copies a history file without the records the chosen rules object to,
// then prints a summary of what was removed. The options fill a shared argument struct that the
// action reads. The time order is judged first and its verdict given to the cleaner; the blocks
// then go through the cleaner, which passes the records that stay to a callback writing them to
// the output. The cleaner must be finished before the output is committed, and the summary follows
// the commit.
void AddClean(TCommandLine& Line) {
  struct TArguments : TCheckArguments {
    std::string Target;
    // Holds the default rules unless --rules is given, whose check parses the list into this
    // field.
    datacheck::TRuleSet Rules = datacheck::DefaultCleanRules();
  };
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command = Line.Add(
      "clean",
      "writes the records of FILE to OUT as a history file, less those with findings of the "
      "chosen rules (gaps and time jumps are notes and stay), and prints how many records each "
      "rule removed",
      [Given](std::ostream& Out, std::ostream& Err) {
        const datacheck::TCheckLimits& Limits = Given->Limits;
        // The rules do not depend on the regional settings: the built-in ones serve.
        const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings()};
        const double Now = datacheck::NowTimestamp();
        // The target before the source, as for dat.
        TOutput Output(Given->Target, Out, history::os::TSharing::ReadWrite);
        history::THistoryReader Source = OpenSource(Given->File);
        // Turns the records that stay back into their file images; both Add and Finish deliver
        // through it.
        const auto Keep = [&](std::span<const history::THistoryRecord> Records) {
          Output.Write(RecordImages(Records));
        };
        // Built in the first callback below, since it takes over the time verdict; Add and Finish
        // rely on that callback having run.
        std::optional<datacheck::TRecordCleaner> Cleaner;
        // The fifth argument follows the chosen rules here, where check passes true: the time
        // order matters to the cleaning only if the time rule is among them.
        const std::uint64_t Count = datacheck::ForEachBlockAfterTheTimeOrder(
            Source, *Given, Limits, Now,
            Given->Rules[static_cast<std::size_t>(datacheck::TRule::Time)],
            [&](datacheck::TTimeVerdict Order) {
              Cleaner.emplace(Limits, Formatter, Now, std::move(Order), Given->Rules);
            },
            [&](std::span<const history::THistoryRecord> Records, std::int32_t Number,
                std::int32_t) { Cleaner->Add(Records, Number, Keep); });
        // Finish can still hand records to Keep, so it has to run before the commit, or they would
        // miss the file, and before the counts are read for the summary.
        Cleaner->Finish(Keep);
        // Reached only when reading, cleaning and writing have not thrown; the summary is printed
        // after it, so that it does not report a result that failed to be committed.
        Output.Commit();
        const std::string Summary = datacheck::CleanSummary(
            Given->Format, Given->Rules, Cleaner->Removed(), Count, Cleaner->KeptCount());
        // The records take the standard output when OUT is "-".
        std::ostream& SummaryOut = Given->Target == StandardStream ? Err : Out;
        WriteOut(SummaryOut, Summary.data(), Summary.size());
        // Removed records are no special outcome here: the result is 0 however many there were,
        // while check returns 3 for findings.
        return 0;
      });
  AddSource(Command, Given->File);
  AddTarget(Command, Given->Target, "the history file to write");
  AddCheckOptions(Command, Given, "how the summary is written");
  // Bound to no variable: the check itself stores the parsed rules in Given->Rules, so the option
  // has no effect without it.
  Command
      .add_option("--rules",
                  "the rules whose findings remove a record, comma-separated "
                  "(default: cannot-be-shown,out-of-range,spike)")
      ->type_name("RULE,...")
      ->check(TextCheck(
          [Given](std::string& List) { return datacheck::ParseRuleList(List, Given->Rules); }));
}

}  // namespace cli
