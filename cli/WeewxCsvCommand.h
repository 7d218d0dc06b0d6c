// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The weewx dialect of csv: its options and its run. Only where the build has sqlite.

#include <optional>
#include <ostream>
#include <string>

#include "cli/CommandLine.h"
#include "cli/Options.h"

namespace cli {

// --timezone (the zone of the station's clock, as sqlite takes it) and --print-import-conf.
void AddWeewxOptions(CLI::App& Command, std::optional<std::string>& TimeZone,
                     bool& PrintImportConf);

// Writes the records Choice names of File to Target (OUT, or the standard output Out) as the
// weewx CSV through the safe save, then prints the import configuration to Out where asked.
// Returns the exit code; throws as the other exports.
int WriteWeewxDialect(const TRangeArguments& Choice, const std::string& File,
                      const std::string& Target, const std::optional<std::string>& TimeZone,
                      bool PrintImportConf, std::ostream& Out);

}  // namespace cli
