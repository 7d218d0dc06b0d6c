// SPDX-License-Identifier: GPL-3.0-or-later
// A save or an export ended at a random moment by each signal that would end the program and can
// be caught (the program's own faults, SIGSEGV, SIGBUS, SIGFPE and SIGILL, are crashes and left
// to the system; of the real-time signals the first and the last). A child process
// that has installed history::os::RemoveTemporaryFilesOnSignals saves records over an existing
// history file (or exports them over an existing CSV file) and gets the signal anywhere from its
// start to a quarter past the time a whole run takes (measured first), or, every other round,
// within the last quarter of that time, where the flush and the rename lie. For each operation
// and signal the rounds go on until 30 runs have been ended by the signal. Afterwards the child
// has died by that very signal (or finished), the target holds exactly its old bytes or exactly
// the new ones, and the folder holds nothing else: no temporary file is ever left, unlike after
// SIGKILL. The rounds run on a tmpfs of their own where the machine allows a mount namespace.

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "history/FileAccess.h"
#include "history/RecordStore.h"
#include "presentation/CsvExport.h"
#include "presentation/RecordTexts.h"
#include "tests/reliability/ChildProcess.h"
#include "tests/support/Outcomes.h"
#include "tests/support/TestFiles.h"
#include "tools/HistoryGenerator.h"

namespace {

using history::TRecordStore;
using history::os::TFileCall;
using history::os::TInjectedFault;
using testsupport::ReadBytes;
using testsupport::TBytes;
using testsupport::TTempFolder;

constexpr int WantedSignalled = 30;  // per operation and signal
constexpr int MostRounds = 1500;     // a bound for runs that always finish before their signal

constexpr int StageStarting = 100;  // no call of the file layer made yet

std::string StageName(int Stage) {
  switch (Stage) {
    case StageStarting:
      return "starting";
    case static_cast<int>(TFileCall::Stat):
    case static_cast<int>(TFileCall::Open):
      return "opening";
    case static_cast<int>(TFileCall::Write):
      return "writing";
    case static_cast<int>(TFileCall::Permissions):
    case static_cast<int>(TFileCall::Flush):
    case static_cast<int>(TFileCall::Close):
      return "flushing";
    case static_cast<int>(TFileCall::Rename):
      return "renaming";
    default:
      return "stage " + std::to_string(Stage);
  }
}

// The signals whose default action ends the process and that a handler can take, apart from
// the faults; the real-time ones are all checked by AllOfThemHaveTheHandler.
std::vector<int> CaughtSignals() {
  return {SIGHUP,    SIGINT,  SIGQUIT, SIGTRAP,   SIGABRT, SIGUSR1, SIGUSR2,
          SIGPIPE,   SIGALRM, SIGTERM, SIGSTKFLT, SIGIO,   SIGPWR,  SIGXCPU,
          SIGVTALRM, SIGPROF, SIGSYS,  SIGRTMIN,  SIGRTMAX};
}

std::string SignalName(int Signal) {
  if (Signal >= SIGRTMIN) return "RTMIN+" + std::to_string(Signal - SIGRTMIN);
  return std::string("SIG") + sigabbrev_np(Signal);
}

int Wait(pid_t Child) {
  int Status = 0;
  while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  return Status;
}

struct TOperation {
  const char* Label;
  bool Csv;
  std::uint32_t RecordCount;
};

// Runs the rounds of one operation in Path; reports one "figures: ..." line per signal and one
// "violation: ..." line per broken rule.
std::string SignalRuns(const std::string& Path, const TOperation& Operation) {
  const std::string Target = Path + (Operation.Csv ? "/export.csv" : "/history.dat");
  TRecordStore Stores[2];
  TBytes Images[2];
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings{}};
  for (int Index = 0; Index < 2; ++Index) {
    const std::string Source = Path + "/source.dat";
    bench::WriteHistoryFile(Source, Operation.RecordCount, 0, 21 + Index);
    Stores[Index].LoadFromFile(Source);
    std::filesystem::remove(Source);
    if (Operation.Csv) {
      std::string Text;
      presentation::WriteCsv(Stores[Index], 1, Stores[Index].RecordCount(), Formatter,
                             [&](std::string_view Piece) { Text.append(Piece); });
      Images[Index].assign(Text.begin(), Text.end());
    } else {
      Images[Index] = testsupport::StoreBytes(Stores[Index]);
    }
  }
  testsupport::WriteBytes(Target, Images[0]);
  int Holding = 0;  // which content the target holds

