// SPDX-License-Identifier: GPL-3.0-or-later
// Sources and targets that are not regular files: pipes, FIFOs, sockets, devices and the
// descriptors a shell hands over (/dev/stdin, /dev/stdout, /dev/fd/N, /proc/self/fd/N). A source
// is fed by a child process writing in irregular pieces with pauses, as zcat does, and must give
// the records exactly; a target that names a descriptor is written through it as it stands. Each
// case runs in a forked child, so that its standard input and output are its own.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/HistoryGenerator.h"
#include "history/FileAccess.h"
#include "history/HistorySummary.h"
#include "history/RecordStore.h"
#include "presentation/CsvExport.h"
#include "presentation/RecordTexts.h"
#include "tests/reliability/ChildProcess.h"
#include "tests/support/Outcomes.h"
#include "tests/support/TestFiles.h"

namespace {

using history::THistoryRecord;
using history::TRecordStore;
using reliability::Failed;
using reliability::RunInChild;
using testsupport::NoError;
using testsupport::Outcome;
using testsupport::PatternRecords;
using testsupport::ReadBytes;
using testsupport::StoreBytes;
using testsupport::TBytes;
using testsupport::TTempFolder;
using testsupport::WriteBytes;

constexpr std::size_t RecordSize = THistoryRecord::Size;
constexpr const char* FileTooLarge =
    "EInOutError 27: File too large: a history file must be smaller than 2 GiB";

// Bytes of Count whole records and Trailing bytes of one more.
TBytes RecordsAndPart(std::size_t Count, std::size_t Trailing, std::uint8_t Salt = 0) {
  TBytes Bytes = PatternRecords(Count + 1, Salt);
  Bytes.resize(Count * RecordSize + Trailing);
  return Bytes;
}

// Writes Bytes from a child process into the handle Open gives it there, in pieces of 1 to 9000
// bytes with a pause after about every eighth, then ends. The caller closes its own copies of
// the write end and waits with Wait.
pid_t StartWriter(const std::function<int()>& Open, const TBytes& Bytes, unsigned Seed) {
  const pid_t Child = ::fork();
  if (Child != 0) return Child;
  const int Handle = Open();
  if (Handle < 0) ::_exit(2);
  std::mt19937 Random(Seed);
  std::uniform_int_distribution<std::size_t> Pieces(1, 9000);
  for (std::size_t Done = 0; Done < Bytes.size();) {
    const std::size_t Piece = std::min(Bytes.size() - Done, Pieces(Random));
    const ssize_t Written = ::write(Handle, Bytes.data() + Done, Piece);
    if (Written <= 0) ::_exit(1);
    Done += static_cast<std::size_t>(Written);
    if (Random() % 8 == 0) ::usleep(Random() % 2000);
  }
  ::_exit(0);
}

std::string Wait(pid_t Child) {
  int Status = 0;
  while (::waitpid(Child, &Status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(Status) && WEXITSTATUS(Status) == 0
             ? ""
             : ", writer ended with wait status " + std::to_string(Status);
}

// ----- Sources -------------------------------------------------------------------------------

enum class TSource { PipeAsDevFd, PipeAsProcSelfFd, Fifo, Socket, DevStdin, StandardInput };

struct TSourceCase {
  const char* Label;
  TSource Source;
};

const TSourceCase SourceCases[] = {
    {"PipeAsDevFd", TSource::PipeAsDevFd},  {"PipeAsProcSelfFd", TSource::PipeAsProcSelfFd},
    {"FifoByName", TSource::Fifo},          {"Socket", TSource::Socket},
    {"DevStdinOnAPipe", TSource::DevStdin}, {"StandardInputOnAPipe", TSource::StandardInput},
};

void PrintTo(const TSourceCase& Case, std::ostream* Out) { *Out << Case.Label; }

// In the calling (child) process: makes a source of the kind that a writer child feeds Content
// into, runs Use on its name ("" for the standard input itself) and returns Use's report.
std::string WithSource(TSource Source, const TBytes& Content, const std::string& Folder,
                       const std::function<std::string(const std::string&)>& Use) {
  if (Source == TSource::Fifo) {
    const std::string Fifo = Folder + "/feed";
    std::filesystem::remove(Fifo);
    if (::mkfifo(Fifo.c_str(), 0600) != 0) return Failed("mkfifo");
    const pid_t Writer = StartWriter([&] { return ::open(Fifo.c_str(), O_WRONLY); }, Content, 7);
    const std::string Report = Use(Fifo);
    // A writer still waiting for its reader (the load failed before opening) is let through,
    // to end on the closed FIFO.
    const int Drain = ::open(Fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (Drain >= 0) ::close(Drain);
    return Report + Wait(Writer);
  }
  int Ends[2];
  const int Made =
      Source == TSource::Socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, Ends) : ::pipe(Ends);
  if (Made != 0) return Failed("pipe");
  const pid_t Writer = StartWriter(
      [&] {
        ::close(Ends[0]);
        return Ends[1];
      },
      Content, 11);
  ::close(Ends[1]);
  // A socket's reader must end its own sending side, or the writer's end would not be the end.
  if (Source == TSource::Socket) ::shutdown(Ends[0], SHUT_WR);
  std::string Name;
  switch (Source) {
    case TSource::PipeAsDevFd:
      Name = "/dev/fd/" + std::to_string(Ends[0]);
      break;
    case TSource::PipeAsProcSelfFd:
    case TSource::Socket:
      Name = "/proc/self/fd/" + std::to_string(Ends[0]);
      break;
    case TSource::DevStdin:
    case TSource::StandardInput:
      ::dup2(Ends[0], STDIN_FILENO);
      ::close(Ends[0]);
      Name = Source == TSource::DevStdin ? "/dev/stdin" : "";
      break;
    case TSource::Fifo:
      break;
  }
  const std::string Report = Use(Name);
  return Report + Wait(Writer);
}

std::string LoadReport(const std::string& Name, const TBytes& Content) {
  TRecordStore Store;
  const std::string Result = Outcome([&] {
    if (Name.empty()) {
      Store.LoadFromStandardInput();
    } else {
      Store.LoadFromFile(Name);
    }
  });
  const TBytes Records(Content.begin(), Content.end() - Content.size() % RecordSize);
  return Result + ", " + std::to_string(Store.RecordCount()) + " records" +
         (StoreBytes(Store) == Records ? "" : ", other than the source's");
}

std::string SummaryReport(const std::string& Name, const TBytes& Content) {
  history::THistorySummary Summary;
  const std::string Result = Outcome([&] {
    Summary =
        Name.empty() ? history::SummariseStandardInput() : history::SummariseHistoryFile(Name);
  });
  const auto Says = [&](const std::optional<THistoryRecord>& Record, std::size_t Number) {
    if (!Record) return std::string("none");
    return std::memcmp(Record->Image.data(), Content.data() + (Number - 1) * RecordSize,
                       RecordSize) == 0
               ? "record " + std::to_string(Number)
               : std::string("other bytes");
  };
  return Result + ", " + std::to_string(Summary.RecordCount) + " records, " +
         std::to_string(Summary.TrailingBytes) + " trailing, first " + Says(Summary.First, 1) +
         ", last " + Says(Summary.Last, Summary.RecordCount);
}

class SourceTest : public ::testing::TestWithParam<TSourceCase> {
 protected:
  TTempFolder Folder;
};

// Lengths: nothing, part of a record, records and part of one, and more than the pieces a
// source without a length is read in (4 MiB).
TEST_P(SourceTest, DeliversItsWholeRecordsInOrderAndIgnoresATrailingPart) {
  const TSource Source = GetParam().Source;
  for (const auto& [Count, Trailing] :
       {std::pair<std::size_t, std::size_t>{0, 0}, {0, 20}, {8, 20}, {80001, 13}}) {
    SCOPED_TRACE(std::to_string(Count) + " records and " + std::to_string(Trailing) + " bytes");
    const TBytes Content = RecordsAndPart(Count, Trailing, static_cast<std::uint8_t>(Count));
    const std::string Load = RunInChild([&] {
      return WithSource(Source, Content, Folder.Path().string(),
                        [&](const std::string& Name) { return LoadReport(Name, Content); });
    });
    EXPECT_EQ(Load, std::string(NoError) + ", " + std::to_string(Count) + " records");
    const std::string Summary = RunInChild([&] {
      return WithSource(Source, Content, Folder.Path().string(),
                        [&](const std::string& Name) { return SummaryReport(Name, Content); });
    });
    const std::string Ends = Count == 0 ? "first none, last none"
                                        : "first record 1, last record " + std::to_string(Count);
    EXPECT_EQ(Summary, std::string(NoError) + ", " + std::to_string(Count) + " records, " +
                           std::to_string(Trailing) + " trailing, " + Ends);
  }
}

INSTANTIATE_TEST_SUITE_P(, SourceTest, ::testing::ValuesIn(SourceCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// A regular file behind a descriptor is read whole, from its start, and the descriptor's
// position (shared with whoever opened it) stays where it was. Opened for reading only, as a
// shell's "<" does, it loads all the same.
TEST(DescriptorSourceTest, ARegularFileBehindADescriptorIsReadWholeAndKeepsItsPosition) {
  const TTempFolder Folder;
  const TBytes Content = RecordsAndPart(5, 30, 3);
  WriteBytes(Folder / "june.dat", Content);
  const std::string Report = RunInChild([&] {
    const int Handle = ::open((Folder / "june.dat").c_str(), O_RDONLY | O_CLOEXEC);
    if (Handle < 0) return Failed("open");
    ::lseek(Handle, 100, SEEK_SET);
    std::string Result;
    for (const std::string& Name :
         {"/dev/fd/" + std::to_string(Handle), "/proc/self/fd/" + std::to_string(Handle)}) {
      Result += LoadReport(Name, Content) + "; " + SummaryReport(Name, Content) + "\n";
    }
    ::dup2(Handle, STDIN_FILENO);
    Result += LoadReport("", Content) + "; " + SummaryReport("", Content) + "\n";
    Result += "position " + std::to_string(::lseek(Handle, 0, SEEK_CUR)) + "\n";
    return Result;
  });
  const std::string Line = std::string(NoError) + ", 5 records; " + NoError +
                           ", 5 records, 30 trailing, first record 1, last record 5\n";
  EXPECT_EQ(Report, Line + Line + Line + "position 100\n");
}

// An endless source is refused once it has delivered 2 GiB, neither hanging nor running out of
// memory: a load holds no more than about the bytes read (no buffer grown by copying), a summary
// only a piece.
TEST(EndlessSourceTest, DevZeroIsRefusedAt2GiB) {
  const std::string Report = RunInChild([&] {
    TRecordStore Store;
    const TBytes Previous = PatternRecords(3, 2);
    const TTempFolder Folder;
    WriteBytes(Folder / "previous.dat", Previous);
    Store.LoadFromFile(Folder / "previous.dat");
    std::string Result = "summary: " + Outcome([] { history::SummariseHistoryFile("/dev/zero"); });
    rusage Usage{};
    ::getrusage(RUSAGE_SELF, &Usage);
    Result +=
        ", peak " + std::string(Usage.ru_maxrss < (64 << 10) ? "below" : "above") + " 64 MiB\n";
    Result += "load: " + Outcome([&] { Store.LoadFromFile("/dev/zero"); });
    Result += StoreBytes(Store) == Previous ? ", store unchanged" : ", store changed";
    ::getrusage(RUSAGE_SELF, &Usage);
#ifndef METEODAT_SANITIZED  // the sanitizers' shadow memory and quarantine come on top
    Result += ", peak " +
              std::string(Usage.ru_maxrss < (std::int64_t{5} << 19) ? "below" : "above") +
              " 2.5 GiB";
#endif
    return Result + "\n";
  });
  std::string Expected = std::string("summary: ") + FileTooLarge +
                         ", peak below 64 MiB\nload: " + FileTooLarge + ", store unchanged";
#ifndef METEODAT_SANITIZED
  Expected += ", peak below 2.5 GiB";
#endif
  EXPECT_EQ(Report, Expected + "\n");
}

// ----- Targets -------------------------------------------------------------------------------

// What stands behind the descriptor a target names.
enum class TBehind { AppendedFile, FileAfterOtherBytes, Pipe, DevFull };

struct TTargetCase {
  const char* Label;
  TBehind Behind;
  const char* Name;  // "link" for a symbolic link to /dev/stdout in the folder
  int Descriptor;    // that Name stands for
  bool Csv;          // an export rather than a history file
};

const TTargetCase TargetCases[] = {
    {"AppendedFileAsDevStdout", TBehind::AppendedFile, "/dev/stdout", 1, false},
    {"AppendedFileAsDevStderr", TBehind::AppendedFile, "/dev/stderr", 2, false},
    {"AppendedFileAsDevFd", TBehind::AppendedFile, "/dev/fd/1", 1, false},
    {"AppendedFileAsProcSelfFd", TBehind::AppendedFile, "/proc/self/fd/1", 1, false},
    {"AppendedFileThroughALink", TBehind::AppendedFile, "link", 1, false},
    {"AppendedFileByExport", TBehind::AppendedFile, "/dev/stdout", 1, true},
    {"FileAfterOtherBytesAsDevStdout", TBehind::FileAfterOtherBytes, "/dev/stdout", 1, false},
    {"FileAfterOtherBytesAsProcSelfFd", TBehind::FileAfterOtherBytes, "/proc/self/fd/1", 1, false},
    {"FileAfterOtherBytesByExport", TBehind::FileAfterOtherBytes, "/dev/fd/1", 1, true},
    {"PipeAsDevStdout", TBehind::Pipe, "/dev/stdout", 1, false},
    {"PipeAsDevFd", TBehind::Pipe, "/dev/fd/1", 1, false},
    {"PipeByExport", TBehind::Pipe, "/proc/self/fd/1", 1, true},
    {"DevFullAsDevStdout", TBehind::DevFull, "/dev/stdout", 1, false},
    {"DevFullByExport", TBehind::DevFull, "/dev/stdout", 1, true},
};

void PrintTo(const TTargetCase& Case, std::ostream* Out) { *Out << Case.Label; }

class DescriptorTargetTest : public ::testing::TestWithParam<TTargetCase> {
 protected:
  TTempFolder Folder;
};

// Old bytes in the file before, and the new content: more than a pipe holds, so that the writes
// wait for the reader.
TEST_P(DescriptorTargetTest, IsWrittenThroughTheDescriptorAsItStands) {
  const TTargetCase& Case = GetParam();
  const TBytes Old = PatternRecords(3, 9);
  WriteBytes(Folder / "source.dat", bench::GenerateHistory(2000, 4));
  TRecordStore Store;
  Store.LoadFromFile(Folder / "source.dat");
  std::filesystem::remove(Folder / "source.dat");
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings{}};
  TBytes New = StoreBytes(Store);
  if (Case.Csv) {
    std::string Text;
    presentation::WriteCsv(Store, 1, Store.RecordCount(), Formatter,
                           [&](std::string_view Piece) { Text.append(Piece); });
    New.assign(Text.begin(), Text.end());
  }
  const std::string All = Folder / "all.dat";
  const std::string Name = std::string(Case.Name) == "link" ? Folder / "link" : Case.Name;
  if (std::string(Case.Name) == "link") std::filesystem::create_symlink("/dev/stdout", Name);

  const std::string Report = RunInChild([&]() -> std::string {
    int Handle = -1;
    std::thread Reader;
    TBytes Received;
    switch (Case.Behind) {
      case TBehind::AppendedFile:
        WriteBytes(All, Old);
        Handle = ::open(All.c_str(), O_WRONLY | O_APPEND);
        break;
      case TBehind::FileAfterOtherBytes:
        Handle = ::open(All.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (Handle >= 0 && ::write(Handle, Old.data(), Old.size()) != std::ssize(Old)) {
          return Failed("write");
        }
        break;
      case TBehind::Pipe: {
        int Ends[2];
        if (::pipe(Ends) != 0) return Failed("pipe");
        Reader = std::thread([&, Read = Ends[0]] {
          std::uint8_t Buffer[4096];
          for (ssize_t Got; (Got = ::read(Read, Buffer, sizeof Buffer)) > 0;) {
            Received.insert(Received.end(), Buffer, Buffer + Got);
          }
          ::close(Read);
        });
        Handle = Ends[1];
        break;
      }
      case TBehind::DevFull:
        Handle = ::open("/dev/full", O_WRONLY);
        break;
    }
    if (Handle < 0) return Failed("open");
    struct stat Before {};
    ::fstat(Handle, &Before);
    ::dup2(Handle, Case.Descriptor);
    ::close(Handle);
    std::string Result =
        Case.Csv ? Outcome([&] {
          presentation::SaveRangeAsCsv(Store, Name, 1, Store.RecordCount(), Formatter);
        })
                 : Outcome([&] { Store.SaveRangeToFile(Name, 1, Store.RecordCount()); });
    struct stat After {};
    ::fstat(Case.Descriptor, &After);
    if (After.st_ino != Before.st_ino) Result += ", another file behind the descriptor";
    ::close(Case.Descriptor);
    if (Reader.joinable()) {
      Reader.join();
      Result += Received == New
                    ? ", the pipe received the new bytes"
                    : ", the pipe received " + std::to_string(Received.size()) + " other bytes";
    }
    return Result + "\n";
  });

  std::string Expected;
  switch (Case.Behind) {
    case TBehind::AppendedFile:
    case TBehind::FileAfterOtherBytes: {
      Expected = std::string(NoError) + "\n";
      TBytes Both = Old;
      Both.insert(Both.end(), New.begin(), New.end());
      EXPECT_EQ(ReadBytes(All), Both) << "the old bytes, then the new ones";
      break;
    }
    case TBehind::Pipe:
      Expected = std::string(NoError) + ", the pipe received the new bytes\n";
      break;
    case TBehind::DevFull:
      Expected = "EInOutError 28: I/O error 28\n";
      break;
  }
  EXPECT_EQ(Report, Expected);
  const std::vector<std::string> Left = Folder.Names();
  for (const std::string& File : Left) {
    EXPECT_TRUE(File == "all.dat" || File == "link") << "stray file " << File;
  }
}

INSTANTIATE_TEST_SUITE_P(, DescriptorTargetTest, ::testing::ValuesIn(TargetCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// A FIFO or a listening socket by name is written straight into: every byte reaches the reader.
TEST(StraightTargetTest, AFifoOrSocketByNameReceivesEveryByte) {
  const TTempFolder Folder;
  WriteBytes(Folder / "source.dat", PatternRecords(3000, 6));
  TRecordStore Store;
  Store.LoadFromFile(Folder / "source.dat");
  const TBytes New = StoreBytes(Store);
  for (const bool Socket : {false, true}) {
    SCOPED_TRACE(Socket ? "socket" : "FIFO");
    const std::string Name = Folder / (Socket ? "socket" : "fifo");
    int Listener = -1;
    if (Socket) {
      Listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un Address{};
      Address.sun_family = AF_UNIX;
      ASSERT_LT(Name.size(), sizeof Address.sun_path);
      std::memcpy(Address.sun_path, Name.c_str(), Name.size() + 1);
      ASSERT_EQ(::bind(Listener, reinterpret_cast<const sockaddr*>(&Address), sizeof Address), 0)
          << std::strerror(errno);
      ASSERT_EQ(::listen(Listener, 1), 0);
    } else {
      ASSERT_EQ(::mkfifo(Name.c_str(), 0600), 0) << std::strerror(errno);
    }
    TBytes Received;
    std::thread Reader([&] {
      const int Handle =
          Socket ? ::accept(Listener, nullptr, nullptr) : ::open(Name.c_str(), O_RDONLY);
      std::uint8_t Buffer[4096];
      for (ssize_t Got; Handle >= 0 && (Got = ::read(Handle, Buffer, sizeof Buffer)) > 0;) {
        Received.insert(Received.end(), Buffer, Buffer + Got);
      }
      if (Handle >= 0) ::close(Handle);
    });
    EXPECT_EQ(testsupport::SaveOutcome(Store, Name), NoError);
    Reader.join();
    if (Listener >= 0) ::close(Listener);
    EXPECT_EQ(Received, New);
    const std::vector<std::string> Names =
        Socket ? std::vector<std::string>{"fifo", "socket", "source.dat"}
               : std::vector<std::string>{"fifo", "source.dat"};
    EXPECT_EQ(Folder.Names(), Names);
  }
}

}  // namespace
