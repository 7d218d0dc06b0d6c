// SPDX-License-Identifier: GPL-3.0-or-later
#include "presentation/IsoCsv.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "calendar/Calendar.h"
#include "calendar/Clock.h"
#include "dates/DateRange.h"
#include "history/RecordStore.h"
#include "presentation/RecordTexts.h"
#include "presentation/RecordValues.h"
#include "tests/support/TestFiles.h"
#include "weather/Weather.h"

namespace {

using history::THistoryRecord;
using testsupport::PlainRecord;
using testsupport::TRecordBuilder;

const std::string Header =
    "time,pressure_abs_hpa,pressure_rel_hpa,temp_out_c,humidity_out_pct,temp_in_c,"
    "humidity_in_pct,dew_point_c,wind_speed_kmh,wind_dir_deg,wind_chill_c,gust_kmh,"
    "rain_total_mm,rain_relative_mm\n";

constexpr double March1st2024 = 45'352.0;

// Comma-separated values read under RFC 4180 with LF line ends, refusing what it does not allow:
// a quote in an unquoted field, text after a closing quote, an unclosed quote, a CR outside
// quotes, a last line without its line end, lines of different field counts. Problem says why.
struct TStrictCsv {
  std::vector<std::vector<std::string>> Rows;
  std::string Problem;
};

TStrictCsv ReadStrictCsv(std::string_view Text) {
  TStrictCsv Csv;
  std::vector<std::string> Row;
  std::string Field;
  const auto Fail = [&](const std::string& Why, std::size_t At) {
    Csv.Problem = Why + " at byte " + std::to_string(At);
    return Csv;
  };
  std::size_t At = 0;
  while (At < Text.size()) {
    if (Text[At] == '"') {
      for (++At;; ++At) {
        if (At == Text.size()) return Fail("an unclosed quote", At);
        if (Text[At] == '"') {
          if (At + 1 < Text.size() && Text[At + 1] == '"') {
            Field += '"';
            ++At;
            continue;
          }
          ++At;
          break;
        }
        Field += Text[At];
      }
      if (At < Text.size() && Text[At] != ',' && Text[At] != '\n') {
        return Fail("text after a closing quote", At);
      }
    } else {
      for (; At < Text.size() && Text[At] != ',' && Text[At] != '\n'; ++At) {
        if (Text[At] == '"') return Fail("a quote in an unquoted field", At);
        if (Text[At] == '\r') return Fail("a CR", At);
        Field += Text[At];
      }
    }
    if (At == Text.size()) return Fail("no line end after the last line", At);
    Row.push_back(std::move(Field));
    Field.clear();
    if (Text[At] == '\n') {
      if (!Csv.Rows.empty() && Row.size() != Csv.Rows[0].size()) {
        return Fail("a line of " + std::to_string(Row.size()) + " fields after lines of " +
                        std::to_string(Csv.Rows[0].size()),
                    At);
      }
      Csv.Rows.push_back(std::move(Row));
      Row.clear();
    }
    ++At;
  }
  if (!Row.empty()) return Fail("no line end after the last line", At);
  return Csv;
}

// The millisecond an ISO 8601 local date-time of the export names: a year of four digits, or
// with a sign beyond them, then -MM-DDTHH:MM:SS and milliseconds only when they are not 0;
// none for anything else.
std::optional<calendar::TMilliseconds> IsoTime(std::string_view Text) {
  std::size_t At = 0;
  const auto Digits = [&](std::size_t Count, std::int64_t& Value) {
    if (Text.size() - At < Count) return false;
    Value = 0;
    for (std::size_t End = At + Count; At < End; ++At) {
      if (Text[At] < '0' || Text[At] > '9') return false;
      Value = Value * 10 + (Text[At] - '0');
    }
    return true;
  };
  const auto Char = [&](char Expected) { return At < Text.size() && Text[At++] == Expected; };
  const char Sign = !Text.empty() && (Text[0] == '+' || Text[0] == '-') ? Text[At++] : ' ';
  std::size_t YearDigits = 0;
  while (At + YearDigits < Text.size() && Text[At + YearDigits] != '-') ++YearDigits;
  std::int64_t Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
  if (YearDigits < 4 || (Sign == ' ' && YearDigits != 4) || !Digits(YearDigits, Year) ||
      !Char('-') || !Digits(2, Month) || !Char('-') || !Digits(2, Day) || !Char('T') ||
      !Digits(2, Hour) || !Char(':') || !Digits(2, Minute) || !Char(':') || !Digits(2, Second)) {
    return std::nullopt;
  }
  if (At < Text.size() && (!Char('.') || !Digits(3, Millisecond) || Millisecond == 0)) {
    return std::nullopt;
  }
  if (At != Text.size() || (Sign == '+' && Year <= 9999) || (Sign == '-' && Year == 0)) {
    return std::nullopt;
  }
  if (Sign == '-') Year = -Year;
  if (Month < 1 || Month > 12 || Day < 1 ||
      Day > std::int64_t{calendar::DaysInMonth(Year, static_cast<unsigned>(Month))} || Hour > 23 ||
      Minute > 59 || Second > 59) {
    return std::nullopt;
  }
  return calendar::DayNumberOfDate(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) *
             calendar::MillisecondsPerDay +
         ((Hour * 60 + Minute) * 60 + Second) * 1000 + Millisecond;
}

std::string IsoCsvOf(std::span<const THistoryRecord> Records) {
  std::string Csv = presentation::IsoCsvHeaderLine();
  presentation::WriteIsoCsvLines(Records, [&](std::string_view Piece) { Csv += Piece; });
  return Csv;
}

// The value of a numeric field: the single it reads back as, by its bits; none for an empty
// field. Anything from_chars does not take whole fails the test.
std::optional<std::uint32_t> FieldBits(const std::string& Field) {
  if (Field.empty()) return std::nullopt;
  float Value = 0;
  const auto [End, Error] = std::from_chars(Field.data(), Field.data() + Field.size(), Value);
  EXPECT_TRUE(Error == std::errc() && End == Field.data() + Field.size()) << Field;
  return std::bit_cast<std::uint32_t>(Value);
}

// The bits a field must read back as, none where the record gives no value.
std::optional<std::uint32_t> Expected(float Value) {
  const std::uint32_t Bits = std::bit_cast<std::uint32_t>(Value);
  if (!weather::IsFiniteSingle(Bits)) return std::nullopt;
  return Bits;
}

TEST(IsoCsvTest, TheHeaderIsPlainNamesWithUnits) {
  EXPECT_EQ(presentation::IsoCsvHeaderLine(), Header);
  EXPECT_EQ(IsoCsvOf({}), Header);
}

// Every field of records with every kind of value in every field reads back, through a strict
// reader, as the record's single bit for bit or the grid's derivation made single, and is empty
// exactly where the record gives no value or the grid shows none or "--".
TEST(IsoCsvTest, ReadsBackAsTheRecordsSinglesWithEmptyFieldsWhereValuesAreMissing) {
  constexpr std::uint32_t SingleBits[] = {
      0x7fc0'0000,                                   // quiet not-a-number
      0xffc0'0001,                                   // negative one with a payload
      0x7f80'0001,                                   // signalling not-a-number
      0x7f80'0000,                                   // +infinity
      0xff80'0000,                                   // -infinity
      std::bit_cast<std::uint32_t>(3.4028235e38f),   // the largest single
      std::bit_cast<std::uint32_t>(-3.4028235e38f),  // and the most negative
      std::bit_cast<std::uint32_t>(1e30f),           // huge
      0x8000'0000,                                   // negative zero
      0x0000'0000,                                   // zero, a humidity of 0 too
      0x0000'0001,                                   // the least denormal
      0x007f'ffff,                                   // the largest denormal
      0x8000'0001,                                   // a negative denormal
      std::bit_cast<std::uint32_t>(50.0f),           // a wind of 180 km/h: still shown
      std::bit_cast<std::uint32_t>(50.000004f),      // just above: "--"
      std::bit_cast<std::uint32_t>(0.1f),            // plain values
      std::bit_cast<std::uint32_t>(-40.5f),
      std::bit_cast<std::uint32_t>(1013.25f),
      std::bit_cast<std::uint32_t>(100.0f),
  };
  constexpr std::size_t Fields[] = {
      THistoryRecord::OffsetPressureAbs, THistoryRecord::OffsetPressureRel,
      THistoryRecord::OffsetTempOutdoor, THistoryRecord::OffsetHumidityOutdoor,
      THistoryRecord::OffsetTempIndoor,  THistoryRecord::OffsetHumidityIndoor,
      THistoryRecord::OffsetWindSpeed,   THistoryRecord::OffsetWindGust,
      THistoryRecord::OffsetRainTotal,   THistoryRecord::OffsetRainRelative};
  const double Timestamps[] = {
      March1st2024 + 0.25,
      March1st2024 + 0.25 + 0.25 / 86'400,  // 06:00:00.250
      std::numeric_limits<double>::quiet_NaN(),
      std::bit_cast<double>(std::uint64_t{0x7ff0'0000'0000'0001}),  // signalling
      std::numeric_limits<double>::infinity(),
      -std::numeric_limits<double>::infinity(),
      1e300,
      4.0e9,    // beyond what a text shows
      3.99e9,   // far beyond 9999, still shown
      -3.99e9,  // far before year 0
      -1.25,
      -0.0,
      std::numeric_limits<double>::denorm_min(),
      2'958'465.999'999'99,  // the last millisecond of 9999
  };
  constexpr std::uint32_t Sectors[] = {0, 4, 15, 16, 255, 0xffff'ffff};

  // Each value in every field at once, then in each field of a plain record alone.
  std::vector<THistoryRecord> Records;
  for (const std::uint32_t Bits : SingleBits) {
    TRecordBuilder All = PlainRecord(0);
    for (const std::size_t Offset : Fields) All.SingleBits(Offset, Bits);
    Records.push_back(All);
    for (const std::size_t Offset : Fields) {
      Records.push_back(PlainRecord(0).SingleBits(Offset, Bits));
    }
  }
  // A gust above the limit with a wind below it, and the other way round.
  Records.push_back(PlainRecord(0).Single(THistoryRecord::OffsetWindGust, 60.0f));
  Records.push_back(PlainRecord(0).Single(THistoryRecord::OffsetWindSpeed, 60.0f));
  for (std::size_t Index = 0; Index < Records.size(); ++Index) {
    Records[Index] = TRecordBuilder(Records[Index])
                         .Timestamp(Timestamps[Index % std::size(Timestamps)])
                         .Sector(Sectors[Index % std::size(Sectors)]);
  }

  const std::string Csv = IsoCsvOf(Records);
  for (const unsigned char Byte : Csv) {
    ASSERT_TRUE(Byte < 0x80 && Byte != '\r') << "byte " << int{Byte};
  }
  const TStrictCsv Read = ReadStrictCsv(Csv);
  ASSERT_EQ(Read.Problem, "");
  ASSERT_EQ(Read.Rows.size(), Records.size() + 1);

  // The grid's texts tell where it shows a value; "--" and an empty text are none.
  const presentation::TRecordFormatter Grid{presentation::TRegionalSettings()};
  std::size_t Empty = 0;
  for (std::size_t Index = 0; Index < Records.size(); ++Index) {
    const THistoryRecord& Record = Records[Index];
    const std::vector<std::string>& Row = Read.Rows[Index + 1];
    SCOPED_TRACE("record " + std::to_string(Index) + ": " + Row[0]);
    const presentation::TRecordTexts Texts = Grid.DisplayTexts(Record, 1);
    const auto Shown = [&](presentation::TPresentedValue Value) {
      return !Texts[Value].empty() && Texts[Value] != "--";
    };
    const auto Kmh = [&](presentation::TPresentedValue Value, float Speed) -> std::optional<float> {
      if (!Shown(Value)) return std::nullopt;
      return presentation::ToSingle(weather::MsToKmh(Speed));
    };
    const auto Stored = [&](std::size_t Offset) {
      return Expected(std::bit_cast<float>(Record.SingleBitsAt(Offset)));
    };
    const auto Derived = [&](presentation::TPresentedValue Value, std::optional<float> Single) {
      return Shown(Value) && Single ? Expected(*Single) : std::nullopt;
    };
    const std::optional<std::uint32_t> Columns[] = {
        Stored(THistoryRecord::OffsetPressureAbs),
        Stored(THistoryRecord::OffsetPressureRel),
        Stored(THistoryRecord::OffsetTempOutdoor),
        Stored(THistoryRecord::OffsetHumidityOutdoor),
        Stored(THistoryRecord::OffsetTempIndoor),
        Stored(THistoryRecord::OffsetHumidityIndoor),
        Derived(presentation::PresentedDewPoint, presentation::DewPointValue(Record)),
        Derived(presentation::PresentedWindSpeed,
                Kmh(presentation::PresentedWindSpeed, Record.WindSpeed())),
        Derived(presentation::PresentedWindDirection,
                static_cast<float>(Record.WindDirection() * 22.5)),
        Derived(presentation::PresentedWindChill, presentation::WindChillValue(Record)),
        Derived(presentation::PresentedGust, Kmh(presentation::PresentedGust, Record.WindGust())),
        Stored(THistoryRecord::OffsetRainTotal),
        Stored(THistoryRecord::OffsetRainRelative),
    };
    for (std::size_t Column = 0; Column < std::size(Columns); ++Column) {
      EXPECT_EQ(FieldBits(Row[Column + 1]), Columns[Column])
          << "column " << Read.Rows[0][Column + 1] << ": " << Row[Column + 1];
      Empty += Row[Column + 1].empty();
    }

    const std::optional<calendar::TMilliseconds> Time = calendar::TimestampTime(Record.Timestamp());
    EXPECT_EQ(IsoTime(Row[0]), Time) << Row[0];
    EXPECT_EQ(Row[0].empty(), !Time);
  }
  // Every kind of field was both given and missing somewhere.
  EXPECT_GT(Empty, 0u);
  for (std::size_t Column = 0; Column < Read.Rows[0].size(); ++Column) {
    bool Given = false, Missing = false;
    for (std::size_t Row = 1; Row < Read.Rows.size(); ++Row) {
      (Read.Rows[Row][Column].empty() ? Missing : Given) = true;
    }
    EXPECT_TRUE(Given && Missing) << Read.Rows[0][Column];
  }
}

TEST(IsoCsvTest, TimesAreTheDateTimeTextsWithATAndSignedYearsBeyondFourDigits) {
  const auto Day = [](std::int64_t Year, unsigned Month, unsigned DayOfMonth) {
    return static_cast<double>(calendar::DayNumberOfDate(Year, Month, DayOfMonth));
  };
  const struct {
    double Timestamp;
    const char* Text;
  } Cases[] = {
      {March1st2024 + 0.25, "2024-03-01T06:00:00"},
      {March1st2024 + (6 * 60 + 5) / 1440.0, "2024-03-01T06:05:00"},
      {March1st2024 + 0.25 + 0.25 / 86'400, "2024-03-01T06:00:00.250"},
      {March1st2024 + 0.25 + 0.007 / 86'400, "2024-03-01T06:00:00.007"},
      {March1st2024 - 0.001 / 86'400, "2024-02-29T23:59:59.999"},
      {0.0, "1899-12-30T00:00:00"},
      {-1.25, "1899-12-28T18:00:00"},  // the time on the line of days, as DateText writes it
      {Day(9999, 12, 31) + 0.5, "9999-12-31T12:00:00"},
      {Day(10'000, 1, 1), "+10000-01-01T00:00:00"},
      {Day(0, 1, 1), "0000-01-01T00:00:00"},
      {Day(0, 1, 1) - 1, "-0001-12-31T00:00:00"},
      {Day(-12'345, 6, 7), "-12345-06-07T00:00:00"},
      {std::numeric_limits<double>::quiet_NaN(), ""},
      {std::numeric_limits<double>::infinity(), ""},
      {4.0e9, ""},
      {-4.0e9, ""},
  };
  for (const auto& Case : Cases) {
    const THistoryRecord Record = PlainRecord(Case.Timestamp);
    const std::string Csv = IsoCsvOf({&Record, 1});
    const std::string Line = Csv.substr(Header.size());
    EXPECT_EQ(Line.substr(0, Line.find(',')), Case.Text) << Case.Timestamp;
    // Within four-digit years, DateText's text exactly, a "T" for its space.
    if (const std::optional<calendar::TMilliseconds> Time = calendar::TimestampTime(Case.Timestamp);
        Time && Case.Text[0] != '+' && Case.Text[0] != '-') {
      std::string Text = dates::DateText(*Time);
      Text[Text.find(' ')] = 'T';
      EXPECT_EQ(Text, Case.Text);
    }
  }
}

// The store's export of a range takes the effective range, in record order across the blocks
// its lines are made in.
TEST(IsoCsvTest, WritesTheEffectiveRangeOfTheStoreInRecordOrder) {
  constexpr int Count = 10'000;
  std::vector<THistoryRecord> Records;
  for (int Number = 1; Number <= Count; ++Number) {
    Records.push_back(PlainRecord(March1st2024 + Number / 288.0)
                          .Single(THistoryRecord::OffsetPressureAbs, static_cast<float>(Number)));
  }
  testsupport::TTempFolder Folder;
  testsupport::WriteBytes(Folder / "store.dat", testsupport::RecordBytes(Records));
  history::TRecordStore Store;
  Store.LoadFromFile(Folder / "store.dat");

  const struct {
    std::int32_t First, Last, ExpectedFirst, ExpectedCount;
  } Ranges[] = {{1, Count, 1, Count},        {0, 5, 1, 5},  {4'095, 8'200, 4'095, 4'106},
                {9'990, -1, 9'990, 11},      {-3, 7, 0, 0}, {9, 8, 9, 0},
                {Count + 1, Count + 5, 0, 0}};
  for (const auto& Range : Ranges) {
    SCOPED_TRACE(std::to_string(Range.First) + ".." + std::to_string(Range.Last));
    std::string Csv;
    presentation::WriteIsoCsv(Store, Range.First, Range.Last,
                              [&](std::string_view Piece) { Csv += Piece; });
    const TStrictCsv Read = ReadStrictCsv(Csv);
    ASSERT_EQ(Read.Problem, "");
    ASSERT_EQ(Read.Rows.size(), static_cast<std::size_t>(Range.ExpectedCount) + 1);
    for (std::size_t Row = 1; Row < Read.Rows.size(); ++Row) {
      ASSERT_EQ(Read.Rows[Row][1], std::to_string(Range.ExpectedFirst + Row - 1));
    }
  }
}

TEST(IsoCsvTest, FieldsAreQuotedOnlyWhereTheyNeedIt) {
  const struct {
    const char* Text;
    const char* Field;
  } Cases[] = {
      {"", ""},
      {"12.5", "12.5"},
      {"temp out (°C)", "temp out (°C)"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\r", "\"cr\r\""},
  };
  std::string Line;
  for (const auto& Case : Cases) {
    std::string Field;
    presentation::AppendCsvField(Case.Text, Field);
    EXPECT_EQ(Field, Case.Field) << Case.Text;
    if (&Case != Cases) Line += ',';
    Line += Field;
  }
  const TStrictCsv Read = ReadStrictCsv(Line + "\n");
  ASSERT_EQ(Read.Problem, "");
  ASSERT_EQ(Read.Rows.size(), 1u);
  for (std::size_t Index = 0; Index < std::size(Cases); ++Index) {
    EXPECT_EQ(Read.Rows[0][Index], Cases[Index].Text);
  }
}

// The reader the tests above rely on refuses what RFC 4180 does not allow.
TEST(IsoCsvTest, TheStrictReaderRefusesWhatTheFormatDoesNotAllow) {
  const char* const Refused[] = {
      "a,b",   "a,b\nc,d", "a,\n1",    "a\"b\n",   "\"a\"b\n",
      "\"a\n", "a\r\n",    "a,b\nc\n", "a\nb,c\n", "a,b\n\n",
  };
  for (const char* const Text : Refused) {
    EXPECT_NE(ReadStrictCsv(Text).Problem, "") << testing::PrintToString(std::string(Text));
  }
  const TStrictCsv Read = ReadStrictCsv("a,\"b,\"\"c\"\"\",\n,x,\"\"\n");
  EXPECT_EQ(Read.Problem, "");
  EXPECT_EQ(Read.Rows,
            (std::vector<std::vector<std::string>>{{"a", "b,\"c\"", ""}, {"", "x", ""}}));
}

}  // namespace
