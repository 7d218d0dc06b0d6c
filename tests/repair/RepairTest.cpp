// SPDX-License-Identifier: GPL-3.0-or-later
#include "repair/Repair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "calendar/Calendar.h"
#include "datacheck/DataCheck.h"
#include "history/UndoHistory.h"
#include "presentation/RecordTexts.h"
#include "tests/support/TestFiles.h"
#include "tools/HistoryGenerator.h"

namespace {

using history::TEffectiveRange;
using history::TFieldEdit;
using history::THistoryRecord;
using history::TRecordStore;
using repair::ERepairError;
using repair::TPlan;
using testsupport::TBytes;

// Handed to the planners and the check in place of the clock, so the results don't depend on the
// day the tests run. Stamps are day numbers with the time as the fraction, whereas offsets are
// whole milliseconds.
constexpr double Now = 46100.0;  // March 2026, after every generated record
constexpr calendar::TMilliseconds Minute = 60'000;
constexpr calendar::TMilliseconds Hour = 60 * Minute;
constexpr calendar::TMilliseconds Day = 24 * Hour;

// Takes the bytes through a file and LoadFromFile, so a store under test has come the way of any
// loaded history.
TRecordStore StoreOf(const TBytes& Bytes) {
  testsupport::TTempFolder Folder;
  testsupport::WriteBytes(Folder / "records.dat", Bytes);
  TRecordStore Store;
  Store.LoadFromFile(Folder / "records.dat");
  return Store;
}

// Reads the record array as one run of raw bytes, Size for each record. Comparing whole images
// rather than single fields also catches a repair that touches a value it had no business with.
TBytes BytesOf(const TRecordStore& Store) {
  const auto* Begin = reinterpret_cast<const std::uint8_t*>(Store.Records().data());
  return TBytes(Begin, Begin + Store.Records().size() * THistoryRecord::Size);
}

// Records are numbered from 1, so record 3 starts at byte 2 * 56 = 112. Number must lie within
// Bytes, and the pointer goes stale as soon as records are inserted or erased.
std::uint8_t* RecordAt(TBytes& Bytes, std::int32_t Number) {
  return Bytes.data() + static_cast<std::size_t>(Number - 1) * THistoryRecord::Size;
}

// The stamp is the double in the first 8 bytes of a record. It is copied out because a byte buffer
// promises neither the alignment nor the type that a direct read would need.
double StampOf(const TBytes& Bytes, std::int32_t Number) {
  double Stamp = 0;
  std::memcpy(&Stamp, Bytes.data() + static_cast<std::size_t>(Number - 1) * 56, 8);
  return Stamp;
}

// The rain total is a 4-byte float at byte 28 of the record: for record 2 that is 56 + 28 = 84.
float RainOf(const TBytes& Bytes, std::int32_t Number) {
  float Rain = 0;
  std::memcpy(&Rain, Bytes.data() + static_cast<std::size_t>(Number - 1) * 56 + 28, 4);
  return Rain;
}

// A rain total in tenths, as a station stores it.
float Tenths(double Value) { return static_cast<float>(std::round(Value * 10) / 10); }

// The second member of a range is a count, not a last number: {1201, 300} means records 1201 to
// 1500.
TEffectiveRange Whole(const TRecordStore& Store) { return {1, Store.RecordCount()}; }

// The edits Plan makes, as (number, old, new) of one field.
struct TSeen {
  std::int32_t Number;
  // Rain totals are floats and stamps are doubles. Widening a float to double is exact, so one
  // type serves both and the tests can compare without a tolerance.
  double Old;
  double New;
  friend bool operator==(const TSeen&, const TSeen&) = default;
};

// Keeps the order of the plan, so comparing the list with an expected one checks the order of the
// edits too. The field an edit belongs to is dropped here; ExpectRainEdits checks it by name.
std::vector<TSeen> Seen(const TPlan& Plan) {
  std::vector<TSeen> List;
  for (const TFieldEdit& Edit : Plan.Edits) {
    List.push_back({Edit.Number, repair::EditValue(Edit, false), repair::EditValue(Edit, true)});
  }
  return List;
}

// Counts the findings of one kind over the whole store, under the default limits. Before a repair
// the count proves that the planted fault is one the check sees; afterwards it shows that the
// fault is gone.
std::size_t FindingsOf(const TRecordStore& Store, datacheck::TProblem Problem) {
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings()};
  const std::vector<datacheck::TFinding> Findings =
      datacheck::FindBadRecords(Store, 1, Store.RecordCount(), {}, Formatter, Now);
  return static_cast<std::size_t>(std::count_if(
      Findings.begin(), Findings.end(),
      [&](const datacheck::TFinding& Finding) { return Finding.Problem == Problem; }));
}

