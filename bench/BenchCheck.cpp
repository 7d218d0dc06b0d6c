// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-bench-check [FOLDER]: the data check of 1,000,000 plausible records of which 1 % are
// bad in several ways. Times `meteodat-cli check FILE` and `meteodat-cli clean FILE OUT` as
// processes (medians of several runs) on all the processors allowed and pinned to the first of
// them, with their peak memory beside the store's size; and, in this process, the load and
// FindBadRecords on all workers and on one, with the peak memory of a load and check beside
// that of the load alone (each in a child of its own). Then the planted history of 1,000,000
// records (tools/HistoryGenerator.h: 13 bad records of every kind and a block of 8,000 records
// 3 days ahead): `check` times, the records it lists against those planted, the records
// `clean` removes with the default rules and with `--rules time`; and the findings in 1,000,000
// generated records without a bad one. Each figure is printed beside its target (met/MISSED).
// The files go to a fresh folder inside FOLDER (default: the system's temporary folder) and are
// removed at the end. Figures only: it exits 0 whether the targets are met or not.

#include <algorithm>
#include <bit>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "datacheck/DataCheck.h"
#include "history/RecordStore.h"
#include "presentation/ParallelRecords.h"
#include "presentation/RecordTexts.h"
#include "tools/HistoryGenerator.h"
#include "weather/FloatingPoint.h"

