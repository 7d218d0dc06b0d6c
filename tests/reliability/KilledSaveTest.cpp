// SPDX-License-Identifier: GPL-3.0-or-later
// A save killed at a random moment. A child process saves 1,000,000 records over an existing
// history file and is killed with SIGKILL at a random moment after its start: anywhere from the
// start to a quarter past the time a whole save takes (measured first, and again whenever a save
// finishes before its kill), or, every other round, within the last quarter of that time, where
// the flush and the rename lie. The rounds go on until 60 saves have been killed. Afterwards the
// target holds exactly its old bytes or exactly the new ones (the old ones when the saver was
// killed before its rename, the new ones when it finished), and the folder holds nothing else but
// the temporary files that the guide names as the leftovers of a save killed in the middle
// (.meteodat-XXXXXXXX.tmp), which are removed before the next round. The rounds run on a tmpfs
// of their own where the machine allows a mount namespace, otherwise in the temporary folder.
// The figures, with the stages at which the saves were killed, go to the test log.

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <new>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/HistoryGenerator.h"
#include "history/FileAccess.h"
#include "history/RecordStore.h"
#include "tests/reliability/ChildProcess.h"
#include "tests/support/TestFiles.h"

namespace {

using history::TRecordStore;
using history::os::TFileCall;
using history::os::TInjectedFault;
using testsupport::TBytes;
using testsupport::TTempFolder;

constexpr std::uint32_t RecordCount = 1'000'000;
constexpr int WantedKills = 60;
constexpr int MostRounds = 1000;  // a bound for a save that is always done before its kill

// Where a saver had got to: the last call of the file layer it began, or one of these.
enum TStage : int {
  StageStarting = 100,  // no call made yet
  StageDone = 101,      // SaveRangeToFile returned
};

std::string StageName(int Stage) {
  switch (Stage) {
    case StageStarting:
      return "before the first call";
    case StageDone:
      return "after the save";
    case static_cast<int>(TFileCall::Stat):
      return "looking at the target";
    case static_cast<int>(TFileCall::Open):
      return "opening";
    case static_cast<int>(TFileCall::Write):
      return "writing";
    case static_cast<int>(TFileCall::Permissions):
      return "setting permissions";
    case static_cast<int>(TFileCall::Flush):
      return "flushing";
    case static_cast<int>(TFileCall::Close):
      return "closing";
    case static_cast<int>(TFileCall::Rename):
      return "renaming";
    default:
      return "stage " + std::to_string(Stage);
  }
}

TRecordStore StoreOf(const std::string& FileName, const TBytes& Bytes) {
  testsupport::WriteBytes(FileName, Bytes);
  TRecordStore Store;
  Store.LoadFromFile(FileName);
  return Store;
}

// A file mapped into memory for reading, as the tmpfs holds it: no copy.
struct TMappedFile {
  explicit TMappedFile(const std::string& FileName) {
    const int Handle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat Info {};
    if (Handle >= 0 && ::fstat(Handle, &Info) == 0 && Info.st_size > 0) {
      Size = static_cast<std::size_t>(Info.st_size);
      Bytes = ::mmap(nullptr, Size, PROT_READ, MAP_SHARED, Handle, 0);
    }
    if (Handle >= 0) ::close(Handle);
  }
  ~TMappedFile() {
    if (Bytes != MAP_FAILED) ::munmap(Bytes, Size);
  }
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;

  bool Holds(const TRecordStore& Store) const {
    return Bytes != MAP_FAILED && Size == Store.Records().size() * history::THistoryRecord::Size &&
           std::memcmp(Bytes, Store.Records().data(), Size) == 0;
  }

