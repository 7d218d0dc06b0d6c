// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-cli repair: each fault planted in a generated history and repaired gives back the
// file byte for byte with a log of exactly the planted changes; a dry run writes nothing; the
// check finds nothing of what the repairs address; bad input refused with its message.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "calendar/Calendar.h"
#include "datacheck/DataCheck.h"
#include "history/RecordStore.h"
#include "presentation/RecordTexts.h"
#include "repair/Repair.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestFiles.h"
#include "tools/HistoryGenerator.h"

namespace {

using history::THistoryRecord;
using testsupport::ReadBytes;
using testsupport::RunCli;
using testsupport::TBytes;
using testsupport::TCliResult;
using testsupport::WriteBytes;

// In milliseconds, like the day length it is added to when the summer time period is built.
constexpr std::int64_t Hour = 3'600'000;

// Records are 56 bytes each and counted from 1, so record 3 starts at byte 112. Number is not
// checked against the size, and the pointer holds only until Bytes grows or is reassigned.
std::uint8_t* RecordAt(TBytes& Bytes, std::int32_t Number) {
  return Bytes.data() + static_cast<std::size_t>(Number - 1) * 56;
}

// The stamp is the first 8 bytes of a record, a count of days with the time as its fraction. It is
// copied out because a byte buffer promises no alignment for a double.
double StampOf(const TBytes& Bytes, std::int32_t Number) {
  double Stamp = 0;
  std::memcpy(&Stamp, Bytes.data() + static_cast<std::size_t>(Number - 1) * 56, 8);
  return Stamp;
}

// The running rain total is a single at byte 28 of the record, the place AddRain writes it back
// to.
float RainOf(const TBytes& Bytes, std::int32_t Number) {
  float Rain = 0;
  std::memcpy(&Rain, Bytes.data() + static_cast<std::size_t>(Number - 1) * 56 + 28, 4);
  return Rain;
}

// Adds Amount to the rain totals from record From on, in tenths as a station stores them.
void AddRain(TBytes& Bytes, std::int32_t From, double Amount) {
  // The total is a counter, so a step planted at From must be carried to the end of the file;
  // changing one record alone would plant a rise and a fall.
  for (std::int32_t Number = From; Number <= static_cast<std::int32_t>(Bytes.size() / 56);
       ++Number) {
    // The sum is made in double and rounded to a tenth before it is stored: 20.3 plus 180 goes in
    // as the single nearest 200.3, without the leftovers of float arithmetic that would keep the
    // repair from giving back equal bytes.
    bench::PutSingle(RecordAt(Bytes, Number) + 28,
                     static_cast<float>(std::round((RainOf(Bytes, Number) + Amount) * 10) / 10));
  }
}

// Finds the first record from Number on whose total is at least Total and equal to the one before,
// so no rain fell in that step and a fault planted there is the whole of the difference. Number
// must be 2 or more, as the record before is read, and the history must hold such a step, for
// nothing else ends the loop.
std::int32_t DryStepFrom(const TBytes& Bytes, std::int32_t Number, float Total) {
  while (!(RainOf(Bytes, Number) >= Total && RainOf(Bytes, Number) == RainOf(Bytes, Number - 1))) {
    ++Number;
  }
  return Number;
}

// Copies of records inserted after them; Change makes the copy differ (or not).
TBytes WithCopies(const TBytes& Bytes, int Every,
                  const std::function<void(std::uint8_t*)>& Change) {
  // Builds a new file rather than inserting in place, so that the record numbers of the source
  // stay valid while it is walked. With Every at 40, a file of 500 records gets copies after
  // records 40, 80 and so on to 480: 12 copies, the first being record 41 of the result.
  TBytes Planted;
  for (std::size_t Start = 0; Start < Bytes.size(); Start += 56) {
    Planted.insert(Planted.end(), Bytes.begin() + static_cast<std::ptrdiff_t>(Start),
                   Bytes.begin() + static_cast<std::ptrdiff_t>(Start + 56));
    // Start / 56 + 1 is the number of the record just copied, counted in the source and not in the
    // growing result.
    if ((Start / 56 + 1) % static_cast<std::size_t>(Every) == 0) {
      Planted.insert(Planted.end(), Bytes.begin() + static_cast<std::ptrdiff_t>(Start),
                     Bytes.begin() + static_cast<std::ptrdiff_t>(Start + 56));
      // The pointer to the copy is taken after the insertion, which may have moved the whole
      // buffer.
      Change(Planted.data() + Planted.size() - 56);
    }
  }
  return Planted;
}

// A line break at the end of the text adds no empty last line, so the sizes compared in the tests
// count the printed lines only.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> List;
  std::istringstream Stream(Text);
  for (std::string Line; std::getline(Stream, Line);) List.push_back(Line);
  return List;
}

