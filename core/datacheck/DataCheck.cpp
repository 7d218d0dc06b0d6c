// SPDX-License-Identifier: GPL-3.0-or-later
#include "datacheck/DataCheck.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <type_traits>
#include <utility>

#include "calendar/Calendar.h"
#include "calendar/Clock.h"
#include "calendar/IsoText.h"
#include "datacheck/TimeBounds.h"
#include "presentation/DateTimeText.h"
#include "presentation/ParallelRecords.h"
#include "weather/FloatBits.h"
#include "weather/MathErrors.h"

namespace datacheck {

namespace {

using history::THistoryRecord;
using presentation::TPresentedValue;

// Stands in a finding for a number that does not exist: the reference of a value that is not
// finite, or the stored value of a derived field.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// Indexed by the numeric value of TRule, as are RuleKeys and the count arrays, so the order here
// has to follow the enumeration.
constexpr std::string_view RuleNames[RuleCount] = {"cannot be shown", "time", "out of range",
                                                   "spike", "rain"};
// RuleOfKey turns a position in this table straight back into a TRule, so an entry out of order
// would make a key select another rule.
constexpr std::string_view RuleKeys[RuleCount] = {"cannot-be-shown", "time", "out-of-range",
                                                  "spike", "rain"};

// Indexed by TPresentedValue without a bounds check; a new presented value needs its entry at the
// same position here and in FieldKeys.
constexpr std::string_view FieldNames[presentation::PresentedValueCount] = {"",
                                                                            "time stamp",
                                                                            "abs. pressure",
                                                                            "rel. pressure",
                                                                            "outdoor temperature",
                                                                            "outdoor humidity",
                                                                            "dew point",
                                                                            "indoor temperature",
                                                                            "indoor humidity",
                                                                            "wind speed",
                                                                            "wind direction",
                                                                            "wind chill",
                                                                            "gust",
                                                                            "rain total",
                                                                            "relative rain"};
constexpr std::string_view FieldKeys[presentation::PresentedValueCount] = {"",
                                                                           "time-stamp",
                                                                           "abs-pressure",
                                                                           "rel-pressure",
                                                                           "temp-outdoor",
                                                                           "humidity-outdoor",
                                                                           "dew-point",
                                                                           "temp-indoor",
                                                                           "humidity-indoor",
                                                                           "wind-speed",
                                                                           "wind-direction",
                                                                           "wind-chill",
                                                                           "gust",
                                                                           "rain-total",
                                                                           "relative-rain"};

// The stored fields the range and spike rules look at, in field order: where each lies, its
// range, and the jump that makes it a spike (none for the wind speed, the direction and the
// rain).
struct TStoredField {
  // LocalFindings walks the table from top to bottom, so the order of the rows is also the order
  // of a record's out-of-range and spike findings.
  TPresentedValue Field;
  std::size_t Offset;
  bool Sector;  // an unsigned number, not a single
  // Pointers to members rather than values, so that one constant table serves whichever
  // TCheckLimits is passed in.
  TLimitRange TCheckLimits::*Range;
  // Null leaves the field out of the spike rule; LocalFindings tests for that before it
  // dereferences the pointer.
  double TCheckLimits::*Spike;
};
// clang-format off
constexpr TStoredField StoredFields[] = {
    {presentation::PresentedPressureAbs,     THistoryRecord::OffsetPressureAbs,     false, &TCheckLimits::PressureAbs,     &TCheckLimits::SpikePressure},
    {presentation::PresentedPressureRel,     THistoryRecord::OffsetPressureRel,     false, &TCheckLimits::PressureRel,     &TCheckLimits::SpikePressure},
    {presentation::PresentedTempOutdoor,     THistoryRecord::OffsetTempOutdoor,     false, &TCheckLimits::TempOutdoor,     &TCheckLimits::SpikeTemp},
    {presentation::PresentedHumidityOutdoor, THistoryRecord::OffsetHumidityOutdoor, false, &TCheckLimits::HumidityOutdoor, &TCheckLimits::SpikeHumidity},
    {presentation::PresentedTempIndoor,      THistoryRecord::OffsetTempIndoor,      false, &TCheckLimits::TempIndoor,      &TCheckLimits::SpikeTemp},
    {presentation::PresentedHumidityIndoor,  THistoryRecord::OffsetHumidityIndoor,  false, &TCheckLimits::HumidityIndoor,  &TCheckLimits::SpikeHumidity},
    {presentation::PresentedWindSpeed,       THistoryRecord::OffsetWindSpeed,       false, &TCheckLimits::WindSpeed,       nullptr},
    {presentation::PresentedWindDirection,   THistoryRecord::OffsetWindDirection,   true,  &TCheckLimits::WindDirection,   nullptr},
    {presentation::PresentedGust,            THistoryRecord::OffsetWindGust,        false, &TCheckLimits::WindGust,        &TCheckLimits::SpikeGust},
    {presentation::PresentedRainTotal,       THistoryRecord::OffsetRainTotal,       false, &TCheckLimits::RainTotal,       nullptr},
    {presentation::PresentedRainRelative,    THistoryRecord::OffsetRainRelative,    false, &TCheckLimits::RainRelative,    nullptr},
};
// clang-format on
constexpr const TStoredField& RainTotalField = StoredFields[9];
// The row is picked by its position, so a row inserted or moved above it would silently put the
// rain rule on another field; this stops the build instead.
static_assert(RainTotalField.Field == presentation::PresentedRainTotal);

// Everything below works on the bits first: an ordered comparison with a not-a-number, and the
// widening of a signalling one, would raise the invalid flag that the derivations read as their
// own fault.

// A signalling not-a-number made quiet, with its sign and payload; any other value unchanged.
double Quiet(double Value) {
  // The bit is set on the integer image, so no floating-point operation touches a signalling
  // value. A value that is already quiet keeps its bits.
  auto Bits = std::bit_cast<std::uint64_t>(Value);
  if (weather::IsNan(Value)) Bits |= weather::DoubleQuietBit;
  return std::bit_cast<double>(Bits);
}

// A single widened to double; a not-a-number widened on its bits, in its quiet form.
double Widened(std::uint32_t Bits) {
  if (weather::IsNanSingle(Bits)) {
    // The sign moves from bit 31 to bit 63. The payload moves up 29 places, the difference between
    // the 52 fraction bits of a double and the 23 of a single, so the bits 0x7F800001 become
    // 0x7FF8000020000000.
    const std::uint64_t Sign = std::uint64_t{Bits & weather::SingleSignBit} << 32;
    const std::uint64_t Payload = std::uint64_t{Bits & weather::SinglePayloadMask} << 29;
    return std::bit_cast<double>(Sign | weather::DoubleExponentMask | weather::DoubleQuietBit |
                                 Payload);
  }
  // Only numbers and infinities get here, and every single has an exact double, so this conversion
  // neither rounds nor raises a flag.
  return static_cast<double>(std::bit_cast<float>(Bits));
}

// A sector is a plain unsigned number and has no bit pattern for infinity or not-a-number, so it
// counts as finite whatever its bits are.
bool IsFiniteValue(const THistoryRecord& Record, const TStoredField& Field) {
  return Field.Sector || weather::IsFiniteSingle(Record.SingleBitsAt(Field.Offset));
}

// Both kinds of field are read as the same 32 bits and differ only in how these are interpreted.
// The result is exact either way, and a not-a-number comes back quiet.
double FieldValue(const THistoryRecord& Record, const TStoredField& Field) {
  const std::uint32_t Bits = Record.SingleBitsAt(Field.Offset);
  return Field.Sector ? static_cast<double>(Bits) : Widened(Bits);
}

bool InRange(const THistoryRecord& Record, const TStoredField& Field, const TCheckLimits& Limits) {
  // Has to come before the comparisons below, which would raise the invalid flag on a
  // not-a-number. Both limits belong to the range.
  if (!IsFiniteValue(Record, Field)) return false;
  const double Value = FieldValue(Record, Field);
  const TLimitRange& Range = Limits.*Field.Range;
  return Value >= Range.Min && Value <= Range.Max;
}

TProblem ProblemOf(const weather::EMathError& Error) {
  // The two specific errors are looked for by their dynamic type; every other math error is
  // reported as an invalid operation.
  if (dynamic_cast<const weather::EZeroDivide*>(&Error) != nullptr) return TProblem::DivisionByZero;
  if (dynamic_cast<const weather::EOverflow*>(&Error) != nullptr) return TProblem::Overflow;
  return TProblem::InvalidOperation;
}

// The value a "cannot be shown" finding names: the stored one of a stored field, NaN for a
// derived one.
double PresentedRawValue(const THistoryRecord& Record, int Value) {
  // The time stamp is not in StoredFields, so it is handled before the search. A value found in
  // neither place is a derived one.
  if (Value == presentation::PresentedDateTime) return Quiet(Record.Timestamp());
  for (const TStoredField& Field : StoredFields) {
    if (Field.Field == Value) return FieldValue(Record, Field);
  }
  return NaN;
}

// Findings travel between the threads of MakeBlocksInOrder as the bytes of their array.
static_assert(std::is_trivially_copyable_v<TFinding>);

// Adds the raw memory of the findings to Out, which ReadFindings turns back into a vector. The
// bytes depend on the layout of TFinding, so they are good only within the running program.
void AppendFindings(std::string& Out, const std::vector<TFinding>& Findings) {
  Out.append(reinterpret_cast<const char*>(Findings.data()), Findings.size() * sizeof(TFinding));
}

void ReadFindings(const std::string& In, std::vector<TFinding>& Findings) {
  Findings.resize(In.size() / sizeof(TFinding));
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!Findings.empty()) std::memcpy(Findings.data(), In.data(), In.size());
}

// Records checked by one thread at a time: enough to outweigh handing a block over, few enough
// to share a block of the command-line tool among all processors.
constexpr std::size_t CheckBlockSize = 4096;

}  // namespace

