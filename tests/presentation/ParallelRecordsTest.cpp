#include "presentation/ParallelRecords.h"

#include <gtest/gtest.h>

#include "presentation/CsvExport.h"
#include "tests/support/TestFiles.h"
#include "weather/MathErrors.h"

namespace {

using history::THistoryRecord;
using presentation::TRecordFormatter;
using testsupport::TRecordBuilder;

TEST(MakeBlocksInOrderTest, TakesBlocksInOrderAndStopsAtTheFirstFailingOne) {
  for (const std::size_t Count : {0u, 1u, 999u, 1000u, 1001u, 54321u}) {
    std::string Taken;
    presentation::MakeBlocksInOrder(
        Count, 100,
        [](std::size_t Begin, std::size_t End, std::string& Result) {
          for (std::size_t Index = Begin; Index < End; ++Index) Result += std::to_string(Index) + ",";
        },
        [&](std::string& Result) { Taken += Result; });
    std::string Expected;
    for (std::size_t Index = 0; Index < Count; ++Index) Expected += std::to_string(Index) + ",";
    EXPECT_EQ(Taken, Expected) << Count;
  }

  // Items 4321 and 7777 fail; only the first counts, with what its block made before it.
  std::string Taken;
  try {
    presentation::MakeBlocksInOrder(
        10000, 100,
        [](std::size_t Begin, std::size_t End, std::string& Result) {
          for (std::size_t Index = Begin; Index < End; ++Index) {
            if (Index == 4321 || Index == 7777) throw std::runtime_error(std::to_string(Index));
            Result += 'x';
          }
        },
        [&](std::string& Result) { Taken += Result; });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& Error) {
    EXPECT_STREQ(Error.what(), "4321");
  }
  EXPECT_EQ(Taken, std::string(4321, 'x'));
}

// A store of Count plain records, with a dry one (a dew point division by zero) at each of
// DryNumbers and a signalling one (an invalid operation) at each of SignallingNumbers.
history::TRecordStore StoreWith(int Count, std::vector<int> DryNumbers,
                                std::vector<int> SignallingNumbers,
                                const testsupport::TTempFolder& Folder) {
  testsupport::TBytes Bytes;
  for (int Number = 1; Number <= Count; ++Number) {
    TRecordBuilder Builder;
    Builder.Timestamp(38000 + Number / 288.0)
        .Single(THistoryRecord::OffsetTempOutdoor, 5.0f + Number % 20)
        .Single(THistoryRecord::OffsetHumidityOutdoor, 60.0f)
        .Single(THistoryRecord::OffsetWindSpeed, 3.0f);
    if (std::find(DryNumbers.begin(), DryNumbers.end(), Number) != DryNumbers.end()) {
      Builder.Single(THistoryRecord::OffsetHumidityOutdoor, 0.0f);
    }
    if (std::find(SignallingNumbers.begin(), SignallingNumbers.end(), Number) !=
        SignallingNumbers.end()) {
      Builder.SingleBits(THistoryRecord::OffsetPressureAbs, 0x7fa00000u);
    }
    const THistoryRecord Record = Builder;
    Bytes.insert(Bytes.end(), Record.Image.begin(), Record.Image.end());
  }
  testsupport::WriteBytes(Folder / "store.dat", Bytes);
  history::TRecordStore Store;
  Store.LoadFromFile(Folder / "store.dat");
  return Store;
}

TEST(CheckRecordsTest, ReportsTheFirstFailingRecordInRecordOrder) {
  const testsupport::TTempFolder Folder;
  const TRecordFormatter Formatter{presentation::TRegionalSettings()};
  EXPECT_NO_THROW(presentation::CheckRecords(StoreWith(100000, {}, {}, Folder), Formatter));
  // The later failure sits in an earlier-finishing block of the same wave, or in the same one.
  // The error names its record, and its message stays the one the window shows.
  for (const auto& [Dry, Signalling, Message, Number] :
       {std::tuple{70001, 90000, "Floating point division by zero", 70001},
        std::tuple{99999, 5, "Invalid floating point operation", 5},
        std::tuple{40000, 40001, "Floating point division by zero", 40000}}) {
    try {
      presentation::CheckRecords(StoreWith(100000, {Dry}, {Signalling}, Folder), Formatter);
      ADD_FAILURE() << "no error";
    } catch (const weather::EMathError& Error) {
      EXPECT_STREQ(Error.what(), Message);
      EXPECT_EQ(Error.RecordNumber, Number);
    }
  }
}

TEST(CheckRecordsTest, TheExportOfManyRecordsEqualsItsLinesOneByOne) {
  const testsupport::TTempFolder Folder;
  const TRecordFormatter Formatter{presentation::TRegionalSettings()};
  const history::TRecordStore Store = StoreWith(30000, {25001}, {28000}, Folder);
  std::string OneByOne = std::string(presentation::CsvHeader) + "\r\n";
  for (std::int32_t Number = 2; Number <= 25000; ++Number) {
    Formatter.AppendCsvLine(Store.Record(Number), Number - 1, OneByOne);
  }
  // The failing record is named by its number in the store, not its position in the range.
  std::string Written;
  try {
    presentation::WriteCsv(Store, 2, 30000, Formatter,
                           [&](std::string_view Piece) { Written += Piece; });
    ADD_FAILURE() << "no error";
  } catch (const weather::EZeroDivide& Error) {
    EXPECT_EQ(Error.RecordNumber, 25001);
  }
  EXPECT_EQ(Written, OneByOne);
}

}  // namespace
