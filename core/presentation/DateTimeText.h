// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "presentation/RegionalSettings.h"

namespace presentation {

// The longest date-time text: anything the pattern would write beyond it is cut off.
inline constexpr std::size_t MaxDateTimeTextLength = 256;

// The date-time text of the regional settings, prepared once so that each text costs only the
// writing. Holds copies, so the settings may change or go away afterwards; immutable, so one
// object may serve any number of calls.
//
// Errors: making it never fails, as every pattern has a meaning; a text throws
// weather::EInvalidOp for a time stamp calendar::TimestampToMilliseconds refuses, and leaves its
// output as it was.
class TDateTimeFormat {
 public:
  explicit TDateTimeFormat(const TRegionalSettings& Settings);

  // Appends the date-time text of Timestamp to Out: the date in the short date pattern, then,
  // unless hours, minutes and seconds are all 0, one space and the long time; at most
  // MaxDateTimeTextLength characters.
  void AppendText(double Timestamp, std::string& Out) const;

  // The date-time text of Timestamp, as AppendText writes it.
  std::string Text(double Timestamp) const;

 private:
  // Pieces of up to this many characters are copied as one fixed-size block.
  static constexpr std::size_t CopySlack = 16;
  // A stretch of FTexts, where every fixed text the format writes is kept back to back.
  struct TPiece {
    std::uint32_t Offset = 0;
    std::uint32_t Length = 0;
  };
  enum class TElement : std::uint8_t {
    Literal,         // the part's Literal piece
    Day,             // d
    Day2,            // dd
    ShortDayName,    // ddd
    LongDayName,     // dddd
    Month,           // m
    Month2,          // mm
    ShortMonthName,  // mmm
    LongMonthName,   // mmmm and longer
    Year2,           // y, yy
    Year4,           // yyy and longer
  };
  struct TPart {
    TElement Element;
    TPiece Literal;
  };

  // The steps of the constructor, in this order: the short date pattern into date parts; the
  // month and day names; the per-hour parts of the long time.
  void ParsePattern(const TRegionalSettings& Settings);
  void PrepareNames(const TRegionalSettings& Settings);
  void PrepareLongTime(const TRegionalSettings& Settings);
  TPiece AddText(const std::string& Text);
  void AddLiteral(const char* Text, std::size_t Length);
  void AddElement(TElement Element);
  // Writes the text into Buffer, which holds MaxDateTimeTextLength + CopySlack characters,
  // and returns its length.
  std::size_t WriteText(double Timestamp, char* Buffer) const;

  std::vector<TPart> FDateParts;
  std::string FTexts;  // followed by CopySlack spare characters, so short pieces copy in one go
  // What the long time writes before the minutes (a designator in front, the hour, the time
  // separator) and after the seconds (a designator behind), for each hour of the day.
  std::array<TPiece, 24> FHourPrefix;
  std::array<TPiece, 24> FHourSuffix;
  TPiece FTimeSeparator;
  std::array<TPiece, 12> FShortMonthNames;
  std::array<TPiece, 12> FLongMonthNames;
  std::array<TPiece, 7> FShortDayNames;
  std::array<TPiece, 7> FLongDayNames;
};

// The date-time text of Timestamp in UTF-8, for reports that go on past a time stamp that cannot
// be shown: the error's message in parentheses in its place ("(Invalid floating point
// operation)"). Throws nothing but std::bad_alloc.
std::string DateTimeTextOrReason(const TDateTimeFormat& Format, double Timestamp);

// The date-time text of Timestamp under Settings; a convenience for single texts (many texts
// with the same settings are faster through one TDateTimeFormat). Throws weather::EInvalidOp
// as calendar::TimestampToMilliseconds does.
std::string DateTimeText(double Timestamp, const TRegionalSettings& Settings);

}  // namespace presentation
