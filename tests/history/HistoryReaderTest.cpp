// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a history file a block at a time gives exactly the records a load gives, and follows
// the load's rules: the length first, nothing appended later, no trailing partial record, a
// file that shrinks reported as "Read beyond end of file".

#include "history/HistoryReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "history/RecordStore.h"
#include "tests/support/Outcomes.h"
#include "tests/support/TestFiles.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

using history::THistoryReader;
using history::THistoryRecord;
using testsupport::Outcome;
using testsupport::PatternRecords;
using testsupport::RecordSlice;
using testsupport::StoreBytes;
using testsupport::TBytes;
using testsupport::WriteBytes;

constexpr std::size_t RecordSize = THistoryRecord::Size;

// Everything the reader delivers, read in blocks of BlockSize after skipping Skipped records.
TBytes ReadAll(THistoryReader& Reader, std::size_t BlockSize, std::size_t Skipped = 0) {
  Reader.Skip(Skipped);
  std::vector<THistoryRecord> Block(BlockSize);
  TBytes Bytes;
  while (const std::size_t Got = Reader.Read(Block)) {
    for (std::size_t Index = 0; Index < Got; ++Index) {
      Bytes.insert(Bytes.end(), Block[Index].Image.begin(), Block[Index].Image.end());
    }
  }
  EXPECT_EQ(Reader.Read(Block), 0u) << "the end stays the end";
  Reader.Close();
  return Bytes;
}

class HistoryReaderTest : public testsupport::TFileLayerTest {};

TEST_F(HistoryReaderTest, DeliversTheRecordsOfALoadInBlocksOfAnySize) {
  const struct {
    std::size_t Records, Trailing, BlockSize, Skipped;
  } Cases[] = {
      {0, 0, 7, 0},    {0, 55, 7, 0},  {1, 0, 1, 0},     {10, 13, 1, 0},      {10, 13, 3, 2},
      {10, 13, 10, 9}, {10, 0, 4, 10}, {10, 0, 100, 20}, {5000, 20, 1024, 0}, {5000, 20, 999, 4097},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Records) + " records, blocks of " +
                 std::to_string(Case.BlockSize) + ", " + std::to_string(Case.Skipped) + " skipped");
    TBytes Bytes = PatternRecords(Case.Records + 1, 3);
    Bytes.resize(Case.Records * RecordSize + Case.Trailing);
    WriteBytes(Folder / "june.dat", Bytes);
    history::TRecordStore Store;
    Store.LoadFromFile(Folder / "june.dat");
    const TBytes Loaded = StoreBytes(Store);
    THistoryReader Reader = THistoryReader::OpenFile(Folder / "june.dat");
    EXPECT_EQ(Reader.RecordCount(), Case.Records);
    const std::size_t From = std::min(Case.Skipped, Case.Records) * RecordSize;
    EXPECT_EQ(ReadAll(Reader, Case.BlockSize, Case.Skipped),
              TBytes(Loaded.begin() + static_cast<std::ptrdiff_t>(From), Loaded.end()));
  }
}

TEST_F(HistoryReaderTest, TakesTheLengthFirstAndReportsAFileThatShrank) {
  const TBytes Bytes = PatternRecords(10, 5);
  WriteBytes(Folder / "june.dat", Bytes);
  {
    // Records appended after the length was taken are not read.
    THistoryReader Reader = THistoryReader::OpenFile(Folder / "june.dat");
    std::ofstream(Folder / "june.dat", std::ios::binary | std::ios::app) << std::string(112, 'x');
    EXPECT_EQ(ReadAll(Reader, 4), Bytes);
  }
  WriteBytes(Folder / "june.dat", Bytes);
  THistoryReader Reader = THistoryReader::OpenFile(Folder / "june.dat");
  std::filesystem::resize_file(Folder / "june.dat", 6 * RecordSize + 3);
  std::vector<THistoryRecord> Block(4);
  EXPECT_EQ(Reader.Read(Block), 4u);
  EXPECT_EQ(Outcome([&] { Reader.Read(Block); }), "EInOutError 100: Read beyond end of file");
  // The errors of opening are a load's.
  EXPECT_EQ(Outcome([&] { THistoryReader::OpenFile(Folder / "missing.dat"); }),
            Outcome([&] { history::TRecordStore().LoadFromFile(Folder / "missing.dat"); }));
}

#ifndef _WIN32
TEST_F(HistoryReaderTest, ReadsASourceWithoutALengthToItsEnd) {
  // Small enough for the pipe to hold it all before the reading starts.
  TBytes Bytes = PatternRecords(100, 9);
  Bytes.resize(Bytes.size() + 30);
  int Pipe[2];
  ASSERT_EQ(::pipe(Pipe), 0);
  ASSERT_EQ(::write(Pipe[1], Bytes.data(), Bytes.size()), static_cast<ssize_t>(Bytes.size()));
  ::close(Pipe[1]);
  THistoryReader Reader = THistoryReader::OpenFile("/dev/fd/" + std::to_string(Pipe[0]));
  EXPECT_FALSE(Reader.RecordCount().has_value());
  EXPECT_EQ(ReadAll(Reader, 7, 10), RecordSlice(Bytes, 11, 100));
  ::close(Pipe[0]);
}
#endif

}  // namespace
