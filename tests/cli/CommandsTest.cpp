// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <sstream>

#include "history/RecordStore.h"
#include "presentation/CsvExport.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestFiles.h"
#include "weather/MathErrors.h"
#ifdef _WIN32
#include "regional/SystemSettings.h"
#else
#include <QLocale>

#include "regional/QtRegionalSettings.h"
#endif

namespace {

using history::THistoryRecord;
using testsupport::HourlyRecord;
using testsupport::PatternRecords;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::RecordSlice;
using testsupport::RunCli;
using testsupport::TBytes;
using testsupport::TCliResult;
using testsupport::TRecordBuilder;
using testsupport::WriteBytes;

// The system's data for a locale, as the tool should take it: Qt's on Linux, the locale items'
// on Windows.
presentation::TRegionalSettings LocaleSettings(const char* Name) {
#ifdef _WIN32
  // The result is unwrapped with no check, so a name passed here has to be one the system knows;
  // the tests below pass de_DE and en_US.
  return regional::SettingsForLocaleName(Name).value();
#else
  // QLocale falls back to the C locale when it cannot read a name, so a mistyped name here would
  // raise no error but quietly give the expectations another locale's formats.
  return regional::SettingsFromLocale(QLocale(Name));
#endif
}

// Gives each test its own folder and a history file that ends in a partial record. Tests that need
// other records write over Input first and then run the command on it.
class CommandsTest : public testing::Test {
 protected:
  // The file holds six whole records of 56 bytes and then 17 bytes of 0x5a, 353 bytes in total.
  // Seventeen bytes are too few for a record, so a command has to count or drop them but not read
  // them as a seventh.
  void SetUp() override {
    Content = PatternRecords(6);
    TBytes WithTrail = Content;
    WithTrail.insert(WithTrail.end(), 17, 0x5a);
    Input = Folder / "station.dat";
    WriteBytes(Input, WithTrail);
  }

