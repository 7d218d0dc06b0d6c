// SPDX-License-Identifier: GPL-3.0-or-later
// The fast fixed-point texts against the exact reference, on many millions of values: single
// precision values across the whole range, the values next to the rounding halves and next to
// 10^18, and random doubles. Every value is checked with both decimal counts. The run over all
// 2^32 single precision values is bench/NumberTextExhaustive.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "presentation/NumberText.h"
#include "tools/NumberTextReference.h"
#include "weather/FloatBits.h"

namespace {

using bench::ExactDecimal;
using bench::ReferenceFixedText;
using bench::ReferenceFixedTextOfDecimal;
using presentation::AppendFixedText;
using presentation::AppendFixedTextInto;
using presentation::MaxFixedTextLength;

constexpr std::string_view Separators[] = {".", ",", ""};
constexpr std::size_t MismatchesShown = 10;

std::uint64_t Bits(double Value) { return std::bit_cast<std::uint64_t>(Value); }
double FromBits(std::uint64_t Pattern) { return std::bit_cast<double>(Pattern); }
double Widened(float Value) { return Value; }

// The double Steps units in the last place away from Value, towards larger magnitudes for a
// positive Steps (Value finite and far enough from zero and infinity).
double Ulps(double Value, std::int64_t Steps) {
  return FromBits(Bits(Value) + static_cast<std::uint64_t>(Steps));
}

// What the comparison found; each thread fills its own, the results are merged at the end.
struct TComparison {
  std::uint64_t MismatchCount = 0;
  std::vector<std::string> Mismatches;  // the first few, described

  // Compares the fast and the reference texts of Value for both decimal counts; Index picks
  // the separator, so that all three kinds are covered evenly.
  void Check(double Value, std::uint64_t Index) {
    const std::string_view Separator = Separators[Index % std::size(Separators)];
    const bool Finite = weather::IsFinite(Value);
    bench::TDecimal Exact;
    if (Finite) Exact = ExactDecimal(Value);  // once for both decimal counts
    for (const int Decimals : {0, 1}) {
      char Text[MaxFixedTextLength + 8];
      const char* const End = AppendFixedText(Text, Value, Decimals, Separator);
      const std::string_view Fast(Text, static_cast<std::size_t>(End - Text));
      // The export's way, into a buffer of the text's own, must write the same.
      char Own[MaxFixedTextLength];
      const std::string_view Into(
          Own,
          static_cast<std::size_t>(AppendFixedTextInto(Own, Value, Decimals, Separator) - Own));
      const std::string Reference = Finite ? ReferenceFixedTextOfDecimal(Exact, Decimals, Separator)
                                           : ReferenceFixedText(Value, Decimals, Separator);
      if (Fast != Reference || Into != Reference || Fast.size() > MaxFixedTextLength) [[unlikely]] {
        ++MismatchCount;
        if (Mismatches.size() < MismatchesShown) {
          char Described[200];
          std::snprintf(Described, sizeof Described,
                        "%a (%.17g), decimals %d, separator \"%.*s\": fast \"%.*s\", "
                        "reference \"%s\"",
                        Value, Value, Decimals, static_cast<int>(Separator.size()),
                        Separator.data(), static_cast<int>(Fast.size()), Fast.data(),
                        Reference.c_str());
          Mismatches.emplace_back(Described);
        }
      }
    }
  }