// --- Offsets -------------------------------------------------------------------------------

struct TOffsetCase {
  const char* Text;
  calendar::TMilliseconds Expected;
};

class OffsetTest : public testing::TestWithParam<TOffsetCase> {};

TEST_P(OffsetTest, ReadsTheOffset) {
  EXPECT_EQ(repair::ParseOffset(GetParam().Text), GetParam().Expected);
}

// The sign holds for the whole text, not just its first part. Two clock parts are hours and
// minutes, so 1:30 is 90 minutes; three add seconds. Parts with units add up: 1d12h30s is
// 86,400,000 + 43,200,000 + 30,000 = 129,630,000 ms.
INSTANTIATE_TEST_SUITE_P(Texts, OffsetTest,
                         testing::Values(TOffsetCase{"-2h", -2 * Hour}, TOffsetCase{"+3d", 3 * Day},
                                         TOffsetCase{"90m", 90 * Minute},
                                         TOffsetCase{"-00:05:00", -5 * Minute},
                                         TOffsetCase{"1:30", 90 * Minute},
                                         TOffsetCase{"1d12h30s", Day + 12 * Hour + 30'000},
                                         TOffsetCase{"0s", 0}));

// The first list breaks the form: a number without a unit, units that rise (1h2d) or repeat
// (2h2h), minutes of one digit or above 59, a fourth clock part. The second list is well formed
// but too long, and must get the other message.
TEST(OffsetTest, RefusesWhatIsNoOffset) {
  for (const char* Text : {"", "+", "2", "h", "2x", "1h2d", "2h2h", "1:5", "0:60", "0:05:7", "--2h",
                           "2 h", "1:00:00:00"}) {
    try {
      repair::ParseOffset(Text);
      ADD_FAILURE() << Text;
    } catch (const ERepairError& Error) {
      EXPECT_EQ(
          std::string(Error.what()),
          std::string(Text) + " is not an offset of time (such as -2h, +3d, 90m or -00:05:00).");
    }
  }
  // These reach the limit in different ways. Twenty nines do not fit in 64 bits at all;
  // 1000000000000 does, but as days it makes 8.64e19 ms, which does not. In the last text
  // 2,000,000 hours add 83,333 days to the 2,900,000, so the sum has to be held to the limit as
  // well.
  for (const char* Text : {"4000000d", "99999999999999999999s", "-3000000d", "1000000000000d",
                           "99999999999:00", "2900000d2000000h"}) {
    try {
      repair::ParseOffset(Text);
      ADD_FAILURE() << Text;
    } catch (const ERepairError& Error) {
      EXPECT_EQ(std::string(Error.what()),
                std::string(Text) + " is longer than the dates that can be shown.");
    }
  }
}

// --- Shift -----------------------------------------------------------------------------------

class ShiftTest : public testing::TestWithParam<calendar::TMilliseconds> {};

// A clock set wrong for the last records, then the shift back: the very bytes again, and the
// edits name exactly the records planted, from the planted stamps to the originals.
TEST_P(ShiftTest, ShiftsBackToTheBytes) {
  const TBytes Original = bench::GenerateHistory(1500, 3);
  TRecordStore Store = StoreOf(Original);
  // The last 300 of the 1500 records. With nothing after them, a shift forward cannot cross
  // another record, which is why ApplyPlan accepts it with no new order allowed.
  const TEffectiveRange Range{1201, 300};
  repair::ApplyPlan(Store, repair::PlanShift(Store, Range, GetParam(), Now), false);
  const TBytes Planted = BytesOf(Store);
  // Without a real change the shift back would have nothing to prove.
  ASSERT_NE(Planted, Original);

  const TPlan Plan = repair::PlanShift(Store, Range, -GetParam(), Now);
  ASSERT_EQ(Plan.Edits.size(), 300u);
  // Each record has one edit, its stamp, so the count of records equals the count of edits.
  EXPECT_EQ(Plan.RecordsChanged(), 300);
  for (const TSeen& Edit : Seen(Plan)) {
    EXPECT_EQ(Edit.Old, StampOf(Planted, Edit.Number));
    EXPECT_EQ(Edit.New, StampOf(Original, Edit.Number));
  }
  repair::ApplyPlan(Store, Plan, false);
  EXPECT_EQ(BytesOf(Store), Original);
}

// 1234 is in bare milliseconds, about 1.2 seconds. Such a fraction of a day has no exact binary
// form, so the bytes return only if a shifted stamp is rounded to the very double the generator
// wrote. The longest offset must still leave the last record before Now, or planning the fault
// would be refused.
INSTANTIATE_TEST_SUITE_P(Offsets, ShiftTest,
                         testing::Values(2 * Hour, 3 * Day, 90 * Minute, 5 * Minute, Minute,
                                         240 * Day, 1234));

TEST(ShiftTest, RefusesTheFutureAndTheEndsOfTheDates) {
  const TRecordStore Store = StoreOf(bench::GenerateHistory(100));
  const TEffectiveRange Range{90, 11};
  try {
    // Already the first record of the range, 90, lands after Now, and it is the one the message
    // names.
    repair::PlanShift(Store, Range, 1000 * Day, Now);
    ADD_FAILURE();
  } catch (const ERepairError& Error) {
    EXPECT_STREQ(Error.what(), "The shift takes record 90 into the future.");
  }
  try {
    // The generated records start in January 2024; 50,000 days earlier is 1887, a negative day
    // number.
    repair::PlanShift(Store, {5, 3}, -50'000 * Day, Now);
    ADD_FAILURE();
  } catch (const ERepairError& Error) {
    EXPECT_STREQ(Error.what(), "The shift takes record 5 outside the dates that can be shown.");
  }
  // An offset of zero gives an empty plan, not eleven edits whose old and new values are equal.
  EXPECT_TRUE(repair::PlanShift(Store, Range, 0, Now).Empty());
}

// A shift that moves records across others: refused, the store untouched; allowed, the records
// sorted as merge sorts, and the undo history takes it back to the bytes.
TEST(ShiftTest, ANewOrderOnlyWhenAllowed) {
  const TBytes Original = bench::GenerateHistory(600, 5);
  TRecordStore Store = StoreOf(Original);
  // Records 101 to 150 lie in the middle of the history, so moving them back two hours takes them
  // across the records just before them. Making the plan is allowed; only applying it needs leave
  // for a new order.
  const TPlan Plan = repair::PlanShift(Store, {101, 50}, -2 * Hour, Now);
  EXPECT_FALSE(repair::PlanKeepsTimeOrder(Store, Plan));
  try {
    repair::ApplyPlan(Store, Plan, false);
    ADD_FAILURE();
  } catch (const ERepairError& Error) {
    EXPECT_STREQ(Error.what(),
                 "The repair leaves the records out of time order; allow a new order to sort "
                 "them as merge does.");
  }
  EXPECT_EQ(BytesOf(Store), Original);

  history::TUndoHistory History;
  // The order is worked out by a callback that is given the store with the edits already in it,
  // since the old stamps would give the old order. Edits and sorting form one step, so a single
  // Undo takes both back.
  History.Repair(Store, Plan.Edits, Plan.Removed,
                 [](const TRecordStore& Changed) { return repair::MergeOrder(Changed.Records()); });
  EXPECT_TRUE(Store.InTimeOrder());
  EXPECT_EQ(Store.RecordCount(), 600);
  // The shifted records now sit among those two hours (24 records) earlier.
  const auto SameValues = [&](std::int32_t Place, std::int32_t Number) {
    // Compares the 48 bytes after the stamp, because the stamp itself was changed by the shift.
    return std::memcmp(Store.Record(Place).Image.data() + 8,
                       Original.data() + static_cast<std::size_t>(Number - 1) * 56 + 8, 48) == 0;
  };
  // Record 101 moved back by 24 intervals has the same time as record 77. With 76 records before
  // the pair, it comes to stand at 77 or 78, depending on how the tie is settled; either is
  // accepted.
  EXPECT_TRUE(SameValues(77, 101) || SameValues(78, 101));
  EXPECT_TRUE(History.Unsaved().Any());
  History.Undo(Store);
  EXPECT_EQ(BytesOf(Store), Original);
  History.Redo(Store);
  EXPECT_TRUE(Store.InTimeOrder());
  // A second undo after the redo shows that the step can still restore the old order and stamps
  // once it has been replayed.
  History.Undo(Store);
  EXPECT_EQ(BytesOf(Store), Original);
  EXPECT_FALSE(History.Unsaved().Any());
}

// --- Phantom dates ----------------------------------------------------------------------------

TEST(PhantomsTest, PutsABlockBackBetweenItsNeighbours) {
  const TBytes Original = bench::GenerateHistory(3000, 7);
  TBytes Planted = Original;
  for (std::int32_t Number = 1800; Number < 1850; ++Number) {
    // Three days ahead for fifty records, numbers 1800 to 1849. Their neighbours 1799 and 1850
    // keep their stamps, and the gap between those two is exactly what the block fills.
    bench::PutDouble(RecordAt(Planted, Number), StampOf(Planted, Number) + 3.0);
  }
  TRecordStore Store = StoreOf(Planted);
  ASSERT_EQ(FindingsOf(Store, datacheck::TProblem::Block), 50u);
  const TPlan Plan = repair::PlanPhantoms(Store, Whole(Store), {}, Now);
  ASSERT_EQ(Plan.Edits.size(), 50u);
  EXPECT_TRUE(Plan.Notes.empty());
  for (const TSeen& Edit : Seen(Plan)) {
    EXPECT_GE(Edit.Number, 1800);
    EXPECT_LT(Edit.Number, 1850);
    EXPECT_EQ(Edit.Old, StampOf(Planted, Edit.Number));
    // Exact equality is meant: the repaired stamp must be the same double as before, not one that
    // merely shows the same time.
    EXPECT_EQ(Edit.New, StampOf(Original, Edit.Number));
  }
  repair::ApplyPlan(Store, Plan, false);
  EXPECT_EQ(BytesOf(Store), Original);
}

// The generator's own planted history: after the repair the check finds no block.
TEST(PhantomsTest, TheCheckFindsNoBlockAfterwards) {
  const bench::TPlantedHistory Planted = bench::PlantedHistory(4000, 40, 2);
  TRecordStore Store = StoreOf(Planted.Bytes);
  // Makes sure there are blocks to repair, as otherwise the zero below would hold for a plan that
  // does nothing.
  ASSERT_GT(FindingsOf(Store, datacheck::TProblem::Block), 0u);
  repair::ApplyPlan(Store, repair::PlanPhantoms(Store, Whole(Store), {}, Now), false);
  EXPECT_EQ(FindingsOf(Store, datacheck::TProblem::Block), 0u);
}

// A block whose records do not fill the room between its neighbours: where it belongs cannot
// be told, so it is noted and left.
TEST(PhantomsTest, LeavesABlockThatDoesNotFit) {
  TBytes Planted = bench::GenerateHistory(3000, 7);
  for (std::int32_t Number = 1800; Number < 1850; ++Number) {
    bench::PutDouble(RecordAt(Planted, Number), StampOf(Planted, Number) + 3.0);
  }
  // The record after the block gone: the room is an interval too long.
  Planted.erase(Planted.begin() + 1849 * 56, Planted.begin() + 1850 * 56);
  // Fifty records need 51 intervals between their neighbours. With record 1850 erased, the next
  // one stands 52 intervals after record 1799, so the block could go in at more than one place.
  const TRecordStore Store = StoreOf(Planted);
  ASSERT_EQ(FindingsOf(Store, datacheck::TProblem::Block), 50u);
  const TPlan Plan = repair::PlanPhantoms(Store, Whole(Store), {}, Now);
  EXPECT_TRUE(Plan.Edits.empty());
  ASSERT_EQ(Plan.Notes.size(), 1u);
  EXPECT_EQ(Plan.Notes[0],
            "records 1800 to 1849: shifted, but where it belongs cannot be told; left as it is");
}

// --- Daylight saving --------------------------------------------------------------------------

// A summer time from 3 January 2024 02:00 to 5 January 02:00, standard time, an hour ahead.
const repair::TDaylightPeriod Summer{calendar::DayNumberOfDate(2024, 1, 3) * Day + 2 * Hour,
                                     calendar::DayNumberOfDate(2024, 1, 5) * Day + 2 * Hour, Hour};

class DaylightSavingTest : public testing::TestWithParam<std::uint32_t> {};

// Records five minutes, an hour and two hours apart: of the hour the clocks repeat, those
// before the step back (or the repeat) are summer time; without either, the reading that keeps
// the steps even.
TEST_P(DaylightSavingTest, LocalClockTimeBackToStandardTime) {
  const std::uint32_t PerDay = GetParam();
  // Eight days of records, starting on 1 January 2024, so that there is standard time on both
  // sides of the two summer days.
  const TBytes Original = bench::GenerateHistory(PerDay * 8, 9, PerDay);
  TRecordStore Store = StoreOf(Original);
  const std::vector<repair::TDaylightPeriod> Periods{Summer};
  // As a station on local time would have written it: the summer records an hour on, the hour
  // after summer time twice.
  const TPlan Local = repair::PlanDaylightSaving(Store, Whole(Store), Periods,
                                                 repair::TClockDirection::StandardToLocal);
  // The summer time lasts 48 hours, so two days of records move and the rest have no edit.
  ASSERT_EQ(Local.Edits.size(), 2u * PerDay);
  // Written straight to the store, since ApplyPlan without leave for a new order would refuse the
  // five-minute case, where the local clock steps back.
  Store.WriteFields(Local.Edits, true);
  // Five-minute records step back; an hour apart they repeat a time; two hours apart neither.
  ASSERT_EQ(Store.InTimeOrder(), PerDay <= 24);
  const TBytes Planted = BytesOf(Store);

  const TPlan Plan = repair::PlanDaylightSaving(Store, Whole(Store), Periods,
                                                repair::TClockDirection::LocalToStandard);
  ASSERT_EQ(Plan.Edits.size(), 2u * PerDay);
  for (const TSeen& Edit : Seen(Plan)) {
    EXPECT_EQ(Edit.Old, StampOf(Planted, Edit.Number));
    EXPECT_EQ(Edit.New, StampOf(Original, Edit.Number));
  }
  repair::ApplyPlan(Store, Plan, false);
  EXPECT_EQ(BytesOf(Store), Original);
}

INSTANTIATE_TEST_SUITE_P(Intervals, DaylightSavingTest, testing::Values(288u, 24u, 12u));

TEST(DaylightSavingTest, NotesTheSkippedHourAndRefusesOtherStepsBack) {
  TBytes Bytes = bench::GenerateHistory(2500, 9);
  // 3 January 02:30 on the local clock: an hour the clocks skip.
  const std::int32_t Skipped = 2 * 288 + 30 + 1;
  const std::vector<repair::TDaylightPeriod> Periods{Summer};
  {
    const TRecordStore Store = StoreOf(Bytes);
    const TPlan Plan = repair::PlanDaylightSaving(Store, Whole(Store), Periods,
                                                  repair::TClockDirection::LocalToStandard);
    // The skipped hour from 02:00 to 03:00 holds twelve records, 601 to 612, with a note for each
    // in the order of the records. Index 6 is therefore record 607.
    EXPECT_EQ(Plan.Notes.size(), 12u);
    EXPECT_EQ(Plan.Notes[6], "record " + std::to_string(Skipped) +
                                 ": in the hour the clocks skip when they go forward; left as "
                                 "it is");
  }
  // Record 100 takes the time of record 90 and so falls 45 minutes behind record 99. That is on 1
  // January, days away from the repeated hour, so the step back cannot be put down to the clocks.
  bench::PutDouble(RecordAt(Bytes, 100), StampOf(Bytes, 90));
  const TRecordStore Store = StoreOf(Bytes);
  try {
    repair::PlanDaylightSaving(Store, Whole(Store), Periods,
                               repair::TClockDirection::LocalToStandard);
    ADD_FAILURE();
  } catch (const ERepairError& Error) {
    EXPECT_STREQ(Error.what(),
                 "Records 99 and 100 are out of time order outside an hour that daylight saving "
                 "repeats.");
  }
}

// --- Duplicates -------------------------------------------------------------------------------

struct TDuplicateCase {
  // False matches only records equal in every byte; true matches records with the same stamp,
  // whatever their other values.
  bool SameTime;
  repair::TKeep Keep;
};

class DuplicatesTest : public testing::TestWithParam<TDuplicateCase> {};

// Copies planted after records (byte for byte, or of the same time with other values, before
// or after as Keep says which stays): the repair removes exactly them.
TEST_P(DuplicatesTest, RemovesWhatWasPlanted) {
  const TDuplicateCase Case = GetParam();
  const TBytes Original = bench::GenerateHistory(400, 11);
  TBytes Planted;
  // Numbers as they stand in the planted file, not in the original. Each is taken right after its
  // copy is appended, when the size divided by 56 is the number of that copy.
  std::vector<std::int32_t> Expected;
  for (std::int32_t Number = 1; Number <= 400; ++Number) {
    const auto Start = Original.begin() + static_cast<std::ptrdiff_t>(Number - 1) * 56;
    const TBytes Record(Start, Start + 56);
    TBytes Copy = Record;
    const bool Plant = Number % 37 == 0;
    // Changes one value and leaves the stamp at byte 0, so the copy matches by time but no longer
    // by bytes.
    if (Plant && Case.SameTime) bench::PutSingle(Copy.data() + 40, 99.0f);
    // When the last of a pair is kept, the copy has to come first, so that it is the original that
    // stays. For record 37 the number to remove is then 37; with the copy behind, it is 38.
    const bool CopyFirst = Plant && Case.SameTime && Case.Keep == repair::TKeep::Last;
    if (CopyFirst) {
      Planted.insert(Planted.end(), Copy.begin(), Copy.end());
      Expected.push_back(static_cast<std::int32_t>(Planted.size() / 56));
    }
    Planted.insert(Planted.end(), Record.begin(), Record.end());
    if (Plant && !CopyFirst) {
      Planted.insert(Planted.end(), Copy.begin(), Copy.end());
      Expected.push_back(static_cast<std::int32_t>(Planted.size() / 56));
    }
  }
  TRecordStore Store = StoreOf(Planted);
  const TPlan Plan = repair::PlanDuplicates(Store, Whole(Store), Case.SameTime, Case.Keep);
  EXPECT_EQ(Plan.Removed, Expected);
  EXPECT_TRUE(Plan.Edits.empty());
  repair::ApplyPlan(Store, Plan, false);
  // The numbers alone would not show that the right one of each pair survived; the bytes do.
  EXPECT_EQ(BytesOf(Store), Original);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DuplicatesTest,
                         testing::Values(TDuplicateCase{false, repair::TKeep::First},
                                         TDuplicateCase{true, repair::TKeep::First},
                                         TDuplicateCase{true, repair::TKeep::Last}));

// Records of one time with other values stay without --same-time; a repeat far from its
// original, in a file out of order, is found too.
TEST(DuplicatesTest, BytesAloneAndAnywhere) {
  std::vector<THistoryRecord> Records;
  for (int Number = 1; Number <= 6; ++Number) Records.push_back(testsupport::HourlyRecord(Number));
  Records.push_back(testsupport::TRecordBuilder(Records[1]).Single(40, 5.0f));  // same time
  Records.push_back(Records[0]);  // a copy of the first, out of order
  TRecordStore Store = StoreOf(testsupport::RecordBytes(Records));
  // Record 7 has the time of record 2 but another value, and record 8 is record 1 byte for byte,
  // so by bytes only 8 is a repeat.
  EXPECT_EQ(repair::PlanDuplicates(Store, Whole(Store), false, repair::TKeep::First).Removed,
            (std::vector<std::int32_t>{8}));
  EXPECT_EQ(repair::PlanDuplicates(Store, Whole(Store), true, repair::TKeep::First).Removed,
            (std::vector<std::int32_t>{7, 8}));
  // Keeping the last turns both pairs round: 7 stays instead of 2, and 8 instead of 1.
  EXPECT_EQ(repair::PlanDuplicates(Store, Whole(Store), true, repair::TKeep::Last).Removed,
            (std::vector<std::int32_t>{1, 2}));
  // The originals are in the range but their repeats, 7 and 8, are outside it, and records outside
  // the range do not count.
  EXPECT_TRUE(repair::PlanDuplicates(Store, {1, 6}, false, repair::TKeep::First).Empty());
}

// --- Rain -------------------------------------------------------------------------------------

// The first record from Number on whose rain total is at least Total and equals the one before.
std::int32_t DryStepFrom(const TBytes& Bytes, std::int32_t Number, float Total) {
  // Looks at the record before, so Number must be at least 2, and it has no test for the end, so
  // the bytes must hold such a record. A dry step matters because no real rain falls across it:
  // the whole planted change is then the fault, and undoing it can give the exact old totals.
  while (!(RainOf(Bytes, Number) >= Total && RainOf(Bytes, Number) == RainOf(Bytes, Number - 1))) {
    ++Number;
  }
  return Number;
}

// Adds Amount (in tenths) to the rain totals of records From to the end.
void AddRain(TBytes& Bytes, std::int32_t From, double Amount) {
  const auto Count = static_cast<std::int32_t>(Bytes.size() / 56);
  for (std::int32_t Number = From; Number <= Count; ++Number) {
    // Rounded back to tenths for each record, so that the sums are the same floats a station would
    // store and a repair can meet them bit for bit. Amount may be negative.
    bench::PutSingle(RecordAt(Bytes, Number) + 28, Tenths(RainOf(Bytes, Number) + Amount));
  }
}

void ExpectRainEdits(const TPlan& Plan, const TBytes& Planted, const TBytes& Original,
                     std::int32_t From) {
  const auto Count = static_cast<std::int32_t>(Original.size() / 56);
  std::vector<TSeen> Expected;
  for (std::int32_t Number = From; Number <= Count; ++Number) {
    // A record whose total the planting left alone must have no edit; one with equal old and new
    // values would make the lists differ.
    if (RainOf(Planted, Number) != RainOf(Original, Number)) {
      Expected.push_back({Number, RainOf(Planted, Number), RainOf(Original, Number)});
    }
  }
  EXPECT_EQ(Seen(Plan), Expected);
  for (const TFieldEdit& Edit : Plan.Edits) EXPECT_EQ(repair::EditFieldName(Edit), "rain total");
}

struct TResetCase {
  const char* Name;
  bool ToZero;  // a counter restarted, or one that went back by 5 mm
};

class RainRebaseTest : public testing::TestWithParam<TResetCase> {};

TEST_P(RainRebaseTest, RebasesToTheBytes) {
  const TBytes Original = bench::GenerateHistory(3000, 13);
  const std::int32_t Reset = DryStepFrom(Original, 1500, 20.0f);
  TBytes Planted = Original;
  // A restart takes off the whole total at the reset, so that record reads 0.0 and later ones
  // count up from there. The other case takes off only 5 mm, and the starting total of at least 20
  // keeps the results above zero.
  AddRain(Planted, Reset, GetParam().ToZero ? -RainOf(Original, Reset) : -5.0);
  TRecordStore Store = StoreOf(Planted);
  if (!GetParam().ToZero) {
    // Asserted just for the counter that went back by 5 mm; the restarted one goes to the repair
    // without a count of its findings first.
    ASSERT_EQ(FindingsOf(Store, datacheck::TProblem::Falls), 1u);
  }
  const TPlan Plan = repair::PlanRainRebase(Store, Whole(Store), {});
  ExpectRainEdits(Plan, Planted, Original, Reset);
  repair::ApplyPlan(Store, Plan, false);
  EXPECT_EQ(BytesOf(Store), Original);
  EXPECT_EQ(FindingsOf(Store, datacheck::TProblem::Falls), 0u);
}

INSTANTIATE_TEST_SUITE_P(Falls, RainRebaseTest,
                         testing::Values(TResetCase{"Restarted", true},
                                         TResetCase{"WentBack", false}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(RainRebaseTest, RefusesCountersThatCannotBeRebased) {
  const auto Rain = [](std::vector<float> Totals) {
    std::vector<THistoryRecord> Records;
    for (std::size_t Index = 0; Index < Totals.size(); ++Index) {
      Records.push_back(testsupport::HourlyRecord(static_cast<int>(Index) + 1)
                            .Single(THistoryRecord::OffsetRainTotal, Totals[Index]));
    }
    return StoreOf(testsupport::RecordBytes(Records));
  };
  const struct {
    // The first case falls twice, from 6 to 3 and from 3 to 1, so neither fall can be singled out.
    // The last one has a fall but no rise anywhere, and without a rise nothing shows that the
    // value counts rain.
    std::vector<float> Totals;
    const char* Message;
  } Cases[] = {
      {{5.0f, 6.0f, 3.0f, 1.0f, 1.5f},
       "The rain total falls at record 3 and again at record 4: which fall is the reset cannot "
       "be told."},
      {{5.0f, 6.0f, std::nanf(""), 7.0f}, "The rain total of record 3 is not a number."},
      {{9.0f, 9.0f, 4.0f}, "The rain total never rises in the range: it is no counter to re-base."},
  };
  for (const auto& Case : Cases) {
    const TRecordStore Store = Rain(Case.Totals);
    try {
      repair::PlanRainRebase(Store, Whole(Store), {});
      ADD_FAILURE() << Case.Message;
    } catch (const ERepairError& Error) {
      EXPECT_STREQ(Error.what(), Case.Message);
    }
  }
  // A lone fall that the next record comes back from is noted, and nothing changes.
  const TRecordStore Store = Rain({5.0f, 6.0f, 3.0f, 6.2f, 6.4f});
  // The total drops from 6.0 to 3.0 but is back at 6.2 one record later, above where it was
  // before. After a real reset it would have gone on from 3.0, so adding an offset to the later
  // records would spoil good totals.
  const TPlan Plan = repair::PlanRainRebase(Store, Whole(Store), {});
  EXPECT_TRUE(Plan.Empty());
  ASSERT_EQ(Plan.Notes.size(), 1u);
  EXPECT_EQ(Plan.Notes[0],
            "record 3: a lone fall of the rain total, which the next record comes back from; "
            "left as it is");
  // Records out of time order.
  std::vector<THistoryRecord> Records{testsupport::HourlyRecord(2), testsupport::HourlyRecord(1)};
  const TRecordStore Unordered = StoreOf(testsupport::RecordBytes(Records));
  EXPECT_THROW(repair::PlanRainJump(Unordered, Whole(Unordered), 100.0), ERepairError);
}

TEST(RainJumpTest, LowersTheTotalsAfterAJump) {
  const TBytes Original = bench::GenerateHistory(3000, 17);
  // Planted at a dry step, the 150 mm are the entire rise there, so the plan can take off the
  // whole step without losing real rain.
  const std::int32_t Jump = DryStepFrom(Original, 1200, 5.0f);
  TBytes Planted = Original;
  AddRain(Planted, Jump, 150.0);
  TRecordStore Store = StoreOf(Planted);
  ASSERT_EQ(FindingsOf(Store, datacheck::TProblem::Jumps), 1u);
  // Uses the default limit of the check itself, so that plan and check agree on what a jump is.
  const TPlan Plan = repair::PlanRainJump(Store, Whole(Store), datacheck::TCheckLimits().RainJump);
  ExpectRainEdits(Plan, Planted, Original, Jump);
  repair::ApplyPlan(Store, Plan, false);
  EXPECT_EQ(BytesOf(Store), Original);
  EXPECT_EQ(FindingsOf(Store, datacheck::TProblem::Jumps), 0u);
  // A limit of zero is refused with an exception and does not come back as an empty plan.
  EXPECT_THROW(repair::PlanRainJump(Store, Whole(Store), 0.0), ERepairError);
}

TEST(RainNoneTest, TakesOutTheRainOfARange) {
  const TBytes Original = bench::GenerateHistory(3000, 19);
  // Twenty dry records, then rain planted in them.
  std::int32_t First = 1000;
  while (RainOf(Original, First + 19) != RainOf(Original, First - 1)) ++First;
  TBytes Planted = Original;
  // Each call raises every total from Number to the end, so the amounts pile up: the first record
  // of the range gains 0.1, the twentieth 2.0, and all the records after it 2.0 as well.
  for (std::int32_t Number = First; Number < First + 20; ++Number) AddRain(Planted, Number, 0.1);
  TRecordStore Store = StoreOf(Planted);
  const TPlan Plan = repair::PlanRainNone(Store, {First, 20});
  // The edits run on past the range to the end of the file, because the totals are cumulative: the
  // 2.0 taken out of the range must come off each later record too.
  ExpectRainEdits(Plan, Planted, Original, First);
  repair::ApplyPlan(Store, Plan, false);
  EXPECT_EQ(BytesOf(Store), Original);
}

// --- Undo -------------------------------------------------------------------------------------

// Each kind of step, undone, gives back the bytes; redone, what the plan gives.
TEST(RepairUndoTest, EveryRepairUndoneByteForByte) {
  const bench::TPlantedHistory Planted = bench::PlantedHistory(3000, 30, 4);
  TRecordStore Store = StoreOf(Planted.Bytes);
  const TBytes Before = BytesOf(Store);
  history::TUndoHistory History;
  // All three plans are made from the same unchanged store, and their numbers and old values fit
  // only that state. The loop therefore has to end each round with the store as it began.
  const std::vector<TPlan> Plans{
      repair::PlanPhantoms(Store, Whole(Store), {}, Now),
      repair::PlanDuplicates(Store, Whole(Store), true, repair::TKeep::First),
      repair::PlanRainNone(Store, {300, 100}),
  };
  for (const TPlan& Plan : Plans) {
    ASSERT_FALSE(Plan.Empty());
    // A copy changed by ApplyPlan directly serves as the measure: the undoable step must give the
    // same bytes as the plain repair.
    TRecordStore Applied = Store;
    repair::ApplyPlan(Applied, Plan, true);
    ASSERT_NE(repair::ApplyPlanAsStep(History, Store, Plan, false), nullptr);
    EXPECT_EQ(BytesOf(Store), BytesOf(Applied));
    // Edited and deleted records together must match what the plan announced. This works only
    // because the steps of earlier rounds are undone and no longer count as unsaved.
    EXPECT_EQ(History.Unsaved().Edited + History.Unsaved().Deleted, Plan.RecordsChanged());
    History.Undo(Store);
    EXPECT_EQ(BytesOf(Store), Before);
    History.Redo(Store);
    EXPECT_EQ(BytesOf(Store), BytesOf(Applied));
    // Puts the store back for the next plan, which was made before any step was applied.
    History.Undo(Store);
  }
  // A repair with no edits and no removals makes no step and returns null, so there is never an
  // undo that does nothing.
  EXPECT_EQ(History.Repair(Store, {}, {}), nullptr);
}

// A step that would need a new order: refused unless allowed, the store and history untouched.
TEST(RepairUndoTest, ANewOrderAsAStep) {
  const TBytes Original = bench::GenerateHistory(600, 5);
  TRecordStore Store = StoreOf(Original);
  history::TUndoHistory History;
  // The same history and shift as in ANewOrderOnlyWhenAllowed, known to leave the records out of
  // order.
  const TPlan Plan = repair::PlanShift(Store, {101, 50}, -2 * Hour, Now);
  EXPECT_THROW(repair::ApplyPlanAsStep(History, Store, Plan, false), ERepairError);
  EXPECT_EQ(BytesOf(Store), Original);
  // The refusal must come before a step is recorded; otherwise an undo would be on offer for a
  // change that never took place.
  EXPECT_FALSE(History.CanUndo());
  ASSERT_NE(repair::ApplyPlanAsStep(History, Store, Plan, true), nullptr);
  EXPECT_TRUE(Store.InTimeOrder());
  History.Undo(Store);
  EXPECT_EQ(BytesOf(Store), Original);
}

}  // namespace
