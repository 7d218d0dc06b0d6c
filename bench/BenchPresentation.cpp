// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-bench-presentation [FOLDER]: times RecordToTexts and the CSV export of 1,000,000
// plausible records, beside cp of a file of the export's size. The files go to a fresh folder
// inside FOLDER (default: the build folder) and are removed at the end. Figures only: it
// exits 0 whether the targets are met or not.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/BenchSupport.h"
#include "tools/HistoryGenerator.h"
#include "history/RecordStore.h"
#include "presentation/CsvExport.h"
#include "presentation/RecordTexts.h"
#include "weather/FloatingPoint.h"

namespace bench {
namespace {

constexpr std::int32_t RecordCount = 1'000'000;
constexpr int Runs = 5;

void RunBenchmark(const std::string& Parent) {
  const TScratchFolder Folder(Parent);
  const std::string History = Folder / "history.dat";
  const std::string Csv = Folder / "export.csv";
  const std::string Copy = Folder / "copy.csv";

  WriteHistoryFile(History, RecordCount, 0);
  history::TRecordStore Store;
  Store.LoadFromFile(History);
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings()};

  // RecordToTexts over every record, the way a grid asks for them.
  std::size_t Characters = 0;
  const double Texts = MedianSeconds(Runs, [&] {
    for (std::int32_t Number = 1; Number <= RecordCount; ++Number) {
      Characters += Formatter.RecordToTexts(Store.Record(Number), Number)[1].size();
    }
  });
  const double Export = MedianSeconds(
      Runs, [&] { ::unlink(Csv.c_str()); },
      [&] { presentation::SaveRangeAsCsv(Store, Csv, 1, RecordCount, Formatter); });
  const double Cp = MedianSeconds(
      Runs, [&] { ::unlink(Copy.c_str()); },
      [&] {
        Run({"cp", Csv, Copy});
      });

  std::printf("meteodat-bench-presentation: %d records, median of %d runs\n", RecordCount, Runs);
  std::printf("  %-44s %8.1f ns\n", "RecordToTexts, one record on average",
              Texts * 1e9 / RecordCount);
  std::printf("  %-44s %8.3f s\n", "SaveRangeAsCsv of all records", Export);
  std::printf("  %-44s %8.3f s\n", "cp of the exported file", Cp);
  std::printf("verdict:\n");
  std::printf("  %-44s %s\n", "RecordToTexts at most 400 ns",
              Verdict(Texts * 1e9 / RecordCount <= 400));
  std::printf("  %-44s %s\n", "export at most 0.4 s", Verdict(Export <= 0.4));
  if (Characters == 0) std::printf("(no texts)\n");
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  return bench::GuardedInFolder(
      argc, argv, "meteodat-bench-presentation", [] { return std::string(METEODAT_BUILD_DIR); },
      [](const std::string& Parent) {
        weather::ApplyFloatingPointSettings();
        bench::RunBenchmark(Parent);
      });
}
