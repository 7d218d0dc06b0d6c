// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Sources.h"

#include <stdexcept>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace testsupport {

// Gives a test a history reader over bytes it already has, through a regular file or, outside
// Windows, a pipe. The constructor fills the source before it opens the reader.
std::string SourceKindName(TSourceKind Kind) { return Kind == TSourceKind::File ? "file" : "pipe"; }

TSourceOfBytes::TSourceOfBytes(const TTempFolder& Folder, const TBytes& Bytes, TSourceKind Kind) {
  if (Kind == TSourceKind::File) {
    const std::string Name = Folder / "source.dat";
    WriteBytes(Name, Bytes);
    FReader.emplace(history::THistoryReader::OpenFile(Name));
    return;
  }
#ifndef _WIN32
  int Pipe[2];
  if (::pipe(Pipe) != 0) throw std::runtime_error("cannot make a pipe");
  // Nobody reads yet, so more bytes than the pipe holds would block here. The writing end is
  // closed next, or the reader would never meet the end.
  const bool Written =
      ::write(Pipe[1], Bytes.data(), Bytes.size()) == static_cast<ssize_t>(Bytes.size());
  ::close(Pipe[1]);
  if (!Written) {
    ::close(Pipe[0]);
    throw std::runtime_error("the pipe does not hold the bytes");
  }
  FPipe = Pipe[0];
  FReader.emplace(history::THistoryReader::OpenFile("/dev/fd/" + std::to_string(FPipe)));
#else
  throw std::runtime_error("no pipe source on Windows");
#endif
}

TSourceOfBytes::~TSourceOfBytes() {
#ifndef _WIN32
  if (FPipe >= 0) ::close(FPipe);
#endif
}

}  // namespace testsupport