// A planted fault: the original, the file with the fault, the repair's arguments, and the
// changes its log must list (their number, and the first line).
struct TPlanted {
  // Used as the last part of the test's name, so it must be unique among the cases and made of
  // letters and digits.
  std::string Name;
  TBytes Original;
  TBytes Faulty;
  std::vector<std::string> Arguments;
  // Lines of the log without its header.
  std::size_t Changes;
  // Compared as a prefix: a case whose first record is found by searching gives the record number
  // alone.
  std::string FirstChange;
  // What the command prints before its "written:" line, with the line break.
  std::string Summary;
};

// A station clock three days ahead from record 1801 to the end; the range is open at its end, so
// --first alone names it.
TPlanted Shift() {
  TPlanted Case{"Shift",
                bench::GenerateHistory(2000, 21),
                {},
                {"--shift=-3d", "--first", "1801"},
                200,
                "",
                "shift: 200 records changed, 200 fields\n"};
  Case.Faulty = Case.Original;
  for (std::int32_t Number = 1801; Number <= 2000; ++Number) {
    // Stamps are in days, so 3.0 is the three days that --shift=-3d takes off again.
    bench::PutDouble(RecordAt(Case.Faulty, Number), StampOf(Case.Original, Number) + 3.0);
  }
  // The records are five minutes apart from 1 January: record 1801 is 1800 steps or 6 days 6 hours
  // in, 7 January 06:00, and the planted stamp is 10 January 06:00. The date column shows the
  // stamp as found, the same as the old value.
  Case.FirstChange = "1801,2024-01-10 06:00:00,time stamp,2024-01-10 06:00:00,2024-01-07 06:00:00";
  return Case;
}

// A block of 40 records dated three days ahead with rightly dated records on both sides. No range
// is passed, so the repair has to find both edges of the block itself.
TPlanted Phantoms() {
  TPlanted Case{"Phantoms",
                bench::GenerateHistory(3000, 23),
                {},
                {"--phantoms"},
                40,
                "",
                "phantom dates: 40 records changed, 40 fields\n"};
  Case.Faulty = Case.Original;
  for (std::int32_t Number = 2001; Number <= 2040; ++Number) {
    bench::PutDouble(RecordAt(Case.Faulty, Number), StampOf(Case.Original, Number) + 3.0);
  }
  Case.FirstChange = "2001,2024-01-10 22:40:00,time stamp,2024-01-10 22:40:00,2024-01-07 22:40:00";
  return Case;
}

// Two cases from one planting. Exact copies go with --duplicates alone; with SameTime each copy
// keeps its stamp but differs in a value, and takes --same-time as well to be removed.
TPlanted Duplicates(bool SameTime) {
  TPlanted Case{
      SameTime ? "SameTime" : "Duplicates", bench::GenerateHistory(500, 25), {}, {}, 12, "",
      "duplicates: 12 records removed\n"};
  // Changes the single at byte 40 only, so the stamp in the first 8 bytes still equals that of the
  // record before.
  Case.Faulty = WithCopies(Case.Original, 40, [&](std::uint8_t* Copy) {
    if (SameTime) bench::PutSingle(Copy + 40, 33.0f);
  });
  Case.Arguments = {"--duplicates"};
  if (SameTime) Case.Arguments.push_back("--same-time");
  // Record 41 is the copy of record 40, which lies 39 steps of five minutes after midnight: 03:15.
  // The first of the pair stays and the copy goes.
  Case.FirstChange = "41,2024-01-01 03:15:00,record,kept,removed";
  return Case;
}

// A counter that starts again at zero: the total at the reset is taken off that record and all
// after it. With a total of 23.4 at the reset, a later 23.7 becomes 0.3, and the repair has to add
// the 23.4 back.
TPlanted RainRebase() {
  TPlanted Case{"RainRebase", bench::GenerateHistory(3000, 27), {}, {"--rain-rebase"}, 0, "", ""};
  const std::int32_t Reset = DryStepFrom(Case.Original, 1500, 20.0f);
  Case.Faulty = Case.Original;
  AddRain(Case.Faulty, Reset, -RainOf(Case.Original, Reset));
  // Every record from the reset to the last is changed: a reset at record 1600 would make 3000 -
  // 1600 + 1 = 1401.
  Case.Changes = 3000 - static_cast<std::size_t>(Reset) + 1;
  Case.FirstChange = std::to_string(Reset);
  Case.Summary = "rain re-base: " + std::to_string(Case.Changes) + " records changed, " +
                 std::to_string(Case.Changes) + " fields\n";
  return Case;
}

