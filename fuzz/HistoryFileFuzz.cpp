// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a history file: the load never fails and never crashes, the count is the length
// div 56, and saving every record gives back the bytes less the trailing partial record, with
// nothing else left in the folder.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "history/RecordStore.h"
#include "weather/FloatingPoint.h"

namespace {

std::filesystem::path Folder;

void RemoveFolder() {
  std::error_code Ignored;
  std::filesystem::remove_all(Folder, Ignored);
}

std::vector<std::uint8_t> ReadAll(const std::string& FileName) {
  std::ifstream File(FileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  weather::ApplyFloatingPointSettings();
  // Every save flushes its file to disk: on a memory file system that costs nothing.
  const std::filesystem::path Memory = "/dev/shm";
  Folder =
      (std::filesystem::is_directory(Memory) ? Memory : std::filesystem::temp_directory_path()) /
      ("meteodat-fuzz-history-file-" + std::to_string(::getpid()));
  std::filesystem::create_directories(Folder);
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Input = (Folder / "input.dat").string();
  const std::string Output = (Folder / "output.dat").string();
  {
    std::ofstream File(Input, std::ios::binary | std::ios::trunc);
    File.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
    FUZZ_CHECK(File.good(), "the input file could not be written");
  }
  history::TRecordStore Store;
  try {
    Store.LoadFromFile(Input);
    FUZZ_CHECK(static_cast<std::size_t>(Store.RecordCount()) == Size / 56,
               "the count is not the length div 56");
    FUZZ_CHECK(Size < 56 || std::memcmp(Store.Records().data(), Data, Size / 56 * 56) == 0,
               "the records are not the file's bytes");
    Store.SaveRangeToFile(Output, 1, Store.RecordCount());
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "%s\n", Error.what());
    FUZZ_CHECK(false, "the load or the save failed");
  }
  const std::vector<std::uint8_t> Saved = ReadAll(Output);
  FUZZ_CHECK(Saved.size() == Size / 56 * 56, "the saved file is not the whole records long");
  FUZZ_CHECK(Saved.empty() || std::memcmp(Saved.data(), Data, Saved.size()) == 0,
             "the saved file is not the input less its partial record");
  std::size_t Files = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Folder)) ++Files;
  FUZZ_CHECK(Files == 2, "a stray file is left in the folder");
  return 0;
}
