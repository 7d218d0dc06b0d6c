// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-number-text-exhaustive [STRIDE [THREADS]]: checks the fast fixed-point texts against
// the exact reference for every single precision bit pattern (or every STRIDE-th one, for a
// quick look), widened to double as the record fields are, with both decimal counts and the
// separators ".", "," and none in turn. Runs on every hardware thread unless THREADS is given.
// Prints the first mismatches, the totals and the time; exits 1 on any mismatch. Too long for
// the test suite (some minutes on 16 threads): run it after changing NumberText.cpp.

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "presentation/NumberText.h"
#include "tools/NumberTextReference.h"
#include "weather/FloatBits.h"

namespace {

constexpr std::string_view Separators[] = {".", ",", ""};
constexpr std::uint64_t PatternCount = 1ULL << 32;
constexpr std::uint64_t BlockSize = 1 << 16;
constexpr int MismatchesShown = 20;

std::mutex OutputLock;
std::atomic<std::uint64_t> MismatchCount{0};

void CheckPattern(std::uint32_t Pattern) {
  const double Value = std::bit_cast<float>(Pattern);
  const std::string_view Separator = Separators[Pattern % std::size(Separators)];
  const bool Finite = weather::IsFinite(Value);
  bench::TDecimal Exact;
  if (Finite) Exact = bench::ExactDecimal(Value);
  for (const int Decimals : {0, 1}) {
    char Text[presentation::MaxFixedTextLength];
    const char* const End = presentation::AppendFixedText(Text, Value, Decimals, Separator);
    const std::string_view Fast(Text, static_cast<std::size_t>(End - Text));
    // The export's way, into a buffer of the text's own, must write the same.
    char Own[presentation::MaxFixedTextLength];
    const std::string_view Into(
        Own, static_cast<std::size_t>(
                 presentation::AppendFixedTextInto(Own, Value, Decimals, Separator) - Own));
    const std::string Reference =
        Finite ? bench::ReferenceFixedTextOfDecimal(Exact, Decimals, Separator)
               : bench::ReferenceFixedText(Value, Decimals, Separator);
    if (Fast != Reference || Into != Reference) [[unlikely]] {
      if (MismatchCount.fetch_add(1) < MismatchesShown) {
        const std::lock_guard<std::mutex> Guard(OutputLock);
        std::printf(
            "mismatch: pattern %08X (%a), decimals %d, separator \"%.*s\": fast \"%.*s\", "
            "into its own buffer \"%.*s\", reference \"%s\"\n",
            Pattern, Value, Decimals, static_cast<int>(Separator.size()), Separator.data(),
            static_cast<int>(Fast.size()), Fast.data(), static_cast<int>(Into.size()), Into.data(),
            Reference.c_str());
      }
    }
  }
}

}  // namespace

int main(int ArgumentCount, char** Arguments) {
  const std::uint64_t Stride = ArgumentCount > 1 ? std::strtoull(Arguments[1], nullptr, 10) : 1;
  const unsigned ThreadCount = ArgumentCount > 2
                                   ? static_cast<unsigned>(std::strtoul(Arguments[2], nullptr, 10))
                                   : std::max(1U, std::thread::hardware_concurrency());
  if (Stride == 0 || ThreadCount == 0) {
    std::fprintf(stderr, "usage: meteodat-number-text-exhaustive [STRIDE [THREADS]]\n");
    return 2;
  }
  const std::uint64_t Count = (PatternCount + Stride - 1) / Stride;
  const auto Start = std::chrono::steady_clock::now();
  std::atomic<std::uint64_t> NextBlock{0};
  std::atomic<std::uint64_t> BlocksDone{0};
  std::vector<std::thread> Threads;
  for (unsigned Thread = 0; Thread < ThreadCount; ++Thread) {
    Threads.emplace_back([&] {
      for (;;) {
        const std::uint64_t Begin = NextBlock.fetch_add(BlockSize);
        if (Begin >= Count) return;
        const std::uint64_t End = std::min(Count, Begin + BlockSize);
        for (std::uint64_t Index = Begin; Index < End; ++Index)
          CheckPattern(static_cast<std::uint32_t>(Index * Stride));
        // A line per 1/16 of the run, so that a long run shows it is alive.
        const std::uint64_t Done = BlocksDone.fetch_add(1) + 1;
        const std::uint64_t Blocks = (Count + BlockSize - 1) / BlockSize;
        if (Blocks >= 16 && Done % (Blocks / 16) == 0) {
          const std::lock_guard<std::mutex> Guard(OutputLock);
          std::printf("%3llu%% ...\n", static_cast<unsigned long long>(Done * 100 / Blocks));
          std::fflush(stdout);
        }
      }
    });
  }
  for (std::thread& Thread : Threads) Thread.join();
  const double Seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  std::printf(
      "%llu single precision values, both decimal counts, %u threads, %.1f s: "
      "%llu mismatches\n",
      static_cast<unsigned long long>(Count), ThreadCount, Seconds,
      static_cast<unsigned long long>(MismatchCount.load()));
  return MismatchCount.load() == 0 ? 0 : 1;
}
