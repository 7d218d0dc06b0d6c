// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cfenv>

#include "weather/FloatBits.h"  // the x87 extended format the settings are for

namespace weather {

// The three faults. Underflow, denormal operands and inexact results are not among them.
inline constexpr int FaultFlags = FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW;

// Establishes the settings every derivation runs under, for the calling thread: round to
// nearest with ties to even, a 64-bit significand for x87 arithmetic, no trap enabled (faults are
// found from the status flags), denormals kept as denormals, every status flag clear. Called once
// at start-up, before any derivation. Throws nothing.
void ApplyFloatingPointSettings() noexcept;

// Clears every status flag and throws the error for FaultFlag (one of FE_INVALID, FE_DIVBYZERO,
// FE_OVERFLOW; several set bits are reported in that order of precedence): EInvalidOp,
// EZeroDivide or EOverflow. Leaves nothing pending.
[[noreturn]] void ThrowFault(int FaultFlag);

// Throws, as ThrowFault does, the fault whose flag is up, if any. A computation clears the
// flags before its first step and calls this after each one, so that what it throws is its own
// first fault.
inline void RaisePendingFault() {
  if (const int Raised = std::fetestexcept(FaultFlags); Raised != 0) [[unlikely]]
    ThrowFault(Raised);
}

}  // namespace weather
