// SPDX-License-Identifier: GPL-3.0-or-later
#include "presentation/DateTimeText.h"

#include <charconv>
#include <cstring>

#include "calendar/Calendar.h"
#include "calendar/Clock.h"
#include "presentation/Windows1252.h"
#include "weather/MathErrors.h"

namespace presentation {

namespace {

// "00" to "99", so that a two-digit field costs one copy.
constexpr std::array<char, 200> TwoDigits = [] {
  std::array<char, 200> Digits{};
  for (int Value = 0; Value < 100; ++Value) {
    Digits[2 * Value] = static_cast<char>('0' + Value / 10);
    Digits[2 * Value + 1] = static_cast<char>('0' + Value % 10);
  }
  return Digits;
}();

// Writes into a buffer of MaxDateTimeTextLength + Slack characters and silently drops what
// goes beyond MaxDateTimeTextLength: that is the cut of over-long texts. A piece of at most
// Slack characters whose source has Slack readable characters is copied as one fixed block
// (a few instructions, where a copy of variable length is a library call); the characters
// written past its end are overwritten or lie beyond the text.
template <std::size_t Slack>
class TBoundedWriter {
 public:
  explicit TBoundedWriter(char* Buffer) : FStart(Buffer), FPos(Buffer) {}

  // Text must be followed by Slack readable characters when Length <= Slack.
  void PutPadded(const char* Text, std::size_t Length) {
    if (Length <= Slack) [[likely]] {
      std::memcpy(FPos, Text, Slack);
    } else {
      const std::size_t Room = MaxDateTimeTextLength - Used();
      std::memcpy(FPos, Text, Length < Room ? Length : Room);
    }
    Advance(Length);
  }
  void Advance(std::size_t Length) {
    const std::size_t Room = MaxDateTimeTextLength - Used();
    FPos += Length < Room ? Length : Room;
  }
  // These store a fixed number of characters, which the slack always has room for.
  void PutTwoDigits(unsigned Value) {
    std::memcpy(FPos, &TwoDigits[2 * Value], 2);
    Advance(2);
  }
  void PutChar(char Character) {
    *FPos = Character;
    Advance(1);
  }
  // 0 to 99 without a leading zero.
  void PutShort(unsigned Value) {
    if (Value < 10) {
      PutChar(static_cast<char>('0' + Value));
    } else {
      PutTwoDigits(Value);
    }
  }
  void PutAtLeastFourDigits(std::int64_t Value) {
    if (Value < 10'000) {
      PutTwoDigits(static_cast<unsigned>(Value / 100));
      PutTwoDigits(static_cast<unsigned>(Value % 100));
    } else {
      char Digits[20 + Slack] = {};  // padded for PutPadded
      const auto Result = std::to_chars(Digits, Digits + 20, Value);
      PutPadded(Digits, static_cast<std::size_t>(Result.ptr - Digits));
    }
  }
  std::size_t Used() const { return static_cast<std::size_t>(FPos - FStart); }

