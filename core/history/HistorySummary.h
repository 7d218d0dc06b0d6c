// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "history/HistoryRecord.h"

namespace history {

// What a report needs of a history file without holding its records: the record count, the
// length of a trailing partial record, and the first and last record when there is one.
struct THistorySummary {
  std::uint32_t RecordCount = 0;
  std::uint32_t TrailingBytes = 0;  // length mod 56
  std::optional<THistoryRecord> First;
  std::optional<THistoryRecord> Last;
};

// Reads only the length and the first and last records of a regular file; a source without a
// length (a pipe, a FIFO, a device) is read to its end, keeping just those two. Throws the
// errors of TRecordStore::LoadFromFile ("Read beyond end of file" when the file shrinks while
// it is read, "File too large: ..." from 2 GiB on); nothing else is changed.
THistorySummary SummariseHistoryFile(const std::string& FileName);

// SummariseHistoryFile for the standard input, through a duplicate of its handle.
THistorySummary SummariseStandardInput();

}  // namespace history
