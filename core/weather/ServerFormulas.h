// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The derived values a weather server computes for its own database, in the forms weewx 5
// publishes (its wxformulas and uwxutils definitions): not the station software's, which the
// grid and the CSV keep. Each comes in the units weewx computes it in for a unit system, so that
// a value written for a database equals the one the server would write itself.
//
// Pure functions of doubles: none is returned where the server has no value (an input not
// finite, a humidity outside 0..100 where the form needs one inside, a pressure at or below the
// form's floor). For finite inputs in the ranges a station measures they raise no
// floating-point flag; they throw nothing.

#include <optional>

namespace serverformulas {

// Dew point by the Magnus form with weewx's constants (17.27, 237.7 degrees), of air at T
// degrees and RH percent; none for RH at or below zero.
std::optional<double> DewPointCelsius(double T, double RH);
std::optional<double> DewPointFahrenheit(double T, double RH);

// The 2001 North American wind chill, computed in degrees Fahrenheit and mph: the temperature
// itself at 50 degrees Fahrenheit (10 Celsius) and above or in a wind of 3 mph or less. Speeds
// are turned into mph with weewx's factors (0.621371192 per km/h, 2.237 per m/s).
std::optional<double> WindChillFahrenheit(double T, double Mph);
std::optional<double> WindChillCelsiusKmh(double T, double Kmh);
std::optional<double> WindChillCelsiusMs(double T, double MetresPerSecond);

// The heat index of the National Weather Service (Rothfusz's regression with its two
// adjustments, under the simple form's threshold of 80 degrees Fahrenheit), computed in degrees
// Fahrenheit: the temperature itself at 40 degrees Fahrenheit and below.
std::optional<double> HeatIndexFahrenheit(double T, double RH);
std::optional<double> HeatIndexCelsius(double T, double RH);

// The Australian apparent temperature (Steadman's approximation of the Bureau of Meteorology):
// T + 0.33 e - 0.7 ws - 4 in degrees Celsius with the vapour pressure e in hPa and the wind in
// m/s; none for RH outside 0..100 or a negative speed.
std::optional<double> ApparentTemperatureCelsius(double T, double RH, double MetresPerSecond);
std::optional<double> ApparentTemperatureFahrenheit(double T, double RH, double Mph);

// The altimeter setting of a station pressure at an elevation by the ASOS form, as weewx
// reckons it by default; none for a pressure at or below 0.3 hPa (0.008859 inHg).
std::optional<double> AltimeterHectopascal(double StationPressure, double ElevationMetres);
std::optional<double> AltimeterInchesOfMercury(double StationPressure, double ElevationFeet);

}  // namespace serverformulas
