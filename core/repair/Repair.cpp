// SPDX-License-Identifier: GPL-3.0-or-later
#include "repair/Repair.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

#include "weather/FloatBits.h"

namespace repair {

using history::TEffectiveRange;
using history::TFieldEdit;
using history::THistoryRecord;
using history::TRecordStore;

namespace {

// The field offsets narrowed to the byte that an edit stores.
constexpr auto OffsetTimestamp = static_cast<std::uint8_t>(THistoryRecord::OffsetTimestamp);
constexpr auto OffsetRainTotal = static_cast<std::uint8_t>(THistoryRecord::OffsetRainTotal);

std::uint64_t TimestampBits(const THistoryRecord& Record) {
  return std::bit_cast<std::uint64_t>(Record.Timestamp());
}

// An edit holds the old bits as well as the new ones, so the same plan can be written forwards and
// taken back exactly, whatever the value. The size of 8 is what tells EditValue to read a double.
TFieldEdit TimestampEdit(std::int32_t Number, double Old, double New) {
  return {Number, OffsetTimestamp, 8, std::bit_cast<std::uint64_t>(Old),
          std::bit_cast<std::uint64_t>(New)};
}

// The bits of a single lie in the low half of the edit's 64-bit values, and the size of 4 says so.
TFieldEdit RainEdit(std::int32_t Number, std::uint32_t Old, std::uint32_t New) {
  return {Number, OffsetRainTotal, 4, Old, New};
}

std::string RecordText(std::int32_t Number) { return "record " + std::to_string(Number); }

// The time stamp a count of milliseconds stands for: the double nearest to it in days.
double TimestampOfCount(calendar::TMilliseconds Count) {
  // Half a day, 43,200,000 milliseconds, gives 0.5. The division is made in long double and
  // narrowed once at the end.
  return static_cast<double>(static_cast<long double>(Count) /
                             static_cast<long double>(calendar::MillisecondsPerDay));
}

std::span<const THistoryRecord> RangeRecords(const TRecordStore& Store, TEffectiveRange Range) {
  // An empty range returns before its First is used, which then need not name a record.
  if (Range.Count <= 0) return {};
  // Record numbers start at 1 and the array at 0. The span looks into the store, so it must not be
  // used after the store changes.
  return {Store.Records().data() + (Range.First - 1), static_cast<std::size_t>(Range.Count)};
}

std::optional<calendar::TMilliseconds> TimeOf(double Timestamp) {
  return calendar::TimestampTime(Timestamp);
}

// The rain rules read the records in time order: a fall across records out of order is no
// fault of the gauge.
void RefuseOutOfOrder(const TRecordStore& Store, TEffectiveRange Range) {
  // The whole range is tested first; the loop runs only to find the first bad pair for the
  // message.
  const std::span<const THistoryRecord> Records = RangeRecords(Store, Range);
  if (history::RecordsInTimeOrder(Records)) return;
  for (std::size_t Index = 1; Index < Records.size(); ++Index) {
    if (!history::RecordsInTimeOrder(Records.subspan(Index - 1, 2))) {
      // Index is the second of the pair, so the number is that of the first: with First 10 and
      // Index 3, records 12 and 13 are named.
      const auto Number = static_cast<std::int32_t>(Range.First + Index - 1);
      throw ERepairError("Records " + std::to_string(Number) + " and " +
                         std::to_string(Number + 1) +
                         " are out of time order: put the time stamps right first.");
    }
  }
  // Reached when no pair is at fault, which leaves a range of a single record whose time stamp is
  // not a number.
  throw ERepairError("Record " + std::to_string(Range.First) +
                     " has a time stamp that is not a number: put the time stamps right first.");
}

// A rain total as the decimals it is written with: Units / 10^Digits.
struct TDecimal {
  // 12.7 is held as Units 127 and Digits 1. Digits stays between 0 and MostDigits because it is
  // used as an index into Powers.
  std::int64_t Units = 0;
  int Digits = 0;
};

constexpr int MostDigits = 9;
// Powers[N] is 10 to the N.
constexpr std::int64_t Powers[MostDigits + 1] = {1,      10,      100,      1000,      10000,
                                                 100000, 1000000, 10000000, 100000000, 1000000000};

// The shortest decimals that give Value back, when there are at most MostDigits of them and the
// number is below 10^9; none otherwise.
std::optional<TDecimal> DecimalOf(float Value) {
  // Value must be finite, since the loop below takes any character but the sign and the point for
  // a digit; the callers refuse or skip other totals first. The shortest text makes the single
  // nearest to 0.1 read as exactly one tenth, not as its long binary expansion.
  char Text[64];
  const auto [End, Fault] =
      std::to_chars(Text, Text + sizeof Text, Value, std::chars_format::fixed);
  if (Fault != std::errc()) return std::nullopt;
  TDecimal Decimal;
  bool Negative = false;
  bool AfterPoint = false;
  int Whole = 0;
  for (const char* Place = Text; Place != End; ++Place) {
    if (*Place == '-') {
      Negative = true;
    } else if (*Place == '.') {
      AfterPoint = true;
    } else {
      // With at most nine digits before the point and nine after it, Units stays below 10^18 and
      // fits its type.
      if (AfterPoint && ++Decimal.Digits > MostDigits) return std::nullopt;
      if (!AfterPoint && ++Whole > 9) return std::nullopt;
      Decimal.Units = Decimal.Units * 10 + (*Place - '0');
    }
  }
  // The sign is put on at the end, so a negative zero comes out as plain zero.
  if (Negative) Decimal.Units = -Decimal.Units;
  return Decimal;
}

std::optional<std::int64_t> Scaled(TDecimal Decimal, int Digits) {
  std::int64_t Units = 0;
  if (__builtin_mul_overflow(Decimal.Units, Powers[Digits - Decimal.Digits], &Units)) {
    return std::nullopt;
  }
  return Units;
}

std::optional<TDecimal> Sum(TDecimal Left, TDecimal Right, bool Subtract) {
  // Both sides are brought to the finer scale and added as integers, without rounding: 0.7 and
  // 12.25 become 70 and 1225, together 1295 units of two digits.
  const int Digits = std::max(Left.Digits, Right.Digits);
  const std::optional<std::int64_t> A = Scaled(Left, Digits);
  const std::optional<std::int64_t> B = Scaled(Right, Digits);
  std::int64_t Units = 0;
  if (!A || !B ||
      (Subtract ? __builtin_sub_overflow(*A, *B, &Units)
                : __builtin_add_overflow(*A, *B, &Units))) {
    return std::nullopt;
  }
  // Keeps a result within the same 18 digits that DecimalOf allows; a larger one is given up, and
  // the caller goes on in doubles.
  if (std::abs(Units) >= Powers[MostDigits] * Powers[MostDigits]) return std::nullopt;
  return TDecimal{Units, Digits};
}

// The single nearest to a decimal.
float SingleOf(TDecimal Decimal) {
  // The decimal is written as text such as 1295e-2 and read back, so it is rounded to a single
  // just once. Dividing in double and then narrowing would round twice and could miss the nearest
  // single.
  char Text[48];
  // The magnitude is taken in unsigned arithmetic, where negating cannot overflow.
  const std::uint64_t Magnitude = Decimal.Units < 0 ? 0 - static_cast<std::uint64_t>(Decimal.Units)
                                                    : static_cast<std::uint64_t>(Decimal.Units);
  char* Place = Text;
  if (Decimal.Units < 0) *Place++ = '-';
  // The last bytes of the buffer are held back for the exponent.
  Place = std::to_chars(Place, Text + sizeof Text - 8, Magnitude).ptr;
  *Place++ = 'e';
  *Place++ = '-';
  Place = std::to_chars(Place, Text + sizeof Text, Decimal.Digits).ptr;
  float Value = 0.0f;
  std::from_chars(Text, Place, Value);
  return Value;
}

// A running change of the rain totals: what is added to every total from some record on.
class TRainOffset {
 public:
  // The offset is held in one of two ways: as an exact decimal while FDecimal is set, otherwise in
  // FDouble.
  bool Zero() const { return FDecimal ? FDecimal->Units == 0 : FDouble == 0.0; }

