// SPDX-License-Identifier: GPL-3.0-or-later
#include "presentation/ParallelRecords.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <cfloat>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "presentation/CsvExport.h"
#include "tests/support/TestFiles.h"
#include "weather/MathErrors.h"

namespace {

using history::THistoryRecord;
using presentation::TRecordFormatter;
using testsupport::TRecordBuilder;

TEST(MakeBlocksInOrderTest, TakesBlocksInOrderAndStopsAtTheFirstFailingOne) {
  for (const std::size_t Count : {0u, 1u, 999u, 1000u, 1001u, 54321u}) {
    std::string Taken;
    presentation::MakeBlocksInOrder(
        Count, 100,
        [](std::size_t Begin, std::size_t End, std::string& Result) {
          for (std::size_t Index = Begin; Index < End; ++Index)
            Result += std::to_string(Index) + ",";
        },
        [&](std::string& Result) { Taken += Result; });
    std::string Expected;
    for (std::size_t Index = 0; Index < Count; ++Index) Expected += std::to_string(Index) + ",";
    EXPECT_EQ(Taken, Expected) << Count;
  }

  // Items 4321 and 7777 fail; only the first counts, with what its block made before it.
  std::string Taken;
  try {
    presentation::MakeBlocksInOrder(
        10000, 100,
        [](std::size_t Begin, std::size_t End, std::string& Result) {
          for (std::size_t Index = Begin; Index < End; ++Index) {
            if (Index == 4321 || Index == 7777) throw std::runtime_error(std::to_string(Index));
            Result += 'x';
          }
        },
        [&](std::string& Result) { Taken += Result; });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& Error) {
    EXPECT_STREQ(Error.what(), "4321");
  }
  EXPECT_EQ(Taken, std::string(4321, 'x'));
}

// The pool's runs: the outcome of every run must be that of making its blocks one after the
// other on the calling thread, whatever the threads' timing.

// What a run hands over: the text of each Take, and the error it ended with.
struct TOutcome {
  std::vector<std::string> Taken;
  std::string Error;
  bool operator==(const TOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& Stream, const TOutcome& Outcome) {
  return Stream << Outcome.Taken.size() << " blocks taken, error \"" << Outcome.Error << "\"";
}

// Item Index's text; Failing items throw instead, after their block has made the items before.
void MakeItems(std::size_t Begin, std::size_t End, std::string& Result,
               const std::set<std::size_t>& Failing) {
  for (std::size_t Index = Begin; Index < End; ++Index) {
    if (Failing.contains(Index)) throw std::runtime_error("item " + std::to_string(Index));
    Result += std::to_string(Index);
    Result += ',';
  }
}

TOutcome OneAfterTheOther(std::size_t Count, std::size_t BlockSize,
                          const std::set<std::size_t>& Failing) {
  TOutcome Outcome;
  for (std::size_t Begin = 0; Begin < Count; Begin += BlockSize) {
    std::string Result;
    try {
      MakeItems(Begin, std::min(Begin + BlockSize, Count), Result, Failing);
    } catch (const std::runtime_error& Error) {
      Outcome.Taken.push_back(Result);
      Outcome.Error = Error.what();
      return Outcome;
    }
    Outcome.Taken.push_back(Result);
  }
  return Outcome;
}

// Limits the pool for one test and lifts the limit again.
class TBlockMakerLimit {
 public:
  explicit TBlockMakerLimit(unsigned Count) { presentation::LimitBlockMakers(Count); }
  ~TBlockMakerLimit() { presentation::LimitBlockMakers(0); }
};

struct TRunCase {
  std::size_t Count;
  std::size_t BlockSize;
  std::set<std::size_t> Failing;
  unsigned Makers;  // 0: as many as the pool has
};

std::string CaseName(const TRunCase& Case) {
  std::string Name = std::to_string(Case.Count) + "ItemsBy" + std::to_string(Case.BlockSize);
  for (const std::size_t Item : Case.Failing) Name += "Failing" + std::to_string(Item);
  if (Case.Makers > 0) Name += "On" + std::to_string(Case.Makers);
  return Name;
}

void PrintTo(const TRunCase& Case, std::ostream* Stream) { *Stream << CaseName(Case); }

class MakeBlocksInOrderRunTest : public testing::TestWithParam<TRunCase> {};

TEST_P(MakeBlocksInOrderRunTest, GivesTheOutcomeOfOneThreadMakingTheBlocksInOrder) {
  const TRunCase& Case = GetParam();
  const TBlockMakerLimit Limit(Case.Makers);
  const TOutcome Expected = OneAfterTheOther(Case.Count, Case.BlockSize, Case.Failing);
  const std::thread::id Caller = std::this_thread::get_id();
  // Several rounds, for different timings; some blocks take longer, so that blocks finish out
  // of order.
  for (int Round = 0; Round < 5; ++Round) {
    std::mutex Mutex;
    std::set<std::thread::id> Makers;
    std::atomic<int> Faults{0};  // results not empty when Make starts, delays not made
    std::atomic<int> TakenElsewhere{0};
    TOutcome Outcome;
    try {
      presentation::MakeBlocksInOrder(
          Case.Count, Case.BlockSize,
          [&](std::size_t Begin, std::size_t End, std::string& Result) {
            {
              const std::lock_guard Lock(Mutex);
              Makers.insert(std::this_thread::get_id());
            }
            if (!Result.empty()) ++Faults;
            if ((Begin / Case.BlockSize + static_cast<std::size_t>(Round)) % 3 == 0) {
              std::string Delay;
              for (int Step = 0; Step < 2000; ++Step) Delay += std::to_string(Step);
              if (Delay.empty()) ++Faults;
            }
            MakeItems(Begin, End, Result, Case.Failing);
          },
          [&](std::string& Result) {
            if (std::this_thread::get_id() != Caller) ++TakenElsewhere;
            Outcome.Taken.push_back(Result);
          });
    } catch (const std::runtime_error& Error) {
      Outcome.Error = Error.what();
    }
    ASSERT_EQ(Outcome, Expected) << "round " << Round;
    EXPECT_EQ(Faults, 0);
    EXPECT_EQ(TakenElsewhere, 0);
    if (Case.Makers > 0) {
      EXPECT_LE(Makers.size(), Case.Makers);
    }
  }
}

// Block counts around the window of blocks in flight and far beyond it, failures in the first,
// a middle, the last but one and the last block, and the pool limited to 1 and 2 threads.
INSTANTIATE_TEST_SUITE_P(
    Runs, MakeBlocksInOrderRunTest,
    testing::Values(TRunCase{0, 10, {}, 0}, TRunCase{1, 10, {}, 0}, TRunCase{10, 10, {}, 0},
                    TRunCase{11, 10, {}, 0}, TRunCase{95, 10, {}, 0}, TRunCase{5000, 1, {}, 0},
                    TRunCase{54321, 100, {}, 0}, TRunCase{5000, 1, {0}, 0},
                    TRunCase{5000, 1, {2500, 2501, 4000}, 0}, TRunCase{2000, 7, {1000}, 0},
                    TRunCase{2000, 7, {1990, 1999}, 0}, TRunCase{2000, 7, {1999}, 0},
                    TRunCase{2000, 7, {}, 1}, TRunCase{2000, 7, {1000, 1500}, 1},
                    TRunCase{2000, 7, {1000, 1500}, 2}, TRunCase{3000, 3, {}, 2}),
    [](const testing::TestParamInfo<TRunCase>& Info) { return CaseName(Info.param); });

// Waits, for at most a minute, until Ready holds; whether it did. The bound only keeps a
// broken run from hanging the test.
bool AwaitFor(std::mutex& Mutex, std::condition_variable& Changed,
              const std::function<bool()>& Ready) {
  std::unique_lock Lock(Mutex);
  return Changed.wait_for(Lock, std::chrono::minutes(1), Ready);
}

TEST(MakeBlocksInOrderTest, TheFirstFailingBlockInOrderWinsWhenALaterOneFailsFirst) {
  // Block 1 fails only after block 5 has failed, which it does at once; with one thread making
  // blocks, block 5 never comes first.
  const bool Several = presentation::BlockMakerCount() > 1;
  std::mutex Mutex;
  std::condition_variable Changed;
  bool LaterFailed = false;
  bool LaterFailedFirst = false;
  std::vector<std::string> Taken;
  try {
    presentation::MakeBlocksInOrder(
        100, 10,
        [&](std::size_t Begin, std::size_t End, std::string& Result) {
          for (std::size_t Index = Begin; Index < End; ++Index) {
            if (Index == 15) {
              LaterFailedFirst = Several && AwaitFor(Mutex, Changed, [&] { return LaterFailed; });
              throw std::runtime_error("early");
            }
            if (Index == 55) {
              {
                const std::lock_guard Lock(Mutex);
                LaterFailed = true;
              }
              Changed.notify_all();
              throw std::runtime_error("late");
            }
            Result += 'x';
          }
        },
        [&](std::string& Result) { Taken.push_back(Result); });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& Error) {
    EXPECT_STREQ(Error.what(), "early");
  }
  EXPECT_EQ(Taken, (std::vector<std::string>{std::string(10, 'x'), std::string(5, 'x')}));
  EXPECT_EQ(LaterFailedFirst, Several);
}

TEST(MakeBlocksInOrderTest, WhatTakeThrowsEndsTheRunAndThePoolServesTheNextOne) {
  for (const std::size_t Failing : {0u, 1u, 57u, 199u}) {
    std::size_t Takes = 0;
    try {
      presentation::MakeBlocksInOrder(
          2000, 10,
          [](std::size_t Begin, std::size_t End, std::string& Result) {
            MakeItems(Begin, End, Result, {});
          },
          [&](std::string&) {
            if (Takes++ == Failing) throw std::logic_error("take " + std::to_string(Failing));
          });
      ADD_FAILURE() << "no error";
    } catch (const std::logic_error& Error) {
      EXPECT_EQ(Error.what(), "take " + std::to_string(Failing));
    }
    EXPECT_EQ(Takes, Failing + 1);
    TOutcome Outcome;
    presentation::MakeBlocksInOrder(
        2000, 10,
        [](std::size_t Begin, std::size_t End, std::string& Result) {
          MakeItems(Begin, End, Result, {});
        },
        [&](std::string& Result) { Outcome.Taken.push_back(Result); });
    EXPECT_EQ(Outcome, OneAfterTheOther(2000, 10, {})) << "after take " << Failing;
  }
}

TEST(MakeBlocksInOrderTest, KeepsFewBlocksInFlightWhenTakingIsSlow) {
  // Without a bound, the makers would run ahead of a slow taker with every block of the run.
  std::atomic<std::size_t> Made{0};
  std::size_t Taken = 0;
  std::size_t MostAhead = 0;
  presentation::MakeBlocksInOrder(
      3000, 1,
      [&](std::size_t, std::size_t, std::string& Result) {
        ++Made;
        Result = "x";
      },
      [&](std::string&) {
        ++Taken;
        MostAhead = std::max(MostAhead, Made - Taken);
        std::string Delay;
        for (int Step = 0; Step < 200; ++Step) Delay += std::to_string(Step);
        if (Delay.empty()) ADD_FAILURE();
      });
  EXPECT_EQ(Taken, 3000u);
  EXPECT_LE(MostAhead, 4u * presentation::BlockMakerCount() + 4);
}

// A taker slower than the workers together: the calling thread then only takes, but for a block
// nobody has claimed; the outcome stays that of one thread, the first failing block included.
TEST(MakeBlocksInOrderTest, ASlowTakerGetsEveryBlockInOrderUpToTheFirstFailingOne) {
  for (const unsigned Makers : {2u, 0u}) {
    const TBlockMakerLimit Limit(Makers);
    std::string Taken;
    try {
      presentation::MakeBlocksInOrder(
          2000, 1,
          [](std::size_t Begin, std::size_t, std::string& Result) {
            if (Begin == 1500) throw std::runtime_error("1500");
            Result = std::to_string(Begin) + ",";
          },
          [&](std::string& Result) {
            Taken += Result;
            std::string Delay;
            for (int Step = 0; Step < 300; ++Step) Delay += std::to_string(Step);
            if (Delay.empty()) ADD_FAILURE();
          });
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& Error) {
      EXPECT_STREQ(Error.what(), "1500");
    }
    std::string Expected;
    for (int Index = 0; Index < 1500; ++Index) Expected += std::to_string(Index) + ",";
    EXPECT_EQ(Taken, Expected) << Makers;
  }
}

TEST(MakeBlocksInOrderTest, RunsFromTwoThreadsAndFromInsideARunDoNotMix) {
  // Each thread's runs have blocks of their own size and text; some blocks make a run of
  // their own inside.
  const auto RunMany = [](std::size_t BlockSize, char Mark) {
    int Wrong = 0;
    for (int Round = 0; Round < 30; ++Round) {
      const std::size_t Count = 500 + static_cast<std::size_t>(Round) * 37;
      std::string Taken;
      presentation::MakeBlocksInOrder(
          Count, BlockSize,
          [&](std::size_t Begin, std::size_t End, std::string& Result) {
            for (std::size_t Index = Begin; Index < End; ++Index) {
              Result += Mark;
              Result += std::to_string(Index);
            }
            if (Begin % (BlockSize * 5) == 0) {
              std::string Inner;
              presentation::MakeBlocksInOrder(
                  100, 3,
                  [](std::size_t InnerBegin, std::size_t InnerEnd, std::string& InnerResult) {
                    MakeItems(InnerBegin, InnerEnd, InnerResult, {});
                  },
                  [&](std::string& InnerResult) { Inner += InnerResult; });
              if (Inner != OneAfterTheOther(100, 100, {}).Taken[0]) ++Wrong;
            }
          },
          [&](std::string& Result) { Taken += Result; });
      std::string Expected;
      for (std::size_t Index = 0; Index < Count; ++Index) {
        Expected += Mark;
        Expected += std::to_string(Index);
      }
      if (Taken != Expected) ++Wrong;
    }
    return Wrong;
  };
  int OtherWrong = -1;
  std::thread Other([&] { OtherWrong = RunMany(7, 'b'); });
  const int Wrong = RunMany(3, 'a');
  Other.join();
  EXPECT_EQ(Wrong, 0);
  EXPECT_EQ(OtherWrong, 0);
}

TEST(MakeBlocksInOrderTest, OneBlockMakerMakesEveryBlockOnTheCallingThreadInOrder) {
  const TBlockMakerLimit Limit(1);
  const std::thread::id Caller = std::this_thread::get_id();
  std::vector<std::size_t> Begins;
  bool Elsewhere = false;
  presentation::MakeBlocksInOrder(
      1000, 10,
      [&](std::size_t Begin, std::size_t, std::string&) {
        Elsewhere = Elsewhere || std::this_thread::get_id() != Caller;
        Begins.push_back(Begin);
      },
      [](std::string&) {});
  std::vector<std::size_t> Expected;
  for (std::size_t Begin = 0; Begin < 1000; Begin += 10) Expected.push_back(Begin);
  EXPECT_EQ(Begins, Expected);
  EXPECT_FALSE(Elsewhere);
}

#if GTEST_HAS_DEATH_TEST
// The program ends while the pool works: exit() from the calling thread with the pool idle,
// from a worker inside Make, from Take, and from a thread of its own during a run. Each case
// runs in a fresh process, so that the pool is its own; the workers must be joined or left
// without a crash, a hang or (under the sanitizers) a leak report, and the exit code comes
// through.
TEST(MakeBlocksInOrderDeathTest, TheProgramEndsCleanlyWhileThePoolWorks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto Make = [](std::size_t Begin, std::size_t End, std::string& Result) {
    MakeItems(Begin, End, Result, {});
  };
  const auto Idle = [&] {
    presentation::MakeBlocksInOrder(10000, 10, Make, [](std::string&) {});
    std::exit(3);
  };
  const auto FromWorker = [&] {
    const std::thread::id Caller = std::this_thread::get_id();
    const bool Alone = presentation::BlockMakerCount() == 1;
    std::atomic<bool> Ending{false};  // one exit(): several at once are undefined
    presentation::MakeBlocksInOrder(
        100000, 10,
        [&](std::size_t Begin, std::size_t End, std::string& Result) {
          if ((Alone || std::this_thread::get_id() != Caller) && !Ending.exchange(true)) {
            std::exit(4);
          }
          // The calling thread could make every block before a worker comes: it waits for one
          // to come. A worker that has no block the window allows finishes one that it has.
          const auto Deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
          while (!Ending && std::chrono::steady_clock::now() < Deadline) {
            std::this_thread::yield();
          }
          Make(Begin, End, Result);
        },
        [](std::string&) {});
  };
  const auto FromTake = [&] {
    int Takes = 0;
    presentation::MakeBlocksInOrder(100000, 10, Make, [&](std::string&) {
      if (++Takes == 500) std::exit(5);
    });
  };
  const auto FromOwnThread = [&] {
    std::atomic<bool> Working{false};
    std::thread Ender([&] {
      while (!Working) std::this_thread::yield();
      std::exit(6);
    });
    Ender.detach();
    for (;;) {
      presentation::MakeBlocksInOrder(
          100000, 10,
          [&](std::size_t Begin, std::size_t End, std::string& Result) {
            Working = true;
            Make(Begin, End, Result);
          },
          [](std::string&) {});
    }
  };
  EXPECT_EXIT(Idle(), testing::ExitedWithCode(3), "");
  EXPECT_EXIT(FromWorker(), testing::ExitedWithCode(4), "");
  EXPECT_EXIT(FromTake(), testing::ExitedWithCode(5), "");
  EXPECT_EXIT(FromOwnThread(), testing::ExitedWithCode(6), "");
}

// The workers make their blocks under the program's settings, whatever the settings of the
// thread that started them: here, in a fresh process, one rounding upwards.
TEST(MakeBlocksInOrderDeathTest, WorkersMakeUnderTheProgramsFloatingPointSettings) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto Check = [] {
    std::fesetround(FE_UPWARD);
    const bool Several = presentation::BlockMakerCount() > 1;
    const std::thread::id Caller = std::this_thread::get_id();
    std::atomic<int> Checked{0};
    std::atomic<int> Wrong{0};
    presentation::MakeBlocksInOrder(
        20000, 10,
        [&](std::size_t Begin, std::size_t End, std::string& Result) {
          if (std::this_thread::get_id() != Caller) {
            volatile long double Small = LDBL_EPSILON;
            if (std::fegetround() != FE_TONEAREST || 1.0L + Small == 1.0L) ++Wrong;
            ++Checked;
          } else if (Several) {
            // Leaves blocks to the workers: the calling thread could make them all first.
            const auto Deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (Checked == 0 && std::chrono::steady_clock::now() < Deadline) {
              std::this_thread::yield();
            }
          }
          MakeItems(Begin, End, Result, {});
        },
        [](std::string&) {});
    std::exit(Wrong > 0 ? 8 : Checked > 0 || !Several ? 7 : 9);
  };
  EXPECT_EXIT(Check(), testing::ExitedWithCode(7), "");
}
#endif

// A store of Count plain records, with a dry one (a dew point division by zero) at each of
// DryNumbers and a signalling one (an invalid operation) at each of SignallingNumbers.
history::TRecordStore StoreWith(int Count, std::vector<int> DryNumbers,
                                std::vector<int> SignallingNumbers,
                                const testsupport::TTempFolder& Folder) {
  testsupport::TBytes Bytes;
  for (int Number = 1; Number <= Count; ++Number) {
    TRecordBuilder Builder;
    Builder.Timestamp(38000 + Number / 288.0)
        .Single(THistoryRecord::OffsetTempOutdoor, 5.0f + Number % 20)
        .Single(THistoryRecord::OffsetHumidityOutdoor, 60.0f)
        .Single(THistoryRecord::OffsetWindSpeed, 3.0f);
    if (std::find(DryNumbers.begin(), DryNumbers.end(), Number) != DryNumbers.end()) {
      Builder.Single(THistoryRecord::OffsetHumidityOutdoor, 0.0f);
    }
    if (std::find(SignallingNumbers.begin(), SignallingNumbers.end(), Number) !=
        SignallingNumbers.end()) {
      Builder.SingleBits(THistoryRecord::OffsetPressureAbs, 0x7fa00000u);
    }
    const THistoryRecord Record = Builder;
    Bytes.insert(Bytes.end(), Record.Image.begin(), Record.Image.end());
  }
  testsupport::WriteBytes(Folder / "store.dat", Bytes);
  history::TRecordStore Store;
  Store.LoadFromFile(Folder / "store.dat");
  return Store;
}

TEST(CheckRecordsTest, ReportsTheFirstFailingRecordInRecordOrder) {
  const testsupport::TTempFolder Folder;
  const TRecordFormatter Formatter{presentation::TRegionalSettings()};
  EXPECT_NO_THROW(presentation::CheckRecords(StoreWith(100000, {}, {}, Folder), Formatter));
  // The later failure sits in an earlier-finishing block of the same wave, or in the same one.
  // The error names its record, and its message stays the one the window shows.
  for (const auto& [Dry, Signalling, Message, Number] :
       {std::tuple{70001, 90000, "Floating point division by zero", 70001},
        std::tuple{99999, 5, "Invalid floating point operation", 5},
        std::tuple{40000, 40001, "Floating point division by zero", 40000}}) {
    try {
      presentation::CheckRecords(StoreWith(100000, {Dry}, {Signalling}, Folder), Formatter);
      ADD_FAILURE() << "no error";
    } catch (const weather::EMathError& Error) {
      EXPECT_STREQ(Error.what(), Message);
      EXPECT_EQ(Error.RecordNumber, Number);
    }
  }
}

TEST(CheckRecordsTest, TheExportOfManyRecordsEqualsItsLinesOneByOne) {
  const testsupport::TTempFolder Folder;
  const TRecordFormatter Formatter{presentation::TRegionalSettings()};
  // Records 2 to 30,000 exported, in blocks of 4096 lines: none failing, then a failing record
  // first in the range, last in a block, first in the next, with a later one after it, and last.
  for (const auto& [Dry, Signalling] : {std::pair<std::vector<int>, std::vector<int>>{{}, {}},
                                        {{2}, {}},
                                        {{}, {4097}},
                                        {{4098}, {}},
                                        {{25001}, {28000}},
                                        {{29000}, {25001}},
                                        {{}, {30000}}}) {
    const history::TRecordStore Store = StoreWith(30000, Dry, Signalling, Folder);
    std::vector<int> Failing = Dry;
    Failing.insert(Failing.end(), Signalling.begin(), Signalling.end());
    const int First = Failing.empty() ? 30001 : *std::min_element(Failing.begin(), Failing.end());
    SCOPED_TRACE("first failing record " + std::to_string(First));
    // What one line after the other gives: every line before the failing record.
    std::string OneByOne = std::string(presentation::CsvHeader) + "\r\n";
    for (std::int32_t Number = 2; Number < First; ++Number) {
      Formatter.AppendCsvLine(Store.Record(Number), Number - 1, OneByOne);
    }
    // The failing record is named by its number in the store, not its position in the range.
    std::string Written;
    try {
      presentation::WriteCsv(Store, 2, 30000, Formatter,
                             [&](std::string_view Piece) { Written += Piece; });
      EXPECT_TRUE(Failing.empty()) << "no error";
    } catch (const weather::EMathError& Error) {
      EXPECT_EQ(Error.RecordNumber, First);
    }
    EXPECT_EQ(Written, OneByOne);
  }
}

}  // namespace
