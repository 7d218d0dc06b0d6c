// SPDX-License-Identifier: GPL-3.0-or-later
#include "weather/ServerFormulas.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <optional>

#include "weather/FloatingPoint.h"

namespace {

using namespace serverformulas;

// Checks the server's weather formulas against a table of known results, against inputs that must
// give no result, and at the border where wind chill ends. The enumerators let one table hold
// formulas of differing names and argument counts: the loop hands each row to Apply, which calls
// the matching function. The fixture sets the floating-point state before each test, and the first
// two tests end by asserting that no fault flag is up.
enum class TForm {
  WindChillMs,
  WindChillKmh,
  WindChillF,
  HeatIndexC,
  HeatIndexF,
  DewPointC,
  DewPointF,
  AppTempC,
  AppTempF,
  AltimeterHpa,
  AltimeterInHg
};

// C, the wind speed, reaches only the two apparent temperature forms; for the others the table
// fills it with 0. A new enumerator needs its own case, or its rows come back empty.
std::optional<double> Apply(TForm Form, double A, double B, double C) {
  switch (Form) {
    case TForm::WindChillMs:
      return WindChillCelsiusMs(A, B);
    case TForm::WindChillKmh:
      return WindChillCelsiusKmh(A, B);
    case TForm::WindChillF:
      return WindChillFahrenheit(A, B);
    case TForm::HeatIndexC:
      return HeatIndexCelsius(A, B);
    case TForm::HeatIndexF:
      return HeatIndexFahrenheit(A, B);
    case TForm::DewPointC:
      return DewPointCelsius(A, B);
    case TForm::DewPointF:
      return DewPointFahrenheit(A, B);
    case TForm::AppTempC:
      return ApparentTemperatureCelsius(A, B, C);
    case TForm::AppTempF:
      return ApparentTemperatureFahrenheit(A, B, C);
    case TForm::AltimeterHpa:
      return AltimeterHectopascal(A, B);
    case TForm::AltimeterInHg:
      return AltimeterInchesOfMercury(A, B);
  }
  // Reached only for a value that matches no enumerator, since every case above returns.
  return std::nullopt;
}

class ServerFormulasTest : public ::testing::Test {
 protected:
  // Runs before each test, so flags or a rounding mode left by one cannot disturb the next.
  void SetUp() override { weather::ApplyFloatingPointSettings(); }
};

TEST_F(ServerFormulasTest, EachFormulaGivesTheServersValue) {
  // The expected values are weewx 5.4's wxformulas of the same inputs (wind chill: m/s, km/h
  // and mph; temperatures in degrees Celsius or Fahrenheit by the form; altimeter: hPa and
  // metres, inHg and feet), written down once, to ten decimals.
  const struct {
    TForm Form;
    // A is the temperature, or the pressure for the altimeter forms; B is wind speed, humidity or
    // altitude. Rows come in pairs around the limits: at 5 degrees, 1.2 m/s (2.7 mph) leaves the
    // temperature alone, while 1.4 m/s (3.1 mph) gives 4.08.
    double A, B, C;
    std::optional<double> Expected;
  } Cases[] = {
      {TForm::WindChillMs, -20, 10, 0, -33.5203251077},
      {TForm::WindChillMs, 0, 5, 0, -4.9164512020},
      {TForm::WindChillMs, 5, 1.2, 0, 5.0000000000},
      {TForm::WindChillMs, 5, 1.4, 0, 4.0817543285},
      {TForm::WindChillMs, 9.9, 8, 0, 6.5417027348},
      {TForm::WindChillMs, 10, 8, 0, 10.0000000000},
      {TForm::WindChillMs, 15, 12, 0, 15.0000000000},
      {TForm::WindChillMs, -5, 0, 0, -5.0000000000},
      {TForm::WindChillKmh, -20, 36, 0, -33.5201691882},
      {TForm::WindChillKmh, 0, 18, 0, -4.9163689834},
      {TForm::WindChillKmh, 9.9, 30, 0, 6.4582915885},
      {TForm::WindChillKmh, 10, 30, 0, 10.0000000000},
      {TForm::WindChillKmh, 2, 4.8, 0, 2.0000000000},
      {TForm::WindChillF, -4, 22.4, 0, -28.3497934383},
      {TForm::WindChillF, 32, 10, 0, 23.7271442596},
      {TForm::WindChillF, 49.9, 20, 0, 43.4685980482},
      {TForm::WindChillF, 50, 20, 0, 50.0000000000},
      {TForm::WindChillF, 20, 3, 0, 20.0000000000},
      {TForm::HeatIndexC, 4, 50, 0, 4.0000000000},
      {TForm::HeatIndexC, 20, 50, 0, 19.3611111111},
      {TForm::HeatIndexC, 27, 40, 0, 26.8631731196},
      {TForm::HeatIndexC, 30, 70, 0, 35.0380175556},
      {TForm::HeatIndexC, 35, 10, 0, 31.9164373889},
      {TForm::HeatIndexC, 28, 90, 0, 34.0031998040},
      {TForm::HeatIndexC, 40, 60, 0, 62.6433415778},
      {TForm::HeatIndexC, -10, 80, 0, -10.0000000000},
      {TForm::HeatIndexF, 40, 50, 0, 40.0000000000},
      {TForm::HeatIndexF, 75, 50, 0, 74.5500000000},
      {TForm::HeatIndexF, 90, 95, 0, 126.6232036000},
      {TForm::HeatIndexF, 100, 8, 0, 93.4116842170},
      {TForm::HeatIndexF, 82, 90, 0, 91.9916778400},
      {TForm::DewPointC, 20, 50, 0, 9.2542942821},
      {TForm::DewPointC, -5, 90, 0, -6.3815386724},
      {TForm::DewPointC, 0.5, 1, 0, -49.7292046346},
      {TForm::DewPointC, 35, 100, 0, 35.0000000000},
      {TForm::DewPointC, -40, 30, 0, -50.8350206722},
      {TForm::DewPointF, 68, 50, 0, 48.6577297077},
      {TForm::DewPointF, 10, 70, 0, 2.2016069549},
      {TForm::AppTempC, 20, 50, 3, 17.7482423129},
      {TForm::AppTempC, -5, 90, 12, -16.1489210671},
      {TForm::AppTempC, 35, 70, 0, 43.9398132840},
      {TForm::AppTempC, 10, 60, 20, -5.5725672158},
      {TForm::AppTempF, 68, 50, 6.7, 63.9529338631},
      {TForm::AppTempF, 95, 60, 0, 107.7642833524},
      {TForm::AltimeterHpa, 948.08, 304.8, 0, 983.3822898252},
      {TForm::AltimeterHpa, 1000, 0, 0, 1000.0897173018},
      {TForm::AltimeterHpa, 850, 1500, 0, 1018.4792180020},
      {TForm::AltimeterHpa, 1013.25, 120, 0, 1027.8417309555},
      {TForm::AltimeterInHg, 28.0, 1000, 0, 29.0425728306},
      {TForm::AltimeterInHg, 24.692, 5431, 0, 30.1531760885},
      {TForm::AltimeterInHg, 29.5, 0, 0, 29.5026458657},
  };
  int Index = 0;
  for (const auto& Case : Cases) {
    const std::optional<double> Got = Apply(Case.Form, Case.A, Case.B, Case.C);
    // An assertion that ends the test on a mismatch, so the dereference of Expected below is never
    // reached with an empty one.
    ASSERT_EQ(Got.has_value(), Case.Expected.has_value()) << "case " << Index;
    if (Got) {
      // The tolerance is far wider than the rounding of the ten written decimals.
      EXPECT_NEAR(*Got, *Case.Expected, 1e-6) << "case " << Index;
    }
    ++Index;
  }
  EXPECT_EQ(std::fetestexcept(weather::FaultFlags), 0);
}

TEST_F(ServerFormulasTest, WhatTheServerCannotComputeIsNone) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  const double Infinity = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(DewPointCelsius(20, 0));
  EXPECT_FALSE(DewPointCelsius(20, -1));
  EXPECT_FALSE(DewPointCelsius(NaN, 50));
  EXPECT_FALSE(WindChillCelsiusMs(Infinity, 5));
  EXPECT_FALSE(WindChillCelsiusKmh(5, NaN));
  EXPECT_FALSE(HeatIndexCelsius(30, NaN));
  // Humidity just past either end of 0 to 100 and a negative wind each give none.
  EXPECT_FALSE(ApparentTemperatureCelsius(20, 101, 2));
  EXPECT_FALSE(ApparentTemperatureCelsius(20, -1, 2));
  EXPECT_FALSE(ApparentTemperatureCelsius(20, 50, -0.5));
  EXPECT_FALSE(ApparentTemperatureFahrenheit(68, NaN, 2));
  EXPECT_FALSE(AltimeterHectopascal(0.3, 100));
  // 0.008859 inches of mercury is about 0.3 hPa, the same pressure as in the hectopascal check
  // above.
  EXPECT_FALSE(AltimeterInchesOfMercury(0.008859, 100));
  EXPECT_FALSE(AltimeterHectopascal(1000, NaN));
  EXPECT_EQ(std::fetestexcept(weather::FaultFlags), 0);
}

// The station software's wind chill starts at 4.8 km/h and holds at any temperature; the
// server's holds below 10 degrees Celsius only, in a wind above 3 mph.
TEST_F(ServerFormulasTest, TheServersWindChillIsTheAirTemperatureFromTenDegrees) {
  for (const double T : {10.0, 12.5, 25.0, 40.0}) {
    // 0 m/s lies below the 3 mph limit (about 1.34 m/s) and the others above it, so from ten
    // degrees the temperature alone decides.
    for (const double Speed : {0.0, 2.0, 8.0, 30.0}) {
      // Exact equality: an empty result fails, and so does a temperature changed in its last place
      // by a unit conversion.
      EXPECT_EQ(WindChillCelsiusMs(T, Speed), T) << T << " " << Speed;
    }
  }
  // Just under the border the same 8 m/s must already lower the result.
  EXPECT_LT(*WindChillCelsiusMs(9.99, 8.0), 9.99);
}

}  // namespace