  // Exact arithmetic is kept as long as it can be. One amount with too many digits, or an
  // overflow, turns the offset into a double, and nothing here turns it back.
  void Add(float Amount, bool Subtract) {
    const std::optional<TDecimal> Decimal = DecimalOf(Amount);
    if (FDecimal && Decimal) {
      if (const std::optional<TDecimal> Result = Sum(*FDecimal, *Decimal, Subtract)) {
        FDecimal = Result;
        return;
      }
    }
    // The value is read before the reset, because Value looks at FDecimal first and would
    // afterwards return the stale FDouble.
    const double Now = Value();
    FDecimal.reset();
    FDouble = Now + (Subtract ? -static_cast<double>(Amount) : static_cast<double>(Amount));
  }
  // The same rule for a whole offset: the sum stays exact only when both sides are.
  void Add(const TRainOffset& Other, bool Subtract) {
    if (FDecimal && Other.FDecimal) {
      if (const std::optional<TDecimal> Result = Sum(*FDecimal, *Other.FDecimal, Subtract)) {
        FDecimal = Result;
        return;
      }
    }
    const double Now = Value();
    FDecimal.reset();
    FDouble = Now + (Subtract ? -Other.Value() : Other.Value());
  }

  // Total with the offset, in the decimals of both where both have few, otherwise as the
  // nearest single to their sum.
  float Apply(float Total) const {
    // With an offset of 99.9, a total of 0.3 becomes 999 + 3 = 1002 tenths and so the single
    // nearest to 100.2, just as if the station had written that total itself.
    if (FDecimal) {
      if (const std::optional<TDecimal> Decimal = DecimalOf(Total)) {
        if (const std::optional<TDecimal> Result = Sum(*Decimal, *FDecimal, false)) {
          return SingleOf(*Result);
        }
      }
    }
    return static_cast<float>(static_cast<double>(Total) + Value());
  }

