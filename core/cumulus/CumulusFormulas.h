// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The derived values a Cumulus MX log holds, from the published formulas (the station's own
// dew point and wind chill stay with the grid): plain double arithmetic on values the log
// writer has checked to be finite and in range. None throws; an input outside the ranges the
// data check allows gives whatever the formula gives.

namespace cumulus {

// The dew point in degrees Celsius of air at T degrees Celsius and RH percent: the Magnus form
// with the constants of Alduchov and Eskridge (1996), 17.625 and 243.04 degrees.
double DewPoint(double T, double RH);

// The 2001 North American wind chill index in degrees Celsius of air at T degrees Celsius in an
// average wind of V km/h; T itself when T is above 10 degrees or V is at most 4.8 km/h, and
// never above T.
double WindChill(double T, double V);

// The heat index in degrees Celsius of the US National Weather Service: T itself below 80
// degrees Fahrenheit; above, Steadman's simple form, or the Rothfusz regression with its two
// adjustments where the simple form reaches 80 degrees Fahrenheit.
double HeatIndex(double T, double RH);

// Steadman's apparent temperature of the Australian Bureau of Meteorology, without radiation,
// in degrees Celsius, in a wind of V m/s.
double ApparentTemperature(double T, double RH, double V);

// The feels-like temperature in degrees Celsius: the wind chill at 10 degrees and below, the
// heat index above (each T itself where it does not apply); V the average wind in km/h.
double FeelsLike(double T, double RH, double V);

// The Canadian humidex of air at T degrees Celsius with a dew point of Dew degrees Celsius.
double Humidex(double T, double Dew);

}  // namespace cumulus
