#include "history/RecordStore.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "history/Errors.h"
#include "history/FileAccess.h"

namespace history {

TEffectiveRange EffectiveRange(std::int32_t First, std::int32_t Last, std::int32_t RecordCount) {
  const auto UnsignedFirst = static_cast<std::uint32_t>(First);
  const auto UnsignedLast = static_cast<std::uint32_t>(Last);
  if (UnsignedLast < UnsignedFirst || RecordCount <= 0) return {};
  const std::uint32_t Low = std::max<std::uint32_t>(UnsignedFirst, 1);
  const std::uint32_t High = std::min(UnsignedLast, static_cast<std::uint32_t>(RecordCount));
  if (High < Low) return {};
  return {static_cast<std::int32_t>(Low), static_cast<std::int32_t>(High - Low + 1)};
}

void TRecordStore::LoadFromFile(const std::string& FileName) {
  os::TFile File = os::TFile::OpenExisting(FileName);
  const std::size_t Count = File.Length() / THistoryRecord::Size;

  TRecords NewRecords;
  try {
    NewRecords.resize(Count);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  // From here on the store holds the new count, whatever the reads bring.
  FRecords.swap(NewRecords);
  NewRecords = TRecords();

  // The records are contiguous, so the whole file goes in with as few reads as the system
  // allows; the result is the same as reading record after record.
  const std::size_t Wanted = Count * THistoryRecord::Size;
  auto* Bytes = reinterpret_cast<std::uint8_t*>(FRecords.data());
  const std::size_t Delivered = File.Read(Bytes, Wanted);
  if (Delivered != Wanted) {
    std::memset(Bytes + Delivered, 0, Wanted - Delivered);
    throw EInOutError(EInOutError::CodeReadBeyondEnd);
  }
  File.Close();
}

void TRecordStore::SaveRangeToFile(const std::string& FileName, std::int32_t First,
                                   std::int32_t Last) const {
  const TEffectiveRange Range = EffectiveRange(First, Last, RecordCount());
  os::TReplacement Target(FileName);
  if (Range.Count > 0) {
    Target.Write(FRecords.data() + (Range.First - 1),
                 static_cast<std::size_t>(Range.Count) * THistoryRecord::Size);
  }
  Target.Commit();
}

void TRecordStore::DeleteRecord(std::int32_t Number) {
  if (Number < 1 || Number > RecordCount()) return;
  FRecords.erase(FRecords.begin() + (Number - 1));
}

void TRecordStore::Clear() { TRecords().swap(FRecords); }

}  // namespace history