 private:
  double Value() const {
    return FDecimal ? static_cast<double>(FDecimal->Units) /
                          static_cast<double>(Powers[FDecimal->Digits])
                    : FDouble;
  }
  // Starts as an exact zero, so that the first decimal amount keeps the offset exact.
  std::optional<TDecimal> FDecimal = TDecimal{};
  double FDouble = 0.0;
};

// The rain totals of Range as singles, refusing a range that cannot be read as a counter.
std::vector<float> RainTotals(const TRecordStore& Store, TEffectiveRange Range) {
  // Order is checked before any total is read, so a range with both troubles is refused for its
  // time stamps.
  RefuseOutOfOrder(Store, Range);
  std::vector<float> Totals;
  Totals.reserve(static_cast<std::size_t>(Range.Count));
  std::int32_t Number = Range.First;
  for (const THistoryRecord& Record : RangeRecords(Store, Range)) {
    const std::uint32_t Bits = Record.SingleBitsAt(THistoryRecord::OffsetRainTotal);
    // An exponent of all ones marks infinities as well as not-a-numbers; both are refused.
    // DecimalOf and the comparisons of the planners rely on this.
    if ((Bits & weather::SingleExponentMask) == weather::SingleExponentMask) {
      throw ERepairError("The rain total of " + RecordText(Number) + " is not a number.");
    }
    Totals.push_back(Record.RainTotal());
    ++Number;
  }
  return Totals;
}

// The edits that add Offset to the rain total of every record from From (a number) to the end
// of the store, up to Until (exclusive) when the next change of the offset starts there.
void AddRainEdits(const TRecordStore& Store, std::int32_t From, std::int32_t Until,
                  const TRainOffset& Offset, std::vector<TFieldEdit>& Edits) {
  // A zero offset must write nothing: passing totals through Apply could still alter the bits of a
  // negative zero.
  if (Offset.Zero()) return;
  for (std::int32_t Number = From; Number < Until; ++Number) {
    // The total is the one in the store, without the edits planned so far, so Offset has to be the
    // whole change up to here and not just the latest step.
    const THistoryRecord& Record = Store.Record(Number);
    const std::uint32_t Bits = Record.SingleBitsAt(THistoryRecord::OffsetRainTotal);
    // A total that is not a number outside the range stays so.
    if ((Bits & weather::SingleExponentMask) == weather::SingleExponentMask) continue;
    const auto New = std::bit_cast<std::uint32_t>(Offset.Apply(Record.RainTotal()));
    // Compared by bits, so a total that the offset is too small to move gets no edit.
    if (New != Bits) Edits.push_back(RainEdit(Number, Bits, New));
  }
}

// The plan of a rain repair from the changes of the offset: at each record number the offset
// grows by the amount given.
struct TRainStep {
  // The first record that the change applies to; the steps of a plan stand in rising order of it.
  std::int32_t Number;
  TRainOffset Change;
};

// A counter carries each change on to all later records, so the edits run to the end of the store,
// beyond the range that was examined. With steps of +10 at record 5 and +3 at record 9, records 5
// to 8 gain 10 and those from 9 on gain 13.
TPlan RainPlan(const TRecordStore& Store, TRepair Repair, std::span<const TRainStep> Steps,
               std::vector<std::string> Notes) {
  TPlan Plan;
  Plan.Repair = Repair;
  Plan.Notes = std::move(Notes);
  TRainOffset Offset;
  for (std::size_t Index = 0; Index < Steps.size(); ++Index) {
    Offset.Add(Steps[Index].Change, false);
    const std::int32_t Until =
        Index + 1 < Steps.size() ? Steps[Index + 1].Number : Store.RecordCount() + 1;
    AddRainEdits(Store, Steps[Index].Number, Until, Offset, Plan.Edits);
  }
  return Plan;
}

// Equal neighbours count as neither a rise nor a fall, so a flat range passes. A range that falls
// and never rises is refused, because treating each fall as a reset would invent rain.
void RefuseNeverRising(std::span<const float> Totals) {
  bool Rises = false;
  bool Falls = false;
  for (std::size_t Index = 1; Index < Totals.size(); ++Index) {
    Rises = Rises || Totals[Index] > Totals[Index - 1];
    Falls = Falls || Totals[Index] < Totals[Index - 1];
  }
  if (Falls && !Rises) {
    throw ERepairError("The rain total never rises in the range: it is no counter to re-base.");
  }
}

}  // namespace

std::string_view RepairName(TRepair Repair) {
  switch (Repair) {
    case TRepair::Shift:
      return "shift";
    case TRepair::DaylightSaving:
      return "daylight saving";
    case TRepair::Phantoms:
      return "phantom dates";
    case TRepair::Duplicates:
      return "duplicates";
    case TRepair::RainRebase:
      return "rain re-base";
    case TRepair::RainJump:
      return "rain jump";
    case TRepair::RainNone:
      return "no rain";
  }
  // The switch has no default; a value outside the enumeration gets an empty name.
  return {};
}

// The planners here edit no other fields, so whatever is not the time stamp is the rain total.
std::string_view EditFieldName(const TFieldEdit& Edit) {
  return Edit.Offset == OffsetTimestamp ? "time stamp" : "rain total";
}

// The stored size decides how the bits are read; a single is widened, which changes no value.
double EditValue(const TFieldEdit& Edit, bool New) {
  const std::uint64_t Bits = New ? Edit.New : Edit.Old;
  if (Edit.Size == 8) return std::bit_cast<double>(Bits);
  return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(Bits)));
}

// Edits of the same record must lie next to each other to be counted once, which holds as the
// planners add them in record order.
std::int64_t TPlan::RecordsChanged() const {
  std::int64_t Records = static_cast<std::int64_t>(Removed.size());
  // Zero is no record number, so the first edit always counts.
  std::int32_t Last = 0;
  for (const TFieldEdit& Edit : Edits) {
    if (Edit.Number != Last) ++Records;
    Last = Edit.Number;
  }
  return Records;
}

