// meteodat-bench-sqlite [FOLDER]: `meteodat-cli sqlite` as a process on a 1,000,000-record
// history file: into a new database, and --append into a database that holds the first half of
// the records already (so that half the rows are left out as present), each run appending to a
// fresh copy of that database. Prints the median time of the runs and the peak memory, each
// beside its target (met/MISSED), and checks the rows' count. The files go to a fresh folder
// inside FOLDER (default: the system's temporary folder) and are removed at the end. Figures
// only: it exits 0 whether the targets are met or not.

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "tools/HistoryGenerator.h"

namespace bench {
namespace {

constexpr std::uint32_t RecordCount = 1'000'000;
constexpr int Runs = 5;

void RunBenchmark(const std::string& Parent) {
  const TScratchFolder Folder(Parent);
  const std::string File = Folder / "history.dat";
  const std::string Out = Folder / "new.sdb";
  const std::string Half = Folder / "half.sdb";
  const std::string Appended = Folder / "appended.sdb";
  const std::string Cli = METEODAT_CLI;
  // Made by a child, so that this process stays small: a spawned program starts with the
  // memory high-water mark of the process that spawns it.
  ChildPeakMegabytes([&] { WriteHistoryFile(File, RecordCount, 0, 3); });
  Run({Cli, "sqlite", File, Half, "--last", std::to_string(RecordCount / 2), "--timezone", "UTC"},
      TSilenced::Output);

  std::printf(
      "meteodat-bench-sqlite: meteodat-cli sqlite of %u records; a process per run, "
      "median of %d\n",
      RecordCount, Runs);
  const TRun Create = MedianRun(Runs, {Cli, "sqlite", File, Out, "--timezone", "UTC"});
  Figure("sqlite FILE new.sdb", Create.Seconds, "s", "<= 3 s", Create.Seconds <= 3);
  Figure("  ... peak memory", Create.PeakMegabytes, "MB", "<= 150 MB", Create.PeakMegabytes <= 150);

  std::vector<double> Seconds;
  double Peak = 0;
  for (int Index = 0; Index < Runs; ++Index) {
    std::filesystem::copy_file(Half, Appended, std::filesystem::copy_options::overwrite_existing);
    const TRun Append =
        Run({Cli, "sqlite", File, Appended, "--append", "--timezone", "UTC"}, TSilenced::Output);
    Seconds.push_back(Append.Seconds);
    Peak = std::max(Peak, Append.PeakMegabytes);
  }
  if (std::filesystem::file_size(Appended) <= std::filesystem::file_size(Half)) {
    throw std::runtime_error("the append added no rows");
  }
  const double Median = bench::Median(Seconds);
  Figure("sqlite FILE half.sdb --append", Median, "s", "<= 5 s", Median <= 5);
  Figure("  ... peak memory", Peak, "MB", "<= 150 MB", Peak <= 150);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  return bench::GuardedInFolder(argc, argv, "meteodat-bench-sqlite", bench::TemporaryFolder,
                                bench::RunBenchmark);
}
