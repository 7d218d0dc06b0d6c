// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-bench-merge [FOLDER]: `meteodat-cli merge a.dat b.dat out.dat` as a process, on two
// 1,000,000-record history files that overlap by half (b.dat starts at a.dat's middle and
// shares those records byte for byte, but for a few that conflict). Prints the median time of
// the runs beside cp + sync of the merge's output, its peak resident memory and its peak address
// space (VmPeak, read as the process ends), and the numpy script bench/numpy_merge_peer.py on
// the same files when python3 has numpy, each beside its target (met/MISSED), and checks the
// merge's length; then the same for two 10,000,000-record files in time order, whose merge must
// stay in bounded memory; then the merge of 4,000 one-record files, where the check that no
// input is given twice must not cost a look at every pair. The files go to a fresh folder
// inside FOLDER (default: the system's temporary folder) and are removed at the end. Figures
// only: it exits 0 whether the targets are met or not.

#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "tools/HistoryGenerator.h"

namespace bench {
namespace {

constexpr std::uint32_t RecordCount = 1'000'000;  // in each input
constexpr std::uint32_t LargeCount = 10'000'000;  // in each input of the memory figure
constexpr std::uint32_t Conflicts = 5;
constexpr std::size_t RecordSize = 56;
constexpr int Runs = 5;
constexpr int ManyInputs = 4000;

// a.dat and b.dat: one history of 1.5 times Count records, the first Count in a.dat, the last
// Count in b.dat, and in b.dat a few shared records with other readings.
void WriteInputs(const std::string& First, const std::string& Second, std::uint32_t Count) {
  const std::uint32_t Shared = Count / 2;
  const std::vector<std::uint8_t> History = GenerateHistory(Count + Shared, 5);
  const auto Begin = History.begin();
  WriteBytes(First, std::vector<std::uint8_t>(Begin, Begin + std::ptrdiff_t{Count} * RecordSize));
  std::vector<std::uint8_t> Later(Begin + std::ptrdiff_t{Shared} * RecordSize, History.end());
  for (std::uint32_t Conflict = 0; Conflict < Conflicts; ++Conflict) {
    std::uint8_t* Record = Later.data() + (Conflict + 1) * (Shared / (Conflicts + 1)) * RecordSize;
    PutSingle(Record + 40, 99.5f);  // the outdoor temperature
  }
  WriteBytes(Second, Later);
}

// A field of /proc/PID/status in kB, as megabytes; -1 when it is not there.
double StatusMegabytes(pid_t Process, const std::string& Field) {
  std::ifstream Status("/proc/" + std::to_string(Process) + "/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    if (Line.rfind(Field + ":", 0) == 0) return std::stod(Line.substr(Field.size() + 1)) / 1024;
  }
  return -1;
}

// The peak resident memory and the peak address space of Arguments run as a process, its
// standard output silenced: the child is traced, so that its status can be read as it ends,
// before its memory goes. -1 for what could not be read (a system that forbids the tracing).
struct TPeaks {
  double Resident = -1;
  double AddressSpace = -1;
};

TPeaks RunForPeaks(std::vector<std::string> Arguments) {
  std::vector<char*> Argv;
  for (std::string& Word : Arguments) Argv.push_back(Word.data());
  Argv.push_back(nullptr);
  const pid_t Child = ::fork();
  if (Child < 0) throw std::runtime_error("fork failed");
  if (Child == 0) {
    const int Null = ::open("/dev/null", O_WRONLY);
    if (Null >= 0) ::dup2(Null, 1);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::execv(Argv[0], Argv.data());
    ::_exit(127);
  }
  TPeaks Peaks;
  bool Traced = false;
  for (;;) {
    int Status = 0;
    rusage Usage{};
    if (::wait4(Child, &Status, 0, &Usage) != Child) {
      if (errno == EINTR) continue;
      throw std::runtime_error("wait4 failed");
    }
    if (WIFEXITED(Status) || WIFSIGNALED(Status)) {
      if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
        throw std::runtime_error(Arguments.front() + " failed");
      }
      Peaks.Resident = static_cast<double>(Usage.ru_maxrss) / 1024.0;
      return Peaks;
    }
    int Signal = WSTOPSIG(Status);
    if (Signal == SIGTRAP) {
      if (!Traced) {
        // Stopped at the exec: from now on, stopped again as it exits.
        Traced = true;
        ::ptrace(PTRACE_SETOPTIONS, Child, nullptr, PTRACE_O_TRACEEXIT);
      } else if ((Status >> 16) == PTRACE_EVENT_EXIT) {
        Peaks.AddressSpace = StatusMegabytes(Child, "VmPeak");
      }
      Signal = 0;
    }
    ::ptrace(PTRACE_CONT, Child, nullptr, Signal);
  }
}

// The interpreter that has numpy: python3 on PATH, or the system's own. Empty when there is
// none.
std::string PythonWithNumpy() {
  for (const char* Python : {"python3", "/usr/bin/python3"}) {
    if (Spawn({Python, "-c", "import numpy"}, TSilenced::OutputAndErrors).ExitCode == 0) {
      return Python;
    }
  }
  return "";
}

// The merge of two Count-record files overlapping by half: its time beside cp + sync of its
// output (and the numpy peer's, WithPeers), its peaks beside the memory target.
void BenchmarkPair(const TScratchFolder& Folder, std::uint32_t Count, int Times, bool WithPeers) {
  const std::string First = Folder / "a.dat";
  const std::string Second = Folder / "b.dat";
  const std::string Out = Folder / "out.dat";
  const std::string Copy = Folder / "copy.dat";
  // Made by a child, so that this process stays small: a spawned program starts with the
  // memory high-water mark of the process that spawns it.
  ChildPeakMegabytes([&] { WriteInputs(First, Second, Count); });
  const double InputMegabytes = 2.0 * Count * RecordSize / (1 << 20);
  std::printf(
      "meteodat-cli merge of two %u-record files (%.1f MB together) overlapping by half, %u "
      "records in conflict; a process per run, median of %d\n",
      Count, InputMegabytes, Conflicts, Times);
  const TRun Merge = MedianRun(Times, {METEODAT_CLI, "merge", First, Second, Out});
  const std::uintmax_t Expected = std::uintmax_t{Count + Count / 2} * RecordSize;
  if (std::filesystem::file_size(Out) != Expected) {
    throw std::runtime_error("the merge does not hold " + std::to_string(Count + Count / 2) +
                             " records");
  }
  const TPeaks Peaks = RunForPeaks({METEODAT_CLI, "merge", First, Second, Out});
  const double CopyAndSync = MedianSeconds(
      Times, [&] { ::unlink(Copy.c_str()); },
      [&] {
        Run({"cp", Out, Copy}, TSilenced::OutputAndErrors);
        FlushToDisk(Copy);
      });
  ::unlink(Copy.c_str());
  Line("cp + sync of the merge's output", CopyAndSync, "s");
  Figure("merge a.dat b.dat out.dat", Merge.Seconds, "s", "<= 2 x cp+sync",
         Merge.Seconds <= 2 * CopyAndSync);
  Line("  ... over cp+sync", Merge.Seconds / CopyAndSync, "x");
  Figure("  ... peak resident memory", Merge.PeakMegabytes, "MB", "<= 64 MB",
         Merge.PeakMegabytes <= 64);
  if (Peaks.AddressSpace < 0) {
    std::printf("  ... peak address space: not read (the system forbids tracing)\n");
  } else {
    Figure("  ... peak address space (VmPeak)", Peaks.AddressSpace, "MB", "<= 146 MB",
           Peaks.AddressSpace <= 150000.0 / 1024);
  }
  if (!WithPeers) return;
  // Beside this source file, whose name the compiler was given in full.
  const std::string Peer =
      (std::filesystem::path(__FILE__).parent_path() / "numpy_merge_peer.py").string();
  const std::string Python = PythonWithNumpy();
  if (Python.empty()) {
    std::printf("  numpy peer: skipped, no python3 with numpy (apt-get install python3-numpy)\n");
    return;
  }
  const std::string PeerOut = Folder / "numpy.dat";
  const TRun Numpy = MedianRun(3, {Python, Peer, First, Second, PeerOut});
  Line("numpy peer (" + Python + ", median of 3)", Numpy.Seconds, "s");
  Line("  ... its peak resident memory", Numpy.PeakMegabytes, "MB");
  Line("  ... merge faster by", Numpy.Seconds / Merge.Seconds, "x");
  ::unlink(PeerOut.c_str());
}

void RunBenchmark(const std::string& Parent) {
  std::printf("meteodat-bench-merge on processors %s\n", AllowedProcessors().c_str());
  {
    const TScratchFolder Folder(Parent);
    BenchmarkPair(Folder, RecordCount, Runs, true);
  }
  {
    const TScratchFolder Folder(Parent);
    BenchmarkPair(Folder, LargeCount, 1, false);
  }
  const TScratchFolder Folder(Parent);
  const std::string Out = Folder / "out.dat";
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
