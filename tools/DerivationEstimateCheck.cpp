// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-derivation-estimates [RANDOM [THREADS]]: checks the one-decimal texts of the dew point
// and the wind chill taken from their double-precision estimates (weather::DewPointForTenths,
// WindChillForTenths) against the texts of the extended-precision functions themselves: every
// pair of the grids a station stores (temperatures in tenths of a degree, humidities in tenths
// of a percent, wind speeds in tenths of a metre per second) over the estimates' ranges and
// somewhat beyond, then RANDOM (default 200,000,000) pairs of singles drawn over those ranges
// for each. Prints the counts, the share that fell back to the function, the largest difference
// between an estimate and the function's value, and the first mismatches; exits 1 on any. Too
// long for the test suite: run it after changing the estimates.

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "presentation/NumberText.h"
#include "weather/FloatingPoint.h"
#include "weather/MathErrors.h"
#include "weather/Weather.h"

namespace {

constexpr int MismatchesShown = 20;

struct TTally {
  std::atomic<std::uint64_t> Pairs{0};
  std::atomic<std::uint64_t> Estimated{0};
  std::atomic<std::uint64_t> Mismatches{0};
  std::atomic<std::uint64_t> LargestDifferenceBits{0};
};

std::mutex OutputLock;

void Note(TTally& Tally, const char* Name, double A, double B, double Fast, bool WasEstimated,
          double Exact, double Estimate) {
  ++Tally.Pairs;
  if (WasEstimated) ++Tally.Estimated;
  const double Difference = std::fabs(Estimate - Exact);
  const auto Bits = std::bit_cast<std::uint64_t>(Difference);
  for (std::uint64_t Seen = Tally.LargestDifferenceBits.load(); Bits > Seen;) {
    if (Tally.LargestDifferenceBits.compare_exchange_weak(Seen, Bits)) break;
  }
  const std::string FastText = presentation::FixedText(Fast, 1, ".");
  const std::string ExactText = presentation::FixedText(Exact, 1, ".");
  if (FastText != ExactText && Tally.Mismatches.fetch_add(1) < MismatchesShown) {
    const std::lock_guard<std::mutex> Guard(OutputLock);
    std::printf("mismatch: %s(%a, %a): \"%s\", the function's \"%s\"\n", Name, A, B,
                FastText.c_str(), ExactText.c_str());
  }
}

void CheckDewPoint(TTally& Tally, float T, float RH) {
  const double Td = T;
  const double Rh = RH;
  const std::optional<double> Estimate = weather::DewPointEstimate(Td, Rh);
  if (!Estimate) return;
  try {
    const double Exact = weather::DewPoint(Td, Rh);
    const double Fast = weather::DewPointForTenths(Td, Rh);
    Note(Tally, "DewPoint", Td, Rh, Fast, Fast == *Estimate, Exact, *Estimate);
  } catch (const weather::EMathError&) {
    ++Tally.Mismatches;
    std::printf("DewPoint(%a, %a) faults inside the estimate's range\n", Td, Rh);
  }
}

void CheckWindChill(TTally& Tally, float T, float Speed) {
  const double Td = T;
  const double V = weather::MsToKmh(Speed);
  const std::optional<double> Estimate = weather::WindChillEstimate(Td, V);
  if (!Estimate) return;
  try {
    const double Exact = weather::WindChill(Td, V);
    const double Fast = weather::WindChillForTenths(Td, V);
    Note(Tally, "WindChill", Td, V, Fast, Fast == *Estimate, Exact, *Estimate);
  } catch (const weather::EMathError&) {
    ++Tally.Mismatches;
    std::printf("WindChill(%a, %a) faults inside the estimate's range\n", Td, V);
  }
}

// Runs Work(Index) for Index in [0, Count) on Threads threads, each with the floating-point
// settings of the program.
template <typename TWork>
void InParallel(std::uint64_t Count, unsigned Threads, TWork Work) {
  std::atomic<std::uint64_t> Next{0};
  std::vector<std::thread> Running;
  for (unsigned Thread = 0; Thread < Threads; ++Thread) {
    Running.emplace_back([&] {
      weather::ApplyFloatingPointSettings();
      for (;;) {
        const std::uint64_t Begin = Next.fetch_add(4096);
        if (Begin >= Count) break;
        for (std::uint64_t Index = Begin; Index < std::min(Count, Begin + 4096); ++Index) {
          Work(Index);
        }
      }
    });
  }
  for (std::thread& Thread : Running) Thread.join();
}

float Tenths(std::int64_t Count) { return static_cast<float>(static_cast<double>(Count) / 10); }

void Report(const char* Name, const TTally& Tally) {
  const auto Pairs = Tally.Pairs.load();
  std::printf(
      "%s: %llu pairs in the range, %.6f %% estimated, largest difference %.3g, %llu "
      "mismatches\n",
      Name, static_cast<unsigned long long>(Pairs),
      Pairs ? 100.0 * static_cast<double>(Tally.Estimated.load()) / static_cast<double>(Pairs)
            : 0.0,
      std::bit_cast<double>(Tally.LargestDifferenceBits.load()),
      static_cast<unsigned long long>(Tally.Mismatches.load()));
}

}  // namespace

