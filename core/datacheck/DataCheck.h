#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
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
// The rule whose RuleKey is Key, if any.
std::optional<TRule> RuleOfKey(std::string_view Key);

// The field of a finding is the record value it concerns, in the terms of the record texts:
// PresentedDateTime for the time stamp, PresentedDewPoint and PresentedWindChill for the
// derived values, the others for the fields of the same name. Its text, as shown and printed:
// "time stamp", "abs. pressure", "rel. pressure", "outdoor temperature", "outdoor humidity",
// "dew point", "indoor temperature", "indoor humidity", "wind speed", "wind direction",
// "wind chill", "gust", "rain total", "relative rain".
std::string_view FieldName(presentation::TPresentedValue Field);
// The field's name in options: "time-stamp", "abs-pressure", "rel-pressure", "temp-outdoor",
// "humidity-outdoor", "dew-point", "temp-indoor", "humidity-indoor", "wind-speed",
// "wind-direction", "wind-chill", "gust", "rain-total", "relative-rain".
std::string_view FieldKey(presentation::TPresentedValue Field);

// What exactly a finding says within its rule, and so what its Reference holds.
enum class TProblem : std::uint8_t {
  Unspecified,  // a finding made by hand; the checker always says what it found
  // Cannot be shown: the error that stops the value's text. Reference: NaN.
  InvalidOperation,
  DivisionByZero,
  Overflow,
  // Time and out of range. NotFinite: Reference NaN. Below, Above: Reference is the limit passed
  // (for a time stamp, the earliest allowed, or the check's time plus the days allowed ahead).
  NotFinite,
  Below,
  Above,
  // Time, against the previous record with a plausible time stamp. OutOfOrder and SameTime:
  // Reference is that record's time stamp; Gap: Reference is the gap's length in days.
  OutOfOrder,
  SameTime,
  Gap,
  // Spike: Reference is the smaller of the value's two jumps, as a magnitude.
  Spike,
  // Rain, against the previous record whose rain total is within its range: Reference is that
  // record's total.
  Falls,
  Jumps,
};

struct TFinding {
  std::int32_t RecordNumber;  // the record's position in the store, from 1
  TRule Rule;
  presentation::TPresentedValue Field;
  // The field's value as read (a sector as its number, a time stamp as its day count, a wind
  // speed or gust in m/s, a signalling not-a-number in its quiet form); NaN for a derived value
  // that cannot be made.
  double Value;
  // What the value was held against: the limit it passed, the previous record's value, the
  // gap's length in days; NaN where there is none. Problem says which.
  double Reference;
  TProblem Problem = TProblem::Unspecified;
  friend bool operator==(const TFinding&, const TFinding&) = default;
};

// A lower and an upper limit, both included among the allowed values.
struct TLimitRange {
  double Min;
  double Max;
};

// The rules' limits. The defaults are what a home station can measure and how far its values
// move from one sample to the next. No limit may be NaN; infinities switch a limit off.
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
  // Spike: the jump against both neighbours that makes a value a spike, for both temperatures,
  // both pressures, both humidities and the gust.
  double SpikeTemp = 10.0;
  double SpikePressure = 10.0;
  double SpikeHumidity = 30.0;
  double SpikeGust = 30.0;
  // Rain: the cumulated rain may fall only to at most RainResetBelow mm (a reset), and may rise
  // by at most RainJump mm from one record to the next.
  double RainResetBelow = 1.0;
  double RainJump = 100.0;
};

// How the rules read records, for those that show or document them:
// - Records are looked at within the range checked only: its first record has no previous
//   one, its last no next one.
// - Time: a time stamp is plausible when it is finite and neither before EarliestTimestamp nor
//   more than AheadDays after the check; each plausible one is held against the previous
//   record with a plausible time stamp (an implausible one in between is passed over).
// - Out of range: every stored field but the time stamp, in field order; a value that is not
//   finite is out of range in every field.
// - Spike: a value and both its neighbours' values in range, the value more than the jump
//   above both or below both.
// - Rain: each rain total in range against the previous record's total in range.

