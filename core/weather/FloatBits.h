// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <bit>
#include <cstdint>
#include <limits>

// The floating-point formats the system relies on, and the tests that classify a value on its
// bits: an arithmetic or comparison instruction would itself raise the invalid flag for a
// signalling not-a-number, and the derivations read that flag as their own fault.

namespace weather {

// Every derivation computes in the x87 extended format: a 64-bit significand and a 15-bit
// exponent. A platform whose long double is anything else would round differently.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 extended format (64-bit significand)");
static_assert(std::numeric_limits<long double>::max_exponent == 16384,
              "long double must have a 15-bit exponent");

// The fields of an IEEE double: the sign, 11 exponent bits, 52 fraction bits whose highest is
// the quiet bit of a not-a-number.
inline constexpr int DoubleFractionBits = 52;
inline constexpr std::uint64_t DoubleSignBit = 0x8000'0000'0000'0000u;
inline constexpr std::uint64_t DoubleExponentMask = 0x7ff0'0000'0000'0000u;
inline constexpr std::uint64_t DoubleFractionMask = 0x000f'ffff'ffff'ffffu;
inline constexpr std::uint64_t DoubleQuietBit = 0x0008'0000'0000'0000u;

// The fields of an IEEE single: the sign, 8 exponent bits, 23 fraction bits whose highest is
// the quiet bit of a not-a-number, the payload below it.
inline constexpr std::uint32_t SingleSignBit = 0x8000'0000u;
inline constexpr std::uint32_t SingleExponentMask = 0x7f80'0000u;
inline constexpr std::uint32_t SingleQuietBit = 0x0040'0000u;
inline constexpr std::uint32_t SinglePayloadMask = 0x003f'ffffu;

constexpr bool IsNan(double X) {
  return (std::bit_cast<std::uint64_t>(X) & ~DoubleSignBit) > DoubleExponentMask;
}

// Neither an infinity nor a not-a-number.
constexpr bool IsFinite(double X) {
  return (std::bit_cast<std::uint64_t>(X) & DoubleExponentMask) != DoubleExponentMask;
}

constexpr bool IsSignallingNan(double X) {
  const std::uint64_t Bits = std::bit_cast<std::uint64_t>(X) & ~DoubleSignBit;
  return Bits > DoubleExponentMask && (Bits & DoubleQuietBit) == 0;
}

// For a single read as its 32 bits, before it is a float anywhere.
constexpr bool IsSignallingNanSingle(std::uint32_t Bits) {
  const std::uint32_t Magnitude = Bits & ~SingleSignBit;
  return Magnitude > SingleExponentMask && (Magnitude & SingleQuietBit) == 0;
}

// For a single read as its 32 bits.
constexpr bool IsNanSingle(std::uint32_t Bits) {
  return (Bits & ~SingleSignBit) > SingleExponentMask;
}

// For a single read as its 32 bits: neither an infinity nor a not-a-number.
constexpr bool IsFiniteSingle(std::uint32_t Bits) {
  return (Bits & SingleExponentMask) != SingleExponentMask;
}

constexpr bool IsSignallingNan(float X) {
  return IsSignallingNanSingle(std::bit_cast<std::uint32_t>(X));
}

// An unsigned number that orders as the double of Bits does, from -INF to INF, by the bits
// alone: sorting on it needs no floating-point comparison, which would raise the invalid flag for
// a signalling not-a-number. A negative zero keeps a key of its own, just below zero's; the
// not-a-numbers lie beyond the infinities.
constexpr std::uint64_t DoubleOrderKey(std::uint64_t Bits) {
  return (Bits & DoubleSignBit) != 0 ? ~Bits : Bits | DoubleSignBit;
}

// The bits of the double whose DoubleOrderKey is Key.
constexpr std::uint64_t DoubleOfOrderKey(std::uint64_t Key) {
  return (Key & DoubleSignBit) != 0 ? Key & ~DoubleSignBit : ~Key;
}

static_assert(IsNan(-std::numeric_limits<double>::quiet_NaN()) &&
              !IsNan(std::numeric_limits<double>::infinity()));
static_assert(IsFinite(std::numeric_limits<double>::max()) &&
              !IsFinite(-std::numeric_limits<double>::infinity()));
static_assert(IsSignallingNan(std::bit_cast<double>(0xfff0'0000'0000'0001u)) &&
              !IsSignallingNan(std::numeric_limits<double>::quiet_NaN()) &&
              !IsSignallingNan(std::numeric_limits<double>::infinity()));
static_assert(IsNanSingle(0xffc0'0000u) && IsNanSingle(0x7f80'0001u) &&
              !IsNanSingle(0x7f80'0000u) && IsFiniteSingle(0x7f7f'ffffu) &&
              !IsFiniteSingle(0xff80'0000u));
static_assert(DoubleOrderKey(std::bit_cast<std::uint64_t>(-1.0)) <
                  DoubleOrderKey(std::bit_cast<std::uint64_t>(-0.0)) &&
              DoubleOrderKey(std::bit_cast<std::uint64_t>(-0.0)) <
                  DoubleOrderKey(std::bit_cast<std::uint64_t>(0.0)) &&
              DoubleOrderKey(std::bit_cast<std::uint64_t>(0.0)) <
                  DoubleOrderKey(std::bit_cast<std::uint64_t>(1e-300)) &&
              DoubleOfOrderKey(DoubleOrderKey(0xc000'0000'0000'0000u)) == 0xc000'0000'0000'0000u);
static_assert(IsSignallingNanSingle(0xffa0'0001u) && !IsSignallingNanSingle(0x7fc0'0000u) &&
              !IsSignallingNanSingle(0x7f80'0000u));

}  // namespace weather
