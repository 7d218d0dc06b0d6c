// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-cli as a process, with standard streams that only a process has: a closed
// descriptor, a full device, a pipe, a file the shell opened for appending.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/CliRun.h"
#include "tests/support/TestFiles.h"
#include "tools/HistoryGenerator.h"

extern char** environ;

namespace {

using testsupport::HourlyRecord;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::RecordSlice;
using testsupport::TBytes;
using testsupport::TCliResult;
using testsupport::WriteBytes;

// The child's standard output: a file read back afterwards, closed, or a file opened for
// appending (a device such as /dev/full, or "program >> file").
struct TOutput {
  enum class TKind { Captured, Closed, Append };
  TKind Kind = TKind::Captured;
  std::string FileName;
};

const TOutput Closed{TOutput::TKind::Closed, ""};

TOutput AppendTo(const std::string& FileName) { return {TOutput::TKind::Append, FileName}; }

std::string Text(const TBytes& Bytes) { return std::string(Bytes.begin(), Bytes.end()); }

class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    Content = RecordBytes(
        {HourlyRecord(1), HourlyRecord(2), HourlyRecord(3), HourlyRecord(4), HourlyRecord(5)});
    TBytes WithTrail = Content;
    WithTrail.insert(WithTrail.end(), 17, 0x5a);
    Input = Folder / "station.dat";
    WriteBytes(Input, WithTrail);
    InputBytes = WithTrail;
  }

  // Runs meteodat-cli with Arguments; its standard input is StandardInput through a pipe, or
  // without it /dev/null (or the file InputName, when set), or closed with CloseInput.
  TCliResult Run(const std::vector<std::string>& Arguments, const TOutput& Output = {},
                 const std::optional<TBytes>& StandardInput = std::nullopt,
                 bool CloseInput = false) {
    const std::string OutName = Folder / "stdout";
    const std::string ErrName = Folder / "stderr";
    WriteBytes(OutName, TBytes());
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    int Pipe[2] = {-1, -1};
    if (StandardInput) {
      // The whole input fits in the pipe before the child starts: no writer to keep alive.
      EXPECT_LT(StandardInput->size(), 4096u);
      EXPECT_EQ(::pipe2(Pipe, O_CLOEXEC), 0);
      EXPECT_EQ(::write(Pipe[1], StandardInput->data(), StandardInput->size()),
                static_cast<ssize_t>(StandardInput->size()));
      ::close(Pipe[1]);
      posix_spawn_file_actions_adddup2(&Actions, Pipe[0], 0);
    } else if (CloseInput) {
      posix_spawn_file_actions_addclose(&Actions, 0);
    } else if (!InputName.empty()) {
      posix_spawn_file_actions_addopen(&Actions, 0, InputName.c_str(), O_RDONLY, 0);
    } else {
      posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
    }
    switch (Output.Kind) {
      case TOutput::TKind::Captured:
        posix_spawn_file_actions_addopen(&Actions, 1, OutName.c_str(), O_WRONLY | O_TRUNC, 0);
        break;
      case TOutput::TKind::Closed:
        posix_spawn_file_actions_addclose(&Actions, 1);
        break;
      case TOutput::TKind::Append:
        posix_spawn_file_actions_addopen(&Actions, 1, Output.FileName.c_str(), O_WRONLY | O_APPEND,
                                         0);
        break;
    }
    posix_spawn_file_actions_addopen(&Actions, 2, ErrName.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> Words{Program};
    Words.insert(Words.end(), Arguments.begin(), Arguments.end());
    std::vector<char*> Argv;
    for (std::string& Word : Words) Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    pid_t Child = -1;
    const int Spawned =
        ::posix_spawn(&Child, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Pipe[0] >= 0) ::close(Pipe[0]);
    EXPECT_EQ(Spawned, 0) << Program;
    if (Spawned != 0) return {-1, "", ""};
    int Status = 0;
    EXPECT_EQ(::waitpid(Child, &Status, 0), Child);
    return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, Text(ReadBytes(OutName)),
            Text(ReadBytes(ErrName))};
  }

  // Runs meteodat-cli with Arguments in a child whose address space is limited to LimitKiB
  // (as ulimit -v sets it), its standard input /dev/null, its standard output and error read
  // back.
  TCliResult RunWithin(rlim_t LimitKiB, const std::vector<std::string>& Arguments) {
    const std::string OutName = Folder / "stdout";
    const std::string ErrName = Folder / "stderr";
    std::vector<std::string> Words{METEODAT_CLI_PROGRAM};
    Words.insert(Words.end(), Arguments.begin(), Arguments.end());
    std::vector<char*> Argv;
    for (std::string& Word : Words) Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    const rlimit Limit{LimitKiB * 1024, LimitKiB * 1024};
    const pid_t Child = ::fork();
    if (Child == 0) {
      // Only calls that are safe between a fork and an exec.
      const int In = ::open("/dev/null", O_RDONLY);
      const int Out = ::open(OutName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int Err = ::open(ErrName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (In < 0 || Out < 0 || Err < 0 || ::dup2(In, 0) < 0 || ::dup2(Out, 1) < 0 ||
          ::dup2(Err, 2) < 0 || ::setrlimit(RLIMIT_AS, &Limit) != 0) {
        ::_exit(126);
      }
      ::execve(METEODAT_CLI_PROGRAM, Argv.data(), environ);
      ::_exit(127);
    }
    EXPECT_GT(Child, 0);
    if (Child <= 0) return {-1, "", ""};
    int Status = 0;
    EXPECT_EQ(::waitpid(Child, &Status, 0), Child);
    return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, Text(ReadBytes(OutName)),
            Text(ReadBytes(ErrName))};
  }

  // Runs Arguments, whose source is "-", on a pipe of Input's bytes and again with Input named
  // in its place: the two must end alike and write the same. Returns the run on the file.
  TCliResult ExpectPipeReadAsFile(const std::vector<std::string>& Arguments) {
    std::vector<std::string> FromFile = Arguments;
    FromFile[1] = Input;
    const TCliResult Expected = Run(FromFile);
    const TCliResult Piped = Run(Arguments, {}, InputBytes);
    const std::string Label = testing::PrintToString(Arguments);
    EXPECT_EQ(Piped.ExitCode, Expected.ExitCode) << Label;
    EXPECT_EQ(Piped.Out, Expected.Out) << Label;
    EXPECT_EQ(Piped.Err, Expected.Err) << Label;
    return Expected;
  }

  testsupport::TTempFolder Folder;
  TBytes Content;     // the records
  TBytes InputBytes;  // and 17 trailing bytes: the file Input
  std::string Input;
  std::string InputName;  // the standard input when set and no pipe is given
  std::string Program = METEODAT_CLI_PROGRAM;
};

