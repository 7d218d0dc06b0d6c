// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-bench-sqlite [FOLDER]: `meteodat-cli sqlite` as a process on a 1,000,000-record
// history file: into a new database (the archive rows and the day summaries), and --append into
// a database that holds the first half of the records already (so that half the rows are left
// out as present), each run appending to a fresh copy of that database. Beside it the peer a
// user would write instead: Python's sqlite3 executemany of the same filled columns into the
// same archive table, in one transaction with the journal and sync off, the rows already in
// memory (read from the new database, untimed), where python3 is found. Prints the median time
// of the runs and the peak memory, each beside its target (met/MISSED), and checks the rows'
// count. The files go to a fresh folder inside FOLDER (default: the system's temporary folder)
// and are removed at the end. Figures only: it exits 0 whether the targets are met or not.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "tools/HistoryGenerator.h"

namespace bench {
namespace {

constexpr std::uint32_t RecordCount = 1'000'000;
constexpr int Runs = 5;

// The peer: SOURCE TARGET TIMES; the seconds of the insert alone written to TIMES.
const char* const PeerScript = R"Peer(
import os, sqlite3, sys, time
source, target, times = sys.argv[1:4]
with sqlite3.connect(source) as connection:
    names = [row[1] for row in connection.execute("PRAGMA table_info(archive)")]
    filled = [name for name in names if connection.execute(
        'SELECT count(*) FROM archive WHERE "%s" IS NOT NULL' % name).fetchone()[0]]
    rows = connection.execute(
        "SELECT %s FROM archive" % ", ".join('"%s"' % name for name in filled)).fetchall()
def declared(name):
    if name == "dateTime": return "INTEGER NOT NULL PRIMARY KEY"
    return "INTEGER NOT NULL" if name in ("usUnits", "interval") else "REAL"
table = ", ".join('"%s" %s' % (name, declared(name)) for name in names)
insert = "INSERT INTO archive (%s) VALUES (%s)" % (
    ", ".join('"%s"' % name for name in filled), ", ".join("?" * len(filled)))
if os.path.exists(target): os.remove(target)
start = time.perf_counter()
database = sqlite3.connect(target, isolation_level=None)
database.execute("PRAGMA journal_mode=OFF")
database.execute("PRAGMA synchronous=OFF")
database.execute("CREATE TABLE archive (%s)" % table)
database.execute("BEGIN")
database.executemany(insert, rows)
database.execute("COMMIT")
database.close()
with open(times, "a") as out: out.write("%f\n" % (time.perf_counter() - start))
)Peer";

void RunBenchmark(const std::string& Parent) {
  const TScratchFolder Folder(Parent);
  const std::string File = Folder / "history.dat";
  const std::string Out = Folder / "new.sdb";
  const std::string Half = Folder / "half.sdb";
  const std::string Appended = Folder / "appended.sdb";
  const std::string Cli = METEODAT_CLI;
  // Made by a child, so that this process stays small: a spawned program starts with the
  // memory high-water mark of the process that spawns it.
  ChildPeakMegabytes([&] { WriteHistoryFile(File, RecordCount, 0, 3); });
  Run({Cli, "sqlite", File, Half, "--last", std::to_string(RecordCount / 2), "--timezone", "UTC"},
      TSilenced::Output);

  std::printf(
      "meteodat-bench-sqlite: meteodat-cli sqlite of %u records; a process per run, "
      "median of %d\n",
      RecordCount, Runs);
  const TRun Create = MedianRun(Runs, {Cli, "sqlite", File, Out, "--timezone", "UTC"});
  Figure("sqlite FILE new.sdb (rows, day summaries)", Create.Seconds, "s", "<= 4 s",
         Create.Seconds <= 4);
  Figure("  ... peak memory", Create.PeakMegabytes, "MB", "<= 150 MB", Create.PeakMegabytes <= 150);

  // The peer, where there is a python3 with its sqlite3.
  const std::string Script = Folder / "peer.py";
  const std::string Times = Folder / "peer-times.txt";
  std::ofstream(Script) << PeerScript;
  std::vector<double> PeerSeconds;
  for (int Index = 0; Index < Runs; ++Index) {
    if (Spawn({"python3", Script, Out, Folder / "peer.sdb", Times}, TSilenced::OutputAndErrors)
            .ExitCode != 0) {
      break;
    }
  }
  std::ifstream TimesIn(Times);
  for (double Value = 0; TimesIn >> Value;) PeerSeconds.push_back(Value);
  if (PeerSeconds.size() == static_cast<std::size_t>(Runs)) {
    const double Peer = bench::Median(PeerSeconds);
    Figure("  peer: python3 sqlite3 executemany, rows only", Peer, "s", "(the peer)", true);
    Figure("  ... its time over sqlite's, rows and summaries", Peer / Create.Seconds, "x",
           ">= 2.5 x", Peer / Create.Seconds >= 2.5);
  } else {
    std::printf("  peer: no python3 with sqlite3 here\n");
  }

  std::vector<double> Seconds;
  double Peak = 0;
  for (int Index = 0; Index < Runs; ++Index) {
    std::filesystem::copy_file(Half, Appended, std::filesystem::copy_options::overwrite_existing);
    const TRun Append =
        Run({Cli, "sqlite", File, Appended, "--append", "--timezone", "UTC"}, TSilenced::Output);
    Seconds.push_back(Append.Seconds);
    Peak = std::max(Peak, Append.PeakMegabytes);
  }
  if (std::filesystem::file_size(Appended) <= std::filesystem::file_size(Half)) {
    throw std::runtime_error("the append added no rows");
  }
  const double Median = bench::Median(Seconds);
  Figure("sqlite FILE half.sdb --append", Median, "s", "<= 5 s", Median <= 5);
  Figure("  ... peak memory", Peak, "MB", "<= 150 MB", Peak <= 150);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  return bench::GuardedInFolder(argc, argv, "meteodat-bench-sqlite", bench::TemporaryFolder,
                                bench::RunBenchmark);
}
