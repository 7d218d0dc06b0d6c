// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace bench {

// The fixed-point texts written the slow, literal way: the exact decimal value of the double in
// full, rounded to 18 significant digits and then to the wanted decimals as digit strings. It
// is the yardstick the tests, benchmarks and fuzz targets hold presentation::AppendFixedText
// against, so it shares no code with it, and it is no part of the programs.

// A decimal number: (-1 when Negative) * Digits * 10^Exponent.
struct TDecimal {
  bool Negative = false;
  std::string Digits;  // decimal digits; "0" or "" for zero
  int Exponent = 0;

  friend bool operator==(const TDecimal&, const TDecimal&) = default;
};

// The exact value of a finite double, worked out with big integers in base 10^9: Digits has
// no leading and no trailing zeros ("0" for zero, the sign kept in Negative). Value must be
// finite.
TDecimal ExactDecimal(double Value);

// The fixed-point text ("%2.1f" for Decimals 1, "%2.0f" for Decimals 0) of a decimal number
// other than a not-a-number or an infinity: rounded to 18 significant digits (halves to even),
// the scientific form from 10^18 on, else rounded to Decimals (first dropped digit 5 or more
// rounds up), "-" only for a non-zero result, minimum width 2.
std::string ReferenceFixedTextOfDecimal(const TDecimal& Number, int Decimals,
                                        std::string_view DecimalSeparator);

// The fixed-point text of any double, as AppendFixedText must write it: "NAN", "INF", "-INF"
// for the non-finite values, ReferenceFixedTextOfDecimal of ExactDecimal otherwise.
std::string ReferenceFixedText(double Value, int Decimals, std::string_view DecimalSeparator);

}  // namespace bench
