// SPDX-License-Identifier: GPL-3.0-or-later
#include "presentation/ParallelRecords.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "presentation/WorkerThread.h"
#include "weather/FloatingPoint.h"
#include "weather/MathErrors.h"

namespace presentation {

namespace {

using TMake = std::function<void(std::size_t, std::size_t, std::string&)>;

// Bounds the pool on large machines, where more threads would cost stacks and wake-ups for
// blocks that the taking thread cannot write any faster.
constexpr unsigned MostBlockMakers = 64;

std::atomic<unsigned> BlockMakerLimit{0};

// A worker's stack: the blocks are made without deep calls or large arrays on the stack. The
// sanitizers' checks take several times as much.
#ifdef METEODAT_SANITIZED
constexpr std::size_t WorkerStackBytes = std::size_t{4} << 20;
#else
constexpr std::size_t WorkerStackBytes = std::size_t{512} << 10;
#endif

// What one more worker takes of the address space: its stack and the results of about two
// blocks in flight (a block of export lines is half a megabyte).
constexpr std::uint64_t WorkerAddressSpace = std::uint64_t{2} << 20;

// What a further malloc arena of glibc reserves of the address space, however little it holds.
constexpr std::uint64_t ArenaAddressSpace = std::uint64_t{64} << 20;

// The address space the process may still take where it is limited (RLIMIT_AS, ulimit -v), or
// nothing where it is not.
std::optional<std::uint64_t> AddressSpaceLeft() {
#ifdef _WIN32
  return std::nullopt;
#else
  rlimit Limit{};
  if (::getrlimit(RLIMIT_AS, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  std::uint64_t Used = 0;
#ifdef __linux__
  // The first figure of statm is the size of the address space taken, in pages.
  if (std::FILE* Statm = std::fopen("/proc/self/statm", "r")) {
    unsigned long long Pages = 0;
    if (std::fscanf(Statm, "%llu", &Pages) == 1) {
      Used = Pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    }
    std::fclose(Statm);
  }
#endif
  const auto Total = static_cast<std::uint64_t>(Limit.rlim_cur);
  return Total > Used ? Total - Used : 0;
#endif
}

// The block makers the address space leaves room for, the calling thread included: the
// workers may take a quarter of what is left, the rest stays for the program's own data. There
// glibc is held to the arenas that fit in the same quarter (the first one, whose heap grows in
// place, among them): each thread would otherwise reserve one of its own, and a thread whose
// arena cannot be reserved gets every allocation as a mapping of its own.
unsigned MakersThatFit() {
  const std::optional<std::uint64_t> Left = AddressSpaceLeft();
  if (!Left) return MostBlockMakers;
#ifdef __GLIBC__
  ::mallopt(M_ARENA_MAX, static_cast<int>(std::min<std::uint64_t>(1 + *Left / 4 / ArenaAddressSpace,
                                                                  MostBlockMakers)));
#endif
  return static_cast<unsigned>(
      std::min<std::uint64_t>(1 + *Left / 4 / WorkerAddressSpace, MostBlockMakers));
}

// The processors the process may run on: its affinity mask, which taskset, cgroups and job
// objects narrow, rather than the machine's count.
unsigned AllowedProcessors() {
#ifdef _WIN32
  DWORD_PTR ProcessMask = 0;
  DWORD_PTR SystemMask = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &ProcessMask, &SystemMask) &&
      ProcessMask != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(ProcessMask)));
  }
#elif defined(__linux__)
  cpu_set_t Allowed;
  CPU_ZERO(&Allowed);
  if (::sched_getaffinity(0, sizeof Allowed, &Allowed) == 0 && CPU_COUNT(&Allowed) > 0) {
    return static_cast<unsigned>(CPU_COUNT(&Allowed));
  }
#endif
  return std::max(std::thread::hardware_concurrency(), 1u);
}