namespace bench {
namespace {

constexpr std::uint32_t RecordCount = 1'000'000;
constexpr int Runs = 7;
constexpr double StoreMegabytes = RecordCount * 56.0 / (1 << 20);

std::uint32_t Get32(const std::uint8_t* Place) {
  std::uint32_t Value = 0;
  for (int Index = 3; Index >= 0; --Index) Value = (Value << 8) | Place[Index];
  return Value;
}

double GetDouble(const std::uint8_t* Place) {
  return std::bit_cast<double>(std::uint64_t{Get32(Place)} | std::uint64_t{Get32(Place + 4)} << 32);
}

// A plausible history with 1 % of its records bad: texts that fail, values out of range,
// spikes, falling rain, time stamps out of order or not a number.
std::vector<std::uint8_t> FaultyHistory() {
  std::vector<std::uint8_t> Bytes = GenerateHistory(RecordCount, 3);
  std::mt19937_64 Random(17);
  for (std::uint32_t Bad = 0; Bad < RecordCount / 100; ++Bad) {
    std::uint8_t* Record = Bytes.data() + (Random() % RecordCount) * 56;
    switch (Random() % 8) {
      case 0:
        Put32(Record + 16, 0x7fc0'0000);  // a wind speed that is not a number
        break;
      case 1:
        PutSingle(Record + 48, 0.0f);  // a dew point that fails
        break;
      case 2:
        PutDouble(Record, std::bit_cast<double>(0x7ff8'0000'0000'0000));
        break;
      case 3:
        PutSingle(Record + 40, 45.0f);  // a spike
        break;
      case 4:
        PutSingle(Record + 8, 700.0f);  // out of range
        break;
      case 5:
        Put32(Record + 20, 16);  // a sector that does not exist
        break;
      case 6:
        PutSingle(Record + 28, 0.5f * std::bit_cast<float>(Get32(Record + 28)) + 2);  // falls
        break;
      default:
        PutDouble(Record, GetDouble(Record) - 30);  // out of order
        break;
    }
  }
  return Bytes;
}

std::vector<std::uint8_t> FileBytes(const std::string& FileName) {
  std::ifstream File(FileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

// The planted history: what check lists and clean removes, against what was planted.
void PlantedFigures(const TScratchFolder& Folder, const std::string& Cli) {
  constexpr std::uint32_t BlockCount = 8'000;
  const TPlantedHistory Planted = PlantedHistory(RecordCount, BlockCount);
  const std::string File = Folder / "planted.dat";
  WriteBytes(File, Planted.Bytes);
  // The rules of each planted record.
  std::vector<std::string> Kinds(RecordCount + 1);
  for (std::size_t Index = 0; Index < Planted.Singles.size(); ++Index) {
    Kinds[Planted.Singles[Index]] = PlantedKinds[Index];
  }
  for (std::uint32_t Number = Planted.BlockFirst; Number < Planted.BlockFirst + BlockCount;
       ++Number) {
    Kinds[Number] = "time";
  }
  const std::size_t PlantedRecords = Planted.Singles.size() + BlockCount;
  std::printf(
      "The planted history: %u records, %zu planted (13 single ones and a block of %u "
      "3 days ahead):\n",
      RecordCount, PlantedRecords, BlockCount);

  const TRun Check = MedianRun(Runs, {Cli, "check", File, "--locale", "default"}, 3);
  Figure("check FILE, all processors", Check.Seconds, "s", "<= 0.3 s", Check.Seconds <= 0.3);
  const std::string Found = Folder / "found.csv";
  Run({"sh", "-c", "\"$0\" check \"$1\" --format csv > \"$2\"", Cli, File, Found},
      TSilenced::Nothing, 3);
  std::set<std::size_t> Listed;
  const std::vector<std::uint8_t> Csv = FileBytes(Found);
  std::istringstream Lines(std::string(Csv.begin(), Csv.end()));
  std::string Text;
  std::getline(Lines, Text);
  while (std::getline(Lines, Text) && !Text.empty() && Text[0] != ',') {
    Listed.insert(std::stoul(Text));
  }
  std::size_t Others = 0;
  for (const std::size_t Number : Listed) Others += Kinds[Number].empty() ? 1 : 0;
  const std::size_t Missed = PlantedRecords - (Listed.size() - Others);
  std::printf("  check lists %zu records: %zu of the %zu planted, %zu others\n", Listed.size(),
              Listed.size() - Others, PlantedRecords, Others);
  Figure("  ... planted records not listed", static_cast<double>(Missed), "", "0", Missed == 0);
  Figure("  ... other records listed", static_cast<double>(Others), "", "0", Others == 0);

  for (const auto& [Rules, Chosen] :
       {std::pair{std::string(),
                  std::vector<std::string>{"cannot-be-shown", "out-of-range", "spike"}},
        std::pair{std::string("time"), std::vector<std::string>{"time"}}}) {
    const std::string Out = Folder / "clean.dat";
    std::vector<std::string> Arguments{Cli, "clean", File, Out};
    if (!Rules.empty()) Arguments.insert(Arguments.end(), {"--rules", Rules});
    const TRun Clean = MedianRun(Runs, Arguments);
    std::vector<std::uint8_t> Expected;
    std::size_t Removed = 0;
    for (std::uint32_t Number = 1; Number <= RecordCount; ++Number) {
      const std::string Planting = "," + Kinds[Number] + ",";
      if (std::any_of(Chosen.begin(), Chosen.end(), [&](const std::string& Rule) {
            return Planting.find("," + Rule + ",") != std::string::npos;
          })) {
        ++Removed;
        continue;
      }
      const auto Record = Planted.Bytes.begin() + std::ptrdiff_t{Number - 1} * 56;
      Expected.insert(Expected.end(), Record, Record + 56);
    }
    const bool Exact = FileBytes(Out) == Expected;
    const std::string What = "clean FILE OUT" + (Rules.empty() ? "" : " --rules " + Rules);
    Line(What, Clean.Seconds, "s");
    std::printf(
        "  ... removes the %zu planted records of its rules and keeps the rest byte for "
        "byte: %s\n",
        Removed, Verdict(Exact));
  }

  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings()};
  const double Now = datacheck::NowTimestamp();
  history::TRecordStore Store;
  Store.LoadFromFile(File);
  std::size_t Findings = 0;
  const double Find = MedianSeconds(Runs, [&] {
    Findings = datacheck::FindBadRecords(Store, 1, Store.RecordCount(), {}, Formatter, Now).size();
  });
  Figure("FindBadRecords of the planted history (" + std::to_string(Findings) + " findings)", Find,
         "s", "<= 0.3 s", Find <= 0.3);
  const std::string Clean = Folder / "clean-history.dat";
  WriteBytes(Clean, GenerateHistory(RecordCount, 3));
  Store.LoadFromFile(Clean);
  const std::size_t CleanFindings =
      datacheck::FindBadRecords(Store, 1, Store.RecordCount(), {}, Formatter, Now).size();
  Figure("findings in generated records without a bad one", static_cast<double>(CleanFindings), "",
         "<= 10", CleanFindings <= 10);
}

void RunBenchmark(const std::string& Parent) {
  const TScratchFolder Folder(Parent);
  const std::string File = Folder / "history.dat";
  const std::string Out = Folder / "clean.dat";
  // Made by a child, so that this process stays small: a spawned program starts with the
  // memory high-water mark of the process that spawns it.
  ChildPeakMegabytes([&] { WriteBytes(File, FaultyHistory()); });
  const std::string Cli = METEODAT_CLI;
  const std::vector<std::string> Check{Cli, "check", File, "--locale", "default"};
  const std::vector<std::string> Clean{Cli, "clean", File, Out};

  std::printf(
      "meteodat-bench-check: %u records (%.1f MB as a store), 1 %% bad; %u threads make "
      "blocks; medians of %d runs\n",
      RecordCount, StoreMegabytes, presentation::BlockMakerCount(), Runs);
  std::printf("meteodat-cli, each run a process of its own, the load included:\n");
  const TRun CheckAll = MedianRun(Runs, Check, 3);
  Figure("check FILE, all processors", CheckAll.Seconds, "s", "<= 0.3 s", CheckAll.Seconds <= 0.3);
  TRun CheckOne;
  TRun CleanOne;
  // The peer on the same processor, in the same run: the range-and-spike check a user would
  // script with pandas (bench/pandas_check_peer.py), when a python3 with pandas is there.
  const std::string Peer = std::string(METEODAT_SOURCE_DIR) + "/bench/pandas_check_peer.py";
  const bool WithPeer =
      Spawn({"/usr/bin/python3", "-c", "import pandas"}, TSilenced::OutputAndErrors).ExitCode == 0;
  TRun PeerOne;
  OnOneProcessor([&] {
    CheckOne = MedianRun(Runs, Check, 3);
    CleanOne = MedianRun(Runs, Clean);
    if (WithPeer) PeerOne = MedianRun(3, {"/usr/bin/python3", Peer, File, Folder / "peer.txt"});
  });
  Figure("check FILE, one processor", CheckOne.Seconds, "s", "<= 1.5 s", CheckOne.Seconds <= 1.5);
  if (WithPeer) {
    Line("pandas range-and-spike peer, one processor (median of 3)", PeerOne.Seconds, "s");
    Figure("  ... check faster by", PeerOne.Seconds / CheckOne.Seconds, "x", ">= 3 x",
           PeerOne.Seconds >= 3 * CheckOne.Seconds);
  } else {
    std::printf("  pandas peer: skipped, no /usr/bin/python3 with pandas\n");
  }
  const double CheckPeak = std::max(CheckAll.PeakMegabytes, CheckOne.PeakMegabytes);
  Figure("  ... peak memory", CheckPeak, "MB", "below 64 MB", CheckPeak < 64);
  Figure("  ... peak memory less the store's " + std::to_string(static_cast<int>(StoreMegabytes)) +
             " MB",
         CheckPeak - StoreMegabytes, "MB", "<= 100 MB", CheckPeak - StoreMegabytes <= 100);
  const TRun CleanAll = MedianRun(Runs, Clean);
  Line("clean FILE OUT, all processors", CleanAll.Seconds, "s");
  Line("clean FILE OUT, one processor", CleanOne.Seconds, "s");
  const double CleanPeak = std::max(CleanAll.PeakMegabytes, CleanOne.PeakMegabytes);
  Figure("  ... peak memory", CleanPeak, "MB", "below 64 MB", CleanPeak < 64);

  // After the processes: the store makes this process large.
  std::printf("In this process:\n");
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings()};
  const double Now = datacheck::NowTimestamp();
  history::TRecordStore Store;
  const double Load = MedianSeconds(Runs, [&] { Store.LoadFromFile(File); });
  std::size_t Found = 0;
  const auto FindAll = [&] {
    Found = datacheck::FindBadRecords(Store, 1, Store.RecordCount(), {}, Formatter, Now).size();
  };
  const double Find = MedianSeconds(Runs, FindAll);
  presentation::LimitBlockMakers(1);
  const double FindOnOne = MedianSeconds(Runs, FindAll);
  presentation::LimitBlockMakers(0);
  Line("LoadFromFile", Load, "s");
  Figure("FindBadRecords, all workers (" + std::to_string(Found) + " findings)", Find, "s",
         "load + it <= 0.3 s", Load + Find <= 0.3);
  Figure("FindBadRecords, one worker", FindOnOne, "s", "load + it <= 1.5 s",
         Load + FindOnOne <= 1.5);
  Store.Clear();
  const double LoadPeak = ChildPeakMegabytes([&] {
    history::TRecordStore Loaded;
    Loaded.LoadFromFile(File);
  });
  const double CheckedPeak = ChildPeakMegabytes([&] {
    history::TRecordStore Loaded;
    Loaded.LoadFromFile(File);
    (void)datacheck::FindBadRecords(Loaded, 1, Loaded.RecordCount(), {}, Formatter, Now);
  });
  Line("peak memory of a load alone", LoadPeak, "MB");
  Figure("peak memory of a load and FindBadRecords", CheckedPeak, "MB", "<= load + 100 MB",
         CheckedPeak <= LoadPeak + 100);

  PlantedFigures(Folder, Cli);
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  return bench::GuardedInFolder(argc, argv, "meteodat-bench-check", bench::TemporaryFolder,
                                [](const std::string& Parent) {
                                  weather::ApplyFloatingPointSettings();
                                  bench::RunBenchmark(Parent);
                                });
}
