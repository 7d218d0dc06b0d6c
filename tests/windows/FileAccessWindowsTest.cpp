// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer on Windows: what the system's own calls report for names that lead nowhere,
// for files other programs hold, for read-only files and for replaces that fail half-way, and
// what the store and the files on disk look like afterwards. The codes are Windows error
// numbers. Faults the machine cannot make come from the file layer's fault hook.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "history/Errors.h"
#include "history/FileAccess.h"
#include "history/FileName.h"
#include "history/HistorySummary.h"
#include "history/RecordStore.h"
#include "presentation/CsvExport.h"
#include "tests/support/Outcomes.h"
#include "tests/support/TestFiles.h"
#include "tests/windows/WindowsTestSupport.h"

namespace {

namespace fs = std::filesystem;
using history::EInOutError;
using history::TRecordStore;
using history::os::TFileCall;
using history::os::TInjectedFault;
using testsupport::Deliver;
using testsupport::Fail;
using testsupport::LoadOutcome;
using testsupport::NoError;
using testsupport::Outcome;
using testsupport::PatternRecords;
using testsupport::ReadBytes;
using testsupport::SaveOutcome;
using testsupport::StoreBytes;
using testsupport::TBytes;
using testsupport::WriteBytes;
using windowstests::THeldFile;
using windowstests::Wide;
using TNames = std::vector<std::string>;

// Loads, saves and exports history files on Windows and checks three things: the outcome, the
// store's bytes and the names and contents left in the folder. LoadOutcome, SaveOutcome and
// ExportOutcome turn a call into a text, either NoError or the error with its code and message,
// which the case tables hold as plain strings. Failures come from real conditions, such as names,
// other handles and attributes, or from faults that InjectFaults queues for one kind of file call.
// Several tests clear the hook with SetFaultHook({}) before they look at the files.
constexpr const char* FileNotFound = "EInOutError 2: File not found";
constexpr const char* InvalidFilename = "EInOutError 3: Invalid filename";
constexpr const char* AccessDenied = "EInOutError 5: File access denied";
// The code 32 has no wording of its own, so the message just repeats the number.
constexpr const char* SharingViolation = "EInOutError 32: I/O error 32";
constexpr const char* NameTooLong = "EInOutError 206: File name too long";
// The codes 100 and 101 with these texts are the program's own. A system error of the same number
// reads "I/O error 100" instead, as EachErrorOfTheOpenReadsAsItsCode checks.
constexpr const char* ReadBeyondEnd = "EInOutError 100: Read beyond end of file";
constexpr const char* DiskFull = "EInOutError 101: Disk full";

// Exports the whole store, records 1 to RecordCount, with the default regional settings and
// returns the outcome as a text. Tests that expect the export to succeed fill the store from
// PlausibleRecords, whose values can all be formatted.
std::string ExportOutcome(const TRecordStore& Store, const std::string& FileName) {
  return Outcome([&] {
    presentation::SaveRangeAsCsv(Store, FileName, 1, Store.RecordCount(),
                                 presentation::TRecordFormatter(presentation::TRegionalSettings()));
  });
}

// Records whose texts can all be made, for the export: five-minute samples of 10 °C at 50 %.
TBytes PlausibleRecords(std::size_t Count) {
  TBytes Bytes;
  for (std::size_t Index = 0; Index < Count; ++Index) {
    // A day has 288 steps of five minutes, so Index 3 lies 15 minutes after the first record. The
    // cast matters: a whole-number division would give the indexes 0 to 287 the same time stamp.
    const history::THistoryRecord Record =
        testsupport::TRecordBuilder()
            .Timestamp(38051.5 + static_cast<double>(Index) / 288)
            .Single(history::THistoryRecord::OffsetTempOutdoor, 10.0f)
            .Single(history::THistoryRecord::OffsetHumidityOutdoor, 50.0f)
            .Single(history::THistoryRecord::OffsetHumidityIndoor, 40.0f);
    Bytes.insert(Bytes.end(), Record.Image.begin(), Record.Image.end());
  }
  return Bytes;
}

// Lists files and subfolders, but not what the subfolders hold. The directory iterator promises no
// order, so the names are sorted, and the lists they are compared with must be in sorted order
// too.
TNames NamesIn(const fs::path& Folder) {
  TNames Names;
  for (const auto& Entry : fs::directory_iterator(Folder)) {
    Names.push_back(Entry.path().filename().string());
  }
  std::sort(Names.begin(), Names.end());
  return Names;
}

// The save's temporary file in Folder, "" when there is none.
std::string TemporaryIn(const fs::path& Folder) {
  // Takes the first name with both the prefix and the suffix, which is enough because the tests
  // run one save at a time.
  for (const auto& Entry : fs::directory_iterator(Folder)) {
    const std::string Name = Entry.path().filename().string();
    if (Name.starts_with(".meteodat-") && Name.ends_with(".tmp")) return Entry.path().string();
  }
  return "";
}

// The common base of the test classes below; Folder, Calls, StoreOf, LogCalls and InjectFaults are
// inherited from TFileLayerTest.
class FileAccessWindowsTest : public testsupport::TFileLayerTest {};

// ----- Names that lead nowhere ---------------------------------------------------------------

// The folder's absolute name and "missing\" and x's, Length characters in all.
std::string NameOfLength(const std::string& Folder, std::size_t Length) {
  // The folder's full name is measured because the limit applies to the whole path. Length must
  // not be below the length of this prefix, as the subtraction is unsigned. With a prefix of 60
  // characters and Length 259, 199 x's are added.
  std::string Name = windowstests::FullName(Folder) + "\\missing\\";
  Name.append(Length - Name.size(), 'x');
  return Name;
}

// One name with the outcomes expected of it. Name is a plain function pointer that builds the name
// from the folder, known only once the test runs, so the lambdas in the table cannot capture
// anything.
struct TNameCase {
  const char* Label;
  std::string (*Name)(const std::string& Folder);
  const char* Load;
  const char* Save;  // nullptr where the save succeeds
  bool Untouched;    // refused before the file layer makes any call
};

// MAX_PATH is 260 and counts the closing null, so 259 characters are the longest name let through:
// LongestName reaches the system and fails on its missing folder, while one character more is
// refused before any file call. ThroughAFile and AFolder rely on plain.dat and sub, which the test
// creates first.
const TNameCase NameCases[] = {
    {"MissingFile", [](const std::string& F) { return F + "\\missing.dat"; }, FileNotFound,
     nullptr, false},
    {"MissingFolder", [](const std::string& F) { return F + "\\missing\\june.dat"; },
     InvalidFilename, InvalidFilename, false},
    {"ForwardSlashes", [](const std::string& F) { return F + "/missing/june.dat"; },
     InvalidFilename, InvalidFilename, false},
    {"ThroughAFile", [](const std::string& F) { return F + "\\plain.dat\\june.dat"; },
     InvalidFilename, InvalidFilename, false},
    {"AFolder", [](const std::string& F) { return F + "\\sub"; }, AccessDenied, AccessDenied,
     false},
    {"LongestName", [](const std::string& F) { return NameOfLength(F, MAX_PATH - 1); },
     InvalidFilename, InvalidFilename, false},
    {"NameTooLong", [](const std::string& F) { return NameOfLength(F, MAX_PATH); }, NameTooLong,
     NameTooLong, true},
    // Shorter than 260 characters, but not once the current folder is put in front.
    {"RelativeNameTooLong",
     [](const std::string&) {
       // Called with no buffer, GetCurrentDirectoryW returns the folder's length plus one for the
       // null. For a folder of 40 characters the name gets 264 - 41 = 223, and folder, backslash
       // and name make 40 + 1 + 223 = 264, which is over the limit.
       return std::string(MAX_PATH + 4 - ::GetCurrentDirectoryW(0, nullptr), 'r');
     },
     NameTooLong, NameTooLong, true},
    {"NotUtf8", [](const std::string& F) { return F + "\\june\xff.dat"; },
     "EInOutError 1113: I/O error 1113", "EInOutError 1113: I/O error 1113", true},
};

// GoogleTest finds this overload by the argument's type and prints the label instead of the bytes
// of the structure. The other case types below have one for the same reason.
void PrintTo(const TNameCase& Case, std::ostream* Out) { *Out << Case.Label; }

class FileAccessWindowsNameTest : public FileAccessWindowsTest,
                                  public ::testing::WithParamInterface<TNameCase> {};

TEST_P(FileAccessWindowsNameTest, FailsWithTheSystemsCodeAndChangesNothing) {
  const TNameCase& Case = GetParam();
  // These two are made before the names are listed, so that Before holds them and a later
  // difference can only come from the save or the export.
  WriteBytes(Folder / "plain.dat", PatternRecords(1));
  fs::create_directory(Folder.Path() / "sub");
  const std::string Name = Case.Name(Folder.Path().string());
  const TBytes Previous = PatternRecords(2, 1);
  TRecordStore Store = StoreOf(Previous);
  const TNames Before = NamesIn(Folder.Path());

  // Logging starts after the set-up and covers the load, the save and the export alike, so an
  // Untouched case must make no file call in any of the three.
  LogCalls();
  EXPECT_EQ(LoadOutcome(Store, Name), Case.Load);
  EXPECT_EQ(StoreBytes(Store), Previous);
  // A null Save marks a name that can be written, such as a missing file in an existing folder.
  // Saving there would add a file, so the comparison of names is left out as well.
  if (Case.Save != nullptr) {
    EXPECT_EQ(SaveOutcome(Store, Name), Case.Save);
    EXPECT_EQ(ExportOutcome(Store, Name), Case.Save);
    EXPECT_EQ(NamesIn(Folder.Path()), Before);
  }
  if (Case.Untouched) {
    EXPECT_EQ(Calls, std::vector<TFileCall>{});
  }
}

// The label becomes part of the test's name, so labels must be unique within their table and
// consist of letters and digits.
INSTANTIATE_TEST_SUITE_P(, FileAccessWindowsNameTest, ::testing::ValuesIn(NameCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

TEST_F(FileAccessWindowsTest, RefusesATemporaryNameOf260CharactersBeforeWritingAnything) {
  // A folder whose name leaves room for a target but not for ".meteodat-XXXXXXXX.tmp" beside it.
  std::string Deep = windowstests::FullName(Folder.Path().string()) + "\\";
  // The folder's name is brought to 244 characters. The target then has 244 + 1 + 8 = 253, which
  // fits, but the temporary name of 22 characters makes 244 + 1 + 22 = 267, which does not.
  // CreateDirectoryW has a lower limit of its own, and 244 is still below it.
  Deep.append(MAX_PATH - 16 - Deep.size(), 'd');
  ASSERT_TRUE(::CreateDirectoryW(Wide(Deep).c_str(), nullptr)) << ::GetLastError();
  const std::string Target = Deep + "\\june.dat";
  const TRecordStore Store = StoreOf(PatternRecords(2));

  EXPECT_EQ(SaveOutcome(Store, Target), NameTooLong);
  // The empty folder shows that the name was refused before a temporary file or the target was
  // created.
  EXPECT_EQ(NamesIn(Deep), TNames{});
}

TEST_F(FileAccessWindowsTest, RefusesAFileOf2GiBBeforeReadingIt) {
  const std::string Huge = Folder / "huge.dat";
  {
    const HANDLE File = ::CreateFileW(Wide(Huge).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(File, INVALID_HANDLE_VALUE);
    // Marking the file as sparse lets it have its length without taking 2 GiB of disk space; the
    // test needs only the length.
    DWORD Returned = 0;
    ::DeviceIoControl(File, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &Returned, nullptr);
    LARGE_INTEGER Size;
    // The smallest length that is refused, 2147483648 bytes. The shift is done in 64 bits because
    // the value does not fit in a 32-bit int.
    Size.QuadPart = std::int64_t{1} << 31;
    const bool Sized = ::SetFilePointerEx(File, Size, nullptr, FILE_BEGIN) && ::SetEndOfFile(File);
    ::CloseHandle(File);
    // Checked after the handle is closed, because ASSERT_TRUE leaves the test at once. The handle
    // shares nothing, so it must be closed before the load as well.
    ASSERT_TRUE(Sized);
  }
  const TBytes Previous = PatternRecords(3, 1);
  TRecordStore Store = StoreOf(Previous);
  LogCalls();

  EXPECT_EQ(LoadOutcome(Store, Huge),
            "EInOutError 223: File too large: a history file must be smaller than 2 GiB");
  EXPECT_EQ(StoreBytes(Store), Previous);
  // The length alone decides: the file may be opened and measured, but no read may be logged.
  EXPECT_EQ(std::count(Calls.begin(), Calls.end(), TFileCall::Read), 0);
}

TEST_F(FileAccessWindowsTest, UnicodeNamesAreTheNamesOnDisk) {
  const std::string Name = "M\xc3\xa9t\xc3\xa9o \xe6\x97\xa5\xe6\x9c\xac \xce\xa9";  // Météo 日本 Ω
  // The path expected on disk is built from wide characters, apart from the conversion the file
  // layer makes of the UTF-8 name.
  const fs::path Wanted = Folder.Path() / fs::path(Wide(Name));
  const TBytes Content = PlausibleRecords(3);
  const TRecordStore Store = StoreOf(Content);

  EXPECT_EQ(SaveOutcome(Store, Folder.Path().string() + "\\" + Name + ".dat"), NoError);
  EXPECT_EQ(ExportOutcome(Store, Folder.Path().string() + "\\" + Name + ".csv"), NoError);
  // concat adds the extension without a separator and changes the path it is called on, hence the
  // copy of Wanted each time.
  EXPECT_TRUE(fs::is_regular_file(fs::path(Wanted).concat(L".dat")));
  EXPECT_TRUE(fs::is_regular_file(fs::path(Wanted).concat(L".csv")));
  TRecordStore Loaded;
  EXPECT_EQ(LoadOutcome(Loaded, Folder.Path().string() + "\\" + Name + ".dat"), NoError);
  EXPECT_EQ(StoreBytes(Loaded), Content);
}

// ----- Files other programs hold ---------------------------------------------------------------

enum class TSaveResult { Refused, ReplacedOrKept };

// Describes a handle that another program holds on the target while the test loads and saves.
// Windows checks sharing both ways: a new open must ask only for what the holder shares, and must
// itself share what the holder already does.
struct TSharingCase {
  const char* Label;
  DWORD Access;   // of the other program's handle
  DWORD Sharing;  // what it lets others do meanwhile
  const char* Load;
  TSaveResult Save;
  const char* Refusal;  // for Refused
};

// A holder that only reads and shares only reading still blocks the load, while one that shares
// writing too does not: the load asks for write access as well. With everything shared, deletion
// included, the replace may succeed or fail, so both endings are accepted.
const TSharingCase SharingCases[] = {
    {"NotShared", GENERIC_READ, 0, SharingViolation, TSaveResult::Refused, SharingViolation},
    {"SharedForReading", GENERIC_READ, FILE_SHARE_READ, SharingViolation, TSaveResult::Refused,
     SharingViolation},
    // Loaded, but the replace could not remove it: refused before anything is written.
    {"SharedForReadingAndWriting", GENERIC_READ | GENERIC_WRITE,
     FILE_SHARE_READ | FILE_SHARE_WRITE, NoError, TSaveResult::Refused, SharingViolation},
    {"SharedForEverything", GENERIC_READ | GENERIC_WRITE,
     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NoError, TSaveResult::ReplacedOrKept,
     nullptr},
};

void PrintTo(const TSharingCase& Case, std::ostream* Out) { *Out << Case.Label; }

class FileAccessWindowsSharingTest : public FileAccessWindowsTest,
                                     public ::testing::WithParamInterface<TSharingCase> {};

// A save over a held file either replaces it completely or leaves it whole and says why: never
// anything between, and never a temporary file left behind.
TEST_P(FileAccessWindowsSharingTest, LoadsWhereSharedAndReplacesWholeOrNotAtAll) {
  const TSharingCase& Case = GetParam();
  const std::string Target = Folder / "target.dat";
  const TBytes Old = PatternRecords(4, 2);
  // Old and new content differ in length, 4 records against 2, as well as in their pattern, so a
  // mixture would match neither.
  const TBytes New = PatternRecords(2, 7);
  WriteBytes(Target, Old);
  TRecordStore Store = StoreOf(New);

  std::string Load;
  std::string Save;
  {
    // The handle lives only in this block. It must be closed before the checks below read the
    // target, since a holder that shares nothing would block them too.
    const THeldFile Other(Target, Case.Access, Case.Sharing);
    ASSERT_TRUE(Other.IsOpen()) << Other.OpenError();
    // The load goes into a store of its own, so Store still holds the new content for the save.
    TRecordStore Loading;
    Load = LoadOutcome(Loading, Target);
    if (Load == NoError) {
      EXPECT_EQ(StoreBytes(Loading), Old);
    }
    Save = SaveOutcome(Store, Target);
  }
  EXPECT_EQ(Load, Case.Load);
  if (Case.Save == TSaveResult::Refused) {
    EXPECT_EQ(Save, Case.Refusal);
    EXPECT_EQ(ReadBytes(Target), Old);
  } else if (Save == NoError) {
    EXPECT_EQ(ReadBytes(Target), New);
  } else {
    // "EInOutError N: I/O error N" or a named message, and the old content whole.
    const int Code = std::stoi(Save.substr(std::string("EInOutError ").size()));
    // The code is not fixed here, so the expected text is rebuilt from the number found in the
    // message: stoi stops at the colon, and "EInOutError 32: I/O error 32" gives 32.
    EXPECT_EQ(Save, "EInOutError " + std::to_string(Code) + ": " +
                        EInOutError::MessageForCode(Code));
    EXPECT_EQ(ReadBytes(Target), Old);
  }
  // Holds for every case: the replace leaves neither its temporary file nor a second copy behind.
  EXPECT_EQ(NamesIn(Folder.Path()), TNames{"target.dat"});
}

INSTANTIATE_TEST_SUITE_P(, FileAccessWindowsSharingTest, ::testing::ValuesIn(SharingCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// While a save is written, other programs may read and write a history file's temporary file,
// but only read an export's.
TEST_F(FileAccessWindowsTest, TheTemporaryFileIsSharedAsItsKindSays) {
  const TRecordStore Store = StoreOf(PlausibleRecords(3));
  struct TCase {
    const char* Kind;
    std::function<std::string()> Save;
    DWORD WriteError;  // of another program opening it for writing; 0: it may
  };
  const TCase Cases[] = {
      {"history file", [&] { return SaveOutcome(Store, Folder / "out.dat"); }, 0},
      {"export", [&] { return ExportOutcome(Store, Folder / "out.csv"); }, ERROR_SHARING_VIOLATION},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Kind);
    // Both start empty, so the comparisons with a code also fail if the hook never ran.
    std::optional<DWORD> ReadError;
    std::optional<DWORD> WriteError;
    // A default fault lets the write go on; it is there for the callback, which runs while the
    // save has its temporary file open.
    InjectFaults(TFileCall::Write, {TInjectedFault{}}, [&](std::size_t) {
      const std::string Temporary = TemporaryIn(Folder.Path());
      // Writing must be shared here although this handle only reads, because the save already has
      // the file open for writing. Both probes close when the callback returns, before the save
      // moves the file into place.
      const THeldFile Reader(Temporary, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
      ReadError = Reader.OpenError();
      const THeldFile Writer(Temporary, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
      WriteError = Writer.OpenError();
    });
    EXPECT_EQ(Case.Save(), NoError);
    EXPECT_EQ(ReadError, DWORD{0});
    EXPECT_EQ(WriteError, Case.WriteError);
  }
}

// ----- Read-only files and folders -------------------------------------------------------------

TEST_F(FileAccessWindowsTest, TheReadOnlyAttributeDeniesLoadingAndSaving) {
  const std::string Target = Folder / "readonly.dat";
  const TBytes Old = PatternRecords(3, 5);
  WriteBytes(Target, Old);
  ASSERT_TRUE(::SetFileAttributesW(Wide(Target).c_str(), FILE_ATTRIBUTE_READONLY));
  // Takes the attribute off again however the test ends, by a skip or a failed assertion too.
  // Windows does not delete a read-only file, so the temporary folder could not be cleared
  // otherwise.
  struct TClearAttribute {
    std::wstring Name;
    ~TClearAttribute() { ::SetFileAttributesW(Name.c_str(), FILE_ATTRIBUTE_NORMAL); }
  } Clear{Wide(Target)};
  // Tries whether the attribute has any effect for this user. The temporary handle is closed
  // before the branch is entered, so it does not disturb the load and save below.
  if (THeldFile(Target, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE).IsOpen()) {
    GTEST_SKIP() << "the read-only attribute does not hold back this user: Wine running as root "
                    "opens such a file for writing (Windows does not); "
                    "PreparedImmutableFilesDenyLoadingAndSaving makes the denial real there";
  }
  const TBytes Previous = PatternRecords(2, 1);
  TRecordStore Store = StoreOf(Previous);

  // Reading alone would be allowed by the attribute; the load is denied because it opens the file
  // for writing too.
  EXPECT_EQ(LoadOutcome(Store, Target), AccessDenied);
  EXPECT_EQ(StoreBytes(Store), Previous);
  EXPECT_EQ(SaveOutcome(Store, Target), AccessDenied);
  EXPECT_EQ(ExportOutcome(Store, Target), AccessDenied);
  EXPECT_EQ(ReadBytes(Target), Old);
  EXPECT_EQ(NamesIn(Folder.Path()), TNames{"readonly.dat"});
}

TEST_F(FileAccessWindowsTest, PreparedImmutableFilesDenyLoadingAndSaving) {
  // The prepared folder lies outside this test's own Folder. Without it there is nothing to check,
  // and the test is skipped rather than failed.
  const std::optional<std::string> Prepared = windowstests::PreparedFolder();
  if (!Prepared) {
    GTEST_SKIP() << "no prepared folder: scripts/test-windows makes an immutable file and folder "
                    "from the Linux side for the run under Wine";
  }
  const std::string Frozen = *Prepared + "\\frozen.dat";
  const std::string FrozenFolder = *Prepared + "\\frozen";
  // The same trial as for the read-only attribute: if the file opens for writing, the denials
  // expected below cannot occur.
  if (THeldFile(Frozen, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE).IsOpen()) {
    GTEST_SKIP() << "the prepared frozen.dat can be written: the Linux side could not make it "
                    "immutable (chattr +i needs CAP_LINUX_IMMUTABLE)";
  }
  const TBytes Old = ReadBytes(Frozen);
  // Listed before the saves, so that a temporary file left beside frozen.dat would show up below.
  const TNames Before = NamesIn(*Prepared);
  const TBytes Previous = PatternRecords(2, 1);
  TRecordStore Store = StoreOf(Previous);

  EXPECT_EQ(LoadOutcome(Store, Frozen), AccessDenied);
  EXPECT_EQ(StoreBytes(Store), Previous);
  EXPECT_EQ(SaveOutcome(Store, Frozen), AccessDenied);
  // The target does not exist yet, so the denial comes from the folder, in which no new file can
  // be created.
  EXPECT_EQ(SaveOutcome(Store, FrozenFolder + "\\new.dat"), AccessDenied);
  EXPECT_EQ(ExportOutcome(Store, FrozenFolder + "\\new.csv"), AccessDenied);
  EXPECT_EQ(ReadBytes(Frozen), Old);
  EXPECT_EQ(NamesIn(*Prepared), Before);
  EXPECT_EQ(NamesIn(FrozenFolder), TNames{});
}

TEST_F(FileAccessWindowsTest, PreparedSymbolicLinkIsReplacedWhereItPoints) {
  const std::optional<std::string> Prepared = windowstests::PreparedFolder();
  if (!Prepared) {
    GTEST_SKIP() << "no prepared folder: scripts/test-windows makes a symbolic link from the Linux "
                    "side for the run under Wine (Wine's CreateSymbolicLinkW makes none)";
  }
  const TBytes Content = PatternRecords(2, 9);
  const TRecordStore Store = StoreOf(Content);
  const TNames Before = NamesIn(*Prepared);

  EXPECT_EQ(SaveOutcome(Store, *Prepared + "\\link.dat"), NoError);
  // The new content is found in the file the link points to, so the save followed the link instead
  // of putting a file in its place.
  EXPECT_EQ(ReadBytes(*Prepared + "\\real\\history.dat"), Content);
  EXPECT_EQ(NamesIn(*Prepared), Before);
  // Together with the check above this covers both folders in which a temporary file could remain:
  // the link's and that of the real file.
  EXPECT_EQ(NamesIn(*Prepared + "\\real"), TNames{"history.dat"});
}

// ----- Replaces that fail half-way -------------------------------------------------------------

// What the fault hook does to the target just before the replace fails.
enum class TTargetFate { Kept, Removed, MovedAway };

// A failing replace has two sides: the code the rename reports, from Faults, and the state Windows
// leaves on disk, which Fate brings about by hand. Save, Target and Names then describe the error,
// the target's content and the folder afterwards.
struct TReplaceCase {
  const char* Label;
  bool TargetExists;
  TTargetFate Fate;
  std::vector<TInjectedFault> Faults;  // of the renames in turn: the replace, then the move
  const char* Save;                    // "<target>" and "<temporary>" stand for their names
  const char* Target;                  // "old", "new" or "none"
  TNames Names;                        // "<temporary>" for the temporary file
};

// The number of faults decides how far the recovery gets. With Fail(1176) alone the following move
// is real and puts the new content in place. With Fail(5) after it the move fails too, the content
// stays in the temporary file, and the error still carries the first code, 1176.
const TReplaceCase ReplaceCases[] = {
    {"ReplacedCannotBeRemoved", true, TTargetFate::Kept, {Fail(1175)},
     "EInOutError 1175: I/O error 1175", "old", {"target.dat"}},
    {"ReplaceDenied", true, TTargetFate::Kept, {Fail(5)}, AccessDenied, "old", {"target.dat"}},
    // Windows removed the target (1176) or renamed it (1177) and could not put the new one in
    // its place: the new content is moved there, or kept where it is, and the error says so.
    {"RemovedThenMovedIntoPlace", true, TTargetFate::Removed, {Fail(1176)},
     "EInOutError 1176: I/O error 1176 while replacing <target>; the new content is in place",
     "new", {"target.dat"}},
    {"RemovedAndTheMoveFails", true, TTargetFate::Removed, {Fail(1176), Fail(5)},
     "EInOutError 1176: I/O error 1176 while replacing <target>; the new content is in "
     "<temporary>",
     "none", {"<temporary>"}},
    {"RenamedThenMovedIntoPlace", true, TTargetFate::MovedAway, {Fail(1177)},
     "EInOutError 1177: I/O error 1177 while replacing <target>; the new content is in place",
     "new", {"moved-away.dat", "target.dat"}},
    // The target went after the save began: the new file is simply created.
    {"TargetGoneMeanwhile", true, TTargetFate::Removed, {TInjectedFault{}}, NoError, "new",
     {"target.dat"}},
    {"NewFileMoveFails", false, TTargetFate::Kept, {Fail(5)}, AccessDenied, "none", {}},
};

void PrintTo(const TReplaceCase& Case, std::ostream* Out) { *Out << Case.Label; }

class FileAccessWindowsReplaceTest : public FileAccessWindowsTest,
                                     public ::testing::WithParamInterface<TReplaceCase> {};

// Replaces the first occurrence only and returns a text without the placeholder unchanged, so it
// can be applied to each expected message, whether or not it names a file.
std::string Substituted(std::string Text, const std::string& Placeholder, const std::string& Name) {
  const std::size_t At = Text.find(Placeholder);
  if (At != std::string::npos) Text.replace(At, Placeholder.size(), Name);
  return Text;
}

TEST_P(FileAccessWindowsReplaceTest, NeverLosesTheNewContent) {
  const TReplaceCase& Case = GetParam();
  const std::string Target = Folder / "target.dat";
  const TBytes Old = PatternRecords(4, 2);
  const TBytes New = PatternRecords(2, 7);
  if (Case.TargetExists) WriteBytes(Target, Old);
  const TRecordStore Store = StoreOf(New);

  // The callback gets the number of the rename, counted from 0. The target's fate belongs to the
  // replace, number 0; the move that may follow must find the disk as that left it.
  InjectFaults(TFileCall::Rename, Case.Faults, [&](std::size_t Rename) {
    if (Rename != 0) return;
    if (Case.Fate == TTargetFate::Removed) ::DeleteFileW(Wide(Target).c_str());
    if (Case.Fate == TTargetFate::MovedAway) {
      ::MoveFileW(Wide(Target).c_str(), Wide(Folder / "moved-away.dat").c_str());
    }
  });
  const std::string Save = SaveOutcome(Store, Target);
  history::os::SetFaultHook({});

  // Empty when the save left no temporary file. The expected texts of those cases do not contain
  // "<temporary>", so the empty name is not used in them.
  const std::string Temporary = TemporaryIn(Folder.Path());
  // The error names its files by the folder's final path, which can differ from the path the test
  // was given, so the expected text starts from FinalName.
  const std::string Final = windowstests::FinalName(Folder.Path().string()) + "\\";
  EXPECT_EQ(Save, Substituted(Substituted(Case.Save, "<target>", Final + "target.dat"),
                              "<temporary>", Final + fs::path(Temporary).filename().string()));
  // Turned into a string first, because comparing two const char pointers would compare addresses
  // and not texts.
  if (std::string(Case.Target) == "none") {
    EXPECT_FALSE(fs::exists(Target));
  } else {
    EXPECT_EQ(ReadBytes(Target), std::string(Case.Target) == "new" ? New : Old);
  }
  // A copy, since the case is constant and the temporary file's name is known only after the save.
  TNames Names = Case.Names;
  for (std::string& Name : Names) {
    if (Name == "<temporary>") Name = fs::path(Temporary).filename().string();
  }
  EXPECT_EQ(NamesIn(Folder.Path()), Names);
  if (!Temporary.empty()) {
    // Where a temporary file is left, it must hold the whole new content, because it is then the
    // only copy on disk.
    EXPECT_EQ(ReadBytes(Temporary), New);
  }
}

INSTANTIATE_TEST_SUITE_P(, FileAccessWindowsReplaceTest, ::testing::ValuesIn(ReplaceCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// ----- Faults of single calls ----------------------------------------------------------------

TEST_F(FileAccessWindowsTest, EachErrorOfTheOpenReadsAsItsCode) {
  const struct {
    int Code;
    const char* Load;
  } Cases[] = {
      {2, FileNotFound},
      {3, InvalidFilename},
      {4, "EInOutError 4: Too many open files"},
      {5, AccessDenied},
      {32, SharingViolation},
      // The system's numbers 100 and 101 are not the program's own codes of the same number.
      {100, "EInOutError 100: I/O error 100"},
      {101, "EInOutError 101: I/O error 101"},
      {1117, "EInOutError 1117: I/O error 1117"},
  };
  WriteBytes(Folder / "june.dat", PatternRecords(3, 2));
  const TBytes Previous = PatternRecords(2, 1);
  TRecordStore Store = StoreOf(Previous);
  // Each turn queues a fresh fault for the next open. The store is not rebuilt in between, so it
  // must come through all the failed loads unchanged.
  for (const auto& Case : Cases) {
    InjectFaults(TFileCall::Open, {Fail(Case.Code)});
    EXPECT_EQ(LoadOutcome(Store, Folder / "june.dat"), Case.Load) << "code " << Case.Code;
    EXPECT_EQ(StoreBytes(Store), Previous) << "code " << Case.Code;
  }
}

// A fault in one kind of call during a save over an existing file. A default TInjectedFault lets
// its call pass, so the ones placed before Fail choose which call of that kind fails.
struct TSaveFaultCase {
  const char* Label;
  TFileCall Call;
  std::vector<TInjectedFault> Faults;  // met by the calls of that kind in turn
  const char* Save;
};

// The cases of Open depend on the order of opens in a save: one default fault makes the second
// open fail, which concerns removing the target, and two make the third fail, which creates the
// temporary file. A change in that order shifts these cases to other calls.
const TSaveFaultCase SaveFaultCases[] = {
    {"TargetTypeUnknown", TFileCall::Stat, {Fail(6)}, "EInOutError 6: I/O error 6"},
    {"TargetCannotBeRemoved", TFileCall::Open, {TInjectedFault{}, Fail(5)}, AccessDenied},
    {"TemporaryCannotBeCreated", TFileCall::Open, {TInjectedFault{}, TInjectedFault{}, Fail(5)},
     AccessDenied},
    {"WriteFails", TFileCall::Write, {Fail(112)}, "EInOutError 112: I/O error 112"},
    {"WriteComesShort", TFileCall::Write, {Deliver(100)}, DiskFull},
    {"FlushFails", TFileCall::Flush, {Fail(1117)}, "EInOutError 1117: I/O error 1117"},
    {"CloseFails", TFileCall::Close, {Fail(6)}, "EInOutError 6: I/O error 6"},
};

void PrintTo(const TSaveFaultCase& Case, std::ostream* Out) { *Out << Case.Label; }

class FileAccessWindowsSaveFaultTest : public FileAccessWindowsTest,
                                       public ::testing::WithParamInterface<TSaveFaultCase> {};

TEST_P(FileAccessWindowsSaveFaultTest, LeavesTheTargetAsItWasAndNoTemporaryFile) {
  const TSaveFaultCase& Case = GetParam();
  const std::string Target = Folder / "target.dat";
  const TBytes Old = PatternRecords(2, 3);
  WriteBytes(Target, Old);
  // Five records are 280 bytes, so the write that delivers only 100 really comes short and is
  // reported as a full disk.
  const TRecordStore Store = StoreOf(PatternRecords(5, 1));

  InjectFaults(Case.Call, Case.Faults);
  EXPECT_EQ(SaveOutcome(Store, Target), Case.Save);
  // The hook is cleared before the folder is examined, so that no queued fault is left for later
  // calls.
  history::os::SetFaultHook({});
  EXPECT_EQ(ReadBytes(Target), Old);
  EXPECT_EQ(NamesIn(Folder.Path()), TNames{"target.dat"});
}

INSTANTIATE_TEST_SUITE_P(, FileAccessWindowsSaveFaultTest, ::testing::ValuesIn(SaveFaultCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// A fault in one kind of call during a load, with what the store must hold afterwards. Unlike a
// refused open, a fault after reading has begun does not bring the previous records back.
struct TLoadFaultCase {
  const char* Label;
  TFileCall Call;
  std::vector<TInjectedFault> Faults;
  const char* Load;
  int FileRecords;  // leading records holding the file's images, the others zero bytes;
                    // -1: the store keeps its previous records
};

// The length is asked for before the store is touched, so LengthFails keeps the old records.
// Delivering 3 * 56 = 168 bytes and then nothing, or an error, leaves three records read. When
// only the close fails, all eight are there although the load reports an error.
const TLoadFaultCase LoadFaultCases[] = {
    {"LengthFails", TFileCall::Stat, {Fail(1117)}, "EInOutError 1117: I/O error 1117", -1},
    {"ReadEndsPartWay", TFileCall::Read, {Deliver(3 * 56), Deliver(0)}, ReadBeyondEnd, 3},
    {"ReadFailsPartWay", TFileCall::Read, {Deliver(3 * 56), Fail(23)},
     "EInOutError 23: I/O error 23", 3},
    {"CloseFails", TFileCall::Close, {Fail(6)}, "EInOutError 6: I/O error 6", 8},
};

void PrintTo(const TLoadFaultCase& Case, std::ostream* Out) { *Out << Case.Label; }

class FileAccessWindowsLoadFaultTest : public FileAccessWindowsTest,
                                       public ::testing::WithParamInterface<TLoadFaultCase> {};

TEST_P(FileAccessWindowsLoadFaultTest, LeavesTheRecordsReadBeforeTheFault) {
  const TLoadFaultCase& Case = GetParam();
  TBytes File = PatternRecords(9, 6);
  // Nine records of 504 bytes in all are cut to 468: eight whole records and 20 bytes of the
  // ninth, which never become a record.
  File.resize(8 * 56 + 20);
  WriteBytes(Folder / "june.dat", File);
  const TBytes Previous = PatternRecords(2, 1);
  TRecordStore Store = StoreOf(Previous);
  TBytes Expected = Previous;
  if (Case.FileRecords >= 0) {
    // The store has its full size of eight records even after a partial read. With FileRecords 3
    // the expected bytes are 168 from the file, followed by 280 zero bytes.
    Expected = testsupport::RecordSlice(File, 1, static_cast<std::size_t>(Case.FileRecords));
    Expected.resize(8 * 56, 0);
  }

  InjectFaults(Case.Call, Case.Faults);
  EXPECT_EQ(LoadOutcome(Store, Folder / "june.dat"), Case.Load);
  history::os::SetFaultHook({});
  EXPECT_EQ(StoreBytes(Store), Expected);
  // Nothing stays open: the file can be opened without any sharing.
  EXPECT_TRUE(THeldFile(Folder / "june.dat", GENERIC_READ | GENERIC_WRITE, 0).IsOpen());
}

INSTANTIATE_TEST_SUITE_P(, FileAccessWindowsLoadFaultTest, ::testing::ValuesIn(LoadFaultCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// ----- Sources without a length --------------------------------------------------------------

// Writes Bytes into Handle from a thread of its own, in pieces of 1 to 9000 bytes, then closes
// it: the reader then meets the pipe's end.
std::thread StartWriter(HANDLE Handle, const TBytes& Bytes, bool Connect = false) {
  // The thread owns Handle and closes it on each way out, but holds Bytes only by reference: the
  // caller must keep them alive until it has joined the thread.
  return std::thread([Handle, &Bytes, Connect] {
    // A reader may connect between the creation of the pipe and this call. ConnectNamedPipe then
    // returns false with ERROR_PIPE_CONNECTED, which counts as connected.
    if (Connect && !::ConnectNamedPipe(Handle, nullptr) &&
        ::GetLastError() != ERROR_PIPE_CONNECTED) {
      ::CloseHandle(Handle);
      return;
    }
    std::size_t Piece = 1;
    for (std::size_t Done = 0; Done < Bytes.size();) {
      const auto Count = static_cast<DWORD>(std::min(Bytes.size() - Done, Piece));
      DWORD Written = 0;
      // Fails when the reader has closed its end; the thread then stops instead of trying again.
      if (!::WriteFile(Handle, Bytes.data() + Done, Count, &Written, nullptr)) break;
      Done += Written;
      // The sizes run 1, 7, 49, 343, 2401, 7806, 636 and so on, so the pieces seldom end where a
      // record does. 9001 is prime, so the remainder never becomes 0, which would keep the loop
      // from advancing.
      Piece = Piece * 7 % 9001;
    }
    // Waits until the reader has taken everything from the named pipe before the handle is closed.
    if (Connect) ::FlushFileBuffers(Handle);
    ::CloseHandle(Handle);
  });
}

// Eight records and 20 bytes of a ninth, then more than one of the pieces a source without a
// length is read in (4 MiB).
const std::size_t PipedRecordCounts[] = {8, 80'001};

TBytes PipedContent(std::size_t Count) {
  // One record more than Count is made and then cut to 20 bytes. Count 8 gives 468 bytes; 80,001
  // gives 4,480,076, more than the 4,194,304 of one 4 MiB piece.
  TBytes Bytes = PatternRecords(Count + 1, 3);
  Bytes.resize(Count * history::THistoryRecord::Size + 20);
  return Bytes;
}

// Sets the standard input to a handle while it lives.
class TStandardInput {
 public:
  // The standard input belongs to the whole process, so the old handle is kept and put back by the
  // destructor. The object does not own Handle: the caller closes it, after this object is gone.
  explicit TStandardInput(HANDLE Handle) : Saved(::GetStdHandle(STD_INPUT_HANDLE)) {
    ::SetStdHandle(STD_INPUT_HANDLE, Handle);
  }
  ~TStandardInput() { ::SetStdHandle(STD_INPUT_HANDLE, Saved); }
  // A copy would restore the saved handle a second time, possibly while another one is meant to be
  // in use.
  TStandardInput(const TStandardInput&) = delete;
  TStandardInput& operator=(const TStandardInput&) = delete;

 private:
  HANDLE Saved;
};

TEST_F(FileAccessWindowsTest, APipeAsStandardInputIsReadToItsEnd) {
  for (const std::size_t Count : PipedRecordCounts) {
    SCOPED_TRACE(std::to_string(Count) + " records");
    const TBytes Content = PipedContent(Count);
    const TBytes Records(Content.begin(), Content.end() - 20);
    // Reading uses the pipe up, so the summary and the load each get a pipe and a writer of their
    // own.
    for (const bool Summary : {false, true}) {
      HANDLE Read = nullptr, Write = nullptr;
      ASSERT_TRUE(::CreatePipe(&Read, &Write, nullptr, 0));
      // The writer needs its own thread: once the pipe's buffer is full, a write waits until
      // someone reads, and the reading happens on this thread.
      std::thread Writer = StartWriter(Write, Content);
      {
        const TStandardInput Input(Read);
        if (Summary) {
          const history::THistorySummary Result = history::SummariseStandardInput();
          EXPECT_EQ(Result.RecordCount, Count);
          EXPECT_EQ(Result.TrailingBytes, 20u);
          ASSERT_TRUE(Result.Last.has_value());
          EXPECT_TRUE(std::equal(Result.Last->Image.begin(), Result.Last->Image.end(),
                                 Records.end() - history::THistoryRecord::Size));
        } else {
          // Opening and closing the standard input here reads nothing and must not close the
          // process's own handle, since the load right after it still needs the pipe.
          history::os::TFile File = history::os::TFile::StandardInput();
          EXPECT_FALSE(File.IsRegular());
          File.Close();
          TRecordStore Store;
          Store.LoadFromStandardInput();
          EXPECT_EQ(StoreBytes(Store), Records);
        }
      }
      // Joined before Content goes out of scope, because the thread reads from it by reference.
      Writer.join();
      ::CloseHandle(Read);  // the standard input's own handle stays open: the layer took a copy
    }
  }
}

TEST_F(FileAccessWindowsTest, ANamedPipeIsReadToItsEnd) {
  // The process number keeps test runs that go on at the same time from using the same pipe name.
  const std::string Name = "\\\\.\\pipe\\meteodat-test-" + std::to_string(::GetCurrentProcessId());
  for (const std::size_t Count : PipedRecordCounts) {
    SCOPED_TRACE(std::to_string(Count) + " records");
    const TBytes Content = PipedContent(Count);
    // Created before the load, which opens the pipe by its name and would otherwise find nothing.
    // Only one instance is allowed, so the writer must have closed this one before the next round
    // can create it again; the join sees to that.
    const HANDLE Server =
        ::CreateNamedPipeW(Wide(Name).c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                           65536, 65536, 0, nullptr);
    ASSERT_NE(Server, INVALID_HANDLE_VALUE) << ::GetLastError();
    std::thread Writer = StartWriter(Server, Content, true);
    TRecordStore Store;
    EXPECT_EQ(LoadOutcome(Store, Name), NoError);
    Writer.join();
    EXPECT_EQ(StoreBytes(Store), TBytes(Content.begin(), Content.end() - 20));
  }
}

TEST_F(FileAccessWindowsTest, AFileAsStandardInputIsReadWholeAsByName) {
  const TBytes Content = PipedContent(8);
  WriteBytes(Folder / "june.dat", Content);
  const HANDLE File = ::CreateFileW(Wide(Folder / "june.dat").c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  {
    const TStandardInput Input(File);
    history::os::TFile Duplicate = history::os::TFile::StandardInput();
    // A file behind the standard input is recognised as regular, unlike the pipe in the test
    // above, and the summary still counts 8 records and 20 trailing bytes.
    EXPECT_TRUE(Duplicate.IsRegular());
    Duplicate.Close();
    const history::THistorySummary Summary = history::SummariseStandardInput();
    EXPECT_EQ(Summary.RecordCount, 8u);
    EXPECT_EQ(Summary.TrailingBytes, 20u);
  }
  ::CloseHandle(File);
}

// The console control handler removes a save's temporary file while it is open: the file is
// opened sharing its deletion. A save whose temporary file went so fails and leaves the target.
TEST_F(FileAccessWindowsTest, TheTemporaryFileCanBeDeletedWhileItIsWritten) {
  const TRecordStore Store = StoreOf(PlausibleRecords(3));
  const TBytes Old = PatternRecords(2, 5);
  WriteBytes(Folder / "out.dat", Old);
  bool Deleted = false;
  // The callback deletes the temporary file by its name just as the save is about to write to it;
  // the default fault then lets the write itself go on.
  InjectFaults(TFileCall::Write, {TInjectedFault{}}, [&](std::size_t) {
    Deleted = ::DeleteFileW(Wide(TemporaryIn(Folder.Path())).c_str()) != 0;
  });
  // Only failure is required, not a particular code. What matters is checked below: the old target
  // is whole and no other file remains.
  EXPECT_NE(SaveOutcome(Store, Folder / "out.dat"), NoError);
  history::os::SetFaultHook({});
  EXPECT_TRUE(Deleted) << ::GetLastError();
  EXPECT_EQ(ReadBytes(Folder / "out.dat"), Old);
  EXPECT_EQ(NamesIn(Folder.Path()), TNames{"out.dat"});
}

// ----- The file-name rule --------------------------------------------------------------------

TEST(EnsureExtensionWindowsTest, TheNativeRuleIsTheWindowsOne) {
  // Checked at compile time: the cases below call EnsureExtension without naming a rule, so they
  // hold only where the native delimiters are the Windows ones.
  static_assert(history::TPathDelimiters::Native == history::TPathDelimiters::Windows);
  // A dot in a folder's name is not an extension, ".Dat" counts as ".dat", and only the last
  // extension is looked at, so "june.dat.bak" gets another ".dat". A colon ends the drive part,
  // which leaves "C:" with an empty name that still gets its extension.
  const struct {
    const char* Before;
    const char* Ext;
    const char* After;
  } Cases[] = {
      {"my.data\\june", ".dat", "my.data\\june.dat"},
      {"C:\\Program Files\\Station\\history.Dat", ".dat",
       "C:\\Program Files\\Station\\history.Dat"},
      {"C:\\data\\june.dat.bak", ".dat", "C:\\data\\june.dat.bak.dat"},
      {"C:june.csv", ".csv", "C:june.csv"},
      {"C:", ".csv", "C:.csv"},
  };
  for (const auto& Case : Cases) {
    // EnsureExtension changes the string it is given, so each case works on a copy.
    std::string FileName = Case.Before;
    history::EnsureExtension(Case.Ext, FileName);
    EXPECT_EQ(FileName, Case.After) << Case.Before << " with " << Case.Ext;
  }
}

}  // namespace
