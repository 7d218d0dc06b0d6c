// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/reliability/ChildProcess.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>

namespace reliability {

// Lets tests do things that would spoil their own process, such as limiting memory or changing
// mounts, by running them in a forked child that reports back as text. An empty string means
// success throughout, and other text says what went wrong. Failed reads errno, so it must be
// called straight after the failing call, before another can overwrite it.
std::string Failed(const std::string& What) { return What + " failed: " + std::strerror(errno); }

std::string RunInChild(const std::function<std::string()>& Body) {
  int Pipe[2];
  if (::pipe(Pipe) != 0) return Failed("pipe");
  const pid_t Child = ::fork();
  if (Child < 0) return Failed("fork");
  if (Child == 0) {
    ::close(Pipe[0]);
    std::string Report;
    try {
      Report = Body();
    } catch (const std::exception& Error) {
      Report = std::string("exception in the child: ") + Error.what();
    } catch (...) {
      Report = "unknown exception in the child";
    }
    for (std::size_t Done = 0; Done < Report.size();) {
      const ssize_t Written = ::write(Pipe[1], Report.data() + Done, Report.size() - Done);
      if (Written <= 0) break;
      Done += static_cast<std::size_t>(Written);
    }
    ::_exit(0);
  }
  ::close(Pipe[1]);
  std::string Report;
  char Buffer[4096];
  // Reads to the end of the pipe before waiting for the child: a report larger than the pipe holds
  // would otherwise block the child in write and the parent in waitpid.
  for (;;) {
    const ssize_t Got = ::read(Pipe[0], Buffer, sizeof Buffer);
    if (Got < 0 && errno == EINTR) continue;
    if (Got <= 0) break;
    Report.append(Buffer, static_cast<std::size_t>(Got));
  }
  ::close(Pipe[0]);
  int Status = 0;
  while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    Report += "child ended abnormally, wait status " + std::to_string(Status) + "\n";
  }
  return Report;
}

std::string MountPrivateTmpfs(const std::string& Where, const std::string& Options) {
  if (::unshare(CLONE_NEWNS) != 0) {
    return "no mount namespace of its own: " + Failed("unshare(CLONE_NEWNS)");
  }
  // Without this, a mount made below could spread from a shared tree into the namespace the
  // process came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return "mounts cannot be kept private: " + Failed("mount(MS_REC | MS_PRIVATE)");
  }
  if (::mount("meteodat-test", Where.c_str(), "tmpfs", 0, Options.c_str()) != 0) {
    return "no tmpfs can be mounted: " + Failed("mount(tmpfs)");
  }
  return "";
}

std::string LimitAddressSpace(std::size_t Extra) {
  std::ifstream Statm("/proc/self/statm");
  std::size_t Pages = 0;
  if (!(Statm >> Pages)) return "cannot read /proc/self/statm";
  rlimit Limit{};
  if (::getrlimit(RLIMIT_AS, &Limit) != 0) return Failed("getrlimit(RLIMIT_AS)");
  // Extra is headroom above what is mapped now: 5000 pages of 4096 bytes plus 1048576 gives
  // 21528576. Only the soft limit changes.
  Limit.rlim_cur =
      static_cast<rlim_t>(Pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + Extra);
  if (::setrlimit(RLIMIT_AS, &Limit) != 0) return Failed("setrlimit(RLIMIT_AS)");
  return "";
}

void SleepUntil(std::chrono::steady_clock::time_point Time) {
  const auto Since = std::chrono::duration_cast<std::chrono::nanoseconds>(Time.time_since_epoch());
  const timespec Until{static_cast<time_t>(Since.count() / 1'000'000'000),
                       static_cast<long>(Since.count() % 1'000'000'000)};
  // The deadline is absolute, so restarting after a signal does not lengthen the sleep.
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &Until, nullptr) == EINTR) {
  }
}

std::vector<int> OpenDescriptors() {
  std::vector<int> Descriptors;
  // The listing includes the descriptor that reads the directory, so compare two results rather
  // than counting one.
  for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    Descriptors.push_back(std::stoi(Entry.path().filename().string()));
  }
  std::sort(Descriptors.begin(), Descriptors.end());
  return Descriptors;
}

}  // namespace reliability
