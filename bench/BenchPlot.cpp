// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-bench-plot [FOLDER]: `meteodat-cli plot` of 1,000,000 generated records to a PNG, an
// SVG and a PDF of 1200x800 pixels, each run a process of its own, the load of the file included:
// the median of several runs, the peak memory and the peak address space (what ulimit -v
// limits), beside the target of 1 s. A file is read in blocks and its lines reduced while read;
// beside it the same records from the standard input, which plot holds whole, as every plot did
// before. The same two of 10,000,000 records to a PNG (fewer runs), beside the target of 300 MB.
// Also the image of a 288-record file, for the cost of the start alone. Beside them the peer a
// user would take instead: gnuplot drawing the same five panes from the file's export
// (meteodat-cli csv --dialect iso, made before and not timed) with bench/gnuplot_plot_peer.gp,
// when gnuplot is installed (apt-get install gnuplot-nox). The files go to a fresh folder inside
// FOLDER (default: the system's temporary folder) and are removed at the end. Figures only: it
// exits 0 whether the target is met or not.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "tools/HistoryGenerator.h"

namespace bench {
namespace {

constexpr std::uint32_t RecordCount = 1'000'000;
constexpr int Runs = 5;
constexpr double TargetSeconds = 1.0;
constexpr std::uint32_t LargeCount = 10'000'000;
constexpr int LargeRuns = 3;
constexpr double TargetMegabytes = 300.0;

// plot of File to Out with the records from the standard input, held whole. The shell execs
// meteodat-cli, so that the figures are of its process; the names reach it as arguments.
std::vector<std::string> HeldWhole(const std::string& Cli, const std::string& File,
                                   const std::string& Out) {
  return {"sh", "-c", "exec \"$0\" plot - \"$1\" < \"$2\"", Cli, Out, File};
}

void Memory(const TRun& Done) {
  Line("  ... peak memory", Done.PeakMegabytes, "MB");
  Line("  ... peak address space", Done.AddressSpaceMegabytes, "MB");
}

void RunBenchmark(const std::string& Parent) {
  const TScratchFolder Folder(Parent);
  const std::string File = Folder / "history.dat";
  const std::string Small = Folder / "day.dat";
  // Made by a child, so that the processes spawned start small.
  ChildPeakMegabytes([&] {
    WriteHistoryFile(File, RecordCount, 0);
    WriteHistoryFile(Small, 288, 0);
  });
  const std::string Cli = METEODAT_CLI;
  std::printf(
      "meteodat-bench-plot: meteodat-cli plot, 1200x800, on the processors %s; medians "
      "of %d runs, each a process of its own, the load included\n",
      AllowedProcessors().c_str(), Runs);
  for (const char* Extension : {"png", "svg", "pdf"}) {
    const std::string Out = Folder / (std::string("chart.") + Extension);
    const TRun Day = MedianRun(Runs, {Cli, "plot", Small, Out});
    Line(std::string("plot of 288 records to ") + Extension, Day.Seconds, "s");
    const TRun Million = MedianRun(Runs, {Cli, "plot", File, Out});
    Figure(std::string("plot of 1,000,000 records to ") + Extension, Million.Seconds, "s", "<= 1 s",
           Million.Seconds <= TargetSeconds);
    Memory(Million);
  }
  const std::string Png = Folder / "chart.png";
  const TRun Held = MedianRun(Runs, HeldWhole(Cli, File, Png));
  Line("plot of 1,000,000 records to png, held whole (standard input)", Held.Seconds, "s");
  Memory(Held);

  std::remove(File.c_str());
  const std::string Large = Folder / "large.dat";
  ChildPeakMegabytes([&] { WriteHistoryFile(Large, LargeCount, 0); });
  const TRun Streamed = MedianRun(LargeRuns, {Cli, "plot", Large, Png});
  Line("plot of 10,000,000 records to png", Streamed.Seconds, "s");
  Figure("  ... peak memory", Streamed.PeakMegabytes, "MB", "<= 300 MB",
         Streamed.PeakMegabytes <= TargetMegabytes);
  Line("  ... peak address space", Streamed.AddressSpaceMegabytes, "MB");
  const TRun LargeHeld = MedianRun(LargeRuns, HeldWhole(Cli, Large, Png));
  Line("plot of 10,000,000 records to png, held whole (standard input)", LargeHeld.Seconds, "s");
  Memory(LargeHeld);
  std::remove(Large.c_str());
  ChildPeakMegabytes([&] { WriteHistoryFile(File, RecordCount, 0); });

  const std::string Peer = std::string(METEODAT_SOURCE_DIR) + "/bench/gnuplot_plot_peer.gp";
  if (Spawn({"gnuplot", "--version"}, TSilenced::OutputAndErrors).ExitCode != 0) {
    std::printf("gnuplot peer: skipped, no gnuplot (apt-get install gnuplot-nox)\n");
    return;
  }
  const std::string Csv = Folder / "history.csv";
  Run({Cli, "csv", File, Csv, "--dialect", "iso"}, TSilenced::Output);
  const std::string Out = Folder / "gnuplot.png";
  // One run: it takes minutes.
  const TRun Gnuplot =
      Run({"gnuplot", "-e", "In='" + Csv + "'; Out='" + Out + "'", Peer}, TSilenced::Output);
  Line("gnuplot peer: the same panes of the export to png", Gnuplot.Seconds, "s");
  Line("  ... peak memory", Gnuplot.PeakMegabytes, "MB");
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  return bench::GuardedInFolder(argc, argv, "meteodat-bench-plot", bench::TemporaryFolder,
                                bench::RunBenchmark);
}
