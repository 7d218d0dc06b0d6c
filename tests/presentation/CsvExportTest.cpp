// SPDX-License-Identifier: GPL-3.0-or-later
#include "presentation/CsvExport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "history/Errors.h"
#include "tests/support/TestFiles.h"
#include "weather/MathErrors.h"

namespace {

using history::THistoryRecord;
using presentation::SaveRangeAsCsv;
using presentation::TRecordFormatter;
using presentation::TRegionalSettings;
using testsupport::ReadBytes;
using testsupport::TBytes;
using testsupport::TRecordBuilder;

// Exports ranges of weather records as CSV and compares the files, or the errors, with expected
// ones. LoadStore writes record images to a store file in a temporary folder and loads it; a test
// that skips it exports from an empty store. Results are read back as raw bytes and checked whole,
// at head and tail, or through LineStarts, which identifies records by the dates DayRecord gives
// them. The literals are split after \xb0 and \xe9 because a hex escape takes in every hex digit
// that follows, so the C or e would become part of it.
const std::string Header =
    "#;Date;Abs Pressure;Relative Pressure;Ext. temperature (\xb0" "C);Ext. humidity (%RH);"
    "Int. temperature (\xb0" "C);int. humidity (%RH);Point de ros\xe9" "e (\xb0" "C);"
    "Vitesse du vent (km/h);Direction du vent (\xb0);WindChill Temp (\xb0" "C);"
    "Rafale vent (km/h);Pluie cumul\xe9" "e (mm);Pluie relative (mm)\r\n";

std::string Text(const TBytes& Bytes) { return std::string(Bytes.begin(), Bytes.end()); }

// Record n of these test stores is stamped at midnight of day 38000 + n (14 January 2004 + n
// days), so the date tells which record a line shows.
THistoryRecord DayRecord(int Number) {
  // The humidity has to be nonzero: a record with 0 there makes the export throw EZeroDivide.
  // Whole-day stamps keep a time out of the date field, so record 5 (38005) shows as 1/19/04.
  return TRecordBuilder()
      .Timestamp(38000 + Number)
      .Single(THistoryRecord::OffsetHumidityOutdoor, 50.0f)
      .Single(THistoryRecord::OffsetTempOutdoor, 20.0f);
}

class CsvExportTest : public testing::Test {
 protected:
  // Loads records 1..Count of DayRecord, with Replace[n] standing in for record n.
  void LoadStore(int Count, std::map<int, THistoryRecord> Replace = {}) {
    TBytes Bytes;
    for (int Number = 1; Number <= Count; ++Number) {
      // Looks the key up with count first, because operator[] alone would insert a blank record
      // for each missing number. Keys outside 1..Count have no effect.
      const THistoryRecord Record = Replace.count(Number) ? Replace[Number] : DayRecord(Number);
      Bytes.insert(Bytes.end(), Record.Image.begin(), Record.Image.end());
    }
    testsupport::WriteBytes(Folder / "store.dat", Bytes);
    Store.LoadFromFile(Folder / "store.dat");
  }

  // The first field and the date of every record line of an export.
  static std::vector<std::string> LineStarts(const std::string& Csv) {
    std::vector<std::string> Starts;
    // Skips the header, so the text must contain at least its CRLF.
    std::size_t Start = Csv.find("\r\n") + 2;
    while (Start < Csv.size()) {
      const std::size_t End = Csv.find("\r\n", Start);
      const std::string Line = Csv.substr(Start, End - Start);
      // The inner find gives the first semicolon, the outer one the second: in "1;1/19/04;..."
      // they are at 1 and 9, which leaves "1;1/19/04".
      Starts.push_back(Line.substr(0, Line.find(';', Line.find(';') + 1)));
      Start = End + 2;
    }
    return Starts;
  }

