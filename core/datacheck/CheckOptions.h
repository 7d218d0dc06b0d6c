// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "datacheck/DataCheck.h"

namespace datacheck {

// The limits a user may set, as KEY=VALUE:
//   time.earliest=YYYY-MM-DD     the earliest plausible day (EarliestTimestamp)
//   time.ahead-days=D            days a time stamp may lie after the check (AheadDays)
//   time.gap-days=D              the gap limit in days; 0: GAP-FACTOR times the median (GapDays)
//   time.gap-factor=F            the gap limit in median intervals (GapFactor)
//   out-of-range.FIELD=MIN..MAX  a field's range; FIELD is the FieldKey of a stored field but the
//                                time stamp (abs-pressure, ..., wind-direction, ..., relative-rain)
//   spike.temp=J, spike.pressure=J, spike.humidity=J, spike.gust=J
//                                the jump that makes a spike, for both fields of a kind
//   rain.reset-below=MM          how low a falling rain total may go as a reset (RainResetBelow)
//   rain.jump=MM                 how far a rain total may rise between records (RainJump)
// Numbers are decimal, read as std::from_chars reads them (no locale), with an optional "+";
// "inf" and "-inf" switch a limit off, "nan" is refused. In a range an empty side keeps that
// limit as it is ("..45" changes only the upper one); a range must end with its lower limit not
// above its upper one. A single threshold is 0 or more.
struct TLimitKey {
  std::string_view Key;
  std::string_view Value;  // what the value is: "MIN..MAX", "D", "YYYY-MM-DD", ...
  std::string_view Meaning;
};

// Every key, in the order above, with out-of-range.FIELD written out for each field.
std::span<const TLimitKey> LimitKeys();

// The current value of the limit Key names under Limits, as its value would be written:
// "-60..60", "10", "1990-01-01". Key must be one of LimitKeys.
std::string LimitValueText(std::string_view Key, const TCheckLimits& Limits);

// Sets the limit that Setting ("KEY=VALUE") names in Limits. Returns "" when it is set,
// otherwise why not, beginning with the setting ("out-of-range.temp=1..2: no limit is named
// out-of-range.temp"); Limits is then as it was. Never throws but std::bad_alloc.
std::string ApplyLimitSetting(std::string_view Setting, TCheckLimits& Limits);

// The rules of a comma-separated list of rule keys ("cannot-be-shown,spike"), into Rules.
// Returns "" when the list parses, otherwise why not ("frob is not a rule: ..."); Rules is then
// as it was.
std::string ParseRuleList(std::string_view List, TRuleSet& Rules);

}  // namespace datacheck
