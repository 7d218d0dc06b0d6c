// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistorySummary.h"

#include <cstring>
#include <vector>

#include "history/Errors.h"
#include "history/FileAccess.h"

namespace history {

namespace {

// Summarises a history source by its length and its first and last records. A regular file is
// measured and only those two records are read, while other sources are read through in pieces,
// with Length growing by each. Both paths end in the same division of Length into whole records
// and trailing bytes.
THistoryRecord RecordAt(os::TFile& File, std::uint64_t Offset) {
  THistoryRecord Record;
  File.Seek(Offset);
  if (File.Read(Record.Image.data(), THistoryRecord::Size) != THistoryRecord::Size) {
    throw EInOutError(EInOutError::CodeReadBeyondEnd);
  }
  return Record;
}

THistorySummary Summarise(os::TFile& File) {
  THistorySummary Summary;
  std::uint64_t Length = 0;
  if (File.IsRegular()) {
    Length = File.Length();
    const std::uint64_t Count = Length / THistoryRecord::Size;
    if (Count > 0) {
      Summary.First = RecordAt(File, 0);
      Summary.Last = RecordAt(File, (Count - 1) * THistoryRecord::Size);
    }
  } else {
    // Pieces of whole records: every piece but the last is full, so each starts on a record.
    std::vector<std::uint8_t> Piece(16384 * THistoryRecord::Size);
    for (;;) {
      const std::size_t Got = File.Read(Piece.data(), Piece.size());
      const std::size_t Records = Got / THistoryRecord::Size;
      if (Records > 0) {
        THistoryRecord Record;
        // Length grows only after this block, so zero here marks the first piece.
        if (Length == 0) {
          std::memcpy(Record.Image.data(), Piece.data(), THistoryRecord::Size);
          Summary.First = Record;
        }
        std::memcpy(Record.Image.data(), Piece.data() + (Records - 1) * THistoryRecord::Size,
                    THistoryRecord::Size);
        // Replaced by each piece that holds a whole record; a final piece of under 56 bytes leaves
        // the previous one standing.
        Summary.Last = Record;
      }
      Length += Got;
      if (Length > os::LargestLength) os::RaiseTooLarge();
      // A source that ends exactly on a piece boundary takes one more read, which delivers 0
      // bytes.
      if (Got < Piece.size()) break;  // the end of the source
    }
  }
  File.Close();
  Summary.RecordCount = static_cast<std::uint32_t>(Length / THistoryRecord::Size);
  // A length of 130 gives 2 records and 18 trailing bytes.
  Summary.TrailingBytes = static_cast<std::uint32_t>(Length % THistoryRecord::Size);
  return Summary;
}

}  // namespace

THistorySummary SummariseHistoryFile(const std::string& FileName) {
  os::TFile File = os::TFile::OpenExisting(FileName);
  return Summarise(File);
}

THistorySummary SummariseStandardInput() {
  os::TFile File = os::TFile::StandardInput();
  return Summarise(File);
}

}  // namespace history
