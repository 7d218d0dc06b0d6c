// SPDX-License-Identifier: GPL-3.0-or-later
#include "datacheck/CheckOptions.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using datacheck::ApplyLimitSetting;
using datacheck::LimitValueText;
using datacheck::TCheckLimits;

// Pins down the text interface of the check options: how limits are shown, set and refused, and
// how lists of rule names become a rule set. LimitValueText turns a limit into text and
// ApplyLimitSetting reads a KEY=VALUE text into a TCheckLimits, returning an empty string on
// success and the reason otherwise. ParseRuleList reports in the same way. The tests compare whole
// strings, so a change of wording, number format or key order shows up here. Limits are built
// afresh for each case, so no case depends on another.
TEST(CheckOptionsTest, EveryKeyShowsItsDefault) {
  std::vector<std::string> Shown;
  for (const datacheck::TLimitKey& Key : datacheck::LimitKeys()) {
    Shown.push_back(std::string(Key.Key) + "=" + LimitValueText(Key.Key, TCheckLimits()));
  }
  // The comparison covers order and number as well as text, so a key added, removed or moved in
  // LimitKeys needs the same change in this list.
  EXPECT_EQ(Shown, (std::vector<std::string>{
                       "time.earliest=1990-01-01",
                       "time.ahead-days=1",
                       "time.gap-days=0",
                       "time.gap-factor=10",
                       "out-of-range.abs-pressure=850..1100",
                       "out-of-range.rel-pressure=850..1100",
                       "out-of-range.temp-outdoor=-60..60",
                       "out-of-range.humidity-outdoor=1..100",
                       "out-of-range.temp-indoor=-20..50",
                       "out-of-range.humidity-indoor=1..100",
                       "out-of-range.wind-speed=0..50",
                       "out-of-range.wind-direction=0..15",
                       "out-of-range.gust=0..50",
                       "out-of-range.rain-total=0..inf",
                       "out-of-range.relative-rain=0..inf",
                       "spike.temp=10",
                       "spike.pressure=10",
                       "spike.humidity=30",
                       "spike.gust=30",
                       "rain.reset-below=1",
                       "rain.jump=100",
                   }));
  // Each written value reads back as itself.
  for (const datacheck::TLimitKey& Key : datacheck::LimitKeys()) {
    TCheckLimits Limits;
    // Builds the setting from the shown text, which ties the two functions together: whatever form
    // LimitValueText writes, ApplyLimitSetting has to accept, including "inf" and the date.
    const std::string Setting = std::string(Key.Key) + "=" + LimitValueText(Key.Key, Limits);
    EXPECT_EQ(ApplyLimitSetting(Setting, Limits), "");
    EXPECT_EQ(LimitValueText(Key.Key, Limits), LimitValueText(Key.Key, TCheckLimits()));
  }
}