// A counter that leaps by 180 mm in a step without rain, well above the limit of 100 given to the
// repair, and stays that much too high to the end.
TPlanted RainJump() {
  TPlanted Case{"RainJump", bench::GenerateHistory(3000, 29), {}, {"--rain-jump", "100"}, 0, "",
                ""};
  const std::int32_t Jump = DryStepFrom(Case.Original, 1000, 5.0f);
  Case.Faulty = Case.Original;
  AddRain(Case.Faulty, Jump, 180.0);
  Case.Changes = 3000 - static_cast<std::size_t>(Jump) + 1;
  Case.FirstChange = std::to_string(Jump);
  Case.Summary = "rain jump: " + std::to_string(Case.Changes) + " records changed, " +
                 std::to_string(Case.Changes) + " fields\n";
  return Case;
}

// Ten records of false rain, 0.2 mm each, in a spell that was dry.
TPlanted RainNone() {
  TPlanted Case{"RainNone", bench::GenerateHistory(1000, 31), {}, {}, 0, "", ""};
  // The totals never fall in a plain history, so equal totals at First - 1 and First + 9 mean that
  // none of the ten records from First on brought rain.
  std::int32_t First = 500;
  while (RainOf(Case.Original, First + 9) != RainOf(Case.Original, First - 1)) ++First;
  Case.Faulty = Case.Original;
  for (std::int32_t Number = First; Number < First + 10; ++Number) {
    // Each call raises all records from Number on, so the false rain piles up: 0.2 at First, 0.4
    // at the next, 2.0 at the tenth and at every record behind it.
    AddRain(Case.Faulty, Number, 0.2);
  }
  Case.Arguments = {"--rain-none", "--first", std::to_string(First), "--last",
                    std::to_string(First + 9)};
  // The range names ten records, but the 2.0 mm carried on must come off the later totals too, so
  // the changes run to the end of the file.
  Case.Changes = 1000 - static_cast<std::size_t>(First) + 1;
  Case.FirstChange = std::to_string(First);
  Case.Summary = "no rain: " + std::to_string(Case.Changes) + " records changed, " +
                 std::to_string(Case.Changes) + " fields\n";
  return Case;
}

// Hourly records of 2024 to November, kept on the clock of Paris.
TPlanted DaylightSaving() {
  // The faulty file is made by running the planner the other way, from standard time to the local
  // clock, and the command must then undo it. The period is written out here, so the case can be
  // built where no zone files exist.
  TPlanted Case{"DaylightSaving",
                bench::GenerateHistory(7400, 33, 24),
                {},
                {"--dst", "Europe/Paris"},
                0,
                "",
                ""};
  const std::int64_t Day = 86'400'000;
  // Both ends are on the standard clock: summer time ends in Paris at 03:00 summer time, which is
  // 02:00 standard.
  const repair::TDaylightPeriod Summer{calendar::DayNumberOfDate(2024, 3, 31) * Day + 2 * Hour,
                                       calendar::DayNumberOfDate(2024, 10, 27) * Day + 2 * Hour,
                                       Hour};
  testsupport::TTempFolder Folder;
  WriteBytes(Folder / "a.dat", Case.Original);
  history::TRecordStore Store;
  Store.LoadFromFile(Folder / "a.dat");
  const repair::TPlan Local = repair::PlanDaylightSaving(
      Store, {1, Store.RecordCount()}, {&Summer, 1}, repair::TClockDirection::StandardToLocal);
  Store.WriteFields(Local.Edits, true);
  // The bytes are taken from the changed records in memory; the file in the temporary folder keeps
  // the original.
  const auto* Begin = reinterpret_cast<const std::uint8_t*>(Store.Records().data());
  Case.Faulty.assign(Begin, Begin + Case.Original.size());
  Case.Changes = Local.Edits.size();
  // 31 March is 90 days after 1 January, and 90 * 24 + 2 hours makes 02:00 of that day the record
  // 2163 of an hourly file.
  Case.FirstChange = "2163,2024-03-31 03:00:00,time stamp,2024-03-31 03:00:00,2024-03-31 02:00:00";
  Case.Summary = "daylight saving: " + std::to_string(Case.Changes) + " records changed, " +
                 std::to_string(Case.Changes) + " fields\n";
  return Case;
}

