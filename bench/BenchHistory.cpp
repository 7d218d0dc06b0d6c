// meteodat-bench-history [FOLDER]: times the record store on a 1,000,000-record history file
// against the system's own tools (cat, cp) on the same file, and prints a verdict per target.
// The files go to a fresh folder inside FOLDER (default: the build folder, or the current one
// for a moved executable) and are removed at the end. It reports figures only: it exits 0
// whether the targets are met or not.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/HistoryGenerator.h"
#include "history/RecordStore.h"

extern char** environ;

namespace bench {
namespace {

constexpr std::int32_t RecordCount = 1'000'000;
constexpr int Runs = 7;

// A fresh folder holding the benchmark's files; removes them and itself on every way out.
class TScratchFolder {
 public:
  explicit TScratchFolder(const std::string& Parent) {
    std::string Template = Parent + "/meteodat-bench-XXXXXX";
    if (::mkdtemp(Template.data()) == nullptr)
      throw std::runtime_error("cannot create a folder in " + Parent);
    Path = Template;
  }
  ~TScratchFolder() {
    ::unlink(File().c_str());
    ::unlink(Out().c_str());
    ::rmdir(Path.c_str());
  }
  std::string File() const { return Path + "/history.dat"; }
  std::string Out() const { return Path + "/out.dat"; }
  std::string Path;
};

// Runs a program found on PATH, as a shell would, and waits for it; Quiet sends its output to
// /dev/null.
void Run(std::vector<std::string> Arguments, bool Quiet) {
  std::vector<char*> Argv;
  for (std::string& Argument : Arguments) Argv.push_back(Argument.data());
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  if (Quiet) posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t Child = 0;
  const int Error = ::posix_spawnp(&Child, Argv[0], &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  int Status = 0;
  if (Error != 0 || ::waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status) ||
      WEXITSTATUS(Status) != 0) {
    throw std::runtime_error(Arguments[0] + " failed");
  }
}

void FlushToDisk(const std::string& FileName) {
  const int Handle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0 || ::fsync(Handle) != 0) throw std::runtime_error("cannot flush " + FileName);
  ::close(Handle);
}

// The median, in milliseconds, of Runs timings of Timed, each after an untimed Prepare.
double MedianMs(const std::function<void()>& Prepare, const std::function<void()>& Timed) {
  std::vector<double> Times;
  for (int Index = 0; Index < Runs; ++Index) {
    Prepare();
    const auto Start = std::chrono::steady_clock::now();
    Timed();
    Times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start)
            .count());
  }
  std::nth_element(Times.begin(), Times.begin() + Runs / 2, Times.end());
  return Times[Runs / 2];
}

// The process's peak resident memory in kB (VmHWM), or -1 when it cannot be read.
long PeakKb() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    if (Line.rfind("VmHWM:", 0) == 0) return std::stol(Line.substr(6));
  }
  return -1;
}

// Sets the peak back to the present resident size; false when the system does not allow it.
bool ResetPeak() {
  std::ofstream ClearRefs("/proc/self/clear_refs");
  ClearRefs << "5";
  ClearRefs.close();
  return static_cast<bool>(ClearRefs);
}

void Verdict(const char* Target, bool Met) {
  std::printf("  %-40s %s\n", Target, Met ? "met" : "MISSED");
}

void RunBenchmark(const std::string& Parent) {
  const TScratchFolder Folder(Parent);
  const std::string File = Folder.File();
  const std::string Out = Folder.Out();
  WriteHistoryFile(File, RecordCount, 0);
  FlushToDisk(File);         // no write-back of the source during the timings
  Run({"cat", File}, true);  // warms the page cache
  std::printf("meteodat-bench-history: %d records (%.0f MB) in %s\n", RecordCount,
              RecordCount * 56 / 1e6, Folder.Path.c_str());

  const auto Nothing = [] {};
  const auto RemoveOut = [&] { ::unlink(Out.c_str()); };
  const double Cat = MedianMs(Nothing, [&] { Run({"cat", File}, true); });
  history::TRecordStore Store;
  const double Load = MedianMs([&] { Store.Clear(); }, [&] { Store.LoadFromFile(File); });
  const double Copy = MedianMs(RemoveOut, [&] {
    Run({"cp", File, Out}, false);
    FlushToDisk(Out);
  });
  const double Save = MedianMs(RemoveOut, [&] { Store.SaveRangeToFile(Out, 1, RecordCount); });
  const double Delete = MedianMs([&] { Store.LoadFromFile(File); }, [&] { Store.DeleteRecord(1); });
  Store.Clear();

  // Peak of one load into an empty store, above what the process held just before it.
  double PeakMb = -1;
  if (ResetPeak()) {
    const long Before = PeakKb();
    history::TRecordStore().LoadFromFile(File);
    const long After = PeakKb();
    if (Before >= 0 && After >= 0) PeakMb = (After - Before) * 1024 / 1e6;
  }

  std::printf("median of %d runs, ms:\n", Runs);
  std::printf("  %-40s %8.2f\n", "cat FILE > /dev/null", Cat);
  std::printf("  %-40s %8.2f\n", "LoadFromFile (empty store)", Load);
  std::printf("  %-40s %8.2f\n", "cp FILE OUT + fsync OUT", Copy);
  std::printf("  %-40s %8.2f\n", "SaveRangeToFile(OUT, 1, RecordCount)", Save);
  std::printf("  %-40s %8.2f\n", "DeleteRecord(1), 1,000,000 records", Delete);
  std::printf("ratios:\n");
  std::printf("  %-40s %8.2f\n", "load / cat", Load / Cat);
  std::printf("  %-40s %8.2f\n", "save / (cp + fsync)", Save / Copy);
  if (PeakMb >= 0) {
    std::printf("peak memory of a load above baseline: %.1f MB\n", PeakMb);
  } else {
    std::printf("peak memory of a load above baseline: not measurable here\n");
  }
  std::printf("verdict:\n");
  Verdict("load within 3x cat", Load <= 3 * Cat);
  Verdict("load peak under 70 MB above baseline", PeakMb >= 0 && PeakMb < 70);
  Verdict("save within 3x (cp + fsync)", Save <= 3 * Copy);
  Verdict("DeleteRecord(1) under 30 ms", Delete < 30);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: meteodat-bench-history [FOLDER]\n");
    return 2;
  }
  try {
    const bool HaveBuildFolder = ::access(METEODAT_BUILD_DIR, W_OK) == 0;
    bench::RunBenchmark(argc == 2 ? argv[1] : HaveBuildFolder ? METEODAT_BUILD_DIR : ".");
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "meteodat-bench-history: %s\n", Error.what());
    return 1;
  }
  return 0;
}
