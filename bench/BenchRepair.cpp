// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-bench-repair [FOLDER]: each repair of a generated 1,000,000-record history with its
// fault planted, planned and applied on the loaded store, median of 5 runs beside the target of
// 0.3 s, and the memory it takes above the store (in a process of its own: its peak after the
// repair less its peak after the load) beside the target of 64 MB. Then the Repair window's virtual
// list of a million changes: the model set and the table shown and painted, beside 0.5 s. The
// peer a user would pick instead, the weather server's recipe of SQL on a copy of its database,
// runs in the same run: the same shift as an UPDATE of 1,000,000 rows in SQLite (Python's
// sqlite3). The files go to a fresh folder inside FOLDER (default: the system's temporary
// folder) and are removed at the end. Figures only: it exits 0 whether the targets are met or
// not.

#include <QApplication>
#include <QTableView>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "calendar/Calendar.h"
#include "datacheck/DataCheck.h"
#include "history/RecordStore.h"
#include "repair/Repair.h"
#include "tools/HistoryGenerator.h"
#include "window/FormRepair.h"

namespace bench {
namespace {

constexpr std::uint32_t RecordCount = 1'000'000;
constexpr int Runs = 5;
constexpr double Now = 46100.0;  // March 2026, after every generated record
constexpr std::int64_t Hour = 3'600'000;

using TBytes = std::vector<std::uint8_t>;

std::uint8_t* RecordAt(TBytes& Bytes, std::uint32_t Number) {
  return Bytes.data() + std::size_t{Number - 1} * 56;
}

float RainOf(const TBytes& Bytes, std::uint32_t Number) {
  float Rain = 0;
  std::memcpy(&Rain, Bytes.data() + std::size_t{Number - 1} * 56 + 28, 4);
  return Rain;
}

void AddRain(TBytes& Bytes, std::uint32_t From, double Amount) {
  for (std::uint32_t Number = From; Number <= Bytes.size() / 56; ++Number) {
    PutSingle(RecordAt(Bytes, Number) + 28,
              static_cast<float>(std::round((RainOf(Bytes, Number) + Amount) * 10) / 10));
  }
}

struct TCase {
  const char* Name;
  std::function<TBytes()> Plant;
  std::function<repair::TPlan(const history::TRecordStore&)> Plan;
};

// The summer times of 2022 to 2025 in Europe, standard time.
std::vector<repair::TDaylightPeriod> Summers() {
  const std::int64_t Day = 86'400'000;
  const auto At = [&](int Year, unsigned Month, unsigned Date) {
    return calendar::DayNumberOfDate(Year, Month, Date) * Day + 2 * Hour;
  };
  return {{At(2022, 3, 27), At(2022, 10, 30), Hour},
          {At(2023, 3, 26), At(2023, 10, 29), Hour},
          {At(2024, 3, 31), At(2024, 10, 27), Hour},
          {At(2025, 3, 30), At(2025, 10, 26), Hour}};
}

history::TRecordStore StoreOf(const std::string& File) {
  history::TRecordStore Store;
  Store.LoadFromFile(File);
  return Store;
}

std::vector<TCase> Cases() {
  const history::TEffectiveRange Whole{1, static_cast<std::int32_t>(RecordCount)};
  return {
      {"shift -2h", [] { return GenerateHistory(RecordCount, 3); },
       [=](const history::TRecordStore& Store) {
         return repair::PlanShift(Store, Whole, -2 * Hour, Now);
       }},
      {"daylight saving",
       [] {
         const TBytes Standard = GenerateHistory(RecordCount, 5);
         TScratchFolder Folder(TemporaryFolder());
         WriteBytes(Folder / "a.dat", Standard);
         history::TRecordStore Store = StoreOf(Folder / "a.dat");
         const std::vector<repair::TDaylightPeriod> Periods = Summers();
         Store.WriteFields(repair::PlanDaylightSaving(Store, {1, Store.RecordCount()}, Periods,
                                                      repair::TClockDirection::StandardToLocal)
                               .Edits,
                           true);
         const auto* Begin = reinterpret_cast<const std::uint8_t*>(Store.Records().data());
         return TBytes(Begin, Begin + Standard.size());
       },
       [=](const history::TRecordStore& Store) {
         return repair::PlanDaylightSaving(Store, Whole, Summers(),
                                           repair::TClockDirection::LocalToStandard);
       }},
      {"phantom dates", [] { return PlantedHistory(RecordCount, 1000, 7).Bytes; },
       [=](const history::TRecordStore& Store) {
         return repair::PlanPhantoms(Store, Whole, {}, Now);
       }},
      {"duplicates",
       [] {
         TBytes Bytes = GenerateHistory(RecordCount - 1000, 9);
         for (std::uint32_t Copy = 0; Copy < 1000; ++Copy) {
           const std::size_t At = std::size_t{Copy} * 997 * 56;
           Bytes.insert(Bytes.begin() + static_cast<std::ptrdiff_t>(At),
                        Bytes.begin() + static_cast<std::ptrdiff_t>(At),
                        Bytes.begin() + static_cast<std::ptrdiff_t>(At + 56));
         }
         return Bytes;
       },
       [=](const history::TRecordStore& Store) {
         return repair::PlanDuplicates(Store, Whole, true, repair::TKeep::First);
       }},
      {"rain re-base",
       [] {
         TBytes Bytes = GenerateHistory(RecordCount, 11);
         AddRain(Bytes, RecordCount / 2, -RainOf(Bytes, RecordCount / 2 - 1));
         return Bytes;
       },
       [=](const history::TRecordStore& Store) {
         return repair::PlanRainRebase(Store, Whole, {});
       }},
      {"rain jump",
       [] {
         TBytes Bytes = GenerateHistory(RecordCount, 13);
         AddRain(Bytes, RecordCount / 2, 150.0);
         return Bytes;
       },
       [=](const history::TRecordStore& Store) {
         return repair::PlanRainJump(Store, Whole, 100.0);
       }},
      {"no rain", [] { return GenerateHistory(RecordCount, 15); },
       [=](const history::TRecordStore& Store) {
         return repair::PlanRainNone(Store, {static_cast<std::int32_t>(RecordCount / 2), 1000});
       }},
  };
}

void RunRepairs(const std::string& Parent) {
  const TScratchFolder Folder(Parent);
  std::printf(
      "meteodat-bench-repair: each repair of %u records with its fault planted, plan and apply "
      "on the loaded store, median of %d; memory above the store in a process of its own\n",
      RecordCount, Runs);
  std::size_t Index = 0;
  for (const TCase& Case : Cases()) {
    const std::string File = Folder / "station.dat";
    ChildPeakMegabytes([&] { WriteBytes(File, Case.Plant()); });
    const history::TRecordStore Loaded = StoreOf(File);
    history::TRecordStore Store;
    std::size_t Changes = 0;
    const double Time = MedianSeconds(
        Runs, [&] { Store = Loaded; },
        [&] {
          const repair::TPlan Plan = Case.Plan(Store);
          Changes = Plan.Edits.size() + Plan.Removed.size();
          repair::ApplyPlan(Store, Plan, true);
        });
    std::printf("  %s: %zu changes\n", Case.Name, Changes);
    Figure(std::string("  ") + Case.Name + " time", Time, "s", "0.3 s", Time <= 0.3);
    // The memory in a fresh process, whose heap holds nothing of this one's.
    std::fflush(stdout);
    Run({"/proc/self/exe", "--memory", std::to_string(Index), File});
    ++Index;
  }

  // The peer: the same shift as SQL on a database of the same rows.
  std::printf(
      "peer: UPDATE archive SET dateTime = dateTime - 7200 of %u rows, SQLite in memory "
      "(Python's sqlite3), the update alone timed\n",
      RecordCount);
  const std::string Script =
      "import sqlite3, time\n"
      "db = sqlite3.connect(':memory:')\n"
      "db.execute('CREATE TABLE archive (dateTime INTEGER PRIMARY KEY, rain REAL, outTemp REAL)')\n"
      "db.executemany('INSERT INTO archive VALUES (?, ?, ?)', ((1704067200 + 300 * i, 0.0, 10.0) "
      "for i in range(" +
      std::to_string(RecordCount) +
      ")))\n"
      "db.commit()\n"
      "start = time.perf_counter()\n"
      "db.execute('UPDATE archive SET dateTime = dateTime - 7200')\n"
      "db.commit()\n"
      "print('  peer shift time %.3f s' % (time.perf_counter() - start))\n";
  std::fflush(stdout);
  if (Spawn({"python3", "-c", Script}, TSilenced::Nothing).ExitCode != 0) {
    std::printf("  peer: python3 with sqlite3 not found\n");
  }
}

// In a process of its own: the memory case Index takes above the store of File, the peak after
// the repair less the peak after the load.
void MeasureMemory(std::size_t Index, const std::string& File) {
  const TCase Case = Cases().at(Index);
  history::TRecordStore Store = StoreOf(File);
  const double Loaded = PeakMegabytes();
  repair::ApplyPlan(Store, Case.Plan(Store), true);
  const double Repaired = PeakMegabytes();
  Figure(std::string("  ") + Case.Name + " memory above the store", Repaired - Loaded, "MB",
         "64 MB", Repaired - Loaded <= 64);
}

// The Repair window's list of a million changes: the model set, the table shown and painted.
void RunPreview(int argc, char** argv) {
  QApplication Application(argc, argv);
  repair::TPlan Plan;
  Plan.Edits.reserve(RecordCount);
  const TBytes Bytes = GenerateHistory(RecordCount, 17);
  const TScratchFolder Folder(TemporaryFolder());
  WriteBytes(Folder / "station.dat", Bytes);
  const history::TRecordStore Store = StoreOf(Folder / "station.dat");
  Plan = repair::PlanShift(Store, {1, Store.RecordCount()}, -Hour, Now);
  window::TRepairChangeModel Model;
  QTableView Table;
  Table.resize(700, 500);
  Table.setModel(&Model);
  const double Time = Seconds([&] {
    Model.SetPlan(Plan, Store);
    Table.show();
    Table.viewport()->repaint();
    QApplication::processEvents();
  });
  std::printf("preview: the Repair window's list of %zu changes, set, shown and painted\n",
              Plan.Edits.size());
  Figure("  preview of a million changes", Time, "s", "0.5 s", Time <= 0.5);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--memory") {
    return bench::Guarded("meteodat-bench-repair", [&] {
      bench::MeasureMemory(static_cast<std::size_t>(std::stoul(argv[2])), argv[3]);
    });
  }
  // The window's list needs no display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const int Code = bench::GuardedInFolder(argc, argv, "meteodat-bench-repair",
                                          bench::TemporaryFolder, bench::RunRepairs);
  if (Code != 0) return Code;
  return bench::Guarded("meteodat-bench-repair", [&] { bench::RunPreview(argc, argv); });
}
