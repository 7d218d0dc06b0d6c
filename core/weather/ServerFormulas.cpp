// SPDX-License-Identifier: GPL-3.0-or-later
#include "weather/ServerFormulas.h"

#include <cmath>

#include "weather/ExtendedMath.h"

namespace serverformulas {

namespace {

// The conversions as the server makes them: its own factors, not the station's, where they
// differ in the last digits.
double ToFahrenheit(double Celsius) { return Celsius * 9.0 / 5.0 + 32.0; }
double ToCelsius(double Fahrenheit) { return (Fahrenheit - 32.0) * 5.0 / 9.0; }
constexpr double InchesOfMercuryPerHectopascal = 0.02953;  // the altimeter form's own
constexpr double MetresPerFoot = 0.3048;
constexpr double MetresPerMile = 1609.34;

bool Finite(double Value) { return std::isfinite(Value); }

// e^X, ln X and X^Y by the project's own functions, not the C library's, whose last digit
// differs between systems: a database made on Windows then equals one made on Linux.
double Exp(double X) { return static_cast<double>(weather::ExtendedExp(X)); }
double Log(double X) { return static_cast<double>(weather::ExtendedLog(X)); }
double Pow(double X, double Y) {
  return static_cast<double>(weather::ExtendedExp(Y * weather::ExtendedLog(X)));
}

}  // namespace

std::optional<double> DewPointCelsius(double T, double RH) {
  if (!Finite(T) || !Finite(RH) || !(RH > 0) || T == -237.7) return std::nullopt;
  const double Gamma = 17.27 * T / (237.7 + T) + Log(RH / 100.0);
  if (!Finite(Gamma) || Gamma == 17.27) return std::nullopt;
  const double DewPoint = 237.7 * Gamma / (17.27 - Gamma);
  if (!Finite(DewPoint)) return std::nullopt;
  return DewPoint;
}

std::optional<double> DewPointFahrenheit(double T, double RH) {
  if (!Finite(T)) return std::nullopt;
  const std::optional<double> Celsius = DewPointCelsius(ToCelsius(T), RH);
  if (!Celsius) return std::nullopt;
  return ToFahrenheit(*Celsius);
}

std::optional<double> WindChillFahrenheit(double T, double Mph) {
  if (!Finite(T) || !Finite(Mph)) return std::nullopt;
  // The index holds only for cold air in a wind.
  if (T >= 50.0 || Mph <= 3.0) return T;
  return 35.74 + 0.6215 * T + (-35.75 + 0.4275 * T) * Pow(Mph, 0.16);
}

std::optional<double> WindChillCelsiusKmh(double T, double Kmh) {
  if (!Finite(T)) return std::nullopt;
  const std::optional<double> Fahrenheit = WindChillFahrenheit(ToFahrenheit(T), 0.621371192 * Kmh);
  if (!Fahrenheit) return std::nullopt;
  return ToCelsius(*Fahrenheit);
}

std::optional<double> WindChillCelsiusMs(double T, double MetresPerSecond) {
  if (!Finite(T)) return std::nullopt;
  const std::optional<double> Fahrenheit =
      WindChillFahrenheit(ToFahrenheit(T), 2.237 * MetresPerSecond);
  if (!Fahrenheit) return std::nullopt;
  return ToCelsius(*Fahrenheit);
}

std::optional<double> HeatIndexFahrenheit(double T, double RH) {
  if (!Finite(T) || !Finite(RH)) return std::nullopt;
  if (T <= 40.0) return T;
  // The simple form first; the regression only where its mean with T reaches 80.
  double Index = 0.5 * (T + 61.0 + (T - 68.0) * 1.2 + RH * 0.094);
  if ((Index + T) / 2.0 < 80.0) return Index;
  Index = -42.379 + 2.04901523 * T + 10.14333127 * RH - 0.22475541 * T * RH - 6.83783e-3 * T * T -
          5.481717e-2 * RH * RH + 1.22874e-3 * T * T * RH + 8.5282e-4 * T * RH * RH -
          1.99e-6 * T * T * RH * RH;
  if (RH < 13.0 && T > 80.0 && T < 112.0) {
    Index -= (13.0 - RH) / 4.0 * std::sqrt((17.0 - std::abs(T - 95.0)) / 17.0);
  } else if (RH > 85.0 && T >= 80.0 && T < 87.0) {
    Index += (RH - 85.0) / 10.0 * ((87.0 - T) / 5.0);
  }
  return Index;
}

std::optional<double> HeatIndexCelsius(double T, double RH) {
  if (!Finite(T)) return std::nullopt;
  const std::optional<double> Fahrenheit = HeatIndexFahrenheit(ToFahrenheit(T), RH);
  if (!Fahrenheit) return std::nullopt;
  return ToCelsius(*Fahrenheit);
}

std::optional<double> ApparentTemperatureCelsius(double T, double RH, double MetresPerSecond) {
  if (!Finite(T) || !Finite(RH) || !Finite(MetresPerSecond)) return std::nullopt;
  if (RH < 0 || RH > 100 || MetresPerSecond < 0 || T == -237.7) return std::nullopt;
  const double Exponent = 17.27 * T / (237.7 + T);
  // Beyond this the vapour pressure leaves the doubles: no air is that warm.
  if (!Finite(Exponent) || Exponent > 700) return std::nullopt;
  const double VapourPressure = RH / 100.0 * 6.105 * Exp(Exponent);
  return T + 0.33 * VapourPressure - 0.7 * MetresPerSecond - 4.0;
}

std::optional<double> ApparentTemperatureFahrenheit(double T, double RH, double Mph) {
  if (!Finite(T) || !Finite(RH) || !Finite(Mph)) return std::nullopt;
  if (RH < 0 || RH > 100 || Mph < 0) return std::nullopt;
  const std::optional<double> Celsius =
      ApparentTemperatureCelsius(ToCelsius(T), RH, Mph * MetresPerMile / 3600.0);
  if (!Celsius) return std::nullopt;
  return ToFahrenheit(*Celsius);
}

namespace {

// The ASOS form itself, without the floor of the pressure.
std::optional<double> AsosAltimeter(double Hectopascal, double Metres) {
  if (!Finite(Hectopascal) || !Finite(Metres) || !(Hectopascal > 0)) return std::nullopt;
  const double Base = Pow(Hectopascal * InchesOfMercuryPerHectopascal, 0.1903) +
                      1.313e-5 * (Metres / MetresPerFoot);
  if (!(Base > 0)) return std::nullopt;
  const double Result = Pow(Base, 5.255) / InchesOfMercuryPerHectopascal;
  if (!Finite(Result)) return std::nullopt;
  return Result;
}

}  // namespace

std::optional<double> AltimeterHectopascal(double StationPressure, double ElevationMetres) {
  if (!Finite(StationPressure) || !(StationPressure > 0.3)) return std::nullopt;
  return AsosAltimeter(StationPressure, ElevationMetres);
}

std::optional<double> AltimeterInchesOfMercury(double StationPressure, double ElevationFeet) {
  if (!Finite(StationPressure) || !(StationPressure > 0.008859)) return std::nullopt;
  const std::optional<double> Hectopascal =
      AsosAltimeter(StationPressure / InchesOfMercuryPerHectopascal, ElevationFeet * MetresPerFoot);
  if (!Hectopascal) return std::nullopt;
  return *Hectopascal * InchesOfMercuryPerHectopascal;
}

}  // namespace serverformulas
