// SPDX-License-Identifier: GPL-3.0-or-later
#include "dates/DateRange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "calendar/Clock.h"
#include "history/RecordStore.h"
#include "tests/support/TestFiles.h"
#include "weather/FloatingPoint.h"

namespace {

using calendar::TMilliseconds;
using dates::TDateRange;
using dates::TRecordRun;
using history::THistoryRecord;

// Tests reading and writing dates as text, finding the records of a date range, and a store's
// knowledge of whether its records are in time order. StoreOf turns time stamps into records,
// writes them to a file and loads that file into the store to be searched. RunsByFilter and
// FirstAtOrAfterByFilter work out the expected answers one stamp at a time, without relying on
// order, and the searches must agree with them for ordered and unordered stores alike. Record
// numbers start at 1.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr TMilliseconds Day = calendar::MillisecondsPerDay;

// 1 March 2024 is day 45352 of the time stamps.
constexpr TMilliseconds March1st2024 = 45'352 * Day;

class DateRangeTest : public ::testing::Test {
 protected:
  void SetUp() override { weather::ApplyFloatingPointSettings(); }

  // A store holding records with these time stamps, loaded from a file as the program loads.
  history::TRecordStore StoreOf(const std::vector<double>& Stamps) {
    std::vector<THistoryRecord> Records;
    for (std::size_t Index = 0; Index < Stamps.size(); ++Index) {
      // The pressure tells records with equal stamps apart.
      Records.push_back(testsupport::PlainRecord(Stamps[Index])
                            .Single(THistoryRecord::OffsetPressureAbs, static_cast<float>(Index)));
    }
    const std::string Name = Folder / "records.dat";
    testsupport::WriteBytes(Name, testsupport::RecordBytes(Records));
    history::TRecordStore Store;
    Store.LoadFromFile(Name);
    return Store;
  }