// The enumeration value is the index and is not checked, so Rule has to be one of the RuleCount
// rules.
std::string_view RuleName(TRule Rule) { return RuleNames[static_cast<std::size_t>(Rule)]; }
std::string_view RuleKey(TRule Rule) { return RuleKeys[static_cast<std::size_t>(Rule)]; }

// Compares the whole key, case included, and returns nothing for an unknown one. RuleKey is its
// inverse.
std::optional<TRule> RuleOfKey(std::string_view Key) {
  for (std::size_t Index = 0; Index < RuleCount; ++Index) {
    if (RuleKeys[Index] == Key) return static_cast<TRule>(Index);
  }
  return std::nullopt;
}

std::string_view FieldName(TPresentedValue Field) { return FieldNames[Field]; }
std::string_view FieldKey(TPresentedValue Field) { return FieldKeys[Field]; }

// The interval median.

TIntervalMedian::TIntervalMedian(const TCheckLimits& Limits, double Now)
    : FEarliest(Limits.EarliestTimestamp), FLatest(LatestTime(Limits, Now)) {}

// May be called block after block: FPrevious outlives the call, so the interval across a block
// border counts too. A record with an implausible time is passed over without touching FPrevious,
// so the next interval runs from the last plausible record. Equal or falling times add no
// interval.
void TIntervalMedian::Add(std::span<const THistoryRecord> Records) {
  constexpr std::uint64_t ShortLimit = std::uint64_t{1} << 17;
  constexpr long double LongestSeconds = 0x1p62L;
  for (const THistoryRecord& Record : Records) {
    const double Timestamp = Record.Timestamp();
    if (!IsPlausibleTime(Timestamp, FEarliest, FLatest)) continue;
    if (FPrevious && Timestamp > *FPrevious) {
      // Rounding to whole seconds removes the noise of time stamps stored as fractions of a day,
      // so that equal intervals share a bucket. The cap of 2^62 keeps the conversion to a 64-bit
      // integer defined for enormous differences.
      const long double Seconds =
          std::min(std::rint((static_cast<long double>(Timestamp) - *FPrevious) *
                             static_cast<long double>(calendar::SecondsPerDay)),
                   LongestSeconds);
      // An interval under half a second rounds to 0 and is counted as 1, since Days starts its
      // walk at index 1.
      const std::uint64_t Whole = std::max<std::uint64_t>(static_cast<std::uint64_t>(Seconds), 1);
      if (Whole < ShortLimit) {
        // The table grows to a power of two so that rising intervals do not resize it each time:
        // 300 seconds gives bit_ceil(301) = 512 entries. It never exceeds ShortLimit, 131072
        // entries or about 36 hours.
        if (Whole >= FShort.size()) FShort.resize(std::min(std::bit_ceil(Whole + 1), ShortLimit));
        ++FShort[Whole];
      } else {
        // Eleven significant bits: a bucket is at most 1/1024 of its interval wide.
        const int Dropped = std::bit_width(Whole) - 11;
        // Clearing the low bits gives the lower end of the bucket as its key. For 200000 seconds,
        // 18 bits wide, Dropped is 7 and the key is 199936. Whole is at least 2^17 here, so the
        // shift is never negative.
        ++FLong[(Whole >> Dropped) << Dropped];
      }
      ++FCount;
    }
    // Also taken after a step back in time, so the following intervals are measured from the new,
    // earlier place.
    FPrevious = Timestamp;
  }
}

