// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An SQLite database with a weather server's archive table, for meteodat-cli sqlite. Only
// where the build has SQLite.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "archive/ArchiveRows.h"
#include "archive/DaySummaries.h"
#include "history/FileAccess.h"

struct sqlite3;
struct sqlite3_stmt;

namespace cli {

// How rows reach the database: a new one in place of the target, or added to an existing one.
enum class TArchiveMode { Create, Append };

// The rows of one run, written in one transaction. Every failure throws: EInOutError for the
// temporary file of a new database (as os::TReplacement), std::runtime_error
// "<target>: <what is wrong>" for the rest, SQLite's own message where it reports the fault
// ("database is locked", "file is not a database", "database or disk is full"). A failure
// leaves the target as it was: a new database's temporary file is removed, an append is rolled
// back.
class TArchiveDatabase {
 public:
  // Create: the archive table of archive::ArchiveColumns(), the day tables of its observation
  // types and the wind's, and their metadata (Version), in a temporary file in Target's folder;
  // only the columns rows fill are written, the others left NULL. Append: Target must be an SQLite
  // database with an archive table that has every required column (none of them of text), dateTime
  // as its key and no row in other units than Units; the rows go into the columns it has, a row
  // whose dateTime is there already being left out, any other row the table refuses (NOT NULL,
  // CHECK, UNIQUE) failing the append. The database is locked for writing at once, after a wait of
  // a few seconds for another writer; a journal or WAL beside it is recovered by SQLite and the
  // result must pass its integrity check. Create locks the database it replaces, if Target is one,
  // until the new one is in place (refused when another program has it open) and removes its
  // journal, WAL and WAL index after the rename.
  TArchiveDatabase(const std::string& Target, TArchiveMode Mode, archive::TUnitSystem Units);
  TArchiveDatabase(const TArchiveDatabase&) = delete;
  TArchiveDatabase& operator=(const TArchiveDatabase&) = delete;
  ~TArchiveDatabase();

  // One row, its cells in the order of archive::ArchiveColumns().
  void Insert(std::span<const archive::TCell> Row);

  // The archive day of a Unix second on the station's clock (archive::TArchiveDay).
  using TDayOf = std::function<archive::TArchiveDay(std::int64_t Second)>;

  // The day summaries of every archive day a row was written in, made again from all the
  // table's rows of the day (archive::TDaySummary), in the transaction the rows went in: a new
  // database has one table per observation type of its archive table and the wind's, an append
  // fills those of the database's archive_day_ tables that an archive column (or, for the wind,
  // windSpeed) names, and none where it has none. archive_day__metadata's lastUpdate becomes the
  // table's last dateTime where the database keeps one; days from the one it named on are made
  // again too. Call once, after the last Insert; throws as Insert.
  void WriteDaySummaries(const TDayOf& DayOf);

  // Of a new database: the days of the rows to come, so that, while they come in time order,
  // each day's summary is made as its rows go in, not read back. Call before the first Insert;
  // WriteDaySummaries is still needed. Throws nothing but std::bad_alloc.
  void StreamDaySummaries(TDayOf DayOf);

  // Ends the transaction; a new database is then closed, flushed and renamed over the target.
  void Commit();

  // Of an append: the dateTime of the table's last row before DateTime, read in the transaction
  // the rows go in; none where there is no such row.
  std::optional<std::int64_t> PreviousDateTime(std::int64_t DateTime);

  std::uint64_t Written() const { return FWritten; }
  std::uint64_t Present() const { return FPresent; }  // left out, their dateTime there already

 private:
  // The steps of the constructor from the open of the database file Name on.
  void Open(const std::string& Name, int Flags, TArchiveMode Mode, archive::TUnitSystem Units);
  // Finalizes, rolls back an append's transaction and closes what is open.
  void Release() noexcept;
  [[noreturn]] void Fail() const;  // throws SQLite's last error
  void Execute(const std::string& Statements);
  void CheckTable(archive::TUnitSystem Units);  // chooses FBound
  void PrepareInsert(TArchiveMode Mode);
  // Of a new database: locks the database it replaces, if Target is one, against every other
  // connection until the new one is in its place; throws when another program has it open.
  void LockReplaced();
  void CheckIntegrity();  // of an append, in its transaction
  [[noreturn]] void FailRecovery(const std::string& Verdict) const;
  void ReleaseReplaced() noexcept;
  void CreateDaySummaryTables();
  // The day tables to fill: those of Names, of the archive columns, the database has.
  void FindDaySummaryTables(const std::vector<std::string>& Names);
  void SummariseDay(const archive::TArchiveDay& Day, sqlite3_stmt* Rows,
                    archive::TDaySummary& Summary, std::vector<std::optional<double>>& Values);
  void WriteDay(const archive::TArchiveDay& Day, const archive::TDaySummary& Summary);
  void StreamRow(std::span<const archive::TCell> Row);
  sqlite3_stmt* Prepare(const std::string& Statement);
  std::optional<std::int64_t> SingleWhole(const std::string& Query);

  // The files SQLite keeps beside a database of that name: its journal, WAL and WAL index.
  static std::vector<std::string> CompanionNames(const std::string& Name);

  std::string FTarget;
  std::optional<history::os::TReplacement> FFile;  // of a new database
  sqlite3* FDatabase = nullptr;
  sqlite3* FReplaced = nullptr;  // of a new database: the one it replaces, locked
  std::string FReplacedName;     // its name as SQLite resolved it (or Target)
  sqlite3_stmt* FInsert = nullptr;
  sqlite3_stmt* FPresentQuery = nullptr;   // of an append: whether a dateTime is there already
  std::vector<std::size_t> FBound;         // the columns written, as indexes into a row
  std::vector<std::string> FTableColumns;  // of an append: the archive table's, as it names them
  std::vector<std::string> FSummaryTypes;  // the archive columns that have a day table
  std::vector<bool> FSummaryRead;          // whether a type's values are read (or all NULL)
  archive::TWindPlaces FWindPlaces;        // among FSummaryTypes, where it has the wind's table
  std::vector<sqlite3_stmt*> FDayInserts;  // one per type, then the wind's
  bool FHasMetadata = false;
  std::set<std::int64_t> FTouchedDays;  // the UTC day numbers rows were written in
  std::optional<std::int64_t> FLastTouchedDay;
  // The summary of the day the rows of a new database are in, while they come in time order.
  TDayOf FStreamDayOf;
  bool FStreaming = false;
  std::optional<std::int64_t> FStreamLast;
  std::optional<archive::TArchiveDay> FStreamDay;
  std::optional<archive::TDaySummary> FStreamSummary;
  std::vector<std::size_t> FSummaryColumns;  // of each type, its index into a row, if any
  std::vector<std::optional<double>> FStreamValues;
  bool FInTransaction = false;
  std::uint64_t FWritten = 0;
  std::uint64_t FPresent = 0;
};

}  // namespace cli
