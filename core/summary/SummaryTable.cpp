// SPDX-License-Identifier: GPL-3.0-or-later
#include "summary/SummaryTable.h"

#include <array>
#include <charconv>

#include "calendar/Calendar.h"
#include "calendar/IsoText.h"

namespace summary {

namespace {

// Turns days and periods already summarized into CSV, JSON or text tables. Two constant column
// tables pair a key, unit and width with a function that reads one cell from a row; these
// functions use the small formatters below, which return text marked as number or not, or nothing
// where there is no data. WriteTable walks the rows and columns, asks each column for its cell and
// alone decides how a missing cell, a quoted string or a decimal sign looks in the chosen format.
// The two public writers only choose the column table and the first column's heading.
std::optional<TCellText> Number(double Value, int Precision) {
  char Buffer[400];
  // Fixed notation of the largest double takes 309 digits, so with a sign, a point and the two
  // decimals at most asked for here the 400 bytes suffice and the result needs no error check.
  // Adding 0.0 turns a negative zero into a plain zero.
  const auto Result = std::to_chars(Buffer, Buffer + sizeof Buffer, Value + 0.0,
                                    std::chars_format::fixed, Precision);
  std::string Text(Buffer, Result.ptr);
  // A small negative value can round to zero and keep its sign: -0.04 with one decimal gives
  // "-0.0". When nothing but sign, zeros and point is in the text, the sign is taken off, leaving
  // "0.0"; "-0.1" holds another digit and keeps it.
  if (Text.starts_with("-") && Text.find_first_not_of("-0.") == std::string::npos) Text.erase(0, 1);
  return TCellText{Text, true};
}

// Counts go through integer formatting, so they carry no decimal point, and the decimal sign
// replacement in WriteTable finds nothing to change in them. The true flag makes JSON write them
// without quotes.
std::optional<TCellText> Whole(std::uint64_t Value) {
  return TCellText{std::to_string(Value), true};
}

// The false flag marks the text as no number: JSON then puts it in quotes, and the text output
// leaves its characters alone whatever the decimal sign is. Milliseconds are switched off in the
// form, since the columns showing times are only 19 characters wide.
std::optional<TCellText> DateTime(calendar::TMilliseconds Time) {
  std::string Text;
  calendar::TIsoForm Form;
  Form.Milliseconds = false;
  calendar::AppendIsoDateTime(Time, Form, Text);
  return TCellText{Text, false};
}

// Multiplying the day number by the length of a day gives the midnight that starts it, and the
// form is set to write a midnight as the date alone. The day number must therefore count from the
// same origin as the millisecond times.
std::optional<TCellText> Date(std::int64_t DayNumber) {
  std::string Text;
  calendar::TIsoForm Form;
  Form.DateAloneAtMidnight = true;
  calendar::AppendIsoDateTime(DayNumber * calendar::MillisecondsPerDay, Form, Text);
  return TCellText{Text, false};
}

// Gives no cell when nothing was expected, which also keeps the division from a zero divisor. For
// example, 287 records of 288 expected give 99.65..., written "99.7". The result is not capped:
// 290 of 288 gives "100.7".
std::optional<TCellText> Completeness(std::uint64_t Records, std::uint64_t Expected) {
  if (Expected == 0) return std::nullopt;
  return Number(100.0 * static_cast<double>(Records) / static_cast<double>(Expected), 1);
}

// Decimals for the lowest and highest values only: none for humidity, one for the other
// quantities. The means do not ask this function and are written with two decimals, humidity
// included.
constexpr int Digits(TQuantity Quantity) { return Quantity == TQuantity::HumidityOutdoor ? 0 : 1; }

// The quantity is a template argument because a column's Value is a plain function pointer: only a
// lambda without captures converts to one, so the quantity has to be fixed at compile time.
template <TQuantity Q>
const TStat& StatOf(const TDay& Day) {
  // The enumerator's value is the index into Stats, so the order of TQuantity and the order in
  // which the array is filled must stay the same.
  return Day.Stats[static_cast<std::size_t>(Q)];
}

// The six columns of a quantity in the day table.
#define SUMMARY_DAY_COLUMNS(Q, Name, Unit)                                                        \
  TTableColumn<TDay>{Name "_min", Unit, 8,                                                        \
                     [](const TDay& D, const TSummaryOptions&) -> std::optional<TCellText> {      \
                       const TStat& S = StatOf<Q>(D);                                             \
                       if (S.Count == 0) return std::nullopt;                                     \
                       return Number(S.Min, Digits(Q));                                           \
                     }},                                                                          \
      TTableColumn<TDay>{Name "_min_time", "", 19,                                                \
                         [](const TDay& D, const TSummaryOptions&) -> std::optional<TCellText> {  \
                           const TStat& S = StatOf<Q>(D);                                         \
                           if (S.Count == 0) return std::nullopt;                                 \
                           return DateTime(S.MinTime);                                            \
                         }},                                                                      \
      TTableColumn<TDay>{Name "_max", Unit, 8,                                                    \
                         [](const TDay& D, const TSummaryOptions&) -> std::optional<TCellText> {  \
                           const TStat& S = StatOf<Q>(D);                                         \
                           if (S.Count == 0) return std::nullopt;                                 \
                           return Number(S.Max, Digits(Q));                                       \
                         }},                                                                      \
      TTableColumn<TDay>{Name "_max_time", "", 19,                                                \
                         [](const TDay& D, const TSummaryOptions&) -> std::optional<TCellText> {  \
                           const TStat& S = StatOf<Q>(D);                                         \
                           if (S.Count == 0) return std::nullopt;                                 \
                           return DateTime(S.MaxTime);                                            \
                         }},                                                                      \
      TTableColumn<TDay>{Name "_mean", Unit, 8,                                                   \
                         [](const TDay& D, const TSummaryOptions&) -> std::optional<TCellText> {  \
                           const std::optional<double> Mean = StatOf<Q>(D).Mean();                \
                           if (!Mean) return std::nullopt;                                        \
                           return Number(*Mean, 2);                                               \
                         }},                                                                      \
      TTableColumn<TDay> {                                                                        \
    Name "_count", "", 6, [](const TDay& D, const TSummaryOptions&) -> std::optional<TCellText> { \
      return Whole(StatOf<Q>(D).Count);                                                           \
    }                                                                                             \
  }

// The order here is the order of the output in all three formats, and it is also what readers of
// the CSV by position depend on. The date has to stay first, because WriteTable treats column 0
// apart: it is the one aligned to the left. The column functions take nothing from outside but the
// row and the options.
const auto DayTable =
    std::to_array<TTableColumn<TDay>>(
        {
            {"date", "", 10,
             [](const TDay& D, const TSummaryOptions&) -> std::optional<TCellText> {
               return Date(D.DayNumber);
             }},
            {"records", "", 7,
             [](const TDay& D, const TSummaryOptions&) -> std::optional<TCellText> {
               return Whole(D.Records);
             }},
            {"expected", "", 8,
             [](const TDay& D, const TSummaryOptions&) -> std::optional<TCellText> {
               // Zero expected records is shown as no value, not as 0, so this cell and the
               // percentage beside it are absent together.
               if (D.Expected == 0) return std::nullopt;
               return Whole(D.Expected);
             }},
            {"complete", "%", 6,
             [](const TDay& D, const TSummaryOptions&) -> std::optional<TCellText> {
               return Completeness(D.Records, D.Expected);
             }},
            {"findings", "", 8,
             [](const TDay& D, const TSummaryOptions&) -> std::optional<TCellText> {
               return Whole(D.Findings);
             }},
            SUMMARY_DAY_COLUMNS(TQuantity::TempOutdoor, "temp", "°C"),
            SUMMARY_DAY_COLUMNS(TQuantity::DewPoint, "dewpoint", "°C"),
            SUMMARY_DAY_COLUMNS(TQuantity::WindChill, "windchill", "°C"),
            SUMMARY_DAY_COLUMNS(TQuantity::HumidityOutdoor, "humidity", "%"),
            SUMMARY_DAY_COLUMNS(TQuantity::PressureRel, "pressure", "hPa"),
            SUMMARY_DAY_COLUMNS(TQuantity::WindSpeed, "wind", "m/s"),
            SUMMARY_DAY_COLUMNS(TQuantity::WindGust, "gust", "m/s"),
            {"rain", "mm", 7,
             [](const TDay& D, const TSummaryOptions&) -> std::optional<TCellText> {
               // Tests the number of rain readings and not the amount, so a dry day with readings
               // shows "0.0" while a day without readings shows no value. The highest hourly rain
               // follows the same test.
               if (D.RainCount == 0) return std::nullopt;
               return Number(D.RainMm, 1);
             }},
            {"rain_max_hour", "mm", 7,
             [](const TDay& D, const TSummaryOptions&) -> std::optional<TCellText> {
               if (D.RainCount == 0) return std::nullopt;
               return Number(D.MaxHourRainMm, 1);
             }},
            {"rain_resets", "", 6,
             [](const TDay& D, const TSummaryOptions&) -> std::optional<TCellText> {
               // Written without a check on the readings: a day with no rain readings still shows
               // its count here, though its rain amount is absent.
               return Whole(D.RainResets);
             }},
            {"wind_run", "km", 7,
             [](const TDay& D, const TSummaryOptions&) -> std::optional<TCellText> {
               // The run has no presence mark of its own here, so the count of wind speed readings
               // stands in for one; without the test, a day lacking wind data would look like a
               // calm day.
               if (StatOf<TQuantity::WindSpeed>(D).Count == 0) return std::nullopt;
               return Number(D.Wind.RunKm, 1);
             }},
            {"wind_dir", "°", 5,
             [](const TDay& D, const TSummaryOptions&) -> std::optional<TCellText> {
               // Asked for separately from the run, since the direction can be absent by itself: a
               // day can show a wind run and still have no direction.
               const std::optional<double> Direction = D.Wind.Direction();
               if (!Direction) return std::nullopt;
               return Number(*Direction, 0);
             }},
            {"heat_degree_days", "°C·d", 6,
             [](const TDay& D, const TSummaryOptions& O) -> std::optional<TCellText> {
               // The options are used in this table only for the degree days: they are worked out
               // from the day each time a cell is asked for, so the same days written with other
               // options can give other values. The result may be absent, and then so is the cell.
               const std::optional<double> Value = HeatingDegreeDays(D, O);
               if (!Value) return std::nullopt;
               return Number(*Value, 2);
             }},
            {"cool_degree_days", "°C·d", 6,
             [](const TDay& D, const TSummaryOptions& O) -> std::optional<TCellText> {
               const std::optional<double> Value = CoolingDegreeDays(D, O);
               if (!Value) return std::nullopt;
               return Number(*Value, 2);
             }},
        });

#undef SUMMARY_DAY_COLUMNS

template <TQuantity Q>
const TStat& PeriodStat(const TPeriod& P) {
  // The counterpart of StatOf for months and years, with the same dependence on the order of
  // TQuantity. For a period it gives the extremes and their times; the mean columns read
  // MeanOfDays instead, under the same index.
  return P.Stats[static_cast<std::size_t>(Q)];
}

// The five columns of a quantity in the month and year tables: the extremes with their times and
// the mean of the days' means.
#define SUMMARY_PERIOD_COLUMNS(Q, Name, Unit)                                                      \
  TTableColumn<TPeriod>{Name "_min", Unit, 8,                                                      \
                        [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> { \
                          const TStat& S = PeriodStat<Q>(P);                                       \
                          if (S.Count == 0) return std::nullopt;                                   \
                          return Number(S.Min, Digits(Q));                                         \
                        }},                                                                        \
      TTableColumn<TPeriod>{                                                                       \
          Name "_min_time", "", 19,                                                                \
          [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {               \
            const TStat& S = PeriodStat<Q>(P);                                                     \
            if (S.Count == 0) return std::nullopt;                                                 \
            return DateTime(S.MinTime);                                                            \
          }},                                                                                      \
      TTableColumn<TPeriod>{                                                                       \
          Name "_max", Unit, 8,                                                                    \
          [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {               \
            const TStat& S = PeriodStat<Q>(P);                                                     \
            if (S.Count == 0) return std::nullopt;                                                 \
            return Number(S.Max, Digits(Q));                                                       \
          }},                                                                                      \
      TTableColumn<TPeriod>{                                                                       \
          Name "_max_time", "", 19,                                                                \
          [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {               \
            const TStat& S = PeriodStat<Q>(P);                                                     \
            if (S.Count == 0) return std::nullopt;                                                 \
            return DateTime(S.MaxTime);                                                            \
          }},                                                                                      \
      TTableColumn<TPeriod> {                                                                      \
    Name "_mean", Unit, 8,                                                                         \
        [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {                 \
          const std::size_t I = static_cast<std::size_t>(Q);                                       \
          if (P.DaysWithMean[I] == 0) return std::nullopt;                                         \
          return Number(P.MeanOfDays[I], 2);                                                       \
        }                                                                                          \
  }

// A count of 0 is only meaningful if temperatures were read, so a period without outdoor
// temperature shows no value instead of claiming, say, no days of frost. With readings, a count of
// 0 is written as "0".
std::optional<TCellText> Days(std::uint32_t Count, const TPeriod& P) {
  if (PeriodStat<TQuantity::TempOutdoor>(P).Count == 0) return std::nullopt;
  return Whole(Count);
}

// Does for the rain day counts what Days does for the temperature ones, with the rain readings as
// the test: 0 means that no day reached the threshold, an absent cell that there was no rain data.
std::optional<TCellText> RainDays(std::uint32_t Count, const TPeriod& P) {
  if (P.RainCount == 0) return std::nullopt;
  return Whole(Count);
}

// One table serves both months and years. The key "period" of its first column is a placeholder
// that WriteTable replaces by the heading WritePeriodTable hands it. None of these functions reads
// the options; they take the parameter because the column type demands it.
const auto PeriodTable =
    std::to_array<TTableColumn<TPeriod>>(
        {
            {"period", "", 7,
             [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {
               // The year is filled with zeros to four digits, so that year 987 becomes "0987" and
               // the texts sort in the order of time.
               std::string Text = std::to_string(P.Year);
               while (Text.size() < 4) Text.insert(0, 1, '0');
               // Month 0 marks a whole year, which is written as the year alone. Otherwise March
               // 2024 gives "2024-03" and December "2024-12". The parentheses matter: without them
               // the month's number would be joined only to the second choice, and months below
               // ten would end in "-0".
               if (P.Month != 0) Text += (P.Month < 10 ? "-0" : "-") + std::to_string(P.Month);
               return TCellText{Text, false};
             }},
            {"days", "", 4,
             [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {
               return Whole(P.Days);
             }},
            {"records", "", 8,
             [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {
               return Whole(P.Records);
             }},
            {"complete", "%", 6,
             [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {
               return Completeness(P.Records, P.Expected);
             }},
            {"findings", "", 8,
             [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {
               return Whole(P.Findings);
             }},
            SUMMARY_PERIOD_COLUMNS(TQuantity::TempOutdoor, "temp", "°C"),
            {"temp_mean_high", "°C", 8,
             [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {
               // The mean of the daily highs has no count of its own here, so the period's
               // temperature count decides whether it is shown; the mean of the lows is treated
               // alike.
               if (PeriodStat<TQuantity::TempOutdoor>(P).Count == 0) return std::nullopt;
               return Number(P.MeanOfHighs, 2);
             }},
            {"temp_mean_low", "°C", 8,
             [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {
               if (PeriodStat<TQuantity::TempOutdoor>(P).Count == 0) return std::nullopt;
               return Number(P.MeanOfLows, 2);
             }},
            SUMMARY_PERIOD_COLUMNS(TQuantity::DewPoint, "dewpoint", "°C"),
            SUMMARY_PERIOD_COLUMNS(TQuantity::WindChill, "windchill", "°C"),
            SUMMARY_PERIOD_COLUMNS(TQuantity::HumidityOutdoor, "humidity", "%"),
            SUMMARY_PERIOD_COLUMNS(TQuantity::PressureRel, "pressure", "hPa"),
            SUMMARY_PERIOD_COLUMNS(TQuantity::WindSpeed, "wind", "m/s"),
            SUMMARY_PERIOD_COLUMNS(TQuantity::WindGust, "gust", "m/s"),
            {"rain", "mm", 7,
             [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {
               if (P.RainCount == 0) return std::nullopt;
               return Number(P.RainMm, 1);
             }},
            {"rain_max_day", "mm", 7,
             [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {
               if (P.RainCount == 0) return std::nullopt;
               return Number(P.MaxDayRainMm, 1);
             }},
            {"rain_max_day_date", "", 10,
             [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {
               // Without this test a period lacking rain data would show the date of whatever day
               // number the field happens to hold.
               if (P.RainCount == 0) return std::nullopt;
               return Date(P.MaxDayRainDay);
             }},
            {"rain_max_hour", "mm", 7,
             [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {
               if (P.RainCount == 0) return std::nullopt;
               return Number(P.MaxHourRainMm, 1);
             }},
            {"rain_days_0.3", "", 5,
             [](const TPeriod& P, const TSummaryOptions&) { return RainDays(P.RainDays, P); }},
            {"rain_days_3", "", 5,
             [](const TPeriod& P, const TSummaryOptions&) { return RainDays(P.WetDays, P); }},
            {"rain_days_30", "", 5,
             [](const TPeriod& P, const TSummaryOptions&) { return RainDays(P.SoakDays, P); }},
            {"rain_resets", "", 5,
             [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {
               return Whole(P.RainResets);
             }},
            {"wind_run", "km", 8,
             [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {
               if (PeriodStat<TQuantity::WindSpeed>(P).Count == 0) return std::nullopt;
               return Number(P.Wind.RunKm, 1);
             }},
            {"wind_dir", "°", 5,
             [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {
               const std::optional<double> Direction = P.Wind.Direction();
               if (!Direction) return std::nullopt;
               return Number(*Direction, 0);
             }},
            {"heat_degree_days", "°C·d", 7,
             [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {
               // Taken ready-made from the period, unlike the day table, which computes its value
               // from the options. Changing the options passed to the writer therefore does not
               // change this column. It has no presence test and is always a number, with one
               // decimal where the day table gives two.
               return Number(P.HeatDegreeDays, 1);
             }},
            {"cool_degree_days", "°C·d", 7,
             [](const TPeriod& P, const TSummaryOptions&) -> std::optional<TCellText> {
               return Number(P.CoolDegreeDays, 1);
             }},
            {"days_high_30", "", 4,
             [](const TPeriod& P, const TSummaryOptions&) { return Days(P.HotDays, P); }},
            {"days_high_0", "", 4,
             [](const TPeriod& P, const TSummaryOptions&) { return Days(P.IceDays, P); }},
            {"days_low_0", "", 4,
             [](const TPeriod& P, const TSummaryOptions&) { return Days(P.FrostDays, P); }},
            {"days_low_-20", "", 4,
             [](const TPeriod& P, const TSummaryOptions&) { return Days(P.VeryColdDays, P); }},
        });

#undef SUMMARY_PERIOD_COLUMNS

// Escapes only the quote and the backslash and passes other bytes on as they are, UTF-8 included.
// That is enough for the keys and dates written here; a text with control characters, such as a
// line break, would need more escaping to be valid JSON.
void AppendJsonString(std::string_view Text, std::string& Out) {
  Out += '"';
  for (const char Character : Text) {
    if (Character == '"' || Character == '\\') Out += '\\';
    Out += Character;
  }
  Out += '"';
}

// Builds one line at a time and hands it to Write, so memory does not grow with the number of
// rows. With no rows, CSV and text still get their header line, and JSON gets an empty array. An
// exception from Write passes through and leaves the output cut off at that point.
template <typename TRow>
void WriteTable(std::span<const TRow> Rows, std::span<const TTableColumn<TRow>> Columns,
                std::string_view FirstKey, const TSummaryOptions& Options, TTableFormat Format,
                const std::string& Decimal, const std::function<void(std::string_view)>& Write) {
  // Renames column 0 only, and only if a name was given; an empty FirstKey keeps the table's own
  // key. Header and JSON names both come through here, so they cannot differ.
  const auto KeyOf = [&](std::size_t Index) {
    return Index == 0 && !FirstKey.empty() ? FirstKey : Columns[Index].Key;
  };
  // Left tells where the spaces go, so true aligns the text to the right. A text already as wide
  // as Width is returned whole, never cut.
  const auto Pad = [](std::string Text, std::size_t Width, bool Left) {
    // The width in characters: the units' UTF-8 letters take more bytes than columns.
    std::size_t Shown = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. "temp_min (°C)"
    // has 14 bytes but counts as 13, since the degree sign takes two.
    for (const char C : Text) Shown += (static_cast<unsigned char>(C) & 0xC0) != 0x80 ? 1 : 0;
    if (Shown < Width) Text.insert(Left ? 0 : Text.size(), Width - Shown, ' ');
    return Text;
  };
  std::string Line;
  if (Format == TTableFormat::Json) {
    Write("[\n");
  } else {
    for (std::size_t Index = 0; Index < Columns.size(); ++Index) {
      const std::string Header = ColumnHeader(KeyOf(Index), Columns[Index].Unit);
      if (Format == TTableFormat::Csv) {
        // Headers and cells are joined without CSV quoting, so no key, unit or cell text in the
        // tables may contain a comma, a quote or a line break.
        if (Index > 0) Line += ',';
        Line += Header;
      } else {
        if (Index > 0) Line += "  ";
        Line += Pad(Header, Columns[Index].Width, Index > 0);
      }
    }
    Line += '\n';
    Write(Line);
  }
  for (std::size_t Row = 0; Row < Rows.size(); ++Row) {
    Line.clear();
    if (Format == TTableFormat::Json) Line += '{';
    for (std::size_t Index = 0; Index < Columns.size(); ++Index) {
      // Each format gets its cell from the same call, so rounding and absence are the same in all
      // of them; only the presentation below differs.
      const std::optional<TCellText> Cell = Columns[Index].Value(Rows[Row], Options);
      const std::size_t Width =
          std::max(Columns[Index].Width, ColumnHeader(KeyOf(Index), Columns[Index].Unit).size());
      switch (Format) {
        case TTableFormat::Csv:
          if (Index > 0) Line += ',';
          // An absent cell leaves the field empty, but its comma is already written, so each row
          // keeps the same number of fields. Numbers keep their '.' here whatever Decimal is, as a
          // decimal comma would split the field in two.
          if (Cell) Line += Cell->Text;
          break;
        case TTableFormat::Json:
          if (Index > 0) Line += ", ";
          // JSON uses the bare key without its unit, so adding or changing a unit does not rename
          // the member for its readers.
          AppendJsonString(KeyOf(Index), Line);
          Line += ": ";
          if (!Cell) {
            Line += "null";
          } else if (Cell->Number) {
            Line += Cell->Text;
          } else {
            AppendJsonString(Cell->Text, Line);
          }
          break;
        case TTableFormat::Text: {
          if (Index > 0) Line += "  ";
          std::string Text = Cell ? Cell->Text : "-";
          // Only numbers are touched, so a point in a date or in the "-" of an absent cell is
          // never looked for. With Decimal "," the text "12.5" becomes "12,5", while "288" has no
          // point and stays. This comes before the padding, so that the width is counted on the
          // final text.
          if (Cell && Cell->Number && Decimal != ".") {
            const std::size_t Point = Text.find('.');
            if (Point != std::string::npos) Text.replace(Point, 1, Decimal);
          }
          Line += Pad(Text, Index == 0 ? Columns[Index].Width : Width, Index > 0);
          break;
        }
      }
    }
    // JSON allows no comma after the last element, so the row's number is compared with the total:
    // of three rows, the first two end in "}," and the third in "}".
    if (Format == TTableFormat::Json)
      Line += Row + 1 < Rows.size() ? "},\n" : "}\n";
    else
      Line += '\n';
    // The view handed over points into Line, which the next row clears and fills again; Write must
    // use or copy the text before it returns.
    Write(Line);
  }
  if (Format == TTableFormat::Json) Write("]\n");
}

}  // namespace

std::span<const TTableColumn<TDay>> DayColumns() { return DayTable; }
// The span refers to a constant array that lives as long as the program, so it may be kept. Its
// first key reads "period" here; the change to "month" or "year" happens only in WriteTable, so a
// caller using the columns directly has to name that column itself.
std::span<const TTableColumn<TPeriod>> PeriodColumns() { return PeriodTable; }

std::string ColumnHeader(std::string_view Key, std::string_view Unit) {
  std::string Header(Key);
  if (!Unit.empty()) {
    Header += " (";
    Header += Unit;
    Header += ')';
  }
  return Header;
}

void WriteDayTable(std::span<const TDay> Days, const TSummaryOptions& Options, TTableFormat Format,
                   const std::string& Decimal, const std::function<void(std::string_view)>& Write) {
  // The empty first key leaves the heading "date" as the day table has it.
  WriteTable<TDay>(Days, DayColumns(), "", Options, Format, Decimal, Write);
}

// ByYear changes the heading alone. Whether a row shows "2024" or "2024-03" depends on its own
// Month, so the caller must pass periods of the kind that ByYear says.
void WritePeriodTable(std::span<const TPeriod> Periods, bool ByYear, const TSummaryOptions& Options,
                      TTableFormat Format, const std::string& Decimal,
                      const std::function<void(std::string_view)>& Write) {
  WriteTable<TPeriod>(Periods, PeriodColumns(), ByYear ? "year" : "month", Options, Format, Decimal,
                      Write);
}

}  // namespace summary