TEST_F(ProgramTest, LostStandardOutputFailsAndTheFileReadStaysAsItWas) {
  const std::vector<std::vector<std::string>> Cases = {
      {"info", Input, "--locale", "default"},
      {"dat", Input, "-"},
      {"csv", Input, "-", "--first", "2", "--locale", "default"},
      {"check", Input, "--locale", "default"},
      {"clean", Input, Folder / "clean.dat"},
      {"--help"},
      {"info", "--help"},
      {"--version"},
  };
  std::vector<TOutput> Outputs{Closed};
  if (::access("/dev/full", W_OK) == 0) Outputs.push_back(AppendTo("/dev/full"));
  for (const TOutput& Output : Outputs) {
    for (const auto& Arguments : Cases) {
      const std::string Label = testing::PrintToString(Arguments) + " > " +
                                (Output.FileName.empty() ? "closed" : Output.FileName);
      const TCliResult Result = Run(Arguments, Output);
      EXPECT_EQ(Result.ExitCode, 1) << Label;
      EXPECT_EQ(Result.Err, "Cannot write to standard output.\n") << Label;
      EXPECT_EQ(ReadBytes(Input), InputBytes) << Label;
    }
  }
  // A closed standard output still holds its number, so no file takes it: the name of the
  // standard output names an empty device there, and nothing can be written to it.
  const TCliResult ClosedOutput = Run({"info", "/dev/stdout"}, Closed);
  EXPECT_EQ(ClosedOutput.ExitCode, 1);
  EXPECT_EQ(ClosedOutput.Err, "Cannot write to standard output.\n");
  if (Outputs.size() == 1) GTEST_SKIP() << "no writable /dev/full: only a closed output tried";
}

TEST_F(ProgramTest, ACommandThatWritesNothingThereSucceedsWithoutStandardOutput) {
  const std::string Target = Folder / "copy.dat";
  const TCliResult Result = Run({"dat", Input, Target}, Closed);
  EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
  EXPECT_EQ(Result.Err, "");
  EXPECT_EQ(ReadBytes(Target), Content);
  EXPECT_EQ(ReadBytes(Input), InputBytes);
}

