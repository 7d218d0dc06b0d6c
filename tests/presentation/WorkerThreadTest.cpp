// SPDX-License-Identifier: GPL-3.0-or-later
// A thread of a given stack size: it runs its work, knows itself, and has the stack asked for.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <utility>

#include "presentation/WorkerThread.h"

#if defined(__linux__)
#include <pthread.h>
#endif

namespace {

using presentation::TWorkerThread;

TEST(WorkerThreadTest, RunsItsWorkOnAThreadOfItsOwnAndIsJoined) {
  std::atomic<bool> Ran{false};
  std::atomic<bool> CurrentInside{false};
  std::thread::id Inside;
  const TWorkerThread* Self = nullptr;
  std::atomic<bool> Ready{false};
  TWorkerThread Worker(std::size_t{256} << 10, [&] {
    while (!Ready) std::this_thread::yield();
    Inside = std::this_thread::get_id();
    CurrentInside = Self->IsCurrent();
    Ran = true;
  });
  Self = &Worker;
  Ready = true;
  EXPECT_FALSE(Worker.IsCurrent());
  Worker.Join();
  EXPECT_TRUE(Ran);
  EXPECT_TRUE(CurrentInside);
  EXPECT_NE(Inside, std::this_thread::get_id());
  EXPECT_FALSE(Worker.IsCurrent());  // joined: no thread any more
}

TEST(WorkerThreadTest, MovesWithItsThread) {
  std::atomic<int> Count{0};
  TWorkerThread First(std::size_t{256} << 10, [&] { ++Count; });
  TWorkerThread Moved(std::move(First));
  Moved.Join();
  First.Join();  // nothing left in it: returns at once
  EXPECT_EQ(Count, 1);
}

#if defined(__linux__) && !defined(METEODAT_SANITIZED)
// The stack is the size asked for, not the system's default of 8 MB.
TEST(WorkerThreadTest, HasTheStackAskedFor) {
  for (const std::size_t Asked : {std::size_t{256} << 10, std::size_t{1} << 20}) {
    std::size_t Got = 0;
    TWorkerThread Worker(Asked, [&] {
      pthread_attr_t Attributes;
      if (::pthread_getattr_np(::pthread_self(), &Attributes) == 0) {
        ::pthread_attr_getstacksize(&Attributes, &Got);
        ::pthread_attr_destroy(&Attributes);
      }
    });
    Worker.Join();
    EXPECT_GE(Got, Asked) << Asked;
    EXPECT_LT(Got, Asked + (std::size_t{64} << 10)) << Asked;
  }
}
#endif

}  // namespace
