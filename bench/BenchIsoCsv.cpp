// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-bench-iso-csv [FOLDER]: `meteodat-cli csv FILE OUT --dialect iso` as a process, on a
// 1,000,000-record generated history file: the median time of the runs beside its target
// (met/MISSED) and their peak memory, then the default dialect the same way for comparison.
// The files go to a fresh folder inside FOLDER (default: the system's temporary folder) and are
// removed at the end. Figures only: it exits 0 whether the target is met or not.

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchSupport.h"
#include "tools/HistoryGenerator.h"

namespace bench {
namespace {

constexpr std::uint32_t RecordCount = 1'000'000;
constexpr int Runs = 5;

void RunBenchmark(const std::string& Parent) {
  const TScratchFolder Folder(Parent);
  const std::string File = Folder / "history.dat";
  const std::string Out = Folder / "out.csv";
  // Made by a child, so that this process stays small: a spawned program starts with the
  // memory high-water mark of the process that spawns it.
  ChildPeakMegabytes([&] { WriteHistoryFile(File, RecordCount, 0, 1); });

  std::printf(
      "meteodat-bench-iso-csv: meteodat-cli csv of %u records (%.0f MB), processors %s; a "
      "process per run, median of %d\n",
      RecordCount, RecordCount * 56.0 / 1e6, AllowedProcessors().c_str(), Runs);
  const TRun Iso = MedianRun(Runs, {METEODAT_CLI, "csv", File, Out, "--dialect", "iso"});
  const double IsoMegabytes = static_cast<double>(std::filesystem::file_size(Out)) / 1e6;
  Figure("csv FILE OUT --dialect iso", Iso.Seconds, "s", "<= 0.5 s", Iso.Seconds <= 0.5);
  Line("  ... peak memory", Iso.PeakMegabytes, "MB");
  Line("  ... its output", IsoMegabytes, "MB");
  const TRun Default = MedianRun(
      Runs, {METEODAT_CLI, "csv", File, Out, "--dialect", "default", "--locale", "default"});
  Line("csv FILE OUT (default dialect)", Default.Seconds, "s");
  Line("  ... peak memory", Default.PeakMegabytes, "MB");
  Line("  ... its output", static_cast<double>(std::filesystem::file_size(Out)) / 1e6, "MB");
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  return bench::GuardedInFolder(argc, argv, "meteodat-bench-iso-csv", bench::TemporaryFolder,
                                bench::RunBenchmark);
}
