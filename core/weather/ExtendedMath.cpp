// SPDX-License-Identifier: GPL-3.0-or-later
#include "weather/ExtendedMath.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "weather/ExtendedMathTables.h"

// How the two functions reach a relative error of about 2^-76 before their final rounding while
// keeping the x87 unit, which the derivations load heavily, nearly free:
//
// - The argument's bits are taken apart with integer instructions, and the work is done in
//   doubles (SSE), whose additions and multiplications are cheaper than x87 ones. The values that
//   carry more than 53 bits are kept as sums of doubles whose products are made exact by
//   construction: one factor is cut to at most 26 significant bits (on a fixed grid, by adding
//   and subtracting 1.5 * 2^n) and the other is at most 27 bits long, so that no product needs a
//   Dekker split (x86-64 without fma).
// - The last few operations are x87 ones: sums of doubles whose exact value has at most 64 bits
//   (exact in the extended format), the products that need a 64-bit significand rather than an
//   exact one, and the final addition of the small part to the large one, which rounds once.
//
// The tables and constants come from tools/GenerateExtendedMathTables.py, which also
// checks the bounds and exactness conditions stated below.

namespace weather {

namespace {

using namespace extended;

using TExtended = long double;

// The significand (explicit leading bit included) and the sign-and-exponent word of an extended
// value.
struct TParts {
  std::uint64_t Significand;
  std::uint16_t SignExponent;
};

inline TParts PartsOf(const TExtended& X) {
  TParts Parts;
  std::memcpy(&Parts.Significand, &X, sizeof Parts.Significand);
  // Exactly the two bytes: the compiler would read them with a wider load, which overlaps the end
  // of the 10-byte x87 store that usually has just written X and so cannot take its data from
  // that store (a stall of some 20 cycles).
  std::uint32_t SignExponent;
  asm("movzwl 8(%1), %0" : "=r"(SignExponent) : "r"(&X), "m"(X));
  Parts.SignExponent = static_cast<std::uint16_t>(SignExponent);
  return Parts;
}

constexpr int ExtendedBias = 16383;
constexpr std::uint64_t LeadingBit = std::uint64_t{1} << 63;

// 2^N as a double, for N a normal double exponent.
inline double PowerOfTwo(std::int64_t N) {
  return std::bit_cast<double>(static_cast<std::uint64_t>(N + 1023) << 52);
}

// 2^N as an extended value, for N a normal extended exponent.
inline TExtended ExtendedPowerOfTwo(int N) {
  TExtended Result = 0;
  const std::uint64_t Significand = LeadingBit;
  const auto SignExponent = static_cast<std::uint16_t>(N + ExtendedBias);
  std::memcpy(&Result, &Significand, sizeof Significand);
  std::memcpy(reinterpret_cast<unsigned char*>(&Result) + 8, &SignExponent, sizeof SignExponent);
  return Result;
}

// Hides a value from the optimiser, so that the arithmetic of the special cases happens at run
// time and raises its flags.
inline TExtended Opaque(TExtended X) {
  asm volatile("" : "+m"(X));
  return X;
}

// ---------------------------------------------------------------------------------------------
// The exponential.
//
// X = Xh + Xl (doubles, |X| < 64). With k = round(X * 256/ln2), j = k mod 256, E = k div 256:
// exp(X) = 2^E 2^(j/256) exp(r), r = X - k ln2/256 = R1 + R2, |r| <= ln2/512 + 2^-32.
// R1 is X - k ExpStep1 rounded to a multiple of 2^-35 (at most 26 bits, as |R1| < 2^-9), R2 the
// rest (|R2| < 2^-32.5), computed with an error below 2^-86.
// With 2^(j/256) = High + Low and High = High1 + High2 (26 and 27 bits):
//   2^(j/256) exp(r) = High + High1 R1 + High R1^2/2 + Rest,
//   Rest = High2 R1 + High B + Low (1 + r + R1^2/2), B = exp(r) - 1 - R1 - R1^2/2
//        = R2 (1 + R1 + R2/2) + r^3 P(r).
// High + High1 R1 is exact in the extended format (a multiple of 2^-60 below 2), High R1^2/2
// needs only its 64-bit product (about 2^-20, error 2^-84), and Rest (about 2^-30) is summed in
// doubles (error about 2^-83). The polynomial takes a cheaper r, good to 2^-62. In all, the error
// stays below 2^-80 of the result. All values are scaled by 2^E before they meet (exact, as
// |E| <= 93), so that the final addition is the only rounding of the result.
inline TExtended ExpCore(double Xh, double Xl) {
  constexpr double IntegerShift = 0x1.8p52;  // adding it rounds to an integer
  constexpr double R1Shift = 0x1.8p17;       // adding it rounds to a multiple of 2^-35
  const double Shifted = Xh * ExpInverseStep + IntegerShift;
  const double K = Shifted - IntegerShift;
  const std::int64_t KInteger =
      std::bit_cast<std::int64_t>(Shifted) - std::bit_cast<std::int64_t>(IntegerShift);
  const TExpEntry& Entry = ExpTable[KInteger & 255];
  const std::int64_t E = KInteger >> 8;

  // |K| < 2^15: K ExpStep1 and K ExpStep2 are exact, and so is Xh - K ExpStep1 (Sterbenz).
  const double Reduced = Xh - K * ExpStep1;
  const double R1 = (Reduced + R1Shift) - R1Shift;
  // Reduced - R1 and the subtraction of K ExpStep2 are exact: each difference is a multiple of
  // the finer grid of its operands with at most 53 bits.
  const double R2 = ((Reduced - R1) - K * ExpStep2) + (Xl - K * ExpStep3);
  const double R = Reduced + (Xl - K * ExpStep2);

  const double R1Square = R1 * R1;  // exact

  const double Scale = PowerOfTwo(E);
  const double High = Entry.High * Scale;
  const double HighProduct = (Entry.High1 * Scale) * R1;  // exact
  const double HalfHigh = Entry.High * (0.5 * Scale);
  const double Low = Entry.Low * Scale;
  // High r^3 P(r), split for a short chain of dependent operations.
  const double RSquare = R * R;
  const double HighCube = High * (RSquare * R);
  const double HighTail = HighCube * (ExpTail0 + R * ExpTail1) +
                          (HighCube * RSquare) * ((ExpTail2 + R * ExpTail3) + RSquare * ExpTail4);
  const double Rest = ((High * (R2 * (1 + R1) + 0.5 * R2 * R2) +
                        ((Entry.High2 * Scale) * R1 + (Low + Low * (R + 0.5 * R1Square)))) +
                       HighTail);

  const TExtended Large = TExtended{High} + TExtended{HighProduct};  // exact
  const TExtended Small = TExtended{HalfHigh} * TExtended{R1Square} + TExtended{Rest};
  return Large + Small;
}

// The special cases and the arguments outside [-64, 64] other than tiny ones.
[[gnu::noinline, gnu::cold]] TExtended ExpRare(TExtended X, TParts Parts) {
  const int BiasedExponent = Parts.SignExponent & 0x7fff;
  const bool Negative = (Parts.SignExponent & 0x8000) != 0;
  if (BiasedExponent == 0x7fff) {
    // Infinities are exact; not-a-numbers go through an addition, which quiets a signalling one
    // and raises invalid for it.
    if (Parts.Significand == LeadingBit) return Negative ? 0 : X;
    if ((Parts.Significand & LeadingBit) != 0) return X + X;
    // A pseudo-infinity or pseudo-not-a-number (leading bit clear), which no arithmetic
    // produces: treated as the C library does, an invalid operand and then the result of an
    // infinite argument with the flag of its overflow or underflow.
    Opaque(X + X);
    const TExtended Extreme = Opaque(Negative ? std::numeric_limits<TExtended>::min()
                                              : std::numeric_limits<TExtended>::max());
    return Extreme * Extreme;
  }
  if (BiasedExponent != 0 && (Parts.Significand & LeadingBit) == 0) return X + X;  // unnormal
  if (BiasedExponent < ExtendedBias - 70) {
    // |X| < 2^-70: 1 + X is the rounded exp(X) (exactly 1 for a zero, without inexact).
    return 1 + X;
  }
  // Far beyond the range: e^11357 exceeds the largest extended value (about e^11356.52), and
  // e^-11400 is below half the smallest denormal (2^-16446).
  if (!Negative && X >= 11357) {
    const TExtended Huge = Opaque(std::numeric_limits<TExtended>::max());
    return Huge * Huge;  // overflow
  }
  if (Negative && X <= -11400) {
    const TExtended Tiny = Opaque(std::numeric_limits<TExtended>::min());
    return Tiny * Tiny;  // underflow to +0
  }
  // X = Q ln2 + Y with |Y| <= ln2/2 (plus a little): Q Ln2Part1 is exact (|Q| < 2^15 and
  // Ln2Part1 has 49 bits), so is X - Q Ln2Part1 (Sterbenz); Q Ln2Part2 errs by 2^-99 at most.
  constexpr TExtended InverseLn2 = 0xb8aa3b295c17f0bcp-63L;
  constexpr TExtended IntegerShift = 0x1.8p63L;
  const TExtended Q = (X * InverseLn2 + IntegerShift) - IntegerShift;
  const TExtended Y1 = X - Q * Ln2Part1;
  const TExtended Y2 = -(Q * Ln2Part2);
  const double Yh = static_cast<double>(Y1);
  const double Yl = static_cast<double>((Y1 - Yh) + Y2);
  const TExtended Z = ExpCore(Yh, Yl);
  // Z 2^Q in two steps, each power within the extended range: the first product is exact, the
  // second rounds once, to a denormal, or overflows.
  const int Power = static_cast<int>(Q);
  const int Half = Power / 2;
  return Z * ExtendedPowerOfTwo(Half) * ExtendedPowerOfTwo(Power - Half);
}

// ---------------------------------------------------------------------------------------------
// The logarithm.
//
// X = 2^e m, m = M/2^63 in [1, 2). Entry i = round((m - 1) 512) gives C ~ 1/m, a multiple of
// 2^-10, and -log C = LogHigh + LogLow (LogHigh a multiple of 2^-38):
//   log X = A + Ls + log1p(r), A = e Ln2High + LogHigh (exact), Ls = e Ln2Low + LogLow,
//   r = m C - 1, |r| < 1.5 * 2^-10.
// r = R1 + R2 exactly: R1 = m1 C - 1 with m1 the first 26 bits of m (at most 26 bits, a multiple
// of 2^-35), R2 = m2 C with m2 = m - m1 (0 <= R2 < 2^-25). Then
//   log1p(r) = (R1 - R1^2/2) + R2 (1 - R1) + R1^3/3 + R2 (R1^2 + R1 R2 + R2^2/3 - R2/2)
//              + r^4 P(r).
// A + R1 is exact; with -R1^2/2 (exact) it forms S + E1 exactly. R2 (1 - R1) is the exact product
// R2h (1 - R1), R2h being R2 cut to a multiple of 2^-42 (17 bits), plus a double-rounded rest;
// R1^3/3 comes from an x87 product (about 2^-29, error 2^-92). Wherever A is not zero,
// |log X| > 2^-11 and every absolute error stays below 2^-88.
//
// Near 1, for X in [1 - 2^-11, 1 + 2^-10) (e = 0 and i = 0, or e = -1 and i = 512), A and Ls are
// zero, r = X - 1 is an exact double, and R1 and R2 are its Veltkamp halves, so that every error
// term is relative to r: the same formula holds with R1 of any exponent.
inline TExtended LogCore(std::uint64_t Significand, int Exponent) {
  const unsigned Index = static_cast<unsigned>(((Significand >> 53) - 1023) >> 1);
  double A;
  double Ls;
  double R1;
  double R2;
  if ((Exponent == 0 && Index == 0) || (Exponent == -1 && Index == 512)) [[unlikely]] {
    // r = m - 1 or m/2 - 1, below 2^-10 in magnitude with at most 53 significant bits.
    const double R =
        Exponent == 0
            ? static_cast<double>(static_cast<std::int64_t>(Significand - LeadingBit)) * 0x1p-63
            : static_cast<double>(static_cast<std::int64_t>(Significand)) * 0x1p-64;
    const double Spread = R * 0x1.0000002p27;  // 2^27 + 1
    R1 = Spread - (Spread - R);
    R2 = R - R1;
    A = 0;
    Ls = 0;
  } else {
    const TLogEntry& Entry = LogTable[Index];
    const double M1 = static_cast<double>(static_cast<std::int64_t>(Significand >> 38)) * 0x1p-25;
    const double M2 =
        static_cast<double>(static_cast<std::int64_t>(Significand & 0x3f'ffff'ffffu)) * 0x1p-63;
    R1 = M1 * Entry.C - 1;  // exact
    R2 = M2 * Entry.C;      // exact
    const double E = Exponent;
    A = E * Ln2High + Entry.High;  // exact
    Ls = E * Ln2Low + Entry.Low;
  }
  constexpr double R2Shift = 0x1.8p10;  // adding it rounds to a multiple of 2^-42
  const double R1Square = R1 * R1;      // exact
  const double AR1 = A + R1;            // exact
  const double HalfSquare = -0.5 * R1Square;
  const double S = AR1 + HalfSquare;
  const double E1 = (AR1 - S) + HalfSquare;
  const double R2High = (R2 + R2Shift) - R2Shift;
  const double R2Low = R2 - R2High;
  const double OneMinusR1 = 1 - R1;
  const double Y = R2High * OneMinusR1;  // exact off the path near 1
  const double R = R1 + R2;
  // r^4 P(r), split for a short chain of dependent operations.
  const double RSquare = R * R;
  const double RFourth = RSquare * RSquare;
  const double Tail =
      RFourth * (LogTail0 + R * LogTail1) +
      (RFourth * RSquare) * ((LogTail2 + R * LogTail3) + RSquare * (LogTail4 + R * LogTail5));
  const double Z =
      R2 * (((R1Square - 0.5 * R2) + R1 * R2) + R2 * R2 * 0x1.5555555555555p-2);  // 1/3
  const double Rest = ((Z + R2Low * OneMinusR1) + (E1 + Ls)) + Tail;

  const TExtended Cubic = (Third * TExtended{R1}) * TExtended{R1Square};
  return ((Cubic + TExtended{Y}) + TExtended{Rest}) + TExtended{S};
}

[[gnu::noinline, gnu::cold]] TExtended LogRare(TExtended X, TParts Parts) {
  const int BiasedExponent = Parts.SignExponent & 0x7fff;
  const bool Negative = (Parts.SignExponent & 0x8000) != 0;
  if (BiasedExponent == 0 && Parts.Significand == 0) {
    return -1 / Opaque(0);  // division by zero, -infinity
  }
  if (BiasedExponent == 0x7fff) {
    if (Parts.Significand != LeadingBit) return X + X;  // not-a-number or invalid encoding
    if (!Negative) return X;
  } else if (BiasedExponent != 0 && (Parts.Significand & LeadingBit) == 0) {
    return X + X;  // unnormal: an invalid operand
  } else if (!Negative) {
    // A denormal (or a pseudo-denormal, leading bit set): normalise the significand.
    const int Shift = std::countl_zero(Parts.Significand);
    return LogCore(Parts.Significand << Shift, 1 - ExtendedBias - Shift);
  }
  // Below zero: invalid, and the positive quiet not-a-number the C library returns (the invalid
  // division gives the negative one).
  const TExtended Zero = Opaque(0);
  return -(Zero / Zero);
}

}  // namespace

long double ExtendedExp(long double X) {
  const TParts Parts = PartsOf(X);
  const unsigned BiasedExponent = Parts.SignExponent & 0x7fffu;
  // 2^-70 <= |X| < 2^6 with the leading bit set.
  if (BiasedExponent - (ExtendedBias - 70) < 76 && (Parts.Significand & LeadingBit) != 0)
      [[likely]] {
    // X = Xh + Xl exactly: the first 53 bits of the significand and the last 11.
    const int Exponent = static_cast<int>(BiasedExponent) - ExtendedBias;
    const std::uint64_t Sign = static_cast<std::uint64_t>(Parts.SignExponent & 0x8000u) << 48;
    const double Xh =
        std::bit_cast<double>(Sign | static_cast<std::uint64_t>(Exponent + 1023) << 52 |
                              ((Parts.Significand >> 11) & 0xf'ffff'ffff'ffffu));
    const double Xl =
        static_cast<double>(static_cast<std::int64_t>(Parts.Significand & 0x7ffu)) *
        std::bit_cast<double>(Sign | static_cast<std::uint64_t>(Exponent - 63 + 1023) << 52);
    return ExpCore(Xh, Xl);
  }
  return ExpRare(X, Parts);
}

long double ExtendedLog(long double X) {
  const TParts Parts = PartsOf(X);
  // Positive and normal: biased exponent 1 to 0x7ffe with the sign clear, leading bit set.
  if (static_cast<unsigned>(Parts.SignExponent) - 1 < 0x7ffe &&
      (Parts.Significand & LeadingBit) != 0) [[likely]] {
    return LogCore(Parts.Significand, static_cast<int>(Parts.SignExponent) - ExtendedBias);
  }
  return LogRare(X, Parts);
}

}  // namespace weather