  testsupport::TTempFolder Folder;
  // The whole records without the 17 trailing bytes: what dat should write for the full range, and
  // the source the expected slices are cut from.
  TBytes Content;
  std::string Input;
};

TEST_F(CommandsTest, InfoCountsRecordsAndTrailingBytesAndShowsTheFirstAndLastDate) {
  // Pattern records carry no sensible time stamp; two plain ones stand first and last here.
  TBytes Dated = Content;
  // Time stamps count days, with the time of day as the fraction: 38051.5 is noon on 5 March 2004
  // and 38052.0 is midnight on the 6th. The expected text shows a stamp at midnight as a bare
  // date, which is why the two differ in form.
  const THistoryRecord First = TRecordBuilder().Timestamp(38051.5);
  const THistoryRecord Last = TRecordBuilder().Timestamp(38052.0);
  std::copy(First.Image.begin(), First.Image.end(), Dated.begin());
  // Has to run before the trailing bytes are appended: end() - 56 is the start of record 6 only
  // while the buffer ends with that record.
  std::copy(Last.Image.begin(), Last.Image.end(), Dated.end() - 56);
  Dated.insert(Dated.end(), 17, 0x5a);
  WriteBytes(Input, Dated);

  const TCliResult Result = RunCli({"info", Input, "--locale", "default"});
  EXPECT_EQ(Result.ExitCode, 0);
  EXPECT_EQ(Result.Out,
            "records: 6\ntrailing bytes: 17\nfirst: 3/5/04 12:00:00 pm\nlast: 3/6/04\n");
  EXPECT_EQ(Result.Err, "");

  // A file shorter than one record has no first or last date, so those two lines are left out and
  // the run needs no locale to have a fixed output.
  WriteBytes(Input, TBytes(17, 0));
  EXPECT_EQ(RunCli({"info", Input}).Out, "records: 0\ntrailing bytes: 17\n");
}

TEST_F(CommandsTest, CsvWritesWhatTheExportWritesToAFileOrStandardOutput) {
  // Hourly records take the place of the pattern ones because csv has to turn the values into
  // text, and pattern record 2 fails at that.
  WriteBytes(Input, RecordBytes({HourlyRecord(1), HourlyRecord(2), HourlyRecord(3), HourlyRecord(4),
                                 HourlyRecord(5)}));
  history::TRecordStore Store;
  Store.LoadFromFile(Input);

  struct TCase {
    std::vector<std::string> Options;
    presentation::TRegionalSettings Settings;
    std::int32_t First, Last;
  };
  // Settings, First and Last repeat by hand what the options should mean: no range is 1..5 for
  // five records, and --last 0 is the empty range 1..0, for which the command must still match
  // whatever the export writes.
  const TCase Cases[] = {
      {{"--locale", "default"}, presentation::TRegionalSettings(), 1, 5},
      {{"--locale", "de_DE", "--first", "2", "--last", "4"}, LocaleSettings("de_DE"), 2, 4},
      {{"--last", "0", "--locale", "en_US"}, LocaleSettings("en_US"), 1, 0},
  };
  for (const TCase& Case : Cases) {
    const std::string Expected = Folder / "expected.csv";
    // The expected file comes from the export itself, run on a store loaded from the same input.
    // The test therefore pins the command to the export and does not spell out the CSV format.
    presentation::SaveRangeAsCsv(Store, Expected, Case.First, Case.Last,
                                 presentation::TRecordFormatter(Case.Settings));
    std::vector<std::string> ToFile{"csv", Input, Folder / "out.csv"};
    ToFile.insert(ToFile.end(), Case.Options.begin(), Case.Options.end());
    const TCliResult FileResult = RunCli(ToFile);
    EXPECT_EQ(FileResult.ExitCode, 0) << FileResult.Err;
    EXPECT_EQ(ReadBytes(Folder / "out.csv"), ReadBytes(Expected));

    std::vector<std::string> ToOutput{"csv", Input, "-"};
    ToOutput.insert(ToOutput.end(), Case.Options.begin(), Case.Options.end());
    const TCliResult OutputResult = RunCli(ToOutput);
    EXPECT_EQ(OutputResult.ExitCode, 0) << OutputResult.Err;
    // Read as raw bytes, so line ends and the encoding of the text have to match on standard
    // output as well as in the file.
    const TBytes ExpectedBytes = ReadBytes(Expected);
    EXPECT_EQ(OutputResult.Out, std::string(ExpectedBytes.begin(), ExpectedBytes.end()));
  }
}

// dat and csv read their file a block at a time: whatever the range, across the blocks, they
// write the bytes the store's own save and export write, and name a failing record in a later
// block by its number in the file.
TEST_F(CommandsTest, DatAndCsvGiveTheStoresBytesAcrossTheBlocksTheyReadIn) {
  constexpr int Count = 300'000;  // more than two blocks
  TBytes Weather;
  Weather.reserve(std::size_t{Count} * THistoryRecord::Size + 9);
  for (int Number = 1; Number <= Count; ++Number) {
    TRecordBuilder Builder;
    // Records are five minutes apart (1/288 of a day). The three values repeat after 97, 40 and 21
    // records, lengths with no common factor, so a combination returns only after 81,480 records
    // and a block read at the wrong place shows up as a difference.
    Builder.Timestamp(38051.5 + Number / 288.0)
        .Single(THistoryRecord::OffsetTempOutdoor, 0.25f * static_cast<float>(Number % 97))
        .Single(THistoryRecord::OffsetHumidityOutdoor, 55.0f + static_cast<float>(Number % 40))
        .Single(THistoryRecord::OffsetWindSpeed, 0.5f * static_cast<float>(Number % 21));
    // Replaces the humidity set in the chain above, so it has to come after it. This is the record
    // meant to fail in csv; the ranges below stop just before it, hold it alone, and run across
    // it.
    if (Number == 270'001) Builder.Single(THistoryRecord::OffsetHumidityOutdoor, 0.0f);
    const THistoryRecord Record = Builder;
    Weather.insert(Weather.end(), Record.Image.begin(), Record.Image.end());
  }
  Weather.insert(Weather.end(), 9, 0x11);
  WriteBytes(Input, Weather);
  history::TRecordStore Store;
  Store.LoadFromFile(Input);
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings()};

  // Several edges lie at or next to 131,072 and its double, 262,144, so that ranges start, end and
  // cross there. The rest cover the special values: a first of 0, a last of -1 for the end of the
  // file, a negative first, and a last below the first.
  const struct {
    std::int32_t First, Last;
  } Ranges[] = {{1, 270'000},
                {0, 5},
                {131'070, 131'075},
                {131'073, 262'144},
                {262'140, -1},
                {270'001, 270'001},
                {-3, 7},
                {9, 8}};
  for (const auto& Range : Ranges) {
    SCOPED_TRACE(std::to_string(Range.First) + ".." + std::to_string(Range.Last));
    const std::vector<std::string> Options{"--first", std::to_string(Range.First), "--last",
                                           std::to_string(Range.Last)};
    const auto Run = [&](const std::string& Command, const std::string& Target) {
      std::vector<std::string> Arguments{Command, Input, Target};
      Arguments.insert(Arguments.end(), Options.begin(), Options.end());
      // dat refuses --locale as a usage error, so the option is added for csv alone. It has to
      // name the same settings as Formatter, or the two texts would differ for that reason.
      if (Command == "csv") Arguments.insert(Arguments.end(), {"--locale", "default"});
      return RunCli(Arguments);
    };
    Store.SaveRangeToFile(Folder / "expected.dat", Range.First, Range.Last);
    // dat copies records without turning them into text, so it has to succeed even for the ranges
    // that hold record 270,001, where csv fails.
    EXPECT_EQ(Run("dat", Folder / "out.dat").ExitCode, 0);
    EXPECT_TRUE(ReadBytes(Folder / "out.dat") == ReadBytes(Folder / "expected.dat"));

    std::string Expected;
    std::string Error;
    try {
      // The text is gathered piece by piece, so when the export throws, Expected still holds what
      // came before the failure. The command must have sent the same partial text to standard
      // output.
      presentation::WriteCsv(Store, Range.First, Range.Last, Formatter,
                             [&](std::string_view Piece) { Expected += Piece; });
    } catch (const weather::EMathError& Failure) {
      // The number counts from the start of the file, not of the range or block: for the range
      // from 262,140 the message has to say record 270001, although that is the 7,862nd record of
      // the range.
      Error =
          std::string(Failure.what()) + " (record " + std::to_string(Failure.RecordNumber) + ").\n";
    }
    const TCliResult Csv = Run("csv", "-");
    // Compared whole, without a diff of megabytes of text.
    const auto Differ =
        std::mismatch(Csv.Out.begin(), Csv.Out.end(), Expected.begin(), Expected.end());
    EXPECT_TRUE(Csv.Out == Expected)
        << Csv.Out.size() << " bytes against " << Expected.size() << ", the first difference at "
        << (Differ.first - Csv.Out.begin());
    EXPECT_EQ(Csv.Err, Error);
    EXPECT_EQ(Csv.ExitCode, Error.empty() ? 0 : 1);
  }
}

TEST_F(CommandsTest, DatWritesTheEffectiveRangeToTheNameAsGiven) {
  struct TCase {
    std::vector<std::string> Options;
    TBytes Expected;
  };
  // The cases fix how a range is read for six records. A missing --first or a first of 0 means 1;
  // a missing last or -1 means the end; a last beyond the end is cut back, so 4..2147483647 gives
  // records 4 to 6. A last of 0 or a negative first gives no records, yet the run succeeds and
  // writes an empty file. A plus sign, leading zeros, the order of the options and the --first=4
  // form change nothing.
  for (const TCase& Case :
       {TCase{{}, Content}, TCase{{"--first", "2", "--last", "4"}, RecordSlice(Content, 2, 4)},
        TCase{{"--last", "3", "--first", "+2"}, RecordSlice(Content, 2, 3)},
        TCase{{"--first", "5"}, RecordSlice(Content, 5, 6)}, TCase{{"--last", "0"}, TBytes()},
        TCase{{"--first", "0", "--last", "2"}, RecordSlice(Content, 1, 2)},
        TCase{{"--first", "-1", "--last", "3"}, TBytes()},
        TCase{{"--first", "02", "--last", "+0003"}, RecordSlice(Content, 2, 3)},
        TCase{{"--first", "-2147483648"}, TBytes()},
        TCase{{"--first=4", "--last", "2147483647"}, RecordSlice(Content, 4, 6)},
        TCase{{"--last", "-1"}, Content}}) {
    std::vector<std::string> Arguments{"dat", Input, Folder / "out"};
    Arguments.insert(Arguments.end(), Case.Options.begin(), Case.Options.end());
    const TCliResult Result = RunCli(Arguments);
    EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
    EXPECT_EQ(ReadBytes(Folder / "out"), Case.Expected) << testing::PrintToString(Case.Options);
    // Index 2 is the OUT argument. The second run keeps the same options, so file and standard
    // output are held to one expectation.
    Arguments[2] = "-";
    EXPECT_EQ(RunCli(Arguments).Out, std::string(Case.Expected.begin(), Case.Expected.end()))
        << testing::PrintToString(Case.Options);
  }
  // The target was named "out" and the command must not have added an extension to it.
  EXPECT_FALSE(std::filesystem::exists(Folder.Path() / "out.dat"));
}

TEST_F(CommandsTest, FailuresPrintTheMessageWithItsFullStop) {
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Err;
  };
  // A missing file in a folder that exists is "not found", while a path through a missing folder
  // is an invalid name, for reading and writing alike. An unknown locale also counts as a failed
  // run (exit code 1), not as a usage error (2), and has to be noticed before any CSV text goes
  // out.
  for (const TCase& Case :
       {TCase{{"info", Folder / "missing.dat"}, "File not found.\n"},
        TCase{{"info", Folder / "no/such.dat"}, "Invalid filename.\n"},
        TCase{{"dat", Folder / "missing.dat", Folder / "out.dat"}, "File not found.\n"},
        TCase{{"dat", Input, Folder / "no/out.dat"}, "Invalid filename.\n"},
        TCase{{"csv", Input, Folder / "no/out.csv"}, "Invalid filename.\n"},
        TCase{{"csv", Input, "-", "--locale", "xx_YY"}, "Unknown locale xx_YY.\n"}}) {
    const TCliResult Result = RunCli(Case.Arguments);
    EXPECT_EQ(Result.ExitCode, 1);
    EXPECT_EQ(Result.Err, Case.Err);
    EXPECT_EQ(Result.Out, "");
  }
}

// A folder named as the file to read or to write is called one, whichever command it is given
// to, and a target beside it stays as it was.
TEST_F(CommandsTest, AFolderGivenAsAFileIsCalledAFolder) {
  const std::string Sub = Folder / "sub.dat";
  std::filesystem::create_directory(Sub);
  const std::string Target = Folder / "out.dat";
  WriteBytes(Target, Content);
  // Each case puts the folder in one place, as source or as target, and the other names are
  // usable, so the folder is the one thing to complain about. The name with a slash at its end has
  // to come back in the message with that slash.
  std::vector<std::vector<std::string>> Cases = {
      {"info", Sub},         {"info", Sub + "/"},
      {"dat", Sub, Target},  {"dat", Input, Sub},
      {"csv", Sub, Target},  {"csv", Input, Sub},
      {"check", Sub},        {"clean", Sub, Target},
      {"clean", Input, Sub}, {"merge", Input, Sub, Target},
      {"merge", Input, Sub},
  };
  // sqlite where the tool was built with it.
  if (RunCli({"sqlite", "--help"}).ExitCode == 0) {
    Cases.push_back({"sqlite", Sub, Folder / "out.sdb"});
    Cases.push_back({"sqlite", Input, Sub});
    Cases.push_back({"sqlite", Input, Sub, "--append"});
  }
  for (const std::vector<std::string>& Arguments : Cases) {
    const std::string Label = testing::PrintToString(Arguments);
    // Finds the folder's name as it was typed: where the first file is the good Input the folder
    // is the argument after it, otherwise it is the first file itself.
    const std::string& Named = Arguments[1] == Input ? Arguments[2] : Arguments[1];
    const TCliResult Result = RunCli(Arguments);
    EXPECT_EQ(Result.ExitCode, 1) << Label;
    EXPECT_EQ(Result.Err, Named + " is a folder.\n") << Label;
    EXPECT_EQ(Result.Out, "") << Label;
    EXPECT_EQ(ReadBytes(Target), Content) << Label;
  }
  EXPECT_FALSE(std::filesystem::exists(Folder / "out.sdb"));
}

TEST_F(CommandsTest, UsageErrorsNameTheFaultAndPrintTheCommandsUsage) {
  const std::string Program = "Usage: meteodat-cli [OPTIONS] COMMAND\n";
  const std::string Info = "Usage: meteodat-cli info [OPTIONS] FILE\n";
  const std::string Dat = "Usage: meteodat-cli dat [OPTIONS] FILE OUT\n";
  const std::string Csv = "Usage: meteodat-cli csv [OPTIONS] FILE OUT\n";
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Usage;
    std::string Fault;  // the first line, where it is this program's own text
  };
  // The numbers have to be plain decimal text for the whole argument, so blanks, hex, a double
  // sign and trailing letters are refused. The two range cases lie one step outside 32 bits:
  // 2147483648 and -2147483649. Where Fault is empty the wording is left open and just its
  // presence is checked.
  const TCase Cases[] = {
      {{}, Program, ""},
      {{"frob"}, Program, ""},
      {{"frob", Input}, Program, ""},
      {{"--middle"}, Program, ""},
      {{"info"}, Info, ""},
      {{"info", Input, "extra"}, Info, ""},
      {{"dat", Input}, Dat, ""},
      {{"dat", Input, "out.dat", "--first"}, Dat, ""},
      {{"dat", Input, "out.dat", "--first", "x"}, Dat, "--first: x is not a whole number"},
      {{"dat", Input, "out.dat", "--first", "1x"}, Dat, "--first: 1x is not a whole number"},
      {{"dat", Input, "out.dat", "--first", ""}, Dat, "--first:  is not a whole number"},
      {{"dat", Input, "out.dat", "--first", "+-5"}, Dat, "--first: +-5 is not a whole number"},
      {{"dat", Input, "out.dat", "--first", "0x10"}, Dat, "--first: 0x10 is not a whole number"},
      {{"dat", Input, "out.dat", "--first", " 5"}, Dat, "--first:  5 is not a whole number"},
      {{"dat", Input, "out.dat", "--last", "2147483648"},
       Dat,
       "--last: 2147483648 is outside -2147483648..2147483647"},
      {{"csv", Input, "out.csv", "--first", "-2147483649"},
       Csv,
       "--first: -2147483649 is outside -2147483648..2147483647"},
      {{"dat", Input, "out.dat", "--first", "1", "--first", "2"}, Dat, ""},
      {{"dat", Input, "out.dat", "--middle", "1"}, Dat, ""},
      {{"dat", Input, "out.dat", "--locale", "fr_FR"}, Dat, ""},
      {{"info", Input, "--first", "1"}, Info, ""},
      {{"csv", Input}, Csv, ""},
      {{"csv", Input, "out.csv", "--locale"}, Csv, ""},
      {{"csv", Input, "out.csv", "--locale", "fr_FR", "--locale", "de_DE"}, Csv, ""},
      {{"csv", Input, "out.csv", "--locale", ""},
       Csv,
       "--locale: an empty name is no locale; name one (fr_FR) or 'default'"},
      {{"info", Input, "--locale", ""},
       Info,
       "--locale: an empty name is no locale; name one (fr_FR) or 'default'"},
  };
  for (const TCase& Case : Cases) {
    const TCliResult Result = RunCli(Case.Arguments);
    const std::string Label = testing::PrintToString(Case.Arguments);
    EXPECT_EQ(Result.ExitCode, 2) << Label;
    EXPECT_EQ(Result.Out, "") << Label;
    const std::string FirstLine = Result.Err.substr(0, Result.Err.find('\n'));
    // rfind with position 0 can match only at the start, so this is a test for the prefix. The
    // next check then asks for some text after it, which covers the cases with no Fault.
    EXPECT_EQ(FirstLine.rfind("usage error: ", 0), 0u) << Label << ": " << FirstLine;
    EXPECT_GT(FirstLine.size(), std::string("usage error: ").size()) << Label;
    if (!Case.Fault.empty()) {
      EXPECT_EQ(FirstLine, "usage error: " + Case.Fault) << Label;
    }
    // The newline in front makes the usage start a line of its own, after the line with the fault.
    // Usage ends in a newline as well, so a longer usage line would not match.
    EXPECT_NE(Result.Err.find("\n" + Case.Usage), std::string::npos) << Label << ":\n"
                                                                     << Result.Err;
  }
  // These relative names lie in the working folder of the test run, not in Folder. A file of that
  // name left there beforehand would fail the test too.
  EXPECT_FALSE(std::filesystem::exists("out.dat"));
  EXPECT_FALSE(std::filesystem::exists("out.csv"));
}

TEST_F(CommandsTest, HelpAndVersionGoToStandardOutput) {
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Usage;
  };
  // The last case gives csv no OUT argument: a request for help has to win over the usage error
  // that the missing argument would otherwise be.
  const TCase Cases[] = {
      {{"--help"}, "Usage: meteodat-cli [OPTIONS] COMMAND\n"},
      {{"-h"}, "Usage: meteodat-cli [OPTIONS] COMMAND\n"},
      {{"info", "--help"}, "Usage: meteodat-cli info [OPTIONS] FILE\n"},
      {{"dat", "-h"}, "Usage: meteodat-cli dat [OPTIONS] FILE OUT\n"},
      {{"csv", Input, "--help"}, "Usage: meteodat-cli csv [OPTIONS] FILE OUT\n"},
  };
  for (const TCase& Case : Cases) {
    const TCliResult Result = RunCli(Case.Arguments);
    const std::string Label = testing::PrintToString(Case.Arguments);
    EXPECT_EQ(Result.ExitCode, 0) << Label;
    EXPECT_EQ(Result.Err, "") << Label;
    EXPECT_NE(Result.Out.find("\n" + Case.Usage), std::string::npos) << Label << ":\n"
                                                                     << Result.Out;
  }
  // The program's help lists every command, each command's help its own options.
  const std::string Help = RunCli({"--help"}).Out;
  for (const char* Command : {"info", "dat", "csv"}) {
    // Looks for the command's name as an indented entry followed by a blank, so the same word
    // inside a sentence of the help does not count.
    EXPECT_NE(Help.find(std::string("\n  ") + Command + " "), std::string::npos) << Command;
  }
  EXPECT_NE(RunCli({"csv", "--help"}).Out.find("--locale NAME"), std::string::npos);
  EXPECT_EQ(RunCli({"dat", "--help"}).Out.find("--locale"), std::string::npos);

