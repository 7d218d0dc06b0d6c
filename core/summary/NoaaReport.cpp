// SPDX-License-Identifier: GPL-3.0-or-later
#include "summary/NoaaReport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "calendar/Calendar.h"
#include "weather/FloatBits.h"

namespace summary {

namespace {

// Turns archive rows into days and prints a month or a year of days as fixed-width plain text
// tables. Rows enter through TArchiveDays::Add, become samples for the day builder, and come out
// of Take as days. MonthReport and YearReport cut their span out of the days by binary search, so
// the days must be in ascending order of DayNumber. Sums, extremes and threshold counts are made
// in the archive's units by Aggregate, and figures are converted to the report's units when the
// text is written. A missing value prints as N/A.
constexpr std::int64_t UnixEpochDays = 25'569;  // 1 January 1970 in the station's day count

const std::array<const char*, 12> MonthAbbreviations = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The conversions of the server's unit tables, from the archive's MetricWx units.
struct TUnitsOut {
  TReportUnits Units;
  double Temp(double Celsius) const {
    return Units == TReportUnits::Us ? Celsius * 1.8 + 32.0 : Celsius;
  }
  // Degree days are temperature differences, so they take the factor alone, without the offset of
  // 32 that Temp adds: 10 Celsius days are 18 Fahrenheit days.
  double DegreeDays(double CelsiusDays) const {
    return Units == TReportUnits::Us ? CelsiusDays * (9.0 / 5.0) : CelsiusDays;
  }
  double Speed(double MetresPerSecond) const {
    return Units == TReportUnits::Us ? MetresPerSecond * 2.23693629 : MetresPerSecond;
  }
  double Rain(double Mm) const { return Units == TReportUnits::Us ? Mm * 0.0393700787 : Mm; }
  int RainDigits() const { return Units == TReportUnits::Us ? 2 : 1; }
  // The thresholds in the archive's units.
  static double FromFahrenheit(double F) { return (F - 32.0) * 5.0 / 9.0; }
  // Aggregate compares these limits with unconverted Celsius and millimetre values. In US units 90
  // degrees Fahrenheit becomes (90 - 32) * 5 / 9, about 32.2 degrees Celsius, so the two unit
  // systems count different days and not just print them differently.
  double Hot() const { return Units == TReportUnits::Us ? FromFahrenheit(90.0) : 30.0; }
  double Cold() const { return Units == TReportUnits::Us ? FromFahrenheit(32.0) : 0.0; }
  double VeryCold() const { return Units == TReportUnits::Us ? FromFahrenheit(0.0) : -20.0; }
  // In US units a hundredth of an inch, 0.254 mm, is the least rain that makes a day count; in
  // metric units it is 0.3 mm.
  double Trace() const { return Units == TReportUnits::Us ? 0.01 * 25.4 : 0.3; }
  double SomeRain() const { return Units == TReportUnits::Us ? 0.1 * 25.4 : 3.0; }
  double Soak() const { return Units == TReportUnits::Us ? 1.0 * 25.4 : 30.0; }
};

// Six characters wide, the default width of Fixed, so that a missing value keeps the columns after
// it in place.
const std::string None = "   N/A";

// printf's "%W.Pf": correctly rounded, padded on the left to Width.
std::string Fixed(double Value, int Precision, std::size_t Width = 6) {
  // The largest double has 309 digits before the point. With a sign, the point and the two
  // decimals at most that this file asks for it fits, which is why the error code of to_chars is
  // not looked at.
  char Buffer[400];
  const auto Result =
      std::to_chars(Buffer, Buffer + sizeof Buffer, Value, std::chars_format::fixed, Precision);
  std::string Text(Buffer, Result.ptr);
  // Text longer than Width is not cut; it pushes the rest of its line to the right.
  if (Text.size() < Width) Text.insert(0, Width - Text.size(), ' ');
  return Text;
}

std::string Field(std::optional<double> Value, int Precision) {
  return Value ? Fixed(*Value, Precision) : None;
}

std::string Count(std::optional<std::uint32_t> Value) {
  if (!Value) return None;
  std::string Text = std::to_string(*Value);
  if (Text.size() < 6) Text.insert(0, 6 - Text.size(), ' ');
  return Text;
}

// Writes the last two digits alone: 7 gives "07" and 123 would give "23". The callers pass hours,
// minutes, months and days of the month, which stay below 100.
std::string TwoDigits(unsigned Value) {
  return std::string(1, char('0' + Value / 10 % 10)) + char('0' + Value % 10);
}

calendar::TCalendarDate DateOfTime(calendar::TMilliseconds Time) {
  return calendar::DateOfDayNumber(calendar::DayAndTimeOfTime(Time).DayNumber);
}

// Seconds are cut off, not rounded: 49,500,000 ms is minute 825, written " 13:45", and stays so
// until 13:46 begins. The leading space makes it six wide, like None, which takes its place when
// there is no time.
std::string HourMinute(calendar::TMilliseconds Time) {
  const unsigned Minute = calendar::DayAndTimeOfTime(Time).MillisecondOfDay / 60'000;
  return " " + TwoDigits(Minute / 60) + ":" + TwoDigits(Minute % 60);
}

// Carries a missing temperature through the conversion, so that Field can still print it as N/A.
std::optional<double> Temp(const TUnitsOut& Out, std::optional<double> Celsius) {
  if (!Celsius) return std::nullopt;
  return Out.Temp(*Celsius);
}

// What the reports take of a span of days, as a server's daily summaries give it.
struct TAggregate {
  TStat Temp;
  TStat Speed;
  TWindStat Wind;
  // Plain sums of each day's high and low. Divided by TempDays they give the mean maximum and
  // minimum of the year report, where every day with a temperature counts the same however many
  // samples it has.
  double HighSum = 0, LowSum = 0;
  std::uint32_t TempDays = 0;
  double Rain = 0;
  std::uint32_t RainCount = 0;
  // Counts each day of the span whatever it holds, unlike TempDays and RainCount, which need
  // readings. The reports use it to tell a span with no days from one without rain.
  std::uint32_t DayRows = 0;
  // Empty until the first day is seen; MaxRainDay means something only once this is set.
  std::optional<double> MaxRain;
  std::int64_t MaxRainDay = 0;
  double Heat = 0, Cool = 0;
  std::uint32_t Hot = 0, Cold = 0, Frost = 0, VeryCold = 0;
  std::uint32_t Trace = 0, SomeRain = 0, Soak = 0;
};

// Builds the figures of a span in one pass. The days must come in time order, because TStat::Merge
// expects each span to be later than what it already holds. An empty span gives zero counts and no
// MaxRain, which the reports print as N/A or as a bare label.
TAggregate Aggregate(std::span<const TDay> Days, const TUnitsOut& Out,
                     const TSummaryOptions& Options) {
  TAggregate A;
  const std::size_t TempIndex = static_cast<std::size_t>(TQuantity::TempOutdoor);
  const std::size_t SpeedIndex = static_cast<std::size_t>(TQuantity::WindSpeed);
  for (const TDay& Day : Days) {
    ++A.DayRows;
    const TStat& T = Day.Stats[TempIndex];
    A.Temp.Merge(T);
    A.Speed.Merge(Day.Stats[SpeedIndex]);
    // Without a temperature Max and Min are still 0, which would count as a frost day, so such a
    // day is kept out of the sums and the counts.
    if (T.Count > 0) {
      ++A.TempDays;
      A.HighSum += T.Max;
      A.LowSum += T.Min;
      if (T.Max >= Out.Hot()) ++A.Hot;
      // Cold asks whether the day's high stayed at or below freezing, Frost whether its low
      // reached it. A day counted in Cold is therefore counted in Frost too.
      if (T.Max <= Out.Cold()) ++A.Cold;
      if (T.Min <= Out.Cold()) ++A.Frost;
      if (T.Min <= Out.VeryCold()) ++A.VeryCold;
    }
    // The test on HighCount lets in the first day with wind even if its high is 0. After that only
    // a strictly higher value replaces it, so of equal highs the earliest keeps its time. This has
    // to run before HighCount is added up below, or the first day would be compared with the
    // initial 0.
    if (Day.Wind.HighCount > 0 && (A.Wind.HighCount == 0 || Day.Wind.High > A.Wind.High)) {
      A.Wind.High = Day.Wind.High;
      A.Wind.HighTime = Day.Wind.HighTime;
    }
    A.Wind.HighCount += Day.Wind.HighCount;
    // Adding the components, not averaging the days' directions, lets a windy day weigh more and
    // avoids the jump at north: 350 and 10 degrees average to 180 as numbers, but to north as
    // vectors.
    A.Wind.X += Day.Wind.X;
    A.Wind.Y += Day.Wind.Y;
    A.Rain += Day.RainMm;
    A.RainCount += Day.RainCount;
    // The first day always sets the maximum, even with 0 mm, and of equal days the first is kept.
    // A dry month with rain readings thus shows 0 as its maximum, on its first day.
    if (!A.MaxRain || Day.RainMm > *A.MaxRain) {
      A.MaxRain = Day.RainMm;
      A.MaxRainDay = Day.DayNumber;
    }
    // The three counts are nested, not exclusive: in metric units a day with 5 mm counts in Trace
    // and SomeRain but not in Soak.
    if (Day.RainMm >= Out.Trace()) ++A.Trace;
    if (Day.RainMm >= Out.SomeRain()) ++A.SomeRain;
    if (Day.RainMm >= Out.Soak()) ++A.Soak;
    // A day that has no degree days adds nothing, so a span without temperatures ends at 0 here.
    if (const std::optional<double> Heat = HeatingDegreeDays(Day, Options)) A.Heat += *Heat;
    if (const std::optional<double> Cool = CoolingDegreeDays(Day, Options)) A.Cool += *Cool;
  }
  return A;
}

// Gives the days from First up to but not including End. Both searches need Days sorted by
// DayNumber; the second starts where the first stopped. The result is a view into the caller's
// days, not a copy, and is empty when no day falls in the range.
std::span<const TDay> DaysBetween(std::span<const TDay> Days, std::int64_t First,
                                  std::int64_t End) {
  const auto Begin =
      std::lower_bound(Days.begin(), Days.end(), First,
                       [](const TDay& D, std::int64_t N) { return D.DayNumber < N; });
  const auto Stop = std::lower_bound(Begin, Days.end(), End,
                                     [](const TDay& D, std::int64_t N) { return D.DayNumber < N; });
  return {Begin, Stop};
}

std::string Label(TReportUnits Units, const char* Us, const char* Metric) {
  return Units == TReportUnits::Us ? Us : Metric;
}

// The degrees, the minutes to two decimals and the hemisphere.
std::string Coordinate(double Value, const char* Positive, const char* Negative, bool Longitude) {
  // The sign is taken off here and comes back as the hemisphere letter, with 0 counted as
  // positive. A latitude of -33.5 gives "33-30.00 S", a longitude of 9.25 gives "009-15.00 E".
  const double Magnitude = std::fabs(Value);
  const auto Degrees = static_cast<long long>(Magnitude);
  const double Minutes = (Magnitude - static_cast<double>(Degrees)) * 60.0;
  std::string Text = std::to_string(Degrees);
  const std::size_t Width = Longitude ? 3 : 2;
  if (Text.size() < Width) Text.insert(0, Width - Text.size(), '0');
  // Fixed pads with spaces to five characters, and the spaces then become zeros: 5.5 minutes goes
  // from " 5.50" to "05.50".
  std::string MinutesText = Fixed(Minutes, 2, 5);
  std::replace(MinutesText.begin(), MinutesText.end(), ' ', '0');
  return Text + "-" + MinutesText + " " + (Value >= 0 ? Positive : Negative);
}

std::string Heading(const TStation& Station, TReportUnits Units) {
  std::string Text = "NAME: " + PlainAscii(Station.Name) + "                  \n";
  // The altitude is held in metres; 100 m prints as 328 feet.
  const double Altitude =
      Units == TReportUnits::Us ? Station.AltitudeMetres / 0.3048 : Station.AltitudeMetres;
  // A width of 0 turns the padding off, since the figure stands within a line of text and not in a
  // column.
  std::string AltitudeText = Fixed(Altitude, 0, 0);
  if (Units == TReportUnits::Us) {
    AltitudeText += " feet";
  } else {
    AltitudeText += Altitude == 1 ? " meter" : " meters";
  }
  Text += "ELEV: " + AltitudeText + "    LAT: " + Coordinate(Station.Latitude, "N", "S", false) +
          "    LONG: " + Coordinate(Station.Longitude, "E", "W", true) + "\n\n\n";
  return Text;
}

}  // namespace

namespace {

// The place of the column Name among archive::ArchiveColumns(), which has it.
std::size_t ArchiveColumnIndex(std::string_view Name) {
  const auto Columns = archive::ArchiveColumns();
  const auto Found =
      std::find_if(Columns.begin(), Columns.end(),
                   [Name](const archive::TArchiveColumn& C) { return C.Name == Name; });
  return static_cast<std::size_t>(Found - Columns.begin());
}

}  // namespace

// The median interval of 0 tells the builder to expect no particular number of records a day; the
// reports do not print that figure.
TArchiveDays::TArchiveDays(const TSummaryOptions& Options, TRowOrder Order)
    : FOptions(Options), FOrder(Order), FBuilder(Options, 0) {}

// Takes one archive row along one of two paths. With TRowOrder::Any the row is stored, and Take
// sorts and summarises later; otherwise it goes straight into the day builder, which needs no
// memory per row but depends on rows arriving in time order. Row must hold a cell for every
// archive column, because cells are found by column position.
void TArchiveDays::Add(std::span<const archive::TCell> Row,
                       std::optional<calendar::TMilliseconds> Time) {
  // The places of the columns the reports read, found once by their names.
  static const std::size_t DateTime = ArchiveColumnIndex("dateTime"),
                           Interval = ArchiveColumnIndex("interval"),
                           OutTemp = ArchiveColumnIndex("outTemp"),
                           WindSpeed = ArchiveColumnIndex("windSpeed"),
                           WindDir = ArchiveColumnIndex("windDir"),
                           WindGust = ArchiveColumnIndex("windGust"),
                           Rain = ArchiveColumnIndex("rain");
  // This second decides the order of the rows, while the time worked out next decides the day a
  // row belongs to and the time of day printed for an extreme.
  const std::int64_t Second = Row[DateTime].Integer;
  // The nearest second of the clock, or the dateTime as UTC.
  const calendar::TMilliseconds Shown =
      Time ? (UtcSecondOfTime(*Time) + UnixEpochDays * calendar::SecondsPerDay) * 1000
           : (Second + UnixEpochDays * calendar::SecondsPerDay) * 1000;
  // The interval is in minutes and the weight in seconds, so a five minute row weighs 300 in the
  // time-weighted means.
  TRow Out{Second, Shown, static_cast<double>(Row[Interval].Integer * 60), 0, 0, 0, 0, 0, 0};
  const auto Take = [&](std::size_t Column, double& Value, int Bit) {
    // A cell of another kind leaves its bit unset, so a missing reading stays out of the means and
    // extremes and is not taken as 0.
    if (Row[Column].Kind != archive::TCell::TKind::Real) return;
    // A database keeps no negative zero.
    Value = Row[Column].Real + 0.0;
    Out.Present |= static_cast<std::uint8_t>(1u << Bit);
  };
  // The bit numbers 0 to 4 belong to TRow alone. SampleOfRow reads them back with the same
  // numbers, so a change here needs the same change there.
  Take(OutTemp, Out.OutTemp, 0);
  Take(WindSpeed, Out.WindSpeed, 1);
  Take(WindDir, Out.WindDir, 2);
  Take(WindGust, Out.WindGust, 3);
  Take(Rain, Out.Rain, 4);
  if (FOrder == TRowOrder::Any) {
    FRows.push_back(Out);
    return;
  }
  // Once a row is earlier than the one before it, the flag stays set and that row and all later
  // ones are ignored, even if they come in order again. A row with the same second as the last is
  // not a step back and is passed on.
  if (FWentBack || (FLastSecond && Second < *FLastSecond)) {
    FWentBack = true;
    return;
  }
  FLastSecond = Second;
  FBuilder.Add(SampleOfRow(Out));
}

// Moves the values from the row's compact bits to the layout of TSample: wind speed is bit 1 in
// the row and bit 5, its place in TQuantity, in the sample. Quantities the row does not carry,
// such as dew point and pressure, stay absent.
TSample TArchiveDays::SampleOfRow(const TRow& Row) {
  TSample Sample;
  Sample.Time = Row.Time;
  Sample.Weight = Row.Weight;
  const auto Put = [&](int Bit, double Value, std::uint16_t SampleBit, double& Into) {
    if (!(Row.Present & (1u << Bit))) return;
    Into = Value;
    Sample.Present |= SampleBit;
  };
  Put(0, Row.OutTemp, 1u << static_cast<int>(TQuantity::TempOutdoor),
      Sample.Values[static_cast<std::size_t>(TQuantity::TempOutdoor)]);
  Put(1, Row.WindSpeed, 1u << static_cast<int>(TQuantity::WindSpeed),
      Sample.Values[static_cast<std::size_t>(TQuantity::WindSpeed)]);
  Put(2, Row.WindDir, TSample::DirectionBit, Sample.Direction);
  Put(3, Row.WindGust, 1u << static_cast<int>(TQuantity::WindGust),
      Sample.Values[static_cast<std::size_t>(TQuantity::WindGust)]);
  Put(4, Row.Rain, TSample::RainBit, Sample.RainMm);
  return Sample;
}

// Finishes both paths. Rows stored by Add are sorted and fed to the builder now; when rows went
// straight to the builder, FRows is empty and the steps before the return do nothing.
std::vector<TDay> TArchiveDays::Take() {
  const auto Earlier = [](const TRow& A, const TRow& B) { return A.Second < B.Second; };
  // Rows in time order, as most files give them, need no sort.
  if (!std::is_sorted(FRows.begin(), FRows.end(), Earlier)) {
    // The stable sort keeps rows of the same second in the order they were added, so the result
    // does not depend on the sort's inner workings.
    std::stable_sort(FRows.begin(), FRows.end(), Earlier);
  }
  for (const TRow& Row : FRows) FBuilder.Add(SampleOfRow(Row));
  // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
  std::vector<TRow>().swap(FRows);
  return FBuilder.Take();
}

// Rounds to the nearest second, halves upwards, by adding 500 ms and rounding down. Integer
// division in C++ rounds towards zero, so times before 1970 need the second form: 700 ms before
// the epoch gives -200, then -(1199 / 1000) = -1, where plain division would give 0.
std::int64_t UtcSecondOfTime(calendar::TMilliseconds Time) {
  const std::int64_t Ms = Time - UnixEpochDays * calendar::MillisecondsPerDay + 500;
  return Ms >= 0 ? Ms / 1000 : -((-Ms + 999) / 1000);
}

// Reduces a UTF-8 name to printable ASCII: control characters are dropped, accented Latin letters
// become their base letter, and other characters vanish without a substitute. The result can
// therefore be shorter than the name, or empty.
std::string PlainAscii(std::string_view Utf8) {
  std::string Out;
  for (std::size_t Index = 0; Index < Utf8.size();) {
    const auto Byte = static_cast<unsigned char>(Utf8[Index]);
    if (Byte < 0x80) {
      if (Byte >= 0x20 && Byte < 0x7F) Out += static_cast<char>(Byte);
      ++Index;
      continue;
    }
    // The lead byte tells the length of the sequence. A stray continuation byte counts as one byte
    // and is dropped, so the loop always moves forward.
    std::size_t Length = Byte >= 0xF0 ? 4 : Byte >= 0xE0 ? 3 : Byte >= 0xC0 ? 2 : 1;
    std::uint32_t Code = 0;
    // Two-byte sequences are the only ones decoded, since the letters of the table all lie in that
    // range. Longer or cut-off ones leave Code at 0 and are skipped. The two bytes C3 A9 give
    // 0xE9, place 41 in the table, the letter e.
    if (Length == 2 && Index + 1 < Utf8.size()) {
      Code = ((Byte & 0x1Fu) << 6) | (static_cast<unsigned char>(Utf8[Index + 1]) & 0x3Fu);
    }
    // The letters of Latin-1 and Latin Extended-A from U+00C0 with the base letter their
    // canonical decomposition starts with; '_' for those that have none.
    static constexpr std::string_view Letters =
        "AAAAAA_CEEEEIIII_NOOOOO__UUUUY__aaaaaa_ceeeeiiii_nooooo__uuuuy_y"
        "AaAaAaCcCcCcCcDd__EeEeEeEeEeGgGgGgGgHh__IiIiIiIiI___JjKk_LlLlLl____NnNnNn___OoOoOo__"
        "RrRrRrSsSsSsSsTtTt__UuUuUuUuUuUuWwYyYZzZzZz_";
    // The comparison with 0xC0 must come first: Code is unsigned, and subtracting from a smaller
    // one would wrap round to a huge index.
    if (Code >= 0xC0 && Code - 0xC0 < Letters.size() && Letters[Code - 0xC0] != '_') {
      Out += Letters[Code - 0xC0];
    }
    // A sequence cut off at the end can carry Index past the size; the loop condition ends the
    // loop then.
    Index += Length;
  }
  return Out;
}

// Writes one line per calendar day and a closing line for the month. Month must be 1 to 12, as it
// indexes the month names. AllDays may reach beyond the month but must be sorted by DayNumber,
// with each date at most once.
std::string MonthReport(std::span<const TDay> AllDays, std::int64_t Year, unsigned Month,
                        const TStation& Station, TReportUnits Units,
                        const TSummaryOptions& Options) {
  const TUnitsOut Out{Units};
  const std::int64_t First = calendar::DayNumberOfDate(Year, Month, 1);
  const unsigned Length = calendar::DaysInMonth(Year, Month);
  const std::span<const TDay> Days = DaysBetween(AllDays, First, First + Length);
  const int R = Out.RainDigits();
  std::string Text = "                   MONTHLY CLIMATOLOGICAL SUMMARY for " +
                     std::string(MonthAbbreviations[Month - 1]) + " " + std::to_string(Year) +
                     "\n\n\n";
  Text += Heading(Station, Units);
  Text += "                   TEMPERATURE (" + Label(Units, "F", "C") + "), RAIN (" +
          Label(Units, "in", "mm") + "), WIND SPEED (" + Label(Units, "mph", "m/s") + ")\n\n";
  Text +=
      "                                         HEAT   COOL         AVG\n"
      "      MEAN                               DEG    DEG          WIND                   DOM\n"
      "DAY   TEMP   HIGH   TIME    LOW   TIME   DAYS   DAYS   RAIN  SPEED   HIGH   TIME    DIR\n";
  const std::string Rule(87, '-');
  Text += Rule + "\n";
  const std::size_t TempIndex = static_cast<std::size_t>(TQuantity::TempOutdoor);
  const std::size_t SpeedIndex = static_cast<std::size_t>(TQuantity::WindSpeed);
  // The place in Days of the next day not yet printed. It moves on only when the calendar reaches
  // that day's date, so gaps in the records become lines without figures.
  std::size_t Next = 0;
  for (unsigned DayOfMonth = 1; DayOfMonth <= Length; ++DayOfMonth) {
    const std::string DayText = " " + TwoDigits(DayOfMonth);
    const TDay* Day = nullptr;
    if (Next < Days.size() && Days[Next].DayNumber == First + DayOfMonth - 1) Day = &Days[Next++];
    // A day with neither temperature, rain nor wind speed shows its number alone. Should it hold a
    // gust or a direction, those still count in the closing line, because Aggregate sees every day
    // of the month.
    if (Day == nullptr || (Day->Stats[TempIndex].Count == 0 && Day->RainCount == 0 &&
                           Day->Stats[SpeedIndex].Count == 0)) {
      Text += DayText + "\n";
      continue;
    }
    const TStat& T = Day->Stats[TempIndex];
    const bool HasTemp = T.Count > 0;
    // Missing degree days print as 0.0 on the day's line, not as N/A, in step with the sums of
    // Aggregate, to which such a day adds nothing.
    const std::optional<double> Heat = HeatingDegreeDays(*Day, Options);
    const std::optional<double> Cool = CoolingDegreeDays(*Day, Options);
    const TStat& Speed = Day->Stats[SpeedIndex];
    Text += DayText + " " + Field(Temp(Out, T.Mean()), 1) + " " +
            Field(Temp(Out, HasTemp ? std::optional(T.Max) : std::nullopt), 1) + " " +
            (HasTemp ? HourMinute(T.MaxTime) : None) + " " +
            Field(Temp(Out, HasTemp ? std::optional(T.Min) : std::nullopt), 1) + " " +
            (HasTemp ? HourMinute(T.MinTime) : None) + " " +
            Fixed(Out.DegreeDays(Heat.value_or(0.0)), 1) + " " +
            Fixed(Out.DegreeDays(Cool.value_or(0.0)), 1) + " " + Fixed(Out.Rain(Day->RainMm), R) +
            " " + Field(Speed.Mean() ? std::optional(Out.Speed(*Speed.Mean())) : std::nullopt, 1) +
            " " +
            Field(Day->Wind.HighCount > 0 ? std::optional(Out.Speed(Day->Wind.High)) : std::nullopt,
                  1) +
            " " + (Day->Wind.HighCount > 0 ? HourMinute(Day->Wind.HighTime) : None) + " " +
            Field(Day->Wind.Direction(), 0) + "\n";
  }
  Text += Rule + "\n";
  const TAggregate A = Aggregate(Days, Out, Options);
  const bool HasTemp = A.Temp.Count > 0;
  // Extremes of the month are dated by the day of the month, where the lines above give the hour
  // and minute.
  const auto DayOf = [](calendar::TMilliseconds Time) {
    return " " + TwoDigits(DateOfTime(Time).Day);
  };
  const bool HasWind = A.Wind.HighCount > 0;
  Text += "    " + Field(Temp(Out, A.Temp.Mean()), 1) + " " +
          Field(Temp(Out, HasTemp ? std::optional(A.Temp.Max) : std::nullopt), 1) + "    " +
          (HasTemp ? DayOf(A.Temp.MaxTime) : None) + " " +
          Field(Temp(Out, HasTemp ? std::optional(A.Temp.Min) : std::nullopt), 1) + "    " +
          (HasTemp ? DayOf(A.Temp.MinTime) : None) + " " + Fixed(Out.DegreeDays(A.Heat), 1) + " " +
          Fixed(Out.DegreeDays(A.Cool), 1) + " " +
          Field(A.DayRows > 0 ? std::optional(Out.Rain(A.Rain)) : std::nullopt, R) + " " +
          Field(A.Speed.Mean() ? std::optional(Out.Speed(*A.Speed.Mean())) : std::nullopt, 1) +
          " " + Field(HasWind ? std::optional(Out.Speed(A.Wind.High)) : std::nullopt, 1) + "    " +
          (HasWind ? DayOf(A.Wind.HighTime) : None) + " " + Field(A.Wind.Direction(), 0) + "\n";
  return Text;
}

// Writes three tables for the year, temperature, rain and wind, each with twelve month lines and a
// closing line for the year. A month without the readings of a table shows its label alone there,
// while the closing lines are always written in full, with N/A for what is missing.
std::string YearReport(std::span<const TDay> AllDays, std::int64_t Year, const TStation& Station,
                       TReportUnits Units, const TSummaryOptions& Options) {
  const TUnitsOut Out{Units};
  const int R = Out.RainDigits();
  const std::int64_t First = calendar::DayNumberOfDate(Year, 1, 1);
  const std::span<const TDay> YearDays =
      DaysBetween(AllDays, First, calendar::DayNumberOfDate(Year + 1, 1, 1));
  // The inner min keeps the unsigned subtraction from wrapping if the number were longer than six
  // characters.
  const auto Threshold = [](int Value) {
    std::string T = std::to_string(Value);
    return std::string(6 - std::min<std::size_t>(6, T.size()), ' ') + T;
  };
  std::string YearText = std::to_string(Year);
  while (YearText.size() < 4) YearText.insert(0, 1, '0');
  std::string Text =
      "                     CLIMATOLOGICAL SUMMARY for year " + std::to_string(Year) + "\n\n\n";
  Text += Heading(Station, Units);
  // The headings state the thresholds in the report's own units, written out a second time here.
  // They must be changed together with Hot, Cold, VeryCold, Trace, SomeRain and Soak of TUnitsOut,
  // or the headings no longer describe the counts below them.
  const bool Us = Units == TReportUnits::Us;
  Text += "                                       TEMPERATURE (" + Label(Units, "F", "C") + ")\n\n";
  Text +=
      "                              HEAT    COOL                              MAX    MAX    MIN   "
      " MIN\n"
      "          MEAN   MEAN         DEG     DEG                                >=     <=     <=   "
      "  <=\n"
      " YR  MO   MAX    MIN    MEAN  DAYS    DAYS      HI  DAY     LOW  DAY " +
      Threshold(Us ? 90 : 30) + " " + Threshold(Us ? 32 : 0) + " " + Threshold(Us ? 32 : 0) + " " +
      Threshold(Us ? 0 : -20) + "\n";
  const std::string TempRule(96, '-');
  Text += TempRule + "\n";
  std::array<std::span<const TDay>, 12> MonthDays;
  std::array<TAggregate, 12> Months;
  for (unsigned Month = 1; Month <= 12; ++Month) {
    const std::int64_t Start = calendar::DayNumberOfDate(Year, Month, 1);
    // The month is cut from the year's days, which are already narrowed and still sorted, so no
    // days are copied.
    MonthDays[Month - 1] = DaysBetween(YearDays, Start, Start + calendar::DaysInMonth(Year, Month));
    Months[Month - 1] = Aggregate(MonthDays[Month - 1], Out, Options);
  }
  // The year is aggregated from its days and not from the twelve months, so its means weigh every
  // day and sample directly, whatever the lengths of the months.
  const TAggregate All = Aggregate(YearDays, Out, Options);
  const auto DayOf = [](calendar::TMilliseconds Time) {
    return "  " + TwoDigits(DateOfTime(Time).Day);
  };
  const auto MonthOf = [](calendar::TMilliseconds Time) {
    return " " + std::string(MonthAbbreviations[DateOfTime(Time).Month - 1]);
  };
  const auto MonthOfDay = [](std::int64_t DayNumber) {
    return " " + std::string(MonthAbbreviations[calendar::DateOfDayNumber(DayNumber).Month - 1]);
  };
  // Four wide, like the texts of DayOf, MonthOf and MonthOfDay that it stands in for.
  const std::string NoDay = " N/A";
  // A span with no such days gives no value, which also keeps the division from having a zero
  // divisor.
  const auto Mean = [](double Sum, std::uint32_t Days) {
    return Days > 0 ? std::optional(Sum / Days) : std::nullopt;
  };
  // Separates "no such days" from "not measured": with a temperature on at least one day the count
  // prints, even as 0, and otherwise N/A.
  const auto Counted = [](const TAggregate& A, std::uint32_t Value) {
    return A.TempDays > 0 ? std::optional(Value) : std::nullopt;
  };
  // The temperatures of a month or the year: MaxTime writes the time of an extreme.
  const auto TempLine = [&](const TAggregate& A, const auto& When) {
    const bool Has = A.Temp.Count > 0;
    return Field(Temp(Out, Mean(A.HighSum, A.TempDays)), 1) + " " +
           Field(Temp(Out, Mean(A.LowSum, A.TempDays)), 1) + " " +
           Field(Temp(Out, A.Temp.Mean()), 1) + " " + Fixed(Out.DegreeDays(A.Heat), 1) + " " +
           Fixed(Out.DegreeDays(A.Cool), 1) + "  " +
           Field(Temp(Out, Has ? std::optional(A.Temp.Max) : std::nullopt), 1) + " " +
           (Has ? When(A.Temp.MaxTime) : NoDay) + "  " +
           Field(Temp(Out, Has ? std::optional(A.Temp.Min) : std::nullopt), 1) + " " +
           (Has ? When(A.Temp.MinTime) : NoDay) + " " + Count(Counted(A, A.Hot)) + " " +
           Count(Counted(A, A.Cold)) + " " + Count(Counted(A, A.Frost)) + " " +
           Count(Counted(A, A.VeryCold)) + "\n";
  };
  // Seven characters for a four-digit year; with the space after it that is the width of the eight
  // spaces that open each closing line.
  const auto MonthLabel = [&](unsigned Month) { return YearText + " " + TwoDigits(Month); };
  for (unsigned Month = 1; Month <= 12; ++Month) {
    const TAggregate& A = Months[Month - 1];
    Text += MonthLabel(Month);
    Text += A.Temp.Count > 0 ? " " + TempLine(A, DayOf) : "\n";
  }
  Text += TempRule + "\n        " + TempLine(All, MonthOf) + "\n\n";

  Text += "                  PRECIPITATION (" + Label(Units, "in", "mm") + ")\n\n";
  Text +=
      "                  MAX         ---DAYS OF RAIN---\n"
      "                  OBS.               OVER\n"
      " YR  MO  TOTAL    DAY  DATE " +
      Fixed(Us ? 0.01 : 0.3, 2) + " " + Fixed(Us ? 0.1 : 3.0, 2) + " " + Fixed(Us ? 1.0 : 30.0, 2) +
      "\n";
  const std::string RainRule(48, '-');
  Text += RainRule + "\n";
  // When arrives as finished text and is put aside for N/A if the span has no days. For an empty
  // year the caller has made it from a MaxRainDay still at 0, so it must not be printed then.
  const auto RainLine = [&](const TAggregate& A, std::string When) {
    const bool Has = A.DayRows > 0;
    return Field(Has ? std::optional(Out.Rain(A.Rain)) : std::nullopt, R) + " " +
           Field(A.MaxRain ? std::optional(Out.Rain(*A.MaxRain)) : std::nullopt, R) + "  " +
           (A.MaxRain ? When : NoDay) + " " + Count(Has ? std::optional(A.Trace) : std::nullopt) +
           " " + Count(Has ? std::optional(A.SomeRain) : std::nullopt) + " " +
           Count(Has ? std::optional(A.Soak) : std::nullopt) + "\n";
  };
  for (unsigned Month = 1; Month <= 12; ++Month) {
    const TAggregate& A = Months[Month - 1];
    Text += MonthLabel(Month);
    // Asks for samples with a rain reading, not for rain: a dry month with a working gauge prints
    // zeros, a month without readings shows its label alone.
    Text += A.RainCount > 0
                ? " " + RainLine(A, "  " + TwoDigits(calendar::DateOfDayNumber(A.MaxRainDay).Day))
                : "\n";
  }
  Text += RainRule + "\n        " + RainLine(All, MonthOfDay(All.MaxRainDay)) + "\n\n";

  Text += "           WIND SPEED (" + Label(Units, "mph", "m/s") + ")\n\n";
  Text +=
      "                                DOM\n"
      " YR  MO    AVG     HI   DATE    DIR\n";
  const std::string WindRule(35, '-');
  Text += WindRule + "\n";
  // The mean speed and the high are tested separately, because the high also takes in gusts and
  // can exist where the speed does not.
  const auto WindLine = [&](const TAggregate& A, const auto& When) {
    const bool Has = A.Wind.HighCount > 0;
    return Field(A.Speed.Mean() ? std::optional(Out.Speed(*A.Speed.Mean())) : std::nullopt, 1) +
           " " + Field(Has ? std::optional(Out.Speed(A.Wind.High)) : std::nullopt, 1) + "   " +
           (Has ? When(A.Wind.HighTime) : NoDay) + " " + Field(A.Wind.Direction(), 0) + "\n";
  };
  for (unsigned Month = 1; Month <= 12; ++Month) {
    const TAggregate& A = Months[Month - 1];
    Text += MonthLabel(Month);
    // The line depends on wind speed samples; a month with gusts alone shows just its label,
    // though its high still counts in the closing line.
    Text += A.Speed.Count > 0 ? " " + WindLine(A, DayOf) : "\n";
  }
  Text += WindRule + "\n        " + WindLine(All, MonthOf);
  return Text;
}

}  // namespace summary
