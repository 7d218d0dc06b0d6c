// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/FileName.h"

#include <algorithm>

namespace history {

namespace {

// Adds an extension to a file name that lacks it, by finding the last dot or delimiter and
// comparing the text from there without regard to ASCII case.
char UpperCase(char Character) {
  return Character >= 'a' && Character <= 'z' ? static_cast<char>(Character - 'a' + 'A')
                                              : Character;
}

bool SameTextAnyCase(const std::string& Left, const std::string& Right) {
  return std::equal(Left.begin(), Left.end(), Right.begin(), Right.end(),
                    [](char A, char B) { return UpperCase(A) == UpperCase(B); });
}

}  // namespace

void EnsureExtension(const std::string& Ext, std::string& FileName, TPathDelimiters Delimiters) {
  const char* Stops = Delimiters == TPathDelimiters::Windows ? ".\\:" : "./";
  const std::size_t Stop = FileName.find_last_of(Stops);
  // The dot must be the last stop: in C:\a.b\june the backslash is found first, so the extension
  // is appended.
  if (Stop != std::string::npos && FileName[Stop] == '.' &&
      SameTextAnyCase(FileName.substr(Stop), Ext)) {
    return;
  }
  FileName += Ext;
}

}  // namespace history
