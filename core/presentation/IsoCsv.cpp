// SPDX-License-Identifier: GPL-3.0-or-later
#include "presentation/IsoCsv.h"

#include <bit>
#include <charconv>
#include <cstddef>
#include <optional>

#include "calendar/Clock.h"
#include "calendar/IsoText.h"
#include "presentation/ParallelRecords.h"
#include "presentation/RecordValues.h"
#include "weather/FloatBits.h"

namespace presentation {

namespace {

using history::THistoryRecord;

// Appends the text of a record's field to Text, unquoted; nothing where the record gives no
// value.
using TIsoField = void (*)(const THistoryRecord& Record, std::string& Text);

// A column of the export: its header and its field.
struct TIsoColumn {
  std::string_view Header;
  TIsoField Field;
};

void TimeField(const THistoryRecord& Record, std::string& Text) {
  if (const std::optional<calendar::TMilliseconds> Time =
          calendar::TimestampTime(Record.Timestamp())) {
    calendar::AppendIsoDateTime(*Time, calendar::TIsoForm{}, Text);
  }
}

template <float (*Value)(const THistoryRecord&)>
void NumberField(const THistoryRecord& Record, std::string& Text) {
  const float Number = Value(Record);
  if (!weather::IsFiniteSingle(std::bit_cast<std::uint32_t>(Number))) return;
  char Digits[32];  // a single's shortest text takes at most 15
  Text.append(Digits, std::to_chars(Digits, Digits + sizeof Digits, Number).ptr);
}

template <std::size_t Offset>
float Stored(const THistoryRecord& Record) {
  return StoredValue(Record, Offset);
}

// clang-format off
constexpr TIsoColumn IsoColumns[] = {
    {"time",             TimeField},
    {"pressure_abs_hpa", NumberField<Stored<THistoryRecord::OffsetPressureAbs>>},
    {"pressure_rel_hpa", NumberField<Stored<THistoryRecord::OffsetPressureRel>>},
    {"temp_out_c",       NumberField<Stored<THistoryRecord::OffsetTempOutdoor>>},
    {"humidity_out_pct", NumberField<Stored<THistoryRecord::OffsetHumidityOutdoor>>},
    {"temp_in_c",        NumberField<Stored<THistoryRecord::OffsetTempIndoor>>},
    {"humidity_in_pct",  NumberField<Stored<THistoryRecord::OffsetHumidityIndoor>>},
    {"dew_point_c",      NumberField<DewPointValue>},
    {"wind_speed_kmh",   NumberField<WindSpeedValue>},
    {"wind_dir_deg",     NumberField<WindDirectionValue>},
    {"wind_chill_c",     NumberField<WindChillValue>},
    {"gust_kmh",         NumberField<GustValue>},
    {"rain_total_mm",    NumberField<Stored<THistoryRecord::OffsetRainTotal>>},
    {"rain_relative_mm", NumberField<Stored<THistoryRecord::OffsetRainRelative>>},
};
// clang-format on

constexpr char IsoSeparator = ',';
constexpr char IsoLineEnd = '\n';

// Whether a field must be quoted: one pass over its characters, where find_first_of would search
// the four for each of them.
bool NeedsQuotes(std::string_view Text) {
  bool Needs = false;
  for (const char Character : Text) {
    Needs |= Character == ',' || Character == '"' || Character == '\r' || Character == '\n';
  }
  return Needs;
}

// Each field is made at the end of Out and quoted there in the rare case it needs it.
void AppendLine(const THistoryRecord& Record, std::string& Out) {
  for (std::size_t Column = 0; Column < std::size(IsoColumns); ++Column) {
    if (Column > 0) Out += IsoSeparator;
    const std::size_t Start = Out.size();
    IsoColumns[Column].Field(Record, Out);
    if (NeedsQuotes(std::string_view(Out).substr(Start))) [[unlikely]] {
      const std::string Field = Out.substr(Start);
      Out.resize(Start);
      AppendCsvField(Field, Out);
    }
  }
  Out += IsoLineEnd;
}

}  // namespace

void AppendCsvField(std::string_view Text, std::string& Out) {
  if (!NeedsQuotes(Text)) {
    Out += Text;
    return;
  }
  Out += '"';
  for (const char Character : Text) {
    if (Character == '"') Out += '"';
    Out += Character;
  }
  Out += '"';
}

std::string IsoCsvHeaderLine() {
  std::string Header;
  for (std::size_t Column = 0; Column < std::size(IsoColumns); ++Column) {
    if (Column > 0) Header += IsoSeparator;
    AppendCsvField(IsoColumns[Column].Header, Header);
  }
  Header += IsoLineEnd;
  return Header;
}

void WriteIsoCsvLines(std::span<const THistoryRecord> Records,
                      const std::function<void(std::string_view)>& Sink) {
  // Blocks of lines are made on the pool's threads while this thread hands the finished ones to
  // Sink in order, so that writing overlaps making the lines that follow.
  MakeBlocksInOrder(
      Records.size(), 4096,
      [&](std::size_t Begin, std::size_t End, std::string& Lines) {
        Lines.reserve((End - Begin) * 112);
        for (std::size_t Index = Begin; Index < End; ++Index) AppendLine(Records[Index], Lines);
      },
      [&](std::string& Lines) {
        if (!Lines.empty()) Sink(Lines);
      });
}

void WriteIsoCsv(const history::TRecordStore& Store, std::int32_t First, std::int32_t Last,
                 const std::function<void(std::string_view)>& Sink) {
  Sink(IsoCsvHeaderLine());
  const history::TEffectiveRange Range = history::EffectiveRange(First, Last, Store.RecordCount());
  WriteIsoCsvLines(std::span<const THistoryRecord>(Store.Records().data() + (Range.First - 1),
                                                   static_cast<std::size_t>(Range.Count)),
                   Sink);
}

}  // namespace presentation
