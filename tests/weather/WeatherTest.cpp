// SPDX-License-Identifier: GPL-3.0-or-later
#include "weather/Weather.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace {

using namespace weather;

constexpr double Infinity = std::numeric_limits<double>::infinity();
const double QuietNan = std::numeric_limits<double>::quiet_NaN();
const double SignallingNan = std::numeric_limits<double>::signaling_NaN();

constexpr const char* Invalid = "Invalid floating point operation";
constexpr const char* ZeroDivide = "Floating point division by zero";
constexpr const char* Overflow = "Floating point overflow";
constexpr const char* NoFault = "no fault";

// The derivations run under the settings the system establishes at start-up.
class TFloatingPointSettings : public testing::Environment {
 public:
  void SetUp() override { ApplyFloatingPointSettings(); }
};
testing::Environment* const Settings =
    testing::AddGlobalTestEnvironment(new TFloatingPointSettings);

// A record's single-precision field as the presentation passes it: widened without change.
constexpr double Single(float X) { return X; }

// The message of the floating-point error the call raised, or NoFault.
std::string FaultOf(const std::function<void()>& Call) {
  try {
    Call();
  } catch (const EMathError& Error) {
    return Error.what();
  }
  return NoFault;
}

struct TValueCase {
  const char* Name;
  double A;
  double B;
  double Expected;
  double Tolerance;  // 0: exactly Expected, bit for bit
};

// Bit for bit, so that -0 differs from 0 and a last-place difference shows.
void ExpectBits(double Result, double Expected) {
  EXPECT_EQ(std::bit_cast<std::uint64_t>(Result), std::bit_cast<std::uint64_t>(Expected)) << Result;
}

void ExpectValue(const TValueCase& Case, double Result) {
  if (Case.Tolerance == 0) {
    ExpectBits(Result, Case.Expected);
  } else {
    EXPECT_NEAR(Result, Case.Expected, Case.Tolerance);
  }
}

struct TFaultCase {
  const char* Name;
  double A;
  double B;
  const char* Message;
};

// Where a result is given bit for bit, it was checked against an independent evaluation of the
// same steps with correctly rounded extended operations: a constant held as a double, an
// intermediate made a double too early or kept extended too long, or a change in the order of
// operations moves it. The name gives the figure to three decimals.
TEST(DewPointTest, MatchesTheMagnusFormula) {
  const TValueCase Cases[] = {
      {"20 C, 50 %: 9.254", Single(20.0f), Single(50.0f), 0x1.282030b16d808p+3, 0},
      {"15 C, 60 %: 7.296", Single(15.0f), Single(60.0f), 0x1.d2ed93e263285p+2, 0},
      {"-10 C, 80 %: -12.784", Single(-10.0f), Single(80.0f), -0x1.991621af3fb36p+3, 0},
      {"30 C, 10 %: -4.950", Single(30.0f), Single(10.0f), -0x1.3ccd4ca5a5972p+2, 0},
      {"35 C, 80 %: 31.017", Single(35.0f), Single(80.0f), 0x1.f043d93253bbp+4, 0},
      {"7.3 C, 93.2 %: 6.275", Single(7.3f), Single(93.2f), 0x1.91922d14aa4cbp+2, 0},
      // Humidities over 100 are computed like any other.
      {"20 C, 150 %: 26.731", Single(20.0f), Single(150.0f), 0x1.abb1d22783fe7p+4, 0},
      // Saturated air: the dew point is the temperature again, to rounding.
      {"25 C, 100 %", Single(25.0f), Single(100.0f), 25, 1e-14},
      {"20 C, 100 %", Single(20.0f), Single(100.0f), 20, 1e-14},
      // Not zero: es is a double, while the 6.11 it is divided by is extended.
      {"0 C, 100 %", Single(0.0f), Single(100.0f), 7.19e-16, 5e-19},
      // Close to -237.7, but es still within the range of doubles (a denormal at -232.3).
      {"-232.3 C, 50 %", Single(-232.3f), Single(50.0f), -232.305, 5e-4},
      {"-250 C, 50 %", Single(-250.0f), Single(50.0f), -250.026, 5e-4},
  };
  for (const TValueCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ExpectValue(Case, DewPoint(Case.A, Case.B));
  }
}

