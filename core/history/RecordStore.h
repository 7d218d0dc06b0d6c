// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "history/HistoryRecord.h"

namespace history {

namespace os {
class TFile;
}

// Allocates records without zeroing them: a load overwrites every byte at once, and zeroing
// 56 MB first would only cost time.
template <typename T>
struct TDefaultInitAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = TDefaultInitAllocator<U>;
  };
  using std::allocator<T>::allocator;

  // Cache-line aligned, so the system copies a file's bytes into the records at full speed;
  // at the usual 16-byte offset of a large block that copy is several times slower.
  static constexpr std::align_val_t Alignment{64};
  T* allocate(std::size_t Count) {
    return static_cast<T*>(::operator new(Count * sizeof(T), Alignment));
  }
  void deallocate(T* Place, std::size_t Count) noexcept {
    ::operator delete(Place, Count * sizeof(T), Alignment);
  }
  template <typename U>
  void construct(U* Place) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(Place)) U;
  }
  template <typename U, typename... TArgs>
  void construct(U* Place, TArgs&&... Args) {
    ::new (static_cast<void*>(Place)) U(std::forward<TArgs>(Args)...);
  }
};

using TRecords = std::vector<THistoryRecord, TDefaultInitAllocator<THistoryRecord>>;

// The records of a record range that are actually used: the record numbers First ..
// First + Count - 1, or none when Count is 0.
struct TEffectiveRange {
  std::int32_t First = 1;
  std::int32_t Count = 0;
  friend bool operator==(const TEffectiveRange&, const TEffectiveRange&) = default;
};

// A change of one field of one record, as a repair makes it: the bits of the field at Offset
// (Size bytes, 4 or 8, little-endian in the image) before and after, of record Number.
struct TFieldEdit {
  std::int32_t Number;
  std::uint8_t Offset;
  std::uint8_t Size;
  std::uint64_t Old;
  std::uint64_t New;
  friend bool operator==(const TFieldEdit&, const TFieldEdit&) = default;
};

// The two numbers are compared as unsigned 32-bit values, so a negative entry counts as larger
// than any record number; Last below First gives an empty range; otherwise the range is cut to
// 1..RecordCount. Never fails.
TEffectiveRange EffectiveRange(std::int32_t First, std::int32_t Last, std::int32_t RecordCount);

// Whether no time stamp of Records is a not-a-number and none is below the one before it (an
// empty or one-record sequence is in time order). Throws nothing and raises no floating-point
// flag.
bool RecordsInTimeOrder(std::span<const THistoryRecord> Records) noexcept;

// The records of the history file opened last, in file order, less those deleted since.
// Record number n (1-based) is Records()[n - 1]. The store keeps no file open between
// operations and remembers neither a file name nor whether it was changed. Loads and saves
// throw EInOutError (a load EOutOfMemory when the records cannot be held) and leave the store
// as it was, except where a read of a regular file fails; the other operations never fail.
class TRecordStore {
 public:
  const TRecords& Records() const { return FRecords; }
  std::int32_t RecordCount() const { return static_cast<std::int32_t>(FRecords.size()); }

  // Number must lie within 1..RecordCount().
  const THistoryRecord& Record(std::int32_t Number) const { return FRecords[Number - 1]; }

  // The whole records of the file opened by os::TFile::OpenExisting in place of the content:
  // length div 56 of a regular file (a trailing partial record is never read), a source without
  // a length read to its end; 2 GiB or more (what a source without a length has delivered) is
  // refused. The file is closed on every way out. When a read
  // of a regular file fails or comes short ("Read beyond end of file": the file shrank),
  // RecordCount() is already the new count, the records before the failing one hold the
  // file's images and the rest zero bytes or part of the file's bytes. A failing close is
  // reported after a complete load; the records stay.
  void LoadFromFile(const std::string& FileName);

  // LoadFromFile for the standard input, through a duplicate of its handle.
  void LoadFromStandardInput();

  // The records of EffectiveRange(First, Last, RecordCount()), each image byte for byte, as the
  // file FileName (an empty range gives an empty file), through an os::TReplacement: a
  // regular target is replaced whole or, on any failure, left exactly as it was.
  void SaveRangeToFile(const std::string& FileName, std::int32_t First, std::int32_t Last) const;

  // Removes record Number when 1 <= Number <= RecordCount(), moving the later ones down one
  // place; any other number changes nothing.
  void DeleteRecord(std::int32_t Number);

  // Removes the records of Numbers, in ascending order, in one pass that moves each kept record
  // at most once: the store is as DeleteRecord of each, from the highest number down, would
  // leave it. A number that repeats the one before it counts once; numbers outside
  // 1..RecordCount(), and a number below an earlier one, change nothing. Throws nothing.
  void DeleteRecords(std::span<const std::int32_t> Numbers);

  // Puts records back: Records[i] becomes record Numbers[i], the records between moving up, each
  // at most once. The inverse of DeleteRecords(Numbers) on the store that deletion left, so that
  // the store is again what it was byte for byte. Numbers must be ascending without repeats,
  // from 1, the last at most RecordCount() + Numbers.size(), and as many as Records. Throws
  // std::invalid_argument when they are not, and std::bad_alloc when the store cannot grow; the
  // store is then as it was.
  void InsertRecords(std::span<const std::int32_t> Numbers,
                     std::span<const THistoryRecord> Records);

  // Writes the New bits (or, when Forward is false, the Old bits) of each edit into its record.
  // Every Number must lie within 1..RecordCount() and every Offset + Size within the image; the
  // time order is looked at again. Throws nothing.
  void WriteFields(std::span<const TFieldEdit> Edits, bool Forward) noexcept;

  // Puts the records in a new order: the record at place i (from 0) becomes the one that was at
  // Order[i]; Order must be a permutation of 0..RecordCount() - 1. Reorder(Order, false) takes
  // that back. Throws EOutOfMemory (room for one copy of the records), the store then as it
  // was; std::invalid_argument when Order has not RecordCount() entries.
  void Reorder(std::span<const std::uint32_t> Order, bool Forward = true);

  // Removes all records and releases their memory.
  void Clear();

  // Changes whenever the records are replaced whole: by a load, from the moment it holds the new
  // count (also when its read then fails), and by Clear. Deletions and insertions keep it, so
  // whatever names records by number can tell when they have become other records.
  std::uint64_t Generation() const { return FGeneration; }

  // Whether the records are in time order (see RecordsInTimeOrder). Kept up to date by every
  // change of the records, so that asking costs nothing.
  bool InTimeOrder() const { return FInTimeOrder; }

 private:
  void LoadFrom(os::TFile& File);

  TRecords FRecords;
  bool FInTimeOrder = true;
  std::uint64_t FGeneration = 0;
};

}  // namespace history
