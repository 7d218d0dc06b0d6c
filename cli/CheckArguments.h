// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>
#include <vector>

#include "cli/Options.h"
#include "datacheck/CheckReport.h"
#include "datacheck/DataCheck.h"

namespace cli {

// The options the check and the clean share: the limits, applied as they are parsed, so that a
// one-sided range builds on the limits before it; the report's format.
struct TCheckArguments : TRangeArguments {
  std::string File;
  datacheck::TCheckLimits Limits;
  std::vector<std::string> LimitSettings;
  std::string FormatName = "text";
  datacheck::TReportFormat Format = datacheck::TReportFormat::Text;
};

// Adds the range options, --limit and --format (FormatWhat says what it shapes, for the help)
// to Command, and the limits with their defaults as its help's footer. Throws what CLI11 throws
// for an option that exists already.
void AddCheckOptions(CLI::App& Command, const std::shared_ptr<TCheckArguments>& Given,
                     const std::string& FormatWhat);

}  // namespace cli
