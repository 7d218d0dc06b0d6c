// SPDX-License-Identifier: GPL-3.0-or-later
#include "merge/Merge.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "calendar/Clock.h"
#include "history/Errors.h"
#include "tests/support/TestFiles.h"
#include "weather/FloatBits.h"
#include "weather/FloatingPoint.h"

namespace {

using history::THistoryRecord;
using merge::TKeep;
using merge::TMergeResult;
using merge::TMergeSummary;
using testsupport::PlainRecord;
using testsupport::RecordBytes;
using TRecords = std::vector<THistoryRecord>;
using TInputs = std::vector<TRecords>;

// The stamps that have no place on the time line. They can be told apart and matched only by their
// bits, so tests that use them compare record images.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();
// Built from its bits: all exponent bits set, the top fraction bit clear and the lowest one set.
// With the fraction all zero it would be an infinity, and with the top bit set a quiet NaN.
const double SignallingNaN = std::bit_cast<double>(std::uint64_t{0x7ff0'0000'0000'0001});
// Time stamps count days, so this is one millisecond as a fraction of a day.
constexpr double Millisecond = 1.0 / 86'400'000;
constexpr double Day = 38051.5;  // 5 March 2004, 12:00

// A plain record at Time whose outdoor temperature, Mark, tells records of one time apart.
THistoryRecord At(double Time, float Mark = 10.0f) {
  return PlainRecord(Time).Single(THistoryRecord::OffsetTempOutdoor, Mark);
}

// Hours after Day.
THistoryRecord Hour(int Number, float Mark = 10.0f) { return At(Day + Number / 24.0, Mark); }

// Wraps each input for MergeRecords. Spans ends with this call, but the pointers in the result
// lead to the records of Inputs itself, so the caller must keep Inputs alive and unchanged while
// it uses the result.
TMergeResult Merge(const TInputs& Inputs, TKeep Keep) {
  const std::vector<merge::TMergeInput> Spans(Inputs.begin(), Inputs.end());
  return merge::MergeRecords(Spans, Keep);
}

// Copies the records in output order, so that they can be compared with expected records without
// regard to where they came from.
TRecords Written(const TMergeResult& Result) {
  TRecords Records;
  for (const THistoryRecord* Record : Result.Order) Records.push_back(*Record);
  return Records;
}

// The merge worked out plainly, for comparison: every record tagged with its input and
// position, the finite ones stably sorted by time stamp, each run of one millisecond reduced to
// the record Keep picks; then the others in input order, each image once. The counts by
// comparing every pair.
struct TModel {
  TRecords Records;
  TMergeSummary Summary;
};

// Sorting by time loses where a record came from; Input and Index, compared as a pair, bring that
// order back when the model has to pick the first or last record of a millisecond.
struct TTagged {
  THistoryRecord Record;
  std::size_t Input;
  std::size_t Index;
};

// The millisecond of a finite time stamp, or the time stamp itself beyond the count's range.
bool SameMillisecond(double Left, double Right) {
  const auto Counted = [](double Time) { return Time > -4e9 && Time < 4e9; };
  if (!Counted(Left) || !Counted(Right)) return Left == Right;
  return calendar::TimestampToMilliseconds(Left) == calendar::TimestampToMilliseconds(Right);
}

// Longest[Index] is the length of the longest non-decreasing selection that ends with that stamp,
// found from all the stamps before it. For the hours 10, 11, -90000, -89999, 12 the lengths are 1,
// 2, 1, 2, 3, so the best is 3 and two of the five stamps are out of order. No stamps give 0.
std::size_t LongestNonDecreasingByPairs(const std::vector<double>& Times) {
  std::vector<std::size_t> Longest(Times.size(), 1);
  std::size_t Best = 0;
  for (std::size_t Index = 0; Index < Times.size(); ++Index) {
    for (std::size_t Before = 0; Before < Index; ++Before) {
      // Equal stamps continue a run, so repeated readings of one time are not disorder.
      if (Times[Before] <= Times[Index]) {
        Longest[Index] = std::max(Longest[Index], Longest[Before] + 1);
      }
    }
    Best = std::max(Best, Longest[Index]);
  }
  return Best;
}

TModel Model(const TInputs& Inputs, TKeep Keep) {
  TModel Model;
  std::vector<TTagged> Finite;
  std::vector<TTagged> Others;
  for (std::size_t Input = 0; Input < Inputs.size(); ++Input) {
    std::vector<double> Times;
    // Each finite stamp takes over the number of other stamps met so far, so those after the last
    // finite one never count as out of order. In NaN, hour 2, Infinity, NaN only the first stands
    // before a finite stamp, and the count is 1.
    std::size_t OthersBeforeLastFinite = 0;
    std::size_t OthersSoFar = 0;
    for (std::size_t Index = 0; Index < Inputs[Input].size(); ++Index) {
      const THistoryRecord& Record = Inputs[Input][Index];
      if (weather::IsFinite(Record.Timestamp())) {
        Finite.push_back({Record, Input, Index});
        Times.push_back(Record.Timestamp());
        OthersBeforeLastFinite = OthersSoFar;
      } else {
        Others.push_back({Record, Input, Index});
        ++OthersSoFar;
      }
    }
    // Two kinds of disorder add up: finite stamps that have to move to make the times ascend, and
    // stamps that are not finite but stand before a finite one, since those belong at the end.
    const std::uint64_t OutOfOrder =
        Times.size() - LongestNonDecreasingByPairs(Times) + OthersBeforeLastFinite;
    Model.Summary.Inputs.push_back({Inputs[Input].size(), OutOfOrder});
    Model.Summary.OutOfOrder += OutOfOrder;
  }
  // Only finite stamps are sorted, because NaN has no consistent order under < and
  // std::stable_sort needs one. Stamps that compare equal, -0.0 and 0.0 among them, stay in input
  // order.
  std::stable_sort(Finite.begin(), Finite.end(), [](const TTagged& Left, const TTagged& Right) {
    return Left.Record.Timestamp() < Right.Record.Timestamp();
  });
  // Sorted stamps of one millisecond are neighbours, so each pass takes one whole run from First
  // up to End. A stamp shares its own millisecond, so End moves by at least one and the loop ends.
  for (std::size_t First = 0; First < Finite.size();) {
    std::size_t End = First;
    while (End < Finite.size() &&
           SameMillisecond(Finite[First].Record.Timestamp(), Finite[End].Record.Timestamp())) {
      ++End;
    }
    // The run is in time order, not input order, so the search starts with its first record and
    // goes by position. With Day + 0.4 ms in input 0 and Day + 0.1 ms in input 1, Kept starts at
    // (1, 0); under keep first (0, 0) is earlier and replaces it, and under keep last it does not.
    const TTagged* Kept = &Finite[First];
    std::size_t Distinct = 0;
    for (std::size_t Index = First; Index < End; ++Index) {
      const TTagged& Candidate = Finite[Index];
      const bool Earlier =
          std::pair(Candidate.Input, Candidate.Index) < std::pair(Kept->Input, Kept->Index);
      if (Keep == TKeep::First ? Earlier : !Earlier) Kept = &Candidate;
      // A record is a repetition if its image already occurred in this run. The comparison is by
      // image, so two records that differ only in the sign of a zero stamp are distinct.
      bool Repeated = false;
      for (std::size_t Before = First; Before < Index; ++Before) {
        Repeated = Repeated || Finite[Before].Record == Candidate.Record;
      }
      if (!Repeated) ++Distinct;
    }
    Model.Records.push_back(Kept->Record);
    // Marks 20, 30, 20 in one millisecond are three records with two distinct images: 3 - 2 = 1
    // exact duplicate and 2 - 1 = 1 conflict. A lone record adds nothing to either count.
    Model.Summary.ExactDuplicates += End - First - Distinct;
    Model.Summary.ConflictsResolved += Distinct - 1;
    First = End;
  }
  TRecords KeptOthers;
  for (const TTagged& Other : Others) {
    // Comparing images finds a second copy even of a NaN stamp, while NaN and -NaN stay two
    // records. These records have no millisecond to share, so they never conflict and both keep
    // rules treat them alike.
    if (std::find(KeptOthers.begin(), KeptOthers.end(), Other.Record) != KeptOthers.end()) {
      ++Model.Summary.ExactDuplicates;
    } else {
      KeptOthers.push_back(Other.Record);
    }
  }
  Model.Records.insert(Model.Records.end(), KeptOthers.begin(), KeptOthers.end());
  // Counts what is left after copies were dropped, not what was read. Every record read thus ends
  // up in exactly one of Written, ExactDuplicates and ConflictsResolved, and the three add up to
  // the total read.
  Model.Summary.NotFinite = KeptOthers.size();
  Model.Summary.Written = Model.Records.size();
  return Model;
}

void ExpectSameSummary(const TMergeSummary& Actual, const TMergeSummary& Expected,
                       const std::string& Label) {
  // Must stop here on a mismatch, as the loop below indexes both lists by the size of one.
  // ASSERT_EQ leaves only this function; the caller goes on.
  ASSERT_EQ(Actual.Inputs.size(), Expected.Inputs.size()) << Label;
  for (std::size_t Input = 0; Input < Actual.Inputs.size(); ++Input) {
    EXPECT_EQ(Actual.Inputs[Input].RecordsRead, Expected.Inputs[Input].RecordsRead)
        << Label << ", input " << Input;
    EXPECT_EQ(Actual.Inputs[Input].OutOfOrder, Expected.Inputs[Input].OutOfOrder)
        << Label << ", input " << Input;
  }
  EXPECT_EQ(Actual.ExactDuplicates, Expected.ExactDuplicates) << Label;
  EXPECT_EQ(Actual.ConflictsResolved, Expected.ConflictsResolved) << Label;
  EXPECT_EQ(Actual.OutOfOrder, Expected.OutOfOrder) << Label;
  EXPECT_EQ(Actual.NotFinite, Expected.NotFinite) << Label;
  EXPECT_EQ(Actual.Written, Expected.Written) << Label;
}

// The merge under both keep rules against the model: the bytes, the counts, and every record
// written pointing into the inputs. Raises no floating-point flag on the way.
void ExpectAsModel(const TInputs& Inputs, const std::string& Label) {
  for (const TKeep Keep : {TKeep::First, TKeep::Last}) {
    const std::string KeepLabel = Label + (Keep == TKeep::First ? ", keep first" : ", keep last");
    // Drops flags raised by earlier work, so that the check below sees the merge alone. It also
    // has to come before Model runs, whose own arithmetic may raise flags.
    std::feclearexcept(FE_ALL_EXCEPT);
    const TMergeResult Result = Merge(Inputs, Keep);
    EXPECT_EQ(std::fetestexcept(weather::FaultFlags), 0) << KeepLabel;
    const TModel Expected = Model(Inputs, Keep);
    EXPECT_EQ(RecordBytes(Written(Result)), RecordBytes(Expected.Records)) << KeepLabel;
    ExpectSameSummary(Result.Summary, Expected.Summary, KeepLabel);
    for (const THistoryRecord* Record : Result.Order) {
      // Equal bytes would not show that a pointer leads to a copy elsewhere; this checks the
      // address against each input's storage.
      EXPECT_TRUE(std::any_of(Inputs.begin(), Inputs.end(), [&](const TRecords& Input) {
        return !Input.empty() && Record >= Input.data() && Record < Input.data() + Input.size();
      })) << KeepLabel;
    }
  }
}

class MergeTest : public testing::Test {
 protected:
  void SetUp() override { weather::ApplyFloatingPointSettings(); }
};

// Each case against the model, and against the counts worked out by hand for keep first, so
// that the model itself is held to the rules.
TEST_F(MergeTest, CasesMatchTheModelAndTheCountsByHand) {
  // Written needs no column of its own: it is the size of Expected. The counts are in the order of
  // the four fields on the last line.
  struct TCase {
    const char* Label;
    TInputs Inputs;
    TRecords Expected;  // keep first
    std::uint64_t ExactDuplicates, ConflictsResolved, OutOfOrder, NotFinite;
  };
  // Some counts traced: hours 1, 2, 1, 2 keep three in order, so one is out of order. With
  // negative zero, the three images (-0.0, 20), (0.0, 30) and (0.0, 20) all differ, giving two
  // conflicts and no duplicate. In the last case six stamps are not finite, but NaN occurs twice,
  // so five remain and one is a duplicate; one of them stands before hour 2 and two before hour 1,
  // which makes three out of order.
  const TCase Cases[] = {
      {"no inputs", {}, {}, 0, 0, 0, 0},
      {"empty inputs", {{}, {}}, {}, 0, 0, 0, 0},
      {"one sorted input", {{Hour(1), Hour(2), Hour(3)}}, {Hour(1), Hour(2), Hour(3)}, 0, 0, 0, 0},
      {"overlapping by half",
       {{Hour(1), Hour(2), Hour(3), Hour(4)}, {Hour(3), Hour(4), Hour(5), Hour(6)}},
       {Hour(1), Hour(2), Hour(3), Hour(4), Hour(5), Hour(6)},
       2,
       0,
       0,
       0},
      {"disjoint, the later first",
       {{Hour(5), Hour(6)}, {Hour(1), Hour(2)}},
       {Hour(1), Hour(2), Hour(5), Hour(6)},
       0,
       0,
       0,
       0},
      {"identical", {{Hour(1), Hour(2)}, {Hour(1), Hour(2)}}, {Hour(1), Hour(2)}, 2, 0, 0, 0},
      {"interleaved",
       {{Hour(1), Hour(3), Hour(5)}, {Hour(2), Hour(4), Hour(6)}},
       {Hour(1), Hour(2), Hour(3), Hour(4), Hour(5), Hour(6)},
       0,
       0,
       0,
       0},
      {"phantom readings years back in the middle of a new file",
       {{Hour(10), Hour(11), Hour(-90000), Hour(-89999), Hour(12)}},
       {Hour(-90000), Hour(-89999), Hour(10), Hour(11), Hour(12)},
       0,
       0,
       2,
       0},
      {"a file repeated within itself",
       {{Hour(1), Hour(2), Hour(1), Hour(2)}},
       {Hour(1), Hour(2)},
       2,
       0,
       1,
       0},
      {"conflicts across inputs",
       {{Hour(1), Hour(2, 20.0f)}, {Hour(2, 30.0f), Hour(3)}},
       {Hour(1), Hour(2, 20.0f), Hour(3)},
       0,
       1,
       0,
       0},
      {"a conflict within one input, and a copy",
       {{Hour(1, 20.0f), Hour(1, 30.0f), Hour(1, 20.0f)}},
       {Hour(1, 20.0f)},
       1,
       1,
       0,
       0},
      {"under a millisecond apart is one millisecond",
       {{At(Day + 0.4 * Millisecond, 20.0f)}, {At(Day + 0.1 * Millisecond, 30.0f)}},
       {At(Day + 0.4 * Millisecond, 20.0f)},
       0,
       1,
       0,
       0},
      {"a millisecond apart are two",
       {{At(Day + Millisecond, 20.0f)}, {At(Day, 30.0f)}},
       {At(Day, 30.0f), At(Day + Millisecond, 20.0f)},
       0,
       0,
       0,
       0},
      {"a negative zero is the zero it equals",
       {{At(-0.0, 20.0f)}, {At(0.0, 30.0f), At(0.0, 20.0f)}},
       {At(-0.0, 20.0f)},
       0,
       2,
       0,
       0},
      {"beyond the millisecond count each time stamp is its own",
       {{At(5e9, 1.0f), At(5e9 + 0.001, 2.0f)}, {At(5e9, 3.0f), At(-5e9, 4.0f)}},
       {At(-5e9, 4.0f), At(5e9, 1.0f), At(5e9 + 0.001, 2.0f)},
       0,
       1,
       1,
       0},
      {"stamps that are not finite go last, in input order, each image once",
       {{At(NaN), Hour(2), At(Infinity), At(SignallingNaN)},
        {At(-Infinity), At(NaN), Hour(1), At(-NaN)}},
       {Hour(1), Hour(2), At(NaN), At(Infinity), At(SignallingNaN), At(-Infinity), At(-NaN)},
       1,
       0,
       3,
       5},
  };
  for (const TCase& Case : Cases) {
    ExpectAsModel(Case.Inputs, Case.Label);
    const TMergeResult Result = Merge(Case.Inputs, TKeep::First);
    EXPECT_EQ(RecordBytes(Written(Result)), RecordBytes(Case.Expected)) << Case.Label;
    EXPECT_EQ(Result.Summary.ExactDuplicates, Case.ExactDuplicates) << Case.Label;
    EXPECT_EQ(Result.Summary.ConflictsResolved, Case.ConflictsResolved) << Case.Label;
    EXPECT_EQ(Result.Summary.OutOfOrder, Case.OutOfOrder) << Case.Label;
    EXPECT_EQ(Result.Summary.NotFinite, Case.NotFinite) << Case.Label;
    EXPECT_EQ(Result.Summary.Written, Case.Expected.size()) << Case.Label;
  }
}

TEST_F(MergeTest, KeepPicksTheFirstOrTheLastInputsRecordWhereTheMillisecondStands) {
  // Four records share the millisecond of hour 2, and the earliest by time is in the middle input.
  // Both rules go by input and position, so neither picks it.
  const TInputs Inputs = {{Hour(1), Hour(2, 20.0f), Hour(4)},
                          {At(Day + 2 / 24.0 - 0.3 * Millisecond, 30.0f), Hour(3)},
                          {Hour(2, 40.0f), Hour(2, 20.0f)}};
  EXPECT_EQ(RecordBytes(Written(Merge(Inputs, TKeep::First))),
            RecordBytes({Hour(1), Hour(2, 20.0f), Hour(3), Hour(4)}));
  // The last input's last record of the millisecond is a copy of the first input's: its bytes
  // stay all the same.
  EXPECT_EQ(RecordBytes(Written(Merge(Inputs, TKeep::Last))),
            RecordBytes({Hour(1), Hour(2, 20.0f), Hour(3), Hour(4)}));
  // With the last two inputs swapped, the record 0.3 ms before hour 2 comes last and is the one
  // kept, with its own time stamp unrounded.
  const TInputs Reversed = {Inputs[0], Inputs[2], Inputs[1]};
  EXPECT_EQ(
      RecordBytes(Written(Merge(Reversed, TKeep::Last))),
      RecordBytes({Hour(1), At(Day + 2 / 24.0 - 0.3 * Millisecond, 30.0f), Hour(3), Hour(4)}));
  // Of copies the first occurrence stays: the first input's.
  const TInputs Copies = {{Hour(1), Hour(2)}, {Hour(1), Hour(2)}};
  const TMergeResult Result = Merge(Copies, TKeep::First);
  ASSERT_EQ(Result.Order.size(), 2u);
  // Copies have the same bytes, so only the address tells which of them was kept.
  EXPECT_EQ(Result.Order[0], &Copies[0][0]);
  EXPECT_EQ(Result.Order[1], &Copies[0][1]);
}

// Small files with time stamps drawn from a few values, so that copies, conflicts, disorder
// and stamps that are not finite are frequent.
TEST_F(MergeTest, RandomInputsMatchTheModel) {
  // Twelve stamps and three marks give 36 possible images. The first two stamps share a
  // millisecond and the third is the next one; the zeros are equal in value but not in bits.
  const double Stamps[] = {Day,
                           Day + 0.4 * Millisecond,
                           Day + Millisecond,
                           Day - 1,
                           Day + 1,
                           -0.0,
                           0.0,
                           5e9,
                           NaN,
                           Infinity,
                           -Infinity,
                           SignallingNaN};
  const float Marks[] = {1.0f, 2.0f, 3.0f};
  // A fixed seed gives the same inputs in each run, so the round number in a failure label is
  // enough to find them again.
  std::mt19937 Random(20240305);
  for (int Round = 0; Round < 300; ++Round) {
    TInputs Inputs(1 + Random() % 4);
    for (TRecords& Input : Inputs) {
      // From 0 to 11 records, so empty inputs occur too.
      Input.resize(Random() % 12);
      for (THistoryRecord& Record : Input) {
        Record = At(Stamps[Random() % std::size(Stamps)], Marks[Random() % std::size(Marks)]);
      }
    }
    ExpectAsModel(Inputs, "round " + std::to_string(Round));
    if (HasFailure()) break;
  }
}

// 100,000 records of one millisecond, every other one a copy, and as many with stamps that are
// not finite: each group is sorted by its bytes, not compared pair by pair.
TEST_F(MergeTest, LargeGroupsOfOneMillisecondAndOfStampsThatAreNotFinite) {
  // Expected values are computed directly here, since Model would compare the 100,000 records of
  // one run pair by pair, about five thousand million comparisons.
  constexpr int Count = 100'000;
  TInputs Inputs(2);
  for (int Index = 0; Index < Count; ++Index) {
    const int Pair = Index / 2;
    const float Mark = static_cast<float>(Pair);
    // Offsets of 0 to 0.4 ms all round to the millisecond of Day. Both records of a pair get the
    // same offset and mark and so are copies: 50,000 images, hence 49,999 conflicts and 50,000
    // duplicates. The marks stay below 2^24, where a float holds each whole number exactly.
    Inputs[0].push_back(At(Day + (Pair % 5) * 0.1 * Millisecond, Mark));
    // The two records of a pair share a mark but not a stamp, so here no image repeats and all
    // 100,000 are written.
    Inputs[1].push_back(At(Index % 2 == 0 ? NaN : -Infinity, Mark));
  }
  for (const TKeep Keep : {TKeep::First, TKeep::Last}) {
    const TMergeResult Result = Merge(Inputs, Keep);
    ASSERT_EQ(Result.Order.size(), 1u + Count);
    EXPECT_EQ(Result.Summary.ConflictsResolved, Count / 2 - 1);
    EXPECT_EQ(Result.Summary.ExactDuplicates, Count / 2);
    EXPECT_EQ(Result.Summary.NotFinite, std::uint64_t{Count});
    EXPECT_EQ(*Result.Order[0], Keep == TKeep::First ? Inputs[0].front() : Inputs[0].back());
    // The time stamps run 0, 0, 1, 1, ..., 4, 4 tenths of a millisecond, and again: a longest
    // non-decreasing run takes the first two of every ten and the rest of the last ten.
    EXPECT_EQ(Result.Summary.Inputs[0].OutOfOrder, std::uint64_t{Count - (Count / 5 + 8)});
  }
}

// The merge of files against the merge in memory, with limits small enough that every way of
// reading takes part: inputs held, read again, sorted in runs and merged in several passes.
class MergeFilesTest : public MergeTest {
 protected:
  // MergeFiles of Inputs written to files (or, for the inputs in Piped, a pipe named by its
  // descriptor), with or without a way to begin again, checked against MergeRecords; the
  // scratch file must be gone afterwards.
  void ExpectAsInMemory(const TInputs& Inputs, TKeep Keep, const merge::TMergeLimits& Limits,
                        bool Restartable, const std::string& Label,
                        [[maybe_unused]] const std::vector<bool>& Piped = {}) {
    const TMergeResult Expected = Merge(Inputs, Keep);
    std::vector<merge::TMergeSource> Sources;
    std::vector<int> Pipes;
    for (std::size_t Index = 0; Index < Inputs.size(); ++Index) {
      const testsupport::TBytes Bytes = RecordBytes(Inputs[Index]);
#ifndef _WIN32
      if (Index < Piped.size() && Piped[Index]) {
        int Ends[2];
        ASSERT_EQ(::pipe(Ends), 0);
        ASSERT_LT(Bytes.size(), 60'000u) << "a pipe takes that much without a reader";
        ASSERT_EQ(::write(Ends[1], Bytes.data(), Bytes.size()), static_cast<ssize_t>(Bytes.size()));
        ::close(Ends[1]);
        Pipes.push_back(Ends[0]);
        Sources.push_back({"/dev/fd/" + std::to_string(Ends[0]), false});
        continue;
      }
#endif
      const std::string Name = Folder / ("in" + std::to_string(Index) + ".dat");
      testsupport::WriteBytes(Name, Bytes);
      Sources.push_back({Name, false});
    }
    TRecords Records;
    std::vector<std::size_t> Opened;
    const TMergeSummary Summary = merge::MergeFiles(
        Sources, Keep, Folder.Path().string(),
        [&](std::span<const THistoryRecord> Block) {
          EXPECT_LE(Block.size(), Limits.BlockRecords) << Label;
          Records.insert(Records.end(), Block.begin(), Block.end());
        },
        [&](std::size_t Index) { Opened.push_back(Index); }, Limits,
        Restartable ? merge::TMergeRestart([&] {
          Records.clear();
          Opened.clear();
        })
                    : merge::TMergeRestart());
#ifndef _WIN32
    for (const int Pipe : Pipes) ::close(Pipe);
#endif
    EXPECT_EQ(RecordBytes(Records), RecordBytes(Written(Expected))) << Label;
    ASSERT_EQ(Summary.Inputs.size(), Inputs.size()) << Label;
    for (std::size_t Index = 0; Index < Inputs.size(); ++Index) {
      EXPECT_EQ(Summary.Inputs[Index].RecordsRead, Expected.Summary.Inputs[Index].RecordsRead)
          << Label << ", input " << Index;
      EXPECT_EQ(Summary.Inputs[Index].OutOfOrder, Expected.Summary.Inputs[Index].OutOfOrder)
          << Label << ", input " << Index;
    }
    // Each source opened in its order, as often as the merge began: 0, 1, ..., 0, 1, ...
    for (std::size_t At = 0; At < Opened.size(); ++At) {
      EXPECT_TRUE(Opened[At] == 0 || (At > 0 && Opened[At] == Opened[At - 1] + 1)) << Label;
    }
    EXPECT_EQ(Opened.empty() ? Inputs.size() : Opened.back() + 1, Inputs.size()) << Label;
    EXPECT_EQ(Summary.ExactDuplicates, Expected.Summary.ExactDuplicates) << Label;
    EXPECT_EQ(Summary.ConflictsResolved, Expected.Summary.ConflictsResolved) << Label;
    EXPECT_EQ(Summary.OutOfOrder, Expected.Summary.OutOfOrder) << Label;
    EXPECT_EQ(Summary.NotFinite, Expected.Summary.NotFinite) << Label;
    EXPECT_EQ(Summary.Written, Expected.Summary.Written) << Label;
    for (const auto& Entry : std::filesystem::directory_iterator(Folder.Path())) {
      const std::string Name = Entry.path().filename().string();
      EXPECT_EQ(Name.rfind("in", 0), 0u) << Label << ": " << Name << " left behind";
      std::filesystem::remove(Entry.path());
    }
  }

  testsupport::TTempFolder Folder;
};

// Random inputs of a few time stamps, some in time order (stamps that are not finite among
// them), some not, under random limits from one record at a time up to all in memory.
TEST_F(MergeFilesTest, RandomInputsMatchTheMergeInMemory) {
  const double Stamps[] = {Day,
                           Day + 0.4 * Millisecond,
                           Day + Millisecond,
                           Day + 0.6 * Millisecond,
                           Day - 1,
                           Day + 1,
                           Day + 2,
                           -0.0,
                           0.0,
                           -5e9,
                           5e9,
                           NaN,
                           Infinity,
                           -Infinity,
                           SignallingNaN};
  const float Marks[] = {1.0f, 2.0f, 3.0f};
  std::mt19937 Random(20270102);
  for (int Round = 0; Round < 120; ++Round) {
    TInputs Inputs(1 + Random() % (Round % 10 == 0 ? 12 : 4));
    std::vector<bool> Piped;
    for (TRecords& Input : Inputs) {
      Input.resize(Random() % 30);
      for (THistoryRecord& Record : Input) {
        Record = At(Stamps[Random() % std::size(Stamps)], Marks[Random() % std::size(Marks)]);
      }
      if (Random() % 3 != 0) {
        // In time order, the stamps that are not finite staying where they are.
        std::vector<THistoryRecord> Finite;
        for (const THistoryRecord& Record : Input) {
          if (weather::IsFinite(Record.Timestamp())) Finite.push_back(Record);
        }
        std::stable_sort(Finite.begin(), Finite.end(),
                         [](const THistoryRecord& Left, const THistoryRecord& Right) {
                           return Left.Timestamp() < Right.Timestamp();
                         });
        auto Next = Finite.begin();
        for (THistoryRecord& Record : Input) {
          if (weather::IsFinite(Record.Timestamp())) Record = *Next++;
        }
      }
#ifndef _WIN32
      Piped.push_back(Random() % 5 == 0);
#endif
    }
    merge::TMergeLimits Limits;
    Limits.BlockRecords = 1 + Random() % 8;
    Limits.MemoryRecords = Random() % 2 == 0 ? Random() % 20 : 1000;
    Limits.RunRecords = 1 + Random() % 6;
    Limits.MergeWays = 2 + Random() % 4;
    const TKeep Keep = Round % 2 == 0 ? TKeep::First : TKeep::Last;
    for (const bool Restartable : {false, true}) {
      ExpectAsInMemory(Inputs, Keep, Limits, Restartable,
                       "round " + std::to_string(Round) + (Restartable ? ", restartable" : ""),
                       Piped);
    }
    if (HasFailure()) break;
  }
}

// A file that has lost records since it was counted fails as a short read, and what was
// written so far stays written; one that has grown gives only the records counted.
TEST_F(MergeFilesTest, AFileReadAgainGivesTheRecordsCountedOrFails) {
  merge::TMergeLimits Limits;
  Limits.BlockRecords = 2;
  Limits.MemoryRecords = 0;
  const std::string Name = Folder / "in0.dat";
  const std::string Other = Folder / "in1.dat";
  testsupport::WriteBytes(Name, RecordBytes({Hour(1), Hour(2), Hour(3), Hour(4)}));
  testsupport::WriteBytes(Other, RecordBytes({Hour(5)}));
  const std::vector<merge::TMergeSource> Sources = {{Name, false}, {Other, false}};
  for (const bool Shrink : {true, false}) {
    TRecords Records;
    const auto Run = [&] {
      return merge::MergeFiles(
          Sources, TKeep::First, Folder.Path().string(),
          [&](std::span<const THistoryRecord> Block) {
            Records.insert(Records.end(), Block.begin(), Block.end());
          },
          [&](std::size_t Index) {
            // Once both are counted, before the first is read again.
            if (Index == 1) {
              testsupport::WriteBytes(Name, RecordBytes(Shrink ? TRecords{Hour(1), Hour(2)}
                                                               : TRecords{Hour(1), Hour(2), Hour(3),
                                                                          Hour(4), Hour(6)}));
            }
          },
          Limits);
    };
    testsupport::WriteBytes(Name, RecordBytes({Hour(1), Hour(2), Hour(3), Hour(4)}));
    if (Shrink) {
      EXPECT_THROW(Run(), history::EInOutError);
    } else {
      const TMergeSummary Summary = Run();
      EXPECT_EQ(Summary.Inputs[0].RecordsRead, 4u);
      EXPECT_EQ(RecordBytes(Records), RecordBytes({Hour(1), Hour(2), Hour(3), Hour(4), Hour(5)}));
    }
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()),
                          std::filesystem::directory_iterator()),
            2);
}

}  // namespace
