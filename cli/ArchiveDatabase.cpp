// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ArchiveDatabase.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace cli {

namespace {

// How long an append waits for another program's write lock to go.
constexpr int LockWaitMilliseconds = 3'000;
// SQLite's page cache, of a fixed size whatever the database's: rows that come in time order
// touch the tree's right edge alone, and its upper pages for tens of millions of rows fit.
const char* const CacheSize = "PRAGMA cache_size=-8192;";

// CheckTable's queries spell this name out, so a change here must be made there too.
const char* const TableName = "archive";

// A name in SQL, whatever it holds: the names of an existing database are outside input.
std::string Quoted(std::string_view Name) {
  std::string Text = "\"";
  for (const char Character : Name) {
    if (Character == '"') Text += '"';
    Text += Character;
  }
  return Text + "\"";
}

// The server's tables of day summaries: one per observation type, and the wind vector's with
// its extra columns; the metadata with the layout's version.
const char* const DayTablePrefix = "archive_day_";
const char* const WindType = "wind";
const char* const ScalarColumns =
    "dateTime INTEGER NOT NULL UNIQUE PRIMARY KEY, min REAL, mintime INTEGER, max REAL, "
    "maxtime INTEGER, sum REAL, count INTEGER, wsum REAL, sumtime INTEGER";
const char* const WindColumns =
    ", max_dir REAL, xsum REAL, ysum REAL, dirsumtime INTEGER, squaresum REAL, wsquaresum REAL";
const char* const ScalarNames = "dateTime, min, mintime, max, maxtime, sum, count, wsum, sumtime";
const char* const WindNames = ", max_dir, xsum, ysum, dirsumtime, squaresum, wsquaresum";
const char* const MetadataTable = "archive_day__metadata";
const char* const SummaryVersion = "4.0";
constexpr std::int64_t SecondsPerDay = 86'400;

std::int64_t FloorDay(std::int64_t Second) {
  return Second >= 0 ? Second / SecondsPerDay : -((-Second + SecondsPerDay - 1) / SecondsPerDay);
}

bool SameName(std::string_view Left, std::string_view Right) {
  // SQLite's names are the same in either case, of ASCII letters.
  if (Left.size() != Right.size()) return false;
  for (std::size_t Index = 0; Index < Left.size(); ++Index) {
    const auto Lower = [](char Character) {
      return Character >= 'A' && Character <= 'Z' ? static_cast<char>(Character - 'A' + 'a')
                                                  : Character;
    };
    if (Lower(Left[Index]) != Lower(Right[Index])) return false;
  }
  return true;
}

// Whether a column declared of Type keeps its values as texts: SQLite's rule of affinity.
bool HasTextAffinity(const std::string& Type) {
  std::string Upper;
  for (const char Character : Type) {
    Upper +=
        Character >= 'a' && Character <= 'z' ? static_cast<char>(Character - 'a' + 'A') : Character;
  }
  if (Upper.find("INT") != std::string::npos) return false;
  return Upper.find("CHAR") != std::string::npos || Upper.find("CLOB") != std::string::npos ||
         Upper.find("TEXT") != std::string::npos;
}

// The statement that makes the archive table: the required columns whole numbers that are
// never NULL, the first one the key, the others reals.
std::string CreateTableStatement() {
  // The key column comes out as "dateTime" INTEGER NOT NULL PRIMARY KEY, which SQLite makes the
  // row's own id, so the key needs no separate index.
  std::string Statement = "CREATE TABLE " + std::string(TableName) + " (";
  bool First = true;
  for (const archive::TArchiveColumn& Column : archive::ArchiveColumns()) {
    if (!First) Statement += ", ";
    Statement += Quoted(Column.Name);
    Statement += Column.Required ? " INTEGER NOT NULL" : " REAL";
    if (First) Statement += " PRIMARY KEY";
    First = false;
  }
  return Statement + ");";
}

}  // namespace

