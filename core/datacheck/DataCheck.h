// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <utility>
#include <vector>

#include "history/RecordStore.h"
#include "presentation/RecordTexts.h"

namespace datacheck {

// What a finding says is wrong with a record.
enum class TRule : std::uint8_t {
  CannotBeShown,  // the record's texts fail, as they would in the grid and the export
  Time,           // a time stamp that is impossible, out of its place in time, or repeated;
                  // and, as notes only, a gap, a jump back, records that run backwards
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

// What exactly a finding says within its rule, and so what its references hold.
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
  // Time, against the records around the record (see the time rule below); the references are
  // time stamps, each with the number of its record (0 for none).
  // OutOfOrder: a lone record out of its place; Block: one of a block of records shifted by a
  // common offset. Both: Reference and ReferenceAfter are the records just before and just
  // after the record or block. A block at the start of the records checked has no record
  // before: Reference is then the place the records after it give this record (the first of
  // them less a median interval per record between); at the end, ReferenceAfter is that place
  // counted from the record before.
  OutOfOrder,
  Block,
  // SameTime: the record repeats the time stamp of its neighbour, Reference (before or after).
  SameTime,
  // Notes, not bad records (see IsRemovable): TimeJump, the time goes back from Reference, the
  // record before, and the records after go on from there; Gap, Reference is the record before
  // the gap; RunsBackwards, at the first record, Reference the last one the records run back
  // to.
  TimeJump,
  Gap,
  RunsBackwards,
  // Spike: Reference is the smaller of the value's two jumps, as a magnitude.
  Spike,
  // Rain, against the previous record whose rain total is within its range and not found bad:
  // Reference is that record's total.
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
  // What the value was held against: the limit it passed, the previous record's value, a
  // neighbour's time stamp; NaN where there is none. Problem says which.
  double Reference;
  TProblem Problem = TProblem::Unspecified;
  // For time findings: the number of Reference's record, and a second reference after the
  // record with the number of its record; 0 where there is none.
  std::int32_t ReferenceRecord = 0;
  double ReferenceAfter = 0.0;
  std::int32_t ReferenceAfterRecord = 0;
  friend bool operator==(const TFinding&, const TFinding&) = default;
};

// Whether a finding says its record is bad, so that a clean or "Delete records" of its rule
// removes the record: every finding but the notes of the time rule (a gap, a time jump, records
// that run backwards), which no deletion mends.
bool IsRemovable(const TFinding& Finding);

// A lower and an upper limit, both included among the allowed values.
struct TLimitRange {
  double Min;
  double Max;
};

// The stored single at Offset of Record when it is finite and within Range, else none. Tested on
// its bits first: a comparison with a not-a-number would raise the invalid flag. Throws nothing.
std::optional<double> StoredInRange(const history::THistoryRecord& Record, std::size_t Offset,
                                    const TLimitRange& Range);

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
//   more than AheadDays after the check; the others are found as such and passed over. The
//   plausible ones are judged against the records around them, never against the one before
//   alone, so that a bad record leaves the good one after it alone (TTimeOrder; a "step" is
//   the median time from one record to the next, taken two records at a time so that records
//   out of place do not move it):
//   - a time stamp equal to its neighbour's is a repeat: of two, the one farther from its place
//     between the records around the pair (the second unless the first is clearly farther), of
//     more, all but the first;
//   - a lone record outside the times of its two neighbours, which are in order 1.5 to 20 steps
//     apart, is out of order;
//   - a block of records whose time stamps jump away and come back to within two steps of
//     where they were (one jump or several, as two blocks touching) is found record by record,
//     and the records around it are not, when it holds fewer records than the runs before and
//     after it together (the shorter side is the suspect) and it is no pair of clock settings:
//     it is more than a day away, or away for less time than it is away by;
//   - before the first jump back that no block explains, or after the last, the records are a
//     block when they are at most a third of the records and lie wholly on the far side of the
//     record across the jump, or more than a day away;
//   - any other jump back is a time jump (a clock set back), noted at the record after it; a
//     step forward longer than the gap limit between two records not found bad is a gap, noted
//     at the record after it (none across records found out of place); when more than twice as
//     many steps go back as forward, the records run backwards, noted once at the first record,
//     and the order is not judged further.
// - Out of range: every stored field but the time stamp, in field order; a value that is not
//   finite is out of range in every field.
// - Spike: a value and both its neighbours' values in range, the value more than the jump
//   above both or below both.
// - Rain: each rain total in range against a reference, the previous total in range; a total
//   that falls or jumps is bad, and stays out of the reference when the next record's total goes
//   on from the reference (a lone bad total), becoming it otherwise (a new level).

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

// The median of the intervals between the plausible time stamps of records taken in order (each
// against the previous plausible one, the intervals above zero only),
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

// The judgement of the time rule on the order of records (see the time rule above), which
// findings of TRecordChecker take record by record.
class TTimeVerdict {
 public:
  // The judgement of no records: no finding, no gap limit.
  TTimeVerdict() = default;

