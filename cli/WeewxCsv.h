// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// csv --dialect weewx: the records as the CSV weewx's importer (weectl import, its CSV source)
// reads, and the import configuration that maps it. Only where the build has the system's time
// zones (with sqlite).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "dates/RecordSelection.h"
#include "history/HistoryReader.h"

namespace cli {

// The header line: the weewx names of the fields, dateTime first.
std::string WeewxCsvHeaderLine();

// The records Choice names of Source, one line per record as the archive rows of sqlite take
// them (the same records skipped, the same values left empty): dateTime in Unix seconds of the
// station's clock read in TimeZone (none: the system's), the values in degrees C, hPa, m/s,
// degrees and mm, the rain that of the interval (not cumulative); commas, '.' decimals, LF,
// each value with the digits that give back the station's single. Source is closed after its
// last record. Throws what the reading and Write throw.
void WriteWeewxCsv(history::THistoryReader& Source, const dates::TRecordChoice& Choice,
                   const std::optional<std::string>& TimeZone,
                   const std::function<void(std::string_view)>& Write);

// The import configuration of a CSV of WriteWeewxCsv named CsvFile, for weectl import
// --import-config: the CSV source, the field map with each field's unit, the rain not
// cumulative. Throws only std::bad_alloc.
std::string WeewxImportConf(const std::string& CsvFile);

}  // namespace cli
