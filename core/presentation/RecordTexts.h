// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "history/HistoryRecord.h"
#include "presentation/DateTimeText.h"
#include "presentation/RegionalSettings.h"

namespace presentation {

// The values a record presents, in the order of its record texts.
enum TPresentedValue : int {
  PresentedRowNumber,
  PresentedDateTime,
  PresentedPressureAbs,
  PresentedPressureRel,
  PresentedTempOutdoor,
  PresentedHumidityOutdoor,
  PresentedDewPoint,
  PresentedTempIndoor,
  PresentedHumidityIndoor,
  PresentedWindSpeed,
  PresentedWindDirection,
  PresentedWindChill,
  PresentedGust,
  PresentedRainTotal,
  PresentedRainRelative,
  PresentedValueCount
};

// The fifteen texts of one record, Windows-1252 bytes, in TPresentedValue order.
using TRecordTexts = std::array<std::string, PresentedValueCount>;

// A column of an output: its header text (Windows-1252 bytes) and the value its cells show.
// Every output reads its columns, in order, from one array of these beside its code, so that
// adding a column is one edit there.
struct TOutputColumn {
  std::string_view Header;
  TPresentedValue Value;
};

// Turns records into their texts under one set of regional settings, copied and prepared when
// the formatter is made: a grid refill or an export uses one formatter throughout, so all its
// texts follow the same settings even if the user's settings change meanwhile. Immutable.
//
// Errors: the values of a record are made in text order, and the first that fails ends the
// record with its error: weather::EInvalidOp for a signalling not-a-number read for a text, a
// not-a-number wind speed or gust, a time stamp that is not finite or too large; the faults of
// DewPoint and WindChill unchanged. DisplayTexts alone throws none of them.
class TRecordFormatter {
 public:
  explicit TRecordFormatter(const TRegionalSettings& Settings);

  // The record texts of Record shown as row Row; "--" for the wind speed, direction and chill
  // when the wind is above 180 km/h, and for the gust when the gust is.
  TRecordTexts RecordToTexts(const history::THistoryRecord& Record, std::int32_t Row) const;

  // Appends the record's line of the semicolon-separated export, whose columns are CsvColumns
  // (presentation/CsvExport.h). On an error Out is as it was.
  void AppendCsvLine(const history::THistoryRecord& Record, std::int32_t Row,
                     std::string& Out) const;

  // Throws what RecordToTexts would throw for Record, without making any text.
  void CheckRecord(const history::THistoryRecord& Record) const;

  // The texts of Record as row Row for showing, each made on its own: a value whose making
  // fails is left empty (the wind speed's failure empties the direction and the wind chill as
  // well), so that a record whose texts fail can still be seen, chosen and deleted.
  TRecordTexts DisplayTexts(const history::THistoryRecord& Record, std::int32_t Row) const;

  const TRegionalSettings& Settings() const { return FSettings; }
  // The date-time text of the settings, as the record texts write it.
  const TDateTimeFormat& DateTimeFormat() const { return FDateTimeFormat; }

 private:
  template <typename TOut>
  void Produce(const history::THistoryRecord& Record, std::int32_t Row, TOut& Out) const;

  TRegionalSettings FSettings;
  TDateTimeFormat FDateTimeFormat;
};

// The record texts of Record as row Row under Settings; a convenience for single records
// (many records are faster through one TRecordFormatter). Errors as TRecordFormatter.
TRecordTexts RecordToTexts(const history::THistoryRecord& Record, std::int32_t Row,
                           const TRegionalSettings& Settings);

}  // namespace presentation
