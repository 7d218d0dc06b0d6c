// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The options summary and noaa share: the day's start and the degree days.

#include <CLI/CLI.hpp>

#include <string>

#include "summary/DaySummary.h"

namespace cli {

struct TSummaryArguments {
  std::string DayStartName = "0";
  std::string DegreeDaysName = "mean";
  std::string BaseHeatText;
  std::string BaseCoolText;
  summary::TSummaryOptions Given;

  summary::TSummaryOptions Options() const { return Given; }
};

// Adds --day-start, --base-heat, --base-cool and --degree-days, bound to Arguments. Throws what
// CLI11 throws for an option that exists already.
void AddSummaryOptions(CLI::App& Command, TSummaryArguments& Arguments);

}  // namespace cli
