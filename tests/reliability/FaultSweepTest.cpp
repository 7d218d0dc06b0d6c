// SPDX-License-Identifier: GPL-3.0-or-later
// Every call of the file layer fails in turn. A load, a save as history file and a CSV export run
// with their first call failing, then their second, and so on (the one call, or every call from
// it on), for each fault of a table, until the operation completes without meeting its fault.
// Each run is held to the rules: the error is the one the message table gives for the fault and
// the operation ends at the call that failed; a save's target holds its old bytes after a failure
// and exactly the new ones after success; no temporary file and no open descriptor is left; a
// failed load leaves the store as the load's rules say. Loads and saves also go through a
// descriptor the test holds (/proc/self/fd/N): a save then appends to the file behind it, which
// after a failure holds its old bytes and the first of the new ones. The figures go to the test
// log.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tools/HistoryGenerator.h"
#include "history/Errors.h"
#include "history/FileAccess.h"
#include "history/RecordStore.h"
#include "presentation/CsvExport.h"
#include "presentation/RecordTexts.h"
#include "tests/reliability/ChildProcess.h"
#include "tests/reliability/FaultPlan.h"
#include "tests/support/Outcomes.h"
#include "tests/support/TestFiles.h"

namespace {

using history::EInOutError;
using history::TRecordStore;
using history::os::TFileCall;
using history::os::TInjectedFault;
using reliability::TFaultPlan;
using reliability::TFaultSpan;
using testsupport::NoError;
using testsupport::ReadBytes;
using testsupport::StoreBytes;
using testsupport::TBytes;
using testsupport::TTempFolder;
using testsupport::WriteBytes;
using TNames = std::vector<std::string>;

constexpr std::size_t RecordSize = history::THistoryRecord::Size;

struct TFaultKind {
  const char* Label;
  TInjectedFault Fault;
  const char* Message;  // the message of an error number; nullptr for a short count
};

const TFaultKind FaultKinds[] = {
    {"EIO", {EIO, std::nullopt}, "I/O error 5"},
    {"ENOSPC", {ENOSPC, std::nullopt}, "I/O error 28"},
    {"EACCES", {EACCES, std::nullopt}, "File access denied"},
    {"EMFILE", {EMFILE, std::nullopt}, "Too many open files"},
    {"nothing taken or delivered", {0, 0}, nullptr},
    {"10 bytes taken or delivered", {0, 10}, nullptr},
};

// The message of the error a call that meets Kind ends its operation with, or nullptr when the
// operation goes on. A short read is read again for the rest, so only a read that delivers
// nothing ends a load: the end of the file came before its length. A short write is "Disk full"
// (every write of these operations is longer than 10 bytes). A short count means nothing to the
// other calls. The lstat that looks for a symbolic link to follow (a save's first call) takes a
// failure for "no link": the stat after it reports what is wrong.
const char* Effect(TFileCall Call, const TFaultKind& Kind, bool LinkCheck) {
  if (Kind.Message != nullptr) return LinkCheck ? nullptr : Kind.Message;
  if (Call == TFileCall::Write) return "Disk full";
  if (Call == TFileCall::Read && *Kind.Fault.ShortCount == 0) return "Read beyond end of file";
  return nullptr;
}

const char* CallName(TFileCall Call) {
  switch (Call) {
    case TFileCall::Open:
      return "open";
    case TFileCall::Stat:
      return "stat";
    case TFileCall::Read:
      return "read";
    case TFileCall::Write:
      return "write";
    case TFileCall::Flush:
      return "flush";
    case TFileCall::Rename:
      return "rename";
    case TFileCall::Close:
      return "close";
    case TFileCall::Permissions:
      return "permissions";
  }
  return "?";
}

enum class TKind { Load, Save, Csv };

struct TOperationCase {
  const char* Label;
  TKind Kind;
  bool TargetExists;               // saves: whether the target is there before
  std::size_t ReadPiece;           // loads: the most a read delivers, 0 for all that is asked
  bool ThroughDescriptor = false;  // the file is named by a descriptor the test holds open
};

const TOperationCase OperationCases[] = {
    {"LoadReadingAtOnce", TKind::Load, true, 0},
    {"LoadReadingRecordByRecord", TKind::Load, true, RecordSize},
    {"SaveOverAFile", TKind::Save, true, 0},
    {"SaveAsANewFile", TKind::Save, false, 0},
    {"CsvExportOverAFile", TKind::Csv, true, 0},
    {"CsvExportAsANewFile", TKind::Csv, false, 0},
    {"LoadThroughADescriptor", TKind::Load, true, RecordSize, true},
    {"SaveThroughADescriptor", TKind::Save, true, 0, true},
    {"CsvExportThroughADescriptor", TKind::Csv, true, 0, true},
};

void PrintTo(const TOperationCase& Case, std::ostream* Out) { *Out << Case.Label; }

// How an operation ended: "no error", the message of an EInOutError, or what else it threw.
std::string Outcome(const std::function<void()>& Operation) {
  try {
    Operation();
    return NoError;
  } catch (const EInOutError& Error) {
    return Error.what();
  } catch (const std::exception& Error) {
    return std::string("unexpected exception: ") + Error.what();
  }
}

TRecordStore StoreFromFile(const std::string& FileName) {
  TRecordStore Store;
  Store.LoadFromFile(FileName);
  return Store;
}

class FaultSweepTest : public ::testing::TestWithParam<TOperationCase> {
 protected:
  TTempFolder Folder;
};

TEST_P(FaultSweepTest, EveryFailingCallEndsTheOperationAsTheRulesSay) {
  const TOperationCase& Case = GetParam();
  const bool IsLoad = Case.Kind == TKind::Load;
  // The load's file: eight records and 20 bytes of a ninth, which is never read.
  const std::string Source = Folder / "june.dat";
  TBytes File = bench::GenerateHistory(9, 3);
  File.resize(8 * RecordSize + 20);
  WriteBytes(Source, File);
  const TBytes FileRecords(File.begin(), File.begin() + 8 * RecordSize);
  // What the store holds before the load.
  const std::string PreviousFile = Folder / "previous.dat";
  const TBytes Previous = bench::GenerateHistory(2, 4);
  WriteBytes(PreviousFile, Previous);
  // The saves' store, target and old and new content.
  const TRecordStore Saved = StoreFromFile(Source);
  const std::string Target = Folder / (Case.Kind == TKind::Csv ? "target.csv" : "target.dat");
  const TBytes Old = bench::GenerateHistory(3, 5);
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings{}};
  TBytes New = FileRecords;
  if (Case.Kind == TKind::Csv) {
    std::string Text;
    presentation::WriteCsv(Saved, 1, 8, Formatter,
                           [&](std::string_view Piece) { Text.append(Piece); });
    New.assign(Text.begin(), Text.end());
  }
  const TNames LoadNames = {"june.dat", "previous.dat"};
  const TNames TargetNames = {"june.dat", "previous.dat",
                              std::filesystem::path(Target).filename().string()};

