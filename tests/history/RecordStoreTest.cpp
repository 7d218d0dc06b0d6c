// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/RecordStore.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <climits>
#include <filesystem>
#include <random>

#include "tests/support/Outcomes.h"
#include "tests/support/TestFiles.h"

namespace {

using history::EffectiveRange;
using history::TEffectiveRange;
using history::THistoryRecord;
using history::TRecordStore;
using testsupport::PatternRecords;
using testsupport::ReadBytes;
using testsupport::RecordFromHex;
using testsupport::RecordSlice;
using testsupport::StoreBytes;
using testsupport::TBytes;
using testsupport::WriteBytes;

// Sends generated records through a store and back to disk: bytes are written to a file, loaded,
// perhaps thinned by deletions, saved, and compared with slices of the original bytes. Records are
// 56 bytes long and numbered from 1, and deleting one renumbers those after it, so tests that
// delete load the file again for each case. EffectiveRange, which cuts a requested range to the
// records present, is also tested alone, without a store. Comparisons are of bytes rather than
// decoded values, so a changed bit shows even in a NaN.
class RecordStoreTest : public testing::Test {
 protected:
  // Writes Bytes as a file of the test folder and returns its name.
  std::string File(const std::string& Name, const TBytes& Bytes) {
    const std::string FileName = Folder / Name;
    WriteBytes(FileName, Bytes);
    return FileName;
  }

