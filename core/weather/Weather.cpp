// SPDX-License-Identifier: GPL-3.0-or-later
#include "weather/Weather.h"

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "weather/ExtendedMath.h"
#include "weather/FloatBits.h"

namespace weather {

namespace {

using TExtended = long double;

// Decimal constants that base 2 cannot hold exactly, each the nearest extended value.
constexpr TExtended DewOffset = 237.7L;        // degrees Celsius added to T
constexpr TExtended SaturationAtZero = 6.11L;  // hPa at 0 degrees Celsius
constexpr TExtended Ln10 = 2.302585092994045684017991454684364208L;
constexpr TExtended Ln10Times7_5 = Ln10 * 7.5L;  // the product rounded once, as at run time
constexpr TExtended WindChillThreshold = 4.8L;   // km/h; above the double nearest 4.8
constexpr TExtended KmPerMile = 1.609L;
constexpr TExtended WindExponent = 0.16L;
constexpr TExtended ChillConstant = 35.74L;
constexpr TExtended ChillFactor = 0.6215L;
constexpr TExtended ChillWindFactor = 0.4275L;
constexpr TExtended KmhPerMs = 3.6L;
constexpr double Infinity = std::numeric_limits<double>::infinity();

// Keeps the compiler from moving arithmetic across a status-flag test: Value must be computed
// before this point and is read again after it, and no call can pass it.
template <typename TValue>
inline void Fence(TValue& Value) {
  asm volatile("" : "+m"(Value) : : "memory");
}

// Each derivation is written once and evaluated in one of two modes. Reading the status flags is
// slow (two status registers, x87 and SSE), so the fast evaluation tests them only once, after
// its last step, and not at all for operands with which no step can fault (see
// DewPointCannotFault). A fault flag up then, whether raised by the evaluation or left by earlier
// code, sends the call to the checked evaluation: flags cleared, then each step tested as it
// ends, so that the first fault of the computation is the one thrown. The operations are pure,
// so the checked evaluation repeats the fast one exactly.
enum class TMode { Fast, Checked };

template <TMode Mode, typename TValue>
inline void EndStep(TValue& Value) {
  if constexpr (Mode == TMode::Checked) {
    Fence(Value);
    RaisePendingFault();
    Fence(Value);
  }
}

// A fault found by testing an operand rather than by a flag. The checked evaluation throws it;
// the fast one raises its flag and carries on with Result, leaving the final test to send the
// call to the checked evaluation (a direct throw there could pre-empt an earlier step's fault or
// be preceded by a flag some earlier code left).
template <TMode Mode, typename TValue>
inline TValue Fault(int FaultFlag, TValue Result) {
  if constexpr (Mode == TMode::Checked) {
    ThrowFault(FaultFlag);
  } else {
    std::feraiseexcept(FaultFlag);
    return Result;
  }
}

// Starts a checked evaluation: nothing left by earlier code may count as its fault.
template <typename... TValues>
inline void StartChecked(TValues&... Values) {
  std::feclearexcept(FE_ALL_EXCEPT);
  (Fence(Values), ...);
}

// Ends a fast evaluation: whether some fault flag is up.
inline bool FaultFlagUp(double& Result) {
  Fence(Result);
  return std::fetestexcept(FaultFlags) != 0;
}

// Whether A is a whole number, an infinity or a not-a-number.
inline bool IsWholeOrSpecial(double A) {
  const std::uint64_t Bits = std::bit_cast<std::uint64_t>(A);
  const auto Exponent = static_cast<unsigned>((Bits & DoubleExponentMask) >> DoubleFractionBits);
  if (Exponent >= 1075) return true;             // |A| >= 2^52, or not finite
  if (Exponent < 1023) return (Bits << 1) == 0;  // |A| < 1: whole only when zero
  return (Bits << (Exponent - 1011)) == 0;       // no fraction bit below the units
}

template <TMode Mode>
TExtended Power10Steps(double A) {
  // The usual case, decided on the bits alone: a finite A with a fraction.
  if (!IsWholeOrSpecial(A)) [[likely]]
    return ExtendedExp(A * Ln10);
  // The power compares A with zero, an ordered comparison.
  if (IsNan(A)) return Fault<Mode>(FE_INVALID, TExtended{A});
  if (A == 0) return 1;
  if (IsFinite(A) && std::trunc(A) == A) {
    const double Magnitude = std::fabs(A);
    // 10^65536 is far beyond the largest extended value (about 1.19 * 10^4932): the squaring
    // overflows long before the last bit, whatever the bits of a larger exponent.
    if (Magnitude >= 65536) {
      return Fault<Mode>(FE_OVERFLOW,
                         A < 0 ? TExtended{0} : std::numeric_limits<TExtended>::infinity());
    }
    TExtended Result = 1;
    TExtended Base = 10;
    // The base is squared only while higher bits remain, so no square beyond the result is made
    // and 10^4932 does not overflow on the way.
    for (auto Rest = static_cast<std::uint32_t>(Magnitude);;) {
      if (Rest & 1u) Result *= Base;
      Rest >>= 1;
      if (Rest == 0) break;
      Base *= Base;
    }
    return A < 0 ? 1 / Result : Result;
  }
  return ExtendedExp(A * Ln10);
}

template <TMode Mode>
double DewPointSteps(double T, double RH) {
  // The exponent of the saturation pressure.
  double A = static_cast<double>(7.5L * T / (DewOffset + T));
  EndStep<Mode>(A);
  // The saturation vapour pressure, hPa.
  double Es = static_cast<double>(Power10Steps<Mode>(A) * SaturationAtZero);
  EndStep<Mode>(Es);
  // The vapour pressure, hPa.
  double Ea = static_cast<double>(TExtended{RH} * Es / 100);
  EndStep<Mode>(Ea);
  // The logarithm of the pressure ratio; ln 0 is a division by zero, ln of a negative invalid.
  double G = static_cast<double>(ExtendedLog(Ea / SaturationAtZero));
  EndStep<Mode>(G);
  double Result = static_cast<double>(DewOffset * G / (Ln10Times7_5 - G));
  EndStep<Mode>(Result);
  return Result;
}

template <TMode Mode>
double CelsiusToFahrenheitSteps(double X) {
  double Result = static_cast<double>(X * 9.0L / 5 + 32);
  EndStep<Mode>(Result);
  return Result;
}

template <TMode Mode>
double FahrenheitToCelsiusSteps(double X) {
  double Result = static_cast<double>((X - 32.0L) * 5 / 9);
  EndStep<Mode>(Result);
  return Result;
}

// From the second step on: V is a number, not below the threshold.
template <TMode Mode>
double WindChillSteps(double T, double V) {
  const double Tf = CelsiusToFahrenheitSteps<Mode>(T);
  double Mph = static_cast<double>(V / KmPerMile);
  EndStep<Mode>(Mph);
  TExtended P = ExtendedExp(WindExponent * ExtendedLog(TExtended{Mph}));
  EndStep<Mode>(P);
  TExtended W = (ChillFactor * Tf + ChillConstant) - P * 35.75L;
  EndStep<Mode>(W);
  // The wind chill index, degrees Fahrenheit.
  double Index = static_cast<double>(W + P * (ChillWindFactor * Tf));
  EndStep<Mode>(Index);
  return FahrenheitToCelsiusSteps<Mode>(Index);
}

// Operand ranges in which no step of a derivation can fault, tested on the bits (a comparison
// would itself raise invalid for a not-a-number): the fast evaluation needs no flag test there,
// and a flag left up by earlier code stays as it is.
//
// DewPoint, T finite and at least -200, RH in [1e-200, 1e300]: T + 237.7 >= 37.7, so
// -40 < a < 7.5; 10^a is then within [1e-40, 4e7] whichever path makes it, es within
// [9e-40, 2e8] and ea within [9e-242, 2e306], normal positive doubles; ln(ea / 6.11) lies within
// [-560, 710]; and
// Ln10 * 7.5 (extended) is 5.9e-16 away from the nearest double, so the last division is by a
// number at least that large and gives less than 1e19.
//
// WindChill, |T| <= 1e250, V in [4.8, 1e300]: |Tf| < 2e250; mph within [2.9, 7e299], its
// logarithm within [1, 691], p = mph^0.16 within [1.1, 1e48]; every product and sum stays
// finite, and |index| < 1e298 fits a double.
constexpr std::uint64_t BitsOf(double X) { return std::bit_cast<std::uint64_t>(X); }

}  // namespace

bool DewPointCannotFault(double T, double RH) noexcept {
  const std::uint64_t TBits = BitsOf(T);
  const bool TInRange = TBits < BitsOf(Infinity) || TBits - DoubleSignBit <= BitsOf(200.0);
  return TInRange && BitsOf(RH) - BitsOf(1e-200) <= BitsOf(1e300) - BitsOf(1e-200);
}

// A V below 4.8 gives T unchanged, without a fault.
bool WindChillCannotFault(double T, double V) noexcept {
  return (BitsOf(T) & ~DoubleSignBit) <= BitsOf(1e250) && BitsOf(V) <= BitsOf(1e300);
}

namespace {

[[gnu::noinline, gnu::cold]] double DewPointChecked(double T, double RH) {
  StartChecked(T, RH);
  return DewPointSteps<TMode::Checked>(T, RH);
}

[[gnu::noinline, gnu::cold]] double WindChillChecked(double T, double V) {
  StartChecked(T, V);
  return WindChillSteps<TMode::Checked>(T, V);
}

}  // namespace

long double Power10(double A) {
  StartChecked(A);
  TExtended Result = Power10Steps<TMode::Checked>(A);
  EndStep<TMode::Checked>(Result);
  return Result;
}

double DewPoint(double T, double RH) {
  if (DewPointCannotFault(T, RH)) [[likely]]
    return DewPointSteps<TMode::Fast>(T, RH);
  double Result = DewPointSteps<TMode::Fast>(T, RH);
  if (FaultFlagUp(Result)) [[unlikely]]
    return DewPointChecked(T, RH);
  return Result;
}

double WindChill(double T, double V) {
  // The threshold comparison is ordered: a not-a-number speed cannot be compared. It is the
  // first operation, so no other fault can precede this one.
  if (IsNan(V)) ThrowFault(FE_INVALID);
  if (TExtended{V} < WindChillThreshold) return T;
  if (WindChillCannotFault(T, V)) [[likely]]
    return WindChillSteps<TMode::Fast>(T, V);
  double Result = WindChillSteps<TMode::Fast>(T, V);
  if (FaultFlagUp(Result)) [[unlikely]]
    return WindChillChecked(T, V);
  return Result;
}

double CelsiusToFahrenheit(double X) {
  // Decided on the operand where it can be: a signalling not-a-number is invalid as it is
  // widened (the first operation); below 10^300 in magnitude, an infinity or a quiet
  // not-a-number, nothing can fault. Only the rest, where the double result may overflow, reads
  // the flags.
  if (IsSignallingNan(X)) ThrowFault(FE_INVALID);
  if (!IsFinite(X) || std::fabs(X) < 1e300) return CelsiusToFahrenheitSteps<TMode::Fast>(X);
  double Result = CelsiusToFahrenheitSteps<TMode::Fast>(X);
  if (FaultFlagUp(Result)) [[unlikely]] {
    StartChecked(X);
    return CelsiusToFahrenheitSteps<TMode::Checked>(X);
  }
  return Result;
}

double FahrenheitToCelsius(double X) {
  // (X - 32) * 5 / 9 is below |X| + 32 in magnitude: only the widening of a signalling
  // not-a-number can fault, and that is its first operation.
  if (IsSignallingNan(X)) ThrowFault(FE_INVALID);
  return FahrenheitToCelsiusSteps<TMode::Fast>(X);
}

double MsToKmh(float S) {
  // Tested on the bits: widening a signalling not-a-number is an invalid operation, and the
  // outcome must not depend on how the compiler moves the single into the x87 unit.
  if (IsSignallingNan(S)) ThrowFault(FE_INVALID);
  // A single times 3.6 can neither overflow a double nor be invalid: no flag to test.
  return static_cast<double>(KmhPerMs * S);
}

double SectorToDegrees(std::uint32_t N) {
  // 22.5 is 45 / 2: the product of a 32-bit integer needs at most 38 significant bits.
  return static_cast<double>(N) * 22.5;
}

// The error of the estimates, next to which EstimateError keeps a margin of more than 1000.
// DewPoint: with a = 7.5 T / (237.7 + T) the logarithm it takes is, exactly, g = ln(RH / 100) +
// a ln 10, and the dew point 237.7 g / (7.5 ln 10 - g). Over the ranges of the estimate
// |a| <= 5.5, g lies within [-18, 6] and the divisor is at least 11; the dew point moves by at
// most 32 per unit of g. The steps of DewPoint round a, 10^a, the vapour pressure and g to
// double, the estimate rounds its own few steps: each error is some units of 1e-16 relative,
// below 1e-14 absolute in g, so the two results differ by less than 1e-12.
// WindChill: with Tf within [-148, 212] and p = (V / 1.609)^0.16 within [1.1, 2.2] the index
// 35.74 + 0.6215 Tf - 35.75 p + 0.4275 p Tf moves by at most 1.6 per unit of Tf and 127 per
// unit of p; its terms stay below 300, so each rounding of either evaluation is below 1e-13 and
// the two results differ by less than 1e-12.
std::optional<double> DewPointEstimate(double T, double RH) noexcept {
  if ((BitsOf(T) & ~DoubleSignBit) > BitsOf(100.0) ||
      BitsOf(RH) - BitsOf(0.5) > BitsOf(200.0) - BitsOf(0.5)) {
    return std::nullopt;
  }
  constexpr double Ln10 = std::numbers::ln10;
  const double G = std::log(RH / 100) + 7.5 * T / (237.7 + T) * Ln10;
  return 237.7 * G / (7.5 * Ln10 - G);
}

std::optional<double> WindChillEstimate(double T, double V) noexcept {
  if ((BitsOf(T) & ~DoubleSignBit) > BitsOf(100.0) ||
      BitsOf(V) - BitsOf(5.0) > BitsOf(180.0) - BitsOf(5.0)) {
    return std::nullopt;
  }
  const double Tf = T * 1.8 + 32;
  const double P = std::exp(0.16 * std::log(V / 1.609));
  const double Index = 35.74 + 0.6215 * Tf - 35.75 * P + 0.4275 * P * Tf;
  return (Index - 32) * 5 / 9;
}

namespace {

// Whether every value within EstimateError of Estimate has the one-decimal text of Estimate:
// its tenths are not that close to a half. The estimates stay below 200 in magnitude, whose
// tenths are computed here within 1e-12.
bool TenthsCertain(double Estimate) {
  const double Tenths = std::fabs(Estimate) * 10;
  return std::fabs(Tenths - std::floor(Tenths) - 0.5) > 10 * EstimateError + 1e-12;
}

}  // namespace

double DewPointForTenths(double T, double RH) {
  const std::optional<double> Estimate = DewPointEstimate(T, RH);
  if (Estimate && TenthsCertain(*Estimate)) [[likely]]
    return *Estimate;
  return DewPoint(T, RH);
}

double WindChillForTenths(double T, double V) {
  const std::optional<double> Estimate = WindChillEstimate(T, V);
  if (Estimate && TenthsCertain(*Estimate)) [[likely]]
    return *Estimate;
  return WindChill(T, V);
}

bool WindAboveLimit(double K) {
  if (IsNan(K)) ThrowFault(FE_INVALID);
  return K > 180;
}

}  // namespace weather