TEST(DewPointTest, FaultsWhereTheFormulaLeavesTheNumbers) {
  // The double nearest -237.7 lies just above the extended -237.7. There and at its neighbours
  // the exponent a is about 10^17 in magnitude, hence a whole number, and 10^|a| by squaring
  // overflows on either side, where a fractional exponent above -237.7 gives a zero es.
  const double NearestDouble = -237.7;
  const double NextBelow = std::nextafter(NearestDouble, -Infinity);
  const TFaultCase Cases[] = {
      // ea is zero: the logarithm of zero.
      {"RH 0", Single(20.0f), Single(0.0f), ZeroDivide},
      {"RH -0", Single(20.0f), Single(-0.0f), ZeroDivide},
      {"RH negative", Single(20.0f), Single(-1.0f), Invalid},
      // Infinity over infinity in the last step.
      {"RH +infinity", Single(20.0f), Infinity, Invalid},
      {"RH signalling NaN", Single(20.0f), SignallingNan, Invalid},
      // Infinity over infinity in the exponent.
      {"T +infinity", Infinity, Single(50.0f), Invalid},
      {"T -infinity", -Infinity, Single(50.0f), Invalid},
      // The power compares its not-a-number exponent with zero.
      {"T NaN", QuietNan, Single(50.0f), Invalid},
      // Above -237.7 es underflows to zero; below it es exceeds the largest double, or 10^a
      // the largest extended value.
      {"T -235", Single(-235.0f), Single(50.0f), ZeroDivide},
      {"T -232.4", Single(-232.4f), Single(50.0f), ZeroDivide},
      {"T single nearest -237.7", Single(-237.7f), Single(50.0f), ZeroDivide},
      {"T -240", Single(-240.0f), Single(50.0f), Overflow},
      {"T -243.6", Single(-243.6f), Single(50.0f), Overflow},
      {"T double nearest -237.7", NearestDouble, Single(50.0f), Overflow},
      {"T double above it", std::nextafter(NearestDouble, 0.0), Single(50.0f), Overflow},
      {"T double below it", NextBelow, Single(50.0f), Overflow},
  };
  for (const TFaultCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(FaultOf([&] { DewPoint(Case.A, Case.B); }), Case.Message);
  }
}

// Inside the operand ranges where no step can fault, the derivations read no flag: at their
// corners the computation raises none. Just outside, the faults are found again.
TEST(DerivationRangeTest, NoFaultAtTheCornersOfTheOrdinaryRange) {
  constexpr double Largest = std::numeric_limits<double>::max();
  const double Temperatures[] = {-200.0, -199.99, -0.0, 0.0, 1e300, Largest};
  const double Humidities[] = {1e-200, 0.01, 100.0, 1e300};
  for (const double T : Temperatures) {
    for (const double RH : Humidities) {
      SCOPED_TRACE(std::to_string(T) + " C, " + std::to_string(RH) + " %");
      std::feclearexcept(FE_ALL_EXCEPT);
      EXPECT_EQ(FaultOf([&] { DewPoint(T, RH); }), NoFault);
      EXPECT_EQ(std::fetestexcept(FaultFlags), 0);
    }
  }
  const double ChillTemperatures[] = {-1e250, -60.0, 0.0, 40.0, 1e250};
  const double Speeds[] = {std::nextafter(4.8, Infinity), 20.0, 180.0, 1e300};
  for (const double T : ChillTemperatures) {
    for (const double V : Speeds) {
      SCOPED_TRACE(std::to_string(T) + " C, " + std::to_string(V) + " km/h");
      std::feclearexcept(FE_ALL_EXCEPT);
      EXPECT_EQ(FaultOf([&] { WindChill(T, V); }), NoFault);
      EXPECT_EQ(std::fetestexcept(FaultFlags), 0);
    }
  }
  struct TOutsideCase {
    const char* Name;
    double (*Derivation)(double, double);
    double A;
    double B;
    const char* Message;
  };
  const TOutsideCase Outside[] = {
      // es about 1.6e-38: the smallest denormal humidity makes ea zero.
      {"dew point, -199 C, smallest denormal %", DewPoint, -199.0,
       std::numeric_limits<double>::denorm_min(), ZeroDivide},
      // p about 1e48 times 0.4275 * 1.8e300 exceeds the largest double.
      {"wind chill, 1e300 C, 1e300 km/h", WindChill, 1e300, 1e300, Overflow},
  };
  for (const TOutsideCase& Case : Outside) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(FaultOf([&] { Case.Derivation(Case.A, Case.B); }), Case.Message);
  }
}

