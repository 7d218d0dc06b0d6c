// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/RecordStore.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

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

bool RecordsInTimeOrder(std::span<const THistoryRecord> Records) noexcept {
  constexpr std::uint64_t Magnitude = 0x7fff'ffff'ffff'ffffu;
  constexpr std::uint64_t Infinity = 0x7ff0'0000'0000'0000u;
  double Previous = -std::numeric_limits<double>::infinity();
  for (const THistoryRecord& Record : Records) {
    const double Stamp = Record.Timestamp();
    // A not-a-number is tested by its bits: an ordered comparison with one would trap.
    if ((std::bit_cast<std::uint64_t>(Stamp) & Magnitude) > Infinity || Stamp < Previous) {
      return false;
    }
    Previous = Stamp;
  }
  return true;
}

namespace {

TRecords AllocateRecords(std::size_t Count) {
  TRecords Records;
  try {
    Records.resize(Count);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  return Records;
}

// A source without a length is read to its end in pieces, so that memory grows with what
// arrives and nothing is copied to an ever larger buffer; an endless one is refused once it has
// delivered more than a history file may hold. Each piece is released as soon as its bytes are
// in the records, so the memory in use stays near the bytes read.
TRecords ReadToEnd(os::TFile& File) {
  constexpr std::size_t PieceSize = std::size_t{4} << 20;
  std::vector<std::unique_ptr<std::uint8_t[]>> Pieces;
  std::uint64_t Total = 0;
  try {
    for (;;) {
      Pieces.emplace_back(new std::uint8_t[PieceSize]);
      const std::size_t Got = File.Read(Pieces.back().get(), PieceSize);
      Total += Got;
      if (Total > os::LargestLength) os::RaiseTooLarge();
      if (Got < PieceSize) break;  // the end of the source
    }
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }

  TRecords Records = AllocateRecords(static_cast<std::size_t>(Total / THistoryRecord::Size));
  auto* Bytes = reinterpret_cast<std::uint8_t*>(Records.data());
  std::size_t Left = Records.size() * THistoryRecord::Size;
  for (auto& Piece : Pieces) {
    if (Left == 0) break;  // the trailing partial record, or no record at all
    const std::size_t Part = std::min(Left, PieceSize);
    std::memcpy(Bytes, Piece.get(), Part);
    Bytes += Part;
    Left -= Part;
    Piece.reset();
  }
  return Records;
}

}  // namespace

void TRecordStore::LoadFromFile(const std::string& FileName) {
  os::TFile File = os::TFile::OpenExisting(FileName);
  LoadFrom(File);
}

void TRecordStore::LoadFromStandardInput() {
  os::TFile File = os::TFile::StandardInput();
  LoadFrom(File);
}

void TRecordStore::LoadFrom(os::TFile& File) {
  if (!File.IsRegular()) {
    TRecords NewRecords = ReadToEnd(File);
    FRecords.swap(NewRecords);
    ++FGeneration;
    NewRecords = TRecords();
    FInTimeOrder = RecordsInTimeOrder(FRecords);
    File.Close();
    return;
  }
  const std::size_t Count = File.Length() / THistoryRecord::Size;

  TRecords NewRecords = AllocateRecords(Count);
  // From here on the store holds the new count, whatever the reads bring.
  FRecords.swap(NewRecords);
  ++FGeneration;
  NewRecords = TRecords();

  // The records are contiguous, so the whole file goes in with as few reads as the system
  // allows; the result is the same as reading record after record.
  const std::size_t Wanted = Count * THistoryRecord::Size;
  auto* Bytes = reinterpret_cast<std::uint8_t*>(FRecords.data());
  std::size_t Delivered = 0;
  try {
    Delivered = File.Read(Bytes, Wanted);
  } catch (...) {
    // The store keeps what was read; its order must describe that.
    FInTimeOrder = RecordsInTimeOrder(FRecords);
    throw;
  }
  if (Delivered != Wanted) std::memset(Bytes + Delivered, 0, Wanted - Delivered);
  FInTimeOrder = RecordsInTimeOrder(FRecords);
  if (Delivered != Wanted) throw EInOutError(EInOutError::CodeReadBeyondEnd);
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
  // Records taken out of an ordered sequence leave it ordered.
  if (!FInTimeOrder) FInTimeOrder = RecordsInTimeOrder(FRecords);
}

void TRecordStore::DeleteRecords(std::span<const std::int32_t> Numbers) {
  // Each run of kept records moves down once, past the deleted ones before it.
  const std::size_t Count = FRecords.size();
  std::size_t Kept = 0;  // records in their final place
  std::size_t Next = 0;  // the first record not yet kept or deleted
  for (const std::int32_t Number : Numbers) {
    if (Number < 1 || static_cast<std::size_t>(Number) > Count) continue;
    const auto Index = static_cast<std::size_t>(Number) - 1;
    if (Index < Next) continue;  // a repeat, or a number below an earlier one
    if (Kept != Next) {
      std::copy(FRecords.begin() + Next, FRecords.begin() + Index, FRecords.begin() + Kept);
    }
    Kept += Index - Next;
    Next = Index + 1;
  }
  if (Next == 0) return;  // nothing deleted
  if (Kept != Next) std::copy(FRecords.begin() + Next, FRecords.end(), FRecords.begin() + Kept);
  FRecords.resize(Kept + (Count - Next));
  if (!FInTimeOrder) FInTimeOrder = RecordsInTimeOrder(FRecords);
}

void TRecordStore::InsertRecords(std::span<const std::int32_t> Numbers,
                                 std::span<const THistoryRecord> Records) {
  const std::size_t Count = FRecords.size();
  const std::size_t Added = Numbers.size();
  if (Records.size() != Added) throw std::invalid_argument("as many records as numbers");
  std::int64_t Previous = 0;
  for (const std::int32_t Number : Numbers) {
    if (Number <= Previous) throw std::invalid_argument("record numbers ascending from 1");
    Previous = Number;
  }
  if (Added == 0) return;
  if (static_cast<std::uint64_t>(Previous) > Count + Added) {
    throw std::invalid_argument("record numbers within the store");
  }
  // The only step that can fail, before any record moves.
  FRecords.resize(Count + Added);

  // From the end: the kept records above each new one move up past the new ones after them.
  std::size_t Source = Count;  // the kept records not yet moved are those below it
  for (std::size_t Index = Added; Index-- > 0;) {
    const auto Place = static_cast<std::size_t>(Numbers[Index]) - 1;
    const std::size_t KeptBelow = Place - Index;
    std::copy_backward(FRecords.begin() + KeptBelow, FRecords.begin() + Source,
                       FRecords.begin() + Place + 1 + (Source - KeptBelow));
    FRecords[Place] = Records[Index];
    Source = KeptBelow;
  }

  // A sequence out of order stays so whatever is inserted; an ordered one stays ordered when
  // each new record fits between its neighbours.
  if (FInTimeOrder) {
    for (const std::int32_t Number : Numbers) {
      const auto Place = static_cast<std::size_t>(Number) - 1;
      const std::size_t From = Place == 0 ? 0 : Place - 1;
      const std::size_t To = std::min(Place + 2, FRecords.size());
      if (!RecordsInTimeOrder(std::span(FRecords.data() + From, To - From))) {
        FInTimeOrder = false;
        break;
      }
    }
  }
}

void TRecordStore::WriteFields(std::span<const TFieldEdit> Edits, bool Forward) noexcept {
  for (const TFieldEdit& Edit : Edits) {
    std::uint64_t Bits = Forward ? Edit.New : Edit.Old;
    std::uint8_t* Field =
        FRecords[static_cast<std::size_t>(Edit.Number) - 1].Image.data() + Edit.Offset;
    for (std::size_t Index = 0; Index < Edit.Size; ++Index, Bits >>= 8) {
      Field[Index] = static_cast<std::uint8_t>(Bits);
    }
  }
  if (!Edits.empty()) FInTimeOrder = RecordsInTimeOrder(FRecords);
}

void TRecordStore::Reorder(std::span<const std::uint32_t> Order, bool Forward) {
  if (Order.size() != FRecords.size()) throw std::invalid_argument("one place per record");
  TRecords Moved = AllocateRecords(FRecords.size());
  for (std::size_t Index = 0; Index < Order.size(); ++Index) {
    if (Forward) {
      Moved[Index] = FRecords[Order[Index]];
    } else {
      Moved[Order[Index]] = FRecords[Index];
    }
  }
  FRecords.swap(Moved);
  FInTimeOrder = RecordsInTimeOrder(FRecords);
}

void TRecordStore::Clear() {
  TRecords().swap(FRecords);
  FInTimeOrder = true;
  ++FGeneration;
}

}  // namespace history
