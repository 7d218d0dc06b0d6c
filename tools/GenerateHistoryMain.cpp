// meteodat-generate COUNT OUT [--trailing R] [--seed S]: writes a plausible history file.

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "tools/HistoryGenerator.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::cerr << "usage: meteodat-generate COUNT OUT [--trailing R] [--seed S]\n";
    return 2;
  }
  try {
    std::uint32_t Trailing = 0;
    std::uint64_t Seed = 1;
    for (int Index = 3; Index + 1 < argc; Index += 2) {
      const std::string Option = argv[Index];
      if (Option == "--trailing") {
        Trailing = static_cast<std::uint32_t>(std::stoul(argv[Index + 1]));
      } else if (Option == "--seed") {
        Seed = std::stoull(argv[Index + 1]);
      } else {
        std::cerr << "unknown option " << Option << "\n";
        return 2;
      }
    }
    bench::WriteHistoryFile(argv[2], static_cast<std::uint32_t>(std::stoul(argv[1])), Trailing, Seed);
  } catch (const std::exception& Error) {
    std::cerr << Error.what() << "\n";
    return 1;
  }
  return 0;
}
