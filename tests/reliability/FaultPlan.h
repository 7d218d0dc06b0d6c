// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <mutex>
#include <vector>

#include "history/FileAccess.h"

namespace reliability {

// Whether a planned fault meets one call or every call from then on.
enum class TFaultSpan { Once, FromThenOn };

// While it lives, fails calls of the file layer by their number: call Number (counting every
// call the layer makes, of any kind, from 1) meets Fault, and with FromThenOn so does every call
// after it. Reads that meet no fault deliver at most ReadPiece bytes when it is not 0, as a
// system may, so that a load reads in pieces. Every call is recorded with whether it met the
// fault, so a plan changes while it lives and is never const. Turns the hook off when it goes.
// Safe to use from several threads.
class TFaultPlan {
 public:
  struct TCall {
    history::os::TFileCall Kind;
    bool Faulted;
  };

  TFaultPlan(std::size_t Number, TFaultSpan Span, history::os::TInjectedFault Fault,
             std::size_t ReadPiece = 0);
  ~TFaultPlan();
  TFaultPlan(const TFaultPlan&) = delete;
  TFaultPlan& operator=(const TFaultPlan&) = delete;

  // The calls made so far, in order.
  std::vector<TCall> Calls() const;
  // Whether call Number was made, so that the fault was met at least once.
  bool Reached() const;
  // How many calls met the fault.
  std::size_t FaultsInjected() const;

 private:
  mutable std::mutex FLock;
  std::vector<TCall> FCalls;
  std::size_t FNumber;
  TFaultSpan FSpan;
  history::os::TInjectedFault FFault;
  std::size_t FReadPiece;
};

}  // namespace reliability
