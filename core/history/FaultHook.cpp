// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/FaultHook.h"

#include <utility>

namespace history::os {

namespace {

// One hook for the whole process, replaced by SetFaultHook and consulted by AskHook.
TFaultHook FaultHook;

}  // namespace

void SetFaultHook(TFaultHook Hook) { FaultHook = std::move(Hook); }

std::optional<TInjectedFault> AskHook(TFileCall Call) {
  // Calling an empty std::function would throw.
  if (!FaultHook) return std::nullopt;
  return FaultHook(Call);
}

}  // namespace history::os