TEST_F(ProgramTest, DashAsSourceReadsAPipeAsTheFileWouldBeRead) {
  const std::vector<std::vector<std::string>> Cases = {
      {"info", "-", "--locale", "default"},
      {"dat", "-", "-"},
      {"dat", "-", "-", "--first", "2", "--last", "4"},
      {"csv", "-", "-", "--locale", "default"},
      {"csv", "-", "-", "--last", "3", "--locale", "de_DE"},
      // plot reads a file more than once, a pipe once, also under another name of it.
      {"plot", "-", "-", "--format", "svg", "--size", "300x200"},
      {"plot", "/dev/stdin", "-", "--format", "svg", "--size", "300x200"},
  };
  for (const auto& Arguments : Cases) {
    const TCliResult Expected = ExpectPipeReadAsFile(Arguments);
    const std::string Label = testing::PrintToString(Arguments);
    EXPECT_EQ(Expected.ExitCode, 0) << Label << ": " << Expected.Err;
    EXPECT_FALSE(Expected.Out.empty()) << Label;
  }
  const std::string Target = Folder / "from-pipe.dat";
  EXPECT_EQ(Run({"dat", "-", Target}, {}, InputBytes).ExitCode, 0);
  EXPECT_EQ(ReadBytes(Target), Content);
}

// A standard input that is closed, or that fails to be read (a folder), is never an empty
// history: every command that reads it, as "-" or by the name /dev/stdin, fails and leaves its
// target as it was. The name of a folder's descriptor is a folder's name.
TEST_F(ProgramTest, AClosedOrUnreadableStandardInputFailsAndTheTargetStays) {
  const std::string Target = Folder / "keep.dat";
  const std::vector<std::vector<std::string>> Cases = {
      {"dat", "-", Target},
      {"clean", "-", Target},
      {"merge", "-", Input, Target},
      {"plot", "-", "-"},
      {"csv", "-", Target},
      {"check", "-"},
      {"info", "-"},
      {"repair", "-", Target, "--duplicates"},
      {"info", "/dev/stdin"},
      {"dat", "/dev/stdin", Target},
  };
  for (const bool Shut : {true, false}) {
    InputName = Shut ? "" : Folder.Path().string();
    for (const auto& Arguments : Cases) {
      const std::string Label = testing::PrintToString(Arguments) + (Shut ? " <&-" : " < folder");
      WriteBytes(Target, InputBytes);
      const TCliResult Result = Run(Arguments, {}, std::nullopt, Shut);
      EXPECT_EQ(Result.ExitCode, 1) << Label;
      EXPECT_EQ(Result.Err, !Shut && Arguments[1] == "/dev/stdin" ? "/dev/stdin is a folder.\n"
                                                                  : "Cannot read standard input.\n")
          << Label;
      EXPECT_EQ(Result.Out, "") << Label;
      EXPECT_EQ(ReadBytes(Target), InputBytes) << Label;
    }
  }
  InputName.clear();
}

