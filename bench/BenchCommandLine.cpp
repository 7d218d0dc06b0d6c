// meteodat-bench-cli [FOLDER]: runs meteodat-cli's commands on a 10,000,000-record history file
// (560 MB) as a user would, each as a process of its own, and prints each one's time and peak
// memory beside `cp` plus `sync` of the same file, with a verdict per target (peak memory
// below 64 MB; dat within 1.1 times cp + sync). The files go to a fresh folder inside FOLDER
// (default: the build folder) and are removed at the end. It reports figures only: it exits 0
// whether the targets are met or not.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/HistoryGenerator.h"

extern char** environ;

namespace bench {
namespace {

constexpr std::uint32_t RecordCount = 10'000'000;
constexpr int Runs = 3;

struct TRun {
  double Seconds = 0;
  double PeakMegabytes = 0;
};

// Runs Arguments (a program found on PATH, or a path) with its standard output sent to
// /dev/null, and measures its time and its peak resident memory.
TRun Measure(std::vector<std::string> Arguments) {
  std::vector<char*> Argv;
  for (std::string& Argument : Arguments) Argv.push_back(Argument.data());
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto Start = std::chrono::steady_clock::now();
  pid_t Child = 0;
  const int Error = posix_spawnp(&Child, Argv[0], &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Error != 0) throw std::runtime_error("cannot start " + Arguments[0]);
  int Status = 0;
  rusage Usage{};
  if (::wait4(Child, &Status, 0, &Usage) != Child || !WIFEXITED(Status) ||
      WEXITSTATUS(Status) != 0) {
    throw std::runtime_error(Arguments[0] + " " + Arguments[1] + " failed");
  }
  const std::chrono::duration<double> Took = std::chrono::steady_clock::now() - Start;
  return {Took.count(), static_cast<double>(Usage.ru_maxrss) / 1024.0};
}

// The run of median time of Runs runs, and the highest peak memory of them.
TRun Median(const std::vector<std::string>& Arguments) {
  std::vector<TRun> Done;
  for (int Index = 0; Index < Runs; ++Index) Done.push_back(Measure(Arguments));
  std::sort(Done.begin(), Done.end(),
            [](const TRun& A, const TRun& B) { return A.Seconds < B.Seconds; });
  TRun Result = Done[Done.size() / 2];
  for (const TRun& Run : Done)
    Result.PeakMegabytes = std::max(Result.PeakMegabytes, Run.PeakMegabytes);
  return Result;
}

int Main(int argc, char** argv) {
  const std::string Parent = argc > 1 ? argv[1] : METEODAT_BUILD_DIR;
  std::string Template = Parent + "/meteodat-bench-XXXXXX";
  if (::mkdtemp(Template.data()) == nullptr) throw std::runtime_error("cannot create a folder");
  const std::string Folder = Template;
  const std::string File = Folder + "/history.dat";
  const std::string Copy = Folder + "/copy.dat";
  const std::string Out = Folder + "/out";
  // Made by a child, so that this process stays small: a spawned program starts with the
  // memory high-water mark of the process that spawns it.
  const pid_t Maker = ::fork();
  if (Maker < 0) throw std::runtime_error("cannot fork");
  if (Maker == 0) {
    try {
      WriteHistoryFile(File, RecordCount, 0, 1);
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int MakerStatus = 0;
  if (::waitpid(Maker, &MakerStatus, 0) != Maker || !WIFEXITED(MakerStatus) ||
      WEXITSTATUS(MakerStatus) != 0) {
    throw std::runtime_error("cannot write " + File);
  }
  const std::string Cli = METEODAT_CLI;

  std::printf("meteodat-cli on %u records (%.0f MB), medians of %d runs\n", RecordCount,
              RecordCount * 56.0 / 1e6, Runs);
  const TRun CopyRun = Median({"sh", "-c", "cp \"$0\" \"$1\" && sync \"$1\"", File, Copy});
  std::printf("  %-28s %7.3f s %8.1f MB\n", "cp + sync", CopyRun.Seconds, CopyRun.PeakMegabytes);
  const struct {
    const char* Label;
    std::vector<std::string> Arguments;
  } Commands[] = {
      {"info FILE", {Cli, "info", File, "--locale", "default"}},
      {"dat FILE OUT", {Cli, "dat", File, Out + ".dat"}},
      {"dat FILE -", {Cli, "dat", File, "-"}},
      {"csv FILE OUT", {Cli, "csv", File, Out + ".csv", "--locale", "default"}},
      {"csv FILE -", {Cli, "csv", File, "-", "--locale", "default"}},
  };
  for (const auto& Command : Commands) {
    const TRun Run = Median(Command.Arguments);
    std::printf("  %-28s %7.3f s %8.1f MB  peak below 64 MB: %s", Command.Label, Run.Seconds,
                Run.PeakMegabytes, Run.PeakMegabytes < 64 ? "met" : "MISSED");
    if (std::string(Command.Label) == "dat FILE OUT") {
      std::printf("; %.2fx cp + sync, within 1.1x: %s", Run.Seconds / CopyRun.Seconds,
                  Run.Seconds <= 1.1 * CopyRun.Seconds ? "met" : "MISSED");
    }
    std::printf("\n");
  }
  for (const std::string& Name : {File, Copy, Out + ".dat", Out + ".csv"}) ::unlink(Name.c_str());
  ::rmdir(Folder.c_str());
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  try {
    return bench::Main(argc, argv);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "meteodat-bench-cli: %s\n", Error.what());
    return 1;
  }
}
