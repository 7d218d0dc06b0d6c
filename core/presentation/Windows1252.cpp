// SPDX-License-Identifier: GPL-3.0-or-later
#include "presentation/Windows1252.h"

#include <cstdint>

namespace presentation {

namespace {

// The characters of bytes 80 to 9F; 0 marks the five undefined bytes.
constexpr char32_t HighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Bytes below 80 and from A0 up have the same number as their characters, so only 80 to 9F need
// the table, searched backwards: U+20AC stands at index 0 and gives byte 80.
char ByteOf(char32_t Character) {
  if (Character < 0x80 || (Character >= 0xA0 && Character <= 0xFF)) {
    return static_cast<char>(Character);
  }
  for (int Index = 0; Index < 32; ++Index) {
    if (HighControls[Index] == Character && Character != 0) return static_cast<char>(0x80 + Index);
  }
  return '?';
}

// Three bytes are the longest form needed, since no character of the table lies above U+FFFF.
// U+20AC is written E2 82 AC: its top four bits, then twice six bits.
void AppendUtf8(std::string& Out, char32_t Character) {
  if (Character < 0x80) {
    Out += static_cast<char>(Character);
  } else if (Character < 0x800) {
    Out += static_cast<char>(0xC0 | (Character >> 6));
    Out += static_cast<char>(0x80 | (Character & 0x3F));
  } else {
    Out += static_cast<char>(0xE0 | (Character >> 12));
    Out += static_cast<char>(0x80 | ((Character >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Character & 0x3F));
  }
}

}  // namespace

std::string Windows1252FromUtf8(std::string_view Utf8) {
  std::string Out;
  // Each round writes one byte and takes at least one, so this room is enough.
  Out.reserve(Utf8.size());
  std::size_t Index = 0;
  while (Index < Utf8.size()) {
    const auto Lead = static_cast<std::uint8_t>(Utf8[Index]);
    // The high bits of the lead byte tell the length: 110 for two bytes, 1110 for three, 11110 for
    // four. A continuation byte in the lead place gives 0 and is refused.
    const int Length = Lead < 0x80 ? 1 : (Lead >> 5) == 6 ? 2 : (Lead >> 4) == 14 ? 3
                                       : (Lead >> 3) == 30 ? 4 : 0;
    char32_t Character = Length == 1 ? Lead : Length == 2 ? Lead & 0x1F : Length == 3 ? Lead & 0x0F : Lead & 0x07;
    // The length is checked against the end first, so the loop below never reads past a text cut
    // off within a character.
    bool Valid = Length > 0 && Index + static_cast<std::size_t>(Length) <= Utf8.size();
    for (int Follow = 1; Valid && Follow < Length; ++Follow) {
      const auto Byte = static_cast<std::uint8_t>(Utf8[Index + static_cast<std::size_t>(Follow)]);
      Valid = (Byte >> 6) == 2;
      Character = (Character << 6) | (Byte & 0x3F);
    }
    // Only the lead byte is passed over, so that a good character right after a broken one is
    // kept: C3 41 becomes "?A".
    if (!Valid) {
      Out += '?';
      ++Index;
      continue;
    }
    Out += ByteOf(Character);
    Index += static_cast<std::size_t>(Length);
  }
  return Out;
}

std::string Utf8FromWindows1252(std::string_view Bytes) {
  std::string Out;
  Out.reserve(Bytes.size() + Bytes.size() / 4);
  for (const char Byte : Bytes) {
    const auto Code = static_cast<std::uint8_t>(Byte);
    // An undefined byte takes the other branch and keeps its own number: 81 becomes U+0081,
    // written C2 81.
    if (Code >= 0x80 && Code < 0xA0 && HighControls[Code - 0x80] != 0) {
      AppendUtf8(Out, HighControls[Code - 0x80]);
    } else {
      AppendUtf8(Out, Code);
    }
  }
  return Out;
}

}  // namespace presentation
