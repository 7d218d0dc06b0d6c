// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace presentation {

// The bytes the texts of regional settings are read into: Windows-1252 for the window and the
// exports of fixed format (characters the code page cannot hold become "?"); UTF-8 for the
// reports that are UTF-8 text, which keep every character of the system's settings.
enum class TTextEncoding : std::uint8_t { Windows1252, Utf8 };

// The regional format settings that numbers and dates follow. A plain value: the core never
// reads the operating system; the window and the command-line tool fill it from the user's
// settings and hand it in. Its texts are Windows-1252 byte strings, as every text of the
// system is, except in settings read in UTF-8 (TTextEncoding::Utf8) for a UTF-8 report.
// A one-character setting holds that character, or nothing (an empty regional value): then
// nothing is written in its place.
struct TRegionalSettings {
  std::string DecimalSeparator = ".";
  std::string DateSeparator = "/";       // written for "/" in the short date pattern
  std::string ShortDatePattern = "m/d/yy";
  std::string TimeSeparator = ":";
  std::string AmDesignator = "am";       // hours 0 to 11 on the 12-hour clock
  std::string PmDesignator = "pm";       // hours 12 to 23 on the 12-hour clock
  int HourLeadingZero = 0;               // 0: hours without leading zero; else two digits
  int Clock = 0;                         // 0: 12-hour clock; else 24-hour clock
  int DesignatorPosition = 0;            // 0: designator after the time; else before it
  std::array<std::string, 12> ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 12> LongMonthNames = {"January", "February", "March",     "April",
                                                "May",     "June",     "July",      "August",
                                                "September", "October", "November", "December"};
  std::array<std::string, 7> ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::array<std::string, 7> LongDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                             "Thursday", "Friday", "Saturday"};

  friend bool operator==(const TRegionalSettings&, const TRegionalSettings&) = default;
};

}  // namespace presentation