// The findings of records First to Last of Store (the effective range, as a save takes it), in
// record order and, for one record, in rule order then field order. Now is the time of the
// check as a time stamp (see NowTimestamp). Formatter makes the texts whose failure is a
// "cannot be shown" finding: the first such finding is the record at which a refill or an
// export with the same formatter stops. The gap limit comes from the records of the range
// (GapLimitDays). Never throws for any record content, and leaves no floating-point flag of a
// fault raised; throws std::bad_alloc when the findings do not fit in memory.
std::vector<TFinding> FindBadRecords(const history::TRecordStore& Store, std::int32_t First,
                                     std::int32_t Last, const TCheckLimits& Limits,
                                     const presentation::TRecordFormatter& Formatter, double Now);

// The present time as a time stamp: days since 30 December 1899, local time, to the second.
double NowTimestamp();

// The median of the intervals between the plausible time stamps of records taken in order (see
// the time rule above: each against the previous plausible one, the intervals above zero only),
// kept as a histogram: exact to the second below 2^17 seconds (about a day and a half), to
// about 0.1 % above, so that any number of records takes a few hundred kilobytes.
class TIntervalMedian {
 public:
  TIntervalMedian(const TCheckLimits& Limits, double Now);

  // The next records, in order.
  void Add(std::span<const history::THistoryRecord> Records);

  // The median interval in days: of 2n or 2n - 1 intervals the n-th shortest, an interval being
  // rounded to the whole second (at least 1); 0 when there is none.
  double Days() const;

 private:
  double FEarliest;
  double FLatest;
  std::optional<double> FPrevious;
  std::uint64_t FCount = 0;
  std::vector<std::uint32_t> FShort;  // counts by whole seconds, grown as needed
  std::map<std::uint64_t, std::uint64_t> FLong;
};

// Whether the gap limit depends on the median interval (GapDays is 0).
bool GapLimitNeedsMedian(const TCheckLimits& Limits);

// The gap limit in days: GapDays when it is not 0, otherwise GapFactor times MedianDays, or
// infinity (no gap is too long) when MedianDays is 0.
double GapLimitDays(const TCheckLimits& Limits, double MedianDays);

// Checks records handed over in order, a block at a time, in memory that does not grow with the
// records: FindBadRecords of the whole, for sources read a block at a time. A record's findings
// are known once its next record is, so each block's last record waits for the next block or for
// Finish. The "cannot be shown" derivations, the ranges and the spikes of a block are made on
// the threads of presentation::MakeBlocksInOrder.
class TRecordChecker {
 public:
  // Findings reach the sink in order, each with its record.
  using TSink = std::function<void(const TFinding&, const history::THistoryRecord&)>;

  // GapLimit in days, as GapLimitDays gives it for the records to be checked. Keeps a reference
  // to Formatter, which must outlive the checker.
  TRecordChecker(const TCheckLimits& Limits, const presentation::TRecordFormatter& Formatter,
                 double Now, double GapLimit);

  // The next records, the first of them numbered FirstNumber (each following one one higher).
  // When it returns, the findings of every record given so far but the last have reached Sink.
  // Whatever Sink throws ends the call; the checker is then of no further use.
  void Add(std::span<const history::THistoryRecord> Records, std::int32_t FirstNumber,
           const TSink& Sink);

  // The findings of the last record given, which has no next one.
  void Finish(const TSink& Sink);

 private:
  struct TContext {
    const history::THistoryRecord* Previous;
    const history::THistoryRecord* Next;
  };
  void LocalFindings(const history::THistoryRecord& Record, std::int32_t Number, TContext Context,
                     std::vector<TFinding>& Out) const;
  // Passes on the findings of one record: its local ones (Local, in order, the "cannot be
  // shown" one first), merged with those of the rules that depend on the records before it.
  void Emit(const history::THistoryRecord& Record, std::int32_t Number,
            std::span<const TFinding> Local, const TSink& Sink);
  void EmitHeld(const history::THistoryRecord* Next, const TSink& Sink);

  TCheckLimits FLimits;
  const presentation::TRecordFormatter& FFormatter;
  double FLatest;                                  // the latest plausible time stamp
  double FGapLimit;                                // days
  std::optional<history::THistoryRecord> FBefore;  // the record before the held one
  std::optional<history::THistoryRecord> FHeld;    // the last record given
  std::int32_t FHeldNumber = 0;
  std::optional<double> FPreviousTime;  // of the previous record with a plausible time stamp
  std::optional<double> FPreviousRain;  // of the previous record with a rain total in range
};

