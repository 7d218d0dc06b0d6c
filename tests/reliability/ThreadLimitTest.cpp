// SPDX-License-Identifier: GPL-3.0-or-later
// Record-parallel work under a limit at which no thread can start: the calling thread does it
// alone, with the same bytes and the same first failing record.
#include <gtest/gtest.h>

#include <thread>

#include "presentation/CsvExport.h"
#include "presentation/ParallelRecords.h"
#include "tests/reliability/ChildProcess.h"
#include "tests/support/TestFiles.h"
#include "weather/FloatingPoint.h"
#include "weather/MathErrors.h"

namespace {

using history::THistoryRecord;
using reliability::RunInChild;

// 80,000 records, the dew point of record 70000 failing.
history::TRecordStore StoreOfManyBlocks(const testsupport::TTempFolder& Folder) {
  testsupport::TBytes Bytes;
  for (int Number = 1; Number <= 80000; ++Number) {
    const THistoryRecord Record =
        testsupport::TRecordBuilder()
            .Timestamp(38000 + Number / 288.0)
            .Single(THistoryRecord::OffsetTempOutdoor, 5.0f + Number % 20)
            .Single(THistoryRecord::OffsetHumidityOutdoor, Number == 70000 ? 0.0f : 60.0f);
    Bytes.insert(Bytes.end(), Record.Image.begin(), Record.Image.end());
  }
  testsupport::WriteBytes(Folder / "many.dat", Bytes);
  history::TRecordStore Store;
  Store.LoadFromFile(Folder / "many.dat");
  return Store;
}

// The export of First..Last made line by line on this thread, and its error with the failing
// record's number. No thread may start before the child is forked: the system library keeps
// the stacks of ended threads and would give them to the child's threads.
std::string LineByLine(const history::TRecordStore& Store, std::int32_t First, std::int32_t Last,
                       const presentation::TRecordFormatter& Formatter) {
  std::string Text = std::string(presentation::CsvHeader) + "\r\n";
  for (std::int32_t Number = First; Number <= Last; ++Number) {
    try {
      Formatter.AppendCsvLine(Store.Record(Number), Number - First + 1, Text);
    } catch (const weather::EMathError& Error) {
      return Text + "error: " + Error.what() + " at " + std::to_string(Number);
    }
  }
  return Text;
}

// Whether the export gives Expected, compared piece by piece: under the limit there is no room
// for a second copy of the text.
bool ExportEquals(const history::TRecordStore& Store, std::int32_t First, std::int32_t Last,
                  const presentation::TRecordFormatter& Formatter, const std::string& Expected) {
  std::size_t Offset = 0;
  bool Same = true;
  try {
    presentation::WriteCsv(Store, First, Last, Formatter, [&](std::string_view Piece) {
      Same = Same && Expected.compare(Offset, Piece.size(), Piece) == 0;
      Offset += Piece.size();
    });
  } catch (const weather::EMathError& Error) {
    const std::string Tail =
        std::string("error: ") + Error.what() + " at " + std::to_string(Error.RecordNumber);
    Same = Same && Expected.compare(Offset, std::string::npos, Tail) == 0;
    Offset += Tail.size();
  }
  return Same && Offset == Expected.size();
}

TEST(ThreadLimitTest, TheExportAndTheCheckRunOnTheCallingThreadWhenNoThreadStarts) {
#ifdef METEODAT_SANITIZED
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no address-space limit "
                  "can hold back a thread there";
#endif
  const testsupport::TTempFolder Folder;
  const history::TRecordStore Store = StoreOfManyBlocks(Folder);
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings()};
  // Three and four blocks of lines: one wave of workers each, where threads start.
  const std::string Whole = LineByLine(Store, 1, 10000, Formatter);
  const std::string Failing = LineByLine(Store, 62000, 75000, Formatter);
  ASSERT_TRUE(Failing.ends_with("error: Floating point division by zero at 70000"));

  const std::string Report = RunInChild([&]() -> std::string {
    weather::ApplyFloatingPointSettings();
    // Less room than one thread's stack takes.
    const std::string Problem = reliability::LimitAddressSpace(std::size_t{6} << 20);
    if (!Problem.empty()) return "skip: " + Problem;
    try {
      std::thread([] {}).join();
      return "skip: a thread still starts under the address-space limit (one ended earlier in "
             "this process left its stack for reuse)";
    } catch (const std::exception&) {
    }
    std::string Outcome;
    Outcome += ExportEquals(Store, 1, 10000, Formatter, Whole) ? "export: same bytes\n"
                                                               : "export: differs\n";
    Outcome += ExportEquals(Store, 62000, 75000, Formatter, Failing)
                   ? "failing export: same bytes\n"
                   : "failing export: differs\n";
    try {
      presentation::CheckRecords(Store, Formatter);
      Outcome += "check: no error\n";
    } catch (const weather::EMathError& Error) {
      Outcome += "check: record " + std::to_string(Error.RecordNumber) + "\n";
    }
    return Outcome;
  });
  if (Report.starts_with("skip: ")) GTEST_SKIP() << Report.substr(6);
  EXPECT_EQ(Report, "export: same bytes\nfailing export: same bytes\ncheck: record 70000\n");
}

}  // namespace
