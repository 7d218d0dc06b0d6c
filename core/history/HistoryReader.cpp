// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryReader.h"

#include <algorithm>
#include <utility>

#include "history/Errors.h"

namespace history {

// Reads history records in blocks from a regular file or from a source without a length. The
// constructor settles which: FRecordCount is set only for a regular file, and Read and Skip branch
// on it. For a regular file FBytesLeft gives both what remains and the current position; otherwise
// a short read marks the end. Once FEnded is set, Read returns 0 until a Rewind clears it.
THistoryReader THistoryReader::OpenFile(const std::string& FileName) {
  return THistoryReader(os::TFile::OpenExisting(FileName));
}

THistoryReader THistoryReader::OpenStandardInput() {
  return THistoryReader(os::TFile::StandardInput());
}

THistoryReader::THistoryReader(os::TFile File) : FFile(std::move(File)) {
  if (!FFile.IsRegular()) return;
  // The division drops a trailing partial record: 120 bytes give 2 records and 112 bytes to read.
  const std::uint32_t Count = FFile.Length() / THistoryRecord::Size;
  FRecordCount = Count;
  FBytesLeft = std::uint64_t{Count} * THistoryRecord::Size;
}

std::size_t THistoryReader::Read(std::span<THistoryRecord> Records) {
  if (FEnded || Records.empty()) return 0;
  auto* Bytes = reinterpret_cast<std::uint8_t*>(Records.data());
  if (FRecordCount) {
    const std::size_t Wanted = static_cast<std::size_t>(
        std::min<std::uint64_t>(FBytesLeft, Records.size() * THistoryRecord::Size));
    const std::size_t Got = FFile.Read(Bytes, Wanted);
    if (Got != Wanted) throw EInOutError(EInOutError::CodeReadBeyondEnd);
    FBytesLeft -= Got;
    FEnded = FBytesLeft == 0;
    return Got / THistoryRecord::Size;
  }
  // A read delivers all that is asked unless the source ends: the bytes of a partial record
  // at the end are the trailing part.
  const std::size_t Wanted = Records.size() * THistoryRecord::Size;
  const std::size_t Got = FFile.Read(Bytes, Wanted);
  FDelivered += Got;
  if (FDelivered > os::LargestLength) os::RaiseTooLarge();
  FEnded = Got < Wanted;
  return Got / THistoryRecord::Size;
}

void THistoryReader::Skip(std::uint64_t Count) {
  if (FRecordCount) {
    const std::uint64_t Bytes = std::min(FBytesLeft, Count * THistoryRecord::Size);
    // The position is the total less what remains: with 10 records and 3 read, Skip(2) seeks to
    // 560 - 392 + 112 = 280, the start of the sixth.
    FFile.Seek(std::uint64_t{*FRecordCount} * THistoryRecord::Size - FBytesLeft + Bytes);
    FBytesLeft -= Bytes;
    FEnded = FBytesLeft == 0;
    return;
  }
  THistoryRecord Passed[1024];
  while (Count > 0 && !FEnded) {
    Count -=
        Read(std::span(Passed, static_cast<std::size_t>(std::min<std::uint64_t>(Count, 1024))));
  }
}

void THistoryReader::Rewind() {
  // Seeking comes first, so a source that cannot go back throws before the counters change.
  FFile.Seek(0);
  FBytesLeft = std::uint64_t{FRecordCount.value_or(0)} * THistoryRecord::Size;
  FEnded = FBytesLeft == 0;
}

void THistoryReader::Close() { FFile.Close(); }

}  // namespace history