  // The gap limit in days the records were judged by (GapLimitDays of their median interval).
  double GapLimit() const { return FGapLimit; }

  // The order finding of record Number, whose plausible time stamp is Timestamp, if any; to be
  // asked for records in ascending order, each at most once. Never throws.
  std::optional<TFinding> FindingOf(std::int32_t Number, double Timestamp);

  // A finding of the records First to Last: a block, or a single record.
  struct TEntry {
    std::int32_t First;
    std::int32_t Last;
    TProblem Problem;
    std::int32_t ReferenceRecord;
    double Reference;
    std::int32_t ReferenceAfterRecord;
    double ReferenceAfter;
  };

 private:
  friend class TTimeOrder;
  std::vector<TEntry> FSingles;  // a record each, in record order
  std::vector<TEntry> FBlocks;   // in record order, never overlapping
  std::size_t FNextSingle = 0;
  std::size_t FNextBlock = 0;
  double FGapLimit = std::numeric_limits<double>::infinity();
  double FStep = 0.0;  // the records' step, for the places of records in a block at an end
};

// Takes the time stamps of records handed over in order, a block at a time, and judges their
// order as a whole: a block of phantom dates is known only once the dates come back, however
// many records later. It keeps 8 bytes a record, so it runs in a pass of its own before the
// records are checked (a second read of a file; see MedianPass.h).
class TTimeOrder {
 public:
  TTimeOrder(const TCheckLimits& Limits, double Now);

  // The next records, the first of them numbered FirstNumber, each following one one higher
  // (the records of a date range may leave out numbers between blocks). Throws std::bad_alloc,
  // the records then given in part.
  void Add(std::span<const history::THistoryRecord> Records, std::int32_t FirstNumber);

  // The judgement of the records given, which are then forgotten. Throws std::bad_alloc; the
  // order is then of no further use.
  TTimeVerdict Judge();

 private:
  TCheckLimits FLimits;
  double FLatest;
  TIntervalMedian FIntervals;
  // The time stamps, NaN for one that is not plausible, in chunks of a fixed size: growing
  // never copies them, nor takes more than their 8 bytes.
  std::vector<std::vector<double>> FStamps;
  std::size_t FStampCount = 0;
  // Where the numbers start again: the index of a stamp and its record's number.
  std::vector<std::pair<std::size_t, std::int32_t>> FNumbers;
};

// Checks records handed over in order, a block at a time: FindBadRecords of the whole, for
// sources read a block at a time. The order of the time stamps comes judged beforehand
// (TTimeVerdict, from a TTimeOrder given the same records); besides it, the memory does not
// grow with the records, and the findings are the same whatever the blocks. A record's
// findings are known once its next record is, so each block's last record waits for the next
// block or for Finish. The "cannot be shown" derivations, the ranges and the spikes of a block
// are made on the threads of presentation::MakeBlocksInOrder.
class TRecordChecker {
 public:
  // Findings reach the sink in order, each with its record.
  using TSink = std::function<void(const TFinding&, const history::THistoryRecord&)>;

