// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/NumberTextReference.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

namespace bench {
namespace {

constexpr std::uint32_t LimbBase = 1'000'000'000;

// A non-negative big integer, least significant limb first, each limb below 10^9.
using TLimbs = std::vector<std::uint32_t>;

// Limbs *= Factor, for a Factor below 2^31 (so a limb product and its carry fit 64 bits).
void Multiply(TLimbs& Limbs, std::uint32_t Factor) {
  std::uint64_t Carry = 0;
  for (std::uint32_t& Limb : Limbs) {
    const std::uint64_t Product = std::uint64_t{Limb} * Factor + Carry;
    Limb = static_cast<std::uint32_t>(Product % LimbBase);
    Carry = Product / LimbBase;
  }
  while (Carry != 0) {
    Limbs.push_back(static_cast<std::uint32_t>(Carry % LimbBase));
    Carry /= LimbBase;
  }
}

// Limbs *= Base^Count, in factors of Base^Step (the largest power below 2^31).
void MultiplyByPower(TLimbs& Limbs, std::uint32_t Base, int Step, int Count) {
  std::uint32_t StepFactor = 1;
  for (int I = 0; I < Step; ++I) StepFactor *= Base;
  for (; Count >= Step; Count -= Step) Multiply(Limbs, StepFactor);
  std::uint32_t Rest = 1;
  for (int I = 0; I < Count; ++I) Rest *= Base;
  Multiply(Limbs, Rest);
}

// The digits of Limbs, nine per limb, without leading zeros.
std::string LimbsToDigits(const TLimbs& Limbs) {
  std::string Digits(9 * Limbs.size(), '0');
  char* Group = Digits.data() + Digits.size();
  for (const std::uint32_t Limb : Limbs) {
    // Two independent halves of five and four digits, so that their divisions overlap.
    std::uint32_t High = Limb / 10000;
    std::uint32_t Low = Limb % 10000;
    for (int Place = 1; Place <= 4; ++Place, High /= 10, Low /= 10) {
      Group[-Place] = static_cast<char>('0' + Low % 10);
      Group[-4 - Place] = static_cast<char>('0' + High % 10);
    }
    Group[-9] = static_cast<char>('0' + High);
    Group -= 9;
  }
  Digits.erase(0, Digits.find_first_not_of('0'));
  return Digits;
}

// Adds one unit of the last digit; a carry out of the first digit prepends a "1".
void Increment(std::string& Digits) {
  for (auto Digit = Digits.rbegin(); Digit != Digits.rend(); ++Digit) {
    if (*Digit != '9') {
      ++*Digit;
      return;
    }
    *Digit = '0';
  }
  Digits.insert(Digits.begin(), '1');
}

void StripTrailingZeros(std::string& Digits, int& Exponent) {
  while (Digits.size() > 1 && Digits.back() == '0') {
    Digits.pop_back();
    ++Exponent;
  }
}

std::string WithMinimumWidth(std::string Text) {
  if (Text.size() < 2) Text.insert(Text.begin(), ' ');
  return Text;
}

}  // namespace

TDecimal ExactDecimal(double Value) {
  const auto Bits = std::bit_cast<std::uint64_t>(Value);
  TDecimal Result;
  Result.Negative = (Bits >> 63) != 0;
  const auto ExponentField = static_cast<int>((Bits >> 52) & 0x7FF);
  std::uint64_t Mantissa = Bits & ((1ULL << 52) - 1);
  int BinaryExponent = -1074;
  if (ExponentField != 0) {
    Mantissa |= 1ULL << 52;
    BinaryExponent = ExponentField - 1075;
  }
  if (Mantissa == 0) {
    Result.Digits = "0";
    return Result;
  }
  // Trailing zero bits only make the numbers longer.
  const int TrailingZeros = std::countr_zero(Mantissa);
  Mantissa >>= TrailingZeros;
  BinaryExponent += TrailingZeros;
  TLimbs Limbs;
  Limbs.reserve(90);  // 2^-1074 takes 751 + 16 digits
  for (; Mantissa != 0; Mantissa /= LimbBase)
    Limbs.push_back(static_cast<std::uint32_t>(Mantissa % LimbBase));
  if (BinaryExponent >= 0) {
    MultiplyByPower(Limbs, 2, 30, BinaryExponent);
  } else {
    // M * 2^-S = M * 5^S / 10^S: the digits of M * 5^S, the point S places from the right.
    MultiplyByPower(Limbs, 5, 13, -BinaryExponent);
    Result.Exponent = BinaryExponent;
  }
  Result.Digits = LimbsToDigits(Limbs);
  StripTrailingZeros(Result.Digits, Result.Exponent);
  return Result;
}

std::string ReferenceFixedTextOfDecimal(const TDecimal& Number, int Decimals,
                                        std::string_view DecimalSeparator) {
  std::string_view All = Number.Digits;
  All.remove_prefix(std::min(All.find_first_not_of('0'), All.size()));
  if (All.empty()) {
    if (Decimals == 0) return WithMinimumWidth("0");
    return "0" + std::string(DecimalSeparator) + "0";
  }

  // At most 18 significant digits, to the nearest, a tie to the even digit.
  std::string Digits(All.substr(0, 18));
  int Exponent = Number.Exponent + static_cast<int>(All.size() - Digits.size());
  if (All.size() > 18) {
    bool Up = All[18] > '5';
    if (All[18] == '5') {
      const bool Tie = All.find_first_not_of('0', 19) == std::string_view::npos;
      Up = !Tie || (Digits[17] - '0') % 2 == 1;
    }
    if (Up) Increment(Digits);
  }
  StripTrailingZeros(Digits, Exponent);

  std::string Text = Number.Negative ? "-" : "";
  const int IntegerDigitCount = static_cast<int>(Digits.size()) + Exponent;
  if (IntegerDigitCount > 18) {  // 10^18 or more
    Text += Digits[0];
    if (Digits.size() > 1) {
      Text += DecimalSeparator;
      Text.append(Digits, 1);
    }
    Text += 'E';
    Text += std::to_string(IntegerDigitCount - 1);
    return Text;
  }

  // The digit that stands for 10^Position.
  const auto DigitAt = [&](int Position) {
    const int Index = IntegerDigitCount - 1 - Position;
    return Index >= 0 && Index < static_cast<int>(Digits.size()) ? Digits[Index] : '0';
  };
  // The integer digits (at least one) and the decimals, rounded on the first dropped digit.
  std::string Kept;
  for (int Position = std::max(IntegerDigitCount - 1, 0); Position >= -Decimals; --Position)
    Kept += DigitAt(Position);
  if (DigitAt(-Decimals - 1) >= '5') Increment(Kept);

  if (Kept.find_first_not_of('0') == std::string::npos) Text.clear();  // rounded to zero
  Text.append(Kept, 0, Kept.size() - static_cast<std::size_t>(Decimals));
  if (Decimals != 0) {
    Text += DecimalSeparator;
    Text += Kept.back();
  }
  return WithMinimumWidth(Text);
}

std::string ReferenceFixedText(double Value, int Decimals, std::string_view DecimalSeparator) {
  const auto Bits = std::bit_cast<std::uint64_t>(Value);
  if (((Bits >> 52) & 0x7FF) == 0x7FF) {
    if ((Bits & ((1ULL << 52) - 1)) != 0) return "NAN";
    return (Bits >> 63) != 0 ? "-INF" : "INF";
  }
  return ReferenceFixedTextOfDecimal(ExactDecimal(Value), Decimals, DecimalSeparator);
}

}  // namespace bench
