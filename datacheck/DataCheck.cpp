// A first cut: the names, the "cannot be shown" rule and part of "out of range". The other
// rules, the limits of every field and the parallel pass follow.
#include "datacheck/DataCheck.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "weather/MathErrors.h"

namespace datacheck {

namespace {

using presentation::TPresentedValue;

// Both rule tables are indexed by the numeric value of TRule, so their entries must stay in the
// enumerators' order: CannotBeShown is 0 and Rain is 4. Reordering the enum without the tables
// compiles but gives wrong names.
constexpr std::string_view RuleNames[RuleCount] = {"cannot be shown", "time", "out of range",
                                                   "spike", "rain"};
constexpr std::string_view RuleKeys[RuleCount] = {"cannot-be-shown", "time", "out-of-range",
                                                  "spike", "rain"};

// Entry 0 is a blank placeholder, so that a TPresentedValue indexes the table directly. A value
// added to that enum needs a text at the same position here and in FieldKeys; a missing
// initialiser at the end compiles and leaves an empty name.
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

}  // namespace

// These four lookups make no range check: the argument must be a declared enumerator, and a field
// must be below PresentedValueCount.
std::string_view RuleName(TRule Rule) { return RuleNames[static_cast<std::size_t>(Rule)]; }
std::string_view RuleKey(TRule Rule) { return RuleKeys[static_cast<std::size_t>(Rule)]; }
std::string_view FieldName(TPresentedValue Field) { return FieldNames[Field]; }
std::string_view FieldKey(TPresentedValue Field) { return FieldKeys[Field]; }

// Each record of the range is tried against the formatter first and then against the limits, so
// findings come out in record order and, within a record, in rule order. A record that cannot be
// shown still has its limits checked and can yield several findings.
std::vector<TFinding> FindBadRecords(const history::TRecordStore& Store, std::int32_t First,
                                     std::int32_t Last, const TCheckLimits& Limits,
                                     const presentation::TRecordFormatter& Formatter,
                                     double /*Now*/) {
  std::vector<TFinding> Findings;
  const history::TEffectiveRange Range = history::EffectiveRange(First, Last, Store.RecordCount());
  // Number is the record's position in the store and goes into the findings as it is. With
  // Range.First 5 and Range.Count 3 the loop visits 5, 6 and 7; a count of 0 gives no findings.
  for (std::int32_t Number = Range.First; Number < Range.First + Range.Count; ++Number) {
    const history::THistoryRecord& Record = Store.Record(Number);
    try {
      // Failure is signalled by the exception alone, so the texts are built only for a record that
      // failed. Exceptions other than EMathError leave the function.
      Formatter.CheckRecord(Record);
    } catch (const weather::EMathError&) {
      const presentation::TRecordTexts Texts = Formatter.DisplayTexts(Record, Number);
      for (int Value = presentation::PresentedDateTime; Value < presentation::PresentedValueCount;
           ++Value) {
        // The first empty text, in enumerator order, names the field that failed.
        if (Texts[static_cast<std::size_t>(Value)].empty()) {
          Findings.push_back({Number, TRule::CannotBeShown, static_cast<TPresentedValue>(Value),
                              std::nan(""), std::nan("")});
          // One such finding per record is enough, even when several texts are empty.
          break;
        }
      }
    }
    const auto Range1 = [&](TPresentedValue Field, double Value, const TLimitRange& Limit) {
      // The negated comparison is deliberate: a NaN compares false with everything, so it lands
      // here, while Value < Limit.Min would let it through both tests. Both limits are allowed:
      // with a maximum of 60, 60.0 passes and 60.5 is reported with Reference 60.
      if (!(Value >= Limit.Min)) {
        Findings.push_back({Number, TRule::OutOfRange, Field, Value, Limit.Min});
      } else if (Value > Limit.Max) {
        Findings.push_back({Number, TRule::OutOfRange, Field, Value, Limit.Max});
      }
    };
    // The order of these calls is the order of a record's findings, so keep it in field order.
    Range1(presentation::PresentedTempOutdoor, Record.TempOutdoor(), Limits.TempOutdoor);
    Range1(presentation::PresentedHumidityOutdoor, Record.HumidityOutdoor(),
           Limits.HumidityOutdoor);
    Range1(presentation::PresentedWindSpeed, Record.WindSpeed(), Limits.WindSpeed);
  }
  return Findings;
}

double NowTimestamp() {
  // Universal time for now; the local offset follows.
  return 25569.0 + static_cast<double>(std::time(nullptr)) / 86400.0;
}

std::array<std::size_t, RuleCount> CountByRule(std::span<const TFinding> Findings) {
  // The braces set every count to zero, so a rule without findings reports 0.
  std::array<std::size_t, RuleCount> Counts{};
  for (const TFinding& Finding : Findings) ++Counts[static_cast<std::size_t>(Finding.Rule)];
  return Counts;
}

std::string FindingText(const TFinding& Finding) {
  // This must come before the comparison, because such a finding holds NaN in both Value and
  // Reference.
  if (Finding.Rule == TRule::CannotBeShown) return "cannot be made";
  return (Finding.Value > Finding.Reference ? "above " : "below ") +
         std::to_string(Finding.Reference);
}

std::string ValueText(const TFinding& Finding, const presentation::TRecordFormatter&) {
  // Tested first to give one fixed spelling, since std::to_string would write a NaN in the C
  // library's own form.
  if (std::isnan(Finding.Value)) return "NAN";
  return std::to_string(Finding.Value);
}

}  // namespace datacheck
