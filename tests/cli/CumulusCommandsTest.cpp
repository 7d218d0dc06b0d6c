// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-cli cumulus: a data folder written in a zone with summer time, its clocks going
// forward and back, read back with Cumulus's rules and held against the records and a plain
// summary of the days; the flavours, the summary printed, the folders refused (a file, an
// unwritable one, one with logs of another flavour or a log of the same name), a range that
// ends inside a day and the usage errors.

#include <sys/mount.h>
#include <time.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "calendar/Calendar.h"
#include "dates/DateRange.h"
#include "history/HistoryRecord.h"
#include "tests/cumulus/CumulusReader.h"
#include "tests/reliability/ChildProcess.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestFiles.h"

namespace {

using history::THistoryRecord;
using testsupport::PlainRecord;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::RunCli;
using testsupport::TCliResult;
using testsupport::WriteBytes;
using TRecords = std::vector<THistoryRecord>;

// One minute as a fraction of a day, the unit of the time stamps.
constexpr double Minute = 1.0 / 1'440;
// The day number of 1970-01-01 in the count the time stamps use; it links Unix seconds to those
// days.
constexpr std::int64_t UnixEpochDays = 25'569;

// The parsed time is in milliseconds and is divided down to days. The result of the parse is used
// unchecked, so the text has to be a valid date, with or without a time of day.
double TimestampOf(const std::string& Text) {
  return static_cast<double>(*dates::ParseDate(Text).Time) / calendar::MillisecondsPerDay;
}

std::string Text(const std::string& FileName) {
  const testsupport::TBytes Bytes = ReadBytes(FileName);
  return std::string(Bytes.begin(), Bytes.end());
}

// The local time of a Unix second in the zone TZ names, by the C library.
cumulusreader::TLocal LocalOf(std::int64_t Unix) {
  const auto Time = static_cast<time_t>(Unix);
  struct tm Parts {};
  // localtime_r need not look at TZ again by itself, so a test that changes the variable has to
  // call tzset before it uses this function.
  localtime_r(&Time, &Parts);
  // The C library counts years from 1900 and months from 0, hence the two corrections.
  const std::int64_t Day =
      calendar::DayNumberOfDate(Parts.tm_year + 1900, static_cast<unsigned>(Parts.tm_mon + 1),
                                static_cast<unsigned>(Parts.tm_mday));
  // Minutes on the local clock, counted from day number 0, with a flag for summer time. A negative
  // tm_isdst means the library does not know, and is taken as no summer time.
  return {Day * 1'440 + Parts.tm_hour * 60 + Parts.tm_min, Parts.tm_isdst > 0};
}

// The same for UTC, by arithmetic alone: 1706738400 seconds are 28,445,640 minutes, and with the
// 25,569 days added that is day 45,322 at 22:00, or 31 January 2024.
cumulusreader::TLocal UtcLocal(std::int64_t Unix) {
  return {Unix / 60 + UnixEpochDays * 1'440, false};
}

// Builds the closing lines of the command's report. Skipped has to follow the order of Reasons:
// {1, 1, 1, 2, 0, 1} gives "6 skipped" and then six lines, the fifth of them with 0, because a
// reason without records is still listed.
std::string SummaryTail(std::uint64_t Written, std::uint64_t Days,
                        std::array<int, 6> Skipped = {}) {
  int Total = 0;
  for (const int Count : Skipped) Total += Count;
  const char* const Reasons[] = {"time stamp outside 2000-01-01..2049-12-31",
                                 "no outdoor values",
                                 "a value Cumulus requires missing",
                                 "a value outside the data check's range",
                                 "no such local time",
                                 "not a minute after the line before"};
  std::string Text = "records: " + std::to_string(Written) + " written, " + std::to_string(Total) +
                     " skipped; days: " + std::to_string(Days) + "\n";
  for (std::size_t Reason = 0; Reason < 6; ++Reason) {
    Text += std::string("skipped, ") + Reasons[Reason] + ": " + std::to_string(Skipped[Reason]) +
            " records\n";
  }
  return Text;
}

// Runs the command on History, which each test writes first. SetUp just makes the two names, so
// Data does not exist until the command creates it, and a test can tell from that whether a
// refused run touched it.
class CumulusCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    History = Folder / "history.dat";
    Data = Folder / "data";
  }

  TCliResult Cumulus(const std::string& Out, std::vector<std::string> Options = {}) {
    std::vector<std::string> Arguments = {"cumulus", History, Out};
    Arguments.insert(Arguments.end(), Options.begin(), Options.end());
    return RunCli(Arguments);
  }

  testsupport::TTempFolder Folder;
  std::string History;
  std::string Data;
};

// A station on Paris time, its clock following summer time: ten-minute records over the
// change to summer time, and over the change back, where the clock repeats the hour from 02:00.
TEST_F(CumulusCommandsTest, AFolderInAZoneWithSummerTimeReadsBackByCumulussRules) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Paris")) {
    GTEST_SKIP() << "no time zone data in /usr/share/zoneinfo";
  }
  TRecords Records;
  // Number drives the values so that neighbouring records differ: the temperature swings between 2
  // and 14, the rain total grows by 0.2 after nine records (integer division, so number 17 has
  // 50.2), and the wind sector goes round 0 to 15.
  const auto Add = [&](double Timestamp, int Number) {
    Records.push_back(
        PlainRecord(Timestamp)
            .Single(THistoryRecord::OffsetTempOutdoor,
                    static_cast<float>(8 + 6 * std::sin(Number * 0.05)))
            .Single(THistoryRecord::OffsetRainTotal, 50.0f + 0.2f * static_cast<float>(Number / 9))
            .Sector(static_cast<std::uint32_t>(Number % 16)));
  };
  const double March = TimestampOf("2024-03-30");
  // Three days from 30 March, 432 records. Paris clocks go from 02:00 to 03:00 on the 31st, so the
  // six records from 02:00 to 02:50 that day have a time that never was.
  for (int Number = 0; Number < 3 * 144; ++Number) Add(March + 10 * Number * Minute, Number);
  const double October = TimestampOf("2024-10-26 20:00");
  int Number = 0;
  // Adding ten minutes again and again gathers rounding errors. The limit lies a minute before
  // 03:00 so that a sum slightly too small cannot let a 03:00 record in; 02:50 is the last of
  // these 42.
  for (double At = October; At < TimestampOf("2024-10-27 03:00") - Minute; At += 10 * Minute) {
    Add(At, Number++);
  }
  // Starts again at 02:00, as a clock set back does, so the stamps 02:00 to 02:50 occur twice.
  // These 204 records run to 11:50 on the 28th, which leaves the last day unfinished.
  for (double At = TimestampOf("2024-10-27 02:00"); At < TimestampOf("2024-10-28 12:00");
       At += 10 * Minute) {
    Add(At, Number++);
  }
  WriteBytes(History, RecordBytes(Records));
  // The environment is set to another zone than the one given by --timezone. Times taken from TZ
  // would come out wrong, and the check after the run makes sure the command leaves the variable
  // as it was.
  testsupport::TSavedEnvironment Saved({"TZ"});
  ::setenv("TZ", "Asia/Tokyo", 1);
  const TCliResult Result = Cumulus(Data, {"--timezone", "Europe/Paris", "--rollover", "9"});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  EXPECT_STREQ(std::getenv("TZ"), "Asia/Tokyo");
  // The hour skipped in March (six records), the hour repeated in October (six).
  const std::uint64_t Written = Records.size() - 12;
  // The 678 records less 12 give 666 lines. The records of 1 April before 10:00 are in the March
  // log, which leaves 84 for April. The seven days are 29 March to 1 April and 26 to 28 October;
  // the 29th is there because the records before 9 am on the 30th belong to it.
  EXPECT_EQ(Result.Out, "written to " + Data +
                            ":\n  202403log.txt: 342 records\n  202404log.txt: 84 records\n  "
                            "202410log.txt: 240 records\n  dayfile.txt: 7 days\n" +
                            SummaryTail(Written, 7, {0, 0, 0, 0, 6, 6}) + "meteodat-cli check " +
                            History + " shows where the time stamps repeat or go back\n" +
                            "the last day, 28/10/24, is partial: its records end at 11:50\n");
  ::setenv("TZ", "Europe/Paris", 1);
  ::tzset();
  std::vector<cumulusreader::TLogLine> Lines;
  // Carried from one file to the next, so the order of the lines is checked across the change of
  // file too. The names in the loop therefore have to be in order of time.
  std::optional<std::int64_t> Last;
  for (const char* Name : {"202403log.txt", "202404log.txt", "202410log.txt"}) {
    std::vector<cumulusreader::TLogLine> Read;
    ASSERT_NO_THROW({
      Read = cumulusreader::ReadMx5Log(Text(Data + "/" + Name), LocalOf);
      Last = cumulusreader::CheckFileAndOrder(Name, Read, LocalOf, 9, true, Last);
    }) << Name;
    Lines.insert(Lines.end(), Read.begin(), Read.end());
  }
  ASSERT_EQ(Lines.size(), Written);
  // Each line is its record: the same wall time, outside the hours the clocks skip and repeat.
  std::size_t Line = 0;
  // Walks records and lines together. A record whose minute is not that of the current line is
  // passed over as skipped, and the line waits for the next record. A line that matches no record
  // would stop the walk, which the check of Line after the loop shows.
  for (const THistoryRecord& Record : Records) {
    // Rounded to the whole minute, because stamps built by repeated addition can lie a little to
    // either side of it.
    const auto Wall = std::llround(Record.Timestamp() * 1'440);
    if (Line < Lines.size() && LocalOf(Lines[Line].Unix).Minute == Wall) {
      // The log holds one decimal, so a value may be off by half of that, 0.05; the 1e-9 covers
      // binary rounding at the very edge.
      EXPECT_NEAR(*Lines[Line].Values[2], Record.TempOutdoor(), 0.05 + 1e-9) << Line;
      EXPECT_NEAR(*Lines[Line].Values[11], Record.RainTotal(), 0.05 + 1e-9) << Line;
      ++Line;
    }
  }
  EXPECT_EQ(Line, Lines.size());
  // In summer time the day ends at 10 am: 09:50 on 1 April still belongs to 31 March.
  const std::vector<std::string> MarchLines = cumulusreader::Lines(Text(Data + "/202403log.txt"));
  EXPECT_TRUE(MarchLines.back().starts_with("01/04/24 09:50,")) << MarchLines.back();
  EXPECT_TRUE(Text(Data + "/202404log.txt").starts_with("01/04/24 10:00,"));
  // The dayfile against the lines summed up by their days, as a reader would.
  std::vector<cumulusreader::TDayLine> Days;
  ASSERT_NO_THROW(Days = cumulusreader::ReadDayFile(Text(Data + "/dayfile.txt")));
  // Holds pointers into Lines, so Lines must not grow from here on.
  std::map<std::int64_t, std::vector<const cumulusreader::TLogLine*>> ByDay;
  for (const cumulusreader::TLogLine& Read : Lines) {
    const cumulusreader::TLocal Local = LocalOf(Read.Unix);
    // Moves the clock back by the hour at which the day changes, then divides into whole days. On
    // 1 April, in summer time, 09:50 is minute 590; less 600 that is -10, which falls on 31 March,
    // while 10:00 gives 0 and stays on 1 April.
    ByDay[(Local.Minute - (Local.Summer ? 10 : 9) * 60) / 1'440].push_back(&Read);
  }
  ASSERT_EQ(Days.size(), ByDay.size());
  std::size_t Index = 0;
  // The map is sorted by day number, so its entries can be paired by position with the dayfile's
  // lines, which have to be in order of time.
  for (const auto& [Day, DayLines] : ByDay) {
    const cumulusreader::TDayLine& DayLine = Days[Index++];
    EXPECT_EQ(cumulusreader::DayOfDate(DayLine.Date), Day);
    double Low = 100;
    double High = -100;
    for (const cumulusreader::TLogLine* Read : DayLines) {
      Low = std::min(Low, *Read->Values[2]);
      High = std::max(High, *Read->Values[2]);
    }
    // Compared exactly, since both sides are read back from written text: the extremes have to
    // come from the rounded values in the log and not from the records' full precision.
    EXPECT_EQ(*DayLine.Values[4], Low) << DayLine.Date;
    EXPECT_EQ(*DayLine.Values[6], High) << DayLine.Date;
    // The dayfile's figure has to be the one in the day's last line, not a sum over its lines.
    EXPECT_NEAR(*DayLine.Values[14], *DayLines.back()->Values[9], 1e-9) << DayLine.Date;
  }
  EXPECT_EQ(Days[0].Date, "29/03/24");
  EXPECT_EQ(Days[3].Date, "01/04/24");
}

TEST_F(CumulusCommandsTest, EachFlavourHasItsNamesAndLines) {
  TRecords Records;
  // Twelve records, twenty minutes apart: six from 22:00 to 23:40 on 31 January and six from 00:00
  // to 01:40 on 1 February, so each flavour has to write two monthly logs.
  for (int Number = 0; Number < 12; ++Number) {
    Records.push_back(PlainRecord(TimestampOf("2024-01-31 22:00") + 20 * Number * Minute));
  }
  WriteBytes(History, RecordBytes(Records));
  struct TCase {
    const char* Flavour;
    const char* January;
    const char* February;
  };
  for (const TCase& Case : {TCase{"mx5", "202401log.txt", "202402log.txt"},
                            TCase{"mx4", "202401log.txt", "202402log.txt"},
                            TCase{"legacy", "Jan24log.txt", "Feb24log.txt"}}) {
    // A folder for each flavour, because the command refuses one that already holds logs of
    // another.
    const std::string Out = Folder / Case.Flavour;
    const TCliResult Result =
        Cumulus(Out, {"--flavour", Case.Flavour, "--timezone", "UTC", "--units", "wind=kmh"});
    ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
    EXPECT_EQ(Result.Out, "written to " + Out + ":\n  " + Case.January + ": 6 records\n  " +
                              Case.February + ": 6 records\n  dayfile.txt: 2 days\n" +
                              SummaryTail(12, 2) +
                              "the last day, 01/02/24, is partial: its records end at 01:40\n")
        << Case.Flavour;
    const std::string First = Text(Out + "/" + Case.January);
    std::vector<cumulusreader::TLogLine> Read;
    // Made a std::string first, as == on two char pointers would compare addresses and not the
    // text.
    if (std::string(Case.Flavour) == "mx5") {
      EXPECT_TRUE(First.starts_with("31/01/24 22:00,1706738400,10.0,60,2.6,11,18,90,")) << First;
      ASSERT_NO_THROW(Read = cumulusreader::ReadMx5Log(First, UtcLocal));
    } else if (std::string(Case.Flavour) == "mx4") {
      EXPECT_TRUE(First.starts_with("31/01/24,22:00,10.0,60,2.6,11,18,90,")) << First;
      // These lines carry no Unix seconds, so the reader is handed a way to get them from the
      // local minutes. It is the inverse of UtcLocal and holds because the logs were written for
      // UTC.
      ASSERT_NO_THROW(Read = cumulusreader::ReadMx4Log(
                          First,
                          [](std::int64_t Local) { return (Local - UnixEpochDays * 1'440) * 60; },
                          UtcLocal));
    } else {
      EXPECT_TRUE(cumulusreader::IsWeewxLogName(Case.January));
      EXPECT_TRUE(First.starts_with("31/01/24,22:00,10.0,60,2.6,11,18,90,")) << First;
      ASSERT_NO_THROW(Read = cumulusreader::ReadLegacyLogAsWeewx(First));
    }
    EXPECT_EQ(Read.size(), 6u) << Case.Flavour;
  }
}

TEST_F(CumulusCommandsTest, ARangeThatEndsInsideADayIsSaidToBePartial) {
  TRecords Records;
  // Half-hour records over three days, 1 to 3 March, so that ranges ending on the 2nd cut off
  // records that do exist.
  for (int Number = 0; Number < 3 * 48; ++Number) {
    Records.push_back(PlainRecord(TimestampOf("2024-03-01") + 30 * Number * Minute));
  }
  WriteBytes(History, RecordBytes(Records));
  // A date without a time takes in the whole of that day. With days that change at midnight the
  // 2nd is then complete, though its last record is at 23:30, and nothing may be called partial.
  const TCliResult Whole = Cumulus(Data, {"--timezone", "UTC", "--to", "2024-03-02"});
  ASSERT_EQ(Whole.ExitCode, 0) << Whole.Err;
  EXPECT_EQ(Whole.Out.find("partial"), std::string::npos) << Whole.Out;
  // The first run has left its logs in the folder, so this run needs --replace to be let through.
  const TCliResult Cut =
      Cumulus(Data, {"--timezone", "UTC", "--to", "2024-03-02 12:00", "--replace"});
  ASSERT_EQ(Cut.ExitCode, 0) << Cut.Err;
  EXPECT_TRUE(Cut.Out.ends_with("the last day, 02/03/24, is partial: its records end at 12:00\n"))
      << Cut.Out;
  EXPECT_EQ(cumulusreader::ReadDayFile(Text(Data + "/dayfile.txt")).size(), 2u);
  // With the 9 am rollover, the whole of the 2nd by the calendar ends the meteorological 2nd
  // nine hours early.
  const TCliResult Nine =
      Cumulus(Data, {"--timezone", "UTC", "--to", "2024-03-02", "--rollover", "9", "--replace"});
  EXPECT_TRUE(Nine.Out.ends_with("the last day, 02/03/24, is partial: its records end at 23:30\n"))
      << Nine.Out;
}

TEST_F(CumulusCommandsTest, SkippedRecordsAreCountedByReason) {
  const double Day = TimestampOf("2024-03-01");
  // In order: written; before 2000; no outdoor values; a required value missing; pressure out of
  // range; sector out of range; a repeated stamp; written. The repeat is held against the line
  // before it, which is the first record, since those between were skipped. That gives {1, 1, 1,
  // 2, 0, 1}; the fifth stays 0 because UTC skips no local time.
  const TRecords Records = {
      PlainRecord(Day),
      PlainRecord(TimestampOf("1999-12-31 23:50")),
      PlainRecord(Day + 10 * Minute)
          .SingleBits(THistoryRecord::OffsetTempOutdoor, 0x7fc00000u)
          .SingleBits(THistoryRecord::OffsetHumidityOutdoor, 0x7fc00000u),
      PlainRecord(Day + 20 * Minute).SingleBits(THistoryRecord::OffsetWindSpeed, 0x7fc00000u),
      PlainRecord(Day + 30 * Minute).Single(THistoryRecord::OffsetPressureRel, 1200),
      PlainRecord(Day + 40 * Minute).Sector(20),
      PlainRecord(Day),
      PlainRecord(Day + 50 * Minute),
  };
  WriteBytes(History, RecordBytes(Records));
  const TCliResult Result = Cumulus(Data, {"--timezone", "UTC"});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  EXPECT_EQ(Result.Out, "written to " + Data +
                            ":\n  202403log.txt: 2 records\n  dayfile.txt: 1 days\n" +
                            SummaryTail(2, 1, {1, 1, 1, 2, 0, 1}) + "meteodat-cli check " +
                            History + " shows where the time stamps repeat or go back\n" +
                            "the last day, 01/03/24, is partial: its records end at 00:50\n");
}

// The folders refused, each before anything is written into it.
TEST_F(CumulusCommandsTest, AFolderThatCannotTakeTheLogsIsRefused) {
  // One record in March 2024, so the command would write 202403log.txt and dayfile.txt. The cases
  // below are built around these two names.
  WriteBytes(History, RecordBytes({PlainRecord(TimestampOf("2024-03-01 12:00"))}));
  const std::string File = Folder / "file.txt";
  WriteBytes(File, {'x'});
  struct TCase {
    const char* Label;
    std::string Folder;
    std::map<std::string, std::string> Holds;
    std::vector<std::string> Options;
    std::string Error;
  };
  const std::string Other = Folder / "other";
  // MX 4 and MX 5 logs share their file names, so they have to be told apart by the first line: a
  // comma or a blank between date and time. The flavour cases hold other months than March, so no
  // clash of names can be the cause. In the last case the log is of the right flavour and another
  // month, which leaves the dayfile alone to be refused.
  const std::vector<TCase> Cases = {
      {"a file", File, {}, {}, File + " is not a folder."},
      {"mx4 logs",
       Other,
       {{"202401log.txt", "01/01/24,00:00,1.0\n"}},
       {},
       Other + " holds MX 4 logs (202401log.txt): write them into another folder."},
      {"legacy logs",
       Other,
       {{"Jan24log.txt", "01/01/24,00:00,1.0\n"}},
       {},
       Other + " holds legacy (MMMyylog.txt) logs (Jan24log.txt): write them into another "
               "folder."},
      {"mx5 logs for legacy",
       Other,
       {{"202401log.txt", "01/01/24 00:00,1704067200,1.0\n"}},
       {"--flavour", "legacy"},
       Other + " holds MX 5 logs (202401log.txt): write them into another folder."},
      {"the log of the month",
       Other,
       {{"202403log.txt", "01/03/24 00:00,1709251200,1.0\n"}, {"dayfile.txt", "old\n"}},
       {},
       Other + "/202403log.txt exists: give --replace to replace it."},
      {"the dayfile",
       Other,
       {{"202402log.txt", "01/02/24 00:00,1706745600,1.0\n"}, {"dayfile.txt", "old\n"}},
       {},
       Other + "/dayfile.txt exists: give --replace to replace it."},
  };
  for (const TCase& Case : Cases) {
    // Each case starts from a folder built afresh; in the first one it does not exist at all.
    std::filesystem::remove_all(Other);
    if (!Case.Holds.empty()) std::filesystem::create_directory(Other);
    for (const auto& [Name, Content] : Case.Holds) {
      WriteBytes(Other + "/" + Name, testsupport::TBytes(Content.begin(), Content.end()));
    }
    std::vector<std::string> Options = {"--timezone", "UTC"};
    Options.insert(Options.end(), Case.Options.begin(), Case.Options.end());
    const TCliResult Result = Cumulus(Case.Folder, Options);
    EXPECT_EQ(Result.ExitCode, 1) << Case.Label;
    EXPECT_EQ(Result.Err, Case.Error + "\n") << Case.Label;
    EXPECT_EQ(Result.Out, "") << Case.Label;
    // Nothing new, nothing changed.
    if (!Case.Holds.empty()) {
      std::size_t Count = 0;
      for (const auto& Entry : std::filesystem::directory_iterator(Other)) {
        const std::string Name = Entry.path().filename().string();
        ASSERT_TRUE(Case.Holds.contains(Name)) << Case.Label << ": " << Name;
        EXPECT_EQ(Text(Entry.path().string()), Case.Holds.at(Name)) << Case.Label;
        ++Count;
      }
      // The loop above finds added and changed files; the count finds removed ones.
      EXPECT_EQ(Count, Case.Holds.size()) << Case.Label;
    }
  }
  // --replace replaces the log and the dayfile, and leaves the other months alone.
  const TCliResult Replaced = Cumulus(Other, {"--timezone", "UTC", "--replace"});
  ASSERT_EQ(Replaced.ExitCode, 0) << Replaced.Err;
  EXPECT_EQ(Text(Other + "/202402log.txt"), "01/02/24 00:00,1706745600,1.0\n");
  EXPECT_TRUE(Text(Other + "/202403log.txt").starts_with("01/03/24 12:00,1709294400,10.0,"));
  EXPECT_TRUE(Text(Other + "/dayfile.txt").starts_with("01/03/24,5.0,90,12:00,10.0,12:00,"));
}

TEST_F(CumulusCommandsTest, AnUnwritableFolderIsRefusedAndLeftAsItWas) {
  WriteBytes(History, RecordBytes({PlainRecord(TimestampOf("2024-03-01 12:00"))}));
  const std::string Media = Folder / "media";
  const std::string ReadOnly = Folder / "readonly";
  std::filesystem::create_directory(Media);
  std::filesystem::create_directory(ReadOnly);
  // The mounts are made in a child process, which hands back its findings as one text for the
  // parent to check, as a failed expectation in the child would not reach this test.
  const std::string Report = reliability::RunInChild([&]() -> std::string {
    const std::string Problem = reliability::MountPrivateTmpfs(Media, "size=1m,mode=0777");
    if (!Problem.empty()) return "skip: " + Problem;
    // Takes two calls, because Linux ignores the read-only flag when a bind mount is first made
    // and applies it on a remount. A read-only mount also stops root, for whom permission bits
    // would not hold.
    if (::mount(Media.c_str(), ReadOnly.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, ReadOnly.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
            0) {
      return "skip: no read-only bind mount: " + reliability::Failed("mount(MS_BIND)");
    }
    const TCliResult Result = Cumulus(ReadOnly, {"--timezone", "UTC"});
    std::size_t Count = 0;
    // Counts through Media, the writable view of the same file system, where a file left by the
    // command would show.
    for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Media)) ++Count;
    return std::to_string(Result.ExitCode) + " " + Result.Err + "files: " + std::to_string(Count) +
           "\n";
  });
  // Where the system does not allow the mounts the test is skipped, not failed; 6 is the length of
  // "skip: ".
  if (Report.starts_with("skip: ")) GTEST_SKIP() << Report.substr(6);
  EXPECT_EQ(Report, "1 " + ReadOnly + "/202403log.txt: File access denied.\nfiles: 0\n");
}

TEST_F(CumulusCommandsTest, ABadOptionIsAUsageError) {
  WriteBytes(History, RecordBytes({PlainRecord(TimestampOf("2024-03-01 12:00"))}));
  struct TCase {
    std::vector<std::string> Options;
    std::string Problem;
  };
  // A list that ends in a comma has an empty last item, and the message quotes it as it is, hence
  // the two blanks in a row after "--units:".
  const std::vector<TCase> Cases = {
      {{"--flavour", "mx6"}, "--flavour: mx6 is not mx5, mx4 or legacy"},
      {{"--rollover", "8"}, "--rollover: 8 is not 0 or 9"},
      {{"--units", "wind=kph"}, "--units: wind=kph: kph is not ms, kmh, mph or kn"},
      {{"--units", "speed=ms"}, "--units: speed is not temp, pressure, wind or rain"},
      {{"--units", "temp"}, "--units: temp is not KIND=UNIT (temp=C, wind=kmh, ...)"},
      {{"--units", "temp=C,"}, "--units:  is not KIND=UNIT (temp=C, wind=kmh, ...)"},
      {{"--timezone", "Nowhere/Land"}, "--timezone: no time zone Nowhere/Land"},
  };
  for (const TCase& Case : Cases) {
    const TCliResult Result = Cumulus(Data, Case.Options);
    EXPECT_EQ(Result.ExitCode, 2) << Case.Problem;
    EXPECT_TRUE(Result.Err.starts_with("usage error: " + Case.Problem + "\n")) << Result.Err;
    // A bad option has to be found before the folder is created, so no case may leave one behind,
    // not even for the next.
    EXPECT_FALSE(std::filesystem::exists(Data)) << Case.Problem;
  }
  const TCliResult ToStandardOutput = RunCli({"cumulus", History, "-"});
  EXPECT_EQ(ToStandardOutput.ExitCode, 2);
  EXPECT_TRUE(ToStandardOutput.Err.starts_with(
      "usage error: OUTDIR: the logs cannot go to the standard output\n"))
      << ToStandardOutput.Err;
}

}  // namespace
