#include "archive/ArchiveRows.h"

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#include "datacheck/DataCheck.h"
#include "presentation/RecordValues.h"
#include "weather/FloatBits.h"
#include "weather/MathErrors.h"
#include "weather/Weather.h"

namespace archive {

namespace {

using history::THistoryRecord;

// The ranges outside which a stored value is no measurement: the data check's own.
const datacheck::TCheckLimits Limits;

constexpr double InchesOfMercuryPerHectopascal = 0.0295299830714;
constexpr double MetresPerSecondPerMile = 0.44704;
constexpr double MillimetresPerInch = 25.4;
constexpr double MillimetresPerCentimetre = 10.0;

constexpr std::int64_t EmptySlot = std::numeric_limits<std::int64_t>::min();

// The stored single at Offset when it is finite and within Range. Tested on its bits first: a
// comparison with a not-a-number would raise the invalid flag.
std::optional<double> InRange(const THistoryRecord& Record, std::size_t Offset,
                              const datacheck::TLimitRange& Range) {
  const std::uint32_t Bits = Record.SingleBitsAt(Offset);
  if (!weather::IsFiniteSingle(Bits)) return std::nullopt;
  const double Value = std::bit_cast<float>(Bits);
  if (Value < Range.Min || Value > Range.Max) return std::nullopt;
  return Value;
}

// A derived single, none where the presentation has none.
std::optional<double> Derived(float Value) {
  if (weather::IsNanSingle(std::bit_cast<std::uint32_t>(Value))) return std::nullopt;
  return Value;
}

std::optional<double> Temperature(TUnitSystem Units, std::optional<double> Celsius) {
  if (!Celsius || Units != TUnitSystem::Us) return Celsius;
  try {
    return weather::CelsiusToFahrenheit(*Celsius);
  } catch (const weather::EMathError&) {
    return std::nullopt;
  }
}

std::optional<double> Pressure(TUnitSystem Units, std::optional<double> Hectopascal) {
  if (!Hectopascal || Units != TUnitSystem::Us) return Hectopascal;
  return *Hectopascal * InchesOfMercuryPerHectopascal;
}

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
  if (Later <= Earlier) return 1;
  return std::max<std::int64_t>(1, (Later - Earlier + 30) / 60);
}

const std::array<TArchiveColumn, 15> Columns{{
    {"dateTime", true, [](const TRowInput& In) { return TCell::Whole(In.DateTime); }},
    {"usUnits", true,
     [](const TRowInput& In) { return TCell::Whole(static_cast<std::int64_t>(In.Units)); }},
    {"interval", true, [](const TRowInput& In) { return TCell::Whole(In.IntervalMinutes); }},
    {"barometer", false,
     [](const TRowInput& In) {
       return TCell::Number(Pressure(
           In.Units, InRange(In.Record, THistoryRecord::OffsetPressureRel, Limits.PressureRel)));
     }},
    {"pressure", false,
     [](const TRowInput& In) {
       return TCell::Number(Pressure(
           In.Units, InRange(In.Record, THistoryRecord::OffsetPressureAbs, Limits.PressureAbs)));
     }},
    {"outTemp", false,
     [](const TRowInput& In) {
       return TCell::Number(Temperature(
           In.Units, InRange(In.Record, THistoryRecord::OffsetTempOutdoor, Limits.TempOutdoor)));
     }},
    {"inTemp", false,
     [](const TRowInput& In) {
       return TCell::Number(Temperature(
           In.Units, InRange(In.Record, THistoryRecord::OffsetTempIndoor, Limits.TempIndoor)));
     }},
    {"outHumidity", false,
     [](const TRowInput& In) {
       return TCell::Number(
           InRange(In.Record, THistoryRecord::OffsetHumidityOutdoor, Limits.HumidityOutdoor));
     }},
    {"inHumidity", false,
     [](const TRowInput& In) {
       return TCell::Number(
           InRange(In.Record, THistoryRecord::OffsetHumidityIndoor, Limits.HumidityIndoor));
     }},
    {"windSpeed", false,
     [](const TRowInput& In) {
       return TCell::Number(
           Speed(In.Units, InRange(In.Record, THistoryRecord::OffsetWindSpeed, Limits.WindSpeed)));
     }},
    {"windDir", false,
     [](const TRowInput& In) {
       const std::uint32_t Sector = In.Record.WindDirection();
       if (Sector < Limits.WindDirection.Min || Sector > Limits.WindDirection.Max) return TCell();
       return TCell::Number(weather::SectorToDegrees(Sector));
     }},
    {"windGust", false,
     [](const TRowInput& In) {
       return TCell::Number(
           Speed(In.Units, InRange(In.Record, THistoryRecord::OffsetWindGust, Limits.WindGust)));
     }},
    {"rain", false, [](const TRowInput& In) { return TCell::Number(Length(In.Units, In.RainMm)); }},
    // The derived values only of values the row has: the grid would derive them from any
    // finite ones, a dew point from a temperature of 3e38 too.
    {"dewpoint", false,
     [](const TRowInput& In) {
       if (!InRange(In.Record, THistoryRecord::OffsetTempOutdoor, Limits.TempOutdoor) ||
           !InRange(In.Record, THistoryRecord::OffsetHumidityOutdoor, Limits.HumidityOutdoor)) {
         return TCell();
       }
       return TCell::Number(Temperature(In.Units, Derived(presentation::DewPointValue(In.Record))));
     }},
    {"windchill", false,
     [](const TRowInput& In) {
       if (!InRange(In.Record, THistoryRecord::OffsetTempOutdoor, Limits.TempOutdoor) ||
           !InRange(In.Record, THistoryRecord::OffsetWindSpeed, Limits.WindSpeed)) {
         return TCell();
       }
       return TCell::Number(
           Temperature(In.Units, Derived(presentation::WindChillValue(In.Record))));
     }},
}};

}  // namespace

