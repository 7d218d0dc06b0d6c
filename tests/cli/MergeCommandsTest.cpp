// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-cli merge: the records and the summary it writes, a target that is one of the inputs,
// inputs given twice under one name or two, inputs that cannot be read, and usage errors.

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/CliRun.h"
#include "tests/support/TestFiles.h"

namespace {

using history::THistoryRecord;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::RunCli;
using testsupport::TBytes;
using testsupport::TCliResult;
using testsupport::WriteBytes;
using TRecords = std::vector<THistoryRecord>;

// Sought with a newline before it, so the usage must start a line of its own; the same text serves
// for errors on the standard error and for --help on the standard output.
const std::string MergeUsage = "Usage: meteodat-cli merge [OPTIONS] IN... OUT\n";

// Record Number of an hourly series; Mark, the outdoor temperature, tells records of one hour
// apart.
THistoryRecord Hour(int Number, float Mark = 10.0f) {
  // The mark changes the record's bytes but not its time. Hour(3) in two files is therefore an
  // exact duplicate, while Hour(4, 20.0f) and Hour(4, 30.0f) conflict. Number may be negative:
  // Hour(-80000) lies about nine years back.
  return testsupport::HourlyRecord(Number).Single(THistoryRecord::OffsetTempOutdoor, Mark);
}

// The files are compared as bytes, so these records match each other although NaN is not equal to
// itself.
THistoryRecord NoTime() {
  return testsupport::HourlyRecord(0).Timestamp(std::numeric_limits<double>::quiet_NaN());
}

// Built from the two ends and not from a C string, so that zero bytes within binary records do not
// cut the text short.
std::string Text(const TBytes& Bytes) { return std::string(Bytes.begin(), Bytes.end()); }

// Holds two small inputs that between them need sorting, dropping of duplicates and a choice
// between conflicting records. The tests run the command on them, then look at its exit code, both
// output streams and the bytes on disk. GoogleTest makes a fresh fixture for each test, so a test
// may overwrite its inputs.
class MergeCommandsTest : public testing::Test {
 protected:
  // The target is only named here, not created: the tests of refused commands take its absence as
  // proof that nothing was written.
  void SetUp() override {
    First = Folder / "a.dat";
    Second = Folder / "b.dat";
    Target = Folder / "merged.dat";
    // Overlapping by two hours, one of them in conflict; b.dat has a phantom reading years
    // back and a record without a time.
    WriteBytes(First, RecordBytes({Hour(1), Hour(2), Hour(3), Hour(4, 20.0f)}));
    WriteBytes(Second, RecordBytes({Hour(3), Hour(4, 30.0f), NoTime(), Hour(-80000), Hour(5)}));
  }

  // Holds only for the two files as SetUp writes them: 4 + 5 = 9 records read, less the second
  // Hour(3) and the losing Hour(4), leaves 7 written. Which input wins changes the word, not the
  // counts.
  std::string Summary(const std::string& Kept, const std::string& To) const {
    return First + ": 4 records, 0 out of order\n" + Second +
           ": 5 records, 2 out of order\n"
           "exact duplicates dropped: 1\n"
           "conflicting duplicates resolved: 1 (kept the " +
           Kept +
           " input's)\n"
           "records out of order moved: 2\n"
           "records with a time stamp that is not finite, kept at the end: 1\n"
           "written: 7 records to " +
           To + "\n";
  }