TEST(DewPointTest, QuietNanHumidityPassesThrough) {
  EXPECT_TRUE(std::isnan(DewPoint(Single(20.0f), QuietNan)));
}

TEST(Power10Test, TakesTheWholeNumberPathsExactly) {
  struct TPowerCase {
    double A;
    long double Expected;
  };
  // 10^27 needs 63 significant bits: repeated squaring forms it exactly, where exp(27 ln 10)
  // would carry the rounding error of 27 ln 10.
  const TPowerCase Cases[] = {
      {0.0, 1.0L}, {-0.0, 1.0L}, {1.0, 10.0L}, {27.0, 1e27L}, {-3.0, 1e-3L}, {-27.0, 1e-27L},
  };
  for (const TPowerCase& Case : Cases) {
    SCOPED_TRACE(Case.A);
    EXPECT_EQ(Power10(Case.A), Case.Expected);
  }
}

// Whole numbers are told from the others on the bits: each side of the borders takes its path.
TEST(Power10Test, TellsWholeNumbersFromTheBits) {
  struct TPowerCase {
    const char* Name;
    double A;
    long double Expected;
    const char* Message;
  };
  const double Below1 = std::nextafter(1.0, 0.0);
  const double Above1 = std::nextafter(1.0, 2.0);
  const TPowerCase Cases[] = {
      {"1", 1.0, 10.0L, NoFault},
      {"-1", -1.0, 1 / 10.0L, NoFault},
      {"2", 2.0, 100.0L, NoFault},
      {"-0", -0.0, 1.0L, NoFault},
      // A denormal is not whole: exp of about 10^-323, which rounds to 1.
      {"smallest denormal", std::numeric_limits<double>::denorm_min(), 1.0L, NoFault},
      {"2^52", 0x1p52, 0, Overflow},
      {"2^52 + 1", 0x1.0000000000001p52, 0, Overflow},
      {"2^52 - 1/2, a fraction", 0x1.fffffffffffffp51, 0, Overflow},
      {"-(2^52 - 1/2)", -0x1.fffffffffffffp51, 0, NoFault},
  };
  for (const TPowerCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    long double Result = -1;
    EXPECT_EQ(FaultOf([&] { Result = Power10(Case.A); }), Case.Message);
    if (Case.Message == NoFault) {
      EXPECT_EQ(Result, Case.Expected);
    }
  }
  // Next to 1 the exponential: 10^(1 - 2^-53) and 10^(1 + 2^-52), within a few units of 10.
  EXPECT_NEAR(static_cast<double>(Power10(Below1) / 10 - 1), -2.56e-16, 1e-17);
  EXPECT_NEAR(static_cast<double>(Power10(Above1) / 10 - 1), 5.11e-16, 1e-17);
}

TEST(Power10Test, UsesTheExponentialOtherwise) {
  const long double Root = Power10(0.5);
  EXPECT_NEAR(static_cast<double>((Root - std::sqrt(10.0L)) / Root), 0.0, 1e-18);
  EXPECT_NEAR(static_cast<double>(Power10(-2.5) * 1e5L / (Root * Root * Root * Root * Root)), 1.0,
              1e-18);
}

