// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The names of the temporary files of the saves in flight, for the handlers that remove them
// when the program is ended by a signal (or, on Windows, by the console's Ctrl-C or close):
// fixed storage that a handler reads without locks or allocation. Part of the file layer.

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>

namespace history::os {

// An entry is claimed (Filling), given its name, and only then Armed; a handler takes an Armed
// entry (Removing) before it reads the name, so that no save refills an entry while its name is
// being removed. Beyond the entries, further saves at the same time go unwatched. Constant-
// initialised, so a handler may run before any dynamic initialisation.
template <typename TChar, std::size_t MaxLength>
class TWatchedNames {
 public:
  // Claims an entry for Name (set before the file is created); -1 when all are taken or the
  // name does not fit, which the system's create refuses anyway.
  int Watch(const std::basic_string<TChar>& Name) {
    if (Name.size() >= MaxLength) return -1;
    for (int Index = 0; Index < SlotCount; ++Index) {
      int Expected = Free;
      if (!FSlots[Index].State.compare_exchange_strong(Expected, Filling)) continue;
      std::memcpy(FSlots[Index].Name, Name.c_str(), (Name.size() + 1) * sizeof(TChar));
      FSlots[Index].State.store(Armed, std::memory_order_release);
      return Index;
    }
    return -1;
  }

  // Gives an entry up (after the file is renamed or removed; -1 is none). An entry a handler
  // has taken stays taken: the program is ending.
  void Unwatch(int Index) {
    if (Index < 0) return;
    int Expected = Armed;
    FSlots[Index].State.compare_exchange_strong(Expected, Free);
  }

  // Calls Remove with the name of every armed entry; as safe in a signal handler as Remove is.
  template <typename TRemove>
  void RemoveAll(TRemove Remove) {
    for (TSlot& Slot : FSlots) {
      int Expected = Armed;
      if (Slot.State.compare_exchange_strong(Expected, Removing)) Remove(Slot.Name);
    }
  }

 private:
  static_assert(std::atomic<int>::is_always_lock_free, "the handlers read the states lock-free");
  enum TState : int { Free, Filling, Armed, Removing };
  struct TSlot {
    std::atomic<int> State{Free};
    TChar Name[MaxLength];
  };
  static constexpr int SlotCount = 16;
  TSlot FSlots[SlotCount];
};

}  // namespace history::os