 private:
  char* FStart;
  char* FPos;
};

// A calendar date; all zero before year 1.
struct TDate {
  std::int64_t Year = 0;
  unsigned Month = 0;    // 1 to 12, 0 before year 1
  unsigned Day = 0;      // 1 to 31, 0 before year 1
  unsigned WeekDay = 0;  // 0 Sunday to 6 Saturday; meaningless before year 1
  bool Valid = false;
};

// Day number 0 is 30 December 1899; the calendar simply goes on after year 9999.
TDate DateOfDay(std::int64_t DayNumber) {
  TDate Date;
  if (DayNumber < calendar::FirstDayOfYearOne) return Date;
  const calendar::TCalendarDate Calendar = calendar::DateOfDayNumber(DayNumber);
  Date.Year = Calendar.Year;
  Date.Month = Calendar.Month;
  Date.Day = Calendar.Day;
  // 1 March of year 0, day number -693,899, was a Wednesday.
  Date.WeekDay = static_cast<unsigned>((static_cast<std::uint64_t>(DayNumber + 693'899) + 3) % 7);
  Date.Valid = true;
  return Date;
}

bool IsAsciiLetter(char Character) {
  return (Character >= 'a' && Character <= 'z') || (Character >= 'A' && Character <= 'Z');
}

char AsciiLower(char Character) {
  return Character >= 'A' && Character <= 'Z' ? static_cast<char>(Character - 'A' + 'a')
                                              : Character;
}

}  // namespace

TDateTimeFormat::TDateTimeFormat(const TRegionalSettings& Settings) {
  // The pattern's literals go first, so that neighbouring ones join into one piece.
  ParsePattern(Settings);
  PrepareNames(Settings);
  PrepareLongTime(Settings);
  FTexts.append(CopySlack, '\0');
}

void TDateTimeFormat::ParsePattern(const TRegionalSettings& Settings) {
  const std::string& Pattern = Settings.ShortDatePattern;
  std::size_t Index = 0;
  while (Index < Pattern.size()) {
    const char Character = Pattern[Index];
    if (Character == '\'' || Character == '"') {
      // Quoted text runs to the same quote, or to the end when it is never closed.
      std::size_t Close = Pattern.find(Character, Index + 1);
      if (Close == std::string::npos) Close = Pattern.size();
      AddLiteral(Pattern.data() + Index + 1, Close - Index - 1);
      Index = Close + 1;
      continue;
    }
    if (Character == '/') {
      AddLiteral(Settings.DateSeparator.data(), Settings.DateSeparator.size());
      ++Index;
      continue;
    }
    if (Character == ':') {
      AddLiteral(Settings.TimeSeparator.data(), Settings.TimeSeparator.size());
      ++Index;
      continue;
    }
    if (!IsAsciiLetter(Character)) {
      AddLiteral(&Character, 1);
      ++Index;
      continue;
    }
    // A run of one letter in either case ("dD" too) is one element.
    const char Letter = AsciiLower(Character);
    std::size_t RunEnd = Index + 1;
    while (RunEnd < Pattern.size() && AsciiLower(Pattern[RunEnd]) == Letter) ++RunEnd;
    const std::size_t Run = RunEnd - Index;
    static constexpr TElement DayElements[] = {TElement::Day, TElement::Day2,
                                               TElement::ShortDayName, TElement::LongDayName};
    static constexpr TElement MonthElements[] = {TElement::Month, TElement::Month2,
                                                 TElement::ShortMonthName};
    if (Letter == 'd' && Run <= 4) {
      AddElement(DayElements[Run - 1]);
    } else if (Letter == 'm') {
      AddElement(Run <= 3 ? MonthElements[Run - 1] : TElement::LongMonthName);
    } else if (Letter == 'y') {
      AddElement(Run <= 2 ? TElement::Year2 : TElement::Year4);
    } else {
      // Every other letter, and a run of five or more d, is written as it stands in the
      // pattern: this tool shows no era, and the time has its own fixed form after the date,
      // so the time letters (h, n, s, t, z, a) and the combined elements (c, ddddd) have
      // nothing to add here.
      AddLiteral(Pattern.data() + Index, Run);
    }
    Index = RunEnd;
  }
}

void TDateTimeFormat::PrepareNames(const TRegionalSettings& Settings) {
  for (std::size_t Month = 0; Month < 12; ++Month) {
    FShortMonthNames[Month] = AddText(Settings.ShortMonthNames[Month]);
    FLongMonthNames[Month] = AddText(Settings.LongMonthNames[Month]);
  }
  for (std::size_t Day = 0; Day < 7; ++Day) {
    FShortDayNames[Day] = AddText(Settings.ShortDayNames[Day]);
    FLongDayNames[Day] = AddText(Settings.LongDayNames[Day]);
  }
}

// The long time is fixed by the clock settings, so each hour's text around the minutes and
// seconds is made here once.
void TDateTimeFormat::PrepareLongTime(const TRegionalSettings& Settings) {
  FTimeSeparator = AddText(Settings.TimeSeparator);
  const bool TwelveHourClock = Settings.Clock == 0;
  const bool DesignatorBefore = Settings.DesignatorPosition != 0;
  for (unsigned Hour = 0; Hour < 24; ++Hour) {
    unsigned Shown = Hour;
    std::string Designator;
    if (TwelveHourClock) {
      Shown = Hour % 12 == 0 ? 12 : Hour % 12;
      // Taken as it is, also when empty: the separating space stays.
      Designator = Hour < 12 ? Settings.AmDesignator : Settings.PmDesignator;
    }
    std::string Prefix;
    if (TwelveHourClock && DesignatorBefore) Prefix = Designator + " ";
    if (Settings.HourLeadingZero != 0 || Shown >= 10) {
      Prefix.append(&TwoDigits[2 * Shown], 2);
    } else {
      Prefix.push_back(static_cast<char>('0' + Shown));
    }
    Prefix += Settings.TimeSeparator;
    FHourPrefix[Hour] = AddText(Prefix);
    FHourSuffix[Hour] = AddText(TwelveHourClock && !DesignatorBefore ? " " + Designator : "");
  }
}

TDateTimeFormat::TPiece TDateTimeFormat::AddText(const std::string& Text) {
  const TPiece Piece{static_cast<std::uint32_t>(FTexts.size()),
                     static_cast<std::uint32_t>(Text.size())};
  FTexts += Text;
  return Piece;
}

void TDateTimeFormat::AddLiteral(const char* Text, std::size_t Length) {
  if (Length == 0) return;
  // Neighbouring literal pieces are joined, so that a separator and its quoted neighbour cost
  // one copy.
  if (!FDateParts.empty() && FDateParts.back().Element == TElement::Literal &&
      FDateParts.back().Literal.Offset + FDateParts.back().Literal.Length == FTexts.size()) {
    FDateParts.back().Literal.Length += static_cast<std::uint32_t>(Length);
  } else {
    FDateParts.push_back(
        {TElement::Literal,
         {static_cast<std::uint32_t>(FTexts.size()), static_cast<std::uint32_t>(Length)}});
  }
  FTexts.append(Text, Length);
}

void TDateTimeFormat::AddElement(TElement Element) { FDateParts.push_back({Element, {}}); }

std::size_t TDateTimeFormat::WriteText(double Timestamp, char* Buffer) const {
  // Whatever the sign, the fraction is the time of day: -1.25 is day -1 at 06:00.
  const calendar::TDayAndTime Shown =
      calendar::DayAndTimeOfCount(calendar::TimestampToMilliseconds(Timestamp));
  const unsigned MillisecondOfDay = Shown.MillisecondOfDay;
  const TDate Date = DateOfDay(Shown.DayNumber);

  const char* const Base = FTexts.data();
  TBoundedWriter<CopySlack> Out(Buffer);
  const auto Put = [&](TPiece Piece) { Out.PutPadded(Base + Piece.Offset, Piece.Length); };
  for (const TPart& Part : FDateParts) {
    switch (Part.Element) {
      case TElement::Literal:
        Put(Part.Literal);
        break;
      case TElement::Day:
        Out.PutShort(Date.Day);
        break;
      case TElement::Day2:
        Out.PutTwoDigits(Date.Day);
        break;
      // Before year 1 there is no real date to name: the name elements write nothing.
      case TElement::ShortDayName:
        if (Date.Valid) Put(FShortDayNames[Date.WeekDay]);
        break;
      case TElement::LongDayName:
        if (Date.Valid) Put(FLongDayNames[Date.WeekDay]);
        break;
      case TElement::Month:
        Out.PutShort(Date.Month);
        break;
      case TElement::Month2:
        Out.PutTwoDigits(Date.Month);
        break;
      case TElement::ShortMonthName:
        if (Date.Valid) Put(FShortMonthNames[Date.Month - 1]);
        break;
      case TElement::LongMonthName:
        if (Date.Valid) Put(FLongMonthNames[Date.Month - 1]);
        break;
      case TElement::Year2:
        Out.PutTwoDigits(static_cast<unsigned>(Date.Year % 100));
        break;
      case TElement::Year4:
        Out.PutAtLeastFourDigits(Date.Year);
        break;
    }
  }

  // Milliseconds are dropped before deciding: 00:00:00.4 is the date alone.
  const unsigned Hour = MillisecondOfDay / 3'600'000;
  const unsigned Minute = MillisecondOfDay / 60'000 % 60;
  const unsigned Second = MillisecondOfDay % 60'000 / 1'000;
  if (Hour != 0 || Minute != 0 || Second != 0) {
    Out.PutChar(' ');
    Put(FHourPrefix[Hour]);
    Out.PutTwoDigits(Minute);
    Put(FTimeSeparator);
    Out.PutTwoDigits(Second);
    Put(FHourSuffix[Hour]);
  }
  return Out.Used();
}

void TDateTimeFormat::AppendText(double Timestamp, std::string& Out) const {
  char Buffer[MaxDateTimeTextLength + CopySlack];
  // Written aside first, so that a failing time stamp leaves Out untouched.
  const std::size_t Length = WriteText(Timestamp, Buffer);
  Out.append(Buffer, Length);
}

std::string TDateTimeFormat::Text(double Timestamp) const {
  char Buffer[MaxDateTimeTextLength + CopySlack];
  return std::string(Buffer, WriteText(Timestamp, Buffer));
}

std::string DateTimeTextOrReason(const TDateTimeFormat& Format, double Timestamp) {
  try {
    return Utf8FromWindows1252(Format.Text(Timestamp));
  } catch (const weather::EMathError& Error) {
    return "(" + std::string(Error.what()) + ")";
  }
}

std::string DateTimeText(double Timestamp, const TRegionalSettings& Settings) {
  return TDateTimeFormat(Settings).Text(Timestamp);
}

}  // namespace presentation
