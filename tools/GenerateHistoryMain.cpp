// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-generate COUNT OUT [--trailing R] [--seed S] [--planted BLOCK]: writes a plausible
// history file; with --planted, with the 13 single bad records of PlantedHistory and a block of
// BLOCK records 3 days ahead (COUNT at least 2000 and 25 times BLOCK).

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "tools/HistoryGenerator.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::cerr << "usage: meteodat-generate COUNT OUT [--trailing R] [--seed S] [--planted BLOCK]\n";
    return 2;
  }
  try {
    std::uint32_t Trailing = 0;
    std::uint64_t Seed = 1;
    long long Block = -1;
    for (int Index = 3; Index + 1 < argc; Index += 2) {
      const std::string Option = argv[Index];
      if (Option == "--trailing") {
        Trailing = static_cast<std::uint32_t>(std::stoul(argv[Index + 1]));
      } else if (Option == "--planted") {
        Block = std::stoll(argv[Index + 1]);
      } else if (Option == "--seed") {
        Seed = std::stoull(argv[Index + 1]);
      } else {
        std::cerr << "unknown option " << Option << "\n";
        return 2;
      }
    }
    const auto Count = static_cast<std::uint32_t>(std::stoul(argv[1]));
    if (Block < 0) {
      bench::WriteHistoryFile(argv[2], Count, Trailing, Seed);
    } else {
      if (Count < 2000 || Count / 25 < static_cast<unsigned long long>(Block)) {
        std::cerr << "--planted needs COUNT of at least 2000 and 25 times BLOCK\n";
        return 2;
      }
      bench::WriteBytes(argv[2],
                        bench::PlantedHistory(Count, static_cast<std::uint32_t>(Block), Seed).Bytes);
    }
  } catch (const std::exception& Error) {
    std::cerr << Error.what() << "\n";
    return 1;
  }
  return 0;
}