  // Each test gets a folder and a store of its own, so exact listings of the folder and an
  // initially empty store can be relied on.
  testsupport::TTempFolder Folder;
  TRecordStore Store;
};

TEST_F(RecordStoreTest, LoadsWholeRecordsOnlyAndReplacesThePreviousOnes) {
  const TBytes Previous = PatternRecords(3, 7);
  const TBytes Content = PatternRecords(2);
  // The lengths lie on both sides of a record's end: 55 bytes hold no record, 56 and 111 hold one,
  // 112 hold two.
  for (const auto& [Length, Count] : {std::pair{0, 0}, {55, 0}, {56, 1}, {111, 1}, {112, 2}}) {
    SCOPED_TRACE(Length);
    // Three other records are loaded first in each round, so that any left behind by the next load
    // would show, above all when the new file is empty.
    Store.LoadFromFile(File("previous.dat", Previous));
    ASSERT_EQ(Store.RecordCount(), 3);
    Store.LoadFromFile(File("file.dat", TBytes(Content.begin(), Content.begin() + Length)));
    EXPECT_EQ(Store.RecordCount(), Count);
    EXPECT_EQ(StoreBytes(Store), RecordSlice(Content, 1, static_cast<std::size_t>(Count)));
  }
}

TEST_F(RecordStoreTest, SavingEverythingGivesTheFileLessItsTrailingPartialRecord) {
  // Bit patterns no decoder must touch: a signalling NaN with payload, a negative quiet NaN,
  // negative zeros, sectors 16 and FF FF FF FF, and reserved bytes.
  TBytes Content = PatternRecords(4);
  const THistoryRecord Odd = RecordFromHex(
      "01 00 00 00 00 00 f0 7f  01 00 a0 ff  00 00 c0 ff  00 00 00 80  10 00 00 00  00 00 00 80"
      "ff ff ff 7f  00 00 80 7f  00 00 80 ff  01 00 00 00  00 00 00 80  ff ff ff ff  de ad be ef");
  const THistoryRecord Sector = RecordFromHex(
      "00 00 00 00 00 00 00 80  00 00 00 00  00 00 00 00  00 00 00 00  ff ff ff ff  00 00 00 00"
      "00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  01 02 03 04");
  // Byte 56 is the end of record 1, so Odd becomes record 2 and the pattern records 2 to 4 move to
  // 3 to 5. Sector, appended next, is record 6.
  Content.insert(Content.begin() + 56, Odd.Image.begin(), Odd.Image.end());
  Content.insert(Content.end(), Sector.Image.begin(), Sector.Image.end());
  // Taken before the partial record is added: 6 * 56 = 336 bytes, of the 366 the file will have.
  const std::size_t WholeLength = Content.size();
  Content.insert(Content.end(), 30, 0xab);  // a partial record

  Store.LoadFromFile(File("in.dat", Content));
  ASSERT_EQ(Store.RecordCount(), 6);
  // This can hold only if records are compared by their bytes, because the NaNs inside are unequal
  // to themselves as numbers.
  EXPECT_EQ(Store.Record(2), Odd);
  EXPECT_EQ(Store.Record(6).WindDirection(), 4294967295u);

  const std::string Out = Folder / "out.dat";
  Store.SaveRangeToFile(Out, 1, Store.RecordCount());
  EXPECT_EQ(ReadBytes(Out), TBytes(Content.begin(), Content.begin() + WholeLength));
}

TEST_F(RecordStoreTest, SavesTheEffectiveRangeByteForByte) {
  const TBytes Content = PatternRecords(10);
  Store.LoadFromFile(File("ten.dat", Content));
  struct TCase {
    std::int32_t First, Last;
    std::size_t ExpectedFirst, ExpectedLast;  // 0, 0 for an empty file
  };
  // A First of 0 counts as 1, and a Last of -1 is the largest unsigned number, so it reaches the
  // end. As First, -1 lies beyond every record and gives an empty file.
  for (const TCase& Case :
       {TCase{3, 5, 3, 5}, TCase{0, 5, 1, 5}, TCase{8, 20, 8, 10}, TCase{1, -1, 1, 10},
        TCase{5, 4, 0, 0}, TCase{-1, 3, 0, 0}, TCase{11, 12, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << Case.First << ".." << Case.Last);
    const std::string Out = File("out.dat", PatternRecords(12, 3));  // longer than any result
    Store.SaveRangeToFile(Out, Case.First, Case.Last);
    EXPECT_EQ(ReadBytes(Out), Case.ExpectedFirst == 0
                                  ? TBytes()
                                  : RecordSlice(Content, Case.ExpectedFirst, Case.ExpectedLast));
  }
  // Records 3 to 5 are bytes 112 to 279 of the loaded file.
  Store.SaveRangeToFile(Folder / "three.dat", 3, 5);
  // The bounds are written as plain offsets, (3 - 1) * 56 = 112 and 5 * 56 = 280, so this check
  // does not lean on RecordSlice.
  EXPECT_EQ(ReadBytes(Folder / "three.dat"), TBytes(Content.begin() + 112, Content.begin() + 280));
}

TEST_F(RecordStoreTest, SavingFromAnEmptyStoreLeavesAnEmptyFile) {
  const std::string Out = File("out.dat", PatternRecords(2));
  // An empty range is still saved: an existing file loses its old content, and below, a file that
  // was not there is created.
  Store.SaveRangeToFile(Out, 0, 1);
  EXPECT_EQ(ReadBytes(Out), TBytes());
  Store.SaveRangeToFile(Folder / "new.dat", 1, 1);
  EXPECT_EQ(ReadBytes(Folder / "new.dat"), TBytes());
}

// The second number of an expected range is a count, not a last record: 2..INT_MAX of 5 records
// gives {2, 4}, records 2 to 5. The order of the limits is judged unsigned as well, so
// INT_MIN..INT_MAX is 2147483648..2147483647 and therefore empty.
TEST(EffectiveRangeTest, ComparesUnsignedAndCutsToTheStore) {
  struct TCase {
    std::int32_t First, Last, RecordCount;
    TEffectiveRange Expected;
  };
  // Every empty result must equal this one value, whatever was asked for: 5..3 does not keep its
  // 5.
  const TEffectiveRange Empty{};
  for (const TCase& Case : {
           TCase{1, 10, 10, {1, 10}},
           TCase{3, 5, 10, {3, 3}},
           TCase{10, 10, 10, {10, 1}},
           TCase{0, 5, 3, {1, 3}},
           TCase{0, 0, 5, Empty},
           TCase{5, 3, 10, Empty},
           TCase{-1, 3, 10, Empty},  // -1 is the largest unsigned number
           TCase{1, -1, 10, {1, 10}},
           TCase{2, INT_MAX, 5, {2, 4}},
           TCase{INT_MIN, INT_MAX, 10, Empty},
           TCase{11, 20, 10, Empty},
           TCase{1, 1, 0, Empty},
           TCase{0, 1, 0, Empty},
       }) {
    EXPECT_EQ(EffectiveRange(Case.First, Case.Last, Case.RecordCount), Case.Expected)
        << Case.First << ".." << Case.Last << " of " << Case.RecordCount;
  }
}

TEST_F(RecordStoreTest, DeletesOnlyNumbersWithinTheStore) {
  const TBytes Content = PatternRecords(3);
  const std::string Three = File("three.dat", Content);
  struct TCase {
    std::int32_t Number;
    TBytes Expected;
  };
  TBytes WithoutFirst = RecordSlice(Content, 2, 3);
  TBytes WithoutSecond = RecordSlice(Content, 1, 1);
  const TBytes Third = RecordSlice(Content, 3, 3);
  // Records 1 and 3 are not adjacent in Content, so the expected bytes are joined from two slices.
  WithoutSecond.insert(WithoutSecond.end(), Third.begin(), Third.end());
  for (const TCase& Case :
       {TCase{0, Content}, TCase{4, Content}, TCase{-1, Content}, TCase{INT_MIN, Content},
        TCase{INT_MAX, Content}, TCase{1, WithoutFirst}, TCase{2, WithoutSecond},
        TCase{3, RecordSlice(Content, 1, 2)}}) {
    SCOPED_TRACE(Case.Number);
    Store.LoadFromFile(Three);
    // A number outside the store must leave it as it was, without an exception.
    Store.DeleteRecord(Case.Number);
    EXPECT_EQ(Store.RecordCount(), static_cast<std::int32_t>(Case.Expected.size() / 56));
    EXPECT_EQ(StoreBytes(Store), Case.Expected);
  }
  TRecordStore Empty;
  // With no records, even number 1 is outside the store.
  Empty.DeleteRecord(1);
  Empty.DeleteRecord(0);
  EXPECT_EQ(Empty.RecordCount(), 0);
}

// One pass over many numbers leaves what single deletions leave, from the highest number down:
// random sets of every density on stores of several sizes, with numbers outside the store and
// repeats among them.
TEST_F(RecordStoreTest, DeletingManyRecordsLeavesWhatDeletingEachLeaves) {
  // The fixed seed makes the engine give the same draws in each run, so a failing set comes back.
  std::mt19937 Random(20261225);
  for (const std::int32_t Count : {0, 1, 2, 3, 17, 1000}) {
    const std::string Name =
        File("records.dat", PatternRecords(static_cast<std::size_t>(Count), 3));
    for (const double Density : {0.0, 0.01, 0.3, 0.9, 1.0}) {
      std::vector<std::int32_t> Numbers;
      // Numbers are gathered in rising order, with a repeat right behind its first, because
      // DeleteRecords passes over a number lower than an earlier one.
      for (std::int32_t Number = 1; Number <= Count; ++Number) {
        if (std::uniform_real_distribution<double>(0, 1)(Random) < Density) {
          Numbers.push_back(Number);
          if (Random() % 5 == 0) Numbers.push_back(Number);  // a repeat
        }
      }
      // Numbers no record has, before, after and among the others.
      Numbers.insert(Numbers.begin(), {INT_MIN, -1, 0});
      Numbers.insert(Numbers.end(), {Count + 1, Count + 7, INT_MAX});
      SCOPED_TRACE(std::to_string(Count) + " records, density " + std::to_string(Density));

      TRecordStore Single;
      Single.LoadFromFile(Name);
      // From the highest down, a deletion moves only records already dealt with. Going up,
      // deleting 2 and then 4 of five records would remove the original record 5.
      for (auto Number = Numbers.rbegin(); Number != Numbers.rend(); ++Number) {
        // Of a run of equal numbers only one is deleted, as a second deletion would hit the record
        // that moved into its place. The test for the end comes first, so nothing past it is read.
        if (Number + 1 == Numbers.rend() || *Number != *(Number + 1)) Single.DeleteRecord(*Number);
      }
      Store.LoadFromFile(Name);
      Store.DeleteRecords(Numbers);
      EXPECT_EQ(Store.RecordCount(), Single.RecordCount());
      EXPECT_EQ(StoreBytes(Store), StoreBytes(Single));
    }
  }
  // A number below an earlier one is passed over, as the contract says.
  Store.LoadFromFile(File("five.dat", PatternRecords(5)));
  const std::int32_t Unordered[] = {4, 2};
  // Record 4 goes and 2 is passed over, which leaves 1, 2, 3 and 5.
  Store.DeleteRecords(Unordered);
  TBytes Expected = RecordSlice(PatternRecords(5), 1, 3);
  const TBytes Fifth = RecordSlice(PatternRecords(5), 5, 5);
  Expected.insert(Expected.end(), Fifth.begin(), Fifth.end());
  EXPECT_EQ(StoreBytes(Store), Expected);
}

TEST_F(RecordStoreTest, ClearEmptiesTheStore) {
  Store.LoadFromFile(File("three.dat", PatternRecords(3)));
  Store.Clear();
  EXPECT_EQ(Store.RecordCount(), 0);
  EXPECT_TRUE(Store.Records().empty());
}

// The everyday trim: load the station's file, drop a bad sample, save over the same file.
TEST_F(RecordStoreTest, SavesOverTheFileItWasLoadedFromAndLeavesNothingElse) {
  const TBytes Content = PatternRecords(5);
  const std::string Live = File("history.dat", Content);
  Store.LoadFromFile(Live);
  Store.DeleteRecord(2);
  // The count is taken after the deletion, so this saves records 1 to 4 of the shortened store.
  Store.SaveRangeToFile(Live, 1, Store.RecordCount());
  TBytes Expected = RecordSlice(Content, 1, 1);
  const TBytes Rest = RecordSlice(Content, 3, 5);
  Expected.insert(Expected.end(), Rest.begin(), Rest.end());
  EXPECT_EQ(ReadBytes(Live), Expected);
  // The listing must hold this one name, so a working file left by the save would fail here.
  EXPECT_EQ(Folder.Names(), std::vector<std::string>{"history.dat"});
}

#ifndef _WIN32  // POSIX permissions and links; Windows has tests of its own in tests/windows
TEST_F(RecordStoreTest, ReplacedFileKeepsItsPermissionsAndNewFilesFollowTheUmask) {
  Store.LoadFromFile(File("in.dat", PatternRecords(2)));
  const std::string Target = File("target.dat", PatternRecords(4));
  // The common umask 022 would give a new file 0644, so 0640 shows that the old file's mode was
  // carried over.
  ASSERT_EQ(::chmod(Target.c_str(), 0640), 0);
  Store.SaveRangeToFile(Target, 1, 2);
  struct stat Info;
  ASSERT_EQ(::stat(Target.c_str(), &Info), 0);
  // The mask drops the file type from st_mode and keeps the permission bits with setuid, setgid
  // and sticky.
  EXPECT_EQ(Info.st_mode & 07777, 0640u);

  // A new file asks for 0666, and 0666 without 027 is 0640. The umask belongs to the whole
  // process, so it is put back before any assertion can leave the test.
  const mode_t Previous = ::umask(027);
  Store.SaveRangeToFile(Folder / "fresh.dat", 1, 2);
  ::umask(Previous);
  ASSERT_EQ(::stat((Folder / "fresh.dat").c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 07777, 0640u);
}

TEST_F(RecordStoreTest, SymbolicLinkTargetIsReplacedWhereItPointsAndTheLinkStays) {
  namespace fs = std::filesystem;
  fs::create_directory(Folder.Path() / "real");
  const std::string Real = File("real/history.dat", PatternRecords(4));
  // A relative link target is resolved from the link's own folder, not from the working directory.
  fs::create_symlink("real/history.dat", Folder.Path() / "link.dat");
  fs::create_symlink("link.dat", Folder.Path() / "chain.dat");

  const TBytes Content = PatternRecords(2, 9);
  Store.LoadFromFile(File("in.dat", Content));
  // The save has to follow two links, chain.dat to link.dat to real/history.dat.
  Store.SaveRangeToFile(Folder / "chain.dat", 1, 2);

  // Renaming a new file onto the given name would have put a regular file in the link's place.
  EXPECT_TRUE(fs::is_symlink(Folder.Path() / "link.dat"));
  EXPECT_TRUE(fs::is_symlink(Folder.Path() / "chain.dat"));
  EXPECT_EQ(ReadBytes(Real), Content);
  EXPECT_EQ(Folder.Names(), (std::vector<std::string>{"chain.dat", "in.dat", "link.dat", "real"}));

  // A link to a file that does not exist yet creates that file.
  fs::create_symlink("real/new.dat", Folder.Path() / "dangling.dat");
  Store.SaveRangeToFile(Folder / "dangling.dat", 1, 1);
  EXPECT_EQ(ReadBytes(Folder / "real/new.dat"), RecordSlice(Content, 1, 1));
  EXPECT_TRUE(fs::is_symlink(Folder.Path() / "dangling.dat"));
}
#endif

}  // namespace