// Takes one optional sign and then either a clock form, hours:minutes with optional seconds, or
// counts with units. "-1h30m" is 3,600,000 + 1,800,000 with the sign put on last: -5,400,000
// milliseconds.
calendar::TMilliseconds ParseOffset(std::string_view Text) {
  const auto Refuse = [&] {
    throw ERepairError(std::string(Text) +
                       " is not an offset of time (such as -2h, +3d, 90m or -00:05:00).");
  };
  std::string_view Rest = Text;
  bool Negative = false;
  if (!Rest.empty() && (Rest[0] == '+' || Rest[0] == '-')) {
    Negative = Rest[0] == '-';
    Rest.remove_prefix(1);
  }
  if (Rest.empty()) Refuse();
  // The span of the dates: no offset within it overflows, in any unit.
  constexpr std::int64_t Bound = calendar::LatestDateTime - calendar::EarliestDateTime;
  const auto TooLong = [&] {
    throw ERepairError(std::string(Text) + " is longer than the dates that can be shown.");
  };
  // A number of Unit milliseconds, refused beyond the span.
  const auto Number = [&](std::string_view& From, std::int64_t Unit) {
    std::int64_t Value = 0;
    std::size_t Length = 0;
    while (Length < From.size() && From[Length] >= '0' && From[Length] <= '9') {
      Value = Value * 10 + (From[Length] - '0');
      // Tested after every digit, so that neither the next digit nor the product with Unit can
      // overflow, however long the number is.
      if (Value > Bound / Unit) TooLong();
      ++Length;
    }
    // At least one digit is required, which refuses a unit letter or a colon standing alone.
    if (Length == 0) Refuse();
    // From is the caller's own view, so the digits are used up there and the caller goes on with
    // what follows them.
    From.remove_prefix(Length);
    return Value * Unit;
  };
  std::int64_t Milliseconds = 0;
  // A colon anywhere selects the clock form, in which unit letters are refused.
  if (Rest.find(':') != std::string_view::npos) {
    // Hours have no upper limit but the span, so "48:00" is two days.
    const std::int64_t Hours = Number(Rest, 3'600'000);
    if (Rest.empty() || Rest[0] != ':') Refuse();
    Rest.remove_prefix(1);
    if (Rest.size() < 2) Refuse();
    const std::int64_t Minutes = Number(Rest, 60'000);
    std::int64_t Seconds = 0;
    // Seconds may be left out; when given, they are exactly two characters.
    if (!Rest.empty()) {
      if (Rest[0] != ':') Refuse();
      Rest.remove_prefix(1);
      if (Rest.size() != 2) Refuse();
      Seconds = Number(Rest, 1000);
    }
    // Minutes and Seconds are already in milliseconds, hence the limits of 59 times their unit.
    if (!Rest.empty() || Minutes > 59 * 60'000 || Seconds > 59'000) Refuse();
    Milliseconds = Hours + Minutes + Seconds;
  } else {
    // Listed from the largest to the smallest. The search below only moves forward through the
    // list, so units have to come in this order: "1d2h" is read and "2h1d" is refused.
    constexpr std::pair<char, std::int64_t> Units[] = {
        {'d', calendar::MillisecondsPerDay}, {'h', 3'600'000}, {'m', 60'000}, {'s', 1000}};
    std::size_t NextUnit = 0;
    while (!Rest.empty()) {
      // The unit after the digits, which says what they count.
      std::size_t Digits = 0;
      while (Digits < Rest.size() && Rest[Digits] >= '0' && Rest[Digits] <= '9') ++Digits;
      // Digits without a unit are refused, as "90" could mean minutes or hours.
      if (Digits == Rest.size()) Refuse();
      while (NextUnit < std::size(Units) && Units[NextUnit].first != Rest[Digits]) ++NextUnit;
      if (NextUnit == std::size(Units)) Refuse();
      Milliseconds += Number(Rest, Units[NextUnit].second);
      // Tested in every round, so the sum stays near the span.
      if (Milliseconds > Bound) TooLong();
      // Moves past the unit just used, so that it cannot come twice: "1h1h" is refused.
      ++NextUnit;
      Rest.remove_prefix(1);
    }
  }
  // The clock form is not tested while it is added up, so its sum is checked here.
  if (Milliseconds > Bound) TooLong();
  return Negative ? -Milliseconds : Milliseconds;
}

std::optional<double> ShiftedTimestamp(double Timestamp, calendar::TMilliseconds Offset) noexcept {
  // A time stamp without a time that can be shown has no shifted one, and neither has a result
  // outside the dates; the callers decide whether that refuses the repair or skips the record.
  const std::optional<calendar::TMilliseconds> Time = TimeOf(Timestamp);
  if (!Time) return std::nullopt;
  const calendar::TMilliseconds Moved = *Time + Offset;
  if (Moved < calendar::EarliestDateTime || Moved > calendar::LatestDateTime) return std::nullopt;
  // The step between the two counts' own time stamps, added to the time stamp as it is: both
  // are exact where time stamps are spaced alike, so that a shift back gives the bits again.
  return Timestamp + (TimestampOfCount(Moved) - TimestampOfCount(*Time));
}

TPlan PlanShift(const TRecordStore& Store, TEffectiveRange Range, calendar::TMilliseconds Offset,
                double Now, const datacheck::TCheckLimits& Limits) {
  TPlan Plan;
  Plan.Repair = TRepair::Shift;
  // Without this every record would get an edit that changes nothing.
  if (Offset == 0) return Plan;
  // A clock may run ahead by the days the limits allow before a time counts as future.
  const double Latest = Now + Limits.AheadDays;
  std::int32_t Number = Range.First;
  Plan.Edits.reserve(static_cast<std::size_t>(Range.Count));
  for (const THistoryRecord& Record : RangeRecords(Store, Range)) {
    const double Old = Record.Timestamp();
    // A record whose time cannot be shown is passed over, but its number is still counted below.
    if (TimeOf(Old)) {
      const std::optional<double> New = ShiftedTimestamp(Old, Offset);
      // One record that cannot be moved refuses the whole shift, since moving only the others
      // would tear the range apart. The store is untouched, as only a plan is being made.
      if (!New) {
        throw ERepairError("The shift takes " + RecordText(Number) +
                           " outside the dates that can be shown.");
      }
      // Only a record that the shift itself carries past the limit is refused; one already beyond
      // it may move further.
      if (Offset > 0 && *New > Latest && !(Old > Latest)) {
        throw ERepairError("The shift takes " + RecordText(Number) + " into the future.");
      }
      Plan.Edits.push_back(TimestampEdit(Number, Old, *New));
    }
    ++Number;
  }
  return Plan;
}

TPlan PlanPhantoms(const TRecordStore& Store, TEffectiveRange Range,
                   const datacheck::TCheckLimits& Limits, double Now) {
  TPlan Plan;
  Plan.Repair = TRepair::Phantoms;
  if (Range.Count <= 0) return Plan;
  const std::span<const THistoryRecord> Records = RangeRecords(Store, Range);
  // The order is judged over the whole range before a single record is asked about, because a
  // shifted block shows only against its neighbours.
  datacheck::TTimeOrder Order(Limits, Now);
  Order.Add(Records, Range.First);
  datacheck::TTimeVerdict Verdict = Order.Judge();
  datacheck::TIntervalMedian Median(Limits, Now);
  Median.Add(Records);
  // The usual interval in whole seconds, held as milliseconds: a median of 5 minutes gives 300
  // seconds and a Step of 300,000. A Step of zero leaves every block where it is.
  const auto Step =
      static_cast<calendar::TMilliseconds>(std::llround(Median.Days() * 86'400.0)) * 1000;

  // The blocks, from the findings of their records, which run in record order.
  struct TBlock {
    std::int32_t First;
    std::int32_t Last;
    datacheck::TFinding Finding;  // of the first record
  };
  std::vector<TBlock> Blocks;
  std::int32_t Number = Range.First;
  for (const THistoryRecord& Record : Records) {
    const double Stamp = Record.Timestamp();
    if (TimeOf(Stamp)) {
      if (const std::optional<datacheck::TFinding> Finding = Verdict.FindingOf(Number, Stamp)) {
        if (Finding->Problem == datacheck::TProblem::Block) {
          // A record joins the block before it only when it follows directly and has the same
          // reference records on both sides. Two shifted blocks side by side with different
          // references stay apart and get their own offsets.
          const bool Joins =
              !Blocks.empty() && Blocks.back().Last == Number - 1 &&
              Blocks.back().Finding.ReferenceRecord == Finding->ReferenceRecord &&
              Blocks.back().Finding.ReferenceAfterRecord == Finding->ReferenceAfterRecord;
          if (Joins) {
            Blocks.back().Last = Number;
          } else {
            Blocks.push_back({Number, Number, *Finding});
          }
        }
      }
    }
    // Counted for unreadable records too, so one inside a block splits it in two.
    ++Number;
  }

  for (const TBlock& Block : Blocks) {
    const std::string Name = Block.First == Block.Last ? RecordText(Block.First)
                                                       : "records " + std::to_string(Block.First) +
                                                             " to " + std::to_string(Block.Last);
    const datacheck::TFinding& Finding = Block.Finding;
    const std::optional<calendar::TMilliseconds> First =
        TimeOf(Store.Record(Block.First).Timestamp());
    const std::optional<calendar::TMilliseconds> Last =
        TimeOf(Store.Record(Block.Last).Timestamp());
    std::optional<calendar::TMilliseconds> Offset;
    if (First && Last && Step > 0) {
      const std::optional<calendar::TMilliseconds> Before = TimeOf(Finding.Reference);
      const std::optional<calendar::TMilliseconds> After = TimeOf(Finding.ReferenceAfter);
      // A reference number of 0 means there is no record on that side; this case needs a real
      // record on both.
      if (Finding.ReferenceRecord != 0 && Finding.ReferenceAfterRecord != 0 && Before && After) {
        // Between two records: the block must fill the room between them.
        const calendar::TMilliseconds Moved = *Before + Step - *First;
        // What is left between the last moved record and the one after the block, which should be
        // one Step.
        const calendar::TMilliseconds Room = *After - (*Last + Moved);
        // The room may differ from Step by half of it at most: with a Step of 300 seconds, 150 to
        // 450 seconds are accepted. Otherwise records are missing or too many, and the place would
        // be a guess.
        if (std::llabs(Room - Step) * 2 <= Step) Offset = Moved;
      } else if (Finding.ReferenceRecord == 0 && Before) {
        Offset = *Before - *First;  // at the start: the place the records after it give
      } else if (Finding.ReferenceAfterRecord == 0 && After) {
        Offset = *After - *First;  // at the end: the place the records before it give
      }
    }
    // A block without a sure place gets a note and no edits, and the other blocks are still
    // repaired.
    if (!Offset) {
      Plan.Notes.push_back(Name + ": shifted, but where it belongs cannot be told; left as it is");
      continue;
    }
    // One offset serves the whole block, so the intervals inside it stay as they were recorded.
    for (std::int32_t At = Block.First; At <= Block.Last; ++At) {
      const double Old = Store.Record(At).Timestamp();
      if (const std::optional<double> New = ShiftedTimestamp(Old, *Offset)) {
        Plan.Edits.push_back(TimestampEdit(At, Old, *New));
      }
    }
  }
  return Plan;
}

// Walks the records and the periods together. Begin and End are standard time, and the periods
// must be in rising order without overlap, as Period only moves forward.
TPlan PlanDaylightSaving(const TRecordStore& Store, TEffectiveRange Range,
                         std::span<const TDaylightPeriod> Periods, TClockDirection Direction) {
  TPlan Plan;
  Plan.Repair = TRepair::DaylightSaving;
  const std::span<const THistoryRecord> Records = RangeRecords(Store, Range);
  const auto TimeAt = [&](std::size_t Index) { return TimeOf(Records[Index].Timestamp()); };
  const auto OutOfOrder = [&](std::int32_t Number) {
    throw ERepairError("Records " + std::to_string(Number - 1) + " and " + std::to_string(Number) +
                       " are out of time order outside an hour that daylight saving repeats.");
  };
  std::size_t Period = 0;
  // Previous keeps the reading as stored, not as repaired, because a clock going back shows only
  // in the stored readings.
  std::optional<calendar::TMilliseconds> Previous;          // the local time of the record before
  std::optional<calendar::TMilliseconds> PreviousStandard;  // its standard time
  bool FellBack = false;  // within the repeated hour of the period: the clock went back
  // Whether the record at Index, at local time Time in the repeated hour of In before the clock
  // is seen to go back, is of summer time: when a step back (or a repeat) follows within that
  // hour, it is; when none does (records further apart than the hour), the reading that keeps
  // the steps to the records around it the more even.
  const auto InSummer = [&](std::size_t Index, calendar::TMilliseconds Time,
                            const TDaylightPeriod& In) {
    // Looks ahead for a reading no later than one before it, which proves that the clock has yet
    // to go back.
    calendar::TMilliseconds Latest = Time;
    std::size_t After = Index + 1;
    for (; After < Records.size(); ++After) {
      const std::optional<calendar::TMilliseconds> Next = TimeAt(After);
      if (!Next) continue;
      // A reading past the repeated hour ends the search.
      if (*Next >= In.End + In.Saving) break;
      // An equal reading counts as well: with hourly records, 02:00 followed by 02:00 is the hour
      // coming round again.
      if (*Next <= Latest) return true;
      Latest = *Next;
    }
    std::optional<calendar::TMilliseconds> Next;
    for (; After < Records.size() && !Next; ++After) Next = TimeAt(After);
    // With no readable neighbour on one side the steps cannot be compared, and summer time is
    // taken.
    if (!PreviousStandard || !Next) return true;
    // The larger of the two steps to the neighbours, all in standard time.
    const auto Steps = [&](calendar::TMilliseconds Standard) {
      return std::max(std::llabs(Standard - *PreviousStandard), std::llabs(*Next - Standard));
    };
    // A tie goes to summer time. With End at 02:00, a saving of one hour and two-hourly records,
    // take 00:30 standard before, 02:30 here and 04:30 after. Read as summer time it is 01:30,
    // with steps of 1 and 3 hours; as standard time both steps are 2 hours, so standard time wins.
    return Steps(Time - In.Saving) <= Steps(Time);
  };
  for (std::size_t Index = 0; Index < Records.size(); ++Index) {
    const auto Number = static_cast<std::int32_t>(Range.First + Index);
    const double Old = Records[Index].Timestamp();
    const std::optional<calendar::TMilliseconds> Time = TimeOf(Old);
    // Skipped before Previous is set, so an unreadable time neither hides a step back nor causes
    // one.
    if (!Time) continue;
    calendar::TMilliseconds Offset = 0;
    if (Direction == TClockDirection::StandardToLocal) {
      while (Period < Periods.size() && Periods[Period].End <= *Time) ++Period;
      // In standard time a period holds its Begin but not its End, and no hour is doubtful.
      if (Period < Periods.size() && Periods[Period].Begin <= *Time) {
        Offset = Periods[Period].Saving;
      }
    } else {
      // Local clock time: a period shows from Begin + Saving to End + Saving, and the hour from
      // End to End + Saving twice.
      while (Period < Periods.size() && Periods[Period].End + Periods[Period].Saving <= *Time) {
        ++Period;
        // The next period has a repeated hour of its own, in which the clock has not gone back
        // yet.
        FellBack = false;
      }
      if (Period < Periods.size()) {
        const TDaylightPeriod& In = Periods[Period];
        // The loop above has ruled out readings from End + Saving on, so this test alone marks the
        // repeated hour.
        const bool Repeated = *Time >= In.End;
        // A time again or earlier within the repeated hour: the clocks went back.
        if (Repeated && Previous && *Time <= *Previous) FellBack = true;
        // Outside the repeated hour nothing explains an earlier reading, so the repair is refused
        // rather than guessed. An equal reading is let through.
        if (Previous && *Time < *Previous && !Repeated) OutOfOrder(Number);
        if (Repeated) {
          if (!FellBack && InSummer(Index, *Time, In)) {
            Offset = -In.Saving;
          } else {
            // Once one record of the hour is read as standard time, the rest of that hour is too.
            FellBack = true;
          }
        } else if (*Time >= In.Begin + In.Saving) {
          Offset = -In.Saving;
        } else if (*Time >= In.Begin) {
          Plan.Notes.push_back(RecordText(Number) +
                               ": in the hour the clocks skip when they go forward; left as it is");
        }
      } else if (Previous && *Time < *Previous) {
        OutOfOrder(Number);
      }
    }
    Previous = Time;
    // InSummer measures its steps from this value, so it has to be the repaired time and not the
    // reading.
    PreviousStandard = *Time + (Direction == TClockDirection::LocalToStandard ? Offset : 0);
    if (Offset != 0) {
      if (const std::optional<double> New = ShiftedTimestamp(Old, Offset)) {
        Plan.Edits.push_back(TimestampEdit(Number, Old, *New));
      }
    }
  }
  return Plan;
}

TPlan PlanDuplicates(const TRecordStore& Store, TEffectiveRange Range, bool SameTime, TKeep Keep) {
  TPlan Plan;
  Plan.Repair = TRepair::Duplicates;
  const std::span<const THistoryRecord> Records = RangeRecords(Store, Range);
  // Records of one time stamp (by value, a not-a-number by its bits) lie together in the order
  // of their keys; a byte copy has the same time stamp as what it copies.
  const auto KeyOf = [](const THistoryRecord& Record) {
    const std::uint64_t Bits = TimestampBits(Record);
    // Zero and negative zero are equal as values and must share a key, or their records would fall
    // into separate groups.
    if ((Bits & ~weather::DoubleSignBit) == 0) return weather::DoubleOrderKey(0);
    return weather::DoubleOrderKey(Bits);
  };
  std::vector<std::uint32_t> Order;
  // In records already in order, equal time stamps are neighbours, which saves the index and the
  // sort.
  const bool Ordered = history::RecordsInTimeOrder(Records);
  if (!Ordered) {
    Order.resize(Records.size());
    std::iota(Order.begin(), Order.end(), 0u);
    std::vector<std::uint64_t> Keys(Records.size());
    for (std::size_t Index = 0; Index < Records.size(); ++Index)
      Keys[Index] = KeyOf(Records[Index]);
    std::stable_sort(Order.begin(), Order.end(),
                     [&](std::uint32_t A, std::uint32_t B) { return Keys[A] < Keys[B]; });
  }
  // Turns a place in time order into an index in the range, whether or not a sort was needed.
  const auto At = [&](std::size_t Place) {
    return Ordered ? static_cast<std::uint32_t>(Place) : Order[Place];
  };
  std::vector<std::uint32_t> Group;
  for (std::size_t Start = 0; Start < Records.size();) {
    const std::uint64_t Key = KeyOf(Records[At(Start)]);
    std::size_t End = Start + 1;
    while (End < Records.size() && KeyOf(Records[At(End)]) == Key) ++End;
    if (End - Start > 1) {
      Group.clear();
      for (std::size_t Place = Start; Place < End; ++Place) Group.push_back(At(Place));
      // Within a group the order of the store decides which record is first or last.
      std::sort(Group.begin(), Group.end());
      const std::uint64_t Bits = TimestampBits(Records[Group[0]]);
      // With the sign removed, bits above the exponent mask are a not-a-number; the mask itself is
      // infinity.
      const bool NotANumber = (Bits & ~weather::DoubleSignBit) > weather::DoubleExponentMask;
      // Not-a-numbers do not stand for the same moment even when their bits agree, so among them
      // only full copies are removed.
      if (SameTime && !NotANumber) {
        // Exactly one record of the group stays, whatever its other values are.
        const std::size_t Kept = Keep == TKeep::First ? 0 : Group.size() - 1;
        for (std::size_t Index = 0; Index < Group.size(); ++Index) {
          if (Index != Kept) {
            Plan.Removed.push_back(Range.First + static_cast<std::int32_t>(Group[Index]));
          }
        }
      } else {
        // Without SameTime a record goes only when an earlier one of its group equals it in full:
        // of A, B, A the third is removed. Keep plays no part here.
        for (std::size_t Index = 1; Index < Group.size(); ++Index) {
          for (std::size_t Earlier = 0; Earlier < Index; ++Earlier) {
            if (Records[Group[Index]] == Records[Group[Earlier]]) {
              Plan.Removed.push_back(Range.First + static_cast<std::int32_t>(Group[Index]));
              break;
            }
          }
        }
      }
    }
    Start = End;
  }
  // Groups were visited in time order, so the numbers are sorted back into record order.
  std::sort(Plan.Removed.begin(), Plan.Removed.end());
  return Plan;
}

TPlan PlanRainRebase(const TRecordStore& Store, TEffectiveRange Range,
                     const datacheck::TCheckLimits& Limits) {
  const std::vector<float> Totals = RainTotals(Store, Range);
  // Refused before any fall is judged, so a range that only falls gives the clearer message.
  RefuseNeverRising(Totals);
  std::vector<TRainStep> Steps;
  std::vector<std::string> Notes;
  for (std::size_t Index = 1; Index < Totals.size(); ++Index) {
    const float Before = Totals[Index - 1];
    const float Total = Totals[Index];
    // Both totals are finite here, so a rise or an equal total needs no step.
    if (!(Total < Before)) continue;
    const auto Number = static_cast<std::int32_t>(Range.First + Index);
    // A fall at the last record has no successor to judge it by and is taken as a reset.
    if (Index + 1 < Totals.size()) {
      const float Next = Totals[Index + 1];
      // Totals of 50, 3 and 50.3 show one bad reading. Taking it as a reset would add 50 to
      // everything after it.
      if (Next >= Before) {
        Notes.push_back(RecordText(Number) +
                        ": a lone fall of the rain total, which the next record comes back "
                        "from; left as it is");
        // Passes over the next record too; its rise from the bad reading means nothing, and
        // comparison resumes from it.
        ++Index;
        continue;
      }
      // Totals of 50, 20 and 3 fall twice in a row, and either fall could be the reset.
      if (Next < Total) {
        throw ERepairError("The rain total falls at " + RecordText(Number) +
                           " and again at record " + std::to_string(Number + 1) +
                           ": which fall is the reset cannot be told.");
      }
    }
    TRainStep Step{Number, {}};
    // A small total means a restart near zero, and what it shows is new rain: after 50, a total of
    // 0.3 becomes 50.3.
    if (Total <= Limits.RainResetBelow) {
      Step.Change.Add(Before, false);  // the counter started again from zero
    } else {
      // A larger total is no restart. After 50, a total of 20 gets 50 - 20 = 30 and stays at 50,
      // so the fall adds no rain and later rises still count.
      Step.Change.Add(Before, false);  // the counter went back: hold the total
      Step.Change.Add(Total, true);
    }
    Steps.push_back(Step);
  }
  return RainPlan(Store, TRepair::RainRebase, Steps, std::move(Notes));
}

TPlan PlanRainJump(const TRecordStore& Store, TEffectiveRange Range, double Limit) {
  // Written as a negation so that a limit that is not a number is refused too.
  if (!(Limit > 0.0)) throw ERepairError("The rain limit must be above 0 mm.");
  const std::vector<float> Totals = RainTotals(Store, Range);
  RefuseNeverRising(Totals);
  std::vector<TRainStep> Steps;
  std::vector<std::string> Notes;
  for (std::size_t Index = 1; Index < Totals.size(); ++Index) {
    const float Before = Totals[Index - 1];
    const float Total = Totals[Index];
    // Subtracted in double, so that the difference is not rounded to a single before it meets the
    // limit.
    if (!(static_cast<double>(Total) - static_cast<double>(Before) > Limit)) continue;
    const auto Number = static_cast<std::int32_t>(Range.First + Index);
    if (Index + 1 < Totals.size()) {
      const double Next = Totals[Index + 1];
      // The next total is back near the one before the jump, so only this reading is wrong and an
      // offset would spoil the good ones after it.
      if (Next - static_cast<double>(Before) <= Limit) {
        Notes.push_back(RecordText(Number) +
                        ": a lone jump of the rain total, which the next record comes back "
                        "from; left as it is");
        ++Index;
        continue;
      }
    }
    TRainStep Step{Number, {}};
    // The change is Before minus Total: a jump from 20 to 520 takes 500 off this and all later
    // records, which then go on from 20.
    Step.Change.Add(Total, true);
    Step.Change.Add(Before, false);
    Steps.push_back(Step);
  }
  return RainPlan(Store, TRepair::RainJump, Steps, std::move(Notes));
}

TPlan PlanRainNone(const TRecordStore& Store, TEffectiveRange Range) {
  TPlan Plan;
  Plan.Repair = TRepair::RainNone;
  if (Range.Count <= 0) return Plan;
  const std::vector<float> Totals = RainTotals(Store, Range);
  // Without a usable record before the range, its own first total is the level to hold.
  float Held = Totals[0];
  if (Range.First > 1) {
    const THistoryRecord& Before = Store.Record(Range.First - 1);
    const std::uint32_t Bits = Before.SingleBitsAt(THistoryRecord::OffsetRainTotal);
    // A total before the range that is not a number cannot be held, so the first total of the
    // range stays.
    if ((Bits & weather::SingleExponentMask) != weather::SingleExponentMask) {
      Held = Before.RainTotal();
    }
  }
  float Previous = Held;
  for (std::size_t Index = 0; Index < Totals.size(); ++Index) {
    // The first total is compared with Held as well, so a fall at the edge of the range is also
    // refused.
    if (Totals[Index] < Previous) {
      throw ERepairError("The rain total falls at " +
                         RecordText(Range.First + static_cast<std::int32_t>(Index)) +
                         ": re-base it first.");
    }
    Previous = Totals[Index];
  }
  const auto HeldBits = std::bit_cast<std::uint32_t>(Held);
  std::int32_t Number = Range.First;
  for (const THistoryRecord& Record : RangeRecords(Store, Range)) {
    const std::uint32_t Bits = Record.SingleBitsAt(THistoryRecord::OffsetRainTotal);
    // Compared by bits, so records already at the held total get no edit.
    if (Bits != HeldBits) Plan.Edits.push_back(RainEdit(Number, Bits, HeldBits));
    ++Number;
  }
  TRainOffset Offset;
  // Records after the range lose the rain taken out of it: with 10 held and the range ending at
  // 14, the offset is -4, and a following total of 15 becomes 11, still 1 above the record before
  // it.
  Offset.Add(Held, false);
  Offset.Add(Totals.back(), true);
  AddRainEdits(Store, Range.First + Range.Count, Store.RecordCount() + 1, Offset, Plan.Edits);
  return Plan;
}

// The result lists old indexes in their new order, and an empty one means that nothing has to
// move.
std::vector<std::uint32_t> MergeOrder(std::span<const THistoryRecord> Records) {
  if (history::RecordsInTimeOrder(Records)) return {};
  std::vector<std::uint32_t> Order(Records.size());
  std::iota(Order.begin(), Order.end(), 0u);
  // Finite time stamps by value (a negative zero as a zero), the others after them.
  std::vector<std::uint64_t> Keys(Records.size());
  for (std::size_t Index = 0; Index < Records.size(); ++Index) {
    const std::uint64_t Bits = TimestampBits(Records[Index]);
    const bool Finite = (Bits & weather::DoubleExponentMask) != weather::DoubleExponentMask;
    // All time stamps that are not finite share the highest key, so the stable sort puts them last
    // in the order they had.
    Keys[Index] = !Finite                                 ? ~std::uint64_t{0}
                  : (Bits & ~weather::DoubleSignBit) == 0 ? weather::DoubleOrderKey(0)
                                                          : weather::DoubleOrderKey(Bits);
  }
  std::stable_sort(Order.begin(), Order.end(),
                   [&](std::uint32_t A, std::uint32_t B) { return Keys[A] < Keys[B]; });
  return Order;
}

bool PlanKeepsTimeOrder(const TRecordStore& Store, const TPlan& Plan) {
  // Tried on a copy, so the caller's store stays as it is.
  TRecordStore Copy = Store;
  // Edits come before deletions, because the plan's numbers are those of the store before anything
  // is removed.
  Copy.WriteFields(Plan.Edits, true);
  Copy.DeleteRecords(Plan.Removed);
  return Copy.InTimeOrder();
}

namespace {

// The places where a time stamp is a not-a-number or below the one before it.
std::size_t StepsBack(std::span<const THistoryRecord> Records) {
  std::size_t Steps = 0;
  // A lone record is out of order only when its time stamp is not a number; the pairs below begin
  // at the second record.
  if (!Records.empty() && !history::RecordsInTimeOrder(Records.first(1))) ++Steps;
  for (std::size_t Index = 1; Index < Records.size(); ++Index) {
    if (!history::RecordsInTimeOrder(Records.subspan(Index - 1, 2))) ++Steps;
  }
  return Steps;
}

// Whether the records, once a plan is applied, need a new order: they are out of time order
// at more places than before it.
bool NeedsNewOrder(const TRecordStore& Store, std::size_t StepsBefore) {
  // Compared with the count from before the plan, so a store that was already out of order is not
  // sorted because of an unrelated repair: three places before and three after need no new order.
  return !Store.InTimeOrder() && StepsBack(Store.Records()) > StepsBefore;
}

}  // namespace

namespace {

[[noreturn]] void RefuseNewOrder() {
  throw ERepairError(
      "The repair leaves the records out of time order; allow a new order to sort them as "
      "merge does.");
}

}  // namespace

const history::TDeletion* ApplyPlanAsStep(history::TUndoHistory& History, TRecordStore& Store,
                                          const TPlan& Plan, bool AllowReorder) {
  // Counted before the change, as the callback below sees only the changed store.
  const std::size_t StepsBefore = Store.InTimeOrder() ? 0 : StepsBack(Store.Records());
  // The callback returns the order to put the records in, empty for leaving them. It throws when
  // an order is needed but not allowed.
  return History.Repair(Store, Plan.Edits, Plan.Removed,
                        [&](const TRecordStore& Changed) -> std::vector<std::uint32_t> {
                          if (!NeedsNewOrder(Changed, StepsBefore)) return {};
                          if (!AllowReorder) RefuseNewOrder();
                          return MergeOrder(Changed.Records());
                        });
}

TAppliedPlan ApplyPlan(TRecordStore& Store, const TPlan& Plan, bool AllowReorder) {
  TAppliedPlan Applied;
  // A store in order has no such places, which saves the count.
  const std::size_t StepsBefore = Store.InTimeOrder() ? 0 : StepsBack(Store.Records());
  // The removed records, kept until the order is known to be acceptable.
  history::TRecords Removed;
  Removed.reserve(Plan.Removed.size());
  // Copied before the edits are written, while the plan's numbers still fit the store.
  for (const std::int32_t Number : Plan.Removed) Removed.push_back(Store.Record(Number));
  Store.WriteFields(Plan.Edits, true);
  Store.DeleteRecords(Plan.Removed);
  if (!NeedsNewOrder(Store, StepsBefore)) return Applied;
  // Takes the plan back in reverse: the removed records go in first, so that the numbers of the
  // edits fit again, and then the old values are written.
  const auto Refused = [&] {
    Store.InsertRecords(Plan.Removed, Removed);
    Store.WriteFields(Plan.Edits, false);
  };
  if (!AllowReorder) {
    // The store is put back before the error is thrown, so a refused plan leaves no change behind.
    Refused();
    RefuseNewOrder();
  }
  try {
    // The order is also handed to the caller; it stays empty when none was needed.
    Applied.Order = MergeOrder(Store.Records());
    Store.Reorder(Applied.Order);
  } catch (...) {
    // Sorting needs memory and can fail, and then too the plan is undone before the error goes on.
    Refused();
    throw;
  }
  return Applied;
}

}  // namespace repair
