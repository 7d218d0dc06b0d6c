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

// The whole number of milliseconds since 30 December 1899 00:00 that a time stamp (days since
// then, the fraction being the time of day) stands for: the time stamp times 86,400,000 in
// extended precision, rounded to the nearest count with a tie going to the even one (under the
// default rounding mode, which the program runs in). Throws weather::EInvalidOp ("Invalid
// floating point operation") for a time stamp that is not finite or whose count stands for
// 2^32 days or more in magnitude. Raises no floating-point flag but inexact.
std::int64_t TimestampToMilliseconds(double Timestamp);

// The date-time text of the regional settings, prepared once so that each record costs only
// the writing: the short date pattern parsed into elements, the separators, names and the
// per-hour parts of the long time resolved. Holds copies, so the settings may change or go
// away afterwards; immutable, so one object may serve any number of calls.
class TDateTimeFormat {
 public:
  // Parses Settings.ShortDatePattern and prepares the long time. Never fails: every pattern
  // has a meaning.
  explicit TDateTimeFormat(const TRegionalSettings& Settings);

  // Appends the date-time text of Timestamp to Out: the date in the short date pattern, then,
  // unless hours, minutes and seconds are all 0, one space and the long time; at most
  // MaxDateTimeTextLength characters. Throws weather::EInvalidOp as TimestampToMilliseconds
  // does, leaving Out as it was.
  void AppendText(double Timestamp, std::string& Out) const;

  // The date-time text of Timestamp, as AppendText writes it. Throws weather::EInvalidOp.
  std::string Text(double Timestamp) const;

 private:
  // Pieces of up to this many characters are copied as one fixed-size block.
  static constexpr std::size_t CopySlack = 16;
  // A stretch of Texts, where every fixed text the format writes is kept back to back.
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

  TPiece AddText(const std::string& Text);
  void AddLiteral(const char* Text, std::size_t Length);
  void AddElement(TElement Element);
  // Writes the text into Buffer, which holds MaxDateTimeTextLength + CopySlack characters,
  // and returns its length.
  std::size_t WriteText(double Timestamp, char* Buffer) const;

  std::vector<TPart> DateParts;
  std::string Texts;  // followed by CopySlack spare characters, so short pieces copy in one go
  // What the long time writes before the minutes (a designator in front, the hour, the time
  // separator) and after the seconds (a designator behind), for each hour of the day.
  std::array<TPiece, 24> HourPrefix;
  std::array<TPiece, 24> HourSuffix;
  TPiece TimeSeparator;
  std::array<TPiece, 12> ShortMonthNames;
  std::array<TPiece, 12> LongMonthNames;
  std::array<TPiece, 7> ShortDayNames;
  std::array<TPiece, 7> LongDayNames;
};

// The date-time text of Timestamp under Settings; a convenience for single texts (many texts
// with the same settings are faster through one TDateTimeFormat). Throws weather::EInvalidOp
// as TimestampToMilliseconds does.
std::string DateTimeText(double Timestamp, const TRegionalSettings& Settings);

}  // namespace presentation
