// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Repairs of what a station gets wrong: its clock (a shift, phantom dates, daylight saving,
// duplicates) and its rain gauge (a reset, a jump, rain that never fell). Each repair is
// planned from the records without changing them: a plan lists every field it changes, with
// its bits before and after, and the records it removes, so that it can be shown first, applied
// in one pass and undone exactly.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/Clock.h"
#include "datacheck/DataCheck.h"
#include "history/RecordStore.h"
#include "history/UndoHistory.h"

namespace repair {

// A repair that cannot be made as asked; the message is the user's.
class ERepairError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The repairs, in the order in which a run that combines them applies them: the clock first
// (the rain rules read the records in time order), duplicates once the time stamps are right,
// the rain last.
enum class TRepair : std::uint8_t {
  Shift,
  DaylightSaving,
  Phantoms,
  Duplicates,
  RainRebase,
  RainJump,
  RainNone,
};
inline constexpr std::size_t RepairCount = 7;

// The repair's text in summaries: "shift", "daylight saving", "phantom dates", "duplicates",
// "rain re-base", "rain jump", "no rain".
std::string_view RepairName(TRepair Repair);

// A field's text in the change lists: "time stamp", "rain total" (as the check names them).
std::string_view EditFieldName(const history::TFieldEdit& Edit);

// The value a field edit's bits stand for: the time stamp in days or the rain total in mm.
double EditValue(const history::TFieldEdit& Edit, bool New);

// What a repair would do. Edits name records by their numbers before the plan is applied,
// ascending, a record's fields in field order; Removed the records it takes out, ascending,
// each once, none of them edited. Notes say what was found and left as it was.
struct TPlan {
  TRepair Repair = TRepair::Shift;
  std::vector<history::TFieldEdit> Edits;
  std::vector<std::int32_t> Removed;
  std::vector<std::string> Notes;

