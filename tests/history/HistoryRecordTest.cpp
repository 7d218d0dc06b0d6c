// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryRecord.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "tests/support/TestFiles.h"

namespace {

using history::THistoryRecord;
using testsupport::RecordFromHex;

// 19 February 2005, 18:00, as a station stores it.
const char* const SampleHex =
    "00 00 00 00 58 c0 e2 40  00 e0 7a 44  00 50 7d 44  00 00 60 40  04 00 00 00  00 00 a0 40"
    "00 00 f7 42  00 00 00 3f  00 00 ac 41  00 00 e8 40  00 00 34 42  00 00 a0 42  aa bb cc dd";

// Checks that a record's getters decode straight from its 56-byte image, which the tests build
// from hex text and then overwrite in place. The sample's values are exact in binary, so plain
// equality serves. The second test puts in bit patterns that a numeric comparison would blur, and
// so compares raw bits as well.
TEST(HistoryRecordTest, DecodesEveryFieldLittleEndian) {
  const THistoryRecord Record = RecordFromHex(SampleHex);
  EXPECT_EQ(Record.Timestamp(), 38402.75);
  EXPECT_EQ(Record.PressureAbs(), 1003.5f);
  EXPECT_EQ(Record.PressureRel(), 1013.25f);
  EXPECT_EQ(Record.WindSpeed(), 3.5f);
  EXPECT_EQ(Record.WindDirection(), 4u);
  EXPECT_EQ(Record.WindGust(), 5.0f);
  EXPECT_EQ(Record.RainTotal(), 123.5f);
  EXPECT_EQ(Record.RainRelative(), 0.5f);
  EXPECT_EQ(Record.TempIndoor(), 21.5f);
  EXPECT_EQ(Record.TempOutdoor(), 7.25f);
  EXPECT_EQ(Record.HumidityIndoor(), 45.0f);
  EXPECT_EQ(Record.HumidityOutdoor(), 80.0f);
}

TEST(HistoryRecordTest, SectorIsUnsignedAndPatternsPassUntouched) {
  THistoryRecord Record = RecordFromHex(SampleHex);
  // Bytes 20 to 23 hold the sector. All ones must read as 2^32 - 1, where a signed reading would
  // give -1.
  for (std::size_t Index = 20; Index < 24; ++Index) Record.Image[Index] = 0xff;
  EXPECT_EQ(Record.WindDirection(), 4294967295u);

  // A signalling NaN with a payload, and a negative zero, come back bit for bit.
  const std::uint8_t SignallingNan[] = {0x01, 0x00, 0xa0, 0xff};
  const std::uint8_t NegativeZero[] = {0x00, 0x00, 0x00, 0x80};
  std::copy(std::begin(SignallingNan), std::end(SignallingNan), Record.Image.begin() + 16);
  std::copy(std::begin(NegativeZero), std::end(NegativeZero), Record.Image.begin() + 40);
  // A NaN is unequal even to itself, so the bits are compared: 01 00 a0 ff, lowest byte first, is
  // 0xffa00001.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(Record.WindSpeed()), 0xffa00001u);
  EXPECT_EQ(Record.SingleBitsAt(THistoryRecord::OffsetWindSpeed), 0xffa00001u);
  // Equality cannot tell -0 from 0, so the sign is asked for separately.
  EXPECT_TRUE(std::signbit(Record.TempOutdoor()));
  EXPECT_EQ(Record.TempOutdoor(), 0.0f);
}

}  // namespace
