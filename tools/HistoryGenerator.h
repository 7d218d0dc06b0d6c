// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Record images of a plausible station history: SamplesPerDay samples a day (288: 5 minutes
// apart) from 1 January 2024 (from an earlier day when there are more than fit before 2026, so
// that the last one falls in 2025), daily and slow weather cycles, values in tenths as a
// station stores them, random reserved bytes. The same seed gives the same bytes.
std::vector<std::uint8_t> GenerateHistory(std::uint32_t Count, std::uint64_t Seed = 1,
                                          std::uint32_t SamplesPerDay = 288);

// A plausible history with bad records planted where they do not touch one another, as a
// failed download and a careless hand leave them.
struct TPlantedHistory {
  std::vector<std::uint8_t> Bytes;
  // The records planted, by their numbers from 1, ascending: each bad in one way (a wind speed
  // that is not a number, a humidity of 0, a time stamp that is not a number, a spike of the
  // outdoor temperature, an absolute pressure of 700, a sector of 16, a rain total that falls,
  // one that jumps, a time stamp moved back 1000 days, one moved back 30 minutes, one moved 2
  // days ahead, the time stamp of the record before repeated, a time stamp of 0), for the rules
  // cannot be shown, out of range, spike, rain and time as Kinds says.
  std::vector<std::uint32_t> Singles;
  // The block: records BlockFirst to BlockFirst + BlockCount - 1, their time stamps 3 days ahead.
  std::uint32_t BlockFirst = 0;
  std::uint32_t BlockCount = 0;
};

// The rules each of TPlantedHistory::Singles is found by, in its order, as the check's rule keys
// joined by commas ("cannot-be-shown,out-of-range").
extern const char* const PlantedKinds[13];

// GenerateHistory(Count, Seed) with the 13 single bad records spread over it and, in its second
// half, a block of BlockCount records 3 days ahead. Count must be at least 25 times BlockCount
// and at least 2000.
TPlantedHistory PlantedHistory(std::uint32_t Count, std::uint32_t BlockCount,
                               std::uint64_t Seed = 1);

// Writes GenerateHistory(Count, Seed, SamplesPerDay) to FileName, followed by TrailingBytes (0 to
// 55) bytes of a partial record. Throws std::runtime_error when the file cannot be written.
void WriteHistoryFile(const std::string& FileName, std::uint32_t Count, std::uint32_t TrailingBytes,
                      std::uint64_t Seed = 1, std::uint32_t SamplesPerDay = 288);

// Writes Bytes to FileName. Throws std::runtime_error when the file cannot be written.
void WriteBytes(const std::string& FileName, const std::vector<std::uint8_t>& Bytes);

// The fields of a record image at Place, little-endian as a history file holds them.
void Put32(std::uint8_t* Place, std::uint32_t Value);
void PutSingle(std::uint8_t* Place, float Value);
void PutDouble(std::uint8_t* Place, double Value);

}  // namespace bench