  testsupport::TTempFolder Folder;
  std::string First, Second, Target;
};

TEST_F(MergeCommandsTest, WritesTheRecordsInTimeOrderAndPrintsWhatItDid) {
  // The phantom reading comes first and the record without a time last; only the temperature of
  // hour 4 depends on the option.
  const auto Merged = [](float Kept) {
    return RecordBytes({Hour(-80000), Hour(1), Hour(2), Hour(3), Hour(4, Kept), Hour(5), NoTime()});
  };
  const TBytes Before = ReadBytes(Second);
  struct TCase {
    std::vector<std::string> Options;
    float Kept;
    std::string KeptWord;
  };
  // The empty options show that the first input wins by default. 20 is the mark of hour 4 in
  // a.dat, 30 the one in b.dat.
  const TCase Cases[] = {
      {{}, 20.0f, "first"},
      {{"--keep", "first"}, 20.0f, "first"},
      {{"--keep", "last"}, 30.0f, "last"},
  };
  for (const TCase& Case : Cases) {
    const std::string Label = testing::PrintToString(Case.Options);
    std::vector<std::string> ToFile{"merge", First, Second, Target};
    ToFile.insert(ToFile.end(), Case.Options.begin(), Case.Options.end());
    const TCliResult FileResult = RunCli(ToFile);
    EXPECT_EQ(FileResult.ExitCode, 0) << Label << FileResult.Err;
    EXPECT_EQ(FileResult.Out, Summary(Case.KeptWord, Target)) << Label;
    EXPECT_EQ(FileResult.Err, "") << Label;
    // From the second pass on the target exists already, so this also shows that an old result is
    // replaced: the last pass must turn the 20 of hour 4 into 30.
    EXPECT_EQ(ReadBytes(Target), Merged(Case.Kept)) << Label;

    // To the standard output the records go alone, the summary to the standard error.
    std::vector<std::string> ToOutput{"merge", First, Second, "-"};
    ToOutput.insert(ToOutput.end(), Case.Options.begin(), Case.Options.end());
    const TCliResult OutputResult = RunCli(ToOutput);
    EXPECT_EQ(OutputResult.ExitCode, 0) << Label << OutputResult.Err;
    EXPECT_EQ(OutputResult.Out, Text(Merged(Case.Kept))) << Label;
    EXPECT_EQ(OutputResult.Err, Summary(Case.KeptWord, "the standard output")) << Label;
  }
  EXPECT_EQ(ReadBytes(Second), Before);
}

TEST_F(MergeCommandsTest, TheTargetMayBeOneOfTheInputs) {
  const TBytes SecondBefore = ReadBytes(Second);
  const TCliResult Result = RunCli({"merge", First, Second, First});
  EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
  EXPECT_EQ(ReadBytes(First), RecordBytes({Hour(-80000), Hour(1), Hour(2), Hour(3), Hour(4, 20.0f),
                                           Hour(5), NoTime()}));
  EXPECT_EQ(ReadBytes(Second), SecondBefore);
  // The whole listing is compared, so a working file left beside the replaced input would fail
  // here.
  EXPECT_EQ(Folder.Names(), (std::vector<std::string>{"a.dat", "b.dat"}));

  // One input: the file sorted and each record once, a partial record at its end dropped.
  TBytes Unsorted = RecordBytes({Hour(3), Hour(1), Hour(3), Hour(2)});
  // Seventeen bytes are less than a record, so the count printed below stays at 4.
  Unsorted.insert(Unsorted.end(), 17, 0x5a);
  WriteBytes(Second, Unsorted);
  // The last argument is the output, so this is one input written back onto itself and not a file
  // given twice.
  const TCliResult Alone = RunCli({"merge", Second, Second});
  EXPECT_EQ(Alone.ExitCode, 0) << Alone.Err;
  EXPECT_EQ(ReadBytes(Second), RecordBytes({Hour(1), Hour(2), Hour(3)}));
  // Of the hours 3, 1, 3, 2 the 1 and the 2 each stand behind a later hour, which makes 2 out of
  // order. The second 3 is an exact duplicate, so 4 records read become 3 written.
  EXPECT_EQ(Alone.Out.substr(0, Alone.Out.find('\n')), Second + ": 4 records, 2 out of order");
}

TEST_F(MergeCommandsTest, EmptyInputsGiveAnEmptyHistoryFile) {
  WriteBytes(First, {});
  WriteBytes(Second, TBytes(55, 0x5a));  // less than one record
  const TCliResult Result = RunCli({"merge", First, Second, Target});
  EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
  EXPECT_EQ(ReadBytes(Target), TBytes());
  // Lines with a count of zero are printed too, and the default choice is named although nothing
  // was in conflict.
  EXPECT_EQ(Result.Out, First + ": 0 records, 0 out of order\n" + Second +
                            ": 0 records, 0 out of order\n"
                            "exact duplicates dropped: 0\n"
                            "conflicting duplicates resolved: 0 (kept the first input's)\n"
                            "records out of order moved: 0\n"
                            "records with a time stamp that is not finite, kept at the end: 0\n"
                            "written: 0 records to " +
                            Target + "\n");
}

// A file given twice would count its records twice: under one name or two, it is refused
// before anything is read or written.
void ExpectGivenTwice(const std::vector<std::string>& Arguments, const std::string& Fault,
                      const std::string& Target) {
  const std::string Label = testing::PrintToString(Arguments);
  const TCliResult Result = RunCli(Arguments);
  EXPECT_EQ(Result.ExitCode, 2) << Label;
  EXPECT_EQ(Result.Out, "") << Label;
  // Only the first line is compared whole; the usage text follows it.
  EXPECT_EQ(Result.Err.substr(0, Result.Err.find('\n')), "usage error: " + Fault) << Label;
  EXPECT_NE(Result.Err.find("\n" + MergeUsage), std::string::npos) << Label;
  // The target must not exist before the call, or this check says nothing about the command.
  EXPECT_FALSE(std::filesystem::exists(Target)) << Label;
}

TEST_F(MergeCommandsTest, AFileGivenTwiceIsAUsageError) {
  // The extra "." makes another spelling of the same path, so comparing the arguments as text
  // would not find the repetition.
  const std::string Spelt = (Folder.Path() / "." / "a.dat").string();
  ExpectGivenTwice({"merge", First, First, Target}, First + " is given twice", Target);
  // The two mentions need not be neighbours. When both are spelt alike, the message has no "also
  // as" part.
  ExpectGivenTwice({"merge", First, Second, First, Target}, First + " is given twice", Target);
  ExpectGivenTwice({"merge", "-", First, "-", Target}, "- is given twice", Target);
  ExpectGivenTwice({"merge", First, Spelt, Target},
                   First + " is given twice (also as " + Spelt + ")", Target);
}

TEST_F(MergeCommandsTest, AFileGivenTwiceThroughALinkIsAUsageError) {
  const std::string Hard = Folder / "hard.dat";
  const std::string Symbolic = Folder / "soft.dat";
  std::error_code HardError;
  std::filesystem::create_hard_link(First, Hard, HardError);
  if (!HardError) {
    ExpectGivenTwice({"merge", First, Hard, Target},
                     First + " is given twice (also as " + Hard + ")", Target);
  }
  std::error_code SymbolicError;
  std::filesystem::create_symlink(First, Symbolic, SymbolicError);
  if (!SymbolicError) {
    ExpectGivenTwice({"merge", Symbolic, Second, First, Target},
                     Symbolic + " is given twice (also as " + First + ")", Target);
  }
  if (HardError || SymbolicError) {
    GTEST_SKIP() << "the system makes no " << (HardError ? "hard link" : "symbolic link")
                 << " here: " << (HardError ? HardError : SymbolicError).message();
  }
}

#ifndef _WIN32
// "-" is the file the standard input reads: given with another name of that file (/dev/stdin,
// the file the shell redirected in), it is refused whichever comes first.
TEST_F(MergeCommandsTest, TheStandardInputAndAnotherNameOfItsFileAreOneSource) {
  const int Saved = ::dup(0);
  ASSERT_GE(Saved, 0);
  const int Redirected = ::open(First.c_str(), O_RDONLY);
  ASSERT_GE(Redirected, 0);
  ASSERT_EQ(::dup2(Redirected, 0), 0);
  ::close(Redirected);
  const std::vector<std::pair<std::string, std::string>> Pairs = {
      {"-", "/dev/stdin"},   {"/dev/stdin", "-"}, {First, "/dev/stdin"},
      {"/dev/stdin", First}, {First, "-"},        {"-", First},
  };
  for (const auto& [Earlier, Later] : Pairs) {
    ExpectGivenTwice({"merge", Earlier, Second, Later, Target},
                     Earlier + " is given twice (also as " + Later + ")", Target);
  }
  ::dup2(Saved, 0);
  ::close(Saved);
}
#endif

// One look-up per input: a repeat far down a long list is found and named.
TEST_F(MergeCommandsTest, ARepeatAmongManyInputsIsFound) {
  std::vector<std::string> Arguments = {"merge", First};
  for (int Index = 0; Index < 300; ++Index) {
    const std::string Name = Folder / ("in" + std::to_string(Index) + ".dat");
    WriteBytes(Name, RecordBytes({Hour(Index + 10)}));
    Arguments.push_back(Name);
  }
  const std::string Spelt = (Folder.Path() / "." / "in150.dat").string();
  Arguments.push_back(Spelt);
  Arguments.push_back(Target);
  ExpectGivenTwice(Arguments, Folder / "in150.dat" + " is given twice (also as " + Spelt + ")",
                   Target);
  Arguments.erase(Arguments.end() - 2);
  EXPECT_EQ(RunCli(Arguments).ExitCode, 0);
  EXPECT_EQ(ReadBytes(Target).size(), 304u * THistoryRecord::Size);
}

TEST_F(MergeCommandsTest, AnInputThatCannotBeReadLeavesTheTargetAsItWas) {
  const TBytes Existing = RecordBytes({Hour(7)});
  WriteBytes(Target, Existing);
  std::filesystem::create_directory(Folder.Path() / "folder.dat");
  struct TCase {
    std::string Input;
    std::string Message;  // empty where the system's reason may vary
  };
  const TCase Cases[] = {
      {Folder / "missing.dat", "File not found."},
      {(Folder.Path() / "nowhere" / "missing.dat").string(), ""},
      {Folder / "folder.dat", Folder / "folder.dat" + " is a folder."},
  };
  for (const TCase& Case : Cases) {
    for (const std::vector<std::string>& Arguments :
         {std::vector<std::string>{"merge", First, Case.Input, Target},
          std::vector<std::string>{"merge", Case.Input, First, "-"}}) {
      const std::string Label = testing::PrintToString(Arguments);
      const TCliResult Result = RunCli(Arguments);
      EXPECT_EQ(Result.ExitCode, 1) << Label;
      EXPECT_EQ(Result.Out, "") << Label;
      EXPECT_FALSE(Result.Err.empty()) << Label;
      if (!Case.Message.empty()) {
        EXPECT_EQ(Result.Err, Case.Message + "\n") << Label;
      }
      EXPECT_EQ(ReadBytes(Target), Existing) << Label;
    }
  }
  EXPECT_EQ(Folder.Names(),
            (std::vector<std::string>{"a.dat", "b.dat", "folder.dat", "merged.dat"}));
}

TEST_F(MergeCommandsTest, UsageErrorsNameTheFault) {
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Fault;  // the first line, where it is this program's own text
  };
  const TCase Cases[] = {
      {{"merge"}, ""},
      {{"merge", First}, ""},
      {{"merge", First, Target, "--keep"}, ""},
      {{"merge", First, Target, "--keep", "middle"}, "--keep: middle is not first or last"},
      {{"merge", First, Target, "--keep", "First"}, "--keep: First is not first or last"},
      {{"merge", First, Target, "--keep", "first", "--keep", "last"}, ""},
      {{"merge", First, Target, "--locale", "default"}, ""},
  };
  for (const TCase& Case : Cases) {
    const TCliResult Result = RunCli(Case.Arguments);
    const std::string Label = testing::PrintToString(Case.Arguments);
    EXPECT_EQ(Result.ExitCode, 2) << Label;
    EXPECT_EQ(Result.Out, "") << Label;
    const std::string FirstLine = Result.Err.substr(0, Result.Err.find('\n'));
    EXPECT_TRUE(FirstLine.starts_with("usage error: ")) << Label << ": " << FirstLine;
    if (!Case.Fault.empty()) {
      EXPECT_EQ(FirstLine, "usage error: " + Case.Fault) << Label;
    }
    EXPECT_NE(Result.Err.find("\n" + MergeUsage), std::string::npos) << Label << ":\n"
                                                                     << Result.Err;
  }
  EXPECT_FALSE(std::filesystem::exists(Target));
  const TCliResult Help = RunCli({"merge", "--help"});
  EXPECT_EQ(Help.ExitCode, 0);
  EXPECT_NE(Help.Out.find("\n" + MergeUsage), std::string::npos) << Help.Out;
  EXPECT_NE(Help.Out.find("--keep first|last"), std::string::npos) << Help.Out;
  EXPECT_NE(RunCli({"--help"}).Out.find("\n  merge "), std::string::npos);
}