double TIntervalMedian::Days() const {
  if (FCount == 0) return 0.0;
  // With 5 intervals this is the third; with 4 it is the second, so an even count gives the lower
  // of the two middle ones instead of their mean.
  const std::uint64_t Rank = (FCount + 1) / 2;  // the n-th of 2n - 1 or 2n
  std::uint64_t Seen = 0;
  // Adds up the counts from the shortest interval until the rank is reached. Every key of FLong is
  // longer than any index of FShort, so the second loop simply goes on; it needs FLong to be in
  // ascending order of its keys.
  for (std::size_t Seconds = 1; Seconds < FShort.size(); ++Seconds) {
    Seen += FShort[Seconds];
    if (Seen >= Rank) return static_cast<double>(Seconds) / calendar::SecondsPerDay;
  }
  for (const auto& [Seconds, Count] : FLong) {
    Seen += Count;
    if (Seen >= Rank) return static_cast<double>(Seconds) / calendar::SecondsPerDay;
  }
  return 0.0;  // not reached: the counts add up to FCount
}

// A gap limit of exactly 0 days means that the limit is to be derived from the interval median;
// any other value is used as it stands.
bool GapLimitNeedsMedian(const TCheckLimits& Limits) { return Limits.GapDays == 0.0; }

double GapLimitDays(const TCheckLimits& Limits, double MedianDays) {
  if (!GapLimitNeedsMedian(Limits)) return Limits.GapDays;
  // No interval was measured, so there is nothing to derive a limit from, and no gap can exceed
  // infinity.
  if (MedianDays == 0.0) return Infinity;
  // The limit is a multiple of the usual interval: a factor of 3 and a median of 300 seconds give
  // 900 seconds, expressed in days.
  return Bounded(static_cast<long double>(Limits.GapFactor) * MedianDays);
}

// The checker.

TRecordChecker::TRecordChecker(const TCheckLimits& Limits,
                               const presentation::TRecordFormatter& Formatter, double Now,
                               TTimeVerdict Order)
    : FLimits(Limits),
      FFormatter(Formatter),
      FLatest(LatestTime(Limits, Now)),
      FOrder(std::move(Order)) {}

// Makes the findings that need only the record and its two neighbours. It changes no member, which
// lets Add run it for several blocks at once. Out receives at most one finding that the record
// cannot be shown, then the out-of-range ones, then the spikes; Emit depends on the first kind
// leading.
void TRecordChecker::LocalFindings(const THistoryRecord& Record, std::int32_t Number,
                                   TContext Context, std::vector<TFinding>& Out) const {
  try {
    FFormatter.CheckRecord(Record);
  } catch (const weather::EMathError& Error) {
    // The first value, in text order, whose text fails: the time stamp, or the first text that
    // the texts for showing leave empty (every other text has at least two characters).
    TFinding Finding{
        Number, TRule::CannotBeShown, presentation::PresentedDateTime, Quiet(Record.Timestamp()),
        NaN,    ProblemOf(Error)};
    // Finding already names the time stamp. If the conversion of the stamp or the making of the
    // texts throws, or if no text is empty, it stays that way.
    try {
      (void)calendar::TimestampToMilliseconds(Record.Timestamp());
      const presentation::TRecordTexts Texts = FFormatter.DisplayTexts(Record, Number);
      for (int Value = presentation::PresentedPressureAbs;
           Value < presentation::PresentedValueCount; ++Value) {
        if (Texts[static_cast<std::size_t>(Value)].empty()) {
          Finding.Field = static_cast<TPresentedValue>(Value);
          Finding.Value = PresentedRawValue(Record, Value);
          // Only the first failing value is named, however many texts of the record fail.
          break;
        }
      }
    } catch (const weather::EMathError&) {
      // The time stamp it is.
    }
    // Outside the inner try, so that a record that cannot be shown gets exactly one such finding
    // whichever way the search ended.
    Out.push_back(Finding);
  }

  for (const TStoredField& Field : StoredFields) {
    const double Value = FieldValue(Record, Field);
    const TLimitRange& Range = FLimits.*Field.Range;
    // Tested before the two comparisons, which must not see a not-a-number. Each field gets at
    // most one finding here, with the limit it breaks as the reference.
    if (!IsFiniteValue(Record, Field)) {
      Out.push_back({Number, TRule::OutOfRange, Field.Field, Value, NaN, TProblem::NotFinite});
    } else if (Value < Range.Min) {
      Out.push_back({Number, TRule::OutOfRange, Field.Field, Value, Range.Min, TProblem::Below});
    } else if (Value > Range.Max) {
      Out.push_back({Number, TRule::OutOfRange, Field.Field, Value, Range.Max, TProblem::Above});
    }
  }

  // A spike is judged against both sides, so a record with no neighbour on one side, such as the
  // very first or last, cannot have one.
  if (Context.Previous == nullptr || Context.Next == nullptr) return;
  for (const TStoredField& Field : StoredFields) {
    // All three values have to be in range. Otherwise a broken neighbour would make a good value
    // look like a spike, and a broken value would be reported under two rules.
    if (Field.Spike == nullptr || !InRange(Record, Field, FLimits) ||
        !InRange(*Context.Previous, Field, FLimits) || !InRange(*Context.Next, Field, FLimits)) {
      continue;
    }
    const double Value = FieldValue(Record, Field);
    const double Jump = FLimits.*Field.Spike;
    // The difference of two singles never overflows a double.
    const double FromPrevious = Value - FieldValue(*Context.Previous, Field);
    const double FromNext = Value - FieldValue(*Context.Next, Field);
    // Both differences must exceed the jump in the same direction. With a jump of 10, the values
    // 20, 35, 21 give 15 and 14, a spike with the reference 14, while 20, 35, 35 give 15 and 0, a
    // lasting step and no spike. The next branch does the same for a dip.
    if (FromPrevious > Jump && FromNext > Jump) {
      Out.push_back({Number, TRule::Spike, Field.Field, Value, std::min(FromPrevious, FromNext),
                     TProblem::Spike});
    } else if (-FromPrevious > Jump && -FromNext > Jump) {
      Out.push_back({Number, TRule::Spike, Field.Field, Value, std::min(-FromPrevious, -FromNext),
                     TProblem::Spike});
    }
  }
}

