#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "history/RecordStore.h"
#include "presentation/RecordTexts.h"

namespace presentation {

// The header line of the export, without its CR LF: the fifteen column names joined by ";".
extern const char* const CsvHeader;

// Produces the semicolon-separated export of the effective range of (First, Last): the header
// line, then one line per record numbered by its position in the range (1, 2, ...), every line
// ending in CR LF, Windows-1252 bytes, no quoting. The bytes go to Sink in pieces of a few
// hundred kilobytes, in order. Throws the error of the first record whose texts fail (see
// TRecordFormatter), its RecordNumber set to the record's number in the store; the lines
// before it have then reached Sink, the failing one has not.
// Whatever Sink throws ends the export too.
void WriteCsv(const history::TRecordStore& Store, std::int32_t First, std::int32_t Last,
              const TRecordFormatter& Formatter,
              const std::function<void(std::string_view)>& Sink);

// Writes the export of the effective range of (First, Last) as the file FileName (which
// already carries its extension), replacing any file of that name. Like a history-file save,
// the text goes to a temporary file beside the target that is renamed over it only when
// complete: a failing record or write leaves an existing target untouched and no partial file.
// Throws history::EInOutError for the file, and the errors of the record texts.
void SaveRangeAsCsv(const history::TRecordStore& Store, const std::string& FileName,
                    std::int32_t First, std::int32_t Last, const TRecordFormatter& Formatter);

}  // namespace presentation
