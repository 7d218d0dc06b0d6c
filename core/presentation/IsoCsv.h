// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "history/RecordStore.h"

namespace presentation {

// The machine-readable export, for data tools rather than one spreadsheet: UTF-8 without a
// byte-order mark, comma-separated values (RFC 4180), LF line ends, a header of plain names with
// units, the time as an ISO 8601 local date-time, numbers with a "." and in the shortest text
// that reads back as the same single. A value the record does not give, or that the grid shows
// as "--", is an empty field. No regional setting plays a part.

// Appends Text to Out as a field of comma-separated values: in quotes, with its quotes doubled,
// when it holds a comma, a quote, a CR or an LF; otherwise as it is.
void AppendCsvField(std::string_view Text, std::string& Out);

// The header line, with its line end.
std::string IsoCsvHeaderLine();

// The lines of Records, each ending in LF, to Sink in pieces of a few hundred kilobytes, in
// order. Throws only what Sink throws, and std::bad_alloc; the lines before have then reached
// Sink.
void WriteIsoCsvLines(std::span<const history::THistoryRecord> Records,
                      const std::function<void(std::string_view)>& Sink);

// The export of the effective range of (First, Last): the header line, then one line per
// record. Errors as WriteIsoCsvLines.
void WriteIsoCsv(const history::TRecordStore& Store, std::int32_t First, std::int32_t Last,
                 const std::function<void(std::string_view)>& Sink);

}  // namespace presentation
