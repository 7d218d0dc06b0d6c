// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "history/HistoryRecord.h"

namespace testsupport {

using TBytes = std::vector<std::uint8_t>;

// A fresh folder below the system's temporary folder, removed with everything in it when the
// object goes. Open to every user, so that tests running with dropped privileges can use it.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::string operator/(const std::string& Name) const { return (FPath / Name).string(); }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const;

 private:
  std::filesystem::path FPath;
};

TBytes ReadBytes(const std::string& FileName);
void WriteBytes(const std::string& FileName, const TBytes& Bytes);

// Record images whose every byte tells its record and offset apart: byte k of record n is
// (n * 56 + k + Salt) mod 251.
TBytes PatternRecords(std::size_t Count, std::uint8_t Salt = 0);

// The images of Records, back to back, as a history file holds them.
TBytes RecordBytes(const std::vector<history::THistoryRecord>& Records);

// The bytes of records First..Last (1-based, inclusive) of a byte image.
TBytes RecordSlice(const TBytes& Bytes, std::size_t First, std::size_t Last);

// The record image given by a hexadecimal text ("00 e0 7a 44 ..."), spaces ignored.
history::THistoryRecord RecordFromHex(const std::string& Hex);

// Builds a record image field by field; every field not set stays zero.
class TRecordBuilder {
 public:
  TRecordBuilder() = default;
  explicit TRecordBuilder(const history::THistoryRecord& From) : FRecord(From) {}
  TRecordBuilder& Timestamp(double Value);
  TRecordBuilder& Single(std::size_t Offset, float Value);
  TRecordBuilder& SingleBits(std::size_t Offset, std::uint32_t Bits);
  TRecordBuilder& Sector(std::uint32_t Value);
  history::THistoryRecord Build() const { return FRecord; }
  operator history::THistoryRecord() const { return FRecord; }

 private:
  void Put(std::size_t Offset, std::uint64_t Value, std::size_t Size);
  history::THistoryRecord FRecord{};
};

// A record at Timestamp with every value well inside its range: 1000 and 1012 hPa, 10 degrees
// at 60 % outdoors and 21 at 45 % indoors, a wind of 3 m/s from sector 4 with gusts of 5, a rain
// total of 100 mm and no rain since the record before.
TRecordBuilder PlainRecord(double Timestamp);

// Record Number of an hourly series that starts an hour after 5 March 2004, 12:00: 10.25
// degrees times Number outdoors at 55 %, a wind of 2.5 m/s, all else zero.
TRecordBuilder HourlyRecord(int Number);

#ifndef _WIN32
// The environment variables Names as they are now, put back as they were (set or unset) when
// the guard goes, however the test ends.
class TSavedEnvironment {
 public:
  explicit TSavedEnvironment(std::initializer_list<const char*> Names);
  ~TSavedEnvironment();
  TSavedEnvironment(const TSavedEnvironment&) = delete;
  TSavedEnvironment& operator=(const TSavedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};
#endif

}  // namespace testsupport
