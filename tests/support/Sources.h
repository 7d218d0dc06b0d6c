// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sources a reader meets: a regular file, which has a length, and a pipe, which has none.

#include <optional>
#include <string>

#include "history/HistoryReader.h"
#include "tests/support/TestFiles.h"

namespace testsupport {

enum class TSourceKind { File, Pipe };

// "file" or "pipe", for the traces of table tests.
std::string SourceKindName(TSourceKind Kind);

// A reader of Bytes: a file in Folder, or a pipe that holds them all before the reading starts
// (POSIX only; at most the pipe's capacity, 64 KiB on Linux). The pipe closes with the object.
class TSourceOfBytes {
 public:
  TSourceOfBytes(const TTempFolder& Folder, const TBytes& Bytes, TSourceKind Kind);
  ~TSourceOfBytes();
  TSourceOfBytes(const TSourceOfBytes&) = delete;
  TSourceOfBytes& operator=(const TSourceOfBytes&) = delete;

  history::THistoryReader& Reader() { return *FReader; }

 private:
  std::optional<history::THistoryReader> FReader;
  int FPipe = -1;
};

}  // namespace testsupport
