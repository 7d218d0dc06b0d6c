// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Commands.h"

#include <exception>
#include <ostream>
#include <stdexcept>

#include "cli/CommandLine.h"
#include "cli/Options.h"
#include "weather/FloatingPoint.h"

namespace cli {

int RunCommand(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  weather::ApplyFloatingPointSettings();
  int ExitCode = 1;
  try {
    TCommandLine Line;
    AddInfo(Line);
    AddDat(Line);
    AddCsv(Line);
    AddCheck(Line);
    AddClean(Line);
    AddMerge(Line);
    AddRepair(Line);
    AddSummary(Line);
    AddNoaa(Line);
#ifdef METEODAT_WITH_SQLITE
    AddSqlite(Line);
#endif
#ifdef METEODAT_WITH_CUMULUS
    AddCumulus(Line);
#endif
#ifdef METEODAT_WITH_PLOT
    AddPlot(Line);
#endif
    ExitCode = Line.Run(Arguments, Out, Err);
    // Buffered output fails only here, and output that never arrived is no success, with
    // findings or without (a usage error writes to Err alone).
    Out.flush();
    if (ExitCode != 2 && !Out) throw std::runtime_error(OutputLost);
  } catch (const std::exception&) {
    Err << FailureText(std::current_exception()) << "\n";
    ExitCode = 1;
  }
  return ExitCode;
}

}  // namespace cli