TEST(Power10Test, OverflowsBeyondTheExtendedRange) {
  // 10^4932 is the last power of ten below the largest extended value, 1.19 * 10^4932.
  EXPECT_NEAR(static_cast<double>(Power10(4932.0) / 1e4932L), 1.0, 1e-15);
  EXPECT_NEAR(static_cast<double>(Power10(-4932.0) * 1e4932L), 1.0, 1e-15);
  EXPECT_EQ(FaultOf([] { Power10(4932.5); }), Overflow);
  const TFaultCase Cases[] = {
      {"4933", 4933.0, 0, Overflow},
      // The reciprocal would be representable, but 10^|a| is not.
      {"-4933", -4933.0, 0, Overflow},
      {"8192", 8192.0, 0, Overflow},
      {"1e20", 1e20, 0, Overflow},
      {"-1e20", -1e20, 0, Overflow},
      {"NaN", QuietNan, 0, Invalid},
  };
  for (const TFaultCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(FaultOf([&] { Power10(Case.A); }), Case.Message);
  }
}

// Bit-for-bit results independently checked, as for the dew point.
TEST(WindChillTest, MatchesTheWindChillIndex) {
  const double Above48 = std::nextafter(4.8, Infinity);
  const TValueCase Cases[] = {
      {"0 C, 20 km/h: -5.224", Single(0.0f), 20, -0x1.4e51bbc0ad67p+2, 0},
      {"0 C, 18 km/h: -4.917", Single(0.0f), 18, -0x1.3aafe6a00c291p+2, 0},
      {"-10 C, 30 km/h: -19.496", Single(-10.0f), 30, -0x1.37ee117ff936dp+4, 0},
      {"-20 C, 50 km/h: -35.368", Single(-20.0f), 50, -0x1.1af197a84742fp+5, 0},
      {"10 C, 180 km/h: 2.354", Single(10.0f), 180, 0x1.2d54ad3e562d2p+1, 0},
      {"3.7 C, 6.3 m/s: -0.882", Single(3.7f), MsToKmh(6.3f), -0x1.c371ad21d9febp-1, 0},
      // Below the threshold the air temperature itself, untouched.
      {"5 C, 4.7 km/h", Single(5.0f), 4.7, 5, 0},
      // The double nearest 4.8 is below the extended 4.8; the next one is not.
      {"-10 C, 4.8 km/h", Single(-10.0f), 4.8, -10, 0},
      {"-5 C, next double above 4.8: -7.131", Single(-5.0f), Above48, -0x1.c863868ec9513p+2, 0},
      {"-5 C, negative speed", Single(-5.0f), -3, -5, 0},
      {"-0 C, calm", Single(-0.0f), 0, -0.0, 0},
      {"+infinity, 20 km/h", Infinity, 20, Infinity, 0},
      {"-infinity, 20 km/h", -Infinity, 20, -Infinity, 0},
  };
  for (const TValueCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ExpectValue(Case, WindChill(Case.A, Case.B));
  }
  EXPECT_TRUE(std::isnan(WindChill(QuietNan, 20)));
}

TEST(WindChillTest, NanSpeedCannotBeCompared) {
  EXPECT_EQ(FaultOf([] { WindChill(Single(0.0f), QuietNan); }), Invalid);
  EXPECT_EQ(FaultOf([] { WindChill(Single(0.0f), SignallingNan); }), Invalid);
}

TEST(TemperatureScaleTest, ConvertsBothWays) {
  struct TScaleCase {
    const char* Name;
    double (*Convert)(double);
    double X;
    double Expected;
  };
  const TScaleCase Cases[] = {
      {"20.5 C", CelsiusToFahrenheit, Single(20.5f), 68.9},
      {"-40 C", CelsiusToFahrenheit, Single(-40.0f), -40},
      {"0 C", CelsiusToFahrenheit, Single(0.0f), 32},
      {"212 F", FahrenheitToCelsius, 212, 100},
      {"-40 F", FahrenheitToCelsius, -40, -40},
      {"32 F", FahrenheitToCelsius, 32, 0},
      // Where arithmetic in doubles would round differently.
      {"-39.7 C", CelsiusToFahrenheit, Single(-39.7f), -0x1.3bae153333333p+5},
      {"4.6 F", FahrenheitToCelsius, 4.6, -0x1.e71c71c71c71dp+3},
  };
  for (const TScaleCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ExpectBits(Case.Convert(Case.X), Case.Expected);
  }
}

