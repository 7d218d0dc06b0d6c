// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/WeewxCsvCommand.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "history/FileAccess.h"
#ifdef METEODAT_WITH_SQLITE
#include "cli/TimeZone.h"
#include "cli/WeewxCsv.h"
#endif

namespace cli {

void AddWeewxOptions(CLI::App& Command, std::optional<std::string>& TimeZone,
                     bool& PrintImportConf) {
  Command
      .add_option("--timezone", TimeZone,
                  "with --dialect weewx: the time zone of the station's clock, an IANA name "
                  "(Europe/Paris, UTC, ...); without it the system's")
      ->type_name("NAME")
      ->check(TextCheck([](std::string& Name) -> std::string {
#ifdef METEODAT_WITH_SQLITE
        return IsTimeZoneName(Name) ? std::string() : "no time zone " + Name;
#else
        // Refused when the dialect runs: the build has no zones to check the name against.
        static_cast<void>(Name);
        return std::string();
#endif
      }));
  Command.add_flag("--print-import-conf", PrintImportConf,
                   "with --dialect weewx: print the import configuration of OUT for weectl "
                   "import --import-config once OUT is written");
}

int WriteWeewxDialect(const TRangeArguments& Choice, const std::string& File,
                      const std::string& Target, const std::optional<std::string>& TimeZone,
                      bool PrintImportConf, std::ostream& Out) {
#ifndef METEODAT_WITH_SQLITE
  // The same options everywhere, so that scripts and help read alike; the work only where the
  // system's time zones are.
  static_cast<void>(Choice);
  static_cast<void>(File);
  static_cast<void>(Target);
  static_cast<void>(TimeZone);
  static_cast<void>(PrintImportConf);
  static_cast<void>(Out);
  throw std::runtime_error(
      "csv --dialect weewx needs the system's time zones, which this build has not: use the "
      "Linux one");
#else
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
#endif
}

}  // namespace cli
