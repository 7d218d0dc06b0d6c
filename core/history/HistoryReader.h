// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "history/FileAccess.h"
#include "history/HistoryRecord.h"

namespace history {

// The records of a history file read a block at a time, in file order, without holding the
// whole file: what TRecordStore::LoadFromFile would load, in constant memory. A regular file's
// length is taken when it is opened, and only the whole records of that length are read
// (records appended later are not, a trailing partial record never is); a source without a
// length (a pipe, a FIFO, a device) is read to its end. Throws EInOutError: the errors of
// opening and measuring a file, "Read beyond end of file" when a regular file delivers less
// than its length promised (it shrank), "File too large: ..." from 2 GiB on.
class THistoryReader {
 public:
  static THistoryReader OpenFile(const std::string& FileName);
  static THistoryReader OpenStandardInput();

  // The number of records of a regular file; none for a source without a length.
  std::optional<std::uint32_t> RecordCount() const { return FRecordCount; }

  // Reads the next records into Records, as many as there are up to its size; 0 at the end.
  std::size_t Read(std::span<THistoryRecord> Records);

  // Passes over the next Count records (or the rest, when there are fewer): a regular file
  // without reading them, any other source by reading them.
  void Skip(std::uint64_t Count);

  // Goes back to the first record of a regular file, to read the records again: the same
  // records, of the length taken when the file was opened. Throws EInOutError for a source
  // without a length, which cannot go back.
  void Rewind();

  // Closes the file; a failing close is reported.
  void Close();

 private:
  explicit THistoryReader(os::TFile File);

  os::TFile FFile;
  std::optional<std::uint32_t> FRecordCount;
  std::uint64_t FBytesLeft = 0;  // of the whole records of a regular file
  std::uint64_t FDelivered = 0;  // by a source without a length
  bool FEnded = false;
};

}  // namespace history