// Sends the findings of one record in the order of the rules: cannot be shown, time, out of range,
// spike, rain. The rain rule carries FPreviousRain from record to record, so this has to be called
// once for each record, in record order and never in parallel.
void TRecordChecker::Emit(const THistoryRecord& Record, std::int32_t Number,
                          std::span<const TFinding> Local, const THistoryRecord* Next,
                          const TSink& Sink) {
  std::size_t NextLocal = 0;
  for (; NextLocal < Local.size() && Local[NextLocal].Rule == TRule::CannotBeShown; ++NextLocal) {
    Sink(Local[NextLocal], Record);
  }

  const double Timestamp = Record.Timestamp();
  const auto TimeFinding = [&](double Reference, TProblem Problem) {
    Sink(TFinding{Number, TRule::Time, presentation::PresentedDateTime, Quiet(Timestamp), Reference,
                  Problem},
         Record);
  };
  // At most one time finding is sent. The order matters: the comparisons need a finite stamp, and
  // FOrder is asked only about stamps that lie within the earliest and latest time.
  if (!weather::IsFinite(Timestamp)) {
    TimeFinding(NaN, TProblem::NotFinite);
  } else if (Timestamp < FLimits.EarliestTimestamp) {
    TimeFinding(FLimits.EarliestTimestamp, TProblem::Below);
  } else if (Timestamp > FLatest) {
    TimeFinding(FLatest, TProblem::Above);
  } else if (const std::optional<TFinding> Order = FOrder.FindingOf(Number, Timestamp)) {
    Sink(*Order, Record);
  }

  // What is left of Local are the out-of-range and spike findings, already in their order.
  for (; NextLocal < Local.size(); ++NextLocal) Sink(Local[NextLocal], Record);

  // A total that is out of range was reported above; it is neither held against the reference nor
  // allowed to become one.
  if (InRange(Record, RainTotalField, FLimits)) {
    const double Rain = FieldValue(Record, RainTotalField);
    // Whether Total goes on from Reference as a rain total may.
    const auto GoesOn = [&](double Total, double Reference) {
      // A fall is accepted if it ends at or below RainResetBelow, as after a reset of the counter,
      // and a rise if it is no larger than RainJump. With limits of 5 and 100, going from 300 to 2
      // or to 400 is fine, while going to 250 or 450 is not.
      return !(Total < Reference && Total > FLimits.RainResetBelow) &&
             !(Total - Reference > FLimits.RainJump);
    };
    // The first total in range has nothing to be compared with and becomes the reference without a
    // finding.
    if (!FPreviousRain || GoesOn(Rain, *FPreviousRain)) {
      FPreviousRain = Rain;
    } else {
      const double Previous = *FPreviousRain;
      Sink(TFinding{Number, TRule::Rain, presentation::PresentedRainTotal, Rain, Previous,
                    Rain < Previous ? TProblem::Falls : TProblem::Jumps},
           Record);
      // A lone bad total leaves the reference as it was, so that the good record after it is
      // held against a good one; one the next total goes on from is a new level.
      const bool NextGoesOnFromReference = Next != nullptr &&
                                           InRange(*Next, RainTotalField, FLimits) &&
                                           GoesOn(FieldValue(*Next, RainTotalField), Previous);
      // With a RainJump of 100, the totals 300, 900, 301 report 900 and keep 300 as the reference,
      // so 301 passes. The totals 300, 900, 901 report 900 and make it the reference, so 901
      // passes. With no next record, or one out of range, the new level is taken.
      if (!NextGoesOnFromReference) FPreviousRain = Rain;
    }
  }
}

void TRecordChecker::EmitHeld(const THistoryRecord* Next, const TSink& Sink) {
  // Nothing is held before the first record arrives, nor after Finish.
  if (!FHeld) return;
  std::vector<TFinding> Local;
  LocalFindings(*FHeld, FHeldNumber, {FBefore ? &*FBefore : nullptr, Next}, Local);
  Emit(*FHeld, FHeldNumber, Local, Next, Sink);
}