  std::size_t Runs = 0, Injected = 0, FailedRuns = 0;
  std::vector<std::string> Violations;
  for (const TFaultKind& Kind : FaultKinds) {
    for (const TFaultSpan Span : {TFaultSpan::Once, TFaultSpan::FromThenOn}) {
      for (std::size_t Number = 1;; ++Number) {
        const std::string Run = std::string(Kind.Label) +
                                (Span == TFaultSpan::Once ? ", once" : ", from then on") +
                                ", call " + std::to_string(Number) + ": ";
        const auto Violation = [&](const std::string& What) { Violations.push_back(Run + What); };

        TRecordStore Store = StoreFromFile(PreviousFile);
        if (!IsLoad && Case.TargetExists) WriteBytes(Target, Old);
        if (!IsLoad && !Case.TargetExists) std::filesystem::remove(Target);
        // The descriptor a shell's "<" or ">>" would hand over.
        const int Held = !Case.ThroughDescriptor ? -1
                         : IsLoad                ? ::open(Source.c_str(), O_RDONLY | O_CLOEXEC)
                                  : ::open(Target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        const std::string HeldName = "/proc/self/fd/" + std::to_string(Held);
        const std::vector<int> Descriptors = reliability::OpenDescriptors();

        std::string Result;
        std::vector<TFaultPlan::TCall> Calls;
        bool Reached = false;
        {
          TFaultPlan Plan(Number, Span, Kind.Fault, Case.ReadPiece);
          Result = Outcome([&] {
            switch (Case.Kind) {
              case TKind::Load:
                Store.LoadFromFile(Held >= 0 ? HeldName : Source);
                break;
              case TKind::Save:
                Saved.SaveRangeToFile(Held >= 0 ? HeldName : Target, 1, 8);
                break;
              case TKind::Csv:
                presentation::SaveRangeAsCsv(Saved, Held >= 0 ? HeldName : Target, 1, 8, Formatter);
                break;
            }
          });
          Reached = Plan.Reached();
          Calls = Plan.Calls();
          Injected += Plan.FaultsInjected();
        }
        ++Runs;

        // The first call that the fault ends the operation at, and its message.
        std::optional<std::size_t> Failing;
        std::string Expected = NoError;
        std::size_t ReadsBefore = 0;
        for (std::size_t Index = 0; Index < Calls.size() && !Failing; ++Index) {
          const bool LinkCheck = !IsLoad && !Case.ThroughDescriptor && Index == 0;
          const char* Message =
              Calls[Index].Faulted ? Effect(Calls[Index].Kind, Kind, LinkCheck) : nullptr;
          if (Message != nullptr) {
            Failing = Index;
            Expected = Message;
          } else if (Calls[Index].Kind == TFileCall::Read) {
            ++ReadsBefore;
          }
        }
        if (Result != Expected) Violation("\"" + Result + "\", expected \"" + Expected + "\"");
        if (Failing) {
          ++FailedRuns;
          if (Calls.size() != *Failing + 1) {
            Violation(std::to_string(Calls.size() - *Failing - 1) + " calls after the failing " +
                      CallName(Calls[*Failing].Kind));
          }
        }
        if (reliability::OpenDescriptors() != Descriptors) Violation("descriptors left open");
        if (Held >= 0) ::close(Held);

        if (IsLoad) {
          if (Folder.Names() != LoadNames) Violation("stray files in the folder");
          // After a failed open or length the store is as it was; otherwise it has the new count,
          // the records delivered before a failing read and zero bytes after them, or all records
          // when only the close failed.
          TBytes Wanted = FileRecords;
          if (Failing && Calls[*Failing].Kind != TFileCall::Close) {
            if (Calls[*Failing].Kind == TFileCall::Read) {
              const std::size_t Piece = Case.ReadPiece != 0 ? Case.ReadPiece : FileRecords.size();
              const std::size_t Delivered = std::min(FileRecords.size(), Piece * ReadsBefore);
              std::fill(
                  Wanted.begin() + static_cast<std::ptrdiff_t>(Delivered / RecordSize * RecordSize),
                  Wanted.end(), 0);
            } else {
              Wanted = Previous;
            }
          }
          if (StoreBytes(Store) != Wanted) {
            Violation("the store holds " + std::to_string(Store.RecordCount()) +
                      " records other than the rules say");
          }
        } else if (Case.ThroughDescriptor) {
          // Appended to: the old bytes and, after a failure, the first of the new ones.
          const TBytes Content = ReadBytes(Target);
          const bool Starts =
              Content.size() >= Old.size() && std::equal(Old.begin(), Old.end(), Content.begin()) &&
              Content.size() - Old.size() <= New.size() &&
              std::equal(Content.begin() + std::ssize(Old), Content.end(), New.begin());
          if (!Starts) Violation("the target is not its old bytes and the first new ones");
          if (!Failing && Content.size() != Old.size() + New.size()) {
            Violation("the target is not its old bytes and the new content");
          }
          if (Folder.Names() != TargetNames) Violation("stray files in the folder");
        } else {
          const bool Exists = std::filesystem::exists(Target);
          const bool Kept = Case.TargetExists ? Exists && ReadBytes(Target) == Old : !Exists;
          if (Failing && !Kept) Violation("the target is changed");
          if (!Failing && !(Exists && ReadBytes(Target) == New)) {
            Violation("the target is not the new content");
          }
          const TNames Names = !Case.TargetExists && Failing ? LoadNames : TargetNames;
          if (Folder.Names() != Names) Violation("stray files in the folder");
        }
        if (!Reached) break;  // the operation completed before the call to fail
      }
    }
  }

  std::printf("%s: %zu runs, %zu faults injected, %zu runs ended with an error, %zu violations\n",
              Case.Label, Runs, Injected, FailedRuns, Violations.size());
  EXPECT_EQ(Violations, std::vector<std::string>{});
  EXPECT_GT(FailedRuns, 0u);
}

INSTANTIATE_TEST_SUITE_P(, FaultSweepTest, ::testing::ValuesIn(OperationCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// An export long enough that its lines are still being made on the pool's threads while the
// first blocks are written, and that the early write-back of what is written starts: a fault at
// the first, a middle and the last write, and at the flush, ends it with the fault's message,
// with the target unchanged, no temporary file and no descriptor left, and the pool serving the
// next export, which writes every byte.
TEST(OverlappedWriteFaultTest, AFaultInTheMiddleOfAnOverlappedExportLeavesTheTargetAsItWas) {
  const TTempFolder Folder;
  const std::string Source = Folder / "years.dat";
  WriteBytes(Source, bench::GenerateHistory(220000, 11));
  const TRecordStore Saved = StoreFromFile(Source);
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings{}};
  std::string Text;
  presentation::WriteCsv(Saved, 1, Saved.RecordCount(), Formatter,
                         [&](std::string_view Piece) { Text.append(Piece); });
  const TBytes New(Text.begin(), Text.end());
  ASSERT_GT(New.size(), std::size_t{18} << 20);  // the write-back starts after 16 MiB
  const std::string Target = Folder / "years.csv";
  const TBytes Old = bench::GenerateHistory(3, 5);
  const auto Export = [&] {
    presentation::SaveRangeAsCsv(Saved, Target, 1, Saved.RecordCount(), Formatter);
  };

  // The calls of an export that meets no fault.
  WriteBytes(Target, Old);
  std::vector<TFaultPlan::TCall> Clean;
  {
    const TFaultPlan Plan(std::size_t(-1), TFaultSpan::Once, {});
    ASSERT_EQ(Outcome(Export), NoError);
    Clean = Plan.Calls();
  }
  ASSERT_EQ(ReadBytes(Target), New);
  std::vector<std::size_t> Writes;
  std::size_t Flush = 0;
  for (std::size_t Index = 0; Index < Clean.size(); ++Index) {
    if (Clean[Index].Kind == TFileCall::Write) Writes.push_back(Index + 1);
    if (Clean[Index].Kind == TFileCall::Flush) Flush = Index + 1;
  }
  ASSERT_GE(Writes.size(), 20u);
  ASSERT_NE(Flush, 0u);

  const TNames Names = {"years.csv", "years.dat"};
  for (const TFaultKind& Kind : FaultKinds) {
    for (const std::size_t Number :
         {Writes.front(), Writes[Writes.size() / 2], Writes.back(), Flush}) {
      for (const TFaultSpan Span : {TFaultSpan::Once, TFaultSpan::FromThenOn}) {
        const bool IsWrite = Number != Flush;
        const char* Expected = IsWrite ? Effect(TFileCall::Write, Kind, false) : Kind.Message;
        if (Expected == nullptr) continue;  // a short count means nothing to a flush
        SCOPED_TRACE(std::string(Kind.Label) + ", call " + std::to_string(Number) +
                     (Span == TFaultSpan::Once ? ", once" : ", from then on"));
        WriteBytes(Target, Old);
        const std::vector<int> Descriptors = reliability::OpenDescriptors();
        std::vector<TFaultPlan::TCall> Calls;
        std::string Result;
        {
          const TFaultPlan Plan(Number, Span, Kind.Fault);
          Result = Outcome(Export);
          Calls = Plan.Calls();
        }
        EXPECT_EQ(Result, Expected);
        EXPECT_EQ(Calls.size(), Number) << "calls after the failing one";
        EXPECT_EQ(ReadBytes(Target), Old);
        EXPECT_EQ(Folder.Names(), Names);
        EXPECT_EQ(reliability::OpenDescriptors(), Descriptors);
      }
    }
  }
  ASSERT_EQ(Outcome(Export), NoError);
  EXPECT_EQ(ReadBytes(Target), New);
}

}  // namespace