TArchiveDatabase::TArchiveDatabase(const std::string& Target, TArchiveMode Mode,
                                   archive::TUnitSystem Units)
    : FTarget(Target) {
  std::string Name = Target;
  int Flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (Mode == TArchiveMode::Create) {
    FFile.emplace(Target, history::os::TSharing::ReadWrite);
    if (FFile->TemporaryName().empty()) {
      throw std::runtime_error(Target +
                               " is not a regular file: a database cannot be written "
                               "there");
    }
    Name = FFile->TemporaryName();
    // A fresh name; still, nothing of an earlier file of that name may reach the new database.
    for (const std::string& Companion : CompanionNames(Name)) {
      std::error_code Ignored;
      std::filesystem::remove(Companion, Ignored);
    }
  } else {
    struct stat Info {};
    if (::stat(Target.c_str(), &Info) != 0 && errno == ENOENT) {
      throw std::runtime_error(Target + ": no such database to append to");
    }
  }
  // A constructor that throws runs no destructor: what is open by then is released here.
  try {
    if (Mode == TArchiveMode::Create) LockReplaced();
    Open(Name, Flags, Mode, Units);
  } catch (...) {
    Release();
    throw;
  }
}

void TArchiveDatabase::Open(const std::string& Name, int Flags, TArchiveMode Mode,
                            archive::TUnitSystem Units) {
  // SQLite gives a handle to close even when the open fails.
  if (sqlite3_open_v2(Name.c_str(), &FDatabase, Flags, nullptr) != SQLITE_OK) Fail();
  sqlite3_extended_result_codes(FDatabase, 1);
  if (Mode == TArchiveMode::Create) {
    // The rename makes the new database whole or leaves the target alone: no journal needed,
    // and the flush comes with the rename.
    Execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; PRAGMA locking_mode=EXCLUSIVE;");
    Execute(CacheSize);
    Execute(CreateTableStatement());
    Execute("BEGIN;");
    FInTransaction = true;
    // The columns rows never fill are NULL without a word of the insert.
    for (std::size_t Index = 0; Index < archive::ArchiveColumns().size(); ++Index) {
      if (archive::ArchiveColumns()[Index].Value != nullptr) FBound.push_back(Index);
    }
    CreateDaySummaryTables();
  } else {
    sqlite3_busy_timeout(FDatabase, LockWaitMilliseconds);
    // A journal or WAL left beside the database: SQLite recovers it as the lock is taken, and
    // what it recovered must be a sound database before rows go into it.
    const char* Resolved = sqlite3_db_filename(FDatabase, "main");
    bool Recovered = false;
    for (const std::string& Companion :
         CompanionNames(Resolved != nullptr && *Resolved != 0 ? Resolved : Name)) {
      std::error_code Ignored;
      if (!Companion.ends_with("-shm") && std::filesystem::exists(Companion, Ignored)) {
        Recovered = true;
      }
    }
    // The lock first, so that the table cannot change between its check and the rows.
    if (sqlite3_exec(FDatabase, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr) != SQLITE_OK) {
      if (Recovered && (sqlite3_extended_errcode(FDatabase) & 0xff) == SQLITE_CORRUPT) {
        FailRecovery(sqlite3_errmsg(FDatabase));
      }
      Fail();
    }
    FInTransaction = true;
    if (Recovered) CheckIntegrity();
    Execute(CacheSize);  // which reads the schema: after the check
    CheckTable(Units);
    FindDaySummaryTables(FTableColumns);
  }
  PrepareInsert(Mode);
}

TArchiveDatabase::~TArchiveDatabase() { Release(); }

std::vector<std::string> TArchiveDatabase::CompanionNames(const std::string& Name) {
  return {Name + "-journal", Name + "-wal", Name + "-shm"};
}