  const TCliResult Version = RunCli({"--version"});
  EXPECT_EQ(Version.ExitCode, 0);
  // METEODAT_VERSION is joined to its neighbours by the compiler, so the build has to define it as
  // a quoted string.
  EXPECT_EQ(Version.Out, "meteodat-cli " METEODAT_VERSION "\n");
  EXPECT_EQ(Version.Err, "");
}

TEST_F(CommandsTest, InfoShowsWhyATimestampCannotBeShownAndStillCounts) {
  const double Infinity = std::numeric_limits<double>::infinity();
  const double Shown = 38051.5;
  const std::string ShownText = "3/5/04 12:00:00 pm";
  const std::string Reason = "(Invalid floating point operation)";
  struct TCase {
    double First, Last;
    std::string FirstText, LastText;
  };
  // Covers NaN, both infinities and finite values far beyond any date, in the first record, the
  // last or both. The reason stands in place of the one date it concerns; the counts, the other
  // date and the exit code of 0 stay as they are.
  const TCase Cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), Shown, Reason, ShownText},
      {Shown, std::numeric_limits<double>::quiet_NaN(), ShownText, Reason},
      {Infinity, -Infinity, Reason, Reason},
      {-Infinity, Shown, Reason, ShownText},
      {1e300, -1e300, Reason, Reason},
      {4294967296.0, Shown, Reason, ShownText},  // 2^32 days
      {Shown, -4294967296.0, ShownText, Reason},
  };
  for (const TCase& Case : Cases) {
    TBytes Bytes = Content;
    const THistoryRecord First = TRecordBuilder().Timestamp(Case.First);
    const THistoryRecord Last = TRecordBuilder().Timestamp(Case.Last);
    std::copy(First.Image.begin(), First.Image.end(), Bytes.begin());
    std::copy(Last.Image.begin(), Last.Image.end(), Bytes.end() - 56);
    Bytes.insert(Bytes.end(), 17, 0x5a);
    WriteBytes(Input, Bytes);
    const TCliResult Result = RunCli({"info", Input, "--locale", "default"});
    EXPECT_EQ(Result.ExitCode, 0) << Case.First << " " << Case.Last;
    EXPECT_EQ(Result.Out, "records: 6\ntrailing bytes: 17\nfirst: " + Case.FirstText +
                              "\nlast: " + Case.LastText + "\n");
    EXPECT_EQ(Result.Err, "");
  }
}

