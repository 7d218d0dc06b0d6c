// SPDX-License-Identifier: GPL-3.0-or-later
// How loads and saves fail: the exception and message of every failure the file layer can meet,
// and what the store and the files on disk look like afterwards. The faults are real where the
// machine lets a test cause them (odd names, descriptor and memory limits, permissions,
// immutable files, read-only and full mounts) and come from the file layer's fault hook where it
// does not. The codes are Linux error numbers.
//
// Tests that need rights the machine may not give (dropping root, a mount namespace, the
// immutable flag, an address-space limit) probe first and skip with the reason. Those that
// change the whole process (privileges, mounts, memory limit) run in a forked child, which
// writes a report to a pipe and ends with _exit; the parent asserts on the report.

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <linux/fs.h>
#include <malloc.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/HistoryGenerator.h"
#include "history/Errors.h"
#include "history/FileAccess.h"
#include "history/RecordStore.h"
#include "presentation/CsvExport.h"
#include "presentation/RecordTexts.h"
#include "tests/reliability/ChildProcess.h"
#include "tests/support/Outcomes.h"
#include "tests/support/TestFiles.h"

namespace {

using reliability::Failed;
using reliability::MountPrivateTmpfs;
using reliability::OpenDescriptors;
using reliability::RunInChild;

using history::EInOutError;
using history::TRecordStore;
using history::os::TFileCall;
using history::os::TInjectedFault;
using testsupport::Deliver;
using testsupport::Fail;
using testsupport::LoadOutcome;
using testsupport::NoError;
using testsupport::PatternRecords;
using testsupport::ReadBytes;
using testsupport::RecordSlice;
using testsupport::SaveOutcome;
using testsupport::StoreBytes;
using testsupport::TBytes;
using testsupport::WriteBytes;
using TNames = std::vector<std::string>;

constexpr std::size_t RecordSize = history::THistoryRecord::Size;

// Outcomes as Outcome writes them.
constexpr const char* FileNotFound = "EInOutError 2: File not found";
constexpr const char* InvalidFilename = "EInOutError 3: Invalid filename";
constexpr const char* TooManyOpenFiles = "EInOutError 4: Too many open files";
constexpr const char* AccessDenied = "EInOutError 5: File access denied";
constexpr const char* IoError5 = "EInOutError 5: I/O error 5";
constexpr const char* IsAFolder = "EInOutError 21: I/O error 21";
constexpr const char* NameTooLong = "EInOutError 36: File name too long";
constexpr const char* LinkLoop = "EInOutError 40: I/O error 40";
constexpr const char* ReadBeyondEnd = "EInOutError 100: Read beyond end of file";
constexpr const char* DiskFull = "EInOutError 101: Disk full";
constexpr const char* FileTooLarge =
    "EInOutError 27: File too large: a history file must be smaller than 2 GiB";
constexpr const char* OutOfMemory = "EOutOfMemory: Out of memory";

std::string Unchanged(bool Same) { return Same ? "unchanged" : "changed"; }

// The names in a folder, sorted, separated by spaces; "(empty)" for none.
std::string NamesIn(const std::string& Path) {
  TNames Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Path)) {
    Names.push_back(Entry.path().filename().string());
  }
  std::sort(Names.begin(), Names.end());
  std::string Joined;
  for (const std::string& Name : Names) Joined += (Joined.empty() ? "" : " ") + Name;
  return Joined.empty() ? "(empty)" : Joined;
}

// In a child: becomes the unprivileged nobody account when running as root. "" when done (or
// not needed), otherwise why it could not be done.
std::string DropPrivileges() {
  if (::geteuid() != 0) return "";
  constexpr uid_t Nobody = 65534;
  if (::setgroups(0, nullptr) != 0) return Failed("setgroups");
  if (::setresgid(Nobody, Nobody, Nobody) != 0) return Failed("setresgid");
  if (::setresuid(Nobody, Nobody, Nobody) != 0) return Failed("setresuid");
  return "";
}