// One call of MakeBlocksInOrder: its blocks, a window of slots for the blocks in flight, and
// the count of pool workers inside it. The calling thread takes the blocks in order; it and the
// workers claim the next block number while it lies within the window, so that nobody waits
// for a group of blocks to end, and the results in flight stay bounded.
class TRun {
 public:
  TRun(std::size_t Count, std::size_t BlockSize, const TMake& Make, unsigned Helpers)
      : FCount(Count),
        FBlockSize(BlockSize),
        FMake(Make),
        FHelpers(Helpers),
        FBlocks((Count + BlockSize - 1) / BlockSize),
        FEnd(FBlocks),
        FSlots(std::min<std::size_t>(FBlocks, 2 * (std::size_t{Helpers} + 1) + 2)) {
    // Every string in a slot or among the spares came to a slot when no spare was left: there
    // are never more than slots, and keeping one cannot fail.
    FSpares.reserve(FSlots.size());
  }

  // The calling thread's part: hands every block's result to Take in order, making blocks
  // itself while the next one is not ready. Returns or throws once the blocks are taken or the
  // run failed; workers may still be inside (see End).
  void TakeInOrder(const std::function<void(std::string&)>& Take) {
    std::unique_lock Lock(FMutex);
    while (FTaken < FBlocks) {
      TSlot& Slot = FSlots[FTaken % FSlots.size()];
      while (!Slot.Ready) {
        // The block awaited, when nobody has claimed it, is made here: no worker may come. Other
        // blocks only while taking is not what holds the run up.
        if (CanClaim() && (FNext == FTaken || !TakingBound())) {
          MakeNext(Lock);
        } else {
          FForCaller.wait(Lock);
        }
      }
      // Nobody else touches a ready slot before FTaken moves on.
      Lock.unlock();
      const auto Started = std::chrono::steady_clock::now();
      Take(Slot.Result);
      FTakeTime += std::chrono::steady_clock::now() - Started;
      if (Slot.Error) std::rethrow_exception(Slot.Error);
      Slot.Result.clear();
      Lock.lock();
      FSpares.push_back(std::move(Slot.Result));
      Slot.Result.clear();  // a moved-from string is only valid
      Slot.Ready = false;
      ++FTaken;
      FForWorkers.notify_one();  // a slot is free
    }
  }

  // Whether a pool worker may enter; if so it counts as inside and must call Work.
  bool Admit() {
    const std::lock_guard Lock(FMutex);
    if (FEnded || FRecalled || FNext >= FEnd || FInside >= FHelpers) return false;
    ++FInside;
    return true;
  }

  // A pool worker's part: makes blocks until none is left to claim, then leaves. The run may be
  // gone as soon as the worker has left.
  void Work() {
    std::unique_lock Lock(FMutex);
    while (!FEnded && !FRecalled && FNext < FEnd) {
      if (FNext - FTaken >= FSlots.size()) {
        FForWorkers.wait(Lock);  // the window is full
      } else {
        MakeNext(Lock);
      }
    }
    if (--FInside == 0) FForCaller.notify_one();
  }

  // Sends the workers out, as the program ends; the calling thread goes on alone.
  void Recall() {
    const std::lock_guard Lock(FMutex);
    FRecalled = true;
    FForWorkers.notify_all();
  }

  // Ends the run: no more claims, and returns once no worker is inside.
  void End() noexcept {
    std::unique_lock Lock(FMutex);
    FEnded = true;
    FForWorkers.notify_all();
    FForCaller.wait(Lock, [this] { return FInside == 0; });
  }

 private:
  struct TSlot {
    std::string Result;
    std::exception_ptr Error;
    bool Ready = false;
  };

  bool CanClaim() const { return !FEnded && FNext < FEnd && FNext - FTaken < FSlots.size(); }

