// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "calendar/Calendar.h"
#include "calendar/Clock.h"

// The one writer of ISO 8601 date-times: "2024-03-01T06:05:00.250". Every text of a date and
// time that reads the same everywhere is written here; what differs between them is its form.

namespace calendar {

// How a date-time is written: the date as YYYY-MM-DD, the separator, the time as hh:mm:ss, and
// what the form adds or leaves out. The default is the ISO 8601 local date-time of the exports.
struct TIsoForm {
  // Between the date and the time: 'T' as ISO 8601 writes it, or ' '.
  char Separator = 'T';
  // ".250" after the seconds when the time has milliseconds; false drops them.
  bool Milliseconds = true;
  // The date alone when the time written would be 00:00:00.
  bool DateAloneAtMidnight = false;
  // A "+" before a year after 9999, as ISO 8601's expanded years have it; false writes the year
  // bare. A year before 0 takes its "-" in either form, and every year has at least four digits.
  bool PlusAfter9999 = true;
};

// Appends Date and the time of day MillisecondOfDay (0 to 86,399,999) to Out in Form. The month
// and the day are written as two digits whatever they hold, so that a date of zeros is
// "0000-00-00". Throws only std::bad_alloc.
void AppendIsoDateTime(const TCalendarDate& Date, unsigned MillisecondOfDay, const TIsoForm& Form,
                       std::string& Out);

// Appends Time, its day and time of day on the line of times (DayAndTimeOfTime), to Out in Form:
// "2024-03-01T06:05:00", "2024-03-01T06:05:00.250", "-0001-12-31T00:00:00",
// "+10000-01-01T00:00:00" in the default form. Throws only std::bad_alloc.
void AppendIsoDateTime(TMilliseconds Time, const TIsoForm& Form, std::string& Out);

}  // namespace calendar