// In a child: enters a mount namespace of its own, private so that nothing mounted in it shows
// outside and everything goes with the child, and mounts a tmpfs with Options on Where. "" when
// done, otherwise why it could not be done.

// Sets the immutable flag of a file or folder (chattr +i) and clears it again when it goes,
// whatever the test did meanwhile. Problem() tells why the flag could not be set.
class TImmutableFlag {
 public:
  explicit TImmutableFlag(std::string AName) : Name(std::move(AName)) {
    FProblem = Change(true);
    IsSet = FProblem.empty();
  }
  ~TImmutableFlag() {
    if (IsSet) Change(false);
  }
  TImmutableFlag(const TImmutableFlag&) = delete;
  TImmutableFlag& operator=(const TImmutableFlag&) = delete;

  const std::string& Problem() const { return FProblem; }

 private:
  std::string Change(bool On) {
    const int Handle = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (Handle < 0) return Failed("opening " + Name);
    std::string Result;
    int Flags = 0;
    if (::ioctl(Handle, FS_IOC_GETFLAGS, &Flags) != 0) {
      Result = Failed("FS_IOC_GETFLAGS");
    } else {
      Flags = On ? Flags | FS_IMMUTABLE_FL : Flags & ~FS_IMMUTABLE_FL;
      if (::ioctl(Handle, FS_IOC_SETFLAGS, &Flags) != 0) Result = Failed("FS_IOC_SETFLAGS");
    }
    ::close(Handle);
    return Result;
  }

  std::string Name;
  std::string FProblem;
  bool IsSet = false;
};

// Lowers the soft limit of open files to the descriptors open now and takes every free one
// below it, so that no file can be opened; gives them back and restores the limit when it goes.
class TNoFreeDescriptor {
 public:
  TNoFreeDescriptor() {
    const std::vector<int> Open = OpenDescriptors();
    if (::getrlimit(RLIMIT_NOFILE, &Saved) != 0) {
      Problem = Failed("getrlimit(RLIMIT_NOFILE)");
      return;
    }
    rlimit Lowered = Saved;
    Lowered.rlim_cur = static_cast<rlim_t>(*std::max_element(Open.begin(), Open.end()) + 1);
    if (::setrlimit(RLIMIT_NOFILE, &Lowered) != 0) {
      Problem = Failed("setrlimit(RLIMIT_NOFILE)");
      return;
    }
    IsLowered = true;
    Taken.reserve(Open.size());
    for (;;) {
      const int Handle = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (Handle < 0) {
        if (errno != EMFILE) Problem = Failed("taking the free descriptors");
        break;
      }
      Taken.push_back(Handle);
    }
  }
  ~TNoFreeDescriptor() {
    for (const int Handle : Taken) ::close(Handle);
    if (IsLowered) ::setrlimit(RLIMIT_NOFILE, &Saved);
  }
  TNoFreeDescriptor(const TNoFreeDescriptor&) = delete;
  TNoFreeDescriptor& operator=(const TNoFreeDescriptor&) = delete;

  std::string Problem;

 private:
  rlimit Saved{};
  bool IsLowered = false;
  std::vector<int> Taken;
};

// While it lives, memory taken from the heap comes filled with 0x11 rather than with whatever it
// held before (or zero bytes), so that records a load leaves unset show.
class TFilledHeap {
 public:
#ifdef M_PERTURB
  TFilledHeap() { ::mallopt(M_PERTURB, 0xEE); }
  ~TFilledHeap() { ::mallopt(M_PERTURB, 0); }
#endif
  TFilledHeap(const TFilledHeap&) = delete;
  TFilledHeap& operator=(const TFilledHeap&) = delete;
};

class FileErrorsTest : public testsupport::TFileLayerTest {};

// ----- Names that lead nowhere ---------------------------------------------------------------

// Name plus missing folders "missing/d/d/..." and a last component of 32 or 33 bytes, Length
// bytes in all. The last component is longer than the name of a save's temporary file
// (".meteodat-XXXXXXXX.tmp"), so that only the length of the name itself is tried.
std::string NameOfLength(std::string Name, std::size_t Length) {
  Name += "missing/";
  while (Name.size() + 2 + 32 <= Length) Name += "d/";
  Name.append(Length - Name.size(), 'x');
  return Name;
}

