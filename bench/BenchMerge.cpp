// meteodat-bench-merge [FOLDER]: `meteodat-cli merge a.dat b.dat out.dat` as a process, on two
// 1,000,000-record history files that overlap by half (b.dat starts at a.dat's middle and
// shares those records byte for byte, but for a few that conflict). Prints the median time of
// the runs and their peak memory, each beside its target (met/MISSED), and checks the merge's
// length; then the merge of 4,000 one-record files, where the check that no input is given twice
// must not cost a look at every pair. The files go to a fresh folder inside FOLDER (default: the
// system's temporary folder) and are removed at the end. Figures only: it exits 0 whether the
// targets are met or not.

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "tools/HistoryGenerator.h"

namespace bench {
namespace {

constexpr std::uint32_t RecordCount = 1'000'000;  // in each input
constexpr std::uint32_t Shared = RecordCount / 2;
constexpr std::uint32_t Conflicts = 5;
constexpr std::size_t RecordSize = 56;
constexpr int Runs = 5;
constexpr int ManyInputs = 4000;
constexpr double InputMegabytes = 2.0 * RecordCount * RecordSize / (1 << 20);

// a.dat and b.dat: one history of 1,500,000 records, the first 1,000,000 in a.dat, the last
// 1,000,000 in b.dat, and in b.dat a few shared records with other readings.
void WriteInputs(const std::string& First, const std::string& Second) {
  const std::vector<std::uint8_t> History = GenerateHistory(RecordCount + Shared, 5);
  const auto Begin = History.begin();
  WriteBytes(First, std::vector<std::uint8_t>(Begin, Begin + RecordCount * RecordSize));
  std::vector<std::uint8_t> Later(Begin + Shared * RecordSize, History.end());
  for (std::uint32_t Conflict = 0; Conflict < Conflicts; ++Conflict) {
    std::uint8_t* Record = Later.data() + (Conflict + 1) * (Shared / (Conflicts + 1)) * RecordSize;
    PutSingle(Record + 40, 99.5f);  // the outdoor temperature
  }
  WriteBytes(Second, Later);
}

void RunBenchmark(const std::string& Parent) {
  const TScratchFolder Folder(Parent);
  const std::string First = Folder / "a.dat";
  const std::string Second = Folder / "b.dat";
  const std::string Out = Folder / "out.dat";
  // Made by a child, so that this process stays small: a spawned program starts with the
  // memory high-water mark of the process that spawns it.
  ChildPeakMegabytes([&] { WriteInputs(First, Second); });

  std::printf(
      "meteodat-bench-merge: meteodat-cli merge of two %u-record files (%.1f MB together) "
      "overlapping by half, %u records in conflict; a process per run, median of %d\n",
      RecordCount, InputMegabytes, Conflicts, Runs);
  const TRun Merge = MedianRun(Runs, {METEODAT_CLI, "merge", First, Second, Out});
  const std::uintmax_t Expected = std::uintmax_t{RecordCount + Shared} * RecordSize;
  if (std::filesystem::file_size(Out) != Expected) {
    throw std::runtime_error("the merge does not hold " + std::to_string(RecordCount + Shared) +
                             " records");
  }
  Figure("merge a.dat b.dat out.dat", Merge.Seconds, "s", "<= 0.5 s", Merge.Seconds <= 0.5);
  Figure("  ... peak memory", Merge.PeakMegabytes, "MB",
         "<= 3 x the inputs, " + std::to_string(static_cast<int>(3 * InputMegabytes)) + " MB",
         Merge.PeakMegabytes <= 3 * InputMegabytes);

  // One record in each of many files, hours apart.
  std::vector<std::string> Arguments = {METEODAT_CLI, "merge"};
  ChildPeakMegabytes([&] {
    const std::vector<std::uint8_t> History = GenerateHistory(ManyInputs, 5);
    for (int Index = 0; Index < ManyInputs; ++Index) {
      const auto Begin = History.begin() + static_cast<std::ptrdiff_t>(Index * RecordSize);
      WriteBytes(Folder / ("in" + std::to_string(Index) + ".dat"),
                 std::vector<std::uint8_t>(Begin, Begin + RecordSize));
    }
  });
  for (int Index = 0; Index < ManyInputs; ++Index) {
    Arguments.push_back(Folder / ("in" + std::to_string(Index) + ".dat"));
  }
  Arguments.push_back(Out);
  const TRun Many = MedianRun(Runs, Arguments);
  if (std::filesystem::file_size(Out) != std::uintmax_t{ManyInputs} * RecordSize) {
    throw std::runtime_error("the merge of many inputs does not hold one record of each");
  }
  Figure("merge of " + std::to_string(ManyInputs) + " one-record files", Many.Seconds, "s",
         "<= 0.5 s", Many.Seconds <= 0.5);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  return bench::GuardedInFolder(argc, argv, "meteodat-bench-merge", bench::TemporaryFolder,
                                bench::RunBenchmark);
}