TEST_F(CommandsTest, DatToStandardOutputWritesTheRecordsOfTheRange) {
  struct TCase {
    std::vector<std::string> Options;
    TBytes Expected;
  };
  for (const TCase& Case :
       {TCase{{}, Content}, TCase{{"--first", "2", "--last", "4"}, RecordSlice(Content, 2, 4)},
        TCase{{"--first", "6", "--last", "9"}, RecordSlice(Content, 6, 6)},
        TCase{{"--last", "0"}, TBytes()}}) {
    std::vector<std::string> Arguments{"dat", Input, "-"};
    Arguments.insert(Arguments.end(), Case.Options.begin(), Case.Options.end());
    const TCliResult Result = RunCli(Arguments);
    EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
    EXPECT_EQ(Result.Out, std::string(Case.Expected.begin(), Case.Expected.end()))
        << testing::PrintToString(Case.Options);
  }
  // "-" must be taken as standard output and not create a file of that name in the working folder.
  EXPECT_FALSE(std::filesystem::exists("-"));

  // More records than one piece of output holds, from a record inside the first piece.
  const TBytes Many = PatternRecords(20000, 7);
  WriteBytes(Input, Many);
  const TBytes Expected = RecordSlice(Many, 3, 19999);
  EXPECT_EQ(RunCli({"dat", Input, "-", "--first", "3", "--last", "19999"}).Out,
            std::string(Expected.begin(), Expected.end()));
}

