// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace presentation {

// Room that AppendIntegerText needs: a sign and ten digits.
inline constexpr std::size_t MaxIntegerTextLength = 11;

// Room that AppendFixedText needs with a separator of at most one character. The longest
// texts are scientific: "-", 1 digit, separator, 17 digits, "E", a 3-digit exponent.
inline constexpr std::size_t MaxFixedTextLength = 24;

// Writes the "%d" text of Value at Out: its decimal digits, preceded by "-" when it is
// negative; no separators, no leading zeros, no padding. Every value, INT32_MIN included, has
// its text. Out must have room for MaxIntegerTextLength characters; returns the end of the text
// (nothing else is written, no terminating zero).
char* AppendIntegerText(char* Out, std::int32_t Value) noexcept;

// The "%d" text of Value, as AppendIntegerText writes it.
std::string IntegerText(std::int32_t Value);

// Writes the fixed-point text of Value at Out: "%2.1f" for Decimals 1, "%2.0f" for Decimals 0
// (no other count is allowed). The value is rounded to that many decimals, halves away from zero,
// after a first rounding of its exact binary value to 18 significant digits (halves to even);
// "-" only when the rounded magnitude is not zero; DecimalSeparator (at most one character,
// empty for none) before the decimal; a one-character result is preceded by a space. 10^18 and
// more is written in scientific form (1E20, 1.5E20), a not-a-number as "NAN" whatever its
// sign, infinities as "INF" and "-INF". A signalling not-a-number is written like a quiet one:
// refusing it is up to the caller. Works on the bit pattern alone, so it raises no
// floating-point flag and follows no rounding mode. Out must have room for MaxFixedTextLength
// characters; returns the end of the text (nothing else is written, no terminating zero).
char* AppendFixedText(char* Out, double Value, int Decimals,
                      std::string_view DecimalSeparator) noexcept;

// AppendFixedText into a buffer that holds this one text: the same text at its start, but the
// characters after it may be overwritten too (a few digits copied from a table in one move,
// for the values below 1000, where counting the digits would cost more). Returns the end of the
// text.
char* AppendFixedTextInto(char (&Out)[MaxFixedTextLength], double Value, int Decimals,
                          std::string_view DecimalSeparator) noexcept;

// The fixed-point text of Value, as AppendFixedText writes it.
std::string FixedText(double Value, int Decimals, std::string_view DecimalSeparator);

}  // namespace presentation
