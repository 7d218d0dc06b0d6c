// SPDX-License-Identifier: GPL-3.0-or-later
// The undo history of deletions: records put back where they were, byte for byte and with the
// store's time order right, steps undone and redone, and how the store differs from its file.
#include "history/UndoHistory.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "history/Errors.h"
#include "history/RecordStore.h"
#include "tests/support/Outcomes.h"
#include "tests/support/TestFiles.h"

namespace {

using history::NumberAfterDeletion;
using history::TDeletion;
using history::THistoryRecord;
using history::TRecordStore;
using history::TUndoHistory;
using history::TUnsavedChanges;
using testsupport::PatternRecords;
using testsupport::StoreBytes;
using testsupport::TBytes;

// The tests delete records from a store through an undo history, then compare what the store holds
// with an answer worked out separately. Test records go through a file into Store, History
// deletes, undoes and redoes on that store, and the checks look at the raw bytes, the time order,
// the unsaved counts or the generation. History works by record numbers and isn't told of a load,
// so the tests that load in a loop and use History clear it right after the load. Inserting
// records and mapping a number past a deletion are also tested directly, without the history.
class UndoHistoryTest : public testing::Test {
 protected:
  // Loads Bytes into Store through a file of the test folder.
  void Load(const TBytes& Bytes) {
    const std::string Name = Folder / "records.dat";
    // A second call within a test writes over the same file, which is fine because the store is
    // compared with bytes kept in memory.
    testsupport::WriteBytes(Name, Bytes);
    Store.LoadFromFile(Name);
  }

  // Count records an hour apart, in time order, but for the time stamps of Stamps (record
  // number and time stamp).
  static TBytes TimedRecords(int Count, const std::vector<std::pair<int, double>>& Stamps = {}) {
    std::vector<THistoryRecord> Records;
    for (int Number = 1; Number <= Count; ++Number) {
      // Time stamps count days, so 1/24 is an hour: record 1 stands at 45292 + 1/24 and record 10
      // at 45292 + 10/24. A stamp of 45000 is thus earlier than all of these, and 46000 later.
      Records.push_back(testsupport::PlainRecord(45292.0 + Number / 24.0));
    }
    for (const auto& [Number, Stamp] : Stamps) {
      // Record numbers start at 1 and vector positions at 0. A number outside 1 to Count would
      // index outside the vector.
      Records[static_cast<std::size_t>(Number - 1)] =
          testsupport::TRecordBuilder(Records[static_cast<std::size_t>(Number - 1)])
              .Timestamp(Stamp);
    }
    return testsupport::RecordBytes(Records);
  }

  // The bytes of Bytes without the records of Numbers (ascending).
  static TBytes Without(const TBytes& Bytes, const std::vector<std::int32_t>& Numbers) {
    TBytes Result;
    // Next moves on only when its number is met, so Numbers must rise without repeats. With {2, 2,
    // 3} it would stop at the second 2 and record 3 would wrongly stay.
    std::size_t Next = 0;
    for (std::size_t Record = 1; Record <= Bytes.size() / THistoryRecord::Size; ++Record) {
      if (Next < Numbers.size() && static_cast<std::size_t>(Numbers[Next]) == Record) {
        ++Next;
        continue;
      }
      const TBytes Slice = testsupport::RecordSlice(Bytes, Record, Record);
      Result.insert(Result.end(), Slice.begin(), Slice.end());
    }
    return Result;
  }

