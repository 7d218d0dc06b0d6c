// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The fault hook's side of the file layer, shared by the platform files: the hook itself, and
// how a call fails as the hook says. Only FileAccessPosix.cpp and FileAccessWindows.cpp
// include it.

#include <algorithm>
#include <cstddef>
#include <optional>

#include "history/FileAccess.h"

namespace history::os {

// What the hook set by SetFaultHook says of Call: nothing when no hook is set.
std::optional<TInjectedFault> AskHook(TFileCall Call);

// Makes Code the calling thread's system error number, where the platform's file calls leave
// theirs: errno on POSIX, the last error on Windows. Each platform file defines it.
void SetSystemError(int Code);

// Fails the call as the hook says; true when it did.
inline bool Injected(const std::optional<TInjectedFault>& Fault) {
  if (!Fault || Fault->ErrorCode == 0) return false;
  SetSystemError(Fault->ErrorCode);
  return true;
}

// The byte count of a read or write the hook shortens: Count, or the hook's ShortCount when
// it is less.
template <typename TCount>
TCount Shortened(const std::optional<TInjectedFault>& Fault, TCount Count) {
  return Fault && Fault->ShortCount
             ? static_cast<TCount>(std::min<std::size_t>(Count, *Fault->ShortCount))
             : Count;
}

}  // namespace history::os
