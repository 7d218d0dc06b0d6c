// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>

namespace presentation {

// A thread with a stack of a size given at its start rather than the system's default (8 MB on
// Linux), so that many of them fit where the address space is limited. As std::thread, it must
// be joined or detached before it is destroyed.
class TWorkerThread {
 public:
  // Starts Work on a new thread with a stack of at least StackBytes. Throws std::system_error
  // when the thread cannot start (no memory, address space or thread left) and
  // std::bad_alloc; nothing has started then.
  TWorkerThread(std::size_t StackBytes, std::function<void()> Work);
  ~TWorkerThread();
  TWorkerThread(TWorkerThread&& Other) noexcept;
  TWorkerThread& operator=(TWorkerThread&&) = delete;
  TWorkerThread(const TWorkerThread&) = delete;
  TWorkerThread& operator=(const TWorkerThread&) = delete;

  // Whether the calling thread is this one. Throws nothing.
  bool IsCurrent() const noexcept;

  // Waits for the thread to end; it is then neither joined nor detached again. Throws nothing.
  void Join() noexcept;

  // Lets the thread run on by itself. Throws nothing.
  void Detach() noexcept;

 private:
  struct TState;
  TState* FState;
};

}  // namespace presentation
