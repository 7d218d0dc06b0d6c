// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CheckArguments.h"

#include <algorithm>
#include <cstddef>

#include "datacheck/CheckOptions.h"

namespace cli {

namespace {

// The names --format takes.
TNameTable<datacheck::TReportFormat> ReportFormatNames() {
  TNameTable<datacheck::TReportFormat> Names;
  // The names come from datacheck's own list, so a format added there is taken by --format as
  // well; the help text in AddCheckOptions spells its names out separately.
  for (const datacheck::TReportFormatName& Named : datacheck::ReportFormatNames) {
    Names.push_back({std::string(Named.Name), Named.Format});
  }
  return Names;
}

// "Limits:" and one line per limit key with its default, for the help.
std::string LimitsHelp() {
  // Freshly constructed limits, not those of Given, so the help shows the defaults whatever
  // --limit has set.
  const datacheck::TCheckLimits Defaults;
  std::string Help =
      "Limits (--limit KEY=VALUE, the default in parentheses; in MIN..MAX an empty "
      "side keeps that limit, inf switches it off):\n";
  for (const datacheck::TLimitKey& Key : datacheck::LimitKeys()) {
    std::string Left = "  " + std::string(Key.Key) + "=" + std::string(Key.Value);
    // Pads to column 44 so that the meanings line up, with at least one space after a long entry:
    // 20 characters grow to 44, 50 grow to 51.
    Left.resize(std::max<std::size_t>(Left.size() + 1, 44), ' ');
    Help += Left + std::string(Key.Meaning) + " (" + datacheck::LimitValueText(Key.Key, Defaults) +
            ")\n";
  }
  return Help;
}

}  // namespace

void AddCheckOptions(CLI::App& Command, const std::shared_ptr<TCheckArguments>& Given,
                     const std::string& FormatWhat) {
  AddRangeOptions(Command, *Given);
  // One value per --limit, so that a FILE after it is not taken as a second setting; take_all
  // keeps the values of repeated ones.
  Command
      .add_option("--limit", Given->LimitSettings,
                  "a limit of a rule, KEY=VALUE (see the limits below); repeatable")
      ->type_name("KEY=VALUE")
      ->expected(1)
      ->take_all()
      ->check(TextCheck([Given](std::string& Setting) {
        // The check does the work, changing Given->Limits setting by setting; LimitSettings only
        // keeps the texts.
        return datacheck::ApplyLimitSetting(Setting, Given->Limits);
      }));
  // Format starts as Text and FormatName as "text", so the two defaults in TCheckArguments must
  // change together.
  AddNameOption(Command, "--format", Given->FormatName,
                FormatWhat + ": text (default), csv or json", "FORMAT", ReportFormatNames(),
                [Given](datacheck::TReportFormat Format) { Given->Format = Format; });
  Command.footer(LimitsHelp());
}

}  // namespace cli
