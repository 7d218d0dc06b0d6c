// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the benchmarks share: a scratch folder, child processes with their time and peak memory,
// medians of timings, the processors allowed, and the lines of figures they print. POSIX only,
// as the benchmarks are.

#include <functional>
#include <string>
#include <vector>

namespace bench {

// A fresh folder inside Parent for a benchmark's files; removes them and itself on every way
// out. Throws std::runtime_error when it cannot be made.
class TScratchFolder {
 public:
  explicit TScratchFolder(const std::string& Parent);
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

 private:
  std::string FPath;
};

// Which of a child's standard streams go to /dev/null instead of this process's own.
enum class TSilenced { Nothing, Output, OutputAndErrors };

// How a child process ended: its exit code (-1 when it did not start or did not exit by
// itself), the time from its start to its end, its peak resident memory, and the peak of its
// address space (VmPeak, what ulimit -v limits; -1 where it could not be read).
struct TRun {
  int ExitCode = -1;
  double Seconds = 0;
  double PeakMegabytes = 0;
  double AddressSpaceMegabytes = -1;
};

// Starts Arguments, a program found on PATH or named by a path, and waits for it. Does not
// throw for a program that fails or cannot be started: its exit code says so.
TRun Spawn(std::vector<std::string> Arguments, TSilenced Silenced);

// Spawn, for a program that must exit with ExitCode: throws std::runtime_error when it does
// not.
TRun Run(const std::vector<std::string>& Arguments, TSilenced Silenced = TSilenced::Nothing,
         int ExitCode = 0);

// Of Runs runs of Run(Arguments, TSilenced::Output, ExitCode): the run of median time, with the
// highest peak memory and address space of them all.
TRun MedianRun(int Runs, const std::vector<std::string>& Arguments, int ExitCode = 0);

// The time of one call of Timed, in seconds.
double Seconds(const std::function<void()>& Timed);

// The middle value, or the upper of the two middle ones; Values is not empty.
double Median(std::vector<double> Values);

// The median, in seconds, of Runs timings of Timed, each after an untimed Prepare if given.
double MedianSeconds(int Runs, const std::function<void()>& Timed);
double MedianSeconds(int Runs, const std::function<void()>& Prepare,
                     const std::function<void()>& Timed);

// The peak resident memory of Work done in a child of its own, which starts as small as this
// process is at the fork. Throws std::runtime_error when Work throws or the child fails.
double ChildPeakMegabytes(const std::function<void()>& Work);

// This process's peak resident memory so far (VmHWM), or -1 when it cannot be read.
double PeakMegabytes();

// Writes FileName's data through to the disk; throws std::runtime_error when it cannot.
void FlushToDisk(const std::string& FileName);

// The processors this process may run on, as taskset writes them: "2-14", or "?".
std::string AllowedProcessors();

// The lowest of the processors this process may run on.
int FirstAllowedProcessor();

// Runs Work with this thread, and so every process it starts, on FirstAllowedProcessor() alone.
void OnOneProcessor(const std::function<void()>& Work);

// The whole of a benchmark's main but its work: Work, with any exception's message printed
// after the name of Program; 0 when it ends, 1 when it throws.
int Guarded(const char* Program, const std::function<void()>& Work);

// Guarded, for a benchmark whose files go to a fresh folder inside the one its only argument
// names, or DefaultParent() without one. More arguments print the usage and give 2.
int GuardedInFolder(int argc, char** argv, const char* Program,
                    const std::function<std::string()>& DefaultParent,
                    const std::function<void(const std::string& Parent)>& Work);

// The system's temporary folder.
std::string TemporaryFolder();

// The word of a verdict: "met" or "MISSED".
const char* Verdict(bool Met);

// A line of a figure beside its target and the verdict: "  <What> <Value> <Unit>  <Target>
// met".
void Figure(const std::string& What, double Value, const char* Unit, const std::string& Target,
            bool Met);

// A line of a figure without a target, in the columns of Figure.
void Line(const std::string& What, double Value, const char* Unit);

}  // namespace bench
