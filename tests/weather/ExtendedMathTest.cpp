// SPDX-License-Identifier: GPL-3.0-or-later
#include "weather/ExtendedMath.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "tests/weather/ExtendedMathReference.h"
#include "weather/FloatingPoint.h"

namespace {

using namespace weather;

using TExtended = long double;
using TLimits = std::numeric_limits<TExtended>;

class TFloatingPointSettings : public testing::Environment {
 public:
  void SetUp() override { ApplyFloatingPointSettings(); }
};
testing::Environment* const Settings =
    testing::AddGlobalTestEnvironment(new TFloatingPointSettings);

// The 80 bits of an extended value: sign and exponent, then the significand.
struct TBits {
  std::uint16_t SignExponent;
  std::uint64_t Significand;
  bool operator==(const TBits&) const = default;
};

TBits BitsOf(TExtended X) {
  TBits Bits;
  std::memcpy(&Bits.Significand, &X, 8);
  std::memcpy(&Bits.SignExponent, reinterpret_cast<const unsigned char*>(&X) + 8, 2);
  return Bits;
}

TExtended FromBits(std::uint16_t SignExponent, std::uint64_t Significand) {
  TExtended X = 0;
  std::memcpy(&X, &Significand, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&X) + 8, &SignExponent, 2);
  return X;
}

std::string Hex(TExtended X) {
  const TBits Bits = BitsOf(X);
  char Text[80];
  std::snprintf(Text, sizeof Text, "%04x:%016llx (%.21Lg)", Bits.SignExponent,
                static_cast<unsigned long long>(Bits.Significand), X);
  return Text;
}

void PrintTo(const TBits& Bits, std::ostream* Out) {
  *Out << Hex(FromBits(Bits.SignExponent, Bits.Significand));
}

// Whether A and B are the same extended number or neighbours.
bool WithinOneUnit(TExtended A, TExtended B) {
  return BitsOf(A) == BitsOf(B) || A == std::nextafter(B, TLimits::infinity()) ||
         A == std::nextafter(B, -TLimits::infinity());
}

struct TFunction {
  const char* Name;
  TExtended (*Ours)(TExtended);
  TExtended (*CLibrary)(TExtended);
};

TExtended CExp(TExtended X) { return std::exp(X); }
TExtended CLog(TExtended X) { return std::log(X); }

const TFunction Exp{"exp", ExtendedExp, CExp};
const TFunction Log{"log", ExtendedLog, CLog};

// The exact value rounded once, from tests/weather/ExtendedMathReference.h (generated with
// mpmath at 600 bits): bit for bit, except where the exact value lies within 2^-11 units of a
// midpoint, where one unit is allowed. Several thousand arguments over the ranges the
// derivations use (exp: -50 to 50, near 0 from both sides, next to each step of the table, the
// derivations' own ranges; log: 10^-3 to 10^4, within 2^-64 of 1 from both sides, powers of two
// and their neighbours, the edges of the table's intervals) and the extremes of both ranges.
TEST(ExtendedMathTest, RoundsTheExactValueCorrectly) {
  struct TTable {
    const TFunction& Function;
    const reference::TReferenceCase* Begin;
    const reference::TReferenceCase* End;
  };
  const TTable Tables[] = {
      {Exp, std::begin(reference::ExpReference), std::end(reference::ExpReference)},
      {Log, std::begin(reference::LogReference), std::end(reference::LogReference)},
  };
  for (const TTable& Table : Tables) {
    SCOPED_TRACE(Table.Function.Name);
    int HardCases = 0;
    int HardCasesOff = 0;
    for (const reference::TReferenceCase* Case = Table.Begin; Case != Table.End; ++Case) {
      const TExtended Result = Table.Function.Ours(Case->Argument);
      if (Case->Hard) {
        ++HardCases;
        HardCasesOff += BitsOf(Result) != BitsOf(Case->Rounded);
        EXPECT_TRUE(WithinOneUnit(Result, Case->Rounded))
            << "argument " << Hex(Case->Argument) << ": " << Hex(Result) << ", expected "
            << Hex(Case->Rounded);
      } else {
        EXPECT_EQ(BitsOf(Result), BitsOf(Case->Rounded)) << "argument " << Hex(Case->Argument);
      }
    }
    std::printf("%s: %d hard cases, %d of them one unit off\n", Table.Function.Name, HardCases,
                HardCasesOff);
  }
}

// An extended value with a random significand (all 64 bits) and a binary exponent drawn from
// [LowExponent, HighExponent], of either sign when Signed.
TExtended RandomValue(std::mt19937_64& Random, int LowExponent, int HighExponent, bool Signed) {
  const std::uint64_t Significand = Random() | (std::uint64_t{1} << 63);
  const int Exponent = std::uniform_int_distribution<int>(LowExponent, HighExponent)(Random);
  const bool Negative = Signed && (Random() & 1) != 0;
  return FromBits(static_cast<std::uint16_t>((Negative ? 0x8000 : 0) + Exponent + 16383),
                  Significand);
}

