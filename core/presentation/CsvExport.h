// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "history/RecordStore.h"
#include "presentation/RecordTexts.h"

namespace presentation {

// The columns of the semicolon-separated export, in order: the header line is their headers,
// each record's line their values, joined by CsvSeparator and ended by CsvLineEnd.
// clang-format off
inline constexpr TOutputColumn CsvColumns[] = {
    {"#",                                 PresentedRowNumber},
    {"Date",                              PresentedDateTime},
    {"Abs Pressure",                      PresentedPressureAbs},
    {"Relative Pressure",                 PresentedPressureRel},
    {"Ext. temperature (\xb0" "C)",       PresentedTempOutdoor},
    {"Ext. humidity (%RH)",               PresentedHumidityOutdoor},
    {"Int. temperature (\xb0" "C)",       PresentedTempIndoor},
    {"int. humidity (%RH)",               PresentedHumidityIndoor},
    {"Point de ros\xe9" "e (\xb0" "C)",   PresentedDewPoint},
    {"Vitesse du vent (km/h)",            PresentedWindSpeed},
    {"Direction du vent (\xb0" ")",       PresentedWindDirection},
    {"WindChill Temp (\xb0" "C)",         PresentedWindChill},
    {"Rafale vent (km/h)",                PresentedGust},
    {"Pluie cumul\xe9" "e (mm)",          PresentedRainTotal},
    {"Pluie relative (mm)",               PresentedRainRelative},
};
// clang-format on
inline constexpr char CsvSeparator = ';';
inline constexpr std::string_view CsvLineEnd = "\r\n";

// The header line of the export, without its line end.
extern const char* const CsvHeader;

// The header line of the export with its line end.
std::string CsvHeaderLine();

// The lines of Records, numbered FirstPosition, FirstPosition + 1, ..., each ending in CR LF,
// to Sink in pieces of a few hundred kilobytes, in order. Throws the error of the first record
// whose texts fail, its RecordNumber set to FirstNumber plus the record's index; the lines
// before it have then reached Sink, the failing one has not. Whatever Sink throws ends it too.
void WriteCsvLines(std::span<const history::THistoryRecord> Records, std::int32_t FirstPosition,
                   std::int32_t FirstNumber, const TRecordFormatter& Formatter,
                   const std::function<void(std::string_view)>& Sink);

// Produces the semicolon-separated export of the effective range of (First, Last): the header
// line, then one line per record numbered by its position in the range (1, 2, ...), every line
// ending in CR LF, Windows-1252 bytes, no quoting. The bytes go to Sink in pieces of a few
// hundred kilobytes, in order. Throws the error of the first record whose texts fail (see
// TRecordFormatter), its RecordNumber set to the record's number in the store; the lines
// before it have then reached Sink, the failing one has not.
// Whatever Sink throws ends the export too.
void WriteCsv(const history::TRecordStore& Store, std::int32_t First, std::int32_t Last,
              const TRecordFormatter& Formatter, const std::function<void(std::string_view)>& Sink);

// Writes the export of the effective range of (First, Last) as the file FileName (which
// already carries its extension), replacing any file of that name. Like a history-file save,
// the text goes to a temporary file beside the target that is renamed over it only when
// complete: a failing record or write leaves an existing target untouched and no partial file.
// Throws history::EInOutError for the file, and the errors of the record texts.
void SaveRangeAsCsv(const history::TRecordStore& Store, const std::string& FileName,
                    std::int32_t First, std::int32_t Last, const TRecordFormatter& Formatter);

}  // namespace presentation
