// SPDX-License-Identifier: GPL-3.0-or-later
// The summary of a regular history file: its record count, trailing bytes and first and last
// records, read with two reads whatever the file's length, and the load's errors.

#include "history/HistorySummary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "history/Errors.h"
#include "history/FileAccess.h"
#include "tests/support/Outcomes.h"
#include "tests/support/TestFiles.h"

namespace {

using history::THistoryRecord;
using history::os::TFileCall;
using testsupport::Deliver;
using testsupport::NoError;
using testsupport::Outcome;
using testsupport::PatternRecords;
using testsupport::TBytes;
using testsupport::WriteBytes;

// Runs SummariseHistoryFile on files of generated records and compares the result with the bytes
// written, while the fixture's call log shows how often the file was read. Faults fed into the
// same file layer stand for a file that changes under its reader. Calls outlives a single run, so
// it is cleared before each logged one. The last test works the file handle directly, from opening
// through seeks and reads to closing.
constexpr std::size_t RecordSize = THistoryRecord::Size;

class HistorySummaryTest : public testsupport::TFileLayerTest {
 protected:
  // The record image at record number Number (1-based) of Bytes.
  static THistoryRecord RecordOf(const TBytes& Bytes, std::size_t Number) {
    THistoryRecord Record;
    // Record 3 starts at byte 2 * 56 = 112. Number must be at least 1, and Bytes must hold that
    // record whole.
    std::copy_n(Bytes.begin() + static_cast<std::ptrdiff_t>((Number - 1) * RecordSize), RecordSize,
                Record.Image.begin());
    return Record;
  }
};

TEST_F(HistorySummaryTest, CountsTheRecordsAndReadsOnlyTheFirstAndTheLast) {
  const struct {
    std::size_t Records;
    std::size_t Trailing;
  } Cases[] = {{0, 0}, {0, 55}, {1, 0}, {2, 1}, {8, 20}, {100'000, 13}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Records) + " records, " + std::to_string(Case.Trailing) +
                 " trailing bytes");
    // One record more than needed is made and then cut, so the trailing bytes are pattern bytes
    // and not the zeros a growing resize would add. For {2, 1}, 168 bytes are cut to 113.
    TBytes Bytes = PatternRecords(Case.Records + 1, static_cast<std::uint8_t>(Case.Records));
    Bytes.resize(Case.Records * RecordSize + Case.Trailing);
    WriteBytes(Folder / "june.dat", Bytes);
    Calls.clear();
    LogCalls();
    const history::THistorySummary Summary = history::SummariseHistoryFile(Folder / "june.dat");
    EXPECT_EQ(Summary.RecordCount, Case.Records);
    EXPECT_EQ(Summary.TrailingBytes, Case.Trailing);
    if (Case.Records == 0) {
      EXPECT_FALSE(Summary.First.has_value());
      EXPECT_FALSE(Summary.Last.has_value());
    } else {
      EXPECT_EQ(Summary.First, RecordOf(Bytes, 1));
      EXPECT_EQ(Summary.Last, RecordOf(Bytes, Case.Records));
    }
    // A single record is still read twice, as first and as last. With no whole record nothing is
    // read, even when 55 bytes are there.
    EXPECT_EQ(std::count(Calls.begin(), Calls.end(), TFileCall::Read), Case.Records == 0 ? 0 : 2);
  }
}

TEST_F(HistorySummaryTest, FailsAsALoadDoes) {
  WriteBytes(Folder / "june.dat", PatternRecords(5));
  // The expected text is taken from a real load, so the two must report a missing file alike.
  EXPECT_EQ(Outcome([&] { history::SummariseHistoryFile(Folder / "missing.dat"); }),
            Outcome([&] { history::TRecordStore().LoadFromFile(Folder / "missing.dat"); }));
  // The file shrank between its length and the last record.
  InjectFaults(TFileCall::Read, {{}, Deliver(0)});
  // The first read passes and the second delivers no bytes, so the failure falls on the last
  // record.
  EXPECT_EQ(Outcome([&] { history::SummariseHistoryFile(Folder / "june.dat"); }),
            "EInOutError 100: Read beyond end of file");
  history::os::SetFaultHook({});

  const std::string Huge = Folder / "huge.dat";
  WriteBytes(Huge, {});
  // 2^31 bytes is the smallest length refused.
  std::filesystem::resize_file(Huge, std::uintmax_t{1} << 31);  // sparse where the system can
  Calls.clear();
  LogCalls();
  try {
    history::SummariseHistoryFile(Huge);
    ADD_FAILURE() << "a file of 2 GiB was summarised";
  } catch (const history::EInOutError& Error) {
    EXPECT_STREQ(Error.what(), "File too large: a history file must be smaller than 2 GiB");
  }
  // The length alone must settle the refusal, before any content is read.
  EXPECT_EQ(std::count(Calls.begin(), Calls.end(), TFileCall::Read), 0);
}

// A file opened by name is a regular file; it can be moved about in, unlike a pipe.
TEST_F(HistorySummaryTest, AFileByNameIsRegularAndSeeks) {
  const TBytes Bytes = PatternRecords(3, 4);
  WriteBytes(Folder / "june.dat", Bytes);
  history::os::TFile File = history::os::TFile::OpenExisting(Folder / "june.dat");
  EXPECT_TRUE(File.IsRegular());
  EXPECT_EQ(File.Length(), 3 * RecordSize);
  THistoryRecord Record;
  // Seeks count from the start of the file, so the second one goes back, from the end to record 2.
  File.Seek(2 * RecordSize);
  EXPECT_EQ(File.Read(Record.Image.data(), RecordSize), RecordSize);
  EXPECT_EQ(Record, RecordOf(Bytes, 3));
  File.Seek(RecordSize);
  EXPECT_EQ(File.Read(Record.Image.data(), RecordSize), RecordSize);
  EXPECT_EQ(Record, RecordOf(Bytes, 2));
  // The read before left the position at record 3, so this one takes the file's last bytes and the
  // next reports the end as 0 bytes, not as an error.
  EXPECT_EQ(File.Read(Record.Image.data(), RecordSize), RecordSize);
  EXPECT_EQ(File.Read(Record.Image.data(), RecordSize), 0u);
  EXPECT_EQ(Outcome([&] { File.Close(); }), NoError);
}

}  // namespace
