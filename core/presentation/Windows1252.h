// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace presentation {

// Every text of the system is a Windows-1252 byte string: the degree sign and the accented
// letters of the labels are single bytes in every file written.

// The Windows-1252 bytes of a UTF-8 text; a character the code page cannot hold, and a byte
// sequence that is not UTF-8, become "?". Never fails.
std::string Windows1252FromUtf8(std::string_view Utf8);

// The UTF-8 text of Windows-1252 bytes; the five bytes the code page leaves undefined
// (81, 8D, 8F, 90, 9D) are taken as the control characters of the same number. Never fails.
std::string Utf8FromWindows1252(std::string_view Bytes);

}  // namespace presentation