// The parameter is a function that builds the case. It runs once for the test's name and again in
// the test, so it must work even where the test itself is skipped.
class RepairPlantedTest : public testing::TestWithParam<TPlanted (*)()> {};

TEST_P(RepairPlantedTest, GivesBackTheBytesWithALogOfThePlantedChanges) {
  const TPlanted Case = GetParam()();
  if (Case.Arguments[0] == "--dst") {
#ifdef _WIN32
    GTEST_SKIP() << "daylight saving reads the system's zone files, which Windows has not";
#else
    if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Paris")) {
      GTEST_SKIP() << "no time zone data in /usr/share/zoneinfo";
    }
#endif
  }
  // A planter that changed nothing would let a repair that does nothing pass.
  ASSERT_NE(Case.Faulty, Case.Original);
  testsupport::TTempFolder Folder;
  const std::string File = Folder / "station.dat";
  WriteBytes(File, Case.Faulty);
  // The same path is given as input and output, so the repair also has to replace the file it
  // reads.
  std::vector<std::string> Arguments{"repair", File, File};
  Arguments.insert(Arguments.end(), Case.Arguments.begin(), Case.Arguments.end());
  Arguments.insert(Arguments.end(), {"--log", Folder / "changes.csv"});
  const TCliResult Result = RunCli(Arguments);
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  // The count is that of the original also where copies were removed: 512 records go in and 500
  // come out.
  EXPECT_EQ(Result.Out, Case.Summary + "written: " + std::to_string(Case.Original.size() / 56) +
                            " records to " + File + "\n");
  EXPECT_EQ(ReadBytes(File), Case.Original);
  const TBytes Log = ReadBytes(Folder / "changes.csv");
  const std::vector<std::string> Logged = Lines(std::string(Log.begin(), Log.end()));
  // One header line and one line per change; asserted, because the first change is read by index
  // below.
  ASSERT_EQ(Logged.size(), Case.Changes + 1);
  // The log opens with the UTF-8 byte order mark. The hexadecimal escape ends at the r, which is
  // no hexadecimal digit.
  EXPECT_EQ(Logged[0], "\xEF\xBB\xBFrecord,date,field,old,new");
  EXPECT_EQ(Logged[1].substr(0, Case.FirstChange.size()), Case.FirstChange);
}

// The plus sign turns each lambda into a plain function pointer, the parameter type of the suite.
INSTANTIATE_TEST_SUITE_P(Faults, RepairPlantedTest,
                         testing::Values(
                             &Shift, &Phantoms, +[] { return Duplicates(false); },
                             +[] { return Duplicates(true); }, &RainRebase, &RainJump, &RainNone,
                             &DaylightSaving),
                         [](const auto& Info) { return Info.param().Name; });

TEST(RepairCommandsTest, ADryRunWritesNothing) {
  const TPlanted Case = Phantoms();
  testsupport::TTempFolder Folder;
  const std::string File = Folder / "station.dat";
  WriteBytes(File, Case.Faulty);
  const TCliResult Result = RunCli({"repair", File, Folder / "out.dat", "--phantoms", "--dry-run",
                                    "--log", Folder / "changes.csv"});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  const std::vector<std::string> Printed = Lines(Result.Out);
  // Forty changes, the summary and the closing line.
  ASSERT_EQ(Printed.size(), 40u + 2);
  // On the terminal the fields are those of the log, parted by tabs and without a header.
  EXPECT_EQ(Printed[0],
            "2001\t2024-01-10 22:40:00\ttime stamp\t2024-01-10 22:40:00\t2024-01-07 22:40:00");
  EXPECT_EQ(Printed[40], "phantom dates: 40 records changed, 40 fields");
  EXPECT_EQ(Printed[41], "dry run: nothing written");
  EXPECT_EQ(ReadBytes(File), Case.Faulty);
  // Neither the output nor the log named on the command line may come into being.
  EXPECT_EQ(Folder.Names(), std::vector<std::string>{"station.dat"});
}

