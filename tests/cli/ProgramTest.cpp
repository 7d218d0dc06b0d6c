// meteodat-cli as a process, with standard streams that only a process has: a closed
// descriptor, a full device, a pipe, a file the shell opened for appending.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/CliRun.h"
#include "tests/support/TestFiles.h"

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
    std::vector<std::string> Words{METEODAT_CLI_PROGRAM};
    Words.insert(Words.end(), Arguments.begin(), Arguments.end());
    std::vector<char*> Argv;
    for (std::string& Word : Words) Argv.push_back(Word.data());
    Argv.push_back(nullptr);
    pid_t Child = -1;
    const int Spawned =
        ::posix_spawn(&Child, METEODAT_CLI_PROGRAM, &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Pipe[0] >= 0) ::close(Pipe[0]);
    EXPECT_EQ(Spawned, 0) << METEODAT_CLI_PROGRAM;
    if (Spawned != 0) return {-1, "", ""};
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
// history: every command that reads it fails and leaves its target as it was.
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
  };
  for (const bool Shut : {true, false}) {
    InputName = Shut ? "" : Folder.Path().string();
    for (const auto& Arguments : Cases) {
      const std::string Label = testing::PrintToString(Arguments) + (Shut ? " <&-" : " < folder");
      WriteBytes(Target, InputBytes);
      const TCliResult Result = Run(Arguments, {}, std::nullopt, Shut);
      EXPECT_EQ(Result.ExitCode, 1) << Label;
      EXPECT_EQ(Result.Err, "Cannot read standard input.\n") << Label;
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

}  // namespace