// A million arguments against the C library's expl and logl, which are not always correctly
// rounded themselves: never more than one unit apart. The same arguments raise no fault flag.
TEST(ExtendedMathTest, StaysWithinOneUnitOfTheCLibrary) {
#ifdef _WIN32
  GTEST_SKIP() << "MinGW's expl and logl are no reference: they flush subnormal results to zero, "
                  "differ by more than one unit and raise other fault flags than glibc's";
#endif
  std::mt19937_64 Random(20240601);
  std::feclearexcept(FE_ALL_EXCEPT);
  int ExpDifferent = 0;
  int LogDifferent = 0;
  for (int Index = 0; Index < 500'000; ++Index) {
    TExtended X;
    switch (Index % 4) {
      case 0:  // the derivations' range and beyond: |x| in [2^-8, 64)
        X = RandomValue(Random, -8, 5, true);
        break;
      case 1:  // the whole range without overflow, denormal results included
        X = std::uniform_real_distribution<double>(-11399, 11356)(Random) +
            RandomValue(Random, -20, -10, true);
        break;
      case 2:  // near zero
        X = RandomValue(Random, -80, -8, true);
        break;
      default:  // next to a step k ln2/256 of the table
        X = std::uniform_int_distribution<int>(-23000, 23000)(Random) * 0x1.62e42fefa39ef358p-9L +
            RandomValue(Random, -60, -30, true);
        break;
    }
    const TExtended Ours = ExtendedExp(X);
    const TExtended Theirs = std::exp(X);
    ExpDifferent += BitsOf(Ours) != BitsOf(Theirs);
    if (!WithinOneUnit(Ours, Theirs)) {
      ADD_FAILURE() << "exp " << Hex(X) << ": " << Hex(Ours) << ", C library " << Hex(Theirs);
    }
  }
  for (int Index = 0; Index < 500'000; ++Index) {
    TExtended X;
    switch (Index % 4) {
      case 0:  // the derivations' range: 2^-10 to 2^14
        X = RandomValue(Random, -10, 13, false);
        break;
      case 1:  // every normal exponent
        X = RandomValue(Random, -16382, 16383, false);
        break;
      case 2:  // within 2^-10 of 1, from above and below
        X = 1 + RandomValue(Random, -74, -11, true);
        break;
      default:  // denormals
        X = FromBits(0, Random() >> std::uniform_int_distribution<int>(1, 63)(Random));
        if (X == 0) X = TLimits::denorm_min();
        break;
    }
    const TExtended Ours = ExtendedLog(X);
    const TExtended Theirs = std::log(X);
    LogDifferent += BitsOf(Ours) != BitsOf(Theirs);
    if (!WithinOneUnit(Ours, Theirs)) {
      ADD_FAILURE() << "log " << Hex(X) << ": " << Hex(Ours) << ", C library " << Hex(Theirs);
    }
  }
  EXPECT_EQ(std::fetestexcept(FaultFlags), 0);
  std::printf("differing from the C library by one unit: exp %d, log %d of 500000 each\n",
              ExpDifferent, LogDifferent);
}

