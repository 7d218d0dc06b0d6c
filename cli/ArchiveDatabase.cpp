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
// SQLite's page cache: enough to keep the tree's upper pages of a few million rows.
const char* const CacheSize = "PRAGMA cache_size=-32768;";

const char* const TableName = "archive";

std::string Quoted(std::string_view Name) { return "\"" + std::string(Name) + "\""; }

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

void TArchiveDatabase::Commit() {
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
