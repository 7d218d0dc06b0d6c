#pragma once

#include <cfenv>
#include <limits>

namespace weather {

// Every derivation computes in the x87 extended format: a 64-bit significand and a 15-bit
// exponent. A platform whose long double is anything else would round differently.
static_assert(std::numeric_limits<long double>::digits == 64,
              "long double must be the x87 extended format (64-bit significand)");
static_assert(std::numeric_limits<long double>::max_exponent == 16384,
              "long double must have a 15-bit exponent");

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

// Returns when no fault flag is up; otherwise clears every flag and throws EInvalidOp,
// EZeroDivide or EOverflow (see ThrowFault). A computation clears the flags before its first
// step and calls this after each one, so that what it throws is its own first fault.
inline void RaisePendingFault() {
  if (const int Raised = std::fetestexcept(FaultFlags); Raised != 0) [[unlikely]]
    ThrowFault(Raised);
}

}  // namespace weather
