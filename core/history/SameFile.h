// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace history {

// Whether two file names, in UTF-8 as the command line gives them on every system, name one
// file: the same name, or two names of one existing file (a hard or symbolic link, another
// spelling of the path). A name that cannot be looked up is a file of its own, and whatever
// opens it reports what is wrong with it. Throws nothing.
bool SameFile(const std::string& Left, const std::string& Right);

// What tells files apart, for finding one file among many names in one sort: the device and the
// file's number on it where the file can be looked up, the name itself otherwise (a missing file,
// a pipe the system names but a look-up would connect to). Two keys are equal exactly when
// SameFile would find their names one file.
struct TFileKey {
  bool Found = false;  // Device and Number hold the file's identity; Name is empty
  std::uint64_t Device = 0;
  std::uint64_t Number = 0;
  std::string Name;

  auto operator<=>(const TFileKey&) const = default;
};

// The key of the file Name names, following links. Throws only std::bad_alloc.
TFileKey FileKeyOf(const std::string& Name);

// The key of the file the standard input reads, so that "-" and another name of that file
// (/dev/stdin, the file redirected in) are found to be one; Name (for the standard input's own
// name) where the system tells no identity of it. Throws only std::bad_alloc.
TFileKey StandardInputKey(const std::string& Name);

}  // namespace history