  testsupport::TTempFolder Folder;
  TRecordStore Store;
  // GoogleTest makes a new fixture for each test, so steps carry over only between rounds of a
  // loop within one test.
  TUndoHistory History;
};

// Undo puts back exactly what a deletion took, wherever the records were and however many;
// redo takes them out again as DeleteRecords does. Random sets of every density, with numbers
// outside the store and repeats among them, on stores of several sizes.
TEST_F(UndoHistoryTest, UndoRestoresTheStoreByteForByteAndRedoDeletesAgain) {
  // The fixed seed makes a failing round come back on the next run with the same standard library.
  std::mt19937 Random(20260126);
  for (const int Count : {1, 2, 3, 17, 1000}) {
    const TBytes Content = PatternRecords(static_cast<std::size_t>(Count), 5);
    for (const double Density : {0.001, 0.1, 0.5, 0.9, 1.0}) {
      SCOPED_TRACE(std::to_string(Count) + " records, density " + std::to_string(Density));
      // Numbers is what the history is given, with repeats and with numbers that name no record.
      // Deleted is the same list cleaned, as the step must report it. Both are built in ascending
      // order.
      std::vector<std::int32_t> Numbers = {INT_MIN, -1, 0};
      std::vector<std::int32_t> Deleted;
      for (std::int32_t Number = 1; Number <= Count; ++Number) {
        // The draw lies in [0, 1), so density 1.0 skips nothing and empties the store, while 0.001
        // takes about one record of 1000.
        if (std::uniform_real_distribution<double>(0, 1)(Random) >= Density) continue;
        Numbers.push_back(Number);
        Deleted.push_back(Number);
        if (Random() % 4 == 0) Numbers.push_back(Number);
      }
      // A small store at a low density often draws nothing. Delete would then return null and the
      // assertion below would end the test, so the last record is taken instead.
      if (Deleted.empty()) {
        Numbers.push_back(Count);
        Deleted.push_back(Count);
      }
      Numbers.insert(Numbers.end(), {Count + 1, INT_MAX});
      Load(Content);
      History.Clear();

      // The pointer is kept to compare with what Undo and Redo return: the step has to stay the
      // same object while it passes between being undoable and redoable.
      const TDeletion* Step = History.Delete(Store, Numbers);
      ASSERT_NE(Step, nullptr);
      EXPECT_EQ(Step->Numbers, Deleted);
      ASSERT_EQ(Step->Records.size(), Deleted.size());
      // Numbers and Records run in parallel: the record at an index is the one that had the number
      // at that index before the deletion.
      for (std::size_t Index = 0; Index < Deleted.size(); ++Index) {
        EXPECT_EQ(testsupport::RecordBytes({Step->Records[Index]}),
                  testsupport::RecordSlice(Content, static_cast<std::size_t>(Deleted[Index]),
                                           static_cast<std::size_t>(Deleted[Index])));
      }
      const TBytes AfterDelete = Without(Content, Deleted);
      EXPECT_EQ(StoreBytes(Store), AfterDelete);

      EXPECT_EQ(History.Undo(Store), Step);
      EXPECT_EQ(StoreBytes(Store), Content);
      EXPECT_EQ(History.Redo(Store), Step);
      EXPECT_EQ(StoreBytes(Store), AfterDelete);
      // A second undo shows that the redo left the step with all it needs to put the records back.
      EXPECT_EQ(History.Undo(Store), Step);
      EXPECT_EQ(StoreBytes(Store), Content);
    }
  }
}

// The store knows its time order after every step as it would after a load of its records.
TEST_F(UndoHistoryTest, UndoAndRedoKeepTheTimeOrderRight) {
  const double NotANumber = std::numeric_limits<double>::quiet_NaN();
  struct TCase {
    const char* Name;
    std::vector<std::pair<int, double>> Stamps;
    std::vector<std::int32_t> Deleted;
  };
  for (const TCase& Case : std::vector<TCase>{
           {"ordered, a block from the middle", {}, {4, 5, 6}},
           {"ordered, the first and the last", {}, {1, 10}},
           {"ordered, every record", {}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
           {"one record earlier than the one before, deleted", {{5, 45000.0}}, {5}},
           {"a not-a-number, deleted", {{7, NotANumber}}, {7}},
           {"a record later than the one after, with its neighbours", {{3, 46000.0}}, {2, 3, 4}},
           {"the first record too late, deleted", {{1, 46000.0}}, {1}},
           {"the last record too early, deleted", {{10, 45000.0}}, {10}},
           {"out of order, another record deleted", {{3, 46000.0}}, {8}},
           {"two equal time stamps stay ordered", {{6, 45292.0 + 5 / 24.0}}, {5}},
       }) {
    SCOPED_TRACE(Case.Name);
    const TBytes Content = TimedRecords(10, Case.Stamps);
    Load(Content);
    History.Clear();
    // Taken before the deletion, because deleting can mend the order and undoing must break it
    // again. With record 5 at 45000, the store is out of order, in order without record 5, and out
    // of order once it is back.
    const bool Ordered = Store.InTimeOrder();
    ASSERT_NE(History.Delete(Store, Case.Deleted), nullptr);
    // The expected answer comes from a fresh pass over the records, so an answer the store carried
    // along wrongly would show.
    EXPECT_EQ(Store.InTimeOrder(), history::RecordsInTimeOrder(Store.Records()));
    ASSERT_NE(History.Undo(Store), nullptr);
    EXPECT_EQ(StoreBytes(Store), Content);
    EXPECT_EQ(Store.InTimeOrder(), Ordered);
    ASSERT_NE(History.Redo(Store), nullptr);
    EXPECT_EQ(Store.InTimeOrder(), history::RecordsInTimeOrder(Store.Records()));
  }
}

// The numbers given to InsertRecords are places in the grown store, one per record and strictly
// ascending. Four records and two new ones make six places, so 7 is refused. Several cases start
// with a valid 1, so a refusal that came after moving records would show in the bytes.
TEST_F(UndoHistoryTest, InsertRefusesNumbersThatNameNoPlaceAndLeavesTheStore) {
  const TBytes Content = PatternRecords(4);
  const std::vector<THistoryRecord> Two = {testsupport::PlainRecord(1.0),
                                           testsupport::PlainRecord(2.0)};
  struct TCase {
    const char* Name;
    std::vector<std::int32_t> Numbers;
    std::size_t Records;
  };
  for (const TCase& Case : std::vector<TCase>{{"fewer numbers than records", {1}, 2},
                                              {"more numbers than records", {1, 2, 3}, 2},
                                              {"a record number 0", {0, 1}, 2},
                                              {"a negative number", {-1, 2}, 2},
                                              {"two alike", {2, 2}, 2},
                                              {"descending", {3, 2}, 2},
                                              {"beyond the grown store", {1, 7}, 2},
                                              {"the largest number", {1, INT_MAX}, 2}}) {
    SCOPED_TRACE(Case.Name);
    Load(Content);
    EXPECT_THROW(Store.InsertRecords(Case.Numbers, std::span(Two.data(), Case.Records)),
                 std::invalid_argument);
    EXPECT_EQ(StoreBytes(Store), Content);
  }
  // The largest numbers allowed: after the last record, and one after the other.
  Load(Content);
  // Place 6 is allowed although the store has only four records, because the record going to place
  // 5 fills the gap before it.
  const std::int32_t AtTheEnd[] = {5, 6};
  Store.InsertRecords(AtTheEnd, Two);
  TBytes Expected = Content;
  const TBytes Added = testsupport::RecordBytes(Two);
  Expected.insert(Expected.end(), Added.begin(), Added.end());
  EXPECT_EQ(StoreBytes(Store), Expected);
  // Nothing to insert changes nothing.
  Store.InsertRecords({}, {});
  EXPECT_EQ(StoreBytes(Store), Expected);
}

// A step's numbers count in the store as it stood just before that deletion, so steps can only be
// undone latest first and redone in the order they were made. The bytes saved after each deletion
// are what the undos and redos must return to.
TEST_F(UndoHistoryTest, StepsAreUndoneAndRedoneInTurnAndANewDeletionDropsTheUndoneOnes) {
  const TBytes Content = PatternRecords(10);
  Load(Content);
  History.Clear();
  EXPECT_FALSE(History.CanUndo());
  EXPECT_FALSE(History.CanRedo());
  EXPECT_EQ(History.Undo(Store), nullptr);
  EXPECT_EQ(History.Redo(Store), nullptr);
  // Numbers that name no record make no step.
  const std::int32_t Outside[] = {0, 11, -3};
  EXPECT_EQ(History.Delete(Store, Outside), nullptr);
  EXPECT_FALSE(History.CanUndo());

  const std::int32_t First[] = {2, 3};
  const std::int32_t Second[] = {1};
  const std::int32_t Third[] = {5, 6, 7};
  // Each step by the numbers it deleted.
  const auto NumbersOf = [](const TDeletion* Step) {
    // A missing step becomes {-1}, which no real step can hold, so the comparison fails with a
    // message instead of reading through null.
    return Step ? Step->Numbers : std::vector<std::int32_t>{-1};
  };
  const std::vector<std::int32_t> One = {2, 3};
  const std::vector<std::int32_t> Two = {1};
  EXPECT_EQ(NumbersOf(History.Delete(Store, First)), One);
  const TBytes AfterOne = StoreBytes(Store);
  EXPECT_EQ(NumbersOf(History.Delete(Store, Second)), Two);
  const TBytes AfterTwo = StoreBytes(Store);
  EXPECT_EQ(History.UndoCount(), 2u);
  EXPECT_EQ(NumbersOf(History.Undo(Store)), Two);
  EXPECT_EQ(StoreBytes(Store), AfterOne);
  EXPECT_EQ(NumbersOf(History.Undo(Store)), One);
  EXPECT_EQ(StoreBytes(Store), Content);
  EXPECT_FALSE(History.CanUndo());
  EXPECT_EQ(History.RedoCount(), 2u);
  EXPECT_EQ(NumbersOf(History.Redo(Store)), One);
  EXPECT_EQ(StoreBytes(Store), AfterOne);
  // Nothing deleted keeps the step that can be redone.
  EXPECT_EQ(History.Delete(Store, Outside), nullptr);
  EXPECT_TRUE(History.CanRedo());
  EXPECT_EQ(NumbersOf(History.Redo(Store)), Two);
  EXPECT_EQ(StoreBytes(Store), AfterTwo);

  // A new deletion after an undo: the undone step is gone.
  History.Undo(Store);
  // Records 2 and 3 are gone at this point, so 5, 6 and 7 of the eight left are records 7, 8 and 9
  // of Content.
  History.Delete(Store, Third);
  EXPECT_FALSE(History.CanRedo());
  // The count is 2 again, but the steps are now First and Third.
  EXPECT_EQ(History.UndoCount(), 2u);
  History.Undo(Store);
  EXPECT_EQ(StoreBytes(Store), AfterOne);
  History.Undo(Store);
  EXPECT_EQ(StoreBytes(Store), Content);

  // Both steps are undone here, so it is the redo side that Clear has to empty.
  History.Clear();
  EXPECT_FALSE(History.CanUndo());
  EXPECT_FALSE(History.CanRedo());
}

// What the store holds that its file does not, and the reverse, through every way the steps
// and the saves can go.
TEST_F(UndoHistoryTest, TellsHowTheStoreDiffersFromItsFile) {
  enum TDo { Delete1, Delete2, Delete3, Undo, Redo, Save, Overwrite };
  struct TCase {
    const char* Name;
    std::vector<TDo> Steps;
    TUnsavedChanges Expected;
  };
  // Expected gives the records deleted since the file was written, those restored that the file
  // lacks, and whether the file's content is unknown. Delete1, Delete2 and Delete3 take 1, 2 and 3
  // records. Saving after Delete2 and Delete3 leaves a file without 5 records; undoing both
  // restores those 5, and Delete1 then takes one the file has, which gives {1, 5, false}. That
  // last deletion also drops the undone steps, so the 5 must be remembered without them.
  for (const TCase& Case : std::vector<TCase>{
           {"nothing done", {}, {0, 0, false}},
           {"deletions", {Delete1, Delete3}, {4, 0, false}},
           {"a deletion undone", {Delete2, Undo}, {0, 0, false}},
           {"undone and redone", {Delete2, Undo, Redo}, {2, 0, false}},
           {"saved", {Delete2, Delete1, Save}, {0, 0, false}},
           {"deleted after the save", {Delete2, Save, Delete3}, {3, 0, false}},
           {"undone past the save", {Delete2, Delete3, Save, Undo}, {0, 3, false}},
           {"undone past the save, redone", {Delete2, Save, Undo, Redo}, {0, 0, false}},
           {"undone past the save, then another deletion",
            {Delete2, Delete3, Save, Undo, Undo, Delete1},
            {1, 5, false}},
           {"the same, undone once more", {Delete2, Save, Undo, Delete1, Undo}, {0, 2, false}},
           {"the same, saved again", {Delete2, Save, Undo, Delete1, Save}, {0, 0, false}},
           {"other records over the file", {Delete2, Overwrite}, {0, 0, true}},
           {"overwritten, undone", {Delete2, Overwrite, Undo}, {0, 0, true}},
           {"overwritten, then saved", {Delete2, Overwrite, Undo, Save}, {0, 0, false}},
       }) {
    SCOPED_TRACE(Case.Name);
    // Twenty records keep all the numbers below valid in whatever order a case deletes, as at
    // least 14 remain.
    Load(PatternRecords(20));
    History.Clear();
    for (const TDo Step : Case.Steps) {
      const std::int32_t One[] = {1};
      const std::int32_t Two[] = {3, 4};
      const std::int32_t Three[] = {5, 7, 9};
      switch (Step) {
        case Delete1:
          History.Delete(Store, One);
          break;
        case Delete2:
          History.Delete(Store, Two);
          break;
        case Delete3:
          History.Delete(Store, Three);
          break;
        case Undo:
          History.Undo(Store);
          break;
        case Redo:
          History.Redo(Store);
          break;
        case Save:
          // No file is written here; the history is just told that the file now matches the store.
          History.MarkSaved();
          break;
        case Overwrite:
          // From here the counts mean nothing, and undoing doesn't bring them back. In the cases
          // above, a save does.
          History.MarkFileOverwritten();
          break;
      }
    }
    EXPECT_EQ(History.Unsaved(), Case.Expected);
    EXPECT_EQ(History.Unsaved().Any(),
              Case.Expected.Deleted > 0 || Case.Expected.Restored > 0 || Case.Expected.Unknown);
  }
}

// The result is the number less the count of deleted numbers below it. Record 8 has 3, 4 and 5
// below it and becomes 5. Deleted record 4 has one below it and becomes 3, the place that record 6
// moves into. The store's size isn't passed in, so deleting the last record gives a number one
// past the end: 9 becomes 6 where a store of nine keeps five.
TEST(NumberAfterDeletionTest, FollowsTheRecordOrTheOneThatTookItsPlace) {
  const std::int32_t Deleted[] = {3, 4, 5, 9};
  struct TCase {
    std::int32_t Number, Expected;
  };
  for (const TCase& Case : {TCase{1, 1}, TCase{2, 2}, TCase{3, 3}, TCase{4, 3}, TCase{5, 3},
                            TCase{6, 3}, TCase{8, 5}, TCase{9, 6}, TCase{10, 6}, TCase{20, 16}}) {
    SCOPED_TRACE(Case.Number);
    EXPECT_EQ(NumberAfterDeletion(Case.Number, Deleted), Case.Expected);
  }
  EXPECT_EQ(NumberAfterDeletion(7, {}), 7);
}

// A load replaces the records whole, also when its read fails after taking the new count; a
// load that fails before, and deletions and insertions, keep the same records.
TEST_F(UndoHistoryTest, TheStoreTellsWhenItsRecordsAreReplacedWhole) {
  Load(PatternRecords(5));
  std::uint64_t Generation = Store.Generation();
  const std::int32_t Numbers[] = {2, 4};
  History.Clear();
  History.Delete(Store, Numbers);
  History.Undo(Store);
  // An unchanged generation doesn't mean that record numbers still name the same records, since a
  // deletion shifts them without changing it.
  EXPECT_EQ(Store.Generation(), Generation);
  EXPECT_THROW(Store.LoadFromFile(Folder / "missing.dat"), history::EInOutError);
  EXPECT_EQ(Store.Generation(), Generation);
  Load(PatternRecords(5));
  // The bytes are the same as before, so the generation tells of the load itself and not of a
  // change in content.
  EXPECT_NE(Store.Generation(), Generation);
  Generation = Store.Generation();
  Store.Clear();
  // Emptying the store counts as replacing its records too.
  EXPECT_NE(Store.Generation(), Generation);
}

}  // namespace
