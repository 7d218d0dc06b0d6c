// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where plot draws: meteodat-cli hands the command to meteodat-plot, the program beside it, so
// that the other commands start without loading Qt's drawing libraries; meteodat-plot and the
// tests draw in their own process. Each program links one of the two definitions below
// (cli_plot_here or cli_plot_elsewhere, cli/CMakeLists.txt).

#include <cstdint>
#include <optional>
#include <string>

#include "history/RecordStore.h"
#include "plot/PlotImage.h"
#include "presentation/RegionalSettings.h"

namespace cli {

// The name of the drawing program, as it lies beside meteodat-cli (".exe" added on Windows).
inline constexpr const char* PlotProgramName = "meteodat-plot";

// For a program that does not draw: runs this process's own command line in meteodat-plot,
// found beside this program's file, and gives its exit code. On POSIX systems it replaces this
// process (standard streams, exit code and signals then being the drawing program's) and
// returns only by throwing; on Windows it runs it with this process's standard handles and
// returns its exit code. Throws std::runtime_error when the program cannot be started (not
// there, say), nothing having been read or written then. For a program that draws: none.
std::optional<int> RunPlotElsewhere();

// For a program that draws: plot::PlotImage, with its throws. For one that does not, which
// never gets here: throws std::logic_error.
std::string DrawPlot(const history::TRecordStore& Store, std::int32_t First, std::int32_t Last,
                     const presentation::TRegionalSettings& Settings,
                     const plot::TPlotRequest& Request);

// DrawPlot of records read anew for each use (plot::PlotImage of TStreamedRecords), with the
// same throws.
std::string DrawPlot(const plot::TStreamedRecords& Records,
                     const presentation::TRegionalSettings& Settings,
                     const plot::TPlotRequest& Request);

}  // namespace cli
