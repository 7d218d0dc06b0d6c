// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveRows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "datacheck/DataCheck.h"
#include "weather/FloatBits.h"
#include "weather/MathErrors.h"
#include "weather/ServerFormulas.h"
#include "weather/Weather.h"

namespace archive {

namespace {

using history::THistoryRecord;

// The ranges outside which a stored value is no measurement: the data check's own.
const datacheck::TCheckLimits Limits;

// Factors from the station's units (hPa, m/s, mm, and metres for the altitude) to those of the
// row's unit system.
constexpr double InchesOfMercuryPerHectopascal = 0.0295299830714;
constexpr double MetresPerSecondPerMile = 0.44704;
constexpr double MillimetresPerInch = 25.4;
constexpr double MillimetresPerCentimetre = 10.0;
constexpr double KilometresPerHourPerMetrePerSecond = 3.6;
constexpr double MetresPerFoot = 0.3048;

// Marks a free slot in the hash table of taken seconds, so it cannot itself be stored there as a
// second.
constexpr std::int64_t EmptySlot = std::numeric_limits<std::int64_t>::min();

using datacheck::StoredInRange;

// Metric and MetricWx both keep Celsius. A conversion that raises a maths error gives an empty
// value, so one bad reading does not end the whole run.
std::optional<double> Temperature(TUnitSystem Units, std::optional<double> Celsius) {
  if (!Celsius || Units != TUnitSystem::Us) return Celsius;
  try {
    return weather::CelsiusToFahrenheit(*Celsius);
  } catch (const weather::EMathError&) {
    return std::nullopt;
  }
}

// Both metric systems keep the number as it is; for Us, 1013.25 hPa becomes about 29.92 inches of
// mercury.
std::optional<double> Pressure(TUnitSystem Units, std::optional<double> Hectopascal) {
  if (!Hectopascal || Units != TUnitSystem::Us) return Hectopascal;
  return *Hectopascal * InchesOfMercuryPerHectopascal;
}

// Takes m/s: 10 stays 10 for MetricWx, becomes 36 km/h for Metric and about 22.37 mph for Us.
std::optional<double> Speed(TUnitSystem Units, std::optional<double> MetresPerSecond) {
  if (!MetresPerSecond) return std::nullopt;
  switch (Units) {
    case TUnitSystem::MetricWx:
      return MetresPerSecond;
    case TUnitSystem::Metric:
      return weather::MsToKmh(static_cast<float>(*MetresPerSecond));
    case TUnitSystem::Us:
      break;
  }
  return *MetresPerSecond / MetresPerSecondPerMile;
}

// Metric counts rain in centimetres, MetricWx in millimetres: 2.54 mm gives 0.254, 2.54 and, for
// Us, 0.1 inch.
std::optional<double> Length(TUnitSystem Units, std::optional<double> Millimetres) {
  if (!Millimetres) return std::nullopt;
  switch (Units) {
    case TUnitSystem::MetricWx:
      return Millimetres;
    case TUnitSystem::Metric:
      return *Millimetres / MillimetresPerCentimetre;
    case TUnitSystem::Us:
      break;
  }
  return *Millimetres / MillimetresPerInch;
}

// The whole minutes from one second to a later one, rounded, at least 1.
std::int64_t MinutesBetween(std::int64_t Earlier, std::int64_t Later) {
  // Rows may come out of time order; the floor of 1 keeps the interval positive, which
  // RainRateCell needs as it divides by it.
  if (Later <= Earlier) return 1;
  // Adding 30 rounds to the nearest minute: 89 s gives 119 / 60 = 1, 90 s gives 120 / 60 = 2, and
  // 20 s gives 0, raised to 1.
  return std::max<std::int64_t>(1, (Later - Earlier + 30) / 60);
}

TCell DateTimeCell(const TRowInput& In) { return TCell::Whole(In.DateTime); }
// The enumerator's own number is what the row holds, and UnitSystemOfCode reads it back, so
// renumbering TUnitSystem would change the meaning of stored rows.
TCell UnitsCell(const TRowInput& In) { return TCell::Whole(static_cast<std::int64_t>(In.Units)); }
TCell IntervalCell(const TRowInput& In) { return TCell::Whole(In.IntervalMinutes); }
// In this and the cells below the value is already in the row's units, and an empty one becomes a
// null cell through TCell::Number.
TCell BarometerCell(const TRowInput& In) { return TCell::Number(In.Barometer); }
TCell PressureCell(const TRowInput& In) { return TCell::Number(In.Pressure); }
TCell OutTempCell(const TRowInput& In) { return TCell::Number(In.OutTemp); }
TCell InTempCell(const TRowInput& In) { return TCell::Number(In.InTemp); }
TCell OutHumidityCell(const TRowInput& In) { return TCell::Number(In.OutHumidity); }
TCell InHumidityCell(const TRowInput& In) { return TCell::Number(In.InHumidity); }
TCell WindSpeedCell(const TRowInput& In) { return TCell::Number(In.WindSpeed); }
TCell WindDirCell(const TRowInput& In) { return TCell::Number(In.WindDir); }
TCell WindGustCell(const TRowInput& In) { return TCell::Number(In.WindGust); }
TCell RainCell(const TRowInput& In) { return TCell::Number(In.Rain); }

// The derived values, each in the units the server computes it in for the row's system.
TCell DewPointCell(const TRowInput& In) {
  if (!In.OutTemp || !In.OutHumidity) return TCell();
  // OutTemp was converted by StoredValues, so the formula has to follow the row's unit system.
  return TCell::Number(In.Units == TUnitSystem::Us
                           ? serverformulas::DewPointFahrenheit(*In.OutTemp, *In.OutHumidity)
                           : serverformulas::DewPointCelsius(*In.OutTemp, *In.OutHumidity));
}

TCell WindChillCell(const TRowInput& In) {
  if (!In.OutTemp || !In.WindSpeed) return TCell();
  // Three formulas, because the two metric systems share Celsius but not the unit of speed.
  switch (In.Units) {
    case TUnitSystem::MetricWx:
      return TCell::Number(serverformulas::WindChillCelsiusMs(*In.OutTemp, *In.WindSpeed));
    case TUnitSystem::Metric:
      return TCell::Number(serverformulas::WindChillCelsiusKmh(*In.OutTemp, *In.WindSpeed));
    case TUnitSystem::Us:
      break;
  }
  return TCell::Number(serverformulas::WindChillFahrenheit(*In.OutTemp, *In.WindSpeed));
}

TCell HeatIndexCell(const TRowInput& In) {
  if (!In.OutTemp || !In.OutHumidity) return TCell();
  return TCell::Number(In.Units == TUnitSystem::Us
                           ? serverformulas::HeatIndexFahrenheit(*In.OutTemp, *In.OutHumidity)
                           : serverformulas::HeatIndexCelsius(*In.OutTemp, *In.OutHumidity));
}

TCell AppTempCell(const TRowInput& In) {
  if (!In.OutTemp || !In.OutHumidity || !In.WindSpeed) return TCell();
  switch (In.Units) {
    case TUnitSystem::MetricWx:
      return TCell::Number(
          serverformulas::ApparentTemperatureCelsius(*In.OutTemp, *In.OutHumidity, *In.WindSpeed));
    case TUnitSystem::Metric:
      // The Celsius formula is given m/s, so Metric's km/h are divided by 3.6 first: 36 km/h goes
      // in as 10.
      return TCell::Number(serverformulas::ApparentTemperatureCelsius(
          *In.OutTemp, *In.OutHumidity, *In.WindSpeed / KilometresPerHourPerMetrePerSecond));
    case TUnitSystem::Us:
      break;
  }
  return TCell::Number(
      serverformulas::ApparentTemperatureFahrenheit(*In.OutTemp, *In.OutHumidity, *In.WindSpeed));
}

TCell AltimeterCell(const TRowInput& In) {
  // Starts from the absolute pressure, not the barometer value; without a known altitude the cell
  // stays null.
  if (!In.Pressure || !In.AltitudeMetres) return TCell();
  return TCell::Number(
      In.Units == TUnitSystem::Us
          ? serverformulas::AltimeterInchesOfMercury(*In.Pressure,
                                                     *In.AltitudeMetres / MetresPerFoot)
          : serverformulas::AltimeterHectopascal(*In.Pressure, *In.AltitudeMetres));
}

// Miles of a speed in mph, km of one in km/h or m/s, over the interval.
TCell WindRunCell(const TRowInput& In) {
  if (!In.WindSpeed) return TCell();
  const auto Minutes = static_cast<double>(In.IntervalMinutes);
  if (In.Units == TUnitSystem::MetricWx) {
    // 5 m/s over 10 minutes: 5 * 10 * 60 / 1000 = 3 km. The same wind as 18 km/h in the line for
    // the other systems: 18 * 10 / 60 = 3.
    return TCell::Number(*In.WindSpeed * Minutes * 60.0 / 1000.0);
  }
  return TCell::Number(*In.WindSpeed * Minutes / 60.0);
}

// The interval's rain as a rate per hour, in the row's unit of rain.
TCell RainRateCell(const TRowInput& In) {
  if (!In.Rain) return TCell();
  // 0.5 mm in 5 minutes is 6 mm per hour. The divisor is at least 1, as MinutesBetween and the
  // constructor both see to.
  return TCell::Number(*In.Rain * 60.0 / static_cast<double>(In.IntervalMinutes));
}

// The position here is the cell's position in each row handed to a sink. A null function means the
// column exists but has no source, so its cell stays null. Other code looks columns up by name,
// and a new column needs the array's size raised with it.
const std::array<TArchiveColumn, 115> Columns{{
    {"dateTime", true, DateTimeCell},
    {"usUnits", true, UnitsCell},
    {"interval", true, IntervalCell},
    {"altimeter", false, AltimeterCell},
    {"appTemp", false, AppTempCell},
    {"appTemp1", false, nullptr},
    {"barometer", false, BarometerCell},
    {"batteryStatus1", false, nullptr},
    {"batteryStatus2", false, nullptr},
    {"batteryStatus3", false, nullptr},
    {"batteryStatus4", false, nullptr},
    {"batteryStatus5", false, nullptr},
    {"batteryStatus6", false, nullptr},
    {"batteryStatus7", false, nullptr},
    {"batteryStatus8", false, nullptr},
    {"cloudbase", false, nullptr},
    {"co", false, nullptr},
    {"co2", false, nullptr},
    {"consBatteryVoltage", false, nullptr},
    {"dewpoint", false, DewPointCell},
    {"dewpoint1", false, nullptr},
    {"ET", false, nullptr},
    {"extraHumid1", false, nullptr},
    {"extraHumid2", false, nullptr},
    {"extraHumid3", false, nullptr},
    {"extraHumid4", false, nullptr},
    {"extraHumid5", false, nullptr},
    {"extraHumid6", false, nullptr},
    {"extraHumid7", false, nullptr},
    {"extraHumid8", false, nullptr},
    {"extraTemp1", false, nullptr},
    {"extraTemp2", false, nullptr},
    {"extraTemp3", false, nullptr},
    {"extraTemp4", false, nullptr},
    {"extraTemp5", false, nullptr},
    {"extraTemp6", false, nullptr},
    {"extraTemp7", false, nullptr},
    {"extraTemp8", false, nullptr},
    {"forecast", false, nullptr},
    {"hail", false, nullptr},
    {"hailBatteryStatus", false, nullptr},
    {"hailRate", false, nullptr},
    {"heatindex", false, HeatIndexCell},
    {"heatindex1", false, nullptr},
    {"heatingTemp", false, nullptr},
    {"heatingVoltage", false, nullptr},
    {"humidex", false, nullptr},
    {"humidex1", false, nullptr},
    {"illuminance", false, nullptr},
    {"inDewpoint", false, nullptr},
    {"inHumidity", false, InHumidityCell},
    {"inTemp", false, InTempCell},
    {"inTempBatteryStatus", false, nullptr},
    {"leafTemp1", false, nullptr},
    {"leafTemp2", false, nullptr},
    {"leafWet1", false, nullptr},
    {"leafWet2", false, nullptr},
    {"lightning_distance", false, nullptr},
    {"lightning_disturber_count", false, nullptr},
    {"lightning_energy", false, nullptr},
    {"lightning_noise_count", false, nullptr},
    {"lightning_strike_count", false, nullptr},
    {"luminosity", false, nullptr},
    {"maxSolarRad", false, nullptr},
    {"nh3", false, nullptr},
    {"no2", false, nullptr},
    {"noise", false, nullptr},
    {"o3", false, nullptr},
    {"outHumidity", false, OutHumidityCell},
    {"outTemp", false, OutTempCell},
    {"outTempBatteryStatus", false, nullptr},
    {"pb", false, nullptr},
    {"pm10_0", false, nullptr},
    {"pm1_0", false, nullptr},
    {"pm2_5", false, nullptr},
    {"pressure", false, PressureCell},
    {"radiation", false, nullptr},
    {"rain", false, RainCell},
    {"rainBatteryStatus", false, nullptr},
    {"rainRate", false, RainRateCell},
    {"referenceVoltage", false, nullptr},
    {"rxCheckPercent", false, nullptr},
    {"signal1", false, nullptr},
    {"signal2", false, nullptr},
    {"signal3", false, nullptr},
    {"signal4", false, nullptr},
    {"signal5", false, nullptr},
    {"signal6", false, nullptr},
    {"signal7", false, nullptr},
    {"signal8", false, nullptr},
    {"snow", false, nullptr},
    {"snowBatteryStatus", false, nullptr},
    {"snowDepth", false, nullptr},
    {"snowMoisture", false, nullptr},
    {"snowRate", false, nullptr},
    {"so2", false, nullptr},
    {"soilMoist1", false, nullptr},
    {"soilMoist2", false, nullptr},
    {"soilMoist3", false, nullptr},
    {"soilMoist4", false, nullptr},
    {"soilTemp1", false, nullptr},
    {"soilTemp2", false, nullptr},
    {"soilTemp3", false, nullptr},
    {"soilTemp4", false, nullptr},
    {"supplyVoltage", false, nullptr},
    {"txBatteryStatus", false, nullptr},
    {"UV", false, nullptr},
    {"uvBatteryStatus", false, nullptr},
    {"windBatteryStatus", false, nullptr},
    {"windchill", false, WindChillCell},
    {"windDir", false, WindDirCell},
    {"windGust", false, WindGustCell},
    {"windGustDir", false, nullptr},
    {"windrun", false, WindRunCell},
    {"windSpeed", false, WindSpeedCell},
}};

// Builds the input of the cell functions. Each stored value is range-checked first, in the
// station's units that the limits are given in, and converted after that. The derived cells then
// work from the converted values, and a value out of range empties the cells that depend on it.
TRowInput StoredValues(const THistoryRecord& Record, TUnitSystem Units, std::int64_t DateTime,
                       std::int64_t Interval, std::optional<double> RainMm,
                       std::optional<double> Altitude) {
  TRowInput In;
  In.Units = Units;
  In.DateTime = DateTime;
  In.IntervalMinutes = Interval;
  In.Rain = Length(Units, RainMm);
  In.Barometer =
      Pressure(Units, StoredInRange(Record, THistoryRecord::OffsetPressureRel, Limits.PressureRel));
  In.Pressure =
      Pressure(Units, StoredInRange(Record, THistoryRecord::OffsetPressureAbs, Limits.PressureAbs));
  In.OutTemp = Temperature(
      Units, StoredInRange(Record, THistoryRecord::OffsetTempOutdoor, Limits.TempOutdoor));
  In.InTemp = Temperature(
      Units, StoredInRange(Record, THistoryRecord::OffsetTempIndoor, Limits.TempIndoor));
  In.OutHumidity =
      StoredInRange(Record, THistoryRecord::OffsetHumidityOutdoor, Limits.HumidityOutdoor);
  In.InHumidity =
      StoredInRange(Record, THistoryRecord::OffsetHumidityIndoor, Limits.HumidityIndoor);
  In.WindSpeed =
      Speed(Units, StoredInRange(Record, THistoryRecord::OffsetWindSpeed, Limits.WindSpeed));
  // The direction is a whole sector number, so it is compared here directly; one outside the
  // limits leaves WindDir empty.
  const std::uint32_t Sector = Record.WindDirection();
  if (Sector >= Limits.WindDirection.Min && Sector <= Limits.WindDirection.Max) {
    In.WindDir = weather::SectorToDegrees(Sector);
  }
  In.WindGust =
      Speed(Units, StoredInRange(Record, THistoryRecord::OffsetWindGust, Limits.WindGust));
  // Stays in metres whatever the unit system; AltimeterCell converts it to feet for Us.
  In.AltitudeMetres = Altitude;
  return In;
}

}  // namespace

std::optional<TUnitSystem> UnitSystemOfCode(std::int64_t Code) {
  // Compares with the known systems instead of casting, so an unknown code gives none and not an
  // invalid enumerator.
  for (const TUnitSystem Units : {TUnitSystem::Us, TUnitSystem::Metric, TUnitSystem::MetricWx}) {
    if (Code == static_cast<std::int64_t>(Units)) return Units;
  }
  return std::nullopt;
}

TCell TCell::Number(std::optional<double> Value) {
  // NaN and infinities become null as well, so a formula that has no finite result leaves its cell
  // empty.
  if (!Value || !weather::IsFinite(*Value)) return TCell();
  return {TKind::Real, 0, *Value};
}

std::span<const TArchiveColumn> ArchiveColumns() { return Columns; }

std::int64_t IntervalMinutesOfDays(double MedianDays) {
  // Beyond a billion years of minutes the count means nothing more.
  constexpr double MostMinutes = 1e15;
  // Zero, negative and non-finite medians fall back to one minute.
  if (!weather::IsFinite(MedianDays) || !(MedianDays > 0)) return 1;
  // The cap comes before the rounding because llround has no defined result for a value beyond its
  // integer type. A median of 1/288 day gives 5 minutes.
  const double Minutes = std::min(MedianDays * 1440.0, MostMinutes);
  return std::max<std::int64_t>(1, std::llround(Minutes));
}

// FRow is allocated once and reused for each row. The size of FTaken must be a power of two, since
// Take masks the hash with the size less one.
TArchiveRows::TArchiveRows(TUnitSystem Units, std::int64_t FirstInterval, TLocalToUnix LocalToUnix)
    : FUnits(Units),
      FFirstInterval(std::max<std::int64_t>(1, FirstInterval)),
      FLocalToUnix(std::move(LocalToUnix)),
      FRow(Columns.size()),
      FTaken(1024, EmptySlot) {}

namespace {

// Seconds per block of the run: the first is held whole and up to 63 follow as steps, which bounds
// how far InRun has to decode.
constexpr std::size_t RunBlock = 64;

}  // namespace

// Looks a second up in the compressed run: a binary search finds the last block that starts at or
// before it, then the block's steps are added up until the sum reaches or passes it.
bool TArchiveRows::InRun(std::int64_t Second) const {
  const auto After = std::upper_bound(
      FRunBlocks.begin(), FRunBlocks.end(), Second,
      [](std::int64_t Value, const TRunBlock& Block) { return Value < Block.First; });
  // Earlier than the first block's start, so it cannot be in the run.
  if (After == FRunBlocks.begin()) return false;
  const TRunBlock& Block = *(After - 1);
  // A block has no stored length; its steps end where the next block's begin, or at the end of all
  // the steps.
  const std::size_t End = After == FRunBlocks.end() ? FRunSteps.size() : After->Offset;
  std::int64_t Current = Block.First;
  std::size_t Offset = Block.Offset;
  while (Current < Second && Offset < End) {
    std::uint64_t Step = 0;
    int Shift = 0;
    std::uint8_t Byte = 0;
    // Each byte carries seven bits, lowest first, and its high bit says that another follows. The
    // bytes 0xAC 0x02 give 44 + 2 * 128 = 300.
    do {
      Byte = FRunSteps[Offset++];
      Step |= static_cast<std::uint64_t>(Byte & 0x7f) << Shift;
      Shift += 7;
    } while ((Byte & 0x80) != 0);
    Current += static_cast<std::int64_t>(Step);
  }
  return Current == Second;
}

// Records a second and tells whether it is new. Ascending seconds go into a compact run of blocks
// and steps; one that comes late and is not in the run goes into the hash table FTaken. Together
// the two hold each second accepted so far.
bool TArchiveRows::Take(std::int64_t Second) {
  // Rows in time order, the usual case, extend the run.
  if (FRunBlocks.empty() || Second > FRunLast) {
    if (FRunBlocks.empty() || FRunInBlock == RunBlock) {
      // The block notes where its steps will begin, which is the present end of FRunSteps; InRun
      // relies on these offsets growing with the blocks.
      FRunBlocks.push_back({Second, FRunSteps.size()});
      FRunInBlock = 1;
    } else {
      // Positive, since Second is beyond FRunLast here. A step of 300 s takes two bytes where the
      // whole second would take eight.
      auto Step = static_cast<std::uint64_t>(Second - FRunLast);
      while (Step >= 0x80) {
        FRunSteps.push_back(static_cast<std::uint8_t>((Step & 0x7f) | 0x80));
        Step >>= 7;
      }
      FRunSteps.push_back(static_cast<std::uint8_t>(Step));
      ++FRunInBlock;
    }
    FRunLast = Second;
    return true;
  }
  if (InRun(Second)) return false;
  // Keeps the table at most half full, so that the probing below always meets a free slot. With
  // 1024 slots, the 513th late second makes it grow.
  if (2 * (FTakenCount + 1) > FTaken.size()) {
    // Doubling keeps the size a power of two, as the mask needs.
    std::vector<std::int64_t> Old(2 * FTaken.size(), EmptySlot);
    Old.swap(FTaken);
    FTakenCount = 0;
    for (const std::int64_t Taken : Old) {
      // Goes straight to the hash part again: these seconds lie before FRunLast and are not in the
      // run. The doubled table has room for them all, so this call does not grow it once more.
      if (Taken != EmptySlot) Take(Taken);
    }
  }
  const std::size_t Mask = FTaken.size() - 1;
  // Fibonacci hashing spreads seconds that come at regular steps over the whole table.
  std::size_t Slot = static_cast<std::size_t>(
                         (static_cast<std::uint64_t>(Second) * 0x9E37'79B9'7F4A'7C15u) >> 32) &
                     Mask;
  // Linear probing with wrap-around. The search may stop at the first free slot because entries
  // are not removed one by one.
  while (FTaken[Slot] != EmptySlot) {
    if (FTaken[Slot] == Second) return false;
    Slot = (Slot + 1) & Mask;
  }
  FTaken[Slot] = Second;
  ++FTakenCount;
  return true;
}

// Sets up the continuation of an existing table. To be called before the first row is added, since
// Previous is asked only while no row has been taken.
void TArchiveRows::ContinueTable(std::optional<calendar::TMilliseconds> First,
                                 TPreviousRow Previous) {
  FContinueFrom = First;
  FPreviousRow = std::move(Previous);
}

void TArchiveRows::Lead(const THistoryRecord& Record, std::optional<std::int64_t> Time) {
  // Only the totals of records before the rows, for the first row's rain.
  if (!Time || !FPreviousRow) return;
  const std::optional<double> Total =
      StoredInRange(Record, THistoryRecord::OffsetRainTotal, Limits.RainTotal);
  // Kept in the order the records come; Add later picks among them by time.
  if (Total) FLeadTotals.push_back({*Time, *Total});
}

// Feeds records that precede the rows without making rows of them; unlike Add, it counts nothing
// for those it skips.
void TArchiveRows::AddLead(std::span<const THistoryRecord> Records) {
  for (const THistoryRecord& Record : Records) {
    const std::optional<calendar::TMilliseconds> Wall = calendar::TimestampTime(Record.Timestamp());
    if (!Wall || *Wall < calendar::EarliestDateTime || *Wall > calendar::LatestDateTime) continue;
    Lead(Record, FLocalToUnix(*Wall));
  }
}

// Turns records into rows: wall time to Unix second, repeated seconds dropped, interval and rain
// taken against the row before, then the cells. That state lives in the object, so the records may
// be split over several calls at any point.
void TArchiveRows::Add(std::span<const THistoryRecord> Records, const TSink& Sink) {
  for (const THistoryRecord& Record : Records) {
    const std::optional<calendar::TMilliseconds> Wall = calendar::TimestampTime(Record.Timestamp());
    if (!Wall) {
      ++FCounts.NotFinite;
      continue;
    }
    const std::optional<std::int64_t> Time =
        *Wall >= calendar::EarliestDateTime && *Wall <= calendar::LatestDateTime
            ? FLocalToUnix(*Wall)
            : std::nullopt;
    // Tested before the missing time, so a record ahead of the table's start is not counted as
    // outside the dates.
    if (FContinueFrom && *Wall < *FContinueFrom) {
      Lead(Record, Time);
      continue;
    }
    if (!Time) {
      ++FCounts.OutsideDates;
      continue;
    }
    // The first record of a second wins. A skipped one leaves the rain total as it was, so its
    // rain falls to the next row.
    if (!Take(*Time)) {
      ++FCounts.SameSecond;
      continue;
    }
    if (!FPreviousTime && FPreviousRow) {
      // The first row of a table that goes on: reckoned against the table's row before it.
      FPreviousTime = FPreviousRow(*Time);
      if (FPreviousTime) {
        for (const TLeadTotal& Lead : FLeadTotals) {
          // The last total at or before the table's row wins. With that row at second 1000 and
          // totals of 10.5 at 1000 and 11.0 at 1100, 10.5 is taken, and a first row with total
          // 11.4 gets 0.9 mm.
          if (Lead.Second <= *FPreviousTime) FPreviousRainTotal = Lead.Total;
        }
      }
      // Makes this a single question, and stops Lead from collecting further totals.
      FPreviousRow = nullptr;
      // Swapping with an empty vector gives the memory back, which clear() would not.
      std::vector<TLeadTotal>().swap(FLeadTotals);
    }
    const std::int64_t Interval =
        FPreviousTime ? MinutesBetween(*FPreviousTime, *Time) : FFirstInterval;
    // The rain since the last total in range; a total that falls was reset.
    const std::optional<double> Total =
        StoredInRange(Record, THistoryRecord::OffsetRainTotal, Limits.RainTotal);
    std::optional<double> Rain;
    // Without a total in range the rain stays empty and the older total is kept: 10.0, an unusable
    // one, then 10.6 gives the third row 0.6 mm.
    if (Total) {
      // The first total known gives 0, as there is nothing to compare it with, and so does a fall
      // from 250.0 to 0.4.
      Rain =
          FPreviousRainTotal && *Total >= *FPreviousRainTotal ? *Total - *FPreviousRainTotal : 0.0;
      // A jump no rain gauge measures in one record is no rain either.
      if (*Rain > Limits.RainJump) Rain.reset();
      // Moves on even when the jump was dropped, so the next row is measured from the new level
      // and does not repeat the jump.
      FPreviousRainTotal = Total;
    }
    // The row before in the order of arrival, not the latest in time.
    FPreviousTime = Time;
    ++FCounts.Rows;
    const TRowInput Input = StoredValues(Record, FUnits, *Time, Interval, Rain, FAltitude);
    for (std::size_t Index = 0; Index < Columns.size(); ++Index) {
      // Each column with a function is overwritten for each row, so nothing carries over from the
      // last one; the others keep their initial cell.
      if (Columns[Index].Value != nullptr) FRow[Index] = Columns[Index].Value(Input);
    }
    // The sink sees the shared row, which the next record overwrites, so it must copy what it
    // wants to keep.
    Sink(FRow);
  }
}

datacheck::TCheckLimits MedianLimits() {
  datacheck::TCheckLimits Limits;
  // Puts the archive's own date range, in whole days, in place of the default bounds; the integer
  // division drops any part of a day. The other limits keep their defaults.
  Limits.EarliestTimestamp =
      static_cast<double>(calendar::EarliestDateTime / calendar::MillisecondsPerDay);
  Limits.AheadDays = static_cast<double>(calendar::LatestDateTime / calendar::MillisecondsPerDay);
  return Limits;
}

}  // namespace archive