// Checks a block of consecutive records, the first numbered FirstNumber, and sends their findings
// in record order. The last record is held back as a copy until its next neighbour is known, so
// its findings come with the next call or with Finish, and calls must follow one another without a
// break in the records.
void TRecordChecker::Add(std::span<const THistoryRecord> Records, std::int32_t FirstNumber,
                         const TSink& Sink) {
  if (Records.empty()) return;
  // The held record precedes this block and its missing neighbour has just arrived. It has to go
  // first, because the rain reference it leaves is needed for Records[0].
  EmitHeld(&Records[0], Sink);
  // Every record but the last has both its neighbours now.
  const std::size_t Decided = Records.size() - 1;
  // Points into FHeld, which the block function reads as the neighbour before Records[0], so FHeld
  // must stay unchanged until all blocks are done.
  const THistoryRecord* Before = FHeld ? &*FHeld : nullptr;
  std::size_t Taken = 0;
  std::vector<TFinding> Local;
  presentation::MakeBlocksInOrder(
      Decided, CheckBlockSize,
      [&](std::size_t Begin, std::size_t End, std::string& Result) {
        // The block function does only the work that is independent of other blocks; whatever
        // depends on earlier records waits for Emit in the function below.
        std::vector<TFinding> Made;
        for (std::size_t Index = Begin; Index < End; ++Index) {
          // Index stays below Decided, so Index + 1 is always a record of this block. Only index 0
          // has to look back to the held record.
          LocalFindings(Records[Index], FirstNumber + static_cast<std::int32_t>(Index),
                        {Index == 0 ? Before : &Records[Index - 1], &Records[Index + 1]}, Made);
        }
        AppendFindings(Result, Made);
      },
      [&](std::string& Result) {
        ReadFindings(Result, Local);
        // The result carries no bounds, so they are worked out again from Taken. This relies on
        // results arriving in order and on blocks of exactly CheckBlockSize: 10000 records are
        // taken as 0 to 4096, 4096 to 8192 and 8192 to 10000.
        const std::size_t End = std::min(Taken + CheckBlockSize, Decided);
        std::size_t First = 0;
        for (std::size_t Index = Taken; Index < End; ++Index) {
          const std::int32_t Number = FirstNumber + static_cast<std::int32_t>(Index);
          // The findings lie in record order, so those of one record form a run from First to
          // Last. A record without any gets an empty run but still goes to Emit, since the time
          // and rain rules have to see it.
          std::size_t Last = First;
          while (Last < Local.size() && Local[Last].RecordNumber == Number) ++Last;
          Emit(Records[Index], Number, std::span(Local).subspan(First, Last - First),
               &Records[Index + 1], Sink);
          First = Last;
        }
        Taken = End;
      });
  if (Decided > 0) {
    // The record before the one about to be held. With a single new record that is the old held
    // one, so this has to be done before FHeld is overwritten.
    FBefore = Records[Decided - 1];
  } else {
    FBefore = FHeld;
  }
  FHeld = Records[Decided];
  FHeldNumber = FirstNumber + static_cast<std::int32_t>(Decided);
}

// Judges the last record, which has no next neighbour and so no spike. Without this call its
// findings would be missing.
void TRecordChecker::Finish(const TSink& Sink) {
  EmitHeld(nullptr, Sink);
  FHeld.reset();
  FBefore.reset();
}

std::vector<TFinding> FindBadRecords(const history::TRecordStore& Store, std::int32_t First,
                                     std::int32_t Last, const TCheckLimits& Limits,
                                     const presentation::TRecordFormatter& Formatter, double Now) {
  const history::TEffectiveRange Range = history::EffectiveRange(First, Last, Store.RecordCount());
  // Record numbers start at 1 and the array at 0, hence the subtraction.
  const std::span<const THistoryRecord> Records(Store.Records().data() + (Range.First - 1),
                                                static_cast<std::size_t>(Range.Count));
  // Two passes over the same records: the verdict on the order of the times is formed from the
  // whole range first, and only then can the checker ask it about single records.
  TTimeOrder Order(Limits, Now);
  Order.Add(Records, Range.First);
  TRecordChecker Checker(Limits, Formatter, Now, Order.Judge());
  std::vector<TFinding> Findings;
  const auto Sink = [&](const TFinding& Finding, const THistoryRecord&) {
    Findings.push_back(Finding);
  };
  Checker.Add(Records, Range.First, Sink);
  Checker.Finish(Sink);
  return Findings;
}

double NowTimestamp() {
  const std::time_t Seconds = std::time(nullptr);
  std::tm Local{};
#ifdef _WIN32
  ::localtime_s(&Local, &Seconds);
#else
  ::localtime_r(&Seconds, &Local);
#endif
  // The broken-down time counts years from 1900 and months from 0. The result is local time as a
  // day number plus a fraction of the day: 18:00:00 adds 64800 / 86400 = 0.75.
  const std::int64_t Day =
      calendar::DayNumberOfDate(Local.tm_year + 1900, static_cast<unsigned>(Local.tm_mon + 1),
                                static_cast<unsigned>(Local.tm_mday));
  // A leap second may be given as 60; taken as 59, it cannot carry the time of day over into the
  // next day.
  const int Second = Local.tm_hour * 3600 + Local.tm_min * 60 + std::min(Local.tm_sec, 59);
  return static_cast<double>(Day) + Second / static_cast<double>(calendar::SecondsPerDay);
}

// Cleaning.

bool IsRemovable(const TFinding& Finding) {
  // These three describe a step or a direction in the sequence of records. The record they are
  // attached to is not itself the bad one, so removing it would not help.
  return Finding.Problem != TProblem::Gap && Finding.Problem != TProblem::TimeJump &&
         Finding.Problem != TProblem::RunsBackwards;
}

// The time and rain rules are left out and have to be chosen explicitly.
TRuleSet DefaultCleanRules() {
  TRuleSet Rules;
  Rules.set(static_cast<std::size_t>(TRule::CannotBeShown));
  Rules.set(static_cast<std::size_t>(TRule::OutOfRange));
  Rules.set(static_cast<std::size_t>(TRule::Spike));
  return Rules;
}

std::vector<std::int32_t> RecordsToRemove(std::span<const TFinding> Findings,
                                          const TRuleSet& Rules) {
  std::vector<std::int32_t> Numbers;
  for (const TFinding& Finding : Findings) {
    if (!Rules[static_cast<std::size_t>(Finding.Rule)] || !IsRemovable(Finding)) continue;
    // Compares with the last number only, which is enough because findings come in record order. A
    // record with several findings is listed once, and the result is ascending.
    if (Numbers.empty() || Numbers.back() != Finding.RecordNumber) {
      Numbers.push_back(Finding.RecordNumber);
    }
  }
  return Numbers;
}