// The repairs the check's findings ask for, together: the check finds none of those findings
// afterwards.
TEST(RepairCommandsTest, TheCheckFindsNothingTheRepairsAddress) {
  TBytes Bytes = bench::GenerateHistory(4000, 35);
  for (std::int32_t Number = 3001; Number <= 3030; ++Number) {
    bench::PutDouble(RecordAt(Bytes, Number), StampOf(Bytes, Number) + 3.0);
  }
  // Takes 5 mm off a total of at least 20, so the counter falls without reaching zero.
  AddRain(Bytes, DryStepFrom(Bytes, 1500, 20.0f), -5.0);
  AddRain(Bytes, DryStepFrom(Bytes, 2500, 5.0f), 150.0);
  // Copies go in last, as they move the numbers of all records behind them and the earlier steps
  // count in the generated file.
  Bytes = WithCopies(Bytes, 500, [](std::uint8_t*) {});
  testsupport::TTempFolder Folder;
  WriteBytes(Folder / "station.dat", Bytes);
  // Loads a file of the folder and keeps only the kinds of what the check finds, in its order,
  // judged with default settings and the present time.
  const auto Problems = [&](const std::string& Name) {
    history::TRecordStore Store;
    Store.LoadFromFile(Folder / Name);
    const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings()};
    std::vector<datacheck::TProblem> Found;
    for (const datacheck::TFinding& Finding : datacheck::FindBadRecords(
             Store, 1, Store.RecordCount(), {}, Formatter, datacheck::NowTimestamp())) {
      Found.push_back(Finding.Problem);
    }
    return Found;
  };
  const std::vector<datacheck::TProblem> Before = Problems("station.dat");
  // Each kind must be there before the repair, or an empty list afterwards would prove nothing.
  for (const datacheck::TProblem Problem :
       {datacheck::TProblem::Block, datacheck::TProblem::SameTime, datacheck::TProblem::Falls,
        datacheck::TProblem::Jumps}) {
    EXPECT_NE(std::count(Before.begin(), Before.end(), Problem), 0);
  }
  const TCliResult Result =
      RunCli({"repair", Folder / "station.dat", Folder / "out.dat", "--phantoms", "--duplicates",
              "--rain-rebase", "--rain-jump", "100"});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  // The list is compared whole, so the repaired file must be free of findings of every kind and
  // not only of the four planted ones.
  EXPECT_EQ(Problems("out.dat"), std::vector<datacheck::TProblem>());
}

struct TRefusal {
  const char* Name;
  std::vector<std::string> Arguments;  // after FILE OUT
  // Changes the plain history before it is written; empty where the arguments alone are at fault.
  std::function<void(TBytes&)> Plant;
  // 2 for arguments that make no sense by themselves, 1 where they fail on the file or the system.
  int ExitCode;
  std::string Message;  // the first line of the standard error
};

class RepairRefusalTest : public testing::TestWithParam<TRefusal> {};

TEST_P(RepairRefusalTest, RefusesWithItsMessage) {
  const TRefusal& Case = GetParam();
  testsupport::TTempFolder Folder;
  TBytes Bytes = bench::GenerateHistory(300, 37);
  if (Case.Plant) Case.Plant(Bytes);
  WriteBytes(Folder / "station.dat", Bytes);
  std::vector<std::string> Arguments{"repair", Folder / "station.dat", Folder / "out.dat"};
  Arguments.insert(Arguments.end(), Case.Arguments.begin(), Case.Arguments.end());
  const TCliResult Result = RunCli(Arguments);
  EXPECT_EQ(Result.ExitCode, Case.ExitCode);
  // With no error text at all, at(0) throws and the test fails instead of reading past the list.
  EXPECT_EQ(Lines(Result.Err).at(0), Case.Message);
  if (Case.ExitCode != 0) {
    EXPECT_FALSE(std::filesystem::exists(Folder / "out.dat"));
  }
  // A refusal must leave the input as planted, byte for byte.
  EXPECT_EQ(ReadBytes(Folder / "station.dat"), Bytes);
}

// Sets the rain totals of the records named. The list is captured by value, since the returned
// function runs long after the call that made it.
const auto Rain = [](std::vector<std::pair<std::int32_t, float>> Totals) {
  return [Totals](TBytes& Bytes) {
    for (const auto& [Number, Total] : Totals)
      bench::PutSingle(RecordAt(Bytes, Number) + 28, Total);
  };
};