#ifndef _WIN32
// The built program as a child limited to Limit bytes of address space, its standard streams
// silenced; its exit code, or -1 when it did not exit by itself.
int RunWithAddressSpace(const std::vector<std::string>& Arguments, std::uint64_t Limit) {
  std::vector<std::string> Words = {METEODAT_CLI_PROGRAM};
  Words.insert(Words.end(), Arguments.begin(), Arguments.end());
  std::vector<char*> Argv;
  for (std::string& Word : Words) Argv.push_back(Word.data());
  Argv.push_back(nullptr);
  const pid_t Child = ::fork();
  if (Child < 0) return -1;
  if (Child == 0) {
    // Only calls that are safe between fork and exec.
    const rlimit Wanted{static_cast<rlim_t>(Limit), static_cast<rlim_t>(Limit)};
    const int Null = ::open("/dev/null", O_RDWR);
    if (::setrlimit(RLIMIT_AS, &Wanted) != 0 || Null < 0 || ::dup2(Null, 1) < 0 ||
        ::dup2(Null, 2) < 0) {
      ::_exit(125);
    }
    ::execv(Argv[0], Argv.data());
    ::_exit(126);
  }
  int Status = 0;
  while (::waitpid(Child, &Status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// The program holds only blocks of its inputs: with the address space it needs to merge two
// one-record files and 16 MB more it merges two inputs of 8.4 MB each (in time order, one out
// of order at its end, or one in reverse order, sorted in runs beside the output), which held
// whole need 25 MB more.
TEST_F(MergeCommandsTest, LargeInputsMergeInTheAddressSpaceOfSmallOnes) {
#ifdef METEODAT_SANITIZED
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
#endif
  WriteBytes(First, RecordBytes({Hour(1)}));
  WriteBytes(Second, RecordBytes({Hour(2)}));
  const std::vector<std::string> Small = {"merge", First, Second, Target};
  // The least limit, to 1 MB, that the small merge works in: the program's own size.
  constexpr std::uint64_t Megabyte = std::uint64_t{1} << 20;
  std::uint64_t Fails = 0;
  std::uint64_t Works = 4096 * Megabyte;
  if (RunWithAddressSpace(Small, Works) != 0) GTEST_SKIP() << "the program fails with 4 GB";
  while (Works - Fails > Megabyte) {
    const std::uint64_t Middle = (Fails + Works) / 2;
    (RunWithAddressSpace(Small, Middle) == 0 ? Works : Fails) = Middle;
  }

  constexpr std::uint64_t Extra = 16 * Megabyte;
  constexpr int Count = 150'000;  // records of each input, 8.4 MB
  TRecords Series;
  for (int Number = 0; Number < Count * 3 / 2; ++Number) Series.push_back(Hour(Number));
  const TBytes Merged = RecordBytes(Series);
  TRecords Later(Series.begin() + Count / 2, Series.end());
  WriteBytes(First, RecordBytes(TRecords(Series.begin(), Series.begin() + Count)));
  WriteBytes(Second, RecordBytes(Later));
  EXPECT_EQ(RunWithAddressSpace({"merge", First, Second, Target}, Works + Extra), 0);
  EXPECT_EQ(ReadBytes(Target), Merged);

  // Out of order only at its end: found when most of the merge is written, which then begins
  // again.
  Later.back() = Series[10];
  WriteBytes(Second, RecordBytes(Later));
  EXPECT_EQ(RunWithAddressSpace({"merge", First, Second, Target}, Works + Extra), 0);
  EXPECT_EQ(ReadBytes(Target), RecordBytes(TRecords(Series.begin(), Series.end() - 1)));

  std::reverse(Later.begin(), Later.end());
  Later.front() = Series.back();
  WriteBytes(Second, RecordBytes(Later));
  std::filesystem::remove(Target);
  EXPECT_EQ(RunWithAddressSpace({"merge", First, Second, Target}, Works + Extra), 0);
  EXPECT_EQ(ReadBytes(Target), Merged);
  EXPECT_EQ(Folder.Names(), (std::vector<std::string>{"a.dat", "b.dat", "merged.dat"}));
}
#endif

}  // namespace
