// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-bench-number-text: nanoseconds per number text, on the kind of values a history file
// holds (single precision pressures, temperatures, humidities, rain, wind in km/h and
// directions, widened to double) and on hard ones (random magnitudes up to 2^60, scientific
// forms). Each figure is the best of several runs over a million values, so that a busy machine
// disturbs it less. It reports figures only and exits 0.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tools/NumberTextReference.h"
#include "presentation/NumberText.h"

namespace {

constexpr int ValueCount = 1'000'000;
constexpr int Runs = 15;

double Widened(float Value) { return Value; }

// Record-like values: each field in its usual range with its usual resolution.
std::vector<double> ReadingValues() {
  std::mt19937_64 Random(20240601);
  const auto Uniform = [&](double Low, double High) {
    return std::uniform_real_distribution<double>(Low, High)(Random);
  };
  // Stored singles: pressure, temperature, humidity, rain, relative rain.
  const std::pair<double, double> Ranges[] = {{950, 1050}, {-30, 40}, {0, 100}, {0, 2000}, {0, 20}};
  std::vector<double> Values;
  for (int I = 0; I < ValueCount; ++I) {
    const int Kind = I % 8;
    if (Kind < 5) {
      Values.push_back(
          Widened(static_cast<float>(Uniform(Ranges[Kind].first, Ranges[Kind].second))));
    } else if (Kind == 5) {
      Values.push_back(Widened(static_cast<float>(Uniform(0, 50))) * 3.6);  // wind in km/h
    } else if (Kind == 6) {
      Values.push_back((I / 8 % 16) * 22.5);  // direction
    } else {
      Values.push_back(Uniform(-40, 30));  // a derived double
    }
  }
  return Values;
}

std::vector<double> HardValues() {
  std::mt19937_64 Random(7);
  std::vector<double> Values;
  for (int I = 0; I < ValueCount; ++I) {
    const double Magnitude =
        std::ldexp(std::uniform_real_distribution<double>(1, 2)(Random), I % 61);
    Values.push_back(I % 2 != 0 ? -Magnitude : Magnitude);
  }
  return Values;
}

std::vector<double> ScientificValues() {
  std::mt19937_64 Random(11);
  std::vector<double> Values;
  for (int I = 0; I < ValueCount; ++I)
    Values.push_back(
        std::ldexp(std::uniform_real_distribution<double>(1, 2)(Random), 60 + I % 900));
  return Values;
}

// The best time per value of Write over Values, in nanoseconds. Write returns a length, which
// is summed so that no call can be left out.
template <class TWrite>
double NanosecondsPerValue(const std::vector<double>& Values, TWrite Write) {
  double Best = 1e30;
  std::size_t Sum = 0;
  for (int Run = 0; Run < Runs; ++Run) {
    const auto Start = std::chrono::steady_clock::now();
    for (std::size_t I = 0; I < Values.size(); ++I) Sum += Write(Values[I], I);
    const std::chrono::duration<double, std::nano> Elapsed =
        std::chrono::steady_clock::now() - Start;
    Best = std::min(Best, Elapsed.count() / static_cast<double>(Values.size()));
  }
  if (Sum == 0) std::printf("(no output)\n");
  return Best;
}

}  // namespace

int main() {
  const std::vector<double> Readings = ReadingValues();
  const std::vector<double> Hard = HardValues();
  const std::vector<double> Scientific = ScientificValues();
  char Buffer[presentation::MaxFixedTextLength];
  const auto Append = [&](double Value, std::size_t Index) {
    return static_cast<std::size_t>(
        presentation::AppendFixedText(Buffer, Value, static_cast<int>(Index & 1), ",") - Buffer);
  };
  const auto AsString = [](double Value, std::size_t Index) {
    return presentation::FixedText(Value, static_cast<int>(Index & 1), ",").size();
  };
  const auto Reference = [](double Value, std::size_t Index) {
    return bench::ReferenceFixedText(Value, static_cast<int>(Index & 1), ",").size();
  };
  const auto Integer = [&](double, std::size_t Index) {
    return static_cast<std::size_t>(
        presentation::AppendIntegerText(Buffer, static_cast<std::int32_t>(Index * 2654435761U)) -
        Buffer);
  };
  std::printf("AppendFixedText, readings:           %6.1f ns per value\n",
              NanosecondsPerValue(Readings, Append));
  std::printf("AppendFixedText, magnitudes to 2^60: %6.1f ns per value\n",
              NanosecondsPerValue(Hard, Append));
  std::printf("AppendFixedText, scientific forms:   %6.1f ns per value\n",
              NanosecondsPerValue(Scientific, Append));
  std::printf("FixedText (std::string), readings:   %6.1f ns per value\n",
              NanosecondsPerValue(Readings, AsString));
  std::printf("AppendIntegerText, any int32:        %6.1f ns per value\n",
              NanosecondsPerValue(Readings, Integer));
  std::printf("ReferenceFixedText, readings:        %6.1f ns per value\n",
              NanosecondsPerValue(Readings, Reference));
  return 0;
}
