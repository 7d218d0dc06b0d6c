// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <type_traits>

namespace history {

// One sample of a weather-station history file: 56 bytes, little-endian, no padding.
// The record is kept as its image, the bytes exactly as read; each field is decoded from the
// image when it is asked for, and nothing ever encodes a record again, so every bit pattern
// (NaN payloads, negative zeros, sectors above 15, the reserved bytes) survives a load and a
// save unchanged. Reading a field never fails.
struct THistoryRecord {
  static constexpr std::size_t Size = 56;

  // Field offsets within the image. Bytes 52 to 55 are reserved: never decoded, only copied.
  static constexpr std::size_t OffsetTimestamp = 0;
  static constexpr std::size_t OffsetPressureAbs = 8;
  static constexpr std::size_t OffsetPressureRel = 12;
  static constexpr std::size_t OffsetWindSpeed = 16;
  static constexpr std::size_t OffsetWindDirection = 20;
  static constexpr std::size_t OffsetWindGust = 24;
  static constexpr std::size_t OffsetRainTotal = 28;
  static constexpr std::size_t OffsetRainRelative = 32;
  static constexpr std::size_t OffsetTempIndoor = 36;
  static constexpr std::size_t OffsetTempOutdoor = 40;
  static constexpr std::size_t OffsetHumidityIndoor = 44;
  static constexpr std::size_t OffsetHumidityOutdoor = 48;
  static constexpr std::size_t OffsetReserved = 52;

  std::array<std::uint8_t, Size> Image;

  // OLE Automation date: days since 30 December 1899, the fraction being the time of day.
  double Timestamp() const { return std::bit_cast<double>(Read64(OffsetTimestamp)); }
  float PressureAbs() const { return SingleAt(OffsetPressureAbs); }      // hPa
  float PressureRel() const { return SingleAt(OffsetPressureRel); }      // hPa
  float WindSpeed() const { return SingleAt(OffsetWindSpeed); }          // m/s
  std::uint32_t WindDirection() const { return Read32(OffsetWindDirection); }  // sector, 22.5 degrees each
  float WindGust() const { return SingleAt(OffsetWindGust); }            // m/s
  float RainTotal() const { return SingleAt(OffsetRainTotal); }          // mm
  float RainRelative() const { return SingleAt(OffsetRainRelative); }    // mm
  float TempIndoor() const { return SingleAt(OffsetTempIndoor); }        // degrees Celsius
  float TempOutdoor() const { return SingleAt(OffsetTempOutdoor); }      // degrees Celsius
  float HumidityIndoor() const { return SingleAt(OffsetHumidityIndoor); }    // %
  float HumidityOutdoor() const { return SingleAt(OffsetHumidityOutdoor); }  // %

  // The raw 32 bits of a single-precision field, for callers that must tell a signalling
  // not-a-number from a quiet one without passing the value through arithmetic.
  std::uint32_t SingleBitsAt(std::size_t Offset) const { return Read32(Offset); }

  friend bool operator==(const THistoryRecord&, const THistoryRecord&) = default;

 private:
  float SingleAt(std::size_t Offset) const { return std::bit_cast<float>(Read32(Offset)); }

  std::uint32_t Read32(std::size_t Offset) const {
    std::uint32_t Value = 0;
    for (std::size_t Index = 4; Index-- > 0;) Value = (Value << 8) | Image[Offset + Index];
    return Value;
  }

  std::uint64_t Read64(std::size_t Offset) const {
    std::uint64_t Value = 0;
    for (std::size_t Index = 8; Index-- > 0;) Value = (Value << 8) | Image[Offset + Index];
    return Value;
  }
};

static_assert(sizeof(THistoryRecord) == THistoryRecord::Size, "a record is exactly 56 bytes");
static_assert(alignof(THistoryRecord) == 1, "records are packed back to back");
static_assert(std::is_trivially_copyable_v<THistoryRecord>);

}  // namespace history
