// SPDX-License-Identifier: GPL-3.0-or-later
#include "calendar/IsoText.h"

#include <algorithm>
#include <charconv>
#include <cstddef>

namespace calendar {

namespace {

// Value must be below 100, as the tens are not reduced: 100 would give ':' for its first digit.
void AppendTwoDigits(unsigned Value, std::string& Out) {
  Out += static_cast<char>('0' + Value / 10);
  Out += static_cast<char>('0' + Value % 10);
}

}  // namespace

void AppendIsoDateTime(const TCalendarDate& Date, unsigned MillisecondOfDay, const TIsoForm& Form,
                       std::string& Out) {
  if (Date.Year < 0) {
    Out += '-';
  } else if (Date.Year > 9999 && Form.PlusAfter9999) {
    Out += '+';
  }
  // Negated as unsigned, since the least signed value has no positive counterpart.
  const std::uint64_t Year = Date.Year < 0 ? 0 - static_cast<std::uint64_t>(Date.Year)
                                           : static_cast<std::uint64_t>(Date.Year);
  // Twenty digits hold the greatest 64-bit unsigned number, so to_chars cannot run out of room.
  char Digits[20];
  const std::to_chars_result Written = std::to_chars(Digits, Digits + sizeof Digits, Year);
  // The min keeps the unsigned subtraction from wrapping for longer years: 33 takes two zeros,
  // 12024 none.
  Out.append(4 - std::min<std::size_t>(4, static_cast<std::size_t>(Written.ptr - Digits)), '0');
  Out.append(Digits, Written.ptr);
  Out += '-';
  AppendTwoDigits(Date.Month, Out);
  Out += '-';
  AppendTwoDigits(Date.Day, Out);

  const unsigned Seconds = MillisecondOfDay / 1000;
  const unsigned Millisecond = Form.Milliseconds ? MillisecondOfDay % 1000 : 0;
  // Tests what would be written: with milliseconds dropped, 00:00:00.250 also leaves the date
  // alone.
  if (Form.DateAloneAtMidnight && Seconds == 0 && Millisecond == 0) return;
  Out += Form.Separator;
  AppendTwoDigits(Seconds / 3600, Out);
  Out += ':';
  AppendTwoDigits(Seconds / 60 % 60, Out);
  Out += ':';
  AppendTwoDigits(Seconds % 60, Out);
  if (Millisecond != 0) {
    // Always three digits: 7 is written as "00" and "7", giving ".007".
    Out += '.';
    AppendTwoDigits(Millisecond / 10, Out);
    Out += static_cast<char>('0' + Millisecond % 10);
  }
}

void AppendIsoDateTime(TMilliseconds Time, const TIsoForm& Form, std::string& Out) {
  // Rounds down to the day, so -1 is day -1 at 23:59:59.999.
  const TDayAndTime Split = DayAndTimeOfTime(Time);
  AppendIsoDateTime(DateOfDayNumber(Split.DayNumber), Split.MillisecondOfDay, Form, Out);
}

}  // namespace calendar