void TArchiveDatabase::LockReplaced() {
  FReplacedName = FTarget;
  std::error_code Ignored;
  if (!std::filesystem::is_regular_file(FTarget, Ignored)) return;
  if (sqlite3_open_v2(FTarget.c_str(), &FReplaced, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK) {
    ReleaseReplaced();
    return;  // no database SQLite can open: nothing of it to lock
  }
  const char* Resolved = sqlite3_db_filename(FReplaced, "main");
  if (Resolved != nullptr && *Resolved != 0) FReplacedName = Resolved;
  sqlite3_busy_timeout(FReplaced, LockWaitMilliseconds);
  // Out of WAL mode first, so that the lock is one on the file itself; then the lock, kept past
  // the transaction. Taking it recovers a journal left by a writer that crashed.
  const int Result = sqlite3_exec(
      FReplaced, "PRAGMA journal_mode=DELETE; PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;",
      nullptr, nullptr, nullptr);
  if (Result == SQLITE_OK) return;
  const int Code = Result & 0xff;
  ReleaseReplaced();
  if (Code == SQLITE_BUSY || Code == SQLITE_LOCKED) {
    throw std::runtime_error(FTarget +
                             " is a database another program has open: not replaced; close it "
                             "there first");
  }
  // Not a database, or a damaged one: replaced as any other file.
}

void TArchiveDatabase::ReleaseReplaced() noexcept {
  if (FReplaced != nullptr) sqlite3_close(FReplaced);
  FReplaced = nullptr;
}

void TArchiveDatabase::CheckIntegrity() {
  sqlite3_stmt* Query = nullptr;
  if (sqlite3_prepare_v2(FDatabase, "PRAGMA integrity_check(1);", -1, &Query, nullptr) !=
      SQLITE_OK) {
    // A schema too damaged to read.
    if ((sqlite3_extended_errcode(FDatabase) & 0xff) == SQLITE_CORRUPT) {
      FailRecovery(sqlite3_errmsg(FDatabase));
    }
    Fail();
  }
  const int Step = sqlite3_step(Query);
  std::string Verdict;
  if (Step == SQLITE_ROW) {
    const unsigned char* Text = sqlite3_column_text(Query, 0);
    Verdict = Text != nullptr ? reinterpret_cast<const char*>(Text) : "";
  }
  // A damage the check cannot even walk past is its verdict too.
  if (Step != SQLITE_ROW && (sqlite3_extended_errcode(FDatabase) & 0xff) == SQLITE_CORRUPT) {
    Verdict = sqlite3_errmsg(FDatabase);
  }
  sqlite3_finalize(Query);
  if (Verdict.empty()) Fail();
  if (Verdict != "ok") FailRecovery(Verdict);
}

void TArchiveDatabase::FailRecovery(const std::string& Verdict) const {
  throw std::runtime_error(FTarget + " fails SQLite's integrity check after its recovery (" +
                           Verdict + "): nothing appended");
}

void TArchiveDatabase::Release() noexcept {
  for (sqlite3_stmt* Statement : FDayInserts) sqlite3_finalize(Statement);
  FDayInserts.clear();
  if (FInsert != nullptr) sqlite3_finalize(FInsert);
  FInsert = nullptr;
  if (FPresentQuery != nullptr) sqlite3_finalize(FPresentQuery);
  FPresentQuery = nullptr;
  // A new database's temporary file goes with FFile: nothing to undo in it.
  if (FInTransaction && !FFile) sqlite3_exec(FDatabase, "ROLLBACK;", nullptr, nullptr, nullptr);
  FInTransaction = false;
  if (FDatabase != nullptr) sqlite3_close(FDatabase);
  FDatabase = nullptr;
  ReleaseReplaced();
}

void TArchiveDatabase::Fail() const {
  // The handle is null only when SQLite could not allocate it.
  const char* Message = FDatabase != nullptr ? sqlite3_errmsg(FDatabase) : "out of memory";
  throw std::runtime_error(FTarget + ": " + Message);
}

void TArchiveDatabase::Execute(const std::string& Statements) {
  if (sqlite3_exec(FDatabase, Statements.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
}

void TArchiveDatabase::CheckTable(archive::TUnitSystem Units) {
  struct TTableColumn {
    std::string Name;
    std::string Type;
    int KeyPosition;
  };
  std::vector<TTableColumn> Table;
  sqlite3_stmt* Query = nullptr;
  if (sqlite3_prepare_v2(FDatabase, "PRAGMA table_info(archive);", -1, &Query, nullptr) !=
      SQLITE_OK) {
    Fail();
  }
  int Step = SQLITE_ROW;
  while ((Step = sqlite3_step(Query)) == SQLITE_ROW) {
    const unsigned char* Name = sqlite3_column_text(Query, 1);
    const unsigned char* Type = sqlite3_column_text(Query, 2);
    Table.push_back({Name != nullptr ? reinterpret_cast<const char*>(Name) : "",
                     Type != nullptr ? reinterpret_cast<const char*>(Type) : "",
                     sqlite3_column_int(Query, 5)});
  }
  sqlite3_finalize(Query);
  if (Step != SQLITE_DONE) Fail();
  if (Table.empty()) throw std::runtime_error(FTarget + " has no archive table");
  for (const TTableColumn& Column : Table) FTableColumns.push_back(Column.Name);

  const std::span<const archive::TArchiveColumn> Columns = archive::ArchiveColumns();
  for (std::size_t Index = 0; Index < Columns.size(); ++Index) {
    const auto Found = std::find_if(Table.begin(), Table.end(), [&](const TTableColumn& Column) {
      return SameName(Column.Name, Columns[Index].Name);
    });
    if (Found != Table.end()) {
      // A column of text turns the whole numbers written into texts.
      if (Columns[Index].Required && HasTextAffinity(Found->Type)) {
        throw std::runtime_error("The archive table of " + FTarget + " has a column " +
                                 std::string(Columns[Index].Name) + " of type " + Found->Type +
                                 ", not INTEGER");
      }
      if (Columns[Index].Value != nullptr) FBound.push_back(Index);
    } else if (Columns[Index].Required) {
      throw std::runtime_error("The archive table of " + FTarget + " has no column " +
                               std::string(Columns[Index].Name));
    }
  }
  // A row already there is known by its key alone.
  for (const TTableColumn& Column : Table) {
    if ((Column.KeyPosition != 0) != SameName(Column.Name, Columns[0].Name)) {
      throw std::runtime_error("The archive table of " + FTarget + " does not have " +
                               std::string(Columns[0].Name) + " as its key");
    }
  }

  // Rows in other units, or whose usUnits is no whole number (a text "17" is not 17).
  if (sqlite3_prepare_v2(FDatabase,
                         "SELECT quote(usUnits), typeof(usUnits) FROM archive WHERE usUnits IS NOT "
                         "? OR typeof(usUnits) <> 'integer' LIMIT 1;",
                         -1, &Query, nullptr) != SQLITE_OK) {
    Fail();
  }
  sqlite3_bind_int64(Query, 1, static_cast<sqlite3_int64>(Units));
  Step = sqlite3_step(Query);
  std::string Other;
  if (Step == SQLITE_ROW) {
    const unsigned char* Quote = sqlite3_column_text(Query, 0);
    const unsigned char* Kind = sqlite3_column_text(Query, 1);
    Other = Quote != nullptr ? reinterpret_cast<const char*>(Quote) : "NULL";
    const std::string KindText = Kind != nullptr ? reinterpret_cast<const char*>(Kind) : "";
    if (KindText == "text") Other += " (a text)";
    if (KindText == "real") Other += " (a real number)";
    if (KindText == "blob") Other += " (a blob)";
  }
  sqlite3_finalize(Query);
  if (Step == SQLITE_ROW) {
    throw std::runtime_error("The archive table of " + FTarget + " holds rows in usUnits " + Other +
                             ", not " + std::to_string(static_cast<int>(Units)) +
                             " (--units chooses)");
  }
  if (Step != SQLITE_DONE) Fail();
}

void TArchiveDatabase::PrepareInsert(TArchiveMode Mode) {
  std::string Names;
  std::string Places;
  for (const std::size_t Index : FBound) {
    if (!Names.empty()) {
      Names += ", ";
      Places += ", ";
    }
    Names += Quoted(archive::ArchiveColumns()[Index].Name);
    Places += "?";
  }
  const std::string Statement =
      "INSERT INTO " + std::string(TableName) + " (" + Names + ") VALUES (" + Places + ")" +
      // Only a row of a dateTime there already is left out: whatever else the table refuses
      // (NOT NULL, CHECK, another UNIQUE column) fails the append.
      (Mode == TArchiveMode::Append
           ? " ON CONFLICT (" + Quoted(archive::ArchiveColumns()[0].Name) + ") DO NOTHING;"
           : std::string(";"));
  if (sqlite3_prepare_v3(FDatabase, Statement.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &FInsert,
                         nullptr) != SQLITE_OK) {
    Fail();
  }
  if (Mode == TArchiveMode::Append &&
      sqlite3_prepare_v3(FDatabase,
                         ("SELECT 1 FROM " + std::string(TableName) + " WHERE " +
                          Quoted(archive::ArchiveColumns()[0].Name) + " = ?;")
                             .c_str(),
                         -1, SQLITE_PREPARE_PERSISTENT, &FPresentQuery, nullptr) != SQLITE_OK) {
    Fail();
  }
}

void TArchiveDatabase::Insert(std::span<const archive::TCell> Row) {
  // A row of a dateTime there already is left out before the table's other rules see it.
  if (FPresentQuery != nullptr) {
    sqlite3_bind_int64(FPresentQuery, 1, Row[0].Integer);
    const int Found = sqlite3_step(FPresentQuery);
    sqlite3_reset(FPresentQuery);
    if (Found == SQLITE_ROW) {
      ++FPresent;
      return;
    }
    if (Found != SQLITE_DONE) Fail();
  }
  int Place = 1;
  for (const std::size_t Index : FBound) {
    const archive::TCell& Cell = Row[Index];
    switch (Cell.Kind) {
      case archive::TCell::TKind::Null:
        sqlite3_bind_null(FInsert, Place);
        break;
      case archive::TCell::TKind::Integer:
        sqlite3_bind_int64(FInsert, Place, Cell.Integer);
        break;
      case archive::TCell::TKind::Real:
        sqlite3_bind_double(FInsert, Place, Cell.Real);
        break;
    }
    ++Place;
  }
  const int Step = sqlite3_step(FInsert);
  if (Step != SQLITE_DONE) {
    if ((sqlite3_extended_errcode(FDatabase) & 0xff) == SQLITE_CONSTRAINT) {
      throw std::runtime_error(FTarget + ": " + sqlite3_errmsg(FDatabase) + ", first for the row " +
                               "of dateTime " + std::to_string(Row[0].Integer) +
                               ": nothing appended");
    }
    Fail();
  }
  if (sqlite3_changes(FDatabase) > 0) {
    ++FWritten;
    if (FStreaming) StreamRow(Row);
    const std::int64_t Day = FloorDay(Row[0].Integer);
    if (Day != FLastTouchedDay) {
      FTouchedDays.insert(Day);
      FLastTouchedDay = Day;
    }
  } else {
    ++FPresent;
  }
  sqlite3_reset(FInsert);
}

std::optional<std::int64_t> TArchiveDatabase::PreviousDateTime(std::int64_t DateTime) {
  const std::string Key = Quoted(archive::ArchiveColumns()[0].Name);
  sqlite3_stmt* Query = nullptr;
  if (sqlite3_prepare_v2(
          FDatabase,
          ("SELECT max(" + Key + ") FROM " + std::string(TableName) + " WHERE " + Key + " < ?;")
              .c_str(),
          -1, &Query, nullptr) != SQLITE_OK) {
    Fail();
  }
  sqlite3_bind_int64(Query, 1, DateTime);
  const int Step = sqlite3_step(Query);
  std::optional<std::int64_t> Previous;
  if (Step == SQLITE_ROW && sqlite3_column_type(Query, 0) == SQLITE_INTEGER) {
    Previous = sqlite3_column_int64(Query, 0);
  }
  sqlite3_finalize(Query);
  if (Step != SQLITE_ROW) Fail();
  return Previous;
}

sqlite3_stmt* TArchiveDatabase::Prepare(const std::string& Statement) {
  sqlite3_stmt* Prepared = nullptr;
  if (sqlite3_prepare_v3(FDatabase, Statement.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &Prepared,
                         nullptr) != SQLITE_OK) {
    Fail();
  }
  return Prepared;
}

std::optional<std::int64_t> TArchiveDatabase::SingleWhole(const std::string& Query) {
  sqlite3_stmt* Statement = nullptr;
  if (sqlite3_prepare_v2(FDatabase, Query.c_str(), -1, &Statement, nullptr) != SQLITE_OK) Fail();
  const int Step = sqlite3_step(Statement);
  std::optional<std::int64_t> Value;
  if (Step == SQLITE_ROW && sqlite3_column_type(Statement, 0) == SQLITE_INTEGER) {
    Value = sqlite3_column_int64(Statement, 0);
  }
  sqlite3_finalize(Statement);
  if (Step != SQLITE_ROW && Step != SQLITE_DONE) Fail();
  return Value;
}

void TArchiveDatabase::CreateDaySummaryTables() {
  std::vector<std::string> Names;
  std::string Statements;
  for (const archive::TArchiveColumn& Column : archive::ArchiveColumns()) {
    if (Column.Required) continue;
    Names.emplace_back(Column.Name);
    Statements += "CREATE TABLE " + Quoted(DayTablePrefix + std::string(Column.Name)) + " (" +
                  ScalarColumns + ");";
  }
  Statements += "CREATE TABLE " + Quoted(DayTablePrefix + std::string(WindType)) + " (" +
                ScalarColumns + WindColumns + ");";
  Statements += "CREATE TABLE " + std::string(MetadataTable) +
                " (name CHAR(20) NOT NULL UNIQUE PRIMARY KEY, value TEXT);";
  Statements += "INSERT INTO " + std::string(MetadataTable) + " VALUES ('Version', '" +
                SummaryVersion + "');";
  Execute(Statements);
  FindDaySummaryTables(Names);
}

void TArchiveDatabase::FindDaySummaryTables(const std::vector<std::string>& Names) {
  std::vector<std::string> Tables;
  sqlite3_stmt* Query = nullptr;
  if (sqlite3_prepare_v2(FDatabase, "SELECT name FROM sqlite_master WHERE type = 'table';", -1,
                         &Query, nullptr) != SQLITE_OK) {
    Fail();
  }
  int Step = SQLITE_ROW;
  while ((Step = sqlite3_step(Query)) == SQLITE_ROW) {
    const unsigned char* Name = sqlite3_column_text(Query, 0);
    if (Name != nullptr) Tables.emplace_back(reinterpret_cast<const char*>(Name));
  }
  sqlite3_finalize(Query);
  if (Step != SQLITE_DONE) Fail();
  const auto Has = [&](const std::string& Table) {
    return std::any_of(Tables.begin(), Tables.end(),
                       [&](const std::string& Name) { return SameName(Name, Table); });
  };
  FHasMetadata = Has(MetadataTable);
  const std::span<const archive::TArchiveColumn> Columns = archive::ArchiveColumns();
  for (const std::string& Name : Names) {
    if (std::any_of(Columns.begin(), Columns.end(), [&](const archive::TArchiveColumn& Column) {
          return Column.Required && SameName(Column.Name, Name);
        })) {
      continue;
    }
    if (!Has(DayTablePrefix + Name)) continue;
    const std::size_t Place = FSummaryTypes.size();
    FSummaryTypes.push_back(Name);
    // A new database's columns that rows never fill hold NULL alone.
    bool Read = true;
    if (FFile) {
      Read = std::any_of(FBound.begin(), FBound.end(),
                         [&](std::size_t Index) { return SameName(Columns[Index].Name, Name); });
    }
    FSummaryRead.push_back(Read);
    if (SameName(Name, "windSpeed")) FWindPlaces.Speed = Place;
    if (SameName(Name, "windDir")) FWindPlaces.Direction = Place;
    if (SameName(Name, "windGust")) FWindPlaces.Gust = Place;
    if (SameName(Name, "windGustDir")) FWindPlaces.GustDirection = Place;
    FDayInserts.push_back(Prepare("INSERT OR REPLACE INTO " + Quoted(DayTablePrefix + Name) + " (" +
                                  ScalarNames + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);"));
  }
  // The wind vector is summed from the speed.
  if (FWindPlaces.Speed && Has(DayTablePrefix + std::string(WindType))) {
    FDayInserts.push_back(Prepare(
        "INSERT OR REPLACE INTO " + Quoted(DayTablePrefix + std::string(WindType)) + " (" +
        ScalarNames + WindNames + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"));
  } else {
    FWindPlaces.Speed.reset();
  }
}

namespace {

void BindOptional(sqlite3_stmt* Statement, int Place, std::optional<double> Value) {
  if (Value) {
    sqlite3_bind_double(Statement, Place, *Value);
  } else {
    sqlite3_bind_null(Statement, Place);
  }
}

// The scalar columns of a day summary from Place 2 on: a time only with its value.
void BindScalar(sqlite3_stmt* Statement, const archive::TScalarStats& Stats) {
  BindOptional(Statement, 2, Stats.Min);
  if (Stats.Min) {
    sqlite3_bind_int64(Statement, 3, Stats.MinTime);
  } else {
    sqlite3_bind_null(Statement, 3);
  }
  BindOptional(Statement, 4, Stats.Max);
  if (Stats.Max) {
    sqlite3_bind_int64(Statement, 5, Stats.MaxTime);
  } else {
    sqlite3_bind_null(Statement, 5);
  }
  sqlite3_bind_double(Statement, 6, Stats.Sum);
  sqlite3_bind_int64(Statement, 7, Stats.Count);
  sqlite3_bind_double(Statement, 8, Stats.WeightedSum);
  sqlite3_bind_int64(Statement, 9, Stats.SumTime);
}

}  // namespace

void TArchiveDatabase::SummariseDay(const archive::TArchiveDay& Day, sqlite3_stmt* Rows,
                                    archive::TDaySummary& Summary,
                                    std::vector<std::optional<double>>& Values) {
  Summary.Clear();
  sqlite3_bind_int64(Rows, 1, Day.Start);
  sqlite3_bind_int64(Rows, 2, Day.End);
  int Step = SQLITE_ROW;
  bool Any = false;
  while ((Step = sqlite3_step(Rows)) == SQLITE_ROW) {
    Any = true;
    int Column = 2;
    for (std::size_t Type = 0; Type < FSummaryTypes.size(); ++Type) {
      Values[Type].reset();
      if (!FSummaryRead[Type]) continue;
      const int Kind = sqlite3_column_type(Rows, Column);
      // Only numbers are measurements: a text or blob a program left there is none.
      if (Kind == SQLITE_FLOAT || Kind == SQLITE_INTEGER) {
        Values[Type] = sqlite3_column_double(Rows, Column);
      }
      ++Column;
    }
    Summary.Add(sqlite3_column_int64(Rows, 0), sqlite3_column_int64(Rows, 1), Values);
  }
  sqlite3_reset(Rows);
  if (Step != SQLITE_DONE) Fail();
  // The server has no summary of a day without rows.
  if (Any) WriteDay(Day, Summary);
}

void TArchiveDatabase::WriteDay(const archive::TArchiveDay& Day,
                                const archive::TDaySummary& Summary) {
  const auto Write = [&](sqlite3_stmt* Insert) {
    const int Done = sqlite3_step(Insert);
    sqlite3_reset(Insert);
    if (Done != SQLITE_DONE) Fail();
  };
  for (std::size_t Type = 0; Type < FSummaryTypes.size(); ++Type) {
    sqlite3_stmt* Insert = FDayInserts[Type];
    sqlite3_bind_int64(Insert, 1, Day.Start);
    BindScalar(Insert, Summary.Scalars()[Type]);
    Write(Insert);
  }
  if (Summary.Wind()) {
    const archive::TWindStats& Wind = *Summary.Wind();
    sqlite3_stmt* Insert = FDayInserts.back();
    sqlite3_bind_int64(Insert, 1, Day.Start);
    BindScalar(Insert, Wind);
    BindOptional(Insert, 10, Wind.Max ? Wind.MaxDirection : std::nullopt);
    sqlite3_bind_double(Insert, 11, Wind.XSum);
    sqlite3_bind_double(Insert, 12, Wind.YSum);
    sqlite3_bind_int64(Insert, 13, Wind.DirectionSumTime);
    sqlite3_bind_double(Insert, 14, Wind.SquareSum);
    sqlite3_bind_double(Insert, 15, Wind.WeightedSquareSum);
    Write(Insert);
  }
}

void TArchiveDatabase::StreamDaySummaries(TDayOf DayOf) {
  if (!FFile || FSummaryTypes.empty()) return;
  FStreamDayOf = std::move(DayOf);
  FStreaming = true;
  const std::span<const archive::TArchiveColumn> Columns = archive::ArchiveColumns();
  for (const std::string& Type : FSummaryTypes) {
    std::size_t Index = 0;
    while (Index < Columns.size() && !SameName(Columns[Index].Name, Type)) ++Index;
    FSummaryColumns.push_back(Index);
  }
  FStreamValues.resize(FSummaryTypes.size());
  FStreamSummary.emplace(FSummaryTypes.size(), FWindPlaces);
}

void TArchiveDatabase::StreamRow(std::span<const archive::TCell> Row) {
  const std::int64_t Time = Row[0].Integer;
  if (FStreamLast && Time <= *FStreamLast) {
    // Out of time order: every day is read back at the end instead.
    FStreaming = false;
    return;
  }
  FStreamLast = Time;
  if (!FStreamDay || !FStreamDay->Holds(Time)) {
    if (FStreamDay) WriteDay(*FStreamDay, *FStreamSummary);
    FStreamDay = FStreamDayOf(Time);
    FStreamSummary->Clear();
  }
  for (std::size_t Type = 0; Type < FSummaryColumns.size(); ++Type) {
    FStreamValues[Type].reset();
    if (FSummaryColumns[Type] >= Row.size()) continue;
    const archive::TCell& Cell = Row[FSummaryColumns[Type]];
    if (Cell.Kind == archive::TCell::TKind::Real) FStreamValues[Type] = Cell.Real;
    if (Cell.Kind == archive::TCell::TKind::Integer) {
      FStreamValues[Type] = static_cast<double>(Cell.Integer);
    }
  }
  FStreamSummary->Add(Time, Row[2].Integer, FStreamValues);
}

void TArchiveDatabase::WriteDaySummaries(const TDayOf& DayOf) {
  if (FSummaryTypes.empty() && !FHasMetadata) return;
  if (FStreaming) {
    // Every day but the last was written as the next began.
    if (FStreamDay) WriteDay(*FStreamDay, *FStreamSummary);
    FTouchedDays.clear();
  }
  const std::string Key = Quoted(archive::ArchiveColumns()[0].Name);
  const std::optional<std::int64_t> Last =
      SingleWhole("SELECT max(" + Key + ") FROM " + std::string(TableName) + ";");
  std::optional<std::int64_t> LastUpdate;
  if (FHasMetadata && !FFile) {
    // What the server summarised last: the days since then are made again as well.
    sqlite3_stmt* Query =
        Prepare("SELECT value FROM " + std::string(MetadataTable) + " WHERE name = 'lastUpdate';");
    if (sqlite3_step(Query) == SQLITE_ROW) {
      const unsigned char* Text = sqlite3_column_text(Query, 0);
      if (Text != nullptr) {
        try {
          LastUpdate = std::stoll(reinterpret_cast<const char*>(Text));
        } catch (const std::exception&) {
          LastUpdate.reset();
        }
      }
    }
    sqlite3_finalize(Query);
    if (LastUpdate && Last && *LastUpdate < *Last) {
      for (std::int64_t Day = FloorDay(*LastUpdate); Day <= FloorDay(*Last); ++Day) {
        FTouchedDays.insert(Day);
      }
    }
  }
  if (!FSummaryTypes.empty()) {
    // The archive days the rows of each UTC day touched, each once.
    std::set<std::int64_t> Starts;
    std::vector<archive::TArchiveDay> Days;
    for (const std::int64_t UtcDay : FTouchedDays) {
      std::int64_t Second = UtcDay * SecondsPerDay;
      while (Second < (UtcDay + 1) * SecondsPerDay) {
        const archive::TArchiveDay Day = DayOf(Second);
        if (Starts.insert(Day.Start).second) Days.push_back(Day);
        Second = std::max(Day.End + 1, Second + 1);
      }
    }
    std::sort(Days.begin(), Days.end(),
              [](const archive::TArchiveDay& A, const archive::TArchiveDay& B) {
                return A.Start < B.Start;
              });
    std::string Columns;
    for (std::size_t Type = 0; Type < FSummaryTypes.size(); ++Type) {
      if (FSummaryRead[Type]) Columns += ", " + Quoted(FSummaryTypes[Type]);
    }
    sqlite3_stmt* Rows =
        Prepare("SELECT " + Key + ", \"interval\"" + Columns + " FROM " + std::string(TableName) +
                " WHERE " + Key + " > ? AND " + Key + " <= ? ORDER BY " + Key + ";");
    archive::TDaySummary Summary(FSummaryTypes.size(), FWindPlaces);
    std::vector<std::optional<double>> Values(FSummaryTypes.size());
    try {
      for (const archive::TArchiveDay& Day : Days) SummariseDay(Day, Rows, Summary, Values);
    } catch (...) {
      sqlite3_finalize(Rows);
      throw;
    }
    sqlite3_finalize(Rows);
  }
  // A database whose server has not summarised yet keeps no date: it summarises all itself.
  // An append that changed nothing leaves the file as it was, byte for byte.
  const bool NewDate = FFile ? Last.has_value() : LastUpdate && Last && *Last > *LastUpdate;
  if (FHasMetadata && NewDate) {
    sqlite3_stmt* Update = Prepare("INSERT OR REPLACE INTO " + std::string(MetadataTable) +
                                   " (name, value) VALUES ('lastUpdate', ?);");
    const std::string Text = std::to_string(std::max(*Last, LastUpdate.value_or(*Last)));
    sqlite3_bind_text(Update, 1, Text.c_str(), -1, SQLITE_TRANSIENT);
    const int Done = sqlite3_step(Update);
    sqlite3_finalize(Update);
    if (Done != SQLITE_DONE) Fail();
  }
}

void TArchiveDatabase::Commit() {
  for (sqlite3_stmt* Statement : FDayInserts) sqlite3_finalize(Statement);
  FDayInserts.clear();
  sqlite3_finalize(FInsert);
  FInsert = nullptr;
  sqlite3_finalize(FPresentQuery);
  FPresentQuery = nullptr;
  Execute("COMMIT;");
  FInTransaction = false;
  if (sqlite3_close(FDatabase) != SQLITE_OK) Fail();
  FDatabase = nullptr;
  if (!FFile) return;
#ifdef _WIN32
  // Windows renames no file over one that is open: the lock ends just before.
  ReleaseReplaced();
#endif
  FFile->Commit();
  // The replaced database's journal, WAL and WAL index would be applied to the new one at its
  // next open: they go while the lock still keeps every other connection out.
  for (const std::string& Companion : CompanionNames(FReplacedName)) {
    std::error_code Ignored;
    std::filesystem::remove(Companion, Ignored);
  }
  ReleaseReplaced();
}

}  // namespace cli
