// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SummaryOptions.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "cli/Options.h"

namespace cli {

namespace {

// Registers the four summary options on a CLI11 command and turns what the user typed into typed
// settings. The text as written lands in the string members of the arguments object, while the
// parsed value goes into its Given member from inside a callback. Those callbacks hold references
// to the arguments object, so it must outlive the parsing of the command line. An option left out
// runs no callback, and its setting keeps the value it had.
const TNameTable<int> DayStartNames = {{"0", 0}, {"9", 9}};
const TNameTable<summary::TDegreeDays> DegreeDayNames = {
    {"mean", summary::TDegreeDays::Mean}, {"integrated", summary::TDegreeDays::Integrated}};

// A temperature in degrees Celsius as written: a number with '.' decimals, within what a
// station measures.
std::optional<double> TemperatureOfText(const std::string& Text) {
  double Value = 0;
  const char* End = Text.data() + Text.size();
  const auto Result = std::from_chars(Text.data(), End, Value);
  // from_chars ignores the locale and skips neither blanks nor a leading '+'. It stops at the
  // first character that does not fit, so "18.3C" parses as 18.3 and is refused here because the
  // pointer is short of the end.
  if (Text.empty() || Result.ec != std::errc() || Result.ptr != End) return std::nullopt;
  // Written as a negated range so that NaN, which from_chars reads from "nan", fails too.
  if (!(Value >= -100.0 && Value <= 100.0)) return std::nullopt;
  return Value;
}

void AddBase(CLI::App& Command, const std::string& Name, const std::string& What, std::string& Text,
             double& Base) {
  Command.add_option(Name, Text, What)
      ->type_name("T")
      ->check(TextCheck([&Base](std::string& Written) -> std::string {
        const std::optional<double> Value = TemperatureOfText(Written);
        if (!Value) return Written + " is no temperature from -100 to 100 degrees Celsius";
        // The check itself stores the number; CLI11 binds the option to the text alone.
        Base = *Value;
        return std::string();
      }));
}

}  // namespace

void AddSummaryOptions(CLI::App& Command, TSummaryArguments& Arguments) {
  AddNameOption(Command, "--day-start", Arguments.DayStartName,
                "the hour at which a day begins: 0 (the default: a day from 00:00 exclusive to "
                "24:00 inclusive) or 9 (from 09:00 to 09:00 of the next morning, the day named "
                "by the date it starts on)",
                "0|9", DayStartNames,
                [&Arguments](int Hour) { Arguments.Given.DayStartHour = Hour; });
  AddBase(Command, "--base-heat",
          "the base of the heating degree days in degrees Celsius (the default 18.333..., that "
          "is 65 degrees Fahrenheit)",
          Arguments.BaseHeatText, Arguments.Given.BaseHeat);
  AddBase(Command, "--base-cool",
          "the base of the cooling degree days in degrees Celsius (the default 18.333..., that "
          "is 65 degrees Fahrenheit)",
          Arguments.BaseCoolText, Arguments.Given.BaseCool);
  AddNameOption(Command, "--degree-days", Arguments.DegreeDaysName,
                "mean (the default: the base against the day's mean temperature) or integrated "
                "(against each record's temperature, weighted by the time it stands for)",
                "mean|integrated", DegreeDayNames,
                [&Arguments](summary::TDegreeDays Kind) { Arguments.Given.DegreeDays = Kind; });
}

}  // namespace cli
