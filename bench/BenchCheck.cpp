// meteodat-bench-check [FOLDER]: the data check of 1,000,000 plausible records of which 1 % are
// bad in several ways. Times `meteodat-cli check FILE` and `meteodat-cli clean FILE OUT` as
// processes (medians of several runs) on all the processors allowed and pinned to the first of
// them, with their peak memory beside the store's size; and, in this process, the load and
// FindBadRecords on all workers and on one, with the peak memory of a load and check beside
// that of the load alone (each in a child of its own). Each figure is printed beside its target
// (met/MISSED). The files go to a fresh folder inside FOLDER (default: the system's temporary
// folder) and are removed at the end. Figures only: it exits 0 whether the targets are met or
// not.

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/HistoryGenerator.h"
#include "datacheck/DataCheck.h"
#include "history/RecordStore.h"
#include "presentation/ParallelRecords.h"
#include "presentation/RecordTexts.h"
#include "weather/FloatingPoint.h"

extern char** environ;

namespace bench {
namespace {

constexpr std::uint32_t RecordCount = 1'000'000;
constexpr int Runs = 7;
constexpr double StoreMegabytes = RecordCount * 56.0 / (1 << 20);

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

void Put32(std::uint8_t* Place, std::uint32_t Value) {
  for (int Index = 0; Index < 4; ++Index)
    Place[Index] = static_cast<std::uint8_t>(Value >> (8 * Index));
}

std::uint32_t Get32(const std::uint8_t* Place) {
  std::uint32_t Value = 0;
  for (int Index = 3; Index >= 0; --Index) Value = (Value << 8) | Place[Index];
  return Value;
}

void PutSingle(std::uint8_t* Place, float Value) {
  Put32(Place, std::bit_cast<std::uint32_t>(Value));
}

void PutDouble(std::uint8_t* Place, double Value) {
  const auto Bits = std::bit_cast<std::uint64_t>(Value);
  Put32(Place, static_cast<std::uint32_t>(Bits));
  Put32(Place + 4, static_cast<std::uint32_t>(Bits >> 32));
}

double GetDouble(const std::uint8_t* Place) {
  return std::bit_cast<double>(std::uint64_t{Get32(Place)} | std::uint64_t{Get32(Place + 4)} << 32);
}

// A plausible history with 1 % of its records bad: texts that fail, values out of range,
// spikes, falling rain, time stamps out of order or not a number.
std::vector<std::uint8_t> FaultyHistory() {
  std::vector<std::uint8_t> Bytes = GenerateHistory(RecordCount, 3);
  std::mt19937_64 Random(17);
  for (std::uint32_t Bad = 0; Bad < RecordCount / 100; ++Bad) {
    std::uint8_t* Record = Bytes.data() + (Random() % RecordCount) * 56;
    switch (Random() % 8) {
      case 0:
        Put32(Record + 16, 0x7fc0'0000);  // a wind speed that is not a number
        break;
      case 1:
        PutSingle(Record + 48, 0.0f);  // a dew point that fails
        break;
      case 2:
        PutDouble(Record, std::bit_cast<double>(0x7ff8'0000'0000'0000));
        break;
      case 3:
        PutSingle(Record + 40, 45.0f);  // a spike
        break;
      case 4:
        PutSingle(Record + 8, 700.0f);  // out of range
        break;
      case 5:
        Put32(Record + 20, 16);  // a sector that does not exist
        break;
      case 6:
        PutSingle(Record + 28, 0.5f * std::bit_cast<float>(Get32(Record + 28)) + 2);  // falls
        break;
      default:
        PutDouble(Record, GetDouble(Record) - 30);  // out of order
        break;
    }
  }
  return Bytes;
}

struct TRun {
  double Seconds = 0;
  double PeakMegabytes = 0;
};

// Runs Arguments with its standard output sent to /dev/null; its time and peak resident memory.
// Throws unless it exits with ExitCode.
TRun Measure(std::vector<std::string> Arguments, int ExitCode) {
  std::vector<char*> Argv;
  for (std::string& Argument : Arguments) Argv.push_back(Argument.data());
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto Start = std::chrono::steady_clock::now();
  pid_t Child = 0;
  const int Error = ::posix_spawn(&Child, Argv[0], &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Error != 0) throw std::runtime_error("cannot start " + Arguments[0]);
  int Status = 0;
  rusage Usage{};
  if (::wait4(Child, &Status, 0, &Usage) != Child || !WIFEXITED(Status) ||
      WEXITSTATUS(Status) != ExitCode) {
    throw std::runtime_error(Arguments[1] + " did not exit with " + std::to_string(ExitCode));
  }
  const std::chrono::duration<double> Took = std::chrono::steady_clock::now() - Start;
  return {Took.count(), static_cast<double>(Usage.ru_maxrss) / 1024.0};
}

// The run of median time of Runs runs, with the highest peak memory of them.
TRun Median(const std::vector<std::string>& Arguments, int ExitCode) {
  std::vector<TRun> Done;
  for (int Index = 0; Index < Runs; ++Index) Done.push_back(Measure(Arguments, ExitCode));
  std::sort(Done.begin(), Done.end(),
            [](const TRun& A, const TRun& B) { return A.Seconds < B.Seconds; });
  TRun Result = Done[Done.size() / 2];
  for (const TRun& Run : Done)
    Result.PeakMegabytes = std::max(Result.PeakMegabytes, Run.PeakMegabytes);
  return Result;
}

double MedianSeconds(const std::function<void()>& Timed) {
  std::vector<double> Times;
  for (int Index = 0; Index < Runs; ++Index) {
    const auto Start = std::chrono::steady_clock::now();
    Timed();
    Times.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
  }
  std::nth_element(Times.begin(), Times.begin() + Runs / 2, Times.end());
  return Times[Runs / 2];
}

// The peak resident memory of Work done in a child of its own, which starts as small as this
// process was at the fork.
double ChildPeakMegabytes(const std::function<void()>& Work) {
  const pid_t Child = ::fork();
  if (Child < 0) throw std::runtime_error("cannot fork");
  if (Child == 0) {
    try {
      Work();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int Status = 0;
  rusage Usage{};
  if (::wait4(Child, &Status, 0, &Usage) != Child || !WIFEXITED(Status) ||
      WEXITSTATUS(Status) != 0) {
    throw std::runtime_error("a child failed");
  }
  return static_cast<double>(Usage.ru_maxrss) / 1024.0;
}

void Figure(const std::string& What, double Value, const char* Unit, const std::string& Target,
            bool Met) {
  std::printf("  %-52s %9.3f %-3s %-30s %s\n", What.c_str(), Value, Unit, Target.c_str(),
              Met ? "met" : "MISSED");
}

void Line(const std::string& What, double Value, const char* Unit) {
  std::printf("  %-52s %9.3f %s\n", What.c_str(), Value, Unit);
}

// Runs Work with this thread, and so every process it starts, on the first allowed processor.
void OnOneProcessor(const std::function<void()>& Work) {
  cpu_set_t Allowed;
  CPU_ZERO(&Allowed);
  ::sched_getaffinity(0, sizeof Allowed, &Allowed);
  int First = 0;
  while (First < CPU_SETSIZE - 1 && !CPU_ISSET(First, &Allowed)) ++First;
  cpu_set_t Pinned;
  CPU_ZERO(&Pinned);
  CPU_SET(First, &Pinned);
  ::sched_setaffinity(0, sizeof Pinned, &Pinned);
  try {
    Work();
  } catch (...) {
    ::sched_setaffinity(0, sizeof Allowed, &Allowed);
    throw;
  }
  ::sched_setaffinity(0, sizeof Allowed, &Allowed);
}

int Main(const std::string& Parent) {
  const TScratchFolder Folder(Parent);
  const std::string File = Folder.Path + "/history.dat";
  const std::string Out = Folder.Path + "/clean.dat";
  // Made by a child, so that this process stays small: a spawned program starts with the
  // memory high-water mark of the process that spawns it.
  ChildPeakMegabytes([&] {
    const std::vector<std::uint8_t> Bytes = FaultyHistory();
    std::ofstream Stream(File, std::ios::binary | std::ios::trunc);
    Stream.write(reinterpret_cast<const char*>(Bytes.data()),
                 static_cast<std::streamsize>(Bytes.size()));
    if (!Stream) throw std::runtime_error("cannot write " + File);
  });
  const std::string Cli = METEODAT_CLI;
  const std::vector<std::string> Check{Cli, "check", File, "--locale", "default"};
  const std::vector<std::string> Clean{Cli, "clean", File, Out};

  std::printf(
      "meteodat-bench-check: %u records (%.1f MB as a store), 1 %% bad; %u threads make "
      "blocks; medians of %d runs\n",
      RecordCount, StoreMegabytes, presentation::BlockMakerCount(), Runs);
  std::printf("meteodat-cli, each run a process of its own, the load included:\n");
  const TRun CheckAll = Median(Check, 3);
  Figure("check FILE, all processors", CheckAll.Seconds, "s", "<= 0.3 s", CheckAll.Seconds <= 0.3);
  TRun CheckOne;
  TRun CleanOne;
  OnOneProcessor([&] {
    CheckOne = Median(Check, 3);
    CleanOne = Median(Clean, 0);
  });
  Figure("check FILE, one processor", CheckOne.Seconds, "s", "<= 1.5 s", CheckOne.Seconds <= 1.5);
  const double CheckPeak = std::max(CheckAll.PeakMegabytes, CheckOne.PeakMegabytes);
  Figure("  ... peak memory", CheckPeak, "MB", "below 64 MB", CheckPeak < 64);
  Figure("  ... peak memory less the store's " + std::to_string(static_cast<int>(StoreMegabytes)) +
             " MB",
         CheckPeak - StoreMegabytes, "MB", "<= 100 MB", CheckPeak - StoreMegabytes <= 100);
  const TRun CleanAll = Median(Clean, 0);
  Line("clean FILE OUT, all processors", CleanAll.Seconds, "s");
  Line("clean FILE OUT, one processor", CleanOne.Seconds, "s");
  const double CleanPeak = std::max(CleanAll.PeakMegabytes, CleanOne.PeakMegabytes);
  Figure("  ... peak memory", CleanPeak, "MB", "below 64 MB", CleanPeak < 64);

  // After the processes: the store makes this process large.
  std::printf("In this process:\n");
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings()};
  const double Now = datacheck::NowTimestamp();
  history::TRecordStore Store;
  const double Load = MedianSeconds([&] { Store.LoadFromFile(File); });
  std::size_t Found = 0;
  const auto FindAll = [&] {
    Found = datacheck::FindBadRecords(Store, 1, Store.RecordCount(), {}, Formatter, Now).size();
  };
  const double Find = MedianSeconds(FindAll);
  presentation::LimitBlockMakers(1);
  const double FindOnOne = MedianSeconds(FindAll);
  presentation::LimitBlockMakers(0);
  Line("LoadFromFile", Load, "s");
  Figure("FindBadRecords, all workers (" + std::to_string(Found) + " findings)", Find, "s",
         "load + it <= 0.3 s", Load + Find <= 0.3);
  Figure("FindBadRecords, one worker", FindOnOne, "s", "load + it <= 1.5 s",
         Load + FindOnOne <= 1.5);
  Store.Clear();
  const double LoadPeak = ChildPeakMegabytes([&] {
    history::TRecordStore Loaded;
    Loaded.LoadFromFile(File);
  });
  const double CheckedPeak = ChildPeakMegabytes([&] {
    history::TRecordStore Loaded;
    Loaded.LoadFromFile(File);
    (void)datacheck::FindBadRecords(Loaded, 1, Loaded.RecordCount(), {}, Formatter, Now);
  });
  Line("peak memory of a load alone", LoadPeak, "MB");
  Figure("peak memory of a load and FindBadRecords", CheckedPeak, "MB", "<= load + 100 MB",
         CheckedPeak <= LoadPeak + 100);
  return 0;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: meteodat-bench-check [FOLDER]\n");
    return 2;
  }
  try {
    weather::ApplyFloatingPointSettings();
    return bench::Main(argc == 2 ? argv[1] : std::filesystem::temp_directory_path().string());
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "meteodat-bench-check: %s\n", Error.what());
    return 1;
  }
}
