// SPDX-License-Identifier: GPL-3.0-or-later
#include "presentation/RecordTexts.h"

#include <bit>
#include <cstring>

#include "calendar/Clock.h"
#include "presentation/CsvExport.h"
#include "presentation/NumberText.h"
#include "weather/FloatBits.h"
#include "weather/MathErrors.h"
#include "weather/Weather.h"

namespace presentation {

namespace {

using history::THistoryRecord;

// A stored single widened to double. A signalling not-a-number fails here, as its widening
// would, before any arithmetic sees it; the test is on the bits, so it leaves no flag behind.
double StoredValue(const THistoryRecord& Record, std::size_t Offset) {
  const std::uint32_t Bits = Record.SingleBitsAt(Offset);
  if (weather::IsSignallingNanSingle(Bits)) throw weather::EInvalidOp();
  return static_cast<double>(std::bit_cast<float>(Bits));
}

constexpr char Placeholder[] = "--";

// The texts of one record, kept in fixed buffers so that a record costs no allocation; the
// date-time text, whose length the pattern decides, lives in a string of its own. Produce
// writes into it through one of the three ways below.
struct TTexts {
  char Numbers[PresentedValueCount][MaxFixedTextLength];
  std::size_t Lengths[PresentedValueCount] = {};
  std::string DateTime;
  std::string_view Separator;
  const TDateTimeFormat* DateTimeFormat = nullptr;