  std::size_t Size = 0;
  void* Bytes = MAP_FAILED;
};

// Whether Name is that of a save's temporary file: ".meteodat-" with eight lower-case letters or
// digits and ".tmp".
bool IsTemporaryName(const std::string& Name) {
  constexpr std::string_view Prefix = ".meteodat-", Suffix = ".tmp";
  if (Name.size() != Prefix.size() + 8 + Suffix.size() || !Name.starts_with(Prefix) ||
      !Name.ends_with(Suffix)) {
    return false;
  }
  return std::all_of(Name.begin() + Prefix.size(), Name.end() - Suffix.size(), [](char Character) {
    return (Character >= 'a' && Character <= 'z') || (Character >= '0' && Character <= '9');
  });
}

// Runs the rounds in Path and reports "figures: ..." and one "violation: ..." line per broken rule.
std::string KillSaves(const std::string& Path, const std::string& Where) {
  const std::string Target = Path + "/history.dat";
  const TRecordStore Stores[2] = {
      StoreOf(Path + "/a.dat", bench::GenerateHistory(RecordCount, 11)),
      StoreOf(Path + "/b.dat", bench::GenerateHistory(RecordCount, 12))};
  std::filesystem::remove(Path + "/b.dat");
  std::filesystem::rename(Path + "/a.dat", Target);
  int Holding = 0;  // which store's records the target holds

  // What a saver tells through memory it shares with this process: the stage it has reached,
  // and when it was done.
  struct TProgress {
    std::atomic<int> Stage;
    std::atomic<std::int64_t> DoneAt;  // steady clock, nanoseconds
  };
  void* Shared =
      ::mmap(nullptr, sizeof(TProgress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (Shared == MAP_FAILED) return "violation: " + reliability::Failed("mmap") + "\n";
  auto* Progress = new (Shared) TProgress{};
  std::atomic<int>* const Stage = &Progress->Stage;

  // Starts a child saving the other store's records over the target.
  const auto StartSaver = [&]() -> pid_t {
    Stage->store(StageStarting);
    const pid_t Saver = ::fork();
    if (Saver == 0) {
      history::os::SetFaultHook([Stage](TFileCall Call) -> std::optional<TInjectedFault> {
        Stage->store(static_cast<int>(Call));
        return std::nullopt;
      });
      int Code = 0;
      try {
        Stores[1 - Holding].SaveRangeToFile(Target, 1, static_cast<std::int32_t>(RecordCount));
        Progress->DoneAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
        Stage->store(StageDone);
      } catch (...) {
        Code = 1;
      }
      ::_exit(Code);
    }
    return Saver;
  };
  const auto Wait = [](pid_t Child) {
    int Status = 0;
    while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
    }
    return Status;
  };

  std::string Violations;
  // Checks the folder after a round, removes the leftovers and notes what the target holds.
  const auto Inspect = [&](const std::string& Round, bool Finished, int ReachedStage,
                           int& LeftoversFound) {
    for (const auto& Entry : std::filesystem::directory_iterator(Path)) {
      const std::string Name = Entry.path().filename().string();
      if (Name == "history.dat") continue;
      if (IsTemporaryName(Name)) {
        ++LeftoversFound;
        std::filesystem::remove(Entry.path());
      } else {
        Violations += "violation: " + Round + ": stray file " + Name + "\n";
      }
    }
    const TMappedFile File(Target);
    const bool Old = File.Holds(Stores[Holding]);
    const bool New = File.Holds(Stores[1 - Holding]);
    if (!Old && !New) {
      Violations += "violation: " + Round + ": the target is neither the old nor the new file (" +
                    std::to_string(File.Size) + " bytes)\n";
    }
    if (Finished && !New)
      Violations += "violation: " + Round + ": a finished save left the old file\n";
    const bool BeforeRename =
        ReachedStage != static_cast<int>(TFileCall::Rename) && ReachedStage != StageDone;
    if (!Finished && BeforeRename && !Old) {
      Violations += "violation: " + Round + ": killed " + StageName(ReachedStage) +
                    ", yet the target is the new file\n";
    }
    if (New) Holding = 1 - Holding;
  };

  // A save's time, from the start of the child to the return of its save: measured three times
  // first and again whenever a save finishes before its kill; the kills follow the median.
  std::vector<std::int64_t> SaveTimes;
  const auto SaveTime = [&] {
    std::vector<std::int64_t> Sorted = SaveTimes;
    std::nth_element(Sorted.begin(), Sorted.begin() + Sorted.size() / 2, Sorted.end());
    return Sorted[Sorted.size() / 2];
  };
  const auto Measure = [&](std::chrono::steady_clock::time_point Start) {
    SaveTimes.push_back(Progress->DoneAt.load() - Start.time_since_epoch().count());
  };
  for (int Measured = 1; Measured <= 3; ++Measured) {
    const auto Start = std::chrono::steady_clock::now();
    const int Status = Wait(StartSaver());
    const bool Done = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    if (!Done) Violations += "violation: a measured save failed\n";
    Measure(Start);
    int Ignored = 0;
    Inspect("measured save " + std::to_string(Measured), Done, Stage->load(), Ignored);
  }

  // Every other kill comes within the last quarter of the save's time, where the flush, the
  // rename and the exit lie; the others anywhere from the start to a quarter past the end.
  std::mt19937_64 Random{std::random_device{}()};
  int Rounds = 0, Killed = 0, Finished = 0, Leftovers = 0;
  std::map<std::string, int> KilledAt;
  while (Killed < WantedKills && Rounds < MostRounds) {
    const std::string Round = "round " + std::to_string(++Rounds);
    const std::int64_t Time = SaveTime();
    std::uniform_int_distribution<std::int64_t> Delays(Rounds % 2 == 0 ? Time * 3 / 4 : 0,
                                                       Time * 5 / 4);
    const auto Start = std::chrono::steady_clock::now();
    const pid_t Saver = StartSaver();
    reliability::SleepUntil(Start + std::chrono::nanoseconds(Delays(Random)));
    ::kill(Saver, SIGKILL);
    const int Status = Wait(Saver);
    const int Reached = Stage->load();
    const bool Done = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    if (Done) {
      ++Finished;
      Measure(Start);
    } else if (WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL) {
      ++Killed;
      ++KilledAt[StageName(Reached)];
    } else {
      Violations +=
          "violation: " + Round + ": the save failed, wait status " + std::to_string(Status) + "\n";
    }
    Inspect(Round, Done, Reached, Leftovers);
  }
  if (Killed < WantedKills) {
    Violations += "violation: only " + std::to_string(Killed) + " saves were killed in " +
                  std::to_string(Rounds) + " rounds\n";
  }
  ::munmap(Shared, sizeof(TProgress));

  std::ostringstream Figures;
  Figures << "figures: " << Where << ", a save of " << RecordCount << " records takes "
          << SaveTime() / 1'000'000 << " ms; " << Rounds << " rounds: " << Killed
          << " saves killed, " << Finished << " finished before the kill, " << Leftovers
          << " temporary files left and removed;"
          << " killed while";
  for (const auto& [Name, Count] : KilledAt) Figures << " " << Name << " " << Count << ",";
  Figures << " rules broken " << std::count(Violations.begin(), Violations.end(), '\n') << "\n";
  return Figures.str() + Violations;
}

TEST(KilledSaveTest, LeavesTheOldOrTheNewFileAndOnlyItsTemporaryFile) {
  const TTempFolder Folder;
  const std::string Report = reliability::RunInChild([&]() -> std::string {
    const std::string Path = Folder / "rounds";
    std::filesystem::create_directory(Path);
    // Huge pages where the kernel has them make the rounds several times faster.
    std::string Problem = reliability::MountPrivateTmpfs(Path, "size=512m,mode=0700,huge=always");
    if (Problem.starts_with("no tmpfs can be mounted")) {
      Problem = reliability::MountPrivateTmpfs(Path, "size=512m,mode=0700");
    }
    return KillSaves(Path,
                     Problem.empty() ? "on a tmpfs" : "in the temporary folder (" + Problem + ")");
  });
  std::printf("%s", Report.substr(0, Report.find('\n') + 1).c_str());
  EXPECT_TRUE(Report.starts_with("figures: ")) << Report;
  EXPECT_EQ(Report.find("\nviolation: "), std::string::npos) << Report;
}

}  // namespace