// Compares the text shown after the settings, not the text typed: "+1e1..+2E1" comes back as
// "10..20". An open side keeps the limit in force, so "..45" on the default -60..60 gives
// "-60..45".
TEST(CheckOptionsTest, SettingsChangeTheirLimitInTurn) {
  struct TCase {
    // Applied from first to last to the same limits; only the value of Key is compared afterwards.
    std::vector<const char*> Settings;
    const char* Key;
    const char* Expected;
  };
  const TCase Cases[] = {
      {{"out-of-range.temp-outdoor=-40..45"}, "out-of-range.temp-outdoor", "-40..45"},
      {{"out-of-range.temp-outdoor=..45"}, "out-of-range.temp-outdoor", "-60..45"},
      {{"out-of-range.temp-outdoor=-70.5.."}, "out-of-range.temp-outdoor", "-70.5..60"},
      {{"out-of-range.temp-outdoor=+1e1..+2E1"}, "out-of-range.temp-outdoor", "10..20"},
      {{"out-of-range.gust=-inf..inf"}, "out-of-range.gust", "-inf..inf"},
      {{"out-of-range.wind-direction=0..16"}, "out-of-range.wind-direction", "0..16"},
      // A one-sided range builds on the one before it.
      {{"out-of-range.temp-indoor=..80", "out-of-range.temp-indoor=70.."},
       "out-of-range.temp-indoor",
       "70..80"},
      {{"out-of-range.humidity-outdoor=5..5"}, "out-of-range.humidity-outdoor", "5..5"},
      {{"spike.temp=8"}, "spike.temp", "8"},
      {{"spike.gust=inf"}, "spike.gust", "inf"},
      {{"spike.humidity=0"}, "spike.humidity", "0"},
      {{"rain.jump=50.5"}, "rain.jump", "50.5"},
      {{"rain.reset-below=0.2"}, "rain.reset-below", "0.2"},
      {{"time.gap-days=0.5"}, "time.gap-days", "0.5"},
      {{"time.gap-factor=3"}, "time.gap-factor", "3"},
      {{"time.ahead-days=0"}, "time.ahead-days", "0"},
      {{"time.earliest=2000-02-29"}, "time.earliest", "2000-02-29"},
      {{"time.earliest=0001-01-01"}, "time.earliest", "0001-01-01"},
  };
  for (const TCase& Case : Cases) {
    TCheckLimits Limits;
    // The order matters for temp-indoor: "..80" first widens the default -20..50 to -20..80, and
    // only then is a lower limit of 70 below the upper one.
    for (const char* Setting : Case.Settings) EXPECT_EQ(ApplyLimitSetting(Setting, Limits), "");
    EXPECT_EQ(LimitValueText(Case.Key, Limits), Case.Expected);
  }
  TCheckLimits Limits;
  // An ASSERT, so that a refused setting ends the test here instead of letting the next line
  // compare an unchanged limit.
  ASSERT_EQ(ApplyLimitSetting("time.earliest=2000-01-01", Limits), "");
  // Dates are held as days since 30 December 1899: 1 January 1900 is day 2, and the 36524 days of
  // 1900 to 1999 bring 1 January 2000 to 36526.
  EXPECT_EQ(Limits.EarliestTimestamp, 36526.0);
}

