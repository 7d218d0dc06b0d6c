// SPDX-License-Identifier: GPL-3.0-or-later
// The exports' bytes stay what they were: the CSV of both dialects of a fixture built here, with
// failing records on the edges of the blocks the export makes on several threads, against the
// length and FNV-1a hash of the files the program wrote before its number texts and derivations
// were made faster. Any change to a digit, a separator or the first failing record shows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "history/HistoryRecord.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestFiles.h"

namespace {

using history::THistoryRecord;
using testsupport::TRecordBuilder;

constexpr int RecordCount = 3 * 4096 + 7;

// 64-bit FNV-1a: enough to tell two exports apart, small enough to keep in the test.
std::uint64_t Hash(const std::string& Bytes) {
  std::uint64_t Value = 0xcbf2'9ce4'8422'2325ULL;
  for (const char Byte : Bytes) {
    Value ^= static_cast<unsigned char>(Byte);
    Value *= 0x100'0000'01b3ULL;
  }
  return Value;
}

// Readings from integer steps alone, so that every platform builds the same bytes: five-minute
// records from 1 March 2024, temperatures in tenths from -30.0 to 39.9, humidities in whole and
// tenth percents, winds in tenths up to 49.9 m/s (some above the 180 km/h limit). Records 4096,
// 4097, 8192 and 12288, on and after the block edges, fail: a zero humidity (the dew point
// divides by zero), a signalling not-a-number temperature, an infinite humidity, a negative one.
std::vector<THistoryRecord> Fixture() {
  std::vector<THistoryRecord> Records;
  std::uint32_t State = 33;
  const auto Next = [&](std::uint32_t Below) {
    State = State * 1'664'525U + 1'013'904'223U;
    return (State >> 8) % Below;
  };
  for (int Number = 1; Number <= RecordCount; ++Number) {
    const auto Tenths = [](std::uint32_t Count, int Offset) {
      return static_cast<float>((static_cast<int>(Count) + Offset) / 10.0);
    };
    TRecordBuilder Record;
    Record.Timestamp(45352.0 + (Number - 1) / 288.0)
        .Single(THistoryRecord::OffsetPressureAbs, Tenths(Next(800), 9600))
        .Single(THistoryRecord::OffsetPressureRel, Tenths(Next(800), 9700))
        .Single(THistoryRecord::OffsetWindSpeed, Tenths(Next(500), 0))
        .Sector(Next(17))
        .Single(THistoryRecord::OffsetWindGust, Tenths(Next(600), 0))
        .Single(THistoryRecord::OffsetRainTotal, Tenths(static_cast<std::uint32_t>(Number), 0))
        .Single(THistoryRecord::OffsetRainRelative, Tenths(Next(30), 0))
        .Single(THistoryRecord::OffsetTempIndoor, Tenths(Next(200), 150))
        .Single(THistoryRecord::OffsetTempOutdoor, Tenths(Next(700), -300))
        .Single(THistoryRecord::OffsetHumidityIndoor, Tenths(Next(900), 100))
        .Single(THistoryRecord::OffsetHumidityOutdoor,
                Number % 2 ? static_cast<float>(1 + Next(100)) : Tenths(Next(995), 5));
    if (Number == 4096) Record.Single(THistoryRecord::OffsetHumidityOutdoor, 0);
    if (Number == 4097) Record.SingleBits(THistoryRecord::OffsetTempOutdoor, 0x7fa0'0000U);
    if (Number == 8192) {
      Record.Single(THistoryRecord::OffsetHumidityOutdoor, std::numeric_limits<float>::infinity());
    }
    if (Number == 12288) Record.Single(THistoryRecord::OffsetHumidityOutdoor, -5);
    Records.push_back(Record);
  }
  return Records;
}

struct TExpected {
  std::vector<std::string> Arguments;  // after "csv FILE OUT"
  int ExitCode;
  std::string Err;
  std::size_t Length;  // of OUT
  std::uint64_t Hash;
};

TEST(ExportBytesTest, BothDialectsWriteTheBytesTheyWrote) {
  const testsupport::TTempFolder Folder;
  const std::string Input = Folder / "station.dat";
  testsupport::WriteBytes(Input, testsupport::RecordBytes(Fixture()));
  const std::string Out = Folder / "export.csv";
  // The failing record ends the default dialect's export, and nothing is written; the iso one
  // leaves their fields empty.
  const TExpected Cases[] = {
      {{"--locale", "default"},
       1,
       "Floating point division by zero (record 4096).\n",
       0,
       0xcbf2'9ce4'8422'2325ULL},
      {{"--locale", "default", "--last", "4095"}, 0, "", 368'933, 0xc8e5'9402'e927'9731ULL},
      {{"--locale", "default", "--first", "4098", "--last", "8191"},
       0,
       "",
       372'367,
       0x5427'a982'9ce8'0fdaULL},
      {{"--dialect", "iso"}, 0, "", 1'210'718, 0xbb8a'0e62'f348'2754ULL},
  };

  for (const TExpected& Case : Cases) {
    std::vector<std::string> Arguments = {"csv", Input, Out};
    Arguments.insert(Arguments.end(), Case.Arguments.begin(), Case.Arguments.end());
    const testsupport::TCliResult Result = testsupport::RunCli(Arguments);
    const std::string Label = testing::PrintToString(Case.Arguments);
    EXPECT_EQ(Result.ExitCode, Case.ExitCode) << Label;
    EXPECT_EQ(Result.Err, Case.Err) << Label;
    const std::string Written = std::filesystem::exists(Out) ? [&] {
      const testsupport::TBytes Bytes = testsupport::ReadBytes(Out);
      return std::string(Bytes.begin(), Bytes.end());
    }() : std::string();
    EXPECT_EQ(Written.size(), Case.Length) << Label;
    EXPECT_EQ(Hash(Written), Case.Hash) << Label << std::hex << " hash " << Hash(Written);
    std::filesystem::remove(Out);
  }
}

}  // namespace
