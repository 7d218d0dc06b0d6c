// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-bench-dates: date ranges in 1,000,000 generated records. The time to find the
// records of a date range, and the earliest record at or after a time, in a store loaded from a
// file in time order (a binary search; target 1 ms after the load), and the same in one with
// 1 % of its records out of time order (a scan); what the load pays to learn the order; and
// meteodat-cli dat and csv of a month's records by date, as processes. Medians of several runs;
// each figure beside its target (met/MISSED), or alone where there is none. Figures only: it
// exits 0 whether the targets are met or not. Run it under taskset for steady figures.

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "tools/HistoryGenerator.h"
#include "calendar/Clock.h"
#include "dates/DateRange.h"
#include "history/RecordStore.h"
#include "weather/FloatingPoint.h"

namespace bench {
namespace {

using history::THistoryRecord;

constexpr std::uint32_t Count = 1'000'000;
constexpr double FindTargetSeconds = 0.001;

// Writes Count generated records to Name; with OutOfOrder, 1 % of them a day early, scattered.
void WriteRecords(const std::string& Name, bool OutOfOrder) {
  std::vector<std::uint8_t> Bytes = GenerateHistory(Count, 5);
  if (OutOfOrder) {
    std::mt19937_64 Random(11);
    for (std::uint32_t Moved = 0; Moved < Count / 100; ++Moved) {
      std::uint8_t* Record = Bytes.data() + (Random() % Count) * THistoryRecord::Size;
      double Time = 0;
      std::memcpy(&Time, Record, sizeof Time);
      PutDouble(Record, Time - 1);
    }
  }
  WriteBytes(Name, Bytes);
}

// The median time of one call of Work, from runs of many calls each.
double PerCall(const std::function<void()>& Work) {
  constexpr int Calls = 200;
  return MedianSeconds(7,
                       [&] {
                         for (int Call = 0; Call < Calls; ++Call) Work();
                       }) /
         Calls;
}

void MeasureStore(const std::string& Name, bool InOrder) {
  history::TRecordStore Store;
  const double Load = MedianSeconds(5, [&] { Store.LoadFromFile(Name); });
  std::printf("%s, %u records (%s):\n", InOrder ? "in time order" : "1 % out of time order", Count,
              Store.InTimeOrder() ? "the store finds it in time order" : "the store finds it not");
  Line("load the file, medians of 5", Load * 1e3, "ms");
  Line("  of it, learning the time order",
       MedianSeconds(5, [&] { (void)history::RecordsInTimeOrder(Store.Records()); }) * 1e3, "ms");

  // A month, a day and a minute in the middle of the records' span, and the whole of it.
  const calendar::TMilliseconds First = *calendar::TimestampTime(Store.Record(1).Timestamp());
  const calendar::TMilliseconds Last =
      *calendar::TimestampTime(Store.Record(Store.RecordCount()).Timestamp());
  const calendar::TMilliseconds Middle = First + (Last - First) / 2;
  const struct {
    const char* What;
    dates::TDateRange Range;
  } Ranges[] = {
      {"a month's records", {Middle, Middle + 31 * calendar::MillisecondsPerDay - 1}},
      {"a day's records", {Middle, Middle + calendar::MillisecondsPerDay - 1}},
      {"a minute without a record", {Middle + 1, Middle + 2}},
      {"every record", {calendar::EarliestDateTime, calendar::LatestDateTime}},
  };
  std::size_t Runs = 0;
  for (const auto& Range : Ranges) {
    const double Time =
        PerCall([&] { Runs += dates::FindRecordsInRange(Store, Range.Range).size(); });
    const std::string What = std::string("find ") + Range.What;
    if (InOrder) {
      Figure(What, Time * 1e6, "us", "within 1 ms after the load", Time <= FindTargetSeconds);
    } else {
      Line(What, Time * 1e6, "us");
    }
  }
  std::int32_t Found = 0;
  const double GoTo = PerCall([&] { Found += dates::FirstRecordAtOrAfter(Store, Middle + 1); });
  if (InOrder) {
    Figure("the first record at or after a time", GoTo * 1e6, "us", "within 1 ms",
           GoTo <= FindTargetSeconds);
  } else {
    Line("the first record at or after a time", GoTo * 1e6, "us");
  }
  if (Runs == 0 || Found == 0) std::printf("  (nothing found)\n");
}

void Work(const std::string& Folder) {
  weather::ApplyFloatingPointSettings();
  std::printf("meteodat-bench-dates (processors %s)\n", AllowedProcessors().c_str());
  const std::string Ordered = Folder + "/ordered.dat";
  const std::string Unordered = Folder + "/unordered.dat";
  WriteRecords(Ordered, false);
  WriteRecords(Unordered, true);
  MeasureStore(Ordered, true);
  MeasureStore(Unordered, false);

  // A month by date with the command-line tool: the whole file is read, as it need not be in
  // time order.
  history::TRecordStore Store;
  Store.LoadFromFile(Ordered);
  const calendar::TMilliseconds Middle =
      *calendar::TimestampTime(Store.Record(Store.RecordCount() / 2).Timestamp());
  const std::string From = dates::DateText(Middle).substr(0, 10);
  const std::string To = dates::DateText(Middle + 30 * calendar::MillisecondsPerDay).substr(0, 10);
  std::printf("meteodat-cli over %u records, %s to %s, medians of 5:\n", Count, From.c_str(),
              To.c_str());
  for (const char* Command : {"dat", "csv"}) {
    const std::string Target = Folder + "/month." + Command;
    const TRun Run =
        MedianRun(5, {METEODAT_CLI, Command, Ordered, Target, "--from", From, "--to", To});
    Line(std::string(Command) + " --from --to, a month", Run.Seconds * 1e3, "ms");
  }
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
  return bench::GuardedInFolder(argc, argv, "meteodat-bench-dates", bench::TemporaryFolder,
                                bench::Work);
}
