// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "history/RecordStore.h"
#include "presentation/RecordTexts.h"

namespace presentation {

// Splits the items 0..Count-1 into blocks of BlockSize, makes each block's result on several
// threads, and hands the results to Take one by one in block order on the calling thread.
// Make(Begin, End, Result) fills Result (empty when Make is called) for the items Begin..End-1;
// every thread makes its blocks under the program's floating-point settings. When Make throws
// for a block, the results of the blocks before it and what Make had put into that block's
// result are taken, then its exception is thrown again here; no later block is taken. Whatever
// Take throws ends the run too. The outcome is that of making every block in order on one
// thread; where no further thread can start, the calling thread makes the blocks itself.
// The threads are those of one pool, started on first use and kept for the program's life;
// runs from several threads at once, and runs inside Make, share it.
void MakeBlocksInOrder(std::size_t Count, std::size_t BlockSize,
                       const std::function<void(std::size_t, std::size_t, std::string&)>& Make,
                       const std::function<void(std::string&)>& Take);

// The number of threads that make the blocks of a run: the calling one and the pool's
// workers, one per processor the process may run on in all, fewer where the address space is
// limited (then glibc's malloc arenas are bounded too). Taken once, at the first call or run.
// Starts no thread.
unsigned BlockMakerCount();

// For benchmarks and tests: at most Count threads, the calling one included, make the blocks
// of the runs that start from now on; 0 lifts the limit. Throws nothing.
void LimitBlockMakers(unsigned Count) noexcept;

// Throws the error of the first record of the store, in record order, whose texts fail, as a
// refill making every record's texts would, its RecordNumber set (weather::EMathError);
// returns when every record has its texts.
void CheckRecords(const history::TRecordStore& Store, const TRecordFormatter& Formatter);

}  // namespace presentation
