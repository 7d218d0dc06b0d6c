// meteodat-bench-export [FOLDER]: times the CSV export (SaveRangeAsCsv) of 1,000,000 and
// 10,000,000 plausible records beside cp of the same bytes plus their flush to disk and beside
// making the bytes alone; the speedup of making the bytes with 1, 2, 4, 8 and all threads; and,
// for 1,000,000 records, the pandas script of ../shared/bench/ doing the same job, on all
// processors and on one. The files go to a fresh folder inside FOLDER (default: the system's
// temporary folder) and are removed at the end. Figures only: it exits 0 whether the targets are
// met or not.

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/HistoryGenerator.h"
#include "history/FileAccess.h"
#include "history/RecordStore.h"
#include "presentation/CsvExport.h"
#include "presentation/ParallelRecords.h"
#include "presentation/RecordTexts.h"
#include "weather/FloatingPoint.h"

extern char** environ;

namespace bench {
namespace {

// A fresh folder holding the benchmark's files; removes them and itself on every way out.
class TScratchFolder {
 public:
  explicit TScratchFolder(const std::string& Parent) {
    std::string Template = Parent + "/meteodat-bench-XXXXXX";
    if (::mkdtemp(Template.data()) == nullptr) {
      throw std::runtime_error("cannot create a folder in " + Parent);
    }
    Path = Template;
  }
  ~TScratchFolder() {
    std::error_code Ignored;
    std::filesystem::remove_all(Path, Ignored);
  }
  std::string Path;
};

// Runs a program found on PATH and waits for it; whether it ended with exit code 0. Its
// standard output and error go to /dev/null.
bool Succeeds(std::vector<std::string> Arguments) {
  std::vector<char*> Argv;
  for (std::string& Argument : Arguments) Argv.push_back(Argument.data());
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&Actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t Child = 0;
  const int Error = ::posix_spawnp(&Child, Argv[0], &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  int Status = 0;
  return Error == 0 && ::waitpid(Child, &Status, 0) == Child && WIFEXITED(Status) &&
         WEXITSTATUS(Status) == 0;
}

void Run(const std::vector<std::string>& Arguments) {
  if (!Succeeds(Arguments)) throw std::runtime_error(Arguments[0] + " failed");
}

void FlushToDisk(const std::string& FileName) {
  const int Handle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0 || ::fsync(Handle) != 0) throw std::runtime_error("cannot flush " + FileName);
  ::close(Handle);
}

// The median, in seconds, of Runs timings of Timed, each after an untimed Prepare.
double Median(int Runs, const std::function<void()>& Prepare, const std::function<void()>& Timed) {
  std::vector<double> Times;
  for (int Index = 0; Index < Runs; ++Index) {
    Prepare();
    const auto Start = std::chrono::steady_clock::now();
    Timed();
    Times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  std::nth_element(Times.begin(), Times.begin() + Runs / 2, Times.end());
  return Times[Runs / 2];
}

// The processors the benchmark may run on, as taskset writes them: "2-14".
std::string AllowedProcessors() {
  cpu_set_t Allowed;
  CPU_ZERO(&Allowed);
  if (::sched_getaffinity(0, sizeof Allowed, &Allowed) != 0) return "?";
  std::string List;
  for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu) {
    if (!CPU_ISSET(Cpu, &Allowed) || (Cpu > 0 && CPU_ISSET(Cpu - 1, &Allowed))) continue;
    int Last = Cpu;
    while (Last + 1 < CPU_SETSIZE && CPU_ISSET(Last + 1, &Allowed)) ++Last;
    if (!List.empty()) List += ',';
    List += std::to_string(Cpu);
    if (Last > Cpu) List += '-' + std::to_string(Last);
  }
  return List;
}

void Figure(const std::string& What, double Value, const char* Unit, const std::string& Target,
            bool Met) {
  std::printf("  %-46s %9.3f %-2s  %-34s %s\n", What.c_str(), Value, Unit, Target.c_str(),
              Met ? "met" : "MISSED");
}

void Line(const std::string& What, double Value, const char* Unit) {
  std::printf("  %-46s %9.3f %s\n", What.c_str(), Value, Unit);
}

// The interpreter that has pandas: python3 on PATH, or the system's own one that the peer
// script names in its first line. Empty when there is none.
std::string PythonWithPandas() {
  for (const char* Python : {"python3", "/usr/bin/python3"}) {
    if (Succeeds({Python, "-c", "import pandas"})) return Python;
  }
  return "";
}

void BenchmarkSize(std::uint32_t Count, const std::string& Parent, bool WithPeer) {
  const TScratchFolder Folder(Parent);
  const std::string History = Folder.Path + "/history.dat";
  const std::string Csv = Folder.Path + "/export.csv";
  const std::string Copy = Folder.Path + "/copy.csv";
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
  const double Export = Median(
      Runs, RemoveCsv, [&] { presentation::SaveRangeAsCsv(Store, Csv, 1, Last, Formatter); });
  // The same steps as SaveRangeAsCsv, the final flush and rename timed apart.
  double Commit = 0;
  const double Writing = Median(Runs, RemoveCsv, [&] {
    history::os::TReplacement Target(Csv, history::os::TSharing::Read);
    presentation::WriteCsv(Store, 1, Last, Formatter, [&](std::string_view Piece) {
      Target.Write(Piece.data(), Piece.size());
    });
    const auto Start = std::chrono::steady_clock::now();
    Target.Commit();
    Commit = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  });
  const auto Bytes = std::filesystem::file_size(Csv);
  const double CopyAndSync = Median(
      Runs, [&] { ::unlink(Copy.c_str()); },
      [&] {
        Run({"cp", Csv, Copy});
        FlushToDisk(Copy);
      });
  ::unlink(Copy.c_str());
  const double Alone = Median(Runs, Nothing, MakeBytes);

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
  double One = 0;
  for (const unsigned N : Makers) {
    presentation::LimitBlockMakers(N);
    const double Time = Median(Runs, Nothing, MakeBytes);
    presentation::LimitBlockMakers(0);
    if (N == 1) One = Time;
    const double Speedup = One / Time;
    char What[64];
    std::snprintf(What, sizeof What, "making the bytes, %u thread%s", N, N == 1 ? "" : "s");
    if (N == 1) {
      Line(What, Time, "s");
    } else {
      char Target[64];
      std::snprintf(Target, sizeof Target, "speedup %.2f, >= %.2f", Speedup, 0.75 * N);
      Figure(What, Time, "s", Target, Speedup >= 0.75 * N);
    }
  }

  if (!WithPeer) return;
  const std::string Peer = std::string(METEODAT_SOURCE_DIR) + "/../shared/bench/pandas_peer.py";
  const std::string Python = PythonWithPandas();
  if (!std::filesystem::exists(Peer)) {
    std::printf("  pandas peer: skipped, %s is missing\n", Peer.c_str());
  } else if (Python.empty()) {
    std::printf(
        "  pandas peer: skipped, no python3 with pandas (apt-get install python3-pandas)\n");
  } else {
    const std::string PeerOut = Folder.Path + "/pandas.csv";
    const double Pandas = Median(
        3, [&] { ::unlink(PeerOut.c_str()); },
        [&] {
          Run({Python, Peer, History, PeerOut});
        });
    Line("pandas peer (" + Python + ", median of 3)", Pandas, "s");
    Figure("  ... SaveRangeAsCsv faster by", Pandas / Export, "x", ">= 60 x",
           Pandas / Export >= 60);
    // Both on one processor: this thread, the one the script's process inherits, is pinned to
    // the first allowed processor and the export makes its blocks on it alone.
    cpu_set_t Allowed;
    CPU_ZERO(&Allowed);
    ::sched_getaffinity(0, sizeof Allowed, &Allowed);
    int First = 0;
    while (First < CPU_SETSIZE - 1 && !CPU_ISSET(First, &Allowed)) ++First;
    cpu_set_t Pinned;
    CPU_ZERO(&Pinned);
    CPU_SET(First, &Pinned);
    ::sched_setaffinity(0, sizeof Pinned, &Pinned);
    presentation::LimitBlockMakers(1);
    const double ExportOnOne = Median(
        Runs, RemoveCsv, [&] { presentation::SaveRangeAsCsv(Store, Csv, 1, Last, Formatter); });
    const double PandasOnOne = Median(
        3, [&] { ::unlink(PeerOut.c_str()); },
        [&] {
          Run({Python, Peer, History, PeerOut});
        });
    presentation::LimitBlockMakers(0);
    ::sched_setaffinity(0, sizeof Allowed, &Allowed);
    ::unlink(PeerOut.c_str());
    Line("SaveRangeAsCsv on processor " + std::to_string(First) + " alone", ExportOnOne, "s");
    Line("pandas peer on processor " + std::to_string(First) + " alone", PandasOnOne, "s");
    Figure("  ... SaveRangeAsCsv faster by", PandasOnOne / ExportOnOne, "x", ">= 40 x",
           PandasOnOne / ExportOnOne >= 40);
  }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: meteodat-bench-export [FOLDER]\n");
    return 2;
  }
  try {
    weather::ApplyFloatingPointSettings();
    const std::string Parent =
        argc == 2 ? argv[1] : std::filesystem::temp_directory_path().string();
    std::printf("meteodat-bench-export: processors %s, %u threads make blocks, files in %s\n",
                bench::AllowedProcessors().c_str(), presentation::BlockMakerCount(),
                Parent.c_str());
    bench::BenchmarkSize(1'000'000, Parent, true);
    bench::BenchmarkSize(10'000'000, Parent, false);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "meteodat-bench-export: %s\n", Error.what());
    return 1;
  }
  return 0;
}
