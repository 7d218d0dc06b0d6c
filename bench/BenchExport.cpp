// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-bench-export [FOLDER]: times the CSV export (SaveRangeAsCsv) of 1,000,000 and
// 10,000,000 plausible records beside cp of the same bytes plus their flush to disk and beside
// making the bytes alone; the speedup of making the bytes with 1, 2, 4, 8 and all threads; and,
// for 1,000,000 records, the pandas script bench/pandas_export_peer.py doing the same job, on all
// processors and on one. The files go to a fresh folder inside FOLDER (default: the system's
// temporary folder) and are removed at the end. Figures only: it exits 0 whether the targets are
// met or not.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "history/FileAccess.h"
#include "history/RecordStore.h"
#include "presentation/CsvExport.h"
#include "presentation/ParallelRecords.h"
#include "presentation/RecordTexts.h"
#include "tools/HistoryGenerator.h"
#include "weather/FloatingPoint.h"

namespace bench {
namespace {

// The interpreter that has pandas: python3 on PATH, or the system's own one that the peer
// script names in its first line. Empty when there is none.
std::string PythonWithPandas() {
  for (const char* Python : {"python3", "/usr/bin/python3"}) {
    if (Spawn({Python, "-c", "import pandas"}, TSilenced::OutputAndErrors).ExitCode == 0) {
      return Python;
    }
  }
  return "";
}

// The ceiling of the machine for making the bytes on Threads threads: the same lines in blocks
// of the export's size, each thread formatting its own share of the records into a string of
// its own, with nothing shared between the threads and nothing handed on.
double CeilingSeconds(const history::TRecordStore& Store,
                      const presentation::TRecordFormatter& Formatter, unsigned Threads) {
  const auto Records = Store.Records();
  const std::size_t Count = Records.size();
  const auto Start = std::chrono::steady_clock::now();
  std::vector<std::thread> Running;
  for (unsigned Thread = 0; Thread < Threads; ++Thread) {
    Running.emplace_back([&, Thread] {
      weather::ApplyFloatingPointSettings();
      const std::size_t Begin = Count * Thread / Threads;
      const std::size_t End = Count * (Thread + 1) / Threads;
      std::string Lines;
      for (std::size_t Block = Begin; Block < End; Block += 4096) {
        Lines.clear();
        Lines.reserve(4096 * 128);
        for (std::size_t Index = Block; Index < std::min(End, Block + 4096); ++Index) {
          Formatter.AppendCsvLine(Records[Index], static_cast<std::int32_t>(Index + 1), Lines);
        }
        // Kept from being optimised away.
        asm volatile("" : : "r"(Lines.data()) : "memory");
      }
    });
  }
  for (std::thread& Thread : Running) Thread.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void BenchmarkSize(std::uint32_t Count, const std::string& Parent, bool WithPeer) {
  const TScratchFolder Folder(Parent);
  const std::string History = Folder / "history.dat";
  const std::string Csv = Folder / "export.csv";
  const std::string Copy = Folder / "copy.csv";
  const int Runs = Count > 1'000'000 ? 3 : 5;

  WriteHistoryFile(History, Count, 0);
  FlushToDisk(History);
  history::TRecordStore Store;
  Store.LoadFromFile(History);
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings()};
  const auto Last = static_cast<std::int32_t>(Count);

  const auto RemoveCsv = [&] { ::unlink(Csv.c_str()); };
  const auto Nothing = [] {};
  const auto MakeBytes = [&] {
    presentation::WriteCsv(Store, 1, Last, Formatter, [](std::string_view) {});
  };
  const double Export = MedianSeconds(
      Runs, RemoveCsv, [&] { presentation::SaveRangeAsCsv(Store, Csv, 1, Last, Formatter); });
  // The same steps as SaveRangeAsCsv, the final flush and rename timed apart.
  double Commit = 0;
  const double Writing = MedianSeconds(Runs, RemoveCsv, [&] {
    history::os::TReplacement Target(Csv, history::os::TSharing::Read);
    presentation::WriteCsv(Store, 1, Last, Formatter, [&](std::string_view Piece) {
      Target.Write(Piece.data(), Piece.size());
    });
    const auto Start = std::chrono::steady_clock::now();
    Target.Commit();
    Commit = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  });
  const auto Bytes = std::filesystem::file_size(Csv);
  const double CopyAndSync = MedianSeconds(
      Runs, [&] { ::unlink(Copy.c_str()); },
      [&] {
        Run({"cp", Csv, Copy}, TSilenced::OutputAndErrors);
        FlushToDisk(Copy);
      });
  ::unlink(Copy.c_str());
  const double Alone = MedianSeconds(Runs, Nothing, MakeBytes);

  std::printf("%u records, %.1f MB of CSV, median of %d runs:\n", Count, Bytes / 1e6, Runs);
  const double Bound = std::max(CopyAndSync, Alone);
  Line("cp + fsync of the same bytes", CopyAndSync, "s");
  Line("making the bytes alone (all threads)", Alone, "s");
  Line("SaveRangeAsCsv", Export, "s");
  Figure("  ... over max(cp+sync, bytes alone)", Export / Bound, "x", "<= 1.15",
         Export <= 1.15 * Bound);
  Figure("  ... over cp+sync", Export / CopyAndSync, "x", "<= 1.5", Export <= 1.5 * CopyAndSync);
  Line("  ... its steps again, in all", Writing, "s");
  Line("  ... of which the final flush and rename", Commit, "s");

  // The speedup of making the bytes with N threads over one.
  const unsigned All = presentation::BlockMakerCount();
  std::vector<unsigned> Makers;
  for (const unsigned N : {1u, 2u, 4u, 8u}) {
    if (N < All) Makers.push_back(N);
  }
  Makers.push_back(All);
  // Beside each, the ceiling: the same formatting in plain threads that share nothing. Best of
  // the runs, as the machine is shared.
  std::printf("  making the bytes by threads, best of %d runs:\n", Runs);
  double One = 0;
  double CeilingOne = 0;
  for (const unsigned N : Makers) {
    presentation::LimitBlockMakers(N);
    double Time = 1e9;
    double Ceiling = 1e9;
    for (int Index = 0; Index < Runs; ++Index) {
      Time = std::min(Time, Seconds(MakeBytes));
      Ceiling = std::min(Ceiling, CeilingSeconds(Store, Formatter, N));
    }
    presentation::LimitBlockMakers(0);
    if (N == 1) {
      One = Time;
      CeilingOne = Ceiling;
    }
    const double Speedup = One / Time;
    const double CeilingSpeedup = CeilingOne / Ceiling;
    char What[64];
    std::snprintf(What, sizeof What, "making the bytes, %u thread%s", N, N == 1 ? "" : "s");
    char Target[128];
    std::snprintf(Target, sizeof Target,
                  "speedup %.2f (>= %.2f), plain threads %.3f s, speedup %.2f; %.0f %% of it",
                  Speedup, 0.75 * N, Ceiling, CeilingSpeedup, 100 * Speedup / CeilingSpeedup);
    Figure(What, Time, "s", Target,
           N == 1 || Speedup >= 0.75 * N || Speedup >= 0.9 * CeilingSpeedup);
  }

  if (!WithPeer) return;
  const std::string Peer = std::string(METEODAT_SOURCE_DIR) + "/bench/pandas_export_peer.py";
  const std::string Python = PythonWithPandas();
  if (!std::filesystem::exists(Peer)) {
    std::printf("  pandas peer: skipped, %s is missing\n", Peer.c_str());
  } else if (Python.empty()) {
    std::printf(
        "  pandas peer: skipped, no python3 with pandas (apt-get install python3-pandas)\n");
  } else {
    const std::string PeerOut = Folder / "pandas.csv";
    const auto RemovePeerOut = [&] { ::unlink(PeerOut.c_str()); };
    const auto RunPeer = [&] { Run({Python, Peer, History, PeerOut}, TSilenced::OutputAndErrors); };
    const double Pandas = MedianSeconds(3, RemovePeerOut, RunPeer);
    Line("pandas peer (" + Python + ", median of 3)", Pandas, "s");
    Figure("  ... SaveRangeAsCsv faster by", Pandas / Export, "x", ">= 60 x",
           Pandas / Export >= 60);
    // Both on one processor: this thread, the one the script's process inherits, is pinned to
    // the first allowed processor and the export makes its blocks on it alone.
    const int First = FirstAllowedProcessor();
    double ExportOnOne = 0;
    double PandasOnOne = 0;
    OnOneProcessor([&] {
      presentation::LimitBlockMakers(1);
      ExportOnOne = MedianSeconds(
          Runs, RemoveCsv, [&] { presentation::SaveRangeAsCsv(Store, Csv, 1, Last, Formatter); });
      PandasOnOne = MedianSeconds(3, RemovePeerOut, RunPeer);
      presentation::LimitBlockMakers(0);
    });
    RemovePeerOut();
    Line("SaveRangeAsCsv on processor " + std::to_string(First) + " alone", ExportOnOne, "s");
    Line("pandas peer on processor " + std::to_string(First) + " alone", PandasOnOne, "s");
    Figure("  ... SaveRangeAsCsv faster by", PandasOnOne / ExportOnOne, "x", ">= 40 x",
           PandasOnOne / ExportOnOne >= 40);
  }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  return bench::GuardedInFolder(
      argc, argv, "meteodat-bench-export", bench::TemporaryFolder, [](const std::string& Parent) {
        weather::ApplyFloatingPointSettings();
        std::printf("meteodat-bench-export: processors %s, %u threads make blocks, files in %s\n",
                    bench::AllowedProcessors().c_str(), presentation::BlockMakerCount(),
                    Parent.c_str());
        bench::BenchmarkSize(1'000'000, Parent, true);
        bench::BenchmarkSize(10'000'000, Parent, false);
      });
}
