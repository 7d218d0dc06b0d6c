// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>

#include "weather/FloatingPoint.h"
#include "weather/MathErrors.h"

// The quantities derived from a history record: dew point, wind chill, wind speed in km/h,
// direction in degrees and the wind plausibility limit. Pure functions: they keep no state and
// touch nothing but the floating-point status flags of the calling thread. They leave no fault
// of their own pending (a fault is thrown with every flag cleared); a fault flag that earlier
// code left up is never taken for theirs, and may stay up. They compute under the settings of
// ApplyFloatingPointSettings: every operation in extended precision, a value made a double only
// where noted; the exponential and the logarithm are ExtendedExp and ExtendedLog
// (weather/ExtendedMath.h), correctly rounded but for rare hard cases.
//
// A fault ends the computation with EInvalidOp ("Invalid floating point operation"),
// EZeroDivide ("Floating point division by zero") or EOverflow ("Floating point overflow"), all
// EMathError. Quiet not-a-numbers pass through the arithmetic; underflow is silent. A signalling
// not-a-number double reaching the arithmetic is an invalid operation like any other.

namespace weather {

// The dew point in degrees Celsius of air at T degrees Celsius and RH percent relative humidity,
// by the Tetens form of the Magnus formula. Humidities above 100 are computed like any other.
// Throws EZeroDivide for RH zero of either sign; EInvalidOp for a negative RH, RH +infinity, an
// infinite or not-a-number T; EZeroDivide or EOverflow for a T within a few degrees of -237.7
// (the saturation pressure leaves the range of doubles). A quiet not-a-number RH gives a
// not-a-number.
double DewPoint(double T, double RH);

// The felt temperature in degrees Celsius of air at T degrees Celsius in a wind of V km/h, by the
// 2001 North American wind chill index; T itself, unchanged, when V is below 4.8 km/h (held in
// extended precision, so a V equal to the double nearest 4.8 counts as below). Throws
// EInvalidOp for a not-a-number V. A not-a-number or infinite T gives a not-a-number or that
// infinity. Other faults need inputs the presentation never passes (an infinite V, which
// WindAboveLimit holds back, or a T near the largest double) and follow the steps.
double WindChill(double T, double V);

// Whether DewPoint(T, RH) and WindChill(T, V) surely return without a fault, decided on the
// bits (no flag raised): T finite and at least -200, RH within [1e-200, 1e300]; |T| at most
// 1e250 and V within [0, 1e300]. False says only that they may fault. Throw nothing.
bool DewPointCannotFault(double T, double RH) noexcept;
bool WindChillCannotFault(double T, double V) noexcept;

// Estimates, in doubles with the system's logarithm and exponential, of DewPoint and WindChill
// where those cannot fault: within EstimateError of the value they return, for T in [-100, 100]
// degrees Celsius and RH in [0.5, 200] percent, or T in [-100, 100] and V in [5, 180] km/h; none
// for other operands (tested on the bits, so that no flag is raised). An estimate whose text
// would round the same on either side of EstimateError is as good as the value itself for the
// texts shown, at a fraction of the cost of the extended-precision steps. Throw nothing.
inline constexpr double EstimateError = 1e-9;
std::optional<double> DewPointEstimate(double T, double RH) noexcept;
std::optional<double> WindChillEstimate(double T, double V) noexcept;

// DewPoint and WindChill for a text of one decimal (rounded halves away from zero): the
// estimate where every value within EstimateError of it has its text (for nearly all operands
// of the ranges above), else the function itself, with its throws. The text of the result is
// the text of the function's own result.
double DewPointForTenths(double T, double RH);
double WindChillForTenths(double T, double V);

// X degrees Celsius in degrees Fahrenheit: X * 9 / 5 + 32. Throws EOverflow when the result
// exceeds the largest double (only for doubles far beyond any widened single).
double CelsiusToFahrenheit(double X);

// X degrees Fahrenheit in degrees Celsius: (X - 32) * 5 / 9. Faults only on a signalling
// not-a-number.
double FahrenheitToCelsius(double X);

// S metres per second in km/h: 3.6 * S, rounded once to double. Throws EInvalidOp for a
// signalling not-a-number (its widening is invalid); a quiet one or an infinity is returned as is.
double MsToKmh(float S);

// Compass sector N in degrees: N * 22.5, exact for every 32-bit value (sector 16 gives 360).
// Throws nothing.
double SectorToDegrees(std::uint32_t N);

// Whether K km/h is above the plausibility limit of 180 km/h (180 itself is not). Throws
// EInvalidOp for a not-a-number K: the comparison is an ordered one.
bool WindAboveLimit(double K);

// 10^A in extended precision, the power step of DewPoint: exactly 1 for A zero, repeated
// squaring of 10 for any other whole number (the reciprocal of 10^|A| when A is negative),
// otherwise exp(A * ln 10). Throws EInvalidOp for a not-a-number A and EOverflow when the power,
// or for a whole A the power 10^|A|, exceeds the largest extended value.
long double Power10(double A);

}  // namespace weather
