// SPDX-License-Identifier: GPL-3.0-or-later
// merge: history files written as one in time order, duplicates dropped and conflicts resolved.

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Options.h"
#include "history/FileAccess.h"
#include "history/HistoryRecord.h"
#include "history/SameFile.h"
#include "merge/Merge.h"

namespace cli {

namespace {

// The names --keep takes.
const TNameTable<merge::TKeep> KeepNames = {{"first", merge::TKeep::First},
                                            {"last", merge::TKeep::Last}};

// What tells the sources apart: "-" is the file the standard input reads, so that it and another
// name of that file are one source whichever comes first.
history::TFileKey SourceKey(const std::string& Name) {
  return Name == StandardStream ? history::StandardInputKey(Name) : history::FileKeyOf(Name);
}

// Whether a merge into Target can be thrown away and begun again: a target written through a
// temporary file, a regular file or a new one, reached through no name of a descriptor or a
// device (/dev/fd/1, /proc/self/fd/1, or a link to one), which are written straight into.
bool Restartable(const std::string& Target) {
  namespace fs = std::filesystem;
  if (Target == StandardStream) return false;
  std::error_code Fault;
  const fs::file_type Type = fs::status(Target, Fault).type();
  if (Type != fs::file_type::not_found && Type != fs::file_type::regular) return false;
  const auto Special = [](const fs::path& Name) {
    const std::string Text = Name.generic_string();
    return Text.rfind("/dev/", 0) == 0 || Text.rfind("/proc/", 0) == 0;
  };
  fs::path Name = Target;
  for (int Hop = 0; Hop < 40; ++Hop) {
    const fs::path Whole = fs::absolute(Name, Fault).lexically_normal();
    if (Fault || Special(Whole)) return false;
    const fs::path Folder = fs::weakly_canonical(Whole.parent_path(), Fault);
    if (Fault || Special(Folder / Whole.filename())) return false;
    if (!fs::is_symlink(Whole, Fault)) return !Fault;
    const fs::path Link = fs::read_symlink(Whole, Fault);
    if (Fault) return false;
    Name = Link.is_absolute() ? Link : Folder / Link;
  }
  return false;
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

}  // namespace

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
        std::optional<TOutput> Output;
        Output.emplace(Target, Out, history::os::TSharing::ReadWrite);
        // Beside the output, what does not fit in memory: in the folder that is known to take
        // a file (the output's), or (none given) the system's temporary folder.
        const std::string Folder = std::filesystem::path(Target).parent_path().string();
        const std::string ScratchFolder = Target == StandardStream ? std::string()
                                          : Folder.empty()         ? std::string(".")
                                                                   : Folder;
        std::vector<merge::TMergeSource> Inputs;
        for (const std::string& Source : Sources) {
          Inputs.push_back({Source, Source == StandardStream});
        }
        const merge::TMergeSummary Merged = merge::MergeFiles(
            Inputs, Given->Keep, ScratchFolder,
            [&Output](std::span<const history::THistoryRecord> Block) {
              Output->Write(RecordImages(Block));
            },
            [&Sources](std::size_t Index) {
              if (Sources[Index] != StandardStream) RefuseFolder(Sources[Index]);
            },
            merge::TMergeLimits(),
            Restartable(Target) ? merge::TMergeRestart([&] {
              // The output so far was a temporary file: it goes, and a new one is begun.
              Output.reset();
              Output.emplace(Target, Out, history::os::TSharing::ReadWrite);
            })
                                : merge::TMergeRestart());
        Output->Commit();
        const std::string Summary = MergeSummaryText(Sources, Target, Merged, Given->Keep);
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
  AddNameOption(Command, "--keep", Given->KeepName,
                "of records with different bytes in one millisecond, the one to keep: the first "
                "input's (first, the default) or the last input's (last)",
                "first|last", KeepNames, [Given](merge::TKeep Keep) { Given->Keep = Keep; });
  // Each source once: a file given twice would only double its records. One sorted look-up per
  // source, so that thousands of inputs cost no more than reading them.
  Command.parse_complete_callback([Given] {
    const std::vector<std::string>& Files = Given->Files;
    std::map<history::TFileKey, std::size_t> FirstOf;
    for (std::size_t Later = 0; Later + 1 < Files.size(); ++Later) {
      const auto [Found, New] = FirstOf.try_emplace(SourceKey(Files[Later]), Later);
      if (New) continue;
      const std::string& Earlier = Files[Found->second];
      std::string Fault = Earlier + " is given twice";
      if (Files[Later] != Earlier) Fault += " (also as " + Files[Later] + ")";
      throw CLI::ValidationError(Fault);
    }
  });
}

}  // namespace cli
