#include "weather/Weather.h"

#include <bit>
#include <cmath>
#include <limits>

namespace weather {

namespace {

using TExtended = long double;

// Decimal constants that base 2 cannot hold exactly, each the nearest extended value.
constexpr TExtended DewOffset = 237.7L;        // degrees Celsius added to T
constexpr TExtended SaturationAtZero = 6.11L;  // hPa at 0 degrees Celsius
constexpr TExtended Ln10 = 2.302585092994045684017991454684364208L;
constexpr TExtended WindChillThreshold = 4.8L;  // km/h; above the double nearest 4.8
constexpr TExtended KmPerMile = 1.609L;
constexpr TExtended WindExponent = 0.16L;
constexpr TExtended ChillConstant = 35.74L;
constexpr TExtended ChillFactor = 0.6215L;
constexpr TExtended ChillWindFactor = 0.4275L;
constexpr TExtended KmhPerMs = 3.6L;

// Keeps the compiler from moving arithmetic across a status-flag test: Value must be computed
// before this point and is read again after it, and no call can pass it.
template <typename TValue>
inline void Fence(TValue& Value) {
  asm volatile("" : "+m"(Value) : : "memory");
}

// Each derivation is written once and evaluated in one of two modes. Reading the status flags is
// slow (two status registers, x87 and SSE), so the fast evaluation tests them only once, after
// its last step. A fault flag up then, whether raised by the evaluation or left by earlier code,
// sends the call to the checked evaluation: flags cleared, then each step tested as it ends, so
// that the first fault of the computation is the one thrown. The operations are pure, so the
// checked evaluation repeats the fast one exactly.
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

// Bit tests: they classify a value without an arithmetic or comparison instruction, which
// would itself raise the invalid flag for a signalling not-a-number.
inline bool IsNan(double X) {
  return (std::bit_cast<std::uint64_t>(X) & 0x7fff'ffff'ffff'ffffu) > 0x7ff0'0000'0000'0000u;
}

inline bool IsFinite(double X) {
  return (std::bit_cast<std::uint64_t>(X) & 0x7ff0'0000'0000'0000u) != 0x7ff0'0000'0000'0000u;
}

inline bool IsSignallingNan(float X) {
  const std::uint32_t Bits = std::bit_cast<std::uint32_t>(X) & 0x7fff'ffffu;
  return Bits > 0x7f80'0000u && (Bits & 0x0040'0000u) == 0;
}

template <TMode Mode>
TExtended Power10Steps(double A) {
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
  return std::exp(A * Ln10);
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
  double G = static_cast<double>(std::log(Ea / SaturationAtZero));
  EndStep<Mode>(G);
  double Result = static_cast<double>(DewOffset * G / (Ln10 * 7.5L - G));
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
  TExtended P = std::exp(WindExponent * std::log(TExtended{Mph}));
  EndStep<Mode>(P);
  TExtended W = (ChillFactor * Tf + ChillConstant) - P * 35.75L;
  EndStep<Mode>(W);
  // The wind chill index, degrees Fahrenheit.
  double Index = static_cast<double>(W + P * (ChillWindFactor * Tf));
  EndStep<Mode>(Index);
  return FahrenheitToCelsiusSteps<Mode>(Index);
}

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
  double Result = WindChillSteps<TMode::Fast>(T, V);
  if (FaultFlagUp(Result)) [[unlikely]]
    return WindChillChecked(T, V);
  return Result;
}

double CelsiusToFahrenheit(double X) {
  double Result = CelsiusToFahrenheitSteps<TMode::Fast>(X);
  if (FaultFlagUp(Result)) [[unlikely]] {
    StartChecked(X);
    return CelsiusToFahrenheitSteps<TMode::Checked>(X);
  }
  return Result;
}

double FahrenheitToCelsius(double X) {
  double Result = FahrenheitToCelsiusSteps<TMode::Fast>(X);
  if (FaultFlagUp(Result)) [[unlikely]] {
    StartChecked(X);
    return FahrenheitToCelsiusSteps<TMode::Checked>(X);
  }
  return Result;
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

bool WindAboveLimit(double K) {
  if (IsNan(K)) ThrowFault(FE_INVALID);
  return K > 180;
}

}  // namespace weather
