// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/cumulus/CumulusReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace cumulusreader {

namespace {

// Turns the bytes of Cumulus monthly logs and dayfiles into records, and throws std::runtime_error
// at the first thing a rule refuses. Each reader passes its bytes through Lines, cuts each line
// with Split, and parses the fields with the DotNet helpers, which give none for text they refuse;
// the caller then decides whether none is an error. ReadMx4Log rewrites the first two fields of a
// line and hands it to ReadMx5Fields, so both log formats share one set of field rules. Dates are
// counted as days and minutes from 30 December 1899 through DayNumber and its inverse DateOfDay.
// CheckFileAndOrder works on records already read, and its result is passed back in as Previous
// for the next file.
constexpr std::int64_t MinutesPerDay = 1'440;

// Line counts from 1, so callers pass Index + 1. Because the function never returns, callers may
// dereference an optional right after a failed test has led here.
[[noreturn]] void Reject(std::size_t Line, const std::string& Why) {
  throw std::runtime_error("line " + std::to_string(Line) + ": " + Why);
}

// Yields at least one field, even for an empty line, and keeps blank ones: "a,,b" gives three
// fields and "a," gives two. Quotes have no special meaning. The field counts the readers check
// rest on this.
std::vector<std::string> Split(const std::string& Line) {
  std::vector<std::string> Fields;
  std::size_t Start = 0;
  for (;;) {
    const std::size_t Comma = Line.find(',', Start);
    // With no comma left, npos is passed as the length, which takes the rest of the line.
    Fields.push_back(Line.substr(Start, Comma == std::string::npos ? Comma : Comma - Start));
    if (Comma == std::string::npos) return Fields;
    Start = Comma + 1;
  }
}

bool IsSpace(char Character) {
  // The range covers tab, line feed, vertical tab, form feed and carriage return, codes 9 to 13,
  // without asking the locale.
  return Character == ' ' || (Character >= '\t' && Character <= '\r');
}

bool IsDigit(char Character) { return Character >= '0' && Character <= '9'; }

// The text without the white space around it and the NULs after it, as .NET's number parsing
// allows them.
std::string_view Trimmed(std::string_view Text) {
  while (!Text.empty() && Text.back() == '\0') Text.remove_suffix(1);
  while (!Text.empty() && IsSpace(Text.front())) Text.remove_prefix(1);
  while (!Text.empty() && IsSpace(Text.back())) Text.remove_suffix(1);
  // The NULs go before the white space, so "5 " followed by a NUL becomes "5", while a NUL that
  // has a space after it stays and makes the number parsers refuse the text.
  return Text;
}

std::string Lower(std::string_view Text) {
  std::string Result(Text);
  for (char& Character : Result) {
    // Only ASCII letters change, so the comparison with "nan" and "infinity" does not depend on
    // the locale.
    if (Character >= 'A' && Character <= 'Z') Character = static_cast<char>(Character + 32);
  }
  return Result;
}

// Convert.ToDouble(s, Invariant) and double.TryParse(s, Invariant): none for what they refuse.
std::optional<double> DotNetDouble(std::string_view Text) {
  std::string_view Body = Trimmed(Text);
  bool Negative = false;
  // The sign is taken off here because std::from_chars accepts no leading plus; a minus is put
  // back at the end.
  if (!Body.empty() && (Body.front() == '+' || Body.front() == '-')) {
    Negative = Body.front() == '-';
    Body.remove_prefix(1);
  }
  const std::string Word = Lower(Body);
  if (Word == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (Word == "infinity") {
    return Negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  std::size_t Position = 0;
  // Counts digits on both sides of the point, so "5." and ".5" are numbers while "." and an empty
  // text are not.
  std::size_t Digits = 0;
  while (Position < Body.size() && IsDigit(Body[Position])) ++Position, ++Digits;
  if (Position < Body.size() && Body[Position] == '.') {
    ++Position;
    while (Position < Body.size() && IsDigit(Body[Position])) ++Position, ++Digits;
  }
  if (Digits == 0) return std::nullopt;
  if (Position < Body.size() && (Body[Position] == 'e' || Body[Position] == 'E')) {
    ++Position;
    if (Position < Body.size() && (Body[Position] == '+' || Body[Position] == '-')) ++Position;
    const std::size_t ExponentStart = Position;
    while (Position < Body.size() && IsDigit(Body[Position])) ++Position;
    // An exponent needs at least one digit: "1e" and "1e+" are refused.
    if (Position == ExponentStart) return std::nullopt;
  }
  // The whole text must have matched. Without this, std::from_chars would stop at the first
  // character it can't use and read "12x" as 12.
  if (Position != Body.size()) return std::nullopt;
  double Value = 0;
  // Body has at least one digit by now, so front() has something to read. A leading zero is added
  // to a text such as ".5" before it is converted.
  const std::string Plain(Body.front() == '.' ? "0" + std::string(Body) : std::string(Body));
  const auto Result = std::from_chars(Plain.data(), Plain.data() + Plain.size(), Value);
  if (Result.ec == std::errc::result_out_of_range) {
    Value = std::numeric_limits<double>::infinity();
  }
  return Negative ? -Value : Value;
}

// int.Parse, Convert.ToInt64 and Convert.ToInt32 of a string: digits only, within the range.
std::optional<std::int64_t> DotNetInteger(std::string_view Text, std::int64_t Min,
                                          std::int64_t Max) {
  std::string_view Body = Trimmed(Text);
  bool Negative = false;
  if (!Body.empty() && (Body.front() == '+' || Body.front() == '-')) {
    Negative = Body.front() == '-';
    Body.remove_prefix(1);
  }
  // A blank text or a lone sign ends here; the loop below would not run for it and it would come
  // out as 0.
  if (Body.empty()) return std::nullopt;
  std::int64_t Value = 0;
  for (const char Digit : Body) {
    if (!IsDigit(Digit)) return std::nullopt;
    if (Value > (Max - (Digit - '0')) / 10 + 1) return std::nullopt;
    Value = Value * 10 + (Digit - '0');
  }
  if (Negative) Value = -Value;
  // The range is tested after the sign is applied because the two ends differ: with 32-bit bounds
  // "-2147483648" is accepted and "2147483648" refused.
  if (Value < Min || Value > Max) return std::nullopt;
  return Value;
}

// For fields that must hold a number: a blank is refused like any other bad text. Number is the
// field's position counted from 0, and serves only the message.
double StrictDouble(const std::string& Field, std::size_t Line, int Number) {
  const std::optional<double> Value = DotNetDouble(Field);
  if (!Value) Reject(Line, "field " + std::to_string(Number) + " '" + Field + "' is no number");
  return *Value;
}

// Convert.ToInt32(Convert.ToDouble(s)): rounded half to even, NaN and infinities refused.
double DoubleToInt(double Value, std::size_t Line, int Number) {
  // NaN has to be caught by isfinite, since comparing it with the limit would be false and let it
  // through.
  if (!std::isfinite(Value) || std::fabs(Value) > 2'147'483'647.0) {
    Reject(Line, "field " + std::to_string(Number) + " has no 32-bit integer");
  }
  // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. The result stays a double
  // because the values are stored as doubles.
  return std::nearbyint(Value);
}

// GetDateTime's split on ':' and int.Parse of both parts; a time of the day besides.
int TimeOfDay(const std::string& Field, std::size_t Line, int Number) {
  const std::size_t Colon = Field.find(':');
  if (Colon == std::string::npos) Reject(Line, "field " + std::to_string(Number) + " no time");
  const auto Hours = DotNetInteger(Field.substr(0, Colon), INT32_MIN, INT32_MAX);
  const auto Minutes = DotNetInteger(Field.substr(Colon + 1), INT32_MIN, INT32_MAX);
  if (!Hours || !Minutes) Reject(Line, "field " + std::to_string(Number) + " bad time");
  // The length test refuses texts whose parts are in range but are written shorter or longer, such
  // as "7:30" or "007:30".
  if (*Hours < 0 || *Hours > 23 || *Minutes < 0 || *Minutes > 59 || Field.size() != 5) {
    Reject(Line, "field " + std::to_string(Number) + " is no HH:mm");
  }
  // Minutes since midnight, 0 to 1439: "23:59" gives 23 * 60 + 59 = 1439.
  return static_cast<int>(*Hours * 60 + *Minutes);
}

// In Pattern a 'd' stands for one digit and any other character for itself. Callers rely on a
// match before they index into the text or subtract '0' from its characters.
bool IsPattern(const std::string& Text, std::string_view Pattern) {
  if (Text.size() != Pattern.size()) return false;
  for (std::size_t Index = 0; Index < Text.size(); ++Index) {
    if (Pattern[Index] == 'd' ? !IsDigit(Text[Index]) : Text[Index] != Pattern[Index]) {
      return false;
    }
  }
  return true;
}

// Counts years from March, so that a leap day is the last day of its year and the month lengths
// follow one formula: March gives 0 days before it, April (153 * 1 + 2) / 5 = 31. The result is 0
// for 30 December 1899 and 36526 for 1 January 2000. Day is not checked against the month; a day
// too many runs on into the next month, which ExactLocalMinute uses to detect it.
constexpr std::int64_t DayNumber(std::int64_t Year, unsigned Month, unsigned Day) {
  // Days from 1 March of year 0, then to 30 December 1899.
  const std::int64_t Y = Month <= 2 ? Year - 1 : Year;
  // Division truncates towards zero, so 399 is subtracted first to make a negative year round down
  // to its 400-year era.
  const std::int64_t Era = (Y >= 0 ? Y : Y - 399) / 400;
  const std::int64_t YearOfEra = Y - Era * 400;
  const std::int64_t DayOfYear = (153 * (Month > 2 ? Month - 3 : Month + 9) + 2) / 5 + Day - 1;
  const std::int64_t DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
  return Era * 146'097 + DayOfEra - 693'899;
}

struct TDate {
  std::int64_t Year;
  unsigned Month;
  unsigned Day;
};

// The inverse of DayNumber, found by search: a first guess at the year is moved until the day lies
// within it, then the month is stepped up. For 36526 the guess is 36526 / 366 + 1899 = 1998, which
// moves up to 2000, and the result is 1 January 2000.
TDate DateOfDay(std::int64_t Number) {
  std::int64_t Low = Number / 366 + 1899;
  while (DayNumber(Low + 1, 1, 1) <= Number) ++Low;
  while (DayNumber(Low, 1, 1) > Number) --Low;
  unsigned Month = 1;
  while (Month < 12 && DayNumber(Low, Month + 1, 1) <= Number) ++Month;
  return {Low, Month, static_cast<unsigned>(Number - DayNumber(Low, Month, 1) + 1)};
}

// Value must lie in 0 to 99; from 100 on the first character would no longer be a digit.
std::string Two(std::int64_t Value) {
  return std::string{static_cast<char>('0' + Value / 10), static_cast<char>('0' + Value % 10)};
}

std::string LocalText(std::int64_t Minute) {
  // Rounds down for minutes before the epoch too. Minute -1 gives day -((1 + 1439) / 1440) = -1,
  // which leaves 1439 below, or 23:59 of the day before.
  const std::int64_t Day = Minute >= 0 ? Minute / MinutesPerDay : -((-Minute + 1439) / 1440);
  const TDate Date = DateOfDay(Day);
  const std::int64_t Of = Minute - Day * MinutesPerDay;
  return Two(Date.Day) + "/" + Two(Date.Month) + "/" + Two(Date.Year % 100) + " " + Two(Of / 60) +
         ":" + Two(Of % 60);
}

// A local "dd/MM/yy HH:mm" as TryParseExact reads it (yy 00-49 for 20yy): its minute.
std::optional<std::int64_t> ExactLocalMinute(const std::string& Text) {
  if (!IsPattern(Text, "dd/dd/dd dd:dd")) return std::nullopt;
  const auto Number = [&](std::size_t At) { return (Text[At] - '0') * 10 + (Text[At + 1] - '0'); };
  const int Day = Number(0);
  const int Month = Number(3);
  // 49 is read as 2049 and 50 as 1950.
  const int Year = Number(6) < 50 ? 2000 + Number(6) : 1900 + Number(6);
  const int Hour = Number(9);
  const int Minute = Number(12);
  if (Month < 1 || Month > 12 || Day < 1 || Hour > 23 || Minute > 59) return std::nullopt;
  if (DayNumber(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) >=
      DayNumber(Year, static_cast<unsigned>(Month), 1) + 31) {
    return std::nullopt;
  }
  const std::int64_t DayCount =
      DayNumber(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day));
  // A day past the end of its month has moved into the next one: 30/02/23 counts as 2 March, whose
  // month is not 2, so it is refused.
  if (DateOfDay(DayCount).Month != static_cast<unsigned>(Month)) return std::nullopt;
  return DayCount * MinutesPerDay + Hour * 60 + Minute;
}

TLogLine ReadMx5Fields(const std::vector<std::string>& Fields, std::size_t Line,
                       const TLocalOf& LocalOf) {
  if (Fields.size() < 15) Reject(Line, "fewer than 15 fields");
  TLogLine Read;
  Read.DateTime = Fields[0];
  if (Fields[0].size() < 8 || !IsPattern(Fields[0].substr(0, 8), "dd/dd/dd")) {
    Reject(Line, "field 0 does not begin with dd/MM/yy");
  }
  // The time is parsed before field 0 is compared in full, because the text expected there is
  // computed from it.
  const auto Unix = DotNetInteger(Fields[1], INT64_MIN, INT64_MAX);
  if (!Unix) Reject(Line, "field 1 is no Unix time");
  Read.Unix = *Unix;
  // An exact text comparison, so the time must be padded and separated just as LocalText writes
  // it. For a line from ReadMx4Log it also requires that UnixOf and LocalOf agree on that minute.
  if (Fields[0] != LocalText(LocalOf(*Unix).Minute)) {
    Reject(Line, "field 0 '" + Fields[0] + "' is not the local time " +
                     LocalText(LocalOf(*Unix).Minute) + " of field 1");
  }
  // Indexed by field number, with 0 and 1 left none. A converted MX 4 line has 29 fields, so 29
  // and 30 stay none as well.
  Read.Values.assign(31, std::nullopt);
  for (int Number = 2; Number < static_cast<int>(std::min<std::size_t>(Fields.size(), 31));
       ++Number) {
    const std::string& Field = Fields[static_cast<std::size_t>(Number)];
    // Fields 2 to 15 must hold a number, except 12 and 13, which may be blank like those from 16
    // on.
    const bool Strict = Number <= 15 && Number != 12 && Number != 13;
    if (Strict) {
      double Value = StrictDouble(Field, Line, Number);
      if (Number == 3 || Number == 7) Value = DoubleToInt(Value, Line, Number);
      // Tests the text rather than the rounded value: "3.0" passes the conversion above but is
      // refused here.
      if (Number == 7 && !DotNetInteger(Field, INT32_MIN, INT32_MAX)) {
        Reject(Line, "field 7 '" + Field + "' is no integer, as the NOAA reports read it");
      }
      Read.Values[static_cast<std::size_t>(Number)] = Value;
    } else if (!Field.empty()) {
      // Optional: TryParse; anything but a blank that fails is a writer's mistake all the same.
      const std::optional<double> Value = DotNetDouble(Field);
      if (!Value) Reject(Line, "field " + std::to_string(Number) + " '" + Field + "' is no number");
      Read.Values[static_cast<std::size_t>(Number)] = Value;
    }
  }
  return Read;
}

}  // namespace

std::vector<std::string> Lines(std::string_view Bytes) {
  if (Bytes.size() >= 3 && Bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    throw std::runtime_error("a byte-order mark");
  }
  std::vector<std::string> Result;
  std::size_t Start = 0;
  // A file that ends in a line ending leaves Start at the size and adds nothing; an empty file
  // gives no lines at all.
  while (Start < Bytes.size()) {
    std::size_t End = Start;
    while (End < Bytes.size() && Bytes[End] != '\r' && Bytes[End] != '\n') ++End;
    Result.emplace_back(Bytes.substr(Start, End - Start));
    // CRLF is consumed as one ending. Taken as two, it would produce an empty line after each
    // record, which the check below refuses.
    if (End < Bytes.size() && Bytes[End] == '\r' && End + 1 < Bytes.size() &&
        Bytes[End + 1] == '\n') {
      ++End;
    }
    Start = End + 1;
  }
  for (std::size_t Index = 0; Index < Result.size(); ++Index) {
    if (Trimmed(Result[Index]).empty()) Reject(Index + 1, "a blank line");
  }
  return Result;
}

std::vector<TLogLine> ReadMx5Log(std::string_view Bytes, const TLocalOf& LocalOf) {
  std::vector<TLogLine> Read;
  const std::vector<std::string> All = Lines(Bytes);
  for (std::size_t Index = 0; Index < All.size(); ++Index) {
    const std::vector<std::string> Fields = Split(All[Index]);
    // Stricter than the minimum ReadMx5Fields itself asks for.
    if (Fields.size() != 31) Reject(Index + 1, "not the 31 fields MX 5 writes");
    Read.push_back(ReadMx5Fields(Fields, Index + 1, LocalOf));
  }
  return Read;
}

std::vector<TLogLine> ReadMx4Log(std::string_view Bytes, const TUnixOf& UnixOf,
                                 const TLocalOf& LocalOf) {
  std::vector<TLogLine> Read;
  const std::vector<std::string> All = Lines(Bytes);
  for (std::size_t Index = 0; Index < All.size(); ++Index) {
    std::vector<std::string> Fields = Split(All[Index]);
    if (Fields.size() != 29) Reject(Index + 1, "not the 29 fields MX 4 writes");
    // A field 1 that parses as an integer already holds a Unix time; a time such as "12:30" fails
    // on its colon and goes on to be converted.
    if (DotNetInteger(Fields[1], INT32_MIN, INT32_MAX)) Reject(Index + 1, "taken as converted");
    const std::optional<std::int64_t> Minute = ExactLocalMinute(Fields[0] + " " + Fields[1]);
    if (!Minute) Reject(Index + 1, "fields 0 and 1 are no dd/MM/yy HH:mm");
    // Field 0 takes the joined date and time before field 1 is overwritten with the Unix time. The
    // count stays the same, so the later fields keep the numbers ReadMx5Fields expects.
    Fields[0] += " " + Fields[1];
    Fields[1] = std::to_string(UnixOf(*Minute));
    Read.push_back(ReadMx5Fields(Fields, Index + 1, LocalOf));
  }
  return Read;
}

std::int64_t DayOfDate(const std::string& Date) {
  if (!IsPattern(Date, "dd/dd/dd")) throw std::runtime_error("no dd/MM/yy: " + Date);
  const std::optional<std::int64_t> Minute = ExactLocalMinute(Date + " 00:00");
  if (!Minute) throw std::runtime_error("no date: " + Date);
  // The time is 00:00 and the year at least 1950, so the division is exact and never meets a
  // negative value.
  return *Minute / MinutesPerDay;
}

std::vector<TDayLine> ReadDayFile(std::string_view Bytes) {
  std::vector<TDayLine> Read;
  const std::vector<std::string> All = Lines(Bytes);
  static const std::vector<int> OptionalTimes = {18, 20, 22, 26, 28, 30, 32, 34, 36,
                                                 38, 43, 45, 47, 49, 51, 54, 56, 58};
  for (std::size_t Index = 0; Index < All.size(); ++Index) {
    const std::size_t Line = Index + 1;
    const std::vector<std::string> Fields = Split(All[Index]);
    if (Fields.size() < 16) Reject(Line, "fewer than 16 fields");
    if (Fields.size() != 59) Reject(Line, "not the 59 fields MX 5 writes");
    TDayLine Day;
    Day.Date = Fields[0];
    // DayOfDate throws without a line number, so its error is caught and raised again with one.
    try {
      DayOfDate(Fields[0]);
    } catch (const std::runtime_error&) {
      Reject(Line, "field 0 would be read as 01/01/0001");
    }
    // Dates must strictly rise; equal ones count as repeated. Gaps between days are allowed.
    if (!Read.empty() && DayOfDate(Fields[0]) <= DayOfDate(Read.back().Date)) {
      Reject(Line, "a date repeated or out of order");
    }
    Day.Values.assign(59, std::nullopt);
    for (int Number = 1; Number < 59; ++Number) {
      const std::string& Field = Fields[static_cast<std::size_t>(Number)];
      const bool IsTime =
          (Number <= 13 && Number % 2 == 1 && Number >= 3) ||
          std::find(OptionalTimes.begin(), OptionalTimes.end(), Number) != OptionalTimes.end();
      // Fields 1 to 15 are required, so a blank fails in the parsers. The odd ones from 3 to 13
      // are times and go to Minutes; the others go to Values.
      if (Number <= 15) {
        if (IsTime) {
          Day.Minutes[static_cast<std::size_t>(Number)] = TimeOfDay(Field, Line, Number);
        } else if (Number == 2) {
          const auto Bearing = DotNetInteger(Field, INT32_MIN, INT32_MAX);
          if (!Bearing) Reject(Line, "field 2 '" + Field + "' is no integer");
          Day.Values[2] = static_cast<double>(*Bearing);
        } else {
          Day.Values[static_cast<std::size_t>(Number)] = StrictDouble(Field, Line, Number);
        }
        continue;
      }
      // A blank optional field leaves its entry in both Values and Minutes none.
      if (Field.empty()) continue;
      if (IsTime) {
        if (Field.size() != 5) Reject(Line, "field " + std::to_string(Number) + " not HH:mm");
        Day.Minutes[static_cast<std::size_t>(Number)] = TimeOfDay(Field, Line, Number);
        continue;
      }
      const std::optional<double> Value = DotNetDouble(Field);
      if (!Value) Reject(Line, "field " + std::to_string(Number) + " '" + Field + "' is no number");
      if (Number == 19 || Number == 21 || Number == 39 || Number == 42) {
        // Called only for its check of the 32-bit range; the value stored below is not rounded.
        DoubleToInt(*Value, Line, Number);
      }
      Day.Values[static_cast<std::size_t>(Number)] = Value;
    }
    Read.push_back(Day);
  }
  return Read;
}

bool IsWeewxLogName(const std::string& Name) {
  static const std::vector<std::string> Months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The length is tested first, which keeps the indexes and the substr calls within the name. The
  // month letters must match in case: "Mar24log.txt" passes, "mar24log.txt" does not.
  return Name.size() == 12 && Name.substr(5) == "log.txt" && IsDigit(Name[3]) && IsDigit(Name[4]) &&
         std::find(Months.begin(), Months.end(), Name.substr(0, 3)) != Months.end();
}

std::vector<TLogLine> ReadLegacyLogAsWeewx(std::string_view Bytes) {
  std::vector<TLogLine> Read;
  const std::vector<std::string> All = Lines(Bytes);
  for (std::size_t Index = 0; Index < All.size(); ++Index) {
    const std::size_t Line = Index + 1;
    const std::vector<std::string> Fields = Split(All[Index]);
    if (Fields.size() < 2) Reject(Line, "no date and time");
    TLogLine Entry;
    Entry.DateTime = Fields[0] + " " + Fields[1];
    // strptime's %y: 69-99 are 19yy, 00-68 20yy; the writer's dates all fall in 2000-2068.
    if (!IsPattern(Entry.DateTime, "dd/dd/dd dd:dd")) Reject(Line, "no %d/%m/%y %H:%M");
    const int Year = (Entry.DateTime[6] - '0') * 10 + (Entry.DateTime[7] - '0');
    const std::optional<std::int64_t> Minute = ExactLocalMinute(Entry.DateTime);
    // ExactLocalMinute reads 50 to 68 as 19yy where strptime reads 20yy. Refusing every year from
    // 50 on leaves only those both read alike.
    if (!Minute || Year >= 50) Reject(Line, "no %d/%m/%y %H:%M of 2000-2049");
    Entry.Unix = *Minute;
    Entry.Values.assign(31, std::nullopt);
    // Missing fields stay none and any after 28 are ignored; unlike the other readers, this one
    // sets no exact count.
    for (std::size_t Number = 2; Number < Fields.size() && Number <= 28; ++Number) {
      const std::string& Field = Fields[Number];
      if (Field.empty()) continue;
      // Python's float(): white space around, a sign, digits with one point, an exponent.
      const std::optional<double> Value = DotNetDouble(Field);
      // Trimmed drops NULs at the end, which Python's float() refuses, so they are looked for in
      // the untrimmed field.
      if (!Value || Field.find('\0') != std::string::npos) {
        Reject(Line, "field " + std::to_string(Number) + " is no float");
      }
      Entry.Values[Number] = Value;
    }
    Read.push_back(Entry);
  }
  return Read;
}

std::optional<std::int64_t> CheckFileAndOrder(const std::string& Name,
                                              const std::vector<TLogLine>& Lines,
                                              const TLocalOf& LocalOf, int RolloverHour,
                                              bool TenInSummer,
                                              std::optional<std::int64_t> Previous, bool Legacy) {
  static const std::vector<std::string> Months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (std::size_t Index = 0; Index < Lines.size(); ++Index) {
    // For legacy records Unix holds a local minute, so the LocalOf passed in must accept that
    // instead of a second.
    const TLocal Local = LocalOf(Lines[Index].Unix);
    // Any RolloverHour other than 0 counts as 9. A record of 1 March 08:59 moves back 540 minutes
    // to 28 or 29 February 23:59 and so belongs in February's file.
    const int HoursBack = RolloverHour == 0 ? 0 : (TenInSummer && Local.Summer ? 10 : 9);
    const std::int64_t Meteo = Local.Minute - HoursBack * 60;
    const std::int64_t Day = Meteo >= 0 ? Meteo / MinutesPerDay : -((-Meteo + 1439) / 1440);
    const TDate Date = DateOfDay(Day);
    // For March 2024 the legacy name is "Mar24log.txt" and the other "202403log.txt".
    const std::string Expected = Legacy ? Months[Date.Month - 1] + Two(Date.Year % 100) + "log.txt"
                                        : std::to_string(Date.Year) + Two(Date.Month) + "log.txt";
    if (Expected != Name) Reject(Index + 1, "belongs in " + Expected + ", not " + Name);
    if (Previous && Lines[Index].Unix <= *Previous) Reject(Index + 1, "time repeated or back");
    Previous = Lines[Index].Unix;
  }
  // With no lines this is the Previous passed in, so an empty file does not break the chain of
  // time checks across files.
  return Previous;
}

}  // namespace cumulusreader