// plot never lets Qt start a platform that cannot start here (which ends the process with
// SIGABRT, leaving the temporary file): xcb with no display or one naming no server, wayland
// without its compositor, a name Qt does not know. The image is drawn offscreen.
TEST_F(ProgramTest, PlotDrawsWhateverPlatformIsNamed) {
  const testsupport::TSavedEnvironment Saved({"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
  if (::access("/tmp/.X11-unix/X99", F_OK) == 0) GTEST_SKIP() << "an X server on :99";
  const std::string Target = Folder / "chart.png";
  for (const char* Platform : {"xcb", "wayland", "no-such-platform"}) {
    for (const char* Display : {"", ":99"}) {
      const std::string Label = std::string(Platform) + ", DISPLAY=" + Display;
      setenv("QT_QPA_PLATFORM", Platform, 1);
      setenv("DISPLAY", Display, 1);
      setenv("WAYLAND_DISPLAY", *Display ? "wayland-99" : "", 1);
      const TCliResult Result = Run({"plot", Input, Target, "--size", "300x200"});
      EXPECT_EQ(Result.ExitCode, 0) << Label << ": " << Result.Err;
      EXPECT_EQ(Text(ReadBytes(Target)).substr(0, 4), "\x89PNG") << Label;
      EXPECT_EQ(Folder.Names(),
                (std::vector<std::string>{"chart.png", "station.dat", "stderr", "stdout"}))
          << Label;
      std::remove(Target.c_str());
    }
  }
}

// The check and the clean of a pipe, which is held in memory for the median interval, or read
// once when the gap limit needs none: the findings and records of the file.
TEST_F(ProgramTest, CheckAndCleanReadAPipeAsTheFileWouldBeRead) {
  const std::vector<std::vector<std::string>> Cases = {
      {"check", "-", "--locale", "default"},
      {"check", "-", "--format", "json", "--limit", "time.gap-days=1", "--locale", "default"},
      {"check", "-", "--first", "2", "--last", "4", "--format", "csv", "--locale", "default"},
      {"clean", "-", "-"},
      {"clean", "-", "-", "--rules", "time,spike", "--last", "3"},
  };
  for (const auto& Arguments : Cases) {
    const TCliResult Expected = ExpectPipeReadAsFile(Arguments);
    const std::string Label = testing::PrintToString(Arguments);
    EXPECT_EQ(Expected.ExitCode, Arguments[0] == "check" ? 3 : 0) << Label << ": " << Expected.Err;
    EXPECT_FALSE(Expected.Out.empty() && Expected.Err.empty()) << Label;
  }
}

TEST_F(ProgramTest, DatToStandardOutputAppendsWhereTheShellOpenedIt) {
  const std::string All = Folder / "all.dat";
  const TBytes Before = RecordSlice(Content, 5, 5);
  WriteBytes(All, Before);
  EXPECT_EQ(Run({"dat", Input, "-", "--first", "2", "--last", "3"}, AppendTo(All)).ExitCode, 0);
  EXPECT_EQ(Run({"dat", Input, "-"}, AppendTo(All)).ExitCode, 0);
  TBytes Expected = Before;
  const TBytes Slice = RecordSlice(Content, 2, 3);
  Expected.insert(Expected.end(), Slice.begin(), Slice.end());
  Expected.insert(Expected.end(), Content.begin(), Content.end());
  EXPECT_EQ(ReadBytes(All), Expected);
}

// Every command that reads a history file runs within the address space a user may allow it
// (ulimit -v 150000), whatever the number of processors: the threads that make blocks of
// lines or findings have small stacks, as many start as fit, and share the malloc arenas that
// fit. Each writes what it writes without the limit. On a machine of many processors, a
// history of a few blocks was enough to fail ("Out of memory.") before.
TEST_F(ProgramTest, EveryCommandRunsWithin150000KiBOfAddressSpace) {
#ifdef METEODAT_SANITIZED
  GTEST_SKIP() << "under the sanitizers: AddressSanitizer reserves terabytes of address space";
#endif
  const std::string History = Folder / "history.dat";
  WriteBytes(History, bench::GenerateHistory(40000));
  const std::string Target = Folder / "out";
  const auto TargetBytes = [&] {
    return std::filesystem::exists(Target) ? ReadBytes(Target) : TBytes();
  };
  const std::vector<std::vector<std::string>> Cases = {
      {"csv", History, Target, "--locale", "default"},
      {"csv", History, Target, "--dialect", "iso"},
      {"check", History, "--locale", "default"},
      {"check", History, "--format", "json", "--locale", "default"},
      {"clean", History, Target},
      {"dat", History, Target, "--first", "2"},
      {"info", History, "--locale", "default"},
      {"plot", History, "-", "--format", "png", "--size", "300x200"},
      {"summary", History, "--locale", "default"},
      {"noaa", History, Folder / "reports"},
  };
  std::filesystem::create_directory(Folder / "reports");
  for (const auto& Arguments : Cases) {
    const std::string Label = testing::PrintToString(Arguments);
    const TCliResult Free = Run(Arguments);
    const TBytes FreeTarget = TargetBytes();
    std::remove(Target.c_str());
    const TCliResult Limited = RunWithin(150000, Arguments);
    EXPECT_EQ(Limited.Err, Free.Err) << Label;
    EXPECT_EQ(Limited.ExitCode, Free.ExitCode) << Label;
    EXPECT_TRUE(Limited.Out == Free.Out) << Label;
    EXPECT_TRUE(TargetBytes() == FreeTarget) << Label;
    EXPECT_TRUE(Free.ExitCode == 0 || (Arguments[0] == "check" && Free.ExitCode == 3))
        << Label << ": " << Free.Err;
    std::remove(Target.c_str());
  }
}

// plot reads a file in blocks and keeps per pixel column what the chart shows: a history that
// held whole does not fit in 150000 KiB of address space beside Qt's libraries draws within it.
TEST_F(ProgramTest, PlotOfAHistoryTooLargeToHoldRunsWithin150000KiBOfAddressSpace) {
#ifdef METEODAT_SANITIZED
  GTEST_SKIP() << "under the sanitizers: AddressSanitizer reserves terabytes of address space";
#endif
  const std::string History = Folder / "history.dat";
  WriteBytes(History, bench::GenerateHistory(600000));
  const std::string Target = Folder / "chart.png";
  const TCliResult Limited = RunWithin(150000, {"plot", History, Target, "--size", "300x200"});
  EXPECT_EQ(Limited.ExitCode, 0) << Limited.Err;
  EXPECT_EQ(Limited.Err, "");
  const TBytes Image = std::filesystem::exists(Target) ? ReadBytes(Target) : TBytes();
  EXPECT_TRUE(Image.size() > 8 && Image[1] == 'P' && Image[2] == 'N' && Image[3] == 'G');
}

// summary and noaa read a file in time order as it comes and hold a pipe's records, or a
// file's out of order: the outputs are the same, the findings left out the same.
TEST_F(ProgramTest, SummaryAndNoaaOfAPipeAreThoseOfTheFile) {
  // Small enough for the pipe to take at once: 70 records, the days of 1 January 2024.
  std::vector<history::THistoryRecord> Ordered(70);
  const TBytes Generated = bench::GenerateHistory(70, 4);
  std::memcpy(Ordered.data(), Generated.data(), Generated.size());
  // Findings that keep the order: a spike, a humidity out of range, a rain total that falls, a
  // time stamp that is repeated and one that shows no date-time, the last record's too.
  for (const std::size_t Index : {std::size_t(5), std::size_t(30), std::size_t(69)}) {
    Ordered[Index] = testsupport::TRecordBuilder(Ordered[Index])
                         .Single(history::THistoryRecord::OffsetTempOutdoor, 45.0f);
  }
  Ordered[31] = testsupport::TRecordBuilder(Ordered[31])
                    .Single(history::THistoryRecord::OffsetHumidityOutdoor, 0.0f);
  Ordered[40] = testsupport::TRecordBuilder(Ordered[40])
                    .Single(history::THistoryRecord::OffsetRainTotal, 0.5f);
  Ordered[50] = testsupport::TRecordBuilder(Ordered[50]).Timestamp(Ordered[49].Timestamp());
  Ordered[60] = testsupport::TRecordBuilder(Ordered[60]).Timestamp(1e300);
  // The same out of order: a record moved back an hour, one a day ahead.
  std::vector<history::THistoryRecord> Unordered = Ordered;
  Unordered[20] =
      testsupport::TRecordBuilder(Unordered[20]).Timestamp(Unordered[20].Timestamp() - 1.0 / 24.0);
  Unordered[45] =
      testsupport::TRecordBuilder(Unordered[45]).Timestamp(Unordered[45].Timestamp() + 1.0);
  const std::vector<TBytes> Files = {RecordBytes(Ordered), bench::GenerateHistory(60, 5),
                                     RecordBytes(Unordered)};
  const std::string Reports = Folder / "reports";
  const std::string PipedReports = Folder / "piped";
  for (std::size_t File = 0; File < Files.size(); ++File) {
    InputBytes = Files[File];
    WriteBytes(Input, InputBytes);
    for (const std::vector<std::string>& Arguments :
         {std::vector<std::string>{"summary", "-", "--format", "csv"},
          {"summary", "-", "--include-findings", "--format", "csv"},
          {"summary", "-", "--by", "month", "--day-start", "9", "--locale", "default"},
          {"summary", "-", "--first", "10", "--last", "65", "--format", "json"}}) {
      const TCliResult Expected = ExpectPipeReadAsFile(Arguments);
      EXPECT_EQ(Expected.ExitCode, 0) << File << ": " << Expected.Err;
    }
    std::filesystem::remove_all(Reports);
    std::filesystem::remove_all(PipedReports);
    std::filesystem::create_directory(Reports);
    std::filesystem::create_directory(PipedReports);
    ASSERT_EQ(Run({"noaa", Input, Reports, "--units", "us"}).ExitCode, 0) << File;
    ASSERT_EQ(Run({"noaa", "-", PipedReports, "--units", "us"}, {}, InputBytes).ExitCode, 0);
    std::size_t Count = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(Reports)) {
      EXPECT_EQ(ReadBytes(Entry.path().string()),
                ReadBytes((std::filesystem::path(PipedReports) / Entry.path().filename()).string()))
          << File << ": " << Entry.path();
      ++Count;
    }
    EXPECT_GT(Count, 1u) << File;
  }
}

// plot draws in meteodat-plot beside meteodat-cli: the image, the standard streams and the exit
// code are those of the command run in this process, and a usage error is meteodat-cli's own.
TEST_F(ProgramTest, PlotRunsInTheDrawingProgramAsInOneProcess) {
  const std::string Target = Folder / "chart.png";
  const std::vector<std::vector<std::string>> Cases = {
      {"plot", Input, Target, "--size", "300x200"},
      {"plot", Input, "-", "--size", "300x200", "--quantity", "gust"},
      {"plot", Folder / "missing.dat", Target},
      {"plot", Input, Target, "--view", "2004-03-06..2004-03-07"},
  };
  for (const auto& Arguments : Cases) {
    const std::string Label = testing::PrintToString(Arguments);
    const TCliResult Expected = testsupport::RunCli(Arguments);
    const TBytes ExpectedImage =
        Expected.ExitCode == 0 && Arguments[2] == Target ? ReadBytes(Target) : TBytes();
    std::remove(Target.c_str());
    const TCliResult Result = Run(Arguments);
    EXPECT_EQ(Result.ExitCode, Expected.ExitCode) << Label << ": " << Result.Err;
    EXPECT_EQ(Result.Err, Expected.Err) << Label;
    EXPECT_EQ(Result.Out, Expected.Out) << Label;
    if (!ExpectedImage.empty()) {
      EXPECT_EQ(ReadBytes(Target), ExpectedImage) << Label;
    }
    std::remove(Target.c_str());
  }
  const TCliResult Usage = Run({"plot", Input, Folder / "chart.txt"});
  EXPECT_EQ(Usage.ExitCode, 2);
  EXPECT_EQ(Usage.Err.rfind("usage error: OUT: ", 0), 0u) << Usage.Err;
}

// Every command but plot loads none of Qt's drawing libraries, which take most of the time of
// starting; the dynamic loader lists what a run would load.
TEST_F(ProgramTest, OnlyTheDrawingProgramLoadsQtsDrawingLibraries) {
  const testsupport::TSavedEnvironment Saved({"LD_TRACE_LOADED_OBJECTS"});
  setenv("LD_TRACE_LOADED_OBJECTS", "1", 1);
  const TCliResult Listed = Run({"info", Input});
  EXPECT_NE(Listed.Out.find("libQt6Core"), std::string::npos) << Listed.Out;
  for (const char* Drawing : {"libQt6Gui", "libQt6Widgets", "libQCustomPlot", "libQt6Svg"}) {
    EXPECT_EQ(Listed.Out.find(Drawing), std::string::npos) << Drawing << " in " << Listed.Out;
  }
  Program = std::filesystem::path(METEODAT_CLI_PROGRAM).parent_path() / "meteodat-plot";
  EXPECT_NE(Run({"plot", Input, "-"}).Out.find("libQt6Gui"), std::string::npos);
}

// meteodat-cli without meteodat-plot beside it: plot fails saying so and writes nothing, the
// other commands work on.
TEST_F(ProgramTest, PlotWithoutTheDrawingProgramFailsAndWritesNothing) {
  const std::string Alone = Folder / "meteodat-cli";
  std::filesystem::copy_file(METEODAT_CLI_PROGRAM, Alone);
  Program = Alone;
  const TCliResult Plot = Run({"plot", Input, Folder / "chart.png"});
  EXPECT_EQ(Plot.ExitCode, 1);
  EXPECT_EQ(Plot.Err,
            "Cannot start meteodat-plot, which draws the chart: No such file or directory.\n");
  EXPECT_EQ(Folder.Names(),
            (std::vector<std::string>{"meteodat-cli", "station.dat", "stderr", "stdout"}));
  EXPECT_EQ(Run({"info", Input, "--locale", "default"}).ExitCode, 0);
}

}  // namespace