std::array<std::size_t, RuleCount> RemovedByRule(std::span<const TFinding> Findings,
                                                 const TRuleSet& Rules) {
  std::array<std::size_t, RuleCount> Removed{};
  // Empty at first, so that no record number can be mistaken for one already counted.
  std::optional<std::int32_t> Counted;
  for (const TFinding& Finding : Findings) {
    if (!Rules[static_cast<std::size_t>(Finding.Rule)] || !IsRemovable(Finding) ||
        Counted == Finding.RecordNumber) {
      continue;
    }
    // A record counts under the first chosen rule that removes it and under no other, so the
    // counts add up to the number of removed records. One that is out of range and also a spike,
    // with both rules chosen, adds 1 to out of range and 0 to spike.
    ++Removed[static_cast<std::size_t>(Finding.Rule)];
    Counted = Finding.RecordNumber;
  }
  return Removed;
}

TRecordCleaner::TRecordCleaner(const TCheckLimits& Limits,
                               const presentation::TRecordFormatter& Formatter, double Now,
                               TTimeVerdict Order, const TRuleSet& Rules)
    : FChecker(Limits, Formatter, Now, std::move(Order)), FRules(Rules) {}

void TRecordCleaner::Note(const TFinding& Finding) {
  if (!FRules[static_cast<std::size_t>(Finding.Rule)] || !IsRemovable(Finding)) return;
  // The first removing finding decides the rule, as in RemovedByRule, and FRemovals holds each
  // record once in ascending order.
  if (!FRemovals.empty() && FRemovals.back().first == Finding.RecordNumber) return;
  FRemovals.emplace_back(Finding.RecordNumber, Finding.Rule);
}

bool TRecordCleaner::TakeRemoval(std::int32_t Number) {
  // FRemovals is read as a queue with FNextRemoval as its front. Callers have to ask for each
  // record once and in ascending order; a skipped number that is due for removal would stay at the
  // front and block all later ones.
  if (FNextRemoval >= FRemovals.size() || FRemovals[FNextRemoval].first != Number) return false;
  ++FRemoved[static_cast<std::size_t>(FRemovals[FNextRemoval].second)];
  ++FNextRemoval;
  return true;
}

void TRecordCleaner::Add(std::span<const THistoryRecord> Records, std::int32_t FirstNumber,
                         const TKeep& Keep) {
  if (Records.empty()) return;
  // The checker holds back the last record just as this class does. After this call the findings
  // of the held record and of all records but the last of this block have been noted, so these can
  // be decided.
  FChecker.Add(Records, FirstNumber,
               [this](const TFinding& Finding, const THistoryRecord&) { Note(Finding); });
  // The held record comes before the block, so it is passed on first to keep the records in order.
  if (FHeld && !TakeRemoval(FHeldNumber)) {
    Keep(std::span(&*FHeld, 1));
    ++FKept;
  }
  const std::size_t Decided = Records.size() - 1;
  std::size_t RunStart = 0;
  const auto KeepRun = [&](std::size_t End) {
    // Neighbouring kept records are passed on together as a view of Records, without copying. An
    // empty run is skipped, as between two removed neighbours: with 6 decided records and indices
    // 2 and 3 removed, Keep gets 0 to 1 and then 4 to 5.
    if (End > RunStart) {
      Keep(Records.subspan(RunStart, End - RunStart));
      FKept += End - RunStart;
    }
  };
  for (std::size_t Index = 0; Index < Decided; ++Index) {
    if (TakeRemoval(FirstNumber + static_cast<std::int32_t>(Index))) {
      KeepRun(Index);
      RunStart = Index + 1;
    }
  }
  KeepRun(Decided);
  FHeld = Records[Decided];
  FHeldNumber = FirstNumber + static_cast<std::int32_t>(Decided);
  // Drops the removals already taken, so the list does not grow with the length of the history.
  FRemovals.erase(FRemovals.begin(), FRemovals.begin() + static_cast<std::ptrdiff_t>(FNextRemoval));
  FNextRemoval = 0;
}

void TRecordCleaner::Finish(const TKeep& Keep) {
  // Has to run before the held record is decided, because only now does the checker report the
  // findings of the last record.
  FChecker.Finish([this](const TFinding& Finding, const THistoryRecord&) { Note(Finding); });
  if (FHeld && !TakeRemoval(FHeldNumber)) {
    Keep(std::span(&*FHeld, 1));
    ++FKept;
  }
  FHeld.reset();
  FRemovals.clear();
  FNextRemoval = 0;
}

// Texts.

std::array<std::size_t, RuleCount> CountByRule(std::span<const TFinding> Findings) {
  std::array<std::size_t, RuleCount> Counts{};
  // Counts findings, not records: a record with two out-of-range fields adds 2.
  for (const TFinding& Finding : Findings) ++Counts[static_cast<std::size_t>(Finding.Rule)];
  return Counts;
}

namespace {

// A number as to_chars writes it; Precision 0 for the shortest text that reads back the same.
std::string NumberText(double Value, int Precision = 0) {
  char Buffer[64];
  // The general format with a precision drops trailing zeros, so 1 with four digits is "1" and not
  // "1.000"; DurationText relies on this. The buffer is ample for either form, so the error code
  // is not looked at.
  const auto Result = Precision == 0 ? std::to_chars(Buffer, Buffer + sizeof Buffer, Value)
                                     : std::to_chars(Buffer, Buffer + sizeof Buffer, Value,
                                                     std::chars_format::general, Precision);
  return std::string(Buffer, Result.ptr);
}

// A value widened from a single, in its shortest text as a single: 20.15, not
// 20.149999618530273.
std::string SingleText(double Value) {
  // Converting a double beyond the range of a single is undefined, so the size is tested before
  // the cast.
  if (weather::IsFinite(Value) && std::fabs(Value) <= std::numeric_limits<float>::max()) {
    const auto Single = static_cast<float>(Value);
    // Only a value that survives the round trip came from a single; anything else is written with
    // the digits of a double.
    if (static_cast<double>(Single) == Value) {
      char Buffer[64];
      return std::string(Buffer, std::to_chars(Buffer, Buffer + sizeof Buffer, Single).ptr);
    }
  }
  return NumberText(Value);
}

}  // namespace