// The conversions decide their faults on the operand; only magnitudes near the largest double
// take the flags. The values are those of the extended steps.
TEST(TemperatureScaleTest, FaultsOnlyWhereTheOperandSays) {
  struct TScaleFaultCase {
    const char* Name;
    double (*Convert)(double);
    double X;
    const char* Message;
  };
  constexpr double Largest = std::numeric_limits<double>::max();
  const TScaleFaultCase Cases[] = {
      {"C signalling NaN", CelsiusToFahrenheit, SignallingNan, Invalid},
      {"F signalling NaN", FahrenheitToCelsius, SignallingNan, Invalid},
      {"C quiet NaN", CelsiusToFahrenheit, QuietNan, NoFault},
      {"F quiet NaN", FahrenheitToCelsius, QuietNan, NoFault},
      {"C +infinity", CelsiusToFahrenheit, Infinity, NoFault},
      {"C -infinity", CelsiusToFahrenheit, -Infinity, NoFault},
      {"F -infinity", FahrenheitToCelsius, -Infinity, NoFault},
      {"C 1e300", CelsiusToFahrenheit, 1e300, NoFault},
      // 9.9e307 * 1.8 is below the largest double, 1e308 * 1.8 above it.
      {"C 9.9e307", CelsiusToFahrenheit, 9.9e307, NoFault},
      {"C 1e308", CelsiusToFahrenheit, 1e308, Overflow},
      {"C -1e308", CelsiusToFahrenheit, -1e308, Overflow},
      {"F largest", FahrenheitToCelsius, Largest, NoFault},
      {"F -largest", FahrenheitToCelsius, -Largest, NoFault},
  };
  for (const TScaleFaultCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    double Result = 0;
    EXPECT_EQ(FaultOf([&] { Result = Case.Convert(Case.X); }), Case.Message);
    if (Case.Message == NoFault && !std::isnan(Case.X)) {
      const long double X = Case.X;
      const double Expected = Case.Convert == CelsiusToFahrenheit
                                  ? static_cast<double>(X * 9.0L / 5 + 32)
                                  : static_cast<double>((X - 32.0L) * 5 / 9);
      ExpectBits(Result, Expected);
    }
  }
}

TEST(WindTest, ConvertsMetresPerSecond) {
  const float Above50 = std::nextafter(50.0f, 100.0f);
  struct TSpeedCase {
    float S;
    double Expected;
  };
  const TSpeedCase Cases[] = {
      {50.0f, 180},
      {5.0f, 18},
      {0.0f, 0},
      {-0.0f, -0.0},
      {Above50, 180.0000137329101562},
      // The double nearest 3.6 would give 0x1.70a3d76666667p-2.
      {0.1f, 0x1.70a3d76666666p-2},
  };
  for (const TSpeedCase& Case : Cases) {
    SCOPED_TRACE(Case.S);
    ExpectBits(MsToKmh(Case.S), Case.Expected);
  }
  EXPECT_EQ(MsToKmh(std::numeric_limits<float>::infinity()), Infinity);
  EXPECT_TRUE(std::isnan(MsToKmh(std::numeric_limits<float>::quiet_NaN())));
}