  testsupport::TTempFolder Folder;
};

TEST_F(DateRangeTest, ReadsTheWrittenFormsOfADate) {
  struct TCase {
    const char* Text;
    TMilliseconds Time;
    bool DateOnly;
  };
  // A single digit after the seconds means tenths: 59.5 seconds is 500 milliseconds before
  // midnight, hence March1st2024 + Day - 500. The year 2000 is divisible by 400 and so a leap
  // year, which gives it a 29 February.
  const TCase Cases[] = {
      {"2024-03-01", March1st2024, true},
      {"2024-03-01T06:00", March1st2024 + 6 * 3'600'000, false},
      {"2024-03-01 06:05:30", March1st2024 + (6 * 3600 + 5 * 60 + 30) * 1000, false},
      {"2024-03-01T23:59:59.5", March1st2024 + Day - 500, false},
      {"2024-03-01T00:00:00,125", March1st2024 + 125, false},
      {"1900-01-01", calendar::EarliestDateTime, true},
      {"9999-12-31T23:59:59.999", calendar::LatestDateTime, false},
      {"2024-02-29", March1st2024 - Day, true},
      {"2000-02-29", 36'585 * Day, true},
  };
  for (const TCase& Case : Cases) {
    const dates::TParsedDate Parsed = dates::ParseDate(Case.Text);
    ASSERT_TRUE(Parsed.Time) << Case.Text << ": " << Parsed.Problem;
    EXPECT_EQ(*Parsed.Time, Case.Time) << Case.Text;
    EXPECT_EQ(Parsed.DateOnly, Case.DateOnly) << Case.Text;
    // A date without a time reaches to the end of its day: 2024-03-01 runs to 86,399,999
    // milliseconds after midnight. A text with a time ends at that very millisecond.
    EXPECT_EQ(Parsed.LastMillisecond(), Case.DateOnly ? Case.Time + Day - 1 : Case.Time);
    // Written back, the text reads as the same time.
    EXPECT_EQ(dates::ParseDate(dates::DateText(*Parsed.Time)).Time, Parsed.Time) << Case.Text;
  }
  EXPECT_EQ(dates::DateText(March1st2024 + 6 * 3'600'000 + 250), "2024-03-01 06:00:00.250");
  EXPECT_EQ(dates::DateText(calendar::EarliestDateTime), "1900-01-01 00:00:00");
}

TEST_F(DateRangeTest, TellsWhatIsWrongWithADate) {
  struct TCase {
    const char* Text;
    const char* Problem;
  };
  const char* const Forms =
      " is not a date: write 2024-03-01, 2024-03-01T06:00 or 2024-03-01 06:00:00";
  // The length of the year decides between problems: a two-digit year does not fit the forms,
  // while 10000 is read as a year and found too late. 24:00 is refused rather than taken as the
  // next midnight.
  const TCase Cases[] = {
      {"", Forms},
      {"yesterday", Forms},
      {"2024-3-01", Forms},
      {"24-03-01", Forms},
      {"2024-03-01T06", Forms},
      {"2024-03-01T6:00", Forms},
      {"2024-03-01 06:00:", Forms},
      {"2024-03-01  06:00", Forms},
      {"2024-03-01 06:00:00 ", Forms},
      {"2024-03-01 06:00:00.", Forms},
      {"2024-03-01 06:00:00.1234", " has more than three digits after the seconds"},
      {"2024-03-01T06:00Z",
       " has a time zone: time stamps hold the station's own clock, write "
       "the time without one"},
      {"2024-03-01T06:00:00+01:00",
       " has a time zone: time stamps hold the station's own "
       "clock, write the time without one"},
      {"2023-02-29", " is not a day of the calendar"},
      {"2024-04-31", " is not a day of the calendar"},
      {"2024-13-01", " is not a day of the calendar"},
      {"2024-00-10", " is not a day of the calendar"},
      {"2024-03-01T24:00", " is not a time of day (00:00:00 to 23:59:59)"},
      {"2024-03-01T12:60", " is not a time of day (00:00:00 to 23:59:59)"},
      {"1899-12-31", " lies before 1900"},
      {"0000-01-01", " lies before 1900"},
      {"10000-01-01", " lies after 9999"},
  };
  for (const TCase& Case : Cases) {
    const dates::TParsedDate Parsed = dates::ParseDate(Case.Text);
    EXPECT_FALSE(Parsed.Time) << Case.Text;
    EXPECT_EQ(Parsed.Problem, "\"" + std::string(Case.Text) + "\"" + Case.Problem);
  }
}

TEST_F(DateRangeTest, ARangeHoldsNoTimeStampWithoutATime) {
  // 4.0e9 is finite, but in days it lies millions of years past 9999, so it has no time either.
  for (const double Stamp : {NaN, Infinity, -Infinity, 1e300, -1e300, 4.0e9}) {
    EXPECT_FALSE(TDateRange().Contains(Stamp)) << Stamp;
  }
}

// What a date range holds, the plain way: each record in turn.
std::vector<TRecordRun> RunsByFilter(const std::vector<double>& Stamps, const TDateRange& Range) {
  std::vector<TRecordRun> Runs;
  for (std::size_t Index = 0; Index < Stamps.size(); ++Index) {
    // A stamp without a time is skipped but still uses up its record number, so it splits a run.
    const std::optional<TMilliseconds> Time = calendar::TimestampTime(Stamps[Index]);
    if (!Time || *Time < Range.From || *Time > Range.To) continue;
    const auto Number = static_cast<std::int32_t>(Index + 1);
    // A run's First plus Count is the number that would follow it: {1, 2} covers records 1 and 2
    // and grows with record 3, whereas record 4 starts a new run.
    if (!Runs.empty() && Runs.back().First + Runs.back().Count == Number) {
      ++Runs.back().Count;
    } else {
      Runs.push_back({Number, 1});
    }
  }
  return Runs;
}

// Looks for the earliest time at or after Time, wherever its record lies, so in an unordered file
// the result need not be the first record that qualifies. The strict comparison keeps the lowest
// number among equal times, and 0 means no record.
std::int32_t FirstAtOrAfterByFilter(const std::vector<double>& Stamps, TMilliseconds Time) {
  std::int32_t Found = 0;
  std::optional<TMilliseconds> FoundTime;
  for (std::size_t Index = 0; Index < Stamps.size(); ++Index) {
    const std::optional<TMilliseconds> Candidate = calendar::TimestampTime(Stamps[Index]);
    if (Candidate && *Candidate >= Time && (!FoundTime || *Candidate < *FoundTime)) {
      Found = static_cast<std::int32_t>(Index + 1);
      FoundTime = Candidate;
    }
  }
  return Found;
}

TEST_F(DateRangeTest, FindsWhatAFilterFindsInOrderedAndUnorderedFiles) {
  // The fixed seed repeats the same grid and probes from run to run.
  std::mt19937 Random(16);
  // Five-minute samples over ten days of March 2024, some sharing a millisecond, some apart by
  // less than one; and the stamps a broken file holds.
  std::vector<double> Grid;
  // Moves on by one to three steps of five minutes, 288 to the day, so 2880 steps cover ten days
  // with at least 960 stamps.
  for (int Step = 0; Step < 2880; Step += 1 + static_cast<int>(Random() % 3)) {
    Grid.push_back(45'352.0 + Step / 288.0);
  }
  const std::vector<double> Odd = {0.0, -0.5, 1e300, 36'526.0, NaN, Infinity, -Infinity};
  std::vector<TMilliseconds> Probes = {calendar::EarliestDateTime, calendar::LatestDateTime,
                                       March1st2024, March1st2024 + 10 * Day, March1st2024 - 1};
  // These probes run from a day before the samples to a day after them. Random gives 32 bits, up
  // to about 49 days in milliseconds, so the remainder can reach all of the 12 days.
  for (int Index = 0; Index < 40; ++Index) {
    Probes.push_back(March1st2024 - Day + static_cast<TMilliseconds>(Random() % (12 * Day)));
  }

  for (int Shape = 0; Shape < 5; ++Shape) {
    std::vector<double> Stamps = Grid;
    switch (Shape) {
      case 0:  // in time order
        break;
      case 1:  // in order, with repeats and sub-millisecond neighbours, and infinities at the ends
        // After the first insert, Index and Index + 1 hold the same stamp; the second puts one
        // 1e-9 days, about 0.09 milliseconds, later at Index + 2. The next sample is at least five
        // minutes on, so the order holds.
        for (std::size_t Index = 10; Index < Stamps.size(); Index += 97) {
          Stamps.insert(Stamps.begin() + static_cast<std::ptrdiff_t>(Index), Stamps[Index]);
          Stamps.insert(Stamps.begin() + static_cast<std::ptrdiff_t>(Index) + 2,
                        Stamps[Index] + 1e-9);
        }
        Stamps.insert(Stamps.begin(), {-Infinity, -1e300, 0.0});
        Stamps.insert(Stamps.end(), {1e300, Infinity});
        break;
      case 2:  // shuffled
        std::shuffle(Stamps.begin(), Stamps.end(), Random);
        break;
      case 3:  // in order but for a block of phantom dates years back and broken stamps
        Stamps.insert(Stamps.begin() + 300, Odd.begin(), Odd.end());
        break;
      case 4:  // one NaN in the middle of an ordered file
        Stamps.insert(Stamps.begin() + static_cast<std::ptrdiff_t>(Stamps.size() / 2), NaN);
        break;
    }
    const history::TRecordStore Store = StoreOf(Stamps);
    // Only shapes 0 and 1 stay in order; a single NaN, as in shape 4, is enough to put a store out
    // of order.
    EXPECT_EQ(Store.InTimeOrder(), Shape < 2) << Shape;
    for (std::size_t From = 0; From < Probes.size(); ++From) {
      // The 45 probes are not sorted, so some of the 360 ranges of a shape end before they start,
      // and both sides must then find nothing.
      for (std::size_t To = From; To < Probes.size(); To += 3) {
        const TDateRange Range{Probes[From], Probes[To]};
        EXPECT_EQ(dates::FindRecordsInRange(Store, Range), RunsByFilter(Stamps, Range))
            << "shape " << Shape << ", " << dates::DateText(Range.From) << " to "
            << dates::DateText(Range.To);
      }
      EXPECT_EQ(dates::FirstRecordAtOrAfter(Store, Probes[From]),
                FirstAtOrAfterByFilter(Stamps, Probes[From]))
          << "shape " << Shape << ", " << dates::DateText(Probes[From]);
    }
  }
}

TEST_F(DateRangeTest, EmptyRangesAndStoresFindNothing) {
  const history::TRecordStore Store = StoreOf({45'352.0, 45'353.0});
  EXPECT_TRUE(dates::FindRecordsInRange(Store, {March1st2024 + 1, March1st2024}).empty());
  EXPECT_TRUE(dates::FindRecordsInRange(Store, {March1st2024 + 1, March1st2024 + Day - 1}).empty());
  EXPECT_EQ(dates::FindRecordsInRange(Store, {March1st2024, March1st2024}),
            (std::vector<TRecordRun>{{1, 1}}));
  EXPECT_EQ(dates::FirstRecordAtOrAfter(Store, March1st2024 + Day + 1), 0);
  const history::TRecordStore Empty = StoreOf({});
  EXPECT_TRUE(dates::FindRecordsInRange(Empty, TDateRange()).empty());
  EXPECT_EQ(dates::FirstRecordAtOrAfter(Empty, March1st2024), 0);
}

TEST_F(DateRangeTest, TheStoreKnowsItsOrderThroughLoadsAndDeletions) {
  history::TRecordStore Store = StoreOf({45'352.0, 36'526.0, 45'353.0, 45'354.0});
  EXPECT_FALSE(Store.InTimeOrder());
  Store.DeleteRecord(2);  // the phantom date
  EXPECT_TRUE(Store.InTimeOrder());
  Store.DeleteRecord(1);
  EXPECT_TRUE(Store.InTimeOrder());

  Store = StoreOf({45'352.0, NaN, NaN, 45'353.0});
  EXPECT_FALSE(Store.InTimeOrder());
  // Numbers as they stand before the deletion. Afterwards the two good records are numbered 1 and
  // 2, so they form one run.
  const std::int32_t Broken[] = {2, 3};
  Store.DeleteRecords(Broken);
  EXPECT_TRUE(Store.InTimeOrder());
  EXPECT_EQ(dates::FindRecordsInRange(Store, TDateRange()), (std::vector<TRecordRun>{{1, 2}}));

  Store = StoreOf({45'353.0, 45'352.0});
  EXPECT_FALSE(Store.InTimeOrder());
  // An empty store counts as in order, so clearing must not keep the answer of the unordered load.
  Store.Clear();
  EXPECT_TRUE(Store.InTimeOrder());
  EXPECT_TRUE(history::RecordsInTimeOrder({}));
}

}  // namespace