  void Merge(const TComparison& Other) {
    MismatchCount += Other.MismatchCount;
    for (const std::string& Mismatch : Other.Mismatches)
      if (Mismatches.size() < MismatchesShown) Mismatches.push_back(Mismatch);
  }
};

// Checks ValueAt(0) .. ValueAt(Count - 1) on every hardware thread. ValueAt depends on the index
// alone, so the values do not depend on the number of threads.
template <class TValueAt>
TComparison CompareOnAllThreads(std::uint64_t Count, const TValueAt& ValueAt) {
  constexpr std::uint64_t BlockSize = 1 << 14;
  const unsigned ThreadCount = std::max(1U, std::thread::hardware_concurrency());
  std::atomic<std::uint64_t> NextBlock{0};
  std::vector<TComparison> PerThread(ThreadCount);
  std::vector<std::thread> Threads;
  for (unsigned Thread = 0; Thread < ThreadCount; ++Thread) {
    Threads.emplace_back([&, Thread] {
      for (;;) {
        const std::uint64_t Begin = NextBlock.fetch_add(BlockSize);
        if (Begin >= Count) return;
        const std::uint64_t End = std::min(Count, Begin + BlockSize);
        for (std::uint64_t Index = Begin; Index < End; ++Index)
          PerThread[Thread].Check(ValueAt(Index), Index);
      }
    });
  }
  TComparison All;
  for (unsigned Thread = 0; Thread < ThreadCount; ++Thread) {
    Threads[Thread].join();
    All.Merge(PerThread[Thread]);
  }
  return All;
}

void ExpectAgreement(const TComparison& Comparison) {
  EXPECT_EQ(Comparison.MismatchCount, 0U);
  for (const std::string& Mismatch : Comparison.Mismatches) ADD_FAILURE() << Mismatch;
}

// A fixed pseudo-random sequence per index (SplitMix64), so every run checks the same values.
class TRandom {
 public:
  explicit TRandom(std::uint64_t Seed) : State(Seed) {}
  std::uint64_t Next() {
    std::uint64_t Z = (State += 0x9E3779B97F4A7C15);
    Z = (Z ^ (Z >> 30)) * 0xBF58476D1CE4E5B9;
    Z = (Z ^ (Z >> 27)) * 0x94D049BB133111EB;
    return Z ^ (Z >> 31);
  }
  std::uint64_t Below(std::uint64_t Bound) { return Next() % Bound; }
  std::int64_t Between(std::int64_t Low, std::int64_t High) {
    return Low + static_cast<std::int64_t>(Below(static_cast<std::uint64_t>(High - Low + 1)));
  }
  double WithRandomSign(double Value) { return (Next() & 1) != 0 ? -Value : Value; }

