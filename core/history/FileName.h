// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace history {

// Which characters end a folder or drive part of a file name.
enum class TPathDelimiters {
  Windows,  // the backslash and ":"
  Posix,    // "/"
#ifdef _WIN32
  Native = Windows,
#else
  Native = Posix,
#endif
};

// Appends Ext (the wanted extension with its dot, ".dat" or ".csv") to FileName unless the
// name's extension already equals it, regardless of case. The extension is the text from the
// last "." to the end, provided no delimiter follows that "."; a dot in a folder name never
// counts. A different extension stays in the name: june.txt becomes june.txt.dat. Letters are
// compared case-blind in ASCII, which is the code-page rule for the extensions the system uses.
// Never fails.
void EnsureExtension(const std::string& Ext, std::string& FileName,
                     TPathDelimiters Delimiters = TPathDelimiters::Native);

}  // namespace history
