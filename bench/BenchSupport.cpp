// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/BenchSupport.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

// Runs and measures work for the benchmarks, in child programs, in forked copies or in this
// process, and prints the figures in aligned columns. Spawn starts a program and follows it to its
// end, Run turns an unexpected exit code into an exception, and MedianRun repeats Run and merges
// the results. Timings use the steady clock, so a change of the system time does not disturb them.
// Memory figures start as kilobyte counts from the kernel, by wait4 or /proc, and are divided by
// 1024.
extern char** environ;

namespace bench {

TScratchFolder::TScratchFolder(const std::string& Parent) {
  // mkdtemp replaces the six X in place, so the string must be writable and holds the real name
  // afterwards.
  std::string Template = Parent + "/meteodat-bench-XXXXXX";
  if (::mkdtemp(Template.data()) == nullptr) {
    throw std::runtime_error("cannot create a folder in " + Parent);
  }
  FPath = Template;
}

TScratchFolder::~TScratchFolder() {
  // With an error code remove_all reports a failure instead of throwing, which would end the
  // program if it left a destructor.
  std::error_code Ignored;
  std::filesystem::remove_all(FPath, Ignored);
}

namespace {

// The peak of a process's address space from its status (VmPeak), or -1.
double AddressSpacePeakOf(pid_t Process) {
  std::ifstream Status("/proc/" + std::to_string(Process) + "/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    // For "VmPeak: 204800 kB" stod skips the blanks and stops at the unit: 204800 / 1024 gives
    // 200.
    if (Line.rfind("VmPeak:", 0) == 0) return std::stod(Line.substr(7)) / 1024.0;
  }
  return -1;
}

}  // namespace

TRun Spawn(std::vector<std::string> Arguments, TSilenced Silenced) {
  std::vector<char*> Argv;
  // The pointers lead into the strings of Arguments, this function's own copy, which must stay
  // unchanged until the child is started.
  for (std::string& Argument : Arguments) Argv.push_back(Argument.data());
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  if (Silenced != TSilenced::Nothing) {
    posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  if (Silenced == TSilenced::OutputAndErrors) {
    posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  }
  TRun Result;
  const auto Start = std::chrono::steady_clock::now();
  pid_t Child = 0;
  const int Error = ::posix_spawnp(&Child, Argv[0], &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Error != 0) return Result;
    // Traced only to be stopped as it exits, while its memory is still there to be read: no
    // other stop costs it anything but the signals it gets, which go on to it.
#ifdef __linux__
  ::ptrace(PTRACE_SEIZE, Child, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
#endif
  int Status = 0;
  rusage Usage{};
  for (;;) {
    // wait4 returns for each stop of a traced child as well as for its end, so the loop resumes it
    // until a status says that it has ended.
    if (::wait4(Child, &Status, 0, &Usage) != Child) return Result;
    if (!WIFSTOPPED(Status)) break;
#ifdef __linux__
    // By default the signal that stopped the child is handed back when it resumes; with 0 the
    // child would never receive it.
    int Signal = WSTOPSIG(Status);
    // The exit event sits above SIGTRAP in the status. That SIGTRAP belongs to the tracing, so it
    // is not passed on.
    if (Status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      Result.AddressSpaceMegabytes = AddressSpacePeakOf(Child);
      Signal = 0;
    } else if (Status >> 16 == PTRACE_EVENT_STOP) {
      Signal = 0;
    }
    ::ptrace(PTRACE_CONT, Child, nullptr, Signal);
#endif
  }
  Result.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  Result.PeakMegabytes = static_cast<double>(Usage.ru_maxrss) / 1024.0;
  // A child killed by a signal has no exit code and keeps the -1 of TRun.
  if (WIFEXITED(Status)) Result.ExitCode = WEXITSTATUS(Status);
  return Result;
}

TRun Run(const std::vector<std::string>& Arguments, TSilenced Silenced, int ExitCode) {
  const TRun Result = Spawn(Arguments, Silenced);
  if (Result.ExitCode != ExitCode) {
    const std::string Command =
        Arguments.size() > 1 ? Arguments[0] + " " + Arguments[1] : Arguments[0];
    throw std::runtime_error(Command + " did not exit with " + std::to_string(ExitCode));
  }
  return Result;
}

TRun MedianRun(int Runs, const std::vector<std::string>& Arguments, int ExitCode) {
  std::vector<TRun> Done;
  for (int Index = 0; Index < Runs; ++Index) {
    Done.push_back(Run(Arguments, TSilenced::Output, ExitCode));
  }
  std::sort(Done.begin(), Done.end(),
            [](const TRun& A, const TRun& B) { return A.Seconds < B.Seconds; });
  // Of 5 sorted runs this takes index 2, the third; of 4 also index 2, the slower of the middle
  // two. Runs must be at least 1.
  TRun Result = Done[Done.size() / 2];
  for (const TRun& Each : Done) {
    // The peaks may come from other runs than the time. An unread address space of -1 loses to any
    // figure that was read.
    Result.PeakMegabytes = std::max(Result.PeakMegabytes, Each.PeakMegabytes);
    Result.AddressSpaceMegabytes =
        std::max(Result.AddressSpaceMegabytes, Each.AddressSpaceMegabytes);
  }
  return Result;
}

double Seconds(const std::function<void()>& Timed) {
  const auto Start = std::chrono::steady_clock::now();
  Timed();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

double Median(std::vector<double> Values) {
  const auto Middle = Values.begin() + static_cast<std::ptrdiff_t>(Values.size() / 2);
  // Puts the value that sorting would place at Middle there without sorting the rest: 4, 1, 3, 2
  // gives index 2, which is 3.
  std::nth_element(Values.begin(), Middle, Values.end());
  return *Middle;
}

double MedianSeconds(int Runs, const std::function<void()>& Timed) {
  // The empty braces make a Prepare that tests false, so the other overload skips it.
  return MedianSeconds(Runs, {}, Timed);
}

double MedianSeconds(int Runs, const std::function<void()>& Prepare,
                     const std::function<void()>& Timed) {
  std::vector<double> Times;
  for (int Index = 0; Index < Runs; ++Index) {
    if (Prepare) Prepare();
    Times.push_back(Seconds(Timed));
  }
  return Median(std::move(Times));
}

double ChildPeakMegabytes(const std::function<void()>& Work) {
  const pid_t Child = ::fork();
  if (Child < 0) throw std::runtime_error("cannot fork");
  if (Child == 0) {
    // The child must end here: an exception that got out would let it carry on as a second copy of
    // the caller. _exit also skips the exit handlers and leaves output buffered before the fork to
    // the parent, which would otherwise print twice.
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

double PeakMegabytes() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    // This high-water mark does not fall when memory is freed, so a later reading includes the
    // peaks of earlier work.
    if (Line.rfind("VmHWM:", 0) == 0) return std::stod(Line.substr(6)) / 1024.0;
  }
  return -1;
}

void FlushToDisk(const std::string& FileName) {
  // fsync acts on the file, not on what this handle wrote, so opening for reading is enough.
  const int Handle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0 || ::fsync(Handle) != 0) throw std::runtime_error("cannot flush " + FileName);
  ::close(Handle);
}

namespace {

bool AllowedSet(cpu_set_t& Allowed) {
  CPU_ZERO(&Allowed);
  return ::sched_getaffinity(0, sizeof Allowed, &Allowed) == 0;
}

}  // namespace

std::string AllowedProcessors() {
  cpu_set_t Allowed;
  if (!AllowedSet(Allowed)) return "?";
  std::string List;
  for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu) {
    // Only the first processor of an unbroken row starts an entry. With 0, 2, 3 and 4 allowed, 3
    // and 4 are passed over here because their lower neighbour is set, and the list becomes
    // "0,2-4".
    if (!CPU_ISSET(Cpu, &Allowed) || (Cpu > 0 && CPU_ISSET(Cpu - 1, &Allowed))) continue;
    int Last = Cpu;
    while (Last + 1 < CPU_SETSIZE && CPU_ISSET(Last + 1, &Allowed)) ++Last;
    if (!List.empty()) List += ',';
    List += std::to_string(Cpu);
    if (Last > Cpu) List += '-' + std::to_string(Last);
  }
  return List;
}

int FirstAllowedProcessor() {
  cpu_set_t Allowed;
  AllowedSet(Allowed);
  // The search stops at the last valid index, so First can always be used with CPU_SET.
  int First = 0;
  while (First < CPU_SETSIZE - 1 && !CPU_ISSET(First, &Allowed)) ++First;
  return First;
}

void OnOneProcessor(const std::function<void()>& Work) {
  cpu_set_t Allowed;
  // Kept from before the pinning, to be put back whether Work returns or throws.
  AllowedSet(Allowed);
  cpu_set_t Pinned;
  CPU_ZERO(&Pinned);
  CPU_SET(FirstAllowedProcessor(), &Pinned);
  ::sched_setaffinity(0, sizeof Pinned, &Pinned);
  try {
    Work();
  } catch (...) {
    ::sched_setaffinity(0, sizeof Allowed, &Allowed);
    throw;
  }
  ::sched_setaffinity(0, sizeof Allowed, &Allowed);
}

int Guarded(const char* Program, const std::function<void()>& Work) {
  try {
    Work();
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "%s: %s\n", Program, Error.what());
    return 1;
  }
  return 0;
}

int GuardedInFolder(int argc, char** argv, const char* Program,
                    const std::function<std::string()>& DefaultParent,
                    const std::function<void(const std::string& Parent)>& Work) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: %s [FOLDER]\n", Program);
    return 2;
  }
  // DefaultParent is called inside Guarded and only without an argument, so its exceptions are
  // reported like those of Work.
  return Guarded(Program, [&] { Work(argc == 2 ? argv[1] : DefaultParent()); });
}

std::string TemporaryFolder() { return std::filesystem::temp_directory_path().string(); }

const char* Verdict(bool Met) { return Met ? "met" : "MISSED"; }

void Figure(const std::string& What, double Value, const char* Unit, const std::string& Target,
            bool Met) {
  // The widths pad but do not cut: a longer text pushes the columns after it to the right.
  std::printf("  %-46s %9.3f %-2s  %-34s %s\n", What.c_str(), Value, Unit, Target.c_str(),
              Verdict(Met));
}

void Line(const std::string& What, double Value, const char* Unit) {
  std::printf("  %-46s %9.3f %s\n", What.c_str(), Value, Unit);
}

}  // namespace bench
