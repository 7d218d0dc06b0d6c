#include "cli/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/support/TestFiles.h"

namespace {

using testsupport::PatternRecords;
using testsupport::ReadBytes;
using testsupport::RecordSlice;
using testsupport::TBytes;
using testsupport::WriteBytes;

struct TResult {
  int ExitCode;
  std::string Out;
  std::string Err;
};

TResult RunCli(const std::vector<std::string>& Arguments) {
  std::ostringstream Out;
  std::ostringstream Err;
  const int ExitCode = cli::RunCommand(Arguments, Out, Err);
  return {ExitCode, Out.str(), Err.str()};
}

class CommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    Content = PatternRecords(6);
    TBytes WithTrail = Content;
    WithTrail.insert(WithTrail.end(), 17, 0x5a);
    Input = Folder / "station.dat";
    WriteBytes(Input, WithTrail);
  }

  testsupport::TTempFolder Folder;
  TBytes Content;
  std::string Input;
};

TEST_F(CommandsTest, InfoCountsRecordsAndTrailingBytes) {
  const TResult Result = RunCli({"info", Input});
  EXPECT_EQ(Result.ExitCode, 0);
  EXPECT_EQ(Result.Out, "records: 6\ntrailing bytes: 17\n");
  EXPECT_EQ(Result.Err, "");
}

TEST_F(CommandsTest, DatWritesTheEffectiveRangeToTheNameAsGiven) {
  struct TCase {
    std::vector<std::string> Options;
    TBytes Expected;
  };
  for (const TCase& Case : {TCase{{}, Content},
                            TCase{{"--first", "2", "--last", "4"}, RecordSlice(Content, 2, 4)},
                            TCase{{"--last", "3", "--first", "+2"}, RecordSlice(Content, 2, 3)},
                            TCase{{"--first", "5"}, RecordSlice(Content, 5, 6)},
                            TCase{{"--last", "0"}, TBytes()},
                            TCase{{"--first", "0", "--last", "2"}, RecordSlice(Content, 1, 2)},
                            TCase{{"--first", "-1", "--last", "3"}, TBytes()}}) {
    std::vector<std::string> Arguments{"dat", Input, Folder / "out"};
    Arguments.insert(Arguments.end(), Case.Options.begin(), Case.Options.end());
    const TResult Result = RunCli(Arguments);
    EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
    EXPECT_EQ(ReadBytes(Folder / "out"), Case.Expected) << testing::PrintToString(Case.Options);
  }
  EXPECT_FALSE(std::filesystem::exists(Folder.Path() / "out.dat"));
}

TEST_F(CommandsTest, FailuresPrintTheMessageWithItsFullStop) {
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Err;
  };
  for (const TCase& Case :
       {TCase{{"info", Folder / "missing.dat"}, "File not found.\n"},
        TCase{{"info", Folder / "no/such.dat"}, "Invalid filename.\n"},
        TCase{{"dat", Folder / "missing.dat", Folder / "out.dat"}, "File not found.\n"},
        TCase{{"dat", Input, Folder / "no/out.dat"}, "Invalid filename.\n"}}) {
    const TResult Result = RunCli(Case.Arguments);
    EXPECT_EQ(Result.ExitCode, 1);
    EXPECT_EQ(Result.Err, Case.Err);
    EXPECT_EQ(Result.Out, "");
  }
}

TEST_F(CommandsTest, UsageErrorsPrintTheUsage) {
  const std::vector<std::vector<std::string>> Cases = {
      {},
      {"frob"},
      {"info"},
      {"info", Input, "extra"},
      {"dat", Input},
      {"dat", Input, "out.dat", "--first"},
      {"dat", Input, "out.dat", "--first", "x"},
      {"dat", Input, "out.dat", "--first", "1x"},
      {"dat", Input, "out.dat", "--first", ""},
      {"dat", Input, "out.dat", "--last", "2147483648"},
      {"dat", Input, "out.dat", "--first", "1", "--first", "2"},
      {"dat", Input, "out.dat", "--middle", "1"},
  };
  for (const auto& Arguments : Cases) {
    const TResult Result = RunCli(Arguments);
    EXPECT_EQ(Result.ExitCode, 2) << testing::PrintToString(Arguments);
    EXPECT_EQ(Result.Err.rfind("usage: meteodat-cli", 0), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists("out.dat"));
}

}  // namespace