TEST(WindTest, SignallingNanSpeedIsInvalid) {
  // As a record's field decodes them: signalling (quiet bit clear) of both signs, with payloads.
  for (const std::uint32_t Bits : {0x7fa0'0000u, 0xffa0'0001u, 0x7f80'0001u}) {
    SCOPED_TRACE(Bits);
    EXPECT_EQ(FaultOf([&] { MsToKmh(std::bit_cast<float>(Bits)); }), Invalid);
  }
  EXPECT_EQ(FaultOf([] { MsToKmh(std::bit_cast<float>(0x7fc0'0001u)); }), NoFault);
}

TEST(WindTest, LimitIsAboveOneHundredEighty) {
  struct TLimitCase {
    double K;
    bool Above;
  };
  const TLimitCase Cases[] = {
      {MsToKmh(50.0f), false},
      {MsToKmh(std::nextafter(50.0f, 100.0f)), true},
      {0, false},
      {-500, false},
      {Infinity, true},
      {-Infinity, false},
  };
  for (const TLimitCase& Case : Cases) {
    SCOPED_TRACE(Case.K);
    EXPECT_EQ(WindAboveLimit(Case.K), Case.Above);
  }
  EXPECT_EQ(FaultOf([] { WindAboveLimit(QuietNan); }), Invalid);
  EXPECT_EQ(FaultOf([] { WindAboveLimit(-QuietNan); }), Invalid);
  EXPECT_EQ(FaultOf([] { WindAboveLimit(SignallingNan); }), Invalid);
}

TEST(WindTest, SectorTimesTwentyTwoAndAHalf) {
  struct TSectorCase {
    std::uint32_t N;
    double Degrees;
  };
  const TSectorCase Cases[] = {
      {0, 0}, {1, 22.5}, {15, 337.5}, {16, 360}, {4294967295u, 96636764137.5},
  };
  for (const TSectorCase& Case : Cases) {
    SCOPED_TRACE(Case.N);
    EXPECT_EQ(SectorToDegrees(Case.N), Case.Degrees);
  }
}

}  // namespace

// The one-decimal texts from the estimates. A sample of the grids a station stores and of random
// singles (meteodat-derivation-estimates runs the whole grids and many millions more): the
// estimate is within EstimateError of the function's value, and where the result of
// ...ForTenths is the estimate its tenths are the function's.
TEST(DerivationEstimateTest, WithinTheErrorAndOfTheSameTenths) {
  const auto TenthsOf = [](double X) { return std::round(std::fabs(X) * 10) * (X < 0 ? -1 : 1); };
  const auto Check = [&](const char* Name, double A, double B, std::optional<double> Estimate,
                         double Exact, double ForTenths) {
    ASSERT_TRUE(Estimate) << Name << "(" << A << ", " << B << ")";
    EXPECT_NEAR(*Estimate, Exact, EstimateError / 1000) << Name << "(" << A << ", " << B << ")";
    EXPECT_EQ(TenthsOf(ForTenths), TenthsOf(Exact)) << Name << "(" << A << ", " << B << ")";
  };
  std::mt19937 Engine(33);
  std::uniform_real_distribution<float> Temperature(-100, 100);
  std::uniform_real_distribution<float> Humidity(0.5F, 200);
  std::uniform_real_distribution<float> Speed(5.0F / 3.6F, 50);
  for (int Index = 0; Index < 20000; ++Index) {
    // Every 13th tenth of a degree against every 7th tenth of a percent, then random singles.
    const bool Grid = Index < 10000;
    const double T = Grid ? Single(static_cast<float>((Index * 13 % 2001 - 1000) / 10.0))
                          : Single(Temperature(Engine));
    const double RH =
        Grid ? Single(static_cast<float>((5 + Index * 7 % 1995) / 10.0)) : Single(Humidity(Engine));
    const double V = MsToKmh(Grid ? static_cast<float>((14 + Index % 487) / 10.0) : Speed(Engine));
    Check("DewPoint", T, RH, DewPointEstimate(T, RH), DewPoint(T, RH), DewPointForTenths(T, RH));
    Check("WindChill", T, V, WindChillEstimate(T, V), WindChill(T, V), WindChillForTenths(T, V));
  }
}

// Outside their ranges there is no estimate, and ...ForTenths is the function, with its faults.
TEST(DerivationEstimateTest, OutsideTheRangesTheFunctionsThemselves) {
  const TValueCase DewPoints[] = {
      {"T above 100", 100.5, 50, 0, 0},
      {"T below -100", -100.5, 50, 0, 0},
      {"RH below 0.5", 20, 0.4, 0, 0},
      {"RH above 200", 20, 200.5, 0, 0},
      {"RH zero", 20, 0, 0, 0},
      {"RH negative", 20, -1, 0, 0},
      {"T not a number", QuietNan, 50, 0, 0},
      {"RH infinite", 20, Infinity, 0, 0},
  };
  for (const TValueCase& Case : DewPoints) {
    EXPECT_FALSE(DewPointEstimate(Case.A, Case.B)) << Case.Name;
    const std::string Fault = FaultOf([&] { DewPoint(Case.A, Case.B); });
    EXPECT_EQ(FaultOf([&] { DewPointForTenths(Case.A, Case.B); }), Fault) << Case.Name;
    if (Fault == NoFault) ExpectBits(DewPointForTenths(Case.A, Case.B), DewPoint(Case.A, Case.B));
  }
  const TValueCase WindChills[] = {
      {"V below 5", 0, 4.9, 0, 0},           {"V above 180", 0, 180.5, 0, 0},
      {"V not a number", 0, QuietNan, 0, 0}, {"T above 100", 101, 20, 0, 0},
      {"T infinite", -Infinity, 20, 0, 0},
  };
  for (const TValueCase& Case : WindChills) {
    EXPECT_FALSE(WindChillEstimate(Case.A, Case.B)) << Case.Name;
    const std::string Fault = FaultOf([&] { WindChill(Case.A, Case.B); });
    EXPECT_EQ(FaultOf([&] { WindChillForTenths(Case.A, Case.B); }), Fault) << Case.Name;
    if (Fault == NoFault) ExpectBits(WindChillForTenths(Case.A, Case.B), WindChill(Case.A, Case.B));
  }
}

// Operands whose result lies next to a half tenth, found by halving an interval of the humidity
// or the speed: there the estimate is not taken, and the result is the function's, bit for bit.
TEST(DerivationEstimateTest, NextToAHalfTenthTheFunctionsThemselves) {
  const auto Bisect = [](double Low, double High, double Target, const auto& Of) {
    for (int Step = 0; Step < 200 && Low < High; ++Step) {
      const double Middle = Low + (High - Low) / 2;
      if (Middle == Low || Middle == High) break;
      (Of(Middle) < Target ? Low : High) = Middle;
    }
    return Low;
  };
  for (const double Target : {10.05, -3.25, 0.05, -0.05}) {
    const double T = 15;
    const double RH = Bisect(1, 200, Target, [&](double X) { return *DewPointEstimate(T, X); });
    EXPECT_NEAR(*DewPointEstimate(T, RH), Target, 1e-12) << Target;
    ExpectBits(DewPointForTenths(T, RH), DewPoint(T, RH));
  }
  // The chill at 0 degrees falls as the wind rises.
  for (const double Target : {-5.05, -12.35}) {
    const double V = Bisect(5, 180, -Target, [&](double X) { return -*WindChillEstimate(0, X); });
    EXPECT_NEAR(*WindChillEstimate(0, V), Target, 1e-12) << Target;
    ExpectBits(WindChillForTenths(0, V), WindChill(0, V));
  }
}

// The ranges in which the derivations cannot fault, which the check skips: over the edges of
// the ranges and beyond, wherever they say so the function returns without a fault, and they
// say so for the ordinary readings.
TEST(DerivationRangeTest, CannotFaultOnlyWhereNoneIsRaised) {
  const double Temperatures[] = {-Infinity, -1e300, -237.7, -200.5, -200,     -60,
                                 0,         60,     1e250,  1e251,  Infinity, QuietNan};
  const double Humidities[] = {-1, -0.0, 0,     1e-201, 1e-200,   0.5,
                               50, 100,  1e300, 1e301,  Infinity, QuietNan};
  const double Speeds[] = {-1, -0.0, 0, 4.79, 4.8, 5, 180, 1e300, 1e301, Infinity, QuietNan};
  for (const double T : Temperatures) {
    for (const double RH : Humidities) {
      if (DewPointCannotFault(T, RH)) {
        EXPECT_EQ(FaultOf([&] { DewPoint(T, RH); }), NoFault) << T << ", " << RH;
      }
    }
    for (const double V : Speeds) {
      if (WindChillCannotFault(T, V)) {
        EXPECT_EQ(FaultOf([&] { WindChill(T, V); }), NoFault) << T << ", " << V;
      }
    }
  }
  EXPECT_TRUE(DewPointCannotFault(-60, 0.5) && DewPointCannotFault(60, 100));
  EXPECT_TRUE(WindChillCannotFault(-60, 0) && WindChillCannotFault(60, 180));
}
