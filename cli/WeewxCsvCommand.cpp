// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/WeewxCsvCommand.h"

#include <filesystem>
#include <system_error>

#include "cli/TimeZone.h"
#include "cli/WeewxCsv.h"
#include "history/FileAccess.h"

namespace cli {

void AddWeewxOptions(CLI::App& Command, std::optional<std::string>& TimeZone,
                     bool& PrintImportConf) {
  Command
      .add_option("--timezone", TimeZone,
                  "with --dialect weewx: the time zone of the station's clock, an IANA name "
                  "(Europe/Paris, UTC, ...); without it the system's")
      ->type_name("NAME")
      ->check(TextCheck([](std::string& Name) -> std::string {
        return IsTimeZoneName(Name) ? std::string() : "no time zone " + Name;
      }));
  Command.add_flag("--print-import-conf", PrintImportConf,
                   "with --dialect weewx: print the import configuration of OUT for weectl "
                   "import --import-config once OUT is written");
}

int WriteWeewxDialect(const TRangeArguments& Choice, const std::string& File,
                      const std::string& Target, const std::optional<std::string>& TimeZone,
                      bool PrintImportConf, std::ostream& Out) {
  history::THistoryReader Source = OpenSource(File);
  TOutput Output(Target, Out, history::os::TSharing::Read);
  Output.Write(WeewxCsvHeaderLine());
  // Which closes Source after its last record.
  WriteWeewxCsv(Source, Choice, TimeZone, [&](std::string_view Piece) { Output.Write(Piece); });
  Output.Commit();
  if (PrintImportConf) {
    // weectl import reads the file from its own folder: the full name.
    std::error_code Ignored;
    const std::filesystem::path Full = std::filesystem::absolute(Target, Ignored);
    const std::string Text = WeewxImportConf(Full.empty() ? Target : Full.string());
    WriteOut(Out, Text.data(), Text.size());
  }
  return 0;
}

}  // namespace cli
