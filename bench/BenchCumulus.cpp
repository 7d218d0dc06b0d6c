// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-bench-cumulus [FOLDER]: `meteodat-cli cumulus` as a process on a 1,000,000-record
// history file (five-minute records, nine and a half years): Cumulus MX 5 logs and the dayfile
// in Europe/Paris with the 9 am rollover, and the other flavours, each run replacing the files
// of the run before. Beside it, in the same run, the peer a user would otherwise take, the
// history as an ISO CSV for a script of their own (meteodat-cli csv --dialect iso). Prints the
// median time of the runs and the peak memory beside the targets (met/MISSED), and checks the
// files' count. The files go to a fresh folder inside FOLDER (default: the system's temporary
// folder) and are removed at the end. Figures only: it exits 0 whether the targets are met or
// not.

#include <cstdio>
#include <filesystem>
#include <stdexcept>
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
  const std::string Data = Folder / "data";
  const std::string Cli = METEODAT_CLI;
  // Made by a child, so that this process stays small: a spawned program starts with the
  // memory high-water mark of the process that spawns it.
  ChildPeakMegabytes([&] { WriteHistoryFile(File, RecordCount, 0, 3); });

  std::printf(
      "meteodat-bench-cumulus: meteodat-cli cumulus of %u records; a process per run, median "
      "of %d; processors %s\n",
      RecordCount, Runs, AllowedProcessors().c_str());
  const TRun Mx5 = MedianRun(Runs, {Cli, "cumulus", File, Data, "--timezone", "Europe/Paris",
                                    "--rollover", "9", "--replace"});
  Figure("cumulus FILE data (mx5, Paris, 9 am)", Mx5.Seconds, "s", "<= 1 s", Mx5.Seconds <= 1);
  Figure("  ... peak memory", Mx5.PeakMegabytes, "MB", "<= 64 MB", Mx5.PeakMegabytes <= 64);
  std::size_t Files = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Data)) ++Files;
  if (Files < 100) throw std::runtime_error("fewer monthly logs than the records span");

  const TRun Units = MedianRun(Runs, {Cli, "cumulus", File, Data, "--timezone", "UTC", "--units",
                                      "temp=F,pressure=inHg,wind=mph,rain=in", "--replace"});
  Figure("cumulus FILE data (mx5, UTC, US units)", Units.Seconds, "s", "<= 1 s",
         Units.Seconds <= 1);
  std::filesystem::remove_all(Data);
  const TRun Legacy = MedianRun(
      Runs, {Cli, "cumulus", File, Data, "--flavour", "legacy", "--timezone", "UTC", "--replace"});
  Figure("cumulus FILE data (legacy, UTC)", Legacy.Seconds, "s", "<= 1 s", Legacy.Seconds <= 1);
  Figure("  ... peak memory", Legacy.PeakMegabytes, "MB", "<= 64 MB", Legacy.PeakMegabytes <= 64);

  const TRun Peer = MedianRun(Runs, {Cli, "csv", File, Folder / "history.csv", "--dialect", "iso"});
  Line("peer: csv FILE history.csv --dialect iso", Peer.Seconds, "s");
  Line("  ... peak memory", Peer.PeakMegabytes, "MB");
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  return bench::GuardedInFolder(argc, argv, "meteodat-bench-cumulus", bench::TemporaryFolder,
                                bench::RunBenchmark);
}
