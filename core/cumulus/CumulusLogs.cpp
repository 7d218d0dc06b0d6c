// SPDX-License-Identifier: GPL-3.0-or-later
#include "cumulus/CumulusLogs.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <numbers>
#include <utility>

#include "calendar/Calendar.h"
#include "cumulus/CumulusFormulas.h"
#include "datacheck/DataCheck.h"
#include "weather/FloatBits.h"

namespace cumulus {

namespace {

using history::THistoryRecord;

// The ranges outside which a stored value is no measurement: the data check's own.
const datacheck::TCheckLimits Limits;

constexpr std::int64_t MinutesPerDay = 1'440;
constexpr std::int64_t UnixEpochDays = calendar::DayNumberOfDate(1970, 1, 1);
constexpr calendar::TMilliseconds FirstWall =
    calendar::DayNumberOfDate(2000, 1, 1) * calendar::MillisecondsPerDay;
// The end is exclusive: midnight of 2050-01-01 is already refused.
constexpr calendar::TMilliseconds EndWall =
    calendar::DayNumberOfDate(2050, 1, 1) * calendar::MillisecondsPerDay;
// The same bounds in minutes, checked again after the clock, because rounding to the second can
// carry the last half second of 2049 into 2050.
constexpr std::int64_t FirstMinute = calendar::DayNumberOfDate(2000, 1, 1) * MinutesPerDay;
constexpr std::int64_t EndMinute = calendar::DayNumberOfDate(2050, 1, 1) * MinutesPerDay;

// Rain is summed in ten-thousandths of a millimetre, so that sums over days do not drift.
constexpr double RainUnitsPerMm = 10'000.0;
// A rise of exactly 100 mm between two records still counts; anything above it adds no rain.
constexpr double RainJumpMm = 100.0;
// Gusts are kept in thousandths of a metre per second.
constexpr double GustUnitsPerMs = 1'000.0;
constexpr std::int64_t RecentGustSeconds = 600;
// The longest time one record can stand for in wind run and degree days: after a gap of five hours
// it counts for one.
constexpr std::int64_t LongestWeightSeconds = 3'600;
constexpr double HeatingBase = 15.5;
constexpr double CoolingBase = 22.0;
// The records of a day should reach to within this of its end, or the day is partial.
constexpr std::int64_t PartialMinutes = 60;

constexpr std::array<const char*, 12> MonthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Rounds down where the language's division rounds towards zero: -1 / 60 gives -1 here, not 0, so
// minutes and days before the zero point stay in order.
std::int64_t FloorDivide(std::int64_t Dividend, std::int64_t Divisor) {
  std::int64_t Quotient = Dividend / Divisor;
  if (Dividend % Divisor != 0 && (Dividend < 0) != (Divisor < 0)) --Quotient;
  return Quotient;
}

// The stored single at Offset, when it is finite.
std::optional<double> Finite(const THistoryRecord& Record, std::size_t Offset) {
  const std::uint32_t Bits = Record.SingleBitsAt(Offset);
  if (!weather::IsFiniteSingle(Bits)) return std::nullopt;
  return std::bit_cast<float>(Bits);
}

// Both ends belong to the range.
bool Within(double Value, const datacheck::TLimitRange& Range) {
  return Value >= Range.Min && Value <= Range.Max;
}

// Value must be 0 to 99, as each digit is made by plain arithmetic on '0'.
void AppendTwo(std::string& Text, std::int64_t Value) {
  Text += static_cast<char>('0' + Value / 10);
  Text += static_cast<char>('0' + Value % 10);
}

void AppendInteger(std::string& Text, std::int64_t Value) {
  char Digits[24];
  const auto Result = std::to_chars(Digits, Digits + sizeof Digits, Value);
  Text.append(Digits, Result.ptr);
}

// The integer of a humidity or bearing, rounded half to even as Cumulus reads them.
std::int64_t Whole(double Value) { return static_cast<std::int64_t>(std::nearbyint(Value)); }

// Degrees of a compass sector, 360 for north and 0 in a calm.
std::int64_t Bearing(std::uint32_t Sector, bool Calm) {
  if (Calm) return 0;
  // Sector 1 is 22.5 degrees and gives 22, sector 3 is 67.5 and gives 68; sector 0 becomes 360,
  // which keeps north apart from the 0 of a calm.
  const std::int64_t Degrees = Whole(Sector * 22.5);
  return Degrees == 0 ? 360 : Degrees;
}

}  // namespace

int TemperatureDecimals(TTemperatureUnit) { return 1; }

int PressureDecimals(TPressureUnit Unit) { return Unit == TPressureUnit::InchesOfMercury ? 2 : 1; }

int WindDecimals(TWindUnit Unit) { return Unit == TWindUnit::MetresPerSecond ? 1 : 0; }

int RainDecimals(TRainUnit Unit) { return Unit == TRainUnit::Inches ? 2 : 1; }

double TemperatureIn(TTemperatureUnit Unit, double Celsius) {
  return Unit == TTemperatureUnit::Fahrenheit ? Celsius * 9.0 / 5.0 + 32.0 : Celsius;
}

double PressureIn(TPressureUnit Unit, double Hectopascal) {
  return Unit == TPressureUnit::InchesOfMercury ? Hectopascal * 0.0295299830714 : Hectopascal;
}

double WindIn(TWindUnit Unit, double MetresPerSecond) {
  switch (Unit) {
    case TWindUnit::MetresPerSecond:
      return MetresPerSecond;
    case TWindUnit::KilometresPerHour:
      return MetresPerSecond * 3.6;
    case TWindUnit::MilesPerHour:
      return MetresPerSecond / 0.44704;
    case TWindUnit::Knots:
      break;
  }
  // Knots leave the switch and go through km/h: 10 m/s is 36 km/h, about 19.4 knots.
  return MetresPerSecond * 3.6 / 1.852;
}

double RainIn(TRainUnit Unit, double Millimetres) {
  return Unit == TRainUnit::Inches ? Millimetres / 25.4 : Millimetres;
}

// Wind in m/s and in km/h both have their run in kilometres, hence the shared default.
double WindRunIn(TWindUnit Unit, double Kilometres) {
  switch (Unit) {
    case TWindUnit::MilesPerHour:
      return Kilometres / 1.609344;
    case TWindUnit::Knots:
      return Kilometres / 1.852;
    default:
      return Kilometres;
  }
}

void AppendFixed(std::string& Text, double Value, int Decimals) {
  static constexpr std::array<double, 5> Scale = {1.0, 10.0, 100.0, 1'000.0, 10'000.0};
  const double Product = Value * Scale[static_cast<std::size_t>(Decimals)];
  const double Scaled = std::nearbyint(Product);
  // The product is rounded: where it lands on a tie the value itself may lie off it, and past
  // 2^50 it has no fraction to tell by. The library's correctly rounded text then.
  if (std::fabs(Scaled) >= 1e15 || std::fabs(Product - std::trunc(Product)) == 0.5) {
    // Room for the longest finite double in fixed form: 309 digits before the point, a sign, the
    // point and four decimals.
    char Digits[400];
    const auto Result =
        std::to_chars(Digits, Digits + sizeof Digits, Value, std::chars_format::fixed, Decimals);
    std::string_view Written(Digits, static_cast<std::size_t>(Result.ptr - Digits));
    // A text of zeros loses its minus: -0.5 without decimals is written "-0" by the library and
    // becomes "0". The integer path below gives no minus to zero either.
    if (Written.front() == '-' && Written.find_first_not_of("-0.") == std::string_view::npos) {
      Written.remove_prefix(1);
    }
    Text.append(Written.data(), Written.size());
    return;
  }
  auto Units = static_cast<std::int64_t>(Scaled);
  if (Units < 0) {
    Text += '-';
    Units = -Units;
  }
  const auto Divisor = static_cast<std::int64_t>(Scale[static_cast<std::size_t>(Decimals)]);
  AppendInteger(Text, Units / Divisor);
  if (Decimals == 0) return;
  Text += '.';
  char Fraction[4];
  std::int64_t Rest = Units % Divisor;
  // Filled from the right so that leading zeros stay: 3.05 with two decimals is 305 units, the
  // rest is 5 and the fraction "05".
  for (int Index = Decimals; Index-- > 0;) {
    Fraction[Index] = static_cast<char>('0' + Rest % 10);
    Rest /= 10;
  }
  Text.append(Fraction, static_cast<std::size_t>(Decimals));
}

// May 2024 gives "May24log.txt" for Legacy and "202405log.txt" otherwise. Month must be 1 to 12,
// since it indexes the abbreviations.
std::string LogFileName(TFlavour Flavour, std::int64_t Year, unsigned Month) {
  std::string Name;
  if (Flavour == TFlavour::Legacy) {
    Name = MonthAbbreviations[Month - 1];
    // The second modulo brings a negative remainder back into 0 to 99, as AppendTwo needs.
    AppendTwo(Name, ((Year % 100) + 100) % 100);
  } else {
    AppendInteger(Name, Year);
    AppendTwo(Name, Month);
  }
  return Name + "log.txt";
}

// A clock that takes the wall time as UTC, with no summer time. The 500 ms round to the nearest
// second before the floor. UnixSecond counts from 1970, while LocalMinute counts from the
// calendar's own day zero, which is why the epoch's days are added back.
std::optional<TLocalTime> UtcTime(calendar::TMilliseconds Wall) {
  const std::int64_t Unix =
      FloorDivide(Wall - UnixEpochDays * calendar::MillisecondsPerDay + 500, 1000);
  return TLocalTime{Unix, FloorDivide(Unix, 60) + UnixEpochDays * MinutesPerDay, false};
}

std::string_view SkipText(TSkip Reason) {
  switch (Reason) {
    case TSkip::OutsideDates:
      return "time stamp outside 2000-01-01..2049-12-31";
    case TSkip::NoOutdoorValues:
      return "no outdoor values";
    case TSkip::MissingValue:
      return "a value Cumulus requires missing";
    case TSkip::OutOfRange:
      return "a value outside the data check's range";
    case TSkip::NoLocalTime:
      return "no such local time";
    case TSkip::NotAfter:
      break;
  }
  return "not a minute after the line before";
}

// The comparison is strict, so of equal values the first keeps its time. Set lets the first
// candidate in whatever its value, so no starting extreme is needed.
void TLogWriter::TExtreme::High(double Candidate, std::int64_t At) {
  if (!Set || Candidate > Value) *this = {Candidate, At, true};
}

void TLogWriter::TExtreme::Low(double Candidate, std::int64_t At) {
  if (!Set || Candidate < Value) *this = {Candidate, At, true};
}

TLogWriter::TLogWriter(const TLogOptions& Options, TClock Clock, TSink Sink)
    : FOptions(Options), FClock(std::move(Clock)), FSink(std::move(Sink)) {}

// Records may come in any number of batches, as the day, the rain sums and the last minute carry
// over from call to call. The log lines of a batch go to the sink at its end, while finished day
// lines may wait for more.
void TLogWriter::Add(std::span<const THistoryRecord> Records) {
  for (const THistoryRecord& Record : Records) AddRecord(Record);
  Flush(false);
}

void TLogWriter::AppendTime(std::string& Text, std::int64_t LocalMinute) const {
  const std::int64_t Day = FloorDivide(LocalMinute, MinutesPerDay);
  // The day was rounded down, so this is always 0 to 1439.
  const std::int64_t Minute = LocalMinute - Day * MinutesPerDay;
  const calendar::TCalendarDate Date = calendar::DateOfDayNumber(Day);
  AppendTwo(Text, Date.Day);
  Text += '/';
  AppendTwo(Text, Date.Month);
  Text += '/';
  AppendTwo(Text, Date.Year % 100);
  // For Mx5 date and time share one field; the other flavours have them in two.
  Text += FOptions.Flavour == TFlavour::Mx5 ? ' ' : ',';
  AppendTwo(Text, Minute / 60);
  Text += ':';
  AppendTwo(Text, Minute % 60);
}

// Turns one record into one log line and adds it to the current day. All checks come first and
// return before anything but the skip counts has changed, so a skipped record leaves rain, gusts
// and day as they were. After that the order matters: close the old day, work out the rain, write
// the line, take in the extremes, and remember the time last.
void TLogWriter::AddRecord(const THistoryRecord& Record) {
  const auto Skip = [this](TSkip Reason) { ++FSkipped[static_cast<std::size_t>(Reason)]; };
  const std::optional<calendar::TMilliseconds> Wall = calendar::TimestampTime(Record.Timestamp());
  if (!Wall || *Wall < FirstWall || *Wall >= EndWall) return Skip(TSkip::OutsideDates);
  const std::optional<double> Temp = Finite(Record, THistoryRecord::OffsetTempOutdoor);
  const std::optional<double> Humidity = Finite(Record, THistoryRecord::OffsetHumidityOutdoor);
  // With both outdoor values missing the record counts as NoOutdoorValues; with one of them
  // missing it falls to MissingValue below.
  if (!Temp && !Humidity) return Skip(TSkip::NoOutdoorValues);
  const std::optional<double> Pressure = Finite(Record, THistoryRecord::OffsetPressureRel);
  const std::optional<double> Wind = Finite(Record, THistoryRecord::OffsetWindSpeed);
  const std::optional<double> Gust = Finite(Record, THistoryRecord::OffsetWindGust);
  const std::optional<double> RainTotal = Finite(Record, THistoryRecord::OffsetRainTotal);
  if (!Temp || !Humidity || !Pressure || !Wind || !Gust || !RainTotal) {
    return Skip(TSkip::MissingValue);
  }
  const std::uint32_t Sector = Record.WindDirection();
  if (!Within(*Temp, Limits.TempOutdoor) || !Within(*Humidity, Limits.HumidityOutdoor) ||
      !Within(*Pressure, Limits.PressureRel) || !Within(*Wind, Limits.WindSpeed) ||
      !Within(*Gust, Limits.WindGust) || !Within(*RainTotal, Limits.RainTotal) ||
      Sector > Limits.WindDirection.Max) {
    return Skip(TSkip::OutOfRange);
  }
  const std::optional<TLocalTime> Local = FClock(*Wall);
  // A wall time the zone skips (the hour the clocks go forward) has an instant only by moving
  // it on; the records the station took after the change hold those minutes.
  const std::int64_t WallMinute = FloorDivide(FloorDivide(*Wall + 500, 1000), 60);
  if (!Local || Local->LocalMinute != WallMinute || Local->LocalMinute < FirstMinute ||
      Local->LocalMinute >= EndMinute) {
    return Skip(TSkip::NoLocalTime);
  }
  // Order is judged by the instant in whole minutes, not by local time. Of records at 10:00:05 and
  // 10:00:50 the second is skipped.
  const std::int64_t UnixMinute = FloorDivide(Local->UnixSecond, 60);
  if (FLastMinute && UnixMinute <= *FLastMinute) return Skip(TSkip::NotAfter);

  // The meteorological day: the clock's rollover hour taken off the local time, and a day
  // never before the one of the line before (a zone whose offset changes in the morning).
  const int HoursBack =
      FOptions.RolloverHour == 0 ? 0 : (FOptions.TenInSummer && Local->SummerTime ? 10 : 9);
  // With 9 hours taken off, 08:59 still belongs to the day before and 09:00 opens the new one;
  // with 10 in summer time the change comes at 10:00.
  std::int64_t DayNumber = FloorDivide(Local->LocalMinute - HoursBack * 60, MinutesPerDay);
  if (FDay && DayNumber < FDay->Number) DayNumber = FDay->Number;
  // Must run before this record's rain is added, as the day line takes FRainToday as it stands. It
  // also empties FDay, so that a new day is opened below.
  if (FDay && DayNumber != FDay->Number) EndDay();
  const std::int64_t Second = Local->UnixSecond;
  const std::int64_t Minute = Local->LocalMinute;
  // Each record stands for the time since the one before; the first has none and weighs 0.
  const std::int64_t Weight =
      FLastMinute ? std::min(Second - FLastSecond, LongestWeightSeconds) : 0;
  // The gap for the rain rate is not capped but counts as at least 60 seconds, so that records a
  // few seconds apart across a minute change do not inflate the rate.
  const double Hours = FLastMinute ? std::max<double>(Second - FLastSecond, 60) / 3'600.0 : 0.0;

  // Rain: the rise of the total in whole units, a fall or a jump being none.
  std::int64_t Rise = 0;
  if (FRainTotal) {
    const double Difference = *RainTotal - *FRainTotal;
    if (Difference > 0 && Difference <= RainJumpMm) {
      // Each total is rounded by itself and the whole numbers subtracted, so that successive rises
      // add up without rounding drift: 10.2 to 10.5 mm is 105000 - 102000 = 3000 units.
      Rise = std::llround(*RainTotal * RainUnitsPerMm) - std::llround(*FRainTotal * RainUnitsPerMm);
    }
  }
  // Set even when the difference was refused, so that counting goes on from the new level: totals
  // of 500, 0 and 0.3 mm give no rain, then 0.3 mm.
  FRainTotal = *RainTotal;
  if (!FDay) {
    FDay = TDay{};
    FDay->Number = DayNumber;
    FRainToday = 0;
  }
  const std::int64_t LocalDay = FloorDivide(Minute, MinutesPerDay);
  // This sum starts anew at local midnight, whatever the rollover hour, and so is kept apart from
  // FRainToday.
  if (LocalDay != FMidnightDay) {
    FMidnightDay = LocalDay;
    FRainMidnight = 0;
  }
  // The whole rise goes to the day of this record, even when the gap before it spans a rollover.
  FRainToday += Rise;
  FRainMidnight += Rise;
  // Keeps a running sum of the rises within the last Span seconds. The entries are in time order,
  // as accepted records only move forward, so old ones leave at the front; one exactly Span
  // seconds old is already out.
  const auto Window = [&](std::deque<TTimed>& Rises, std::int64_t& Sum, std::int64_t Span) {
    if (Rise > 0) {
      Rises.push_back({Second, Rise});
      Sum += Rise;
    }
    while (!Rises.empty() && Rises.front().Second <= Second - Span) {
      Sum -= Rises.front().Value;
      Rises.pop_front();
    }
  };
  Window(FHourRain, FHourSum, 3'600);
  Window(FDayRain, FDaySum, 86'400);
  const double RiseMm = static_cast<double>(Rise) / RainUnitsPerMm;
  // The mean rate since the record before: 0.2 mm in 5 minutes is 2.4 mm/h.
  const double RainRate = Hours > 0 ? RiseMm / Hours : 0.0;

  // Pushed before the old gusts are dropped: this entry is never old enough to go, so the loop
  // below always finds a front.
  FGusts.push_back({Second, std::llround(*Gust * GustUnitsPerMs)});
  while (FGusts.front().Second <= Second - RecentGustSeconds) FGusts.pop_front();
  std::int64_t RecentGust = 0;
  for (const TTimed& Entry : FGusts) RecentGust = std::max(RecentGust, Entry.Value);

  const double Dew = DewPoint(*Temp, *Humidity);
  // WindChill and FeelsLike take km/h, ApparentTemperature takes m/s.
  const double WindKmh = *Wind * 3.6;
  const double Chill = WindChill(*Temp, WindKmh);
  const double Heat = HeatIndex(*Temp, *Humidity);
  const double Apparent = ApparentTemperature(*Temp, *Humidity, *Wind);
  const double Feels = FeelsLike(*Temp, *Humidity, WindKmh);
  const double HumidexValue = Humidex(*Temp, Dew);
  // Calm is judged separately for wind and gust, so a record with no average wind but a gust has
  // bearing 0 for the one and its sector for the other.
  const std::int64_t AverageBearing = Bearing(Sector, *Wind == 0);
  const std::int64_t GustBearing = Bearing(Sector, *Gust == 0);

  // The line, in the file of the day's month.
  const calendar::TCalendarDate DayDate = calendar::DateOfDayNumber(DayNumber);
  // The month is that of the meteorological day: with a 9 o'clock rollover, a record of 1 May at
  // 08:00 goes into the April file.
  const std::int64_t MonthKey = DayDate.Year * 12 + DayDate.Month;
  if (FFiles.empty() || MonthKey != FLogMonth) {
    // FLog holds the text of one file at a time, so it must go out while FLogName still names the
    // old month.
    Flush(false);
    FLogMonth = MonthKey;
    FLogName = LogFileName(FOptions.Flavour, DayDate.Year, DayDate.Month);
    FFiles.push_back({FLogName, 0});
  }
  const TUnits& Units = FOptions.Units;
  const int TempPlaces = TemperatureDecimals(Units.Temperature);
  const int WindPlaces = WindDecimals(Units.Wind);
  const int RainPlaces = RainDecimals(Units.Rain);
  const auto Temperature = [&](double Celsius) {
    AppendFixed(FLog, TemperatureIn(Units.Temperature, Celsius), TempPlaces);
    FLog += ',';
  };
  const auto Speed = [&](double MetresPerSecond) {
    AppendFixed(FLog, WindIn(Units.Wind, MetresPerSecond), WindPlaces);
    FLog += ',';
  };
  const auto Rain = [&](double Millimetres) {
    AppendFixed(FLog, RainIn(Units.Rain, Millimetres), RainPlaces);
    FLog += ',';
  };
  const auto Integer = [&](std::int64_t Value) {
    AppendInteger(FLog, Value);
    FLog += ',';
  };
  AppendTime(FLog, Minute);
  FLog += ',';
  if (FOptions.Flavour == TFlavour::Mx5) Integer(Second);
  Temperature(*Temp);
  Integer(Whole(*Humidity));
  Temperature(Dew);
  Speed(*Wind);
  // The highest gust of the last ten minutes; the record's own gust follows further on in the
  // line.
  Speed(static_cast<double>(RecentGust) / GustUnitsPerMs);
  Integer(AverageBearing);
  Rain(RainRate);
  Rain(static_cast<double>(FRainToday) / RainUnitsPerMm);
  AppendFixed(FLog, PressureIn(Units.Pressure, *Pressure), PressureDecimals(Units.Pressure));
  FLog += ',';
  Rain(*RainTotal);
  const std::optional<double> InTemp = Finite(Record, THistoryRecord::OffsetTempIndoor);
  // Indoor values are optional: one that is missing or out of range leaves its field empty, with
  // the comma kept so that later fields hold their places.
  if (InTemp && Within(*InTemp, Limits.TempIndoor)) {
    Temperature(*InTemp);
  } else {
    FLog += ',';
  }
  const std::optional<double> InHumidity = Finite(Record, THistoryRecord::OffsetHumidityIndoor);
  if (InHumidity && Within(*InHumidity, Limits.HumidityIndoor)) {
    Integer(Whole(*InHumidity));
  } else {
    FLog += ',';
  }
  Speed(*Gust);
  Temperature(Chill);
  Temperature(Heat);
  FLog += ",,,,";  // UV, solar, ET, annual ET: not measured
  Temperature(Apparent);
  FLog += ",,";  // theoretical solar, sunshine hours
  Integer(GustBearing);
  FLog += ',';  // RG-11 rain
  Rain(static_cast<double>(FRainMidnight) / RainUnitsPerMm);
  Temperature(Feels);
  // The last value has no comma after it; the Mx5 pair supplies its own.
  AppendFixed(FLog, TemperatureIn(Units.Temperature, HumidexValue), TempPlaces);
  if (FOptions.Flavour == TFlavour::Mx5) FLog += ",,";  // black-globe and WBGT temperatures
  FLog += '\n';
  ++FFiles.back().Lines;
  ++FWritten;

  // The day.
  TDay& Today = *FDay;
  Today.LastMinute = Minute;
  Today.HoursBack = HoursBack;
  // Must come before HighGust.High, which would make the candidate equal to the stored value and
  // the test false. It is the same strict test, so bearing and time belong to the same gust.
  if (!Today.HighGust.Set || *Gust > Today.HighGust.Value) Today.GustBearing = GustBearing;
  Today.HighGust.High(*Gust, Minute);
  Today.LowTemp.Low(*Temp, Minute);
  Today.HighTemp.High(*Temp, Minute);
  Today.LowPressure.Low(*Pressure, Minute);
  Today.HighPressure.High(*Pressure, Minute);
  Today.HighRainRate.High(RainRate, Minute);
  Today.HighWind.High(*Wind, Minute);
  Today.LowHumidity.Low(*Humidity, Minute);
  Today.HighHumidity.High(*Humidity, Minute);
  Today.HighHeatIndex.High(Heat, Minute);
  Today.HighApparent.High(Apparent, Minute);
  Today.LowApparent.Low(Apparent, Minute);
  // Stored in rain units, unlike the rain rate in mm/h; EndDay divides by RainUnitsPerMm.
  Today.HighHourRain.High(static_cast<double>(FHourSum), Minute);
  Today.LowWindChill.Low(Chill, Minute);
  Today.HighDew.High(Dew, Minute);
  Today.LowDew.Low(Dew, Minute);
  Today.HighFeels.High(Feels, Minute);
  Today.LowFeels.Low(Feels, Minute);
  Today.HighHumidex.High(HumidexValue, Minute);
  Today.HighDayRain.High(static_cast<double>(FDaySum), Minute);
  Today.TempSum += *Temp;
  ++Today.Count;
  // Metres per second times seconds over 1000 is kilometres: 5 m/s for 300 seconds adds 1.5 km.
  Today.WindRunKm += *Wind * static_cast<double>(Weight) / 1'000.0;
  // A share of a day for each record: at 5.5 degrees, 10 below the base, a full hour adds 10 *
  // 3600 / 86400, about 0.42 degree days.
  Today.HeatingDays += std::max(0.0, HeatingBase - *Temp) * static_cast<double>(Weight) / 86'400.0;
  Today.CoolingDays += std::max(0.0, *Temp - CoolingBase) * static_cast<double>(Weight) / 86'400.0;
  const double Radians = Sector * 22.5 * std::numbers::pi / 180.0;
  // Sums the bearing as a vector weighted by wind speed, so that sectors on both sides of north do
  // not average to south. Sector 4, 90 degrees, adds to the east part and practically nothing to
  // the north.
  Today.WindEast += *Wind * std::sin(Radians);
  Today.WindNorth += *Wind * std::cos(Radians);

  // Set last, because the order check, Weight and Hours above all need the time of the record
  // before.
  FLastMinute = UnixMinute;
  FLastSecond = Second;
}

// Writes the open day as one line into FDayFile and closes it; without an open day it does
// nothing. Day.Count is at least 1 here, as AddRecord takes a record into each day it opens, so
// the mean temperature can be divided by it.
void TLogWriter::EndDay() {
  if (!FDay) return;
  const TDay& Day = *FDay;
  const TUnits& Units = FOptions.Units;
  const int TempPlaces = TemperatureDecimals(Units.Temperature);
  std::string& Text = FDayFile;
  const auto Time = [&](const TExtreme& Extreme) {
    // Leaves the time of day without its date: an extreme at 02:00 after midnight shows 02:00
    // under the date on which the meteorological day began.
    const std::int64_t Minute =
        Extreme.Minute - FloorDivide(Extreme.Minute, MinutesPerDay) * MinutesPerDay;
    AppendTwo(Text, Minute / 60);
    Text += ':';
    AppendTwo(Text, Minute % 60);
  };
  const auto Field = [&](double Value, int Decimals) {
    Text += ',';
    AppendFixed(Text, Value, Decimals);
  };
  const auto Timed = [&](const TExtreme& Extreme, double Value, int Decimals) {
    Field(Value, Decimals);
    Text += ',';
    Time(Extreme);
  };
  const auto Temperature = [&](const TExtreme& Extreme) {
    Timed(Extreme, TemperatureIn(Units.Temperature, Extreme.Value), TempPlaces);
  };
  const auto Pressure = [&](const TExtreme& Extreme) {
    Timed(Extreme, PressureIn(Units.Pressure, Extreme.Value), PressureDecimals(Units.Pressure));
  };
  const auto Speed = [&](const TExtreme& Extreme) {
    Timed(Extreme, WindIn(Units.Wind, Extreme.Value), WindDecimals(Units.Wind));
  };
  const auto Rain = [&](const TExtreme& Extreme, double Millimetres) {
    Timed(Extreme, RainIn(Units.Rain, Millimetres), RainDecimals(Units.Rain));
  };
  const auto Humidity = [&](const TExtreme& Extreme) {
    Text += ',';
    AppendInteger(Text, Whole(Extreme.Value));
    Text += ',';
    Time(Extreme);
  };
  const calendar::TCalendarDate Date = calendar::DateOfDayNumber(Day.Number);
  AppendTwo(Text, Date.Day);
  Text += '/';
  AppendTwo(Text, Date.Month);
  Text += '/';
  AppendTwo(Text, Date.Year % 100);
  // The numbers at the line ends count the fields after the date, which is field 0; in most pairs
  // the second is the time of the extreme.
  Field(WindIn(Units.Wind, Day.HighGust.Value), WindDecimals(Units.Wind));  // 1
  Text += ',';
  AppendInteger(Text, Day.GustBearing);  // 2
  Text += ',';
  Time(Day.HighGust);                              // 3
  Temperature(Day.LowTemp);                        // 4, 5
  Temperature(Day.HighTemp);                       // 6, 7
  Pressure(Day.LowPressure);                       // 8, 9
  Pressure(Day.HighPressure);                      // 10, 11
  Rain(Day.HighRainRate, Day.HighRainRate.Value);  // 12, 13
  Field(RainIn(Units.Rain, static_cast<double>(FRainToday) / RainUnitsPerMm),
        RainDecimals(Units.Rain));  // 14
  Field(TemperatureIn(Units.Temperature, Day.TempSum / static_cast<double>(Day.Count)),
        TempPlaces);                                                // 15
  Field(WindRunIn(Units.Wind, Day.WindRunKm), 1);                   // 16
  Speed(Day.HighWind);                                              // 17, 18
  Humidity(Day.LowHumidity);                                        // 19, 20
  Humidity(Day.HighHumidity);                                       // 21, 22
  Text += ",,";                                                     // 23, 24: ET, sun
  Temperature(Day.HighHeatIndex);                                   // 25, 26
  Temperature(Day.HighApparent);                                    // 27, 28
  Temperature(Day.LowApparent);                                     // 29, 30
  Rain(Day.HighHourRain, Day.HighHourRain.Value / RainUnitsPerMm);  // 31, 32
  Temperature(Day.LowWindChill);                                    // 33, 34
  Temperature(Day.HighDew);                                         // 35, 36
  Temperature(Day.LowDew);                                          // 37, 38
  Text += ',';
  std::int64_t Dominant = 0;
  if (Day.WindEast != 0 || Day.WindNorth != 0) {
    // With east as the first argument the angle runs clockwise from north, from -180 to 180: a
    // west wind gives -90 and becomes 270, and due north gives 0 and becomes 360. A zero sum keeps
    // 0.
    Dominant = Whole(std::atan2(Day.WindEast, Day.WindNorth) * 180.0 / std::numbers::pi);
    if (Dominant <= 0) Dominant += 360;
  }
  AppendInteger(Text, Dominant);  // 39
  // Degree days in the temperature's unit: a Fahrenheit degree is 5/9 of a Celsius one.
  const double DegreeScale = Units.Temperature == TTemperatureUnit::Fahrenheit ? 1.8 : 1.0;
  Field(Day.HeatingDays * DegreeScale, 1);                        // 40
  Field(Day.CoolingDays * DegreeScale, 1);                        // 41
  Text += ",,,,";                                                 // 42-45: solar, UV
  Temperature(Day.HighFeels);                                     // 46, 47
  Temperature(Day.LowFeels);                                      // 48, 49
  Temperature(Day.HighHumidex);                                   // 50, 51
  Text += ',';                                                    // 52: chill hours
  Rain(Day.HighDayRain, Day.HighDayRain.Value / RainUnitsPerMm);  // 53, 54
  Text += ",,,,\n";                                               // 55-58: BGT, WBGT
  ++FDays;
  // Day refers into FDay, so the reset has to wait until the last field is written.
  FDay.reset();
  FRainToday = 0;
}

// Hands the collected text to the sink. One file can go out in several pieces under the same name,
// in order, which the sink has to join.
void TLogWriter::Flush(bool DayFileToo) {
  if (!FLog.empty()) {
    FSink(FLogName, FLog);
    FLog.clear();
  }
  // Day lines are short, so they are gathered until 65536 bytes are reached, or until DayFileToo
  // asks for the rest.
  constexpr std::size_t DayFilePiece = 1 << 16;
  if (!FDayFile.empty() && (DayFileToo || FDayFile.size() >= DayFilePiece)) {
    FSink(std::string(DayFileName), FDayFile);
    FDayFile.clear();
  }
}

// To be called once after the last record: it closes the day still open and sends out all
// remaining text. A second call finds no day and nothing to send.
void TLogWriter::Finish() {
  if (FDay) {
    // The end in local minutes, with the hours taken off for the last record added back. With 9
    // hours the day ends at 09:00 on the next date: a last record at 07:59 makes it partial, one
    // at 08:00 does not.
    const std::int64_t DayEnd = (FDay->Number + 1) * MinutesPerDay + FDay->HoursBack * 60;
    if (FDay->LastMinute < DayEnd - PartialMinutes) {
      FPartial = TPartialDay{FDay->Number, FDay->LastMinute};
    }
    EndDay();
    // Once a record has been accepted a day stays open until here, so the day file is listed
    // whenever a log line was written. FDays already counts the day just closed.
    FFiles.push_back({std::string(DayFileName), FDays});
  }
  Flush(true);
}

}  // namespace cumulus
