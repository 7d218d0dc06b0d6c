// SPDX-License-Identifier: GPL-3.0-or-later
// Cumulus MX's logs and dayfile made from records: the formulas against published values, the
// number texts and file names, every line read back by Cumulus's rules and held against its
// record, the dayfile against a plain summary of the days, the rollovers, the records skipped
// and the units.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "calendar/Clock.h"
#include "cumulus/CumulusFormulas.h"
#include "cumulus/CumulusLogs.h"
#include "history/HistoryRecord.h"
#include "tests/cumulus/CumulusReader.h"
#include "tests/support/TestFiles.h"

namespace {

using history::THistoryRecord;
using testsupport::PlainRecord;
using TRecords = std::vector<THistoryRecord>;
using TFiles = std::map<std::string, std::string>;

// Timestamps here are days as a double, the time of day being the fraction. Day 25'569 is 1
// January 1970, so 45'352 lies 19'783 days after it, which is 1 March 2024. Starting on the first
// of a month lets a rollover later than midnight push the first records into February's file.
constexpr double March1 = 45'352.0;  // 1 March 2024, 00:00
// 1/1'440 has no exact binary form, so a time built as a multiple of it can lie a hair off the
// whole minute. That is why the tests get minutes back with llround and not by truncating.
constexpr double Minute = 1.0 / 1'440;
constexpr std::int64_t UnixEpochDays = 25'569;

struct TRun {
  TFiles Files;
  std::vector<std::string> Order;  // the names in the order their first bytes came
  // Indexed by the number of a TSkip value, so a test can compare the whole array and see that no
  // other reason was counted.
  std::array<std::uint64_t, cumulus::SkipCount> Skipped{};
  std::uint64_t Written = 0;
  std::uint64_t Days = 0;
  // Empty when the writer finds no partial last day. It is read after Finish, like the counts.
  std::optional<cumulus::TPartialDay> Partial;
};

// Runs one writer from start to end and keeps what it gives out. The sink may be called many times
// for one file, so the bytes are appended under the file's name, and the name goes into Order only
// at the first call. The clock is UTC unless a test passes its own.
TRun Write(const TRecords& Records, const cumulus::TLogOptions& Options,
           cumulus::TClock Clock = cumulus::UtcTime) {
  TRun Run;
  cumulus::TLogWriter Writer(Options, std::move(Clock),
                             [&](const std::string& Name, std::string_view Bytes) {
                               if (!Run.Files.contains(Name)) Run.Order.push_back(Name);
                               Run.Files[Name] += Bytes;
                             });
  // In two parts, as blocks come.
  const std::size_t Half = Records.size() / 2;
  // With a single record Half is 0, so this first block is empty and the second holds the record.
  // The tests with one record thus also cover an empty block. With 460 records the cut falls after
  // record 230, in the middle of a day, so the sums of a day have to survive from one call to the
  // next.
  Writer.Add(std::span(Records).first(Half));
  Writer.Add(std::span(Records).subspan(Half));
  // Finish comes before the getters and before the files are looked at, as the end of the last day
  // is known only here.
  Writer.Finish();
  Run.Skipped = Writer.Skipped();
  Run.Written = Writer.Written();
  Run.Days = Writer.Days();
  Run.Partial = Writer.PartialLastDay();
  return Run;
}

// Turns Unix seconds into minutes counted from day 0 of the timestamps: 1'709'251'200 s is
// 28'487'520 minutes, plus 25'569 days of 1'440 gives 65'306'880, which is 45'352 * 1'440. Seconds
// within the minute are dropped.
cumulusreader::TLocal UtcLocal(std::int64_t Unix) {
  return {Unix / 60 + UnixEpochDays * 1'440, false};
}

// The inverse of UtcLocal for whole minutes, needed by the Mx4 reader, which is given both
// directions.
std::int64_t UtcUnix(std::int64_t LocalMinute) {
  return (LocalMinute - UnixEpochDays * 1'440) * 60;
}

// Three days and a bit of ten-minute records whose every value moves: temperatures from -3 to
// 13 degrees, humidity 10 to 90 %, each sector in turn, calms, rain in steps of 0.2 mm with a
// reset, and indoor values missing now and then.
TRecords Varied(int Count = 460, double Start = March1) {
  TRecords Records;
  for (int Number = 0; Number < Count; ++Number) {
    // 144 ten-minute records make one day, so the temperature goes once round its sine each day.
    // The humidity runs 1.3 times as fast, so the two do not peak together and the derived values
    // get their extremes at other times than the temperature.
    const double Phase = 2 * std::numbers::pi * Number / 144.0;
    const auto Wind = static_cast<float>((Number % 50) * 0.1);
    // The integer division holds the total for seven records and then raises it by 0.2 mm, so
    // there are records with and without rain.
    float Rain = 100.0f + 0.2f * static_cast<float>(Number / 7);
    // The reset: record 299 stands at 108.4 mm (299 / 7 = 42 steps) and record 300 at 0. From
    // there the total climbs each five records. The fall must count as no rain, neither negative
    // nor a new 108 mm.
    if (Number >= 300) Rain = 0.2f * static_cast<float>((Number - 300) / 5);
    testsupport::TRecordBuilder Record =
        PlainRecord(Start + 10 * Number * Minute)
            .Single(THistoryRecord::OffsetTempOutdoor,
                    static_cast<float>(5 + 8 * std::sin(Phase) + Number * 0.001))
            .Single(THistoryRecord::OffsetHumidityOutdoor,
                    static_cast<float>(50 + 40 * std::cos(Phase * 1.3)))
            .Single(THistoryRecord::OffsetWindSpeed, Wind)
            .Single(THistoryRecord::OffsetWindGust, Number % 50 == 0 ? 0.0f : Wind + 1.5f)
            .Sector(static_cast<std::uint32_t>(Number % 16))
            .Single(THistoryRecord::OffsetPressureRel, 1000.0f + (Number % 37) * 0.5f)
            .Single(THistoryRecord::OffsetRainTotal, Rain);
    // These bits are a NaN, the mark of a missing value. Record 0 is among them, so the first line
    // of the first file already has blank indoor fields.
    if (Number % 11 == 0) {
      Record.SingleBits(THistoryRecord::OffsetTempIndoor, 0x7fc00000u)
          .SingleBits(THistoryRecord::OffsetHumidityIndoor, 0x7fc00000u);
    }
    Records.push_back(Record);
  }
  return Records;
}

// The tolerance of a value written with Decimals decimals.
double Half(int Decimals) { return 0.5 * std::pow(10.0, -Decimals) + 1e-9; }

// A calm is 0, so north has to be written as 360 to stay distinct from it. Half degrees go to the
// even number, as nearbyint does by default: sector 1 is 22.5 and gives 22, sector 3 is 67.5 and
// gives 68.
std::int64_t BearingOf(std::uint32_t Sector, double Speed) {
  if (Speed == 0) return 0;
  const auto Degrees = static_cast<std::int64_t>(std::nearbyint(Sector * 22.5));
  return Degrees == 0 ? 360 : Degrees;
}

// The wind is in km/h for WindChill and FeelsLike but in m/s for ApparentTemperature. The cases
// with tolerance 0 are those where a formula does not apply and the air temperature must come back
// unchanged to the last bit.
TEST(CumulusFormulasTest, TheFormulasGiveThePublishedValues) {
  struct TCase {
    const char* Label;
    double Value;
    double Expected;
    double Tolerance;
  };
  const TCase Cases[] = {
      // Tables of the dew point, Environment Canada's wind chill and humidex, the US National
      // Weather Service's heat index (degrees Fahrenheit) and the Bureau of Meteorology's
      // apparent temperature, rounded as they print them.
      {"dew point 20 C 50 %", cumulus::DewPoint(20, 50), 9.3, 0.05},
      {"dew point at saturation", cumulus::DewPoint(0, 100), 0.0, 1e-12},
      {"wind chill -10 C 20 km/h", cumulus::WindChill(-10, 20), -17.9, 0.05},
      {"wind chill 0 C 30 km/h", cumulus::WindChill(0, 30), -6.5, 0.05},
      {"wind chill above 10 C", cumulus::WindChill(12, 30), 12, 0},
      {"wind chill in a light air", cumulus::WindChill(5, 4), 5, 0},
      {"heat index 90 F 70 %", cumulus::HeatIndex((90 - 32) / 1.8, 70) * 1.8 + 32, 106, 0.5},
      {"heat index 95 F 40 %", cumulus::HeatIndex(35, 40) * 1.8 + 32, 99, 0.5},
      {"heat index below 80 F", cumulus::HeatIndex(25, 50), 25, 0},
      {"apparent 25 C 50 % 2 m/s", cumulus::ApparentTemperature(25, 50, 2), 24.8, 0.05},
      {"humidex 30 C dew 15 C", cumulus::Humidex(30, 15), 34, 0.5},
      {"humidex 35 C dew 25 C", cumulus::Humidex(35, 25), 47, 0.5},
      {"feels like the wind chill", cumulus::FeelsLike(-10, 50, 20), -17.9, 0.05},
      {"feels like the heat index", cumulus::FeelsLike(35, 40, 20), 37.2, 0.1},
      {"feels like the air", cumulus::FeelsLike(15, 50, 20), 15, 0},
  };
  for (const TCase& Case : Cases)
    EXPECT_NEAR(Case.Value, Case.Expected, Case.Tolerance) << Case.Label;
}

TEST(CumulusLogsTest, NumbersAndNamesAreCumulussOwn) {
  struct TCase {
    double Value;
    int Decimals;
    const char* Expected;
  };
  const TCase Cases[] = {{1.25, 1, "1.2"},
                         {1.35f, 1, "1.4"},
                         {-0.04, 1, "0.0"},
                         {-0.4, 0, "0"},
                         {-12.25, 1, "-12.2"},
                         {1013.2f, 1, "1013.2"},
                         {29.884, 2, "29.88"},
                         {10.5, 0, "10"},
                         {11.5, 0, "12"},
                         {0.005, 2, "0.01"},
                         {3e15, 1, "3000000000000000.0"}};
  for (const TCase& Case : Cases) {
    std::string Text;
    cumulus::AppendFixed(Text, Case.Value, Case.Decimals);
    EXPECT_EQ(Text, Case.Expected) << Case.Value;
  }
  // Against the library's correctly rounded text, on doubles and on widened singles.
  std::mt19937_64 Random(30);
  std::uniform_real_distribution<double> Values(-2'000.0, 2'000.0);
  for (int Round = 0; Round < 100'000; ++Round) {
    // The odd rounds pass through float, as the values of a record do. Dividing by 16 keeps them
    // within 125 of zero.
    const double Value = Round % 2 == 0 ? Values(Random) : static_cast<float>(Values(Random) / 16);
    for (int Decimals = 0; Decimals <= 2; ++Decimals) {
      char Digits[64];
      const auto End =
          std::to_chars(Digits, Digits + sizeof Digits, Value, std::chars_format::fixed, Decimals)
              .ptr;
      std::string Expected(Digits, End);
      // to_chars keeps the sign of a negative number that rounds to zero, such as -0.00, while
      // AppendFixed is expected to drop it. A text made only of these characters is a zero, so its
      // sign is taken off before comparing.
      if (Expected.find_first_not_of("-0.") == std::string::npos && Expected[0] == '-') {
        Expected.erase(0, 1);
      }
      std::string Text;
      cumulus::AppendFixed(Text, Value, Decimals);
      ASSERT_EQ(Text, Expected) << Value << " " << Decimals;
    }
  }
  EXPECT_EQ(cumulus::LogFileName(cumulus::TFlavour::Mx5, 2024, 3), "202403log.txt");
  EXPECT_EQ(cumulus::LogFileName(cumulus::TFlavour::Mx4, 2099, 12), "209912log.txt");
  // The legacy name has only two digits of the year, so 2000 becomes 00.
  EXPECT_EQ(cumulus::LogFileName(cumulus::TFlavour::Legacy, 2026, 2), "Feb26log.txt");
  EXPECT_EQ(cumulus::LogFileName(cumulus::TFlavour::Legacy, 2000, 12), "Dec00log.txt");
}

// Each flavour read back as its readers read it: every line there, in its file, in order, its
// values those of its record.
TEST(CumulusLogsTest, EveryLineReadsBackAsItsRecord) {
  const TRecords Records = Varied();
  for (const cumulus::TFlavour Flavour :
       {cumulus::TFlavour::Mx5, cumulus::TFlavour::Mx4, cumulus::TFlavour::Legacy}) {
    // With rollover 9 the first 54 records, 00:00 to 08:50 on 1 March, belong to 29 February and
    // so to the February file. This makes the test cross a month boundary as well as day
    // boundaries.
    for (const int Rollover : {0, 9}) {
      const std::string Label = "flavour " + std::to_string(static_cast<int>(Flavour)) +
                                " rollover " + std::to_string(Rollover);
      cumulus::TLogOptions Options;
      Options.Flavour = Flavour;
      Options.RolloverHour = Rollover;
      const TRun Run = Write(Records, Options);
      std::vector<cumulusreader::TLogLine> Lines;
      std::optional<std::int64_t> Last;
      // The files are taken in the order they were begun, so that Lines ends up parallel to
      // Records and one index serves both.
      for (const std::string& Name : Run.Order) {
        if (Name == cumulus::DayFileName) continue;
        std::vector<cumulusreader::TLogLine> Read;
        const bool Legacy = Flavour == cumulus::TFlavour::Legacy;
        ASSERT_NO_THROW({
          if (Flavour == cumulus::TFlavour::Mx5) {
            Read = cumulusreader::ReadMx5Log(Run.Files.at(Name), UtcLocal);
          } else if (Flavour == cumulus::TFlavour::Mx4) {
            Read = cumulusreader::ReadMx4Log(Run.Files.at(Name), UtcUnix, UtcLocal);
          } else {
            ASSERT_TRUE(cumulusreader::IsWeewxLogName(Name)) << Name;
            Read = cumulusreader::ReadLegacyLogAsWeewx(Run.Files.at(Name));
          }
          Last = cumulusreader::CheckFileAndOrder(
              Name, Read,
              Legacy ? cumulusreader::TLocalOf([](std::int64_t M) {
                return cumulusreader::TLocal{M, false};
              })
                     : cumulusreader::TLocalOf(UtcLocal),
              Rollover, false, Legacy ? std::optional<std::int64_t>() : Last, Legacy);
        }) << Label
           << " " << Name;
        Lines.insert(Lines.end(), Read.begin(), Read.end());
      }
      // This must hold before the loop, which reads Lines by the index of the record.
      ASSERT_EQ(Lines.size(), Records.size()) << Label;
      std::optional<float> PreviousTotal;
      double RainToday = 0;
      std::int64_t Day = -1;
      for (std::size_t Index = 0; Index < Records.size(); ++Index) {
        const THistoryRecord& Record = Records[Index];
        const cumulusreader::TFields& Values = Lines[Index].Values;
        const std::string At = Label + " record " + std::to_string(Index + 1);
        EXPECT_NEAR(*Values[2], Record.TempOutdoor(), Half(1)) << At;
        EXPECT_EQ(*Values[3], std::nearbyint(Record.HumidityOutdoor())) << At;
        EXPECT_NEAR(*Values[4], cumulus::DewPoint(Record.TempOutdoor(), Record.HumidityOutdoor()),
                    Half(1))
            << At;
        EXPECT_NEAR(*Values[5], Record.WindSpeed(), Half(1)) << At;
        // The average wind's bearing is 0 when the average is calm, and the gust's bearing in
        // field 24 is 0 when the gust is. Both take the same sector of the record.
        EXPECT_EQ(*Values[7], BearingOf(Record.WindDirection(), Record.WindSpeed())) << At;
        EXPECT_NEAR(*Values[10], Record.PressureRel(), Half(1)) << At;
        EXPECT_NEAR(*Values[11], Record.RainTotal(), Half(1)) << At;
        EXPECT_NEAR(*Values[14], Record.WindGust(), Half(1)) << At;
        EXPECT_EQ(*Values[24], BearingOf(Record.WindDirection(), Record.WindGust())) << At;
        // The same records that Varied gives missing indoor values. They must read back as blank,
        // not as 0 or as the value before.
        if (Index % 11 == 0) {
          EXPECT_FALSE(Values[12]) << At;
          EXPECT_FALSE(Values[13]) << At;
        } else {
          EXPECT_NEAR(*Values[12], Record.TempIndoor(), Half(1)) << At;
          EXPECT_EQ(*Values[13], Record.HumidityIndoor()) << At;
        }
        // Rain today: the rises of the total since the rollover, a fall being a reset.
        const std::int64_t Minutes =
            static_cast<std::int64_t>(std::llround((Record.Timestamp() - March1) * 1'440));
        // The 100 days keep the number positive, as integer division cuts towards zero. At 00:00
        // with rollover 9 the minutes are -540, which alone would give day 0, the same as 09:00.
        // With the 100 days they give 99 and 100.
        const std::int64_t ThisDay = (Minutes - Rollover * 60 + 100 * 1'440) / 1'440;
        // The sum is cleared before the rise is added, so the rise up to the first record after
        // the rollover counts for the new day.
        if (ThisDay != Day) RainToday = 0;
        Day = ThisDay;
        if (PreviousTotal && Record.RainTotal() > *PreviousTotal) {
          RainToday += Record.RainTotal() - *PreviousTotal;
        }
        PreviousTotal = Record.RainTotal();
        EXPECT_NEAR(*Values[9], RainToday, Half(1)) << At;
        const double T = Record.TempOutdoor();
        const double RH = Record.HumidityOutdoor();
        const double Kmh = Record.WindSpeed() * 3.6;
        EXPECT_NEAR(*Values[15], cumulus::WindChill(T, Kmh), Half(1)) << At;
        EXPECT_NEAR(*Values[16], cumulus::HeatIndex(T, RH), Half(1)) << At;
        EXPECT_NEAR(*Values[21], cumulus::ApparentTemperature(T, RH, Record.WindSpeed()), Half(1))
            << At;
        EXPECT_NEAR(*Values[27], cumulus::FeelsLike(T, RH, Kmh), Half(1)) << At;
        EXPECT_NEAR(*Values[28], cumulus::Humidex(T, cumulus::DewPoint(T, RH)), Half(1)) << At;
        // Field 26 is the rain since midnight, which is the same as the rain today only when the
        // day turns at midnight.
        if (Rollover == 0) {
          EXPECT_EQ(*Values[26], *Values[9]) << At;
        }
        // The highest field index of the flavour. Fields 29 and 30 are thus looked at only for
        // Mx5.
        const int Count = Flavour == cumulus::TFlavour::Mx5 ? 30 : 28;
        for (const int Blank : {17, 18, 19, 20, 22, 23, 25, 29, 30}) {
          if (Blank <= Count) {
            EXPECT_FALSE(Values[static_cast<std::size_t>(Blank)]) << At;
          }
        }
      }
    }
  }
}

// The dayfile against the days summed up plainly from the records.
TEST(CumulusLogsTest, TheDayfileHoldsAPlainSummaryOfEachDay) {
  const TRecords Records = Varied();
  for (const int Rollover : {0, 9}) {
    cumulus::TLogOptions Options;
    Options.RolloverHour = Rollover;
    const TRun Run = Write(Records, Options);
    std::vector<cumulusreader::TDayLine> Days;
    ASSERT_NO_THROW(Days = cumulusreader::ReadDayFile(Run.Files.at("dayfile.txt")));
    // The dayfile gets its first bytes after those of all the monthly logs.
    ASSERT_EQ(Run.Order.back(), "dayfile.txt");
    // The plain summary: the records of each day in order.
    std::map<std::int64_t, std::vector<std::size_t>> ByDay;
    for (std::size_t Index = 0; Index < Records.size(); ++Index) {
      const auto Minutes = std::llround(Records[Index].Timestamp() * 1'440);
      // Timestamps are large and positive here, so plain division is enough. With rollover 9,
      // 00:00 on 1 March is (65'306'880 - 540) / 1'440, which gives 45'351, 29 February. The map
      // is sorted by day, and so matches the order of the dayfile's lines.
      ByDay[(Minutes - Rollover * 60) / 1'440].push_back(Index);
    }
    ASSERT_EQ(Days.size(), ByDay.size());
    EXPECT_EQ(Run.Days, ByDay.size());
    std::size_t DayIndex = 0;
    for (const auto& [DayNumber, Indexes] : ByDay) {
      const cumulusreader::TDayLine& Line = Days[DayIndex++];
      const std::string At = "rollover " + std::to_string(Rollover) + " " + Line.Date;
      EXPECT_EQ(cumulusreader::DayOfDate(Line.Date), DayNumber) << At;
      // The minute of the clock, 0 to 1'439, not the minutes since the rollover. 08:50 is 530 with
      // either rollover.
      const auto MinuteOf = [&](std::size_t Index) {
        return static_cast<int>(std::llround(Records[Index].Timestamp() * 1'440) % 1'440);
      };
      // Highest and lowest, with the time each was first reached.
      const auto Check = [&](int Field, auto Value, bool High, int Decimals) {
        std::size_t Best = Indexes.front();
        for (const std::size_t Index : Indexes) {
          if (High ? Value(Index) > Value(Best) : Value(Index) < Value(Best)) Best = Index;
        }
        EXPECT_NEAR(*Line.Values[static_cast<std::size_t>(Field)], Value(Best), Half(Decimals))
            << At << " field " << Field;
        EXPECT_EQ(Line.Minutes[static_cast<std::size_t>(Field + 1)], MinuteOf(Best))
            << At << " field " << Field + 1;
      };
      const auto Temp = [&](std::size_t I) { return double{Records[I].TempOutdoor()}; };
      const auto Pressure = [&](std::size_t I) { return double{Records[I].PressureRel()}; };
      const auto Humidity = [&](std::size_t I) { return double{Records[I].HumidityOutdoor()}; };
      const auto Wind = [&](std::size_t I) { return double{Records[I].WindSpeed()}; };
      const auto Dew = [&](std::size_t I) {
        return cumulus::DewPoint(Records[I].TempOutdoor(), Records[I].HumidityOutdoor());
      };
      Check(4, Temp, false, 1);
      Check(6, Temp, true, 1);
      Check(8, Pressure, false, 1);
      Check(10, Pressure, true, 1);
      Check(17, Wind, true, 1);
      Check(35, Dew, true, 1);
      Check(37, Dew, false, 1);
      const auto Kmh = [&](std::size_t I) { return Wind(I) * 3.6; };
      const auto Chill = [&](std::size_t I) { return cumulus::WindChill(Temp(I), Kmh(I)); };
      const auto Heat = [&](std::size_t I) { return cumulus::HeatIndex(Temp(I), Humidity(I)); };
      const auto Apparent = [&](std::size_t I) {
        return cumulus::ApparentTemperature(Temp(I), Humidity(I), Wind(I));
      };
      const auto Feels = [&](std::size_t I) {
        return cumulus::FeelsLike(Temp(I), Humidity(I), Kmh(I));
      };
      const auto Humidex = [&](std::size_t I) { return cumulus::Humidex(Temp(I), Dew(I)); };
      Check(25, Heat, true, 1);
      Check(27, Apparent, true, 1);
      Check(29, Apparent, false, 1);
      Check(33, Chill, false, 1);
      Check(46, Feels, true, 1);
      Check(48, Feels, false, 1);
      Check(50, Humidex, true, 1);
      // The rain of each record, and of the hour and the day up to it.
      const auto RiseAt = [&](std::size_t I) {
        if (I == 0) return 0.0;
        // In ten-thousandths of a millimetre, so that equal rises of singles are equal.
        const auto Units = [&](std::size_t J) {
          // Near 100, singles are about 0.000008 apart, so two steps of 0.2 mm differ slightly
          // when subtracted. Without rounding, the later of two equal steps could seem the higher
          // and Check would expect the wrong time. Here each such step is exactly 2'000 units.
          return std::llround(Records[J].RainTotal() * 1e4);
        };
        return Units(I) > Units(I - 1) ? static_cast<double>(Units(I) - Units(I - 1)) / 1e4 : 0.0;
      };
      // Sums over all records up to this one, not just those of the day, since the span may reach
      // back past the rollover.
      const auto RainWithin = [&](std::size_t I, double Span) {
        double Sum = 0;
        for (std::size_t J = 0; J <= I; ++J) {
          // The span is open at its start: a record exactly one hour earlier is outside, so an
          // hour holds six ten-minute records. The 1e-9 of a day, less than a tenth of a
          // millisecond, keeps rounding of the timestamps from letting a seventh in.
          if (Records[J].Timestamp() > Records[I].Timestamp() - Span + 1e-9) Sum += RiseAt(J);
        }
        return Sum;
      };
      Check(
          12, [&](std::size_t I) { return RiseAt(I) * 6; }, true, 1);
      Check(
          31, [&](std::size_t I) { return RainWithin(I, 1.0 / 24); }, true, 1);
      Check(
          53, [&](std::size_t I) { return RainWithin(I, 1.0); }, true, 1);
      std::size_t Gust = Indexes.front();
      for (const std::size_t I : Indexes) {
        if (Records[I].WindGust() > Records[Gust].WindGust()) Gust = I;
      }
      EXPECT_NEAR(*Line.Values[1], Records[Gust].WindGust(), Half(1)) << At;
      // The speed of 1 only keeps BearingOf from its calm case. The sector is that of the record
      // with the highest gust.
      EXPECT_EQ(*Line.Values[2], BearingOf(Records[Gust].WindDirection(), 1)) << At;
      EXPECT_EQ(Line.Minutes[3], MinuteOf(Gust)) << At;
      // Above any humidity, so the first record replaces it.
      double Low = 101;
      double HighHumidity = 0;
      for (const std::size_t I : Indexes) {
        Low = std::min(Low, Humidity(I));
        HighHumidity = std::max(HighHumidity, Humidity(I));
      }
      EXPECT_EQ(*Line.Values[19], std::nearbyint(Low)) << At;
      EXPECT_EQ(*Line.Values[21], std::nearbyint(HighHumidity)) << At;
      // Rain, averages, wind run and degree days.
      double Rain = 0;
      double TempSum = 0;
      double RunKm = 0;
      double Heating = 0;
      for (const std::size_t I : Indexes) {
        TempSum += Temp(I);
        // The very first record has no span before it, so it counts for the mean temperature but
        // adds no rain, wind run or degree days. The first record of a later day does add its
        // span, though that began in the day before.
        if (I == 0) continue;
        const double Rise = Records[I].RainTotal() - Records[I - 1].RainTotal();
        if (Rise > 0) Rain += Rise;
        // The records are ten minutes apart, so each stands for 600 seconds, under the cap of an
        // hour. A wind of 4.9 m/s adds 2.94 km.
        const double Seconds = std::min(600.0, 3'600.0);
        RunKm += Wind(I) * Seconds / 1'000;
        // Degrees below 15.5 weighted by the part of a day they lasted: 5.5 degrees held through
        // 144 records gives 10 degree days.
        Heating += std::max(0.0, 15.5 - Temp(I)) * Seconds / 86'400;
      }
      EXPECT_NEAR(*Line.Values[14], Rain, Half(1)) << At;
      EXPECT_NEAR(*Line.Values[15], TempSum / Indexes.size(), Half(1)) << At;
      EXPECT_NEAR(*Line.Values[16], RunKm, Half(1)) << At;
      EXPECT_NEAR(*Line.Values[40], Heating, Half(1)) << At;
      EXPECT_NEAR(*Line.Values[41], 0.0, Half(1)) << At;
      for (const int Blank : {23, 24, 42, 44, 52, 55, 57}) {
        EXPECT_FALSE(Line.Values[static_cast<std::size_t>(Blank)]) << At << " " << Blank;
      }
    }
  }
}

// Records two minutes apart: the recent high gust is the highest of the last ten minutes (five
// records), the rain rate the rise per hour; rain today begins again with the record of 09:00,
// rain since midnight goes on.
TEST(CumulusLogsTest, TheRecentGustAndTheRainFollowTheirSpans) {
  const float Gusts[] = {1, 9, 2, 3, 4, 5, 6, 2};
  const double Start = March1 + 8.9 / 24;
  TRecords Records;
  for (int Number = 0; Number < 8; ++Number) {
    Records.push_back(PlainRecord(Start + 2 * Number * Minute)
                          .Single(THistoryRecord::OffsetWindGust, Gusts[Number])
                          .Single(THistoryRecord::OffsetRainTotal, 10.0f + 0.2f * Number));
  }
  cumulus::TLogOptions Options;
  Options.RolloverHour = 9;
  const TRun Run = Write(Records, Options);
  std::vector<cumulusreader::TLogLine> Lines;
  for (const char* Name : {"202402log.txt", "202403log.txt"}) {
    const auto Read = cumulusreader::ReadMx5Log(Run.Files.at(Name), UtcLocal);
    Lines.insert(Lines.end(), Read.begin(), Read.end());
  }
  ASSERT_EQ(Lines.size(), 8u);
  // The 9 of 08:56 still counts at 09:04, eight minutes later, but not at 09:06, exactly ten
  // minutes later. There the highest of the last five is 6, which also holds for the last record,
  // whose own gust is 2.
  const double Recent[] = {1, 9, 9, 9, 9, 9, 6, 6};
  // The rise up to 09:00 is the new day's, as its record is.
  const double Today[] = {0, 0.2, 0.4, 0.2, 0.4, 0.6, 0.8, 1.0};
  for (std::size_t Index = 0; Index < 8; ++Index) {
    EXPECT_EQ(*Lines[Index].Values[6], Recent[Index]) << Index;
    EXPECT_EQ(*Lines[Index].Values[14], Gusts[Index]) << Index;
    // 0.2 mm in two minutes is 6 mm per hour. The first record has no rise to reckon from.
    EXPECT_NEAR(*Lines[Index].Values[8], Index == 0 ? 0.0 : 6.0, 1e-9) << Index;
    EXPECT_NEAR(*Lines[Index].Values[9], Today[Index], 1e-9) << Index;
    EXPECT_NEAR(*Lines[Index].Values[26], 0.2 * static_cast<double>(Index), 1e-9) << Index;
  }
  EXPECT_EQ(Lines[3].DateTime, "01/03/24 09:00");
}

TEST(CumulusLogsTest, TheDominantBearingIsThatOfTheWindsSum) {
  // Two hours from the east at 4 m/s, one from the north at 2: east of north-east.
  TRecords Records;
  for (int Number = 0; Number < 18; ++Number) {
    Records.push_back(PlainRecord(March1 + 10 * Number * Minute)
                          .Sector(Number < 12 ? 4 : 0)
                          .Single(THistoryRecord::OffsetWindSpeed, Number < 12 ? 4.0f : 2.0f));
  }
  const TRun Run = Write(Records, {});
  const auto Days = cumulusreader::ReadDayFile(Run.Files.at("dayfile.txt"));
  // Sector 4 is east. Twelve records at 4 give 48 eastward and six at 2 give 12 northward, so the
  // bearing is 75.96, written 76. Leaving out the first record would give 44 and 12, which is 75,
  // so this also pins that each record counts.
  EXPECT_EQ(*Days.at(0).Values[39],
            std::nearbyint(std::atan2(48.0, 12.0) * 180 / std::numbers::pi));
  // Calm all day: 0.
  for (THistoryRecord& Record : Records) {
    // The sectors stay as they were; only the speed goes, so a bearing taken from the sectors
    // alone would not give 0.
    Record = testsupport::TRecordBuilder(Record).Single(THistoryRecord::OffsetWindSpeed, 0.0f);
  }
  EXPECT_EQ(
      *cumulusreader::ReadDayFile(Write(Records, {}).Files.at("dayfile.txt")).at(0).Values[39], 0);
}

// A 9 am rollover is at 10 am in summer time when asked: 09:30 then still belongs to the day
// before, and so to the month before on the first of the month.
TEST(CumulusLogsTest, TheRolloverIsAtTenInSummerTimeWhenAsked) {
  const TRecords Records = {PlainRecord(March1 + 8.5 / 24), PlainRecord(March1 + 9.5 / 24),
                            PlainRecord(March1 + 10.5 / 24)};
  // Marks each time as summer time without moving its minute, so the two cases differ only in what
  // the option does with the mark.
  const cumulus::TClock Summer = [](calendar::TMilliseconds Wall) {
    std::optional<cumulus::TLocalTime> Time = cumulus::UtcTime(Wall);
    Time->SummerTime = true;
    return Time;
  };
  struct TCase {
    bool TenInSummer;
    std::uint64_t InFebruary;
  };
  // 08:30 is before either rollover and 10:30 after both. Only 09:30 changes sides, so February
  // has one line without the option and two with it.
  for (const TCase& Case : {TCase{false, 1}, TCase{true, 2}}) {
    cumulus::TLogOptions Options;
    Options.RolloverHour = 9;
    Options.TenInSummer = Case.TenInSummer;
    const TRun Run = Write(Records, Options, Summer);
    const auto Count = [&](const std::string& Name) {
      // A month that got no line has no file, which counts as no lines.
      return cumulusreader::Lines(Run.Files.count(Name) ? Run.Files.at(Name) : "").size();
    };
    EXPECT_EQ(Count("202402log.txt"), Case.InFebruary) << Case.TenInSummer;
    EXPECT_EQ(Count("202403log.txt"), 3 - Case.InFebruary) << Case.TenInSummer;
    const auto Days = cumulusreader::ReadDayFile(Run.Files.at("dayfile.txt"));
    ASSERT_EQ(Days.size(), 2u);
    EXPECT_EQ(Days[0].Date, "29/02/24");
    EXPECT_EQ(Days[1].Date, "01/03/24");
  }
}

// Each fault of a record that Cumulus cannot hold, counted by its reason, the good records
// around it written.
TEST(CumulusLogsTest, RecordsCumulusCannotHoldAreSkippedByReason) {
  using testsupport::TRecordBuilder;
  constexpr std::uint32_t Nan = 0x7fc00000u;
  constexpr std::uint32_t Infinity = 0x7f800000u;
  struct TCase {
    const char* Label;
    TRecordBuilder Record;
    cumulus::TSkip Reason;
  };
  // 00:05, between the good records at 00:00 and 00:10, so that a case fails only for the fault it
  // sets and not for its time.
  const double At = March1 + 5 * Minute;
  const TCase Cases[] = {
      {"1999", PlainRecord(36'525.5), cumulus::TSkip::OutsideDates},
      {"2050", PlainRecord(54'789.0), cumulus::TSkip::OutsideDates},
      {"2100", PlainRecord(73'051.5), cumulus::TSkip::OutsideDates},
      {"time NaN", PlainRecord(0).SingleBits(0, 0), cumulus::TSkip::OutsideDates},
      {"no outdoor values",
       PlainRecord(At)
           .SingleBits(THistoryRecord::OffsetTempOutdoor, Nan)
           .SingleBits(THistoryRecord::OffsetHumidityOutdoor, Nan),
       cumulus::TSkip::NoOutdoorValues},
      {"no outdoor humidity",
       PlainRecord(At).SingleBits(THistoryRecord::OffsetHumidityOutdoor, Nan),
       cumulus::TSkip::MissingValue},
      {"no pressure", PlainRecord(At).SingleBits(THistoryRecord::OffsetPressureRel, Infinity),
       cumulus::TSkip::MissingValue},
      {"no gust", PlainRecord(At).SingleBits(THistoryRecord::OffsetWindGust, Nan),
       cumulus::TSkip::MissingValue},
      {"no rain total", PlainRecord(At).SingleBits(THistoryRecord::OffsetRainTotal, Nan),
       cumulus::TSkip::MissingValue},
      {"61 degrees", PlainRecord(At).Single(THistoryRecord::OffsetTempOutdoor, 61),
       cumulus::TSkip::OutOfRange},
      {"humidity 0", PlainRecord(At).Single(THistoryRecord::OffsetHumidityOutdoor, 0),
       cumulus::TSkip::OutOfRange},
      {"pressure 700", PlainRecord(At).Single(THistoryRecord::OffsetPressureRel, 700),
       cumulus::TSkip::OutOfRange},
      {"wind 51 m/s", PlainRecord(At).Single(THistoryRecord::OffsetWindSpeed, 51),
       cumulus::TSkip::OutOfRange},
      {"sector 16", PlainRecord(At).Sector(16), cumulus::TSkip::OutOfRange},
      {"rain total below 0", PlainRecord(At).Single(THistoryRecord::OffsetRainTotal, -1),
       cumulus::TSkip::OutOfRange},
      {"the minute before", PlainRecord(March1 - 5 * Minute), cumulus::TSkip::NotAfter},
      {"the same minute", PlainRecord(March1 + 0.5 * Minute), cumulus::TSkip::NotAfter},
  };
  for (const TCase& Case : Cases) {
    // The good record after the faulty one matters: a skipped record must not leave its time
    // behind. If the one of 2050 did, the record at 00:10 would be refused as not after it.
    const TRecords Records = {PlainRecord(March1), Case.Record, PlainRecord(March1 + 10 * Minute)};
    const TRun Run = Write(Records, {});
    // Comparing the whole array shows that the record was counted once and under one reason only.
    std::array<std::uint64_t, cumulus::SkipCount> Expected{};
    Expected[static_cast<std::size_t>(Case.Reason)] = 1;
    EXPECT_EQ(Run.Skipped, Expected) << Case.Label;
    EXPECT_EQ(Run.Written, 2u) << Case.Label;
    std::vector<cumulusreader::TLogLine> Lines;
    ASSERT_NO_THROW(Lines = cumulusreader::ReadMx5Log(Run.Files.at("202403log.txt"), UtcLocal))
        << Case.Label;
    ASSERT_EQ(Lines.size(), 2u) << Case.Label;
    EXPECT_EQ(Lines[1].DateTime, "01/03/24 00:10") << Case.Label;
  }
  // The first and the last minute Cumulus reads back in the right century.
  const TRun Ends = Write({PlainRecord(36'526.0), PlainRecord(54'789.0 - Minute)}, {});
  EXPECT_EQ(Ends.Written, 2u);
  EXPECT_EQ(Ends.Order,
            (std::vector<std::string>{"200001log.txt", "204912log.txt", "dayfile.txt"}));
  // Indoor values out of range are left blank; the record is written.
  const TRun Indoor = Write({PlainRecord(March1)
                                 .Single(THistoryRecord::OffsetTempIndoor, 80)
                                 .Single(THistoryRecord::OffsetHumidityIndoor, 0)},
                            {});
  const auto Lines = cumulusreader::ReadMx5Log(Indoor.Files.at("202403log.txt"), UtcLocal);
  ASSERT_EQ(Lines.size(), 1u);
  EXPECT_FALSE(Lines[0].Values[12]);
  EXPECT_FALSE(Lines[0].Values[13]);
}

// The hour the clocks skip has no local time: a record there is skipped, and the records the
// station took after the change keep their minutes.
TEST(CumulusLogsTest, ATimeTheZoneSkipsIsNotWritten) {
  // The clock gives 02:00 to 02:59 as 03:00 to 03:59 and does not report a failure, so the writer
  // has to notice that the minute it gets back is not the one it asked for.
  const cumulus::TClock Forward = [](calendar::TMilliseconds Wall) {
    std::optional<cumulus::TLocalTime> Time = cumulus::UtcTime(Wall);
    const std::int64_t Day = static_cast<std::int64_t>(March1) * 1'440;
    if (Time->LocalMinute >= Day + 120 && Time->LocalMinute < Day + 180) Time->LocalMinute += 60;
    return Time;
  };
  TRecords Records;
  for (int Number = 0; Number < 24; ++Number) {
    Records.push_back(PlainRecord(March1 + 10 * Number * Minute));
  }
  const TRun Run = Write(Records, {}, Forward);
  // The six records from 02:00 to 02:50. Written with the moved minutes they would take 03:00 to
  // 03:50, which belong to the next six records, and those would then be refused as not after
  // them.
  EXPECT_EQ(Run.Skipped[static_cast<std::size_t>(cumulus::TSkip::NoLocalTime)], 6u);
  EXPECT_EQ(Run.Written, 18u);
}

// The records come each half hour from 2 March, 00:00. A day that ends half an hour before its
// rollover counts as whole, one that ends an hour and a half before it as partial. With rollover
// 9, hour 32.5 is 08:30 on 3 March, so the day of 2 March is whole, while 23:30 leaves it partial.
TEST(CumulusLogsTest, ADayWhoseRecordsEndEarlyIsPartial) {
  struct TCase {
    int Rollover;
    double LastHour;
    std::optional<std::int64_t> PartialAt;  // the local minute of the day's last record
  };
  const TCase Cases[] = {{0, 23.5, std::nullopt},
                         {0, 22.5, 22 * 60 + 30},
                         {9, 23.5, 23 * 60 + 30},
                         {9, 32.5, std::nullopt}};
  for (const TCase& Case : Cases) {
    TRecords Records;
    // Steps of 0.5 are exact in binary, so the loop does reach LastHour itself.
    for (double Hour = 0; Hour <= Case.LastHour; Hour += 0.5) {
      Records.push_back(PlainRecord(March1 + 1 + Hour / 24));
    }
    cumulus::TLogOptions Options;
    Options.RolloverHour = Case.Rollover;
    const TRun Run = Write(Records, Options);
    ASSERT_EQ(Run.Partial.has_value(), Case.PartialAt.has_value()) << Case.LastHour;
    if (Case.PartialAt) {
      EXPECT_EQ(Run.Partial->LastMinute % 1'440, *Case.PartialAt) << Case.LastHour;
      // The day is that of the last record after the rollover: 23:30 on 2 March is in the day of 2
      // March with either rollover.
      EXPECT_EQ(Run.Partial->DayNumber, static_cast<std::int64_t>(March1) + 1) << Case.LastHour;
    }
  }
}

// The decimals go with the unit: wind has one in m/s and none in the others, pressure two in
// inches, rain two in inches. So 3 m/s is 10.8 km/h and written 11, 5 m/s is 9.72 knots and
// written 10, and 100 mm is 3.937 inches and written 3.94.
TEST(CumulusLogsTest, TheUnitsAreThoseAskedForWithTheirDecimals) {
  struct TCase {
    cumulus::TUnits Units;
    const char* Temp;      // 10 degrees C
    const char* Pressure;  // 1012 hPa
    const char* Wind;      // 3 m/s
    const char* Gust;      // 5 m/s
    const char* Rain;      // 100 mm
  };
  using namespace cumulus;
  const TCase Cases[] = {
      {{}, "10.0", "1012.0", "3.0", "5.0", "100.0"},
      {{TTemperatureUnit::Fahrenheit, TPressureUnit::InchesOfMercury, TWindUnit::KilometresPerHour,
        TRainUnit::Inches},
       "50.0",
       "29.88",
       "11",
       "18",
       "3.94"},
      {{TTemperatureUnit::Celsius, TPressureUnit::Millibar, TWindUnit::MilesPerHour,
        TRainUnit::Millimetres},
       "10.0",
       "1012.0",
       "7",
       "11",
       "100.0"},
      {{TTemperatureUnit::Celsius, TPressureUnit::Hectopascal, TWindUnit::Knots,
        TRainUnit::Millimetres},
       "10.0",
       "1012.0",
       "6",
       "10",
       "100.0"},
  };
  for (const TCase& Case : Cases) {
    TLogOptions Options;
    Options.Units = Case.Units;
    const TRun Run = Write({PlainRecord(March1)}, Options);
    const std::string Line = cumulusreader::Lines(Run.Files.at("202403log.txt")).at(0);
    std::vector<std::string> Fields;
    // Splits the raw line, as the text itself is under test and a reader would turn it into
    // numbers. Empty fields are kept, also one after the last comma, so that the indexes stay
    // those of the columns.
    for (std::size_t Start = 0;;) {
      const std::size_t Comma = Line.find(',', Start);
      Fields.push_back(Line.substr(Start, Comma - Start));
      if (Comma == std::string::npos) break;
      Start = Comma + 1;
    }
    ASSERT_EQ(Fields.size(), 31u) << Line;
    EXPECT_EQ(Fields[2], Case.Temp) << Line;
    EXPECT_EQ(Fields[5], Case.Wind) << Line;
    // With a single record the highest recent gust is its own gust, so fields 6 and 14 hold the
    // same text.
    EXPECT_EQ(Fields[6], Case.Gust) << Line;
    EXPECT_EQ(Fields[10], Case.Pressure) << Line;
    EXPECT_EQ(Fields[11], Case.Rain) << Line;
    EXPECT_EQ(Fields[14], Case.Gust) << Line;
  }
}

}  // namespace
