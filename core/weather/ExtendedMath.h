// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The exponential and the natural logarithm of x87 extended values (64-bit significand), for
// the derivations. Each result is the exact value rounded to nearest in all but rare cases: the
// evaluation carries the value to a relative error below about 2^-76 before its single final
// rounding, so only an exact value within that distance of a midpoint between two extended
// numbers can come out one unit in the last place off (never more). Results that are
// denormals are rounded twice and may be one unit off as well.
//
// Both run under the settings of ApplyFloatingPointSettings (round to nearest, 64-bit x87
// precision) and raise the fault flags the C library's expl and logl raise for the same argument:
// ExtendedExp raises overflow when the result exceeds the largest extended value, ExtendedLog
// raises division by zero for a zero and invalid for a negative number or -infinity; a signalling
// not-a-number raises invalid and comes back quiet, a quiet one passes. Ordinary arguments raise
// no invalid, division-by-zero or overflow flag (inexact and underflow may be raised).
// Thread-safe: no state beyond constant tables.

namespace weather {

// e^X. +infinity for X +infinity, +0 for X -infinity; results below the smallest denormal are +0.
long double ExtendedExp(long double X);

// The natural logarithm of X: -infinity for a zero of either sign, +infinity for +infinity,
// a not-a-number for X below zero.
long double ExtendedLog(long double X);

}  // namespace weather
