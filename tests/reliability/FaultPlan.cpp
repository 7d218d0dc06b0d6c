// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/reliability/FaultPlan.h"

#include <algorithm>

namespace reliability {

using history::os::TFileCall;
using history::os::TInjectedFault;

// Installs a hook that numbers and records the file layer's calls under one lock and answers them
// with the planned fault, a read limit or nothing; the queries count over that same record. The
// hook captures this, so the destructor must clear it.
TFaultPlan::TFaultPlan(std::size_t Number, TFaultSpan Span, TInjectedFault Fault,
                       std::size_t ReadPiece)
    : FNumber(Number), FSpan(Span), FFault(Fault), FReadPiece(ReadPiece) {
  history::os::SetFaultHook([this](TFileCall Kind) -> std::optional<TInjectedFault> {
    const std::lock_guard<std::mutex> Guard(FLock);
    const std::size_t This = FCalls.size() + 1;
    // With FNumber 3, Once faults call 3 alone, while FromThenOn faults 3, 4 and so on.
    const bool Faulted = This == FNumber || (FSpan == TFaultSpan::FromThenOn && This > FNumber);
    FCalls.push_back({Kind, Faulted});
    if (Faulted) return FFault;
    // Already recorded as not faulted, so FaultsInjected leaves these shortened reads out.
    if (Kind == TFileCall::Read && FReadPiece != 0) return TInjectedFault{0, FReadPiece};
    return std::nullopt;
  });
}

TFaultPlan::~TFaultPlan() { history::os::SetFaultHook({}); }

std::vector<TFaultPlan::TCall> TFaultPlan::Calls() const {
  const std::lock_guard<std::mutex> Guard(FLock);
  return FCalls;
}

bool TFaultPlan::Reached() const {
  const std::lock_guard<std::mutex> Guard(FLock);
  return FCalls.size() >= FNumber;
}

std::size_t TFaultPlan::FaultsInjected() const {
  const std::lock_guard<std::mutex> Guard(FLock);
  return static_cast<std::size_t>(
      std::count_if(FCalls.begin(), FCalls.end(), [](const TCall& Call) { return Call.Faulted; }));
}

}  // namespace reliability