  // What a run tells through memory it shares with this process: the stage it has reached, and
  // when its operation returned.
  struct TProgress {
    std::atomic<int> Stage;
    std::atomic<std::int64_t> DoneAt;  // steady clock, nanoseconds
  };
  void* Shared =
      ::mmap(nullptr, sizeof(TProgress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (Shared == MAP_FAILED) return "violation: " + reliability::Failed("mmap") + "\n";
  auto* const Progress = new (Shared) TProgress{};
  std::atomic<int>* const Stage = &Progress->Stage;

  const auto StartRun = [&]() -> pid_t {
    Stage->store(StageStarting);
    const pid_t Child = ::fork();
    if (Child == 0) {
      // SIGQUIT, SIGABRT and others would dump a core.
      const rlimit NoCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &NoCore);
      history::os::RemoveTemporaryFilesOnSignals();
      history::os::SetFaultHook([Stage](TFileCall Call) -> std::optional<TInjectedFault> {
        Stage->store(static_cast<int>(Call));
        return std::nullopt;
      });
      const TRecordStore& Store = Stores[1 - Holding];
      try {
        if (Operation.Csv) {
          presentation::SaveRangeAsCsv(Store, Target, 1, Store.RecordCount(), Formatter);
        } else {
          Store.SaveRangeToFile(Target, 1, Store.RecordCount());
        }
      } catch (...) {
        ::_exit(1);
      }
      Progress->DoneAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
      ::_exit(0);
    }
    return Child;
  };

  std::string Violations;
  const auto Inspect = [&](const std::string& Round, bool Finished) {
    for (const auto& Entry : std::filesystem::directory_iterator(Path)) {
      const std::string Name = Entry.path().filename().string();
      if (Entry.path() == Target) continue;
      Violations += "violation: " + Round + ": " + Name + " left\n";
      std::filesystem::remove(Entry.path());
    }
    const TBytes Content = ReadBytes(Target);
    const bool Old = Content == Images[Holding];
    const bool New = Content == Images[1 - Holding];
    if (!Old && !New) {
      Violations += "violation: " + Round + ": the target is neither the old nor the new file (" +
                    std::to_string(Content.size()) + " bytes)\n";
    }
    if (Finished && !New)
      Violations += "violation: " + Round + ": a finished run left the old file\n";
    if (New) Holding = 1 - Holding;
  };

  std::vector<std::int64_t> Times;
  for (int Measured = 1; Measured <= 3; ++Measured) {
    const auto Start = std::chrono::steady_clock::now();
    const int Status = Wait(StartRun());
    Times.push_back(Progress->DoneAt.load() - Start.time_since_epoch().count());
    const bool Done = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
    if (!Done)
      Violations +=
          "violation: a measured run failed, wait status " + std::to_string(Status) + "\n";
    Inspect("measured run " + std::to_string(Measured), Done);
  }
  std::sort(Times.begin(), Times.end());
  const std::int64_t Time = Times[1];

  std::ostringstream Figures;
  std::mt19937_64 Random{std::random_device{}()};
  for (const int Signal : CaughtSignals()) {
    const std::string Name = SignalName(Signal);
    int Rounds = 0, Signalled = 0, Finished = 0;
    std::map<std::string, int> SignalledAt;
    while (Signalled < WantedSignalled && Rounds < MostRounds) {
      const std::string Round =
          std::string(Operation.Label) + ", " + Name + ", round " + std::to_string(++Rounds);
      std::uniform_int_distribution<std::int64_t> Delays(Rounds % 2 == 0 ? Time * 3 / 4 : 0,
                                                         Time * 5 / 4);
      const auto Start = std::chrono::steady_clock::now();
      const pid_t Child = StartRun();
      reliability::SleepUntil(Start + std::chrono::nanoseconds(Delays(Random)));
      ::kill(Child, Signal);
      const int Status = Wait(Child);
      const bool Done = WIFEXITED(Status) && WEXITSTATUS(Status) == 0;
      if (Done) {
        ++Finished;
      } else if (WIFSIGNALED(Status) && WTERMSIG(Status) == Signal) {
        ++Signalled;
        ++SignalledAt[StageName(Stage->load())];
      } else {
        Violations += "violation: " + Round + ": wait status " + std::to_string(Status) +
                      ", not the end by the signal\n";
      }
      Inspect(Round, Done);
    }
    if (Signalled < WantedSignalled) {
      Violations += "violation: " + std::string(Operation.Label) + ", " + Name + ": only " +
                    std::to_string(Signalled) + " runs ended by the signal in " +
                    std::to_string(Rounds) + " rounds\n";
    }
    Figures << "figures: " << Operation.Label << " (" << Time / 1'000'000 << " ms a run), " << Name
            << ": " << Rounds << " rounds, " << Signalled << " ended by the signal ("
            << "while";
    for (const auto& [At, Count] : SignalledAt) Figures << " " << At << " " << Count;
    Figures << "), " << Finished << " finished\n";
  }
  ::munmap(Shared, sizeof(TProgress));
  return Figures.str() + Violations;
}

const TOperation Operations[] = {
    {"SaveAsHistoryFile", false, 60'000},
    {"ExportAsCsv", true, 8'000},
};

void PrintTo(const TOperation& Operation, std::ostream* Out) { *Out << Operation.Label; }

class SignalledSaveTest : public ::testing::TestWithParam<TOperation> {};

TEST_P(SignalledSaveTest, LeavesTheOldOrTheNewFileAndNoTemporaryFile) {
  const TTempFolder Folder;
  const std::string Report = reliability::RunInChild([&]() -> std::string {
    const std::string Path = Folder / "rounds";
    std::filesystem::create_directory(Path);
    const std::string Problem = reliability::MountPrivateTmpfs(Path, "size=256m,mode=0700");
    std::string Where =
        Problem.empty() ? "on a tmpfs\n" : "in the temporary folder (" + Problem + ")\n";
    return Where + SignalRuns(Path, GetParam());
  });
  std::printf("%s", Report.substr(0, Report.find("violation: ")).c_str());
  EXPECT_NE(Report.find("figures: "), std::string::npos) << Report;
  EXPECT_EQ(Report.find("violation: "), std::string::npos) << Report;
}

// In a process as it starts, with no signal ignored: every signal whose default action ends it
// gets the handler (all real-time ones too), apart from the faults and SIGKILL, and no other
// does; SIGXFSZ is ignored, so that a write beyond the size limit fails instead.
TEST(SignalHandlersTest, AllOfThemHaveTheHandler) {
  const std::string Report = reliability::RunInChild([]() -> std::string {
    for (int Signal = 1; Signal <= SIGRTMAX; ++Signal) ::signal(Signal, SIG_DFL);
    ::signal(SIGRTMIN + 1, SIG_IGN);
    history::os::RemoveTemporaryFilesOnSignals();
    std::vector<int> Wanted = CaughtSignals();
    for (int Signal = SIGRTMIN + 2; Signal < SIGRTMAX; ++Signal) Wanted.push_back(Signal);
    std::string Problems;
    const auto Handler = [](int Signal) {
      struct sigaction Action {};
      ::sigaction(Signal, nullptr, &Action);
      return Action.sa_handler;
    };
    for (const int Signal : Wanted) {
      if (Handler(Signal) == SIG_DFL || Handler(Signal) == SIG_IGN)
        Problems += SignalName(Signal) + " has no handler\n";
    }
    for (const int Signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGCHLD, SIGWINCH, SIGURG}) {
      if (Handler(Signal) != SIG_DFL) Problems += SignalName(Signal) + " was taken\n";
    }
    if (Handler(SIGXFSZ) != SIG_IGN) Problems += "SIGXFSZ is not ignored\n";
    // One ignored when the program started stays ignored.
    if (Handler(SIGRTMIN + 1) != SIG_IGN) Problems += "an ignored signal was taken\n";
    return Problems;
  });
  EXPECT_EQ(Report, "");
}

INSTANTIATE_TEST_SUITE_P(, SignalledSaveTest, ::testing::ValuesIn(Operations),
                         [](const auto& Info) { return std::string(Info.param.Label); });

}  // namespace