struct TNameCase {
  const char* Label;
  std::string (*Name)(const std::string& Folder);  // given the folder's path with its "/"
  const char* Load;                                // the outcome of a load
  const char* Save;                                // of a save; nullptr where a save succeeds
  bool Untouched;                                  // refused before the file layer makes any call
};

const TNameCase NameCases[] = {
    {"MissingFile", [](const std::string& Path) { return Path + "missing.dat"; }, FileNotFound,
     nullptr, false},
    {"MissingFolder", [](const std::string& Path) { return Path + "missing/june.dat"; },
     InvalidFilename, InvalidFilename, false},
    {"ThroughARegularFile", [](const std::string& Path) { return Path + "plain.dat/june.dat"; },
     InvalidFilename, InvalidFilename, false},
    {"AFolder", [](const std::string& Path) { return Path + "sub"; }, IsAFolder, IsAFolder, false},
    {"ALinkLoop", [](const std::string& Path) { return Path + "loop.dat"; }, LinkLoop, LinkLoop,
     false},
    {"LongestComponent", [](const std::string& Path) { return Path + std::string(NAME_MAX, 'n'); },
     FileNotFound, nullptr, false},
    {"ComponentTooLong",
     [](const std::string& Path) { return Path + std::string(NAME_MAX + 1, 'n'); }, NameTooLong,
     NameTooLong, true},
    {"LongestName", [](const std::string& Path) { return NameOfLength(Path, PATH_MAX - 1); },
     InvalidFilename, InvalidFilename, false},
    {"NameTooLong", [](const std::string& Path) { return NameOfLength(Path, PATH_MAX); },
     NameTooLong, NameTooLong, true},
};

void PrintTo(const TNameCase& Case, std::ostream* Out) { *Out << Case.Label; }

class FileErrorsNameTest : public FileErrorsTest, public ::testing::WithParamInterface<TNameCase> {
 protected:
  void SetUp() override {
    WriteBytes(Folder / "plain.dat", PatternRecords(1));
    std::filesystem::create_directory(Folder.Path() / "sub");
    std::filesystem::create_symlink("loop.dat", Folder.Path() / "loop.dat");
  }
};

TEST_P(FileErrorsNameTest, FailsWithTheNamesCodeAndChangesNothing) {
  const TNameCase& Case = GetParam();
  const std::string Name = Case.Name(Folder.Path().string() + "/");
  const TBytes Previous = PatternRecords(2, 1);
  TRecordStore Store = StoreOf(Previous);
  const TNames Before = Folder.Names();
  LogCalls();

  EXPECT_EQ(LoadOutcome(Store, Name), Case.Load);
  EXPECT_EQ(StoreBytes(Store), Previous);
  if (Case.Save != nullptr) {
    EXPECT_EQ(SaveOutcome(Store, Name), Case.Save);
    EXPECT_EQ(Folder.Names(), Before);
    EXPECT_TRUE(std::filesystem::is_empty(Folder.Path() / "sub"));
  }
  if (Case.Untouched) {
    EXPECT_TRUE(Calls.empty()) << Calls.size() << " calls made";
  }
}

