// SPDX-License-Identifier: GPL-3.0-or-later
// csv: records of a history file written as separated values, in the window's export or for
// data tools.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/CommandLine.h"
#include "cli/Options.h"
#include "cli/WeewxCsvCommand.h"
#include "dates/RecordSelection.h"
#include "history/FileAccess.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecord.h"
#include "presentation/CsvExport.h"
#include "presentation/IsoCsv.h"
#include "presentation/RecordTexts.h"

namespace cli {

namespace {

// The names --dialect takes.
enum class TDialect { Default, Iso, Weewx };
// The spellings match exactly those in the help text of --dialect; a new dialect needs an
// enumerator, an entry here, a flag set in the option's callback and a branch in the action.
const TNameTable<TDialect> DialectNames = {
    {"default", TDialect::Default}, {"iso", TDialect::Iso}, {"weewx", TDialect::Weewx}};

}  // namespace

void AddCsv(TCommandLine& Line) {
  struct TArguments : TRangeArguments {
    std::string File;
    std::string Target;
    std::optional<std::string> Locale;
    // Agrees with both flags below being false, so leaving the option out and giving "default"
    // take the same path.
    std::string DialectName = "default";
    bool Iso = false;
    bool Weewx = false;
    // Stays empty unless the option is given, which is how the check after parsing can tell that
    // it was used.
    std::optional<std::string> TimeZone;
    bool PrintImportConf = false;
  };
  // Shared, because the action and the callbacks below keep it: they run during and after parsing,
  // when AddCsv has long returned.
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command = Line.Add(
      "csv", "writes records of FILE to OUT as a text file of separated values",
      [Given](std::ostream& Out, std::ostream&) {
        // Leaves before a formatter, source or output is set up here; the rest of the action deals
        // with the default and iso dialects alone.
        if (Given->Weewx) {
          return WriteWeewxDialect(*Given, Given->File, Given->Target, Given->TimeZone,
                                   Given->PrintImportConf, Out);
        }
        // The iso dialect reads no regional setting: --locale is not even looked up.
        std::optional<presentation::TRecordFormatter> Formatter;
        // Filled exactly when Iso is false, the same condition under which the block callback
        // dereferences it.
        if (!Given->Iso) Formatter.emplace(SettingsFor(Given->Locale));
        history::THistoryReader Source = OpenSource(Given->File);
        // Other programs may read the export while it is written, but not write it.
        TOutput Output(Given->Target, Out, history::os::TSharing::Read);
        // Written before any record, so a range that selects none still gives the header line.
        Output.Write(Given->Iso ? presentation::IsoCsvHeaderLine() : presentation::CsvHeaderLine());
        const auto Write = [&](std::string_view Piece) { Output.Write(Piece); };
        dates::ForEachBlockInRange(Source, *Given,
                                   [&](std::span<const history::THistoryRecord> Records,
                                       std::int32_t Number, std::int32_t Position) {
                                     if (Given->Iso) {
                                       presentation::WriteIsoCsvLines(Records, Write);
                                     } else {
                                       // Position comes before Number here, the reverse of the
                                       // callback's parameters. Both are std::int32_t, so the
                                       // compiler would not notice a swap.
                                       presentation::WriteCsvLines(Records, Position, Number,
                                                                   *Formatter, Write);
                                     }
                                   });
        // The source is let go before the output is committed, and an exception while reading or
        // writing skips the commit.
        Source.Close();
        Output.Commit();
        return 0;
      });
  AddSource(Command, Given->File);
  AddTarget(Command, Given->Target, "the text file to write");
  AddRangeOptions(Command, *Given);
  AddLocaleOption(Command, Given->Locale);
  AddNameOption(Command, "--dialect", Given->DialectName,
                "default (without the option): the window's export, semicolons and the "
                "regional settings, Windows-1252, CR LF; iso: for data tools, UTF-8, commas, "
                "ISO 8601 times, '.' decimals, empty fields for missing values, LF, and "
                "--locale has no effect; weewx: for weectl import, its field names, Unix seconds, "
                "degrees C, hPa, "
                "m/s, mm of rain per record, commas, '.' decimals, LF (with --timezone and "
                "--print-import-conf)",
                "NAME", DialectNames, [Given](TDialect Dialect) {
                  // Both flags are set from the one value, so they are never true together: iso
                  // gives true and false, weewx false and true, default clears both.
                  Given->Iso = Dialect == TDialect::Iso;
                  Given->Weewx = Dialect == TDialect::Weewx;
                });
  AddWeewxOptions(Command, Given->TimeZone, Given->PrintImportConf);
  // Runs once the command's options are parsed, so their order does not matter: "--timezone UTC
  // --dialect weewx" passes. What it throws is a CLI::ParseError, which TCommandLine::Run turns
  // into exit code 2 before the action opens a file.
  Command.parse_complete_callback([Given] {
    if (Given->TimeZone && !Given->Weewx) {
      throw CLI::ValidationError("--timezone", "needs --dialect weewx");
    }
    if (Given->PrintImportConf && !Given->Weewx) {
      throw CLI::ValidationError("--print-import-conf", "needs --dialect weewx");
    }
    // Otherwise the printed configuration and the records would mix in one stream.
    if (Given->PrintImportConf && Given->Target == StandardStream) {
      throw CLI::ValidationError("--print-import-conf",
                                 "prints to the standard output: OUT must be a file");
    }
  });
}

}  // namespace cli
