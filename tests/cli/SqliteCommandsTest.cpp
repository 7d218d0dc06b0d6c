// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-cli sqlite: the rows of a new database read back with SQLite, in every unit system
// and time zone; appends, the tables they take and those they refuse; a locked, full, read-only
// database, an append killed half way and a new database that fails, each leaving the old one
// as it was; a new database over one a crashed writer left (its journal or WAL not applied),
// over one another program has open, and appends in parts, whose rain and intervals are those
// of one run.

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "archive/ArchiveRows.h"
#include "calendar/Clock.h"
#include "dates/DateRange.h"
#include "history/FileAccess.h"
#include "tests/reliability/ChildProcess.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestFiles.h"
#include "tools/HistoryGenerator.h"

namespace {

using history::THistoryRecord;
using testsupport::PlainRecord;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::RunCli;
using testsupport::TBytes;
using testsupport::TCliResult;
using testsupport::WriteBytes;
using TRecords = std::vector<THistoryRecord>;
using TLines = std::vector<std::string>;

// Day 25,569 of this count is 1 January 1970, so this one is 19,723 days later, the Unix time
// 1,704,067,200 found in the expected rows below.
constexpr double Day = 45'292.0;  // 1 January 2024, 00:00
// A fraction of a day that binary cannot hold exactly, so stamps built from it may miss the whole
// second by a little and are rounded to it when rows are made.
constexpr double Minute = 1.0 / 1440;

// The time stamp of a date-time text on the station's clock.
double TimestampOf(const std::string& Text) {
  // Milliseconds on the station's clock turned into the days a record stores. The text must be a
  // valid date, as the result is used without a test.
  return static_cast<double>(*dates::ParseDate(Text).Time) / calendar::MillisecondsPerDay;
}

// A connection to a database, closed when it goes.
class TConnection {
 public:
  // Creates the file where there is none, which the tests use to build tables of their own. A
  // check that a database is missing must therefore come before any connection to it.
  explicit TConnection(const std::string& Name) {
    if (sqlite3_open_v2(Name.c_str(), &FDatabase, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
      throw std::runtime_error("cannot open " + Name);
    }
  }
  ~TConnection() { sqlite3_close(FDatabase); }
  // A copy would close the same handle a second time.
  TConnection(const TConnection&) = delete;
  TConnection& operator=(const TConnection&) = delete;

  // Runs several statements in their order and stops at the first that fails, with SQLite's
  // message as the exception.
  void Execute(const std::string& Statements) {
    if (sqlite3_exec(FDatabase, Statements.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(FDatabase));
    }
  }

  // Each row of the query as "cell|cell|...": NULL, a whole number, or a real with all its
  // digits.
  TLines Rows(const std::string& Query) {
    sqlite3_stmt* Statement = nullptr;
    // Only the first statement of the text is compiled, so Query must be a single one.
    if (sqlite3_prepare_v2(FDatabase, Query.c_str(), -1, &Statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sqlite3_errmsg(FDatabase));
    }
    TLines Lines;
    while (sqlite3_step(Statement) == SQLITE_ROW) {
      std::string Line;
      for (int Column = 0; Column < sqlite3_column_count(Statement); ++Column) {
        if (Column > 0) Line += "|";
        switch (sqlite3_column_type(Statement, Column)) {
          case SQLITE_NULL:
            Line += "NULL";
            break;
          case SQLITE_INTEGER:
            Line += std::to_string(sqlite3_column_int64(Statement, Column));
            break;
          // Seventeen digits tell any two doubles apart, so equal lines mean equal values. The r
          // in front keeps a real 5 from passing for a whole 5.
          case SQLITE_FLOAT: {
            char Text[32];
            std::snprintf(Text, sizeof Text, "%.17g", sqlite3_column_double(Statement, Column));
            Line += std::string("r") + Text;
            break;
          }
          // Texts are shown as they are, without quotes.
          default:
            Line += reinterpret_cast<const char*>(sqlite3_column_text(Statement, Column));
        }
      }
      Lines.push_back(Line);
    }
    // The statement has to go before the connection: sqlite3_close refuses to close while one is
    // open.
    sqlite3_finalize(Statement);
    return Lines;
  }

 private:
  sqlite3* FDatabase = nullptr;
};

// The connection lives for this one expression, so it holds no lock when the command is run next.
TLines ArchiveRows(const std::string& Database) {
  return TConnection(Database).Rows("SELECT * FROM archive ORDER BY dateTime;");
}

// Gives "ok" for a sound file. Opening the database also lets SQLite recover it, so what is to be
// seen of a leftover journal must be looked at before this call.
std::string IntegrityOf(const std::string& Database) {
  return TConnection(Database).Rows("PRAGMA integrity_check;").at(0);
}

// The rows the core makes of Records, on the station's clock read as UTC, as Rows shows them.
TLines ExpectedRows(const TRecords& Records, archive::TUnitSystem Units,
                    std::int64_t FirstInterval) {
  // The expected rows come from the same row maker the program uses, so these comparisons check
  // the way into the database and back; the values themselves are pinned by the literal rows in
  // the tests.
  archive::TArchiveRows Maker(Units, FirstInterval, [](calendar::TMilliseconds Wall) {
    // Shifts day 25,569 to zero and rounds to the nearest second: 300.3 seconds past midnight plus
    // half a second gives 300, the same second as a record at 300.0.
    return std::optional<std::int64_t>((Wall - 25'569 * calendar::MillisecondsPerDay + 500) / 1000);
  });
  TLines Lines;
  Maker.Add(Records, [&](std::span<const archive::TCell> Row) {
    std::string Line;
    for (const archive::TCell& Cell : Row) {
      // An empty line means the first cell, which gets no bar before it.
      if (!Line.empty()) Line += "|";
      if (Cell.Kind == archive::TCell::TKind::Null) {
        Line += "NULL";
      } else if (Cell.Kind == archive::TCell::TKind::Integer) {
        Line += std::to_string(Cell.Integer);
      } else {
        char Text[32];
        std::snprintf(Text, sizeof Text, "%.17g", Cell.Real);
        Line += std::string("r") + Text;
      }
    }
    Lines.push_back(Line);
  });
  // All these times have ten digits, so sorting the texts sorts by time, the order ArchiveRows
  // reads in.
  std::sort(Lines.begin(), Lines.end());
  return Lines;
}

// Records Count of a plain series, five minutes apart from First, the rain rising.
TRecords Series(int First, int Count) {
  // Each value follows from Number alone, so Series(6, 14) holds the very records 6 to 19 of
  // Series(0, 20), and files that overlap agree where they do.
  TRecords Records;
  for (int Number = First; Number < First + Count; ++Number) {
    // Half a millimetre more each record and a tenth of a degree: record 2 has a total of 101 and
    // a temperature of 0.2.
    Records.push_back(PlainRecord(Day + 5 * Number * Minute)
                          .Single(THistoryRecord::OffsetRainTotal, 100.0f + Number * 0.5f)
                          .Single(THistoryRecord::OffsetTempOutdoor, Number * 0.1f));
  }
  return Records;
}

// The text a successful run prints. Present is empty for a new database, which has no line about
// rows already there; an append prints that line even at 0.
std::string Summary(const std::string& Target, int Written, std::optional<int> Present,
                    int NotFinite, int SameSecond, int OutsideDates = 0) {
  std::string Text = "written: " + std::to_string(Written) + " rows to " + Target + "\n";
  if (Present) {
    Text += "left out, their dateTime there already: " + std::to_string(*Present) + " rows\n";
  }
  return Text + "skipped, time stamp not finite: " + std::to_string(NotFinite) +
         " records\nskipped, time stamp outside 1900-01-01..9999-12-31: " +
         std::to_string(OutsideDates) +
         " records\nskipped, the same second as a row before: " + std::to_string(SameSecond) +
         " records\n";
}

// Runs Statements on Database in a child process that then ends without closing it, as a
// writer that crashes: a transaction left open leaves a hot journal, a WAL its log and index.
void CrashAfter(const std::string& Database, const std::string& Statements) {
  const pid_t Child = ::fork();
  if (Child == 0) {
    // The child opens a connection of its own after the fork, since one opened before it must not
    // be used on both sides. It is never closed: closing would roll the transaction back or empty
    // the WAL.
    sqlite3* Connection = nullptr;
    sqlite3_open_v2(Database.c_str(), &Connection, SQLITE_OPEN_READWRITE, nullptr);
    ::_exit(sqlite3_exec(Connection, Statements.c_str(), nullptr, nullptr, nullptr));
  }
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  // The child's exit code is the result of sqlite3_exec, 0 for success. A failed assertion leaves
  // only this helper, so the callers still check for what the crash should have left.
  ASSERT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
}

// Statements that change many pages of a database in a transaction left open.
const char* const HalfWritten =
    "PRAGMA journal_mode=DELETE; PRAGMA cache_size=2; BEGIN; DELETE FROM archive; CREATE TABLE "
    "junk (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
    "INSERT INTO junk SELECT randomblob(900) FROM n;";
// Statements that leave committed rows in a WAL, not yet in the database file.
const char* const InTheLog =
    "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; INSERT INTO archive (dateTime, "
    "usUnits, interval) VALUES (1, 17, 5);";

// The files SQLite keeps beside a database: the rollback journal, the write-ahead log and the
// index of that log.
bool AnyCompanion(const std::string& Database) {
  for (const char* Suffix : {"-journal", "-wal", "-shm"}) {
    if (std::filesystem::exists(Database + Suffix)) return true;
  }
  return false;
}

// Gives each test a folder of its own with the paths of a history and a database, neither of them
// made yet. The command runs inside the test process, which is why environment variables and the
// fault hook set here reach it.
class SqliteCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    History = Folder / "history.dat";
    Target = Folder / "archive.sdb";
  }
  // Also runs after an assertion that left a test early, so no injected fault can reach the next
  // test.
  void TearDown() override { history::os::SetFaultHook({}); }

  TCliResult Sqlite(const std::string& Source, const std::string& Out,
                    std::vector<std::string> Options = {}) {
    std::vector<std::string> Arguments = {"sqlite", Source, Out};
    Arguments.insert(Arguments.end(), Options.begin(), Options.end());
    return RunCli(Arguments);
  }

  testsupport::TTempFolder Folder;
  std::string History;
  std::string Target;
};

TEST_F(SqliteCommandsTest, EachRecordIsARowInTheUnitsAsked) {
  THistoryRecord AllNaN = PlainRecord(Day + 15 * Minute);
  THistoryRecord AllInfinite = PlainRecord(Day + 20 * Minute);
  THistoryRecord AllHuge = PlainRecord(Day + 25 * Minute);
  // Steps through the four-byte fields between the pressure and the reserved bytes, so each value
  // of the three records is unusable in its own way.
  for (std::size_t Offset = THistoryRecord::OffsetPressureAbs;
       Offset < THistoryRecord::OffsetReserved; Offset += 4) {
    // The bits are set directly: the first pattern is a signalling NaN, which passing through a
    // float might change, and the second is minus infinity. The third record holds 3e38, finite
    // but close to the largest single.
    AllNaN = testsupport::TRecordBuilder(AllNaN).SingleBits(Offset, 0x7fa0'0001);
    AllInfinite = testsupport::TRecordBuilder(AllInfinite).SingleBits(Offset, 0xff80'0000);
    AllHuge = testsupport::TRecordBuilder(AllHuge).Single(Offset, 3e38f);
  }
  // Eight records make six rows: the NaN stamp is skipped, and the last record lies 0.3 seconds
  // after the second one and rounds to the same second.
  const TRecords Records = {
      PlainRecord(Day),
      PlainRecord(Day + 5 * Minute).Single(THistoryRecord::OffsetRainTotal, 101.5f),
      PlainRecord(Day + 10 * Minute).Single(THistoryRecord::OffsetTempOutdoor, -61.0f),
      AllNaN,
      AllInfinite,
      AllHuge,
      PlainRecord(std::numeric_limits<double>::quiet_NaN()),
      PlainRecord(Day + 5 * Minute + 0.3 / 86400),  // the second of the second row
  };
  WriteBytes(History, RecordBytes(Records));
  for (const archive::TUnitSystem Units :
       {archive::TUnitSystem::MetricWx, archive::TUnitSystem::Metric, archive::TUnitSystem::Us}) {
    // The enumerators have the values of usUnits, the numbers --units takes.
    const std::string Code = std::to_string(static_cast<int>(Units));
    const std::string Out = Folder / ("units" + Code + ".sdb");
    const TCliResult Result = Sqlite(History, Out, {"--units", Code, "--timezone", "UTC"});
    EXPECT_EQ(Result.Err, "") << Code;
    EXPECT_EQ(Result.ExitCode, 0) << Code;
    // One stamp that is not finite and one second taken twice; Present is left out for a new
    // database.
    EXPECT_EQ(Result.Out, Summary(Out, 6, std::nullopt, 1, 1)) << Code;
    // The first row's interval is the median one.
    EXPECT_EQ(ArchiveRows(Out), ExpectedRows(Records, Units, 5)) << Code;
    TConnection Database(Out);
    // The same 10 degrees Celsius in each system, 50 in Fahrenheit. The rain is 0, since no record
    // before the first gives a total to subtract.
    const std::string First = Units == archive::TUnitSystem::MetricWx ? "1704067200|17|5|r10|r0"
                              : Units == archive::TUnitSystem::Metric ? "1704067200|16|5|r10|r0"
                                                                      : "1704067200|1|5|r50|r0";
    EXPECT_EQ(Database.Rows("SELECT dateTime, usUnits, interval, outTemp, rain FROM archive "
                            "ORDER BY dateTime LIMIT 1;"),
              TLines{First});
    // The three records of unusable values and the one at -61 degrees, which is stored as no value
    // while the rest of its row stays.
    EXPECT_EQ(Database.Rows("SELECT count(*) FROM archive WHERE outTemp IS NULL;"), TLines{"4"})
        << Code;
    // Only the three fully unusable records have none of these; they still make rows, as their
    // stamps are good.
    EXPECT_EQ(Database.Rows("SELECT count(*) FROM archive WHERE barometer IS NULL AND "
                            "pressure IS NULL AND inTemp IS NULL AND outHumidity IS NULL AND "
                            "inHumidity IS NULL AND windSpeed IS NULL AND windGust IS NULL AND "
                            "rain IS NULL AND dewpoint IS NULL AND windchill IS NULL;"),
              TLines{"3"})
        << Code;
  }
}

// Three days and a bit of ten-minute records: temperatures that rise and fall, calms without a
// direction, a direction missing in a wind, records at midnight, a gap, a record without values.
TRecords DaysOfRecords() {
  TRecords Records;
  // Three full days are 3 * 144 records, and 20 more run into the fourth up to 03:10.
  for (int Number = 0; Number < 3 * 144 + 20; ++Number) {
    // Leaves out 30 records, so records 199 and 230 are neighbours 310 minutes apart.
    if (Number >= 200 && Number < 230) continue;
    const double Time = Day + Number * 10 * Minute;
    // The periods 9, 13, 16 and 17 share few multiples, so calm, gust, direction and missing
    // direction meet in many combinations. Sector 99 stands for no direction, while every ninth
    // record has a speed of 0.
    THistoryRecord Record =
        PlainRecord(Time)
            .Single(THistoryRecord::OffsetTempOutdoor,
                    static_cast<float>(5 + 8 * std::sin(Number / 23.0)))
            .Single(THistoryRecord::OffsetHumidityOutdoor,
                    static_cast<float>(60 + (Number * 7) % 39))
            .Single(THistoryRecord::OffsetWindSpeed, static_cast<float>((Number % 9) * 0.7))
            .Single(THistoryRecord::OffsetWindGust, static_cast<float>((Number % 13) * 0.9))
            .Single(THistoryRecord::OffsetRainTotal, 100.0f + (Number / 5) * 0.3f)
            .Sector(Number % 17 == 3 ? 99 : static_cast<std::uint32_t>(Number % 16));
    // Fills the record with ones, which makes every single a NaN, and then puts the stamp back: a
    // row with a time and no values.
    if (Number == 300) {
      Record.Image.fill(0xff);
      Record = testsupport::TRecordBuilder(Record).Timestamp(Time);
    }
    Records.push_back(Record);
  }
  return Records;
}

// The names of the archive table's columns in its order, with their declared types, NOT NULL
// and key flags.
TLines TableInfo(const std::string& Database, const std::string& Table) {
  // The column named notnull needs its quotes, because NOTNULL is an operator in SQLite. The key
  // column shows as "dateTime|INTEGER|1|1".
  return TConnection(Database).Rows("SELECT name, type, \"notnull\", pk FROM pragma_table_info('" +
                                    Table + "');");
}

// The day summaries of one observation type as the server's backfill makes them, computed here
// plainly from the archive rows read back: archive days of the zone at a fixed Offset from UTC,
// a row at midnight closing the day before; in the layout TConnection::Rows shows.
TLines ExpectedDaySummaries(TConnection& Database, const std::string& Type, std::int64_t Offset,
                            bool Wind) {
  // The wind's table draws on four columns at once, every other table on the column of its own
  // name.
  const std::string Columns =
      Wind ? "windSpeed, windDir, windGust, windGustDir" : "\"" + Type + "\"";
  struct TRow {
    std::int64_t Time, Interval;
    std::vector<std::optional<double>> Values;
  };
  // The cells of the rows are turned back into numbers first, in time order, so that the rows of
  // one day stand together.
  std::vector<TRow> Rows;
  for (const std::string& Line : Database.Rows("SELECT dateTime, interval, " + Columns +
                                               " FROM archive ORDER BY dateTime;")) {
    TRow Row;
    std::vector<std::string> Cells;
    std::size_t Start = 0;
    while (true) {
      // With no bar left, Bar is npos and the length passed to substr runs past the end, which
      // gives the rest of the line.
      const std::size_t Bar = Line.find('|', Start);
      Cells.push_back(Line.substr(Start, Bar - Start));
      if (Bar == std::string::npos) break;
      Start = Bar + 1;
    }
    Row.Time = std::stoll(Cells[0]);
    Row.Interval = std::stoll(Cells[1]);
    for (std::size_t Index = 2; Index < Cells.size(); ++Index) {
      if (Cells[Index] == "NULL") {
        Row.Values.push_back(std::nullopt);
      } else {
        // Skips the r that marks a real in the text of Rows.
        Row.Values.push_back(std::stod(Cells[Index].substr(Cells[Index][0] == 'r' ? 1 : 0)));
      }
    }
    Rows.push_back(Row);
  }
  // Taking off one second puts a row at midnight into the day it ends. For 1 January 00:00 in
  // Paris, 1,704,063,600 with an offset of 3,600, Local is 1,704,067,199 and the remainder 86,399,
  // so the day starts at 1,703,977,200, which is 31 December 00:00 there. The second modulo keeps
  // the remainder positive for times before 1970.
  const auto DayOf = [&](std::int64_t Time) {
    const std::int64_t Local = Time + Offset - 1;
    return (Local - ((Local % 86'400) + 86'400) % 86'400) - Offset;
  };
  // The same format as in Rows, so the lines can be compared as text.
  const auto Real = [](std::optional<double> Value) {
    if (!Value) return std::string("NULL");
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.17g", *Value);
    return std::string("r") + Text;
  };
  const auto Whole = [](std::optional<std::int64_t> Value) {
    return Value ? std::to_string(*Value) : std::string("NULL");
  };
  TLines Lines;
  std::size_t Index = 0;
  while (Index < Rows.size()) {
    const std::int64_t Start = DayOf(Rows[Index].Time);
    std::optional<double> Min, Max, MaxDir;
    std::optional<std::int64_t> MinTime, MaxTime;
    double Sum = 0, WSum = 0, XSum = 0, YSum = 0, Squares = 0, WSquares = 0;
    std::int64_t Count = 0, SumTime = 0, DirTime = 0;
    // Keeps the lowest and highest value with their times. The comparisons are strict, so of equal
    // values the first one seen keeps its time, and with it the direction of the highest.
    const auto HighLow = [&](std::optional<double> Value, std::optional<double> Direction,
                             std::int64_t Time) {
      if (!Value) return;
      if (!Min || *Value < *Min) Min = Value, MinTime = Time;
      if (!Max || *Value > *Max) Max = Value, MaxTime = Time, MaxDir = Direction;
    };
    // Takes rows while they fall in the same day; the outer loop goes on from the first row of the
    // next.
    for (; Index < Rows.size() && DayOf(Rows[Index].Time) == Start; ++Index) {
      const TRow& Row = Rows[Index];
      // The interval is in minutes, the weight in seconds: 10 minutes weigh 600.
      const std::int64_t Weight = Row.Interval * 60;
      if (Wind) {
        // The gust first, its own direction (NULL in this table), then the mean speed.
        HighLow(Row.Values[2], Row.Values[3], Row.Time);
        HighLow(Row.Values[0], Row.Values[1], Row.Time);
      } else {
        HighLow(Row.Values[0], std::nullopt, Row.Time);
      }
      const std::optional<double> Value = Row.Values[0];
      // A row without the value adds nothing to the sums, but its day still gets a line, with NULL
      // extremes and zero sums.
      if (!Value) continue;
      Sum += *Value;
      ++Count;
      WSum += *Value * static_cast<double>(Weight);
      SumTime += Weight;
      if (!Wind) continue;
      Squares += *Value * *Value;
      // Compared to the last digit, so the order of these factors counts: multiplying in another
      // order can round differently.
      WSquares += static_cast<double>(Weight) * *Value * *Value;
      if (const std::optional<double> Direction = Row.Values[1]) {
        // Turns a compass direction into an angle from the x axis: 90 degrees, east, becomes 0 and
        // adds to XSum alone, while 0, north, becomes 90 and adds to YSum.
        const double Angle = (90.0 - *Direction) * (3.141592653589793 / 180.0);
        XSum += static_cast<double>(Weight) * *Value * std::cos(Angle);
        YSum += static_cast<double>(Weight) * *Value * std::sin(Angle);
      }
      // A calm counts for the time with a direction even if it has none; a wind without a
      // direction does not.
      if (Row.Values[1] || *Value == 0) DirTime += Weight;
    }
    // The cells follow the column order of the day tables, since the tables are read with SELECT
    // *.
    std::string Line = std::to_string(Start) + "|" + Real(Min) + "|" + Whole(MinTime) + "|" +
                       Real(Max) + "|" + Whole(MaxTime) + "|" + Real(Sum) + "|" +
                       std::to_string(Count) + "|" + Real(WSum) + "|" + std::to_string(SumTime);
    if (Wind) {
      Line += "|" + Real(MaxDir) + "|" + Real(XSum) + "|" + Real(YSum) + "|" +
              std::to_string(DirTime) + "|" + Real(Squares) + "|" + Real(WSquares);
    }
    Lines.push_back(Line);
  }
  return Lines;
}

// Every day table of Database as rows, table by table.
std::vector<std::pair<std::string, TLines>> DayTables(const std::string& Database) {
  TConnection Connection(Database);
  std::vector<std::pair<std::string, TLines>> Tables;
  // An underscore in LIKE matches any character, so the exclamation mark is declared as escape to
  // make these match only themselves. The metadata table fits the pattern too and is compared
  // along with the others.
  for (const std::string& Name : Connection.Rows(
           "SELECT name FROM sqlite_master WHERE name LIKE 'archive!_day!_%' ESCAPE '!' "
           "ORDER BY name;")) {
    // The first column is the key in each of these tables, the start of the day or the name in the
    // metadata.
    Tables.emplace_back(Name, Connection.Rows("SELECT * FROM \"" + Name + "\" ORDER BY 1;"));
  }
  return Tables;
}

TEST_F(SqliteCommandsTest, ANewDatabaseHasTheServersSchemaAndDaySummaries) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Paris")) {
    GTEST_SKIP() << "no time zone data in /usr/share/zoneinfo";
  }
  WriteBytes(History, RecordBytes(DaysOfRecords()));
  const TCliResult Result =
      Sqlite(History, Target, {"--timezone", "Europe/Paris", "--altitude", "120.5"});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;

  // The archive table column for column, then one day table per observation type and the
  // wind's, and the metadata.
  TLines Expected;
  TLines Types;
  // Walks the program's own column list, so the schema in the file is checked against the list the
  // rows are made from.
  for (const archive::TArchiveColumn& Column : archive::ArchiveColumns()) {
    const std::string Name(Column.Name);
    Expected.push_back(Name + (Name == "dateTime" ? "|INTEGER|1|1"
                               : Column.Required  ? "|INTEGER|1|0"
                                                  : "|REAL|0|0"));
    // Each column that may be NULL is an observation type with a day table of its own.
    if (!Column.Required) Types.push_back(Name);
  }
  // Pins the number itself, as a column lost from the list would be missing on both sides of the
  // next comparison.
  ASSERT_EQ(Expected.size(), 115u);
  EXPECT_EQ(TableInfo(Target, "archive"), Expected);
  EXPECT_EQ(TableInfo(Target, "archive_day_outTemp"),
            (TLines{"dateTime|INTEGER|1|1", "min|REAL|0|0", "mintime|INTEGER|0|0", "max|REAL|0|0",
                    "maxtime|INTEGER|0|0", "sum|REAL|0|0", "count|INTEGER|0|0", "wsum|REAL|0|0",
                    "sumtime|INTEGER|0|0"}));
  // The nine columns of an ordinary day table and six more for the direction and the squares.
  EXPECT_EQ(TableInfo(Target, "archive_day_wind").size(), 15u);
  EXPECT_EQ(TableInfo(Target, "archive_day__metadata"),
            (TLines{"name|CHAR(20)|1|1", "value|TEXT|0|0"}));

  TConnection Database(Target);
  // Every observation type summarised as the rows give it, the empty ones too (no value, zero
  // sums), over the days of Paris (an hour ahead of UTC in winter).
  const std::vector<std::pair<std::string, TLines>> Tables = DayTables(Target);
  // One for each type, and two more for the wind and the metadata.
  ASSERT_EQ(Tables.size(), Types.size() + 2);
  for (const std::string& Type : Types) {
    // A fixed offset of 3,600 seconds will do, as all the records lie in winter time.
    const TLines Want = ExpectedDaySummaries(Database, Type, 3'600, false);
    EXPECT_EQ(Database.Rows("SELECT * FROM \"archive_day_" + Type + "\" ORDER BY dateTime;"), Want)
        << Type;
  }
  const TLines Wind = ExpectedDaySummaries(Database, "wind", 3'600, true);
  // The records run from 1 to 4 January, and the very first, at midnight, closes 31 December: five
  // days.
  EXPECT_EQ(Wind.size(), 5u);
  EXPECT_EQ(Database.Rows("SELECT * FROM archive_day_wind ORDER BY dateTime;"), Wind);
  // lastUpdate holds the time of the newest row.
  EXPECT_EQ(Database.Rows("SELECT * FROM archive_day__metadata ORDER BY name;"),
            (TLines{"Version|4.0",
                    "lastUpdate|" + Database.Rows("SELECT max(dateTime) FROM archive;").at(0)}));
  // The derived columns filled where their values are, the altimeter with the altitude.
  EXPECT_EQ(Database.Rows("SELECT count(*) FROM archive WHERE altimeter IS NULL OR appTemp IS "
                          "NULL OR heatindex IS NULL OR windrun IS NULL OR rainRate IS NULL OR "
                          "dewpoint IS NULL OR windchill IS NULL;"),
            TLines{"1"});

  // A live record with every field the server's schema has keeps each of them.
  std::string Names, Values, Read;
  // Writes a row with a different value in each column, so a value that landed in the wrong one
  // would show: the column at index 7 gets 7.5. The three columns at the front are whole numbers.
  for (std::size_t Index = 0; Index < archive::ArchiveColumns().size(); ++Index) {
    const std::string Name = "\"" + std::string(archive::ArchiveColumns()[Index].Name) + "\"";
    Names += (Index ? ", " : "") + Name;
    // Joins the columns into one text inside SQL, so the reals come back without the r that Rows
    // puts before a real.
    Read += (Index ? " || '|' || " : "") + Name;
    Values += Index == 0   ? "2000000000"
              : Index == 1 ? ", 17"
              : Index == 2 ? ", 5"
                           : ", " + std::to_string(Index) + ".5";
  }
  Database.Execute("INSERT INTO archive (" + Names + ") VALUES (" + Values + ");");
  std::string Want = "2000000000|17|5";
  for (std::size_t Index = 3; Index < archive::ArchiveColumns().size(); ++Index) {
    Want += "|" + std::to_string(Index) + ".5";
  }
  EXPECT_EQ(Database.Rows("SELECT " + Read + " FROM archive WHERE dateTime = 2000000000;"),
            TLines{Want});
}

TEST_F(SqliteCommandsTest, TheDaySummariesOfAFileOutOfTimeOrderAreThoseOfItsRows) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Paris")) {
    GTEST_SKIP() << "no time zone data in /usr/share/zoneinfo";
  }
  // Made as the rows go in while they come in time order, read back once one does not: either
  // way what the rows of each day give, summarised in time order.
  TRecords Records = DaysOfRecords();
  // One swap of neighbours and one longer stretch turned round at the start, so both a small step
  // back and a long one are met.
  std::swap(Records[300], Records[301]);
  std::reverse(Records.begin() + 10, Records.begin() + 40);
  WriteBytes(History, RecordBytes(Records));
  const TCliResult Result = Sqlite(History, Target, {"--timezone", "Europe/Paris"});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  TConnection Database(Target);
  // A sample of measured and derived columns; those reckoned from the record before, such as the
  // rain, depend most on the order.
  for (const char* Type : {"outTemp", "dewpoint", "windSpeed", "rain", "rainRate", "windrun"}) {
    const TLines Expected = ExpectedDaySummaries(Database, Type, 3'600, false);
    EXPECT_EQ(Expected.size(), 5u) << Type;
    EXPECT_EQ(Database.Rows("SELECT * FROM archive_day_" + std::string(Type) + " ORDER BY 1;"),
              Expected)
        << Type;
  }
  EXPECT_EQ(Database.Rows("SELECT * FROM archive_day_wind ORDER BY 1;"),
            ExpectedDaySummaries(Database, "wind", 3'600, true));
}

TEST_F(SqliteCommandsTest, AnAppendMakesTheDaysItTouchesAgain) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Paris")) {
    GTEST_SKIP() << "no time zone data in /usr/share/zoneinfo";
  }
  WriteBytes(History, RecordBytes(DaysOfRecords()));
  const std::string Whole = Folder / "whole.sdb";
  ASSERT_EQ(Sqlite(History, Whole, {"--timezone", "Europe/Paris"}).ExitCode, 0);
  // In two parts whose seam falls in the middle of the second day, and the rows of the first
  // part appended again: the same day tables as one run.
  ASSERT_EQ(
      Sqlite(History, Target, {"--timezone", "Europe/Paris", "--to", "2024-01-02T13:00"}).ExitCode,
      0);
  const TCliResult Rest = Sqlite(
      History, Target, {"--timezone", "Europe/Paris", "--append", "--from", "2024-01-02T13:00:01"});
  ASSERT_EQ(Rest.ExitCode, 0) << Rest.Err;
  EXPECT_EQ(ArchiveRows(Target), ArchiveRows(Whole));
  // A day cut in two has to be summarised again from all its rows; adding a second summary or
  // keeping the first would both differ here.
  EXPECT_EQ(DayTables(Target), DayTables(Whole));
  // All rows are there already, and the day tables must not count them twice.
  const TCliResult Again = Sqlite(History, Target, {"--timezone", "Europe/Paris", "--append"});
  ASSERT_EQ(Again.ExitCode, 0) << Again.Err;
  EXPECT_EQ(DayTables(Target), DayTables(Whole));
  // A database of the old 15 columns without day tables takes rows and no day table.
  const std::string Old = Folder / "old.sdb";
  // A table made by hand with fewer columns: the append fills the ones it finds and leaves the
  // schema alone.
  TConnection(Old).Execute(
      "CREATE TABLE archive (dateTime INTEGER NOT NULL PRIMARY KEY, usUnits INTEGER NOT NULL, "
      "interval INTEGER NOT NULL, barometer REAL, pressure REAL, outTemp REAL, inTemp REAL, "
      "outHumidity REAL, inHumidity REAL, windSpeed REAL, windDir REAL, windGust REAL, rain "
      "REAL, dewpoint REAL, windchill REAL);");
  const TCliResult Appended = Sqlite(History, Old, {"--timezone", "Europe/Paris", "--append"});
  ASSERT_EQ(Appended.ExitCode, 0) << Appended.Err;
  EXPECT_EQ(TConnection(Old).Rows("SELECT count(*) FROM archive;"),
            TConnection(Whole).Rows("SELECT count(*) FROM archive;"));
  EXPECT_TRUE(DayTables(Old).empty());
}

TEST_F(SqliteCommandsTest, TheDateTimeIsTheInstantOfTheStationsClockInItsZone) {
  if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Paris")) {
    GTEST_SKIP() << "no time zone data in /usr/share/zoneinfo";
  }
  // Summer noon in Paris is 10:00 UTC, 7,200 seconds below the first case. In March the clock
  // skips at 1,711,846,800, so a record at 02:30 lies 1,800 seconds after that. In October 02:30
  // comes twice and the first is taken, 1,729,989,000, while 03:00 comes only once, an hour and a
  // half later.
  const struct {
    const char* Zone;
    const char* Wall;
    std::int64_t DateTime;
  } Cases[] = {
      {"UTC", "2024-06-01 12:00", 1'717'243'200},
      {"Europe/Paris", "2024-01-15 08:00", 1'705'302'000},
      {"Europe/Paris", "2024-06-01 12:00", 1'717'236'000},
      // Skipped: 03:30 of summer time; repeated: the earlier instant.
      {"Europe/Paris", "2024-03-31 02:30", 1'711'848'600},
      {"Europe/Paris", "2024-10-27 02:30", 1'729'989'000},
      {"Europe/Paris", "2024-10-27 03:00", 1'729'994'400},
      // Rounded after the change: the last of winter time, the end of the first 02:59.
      {"Europe/Paris", "2024-03-31 01:59:59.600", 1'711'846'800},
      {"Europe/Paris", "2024-10-27 02:59:59.600", 1'729'990'800},
      {"America/New_York", "2024-03-10 02:30", 1'710'055'800},
      {"America/New_York", "2024-11-03 01:30", 1'730'611'800},
      // Half-hour changes.
      {"Australia/Lord_Howe", "2024-10-06 02:15", 1'728'143'100},
      {"Australia/Lord_Howe", "2024-04-07 01:45", 1'712'414'700},
  };
  // The zone of the machine is set to one that fits none of the cases, so a result that leaned on
  // it would be off by hours. The old value is copied, since setenv may overwrite the text getenv
  // points to.
  const char* Before = std::getenv("TZ");
  const std::optional<std::string> Saved =
      Before ? std::optional<std::string>(Before) : std::nullopt;
  ::setenv("TZ", "Asia/Tokyo", 1);
  for (const auto& Case : Cases) {
    const std::string Label = std::string(Case.Zone) + " " + Case.Wall;
    WriteBytes(History, RecordBytes({PlainRecord(TimestampOf(Case.Wall))}));
    // Without --append an existing database is replaced; removing it shows that each row read
    // belongs to its own case.
    std::filesystem::remove(Target);
    const TCliResult Result = Sqlite(History, Target, {"--timezone", Case.Zone});
    ASSERT_EQ(Result.ExitCode, 0) << Label << ": " << Result.Err;
    EXPECT_EQ(TConnection(Target).Rows("SELECT dateTime FROM archive;"),
              TLines{std::to_string(Case.DateTime)})
        << Label;
    // The command must not leave TZ changed in the process it runs in.
    EXPECT_STREQ(std::getenv("TZ"), "Asia/Tokyo") << Label;
  }
  // An absent variable is removed again, as an empty TZ is not the same as none.
  if (Saved) {
    ::setenv("TZ", Saved->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
}

TEST_F(SqliteCommandsTest, ABadOptionIsAUsageErrorAndWritesNothing) {
  // A zone folder of its own: a real zone file, and a file of that name without the magic.
  const std::string Zones = Folder / "zones";
  // TZDIR points the program to this folder for the length of the test.
  std::filesystem::create_directories(Zones + "/Area");
  WriteBytes(Zones + "/Area/Real", ReadBytes("/usr/share/zoneinfo/UTC"));
  WriteBytes(Zones + "/Area/Fake", TBytes{'n', 'o', 'p', 'e', '\n'});
  WriteBytes(History, RecordBytes(Series(0, 3)));
  // The names of zones are paths below the zone folder, so those that climb out of it, are
  // absolute or hold empty or dot parts are refused, as are folders and files that are no zone.
  // Numbers must be written out plainly: 017, 1e3 and a decimal comma are not taken.
  const struct {
    std::vector<std::string> Options;
    const char* Problem;
  } Cases[] = {
      {{"--timezone", "Nowhere/City"}, "--timezone: no time zone Nowhere/City"},
      {{"--timezone", "../../../etc/passwd"}, "--timezone: no time zone ../../../etc/passwd"},
      {{"--timezone", "/etc/localtime"}, "--timezone: no time zone /etc/localtime"},
      {{"--timezone", "Europe/./Paris"}, "--timezone: no time zone Europe/./Paris"},
      {{"--timezone", "Europe//Paris"}, "--timezone: no time zone Europe//Paris"},
      {{"--timezone", "Europe"}, "--timezone: no time zone Europe"},
      {{"--timezone", "zone.tab"}, "--timezone: no time zone zone.tab"},
      {{"--timezone", ""}, "--timezone: no time zone "},
      {{"--timezone", "Area/Fake"}, "--timezone: no time zone Area/Fake"},
      {{"--units", "2"}, "--units: 2 is not 17, 16 or 1"},
      {{"--units", "017"}, "--units: 017 is not 17, 16 or 1"},
      {{"--altitude", "high"}, "--altitude: high is not a number of metres"},
      {{"--altitude", "1e3"}, "--altitude: 1e3 is not a number of metres"},
      {{"--altitude", "120,5"}, "--altitude: 120,5 is not a number of metres"},
      {{"--altitude", "9000.5"}, "--altitude: 9000.5 is outside -500..9000 metres"},
      {{"--altitude", "-501"}, "--altitude: -501 is outside -500..9000 metres"},
  };
  ::setenv("TZDIR", Zones.c_str(), 1);
  // Shows that a good zone of this folder is accepted, so the refusals below are not for want of a
  // folder.
  const TCliResult Real = Sqlite(History, Target, {"--timezone", "Area/Real"});
  EXPECT_EQ(Real.ExitCode, 0) << Real.Err;
  // The database of the good run has to go, or its presence would fail the checks that nothing is
  // written.
  std::filesystem::remove(Target);
  for (const auto& Case : Cases) {
    const TCliResult Result = Sqlite(History, Target, Case.Options);
    EXPECT_EQ(Result.ExitCode, 2) << Case.Problem;
    // Only the start is compared, leaving room for further text after the problem.
    EXPECT_TRUE(Result.Err.starts_with("usage error: " + std::string(Case.Problem) + "\n"))
        << Result.Err;
    EXPECT_FALSE(std::filesystem::exists(Target)) << Case.Problem;
  }
  ::unsetenv("TZDIR");
  const TCliResult ToStandardOutput = Sqlite(History, "-");
  EXPECT_EQ(ToStandardOutput.ExitCode, 2);
  EXPECT_TRUE(ToStandardOutput.Err.starts_with(
      "usage error: OUT: a database cannot go to the standard output\n"))
      << ToStandardOutput.Err;
}

TEST_F(SqliteCommandsTest, AppendingTwiceGivesWhatAppendingOnceGives) {
  WriteBytes(History, RecordBytes(Series(0, 10)));
  ASSERT_EQ(Sqlite(History, Target, {"--timezone", "UTC"}).ExitCode, 0);
  const std::string More = Folder / "more.dat";
  // Records 6 to 19, of which 6 to 9 are in the database already: 4 left out and 10 written.
  WriteBytes(More, RecordBytes(Series(6, 14)));
  const TCliResult Once = Sqlite(More, Target, {"--append", "--timezone", "UTC"});
  EXPECT_EQ(Once.ExitCode, 0) << Once.Err;
  EXPECT_EQ(Once.Out, Summary(Target, 10, 4, 0, 0));
  const TLines AfterOnce = ArchiveRows(Target);
  const TBytes BytesOnce = ReadBytes(Target);
  const TCliResult Twice = Sqlite(More, Target, {"--append", "--timezone", "UTC"});
  EXPECT_EQ(Twice.ExitCode, 0) << Twice.Err;
  EXPECT_EQ(Twice.Out, Summary(Target, 0, 14, 0, 0));
  EXPECT_EQ(ArchiveRows(Target), AfterOnce);
  // An append with nothing to add must not touch the file, not even a counter in its header.
  EXPECT_EQ(ReadBytes(Target), BytesOnce);
  // What a new database of all the records holds, but the first appended row's interval, which
  // follows the median of its own file.
  const std::string All = Folder / "all.dat";
  WriteBytes(All, RecordBytes(Series(0, 20)));
  EXPECT_EQ(AfterOnce, ExpectedRows(Series(0, 20), archive::TUnitSystem::MetricWx, 5));
}

TEST_F(SqliteCommandsTest, AppendingInPartsKeepsTheRainAtEachSeam) {
  // The station's file, written in parts with --to and then --append --from: the rain and
  // interval of each part's first row reckoned against the row before it in the table.
  WriteBytes(History, RecordBytes(Series(0, 20)));
  const std::string Whole = Folder / "whole.sdb";
  ASSERT_EQ(Sqlite(History, Whole, {"--timezone", "UTC"}).ExitCode, 0);
  const TLines OneRun = ArchiveRows(Whole);
  ASSERT_EQ(OneRun.size(), 20u);

  // Each way of cutting the file in three parts, by dates or by record numbers (records 1-7,
  // 8-14, 15-20), the last part with no range where it follows on.
  const struct {
    const char* Label;
    std::vector<std::string> First, Second, Third;
    int SecondWritten, ThirdWritten;
  } Cases[] = {
      {"dates",
       {"--to", "2024-01-01T00:30"},
       {"--from", "2024-01-01T00:35", "--to", "2024-01-01T01:05"},
       {"--from", "2024-01-01T01:10"},
       7,
       6},
      {"numbers", {"--last", "7"}, {"--first", "8", "--last", "14"}, {"--first", "15"}, 7, 6},
      {"numbers, then dates",
       {"--last", "7"},
       {"--first", "8", "--last", "14"},
       {"--from", "2024-01-01T01:10"},
       7,
       6},
      {"dates, then numbers",
       {"--to", "2024-01-01T00:30"},
       {"--first", "8", "--last", "14"},
       {"--first", "15", "--last", "20"},
       7,
       6},
      {"numbers, then the whole file", {"--last", "7"}, {"--first", "8", "--last", "14"}, {}, 7, 6},
  };
  for (const auto& Case : Cases) {
    std::filesystem::remove(Target);
    // Puts the zone before the range; only the second and third parts append to what the first has
    // made.
    const auto Options = [](std::vector<std::string> Range, bool Append) {
      Range.insert(Range.begin(), {"--timezone", "UTC"});
      if (Append) Range.push_back("--append");
      return Range;
    };
    ASSERT_EQ(Sqlite(History, Target, Options(Case.First, false)).ExitCode, 0) << Case.Label;
    const TCliResult Second = Sqlite(History, Target, Options(Case.Second, true));
    EXPECT_EQ(Second.ExitCode, 0) << Case.Label << ": " << Second.Err;
    EXPECT_EQ(Second.Out, Summary(Target, Case.SecondWritten, 0, 0, 0)) << Case.Label;
    const TCliResult Third = Sqlite(History, Target, Options(Case.Third, true));
    EXPECT_EQ(Third.ExitCode, 0) << Case.Label << ": " << Third.Err;
    // With no range the whole file is read, and the 14 rows of the first two parts are left out as
    // already there.
    EXPECT_EQ(Third.Out, Summary(Target, Case.ThirdWritten, Case.Third.empty() ? 14 : 0, 0, 0))
        << Case.Label;
    EXPECT_EQ(ArchiveRows(Target), OneRun) << Case.Label;
    // Twenty records have 19 steps of 0.5 mm between them. Each seam that started afresh would
    // lose one step and give 9 or 8.5.
    EXPECT_EQ(TConnection(Target).Rows("SELECT sum(rain) FROM archive;"), TLines{"r9.5"})
        << Case.Label;
    EXPECT_EQ(DayTables(Target), DayTables(Whole)) << Case.Label;
  }

  // A table that lacks the rows just before --from: the first row's rain is all that fell since
  // the table's last row (records 0 to 4 there, 10 on appended: 3 mm in 30 minutes).
  const std::string Gap = Folder / "gap.sdb";
  ASSERT_EQ(Sqlite(History, Gap, {"--timezone", "UTC", "--to", "2024-01-01T00:20"}).ExitCode, 0);
  ASSERT_EQ(Sqlite(History, Gap, {"--timezone", "UTC", "--append", "--from", "2024-01-01T00:50"})
                .ExitCode,
            0);
  EXPECT_EQ(TConnection(Gap).Rows("SELECT interval, rain FROM archive WHERE dateTime = " +
                                  std::to_string(1'704'067'200 + 50 * 60) + ";"),
            TLines{"30|r3"});
}

TEST_F(SqliteCommandsTest, AnAppendFillsTheColumnsTheTableHas) {
  // The table has a column spelled in capitals, one the program does not know, and a row at the
  // second record's time with values of its own.
  TConnection(Target).Execute(
      "CREATE TABLE archive (dateTime INTEGER NOT NULL PRIMARY KEY, usUnits INTEGER NOT NULL, "
      "interval INTEGER NOT NULL, OUTTEMP REAL, station TEXT DEFAULT 'home');"
      "INSERT INTO archive VALUES (1704067500, 16, 30, 99.5, 'roof');");
  WriteBytes(History, RecordBytes(Series(0, 3)));
  const TCliResult Result =
      Sqlite(History, Target, {"--append", "--units", "16", "--timezone", "UTC"});
  EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
  EXPECT_EQ(Result.Out, Summary(Target, 2, 1, 0, 0));
  // The row already there keeps its 30 minutes, 99.5 and roof. The two new rows fill OUTTEMP
  // whatever its capitals and take home from the default. The long fraction is the single 0.2
  // widened to a double.
  EXPECT_EQ(ArchiveRows(Target), (TLines{"1704067200|16|5|r0|home", "1704067500|16|30|r99.5|roof",
                                         "1704067800|16|5|r0.20000000298023224|home"}));
}

TEST_F(SqliteCommandsTest, OnlyDatesFrom1900To9999BecomeRows) {
  // Two good dates among four others: infinity counts as not finite, while day 0, the year 2 and
  // one millisecond past the latest date count as outside.
  const TRecords Records = {
      PlainRecord(0.0),  // a zeroed record: 30 December 1899
      PlainRecord(Day),
      PlainRecord(-693'000.0),  // the year 2
      PlainRecord(static_cast<double>(calendar::LatestDateTime + 1) / calendar::MillisecondsPerDay),
      PlainRecord(std::numeric_limits<double>::infinity()),
      PlainRecord(Day + 5 * Minute),
  };
  WriteBytes(History, RecordBytes(Records));
  const TCliResult Result = Sqlite(History, Target, {"--timezone", "UTC"});
  EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
  EXPECT_EQ(Result.Out, Summary(Target, 2, std::nullopt, 1, 0, 3));
  EXPECT_EQ(TConnection(Target).Rows("SELECT dateTime FROM archive ORDER BY dateTime;"),
            (TLines{"1704067200", "1704067500"}));
}

TEST_F(SqliteCommandsTest, ARowTheTableRefusesFailsTheWholeAppend) {
  WriteBytes(History, RecordBytes(Series(0, 3)));
  // Each table refuses a different row. Without a station the first new row fails, at 00:05. The
  // check names 00:10. With the unique column the row at 00:05 still goes in, since the old row's
  // NULL clashes with nothing, and the one at 00:10 repeats its value.
  const struct {
    const char* Label;
    const char* Table;
    std::string Error;
  } Cases[] = {
      {"not null", "station TEXT NOT NULL",
       "NOT NULL constraint failed: archive.station, first for the row of dateTime 1704067500"},
      {"check", "CHECK (dateTime <> 1704067800)",
       "CHECK constraint failed: dateTime <> 1704067800, first for the row of dateTime "
       "1704067800"},
      {"unique", "inTemp REAL UNIQUE",
       "UNIQUE constraint failed: archive.inTemp, first for the row of dateTime 1704067800"},
  };
  // In the last two cases a good row goes in before the bad one, so equal bytes afterwards show
  // that it was rolled back.
  for (const auto& Case : Cases) {
    std::filesystem::remove(Target);
    // A row of its own at the first record's second: that one is there already.
    TConnection(Target).Execute(
        std::string("CREATE TABLE archive (dateTime INTEGER NOT NULL PRIMARY KEY, usUnits "
                    "INTEGER NOT NULL, interval INTEGER NOT NULL, outTemp REAL, ") +
        Case.Table + "); INSERT INTO archive (dateTime, usUnits, interval, outTemp" +
        (std::string(Case.Label) == "not null" ? ", station) " : ") ") +
        "VALUES (1704067200, 17, 5, 0.1" +
        (std::string(Case.Label) == "not null" ? ", 'roof');" : ");"));
    // Taken after the connection has closed, when the file holds all that was written.
    const TBytes Before = ReadBytes(Target);
    const TCliResult Result = Sqlite(History, Target, {"--append", "--timezone", "UTC"});
    EXPECT_EQ(Result.ExitCode, 1) << Case.Label;
    EXPECT_EQ(Result.Err, Target + ": " + Case.Error + ": nothing appended.\n") << Case.Label;
    EXPECT_EQ(Result.Out, "") << Case.Label;
    EXPECT_EQ(ReadBytes(Target), Before) << Case.Label;
  }
}

TEST_F(SqliteCommandsTest, TheHistoryFileAsOutIsAUsageError) {
  WriteBytes(History, RecordBytes(Series(0, 3)));
  const TBytes Before = ReadBytes(History);
  const std::string Link = Folder / "link.dat";
  // The same file under a second name, and below it the same path spelled another way: comparing
  // the texts of the paths would miss both.
  std::filesystem::create_symlink(History, Link);
  const std::string Spelled = Folder / "./history.dat";
  const struct {
    std::string Out;
    std::vector<std::string> Options;
    std::string Problem;
  } Cases[] = {
      {History, {}, "OUT: " + History + " is FILE: the database must go to another file"},
      {Link,
       {},
       "OUT: " + Link + " is FILE (" + History + "): the database must go to another file"},
      {Spelled,
       {"--append"},
       "OUT: " + Spelled + " is FILE (" + History + "): the database must go to another file"},
  };
  for (const auto& Case : Cases) {
    const TCliResult Result = Sqlite(History, Case.Out, Case.Options);
    EXPECT_EQ(Result.ExitCode, 2) << Case.Out;
    EXPECT_TRUE(Result.Err.starts_with("usage error: " + Case.Problem + "\n")) << Result.Err;
    EXPECT_EQ(ReadBytes(History), Before) << Case.Out;
  }
  // The link is still there and nothing was written beside it.
  EXPECT_EQ(Folder.Names(), (std::vector<std::string>{"history.dat", "link.dat"}));
}

TEST_F(SqliteCommandsTest, AUsUnitsThatIsNoWholeNumberIsNamedAsFound) {
  WriteBytes(History, RecordBytes(Series(0, 3)));
  // How SQLite stores the value depends on the declared type: a column without one keeps '17' as a
  // text, where an INTEGER column would have turned it into the number. Such a row is not taken
  // for unit system 17, though it prints alike.
  const struct {
    const char* Table;
    std::string Error;
  } Cases[] = {
      {"CREATE TABLE archive (dateTime INTEGER PRIMARY KEY, usUnits, interval INTEGER);"
       "INSERT INTO archive VALUES (1, '17', 5);",
       "holds rows in usUnits '17' (a text), not 17 (--units chooses)"},
      {"CREATE TABLE archive (dateTime INTEGER PRIMARY KEY, usUnits TEXT, interval INTEGER);"
       "INSERT INTO archive VALUES (1, '17.0', 5);",
       "has a column usUnits of type TEXT, not INTEGER."},
      {"CREATE TABLE archive (dateTime INTEGER PRIMARY KEY, usUnits REAL, interval INTEGER);"
       "INSERT INTO archive VALUES (1, 17.5, 5);",
       "holds rows in usUnits 17.5 (a real number), not 17 (--units chooses)"},
  };
  for (const auto& Case : Cases) {
    std::filesystem::remove(Target);
    TConnection(Target).Execute(Case.Table);
    // Without --units the command expects 17, the number its messages name.
    const TCliResult Result = Sqlite(History, Target, {"--append"});
    EXPECT_EQ(Result.ExitCode, 1) << Case.Table;
    EXPECT_EQ(Result.Err, "The archive table of " + Target + " " + Case.Error + "\n") << Case.Table;
  }
}

TEST_F(SqliteCommandsTest, ARefusedAppendLeavesTheDatabaseAsItWas) {
  WriteBytes(History, RecordBytes(Series(0, 3)));
  const std::string Name = Target;
  // Make builds the database in each case and captures by reference, so Name must outlive the
  // table of cases. The message is compared whole, so each refusal has to name the first thing
  // wrong with its table.
  const struct {
    const char* Label;
    std::function<void()> Make;  // the database; none for a missing one
    std::vector<std::string> Options;
    std::string Error;
  } Cases[] = {
      {"other units",
       [&] {
         ASSERT_EQ(Sqlite(History, Name, {"--units", "17"}).ExitCode, 0);
       },
       {"--units", "1"},
       "The archive table of " + Name + " holds rows in usUnits 17, not 1 (--units chooses)"},
      {"no interval",
       [&] {
         TConnection(Name).Execute(
             "CREATE TABLE archive (dateTime INTEGER PRIMARY KEY, usUnits INTEGER);");
       },
       {},
       "The archive table of " + Name + " has no column interval."},
      {"no usUnits",
       [&] {
         TConnection(Name).Execute(
             "CREATE TABLE archive (dateTime INTEGER PRIMARY KEY, interval INTEGER);");
       },
       {},
       "The archive table of " + Name + " has no column usUnits."},
      {"no dateTime",
       [&] {
         TConnection(Name).Execute("CREATE TABLE archive (usUnits INTEGER, interval INTEGER);");
       },
       {},
       "The archive table of " + Name + " has no column dateTime."},
      {"dateTime not the key",
       [&] {
         TConnection(Name).Execute(
             "CREATE TABLE archive (dateTime INTEGER, usUnits INTEGER, interval INTEGER);");
       },
       {},
       "The archive table of " + Name + " does not have dateTime as its key."},
      {"no archive table",
       [&] { TConnection(Name).Execute("CREATE TABLE other (dateTime INTEGER PRIMARY KEY);"); },
       {},
       Name + " has no archive table."},
      {"not a database",
       [&] { WriteBytes(Name, RecordBytes(Series(0, 300))); },
       {},
       Name + ": file is not a database."},
      {"missing", nullptr, {}, Name + ": no such database to append to."},
  };
  for (const auto& Case : Cases) {
    std::filesystem::remove(Name);
    if (Case.Make) Case.Make();
    // Empty for the missing database, where there are no bytes to compare.
    const std::optional<TBytes> Before =
        Case.Make ? std::optional<TBytes>(ReadBytes(Name)) : std::nullopt;
    std::vector<std::string> Options = {"--append"};
    Options.insert(Options.end(), Case.Options.begin(), Case.Options.end());
    const TCliResult Result = Sqlite(History, Name, Options);
    EXPECT_EQ(Result.ExitCode, 1) << Case.Label;
    EXPECT_EQ(Result.Err, Case.Error + "\n") << Case.Label;
    EXPECT_EQ(Result.Out, "") << Case.Label;
    if (Before) {
      EXPECT_EQ(ReadBytes(Name), *Before) << Case.Label;
    } else {
      // An append must not create the database it was told to add to.
      EXPECT_FALSE(std::filesystem::exists(Name)) << Case.Label;
    }
    // No journal or temporary file left behind.
    const std::vector<std::string> Names =
        Before ? std::vector<std::string>{"archive.sdb", "history.dat"}
               : std::vector<std::string>{"history.dat"};
    // SetUp makes no files, so the folder holds the history and the database and nothing else.
    EXPECT_EQ(Folder.Names(), Names) << Case.Label;
  }
}

TEST_F(SqliteCommandsTest, ALockedDatabaseIsWaitedForAFewSeconds) {
  WriteBytes(History, RecordBytes(Series(0, 3)));
  ASSERT_EQ(Sqlite(History, Target).ExitCode, 0);
  const TBytes Before = ReadBytes(Target);
  // The next three records, so that the append has something to write and needs the lock.
  WriteBytes(History, RecordBytes(Series(3, 3)));
  {
    TConnection Writer(Target);
    // Takes the write lock at once without changing anything, so readers are still let in and the
    // file stays as it is.
    Writer.Execute("BEGIN IMMEDIATE;");
    // Returns only after the whole wait has passed, because the lock is held by this same thread
    // until the next statement.
    const TCliResult Locked = Sqlite(History, Target, {"--append"});
    EXPECT_EQ(Locked.ExitCode, 1);
    EXPECT_EQ(Locked.Err, Target + ": database is locked.\n");
    Writer.Execute("ROLLBACK;");
  }
  EXPECT_EQ(ReadBytes(Target), Before);
  // A lock let go within the wait lets the append through.
  TConnection Writer(Target);
  Writer.Execute("BEGIN IMMEDIATE;");
  // The command runs in this thread while another ends the transaction 300 milliseconds later,
  // well within the wait.
  std::thread Release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Writer.Execute("COMMIT;");
  });
  const TCliResult Waited = Sqlite(History, Target, {"--append"});
  // Joined before any check, as the thread uses Writer and must be done with it.
  Release.join();
  EXPECT_EQ(Waited.ExitCode, 0) << Waited.Err;
  EXPECT_EQ(ArchiveRows(Target).size(), 6u);
}

// ----- Faults made with the system: a full disk, a read-only mount, a kill ------------------

std::string Unchanged(bool Same) { return Same ? "unchanged" : "CHANGED"; }

// Sorted, since a directory is listed in no fixed order and the result is compared as text.
std::string NamesIn(const std::string& Path) {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(Path)) {
    Names.push_back(Entry.path().filename().string());
  }
  std::sort(Names.begin(), Names.end());
  std::string Text;
  for (const std::string& Name : Names) Text += (Text.empty() ? "" : " ") + Name;
  return Text;
}

TEST_F(SqliteCommandsTest, ANewDatabaseTakesNothingOfTheOneItReplaces) {
  WriteBytes(History, RecordBytes(Series(0, 10)));
  const TLines Expected = ExpectedRows(Series(0, 10), archive::TUnitSystem::MetricWx, 5);
  const std::string Other = Folder / "other.dat";
  // Records 30 to 69, none of them in the history, so a row of the old database that crept into
  // the new one would show.
  WriteBytes(Other, RecordBytes(Series(30, 40)));
  // HalfWritten leaves the small page cache no room and forces pages of the open transaction into
  // the file, so its journal is needed to undo them. InTheLog turns checkpoints off, so its row
  // exists in the log alone.
  for (const auto& [Label, Statements] :
       {std::pair<const char*, const char*>{"hot journal", HalfWritten}, {"WAL", InTheLog}}) {
    std::filesystem::remove(Target);
    ASSERT_EQ(Sqlite(Other, Target, {"--timezone", "UTC"}).ExitCode, 0);
    CrashAfter(Target, Statements);
    // Makes sure that the crash left its files; without them the replacement would have nothing to
    // guard against.
    ASSERT_TRUE(AnyCompanion(Target)) << Label;
    const TCliResult Result = Sqlite(History, Target, {"--timezone", "UTC"});
    EXPECT_EQ(Result.ExitCode, 0) << Label << ": " << Result.Err;
    // Looked at before the database is opened, because opening it would let SQLite use up or
    // remove the leftovers itself.
    EXPECT_FALSE(AnyCompanion(Target)) << Label;
    EXPECT_EQ(IntegrityOf(Target), "ok") << Label;
    EXPECT_EQ(ArchiveRows(Target), Expected) << Label;
  }
}

TEST_F(SqliteCommandsTest, ADatabaseAnotherProgramHasOpenIsNotReplaced) {
  WriteBytes(History, RecordBytes(Series(0, 10)));
  for (const auto& [Label, Statements] :
       {std::pair<const char*, const char*>{"writing", "BEGIN IMMEDIATE;"},
        {"reading its WAL", "PRAGMA journal_mode=WAL; SELECT count(*) FROM archive;"}}) {
    std::filesystem::remove(Target);
    // Five rows, 00:00 to 00:20, so a replacement would show by its ten.
    ASSERT_EQ(Sqlite(History, Target, {"--timezone", "UTC", "--to", "2024-01-01T00:20"}).ExitCode,
              0);
    // The other program is another process: SQLite's locks do not keep out the same one.
    int Ready[2];
    int Done[2];
    ASSERT_EQ(::pipe(Ready), 0);
    ASSERT_EQ(::pipe(Done), 0);
    const pid_t Child = ::fork();
    if (Child == 0) {
      sqlite3* Connection = nullptr;
      sqlite3_open_v2(Target.c_str(), &Connection, SQLITE_OPEN_READWRITE, nullptr);
      // The result goes to the parent as one byte, 0 for success. In the second case the SELECT is
      // over by then, but the connection stays open on the WAL.
      const int Result = sqlite3_exec(Connection, Statements, nullptr, nullptr, nullptr);
      char Byte = static_cast<char>(Result);
      (void)!::write(Ready[1], &Byte, 1);
      (void)!::read(Done[0], &Byte, 1);
      ::_exit(0);
    }
    char Byte = 1;
    // Blocks until the child holds the database open; running the command earlier would make the
    // outcome a matter of luck.
    ASSERT_EQ(::read(Ready[0], &Byte, 1), 1);
    ASSERT_EQ(Byte, 0) << Label;
    const TBytes Before = ReadBytes(Target);
    const TCliResult Result = Sqlite(History, Target, {"--timezone", "UTC"});
    (void)!::write(Done[1], &Byte, 1);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    for (const int Descriptor : {Ready[0], Ready[1], Done[0], Done[1]}) ::close(Descriptor);
    EXPECT_EQ(Result.ExitCode, 1) << Label;
    EXPECT_EQ(Result.Err, Target +
                              " is a database another program has open: not replaced; close it "
                              "there first.\n")
        << Label;
    // The child has ended before this check, so nothing but the command could have changed the
    // bytes between the two readings.
    EXPECT_EQ(ReadBytes(Target), Before) << Label;
    EXPECT_EQ(ArchiveRows(Target).size(), 5u) << Label;
  }
}

TEST_F(SqliteCommandsTest, AnAppendRecoversTheDatabaseAndChecksItFirst) {
  WriteBytes(History, RecordBytes(Series(0, 10)));
  const std::string More = Folder / "more.dat";
  WriteBytes(More, RecordBytes(Series(10, 5)));
  // A writer's crash: the journal rolled back, the WAL's rows kept, then the rows appended.
  for (const auto& [Label, Statements, Rows] :
       {std::tuple<const char*, const char*, std::size_t>{"hot journal", HalfWritten, 15},
        {"WAL", InTheLog, 16}}) {
    std::filesystem::remove(Target);
    ASSERT_EQ(Sqlite(History, Target, {"--timezone", "UTC"}).ExitCode, 0);
    CrashAfter(Target, Statements);
    const TCliResult Result = Sqlite(More, Target, {"--timezone", "UTC", "--append"});
    EXPECT_EQ(Result.ExitCode, 0) << Label << ": " << Result.Err;
    EXPECT_EQ(IntegrityOf(Target), "ok") << Label;
    EXPECT_EQ(ArchiveRows(Target).size(), Rows) << Label;
  }
  // A journal of another database left beside this one: what SQLite recovers is damaged, and
  // nothing goes into it.
  std::filesystem::remove(Target);
  // The journal is made beside a database of 300 records and kept in memory, then laid beside a
  // new one of 3,000 records at the same path. SQLite takes it for that database's own and writes
  // old pages over new ones.
  WriteBytes(History, RecordBytes(Series(0, 300)));
  ASSERT_EQ(Sqlite(History, Target, {"--timezone", "UTC"}).ExitCode, 0);
  CrashAfter(Target,
             "PRAGMA cache_size=2; BEGIN; CREATE TABLE junk (x); WITH RECURSIVE n(i) AS (SELECT 1 "
             "UNION ALL SELECT i + 1 FROM n WHERE i < 500) INSERT INTO junk SELECT "
             "randomblob(900) FROM n;");
  const std::string Journal = Target + "-journal";
  const TBytes StaleJournal = ReadBytes(Journal);
  WriteBytes(History, RecordBytes(Series(0, 3000)));
  // Both files go, so the larger database starts without the journal and gets it only when it is
  // complete.
  std::filesystem::remove(Target);
  std::filesystem::remove(Journal);
  ASSERT_EQ(Sqlite(History, Target, {"--timezone", "UTC"}).ExitCode, 0);
  WriteBytes(Journal, StaleJournal);
  const TCliResult Damaged = Sqlite(More, Target, {"--timezone", "UTC", "--append"});
  EXPECT_EQ(Damaged.ExitCode, 1) << Damaged.Out << IntegrityOf(Target);
  // The text in the brackets is SQLite's finding, which depends on the pages hit, so only what
  // stands around it is compared.
  EXPECT_TRUE(Damaged.Err.starts_with(Target + " fails SQLite's integrity check after its "
                                               "recovery ("))
      << Damaged.Err;
  EXPECT_TRUE(Damaged.Err.ends_with("): nothing appended.\n")) << Damaged.Err;
}

TEST_F(SqliteCommandsTest, AFullDiskKeepsTheOldDatabase) {
  // 40,000 rows need some 7 MB; the file system has 1 MB, room for the empty tables of a new
  // database and its first rows.
  bench::WriteHistoryFile(History, 40'000, 0);
  const std::string Small = Folder / "small";
  std::filesystem::create_directory(Small);
  const std::string Old = Folder / "old.dat";
  WriteBytes(Old, RecordBytes(Series(0, 50)));
  // The mount is made in a child process and vanishes with it. Assertions made there would not
  // reach this process, so the child gives back a report in text and the parent compares it.
  const std::string Report = reliability::RunInChild([&]() -> std::string {
    const std::string Problem = reliability::MountPrivateTmpfs(Small, "size=1m,mode=0777");
    // Where the system allows no such mount, the reason travels in the report and the test is
    // skipped, not failed.
    if (!Problem.empty()) return "skip: " + Problem;
    const std::string Database = Small + "/archive.sdb";
    if (Sqlite(Old, Database).ExitCode != 0) return "the old database could not be written";
    const TLines Rows = ArchiveRows(Database);
    const TBytes Bytes = ReadBytes(Database);
    const TCliResult Appended = Sqlite(History, Database, {"--append"});
    std::string Result = "append: " + std::to_string(Appended.ExitCode) + " " + Appended.Err;
    // After a failed append the rows are what counts: the rollback restores them, so they are
    // compared instead of the bytes.
    Result += "rows: " + Unchanged(ArchiveRows(Database) == Rows) + "\n";
    Result += "integrity: " + IntegrityOf(Database) + "\n";
    // The bytes are read again after the integrity check, so the next comparison starts from the
    // file as it stands before the replacement is tried.
    const TBytes Checked = ReadBytes(Database);
    const TCliResult Replaced = Sqlite(History, Database);
    Result += "new: " + std::to_string(Replaced.ExitCode) + " " + Replaced.Err;
    Result += "file: " + Unchanged(ReadBytes(Database) == Checked) + "\n";
    // Only the database may remain: a temporary file or journal left behind would also keep the
    // small disk full.
    Result += "folder: " + NamesIn(Small) + "\n";
    return Result;
  });
  if (Report.starts_with("skip: ")) GTEST_SKIP() << Report.substr(6);
  // The path is worked out again here, as the child's variable does not exist in this process.
  const std::string Database = Small + "/archive.sdb";
  EXPECT_EQ(Report, "append: 1 " + Database +
                        ": database or disk is full.\n"
                        "rows: unchanged\nintegrity: ok\n"
                        "new: 1 " +
                        Database +
                        ": database or disk is full.\nfile: unchanged\nfolder: archive.sdb\n");
}

TEST_F(SqliteCommandsTest, AReadOnlyDatabaseGivesSqlitesError) {
  const std::string Media = Folder / "media";
  const std::string ReadOnly = Folder / "readonly";
  std::filesystem::create_directory(Media);
  std::filesystem::create_directory(ReadOnly);
  WriteBytes(History, RecordBytes(Series(0, 3)));
  // The folder is mounted twice: writable at Media, where the database is made, and read-only at
  // ReadOnly, where the append is tried.
  const std::string Report = reliability::RunInChild([&]() -> std::string {
    const std::string Problem = reliability::MountPrivateTmpfs(Media, "size=1m,mode=0777");
    if (!Problem.empty()) return "skip: " + Problem;
    if (Sqlite(History, Media + "/archive.sdb").ExitCode != 0) return "no database";
    // Two calls are needed, as Linux ignores the read-only flag on the call that makes the bind
    // mount and takes it only when remounting.
    if (::mount(Media.c_str(), ReadOnly.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, ReadOnly.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
            0) {
      return "skip: no read-only bind mount: " + reliability::Failed("mount(MS_BIND)");
    }
    const TBytes Before = ReadBytes(Media + "/archive.sdb");
    // Later records than those in the database, so the append really has to write.
    WriteBytes(History, RecordBytes(Series(3, 3)));
    const TCliResult Appended = Sqlite(History, ReadOnly + "/archive.sdb", {"--append"});
    return "append: " + std::to_string(Appended.ExitCode) + " " + Appended.Err +
           "file: " + Unchanged(ReadBytes(Media + "/archive.sdb") == Before) + "\n";
  });
  if (Report.starts_with("skip: ")) GTEST_SKIP() << Report.substr(6);
  EXPECT_EQ(Report, "append: 1 " + ReadOnly +
                        "/archive.sdb: attempt to write a readonly database.\nfile: unchanged\n");
}

TEST_F(SqliteCommandsTest, AKilledAppendLeavesTheOldRows) {
  // The old rows are the first of the records appended: a finished append keeps them too.
  constexpr std::uint32_t Count = 300'000;
  bench::WriteHistoryFile(History, Count, 0);
  const std::string Old = Folder / "old.dat";
  const TBytes All = ReadBytes(History);
  // The first 1,000 records of the same file, so a finished append and an undone one both contain
  // the old rows.
  WriteBytes(Old, TBytes(All.begin(), All.begin() + 1000 * THistoryRecord::Size));
  // SQLite makes this file when a transaction is about to change the database, so its appearance
  // tells that the append is under way.
  const std::string Journal = Target + "-journal";
  int Interrupted = 0;
  for (int Round = 0; Round < 3; ++Round) {
    std::filesystem::remove(Target);
    ASSERT_EQ(Sqlite(Old, Target).ExitCode, 0);
    const TLines Rows = ArchiveRows(Target);
    ASSERT_EQ(Rows.size(), 1000u);
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    // The child leaves with _exit, so it runs none of the cleanup of the test it was copied from,
    // such as removing the folder both processes share.
    if (Child == 0) ::_exit(Sqlite(History, Target, {"--append"}).ExitCode);
    // Killed once the append has begun to change the database, a little later each round.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Looks every 200 microseconds, for at most 20 seconds in case no journal ever appears.
    while (!std::filesystem::exists(Journal) && std::chrono::steady_clock::now() < Deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The kill comes 0, 20 and 40 milliseconds after the journal was seen, to meet the append at
    // different stages.
    std::this_thread::sleep_for(std::chrono::milliseconds(20 * Round));
    ::kill(Child, SIGKILL);
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    // An append that ended before the signal exits by itself and is not counted.
    if (WIFSIGNALED(Status)) ++Interrupted;
    // Opening the database here is what rolls a leftover journal back.
    const TLines After = ArchiveRows(Target);
    // All or nothing: 1,000 rows if the kill came before the commit, all 300,000 if it came after.
    EXPECT_TRUE(After.size() == 1000u || After.size() == Count) << "round " << Round;
    // Needs both lists sorted, which reading in time order gives for texts whose times have the
    // same number of digits.
    EXPECT_TRUE(std::includes(After.begin(), After.end(), Rows.begin(), Rows.end()))
        << "round " << Round;
    EXPECT_EQ(IntegrityOf(Target), "ok") << "round " << Round;
  }
  // One interrupted append is enough; with none, the rounds would have tested only finished ones.
  EXPECT_GT(Interrupted, 0) << "every append ended before its kill";
}

TEST_F(SqliteCommandsTest, ANewDatabaseThatFailsLeavesTheOldFileAndNoOther) {
  // Three blocks a pass: the fourth read of the records is in the pass that writes the rows.
  bench::WriteHistoryFile(History, 300'000, 0);
  // Three bytes that are no database, enough to see whether the old file was kept.
  const TBytes Old = {'o', 'l', 'd'};
  const struct {
    const char* Label;
    history::os::TFileCall Call;
    int Nth;  // the call of that kind that fails, from 1
    const char* Error;
  } Cases[] = {
      {"read of the records", history::os::TFileCall::Read, 6, "I/O error 5."},
      {"flush", history::os::TFileCall::Flush, 1, "I/O error 5."},
      {"permissions", history::os::TFileCall::Permissions, 1, "I/O error 5."},
      {"rename", history::os::TFileCall::Rename, 1, "I/O error 5."},
  };
  for (const auto& Case : Cases) {
    WriteBytes(Target, Old);
    // Counted afresh for each case through the reference in the hook, which must not outlive this
    // variable.
    int Calls = 0;
    history::os::SetFaultHook(
        [&](history::os::TFileCall Call) -> std::optional<history::os::TInjectedFault> {
          // The count rises only on calls of the kind wanted, as the second half of the condition
          // runs only when the first holds. Every other call goes through untouched, and so do
          // those after the one that failed.
          if (Call == Case.Call && ++Calls == Case.Nth) return history::os::TInjectedFault{5, {}};
          return std::nullopt;
        });
    const TCliResult Result = Sqlite(History, Target);
    // Taken off before the checks, so that no file call of theirs is counted or failed.
    history::os::SetFaultHook({});
    EXPECT_EQ(Result.ExitCode, 1) << Case.Label;
    EXPECT_EQ(Result.Err, std::string(Case.Error) + "\n") << Case.Label;
    EXPECT_EQ(ReadBytes(Target), Old) << Case.Label;
    // The unfinished database must be gone whichever step failed, from the first reads to the
    // rename at the end.
    EXPECT_EQ(Folder.Names(), (std::vector<std::string>{"archive.sdb", "history.dat"}))
        << Case.Label;
  }
}

}  // namespace

namespace {

#ifndef METEODAT_SANITIZED
// The real program in a child whose address space is limited to Kilobytes, as `ulimit -v` limits
// it: its exit code, or -1 where it did not end by itself.
int RunWithAddressLimit(std::vector<std::string> Arguments, rlim_t Kilobytes) {
  // The list is taken by value because the program's path is put in front of it.
  Arguments.insert(Arguments.begin(), METEODAT_CLI_PROGRAM);
  std::vector<char*> Argv;
  // The pointers lead into the strings of Arguments, which must not change from here on; execv
  // wants a null pointer as the last.
  for (std::string& Argument : Arguments) Argv.push_back(Argument.data());
  Argv.push_back(nullptr);
  const pid_t Child = ::fork();
  if (Child == 0) {
    // setrlimit counts in bytes, so the kilobytes are multiplied by 1,024. The limit is set in the
    // child alone, and both the soft and the hard one, and it stays in force through execv.
    const rlimit Limit{Kilobytes * 1024, Kilobytes * 1024};
    // The codes 126 and 127 mark a limit that could not be set and a program that could not be
    // started, so neither can pass for success.
    if (::setrlimit(RLIMIT_AS, &Limit) != 0) ::_exit(126);
    // The standard output is thrown away; error messages still reach the test's own output.
    const int Quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(Quiet, 1);
    ::execv(Argv[0], Argv.data());
    ::_exit(127);
  }
  int Status = 0;
  // A child ended by a signal has no exit code and gives -1, which equals none of the codes a
  // program can return.
  if (::waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status)) return -1;
  return WEXITSTATUS(Status);
}

#endif

TEST_F(SqliteCommandsTest, ANewDatabaseAndAnAppendFitInAFixedAddressSpace) {
#ifdef METEODAT_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory needs terabytes of address space";
#else
  // SQLite's page cache, the blocks read and the seconds taken in a few megabytes: the whole
  // program within the 150 MB `ulimit -v 150000` gives it.
  bench::WriteHistoryFile(History, 60'000, 0);
  // The first 30,000 records make a new database; the append then reads the whole file and has to
  // find those rows already there.
  EXPECT_EQ(RunWithAddressLimit({"sqlite", History, Target, "--timezone", "UTC", "--last", "30000"},
                                150'000),
            0);
  EXPECT_EQ(
      RunWithAddressLimit({"sqlite", History, Target, "--timezone", "UTC", "--append"}, 150'000),
      0);
  // Gives 1 when the wind's table has as many days as the temperature's has days with a value:
  // each day summarised, none left empty by a part that ran short of memory.
  EXPECT_EQ(TConnection(Target).Rows("SELECT count(*) = (SELECT count(*) FROM archive_day_outTemp "
                                     "WHERE count > 0) FROM archive_day_wind;"),
            TLines{"1"});
  // A lower bound, not the exact number, since records of the generated file may be left out as
  // rows.
  EXPECT_GT(std::stoll(TConnection(Target).Rows("SELECT count(*) FROM archive;").at(0)), 59'000);
  // A limit no program runs in: the child's failure is seen, not taken for success.
  EXPECT_NE(RunWithAddressLimit({"sqlite", History, Folder / "other.sdb"}, 2'000), 0);
#endif
}

}  // namespace

namespace {

// The shortest digits of a real as a single, as the weewx CSV writes it.
std::string SingleText(const std::string& Cell) {
  // A database NULL is an empty field in the CSV, and whole numbers such as the time pass
  // unchanged.
  if (Cell == "NULL") return "";
  if (Cell[0] != 'r') return Cell;
  char Text[32];
  // The database holds the single widened to a double. Read back as a single, 0.20000000298023224
  // needs no more than 0.2 to be told from its neighbours.
  const auto Result = std::to_chars(Text, Text + sizeof Text, std::stof(Cell.substr(1)));
  // to_chars writes no terminating zero, so the end comes from its result.
  return std::string(Text, Result.ptr);
}

TEST_F(SqliteCommandsTest, TheWeewxCsvHoldsTheDatabasesRowsAndItsImportConfMapsIt) {
  TRecords Records = Series(0, 6);
  // Record 3 has a NaN temperature and a sector beyond the compass, which must leave two fields
  // empty and the rest of its line in place.
  Records[3] = testsupport::TRecordBuilder(Records[3])
                   .SingleBits(THistoryRecord::OffsetTempOutdoor, 0x7fc0'0000)
                   .Sector(40);
  WriteBytes(History, RecordBytes(Records));
  const std::string Csv = Folder / "import.csv";
  const TCliResult Result =
      RunCli({"csv", History, Csv, "--dialect", "weewx", "--timezone", "Europe/Paris",
              "--print-import-conf", "--from", "2024-01-01T00:05"});
  ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
  // The same zone and the same start as for the CSV, so that both hold the same rows.
  ASSERT_EQ(Sqlite(History, Target, {"--timezone", "Europe/Paris", "--from", "2024-01-01T00:05"})
                .ExitCode,
            0);
  const std::string Header =
      "dateTime,barometer,pressure,outTemp,inTemp,outHumidity,inHumidity,windSpeed,windDir,"
      "windGust,rain";
  std::string Expected = Header + "\n";
  // The expected file is made from the rows in the database, so the two ways out of the program
  // are held against each other.
  for (const std::string& Row :
       TConnection(Target).Rows("SELECT " + Header + " FROM archive ORDER BY dateTime;")) {
    std::string Line;
    std::size_t Start = 0;
    while (true) {
      const std::size_t Bar = Row.find('|', Start);
      Line += SingleText(Row.substr(Start, Bar - Start));
      // Leaves before the comma is added, so a line does not end in one.
      if (Bar == std::string::npos) break;
      Line += ",";
      Start = Bar + 1;
    }
    Expected += Line + "\n";
  }
  const TBytes Written = ReadBytes(Csv);
  EXPECT_EQ(std::string(Written.begin(), Written.end()), Expected);
  // A fixed line in case both sides were wrong alike: record 2 at 00:10 in Paris is 1,704,067,200
  // + 600 - 3,600 = 1,704,064,200, with 0.2 degrees and 0.5 mm since the record before.
  EXPECT_NE(Expected.find("\n1704064200,1012,1000,0.2,21,60,45,3,90,5,0.5\n"), std::string::npos)
      << Expected;
  // Record 3: nothing between the commas for outTemp and windDir.
  EXPECT_NE(Expected.find(",1012,1000,,21,60,45,3,,5,0.5\n"), std::string::npos) << Expected;
  // The import configuration: the file by its full name, each field of the header mapped to
  // itself with a unit, the rain per record.
  const std::string& Conf = Result.Out;
  EXPECT_TRUE(Conf.find("source = CSV\n") != std::string::npos) << Conf;
  EXPECT_NE(Conf.find("    file = " + std::filesystem::absolute(Csv).string() + "\n"),
            std::string::npos)
      << Conf;
  // Takes the field names out of the header itself, so a column added there must be mapped too.
  std::size_t Start = 0;
  while (Start < Header.size()) {
    // After the last field find gives npos; the minimum makes it the length of the header, and
    // Start then passes the end and stops the loop.
    const std::size_t Comma = std::min(Header.find(',', Start), Header.size());
    const std::string Field = Header.substr(Start, Comma - Start);
    // The indentation is part of the text searched for, because the nesting of the section is to
    // be checked along with its name.
    const std::size_t Section =
        Conf.find("        [[[" + Field + "]]]\n            source_field = " + Field +
                  "\n            unit = ");
    EXPECT_NE(Section, std::string::npos) << Field;
    Start = Comma + 1;
  }
  // The rain column holds the fall of each record and not the counter, so an import must not take
  // differences again.
  EXPECT_NE(Conf.find("unit = mm\n            is_cumulative = False\n"), std::string::npos);
  EXPECT_NE(Conf.find("unit = unix_epoch\n"), std::string::npos);

  // Options that have no meaning without the weewx dialect are refused rather than ignored. The
  // last case would mix the configuration with the rows on one output.
  const struct {
    std::vector<std::string> Arguments;
    const char* Problem;
  } Refused[] = {
      {{"csv", History, Csv, "--timezone", "UTC"}, "--timezone: needs --dialect weewx"},
      {{"csv", History, Csv, "--dialect", "iso", "--print-import-conf"},
       "--print-import-conf: needs --dialect weewx"},
      {{"csv", History, "-", "--dialect", "weewx", "--print-import-conf"},
       "--print-import-conf: prints to the standard output: OUT must be a file"},
  };
  for (const auto& Case : Refused) {
    const TCliResult Usage = RunCli(Case.Arguments);
    EXPECT_EQ(Usage.ExitCode, 2) << Case.Problem;
    EXPECT_TRUE(Usage.Err.starts_with("usage error: " + std::string(Case.Problem) + "\n"))
        << Usage.Err;
  }
}

}  // namespace
