// SPDX-License-Identifier: GPL-3.0-or-later
#include "weather/FloatingPoint.h"

#include <cstdint>

#include "weather/MathErrors.h"

namespace weather {

void ApplyFloatingPointSettings() noexcept {
  // glibc's default environment: round to nearest, all exceptions masked, no flag set, MXCSR
  // without flush-to-zero or denormals-are-zero.
  std::fesetenv(FE_DFL_ENV);
#if defined(__x86_64__) || defined(__i386__)
  // The precision control is not part of <cfenv>: set it to the 64-bit significand explicitly,
  // with rounding to nearest, whatever a previous owner of the thread left there.
  std::uint16_t Control = 0;
  asm volatile("fnstcw %0" : "=m"(Control));
  Control = static_cast<std::uint16_t>((Control & ~0x0f00u) | 0x0300u);
  asm volatile("fldcw %0" : : "m"(Control));
#endif
#ifdef __SSE__
  // The SSE unit computes the doubles. glibc's default environment resets it, MinGW's keeps its
  // rounding and its flags: all exceptions masked, rounding to nearest, no flag set, neither
  // flush-to-zero nor denormals-are-zero.
  const std::uint32_t Mxcsr = 0x1f80;
  asm volatile("ldmxcsr %0" : : "m"(Mxcsr));
#endif
}

void ThrowFault(int FaultFlag) {
  std::feclearexcept(FE_ALL_EXCEPT);
  if (FaultFlag & FE_INVALID) throw EInvalidOp();
  if (FaultFlag & FE_DIVBYZERO) throw EZeroDivide();
  throw EOverflow();
}

}  // namespace weather
