// SPDX-License-Identifier: GPL-3.0-or-later
// plot drawn in this process: meteodat-plot and the tests.

#include "cli/PlotDrawing.h"

namespace cli {

// Gives none so that the plot command carries on in this process, where both overloads pass its
// records to plot::PlotImage and let plot::EViewOutside through for the command to reword.
std::optional<int> RunPlotElsewhere() { return std::nullopt; }

std::string DrawPlot(const history::TRecordStore& Store, std::int32_t First, std::int32_t Last,
                     const presentation::TRegionalSettings& Settings,
                     const plot::TPlotRequest& Request) {
  return plot::PlotImage(Store, First, Last, Settings, Request);
}

// The functions in Records reopen the file at each call and refer to the caller's record choice,
// so both must last until this returns.
std::string DrawPlot(const plot::TStreamedRecords& Records,
                     const presentation::TRegionalSettings& Settings,
                     const plot::TPlotRequest& Request) {
  return plot::PlotImage(Records, Settings, Request);
}

}  // namespace cli