std::string IsoTimestampText(double Timestamp) {
  // The date and time the date-time texts show, in ISO order: the fraction of the time stamp
  // is its time of day whatever the sign, a day before year 1 has a date of zeros, the seconds
  // are whole, midnight is the date alone, and a year after 9999 is bare.
  constexpr calendar::TIsoForm Form{
      .Separator = ' ', .Milliseconds = false, .DateAloneAtMidnight = true, .PlusAfter9999 = false};
  std::int64_t Count = 0;
  try {
    Count = calendar::TimestampToMilliseconds(Timestamp);
  } catch (const weather::EMathError&) {
    // A stamp that cannot be converted is written as its bare number, for example "day 1e+20".
    return "day " + NumberText(Timestamp);
  }
  const calendar::TDayAndTime Shown = calendar::DayAndTimeOfCount(Count);
  calendar::TCalendarDate Date{0, 0, 0};
  if (Shown.DayNumber >= calendar::FirstDayOfYearOne) {
    Date = calendar::DateOfDayNumber(Shown.DayNumber);
  }
  std::string Text;
  calendar::AppendIsoDateTime(Date, Shown.MillisecondOfDay, Form, Text);
  return Text;
}

namespace {

// A length of time in days in the largest unit of which it holds at least one.
std::string DurationText(double Days) {
  struct TUnit {
    double PerDay;
    const char* One;
    const char* Many;
  };
  constexpr TUnit Units[] = {
      {1.0, "day", "days"}, {24.0, "hour", "hours"}, {1440.0, "minute", "minutes"}};
  // Goes from the largest unit to the smallest: half a day fails the first test and becomes "12
  // hours". The last unit takes whatever is left, so even zero gives a text, "0 minutes".
  for (const TUnit& Unit : Units) {
    const double Count = Days * Unit.PerDay;
    // At least one once rounded to the four digits shown: an hour between two time stamps is
    // "1 hour", not "60 minutes", though the difference of the stamps falls short of it.
    if (Count >= 0.99995 || &Unit == &Units[std::size(Units) - 1]) {
      const std::string Number = NumberText(Count, 4);
      // The singular is chosen by the rounded text and not by the count, so 0.99997 days reads "1
      // day".
      return Number + " " + (Number == "1" ? Unit.One : Unit.Many);
    }
  }
  return {};
}

}  // namespace

namespace {

// A time stamp as the record texts show it; one they cannot show as IsoTimestampText writes it.
std::string DateText(double Timestamp, const presentation::TRecordFormatter& Formatter) {
  try {
    return Formatter.DateTimeFormat().Text(Timestamp);
  } catch (const weather::EMathError&) {
    return IsoTimestampText(Timestamp);
  }
}

// "record 12 at 3/1/24 12:15:00 am"
std::string RecordAt(std::int32_t Number, double Timestamp,
                     const presentation::TRecordFormatter& Formatter) {
  return "record " + std::to_string(Number) + " at " + DateText(Timestamp, Formatter);
}

// "3 days before" or "3 days after": how far Timestamp lies from Place.
std::string OffsetText(double Timestamp, double Place) {
  const long double Offset = static_cast<long double>(Timestamp) - Place;
  // The sign only selects the word, and the length is written as a positive one. An offset of zero
  // reads as "after".
  return DurationText(Bounded(Offset < 0 ? -Offset : Offset)) + (Offset < 0 ? " before" : " after");
}

// The place of record Number among records Before and After, spread evenly between their times.
double PlaceBetween(std::int32_t Number, std::int32_t Before, double BeforeTime, std::int32_t After,
                    double AfterTime) {
  // Record 13 between record 10 at day 100 and record 20 at day 110 has a share of 0.3 and the
  // place 103. The two outer records must have different numbers, or this would divide by zero.
  const long double Share = static_cast<long double>(Number - Before) / (After - Before);
  return Bounded(BeforeTime + Share * (static_cast<long double>(AfterTime) - BeforeTime));
}

std::string TimeText(const TFinding& Finding, const presentation::TRecordFormatter& Formatter) {
  const auto At = [&](std::int32_t Number, double Timestamp) {
    return RecordAt(Number, Timestamp, Formatter);
  };
  // Which of the reference members are set, and what they mean, depends on the problem, so each
  // case reads only its own.
  switch (Finding.Problem) {
    case TProblem::NotFinite:
      return weather::IsNan(Finding.Value) ? "not a date: the time stamp is not a number"
                                           : "not a date: the time stamp is infinite";
    case TProblem::Below:
      return "before " + DateText(Finding.Reference, Formatter) + ", the earliest date allowed";
    case TProblem::Above:
      return "after " + DateText(Finding.Reference, Formatter) + ", the latest date allowed";
    case TProblem::OutOfOrder:
      return OffsetText(Finding.Value, PlaceBetween(Finding.RecordNumber, Finding.ReferenceRecord,
                                                    Finding.Reference, Finding.ReferenceAfterRecord,
                                                    Finding.ReferenceAfter)) +
             " the records around it (" + At(Finding.ReferenceRecord, Finding.Reference) + ", " +
             At(Finding.ReferenceAfterRecord, Finding.ReferenceAfter) + ")";
    case TProblem::Block:
      // Record number 0 means that there is no record on that side. For a block at the start,
      // Reference then holds the place to measure from instead of a record's time.
      if (Finding.ReferenceRecord == 0) {
        return "in a block at the start, up to record " +
               std::to_string(Finding.ReferenceAfterRecord - 1) + ", " +
               OffsetText(Finding.Value, Finding.Reference) + " the records that follow (" +
               At(Finding.ReferenceAfterRecord, Finding.ReferenceAfter) + ")";
      }
      // The mirror image of the case above: for a block at the end, ReferenceAfter holds the place
      // to measure from.
      if (Finding.ReferenceAfterRecord == 0) {
        return "in a block at the end, from record " + std::to_string(Finding.ReferenceRecord + 1) +
               ", " + OffsetText(Finding.Value, Finding.ReferenceAfter) +
               " the records that precede it (" + At(Finding.ReferenceRecord, Finding.Reference) +
               ")";
      }
      // The references are the records just outside the block: 10 and 20 enclose 9 records, 11 to
      // 19.
      return "in a block of " +
             std::to_string(Finding.ReferenceAfterRecord - Finding.ReferenceRecord - 1) +
             " records (" + std::to_string(Finding.ReferenceRecord + 1) + " to " +
             std::to_string(Finding.ReferenceAfterRecord - 1) + "), " +
             OffsetText(Finding.Value, PlaceBetween(Finding.RecordNumber, Finding.ReferenceRecord,
                                                    Finding.Reference, Finding.ReferenceAfterRecord,
                                                    Finding.ReferenceAfter)) +
             " the records around it (" + At(Finding.ReferenceRecord, Finding.Reference) + ", " +
             At(Finding.ReferenceAfterRecord, Finding.ReferenceAfter) + ")";
    case TProblem::SameTime:
      // The reference may lie on either side of the record, so the text says which.
      return "same date and time as record " + std::to_string(Finding.ReferenceRecord) +
             (Finding.ReferenceRecord < Finding.RecordNumber ? ", before it" : ", after it");
    case TProblem::TimeJump:
      // The reference is the later time here, so the value is subtracted from it; a gap is the
      // other way round.
      return "time jump " +
             DurationText(Bounded(static_cast<long double>(Finding.Reference) - Finding.Value)) +
             " back from " + At(Finding.ReferenceRecord, Finding.Reference) +
             "; the records after it go on from here";
    case TProblem::Gap:
      return "gap of " +
             DurationText(Bounded(static_cast<long double>(Finding.Value) - Finding.Reference)) +
             " after " + At(Finding.ReferenceRecord, Finding.Reference);
    case TProblem::RunsBackwards:
      return "the records run backwards in time, most of them earlier than the one before, down "
             "to " +
             At(Finding.ReferenceRecord, Finding.Reference);
    default:
      return std::string(RuleName(Finding.Rule));
  }
}

}  // namespace

