#include "cli/Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "history/RecordStore.h"
#include "presentation/CsvExport.h"
#include "tests/support/TestFiles.h"
#ifdef _WIN32
#include "regional/SystemSettings.h"
#else
#include <QLocale>

#include "regional/QtRegionalSettings.h"
#endif

namespace {

using history::THistoryRecord;
using testsupport::PatternRecords;
using testsupport::TRecordBuilder;
using testsupport::ReadBytes;
using testsupport::RecordSlice;
using testsupport::TBytes;
using testsupport::WriteBytes;

struct TResult {
  int ExitCode;
  std::string Out;
  std::string Err;
};

// The system's data for a locale, as the tool should take it: Qt's on Linux, the locale items'
// on Windows.
presentation::TRegionalSettings LocaleSettings(const char* Name) {
#ifdef _WIN32
  return regional::SettingsForLocaleName(Name).value();
#else
  return regional::SettingsFromLocale(QLocale(Name));
#endif
}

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

TEST_F(CommandsTest, InfoCountsRecordsAndTrailingBytesAndShowsTheFirstAndLastDate) {
  // Pattern records carry no sensible time stamp; two plain ones stand first and last here.
  TBytes Dated = Content;
  const THistoryRecord First = TRecordBuilder().Timestamp(38051.5);
  const THistoryRecord Last = TRecordBuilder().Timestamp(38052.0);
  std::copy(First.Image.begin(), First.Image.end(), Dated.begin());
  std::copy(Last.Image.begin(), Last.Image.end(), Dated.end() - 56);
  Dated.insert(Dated.end(), 17, 0x5a);
  WriteBytes(Input, Dated);

  const TResult Result = RunCli({"info", Input, "--locale", "default"});
  EXPECT_EQ(Result.ExitCode, 0);
  EXPECT_EQ(Result.Out, "records: 6\ntrailing bytes: 17\nfirst: 3/5/04 12:00:00 pm\nlast: 3/6/04\n");
  EXPECT_EQ(Result.Err, "");

  WriteBytes(Input, TBytes(17, 0));
  EXPECT_EQ(RunCli({"info", Input}).Out, "records: 0\ntrailing bytes: 17\n");
}

TEST_F(CommandsTest, CsvWritesWhatTheExportWritesToAFileOrStandardOutput) {
  TBytes Weather;
  for (int Number = 1; Number <= 5; ++Number) {
    const THistoryRecord Record = TRecordBuilder()
                                      .Timestamp(38051.5 + Number / 24.0)
                                      .Single(THistoryRecord::OffsetTempOutdoor, 10.25f * Number)
                                      .Single(THistoryRecord::OffsetHumidityOutdoor, 55.0f)
                                      .Single(THistoryRecord::OffsetWindSpeed, 2.5f);
    Weather.insert(Weather.end(), Record.Image.begin(), Record.Image.end());
  }
  WriteBytes(Input, Weather);
  history::TRecordStore Store;
  Store.LoadFromFile(Input);

  struct TCase {
    std::vector<std::string> Options;
    presentation::TRegionalSettings Settings;
    std::int32_t First, Last;
  };
  const TCase Cases[] = {
      {{"--locale", "default"}, presentation::TRegionalSettings(), 1, 5},
      {{"--locale", "de_DE", "--first", "2", "--last", "4"},
       LocaleSettings("de_DE"), 2, 4},
      {{"--last", "0", "--locale", "en_US"}, LocaleSettings("en_US"), 1, 0},
  };
  for (const TCase& Case : Cases) {
    const std::string Expected = Folder / "expected.csv";
    presentation::SaveRangeAsCsv(Store, Expected, Case.First, Case.Last,
                                 presentation::TRecordFormatter(Case.Settings));
    std::vector<std::string> ToFile{"csv", Input, Folder / "out.csv"};
    ToFile.insert(ToFile.end(), Case.Options.begin(), Case.Options.end());
    const TResult FileResult = RunCli(ToFile);
    EXPECT_EQ(FileResult.ExitCode, 0) << FileResult.Err;
    EXPECT_EQ(ReadBytes(Folder / "out.csv"), ReadBytes(Expected));

    std::vector<std::string> ToOutput{"csv", Input, "-"};
    ToOutput.insert(ToOutput.end(), Case.Options.begin(), Case.Options.end());
    const TResult OutputResult = RunCli(ToOutput);
    EXPECT_EQ(OutputResult.ExitCode, 0) << OutputResult.Err;
    const TBytes ExpectedBytes = ReadBytes(Expected);
    EXPECT_EQ(OutputResult.Out, std::string(ExpectedBytes.begin(), ExpectedBytes.end()));
  }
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
        TCase{{"dat", Input, Folder / "no/out.dat"}, "Invalid filename.\n"},
        TCase{{"csv", Input, Folder / "no/out.csv"}, "Invalid filename.\n"},
        TCase{{"csv", Input, "-", "--locale", "xx_YY"}, "Unknown locale xx_YY.\n"}}) {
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
      {"dat", Input, "out.dat", "--locale", "fr_FR"},
      {"info", Input, "--first", "1"},
      {"csv", Input},
      {"csv", Input, "out.csv", "--locale"},
      {"csv", Input, "out.csv", "--locale", "fr_FR", "--locale", "de_DE"},
  };
  for (const auto& Arguments : Cases) {
    const TResult Result = RunCli(Arguments);
    EXPECT_EQ(Result.ExitCode, 2) << testing::PrintToString(Arguments);
    EXPECT_EQ(Result.Err.rfind("usage: meteodat-cli", 0), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists("out.dat"));
}

}  // namespace
