// SPDX-License-Identifier: GPL-3.0-or-later
// A history file that another process shrinks or extends while it is being loaded. The change
// comes at a fixed point: the file layer's fault hook stops the load before a chosen read, a
// second process truncates the file or appends to it, and the load goes on once that process
// has ended. A shrunk file ends the load with "Read beyond end of file", the store holding the
// count the length gave, the bytes read before the end and zero bytes after them; a grown file
// loads the records that existed when the length was taken, no more.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "tools/HistoryGenerator.h"
#include "history/Errors.h"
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
using testsupport::WriteBytes;

constexpr std::size_t RecordSize = history::THistoryRecord::Size;
constexpr std::size_t FileLength = 8 * RecordSize + 20;  // eight records and part of a ninth

struct TChangeCase {
  const char* Label;
  std::size_t ReadPiece;   // the most a read delivers, 0 for all that is asked
  std::size_t BeforeRead;  // the change comes before this read (1 for the first)
  std::size_t ShrinkTo;    // the length the file is cut to, when not appending
  std::size_t Appended;    // bytes appended, 0 for a cut
  const char* Load;        // the load's outcome
  std::size_t BytesKept;   // leading bytes of the store that hold the file's; the rest are 0
};

const TChangeCase ChangeCases[] = {
    {"EmptiedBeforeTheRead", 0, 1, 0, 0, "Read beyond end of file", 0},
    {"CutInsideARecordBeforeTheRead", 0, 1, 3 * RecordSize + 28, 0, "Read beyond end of file",
     3 * RecordSize + 28},
    {"CutAheadOfTheRecordsNotYetRead", RecordSize, 4, 5 * RecordSize, 0, "Read beyond end of file",
     5 * RecordSize},
    {"CutBelowTheRecordsAlreadyRead", RecordSize, 4, 2 * RecordSize, 0, "Read beyond end of file",
     3 * RecordSize},
    {"CutToTheWholeRecords", RecordSize, 8, 8 * RecordSize, 0, "no error", 8 * RecordSize},
    {"ExtendedBeforeTheRead", 0, 1, 0, 5 * RecordSize, "no error", 8 * RecordSize},
    {"ExtendedBetweenRecordReads", RecordSize, 5, 0, 5 * RecordSize + 36, "no error",
     8 * RecordSize},
};

void PrintTo(const TChangeCase& Case, std::ostream* Out) { *Out << Case.Label; }

// In a second process: cuts the file to Length bytes or appends Appended bytes to it. "" when
// done, otherwise what failed.
std::string ChangeInAnotherProcess(const std::string& FileName, const TChangeCase& Case) {
  const pid_t Child = ::fork();
  if (Child < 0) return reliability::Failed("fork");
  if (Child == 0) {
    bool Done;
    if (Case.Appended == 0) {
      Done = ::truncate(FileName.c_str(), static_cast<off_t>(Case.ShrinkTo)) == 0;
    } else {
      const int Handle = ::open(FileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      const TBytes More = bench::GenerateHistory(6, 9);
      Done = Handle >= 0 &&
             ::write(Handle, More.data(), Case.Appended) == static_cast<ssize_t>(Case.Appended);
      Done = Handle >= 0 && ::close(Handle) == 0 && Done;
    }
    ::_exit(Done ? 0 : 1);
  }
  int Status = 0;
  while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0 ? "" : "the change failed";
}

class ChangingFileTest : public ::testing::TestWithParam<TChangeCase> {
 protected:
  void TearDown() override { history::os::SetFaultHook({}); }
  TTempFolder Folder;
};

TEST_P(ChangingFileTest, TheLoadEndsAsTheLengthAndTheReadsSay) {
  const TChangeCase& Case = GetParam();
  const std::string FileName = Folder / "june.dat";
  TBytes File = bench::GenerateHistory(9, 2);
  File.resize(FileLength);
  WriteBytes(FileName, File);
  TRecordStore Store;
  WriteBytes(Folder / "previous.dat", bench::GenerateHistory(2, 1));
  Store.LoadFromFile(Folder / "previous.dat");
  const std::vector<int> Descriptors = reliability::OpenDescriptors();

  std::size_t Reads = 0;
  std::string ChangeProblem = "the load made no read " + std::to_string(Case.BeforeRead);
  history::os::SetFaultHook([&](TFileCall Call) -> std::optional<TInjectedFault> {
    if (Call != TFileCall::Read) return std::nullopt;
    if (++Reads == Case.BeforeRead) ChangeProblem = ChangeInAnotherProcess(FileName, Case);
    if (Case.ReadPiece == 0) return std::nullopt;
    return TInjectedFault{0, Case.ReadPiece};
  });
  std::string Outcome = "no error";
  try {
    Store.LoadFromFile(FileName);
  } catch (const history::EInOutError& Error) {
    Outcome = Error.what();
  }
  history::os::SetFaultHook({});

  ASSERT_EQ(ChangeProblem, "");
  EXPECT_EQ(Outcome, Case.Load);
  TBytes Expected(File.begin(), File.begin() + 8 * RecordSize);
  std::fill(Expected.begin() + static_cast<std::ptrdiff_t>(Case.BytesKept), Expected.end(), 0);
  TBytes Loaded;
  for (const history::THistoryRecord& Record : Store.Records()) {
    Loaded.insert(Loaded.end(), Record.Image.begin(), Record.Image.end());
  }
  EXPECT_EQ(Store.RecordCount(), 8);
  EXPECT_EQ(Loaded, Expected);
  EXPECT_EQ(reliability::OpenDescriptors(), Descriptors);
}

INSTANTIATE_TEST_SUITE_P(, ChangingFileTest, ::testing::ValuesIn(ChangeCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

}  // namespace
