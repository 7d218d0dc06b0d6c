// SPDX-License-Identifier: GPL-3.0-or-later
#include "cumulus/CumulusFormulas.h"

#include <algorithm>
#include <cmath>

namespace cumulus {

namespace {

// Works out derived weather values from single readings, with no state between calls. HeatIndex
// goes through Fahrenheit, the scale of its thresholds and coefficients, and back. FeelsLike
// chooses between WindChill and HeatIndex by temperature alone.
double ToFahrenheit(double C) { return C * 9.0 / 5.0 + 32.0; }
double ToCelsius(double F) { return (F - 32.0) * 5.0 / 9.0; }

}  // namespace

double DewPoint(double T, double RH) {
  constexpr double A = 17.625;
  constexpr double B = 243.04;
  // At RH 100 the logarithm is 0 and the result comes out as T itself.
  const double Gamma = std::log(RH / 100.0) + A * T / (B + T);
  return B * Gamma / (A - Gamma);
}

double WindChill(double T, double V) {
  if (T > 10.0 || V <= 4.8) return T;
  const double Power = std::pow(V, 0.16);
  return std::min(T, 13.12 + 0.6215 * T - 11.37 * Power + 0.3965 * T * Power);
}

double HeatIndex(double T, double RH) {
  const double F = ToFahrenheit(T);
  if (F < 80.0) return T;
  const double Simple = 0.5 * (F + 61.0 + (F - 68.0) * 1.2 + RH * 0.094);
  // The mean of Simple and F decides: 27 degrees at 10 percent gives F 80.6, Simple 78.83 and a
  // mean of 79.7, so Simple is returned, about 26.0 degrees and below T.
  if ((Simple + F) / 2.0 < 80.0) return ToCelsius(Simple);
  double Index = -42.379 + 2.04901523 * F + 10.14333127 * RH - 0.22475541 * F * RH -
                 0.00683783 * F * F - 0.05481717 * RH * RH + 0.00122874 * F * F * RH +
                 0.00085282 * F * RH * RH - 0.00000199 * F * F * RH * RH;
  if (RH < 13.0 && F >= 80.0 && F <= 112.0) {
    // With F from 80 to 112 the distance from 95 is at most 17, so the root is never taken of a
    // negative number.
    Index -= (13.0 - RH) / 4.0 * std::sqrt((17.0 - std::fabs(F - 95.0)) / 17.0);
  } else if (RH > 85.0 && F >= 80.0 && F <= 87.0) {
    Index += (RH - 85.0) / 10.0 * ((87.0 - F) / 5.0);
  }
  return ToCelsius(Index);
}

double ApparentTemperature(double T, double RH, double V) {
  const double VapourPressure = RH / 100.0 * 6.105 * std::exp(17.27 * T / (237.7 + T));
  return T + 0.33 * VapourPressure - 0.70 * V - 4.00;
}

double FeelsLike(double T, double RH, double V) {
  return T <= 10.0 ? WindChill(T, V) : HeatIndex(T, RH);
}

double Humidex(double T, double Dew) {
  const double VapourPressure = 6.11 * std::exp(5417.7530 * (1.0 / 273.16 - 1.0 / (273.15 + Dew)));
  return T + 0.5555 * (VapourPressure - 10.0);
}

}  // namespace cumulus