// A set of rules, indexed by the rule.
using TRuleSet = std::bitset<RuleCount>;

// The rules whose findings a clean removes unless told otherwise: cannot be shown, out of range,
// spike.
TRuleSet DefaultCleanRules();

// The numbers of the records with a finding of Rules, ascending, each once: what
// TRecordStore::DeleteRecords takes to remove them.
std::vector<std::int32_t> RecordsToRemove(std::span<const TFinding> Findings,
                                          const TRuleSet& Rules);

// How many records each rule removes when the records with findings of Rules go: each record
// counts for the first rule of Rules, in rule order, that it has a finding of. Indexed by the
// rule; 0 for rules outside Rules.
std::array<std::size_t, RuleCount> RemovedByRule(std::span<const TFinding> Findings,
                                                 const TRuleSet& Rules);

// The records handed over in order less those with findings of Rules, a block at a time: what
// RecordsToRemove and TRecordStore::DeleteRecords leave of the same records, for sources read a
// block at a time. Kept records reach Keep in order, in runs.
class TRecordCleaner {
 public:
  using TKeep = std::function<void(std::span<const history::THistoryRecord>)>;

  // As TRecordChecker; GapLimit matters only when Rules holds the time rule.
  TRecordCleaner(const TCheckLimits& Limits, const presentation::TRecordFormatter& Formatter,
                 double Now, double GapLimit, const TRuleSet& Rules);

  // As TRecordChecker::Add: every record given so far but the last has been kept or removed when
  // it returns. Whatever Keep throws ends the call.
  void Add(std::span<const history::THistoryRecord> Records, std::int32_t FirstNumber,
           const TKeep& Keep);

  // Decides on the last record.
  void Finish(const TKeep& Keep);

  // As RemovedByRule of the records decided so far.
  const std::array<std::size_t, RuleCount>& Removed() const { return FRemoved; }
  std::uint64_t KeptCount() const { return FKept; }

 private:
  // Notes the findings of Rules; the record numbers to remove, not yet decided, in order.
  void Note(const TFinding& Finding);
  bool TakeRemoval(std::int32_t Number);

  TRecordChecker FChecker;
  TRuleSet FRules;
  std::vector<std::pair<std::int32_t, TRule>> FRemovals;  // numbers not yet decided, first rule
  std::size_t FNextRemoval = 0;
  std::optional<history::THistoryRecord> FHeld;
  std::int32_t FHeldNumber = 0;
  std::array<std::size_t, RuleCount> FRemoved{};
  std::uint64_t FKept = 0;
};

// A time stamp as an ASCII date and time that reads the same everywhere, "2024-03-05 10:05:00"
// (the date alone at midnight); one that has no date as "day " and its number ("day 1e+300").
std::string IsoTimestampText(double Timestamp);

// The number of findings of each rule, indexed by the rule.
std::array<std::size_t, RuleCount> CountByRule(std::span<const TFinding> Findings);

// A short text saying what is wrong, ASCII: "above 60", "below 1", "not finite",
// "before 1990-01-01", "after 2026-12-26 10:11:05, ahead of the check",
// "earlier than the previous record, 2024-01-01 10:05:00", "same time as the previous record",
// "gap of 3.5 days", "jump of 12.5 from both neighbours", "falls from 120.3",
// "rises by 150.5 from 20.5", or the error of a value that cannot be made
// ("Floating point division by zero"). Never throws but std::bad_alloc.
std::string FindingText(const TFinding& Finding);

// The finding's value as the record texts show such a value under Formatter's settings (a time
// stamp as a date and time, a sector as its number, "NAN", "INF" or "-INF" for values that are
// not finite), Windows-1252 bytes: a stored value in its own unit with the digits that tell it
// apart (20.15, not the 20.1 of its record text, so that 100.4 is seen to be above 100), the
// regional decimal separator; a time stamp that cannot be shown as its day count (1E308). Never
// throws but std::bad_alloc.
std::string ValueText(const TFinding& Finding, const presentation::TRecordFormatter& Formatter);

}  // namespace datacheck
