// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-bench-cli [FOLDER]: runs meteodat-cli's commands on a 10,000,000-record history file
// (560 MB) as a user would, each as a process of its own, and prints each one's time and peak
// memory beside `cp` plus `sync` of the same file, then once more under `ulimit -v 150000` with
// its exit code, time and peak address space, with a verdict per target (peak memory below
// 64 MB; the same exit within the limit; dat within 1.1 times cp + sync). The files go to a
// fresh folder inside FOLDER (default: the build folder) and are removed at the end. It reports
// figures only: it exits 0 whether the targets are met or not.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "tools/HistoryGenerator.h"

namespace bench {
namespace {

constexpr std::uint32_t RecordCount = 10'000'000;
constexpr int Runs = 3;
constexpr int StartRuns = 41;

// Of StartRuns runs of Arguments: the median time, the range, and the highest peak memory.
void PrintStartUp(const char* Label, const std::vector<std::string>& Arguments, double Seconds,
                  double Megabytes) {
  std::vector<double> Times;
  double Peak = 0;
  for (int Index = 0; Index < StartRuns; ++Index) {
    const TRun Run = bench::Run(Arguments, TSilenced::Output);
    Times.push_back(Run.Seconds);
    Peak = std::max(Peak, Run.PeakMegabytes);
  }
  std::sort(Times.begin(), Times.end());
  const double Middle = Times[Times.size() / 2];
  std::printf("  %-28s %6.2f ms (%.2f..%.2f) %6.1f MB  within %.0f ms and %.0f MB: %s\n", Label,
              Middle * 1e3, Times.front() * 1e3, Times.back() * 1e3, Peak, Seconds * 1e3, Megabytes,
              Verdict(Middle <= Seconds && Peak <= Megabytes));
}

// The start of the program: every command but plot loads no drawing library, so that a short
// command takes no longer than starting the program does.
void RunStartUp(const std::string& Cli, const std::string& Small, const std::string& Large) {
  std::printf("meteodat-cli starting, medians of %d runs (ranges)\n", StartRuns);
  PrintStartUp("--version", {Cli, "--version"}, 0.005, 12);
  PrintStartUp("info of 288 records", {Cli, "info", Small, "--locale", "default"}, 0.006, 12);
  PrintStartUp("info of 10,000,000 records", {Cli, "info", Large, "--locale", "default"}, 0.006,
               12);
}

void RunBenchmark(const std::string& Parent) {
  const TScratchFolder Folder(Parent);
  const std::string File = Folder / "history.dat";
  const std::string Copy = Folder / "copy.dat";
  const std::string Out = Folder / "out";
  // Made by a child, so that this process stays small: a spawned program starts with the
  // memory high-water mark of the process that spawns it.
  ChildPeakMegabytes([&] { WriteHistoryFile(File, RecordCount, 0, 1); });
  const std::string Cli = METEODAT_CLI;
  const std::string Small = Folder / "small.dat";
  ChildPeakMegabytes([&] { WriteHistoryFile(Small, 288, 0, 1); });
  RunStartUp(Cli, Small, File);

  std::printf("meteodat-cli on %u records (%.0f MB), medians of %d runs\n", RecordCount,
              RecordCount * 56.0 / 1e6, Runs);
  const TRun CopyRun = MedianRun(Runs, {"sh", "-c", "cp \"$0\" \"$1\" && sync \"$1\"", File, Copy});
  std::printf("  %-28s %7.3f s %8.1f MB\n", "cp + sync", CopyRun.Seconds, CopyRun.PeakMegabytes);
  // What ulimit -v 150000 allows, in the MB (MiB) of the figures.
  constexpr double MostAddressSpace = 150000 / 1024.0;
  const struct {
    const char* Label;
    std::vector<std::string> Arguments;
    int ExitCode = 0;
  } Commands[] = {
      {"info FILE", {Cli, "info", File, "--locale", "default"}},
      {"dat FILE OUT", {Cli, "dat", File, Out + ".dat"}},
      {"dat FILE -", {Cli, "dat", File, "-"}},
      {"csv FILE OUT", {Cli, "csv", File, Out + ".csv", "--locale", "default"}},
      {"csv FILE -", {Cli, "csv", File, "-", "--locale", "default"}},
      {"csv FILE OUT --dialect iso", {Cli, "csv", File, Out + ".csv", "--dialect", "iso"}},
      {"clean FILE OUT", {Cli, "clean", File, Out + ".dat"}},
      {"check FILE", {Cli, "check", File, "--locale", "default"}, 3},
  };
  for (const auto& Command : Commands) {
    const TRun Run = MedianRun(Runs, Command.Arguments, Command.ExitCode);
    std::printf("  %-28s %7.3f s %8.1f MB  peak below 64 MB: %s", Command.Label, Run.Seconds,
                Run.PeakMegabytes, Verdict(Run.PeakMegabytes < 64));
    if (std::string(Command.Label) == "dat FILE OUT") {
      std::printf("; %.2fx cp + sync, within 1.1x: %s", Run.Seconds / CopyRun.Seconds,
                  Verdict(Run.Seconds <= 1.1 * CopyRun.Seconds));
    }
    // Again under the limit, through the shell's ulimit as a user sets it: without one the C
    // library reserves address space freely (a malloc arena of 64 MB for each thread).
    std::vector<std::string> Limited = {"sh", "-c", "ulimit -v 150000 && exec \"$0\" \"$@\""};
    Limited.insert(Limited.end(), Command.Arguments.begin(), Command.Arguments.end());
    const TRun Within = Spawn(Limited, TSilenced::Output);
    std::printf("\n  %-28s exit %d, %.3f s", "  ... under ulimit -v 150000", Within.ExitCode,
                Within.Seconds);
    if (Within.AddressSpaceMegabytes >= 0) {
      std::printf(", address space %.1f MB", Within.AddressSpaceMegabytes);
    }
    std::printf(", the same exit within the limit: %s",
                Verdict(Within.ExitCode == Command.ExitCode &&
                        Within.AddressSpaceMegabytes <= MostAddressSpace));
    std::printf("\n");
  }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  return bench::GuardedInFolder(
      argc, argv, "meteodat-bench-cli", [] { return std::string(METEODAT_BUILD_DIR); },
      bench::RunBenchmark);
}
