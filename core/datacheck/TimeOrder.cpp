// SPDX-License-Identifier: GPL-3.0-or-later
// The time rule's judgement of the order of time stamps: TTimeOrder and TTimeVerdict.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "datacheck/DataCheck.h"
#include "datacheck/TimeBounds.h"
#include "weather/FloatBits.h"

namespace datacheck {

namespace {

using history::THistoryRecord;
using TEntry = TTimeVerdict::TEntry;

// Marks in the kept time stamps, both not-a-numbers: a stamp passed over (not plausible, or a
// repeat), and one of a record found out of its place, across which no gap is seen.
constexpr std::uint64_t PassedOverBits = 0x7ff8'0000'0000'0000;
constexpr std::uint64_t RemovedBits = 0x7ff8'0000'0000'0001;

// The lengths below are in steps, the time from one record to the next (TJudge::Step).
// A step forward of up to this many steps is no jump: time goes on as it does.
constexpr long double NormalSteps = 10;
// A lone record lies between neighbours whose step holds it: at least one and a half steps, at
// most twice the longest normal step.
constexpr long double LoneHoleLeast = 1.5;
constexpr long double LoneHoleMost = 2 * NormalSteps;
// The time stamps come back to where they were within two steps: the two true steps at the
// edges of a block.
constexpr long double LevelSlack = 2;
// A clock is set by at most a day (a summer time, a time zone, a wrong day); a jump of more
// than that with its way back is a block of phantom dates, however long the block.
constexpr long double LongestClockSetting = 1.0;
// The departures a jump back is matched against, the latest first.
constexpr std::size_t DeparturesSearched = 8;

// The time stamps in chunks of a fixed size, by their index.
constexpr std::size_t ChunkBits = 16;
constexpr std::size_t ChunkSize = std::size_t{1} << ChunkBits;

class TStamps {
 public:
  TStamps(std::vector<std::vector<double>>& Chunks, std::size_t Count)
      : FChunks(Chunks), FCount(Count) {}
  std::size_t size() const { return FCount; }
  double& operator[](std::size_t Index) {
    return FChunks[Index >> ChunkBits][Index & (ChunkSize - 1)];
  }
  double operator[](std::size_t Index) const {
    return FChunks[Index >> ChunkBits][Index & (ChunkSize - 1)];
  }

 private:
  std::vector<std::vector<double>>& FChunks;
  std::size_t FCount;
};

bool IsKept(double Stamp) { return !weather::IsNan(Stamp); }
bool IsRemoved(double Stamp) { return std::bit_cast<std::uint64_t>(Stamp) == RemovedBits; }

// A break in the kept time stamps: a step back, or a step forward longer than normal.
struct TBreak {
  std::size_t Before;  // the kept stamps on either side
  std::size_t After;
  long double Step;        // in days
  long double Excess;      // the step less a normal one
  std::size_t KeptBefore;  // kept stamps before After
  bool Used = false;       // explained by a block
};

// The judgement of one sequence of stamps, step by step (see the time rule in DataCheck.h).
class TJudge {
 public:
  // Median is the median interval of the stamps (TIntervalMedian), the step where no other can
  // be had.
  TJudge(TStamps Stamps, const std::vector<std::pair<std::size_t, std::int32_t>>& Numbers,
         double Median, double GapLimit, std::vector<TEntry>& Singles, std::vector<TEntry>& Blocks)
      : FStamps(Stamps),
        FNumbers(Numbers),
        FMedian(Median),
        FStep(Median),
        FGapLimit(GapLimit),
        FSingles(Singles),
        FBlocks(Blocks) {}

  // The step a record takes, in days: the median of the intervals of the kept stamps, two
  // intervals at a time, so that every other record out of place does not move it. Taken over at
  // most about 2^16 pairs spread over all.
  double Step() const {
    std::vector<double> Steps;
    std::size_t Pairs = 0;
    for (std::size_t First = FirstKept(), Second = NextKept(First), Third = NextKept(Second);
         Third < Count(); First = Second, Second = Third, Third = NextKept(Third)) {
      ++Pairs;
    }
    const std::size_t Every = std::max<std::size_t>(1, Pairs >> 16);
    std::size_t Pair = 0;
    for (std::size_t First = FirstKept(), Second = NextKept(First), Third = NextKept(Second);
         Third < Count(); First = Second, Second = Third, Third = NextKept(Third)) {
      if (Pair++ % Every != 0) continue;
      const long double Twice = Difference(Third, First);
      if (Twice > 0) Steps.push_back(Bounded(Twice / 2));
    }
    if (Steps.empty()) return FMedian;
    const auto Middle = Steps.begin() + static_cast<std::ptrdiff_t>((Steps.size() - 1) / 2);
    std::nth_element(Steps.begin(), Middle, Steps.end());
    return *Middle;
  }