  // Order is the judgement of the records to be checked. Keeps a reference to Formatter, which
  // must outlive the checker.
  TRecordChecker(const TCheckLimits& Limits, const presentation::TRecordFormatter& Formatter,
                 double Now, TTimeVerdict Order);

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
  // Passes on the findings of one record, whose next record is Next (none at the end): its
  // local ones (Local, in order, the "cannot be shown" one first), merged with those of the
  // rules that depend on the records around it.
  void Emit(const history::THistoryRecord& Record, std::int32_t Number,
            std::span<const TFinding> Local, const history::THistoryRecord* Next,
            const TSink& Sink);
  void EmitHeld(const history::THistoryRecord* Next, const TSink& Sink);

  TCheckLimits FLimits;
  const presentation::TRecordFormatter& FFormatter;
  double FLatest;  // the latest plausible time stamp
  TTimeVerdict FOrder;
  std::optional<history::THistoryRecord> FBefore;  // the record before the held one
  std::optional<history::THistoryRecord> FHeld;    // the last record given
  std::int32_t FHeldNumber = 0;
  std::optional<double> FPreviousRain;  // the rain reference: see the rain rule
};

// A set of rules, indexed by the rule.
using TRuleSet = std::bitset<RuleCount>;

// The rules whose findings a clean removes unless told otherwise: cannot be shown, out of range,
// spike.
TRuleSet DefaultCleanRules();

// The numbers of the records with a removable finding (IsRemovable) of Rules, ascending, each
// once: what TRecordStore::DeleteRecords takes to remove them.
std::vector<std::int32_t> RecordsToRemove(std::span<const TFinding> Findings,
                                          const TRuleSet& Rules);

// How many records each rule removes when the records with removable findings of Rules go: each
// record counts for the first rule of Rules, in rule order, that it has such a finding of. Indexed
// by the rule; 0 for rules outside Rules.
std::array<std::size_t, RuleCount> RemovedByRule(std::span<const TFinding> Findings,
                                                 const TRuleSet& Rules);

// The records handed over in order less those with removable findings of Rules, a block at a
// time: what
// RecordsToRemove and TRecordStore::DeleteRecords leave of the same records, for sources read a
// block at a time. Kept records reach Keep in order, in runs.
class TRecordCleaner {
 public:
  using TKeep = std::function<void(std::span<const history::THistoryRecord>)>;

  // As TRecordChecker; Order matters only when Rules holds the time rule.
  TRecordCleaner(const TCheckLimits& Limits, const presentation::TRecordFormatter& Formatter,
                 double Now, TTimeVerdict Order, const TRuleSet& Rules);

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

// A short text saying what is wrong and what it was held against, in Windows-1252 bytes, its
// dates and times as the record texts show them under Formatter's settings (here the built-in
// ones): "above 60", "below 1", "not finite", "not a date: the time stamp is not a number",
// "before 1/1/90, the earliest date allowed", "after 12/26/26 10:11:05 am, the latest date
// allowed", "1000 days before the records around it (record 4 at 3/1/24 12:15:00 am, record 6
// at 3/1/24 12:25:00 am)", "in a block of 8000 records (1001 to 9000), 3 days after the records
// around it (...)", "same date and time as record 11, before it", "time jump 1 hour back from
// record 9999 at ...; the records after it go on from here", "gap of 3.5 days after record 10
// at ...", "the records run backwards in time, most of them earlier than the one before, down
// to record 1000 at ...", "jump of 12.5 from both neighbours", "falls from 120.3", "rises by
// 150.5 from 20.5", or the error of a value that cannot be made ("Floating point division by
// zero"). Never throws but std::bad_alloc.
std::string FindingText(const TFinding& Finding, const presentation::TRecordFormatter& Formatter);

// The finding's value as the record texts show such a value under Formatter's settings (a time
// stamp as a date and time, a sector as its number, "NAN", "INF" or "-INF" for values that are
// not finite), Windows-1252 bytes: a stored value in its own unit with the digits that tell it
// apart (20.15, not the 20.1 of its record text, so that 100.4 is seen to be above 100), the
// regional decimal separator; a time stamp that cannot be shown as its day count (1E308). Never
// throws but std::bad_alloc.
std::string ValueText(const TFinding& Finding, const presentation::TRecordFormatter& Formatter);

}  // namespace datacheck