  std::string_view Text(int Value) const {
    if (Value == PresentedDateTime) return DateTime;
    return {Numbers[Value], Lengths[Value]};
  }
  void Integer(int Value, std::int32_t Number) {
    Lengths[Value] =
        static_cast<std::size_t>(AppendIntegerText(Numbers[Value], Number) - Numbers[Value]);
  }
  void Fixed(int Value, double Number, int Decimals) {
    Lengths[Value] = static_cast<std::size_t>(
        AppendFixedTextInto(Numbers[Value], Number, Decimals, Separator) - Numbers[Value]);
  }
  void DewPoint(double T, double RH) {
    Fixed(PresentedDewPoint, weather::DewPointForTenths(T, RH), 1);
  }
  void WindChill(double T, double V) {
    Fixed(PresentedWindChill, weather::WindChillForTenths(T, V), 1);
  }
  void Date(double Timestamp) {
    DateTime.clear();
    DateTimeFormat->AppendText(Timestamp, DateTime);
  }
  void SetPlaceholder(int Value) {
    std::memcpy(Numbers[Value], Placeholder, 2);
    Lengths[Value] = 2;
  }
};

// Every text is made and the first failure ends the record.
struct TStrictTexts {
  TTexts& Texts;
  template <typename TStep>
  void Step(int, TStep Make) {
    Make();
  }
  void Integer(int Value, std::int32_t Number) { Texts.Integer(Value, Number); }
  void Fixed(int Value, double Number, int Decimals) { Texts.Fixed(Value, Number, Decimals); }
  void DewPoint(double T, double RH) { Texts.DewPoint(T, RH); }
  void WindChill(double T, double V) { Texts.WindChill(T, V); }
  void Date(double Timestamp) { Texts.Date(Timestamp); }
  void SetPlaceholder(int Value) { Texts.SetPlaceholder(Value); }
};

// Each text is made on its own; one that fails stays empty.
struct TLenientTexts : TStrictTexts {
  template <typename TStep>
  void Step(int Value, TStep Make) {
    try {
      Make();
    } catch (const weather::EMathError&) {
      if (Value == PresentedDateTime) Texts.DateTime.clear();
      if (Value == PresentedWindSpeed) {
        Texts.Lengths[PresentedWindDirection] = 0;
        Texts.Lengths[PresentedWindChill] = 0;
      }
      Texts.Lengths[Value] = 0;
    }
  }
};

// Only the derivations run: nothing is written.
struct TCheckOnly {
  template <typename TStep>
  void Step(int, TStep Make) {
    Make();
  }
  void Integer(int, std::int32_t) {}
  void Fixed(int, double, int) {}
  // Where the derivation cannot fault nothing needs computing; elsewhere it runs for its faults.
  void DewPoint(double T, double RH) {
    if (!weather::DewPointCannotFault(T, RH)) (void)weather::DewPoint(T, RH);
  }
  void WindChill(double T, double V) {
    if (!weather::WindChillCannotFault(T, V)) (void)weather::WindChill(T, V);
  }
  void Date(double Timestamp) { (void)calendar::TimestampToMilliseconds(Timestamp); }
  void SetPlaceholder(int) {}
};

}  // namespace

TRecordFormatter::TRecordFormatter(const TRegionalSettings& Settings)
    : FSettings(Settings), FDateTimeFormat(Settings) {}

// The record texts in their order; every caller goes through here, so the grid, the export
// and the check agree on which value fails first.
template <typename TOut>
void TRecordFormatter::Produce(const THistoryRecord& Record, std::int32_t Row, TOut& Out) const {
  Out.Integer(PresentedRowNumber, Row);
  Out.Step(PresentedDateTime, [&] { Out.Date(Record.Timestamp()); });
  const auto Stored = [&](int Value, std::size_t Offset, int Decimals) {
    Out.Step(Value, [&] { Out.Fixed(Value, StoredValue(Record, Offset), Decimals); });
  };
  Stored(PresentedPressureAbs, THistoryRecord::OffsetPressureAbs, 1);
  Stored(PresentedPressureRel, THistoryRecord::OffsetPressureRel, 1);
  Stored(PresentedTempOutdoor, THistoryRecord::OffsetTempOutdoor, 1);
  Stored(PresentedHumidityOutdoor, THistoryRecord::OffsetHumidityOutdoor, 0);
  Out.Step(PresentedDewPoint, [&] {
    const double T = StoredValue(Record, THistoryRecord::OffsetTempOutdoor);
    const double RH = StoredValue(Record, THistoryRecord::OffsetHumidityOutdoor);
    Out.DewPoint(T, RH);
  });
  Stored(PresentedTempIndoor, THistoryRecord::OffsetTempIndoor, 1);
  Stored(PresentedHumidityIndoor, THistoryRecord::OffsetHumidityIndoor, 0);

  // The speed shown, the one tested against the limit and the one the wind chill gets are
  // the very same double.
  Out.Step(PresentedWindSpeed, [&] {
    const double WindSpeed = weather::MsToKmh(Record.WindSpeed());
    if (weather::WindAboveLimit(WindSpeed)) {
      Out.SetPlaceholder(PresentedWindSpeed);
      Out.SetPlaceholder(PresentedWindDirection);
      Out.SetPlaceholder(PresentedWindChill);
      return;
    }
    Out.Fixed(PresentedWindSpeed, WindSpeed, 1);
    Out.Fixed(PresentedWindDirection, weather::SectorToDegrees(Record.WindDirection()), 1);
    Out.Step(PresentedWindChill, [&] {
      const double T = StoredValue(Record, THistoryRecord::OffsetTempOutdoor);
      Out.WindChill(T, WindSpeed);
    });
  });
  Out.Step(PresentedGust, [&] {
    const double Gust = weather::MsToKmh(Record.WindGust());
    if (weather::WindAboveLimit(Gust)) {
      Out.SetPlaceholder(PresentedGust);
    } else {
      Out.Fixed(PresentedGust, Gust, 1);
    }
  });
  Stored(PresentedRainTotal, THistoryRecord::OffsetRainTotal, 1);
  Stored(PresentedRainRelative, THistoryRecord::OffsetRainRelative, 1);
}

TRecordTexts TRecordFormatter::RecordToTexts(const THistoryRecord& Record, std::int32_t Row) const {
  TTexts Texts;
  Texts.Separator = FSettings.DecimalSeparator;
  Texts.DateTimeFormat = &FDateTimeFormat;
  TStrictTexts Out{Texts};
  Produce(Record, Row, Out);
  TRecordTexts Result;
  for (int Value = 0; Value < PresentedValueCount; ++Value) Result[Value] = Texts.Text(Value);
  return Result;
}

TRecordTexts TRecordFormatter::DisplayTexts(const THistoryRecord& Record, std::int32_t Row) const {
  TTexts Texts;
  Texts.Separator = FSettings.DecimalSeparator;
  Texts.DateTimeFormat = &FDateTimeFormat;
  TLenientTexts Out{{Texts}};
  Produce(Record, Row, Out);
  TRecordTexts Result;
  for (int Value = 0; Value < PresentedValueCount; ++Value) Result[Value] = Texts.Text(Value);
  return Result;
}

void TRecordFormatter::CheckRecord(const THistoryRecord& Record) const {
  TCheckOnly Out;
  Produce(Record, 0, Out);
}

void TRecordFormatter::AppendCsvLine(const THistoryRecord& Record, std::int32_t Row,
                                     std::string& Out) const {
  // One set of buffers per thread, so that the date-time text keeps its capacity.
  thread_local TTexts Texts;
  Texts.Separator = FSettings.DecimalSeparator;
  Texts.DateTimeFormat = &FDateTimeFormat;
  TStrictTexts Strict{Texts};
  Produce(Record, Row, Strict);
  for (std::size_t Column = 0; Column < std::size(CsvColumns); ++Column) {
    if (Column > 0) Out += CsvSeparator;
    Out += Texts.Text(CsvColumns[Column].Value);
  }
  Out += CsvLineEnd;
}

TRecordTexts RecordToTexts(const THistoryRecord& Record, std::int32_t Row,
                           const TRegionalSettings& Settings) {
  return TRecordFormatter(Settings).RecordToTexts(Record, Row);
}

}  // namespace presentation