// The refusals, a directive being no macro argument.
std::vector<TRefusal> Refusals() {
  // The numbers are chosen to meet one rule each. With records five minutes apart, -1h takes
  // record 100 to the time of record 88, among records that stay. Totals of 0.5 and 0.2 at records
  // 100 and 101 make two falls in a row. The range of records 10 and 11 holds only a fall, so
  // nothing shows a counter that counts up.
  return {TRefusal{"NoOffset",
                   {"--shift=2 hours"},
                   {},
                   2,
                   "usage error: --shift: 2 hours is not an offset of time (such as -2h, +3d, 90m "
                   "or -00:05:00)"},
          TRefusal{"OffsetTooLong",
                   {"--shift=-5000000d"},
                   {},
                   2,
                   "usage error: --shift: -5000000d is longer than the dates that can be shown"},
          TRefusal{"IntoTheFuture",
                   {"--shift=+100000d"},
                   {},
                   1,
                   "The shift takes record 1 into the future."},
          TRefusal{"OutOfTheDates",
                   {"--shift=-46000d"},
                   {},
                   1,
                   "The shift takes record 1 outside the dates that can be shown."},
          TRefusal{"AcrossOthers",
                   {"--shift=-1h", "--first", "100", "--last", "120"},
                   {},
                   1,
                   "The repair leaves the records out of time order; allow a new order to sort "
                   "them as merge does."},
#ifdef _WIN32
          TRefusal{"NoZones",
                   {"--dst", "Europe/Paris"},
                   {},
                   1,
                   "Daylight saving needs the system's time zones, which this build does not "
                   "read."},
#else
           TRefusal{"NoZone",
                    {"--dst", "Europe/Atlantis"},
                    {},
                    2,
                    "usage error: --dst: no time zone Europe/Atlantis"},
           TRefusal{"OutOfTheZones",
                    {"--dst", "../../etc/passwd"},
                    {},
                    2,
                    "usage error: --dst: no time zone ../../etc/passwd"},
#endif
          TRefusal{"OutOfOrder",
                   {"--rain-rebase"},
                   [](TBytes& Bytes) { bench::PutDouble(RecordAt(Bytes, 50), StampOf(Bytes, 10)); },
                   1,
                   "Records 49 and 50 are out of time order: put the time stamps right first."},
          TRefusal{"ResetsTwice",
                   {"--rain-rebase"},
                   Rain({{100, 0.5f}, {101, 0.2f}}),
                   1,
                   "The rain total falls at record 100 and again at record 101: which fall is the "
                   "reset cannot be told."},
          TRefusal{"NotANumber",
                   {"--rain-jump", "100"},
                   Rain({{77, std::nanf("")}}),
                   1,
                   "The rain total of record 77 is not a number."},
          TRefusal{"NeverRises",
                   {"--rain-rebase", "--first", "10", "--last", "11"},
                   Rain({{10, 5.0f}, {11, 2.0f}}),
                   1,
                   "The rain total never rises in the range: it is no counter to re-base."},
          TRefusal{"OutsideTheFile",
                   {"--duplicates", "--first", "301"},
                   {},
                   1,
                   "Record 301 lies outside the file's records 1 to 300."},
          TRefusal{"NoDates",
                   {"--duplicates", "--from", "2030-01-01"},
                   {},
                   1,
                   "No record lies in the dates from 2030-01-01 to the end."},
          TRefusal{"NoRepair",
                   {"--dry-run"},
                   {},
                   2,
                   "usage error: name a repair: --shift, --phantoms, --dst, --duplicates, "
                   "--rain-rebase, --rain-jump or --rain-none"},
          TRefusal{"NoLimit",
                   {"--rain-jump", "-3"},
                   {},
                   2,
                   "usage error: --rain-jump: -3 is not a rain limit above 0 mm"}};
}

INSTANTIATE_TEST_SUITE_P(BadInput, RepairRefusalTest, testing::ValuesIn(Refusals()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Nothing to repair: "no change", exit 0, and the file written as it was.
TEST(RepairCommandsTest, NoChange) {
  testsupport::TTempFolder Folder;
  const TBytes Bytes = bench::GenerateHistory(300, 39);
  WriteBytes(Folder / "station.dat", Bytes);
  // With "-" the records themselves go to the standard output, so every message has to go to the
  // standard error and the output must hold the bytes of the file and nothing else.
  const TCliResult Result =
      RunCli({"repair", Folder / "station.dat", "-", "--duplicates", "--rain-rebase"});
  EXPECT_EQ(Result.ExitCode, 0);
  EXPECT_EQ(Result.Err,
            "duplicates: no change\nrain re-base: no change\nno change\nwritten: 300 "
            "records to the standard output\n");
  EXPECT_EQ(Result.Out, std::string(Bytes.begin(), Bytes.end()));
}

}  // namespace
