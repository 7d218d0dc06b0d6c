// SPDX-License-Identifier: GPL-3.0-or-later
#include "weather/FloatingPoint.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <typeinfo>

#include "weather/Weather.h"

namespace {

using namespace weather;

std::uint64_t Bits(double X) { return std::bit_cast<std::uint64_t>(X); }

TEST(MathErrorTest, EachFaultHasItsClassAndMessage) {
  struct TCase {
    int Flag;
    const std::type_info& Class;
    const char* Message;
  };
  // When several flags are up, the invalid operation comes first, then the division by zero.
  const TCase Cases[] = {
      {FE_INVALID, typeid(EInvalidOp), "Invalid floating point operation"},
      {FE_DIVBYZERO, typeid(EZeroDivide), "Floating point division by zero"},
      {FE_OVERFLOW, typeid(EOverflow), "Floating point overflow"},
      {FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW, typeid(EInvalidOp),
       "Invalid floating point operation"},
      {FE_DIVBYZERO | FE_OVERFLOW, typeid(EZeroDivide), "Floating point division by zero"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Message);
    std::feraiseexcept(Case.Flag);
    try {
      RaisePendingFault();
      ADD_FAILURE() << "no error";
    } catch (const EMathError& Error) {
      EXPECT_EQ(typeid(Error), Case.Class);
      EXPECT_STREQ(Error.what(), Case.Message);
      // The window shows any std::exception it catches.
      EXPECT_NE(dynamic_cast<const std::runtime_error*>(&Error), nullptr);
    }
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  }
  // Underflow and inexact results are not faults.
  std::feraiseexcept(FE_UNDERFLOW | FE_INEXACT);
  EXPECT_NO_THROW(RaisePendingFault());
}

// A fault leaves nothing behind: no flag stays up, and the next computation, of the same
// operation or another, gives its normal result.
TEST(FaultRecoveryTest, NextCallComputesNormally) {
  const double DewPointBefore = DewPoint(20.0, 50.0);
  const double WindChillBefore = WindChill(0.0, 20.0);
  struct TCase {
    const char* Name;
    std::function<void()> Fault;
    const char* Message;
  };
  const TCase Cases[] = {
      {"dew point, invalid", [] { DewPoint(20.0, -1.0); }, "Invalid floating point operation"},
      {"dew point, NaN T", [] { DewPoint(std::numeric_limits<double>::quiet_NaN(), 50.0); },
       "Invalid floating point operation"},
      {"dew point, division by zero", [] { DewPoint(20.0, 0.0); },
       "Floating point division by zero"},
      {"dew point, overflow", [] { DewPoint(-240.0, 50.0); }, "Floating point overflow"},
      {"wind chill, NaN speed", [] { WindChill(0.0, std::numeric_limits<double>::quiet_NaN()); },
       "Invalid floating point operation"},
      {"signalling speed", [] { MsToKmh(std::numeric_limits<float>::signaling_NaN()); },
       "Invalid floating point operation"},
      {"limit, NaN", [] { WindAboveLimit(std::numeric_limits<double>::quiet_NaN()); },
       "Invalid floating point operation"},
      {"Fahrenheit beyond doubles", [] { CelsiusToFahrenheit(std::numeric_limits<double>::max()); },
       "Floating point overflow"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    try {
      Case.Fault();
      ADD_FAILURE() << "no error";
    } catch (const EMathError& Error) {
      EXPECT_STREQ(Error.what(), Case.Message);
    }
    EXPECT_EQ(std::fetestexcept(FaultFlags), 0);
    EXPECT_EQ(Bits(DewPoint(20.0, 50.0)), Bits(DewPointBefore));
    EXPECT_EQ(Bits(WindChill(0.0, 20.0)), Bits(WindChillBefore));
    EXPECT_EQ(std::fetestexcept(FaultFlags), 0);
  }
}

// Flags raised by other code before a derivation are not its faults.
TEST(FaultRecoveryTest, FlagsLeftByEarlierCodeAreNotFaults) {
  const double DewPointBefore = DewPoint(20.0, 50.0);
  const double WindChillBefore = WindChill(0.0, 20.0);
  std::feraiseexcept(FaultFlags);
  EXPECT_EQ(Bits(DewPoint(20.0, 50.0)), Bits(DewPointBefore));
  std::feraiseexcept(FaultFlags);
  EXPECT_EQ(Bits(WindChill(0.0, 20.0)), Bits(WindChillBefore));
  std::feraiseexcept(FaultFlags);
  EXPECT_EQ(CelsiusToFahrenheit(-40.0), -40.0);
  std::feraiseexcept(FaultFlags);
  EXPECT_EQ(Power10(2.0), 100.0L);
  EXPECT_EQ(std::fetestexcept(FaultFlags), 0);
}

TEST(FloatingPointSettingsTest, RestoresNearestRoundingAndExtendedPrecision) {
  const double Expected = DewPoint(0.0, 100.0);
  // Spoil everything the settings govern: a 53-bit x87 significand, rounding upward, flags up.
  std::uint16_t Control = 0;
  asm volatile("fnstcw %0" : "=m"(Control));
  Control = static_cast<std::uint16_t>((Control & ~0x0300u) | 0x0200u);
  asm volatile("fldcw %0" : : "m"(Control));
  volatile long double One = 1;
  ASSERT_EQ(One + 0x1p-60L, One);
  std::fesetround(FE_UPWARD);
  std::feraiseexcept(FaultFlags);

  ApplyFloatingPointSettings();

  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  EXPECT_NE(One + 0x1p-60L, One);
  EXPECT_EQ(One + 0x1p-64L, One);  // ties to even
  volatile double DoubleOne = 1;
  EXPECT_EQ(DoubleOne + 0x1p-60, 1.0);  // the SSE unit, which computes the doubles, too
  EXPECT_EQ(Bits(DewPoint(0.0, 100.0)), Bits(Expected));
  // No trap is enabled: an overflow is found from its flag, not delivered as a signal.
  EXPECT_EQ(std::fetestexcept(FaultFlags), 0);
  EXPECT_THROW(DewPoint(-240.0, 50.0), EOverflow);
}

}  // namespace