INSTANTIATE_TEST_SUITE_P(, FileErrorsNameTest, ::testing::ValuesIn(NameCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(FileErrorsTest, RefusesAFileOf2GiBBeforeReadingIt) {
  const std::string Huge = Folder / "huge.dat";
  WriteBytes(Huge, {});
  ASSERT_EQ(::truncate(Huge.c_str(), off_t{1} << 31), 0) << std::strerror(errno);  // sparse
  const TBytes Previous = PatternRecords(3, 1);
  TRecordStore Store = StoreOf(Previous);
  LogCalls();

  EXPECT_EQ(LoadOutcome(Store, Huge), FileTooLarge);
  EXPECT_EQ(StoreBytes(Store), Previous);
  EXPECT_EQ(std::count(Calls.begin(), Calls.end(), TFileCall::Read), 0);
}

// ----- Limits of the process -----------------------------------------------------------------

TEST_F(FileErrorsTest, NoFreeDescriptorGivesTooManyOpenFiles) {
#ifdef METEODAT_SANITIZED
  GTEST_SKIP() << "under the sanitizers: UndefinedBehaviorSanitizer's type checks test memory "
                  "through a pipe, which needs free descriptors";
#endif
  const TBytes Previous = PatternRecords(2, 1);
  const TBytes Old = PatternRecords(3, 4);
  TRecordStore Store = StoreOf(Previous);
  WriteBytes(Folder / "june.dat", PatternRecords(4, 2));
  WriteBytes(Folder / "target.dat", Old);

  std::string Load, SaveOver, SaveNew;
  {
    const TNoFreeDescriptor Exhausted;
    if (!Exhausted.Problem.empty()) {
      GTEST_SKIP() << "cannot use up the descriptors: " << Exhausted.Problem;
    }
    Load = LoadOutcome(Store, Folder / "june.dat");
    SaveOver = SaveOutcome(Store, Folder / "target.dat");
    SaveNew = SaveOutcome(Store, Folder / "new.dat");
  }
  EXPECT_EQ(Load, TooManyOpenFiles);
  EXPECT_EQ(StoreBytes(Store), Previous);
  EXPECT_EQ(SaveOver, TooManyOpenFiles);
  EXPECT_EQ(SaveNew, TooManyOpenFiles);
  EXPECT_EQ(ReadBytes(Folder / "target.dat"), Old);
  EXPECT_EQ(Folder.Names(), (TNames{"june.dat", "target.dat"}));
}

// A file-size limit (ulimit -f) below the output: the write that meets it fails as "File too
// large", whether the limit falls between two of the pieces a save is written in (8 MiB) or
// within one, where the write takes only part; never "Disk full", never the end of the program
// by SIGXFSZ. The temporary file goes and the target stays; a file behind a descriptor keeps
// what was written.
TEST_F(FileErrorsTest, AFileSizeLimitGivesFileTooLargeAndKeepsTheTarget) {
  const TRecordStore Store = StoreOf(bench::GenerateHistory(170'000, 3));  // 9.5 MB
  const TBytes Old = PatternRecords(3, 5);
  const std::string Target = Folder / "target.dat";
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings{}};
  const struct {
    const char* Where;
    rlim_t Limit;
  } Limits[] = {
      {"between two pieces", rlim_t{8} << 20},
      {"within the first piece", (rlim_t{1} << 20) + 100},
      {"within the second piece", (rlim_t{8} << 20) + 4096 + 7},
  };
  for (const auto& Limit : Limits) {
    SCOPED_TRACE(Limit.Where);
    const std::string Report = RunInChild([&]() -> std::string {
      history::os::RemoveTemporaryFilesOnSignals();
      WriteBytes(Target, Old);
      rlimit Wanted{};
      if (::getrlimit(RLIMIT_FSIZE, &Wanted) != 0) return Failed("getrlimit(RLIMIT_FSIZE)");
      Wanted.rlim_cur = Limit.Limit;
      if (::setrlimit(RLIMIT_FSIZE, &Wanted) != 0) return "skip: " + Failed("setrlimit");
      std::string Result = "save over target.dat: " + SaveOutcome(Store, Target) + "\n";
      Result += "save as new.dat: " + SaveOutcome(Store, Folder / "new.dat") + "\n";
      Result += "export as new.csv: " + testsupport::Outcome([&] {
                  presentation::SaveRangeAsCsv(Store, Folder / "new.csv", 1, Store.RecordCount(),
                                               Formatter);
                }) +
                "\n";
      Result += "target.dat: " + Unchanged(ReadBytes(Target) == Old) + "\n";
      const int Handle = ::open(Target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      Result +=
          "save through a descriptor: " + SaveOutcome(Store, "/dev/fd/" + std::to_string(Handle)) +
          "\n";
      ::close(Handle);
      Result += "target.dat: " + std::to_string(std::filesystem::file_size(Target)) + " bytes\n";
      Result += "folder: " + NamesIn(Folder.Path().string()) + "\n";
      return Result;
    });
    if (Report.starts_with("skip: ")) {
      GTEST_SKIP() << Report.substr(6);
    }
    EXPECT_EQ(Report,
              "save over target.dat: EInOutError 27: File too large\n"
              "save as new.dat: EInOutError 27: File too large\n"
              "export as new.csv: EInOutError 27: File too large\n"
              "target.dat: unchanged\n"
              "save through a descriptor: EInOutError 27: File too large\n"
              "target.dat: " +
                  std::to_string(Limit.Limit) +
                  " bytes\n"
                  "folder: target.dat\n");
  }
}

TEST_F(FileErrorsTest, MemoryTooShortForTheRecordsGivesOutOfMemoryAndKeepsTheStore) {
#ifdef METEODAT_SANITIZED
  GTEST_SKIP() << "under the sanitizers: AddressSanitizer reserves terabytes of address space "
                  "and ends the program when an allocation fails";
#endif
  constexpr std::uint32_t LargeCount = 1'000'000;  // 56 MB of records
  const std::string Large = Folder / "large.dat";
  bench::WriteHistoryFile(Large, LargeCount, 0);
  const TBytes Previous = PatternRecords(3, 8);
  TRecordStore Store = StoreOf(Previous);

  const std::string Report = RunInChild([&]() -> std::string {
    const std::string Problem = reliability::LimitAddressSpace(std::size_t{16} << 20);
    if (!Problem.empty()) return "skip: " + Problem;
    void* volatile Probe = std::malloc(std::size_t{LargeCount} * RecordSize);
    if (Probe != nullptr) {
      std::free(Probe);
      return "skip: the address-space limit does not hold back an allocation of 56 MB";
    }
    const std::string Load = LoadOutcome(Store, Large);
    return "load: " + Load + "\nstore: " + Unchanged(StoreBytes(Store) == Previous) + "\n";
  });
  if (Report.starts_with("skip: ")) {
    GTEST_SKIP() << Report.substr(6);
  }
  EXPECT_EQ(Report, std::string("load: ") + OutOfMemory + "\nstore: unchanged\n");
}

// ----- Access denied -------------------------------------------------------------------------

TEST_F(FileErrorsTest, PermissionsDenyLoadingAndReplacing) {
  const std::string ReadOnly = Folder / "readonly.dat";
  const std::string Locked = Folder / "locked";
  const TBytes Old = PatternRecords(3, 5);
  WriteBytes(ReadOnly, Old);
  ASSERT_EQ(::chmod(ReadOnly.c_str(), 0444), 0);
  ASSERT_EQ(::mkdir(Locked.c_str(), 0555), 0);
  ASSERT_EQ(::chmod(Locked.c_str(), 0555), 0);  // whatever the umask
  const TBytes Previous = PatternRecords(2, 1);
  TRecordStore Store = StoreOf(Previous);

  const std::string Report = RunInChild([&]() -> std::string {
    const std::string Problem = DropPrivileges();
    if (!Problem.empty()) return "skip: cannot give up root: " + Problem;
    const int Probe = ::open(ReadOnly.c_str(), O_WRONLY | O_CLOEXEC);
    if (Probe >= 0) {
      ::close(Probe);
      return "skip: file permissions do not hold back this user";
    }
    std::string Result = "load of the 0444 file: " + LoadOutcome(Store, ReadOnly) + "\n";
    Result += "store: " + Unchanged(StoreBytes(Store) == Previous) + "\n";
    Result += "save over the 0444 file: " + SaveOutcome(Store, ReadOnly) + "\n";
    Result += "save into the 0555 folder: " + SaveOutcome(Store, Locked + "/new.dat") + "\n";
    return Result;
  });
  if (Report.starts_with("skip: ")) {
    GTEST_SKIP() << Report.substr(6);
  }
  EXPECT_EQ(Report, std::string("load of the 0444 file: ") + AccessDenied +
                        "\nstore: unchanged\n"
                        "save over the 0444 file: " +
                        AccessDenied + "\nsave into the 0555 folder: " + AccessDenied + "\n");
  EXPECT_EQ(ReadBytes(ReadOnly), Old);
  EXPECT_EQ(Folder.Names(), (TNames{"locked", "readonly.dat"}));
  EXPECT_EQ(NamesIn(Locked), "(empty)");
}

TEST_F(FileErrorsTest, ImmutableFilesAndFoldersDenyLoadingAndSaving) {
  const std::string Target = Folder / "target.dat";
  const std::string Frozen = Folder / "frozen";
  const TBytes Old = PatternRecords(3, 5);
  WriteBytes(Target, Old);
  std::filesystem::create_directory(Frozen);
  const TBytes Previous = PatternRecords(2, 1);
  TRecordStore Store = StoreOf(Previous);

  const TImmutableFlag TargetFlag(Target);
  if (!TargetFlag.Problem().empty()) {
    GTEST_SKIP() << "cannot make a file immutable here: " << TargetFlag.Problem();
  }
  const TImmutableFlag FolderFlag(Frozen);
  if (!FolderFlag.Problem().empty()) {
    GTEST_SKIP() << "cannot make a folder immutable here: " << FolderFlag.Problem();
  }

  EXPECT_EQ(LoadOutcome(Store, Target), AccessDenied);
  EXPECT_EQ(StoreBytes(Store), Previous);
  EXPECT_EQ(SaveOutcome(Store, Target), AccessDenied);
  EXPECT_EQ(SaveOutcome(Store, Frozen + "/new.dat"), AccessDenied);
  EXPECT_EQ(ReadBytes(Target), Old);
  EXPECT_EQ(Folder.Names(), (TNames{"frozen", "target.dat"}));
  EXPECT_EQ(NamesIn(Frozen), "(empty)");
}

TEST_F(FileErrorsTest, AReadOnlyMountDeniesLoadingAndSaving) {
  const std::string Media = Folder / "media";
  const std::string ReadOnly = Folder / "readonly";
  std::filesystem::create_directory(Media);
  std::filesystem::create_directory(ReadOnly);
  const TBytes Old = PatternRecords(3, 5);
  const TBytes Previous = PatternRecords(2, 1);
  TRecordStore Store = StoreOf(Previous);

  const std::string Report = RunInChild([&]() -> std::string {
    const std::string Problem = MountPrivateTmpfs(Media, "size=1m,mode=0777");
    if (!Problem.empty()) return "skip: " + Problem;
    WriteBytes(Media + "/june.dat", Old);
    if (::mount(Media.c_str(), ReadOnly.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, ReadOnly.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
            0) {
      return "skip: no read-only bind mount: " + Failed("mount(MS_BIND)");
    }
    const int Probe = ::open((ReadOnly + "/june.dat").c_str(), O_RDWR | O_CLOEXEC);
    if (Probe >= 0) {
      ::close(Probe);
      return "skip: the read-only bind mount lets files be written";
    }
    std::string Result = "load: " + LoadOutcome(Store, ReadOnly + "/june.dat") + "\n";
    Result += "store: " + Unchanged(StoreBytes(Store) == Previous) + "\n";
    Result += "save over june.dat: " + SaveOutcome(Store, ReadOnly + "/june.dat") + "\n";
    Result += "save as new.dat: " + SaveOutcome(Store, ReadOnly + "/new.dat") + "\n";
    Result += "june.dat: " + Unchanged(ReadBytes(Media + "/june.dat") == Old) + "\n";
    Result += "folder: " + NamesIn(Media) + "\n";
    return Result;
  });
  if (Report.starts_with("skip: ")) {
    GTEST_SKIP() << Report.substr(6);
  }
  EXPECT_EQ(Report, std::string("load: ") + AccessDenied +
                        "\nstore: unchanged\n"
                        "save over june.dat: " +
                        AccessDenied + "\nsave as new.dat: " + AccessDenied +
                        "\njune.dat: unchanged\n"
                        "folder: june.dat\n");
}

// ----- Disk full -----------------------------------------------------------------------------

TEST_F(FileErrorsTest, AFullFileSystemGivesDiskFullAndKeepsTheTarget) {
  // A file system of 16 pages, one of them the target's: the records need more than all 16.
  // The write takes the 15 free pages and returns that short count.
  const auto PageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const TRecordStore Store = StoreOf(PatternRecords(16 * PageSize / RecordSize + 1, 2));
  const std::string Small = Folder / "small";
  std::filesystem::create_directory(Small);
  const TBytes Old = PatternRecords(4, 9);

  const std::string Report = RunInChild([&]() -> std::string {
    const std::string Problem =
        MountPrivateTmpfs(Small, "size=" + std::to_string(16 * PageSize) + ",mode=0777");
    if (!Problem.empty()) return "skip: " + Problem;
    WriteBytes(Small + "/target.dat", Old);
    std::string Result =
        "save over target.dat: " + SaveOutcome(Store, Small + "/target.dat") + "\n";
    Result += "target.dat: " + Unchanged(ReadBytes(Small + "/target.dat") == Old) + "\n";
    Result += "save as new.dat: " + SaveOutcome(Store, Small + "/new.dat") + "\n";
    Result += "folder: " + NamesIn(Small) + "\n";
    return Result;
  });
  if (Report.starts_with("skip: ")) {
    GTEST_SKIP() << Report.substr(6);
  }
  EXPECT_EQ(Report, std::string("save over target.dat: ") + DiskFull +
                        "\ntarget.dat: unchanged\n"
                        "save as new.dat: " +
                        DiskFull + "\nfolder: target.dat\n");
}

// ----- Faults of single calls ----------------------------------------------------------------

TEST_F(FileErrorsTest, EachSystemErrorOfTheOpenReadsAsItsCode) {
  const struct {
    int Errno;
    const char* Load;
  } Cases[] = {
      {ENOENT, FileNotFound},
      {ENOTDIR, InvalidFilename},
      {EMFILE, TooManyOpenFiles},
      {ENFILE, TooManyOpenFiles},
      {EACCES, AccessDenied},
      {EPERM, AccessDenied},
      {EROFS, AccessDenied},
      {ENAMETOOLONG, NameTooLong},
      {EIO, IoError5},
      {EISDIR, IsAFolder},
      {ENOSPC, "EInOutError 28: I/O error 28"},
  };
  WriteBytes(Folder / "june.dat", PatternRecords(3, 2));
  const TBytes Previous = PatternRecords(2, 1);
  TRecordStore Store = StoreOf(Previous);
  for (const auto& Case : Cases) {
    InjectFaults(TFileCall::Open, {Fail(Case.Errno)});
    EXPECT_EQ(LoadOutcome(Store, Folder / "june.dat"), Case.Load) << "errno " << Case.Errno;
    EXPECT_EQ(StoreBytes(Store), Previous) << "errno " << Case.Errno;
  }
}

struct TSaveFaultCase {
  const char* Label;
  TFileCall Call;
  TInjectedFault Fault;  // met by the first call of that kind
  bool TargetExists;
  const char* Save;
};

const TSaveFaultCase SaveFaultCases[] = {
    {"WriteFailsWithEio", TFileCall::Write, Fail(EIO), true, IoError5},
    {"WriteFailsWithEnospc", TFileCall::Write, Fail(ENOSPC), true, "EInOutError 28: I/O error 28"},
    {"WriteComesShort", TFileCall::Write, Deliver(100), true, DiskFull},
    {"FlushFails", TFileCall::Flush, Fail(EIO), true, IoError5},
    {"CloseFails", TFileCall::Close, Fail(EDQUOT), true, "EInOutError 122: I/O error 122"},
    {"RenameFails", TFileCall::Rename, Fail(EBUSY), true, "EInOutError 16: I/O error 16"},
    {"NewFileWriteTakesNothing", TFileCall::Write, Deliver(0), false, DiskFull},
    {"NewFileRenameFails", TFileCall::Rename, Fail(EIO), false, IoError5},
};

void PrintTo(const TSaveFaultCase& Case, std::ostream* Out) { *Out << Case.Label; }

class FileErrorsSaveFaultTest : public FileErrorsTest,
                                public ::testing::WithParamInterface<TSaveFaultCase> {};

TEST_P(FileErrorsSaveFaultTest, LeavesTheTargetAsItWasAndNoTemporaryFile) {
  const TSaveFaultCase& Case = GetParam();
  const std::string Target = Folder / "target.dat";
  const TBytes Old = PatternRecords(2, 3);
  if (Case.TargetExists) WriteBytes(Target, Old);
  const TRecordStore Store = StoreOf(PatternRecords(5, 1));
  const std::vector<int> Descriptors = OpenDescriptors();

  InjectFaults(Case.Call, {Case.Fault});
  EXPECT_EQ(SaveOutcome(Store, Target), Case.Save);
  history::os::SetFaultHook({});
  EXPECT_EQ(OpenDescriptors(), Descriptors);
  if (Case.TargetExists) {
    EXPECT_EQ(ReadBytes(Target), Old);
    EXPECT_EQ(Folder.Names(), TNames{"target.dat"});
  } else {
    EXPECT_EQ(Folder.Names(), TNames{});
  }
}

INSTANTIATE_TEST_SUITE_P(, FileErrorsSaveFaultTest, ::testing::ValuesIn(SaveFaultCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

struct TLoadFaultCase {
  const char* Label;
  TFileCall Call;
  std::vector<TInjectedFault> Faults;  // met by the calls of that kind in turn
  const char* Load;
  int FileRecords;  // leading records holding the file's images, the others zero bytes;
                    // -1: the store keeps its previous records
};

const TLoadFaultCase LoadFaultCases[] = {
    {"ReadEndsAtOnce", TFileCall::Read, {Deliver(0)}, ReadBeyondEnd, 0},
    {"ReadEndsPartWay", TFileCall::Read, {Deliver(3 * RecordSize), Deliver(0)}, ReadBeyondEnd, 3},
    {"ReadFailsAtOnce", TFileCall::Read, {Fail(EIO)}, IoError5, 0},
    {"ReadFailsPartWay", TFileCall::Read, {Deliver(3 * RecordSize), Fail(EIO)}, IoError5, 3},
    {"LengthFails", TFileCall::Stat, {Fail(EIO)}, IoError5, -1},
    {"CloseFails", TFileCall::Close, {Fail(EIO)}, IoError5, 8},
};

void PrintTo(const TLoadFaultCase& Case, std::ostream* Out) { *Out << Case.Label; }

class FileErrorsLoadFaultTest : public FileErrorsTest,
                                public ::testing::WithParamInterface<TLoadFaultCase> {};

TEST_P(FileErrorsLoadFaultTest, LeavesTheRecordsReadBeforeTheFault) {
  const TLoadFaultCase& Case = GetParam();
  // Eight records and 20 bytes of a ninth, which is never read.
  TBytes File = PatternRecords(9, 6);
  File.resize(8 * RecordSize + 20);
  WriteBytes(Folder / "june.dat", File);
  const TBytes Previous = PatternRecords(2, 1);
  TRecordStore Store = StoreOf(Previous);
  TBytes Expected = Previous;
  if (Case.FileRecords >= 0) {
    Expected = RecordSlice(File, 1, static_cast<std::size_t>(Case.FileRecords));
    Expected.resize(8 * RecordSize, 0);
  }
  const std::vector<int> Descriptors = OpenDescriptors();

  InjectFaults(Case.Call, Case.Faults);
  {
    const TFilledHeap Filled;
    EXPECT_EQ(LoadOutcome(Store, Folder / "june.dat"), Case.Load);
  }
  history::os::SetFaultHook({});
  EXPECT_EQ(StoreBytes(Store), Expected);
  EXPECT_EQ(OpenDescriptors(), Descriptors);
}

INSTANTIATE_TEST_SUITE_P(, FileErrorsLoadFaultTest, ::testing::ValuesIn(LoadFaultCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

}  // namespace
