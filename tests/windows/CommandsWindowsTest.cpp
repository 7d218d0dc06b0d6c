// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-cli on Windows: the messages of the system's file errors, --locale names mapped to
// Windows locales, and file names beyond the ANSI code page.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "history/RecordStore.h"
#include "presentation/CsvExport.h"
#include "regional/WindowsRegionalSettings.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestFiles.h"
#include "tests/windows/WindowsTestSupport.h"

namespace {

using testsupport::PatternRecords;
using testsupport::ReadBytes;
using testsupport::RunCli;
using testsupport::TBytes;
using testsupport::TCliResult;
using testsupport::TRecordBuilder;
using testsupport::WriteBytes;
using windowstests::THeldFile;
using windowstests::Wide;

// Runs the command-line tool through RunCli and compares its exit code, its output, its error text
// and the files it leaves with what Windows itself reports. SetUp writes four hourly records into
// station.dat in a temporary folder before each test, and the tests read that file as Input.
// Expected values are worked out beside the tool: from byte ranges of the input, from locale items
// asked of the system, or from paths looked up by their wide names.
class CommandsWindowsTest : public testing::Test {
 protected:
  void SetUp() override {
    Input = Folder / "station.dat";
    TBytes Weather;
    for (int Number = 1; Number <= 4; ++Number) {
      // Time stamps count in days, so Number / 24.0 sets the records an hour apart; the
      // temperatures are 10.25, 20.5, 30.75 and 41.
      const history::THistoryRecord Record =
          TRecordBuilder()
              .Timestamp(38051.5 + Number / 24.0)
              .Single(history::THistoryRecord::OffsetTempOutdoor, 10.25f * Number)
              .Single(history::THistoryRecord::OffsetHumidityOutdoor, 55.0f);
      Weather.insert(Weather.end(), Record.Image.begin(), Record.Image.end());
    }
    WriteBytes(Input, Weather);
  }

  testsupport::TTempFolder Folder;
  std::string Input;
};

TEST_F(CommandsWindowsTest, FileErrorsPrintTheSystemsMessages) {
  // Sharing mode 0 refuses every other open of Input while Held lives, which gives the case of
  // error 32; Held must therefore outlive the loop.
  const THeldFile Held(Input, GENERIC_READ, 0);
  ASSERT_TRUE(Held.IsOpen());
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Err;
  };
  // A missing file in an existing folder and a missing folder give different messages. In the csv
  // case both names lead nowhere, and the message expected is the one for the source.
  const TCase Cases[] = {
      {{"info", Folder / "missing.dat"}, "File not found.\n"},
      {{"info", Folder / "no\\such.dat"}, "Invalid filename.\n"},
      {{"info", Input}, "I/O error 32.\n"},
      {{"dat", Folder / "missing.dat", Folder / "out.dat"}, "File not found.\n"},
      {{"csv", Folder / "missing.dat", Folder / "no\\out.csv"}, "File not found.\n"},
      {{"info", Folder / std::string(MAX_PATH, 'n')}, "File name too long.\n"},
  };
  for (const TCase& Case : Cases) {
    const TCliResult Result = RunCli(Case.Arguments);
    // The second argument labels a failure, so each case needs a file name after its command.
    EXPECT_EQ(Result.ExitCode, 1) << Case.Arguments[1];
    EXPECT_EQ(Result.Err, Case.Err) << Case.Arguments[1];
    EXPECT_EQ(Result.Out, "");
  }
}

// The safe save takes the place of the file being read once it is read: OUT may name FILE.
TEST_F(CommandsWindowsTest, ACommandMayWriteOverTheFileItReads) {
  const TBytes Content = ReadBytes(Input);
  const TCliResult Dat = RunCli({"dat", Input, Input, "--first", "2"});
  EXPECT_EQ(Dat.ExitCode, 0) << Dat.Err;
  // Records are 56 bytes long: starting at record 2 drops the first 56 bytes and leaves three
  // records.
  EXPECT_EQ(ReadBytes(Input), TBytes(Content.begin() + 56, Content.end()));
  const TCliResult Clean = RunCli({"clean", Input, Input, "--rules", "time"});
  EXPECT_EQ(Clean.ExitCode, 0) << Clean.Err;
  EXPECT_NE(Clean.Out.find("records written: 3\n"), std::string::npos) << Clean.Out;
  // The time rule removes none of the three hourly records, so the bytes stay the same.
  EXPECT_EQ(ReadBytes(Input), TBytes(Content.begin() + 56, Content.end()));
}