  bool Empty() const { return Edits.empty() && Removed.empty(); }
  // The records the plan changes or removes.
  std::int64_t RecordsChanged() const;
};

// An offset of time as written: an optional sign, then either whole numbers each with its unit,
// days d, hours h, minutes m, seconds s, in that order ("-2h", "+3d", "90m", "1d12h"), or
// hours:minutes[:seconds] ("-00:05:00"). Throws ERepairError "OFFSET is not an offset of time
// (such as -2h, +3d, 90m or -00:05:00)." for anything else, and "OFFSET is longer than the
// dates that can be shown." for an offset beyond the span of dates.
calendar::TMilliseconds ParseOffset(std::string_view Text);

// The time stamp Timestamp moved by Offset milliseconds on the calendar's count: the whole
// millisecond it shows moves by Offset and any part of a millisecond beyond it is kept, so that
// moving back by the same offset gives the very same bits (within the years 1989 to 2079,
// where time stamps are spaced alike). None for a time stamp without a time, or a result
// outside the dates that can be shown. Throws nothing.
std::optional<double> ShiftedTimestamp(double Timestamp, calendar::TMilliseconds Offset) noexcept;

// The time stamps of records Range of Store moved by Offset. A time stamp without a time is
// left. Throws ERepairError when a record would leave the dates that can be shown ("The shift
// takes record N outside the dates that can be shown.") or land more than the check's days
// ahead after Now ("The shift takes record N into the future."), or std::bad_alloc.
TPlan PlanShift(const history::TRecordStore& Store, history::TEffectiveRange Range,
                calendar::TMilliseconds Offset, double Now,
                const datacheck::TCheckLimits& Limits = {});

// The blocks the check reports as shifted by a common offset within Range (under Limits at
// Now), each moved back by the offset that puts its first record one interval of the records
// (their median) after the record before it; a block is moved only when it then fills the room
// between its neighbours to within half an interval, or, at an end of the range, where the
// records across the jump place it. The others are noted and left. Throws std::bad_alloc.
TPlan PlanPhantoms(const history::TRecordStore& Store, history::TEffectiveRange Range,
                   const datacheck::TCheckLimits& Limits, double Now);

// A period of daylight saving of a zone, in the zone's standard time: clocks read standard
// time plus Saving from Begin to End.
struct TDaylightPeriod {
  calendar::TMilliseconds Begin;
  calendar::TMilliseconds End;
  calendar::TMilliseconds Saving;
};

enum class TClockDirection { LocalToStandard, StandardToLocal };

// LocalToStandard: the time stamps of Range, read as local clock time, put to standard time:
// those in a period moved back by its saving; of the hour repeated when the clocks go back,
// those before the time stamps step back (or repeat) count as summer time, those after as standard
// time; a record in the hour skipped when the clocks go forward is left and noted. StandardToLocal:
// the reverse, the records of a period moved on by its saving. Periods must be in time order,
// none overlapping. Throws ERepairError "Records N and N+1 are out of time order outside an
// hour that daylight saving repeats." for local time stamps that step back elsewhere, or
// std::bad_alloc.
TPlan PlanDaylightSaving(const history::TRecordStore& Store, history::TEffectiveRange Range,
                         std::span<const TDaylightPeriod> Periods, TClockDirection Direction);

enum class TKeep { First, Last };

// The records of Range whose 56 bytes repeat those of an earlier record of the range, and with
// SameTime those whose time stamp repeats another's (a not-a-number never does): of each group
// of one time stamp the first kept, or with Keep Last the last. Throws std::bad_alloc.
TPlan PlanDuplicates(const history::TRecordStore& Store, history::TEffectiveRange Range,
                     bool SameTime, TKeep Keep);

// The rain repairs read the rain totals of Range in record order and carry what they change to
// every later record of the store, so that the counter goes on without a step; the relative
// rain is left as it is. Totals are reckoned in the decimals they are written with, so that
// 0.3 mm added to 12.6 gives the total a station stores as 12.9. Each throws ERepairError for
// a range out of time order ("Records N and N+1 are out of time order: put the time stamps right
// first."), a rain total that is not a number ("The rain total of record N is not a number."),
// and std::bad_alloc.

// A fall of the total that the next records go on from: after a fall to at most the check's
// RainResetBelow (a counter that restarted from zero) the later totals are raised by the total
// before it; after any other fall (a counter that went back) by the fall. A lone fall, which
// the next record comes back from, is noted and left. Throws ERepairError also for a total
// that falls twice in a row ("The rain total falls at record N and again at record N+1: which
// fall is the reset cannot be told.") and for a range whose total falls and never rises ("The
// rain total never rises in the range: it is no counter to re-base.").
TPlan PlanRainRebase(const history::TRecordStore& Store, history::TEffectiveRange Range,
                     const datacheck::TCheckLimits& Limits);

// A rise by more than Limit mm from one record to the next that the next record does not come
// back from: the totals from that record on lowered by the rise. A lone jump is noted and left.
// Throws ERepairError also for a limit that is not above zero ("The rain limit must be above
// 0 mm.") and, for a total that never rises, as PlanRainRebase.
TPlan PlanRainJump(const history::TRecordStore& Store, history::TEffectiveRange Range,
                   double Limit);

// No rain in Range: its totals held at the total before the range (the first record's own when
// the range starts the store), and the later totals lowered by the rain taken out. Throws
// ERepairError also for a total that falls in the range ("The rain total falls at record N:
// re-base it first.").
TPlan PlanRainNone(const history::TRecordStore& Store, history::TEffectiveRange Range);

// Whether Store would be in time order once Plan is applied. Throws std::bad_alloc.
bool PlanKeepsTimeOrder(const history::TRecordStore& Store, const TPlan& Plan);

// The order in which merge puts records: by time stamp, equal time stamps in their order, the
// time stamps that are not finite at the end in their order. Order[i] is the index (from 0) of
// the record that goes to place i; empty when the records are in that order already. Throws
// std::bad_alloc.
std::vector<std::uint32_t> MergeOrder(std::span<const history::THistoryRecord> Records);

// What applying a plan did, for its undo: the plan's edits and removals and the order then put
// on the records (empty when none).
struct TAppliedPlan {
  std::vector<std::uint32_t> Order;
};

// Applies Plan to Store in one pass: the edits, then the removals, then, when the records are
// out of time order at more places than before (a time stamp below the one before it, or not a
// number), their merge order. Throws ERepairError "The repair
// leaves the records out of time order; allow a new order to sort them as merge does." when that
// order would be needed and AllowReorder is false, the store then unchanged; std::bad_alloc,
// the store then as it was.
TAppliedPlan ApplyPlan(history::TRecordStore& Store, const TPlan& Plan, bool AllowReorder);

// ApplyPlan as one step of History, which Undo takes back byte for byte. Returns the step, or
// nullptr for a plan that changes nothing. Throws as ApplyPlan; the store and the history are
// then as they were.
const history::TDeletion* ApplyPlanAsStep(history::TUndoHistory& History,
                                          history::TRecordStore& Store, const TPlan& Plan,
                                          bool AllowReorder);

}  // namespace repair
