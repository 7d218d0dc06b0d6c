#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/RecordStore.h"
#include "presentation/RecordTexts.h"

namespace datacheck {

// What a finding says is wrong with a record.
enum class TRule : std::uint8_t {
  CannotBeShown,  // the record's texts fail, as they would in the grid and the export
  Time,           // a time stamp that is impossible, out of order, repeated, or after a gap
  OutOfRange,     // a value no home station measures
  Spike,          // a value that jumps away from both neighbours and comes back
  Rain,           // a cumulated rain that falls or jumps
};
inline constexpr std::size_t RuleCount = 5;

// The rule's text, as shown and printed: "cannot be shown", "time", "out of range", "spike",
// "rain".
std::string_view RuleName(TRule Rule);
// The rule's name in options: "cannot-be-shown", "time", "out-of-range", "spike", "rain".
std::string_view RuleKey(TRule Rule);

// The field of a finding is the record value it concerns, in the terms of the record texts:
// PresentedDateTime for the time stamp, PresentedDewPoint and PresentedWindChill for the
// derived values, the others for the fields of the same name. Its text, as shown and printed:
// "time stamp", "abs. pressure", "rel. pressure", "outdoor temperature", "outdoor humidity",
// "dew point", "indoor temperature", "indoor humidity", "wind speed", "wind direction",
// "wind chill", "gust", "rain total", "relative rain".
std::string_view FieldName(presentation::TPresentedValue Field);
// The field's name in options: "time-stamp", "abs-pressure", ..., "relative-rain".
std::string_view FieldKey(presentation::TPresentedValue Field);

struct TFinding {
  std::int32_t RecordNumber;  // the record's position in the store, from 1
  TRule Rule;
  presentation::TPresentedValue Field;
  // The field's value as read (a sector as its number, a time stamp as its day count); NaN for
  // a derived value that cannot be made.
  double Value;
  // What the value was held against: the limit it passed, the previous record's value, the
  // gap's length in days; NaN where there is none.
  double Reference;
  friend bool operator==(const TFinding&, const TFinding&) = default;
};

// A lower and an upper limit, both included among the allowed values.
struct TLimitRange {
  double Min;
  double Max;
};

// The rules' limits. The defaults are what a home station can measure and how far its values
// move from one sample to the next.
struct TCheckLimits {
  // Time: a time stamp before this day (1 January 1990) or more than AheadDays after the
  // check runs; a gap longer than GapDays, or than GapFactor times the median interval of the
  // records checked when GapDays is 0.
  double EarliestTimestamp = 32874.0;
  double AheadDays = 1.0;
  double GapFactor = 10.0;
  double GapDays = 0.0;
  // Out of range.
  TLimitRange TempOutdoor{-60.0, 60.0};
  TLimitRange TempIndoor{-20.0, 50.0};
  TLimitRange HumidityOutdoor{1.0, 100.0};
  TLimitRange HumidityIndoor{1.0, 100.0};
  TLimitRange PressureAbs{850.0, 1100.0};
  TLimitRange PressureRel{850.0, 1100.0};
  TLimitRange WindSpeed{0.0, 50.0};
  TLimitRange WindGust{0.0, 50.0};
  TLimitRange WindDirection{0.0, 15.0};
  TLimitRange RainTotal{0.0, std::numeric_limits<double>::infinity()};
  TLimitRange RainRelative{0.0, std::numeric_limits<double>::infinity()};
  // Spike: the jump against both neighbours that makes a value a spike.
  double SpikeTemp = 10.0;
  double SpikePressure = 10.0;
  double SpikeHumidity = 30.0;
  double SpikeGust = 30.0;
  // Rain: the cumulated rain may fall only to at most RainResetBelow mm (a reset), and may rise
  // by at most RainJump mm from one record to the next.
  double RainResetBelow = 1.0;
  double RainJump = 100.0;
};

// The findings of records First to Last of Store (the effective range, as a save takes it), in
// record order and, for one record, in rule order then field order. Now is the time of the
// check as a time stamp (see NowTimestamp). Formatter makes the texts whose failure is a
// "cannot be shown" finding: the first such finding is the record at which a refill or an
// export with the same formatter stops. Never throws for any record content; throws
// std::bad_alloc when the findings do not fit in memory.
std::vector<TFinding> FindBadRecords(const history::TRecordStore& Store, std::int32_t First,
                                     std::int32_t Last, const TCheckLimits& Limits,
                                     const presentation::TRecordFormatter& Formatter, double Now);

// The present time as a time stamp: days since 30 December 1899, local time.
double NowTimestamp();

// The number of findings of each rule, indexed by the rule.
std::array<std::size_t, RuleCount> CountByRule(std::span<const TFinding> Findings);

// A short text saying what is wrong, ASCII: "above 60", "below 1", "not finite",
// "out of order", "same time as the previous record", "gap of 3.5 days", "jump of 12.5 from both
// neighbours", "falls from 120.3", the error of a value that cannot be made
// ("Floating point division by zero"), ...
std::string FindingText(const TFinding& Finding);

// The finding's value as the record texts show such a value under Formatter's settings (a time
// stamp as a date and time, a sector as its number, "NAN", "INF" or "-INF" for values that are
// not finite), Windows-1252 bytes; never throws for any value.
std::string ValueText(const TFinding& Finding, const presentation::TRecordFormatter& Formatter);

}  // namespace datacheck