  // Whether the workers alone make blocks faster than the calling thread takes them (a Take
  // that writes a file, say): a block the calling thread made would then only hold back the
  // taking of those that are ready, so it takes alone. Judged on the times so far.
  bool TakingBound() const {
    if (FHelpers == 0 || FTaken < 2 || FMade < 2) return false;
    const double TakeEach = FTakeTime.count() / static_cast<double>(FTaken);
    const double MakeEach = FMakeTime.count() / static_cast<double>(FMade);
    return TakeEach * FHelpers > MakeEach;
  }

  // Claims the next block and makes it with the lock released, into a string of this thread's
  // own: the slots lie side by side, and a string in one, its length changing with every
  // append, would share a cache line with the neighbour another thread is filling.
  void MakeNext(std::unique_lock<std::mutex>& Lock) {
    const std::size_t Block = FNext++;
    TSlot& Slot = FSlots[Block % FSlots.size()];
    // A string of an earlier block keeps its memory: no fresh pages for every block.
    std::string Result;
    if (!FSpares.empty()) {
      Result = std::move(FSpares.back());
      FSpares.pop_back();
      Result.clear();  // a moved-from string is only valid
    }
    Lock.unlock();
    const std::size_t Begin = Block * FBlockSize;
    const auto Started = std::chrono::steady_clock::now();
    try {
      FMake(Begin, std::min(Begin + FBlockSize, FCount), Result);
    } catch (...) {
      Slot.Error = std::current_exception();
    }
    const auto Took = std::chrono::steady_clock::now() - Started;
    Lock.lock();
    FMakeTime += Took;
    ++FMade;
    Slot.Result = std::move(Result);
    Slot.Ready = true;
    // No block after a failing one is taken: none needs making.
    if (Slot.Error) FEnd = std::min(FEnd, Block);
    if (Block == FTaken) FForCaller.notify_one();
  }

  const std::size_t FCount;
  const std::size_t FBlockSize;
  const TMake& FMake;
  const unsigned FHelpers;
  const std::size_t FBlocks;

  std::mutex FMutex;
  std::condition_variable FForCaller;   // a block is ready, or the last worker left
  std::condition_variable FForWorkers;  // a slot is free, or the run ends
  std::size_t FEnd;        // claims stop here: the block count, or the first failed block
  std::size_t FNext = 0;   // the next block to claim
  std::size_t FTaken = 0;  // the blocks taken so far
  unsigned FInside = 0;    // pool workers inside
  bool FEnded = false;
  bool FRecalled = false;
  // The time spent in Make (all threads) and in Take (the calling thread alone, which reads it
  // under the lock and writes it without: no other thread touches it), and the blocks made.
  std::chrono::duration<double> FMakeTime{0};
  std::chrono::duration<double> FTakeTime{0};
  std::size_t FMade = 0;
  std::vector<TSlot> FSlots;
  std::vector<std::string> FSpares;
};

// The worker threads, started on first use, topped up by later runs where a start failed, and
// joined as the program ends. Idle workers sleep until a run is entered.
class TPool {
 public:
  TPool() : FWanted(BlockMakerCount() - 1) {}

  // Lets idle workers into Run until Leave; false when no worker can come (none could start,
  // or the program ends, or this is a forked child without the threads).
  bool Enter(TRun& Run) {
#ifndef _WIN32
    // Checked before any lock: a lock held by a thread at the fork is never released here.
    if (::getpid() != FOwner) return false;
#endif
    const std::lock_guard Lock(FMutex);
    if (FStopping) return false;
    StartMissingWorkers();
    if (FWorkers.empty()) return false;
    try {
      FRuns.push_back(&Run);
    } catch (const std::bad_alloc&) {
      return false;  // the calling thread makes the blocks alone
    }
    FWake.notify_all();
    return true;
  }

  // No worker enters Run from now on.
  void Leave(TRun& Run) noexcept {
    const std::lock_guard Lock(FMutex);
    std::erase(FRuns, &Run);
  }

