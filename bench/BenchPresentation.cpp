// meteodat-bench-presentation [FOLDER]: times RecordToTexts and the CSV export of 1,000,000
// plausible records, beside cp of a file of the export's size. The files go to a fresh folder
// inside FOLDER (default: the build folder) and are removed at the end. Figures only: it
// exits 0 whether the targets are met or not.

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/HistoryGenerator.h"
#include "history/RecordStore.h"
#include "presentation/CsvExport.h"
#include "presentation/RecordTexts.h"
#include "weather/FloatingPoint.h"

extern char** environ;

namespace bench {
namespace {

constexpr std::int32_t RecordCount = 1'000'000;
constexpr int Runs = 5;

double Seconds(const std::function<void()>& Timed) {
  const auto Start = std::chrono::steady_clock::now();
  Timed();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

double Median(const std::function<void()>& Prepare, const std::function<void()>& Timed) {
  std::vector<double> Times;
  for (int Index = 0; Index < Runs; ++Index) {
    Prepare();
    Times.push_back(Seconds(Timed));
  }
  std::nth_element(Times.begin(), Times.begin() + Runs / 2, Times.end());
  return Times[Runs / 2];
}

void Run(std::vector<std::string> Arguments) {
  std::vector<char*> Argv;
  for (std::string& Argument : Arguments) Argv.push_back(Argument.data());
  Argv.push_back(nullptr);
  pid_t Child = 0;
  int Status = 0;
  if (::posix_spawnp(&Child, Argv[0], nullptr, nullptr, Argv.data(), environ) != 0 ||
      ::waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    throw std::runtime_error(Arguments[0] + " failed");
  }
}

void RunBenchmark(const std::string& Parent) {
  std::string Folder = Parent + "/meteodat-bench-XXXXXX";
  if (::mkdtemp(Folder.data()) == nullptr) throw std::runtime_error("cannot create a folder");
  const std::string History = Folder + "/history.dat";
  const std::string Csv = Folder + "/export.csv";
  const std::string Copy = Folder + "/copy.csv";

  WriteHistoryFile(History, RecordCount, 0);
  history::TRecordStore Store;
  Store.LoadFromFile(History);
  const presentation::TRecordFormatter Formatter{presentation::TRegionalSettings()};

  // RecordToTexts over every record, the way a grid asks for them.
  std::size_t Characters = 0;
  const double Texts = Median([] {}, [&] {
    for (std::int32_t Number = 1; Number <= RecordCount; ++Number) {
      Characters += Formatter.RecordToTexts(Store.Record(Number), Number)[1].size();
    }
  });
  const double Export = Median([&] { ::unlink(Csv.c_str()); }, [&] {
    presentation::SaveRangeAsCsv(Store, Csv, 1, RecordCount, Formatter);
  });
  const double Cp = Median([&] { ::unlink(Copy.c_str()); }, [&] { Run({"cp", Csv, Copy}); });

  std::printf("meteodat-bench-presentation: %d records, median of %d runs\n", RecordCount, Runs);
  std::printf("  %-44s %8.1f ns\n", "RecordToTexts, one record on average", Texts * 1e9 / RecordCount);
  std::printf("  %-44s %8.3f s\n", "SaveRangeAsCsv of all records", Export);
  std::printf("  %-44s %8.3f s\n", "cp of the exported file", Cp);
  std::printf("verdict:\n");
  std::printf("  %-44s %s\n", "RecordToTexts at most 400 ns", Texts * 1e9 / RecordCount <= 400 ? "met" : "MISSED");
  std::printf("  %-44s %s\n", "export at most 0.4 s", Export <= 0.4 ? "met" : "MISSED");
  if (Characters == 0) std::printf("(no texts)\n");

  ::unlink(History.c_str());
  ::unlink(Csv.c_str());
  ::unlink(Copy.c_str());
  ::rmdir(Folder.c_str());
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: meteodat-bench-presentation [FOLDER]\n");
    return 2;
  }
  try {
    weather::ApplyFloatingPointSettings();
    bench::RunBenchmark(argc == 2 ? argv[1] : METEODAT_BUILD_DIR);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "meteodat-bench-presentation: %s\n", Error.what());
    return 1;
  }
  return 0;
}
