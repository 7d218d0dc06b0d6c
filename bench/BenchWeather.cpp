// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-bench-weather: times DewPoint plus WindChill, as the presentation computes them for
// every record, over the outdoor temperature, humidity and wind of a generated 1,000,000-record
// history, and the extended exponential and logarithm alone on the arguments those pairs pass
// them: the derivations' own ExtendedExp and ExtendedLog, and the C library's expl and logl for
// comparison. Prints the median of several runs and a verdict on the target of 10 million pairs
// per second. It reports figures only: it exits 0 whether the target is met or not.
// Single-threaded: pin it to one core (taskset -c N) for steady figures.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/BenchSupport.h"
#include "tools/HistoryGenerator.h"
#include "history/HistoryRecord.h"
#include "weather/ExtendedMath.h"
#include "weather/Weather.h"

namespace bench {
namespace {

constexpr std::uint32_t RecordCount = 1'000'000;
constexpr int Runs = 9;
constexpr double TargetPairsPerSecond = 10e6;

struct TInputs {
  std::vector<double> Temperature;  // degrees Celsius
  std::vector<double> Humidity;     // %
  std::vector<double> Wind;         // km/h, as MsToKmh gives it
};

// The inputs as the presentation passes them: singles widened to double, the wind in km/h.
TInputs ReadInputs() {
  const std::vector<std::uint8_t> Bytes = GenerateHistory(RecordCount);
  TInputs Inputs;
  for (std::size_t Offset = 0; Offset < Bytes.size(); Offset += history::THistoryRecord::Size) {
    history::THistoryRecord Record;
    std::copy_n(Bytes.begin() + static_cast<std::ptrdiff_t>(Offset), Record.Image.size(),
                Record.Image.begin());
    Inputs.Temperature.push_back(Record.TempOutdoor());
    Inputs.Humidity.push_back(Record.HumidityOutdoor());
    Inputs.Wind.push_back(weather::MsToKmh(Record.WindSpeed()));
  }
  return Inputs;
}

void RunBenchmark() {
  weather::ApplyFloatingPointSettings();
  const TInputs Inputs = ReadInputs();
  const std::size_t Count = Inputs.Temperature.size();

  // The arguments of the exponentials and logarithms that the pairs evaluate: the dew point's
  // exp(a ln 10) and ln(ea / 6.11), the wind chill's ln v and exp(0.16 ln v) when the wind is
  // not below 4.8 km/h.
  std::vector<long double> ExpArguments;
  std::vector<long double> LogArguments;
  for (std::size_t Index = 0; Index < Count; ++Index) {
    const long double T = Inputs.Temperature[Index];
    const long double A = 7.5L * T / (237.7L + T);
    ExpArguments.push_back(A * 2.302585092994045684017991454684364208L);
    LogArguments.push_back(Inputs.Humidity[Index] / 100 *
                           weather::ExtendedExp(ExpArguments.back()));
    if (Inputs.Wind[Index] >= 4.8) {
      LogArguments.push_back(Inputs.Wind[Index] / 1.609L);
      ExpArguments.push_back(0.16L * weather::ExtendedLog(LogArguments.back()));
    }
  }

  double Sink = 0;
  const double PairSeconds = MedianSeconds(Runs, [&] {
    double Sum = 0;
    for (std::size_t Index = 0; Index < Count; ++Index) {
      Sum += weather::DewPoint(Inputs.Temperature[Index], Inputs.Humidity[Index]);
      Sum += weather::WindChill(Inputs.Temperature[Index], Inputs.Wind[Index]);
    }
    Sink += Sum;
  });
  // Each call alone, over the same arguments: independent calls, which the processor may overlap,
  // and chained calls, each waiting for the one before as the steps of a derivation do (the
  // chain adds one multiplication and one addition per call).
  const auto TimeCalls = [&](const std::vector<long double>& Arguments, auto Function,
                             bool Chained) {
    return MedianSeconds(Runs, [&] {
      long double Sum = 0;
      for (const long double Argument : Arguments)
        Sum = Chained ? Function(Argument + Sum * 0) : Sum + Function(Argument);
      Sink += static_cast<double>(Sum);
    });
  };
  struct TCallTimes {
    double Exp;
    double Log;
    double ExpChained;
    double LogChained;
  };
  const auto TimeBoth = [&](auto Exp, auto Log) {
    return TCallTimes{TimeCalls(ExpArguments, Exp, false), TimeCalls(LogArguments, Log, false),
                      TimeCalls(ExpArguments, Exp, true), TimeCalls(LogArguments, Log, true)};
  };
  const TCallTimes Ours = TimeBoth([](long double X) { return weather::ExtendedExp(X); },
                                   [](long double X) { return weather::ExtendedLog(X); });
  const TCallTimes CLibrary = TimeBoth([](long double X) { return std::exp(X); },
                                       [](long double X) { return std::log(X); });

  const double Records = static_cast<double>(Count);
  const double PairsPerSecond = Records / PairSeconds;
  const double PerPairNs = PairSeconds * 1e9 / Records;
  const auto PerCallNs = [](double Seconds, const std::vector<long double>& Arguments) {
    return Seconds * 1e9 / static_cast<double>(Arguments.size());
  };
  const double WindChillShare = static_cast<double>(ExpArguments.size() - Count) / Records;

  std::printf("records: %zu (wind chill computed, not below 4.8 km/h: %.1f %%)\n", Count,
              100 * WindChillShare);
  std::printf("DewPoint + WindChill: %.2f million pairs/s, %.1f ns per pair (median of %d runs)\n",
              PairsPerSecond / 1e6, PerPairNs, Runs);
  const auto PrintCalls = [&](const char* ExpName, const char* LogName, const TCallTimes& Times) {
    std::printf("%s alone: %.1f ns per call independent, %.1f ns chained\n", ExpName,
                PerCallNs(Times.Exp, ExpArguments), PerCallNs(Times.ExpChained, ExpArguments));
    std::printf("%s alone: %.1f ns per call independent, %.1f ns chained\n", LogName,
                PerCallNs(Times.Log, LogArguments), PerCallNs(Times.LogChained, LogArguments));
    const double CallsNs = (Times.Exp + Times.Log) * 1e9 / Records;
    const double ChainedCallsNs = (Times.ExpChained + Times.LogChained) * 1e9 / Records;
    std::printf(
        "%s + %s calls of one pair alone: %.1f ns independent (%.2f million pairs/s at "
        "most), %.1f ns chained (%.2f million)\n",
        ExpName, LogName, CallsNs, 1e3 / CallsNs, ChainedCallsNs, 1e3 / ChainedCallsNs);
  };
  PrintCalls("ExtendedExp", "ExtendedLog", Ours);
  PrintCalls("C library expl", "logl", CLibrary);
  std::printf("target 10 million pairs/s: %s\n", Verdict(PairsPerSecond >= TargetPairsPerSecond));
  std::printf("(checksum %g)\n", Sink);
}

}  // namespace
}  // namespace bench

int main() { return bench::Guarded("meteodat-bench-weather", bench::RunBenchmark); }
