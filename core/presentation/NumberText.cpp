// SPDX-License-Identifier: GPL-3.0-or-later
#include "presentation/NumberText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <charconv>
#include <cstring>

#include "weather/FloatBits.h"

namespace presentation {
namespace {

constexpr char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::uint64_t PowersOfTen[] = {1ULL,
                                         10ULL,
                                         100ULL,
                                         1000ULL,
                                         10000ULL,
                                         100000ULL,
                                         1000000ULL,
                                         10000000ULL,
                                         100000000ULL,
                                         1000000000ULL,
                                         10000000000ULL,
                                         100000000000ULL,
                                         1000000000000ULL,
                                         10000000000000ULL,
                                         100000000000000ULL,
                                         1000000000000000ULL,
                                         10000000000000000ULL,
                                         100000000000000000ULL,
                                         1000000000000000000ULL,
                                         10000000000000000000ULL};

// The digits of each whole number below 1000, three bytes (the unused ones zero) and their
// count: most readings are below 1000 in magnitude, and their text is then one unconditional
// copy instead of a count of the digits and a loop over them.
struct TSmallText {
  char Digits[3];
  std::uint8_t Length;
};
constexpr std::size_t SmallTextCount = 1000;
constexpr auto SmallTexts = [] {
  std::array<TSmallText, SmallTextCount> Texts{};
  for (std::size_t Value = 0; Value < SmallTextCount; ++Value) {
    TSmallText& Text = Texts[Value];
    const auto Digit = [](std::size_t Of) { return static_cast<char>('0' + Of % 10); };
    if (Value >= 100) {
      Text = {{Digit(Value / 100), Digit(Value / 10), Digit(Value)}, 3};
    } else if (Value >= 10) {
      Text = {{Digit(Value / 10), Digit(Value), 0}, 2};
    } else {
      Text = {{Digit(Value), 0, 0}, 1};
    }
  }
  return Texts;
}();

using weather::DoubleFractionBits;
using weather::DoubleFractionMask;
using weather::DoubleSignBit;
// 10^18 = 2^18 * 5^18 is a double; as non-negative doubles order like their bit patterns, the
// magnitudes below it are exactly the patterns below this one.
constexpr std::uint64_t TenTo18Bits = std::bit_cast<std::uint64_t>(1e18);

// The number of decimal digits of Value (1 for 0): log10 estimated from the bit width
// (1233 / 4096 is just above log10(2)), then corrected by one comparison. Setting the lowest
// bit changes no digit count and makes 0 count as 1.
inline int DigitCount(std::uint64_t Value) noexcept {
  const std::uint64_t Odd = Value | 1;
  const int Estimate = (std::bit_width(Odd) * 1233) >> 12;
  return Estimate + 1 - (Odd < PowersOfTen[Estimate]);
}

// Writes the decimal digits of Value without leading zeros ("0" for 0), two at a time from the
// right, and returns their end.
inline char* AppendDigits(char* Out, std::uint64_t Value) noexcept {
  char* const End = Out + DigitCount(Value);
  char* Cursor = End;
  while (Value >= 100) {
    Cursor -= 2;
    std::memcpy(Cursor, DigitPairs + 2 * (Value % 100), 2);
    Value /= 100;
  }
  if (Value >= 10) {
    std::memcpy(Cursor - 2, DigitPairs + 2 * Value, 2);
  } else {
    Cursor[-1] = static_cast<char>('0' + Value);
  }
  return End;
}

// AppendDigits, by the table for values below 1000 where the characters after the text may be
// overwritten (Scratch): up to three are written at Out in any case.
template <bool Scratch>
inline char* AppendWholeDigits(char* Out, std::uint64_t Value) noexcept {
  if (Scratch && Value < SmallTextCount) [[likely]] {
    const TSmallText& Text = SmallTexts[Value];
    std::memcpy(Out, Text.Digits, 3);
    return Out + Text.Length;
  }
  return AppendDigits(Out, Value);
}

inline char* AppendSeparator(char* Out, std::string_view Separator) noexcept {
  std::memcpy(Out, Separator.data(), Separator.size());
  return Out + Separator.size();
}

// The scientific form of a finite magnitude of 10^18 or more. The 18 significant digits
// (rounded from the exact value, halves to even) come from to_chars, which works on integers
// and ignores the rounding mode; its "d.ddddddddddddddddde+XXX" is then trimmed and re-spelt.
// Kept out of line, so that the common path keeps a small frame.
[[gnu::noinline]] char* AppendScientific(char* Out, bool Negative, std::uint64_t AbsBits,
                                         std::string_view Separator) noexcept {
  char Digits[32];
  const std::to_chars_result Result =
      std::to_chars(Digits, Digits + sizeof Digits, std::bit_cast<double>(AbsBits),
                    std::chars_format::scientific, 17);
  // Digits[0] is the first digit, Digits[2..18] the other 17, then "e+" and the exponent.
  const char* FractionEnd = Digits + 19;
  while (FractionEnd > Digits + 2 && FractionEnd[-1] == '0') --FractionEnd;
  if (Negative) *Out++ = '-';
  *Out++ = Digits[0];
  if (FractionEnd > Digits + 2) {
    Out = AppendSeparator(Out, Separator);
    const auto Count = static_cast<std::size_t>(FractionEnd - (Digits + 2));
    std::memcpy(Out, Digits + 2, Count);
    Out += Count;
  }
  *Out++ = 'E';
  const char* Exponent = Digits + 21;  // after "e+"; at least 18, so it has no leading zero
  const auto Count = static_cast<std::size_t>(Result.ptr - Exponent);
  std::memcpy(Out, Exponent, Count);
  return Out + Count;
}

}  // namespace

char* AppendIntegerText(char* Out, std::int32_t Value) noexcept {
  // The magnitude in unsigned arithmetic, where that of INT32_MIN exists.
  std::uint32_t Magnitude = static_cast<std::uint32_t>(Value);
  if (Value < 0) {
    *Out++ = '-';
    Magnitude = 0U - Magnitude;
  }
  return AppendDigits(Out, Magnitude);
}

std::string IntegerText(std::int32_t Value) {
  char Text[MaxIntegerTextLength];
  return std::string(Text, AppendIntegerText(Text, Value));
}

// Below 10^18 the text is the exact value rounded once to the wanted decimals, halves away from
// zero; the first rounding to 18 significant digits never changes that result:
// - From 2^53 on every double is an integer; below 10^18 it has at most 18 digits, which the
//   first rounding keeps.
// - Below 2^53 (< 10^16) at least two decimals lie within the 18 digits, so the halfway point H
//   of the second rounding (k + 1/2 or k/10 + 1/20) is itself an 18-digit number: the first
//   rounding, being monotonic, keeps every value at or above H at or above it, and can lift a
//   value below H to H only if it lies within half a unit of the 18th digit, at most
//   5e-18 * |value|, under H. For value = M * 2^-S (M < 2^53) that is impossible: H - value is
//   an integer multiple of 1 / 2^(S+1) (no decimal) or of 4 / (20 * 2^S) (one decimal, S >= 2),
//   hence zero or more than |value| / (5 * 2^53) > 2.2e-17 * |value|. (With S < 2 the value is
//   a multiple of 1/2, at least 1/20 from any H of one decimal, and below 2^53 the half unit
//   is at most 0.005.)
// So for value = M * 2^E the rounded count of tenths (or units) is, in exact integer arithmetic,
// floor(M * 10^Decimals * 2^E + 1/2): a shift for E >= 0; for E < 0 an add and a shift, the sum
// below 2^63 while S <= 63; beyond that the value is below 2^-11 and rounds to 0.
template <bool Scratch>
inline char* AppendFixed(char* Out, double Value, int Decimals,
                         std::string_view DecimalSeparator) noexcept {
  assert(Decimals == 0 || Decimals == 1);
  assert(DecimalSeparator.size() <= 1);
  const auto Bits = std::bit_cast<std::uint64_t>(Value);
  const bool Negative = (Bits & DoubleSignBit) != 0;
  const std::uint64_t AbsBits = Bits & ~DoubleSignBit;
  if (AbsBits < TenTo18Bits) [[likely]] {
    const auto ExponentField = static_cast<int>(AbsBits >> DoubleFractionBits);
    std::uint64_t Mantissa = AbsBits & DoubleFractionMask;
    int Exponent = -1074;  // zero and denormals
    if (ExponentField != 0) {
      Mantissa |= 1ULL << DoubleFractionBits;
      Exponent = ExponentField - 1075;
    }
    const std::uint64_t Scaled = Decimals != 0 ? Mantissa * 10 : Mantissa;
    std::uint64_t Rounded;  // the magnitude in units of the last decimal written
    if (Exponent >= 0) {
      Rounded = Scaled << Exponent;
    } else if (Exponent >= -63) {
      const int Shift = -Exponent;
      Rounded = (Scaled + (1ULL << (Shift - 1))) >> Shift;
    } else {
      Rounded = 0;
    }
    // The sign and the padding are written in any case and kept only when wanted (else the
    // digits overwrite them): the signs of readings are too random for a branch.
    const bool Minus = Negative && Rounded != 0;
    *Out = '-';
    Out += Minus;
    if (Decimals == 0) {
      *Out = ' ';
      Out += !Minus && Rounded < 10;  // minimum width 2
      return AppendWholeDigits<Scratch>(Out, Rounded);
    }
    const std::uint64_t Whole = Rounded / 10;
    const auto Tenth = static_cast<char>('0' + (Rounded - Whole * 10));
    Out = AppendWholeDigits<Scratch>(Out, Whole);
    if (!DecimalSeparator.empty()) *Out++ = DecimalSeparator.front();
    *Out++ = Tenth;
    return Out;
  }
  if (!weather::IsFinite(Value)) {
    if (weather::IsNan(Value)) return std::copy_n("NAN", 3, Out);
    if (Negative) *Out++ = '-';
    return std::copy_n("INF", 3, Out);
  }
  return AppendScientific(Out, Negative, AbsBits, DecimalSeparator);
}

char* AppendFixedText(char* Out, double Value, int Decimals,
                      std::string_view DecimalSeparator) noexcept {
  return AppendFixed<false>(Out, Value, Decimals, DecimalSeparator);
}

char* AppendFixedTextInto(char (&Out)[MaxFixedTextLength], double Value, int Decimals,
                          std::string_view DecimalSeparator) noexcept {
  return AppendFixed<true>(Out, Value, Decimals, DecimalSeparator);
}

std::string FixedText(double Value, int Decimals, std::string_view DecimalSeparator) {
  char Text[MaxFixedTextLength];
  return std::string(Text, AppendFixedText(Text, Value, Decimals, DecimalSeparator));
}

}  // namespace presentation