// Each reason begins with the setting exactly as given, then a colon and the cause. That is why
// the empty setting yields ": not KEY=VALUE" and why " 1" keeps its space in the message.
TEST(CheckOptionsTest, ASettingThatDoesNotParseSaysWhyAndChangesNothing) {
  struct TCase {
    const char* Setting;
    const char* Reason;
  };
  // Some cases depend on the defaults or mark an edge. "60.." for gust fails because the upper
  // limit in force is 50, so the order is judged after the open side is filled in. A typed "inf"
  // is a valid range limit, but "1e999", too large for a double, is not a number. 1990-02-29 fails
  // because 1990 is no leap year.
  const TCase Cases[] = {
      {"spike.temp", "spike.temp: not KEY=VALUE"},
      {"", ": not KEY=VALUE"},
      {"spike.temp-outdoor=8", "spike.temp-outdoor=8: no limit is named spike.temp-outdoor"},
      {"out-of-range.dew-point=0..1",
       "out-of-range.dew-point=0..1: no limit is named out-of-range.dew-point"},
      {"=5", "=5: no limit is named "},
      {"out-of-range.gust=5", "out-of-range.gust=5: 5 is not MIN..MAX, MIN.. or ..MAX"},
      {"out-of-range.gust=..", "out-of-range.gust=..: .. is not MIN..MAX, MIN.. or ..MAX"},
      {"out-of-range.gust=a..5", "out-of-range.gust=a..5: a is not a number"},
      {"out-of-range.gust=1..5x", "out-of-range.gust=1..5x: 5x is not a number"},
      {"out-of-range.gust=nan..5", "out-of-range.gust=nan..5: nan is not a number"},
      {"out-of-range.gust=1,5..5", "out-of-range.gust=1,5..5: 1,5 is not a number"},
      {"out-of-range.gust=+-1..5", "out-of-range.gust=+-1..5: +-1 is not a number"},
      {"out-of-range.gust=0x10..20", "out-of-range.gust=0x10..20: 0x10 is not a number"},
      {"out-of-range.gust= 1..5", "out-of-range.gust= 1..5:  1 is not a number"},
      {"out-of-range.gust=1e999..5", "out-of-range.gust=1e999..5: 1e999 is not a number"},
      {"out-of-range.gust=6..5",
       "out-of-range.gust=6..5: the lower limit 6 is above the upper limit 5"},
      {"out-of-range.gust=60..",
       "out-of-range.gust=60..: the lower limit 60 is above the upper limit 50"},
      {"spike.temp=-1", "spike.temp=-1: -1 is not a number of 0 or more"},
      {"spike.temp=", "spike.temp=:  is not a number of 0 or more"},
      {"rain.jump=-inf", "rain.jump=-inf: -inf is not a number of 0 or more"},
      {"time.gap-days=NaN", "time.gap-days=NaN: NaN is not a number of 0 or more"},
      {"time.earliest=1990-1-1", "time.earliest=1990-1-1: 1990-1-1 is not a date YYYY-MM-DD"},
      {"time.earliest=1990-02-29", "time.earliest=1990-02-29: 1990-02-29 is not a date YYYY-MM-DD"},
      {"time.earliest=1990-13-01", "time.earliest=1990-13-01: 1990-13-01 is not a date YYYY-MM-DD"},
      {"time.earliest=0000-01-01", "time.earliest=0000-01-01: 0000-01-01 is not a date YYYY-MM-DD"},
      {"time.earliest=32874", "time.earliest=32874: 32874 is not a date YYYY-MM-DD"},
  };
  for (const TCase& Case : Cases) {
    TCheckLimits Limits;
    EXPECT_EQ(ApplyLimitSetting(Case.Setting, Limits), Case.Reason);
    // Goes through all keys, not just the one named, so a range whose first half parsed, as in
    // "1..5x", must not leave that half behind.
    for (const datacheck::TLimitKey& Key : datacheck::LimitKeys()) {
      EXPECT_EQ(LimitValueText(Key.Key, Limits), LimitValueText(Key.Key, TCheckLimits()))
          << Case.Setting;
    }
  }
}

// Covers accepted lists first, then refused ones, whose reason ends with the known names in the
// order of their bits.
TEST(CheckOptionsTest, RuleListsNameRulesByTheirKeys) {
  datacheck::TRuleSet Rules;
  EXPECT_EQ(datacheck::ParseRuleList("cannot-be-shown,spike", Rules), "");
  // to_string writes the highest bit first, so the rightmost digit is cannot-be-shown, bit 0, and
  // spike is bit 3.
  EXPECT_EQ(Rules.to_string(), "01001");  // spike, cannot be shown
  // Uses the same Rules again: the bits of the first list are gone from the result, so a list
  // replaces the set instead of adding to it. Naming rain twice has no further effect.
  EXPECT_EQ(datacheck::ParseRuleList("rain,time,rain", Rules), "");
  EXPECT_EQ(Rules.to_string(), "10010");
  const std::string Known = " is not a rule: cannot-be-shown, time, out-of-range, spike, rain";
  // Names must match exactly, in case and hyphens. The comma at the end of "time," starts another,
  // empty name, and this refuses the whole list although "time" is known.
  for (const auto& [List, Reason] :
       std::vector<std::pair<const char*, std::string>>{{"frob", "frob" + Known},
                                                        {"time,", "an empty name" + Known},
                                                        {"", "an empty name" + Known},
                                                        {"out of range", "out of range" + Known},
                                                        {"Time", "Time" + Known}}) {
    // Starts from a known set, so the comparison below shows that a refused list wrote nothing to
    // it, not even the names before the bad one.
    datacheck::TRuleSet Unchanged = datacheck::DefaultCleanRules();
    EXPECT_EQ(datacheck::ParseRuleList(List, Unchanged), Reason);
    EXPECT_EQ(Unchanged, datacheck::DefaultCleanRules());
  }
}

}  // namespace