  // The judgement; the step of the records judged by.
  double Run() {
    if (RunsBackwards()) return FMedian;
    FStep = Step();
    Repeats();
    LoneRecords();
    FindBreaks();
    MiddleBlocks();
    EdgeBlocks();
    JumpsAndGaps();
    const auto ByFirst = [](const TEntry& Left, const TEntry& Right) {
      return Left.First < Right.First;
    };
    std::sort(FSingles.begin(), FSingles.end(), ByFirst);
    std::sort(FBlocks.begin(), FBlocks.end(), ByFirst);
    return FStep;
  }

 private:
  std::int32_t Number(std::size_t Index) const {
    const auto Run = std::prev(std::upper_bound(
        FNumbers.begin(), FNumbers.end(), Index,
        [](std::size_t Wanted, const auto& Start) { return Wanted < Start.first; }));
    return Run->second + static_cast<std::int32_t>(Index - Run->first);
  }
  double At(std::size_t Index) const { return FStamps[Index]; }
  std::size_t Count() const { return FStamps.size(); }
  // The index of the next kept stamp after Index, or Count().
  std::size_t NextKept(std::size_t Index) const {
    do {
      ++Index;
    } while (Index < Count() && !IsKept(FStamps[Index]));
    return Index;
  }
  std::size_t FirstKept() const {
    std::size_t Index = 0;
    while (Index < Count() && !IsKept(FStamps[Index])) ++Index;
    return Index;
  }
  long double Difference(std::size_t Later, std::size_t Earlier) const {
    return static_cast<long double>(At(Later)) - At(Earlier);
  }
  void Single(std::size_t Index, TProblem Problem, std::size_t Reference) {
    FSingles.push_back(
        {Number(Index), Number(Index), Problem, Number(Reference), At(Reference), 0, 0.0});
  }
  // The place of the record at Index between those at Before and After, spread evenly.
  long double PlaceBetween(std::size_t Index, std::size_t Before, std::size_t After) const {
    return At(Before) + Difference(After, Before) * static_cast<long double>(Index - Before) /
                            static_cast<long double>(After - Before);
  }

  // More than twice as many steps back as forward: one note, and no other judgement of the
  // order. A file in no order at all goes back about as often as forward, and is judged record
  // by record.
  bool RunsBackwards() {
    std::size_t Back = 0;
    std::size_t Forward = 0;
    const std::size_t First = FirstKept();
    std::size_t Last = First;
    for (std::size_t Index = NextKept(First); Index < Count(); Index = NextKept(Index)) {
      if (At(Index) < At(Last)) {
        ++Back;
      } else if (At(Index) > At(Last)) {
        ++Forward;
      }
      Last = Index;
    }
    if (Back <= 2 * Forward) return false;
    FSingles.push_back(
        {Number(First), Number(First), TProblem::RunsBackwards, Number(Last), At(Last), 0, 0.0});
    return true;
  }

  // Runs of equal stamps: of two, the one farther from its place between the stamps around
  // them goes (the second when it is not clearly the first); of more, all but the first.
  void Repeats() {
    std::optional<std::size_t> Before;
    std::size_t Index = FirstKept();
    while (Index < Count()) {
      std::size_t Second = Count();
      std::size_t Length = 1;
      std::size_t Next = NextKept(Index);
      while (Next < Count() && At(Next) == At(Index)) {
        if (Length == 1) Second = Next;
        ++Length;
        Next = NextKept(Next);
      }
      std::size_t Stays = Index;
      if (Length == 2 && Before && Next < Count() && At(*Before) < At(Index) &&
          At(Index) < At(Next)) {
        const long double FirstOff = std::fabs(At(Index) - PlaceBetween(Index, *Before, Next));
        const long double SecondOff = std::fabs(At(Second) - PlaceBetween(Second, *Before, Next));
        if (FirstOff - SecondOff > FStep / 2.0L) {
          Stays = Second;
          PassOver(Index, TProblem::SameTime, Second);
        } else {
          PassOver(Second, TProblem::SameTime, Index);
        }
      } else if (Length > 1) {
        for (std::size_t Repeat = NextKept(Index); Repeat < Next; Repeat = NextKept(Repeat)) {
          PassOver(Repeat, TProblem::SameTime, Index);
        }
      }
      Before = Stays;
      Index = Next;
    }
  }
  void PassOver(std::size_t Index, TProblem Problem, std::size_t Reference) {
    Single(Index, Problem, Reference);
    FStamps[Index] = std::bit_cast<double>(PassedOverBits);
  }