std::string FindingText(const TFinding& Finding, const presentation::TRecordFormatter& Formatter) {
  // The time rule shares NotFinite, Below and Above with the out-of-range rule but words them as
  // dates, so it has to be separated before the switch.
  if (Finding.Rule == TRule::Time && Finding.Problem != TProblem::Unspecified) {
    return TimeText(Finding, Formatter);
  }
  switch (Finding.Problem) {
    case TProblem::InvalidOperation:
      // The text is copied into the returned string before the temporary exception is destroyed.
      return weather::EInvalidOp().what();
    case TProblem::DivisionByZero:
      return weather::EZeroDivide().what();
    case TProblem::Overflow:
      return weather::EOverflow().what();
    case TProblem::NotFinite:
      return "not finite";
    case TProblem::Below:
      return "below " + NumberText(Finding.Reference);
    case TProblem::Above:
      return "above " + NumberText(Finding.Reference);
    case TProblem::Spike:
      // Six digits hide the noise of subtracting widened singles: 20.15 and 10.1 differ by
      // 10.049999237, which is shown as 10.05.
      return "jump of " + NumberText(Finding.Reference, 6) + " from both neighbours";
    case TProblem::Falls:
      return "falls from " + SingleText(Finding.Reference);
    case TProblem::Jumps:
      return "rises by " + NumberText(Finding.Value - Finding.Reference, 6) + " from " +
             SingleText(Finding.Reference);
    default:
      return std::string(RuleName(Finding.Rule));
  }
}

std::string ValueText(const TFinding& Finding, const presentation::TRecordFormatter& Formatter) {
  const double Value = Finding.Value;
  // Tested first, so that the comparison with 0 in the next line meets nothing but infinities.
  if (weather::IsNan(Value)) return "NAN";
  if (!weather::IsFinite(Value)) return Value > 0 ? "INF" : "-INF";
  std::string Text;
  if (Finding.Field == presentation::PresentedDateTime) {
    try {
      // Returned at once, because a date text must not go through the replacement of points and
      // exponents below.
      return Formatter.DateTimeFormat().Text(Value);
    } catch (const weather::EMathError&) {
      Text = NumberText(Value);
    }
  } else if (Finding.Field == presentation::PresentedWindDirection) {
    // The direction is stored as an unsigned number, so it does not need the shortest text of a
    // single.
    Text = NumberText(Value);
  } else {
    Text = SingleText(Value);
  }
  // In the record texts' manner: the regional separator, 1E20 for 1e+20.
  std::string Shown;
  for (std::size_t Index = 0; Index < Text.size(); ++Index) {
    const char Character = Text[Index];
    if (Character == '.') {
      Shown += Formatter.Settings().DecimalSeparator;
    } else if (Character == 'e') {
      Shown += 'E';
      // Only a plus is skipped; a minus is kept, so 1e-05 becomes 1E-05.
      if (Index + 1 < Text.size() && Text[Index + 1] == '+') ++Index;
    } else {
      Shown += Character;
    }
  }
  return Shown;
}

// For fields stored as singles only: the bits of the wind direction would be misread here. The
// limits belong to the range, and a caller cannot tell a value that is not finite from one that is
// out of range.
std::optional<double> StoredInRange(const history::THistoryRecord& Record, std::size_t Offset,
                                    const TLimitRange& Range) {
  const std::uint32_t Bits = Record.SingleBitsAt(Offset);
  // Comes before the widening and the comparisons, so that a not-a-number raises no floating-point
  // flag.
  if (!weather::IsFiniteSingle(Bits)) return std::nullopt;
  const double Value = std::bit_cast<float>(Bits);
  if (Value < Range.Min || Value > Range.Max) return std::nullopt;
  return Value;
}

}  // namespace datacheck