std::optional<TUnitSystem> UnitSystemOfCode(std::int64_t Code) {
  for (const TUnitSystem Units : {TUnitSystem::Us, TUnitSystem::Metric, TUnitSystem::MetricWx}) {
    if (Code == static_cast<std::int64_t>(Units)) return Units;
  }
  return std::nullopt;
}

TCell TCell::Number(std::optional<double> Value) {
  if (!Value || !weather::IsFinite(*Value)) return TCell();
  return {TKind::Real, 0, *Value};
}

std::span<const TArchiveColumn> ArchiveColumns() { return Columns; }

std::int64_t IntervalMinutesOfDays(double MedianDays) {
  // Beyond a billion years of minutes the count means nothing more.
  constexpr double MostMinutes = 1e15;
  if (!weather::IsFinite(MedianDays) || !(MedianDays > 0)) return 1;
  const double Minutes = std::min(MedianDays * 1440.0, MostMinutes);
  return std::max<std::int64_t>(1, std::llround(Minutes));
}

TArchiveRows::TArchiveRows(TUnitSystem Units, std::int64_t FirstInterval, TLocalToUnix LocalToUnix)
    : FUnits(Units),
      FFirstInterval(std::max<std::int64_t>(1, FirstInterval)),
      FLocalToUnix(std::move(LocalToUnix)),
      FRow(Columns.size()),
      FTaken(1024, EmptySlot) {}

bool TArchiveRows::Take(std::int64_t Second) {
  if (2 * (FTakenCount + 1) > FTaken.size()) {
    std::vector<std::int64_t> Old(2 * FTaken.size(), EmptySlot);
    Old.swap(FTaken);
    FTakenCount = 0;
    for (const std::int64_t Taken : Old) {
      if (Taken != EmptySlot) Take(Taken);
    }
  }
  const std::size_t Mask = FTaken.size() - 1;
  // Fibonacci hashing spreads seconds that come at regular steps over the whole table.
  std::size_t Slot = static_cast<std::size_t>(
                         (static_cast<std::uint64_t>(Second) * 0x9E37'79B9'7F4A'7C15u) >> 32) &
                     Mask;
  while (FTaken[Slot] != EmptySlot) {
    if (FTaken[Slot] == Second) return false;
    Slot = (Slot + 1) & Mask;
  }
  FTaken[Slot] = Second;
  ++FTakenCount;
  return true;
}

void TArchiveRows::ContinueTable(std::optional<calendar::TMilliseconds> First,
                                 TPreviousRow Previous) {
  FContinueFrom = First;
  FPreviousRow = std::move(Previous);
}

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
    if (FContinueFrom && *Wall < *FContinueFrom) {
      // Only the totals of records before the rows, for the first row's rain.
      if (!Time) continue;
      const std::optional<double> Total =
          InRange(Record, THistoryRecord::OffsetRainTotal, Limits.RainTotal);
      if (Total) FLeadTotals.push_back({*Time, *Total});
      continue;
    }
    if (!Time) {
      ++FCounts.OutsideDates;
      continue;
    }
    if (!Take(*Time)) {
      ++FCounts.SameSecond;
      continue;
    }
    if (!FPreviousTime && FPreviousRow) {
      // The first row of a table that goes on: reckoned against the table's row before it.
      FPreviousTime = FPreviousRow(*Time);
      if (FPreviousTime) {
        for (const TLeadTotal& Lead : FLeadTotals) {
          if (Lead.Second <= *FPreviousTime) FPreviousRainTotal = Lead.Total;
        }
      }
      FPreviousRow = nullptr;
      std::vector<TLeadTotal>().swap(FLeadTotals);
    }
    const std::int64_t Interval =
        FPreviousTime ? MinutesBetween(*FPreviousTime, *Time) : FFirstInterval;
    // The rain since the last total in range; a total that falls was reset.
    const std::optional<double> Total =
        InRange(Record, THistoryRecord::OffsetRainTotal, Limits.RainTotal);
    std::optional<double> Rain;
    if (Total) {
      Rain =
          FPreviousRainTotal && *Total >= *FPreviousRainTotal ? *Total - *FPreviousRainTotal : 0.0;
      // A jump no rain gauge measures in one record is no rain either.
      if (*Rain > Limits.RainJump) Rain.reset();
      FPreviousRainTotal = Total;
    }
    FPreviousTime = Time;
    ++FCounts.Rows;
    const TRowInput Input{Record, FUnits, *Time, Interval, Rain};
    for (std::size_t Index = 0; Index < Columns.size(); ++Index) {
      FRow[Index] = Columns[Index].Value(Input);
    }
    Sink(FRow);
  }
}

}  // namespace archive