  testsupport::TTempFolder Folder;
  history::TRecordStore Store;
  // Default settings write dates as m/d/yy, the form the expected line starts use.
  TRecordFormatter Formatter{TRegionalSettings()};
};

TEST_F(CsvExportTest, WritesTheExampleLineByteForByte) {
  TRegionalSettings Settings;
  Settings.DecimalSeparator = ",";
  Settings.ShortDatePattern = "dd/MM/yyyy";
  Settings.Clock = 1;
  Settings.HourLeadingZero = 1;
  const THistoryRecord Example = TRecordBuilder()
                                     .Timestamp(38051.5)
                                     .Single(THistoryRecord::OffsetPressureAbs, 1002.5f)
                                     .Single(THistoryRecord::OffsetPressureRel, 1013.2f)
                                     .Single(THistoryRecord::OffsetTempOutdoor, 20.0f)
                                     .Single(THistoryRecord::OffsetHumidityOutdoor, 50.0f)
                                     .Single(THistoryRecord::OffsetTempIndoor, 21.5f)
                                     .Single(THistoryRecord::OffsetHumidityIndoor, 5.0f)
                                     .Single(THistoryRecord::OffsetWindSpeed, 60.0f)
                                     .Single(THistoryRecord::OffsetWindGust, 2.5f)
                                     .Single(THistoryRecord::OffsetRainTotal, 12.25f)
                                     .Single(THistoryRecord::OffsetRainRelative, 0.0f);
  // Record 4 lies past the exported range, so finding record 3 at the very end of the file also
  // shows that the export stops there.
  LoadStore(4, {{3, Example}});
  const std::string Out = Folder / "june.csv";
  SaveRangeAsCsv(Store, Out, 1, 3, TRecordFormatter(Settings));
  const std::string Csv = Text(ReadBytes(Out));
  // The gust of 2.5 comes out as 9,0 (times 3.6, m/s to km/h), 12.25 rounds to 12,3, and a
  // humidity of 5 is padded to two places. The wind speed of 60 gives "--", as do direction and
  // wind chill.
  const std::string Last = "3;05/03/2004 12:00:00;1002,5;1013,2;20,0;50;21,5; 5;9,3;--;--;--;9,0;12,3;0,0\r\n";
  // Stops the test here if the file is too short; the unsigned subtraction below would wrap and
  // substr would throw.
  ASSERT_GE(Csv.size(), Last.size());
  EXPECT_EQ(Csv.substr(Csv.size() - Last.size()), Last);
  EXPECT_EQ(Csv.substr(0, Header.size()), Header);
}

TEST_F(CsvExportTest, NumbersLinesByTheirPositionInTheRange) {
  LoadStore(8);
  struct TCase {
    std::int32_t First, Last;
    std::vector<std::string> Starts;
  };
  const TCase Cases[] = {
      {5, 7, {"1;1/19/04", "2;1/20/04", "3;1/21/04"}},
      {0, 2, {"1;1/15/04", "2;1/16/04"}},
      {8, 8, {"1;1/22/04"}},
      {7, 20, {"1;1/21/04", "2;1/22/04"}},
      {3, 2, {}},
      {9, 12, {}},
      {-1, 3, {}},
  };
  for (const TCase& Case : Cases) {
    const std::string Out = Folder / "range.csv";
    testsupport::WriteBytes(Out, TBytes(5000, 'x'));  // replaced, not appended to
    SaveRangeAsCsv(Store, Out, Case.First, Case.Last, Formatter);
    const std::string Csv = Text(ReadBytes(Out));
    // Checked separately because LineStarts skips the first line unread.
    EXPECT_EQ(Csv.substr(0, Header.size()), Header);
    EXPECT_EQ(LineStarts(Csv), Case.Starts) << Case.First << ".." << Case.Last;
  }
}

TEST_F(CsvExportTest, AnEmptyStoreGivesTheHeaderAlone) {
  SaveRangeAsCsv(Store, Folder / "empty.csv", 0, 1, Formatter);
  EXPECT_EQ(Text(ReadBytes(Folder / "empty.csv")), Header);
}

TEST_F(CsvExportTest, AFailingRecordLeavesTheTargetUntouched) {
  // Keeps the date of record 10 and changes only the humidity, so the failure comes after nine
  // good records.
  const THistoryRecord Dry =
      TRecordBuilder(DayRecord(10)).Single(THistoryRecord::OffsetHumidityOutdoor, 0.0f);
  LoadStore(12, {{10, Dry}});
  const std::string Previous = Folder / "previous.csv";
  testsupport::WriteBytes(Previous, TBytes{'o', 'l', 'd'});
  // Covers both a target that already exists and one that does not.
  for (const std::string& Out : {Previous, Folder / "new.csv"}) {
    try {
      SaveRangeAsCsv(Store, Out, 1, 12, Formatter);
      ADD_FAILURE() << "no error";
    } catch (const weather::EZeroDivide& Error) {
      EXPECT_STREQ(Error.what(), "Floating point division by zero");
    }
  }
  EXPECT_EQ(ReadBytes(Previous), (TBytes{'o', 'l', 'd'}));
  // The exact listing shows that the failed export left neither new.csv nor a helper file behind.
  EXPECT_EQ(Folder.Names(), (std::vector<std::string>{"previous.csv", "store.dat"}));

  // What reached the sink before the failure: the header and the nine lines before it.
  std::string Written;
  // WriteCsv hands pieces over before it knows whether later records will succeed, so a caller
  // that needs all or nothing must hold them back until it returns.
  EXPECT_THROW(presentation::WriteCsv(Store, 1, 12, Formatter,
                                      [&](std::string_view Piece) { Written += Piece; }),
               weather::EZeroDivide);
  EXPECT_EQ(LineStarts(Written).size(), 9u);
}

TEST_F(CsvExportTest, FileErrorsAreThoseOfHistoryFiles) {
  // The range 1..2 is valid, which leaves the missing folder as the cause of the error.
  LoadStore(2);
  try {
    SaveRangeAsCsv(Store, Folder / "no/such/folder.csv", 1, 2, Formatter);
    ADD_FAILURE() << "no error";
  } catch (const history::EInOutError& Error) {
    EXPECT_STREQ(Error.what(), "Invalid filename");
  }
}

}  // namespace
