// SPDX-License-Identifier: GPL-3.0-or-later
#include "datacheck/CheckOptions.h"

#include <array>
#include <charconv>
#include <optional>

#include "calendar/Calendar.h"
#include "weather/FloatBits.h"

namespace datacheck {

namespace {

// Turns text settings into data check limits and rule sets, and limits back into text. One table
// ties each key to a member of TCheckLimits; the reading and the writing function both find their
// row through DefinitionOf and then switch on its kind, which decides the syntax and the member
// pointer to follow. New values are parsed and checked in local copies before the caller's object
// is assigned, so a refused text changes nothing. Refusals come back as messages and success as an
// empty string. No state is kept between calls.
enum class TKind : std::uint8_t {
  Range,      // MIN..MAX
  Threshold,  // a number of 0 or more
  Date,       // YYYY-MM-DD
};

// A row sets one of the two member pointers: Range for TKind::Range, Value for the other kinds.
// The switches below follow the pointer that Kind implies without testing it for null, so a new
// row must keep the two in step.
struct TDefinition {
  TLimitKey Key;
  TKind Kind;
  TLimitRange TCheckLimits::*Range;
  double TCheckLimits::*Value;
};

// clang-format off
constexpr TDefinition Definitions[] = {
    {{"time.earliest",                     "YYYY-MM-DD", "the earliest plausible day"},                               TKind::Date,      nullptr, &TCheckLimits::EarliestTimestamp},
    {{"time.ahead-days",                   "D",          "days a time stamp may lie after the check"},                TKind::Threshold, nullptr, &TCheckLimits::AheadDays},
    {{"time.gap-days",                     "D",          "the longest gap in days; 0: gap-factor times the median"},  TKind::Threshold, nullptr, &TCheckLimits::GapDays},
    {{"time.gap-factor",                   "F",          "the longest gap in median intervals"},                      TKind::Threshold, nullptr, &TCheckLimits::GapFactor},
    {{"out-of-range.abs-pressure",         "MIN..MAX",   "hPa"},                                                      TKind::Range,     &TCheckLimits::PressureAbs, nullptr},
    {{"out-of-range.rel-pressure",         "MIN..MAX",   "hPa"},                                                      TKind::Range,     &TCheckLimits::PressureRel, nullptr},
    {{"out-of-range.temp-outdoor",         "MIN..MAX",   "degrees C"},                                                TKind::Range,     &TCheckLimits::TempOutdoor, nullptr},
    {{"out-of-range.humidity-outdoor",     "MIN..MAX",   "%"},                                                        TKind::Range,     &TCheckLimits::HumidityOutdoor, nullptr},
    {{"out-of-range.temp-indoor",          "MIN..MAX",   "degrees C"},                                                TKind::Range,     &TCheckLimits::TempIndoor, nullptr},
    {{"out-of-range.humidity-indoor",      "MIN..MAX",   "%"},                                                        TKind::Range,     &TCheckLimits::HumidityIndoor, nullptr},
    {{"out-of-range.wind-speed",           "MIN..MAX",   "m/s"},                                                      TKind::Range,     &TCheckLimits::WindSpeed, nullptr},
    {{"out-of-range.wind-direction",       "MIN..MAX",   "sector"},                                                   TKind::Range,     &TCheckLimits::WindDirection, nullptr},
    {{"out-of-range.gust",                 "MIN..MAX",   "m/s"},                                                      TKind::Range,     &TCheckLimits::WindGust, nullptr},
    {{"out-of-range.rain-total",           "MIN..MAX",   "mm"},                                                       TKind::Range,     &TCheckLimits::RainTotal, nullptr},
    {{"out-of-range.relative-rain",        "MIN..MAX",   "mm"},                                                       TKind::Range,     &TCheckLimits::RainRelative, nullptr},
    {{"spike.temp",                        "J",          "degrees C, both temperatures"},                             TKind::Threshold, nullptr, &TCheckLimits::SpikeTemp},
    {{"spike.pressure",                    "J",          "hPa, both pressures"},                                      TKind::Threshold, nullptr, &TCheckLimits::SpikePressure},
    {{"spike.humidity",                    "J",          "%, both humidities"},                                       TKind::Threshold, nullptr, &TCheckLimits::SpikeHumidity},
    {{"spike.gust",                        "J",          "m/s"},                                                      TKind::Threshold, nullptr, &TCheckLimits::SpikeGust},
    {{"rain.reset-below",                  "MM",         "how low a falling rain total may go as a reset"},           TKind::Threshold, nullptr, &TCheckLimits::RainResetBelow},
    {{"rain.jump",                         "MM",         "how far a rain total may rise from one record to the next"}, TKind::Threshold, nullptr, &TCheckLimits::RainJump},
};
// clang-format on

constexpr std::array<TLimitKey, std::size(Definitions)> Keys = [] {
  // Copies the public part of each row at compile time, so that LimitKeys can hand out a
  // contiguous span whose order and length follow the table.
  std::array<TLimitKey, std::size(Definitions)> Result{};
  for (std::size_t Index = 0; Index < std::size(Definitions); ++Index) {
    Result[Index] = Definitions[Index].Key;
  }
  return Result;
}();

// A linear search for the exact key, case included. The result points into the static table and so
// stays valid; it is null for an unknown key.
const TDefinition* DefinitionOf(std::string_view Key) {
  for (const TDefinition& Definition : Definitions) {
    if (Definition.Key.Key == Key) return &Definition;
  }
  return nullptr;
}

// A decimal number with an optional "+", or an infinity; not a not-a-number.
std::optional<double> ParseNumber(std::string_view Text) {
  // std::from_chars takes a minus but no plus, so the plus is removed here. The second test is
  // needed because "+-5" would otherwise be read as -5.
  if (Text.starts_with('+')) {
    Text.remove_prefix(1);
    if (Text.starts_with('+') || Text.starts_with('-')) return std::nullopt;
  }
  if (Text.empty()) return std::nullopt;
  double Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // The whole text must be used up, which refuses "12abc". A number too large for a double, such
  // as "1e999", is refused as an error, while a written "inf" passes. "nan" parses without an
  // error and needs its own test.
  if (Error != std::errc() || End != Text.data() + Text.size() || weather::IsNan(Value)) {
    return std::nullopt;
  }
  return Value;
}

// A whole number of exactly Digits digits.
std::optional<unsigned> ParseDigits(std::string_view Text, std::size_t Digits) {
  // The fixed length also bounds the value: the four digits of a year give at most 9999, so the
  // sum below cannot overflow.
  if (Text.size() != Digits) return std::nullopt;
  unsigned Value = 0;
  for (const char Character : Text) {
    if (Character < '0' || Character > '9') return std::nullopt;
    Value = Value * 10 + static_cast<unsigned>(Character - '0');
  }
  return Value;
}

// The day number is returned as a double because the limit it goes into is one.
std::optional<double> ParseDate(std::string_view Text) {
  // The length is tested first, which keeps the indexes and the substrings below within the text.
  if (Text.size() != 10 || Text[4] != '-' || Text[7] != '-') return std::nullopt;
  const std::optional<unsigned> Year = ParseDigits(Text.substr(0, 4), 4);
  const std::optional<unsigned> Month = ParseDigits(Text.substr(5, 2), 2);
  const std::optional<unsigned> Day = ParseDigits(Text.substr(8, 2), 2);
  // The order matters: the parts are known to exist before they are read, and the month is known
  // to be 1 to 12 before DaysInMonth is asked. 2023-02-29 fails only at the last test, as that
  // February has 28 days.
  if (!Year || !Month || !Day || *Year < 1 || *Month < 1 || *Month > 12 || *Day < 1 ||
      *Day > calendar::DaysInMonth(*Year, *Month)) {
    return std::nullopt;
  }
  return static_cast<double>(calendar::DayNumberOfDate(*Year, *Month, *Day));
}

// Without a precision, std::to_chars writes the shortest text that reads back as the same double,
// whatever the locale. It adds no terminating zero, so the returned pointer marks the end.
std::string Number(double Value) {
  char Buffer[64];
  return std::string(Buffer, std::to_chars(Buffer, Buffer + sizeof Buffer, Value).ptr);
}

}  // namespace

std::span<const TLimitKey> LimitKeys() { return Keys; }

std::string LimitValueText(std::string_view Key, const TCheckLimits& Limits) {
  const TDefinition* Definition = DefinitionOf(Key);
  if (Definition == nullptr) return {};
  switch (Definition->Kind) {
    case TKind::Range: {
      const TLimitRange& Range = Limits.*Definition->Range;
      // Limits of -60 and 60 give "-60..60", and an infinite one gives "inf" or "-inf";
      // ApplyLimitSetting reads these forms back.
      return Number(Range.Min) + ".." + Number(Range.Max);
    }
    case TKind::Threshold:
      return Number(Limits.*Definition->Value);
    case TKind::Date:
      return IsoTimestampText(Limits.*Definition->Value);
  }
  return {};
}

std::string ApplyLimitSetting(std::string_view Setting, TCheckLimits& Limits) {
  const std::string Prefix = std::string(Setting) + ": ";
  // The first equals sign divides the setting; a later one stays in the value, where the parsers
  // refuse it.
  const std::size_t Equals = Setting.find('=');
  if (Equals == std::string_view::npos) return Prefix + "not KEY=VALUE";
  const std::string_view Key = Setting.substr(0, Equals);
  const std::string_view Value = Setting.substr(Equals + 1);
  const TDefinition* Definition = DefinitionOf(Key);
  if (Definition == nullptr) return Prefix + "no limit is named " + std::string(Key);

  switch (Definition->Kind) {
    case TKind::Range: {
      const std::size_t Dots = Value.find("..");
      // A value of two characters that contains ".." is nothing but the dots, so it names no limit
      // to change.
      if (Dots == std::string_view::npos || Value.size() == 2) {
        return Prefix + std::string(Value) + " is not MIN..MAX, MIN.. or ..MAX";
      }
      // Starting from the current range lets an empty side keep its limit: with -60..60 in force,
      // "..45" gives -60..45. It also keeps a good lower limit from being stored when the upper
      // one fails to parse.
      TLimitRange Range = Limits.*Definition->Range;
      const std::string_view MinText = Value.substr(0, Dots);
      const std::string_view MaxText = Value.substr(Dots + 2);
      for (const auto& [Text, Place] : {std::pair{MinText, &Range.Min}, {MaxText, &Range.Max}}) {
        if (Text.empty()) continue;
        const std::optional<double> Parsed = ParseNumber(Text);
        if (!Parsed) return Prefix + std::string(Text) + " is not a number";
        *Place = *Parsed;
      }
      // Compared after both sides are merged, so "70.." is refused while the upper limit is 60,
      // though only one side was given. Equal limits are accepted.
      if (Range.Min > Range.Max) {
        return Prefix + "the lower limit " + Number(Range.Min) + " is above the upper limit " +
               Number(Range.Max);
      }
      Limits.*Definition->Range = Range;
      return {};
    }
    case TKind::Threshold: {
      const std::optional<double> Parsed = ParseNumber(Value);
      if (!Parsed || *Parsed < 0)
        return Prefix + std::string(Value) + " is not a number of 0 or more";
      Limits.*Definition->Value = *Parsed;
      return {};
    }
    case TKind::Date: {
      const std::optional<double> Parsed = ParseDate(Value);
      if (!Parsed) return Prefix + std::string(Value) + " is not a date YYYY-MM-DD";
      Limits.*Definition->Value = *Parsed;
      return {};
    }
  }
  return {};
}

// The list replaces the previous contents of Rules and is not added to them. A rule named twice
// just sets the same bit again.
std::string ParseRuleList(std::string_view List, TRuleSet& Rules) {
  TRuleSet Chosen;
  std::string_view Rest = List;
  // The body runs at least once, so an empty list is looked up as an empty key, as is the piece
  // after a trailing comma.
  for (;;) {
    const std::size_t Comma = Rest.find(',');
    const std::string_view Key = Rest.substr(0, Comma);
    const std::optional<TRule> Rule = RuleOfKey(Key);
    if (!Rule) {
      std::string Known;
      for (std::size_t Index = 0; Index < RuleCount; ++Index) {
        Known += (Index > 0 ? ", " : "") + std::string(RuleKey(static_cast<TRule>(Index)));
      }
      return (Key.empty() ? std::string("an empty name") : std::string(Key)) +
             " is not a rule: " + Known;
    }
    Chosen.set(static_cast<std::size_t>(*Rule));
    // This must come before the prefix is removed: npos + 1 wraps to 0, nothing would be removed,
    // and the last key would be read again without end.
    if (Comma == std::string_view::npos) break;
    Rest.remove_prefix(Comma + 1);
  }
  Rules = Chosen;
  return {};
}

}  // namespace datacheck
