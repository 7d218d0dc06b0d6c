// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-bench-history [FOLDER]: times the record store on a 1,000,000-record history file
// against the system's own tools (cat, cp) on the same file, and the undo history's steps on it
// (a block of 10,000 and of 100,000 records at the start, where every later record moves, and
// 10,000 records spread over the file), and prints a verdict per target.
// The files go to a fresh folder inside FOLDER (default: the build folder, or the current one
// for a moved executable) and are removed at the end. It reports figures only: it exits 0
// whether the targets are met or not.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "tools/HistoryGenerator.h"
#include "history/RecordStore.h"
#include "history/UndoHistory.h"

namespace bench {
namespace {

constexpr std::int32_t RecordCount = 1'000'000;
constexpr int Runs = 7;

// The median, in milliseconds, of Runs timings of Timed, each after an untimed Prepare.
double MedianMs(const std::function<void()>& Prepare, const std::function<void()>& Timed) {
  return MedianSeconds(Runs, Prepare, Timed) * 1e3;
}

// Sets the peak back to the present resident size; false when the system does not allow it.
bool ResetPeak() {
  std::ofstream ClearRefs("/proc/self/clear_refs");
  ClearRefs << "5";
  ClearRefs.close();
  return static_cast<bool>(ClearRefs);
}

void VerdictLine(const char* Target, bool Met) {
  std::printf("  %-40s %s\n", Target, Verdict(Met));
}

// The steps of the undo history for the deletion of Numbers from the records of File: the
// deletion itself (copying the records out), its undo and its redo, medians in milliseconds.
struct TStepTimes {
  double Delete, Undo, Redo;
};

TStepTimes TimeSteps(const std::string& File, const std::vector<std::int32_t>& Numbers) {
  history::TRecordStore Store;
  history::TUndoHistory History;
  const double Delete = MedianMs(
      [&] {
        Store.LoadFromFile(File);
        History.Clear();
      },
      [&] { History.Delete(Store, Numbers); });
  // One step undone and redone in turn on the same store.
  const double Undo = MedianMs(
      [&] {
        if (!History.CanUndo()) History.Redo(Store);
      },
      [&] { History.Undo(Store); });
  const double Redo = MedianMs(
      [&] {
        if (!History.CanRedo()) History.Undo(Store);
      },
      [&] { History.Redo(Store); });
  return {Delete, Undo, Redo};
}

void RunBenchmark(const std::string& Parent) {
  const TScratchFolder Folder(Parent);
  const std::string File = Folder / "history.dat";
  const std::string Out = Folder / "out.dat";
  WriteHistoryFile(File, RecordCount, 0);
  FlushToDisk(File);                      // no write-back of the source during the timings
  Run({"cat", File}, TSilenced::Output);  // warms the page cache
  std::printf("meteodat-bench-history: %d records (%.0f MB) in %s\n", RecordCount,
              RecordCount * 56 / 1e6, Folder.Path().c_str());

  const auto Nothing = [] {};
  const auto RemoveOut = [&] { ::unlink(Out.c_str()); };
  const double Cat = MedianMs(Nothing, [&] { Run({"cat", File}, TSilenced::Output); });
  history::TRecordStore Store;
  const double Load = MedianMs([&] { Store.Clear(); }, [&] { Store.LoadFromFile(File); });
  const double Copy = MedianMs(RemoveOut, [&] {
    Run({"cp", File, Out});
    FlushToDisk(Out);
  });
  const double Save = MedianMs(RemoveOut, [&] { Store.SaveRangeToFile(Out, 1, RecordCount); });
  const double Delete = MedianMs([&] { Store.LoadFromFile(File); }, [&] { Store.DeleteRecord(1); });
  Store.Clear();

  std::vector<std::int32_t> Block(10'000);
  std::iota(Block.begin(), Block.end(), 1);
  std::vector<std::int32_t> LargeBlock(100'000);
  std::iota(LargeBlock.begin(), LargeBlock.end(), 1);
  std::vector<std::int32_t> Spread;
  for (std::int32_t Number = 1; Number <= RecordCount; Number += 100) Spread.push_back(Number);
  const TStepTimes BlockSteps = TimeSteps(File, Block);
  const TStepTimes LargeSteps = TimeSteps(File, LargeBlock);
  const TStepTimes SpreadSteps = TimeSteps(File, Spread);

  // Peak of one load into an empty store, above what the process held just before it.
  double PeakMb = -1;
  if (ResetPeak()) {
    const double Before = PeakMegabytes();
    history::TRecordStore().LoadFromFile(File);
    const double After = PeakMegabytes();
    // In millions of bytes, as the file's size is given.
    if (Before >= 0 && After >= 0) PeakMb = (After - Before) * (1 << 20) / 1e6;
  }

  std::printf("median of %d runs, ms:\n", Runs);
  std::printf("  %-40s %8.2f\n", "cat FILE > /dev/null", Cat);
  std::printf("  %-40s %8.2f\n", "LoadFromFile (empty store)", Load);
  std::printf("  %-40s %8.2f\n", "cp FILE OUT + fsync OUT", Copy);
  std::printf("  %-40s %8.2f\n", "SaveRangeToFile(OUT, 1, RecordCount)", Save);
  std::printf("  %-40s %8.2f\n", "DeleteRecord(1), 1,000,000 records", Delete);
  for (const auto& [Name, Steps] :
       {std::pair{"records 1-10,000", BlockSteps}, std::pair{"records 1-100,000", LargeSteps},
        std::pair{"every 100th record (10,000)", SpreadSteps}}) {
    std::printf("  undo history, %-26s delete %6.2f, undo %6.2f, redo %6.2f\n", Name, Steps.Delete,
                Steps.Undo, Steps.Redo);
  }
  std::printf("ratios:\n");
  std::printf("  %-40s %8.2f\n", "load / cat", Load / Cat);
  std::printf("  %-40s %8.2f\n", "save / (cp + fsync)", Save / Copy);
  if (PeakMb >= 0) {
    std::printf("peak memory of a load above baseline: %.1f MB\n", PeakMb);
  } else {
    std::printf("peak memory of a load above baseline: not measurable here\n");
  }
  std::printf("verdict:\n");
  VerdictLine("load within 3x cat", Load <= 3 * Cat);
  VerdictLine("load peak under 70 MB above baseline", PeakMb >= 0 && PeakMb < 70);
  VerdictLine("save within 3x (cp + fsync)", Save <= 3 * Copy);
  VerdictLine("DeleteRecord(1) under 30 ms", Delete < 30);
  VerdictLine(
      "undo and redo of 10,000 under 50 ms",
      std::max({BlockSteps.Undo, BlockSteps.Redo, SpreadSteps.Undo, SpreadSteps.Redo}) < 50);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  const auto BuildFolder = [] {
    return std::string(::access(METEODAT_BUILD_DIR, W_OK) == 0 ? METEODAT_BUILD_DIR : ".");
  };
  return bench::GuardedInFolder(argc, argv, "meteodat-bench-history", BuildFolder,
                                bench::RunBenchmark);
}