// A stream buffer that fails as a full disk or a closed descriptor does: at once, refusing
// every byte, or only when it is flushed, as buffered output does.
class TFailingBuffer : public std::stringbuf {
 public:
  explicit TFailingBuffer(bool AOnlyAtFlush) : OnlyAtFlush(AOnlyAtFlush) {}

 protected:
  // Called for a character when the buffer has no room. Returning eof makes the stream set its bad
  // state; no room is ever made in that mode, so single characters keep coming here.
  int_type overflow(int_type Character) override {
    return OnlyAtFlush ? std::stringbuf::overflow(Character) : traits_type::eof();
  }
  // Reports how many characters were taken; 0 for a longer text tells the stream at once that the
  // write failed.
  std::streamsize xsputn(const char* Text, std::streamsize Count) override {
    return OnlyAtFlush ? std::stringbuf::xsputn(Text, Count) : 0;
  }
  // Fails in both modes. With OnlyAtFlush set this is the one place where the loss shows, so a
  // command that checked its stream without flushing it first would wrongly report success.
  int sync() override { return -1; }

 private:
  bool OnlyAtFlush;
};

TEST_F(CommandsTest, OutputThatIsLostIsAFailure) {
  const std::vector<std::vector<std::string>> Cases = {
      {"info", Input, "--locale", "default"},
      {"dat", Input, "-"},
      {"csv", Input, "-", "--last", "1", "--locale", "default"},  // pattern record 2 fails
      {"--help"},
      {"dat", "--help"},
      {"--version"},
  };
  for (const bool OnlyAtFlush : {false, true}) {
    for (const auto& Arguments : Cases) {
      TFailingBuffer Buffer(OnlyAtFlush);
      std::ostream Out(&Buffer);
      std::ostringstream Err;
      // Calls the command function itself, since the test has to supply the output stream. The
      // message goes to the separate error stream, which still works.
      EXPECT_EQ(cli::RunCommand(Arguments, Out, Err), 1) << testing::PrintToString(Arguments);
      EXPECT_EQ(Err.str(), "Cannot write to standard output.\n")
          << testing::PrintToString(Arguments) << " " << OnlyAtFlush;
    }
  }
}

