#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// Record images of a plausible station history: samples 5 minutes apart from 1 January 2024
// (from an earlier day when there are more than fit before 2026, so that the last one falls
// in 2025), daily and slow weather cycles, values in tenths as a station stores them, random
// reserved bytes. The same seed gives the same bytes.
std::vector<std::uint8_t> GenerateHistory(std::uint32_t Count, std::uint64_t Seed = 1);

// Writes GenerateHistory(Count, Seed) to FileName, followed by TrailingBytes (0 to 55) bytes of
// a partial record. Throws std::runtime_error when the file cannot be written.
void WriteHistoryFile(const std::string& FileName, std::uint32_t Count, std::uint32_t TrailingBytes,
                      std::uint64_t Seed = 1);

// Writes Bytes to FileName. Throws std::runtime_error when the file cannot be written.
void WriteBytes(const std::string& FileName, const std::vector<std::uint8_t>& Bytes);

// The fields of a record image at Place, little-endian as a history file holds them.
void Put32(std::uint8_t* Place, std::uint32_t Value);
void PutSingle(std::uint8_t* Place, float Value);
void PutDouble(std::uint8_t* Place, double Value);

}  // namespace bench
