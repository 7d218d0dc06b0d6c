#pragma once

#include <cstdint>
#include <memory>
#include <new>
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

// The two numbers are compared as unsigned 32-bit values, so a negative entry counts as larger
// than any record number; Last below First gives an empty range; otherwise the range is cut to
// 1..RecordCount. Never fails.
TEffectiveRange EffectiveRange(std::int32_t First, std::int32_t Last, std::int32_t RecordCount);

// The records of the history file opened last, in file order, less those deleted since.
// Record number n (1-based) is Records()[n - 1]. The store keeps no file open between
// operations and remembers neither a file name nor whether it was changed.
class TRecordStore {
 public:
  const TRecords& Records() const { return FRecords; }
  std::int32_t RecordCount() const { return static_cast<std::int32_t>(FRecords.size()); }

  // Record number Number, which must lie within 1..RecordCount().
  const THistoryRecord& Record(std::int32_t Number) const { return FRecords[Number - 1]; }

  // Replaces the whole content with the whole records of the file (length div 56; a trailing
  // partial record is never read). A regular file is opened for reading and writing, shared;
  // a source without a length (a pipe, a FIFO, a device, /dev/stdin) is read to its end, in
  // file order. The file is closed on every way out.
  // Throws EInOutError, leaving the store unchanged, when the file cannot be opened or measured,
  // is 2 GiB or more long (a source without a length once it has delivered that much), or has
  // a name too long for the platform; EOutOfMemory, store unchanged, when the records cannot be
  // held. When a read of a regular file fails or comes short ("Read beyond end of file": the
  // file shrank) RecordCount() is already the new count, the records before the failing one
  // hold the file's images and the rest zero bytes or part of the file's bytes; a failing read
  // of a source without a length leaves the store unchanged. A failing close is reported after
  // a complete load; the records stay.
  void LoadFromFile(const std::string& FileName);

  // LoadFromFile for the standard input, through a duplicate of its handle.
  void LoadFromStandardInput();

  // Writes the records of the effective range of (First, Last), each image byte for byte, as
  // the file FileName, replacing any file of that name (an empty range gives an empty file).
  // The records go to a temporary file beside the target, which is flushed to disk and then
  // renamed over the target; a target that is a symbolic link is replaced where it points and
  // an existing target keeps its permissions. A target that names a descriptor (/dev/stdout,
  // /dev/fd/N) gets the records appended where the descriptor stands; a device, FIFO or socket
  // gets them written straight in (see os::TReplacement). Throws EInOutError: a read-only
  // target or an unwritable folder gives "File access denied" before anything is written; any
  // later failure ("File too large" at the file-size limit, "Disk full" for another short
  // write, otherwise the system's code) removes the temporary file and leaves an existing target
  // exactly as it was. The store never changes.
  void SaveRangeToFile(const std::string& FileName, std::int32_t First, std::int32_t Last) const;

  // Removes record Number when 1 <= Number <= RecordCount(); any other number changes nothing.
  // The records after it move down one place. Never fails.
  void DeleteRecord(std::int32_t Number);

  // Removes all records and releases their memory. Never fails.
  void Clear();

 private:
  void LoadFrom(os::TFile& File);

  TRecords FRecords;
};

}  // namespace history