// The special arguments: the same result class and the same fault flags as the C library.
TEST(ExtendedMathTest, RaisesTheFlagsOfTheCLibrary) {
#ifdef _WIN32
  GTEST_SKIP() << "MinGW's expl and logl are no reference: they flush subnormal results to zero, "
                  "differ by more than one unit and raise other fault flags than glibc's";
#endif
  struct TCase {
    const char* Name;
    TExtended X;
  };
  const TCase Cases[] = {
      {"+0", 0.0L},
      {"-0", -0.0L},
      {"+infinity", TLimits::infinity()},
      {"-infinity", -TLimits::infinity()},
      {"quiet NaN", TLimits::quiet_NaN()},
      {"negative quiet NaN", -TLimits::quiet_NaN()},
      {"signalling NaN", TLimits::signaling_NaN()},
      {"negative signalling NaN", -TLimits::signaling_NaN()},
      {"smallest denormal", TLimits::denorm_min()},
      {"negative denormal", -TLimits::denorm_min()},
      {"smallest normal", TLimits::min()},
      {"largest", TLimits::max()},
      {"negative largest", -TLimits::max()},
      {"-1", -1.0L},
      {"1", 1.0L},
      {"below exp overflow", 11356.5234062941439L},
      {"above exp overflow", 11356.523407L},
      {"11357", 11357.0L},
      {"1e4000", 1e4000L},
      {"exp denormal", -11355.8L},
      {"exp smallest denormal", -11399.0L},
      {"exp underflow to zero", -11400.0L},
      {"-1e4000", -1e4000L},
      {"64", 64.0L},
      {"-64", -64.0L},
      {"2^-70", 0x1p-70L},
      {"2^-71", 0x1p-71L},
      {"1e-4000", 1e-4000L},
      {"pseudo-infinity", FromBits(0x7fff, 0)},
      {"negative pseudo-infinity", FromBits(0xffff, 0)},
      {"pseudo-NaN", FromBits(0x7fff, 1)},
      {"unnormal", FromBits(0x3fff, std::uint64_t{1} << 62)},
      {"negative unnormal", FromBits(0xbfff, std::uint64_t{1} << 62)},
      {"zero significand, exponent set", FromBits(0x4000, 0)},
      {"pseudo-denormal", FromBits(0, (std::uint64_t{1} << 63) | 1)},
      {"negative pseudo-denormal", FromBits(0x8000, (std::uint64_t{1} << 63) | 1)},
  };
  for (const TFunction* Function : {&Exp, &Log}) {
    for (const TCase& Case : Cases) {
      SCOPED_TRACE(std::string(Function->Name) + " of " + Case.Name);
      std::feclearexcept(FE_ALL_EXCEPT);
      const TExtended Ours = Function->Ours(Case.X);
      const int OurFlags = std::fetestexcept(FaultFlags);
      std::feclearexcept(FE_ALL_EXCEPT);
      const TExtended Theirs = Function->CLibrary(Case.X);
      const int TheirFlags = std::fetestexcept(FaultFlags);
      std::feclearexcept(FE_ALL_EXCEPT);
      EXPECT_EQ(OurFlags, TheirFlags);
      if (std::isnan(Theirs) || std::isinf(Theirs) || Theirs == 0) {
        EXPECT_EQ(BitsOf(Ours), BitsOf(Theirs));  // the same not-a-number, infinity or zero
      } else {
        EXPECT_TRUE(WithinOneUnit(Ours, Theirs)) << Hex(Ours) << ", C library " << Hex(Theirs);
      }
    }
  }
}

TEST(ExtendedMathTest, ExactResults) {
  EXPECT_EQ(BitsOf(ExtendedExp(0.0L)), BitsOf(1.0L));
  EXPECT_EQ(BitsOf(ExtendedExp(-0.0L)), BitsOf(1.0L));
  EXPECT_EQ(BitsOf(ExtendedLog(1.0L)), BitsOf(0.0L));  // +0, not -0
  EXPECT_EQ(BitsOf(ExtendedLog(TLimits::infinity())), BitsOf(TLimits::infinity()));
  EXPECT_EQ(BitsOf(ExtendedLog(0.0L)), BitsOf(-TLimits::infinity()));
  EXPECT_EQ(BitsOf(ExtendedExp(-TLimits::infinity())), BitsOf(0.0L));
}

// Within 2^-11 of 1 the logarithm takes its own path; on both sides of each border the result
// moves the right way and stays correctly rounded against its neighbours' order.
TEST(ExtendedMathTest, LogarithmIsMonotonicAcrossItsBorders) {
  const TExtended Borders[] = {
      1.0L,           1.0L + 0x1p-10L, 1.0L - 0x1p-11L, 0x1p-16382L, 2.0L,
      0.5L,           1.0L + 0x3p-10L, 1.0L - 0x3p-11L, 0x1.ffcp0L,  0x1.002p0L,
      TLimits::max(), TLimits::min()};
  for (const TExtended Border : Borders) {
    SCOPED_TRACE(Hex(Border));
    TExtended X = Border;
    for (int Step = 0; Step < 8; ++Step) X = std::nextafter(X, 0.0L);
    TExtended Previous = ExtendedLog(X);
    for (int Step = 0; Step < 16 && X < TLimits::max(); ++Step) {
      X = std::nextafter(X, TLimits::infinity());
      const TExtended Next = ExtendedLog(X);
      EXPECT_GE(Next, Previous) << Hex(X);
      Previous = Next;
    }
  }
}

TEST(ExtendedMathTest, ExponentialIsMonotonicAcrossItsBorders) {
  const TExtended Borders[] = {
      0.0L,     0x1p-70L, -0x1p-70L, 64.0L, -64.0L, 0x1.62e42fefa39ef358p-9L, 11356.5234062941439L,
      -11355.0L};
  for (const TExtended Border : Borders) {
    SCOPED_TRACE(Hex(Border));
    TExtended X = Border;
    for (int Step = 0; Step < 8; ++Step) X = std::nextafter(X, -TLimits::infinity());
    TExtended Previous = ExtendedExp(X);
    for (int Step = 0; Step < 16; ++Step) {
      X = std::nextafter(X, TLimits::infinity());
      const TExtended Next = ExtendedExp(X);
      EXPECT_GE(Next, Previous) << Hex(X);
      Previous = Next;
    }
  }
}

}  // namespace