  // A record outside the stamps of its two neighbours, which are in order with a step between
  // them that holds it.
  void LoneRecords() {
    std::optional<std::size_t> Previous;
    std::optional<std::size_t> Current;
    const long double Least = LoneHoleLeast * FStep;
    const long double Most = LoneHoleMost * FStep;
    for (std::size_t Index = FirstKept(); Index < Count(); Index = NextKept(Index)) {
      bool Lone = false;
      if (Previous && Current && At(*Previous) < At(Index)) {
        const long double Hole = Difference(Index, *Previous);
        Lone = Hole >= Least && Hole <= Most &&
               (At(*Current) < At(*Previous) || At(*Current) > At(Index));
      }
      if (Lone) {
        FSingles.push_back({Number(*Current), Number(*Current), TProblem::OutOfOrder,
                            Number(*Previous), At(*Previous), Number(Index), At(Index)});
        FStamps[*Current] = std::bit_cast<double>(RemovedBits);
      } else {
        Previous = Current;
      }
      Current = Index;
    }
  }

  void FindBreaks() {
    const long double Longest = NormalSteps * FStep;
    std::optional<std::size_t> Previous;
    for (std::size_t Index = FirstKept(); Index < Count(); Index = NextKept(Index)) {
      if (Previous) {
        const long double Step = Difference(Index, *Previous);
        if (Step < 0 || Step > Longest) {
          FBreaks.push_back({*Previous, Index, Step, Step - FStep, FKept});
        }
      }
      Previous = Index;
      ++FKept;
    }
  }

  // Records in the stretch from break First to break Last (their After to its Before).
  std::size_t Inside(std::size_t First, std::size_t Last) const {
    return FBreaks[Last].KeptBefore - FBreaks[First].KeptBefore;
  }
  std::size_t RunBefore(std::size_t Break) const {
    return FBreaks[Break].KeptBefore - (Break > 0 ? FBreaks[Break - 1].KeptBefore : 0);
  }
  std::size_t RunAfter(std::size_t Break) const {
    return (Break + 1 < FBreaks.size() ? FBreaks[Break + 1].KeptBefore : FKept) -
           FBreaks[Break].KeptBefore;
  }

  // The stamps jump away and come back to the level they left: a block in between, when it is
  // no pair of clock settings and the shorter side.
  void MiddleBlocks() {
    struct TDeparture {
      long double LevelBefore;
      std::size_t Break;
    };
    std::vector<TDeparture> Departures;
    long double Level = 0;
    const long double Slack = LevelSlack * FStep;
    for (std::size_t Break = 0; Break < FBreaks.size(); ++Break) {
      const long double After = Level + FBreaks[Break].Excess;
      bool Closed = false;
      const std::size_t Searched = std::min(Departures.size(), DeparturesSearched);
      for (std::size_t Depth = 0; Depth < Searched; ++Depth) {
        const std::size_t Place = Departures.size() - 1 - Depth;
        const TDeparture& Departure = Departures[Place];
        if (std::fabs(Departure.LevelBefore - After) > Slack) continue;
        // How far the stamps went away: the levels left on the way, and the one come back from.
        long double Offset = std::fabs(Level - Departure.LevelBefore);
        for (std::size_t Above = Place + 1; Above < Departures.size(); ++Above) {
          Offset =
              std::max(Offset, std::fabs(Departures[Above].LevelBefore - Departure.LevelBefore));
        }
        const std::size_t First = Departure.Break;
        const long double Hole = Difference(FBreaks[Break].After, FBreaks[First].Before);
        if ((Offset > LongestClockSetting || Hole <= Offset) &&
            Inside(First, Break) < RunBefore(First) + RunAfter(Break)) {
          MiddleBlock(First, Break);
          Departures.resize(Place);
          Closed = true;
        }
        break;
      }
      if (!Closed) Departures.push_back({Level, Break});
      Level = After;
    }
  }
  void MiddleBlock(std::size_t First, std::size_t Last) {
    const std::size_t Before = FBreaks[First].Before;
    const std::size_t After = FBreaks[Last].After;
    // A block found inside this one is part of it.
    while (!FBlocks.empty() && FBlocks.back().First > Number(Before)) FBlocks.pop_back();
    FBlocks.push_back({Number(Before) + 1, Number(After) - 1, TProblem::Block, Number(Before),
                       At(Before), Number(After), At(After)});
    Remove(FBreaks[First].After, After);
    for (std::size_t Break = First; Break <= Last; ++Break) FBreaks[Break].Used = true;
  }
  // Marks the kept stamps from Begin up to End, End left out.
  void Remove(std::size_t Begin, std::size_t End) {
    for (std::size_t Index = Begin; Index < End; ++Index) {
      if (IsKept(FStamps[Index])) FStamps[Index] = std::bit_cast<double>(RemovedBits);
    }
  }