TEST_F(CommandsTest, ARecordWhoseTextsFailIsNamedByItsNumberInTheFile) {
  WriteBytes(Input,
             RecordBytes({HourlyRecord(1), HourlyRecord(2),
                          HourlyRecord(3).Timestamp(std::numeric_limits<double>::quiet_NaN()),
                          HourlyRecord(4), HourlyRecord(5)}));
  const std::string Target = Folder / "out.csv";
  // The ranges start at 1, 2 and 3, so the bad record is third, second and first among those
  // exported, but the message has to say record 3 each time.
  const std::vector<std::vector<std::string>> Cases = {
      {"csv", Input, "-", "--locale", "default"},
      {"csv", Input, "-", "--first", "2", "--locale", "default"},
      {"csv", Input, Target, "--first", "3", "--last", "4"},
  };
  for (const auto& Arguments : Cases) {
    const TCliResult Result = RunCli(Arguments);
    EXPECT_EQ(Result.ExitCode, 1) << testing::PrintToString(Arguments);
    EXPECT_EQ(Result.Err, "Invalid floating point operation (record 3).\n")
        << testing::PrintToString(Arguments);
  }
  // The failed export to a file must leave no partly written target behind.
  EXPECT_FALSE(std::filesystem::exists(Target));
  // Records before it and after it export.
  EXPECT_EQ(RunCli({"csv", Input, "-", "--last", "2"}).ExitCode, 0);
  EXPECT_EQ(RunCli({"csv", Input, "-", "--first", "4"}).ExitCode, 0);
}

}  // namespace