 private:
  std::uint64_t State;
};

constexpr std::uint64_t PowerOfTen(int Exponent) {
  std::uint64_t Power = 1;
  for (int I = 0; I < Exponent; ++I) Power *= 10;
  return Power;
}

// The doubles nearest to 10^-30 .. 10^308, read by the C library.
const std::vector<double>& PowersOfTen() {
  static const std::vector<double> Powers = [] {
    std::vector<double> Result;
    for (int Exponent = -30; Exponent <= 308; ++Exponent) {
      const std::string Text = "1e" + std::to_string(Exponent);
      Result.push_back(std::strtod(Text.c_str(), nullptr));
    }
    return Result;
  }();
  return Powers;
}

// One random double of a mix weighted towards the hard cases: next to the halves of both
// roundings, next to 10^18 and the powers of ten, decimal-looking readings, and some from
// everywhere.
double RandomDouble(std::uint64_t Index) {
  TRandom Random(Index * 0xD1B54A32D192ED03 + 12345);
  const std::uint64_t Kind = Random.Below(32);
  const std::int64_t Steps = Random.Between(-3, 3);
  // Any pattern, not-a-numbers included.
  if (Kind == 0) return FromBits(Random.Next());
  if (Kind <= 8) {  // magnitudes 2^-24 .. 2^65, every mantissa
    const std::uint64_t Exponent = 1023 - 24 + Random.Below(90);
    return FromBits((Random.Next() & (1ULL << 63 | ((1ULL << 52) - 1))) | Exponent << 52);
  }
  if (Kind <= 13) {  // next to k/10 + 1/20, k of 1 to 17 digits
    const std::uint64_t K = Random.Below(PowerOfTen(static_cast<int>(Random.Between(1, 17))));
    const auto Half = static_cast<double>(static_cast<long double>(2 * K + 1) / 20);
    return Random.WithRandomSign(Ulps(Half, Steps));
  }
  if (Kind <= 18) {  // next to k + 1/2, k of 1 to 16 digits
    const std::uint64_t K = Random.Below(PowerOfTen(static_cast<int>(Random.Between(1, 16))));
    const auto Half = static_cast<double>(static_cast<long double>(K) + 0.5L);
    return Random.WithRandomSign(Ulps(Half, Steps));
  }
  if (Kind <= 22) {  // readings with up to 4 decimals, as doubles or as widened singles
    const std::uint64_t Count = Random.Below(PowerOfTen(static_cast<int>(Random.Between(1, 8))));
    const double Reading = static_cast<double>(Count) /
                           static_cast<double>(PowerOfTen(static_cast<int>(Random.Between(0, 4))));
    const double Value = (Random.Next() & 1) != 0 ? Widened(static_cast<float>(Reading)) : Reading;
    return Random.WithRandomSign(Value);
  }
  if (Kind <= 24) {  // 10^16 .. 1.8 * 10^19, where the 18 digits and 10^18 decide
    const std::uint64_t Whole = PowerOfTen(16) + Random.Below(~0ULL - PowerOfTen(16));
    return Random.WithRandomSign(Ulps(static_cast<double>(Whole), Steps));
  }
  if (Kind <= 26) {  // up to 4096 doubles on either side of 10^18
    return Random.WithRandomSign(Ulps(1e18, Random.Between(-4096, 4096)));
  }
  if (Kind <= 29) {  // next to the powers of ten
    const std::vector<double>& Powers = PowersOfTen();
    return Random.WithRandomSign(Ulps(Powers[Random.Below(Powers.size())], Steps));
  }
  // Widened singles next to the halves of one decimal.
  const std::uint64_t K = Random.Below(PowerOfTen(static_cast<int>(Random.Between(1, 8))));
  const auto Half = static_cast<float>(static_cast<double>(2 * K + 1) / 20);
  const auto Near =
      std::bit_cast<float>(std::bit_cast<std::uint32_t>(Half) + static_cast<std::uint32_t>(Steps));
  return Random.WithRandomSign(Widened(Near));
}

// The named edge values, every power of two and of ten with its neighbours, every reading of
// two decimals up to 2000.00 as a single, and the zeros, denormals, not-a-numbers and
// infinities.
std::vector<double> EdgeValues() {
  // The rounding examples, readings, and the values around 10^18.
  std::vector<double> Values = {0.0, -0.0, 0.25, -0.25, 2.5, -0.04, -0.05, 0.05, 0.15, 0.45};
  Values.insert(Values.end(), {50.5, 0.4, 5.0, 1013.25, 1e17, 1e18, 1e20, 1.5e20});
  Values.push_back(999999999999999872.0);
  using TDoubleLimits = std::numeric_limits<double>;
  using TSingleLimits = std::numeric_limits<float>;
  const double Limits[] = {TDoubleLimits::denorm_min(),
                           TDoubleLimits::min(),
                           FromBits((1ULL << 52) - 1),  // the largest denormal
                           TDoubleLimits::max(),
                           Widened(TSingleLimits::denorm_min()),
                           Widened(TSingleLimits::min()),
                           Widened(TSingleLimits::max()),
                           Widened(20.15F),
                           Widened(1e20F),
                           TDoubleLimits::infinity(),
                           -TDoubleLimits::infinity(),
                           TDoubleLimits::quiet_NaN(),
                           FromBits(0x7FF0000000000001),  // signalling
                           FromBits(0x7FF7FFFFFFFFFFFF),
                           FromBits(0xFFF8000000000000),
                           FromBits(0xFFFFFFFFFFFFFFFF)};
  Values.insert(Values.end(), std::begin(Limits), std::end(Limits));
  for (int Exponent = -1074; Exponent <= 1023; ++Exponent) {
    const double Power = std::ldexp(1.0, Exponent);
    for (const std::int64_t Steps : {-2, -1, 0, 1, 2}) {
      if (Exponent == -1074 && Steps < 0) continue;
      if (Exponent == 1023 && Steps > 0) continue;
      Values.push_back(Ulps(Power, Steps));
    }
  }
  for (const double Power : PowersOfTen())
    for (const std::int64_t Steps : {-2, -1, 0, 1, 2}) Values.push_back(Ulps(Power, Steps));
  for (int Hundredths = 0; Hundredths <= 200000; ++Hundredths)
    Values.push_back(Widened(static_cast<float>(Hundredths / 100.0)));
  const std::size_t Positive = Values.size();
  for (std::size_t I = 0; I < Positive; ++I) Values.push_back(-Values[I]);
  return Values;
}

TEST(FixedTextDifferentialTest, AgreesOnTheEdgeValues) {
  const std::vector<double> Values = EdgeValues();
  ExpectAgreement(
      CompareOnAllThreads(Values.size(), [&](std::uint64_t Index) { return Values[Index]; }));
}

// 2^26 bit patterns at a fixed odd stride, which visits every exponent and every low mantissa
// bit evenly.
TEST(FixedTextDifferentialTest, AgreesOnSinglesAcrossTheWholeRange) {
  ExpectAgreement(CompareOnAllThreads(1ULL << 26, [](std::uint64_t Index) {
    return Widened(std::bit_cast<float>(static_cast<std::uint32_t>(Index * 0x9E3779B1U)));
  }));
}

TEST(FixedTextDifferentialTest, AgreesOnRandomDoublesNearTheHardCases) {
  ExpectAgreement(CompareOnAllThreads(10'000'000, RandomDouble));
}

}  // namespace