  // The records before the first unexplained jump back, or after the last one.
  void EdgeBlocks() {
    std::size_t First = 0;
    while (First < FBreaks.size() && FBreaks[First].Used) ++First;
    if (First == FBreaks.size()) return;
    std::size_t Last = FBreaks.size() - 1;
    while (FBreaks[Last].Used) --Last;
    const std::size_t Total = FKept;
    std::optional<std::size_t> AtStart;
    std::optional<std::size_t> AtEnd;
    if (FBreaks[First].Step < 0) {
      const std::size_t Records = FBreaks[First].KeptBefore;
      const std::size_t Earliest = FirstKept();
      const long double Offset = -FBreaks[First].Step + FStep;
      if (3 * Records <= Total && Earliest < FBreaks[First].After &&
          (Offset > LongestClockSetting || At(Earliest) > At(FBreaks[First].After))) {
        AtStart = Records;
      }
    }
    if (FBreaks[Last].Step < 0) {
      const std::size_t Records = Total - FBreaks[Last].KeptBefore;
      std::size_t Latest = Count();
      for (std::size_t Index = FBreaks[Last].After; Index < Count(); ++Index) {
        if (IsKept(FStamps[Index])) Latest = Index;
      }
      const long double Offset = -FBreaks[Last].Step + FStep;
      if (3 * Records <= Total && Latest < Count() &&
          (Offset > LongestClockSetting || At(Latest) < At(FBreaks[Last].Before))) {
        AtEnd = Records;
      }
    }
    // One jump back has two sides: the shorter one goes.
    if (First == Last && AtStart && AtEnd) {
      if (*AtStart < *AtEnd) {
        AtEnd.reset();
      } else {
        AtStart.reset();
      }
    }
    // A block found inside one at an end is part of it.
    if (AtStart) {
      const TBreak& Break = FBreaks[First];
      std::erase_if(FBlocks, [&](const TEntry& Block) { return Block.Last < Number(Break.After); });
      FBlocks.push_back({Number(FirstKept()), Number(Break.Before), TProblem::Block, 0, 0.0,
                         Number(Break.After), At(Break.After)});
      Remove(0, Break.After);
      FBreaks[First].Used = true;
    }
    if (AtEnd) {
      const TBreak& Break = FBreaks[Last];
      std::size_t Latest = Break.After;
      for (std::size_t Index = Break.After; Index < Count(); ++Index) {
        if (IsKept(FStamps[Index])) Latest = Index;
      }
      std::erase_if(FBlocks,
                    [&](const TEntry& Block) { return Block.First > Number(Break.Before); });
      FBlocks.push_back({Number(Break.After), Number(Latest), TProblem::Block, Number(Break.Before),
                         At(Break.Before), 0, 0.0});
      Remove(Break.After, Count());
      FBreaks[Last].Used = true;
    }
  }

