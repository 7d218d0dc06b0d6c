// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/HistoryGenerator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <random>
#include <stdexcept>

namespace bench {

// Builds synthetic weather histories as flat arrays of 56-byte records, damages chosen records on
// request and writes the bytes to a file. GenerateHistory fills each record through the Put
// functions, which shift bytes out low end first and so don't depend on the machine's byte order.
// PlantedHistory starts from such a history and overwrites single fields in place, reading old
// values back with the Get functions. Both use the same literal field offsets, so a change of
// layout must be made in both.
void Put32(std::uint8_t* Place, std::uint32_t Value) {
  for (int Index = 0; Index < 4; ++Index)
    Place[Index] = static_cast<std::uint8_t>(Value >> (8 * Index));
}

void PutSingle(std::uint8_t* Place, float Value) {
  Put32(Place, std::bit_cast<std::uint32_t>(Value));
}

void PutDouble(std::uint8_t* Place, double Value) {
  const auto Bits = std::bit_cast<std::uint64_t>(Value);
  Put32(Place, static_cast<std::uint32_t>(Bits));
  Put32(Place + 4, static_cast<std::uint32_t>(Bits >> 32));
}

namespace {

// A reading in tenths, as a station stores it.
void PutTenths(std::uint8_t* Place, double Value) {
  // Rounds to the nearest tenth before narrowing: 1012.34 becomes 10123, then 1012.3, stored as
  // the nearest float.
  PutSingle(Place, static_cast<float>(std::round(Value * 10) / 10));
}

}  // namespace

std::vector<std::uint8_t> GenerateHistory(std::uint32_t Count, std::uint64_t Seed,
                                          std::uint32_t SamplesPerDay) {
  constexpr std::size_t Size = 56;
  // A double, so that Index / PerDay keeps the time of day: at 288 a day, record index 72 falls at
  // 0.25, which is 06:00. The lower limit of 1 prevents a division by zero.
  const double PerDay = std::max<std::uint32_t>(SamplesPerDay, 1);
  // 1 January 2024, 00:00, or a day early enough for the last sample to fall before 2026, so
  // that a data check never finds a long history in the future.
  const double FirstDay = std::min(45292.0, std::floor(46023.0 - Count / PerDay));
  constexpr double Pi = std::numbers::pi;
  std::vector<std::uint8_t> Bytes(std::size_t{Count} * Size);
  // One engine feeds every random value, so adding, removing or reordering a draw changes the
  // bytes that follow for the same seed.
  std::mt19937_64 Random(Seed);
  std::normal_distribution<double> Noise(0.0, 1.0);
  // Draws int because the standard does not allow this distribution over 8-bit types; the result
  // is narrowed when stored.
  std::uniform_int_distribution<int> Byte(0, 255);
  double RainTotal = 0.0;
  double Wind = 3.0;
  for (std::uint32_t Index = 0; Index < Count; ++Index) {
    std::uint8_t* Record = Bytes.data() + std::size_t{Index} * Size;
    const double Day = FirstDay + Index / PerDay;
    const double TimeOfDay = Day - std::floor(Day);
    const double Season = std::cos(2 * Pi * (Day - FirstDay - 15) / 365.25);
    // Coldest at 03:00 (0.125 of a day) and warmest at 15:00. Around day 15, when Season is near
    // 1, the night low is about 10 - 9 - 5 = -4 before noise.
    const double Outdoor =
        10 - 9 * Season - 5 * std::cos(2 * Pi * (TimeOfDay - 0.125)) + 0.3 * Noise(Random);
    const double Humidity =
        std::clamp(75 + 15 * std::cos(2 * Pi * (TimeOfDay - 0.2)) + 3 * Noise(Random), 15.0, 100.0);
    // The cycle counts samples, not days: 2016 samples are 7 days at 288 a day, but a different
    // span at other rates.
    const double Pressure = 1000 + 12 * std::sin(2 * Pi * Index / 2016.0) + 0.2 * Noise(Random);
    // A random walk: each sample starts from the one before, and the clamp keeps it from drifting
    // below 0 or above 25.
    Wind = std::clamp(Wind + 0.3 * Noise(Random), 0.0, 25.0);
    // Humidity peaks at 90 before noise, around 04:48, so rain needs a noise draw above 2/3 even
    // then and falls in the hours near that peak.
    const bool Raining = Humidity > 92;
    const double Rain = Raining ? 0.3 : 0.0;
    RainTotal += Rain;

    PutDouble(Record + 0, Day);
    PutTenths(Record + 8, Pressure);
    PutTenths(Record + 12, Pressure + 12.5);
    PutTenths(Record + 16, Wind);
    Put32(Record + 20, static_cast<std::uint32_t>(Random() % 16));
    // The absolute value keeps this reading from falling below the wind at offset 16.
    PutTenths(Record + 24, Wind + std::abs(2 * Noise(Random)));
    PutTenths(Record + 28, RainTotal);
    PutTenths(Record + 32, Rain);
    PutTenths(Record + 36, 21 + 1.5 * std::sin(2 * Pi * TimeOfDay) + 0.1 * Noise(Random));
    PutTenths(Record + 40, Outdoor);
    PutTenths(Record + 44, std::clamp(45 + 5 * Noise(Random), 20.0, 70.0));
    PutTenths(Record + 48, Humidity);
    for (int Reserved = 52; Reserved < 56; ++Reserved)
      Record[Reserved] = static_cast<std::uint8_t>(Byte(Random));
  }
  return Bytes;
}

namespace {

std::uint32_t Get32(const std::uint8_t* Place) {
  std::uint32_t Value = 0;
  for (int Index = 3; Index >= 0; --Index) Value = (Value << 8) | Place[Index];
  return Value;
}

float GetSingle(const std::uint8_t* Place) { return std::bit_cast<float>(Get32(Place)); }

double GetDouble(const std::uint8_t* Place) {
  // Both halves are widened to 64 bits first; shifting a 32-bit value by 32 would be undefined.
  return std::bit_cast<double>(std::uint64_t{Get32(Place)} | std::uint64_t{Get32(Place + 4)} << 32);
}

}  // namespace

// Entry Kind describes what case Kind of the switch in PlantedHistory does, so the two must be
// reordered together.
const char* const PlantedKinds[13] = {"cannot-be-shown,out-of-range",
                                      "cannot-be-shown,out-of-range",
                                      "cannot-be-shown,time",
                                      "spike",
                                      "out-of-range",
                                      "out-of-range",
                                      "rain",
                                      "rain",
                                      "time",
                                      "time",
                                      "time",
                                      "time",
                                      "time"};

TPlantedHistory PlantedHistory(std::uint32_t Count, std::uint32_t BlockCount, std::uint64_t Seed) {
  // Dividing Count avoids the overflow that 25 * BlockCount could cause. A Count of 2024 gives 80,
  // so a block of 80 passes and 81 throws.
  if (Count < 2000 || Count / 25 < BlockCount) {
    throw std::runtime_error("too few records for the bad ones planted");
  }
  TPlantedHistory History;
  History.Bytes = GenerateHistory(Count, Seed);
  std::uint8_t* const Records = History.Bytes.data();
  const auto RecordAt = [&](std::uint32_t Number) {
    return Records + std::size_t{Number - 1} * 56;
  };
  constexpr double Day = 1.0;
  constexpr double Minute = 1.0 / 1440;
  // The singles in the first half, a sixteenth of the records apart; the block in the second.
  const std::uint32_t Spacing = Count / 32;
  for (std::uint32_t Kind = 0; Kind < 13; ++Kind) {
    // With 2000 records Spacing is 62, and the starting numbers run from 62 to 806.
    std::uint32_t Number = Spacing * (Kind + 1);
    std::uint8_t* Record = RecordAt(Number);
    switch (Kind) {
      case 0:
        Put32(Record + 16, 0x7fc0'0000);  // a wind speed that is not a number
        break;
      case 1:
        PutSingle(Record + 48, 0.0f);  // an outdoor humidity of 0: no dew point
        break;
      case 2:
        PutDouble(Record, std::bit_cast<double>(std::uint64_t{0x7ff8'0000'0000'0000}));
        break;
      case 3:
        PutSingle(Record + 40, GetSingle(Record + 40) + 25.0f);  // a spike
        break;
      case 4:
        PutSingle(Record + 8, 700.0f);
        break;
      case 5:
        Put32(Record + 20, 16);  // a sector that does not exist
        break;
      case 6: {
        // The rain total falls to half of it, once there is enough rain for that to be no reset.
        while (GetSingle(RecordAt(Number) + 28) < 10.0f) ++Number;
        // The search may have moved Number on, so the record is looked up again. Only this one
        // total is halved; the next record returns to the old level.
        Record = RecordAt(Number);
        PutSingle(Record + 28, GetSingle(Record + 28) / 2);
        break;
      }
      case 7:
        PutSingle(Record + 28, GetSingle(Record + 28) + 150.0f);  // the rain total jumps
        break;
      case 8:
        PutDouble(Record, GetDouble(Record) - 1000 * Day);
        break;
      case 9:
        // At 5 minutes a sample this goes back six records, behind the time stamps of its
        // immediate predecessors.
        PutDouble(Record, GetDouble(Record) - 30 * Minute);
        break;
      case 10:
        PutDouble(Record, GetDouble(Record) + 2 * Day);
        break;
      case 11:
        PutDouble(Record, GetDouble(RecordAt(Number - 1)));  // the time of the record before
        break;
      default:
        PutDouble(Record, 0.0);  // 30 December 1899: before any station
        break;
    }
    // Stored after the switch, because case 6 can change Number.
    History.Singles.push_back(Number);
  }
  // The block starts at five eighths: record 1250 of 2000. At no more than a 25th of Count it ends
  // well before the last record.
  History.BlockFirst = Count / 2 + Count / 8;
  History.BlockCount = BlockCount;
  // All time stamps in the block shift equally, so its inner steps stay regular and only its two
  // edges jump.
  for (std::uint32_t Number = History.BlockFirst; Number < History.BlockFirst + BlockCount;
       ++Number) {
    PutDouble(RecordAt(Number), GetDouble(RecordAt(Number)) + 3 * Day);
  }
  return History;
}

void WriteHistoryFile(const std::string& FileName, std::uint32_t Count, std::uint32_t TrailingBytes,
                      std::uint64_t Seed, std::uint32_t SamplesPerDay) {
  if (TrailingBytes >= 56) throw std::runtime_error("a partial record has 0 to 55 bytes");
  // One extra record is generated so that the partial tail holds real leading bytes of a next
  // record. For Count 10 and TrailingBytes 20, 616 bytes are cut to 580.
  std::vector<std::uint8_t> Bytes = GenerateHistory(Count + 1, Seed, SamplesPerDay);
  Bytes.resize(std::size_t{Count} * 56 + TrailingBytes);
  WriteBytes(FileName, Bytes);
}

void WriteBytes(const std::string& FileName, const std::vector<std::uint8_t>& Bytes) {
  std::ofstream File(FileName, std::ios::binary | std::ios::trunc);
  File.write(reinterpret_cast<const char*>(Bytes.data()),
             static_cast<std::streamsize>(Bytes.size()));
  // Closing flushes the buffer, so the check after it also catches a late write error, as well as
  // a failed open.
  File.close();
  if (!File) throw std::runtime_error("cannot write " + FileName);
}

}  // namespace bench
