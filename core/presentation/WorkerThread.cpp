// SPDX-License-Identifier: GPL-3.0-or-later
#include "presentation/WorkerThread.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <limits.h>
#include <pthread.h>
#endif

namespace presentation {

namespace {

using TWork = std::function<void()>;

// What escapes the work ends the program, as it does on a std::thread.
void RunOwned(void* Given) noexcept {
  // Takes over the work released by the constructor, so it is freed on the new thread once it has
  // run.
  const std::unique_ptr<TWork> Work(static_cast<TWork*>(Given));
  (*Work)();
}

}  // namespace

#ifdef _WIN32

// Id is kept beside the handle because IsCurrent compares thread numbers; the handle is for
// waiting and has to be closed once.
struct TWorkerThread::TState {
  HANDLE Handle = nullptr;
  unsigned Id = 0;
};

namespace {

// _beginthreadex asks for this signature and calling convention; the exit code is not read by
// Join.
unsigned __stdcall Start(void* Given) {
  RunOwned(Given);
  return 0;
}

}  // namespace

// State and work stay in owning pointers until the thread has started, so a throw on the way frees
// both. The destructor does not run for an object whose constructor throws, so FState is not
// looked at again.
TWorkerThread::TWorkerThread(std::size_t StackBytes, std::function<void()> Work)
    : FState(new TState) {
  std::unique_ptr<TState> State(FState);
  auto Owned = std::make_unique<TWork>(std::move(Work));
  // The size is what the thread reserves; pages are committed as the stack grows.
  const std::uintptr_t Handle =
      ::_beginthreadex(nullptr, static_cast<unsigned>(StackBytes), Start, Owned.get(),
                       STACK_SIZE_PARAM_IS_A_RESERVATION, &State->Id);
  // _beginthreadex reports failure with 0 and leaves the reason in errno.
  if (Handle == 0) {
    throw std::system_error(errno, std::generic_category(), "cannot start a thread");
  }
  // The running thread owns the work from here and may already have deleted it, so Owned must let
  // go without touching it.
  Owned.release();
  State->Handle = reinterpret_cast<HANDLE>(Handle);
  State.release();
}

bool TWorkerThread::IsCurrent() const noexcept {
  return FState != nullptr && FState->Id == ::GetCurrentThreadId();
}

void TWorkerThread::Join() noexcept {
  if (FState == nullptr) return;
  ::WaitForSingleObject(FState->Handle, INFINITE);
  ::CloseHandle(FState->Handle);
  // FState becomes null, which lets the destructor pass and makes a second Join or a later Detach
  // do nothing.
  delete std::exchange(FState, nullptr);
}

void TWorkerThread::Detach() noexcept {
  // Closing the handle does not stop the thread; it only gives up the means to wait for it.
  if (FState == nullptr) return;
  ::CloseHandle(FState->Handle);
  delete std::exchange(FState, nullptr);
}

#else

struct TWorkerThread::TState {
  pthread_t Handle{};
};

namespace {

void* Start(void* Given) {
  RunOwned(Given);
  return nullptr;
}

// Attributes of a thread, destroyed on every way out.
struct TAttributes {
  pthread_attr_t Value;
  TAttributes() {
    // The pthread calls return their error number instead of setting errno. When this one fails
    // the constructor throws, so the destructor does not destroy attributes that were never set
    // up.
    if (const int Error = ::pthread_attr_init(&Value); Error != 0) {
      throw std::system_error(Error, std::generic_category(), "cannot start a thread");
    }
  }
  ~TAttributes() { ::pthread_attr_destroy(&Value); }
  TAttributes(const TAttributes&) = delete;
  TAttributes& operator=(const TAttributes&) = delete;
};

}  // namespace

TWorkerThread::TWorkerThread(std::size_t StackBytes, std::function<void()> Work)
    : FState(new TState) {
  std::unique_ptr<TState> State(FState);
  auto Owned = std::make_unique<TWork>(std::move(Work));
  TAttributes Attributes;
  // pthread_attr_setstacksize refuses a size below the system's minimum, so a smaller request is
  // raised to it.
  StackBytes = std::max<std::size_t>(StackBytes, PTHREAD_STACK_MIN);
  int Error = ::pthread_attr_setstacksize(&Attributes.Value, StackBytes);
  // The attributes are read only during this call, so they may be destroyed when the constructor
  // ends.
  if (Error == 0) Error = ::pthread_create(&State->Handle, &Attributes.Value, Start, Owned.get());
  if (Error != 0) throw std::system_error(Error, std::generic_category(), "cannot start a thread");
  // As the thread now runs and RunOwned frees the work, both owners let go; on an error above they
  // would have freed everything.
  Owned.release();
  State.release();
}

bool TWorkerThread::IsCurrent() const noexcept {
  // pthread_t has no portable comparison of its own, hence pthread_equal.
  return FState != nullptr && ::pthread_equal(FState->Handle, ::pthread_self()) != 0;
}

void TWorkerThread::Join() noexcept {
  if (FState == nullptr) return;
  ::pthread_join(FState->Handle, nullptr);
  delete std::exchange(FState, nullptr);
}

void TWorkerThread::Detach() noexcept {
  if (FState == nullptr) return;
  ::pthread_detach(FState->Handle);
  delete std::exchange(FState, nullptr);
}

#endif

TWorkerThread::~TWorkerThread() {
  // A thread neither joined nor detached would run on with nothing to wait for it.
  if (FState != nullptr) std::terminate();
}

// Other is left with a null state, so it can be destroyed without a join and its IsCurrent answers
// false.
TWorkerThread::TWorkerThread(TWorkerThread&& Other) noexcept
    : FState(std::exchange(Other.FState, nullptr)) {}

}  // namespace presentation