// The locale items of a Windows locale as the system has them, read here without the tool.
presentation::TRegionalSettings ItemsOf(const std::wstring& Locale) {
  return regional::SettingsFromLocaleItems([&](unsigned long Item) -> std::optional<std::wstring> {
    wchar_t Text[128];
    // The length returned includes the closing null: a one-character separator gives 2 and becomes
    // a string of 1. Zero means failure and becomes no value. LOCALE_NOUSEROVERRIDE leaves out the
    // user's own changes to the locale.
    const int Length = ::GetLocaleInfoEx(Locale.c_str(), Item | LOCALE_NOUSEROVERRIDE, Text, 128);
    if (Length <= 0) return std::nullopt;
    return std::wstring(Text, static_cast<std::size_t>(Length - 1));
  });
}

TEST_F(CommandsWindowsTest, LocaleNamesTakeTheWindowsLocalesItems) {
  history::TRecordStore Store;
  Store.LoadFromFile(Input);
  const struct {
    const char* Name;
    const wchar_t* Windows;
  } Cases[] = {
      {"fr_FR", L"fr-FR"},
      {"de-DE", L"de-DE"},
      {"en_US.UTF-8", L"en-US"},
      {"C", L""},
  };
  for (const auto& Case : Cases) {
    std::string Expected;
    presentation::WriteCsv(Store, 1, 4, presentation::TRecordFormatter(ItemsOf(Case.Windows)),
                           [&](std::string_view Piece) { Expected += Piece; });
    // The output name "-" sends the CSV to the standard output, where it can be compared with
    // Expected.
    const TCliResult Result = RunCli({"csv", Input, "-", "--locale", Case.Name});
    EXPECT_EQ(Result.ExitCode, 0) << Case.Name << ": " << Result.Err;
    EXPECT_EQ(Result.Out, Expected) << Case.Name;
  }
  // The names differ where the data does: this run is not the defaults' every time.
  EXPECT_NE(RunCli({"csv", Input, "-", "--locale", "fr_FR"}).Out,
            RunCli({"csv", Input, "-", "--locale", "default"}).Out);
}

TEST_F(CommandsWindowsTest, UnknownLocalesFail) {
  for (const char* Name : {"xx_YY", "fr FR", "klingon"}) {
    const TCliResult Result = RunCli({"csv", Input, "-", "--locale", Name});
    EXPECT_EQ(Result.ExitCode, 1);
    EXPECT_EQ(Result.Err, "Unknown locale " + std::string(Name) + ".\n");
    // An unknown locale is refused before any CSV text goes out.
    EXPECT_EQ(Result.Out, "");
  }
}

TEST_F(CommandsWindowsTest, NamesBeyondTheAnsiCodePageWork) {
  const std::string Name = "\xce\xa9\xe6\x97\xa5 m\xc3\xa9t\xc3\xa9o";  // Ω日 météo
  const std::string Out = Folder.Path().string() + "\\" + Name + ".dat";
  const TCliResult Saved = RunCli({"dat", Input, Out, "--first", "2"});
  EXPECT_EQ(Saved.ExitCode, 0) << Saved.Err;
  // The file is looked up by its wide name, so a name garbled on the way to the system would not
  // be found.
  const std::filesystem::path OnDisk = Folder.Path() / std::filesystem::path(Wide(Name + ".dat"));
  ASSERT_TRUE(std::filesystem::is_regular_file(OnDisk));
  // Four records less the first make 3 * 56 = 168 bytes.
  EXPECT_EQ(std::filesystem::file_size(OnDisk), 3u * 56u);
  const TCliResult Info = RunCli({"info", Out, "--locale", "default"});
  EXPECT_EQ(Info.Out.substr(0, Info.Out.find('\n')), "records: 3");
}

}  // namespace
