// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TestFiles.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testsupport {

// Supplies what the tests read and write: temporary folders that vanish with their object, files
// as byte vectors, and history records made from a pattern, from hex text or field by field. The
// record helpers work on the raw image, so their bytes can go straight into a file and be compared
// with what comes back. On POSIX systems an object can also put environment variables back as they
// were.
TTempFolder::TTempFolder() {
  std::random_device Random;
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    FPath = std::filesystem::temp_directory_path() /
            ("meteodat-test-" + std::to_string(Random()) + std::to_string(Random()));
    if (std::filesystem::create_directory(FPath)) {
      std::filesystem::permissions(FPath, std::filesystem::perms::all);
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TTempFolder::~TTempFolder() {
  // With an error code remove_all reports a failure instead of throwing, which a destructor must
  // not do.
  std::error_code Ignored;
  std::filesystem::remove_all(FPath, Ignored);
}

std::vector<std::string> TTempFolder::Names() const {
  std::vector<std::string> Result;
  for (const auto& Entry : std::filesystem::directory_iterator(FPath)) {
    Result.push_back(Entry.path().filename().string());
  }
  // A directory is listed in no particular order, so the names are sorted to be comparable.
  std::sort(Result.begin(), Result.end());
  return Result;
}

TBytes ReadBytes(const std::string& FileName) {
  std::ifstream File(FileName, std::ios::binary);
  if (!File) throw std::runtime_error("cannot read " + FileName);
  return TBytes(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& FileName, const TBytes& Bytes) {
  std::ofstream File(FileName, std::ios::binary | std::ios::trunc);
  File.write(reinterpret_cast<const char*>(Bytes.data()),
             static_cast<std::streamsize>(Bytes.size()));
  // Closing writes out what is still buffered, so the check after it also sees a failure of that
  // last write.
  File.close();
  if (!File) throw std::runtime_error("cannot write " + FileName);
}

TBytes PatternRecords(std::size_t Count, std::uint8_t Salt) {
  TBytes Bytes(Count * history::THistoryRecord::Size);
  for (std::size_t Index = 0; Index < Bytes.size(); ++Index) {
    // 251 is prime and shares no factor with the record's 56 bytes, so neighbouring records
    // differ: with Salt 0 the first starts with 56 and the second with 112.
    Bytes[Index] = static_cast<std::uint8_t>((Index + history::THistoryRecord::Size + Salt) % 251);
  }
  return Bytes;
}

TBytes RecordBytes(const std::vector<history::THistoryRecord>& Records) {
  TBytes Bytes;
  for (const history::THistoryRecord& Record : Records) {
    Bytes.insert(Bytes.end(), Record.Image.begin(), Record.Image.end());
  }
  return Bytes;
}

// First and Last count records from 1 and both are included: 2 and 3 give bytes 56 to 167. Last =
// First - 1 gives no bytes.
TBytes RecordSlice(const TBytes& Bytes, std::size_t First, std::size_t Last) {
  constexpr std::size_t Size = history::THistoryRecord::Size;
  return TBytes(Bytes.begin() + static_cast<std::ptrdiff_t>((First - 1) * Size),
                Bytes.begin() + static_cast<std::ptrdiff_t>(Last * Size));
}

history::THistoryRecord RecordFromHex(const std::string& Hex) {
  history::THistoryRecord Record{};
  std::size_t Filled = 0;
  for (std::size_t Index = 0; Index < Hex.size();) {
    if (Hex[Index] == ' ') {
      ++Index;
      continue;
    }
    // Checked before the write, so a text that is too long cannot run past the image.
    if (Filled == Record.Image.size()) throw std::invalid_argument("more than 56 bytes");
    Record.Image[Filled++] =
        static_cast<std::uint8_t>(std::stoi(Hex.substr(Index, 2), nullptr, 16));
    Index += 2;
  }
  if (Filled != Record.Image.size()) throw std::invalid_argument("fewer than 56 bytes");
  return Record;
}

void TRecordBuilder::Put(std::size_t Offset, std::uint64_t Value, std::size_t Size) {
  // Writes the lowest byte first whatever the machine's own order: 0x0102 in 4 bytes becomes 02 01
  // 00 00.
  for (std::size_t Index = 0; Index < Size; ++Index) {
    FRecord.Image[Offset + Index] = static_cast<std::uint8_t>(Value >> (8 * Index));
  }
}

TRecordBuilder& TRecordBuilder::Timestamp(double Value) {
  Put(history::THistoryRecord::OffsetTimestamp, std::bit_cast<std::uint64_t>(Value), 8);
  return *this;
}

TRecordBuilder& TRecordBuilder::Single(std::size_t Offset, float Value) {
  return SingleBits(Offset, std::bit_cast<std::uint32_t>(Value));
}

// Takes the bit pattern itself, so a test can store a chosen NaN without passing it through a
// float.
TRecordBuilder& TRecordBuilder::SingleBits(std::size_t Offset, std::uint32_t Bits) {
  Put(Offset, Bits, 4);
  return *this;
}

TRecordBuilder& TRecordBuilder::Sector(std::uint32_t Value) {
  Put(history::THistoryRecord::OffsetWindDirection, Value, 4);
  return *this;
}

// Returns the builder and not the record, so a test can go on to replace single fields; the later
// call wins.
TRecordBuilder PlainRecord(double Timestamp) {
  using history::THistoryRecord;
  return TRecordBuilder()
      .Timestamp(Timestamp)
      .Single(THistoryRecord::OffsetPressureAbs, 1000.0f)
      .Single(THistoryRecord::OffsetPressureRel, 1012.0f)
      .Single(THistoryRecord::OffsetTempOutdoor, 10.0f)
      .Single(THistoryRecord::OffsetHumidityOutdoor, 60.0f)
      .Single(THistoryRecord::OffsetTempIndoor, 21.0f)
      .Single(THistoryRecord::OffsetHumidityIndoor, 45.0f)
      .Single(THistoryRecord::OffsetWindSpeed, 3.0f)
      .Sector(4)
      .Single(THistoryRecord::OffsetWindGust, 5.0f)
      .Single(THistoryRecord::OffsetRainTotal, 100.0f)
      .Single(THistoryRecord::OffsetRainRelative, 0.0f);
}

TRecordBuilder HourlyRecord(int Number) {
  using history::THistoryRecord;
  // Number counts hours from noon, the .5 of the day number, so 24 is noon of the next day. The
  // temperature tells the records apart: Number 2 has 20.5.
  return TRecordBuilder()
      .Timestamp(38051.5 + Number / 24.0)
      .Single(THistoryRecord::OffsetTempOutdoor, 10.25f * static_cast<float>(Number))
      .Single(THistoryRecord::OffsetHumidityOutdoor, 55.0f)
      .Single(THistoryRecord::OffsetWindSpeed, 2.5f);
}

#ifndef _WIN32
TSavedEnvironment::TSavedEnvironment(std::initializer_list<const char*> Names) {
  for (const char* Name : Names) {
    const char* Value = std::getenv(Name);
    // The value is copied because later changes to the environment may overwrite what getenv
    // points to. An unset variable is kept as nullopt, apart from an empty one, so that the
    // destructor unsets it again.
    FSaved.emplace_back(Name, Value ? std::optional<std::string>(Value) : std::nullopt);
  }
}

TSavedEnvironment::~TSavedEnvironment() {
  for (const auto& [Name, Value] : FSaved) {
    if (Value) {
      ::setenv(Name.c_str(), Value->c_str(), 1);
    } else {
      ::unsetenv(Name.c_str());
    }
  }
}
#endif

}  // namespace testsupport