  // Every other jump back is a clock set; a long step between records both kept is a gap.
  void JumpsAndGaps() {
    for (const TBreak& Break : FBreaks) {
      if (!Break.Used && Break.Step < 0) Single(Break.After, TProblem::TimeJump, Break.Before);
    }
    std::optional<std::size_t> Previous;
    bool Across = false;
    for (std::size_t Index = 0; Index < Count(); ++Index) {
      if (IsRemoved(FStamps[Index])) {
        Across = true;
        continue;
      }
      if (!IsKept(FStamps[Index])) continue;
      if (Previous && !Across && Difference(Index, *Previous) > FGapLimit) {
        Single(Index, TProblem::Gap, *Previous);
      }
      Previous = Index;
      Across = false;
    }
  }

  TStamps FStamps;
  const std::vector<std::pair<std::size_t, std::int32_t>>& FNumbers;
  double FMedian;
  double FStep;
  double FGapLimit;
  std::vector<TEntry>& FSingles;
  std::vector<TEntry>& FBlocks;
  std::vector<TBreak> FBreaks;
  std::size_t FKept = 0;
};

}  // namespace

TTimeOrder::TTimeOrder(const TCheckLimits& Limits, double Now)
    : FLimits(Limits), FLatest(LatestTime(Limits, Now)), FIntervals(Limits, Now) {}

void TTimeOrder::Add(std::span<const THistoryRecord> Records, std::int32_t FirstNumber) {
  if (Records.empty()) return;
  if (FNumbers.empty() ||
      FNumbers.back().second + static_cast<std::int64_t>(FStampCount - FNumbers.back().first) !=
          FirstNumber) {
    FNumbers.emplace_back(FStampCount, FirstNumber);
  }
  FIntervals.Add(Records);
  for (const THistoryRecord& Record : Records) {
    if (FStampCount % ChunkSize == 0) {
      FStamps.emplace_back();
      FStamps.back().reserve(ChunkSize);
    }
    const double Stamp = Record.Timestamp();
    FStamps.back().push_back(IsPlausibleTime(Stamp, FLimits.EarliestTimestamp, FLatest)
                                 ? Stamp
                                 : std::bit_cast<double>(PassedOverBits));
    ++FStampCount;
  }
}

TTimeVerdict TTimeOrder::Judge() {
  TTimeVerdict Verdict;
  const double Median = FIntervals.Days();
  Verdict.FGapLimit = GapLimitDays(FLimits, Median);
  Verdict.FStep = TJudge(TStamps(FStamps, FStampCount), FNumbers, Median, Verdict.FGapLimit,
                         Verdict.FSingles, Verdict.FBlocks)
                      .Run();
  FStamps = {};
  FStampCount = 0;
  FNumbers = {};
  return Verdict;
}

std::optional<TFinding> TTimeVerdict::FindingOf(std::int32_t Number, double Timestamp) {
  const TEntry* Entry = nullptr;
  while (FNextSingle < FSingles.size() && FSingles[FNextSingle].First < Number) ++FNextSingle;
  if (FNextSingle < FSingles.size() && FSingles[FNextSingle].First == Number) {
    Entry = &FSingles[FNextSingle++];
  } else {
    while (FNextBlock < FBlocks.size() && FBlocks[FNextBlock].Last < Number) ++FNextBlock;
    if (FNextBlock < FBlocks.size() && FBlocks[FNextBlock].First <= Number) {
      Entry = &FBlocks[FNextBlock];
    }
  }
  if (Entry == nullptr) return std::nullopt;
  TFinding Finding{Number,
                   TRule::Time,
                   presentation::PresentedDateTime,
                   Timestamp,
                   Entry->Reference,
                   Entry->Problem,
                   Entry->ReferenceRecord,
                   Entry->ReferenceAfter,
                   Entry->ReferenceAfterRecord};
  // A block at an end: the place of the record, a median interval per record from the record
  // across the jump.
  if (Entry->Problem == TProblem::Block && Entry->ReferenceRecord == 0) {
    Finding.Reference =
        Bounded(static_cast<long double>(Entry->ReferenceAfter) -
                static_cast<long double>(Entry->ReferenceAfterRecord - Number) * FStep);
  } else if (Entry->Problem == TProblem::Block && Entry->ReferenceAfterRecord == 0) {
    Finding.ReferenceAfter =
        Bounded(static_cast<long double>(Entry->Reference) +
                static_cast<long double>(Number - Entry->ReferenceRecord) * FStep);
  }
  return Finding;
}

}  // namespace datacheck
