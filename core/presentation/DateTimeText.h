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

// The date-time text of the regional settings, prepared once so that each text costs only the
// writing. Holds copies, so the settings may change or go away afterwards; immutable, so one
// object may serve any number of calls.
//
// Errors: making it never fails, as every pattern has a meaning; a text throws
// weather::EInvalidOp for a time stamp TimestampToMilliseconds refuses, and leaves its output
// as it was.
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

// A date of the proleptic Gregorian calendar, which has a year 0 before year 1 and negative
// years before that.
struct TCalendarDate {
  std::int64_t Year = 0;
  unsigned Month = 1;  // 1 to 12
  unsigned Day = 1;    // 1 to 31
};

// The date of a day number (days since 30 December 1899) of any sign: DayNumberOfDate
// backwards. Never fails.
TCalendarDate DateOfDayNumber(std::int64_t DayNumber);

// The day number (days since 30 December 1899) of a date of the proleptic Gregorian calendar:
// Month 1 to 12, Day 1 to DaysInMonth(Year, Month). Never fails for those.
std::int64_t DayNumberOfDate(std::int64_t Year, unsigned Month, unsigned Day);

// The number of days of a month (1 to 12) of the proleptic Gregorian calendar.
unsigned DaysInMonth(std::int64_t Year, unsigned Month);

// The date-time text of Timestamp in UTF-8, for reports that go on past a time stamp that cannot
// be shown: the error's message in parentheses in its place ("(Invalid floating point
// operation)"). Throws nothing but std::bad_alloc.
std::string DateTimeTextOrReason(const TDateTimeFormat& Format, double Timestamp);

// The date-time text of Timestamp under Settings; a convenience for single texts (many texts
// with the same settings are faster through one TDateTimeFormat). Throws weather::EInvalidOp
// as TimestampToMilliseconds does.
std::string DateTimeText(double Timestamp, const TRegionalSettings& Settings);

}  // namespace presentation
