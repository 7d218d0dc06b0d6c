// SPDX-License-Identifier: GPL-3.0-or-later
#include <iostream>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "history/FileAccess.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

namespace {

std::string Utf8(const wchar_t* Wide) {
  const int Length = ::WideCharToMultiByte(CP_UTF8, 0, Wide, -1, nullptr, 0, nullptr, nullptr);
  if (Length <= 1) return std::string();
  std::string Text(static_cast<std::size_t>(Length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, Wide, -1, Text.data(), Length, nullptr, nullptr);
  Text.pop_back();  // the terminating zero
  return Text;
}

}  // namespace

// The wide entry point (linked with -municode): the arguments reach the commands as UTF-8, the
// form the file layer takes names in, where the narrow argv of a Windows program would hold
// them in the ANSI code page and lose characters.
int wmain(int argc, wchar_t** argv) {
  history::os::RemoveTemporaryFilesOnSignals();
  std::vector<std::string> Arguments;
  for (int Index = 1; Index < argc; ++Index) Arguments.push_back(Utf8(argv[Index]));
  // The bytes as they are, as on every other system: no CR put before each LF.
  ::_setmode(::_fileno(stdout), _O_BINARY);
  ::_setmode(::_fileno(stderr), _O_BINARY);
  return cli::RunCommand(Arguments, std::cout, std::cerr);
}

#else

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Puts /dev/null on each of the standard descriptors that was closed: otherwise the next file
// opened would take its number, and what is meant for the standard output would be written
// into it (into the history file being read, say). The outputs read-only, so that a write there
// fails and is reported instead of vanishing; the input write-only, so that it reads as
// "Cannot read standard input" rather than as an empty history.
void FillClosedStandardDescriptors() {
  for (int Descriptor = 0; Descriptor <= 2; ++Descriptor) {
    if (::fcntl(Descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    const int Opened = ::open("/dev/null", Descriptor == 0 ? O_WRONLY : O_RDONLY);
    if (Opened >= 0 && Opened != Descriptor) {
      ::dup2(Opened, Descriptor);
      ::close(Opened);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  FillClosedStandardDescriptors();
  history::os::RemoveTemporaryFilesOnSignals();
  const std::vector<std::string> Arguments(argv + 1, argv + argc);
  return cli::RunCommand(Arguments, std::cout, std::cerr);
}

#endif
