// SPDX-License-Identifier: GPL-3.0-or-later
// Any record under any regional settings through the record texts. Bytes 0 to 55 are the record
// (zero bytes where the input is shorter); the rest choose the row number and the settings.
// Only the three floating-point errors may be thrown, with no fault flag left pending; the same
// input gives the same result every time and on every way in (the formatter twice, a second
// formatter, the single-record function, the check, the CSV line, the texts for showing).

#include <fuzzer/FuzzedDataProvider.h>

#include <cfenv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <typeinfo>

#include "fuzz/FuzzCheck.h"
#include "history/HistoryRecord.h"
#include "presentation/DateTimeText.h"
#include "presentation/RecordTexts.h"
#include "presentation/RegionalSettings.h"
#include "weather/FloatingPoint.h"
#include "weather/MathErrors.h"

namespace {

using presentation::TRecordFormatter;
using presentation::TRecordTexts;
using presentation::TRegionalSettings;

// The texts, or the error that ended the record ("EInvalidOp: Invalid floating point operation").
struct TResult {
  TRecordTexts Texts;
  std::string Error;
  bool operator==(const TResult&) const = default;
};

template <typename TMake>
TResult Run(TMake Make) {
  TResult Result;
  try {
    Make(Result.Texts);
  } catch (const weather::EMathError& Error) {
    Result.Texts = {};
    Result.Error = std::string(typeid(Error).name()) + ": " + Error.what();
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "%s: %s\n", typeid(Error).name(), Error.what());
    FUZZ_CHECK(false, "an error other than a floating-point error");
  } catch (...) {
    FUZZ_CHECK(false, "something other than an exception was thrown");
  }
  FUZZ_CHECK(std::fetestexcept(weather::FaultFlags) == 0, "a fault flag is left pending");
  return Result;
}

// A one-character setting: one byte, or none.
std::string OneCharacter(FuzzedDataProvider& Bytes) {
  return Bytes.ConsumeBool() ? std::string(1, Bytes.ConsumeIntegral<char>()) : std::string();
}

TRegionalSettings Settings(FuzzedDataProvider& Bytes) {
  TRegionalSettings Settings;
  Settings.DecimalSeparator = OneCharacter(Bytes);
  Settings.DateSeparator = OneCharacter(Bytes);
  Settings.TimeSeparator = OneCharacter(Bytes);
  Settings.HourLeadingZero = Bytes.ConsumeIntegral<int>();
  Settings.Clock = Bytes.ConsumeIntegral<int>();
  Settings.DesignatorPosition = Bytes.ConsumeIntegral<int>();
  Settings.ShortDatePattern = Bytes.ConsumeRandomLengthString(48);
  Settings.AmDesignator = Bytes.ConsumeRandomLengthString(12);
  Settings.PmDesignator = Bytes.ConsumeRandomLengthString(12);
  if (Bytes.ConsumeBool()) {
    for (auto* Names : {&Settings.ShortMonthNames, &Settings.LongMonthNames}) {
      for (std::string& Name : *Names) Name = Bytes.ConsumeRandomLengthString(12);
    }
    for (auto* Names : {&Settings.ShortDayNames, &Settings.LongDayNames}) {
      for (std::string& Name : *Names) Name = Bytes.ConsumeRandomLengthString(12);
    }
  }
  return Settings;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  weather::ApplyFloatingPointSettings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  history::THistoryRecord Record{};
  const std::size_t RecordBytes = Size < Record.Image.size() ? Size : Record.Image.size();
  std::memcpy(Record.Image.data(), Data, RecordBytes);
  FuzzedDataProvider Bytes(Data + RecordBytes, Size - RecordBytes);
  const auto Row = Bytes.ConsumeIntegral<std::int32_t>();
  const TRegionalSettings Chosen = Settings(Bytes);

  const TRecordFormatter Formatter(Chosen);
  const TResult First = Run([&](TRecordTexts& Out) { Out = Formatter.RecordToTexts(Record, Row); });
  const TResult Again = Run([&](TRecordTexts& Out) { Out = Formatter.RecordToTexts(Record, Row); });
  FUZZ_CHECK(Again == First, "the same formatter gives another result the second time");
  const TRecordFormatter Second(Chosen);
  FUZZ_CHECK(Run([&](TRecordTexts& Out) { Out = Second.RecordToTexts(Record, Row); }) == First,
             "a second formatter of the same settings gives another result");
  FUZZ_CHECK(Run([&](TRecordTexts& Out) {
               Out = presentation::RecordToTexts(Record, Row, Chosen);
             }) == First,
             "RecordToTexts of the settings gives another result");
  FUZZ_CHECK(Run([&](TRecordTexts&) { Formatter.CheckRecord(Record); }).Error == First.Error,
             "CheckRecord does not throw what the texts throw");
  if (First.Error.empty()) {
    FUZZ_CHECK(
        First.Texts[presentation::PresentedDateTime].size() <= presentation::MaxDateTimeTextLength,
        "the date-time text is longer than 256 characters");
  }

  // The CSV line: the texts with their separators and CR LF, appended; nothing on an error.
  const std::string Before = "line before\r\n";
  std::string Line = Before;
  const TResult Csv = Run([&](TRecordTexts&) { Formatter.AppendCsvLine(Record, Row, Line); });
  FUZZ_CHECK(Csv.Error == First.Error, "the CSV line does not throw what the texts throw");
  if (First.Error.empty()) {
    std::size_t Length = Before.size() + 14 + 2;
    for (const std::string& Text : First.Texts) Length += Text.size();
    FUZZ_CHECK(Line.starts_with(Before) && Line.ends_with("\r\n") && Line.size() == Length,
               "the CSV line is not the texts, 14 separators and CR LF");
  } else {
    FUZZ_CHECK(Line == Before, "a failing CSV line left text behind");
  }

  // The texts for showing never fail, and are the texts wherever these do not fail.
  const TResult Shown = Run([&](TRecordTexts& Out) { Out = Formatter.DisplayTexts(Record, Row); });
  FUZZ_CHECK(Shown.Error.empty(), "the texts for showing threw");
  if (First.Error.empty()) FUZZ_CHECK(Shown.Texts == First.Texts, "the texts for showing differ");
  return 0;
}
