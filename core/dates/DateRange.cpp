// SPDX-License-Identifier: GPL-3.0-or-later
#include "dates/DateRange.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "calendar/Calendar.h"
#include "calendar/IsoText.h"

namespace dates {

namespace {

using calendar::TimestampTime;
using calendar::TMilliseconds;

// The order of time stamps in the store as times: those beyond what a text shows (infinities
// included) sort before or after every time; a not-a-number never reaches it, since a store
// with one is not in time order.
TMilliseconds OrderKey(double Timestamp) noexcept {
  // Stamps with a time are compared in whole milliseconds. For the others the sign bit picks the
  // end, so that minus infinity comes first and plus infinity last.
  if (const std::optional<TMilliseconds> Time = TimestampTime(Timestamp)) return *Time;
  return std::signbit(Timestamp) ? std::numeric_limits<TMilliseconds>::min()
                                 : std::numeric_limits<TMilliseconds>::max();
}

// The index of the first record of Records whose key is at least Time (Records in time order).
std::size_t LowerBound(const history::TRecords& Records, TMilliseconds Time) {
  // The binary search needs keys that never fall from one record to the next, so callers ask
  // Store.InTimeOrder() first. When all keys are below Time the result is Records.size().
  const auto Found = std::partition_point(Records.begin(), Records.end(),
                                          [Time](const history::THistoryRecord& Record) {
                                            return OrderKey(Record.Timestamp()) < Time;
                                          });
  return static_cast<std::size_t>(Found - Records.begin());
}

// Reads exactly Count decimal digits at Text[Position], moving Position past them.
bool ReadDigits(std::string_view Text, std::size_t& Position, std::size_t Count, int& Value) {
  // Position must not lie past the end of Text, or this unsigned subtraction would wrap. On
  // failure Position stays where it was, though Value may already have changed.
  if (Text.size() - Position < Count) return false;
  Value = 0;
  for (std::size_t Index = 0; Index < Count; ++Index) {
    const char Digit = Text[Position + Index];
    if (Digit < '0' || Digit > '9') return false;
    Value = Value * 10 + (Digit - '0');
  }
  Position += Count;
  return true;
}

// A miss leaves Position alone, so a caller can try one character after another at the same place.
bool ReadChar(std::string_view Text, std::size_t& Position, char Character) {
  if (Position >= Text.size() || Text[Position] != Character) return false;
  ++Position;
  return true;
}

}  // namespace

// Reads Text from left to right with one Position: first the form, then the day, the time of day
// and the range of years. The first check that fails sets Problem, and Time is set only when all
// have passed.
TParsedDate ParseDate(std::string_view Text) {
  TParsedDate Parsed;
  const std::string Quoted = "\"" + std::string(Text) + "\"";
  const auto Fail = [&](const std::string& Why) {
    Parsed.Problem = Why;
    return Parsed;
  };
  const std::string Forms =
      " is not a date: write 2024-03-01, 2024-03-01T06:00 or 2024-03-01 06:00:00";

  // The year: four digits or more, so that a year after 9999 is told as such.
  std::size_t Position = 0;
  // At most nine digits are taken, which keeps Year small; a tenth then fails as a missing '-'.
  // 12024-03-01 passes the form and is refused below as after 9999.
  while (Position < Text.size() && Position < 9 && Text[Position] >= '0' && Text[Position] <= '9') {
    ++Position;
  }
  if (Position < 4) return Fail(Quoted + Forms);
  std::int64_t Year = 0;
  for (std::size_t Index = 0; Index < Position; ++Index) Year = Year * 10 + (Text[Index] - '0');
  int Month = 0;
  int Day = 0;
  if (!ReadChar(Text, Position, '-') || !ReadDigits(Text, Position, 2, Month) ||
      !ReadChar(Text, Position, '-') || !ReadDigits(Text, Position, 2, Day)) {
    return Fail(Quoted + Forms);
  }
  // Parts that are left out stay 0, so a bare date means its midnight.
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
  int Millisecond = 0;
  Parsed.DateOnly = Position == Text.size();
  if (!Parsed.DateOnly) {
    if (!ReadChar(Text, Position, 'T') && !ReadChar(Text, Position, ' ')) {
      return Fail(Quoted + Forms);
    }
    // Hour and minute come together: 2024-03-01T06 is refused, while the seconds may be left out.
    if (!ReadDigits(Text, Position, 2, Hour) || !ReadChar(Text, Position, ':') ||
        !ReadDigits(Text, Position, 2, Minute)) {
      return Fail(Quoted + Forms);
    }
    if (ReadChar(Text, Position, ':')) {
      if (!ReadDigits(Text, Position, 2, Second)) return Fail(Quoted + Forms);
      if (ReadChar(Text, Position, '.') || ReadChar(Text, Position, ',')) {
        std::size_t Digits = 0;
        // Scale goes 100, 10, 1, so .5 gives 500 milliseconds and .25 gives 200 + 50 = 250. A
        // fourth digit is refused rather than rounded.
        for (int Scale = 100;
             Position < Text.size() && Text[Position] >= '0' && Text[Position] <= '9';
             Scale /= 10, ++Position, ++Digits) {
          if (Digits == 3) return Fail(Quoted + " has more than three digits after the seconds");
          Millisecond += (Text[Position] - '0') * Scale;
        }
        if (Digits == 0) return Fail(Quoted + Forms);
      }
    }
    // Tested before the general check for leftover text, so that 2024-03-01T06:00Z gets a message
    // that tells the reason.
    if (Position < Text.size() &&
        (Text[Position] == 'Z' || Text[Position] == '+' || Text[Position] == '-')) {
      return Fail(Quoted +
                  " has a time zone: time stamps hold the station's own clock, write the time "
                  "without one");
    }
  }
  if (Position != Text.size()) return Fail(Quoted + Forms);

  // The order matters: Month is known to be 1 to 12 before DaysInMonth is asked, and Day to be
  // positive before it is made unsigned.
  if (Month < 1 || Month > 12 || Day < 1 ||
      static_cast<unsigned>(Day) > calendar::DaysInMonth(Year, static_cast<unsigned>(Month))) {
    return Fail(Quoted + " is not a day of the calendar");
  }
  // 24:00 and a second of 60 are refused too. ReadDigits takes no sign, so no lower bound is
  // needed.
  if (Hour > 23 || Minute > 59 || Second > 59) {
    return Fail(Quoted + " is not a time of day (00:00:00 to 23:59:59)");
  }
  if (Year < 1900) return Fail(Quoted + " lies before 1900");
  if (Year > 9999) return Fail(Quoted + " lies after 9999");
  // The day's milliseconds plus those since midnight: 06:30:15.250 adds 23415 seconds and 250,
  // which is 23415250.
  Parsed.Time =
      calendar::DayNumberOfDate(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) *
          calendar::MillisecondsPerDay +
      ((Hour * 60 + Minute) * 60 + Second) * TMilliseconds{1000} + Millisecond;
  return Parsed;
}

std::string DateText(TMilliseconds Time) {
  // A year after 9999 bare, as ParseDate reads a long year.
  constexpr calendar::TIsoForm Form{.Separator = ' ', .PlusAfter9999 = false};
  std::string Text;
  calendar::AppendIsoDateTime(Time, Form, Text);
  return Text;
}

// A store in time order needs two binary searches and gives at most one run; any other is scanned
// and may give several. Both ends of Range belong to it.
std::vector<TRecordRun> FindRecordsInRange(const history::TRecordStore& Store,
                                           const TDateRange& Range) {
  std::vector<TRecordRun> Runs;
  if (Range.To < Range.From) return Runs;
  const history::TRecords& Records = Store.Records();
  if (Store.InTimeOrder()) {
    const std::size_t First = LowerBound(Records, Range.From);
    // The end is the first record at To + 1, since To itself is included. The largest To has no
    // successor without an overflow, so it takes all records to the end. With times 10, 20, 20, 30
    // and a range of 20 to 20, First is 1 and End is 3: two records from number 2.
    const std::size_t End = Range.To == std::numeric_limits<TMilliseconds>::max()
                                ? Records.size()
                                : LowerBound(Records, Range.To + 1);
    if (End > First) {
      Runs.push_back(
          {static_cast<std::int32_t>(First + 1), static_cast<std::int32_t>(End - First)});
    }
    return Runs;
  }
  ForEachRunInRange(Records, Range, [&](std::size_t First, std::size_t Count) {
    // Indices count from 0 and record numbers from 1.
    Runs.push_back({static_cast<std::int32_t>(First + 1), static_cast<std::int32_t>(Count)});
  });
  return Runs;
}

// Returns a record number, or 0 when no record qualifies, which is free because numbers start at
// 1.
std::int32_t FirstRecordAtOrAfter(const history::TRecordStore& Store, TMilliseconds Time) {
  const history::TRecords& Records = Store.Records();
  if (Store.InTimeOrder()) {
    const std::size_t First = LowerBound(Records, Time);
    // Time stamps past what a text shows are at the end, and are no time to go to.
    if (First == Records.size() || !TimestampTime(Records[First].Timestamp())) return 0;
    return static_cast<std::int32_t>(First + 1);
  }
  // Without time order every record is looked at, and the earliest time that qualifies wins, not
  // the first in the store. Times 50, 30, 40, 30 asked from 25 give record 2: the strict
  // comparison keeps the first of equal times.
  std::int32_t Found = 0;
  TMilliseconds FoundTime = 0;
  for (std::size_t Index = 0; Index < Records.size(); ++Index) {
    const std::optional<TMilliseconds> Candidate = TimestampTime(Records[Index].Timestamp());
    // Found == 0 lets the first candidate in, as FoundTime means nothing until then. Stamps that
    // have no time are passed over.
    if (Candidate && *Candidate >= Time && (Found == 0 || *Candidate < FoundTime)) {
      Found = static_cast<std::int32_t>(Index + 1);
      FoundTime = *Candidate;
    }
  }
  return Found;
}

}  // namespace dates
