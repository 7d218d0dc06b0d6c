// SPDX-License-Identifier: GPL-3.0-or-later
// dat: records of a history file written as a history file, byte for byte.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "cli/CommandLine.h"
#include "cli/Options.h"
#include "dates/RecordSelection.h"
#include "history/FileAccess.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecord.h"

namespace cli {

void AddDat(TCommandLine& Line) {
  struct TArguments : TRangeArguments {
    std::string File;
    std::string Target;
  };
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command =
      Line.Add("dat", "writes records of FILE to OUT as a history file, byte for byte",
               [Given](std::ostream& Out, std::ostream&) {
                 // The target before the source, which OUT may name: on Windows a file this process
                 // holds open cannot be found fit to be replaced.
                 TOutput Output(Given->Target, Out, history::os::TSharing::ReadWrite);
                 history::THistoryReader Source = OpenSource(Given->File);
                 dates::ForEachBlockInRange(
                     Source, *Given,
                     [&](std::span<const history::THistoryRecord> Records, std::int32_t,
                         std::int32_t) { Output.Write(RecordImages(Records)); });
                 Source.Close();
                 Output.Commit();
                 return 0;
               });
  AddSource(Command, Given->File);
  AddTarget(Command, Given->Target, "the history file to write");
  AddRangeOptions(Command, *Given);
}

}  // namespace cli
