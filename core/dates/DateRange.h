// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/Clock.h"
#include "history/HistoryRecord.h"
#include "history/RecordStore.h"

namespace dates {

// Times are the station clock's milliseconds (calendar::TMilliseconds); a date may name those
// from calendar::EarliestDateTime to calendar::LatestDateTime, 1900 to 9999.

// A date or date-time as a user writes it: "2024-03-01", "2024-03-01T06:00",
// "2024-03-01 06:00:00", with seconds optional and a fraction of them of up to three digits
// ("06:00:00.5").
struct TParsedDate {
  // Its first millisecond, when it parsed.
  std::optional<calendar::TMilliseconds> Time;
  // Only a date: no time of day was written.
  bool DateOnly = false;
  // What is wrong with the text, when it did not parse; a sentence without a full stop.
  std::string Problem;

  // The last millisecond the text names: the end of the day for a date alone, else Time.
  calendar::TMilliseconds LastMillisecond() const {
    return DateOnly ? *Time + calendar::MillisecondsPerDay - 1 : *Time;
  }
};

// Reads Text as a date or date-time in 1900 to 9999. A time zone ("Z", "+01:00") is refused:
// time stamps hold the station's own clock. Throws only std::bad_alloc.
TParsedDate ParseDate(std::string_view Text);

// Time written as ParseDate reads it back: "2024-03-01 06:05:00", with ".250" when it has
// milliseconds; the ISO 8601 date-time with a space for its "T", a year after 9999 without a
// sign. Throws only std::bad_alloc.
std::string DateText(calendar::TMilliseconds Time);

// The times From to To, both included; empty when To is below From.
struct TDateRange {
  calendar::TMilliseconds From = calendar::EarliestDateTime;
  calendar::TMilliseconds To = calendar::LatestDateTime;

  // Whether Timestamp lies in the range; a time stamp that is not finite never does.
  bool Contains(double Timestamp) const noexcept {
    const std::optional<calendar::TMilliseconds> Time = calendar::TimestampTime(Timestamp);
    return Time && *Time >= From && *Time <= To;
  }
};

// Record numbers First to First + Count - 1.
struct TRecordRun {
  std::int32_t First = 1;
  std::int32_t Count = 0;
  friend bool operator==(const TRecordRun&, const TRecordRun&) = default;
};

// The records of Store whose time stamps lie in Range, in file order, as runs of consecutive
// record numbers, each as long as it can be (none when no record lies in the range). A binary
// search when the store is in time order (two probes of log2(RecordCount) records each), a scan
// otherwise; the result is the same.
std::vector<TRecordRun> FindRecordsInRange(const history::TRecordStore& Store,
                                           const TDateRange& Range);

// The number of the earliest record at or after Time, the first in file order of those that
// share its millisecond; 0 when there is none. Binary search or scan, as above.
std::int32_t FirstRecordAtOrAfter(const history::TRecordStore& Store, calendar::TMilliseconds Time);

// The scan for records that come a block at a time: calls Take(First, Count) for each run of
// consecutive records of Records whose time stamps lie in Range, in order, First counting from 0.
template <typename TTake>
void ForEachRunInRange(std::span<const history::THistoryRecord> Records, const TDateRange& Range,
                       TTake&& Take) {
  std::size_t Start = 0;
  while (Start < Records.size()) {
    while (Start < Records.size() && !Range.Contains(Records[Start].Timestamp())) ++Start;
    std::size_t End = Start;
    while (End < Records.size() && Range.Contains(Records[End].Timestamp())) ++End;
    if (End > Start) Take(Start, End - Start);
    Start = End;
  }
}

}  // namespace dates