int main(int ArgumentCount, char** Arguments) {
  const std::uint64_t Random =
      ArgumentCount > 1 ? std::strtoull(Arguments[1], nullptr, 10) : 200'000'000;
  const unsigned Threads = ArgumentCount > 2
                               ? static_cast<unsigned>(std::strtoul(Arguments[2], nullptr, 10))
                               : std::max(1U, std::thread::hardware_concurrency());
  if (Threads == 0) {
    std::fprintf(stderr, "usage: meteodat-derivation-estimates [RANDOM [THREADS]]\n");
    return 2;
  }
  weather::ApplyFloatingPointSettings();
  const auto Start = std::chrono::steady_clock::now();
  TTally DewPoint;
  TTally WindChill;
  // The grids: temperatures -110.0 to 110.0, humidities 0.0 to 210.0, speeds 0.0 to 60.0 m/s.
  constexpr std::int64_t TemperatureSteps = 2201;
  InParallel(TemperatureSteps * 2101, Threads, [&](std::uint64_t Index) {
    const auto Cell = static_cast<std::int64_t>(Index);
    CheckDewPoint(DewPoint, Tenths(Cell % TemperatureSteps - 1100),
                  Tenths(Cell / TemperatureSteps));
  });
  InParallel(TemperatureSteps * 601, Threads, [&](std::uint64_t Index) {
    const auto Cell = static_cast<std::int64_t>(Index);
    CheckWindChill(WindChill, Tenths(Cell % TemperatureSteps - 1100),
                   Tenths(Cell / TemperatureSteps));
  });
  // Singles drawn uniformly over the ranges, each thread with a stream of its own.
  InParallel(Random, Threads, [&](std::uint64_t Index) {
    thread_local std::mt19937_64 Engine(Index * 0x9e37'79b9'7f4a'7c15ULL + 1);
    std::uniform_real_distribution<float> Temperature(-100.5F, 100.5F);
    std::uniform_real_distribution<float> Humidity(0.4F, 201.0F);
    std::uniform_real_distribution<float> Speed(1.3F, 51.0F);
    CheckDewPoint(DewPoint, Temperature(Engine), Humidity(Engine));
    CheckWindChill(WindChill, Temperature(Engine), Speed(Engine));
  });
  const double Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  Report("dew point", DewPoint);
  Report("wind chill", WindChill);
  std::printf("%.1f s on %u threads\n", Seconds, Threads);
  return DewPoint.Mismatches.load() + WindChill.Mismatches.load() == 0 ? 0 : 1;
}
