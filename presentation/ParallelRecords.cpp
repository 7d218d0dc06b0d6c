#include "presentation/ParallelRecords.h"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

#include "weather/FloatingPoint.h"
#include "weather/MathErrors.h"

namespace presentation {

namespace {

unsigned WorkerCount() {
  const unsigned Cores = std::thread::hardware_concurrency();
  return std::clamp(Cores, 1u, 8u);
}

}  // namespace

void MakeBlocksInOrder(std::size_t Count, std::size_t BlockSize,
                       const std::function<void(std::size_t, std::size_t, std::string&)>& Make,
                       const std::function<void(std::string&)>& Take) {
  struct TBlock {
    std::string Result;
    std::exception_ptr Error;
  };
  const std::size_t Blocks = (Count + BlockSize - 1) / BlockSize;
  const std::size_t WaveSize = std::max<std::size_t>(std::min<std::size_t>(WorkerCount(), Blocks), 1);
  const auto MakeBlock = [&](std::size_t Block, TBlock& Into) {
    const std::size_t Begin = Block * BlockSize;
    try {
      Make(Begin, std::min(Begin + BlockSize, Count), Into.Result);
    } catch (...) {
      Into.Error = std::current_exception();
    }
  };
  // Blocks go out in waves of one per worker. While the workers make a wave, the calling
  // thread takes the wave before it and then makes the first block of its own wave.
  std::vector<TBlock> Done;
  bool ThreadsStart = true;
  for (std::size_t First = 0;; First += WaveSize) {
    const std::size_t InWave = First < Blocks ? std::min(WaveSize, Blocks - First) : 0;
    std::vector<TBlock> Wave(InWave);
    std::vector<std::jthread> Workers;  // joined on every way out
    for (std::size_t Index = 1; Index < InWave; ++Index) {
      if (!ThreadsStart) {
        MakeBlock(First + Index, Wave[Index]);
        continue;
      }
      try {
        Workers.emplace_back([&, Index] {
          weather::ApplyFloatingPointSettings();
          MakeBlock(First + Index, Wave[Index]);
        });
      } catch (const std::exception&) {
        // No thread could start (a limit on processes or on address space): the calling
        // thread makes this block and the rest of the run itself, with the same result.
        ThreadsStart = false;
        MakeBlock(First + Index, Wave[Index]);
      }
    }
    for (TBlock& Block : Done) {
      Take(Block.Result);
      if (Block.Error) std::rethrow_exception(Block.Error);
    }
    if (InWave == 0) return;
    MakeBlock(First, Wave[0]);
    Workers.clear();
    Done = std::move(Wave);
  }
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
