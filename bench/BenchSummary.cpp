// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-bench-summary [FOLDER]: the daily summaries of 1,000,000 plausible records over ten
// years (SummarizeRecords in this process, with the months and years made of them), time and
// the peak memory they add to the records in memory (each in a child of its own); every monthly
// and yearly NOAA report of the ten years from the same records as sqlite's rows (in this
// process); `meteodat-cli summary FILE` and `meteodat-cli noaa FILE OUTDIR` as processes; and
// the pandas script bench/pandas_summary_peer.py doing the daily table. Medians of several runs,
// each figure beside its target (met/MISSED). Figures only: it exits 0 whether the targets are
// met or not.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/ArchiveRows.h"
#include "bench/BenchSupport.h"
#include "calendar/Calendar.h"
#include "history/HistoryRecord.h"
#include "summary/DaySummary.h"
#include "summary/NoaaReport.h"
#include "tools/HistoryGenerator.h"
#include "weather/FloatingPoint.h"

namespace bench {
namespace {

constexpr std::uint32_t RecordCount = 1'000'000;
constexpr std::uint32_t SamplesPerDay = 274;  // ten years of a million records
constexpr int Runs = 5;

std::vector<history::THistoryRecord> Records(const std::vector<std::uint8_t>& Bytes) {
  std::vector<history::THistoryRecord> Result(Bytes.size() / history::THistoryRecord::Size);
  std::memcpy(Result.data(), Bytes.data(), Result.size() * history::THistoryRecord::Size);
  return Result;
}

// Every monthly and yearly report of the records, as noaa makes them, without the files.
std::size_t AllReports(const std::vector<history::THistoryRecord>& Source) {
  archive::TArchiveRows Rows(archive::TUnitSystem::MetricWx, 5, [](calendar::TMilliseconds Wall) {
    return std::optional(summary::UtcSecondOfTime(Wall));
  });
  summary::TArchiveDays Days({});
  Rows.Add(Source, [&](std::span<const archive::TCell> Row) { Days.Add(Row); });
  const std::vector<summary::TDay> AllDays = Days.Take();
  const summary::TStation Station{"Bench", 100, 45.5, -121.5};
  std::size_t Bytes = 0;
  const calendar::TCalendarDate First = calendar::DateOfDayNumber(AllDays.front().DayNumber);
  const calendar::TCalendarDate Last = calendar::DateOfDayNumber(AllDays.back().DayNumber);
  for (std::int64_t Year = First.Year; Year <= Last.Year; ++Year) {
    for (unsigned Month = 1; Month <= 12; ++Month) {
      Bytes +=
          summary::MonthReport(AllDays, Year, Month, Station, summary::TReportUnits::Metric, {})
              .size();
    }
    Bytes += summary::YearReport(AllDays, Year, Station, summary::TReportUnits::Metric, {}).size();
  }
  return Bytes;
}

void Work(const std::string& Parent) {
  weather::ApplyFloatingPointSettings();
  const TScratchFolder Folder(Parent);
  std::printf("meteodat-bench-summary: %u records, %u a day, processors %s\n", RecordCount,
              SamplesPerDay, AllowedProcessors().c_str());
  const std::vector<std::uint8_t> Bytes = GenerateHistory(RecordCount, 3, SamplesPerDay);
  const std::string File = Folder / "station.dat";
  WriteBytes(File, Bytes);
  const std::vector<history::THistoryRecord> Source = Records(Bytes);

  // The processes first: a child forked for a memory figure would count in their peak.
  const std::string Cli = METEODAT_CLI;
  const TRun SummaryRun = MedianRun(Runs, {Cli, "summary", File, "--format", "csv"});
  Line("meteodat-cli summary FILE --format csv (the check's pass included)", SummaryRun.Seconds,
       "s");
  Line("  ... peak memory", SummaryRun.PeakMegabytes, "MB");
  Line("  ... address space", SummaryRun.AddressSpaceMegabytes, "MB");
  const std::string Out = Folder / "reports";
  std::filesystem::create_directory(Out);
  const TRun NoaaRun = MedianRun(Runs, {Cli, "noaa", File, Out});
  Figure("meteodat-cli noaa FILE OUTDIR (every report, as files)", NoaaRun.Seconds, "s", "<= 0.5 s",
         NoaaRun.Seconds <= 0.5);
  Line("  ... peak memory", NoaaRun.PeakMegabytes, "MB");
  Line("  ... address space", NoaaRun.AddressSpaceMegabytes, "MB");

  const std::string Peer = std::string(METEODAT_SOURCE_DIR) + "/bench/pandas_summary_peer.py";
  std::string Python;
  for (const char* Candidate : {"python3", "/usr/bin/python3"}) {
    if (Spawn({Candidate, "-c", "import pandas"}, TSilenced::OutputAndErrors).ExitCode == 0) {
      Python = Candidate;
      break;
    }
  }
  if (Python.empty()) {
    std::printf(
        "  pandas peer: skipped, no python3 with pandas (apt-get install python3-pandas)\n");
    return;
  }
  const TRun PandasRun = MedianRun(3, {Python, Peer, File, Folder / "pandas.csv"});
  Line("pandas peer, the daily table (" + Python + ", median of 3)", PandasRun.Seconds, "s");
  Line("  ... peak memory", PandasRun.PeakMegabytes, "MB");

  std::size_t Days = 0;
  const double Summarize = MedianSeconds(Runs, [&] {
    const summary::TRecordSummary Summary = summary::SummarizeRecords(Source, {});
    Days = Summary.Days.size();
  });
  Figure("daily summaries (" + std::to_string(Days) + " days)", Summarize, "s", "<= 0.2 s",
         Summarize <= 0.2);
  const double Periods = MedianSeconds(Runs, [&] {
    const summary::TRecordSummary Summary = summary::SummarizeRecords(Source, {});
    summary::SummarizePeriods(Summary.Days, {}, false);
    summary::SummarizePeriods(Summary.Days, {}, true);
  });
  Line("  ... with the months and years", Periods, "s");
  const double Base = ChildPeakMegabytes([&] { Records(Bytes); });
  const double WithSummary = ChildPeakMegabytes([&] {
    const std::vector<history::THistoryRecord> Again = Records(Bytes);
    summary::SummarizeRecords(Again, {});
  });
  Figure("  ... memory beyond the records in memory", WithSummary - Base, "MB", "<= 64 MB",
         WithSummary - Base <= 64);

  std::size_t ReportBytes = 0;
  const double Reports = MedianSeconds(Runs, [&] { ReportBytes = AllReports(Source); });
  const double RowsAlone = MedianSeconds(Runs, [&] {
    archive::TArchiveRows Rows(archive::TUnitSystem::MetricWx, 5, [](calendar::TMilliseconds Wall) {
      return std::optional(summary::UtcSecondOfTime(Wall));
    });
    summary::TArchiveDays RowDays({});
    Rows.Add(Source, [&](std::span<const archive::TCell> Row) { RowDays.Add(Row); });
    RowDays.Take();
  });
  Figure("every monthly and yearly report (" + std::to_string(ReportBytes / 1024) + " KB)", Reports,
         "s", "<= 0.5 s", Reports <= 0.5);
  Line("  ... of which sqlite's rows and their days", RowsAlone, "s");
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  return bench::GuardedInFolder(argc, argv, "meteodat-bench-summary", bench::TemporaryFolder,
                                bench::Work);
}