  // Recalls the workers from the runs in flight and joins them; a worker that ends the
  // program itself (exit() inside Make) is left to run on.
  void Stop() noexcept {
#ifndef _WIN32
    if (::getpid() != FOwner) return;
#endif
    std::vector<TWorkerThread> Ending;
    {
      const std::lock_guard Lock(FMutex);
      FStopping = true;
      for (TRun* Run : FRuns) Run->Recall();
      Ending.swap(FWorkers);
    }
    FWake.notify_all();
    for (TWorkerThread& Worker : Ending) {
      if (Worker.IsCurrent()) {
        Worker.Detach();
      } else {
        Worker.Join();
      }
    }
  }

 private:
  void StartMissingWorkers() {
    try {
      FWorkers.reserve(FWanted);
      while (FWorkers.size() < FWanted) {
        FWorkers.emplace_back(WorkerStackBytes, [this] {
          weather::ApplyFloatingPointSettings();
          Serve();
        });
      }
    } catch (const std::exception&) {
      // No further thread can start (a limit on processes or on address space): the runs
      // make do with the workers there are, or with the calling thread alone.
    }
  }

  void Serve() {
    std::unique_lock Lock(FMutex);
    while (!FStopping) {
      const auto Open =
          std::find_if(FRuns.begin(), FRuns.end(), [](TRun* Run) { return Run->Admit(); });
      if (Open == FRuns.end()) {
        FWake.wait(Lock);
        continue;
      }
      TRun& Run = **Open;
      Lock.unlock();
      Run.Work();
      Lock.lock();
    }
  }

  const std::size_t FWanted;
#ifndef _WIN32
  const pid_t FOwner = ::getpid();
#endif
  std::mutex FMutex;
  std::condition_variable FWake;
  std::vector<TRun*> FRuns;
  std::vector<TWorkerThread> FWorkers;
  bool FStopping = false;
};

// The pool itself is never freed: a thread that is still in a run while the program ends may
// reach it after the static objects are gone. Its workers are joined before that.
struct TPoolHolder {
  TPool* const Pool = new TPool;
  ~TPoolHolder() { Pool->Stop(); }
};

TPool& Pool() {
  static TPoolHolder Holder;
  return *Holder.Pool;
}

}  // namespace

unsigned BlockMakerCount() {
  static const unsigned Count =
      std::max(std::min({AllowedProcessors(), MostBlockMakers, MakersThatFit()}), 1u);
  return Count;
}

void LimitBlockMakers(unsigned Count) noexcept { BlockMakerLimit = Count; }

void MakeBlocksInOrder(std::size_t Count, std::size_t BlockSize, const TMake& Make,
                       const std::function<void(std::string&)>& Take) {
  const std::size_t Blocks = (Count + BlockSize - 1) / BlockSize;
  unsigned Makers = BlockMakerCount();
  if (const unsigned Limit = BlockMakerLimit; Limit > 0) Makers = std::min(Makers, Limit);
  const auto Helpers =
      static_cast<unsigned>(std::min<std::size_t>(Makers - 1, Blocks > 0 ? Blocks - 1 : 0));
  TRun Run(Count, BlockSize, Make, Helpers);
  // A run of one block, or of one maker, starts no thread.
  const bool Shared = Helpers > 0 && Pool().Enter(Run);
  struct TEnding {
    TRun& Run;
    bool Shared;
    ~TEnding() {
      if (Shared) Pool().Leave(Run);
      Run.End();
    }
  } Ending{Run, Shared};
  Run.TakeInOrder(Take);
}

void CheckRecords(const history::TRecordStore& Store, const TRecordFormatter& Formatter) {
  MakeBlocksInOrder(
      static_cast<std::size_t>(Store.RecordCount()), 32768,
      [&](std::size_t Begin, std::size_t End, std::string&) {
        std::size_t Index = Begin;
        try {
          for (; Index < End; ++Index) Formatter.CheckRecord(Store.Records()[Index]);
        } catch (weather::EMathError& Error) {
          Error.RecordNumber = static_cast<std::int32_t>(Index + 1);
          throw;
        }
      },
      [](std::string&) {});
}

}  // namespace presentation
