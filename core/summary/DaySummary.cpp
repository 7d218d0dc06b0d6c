// SPDX-License-Identifier: GPL-3.0-or-later
#include "summary/DaySummary.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>

#include "calendar/Calendar.h"
#include "presentation/ParallelRecords.h"
#include "presentation/RecordTexts.h"
#include "presentation/RecordValues.h"
#include "weather/FloatBits.h"

namespace summary {

namespace {

using history::THistoryRecord;

// One default set of limits serves the whole file, so the range checks, the gap limit and the rain
// rules here use the same values.
const datacheck::TCheckLimits Limits;

constexpr calendar::TMilliseconds MillisecondsPerHour = 3'600'000;

// The quantity's number does double duty: it is the bit in Present and the index into Values and
// Stats, so the two must not drift apart.
std::uint16_t Bit(TQuantity Quantity) { return std::uint16_t(1u << static_cast<int>(Quantity)); }

using datacheck::StoredInRange;

// A dew point or wind chill that is not a finite number becomes an absent value, so it cannot
// poison the sums it would be added to.
std::optional<double> Derived(float Value) {
  const std::uint32_t Bits = std::bit_cast<std::uint32_t>(Value);
  if (!weather::IsFiniteSingle(Bits)) return std::nullopt;
  return Value;
}

// Without a value the Present bit stays clear, and that bit alone tells whether the slot in Values
// means anything.
void Put(TSample& Sample, TQuantity Quantity, std::optional<double> Value) {
  if (!Value) return;
  Sample.Values[static_cast<std::size_t>(Quantity)] = *Value;
  Sample.Present |= Bit(Quantity);
}

// A record's values as a sample, its rain left to the caller.
TSample SampleOfRecord(const THistoryRecord& Record, calendar::TMilliseconds Time, double Weight,
                       std::uint16_t Excluded, float DewPoint, float WindChill) {
  TSample Sample;
  Sample.Time = Time;
  Sample.Weight = Weight;
  const std::optional<double> Temp =
      StoredInRange(Record, THistoryRecord::OffsetTempOutdoor, Limits.TempOutdoor);
  const std::optional<double> Humidity =
      StoredInRange(Record, THistoryRecord::OffsetHumidityOutdoor, Limits.HumidityOutdoor);
  const std::optional<double> Speed =
      StoredInRange(Record, THistoryRecord::OffsetWindSpeed, Limits.WindSpeed);
  Put(Sample, TQuantity::TempOutdoor, Temp);
  Put(Sample, TQuantity::HumidityOutdoor, Humidity);
  Put(Sample, TQuantity::PressureRel,
      StoredInRange(Record, THistoryRecord::OffsetPressureRel, Limits.PressureRel));
  Put(Sample, TQuantity::WindSpeed, Speed);
  Put(Sample, TQuantity::WindGust,
      StoredInRange(Record, THistoryRecord::OffsetWindGust, Limits.WindGust));
  // Derived only of values in range, as the archive rows are.
  if (Temp && Humidity) Put(Sample, TQuantity::DewPoint, Derived(DewPoint));
  // The wind chill needs both temperature and speed. If either is out of range, the derived single
  // is ignored even when it is finite.
  if (Temp && Speed) Put(Sample, TQuantity::WindChill, Derived(WindChill));
  const std::uint32_t Sector = Record.WindDirection();
  // A sector outside the limits leaves the direction absent, while the speed still counts. Sector
  // 4, for instance, becomes 4 * 22.5 = 90 degrees.
  if (Sector >= Limits.WindDirection.Min && Sector <= Limits.WindDirection.Max) {
    Sample.Direction = Sector * 22.5;
    Sample.Present |= TSample::DirectionBit;
  }
  // What a value is derived from takes the derived value with it.
  std::uint16_t Out = Excluded;
  if (Out & Bit(TQuantity::TempOutdoor))
    Out |= Bit(TQuantity::DewPoint) | Bit(TQuantity::WindChill);
  if (Out & Bit(TQuantity::HumidityOutdoor)) Out |= Bit(TQuantity::DewPoint);
  if (Out & Bit(TQuantity::WindSpeed)) Out |= Bit(TQuantity::WindChill) | TSample::DirectionBit;
  // Exclusion only clears bits, so the numbers stay in Values unread. Excluding the temperature,
  // for example, clears three bits: temperature, dew point and wind chill. A rain bit in Excluded
  // has no effect here, as rain is not yet set; TRecordWalk::Visit heeds it.
  Sample.Present &= static_cast<std::uint16_t>(~Out);
  return Sample;
}

// The dew point and the wind chill of each record, two singles a record, made on the threads of
// the presentation's block makers: the derivations are most of a summary's work.
std::vector<float> DerivedValues(std::span<const THistoryRecord> Records) {
  // At two singles of four bytes a record, a full block holds 16,384 * 8 = 131,072 bytes.
  constexpr std::size_t BlockSize = 16'384;
  std::vector<float> Values;
  Values.reserve(2 * Records.size());
  // The first function fills a block's own Result and shares only the records, which it just
  // reads. The second appends the blocks, which must arrive in record order: callers find the pair
  // of record i at 2 * i and 2 * i + 1.
  presentation::MakeBlocksInOrder(
      Records.size(), BlockSize,
      [&Records](std::size_t Begin, std::size_t End, std::string& Result) {
        // The string is used as a plain byte buffer, so its size is in bytes and the floats go in
        // and out by memcpy.
        Result.resize((End - Begin) * 2 * sizeof(float));
        for (std::size_t Index = Begin; Index < End; ++Index) {
          const float Pair[2] = {presentation::DewPointValue(Records[Index]),
                                 presentation::WindChillValue(Records[Index])};
          std::memcpy(Result.data() + (Index - Begin) * sizeof Pair, Pair, sizeof Pair);
        }
      },
      [&Values](std::string& Result) {
        const std::size_t Count = Result.size() / sizeof(float);
        const std::size_t Start = Values.size();
        Values.resize(Start + Count);
        std::memcpy(Values.data() + Start, Result.data(), Result.size());
      });
  return Values;
}

// The cosine and sine of the angles of the sixteen sectors, as TDayBuilder reckons them.
struct TSectorVectors {
  std::array<double, 16> Cos{};
  std::array<double, 16> Sin{};
  TSectorVectors() {
    for (int Sector = 0; Sector < 16; ++Sector) {
      // Turns a compass angle, clockwise from north, into a mathematical one, counterclockwise
      // from east. Sector 0 gives 90 degrees (cosine about 0, sine 1), sector 4 gives 0 degrees
      // (cosine 1, sine 0).
      const double Angle = (90.0 - Sector * 22.5) * (std::numbers::pi / 180.0);
      Cos[static_cast<std::size_t>(Sector)] = std::cos(Angle);
      Sin[static_cast<std::size_t>(Sector)] = std::sin(Angle);
    }
  }
};

// The median of whole-second intervals: of 2n or 2n - 1 the n-th shortest.
double MedianOf(std::vector<std::uint32_t>& Seconds) {
  // Zero stands for "no interval known"; TDayBuilder and TRecordWalk test for a median above zero
  // before they use it.
  if (Seconds.empty()) return 0;
  // With 5 or 6 intervals Middle is 2, the third shortest, so the result is always an interval
  // that occurred and never an average of two.
  const std::size_t Middle = (Seconds.size() - 1) / 2;
  // Only the middle element needs its place, which is cheaper than a full sort, but it leaves the
  // caller's vector reordered.
  std::nth_element(Seconds.begin(), Seconds.begin() + static_cast<std::ptrdiff_t>(Middle),
                   Seconds.end());
  return Seconds[Middle];
}

}  // namespace

// The strict comparisons keep the time at which an extreme was first reached. Sum and Count weigh
// each value alike, while WeightedSum and Weight carry the seconds each value stands for.
void TStat::Add(double Value, calendar::TMilliseconds Time, double Seconds) {
  if (Count == 0 || Value < Min) {
    Min = Value;
    MinTime = Time;
  }
  if (Count == 0 || Value > Max) {
    Max = Value;
    MaxTime = Time;
  }
  ++Count;
  Sum += Value;
  WeightedSum += Value * Seconds;
  Weight += Seconds;
}

// The argument must cover a later time than this one: on equal extremes the time already held
// stays, which is then the earlier.
void TStat::Merge(const TStat& Later) {
  // An empty statistic has no real Min or Max, and without this return its initial values would be
  // compared as if they were measured.
  if (Later.Count == 0) return;
  if (Count == 0 || Later.Min < Min) {
    Min = Later.Min;
    MinTime = Later.MinTime;
  }
  if (Count == 0 || Later.Max > Max) {
    Max = Later.Max;
    MaxTime = Later.MaxTime;
  }
  Count += Later.Count;
  Sum += Later.Sum;
  WeightedSum += Later.WeightedSum;
  Weight += Later.Weight;
}

// The mean is weighted by time: 10 degrees for 300 s and 20 degrees for 900 s give 21,000 / 1,200
// = 17.5. Without any weight there is no mean, even if values were counted.
std::optional<double> TStat::Mean() const {
  if (!(Weight > 0)) return std::nullopt;
  return WeightedSum / Weight;
}

// Converts the summed vector back to a compass angle from 0 up to 360. X = -1, Y = 0 has the angle
// 180, so 90 - 180 = -90, which becomes 270. A day of nothing but calm adds only zeros and so has
// no direction.
std::optional<double> TWindStat::Direction() const {
  if (X == 0 && Y == 0) return std::nullopt;
  const double Degrees = 90.0 - std::atan2(Y, X) * (180.0 / std::numbers::pi);
  return Degrees >= 0 ? Degrees : Degrees + 360.0;
}

// The two methods differ when the temperature crosses the base. With a base of 15, half a day at
// 10 and half at 20 give 2.5 integrated, but 0 from the mean of 15. A day without temperatures
// yields no value, not zero.
std::optional<double> HeatingDegreeDays(const TDay& Day, const TSummaryOptions& Options) {
  const TStat& Temp = Day.Stats[static_cast<std::size_t>(TQuantity::TempOutdoor)];
  if (Options.DegreeDays == TDegreeDays::Integrated) {
    if (Temp.Count == 0) return std::nullopt;
    return Day.HeatIntegrated;
  }
  const std::optional<double> Mean = Temp.Mean();
  if (!Mean) return std::nullopt;
  return std::max(Options.BaseHeat - *Mean, 0.0);
}

// The mirror of HeatingDegreeDays: only the part of the temperature above BaseCool counts, and the
// same days have no value.
std::optional<double> CoolingDegreeDays(const TDay& Day, const TSummaryOptions& Options) {
  const TStat& Temp = Day.Stats[static_cast<std::size_t>(TQuantity::TempOutdoor)];
  if (Options.DegreeDays == TDegreeDays::Integrated) {
    if (Temp.Count == 0) return std::nullopt;
    return Day.CoolIntegrated;
  }
  const std::optional<double> Mean = Temp.Mean();
  if (!Mean) return std::nullopt;
  return std::max(*Mean - Options.BaseCool, 0.0);
}

// With a start hour of 9, a sample at exactly 09:00 still belongs to the day before, and one a
// millisecond later opens the new day.
std::int64_t DayOfTime(calendar::TMilliseconds Time, int DayStartHour) {
  // The end of a day belongs to it: a sample at 24:00 closes the day before.
  return calendar::DayAndTimeOfTime(Time - 1 - DayStartHour * MillisecondsPerHour).DayNumber;
}

TDayBuilder::TDayBuilder(const TSummaryOptions& Options, double MedianSeconds)
    : FOptions(Options), FMedianSeconds(MedianSeconds) {}

// Samples must come in time order, since each is compared only with the last day opened. A sample
// going back to an earlier day would open a second entry for it.
void TDayBuilder::Add(const TSample& Sample) {
  const std::int64_t DayNumber = DayOfTime(Sample.Time, FOptions.DayStartHour);
  if (FDays.empty() || FDays.back().DayNumber != DayNumber) {
    TDay Day;
    Day.DayNumber = DayNumber;
    // The number of records a full day would hold: a median of 300 s gives 86,400 / 300 = 288. The
    // cap keeps a tiny median from overflowing the 32-bit count, and without a median Expected
    // keeps its initial value.
    if (FMedianSeconds > 0) {
      Day.Expected = static_cast<std::uint32_t>(
          std::min(std::llround(calendar::SecondsPerDay / FMedianSeconds), 86'400LL * 1000));
    }
    FDays.push_back(Day);
    // The sliding hour of rain starts afresh with each day, so the wettest hour of a day holds no
    // rain from the day before.
    FHour.clear();
    FHourFirst = 0;
    FHourSum = 0;
  }
  TDay& Day = FDays.back();
  ++Day.Records;
  for (std::size_t Index = 0; Index < QuantityCount; ++Index) {
    if (Sample.Present & (1u << Index))
      Day.Stats[Index].Add(Sample.Values[Index], Sample.Time, Sample.Weight);
  }
  const std::size_t TempIndex = static_cast<std::size_t>(TQuantity::TempOutdoor);
  if (Sample.Present & (1u << TempIndex)) {
    const double Temp = Sample.Values[TempIndex];
    // Each sample adds its excess over or under the base times its share of a day: 10 degrees
    // below the base for 21,600 s adds 10 * 0.25 = 2.5. Time no sample stands for adds nothing.
    const double Share = Sample.Weight / calendar::SecondsPerDay;
    Day.HeatIntegrated += std::max(FOptions.BaseHeat - Temp, 0.0) * Share;
    Day.CoolIntegrated += std::max(Temp - FOptions.BaseCool, 0.0) * Share;
  }
  const std::size_t Speed = static_cast<std::size_t>(TQuantity::WindSpeed);
  const std::size_t Gust = static_cast<std::size_t>(TQuantity::WindGust);
  // The high of the wind: the gust first, then the speed, the first time each was reached.
  for (const std::size_t Index : {Gust, Speed}) {
    if (!(Sample.Present & (1u << Index))) continue;
    if (Day.Wind.HighCount == 0 || Sample.Values[Index] > Day.Wind.High) {
      Day.Wind.High = Sample.Values[Index];
      Day.Wind.HighTime = Sample.Time;
    }
    // Counts values, not samples: a sample with both gust and speed adds two. Zero means that High
    // holds nothing yet.
    ++Day.Wind.HighCount;
  }
  if (Sample.Present & (1u << Speed)) {
    const double Value = Sample.Values[Speed];
    // Metres per second times seconds, in kilometres: 5 m/s for 300 s is 1.5 km.
    Day.Wind.RunKm += Value * Sample.Weight / 1000.0;
    if (Sample.Present & TSample::DirectionBit) {
      // Where the wind goes, from the compass angle of where it comes from; the sectors' from a
      // table of the same values.
      static const TSectorVectors Sectors;
      const double Sector = Sample.Direction / 22.5;
      double Cos = 0;
      double Sin = 0;
      // The bounds are tested before the conversion to int and the table access. Directions that
      // are not a whole sector from 0 to 15 take the slower path below.
      if (Sector >= 0 && Sector <= 15 && Sector == static_cast<int>(Sector)) {
        Cos = Sectors.Cos[static_cast<std::size_t>(Sector)];
        Sin = Sectors.Sin[static_cast<std::size_t>(Sector)];
      } else {
        const double Angle = (90.0 - Sample.Direction) * (std::numbers::pi / 180.0);
        Cos = std::cos(Angle);
        Sin = std::sin(Angle);
      }
      // Each direction weighs by speed times duration, so a long strong wind outweighs a brief
      // light one and calm has no say.
      Day.Wind.X += Sample.Weight * Value * Cos;
      Day.Wind.Y += Sample.Weight * Value * Sin;
    }
  }
  if (Sample.Present & TSample::RainBit) {
    Day.RainMm += Sample.RainMm;
    ++Day.RainCount;
    FHour.push_back({Sample.Time, Sample.RainMm});
    FHourSum += Sample.RainMm;
    // Keeps what fell in the last hour, its start excluded: at 12:00 the entry of 11:00 goes. The
    // loop needs no end check, because the entry just pushed is newer than the limit and stops it.
    while (FHour[FHourFirst].Time <= Sample.Time - MillisecondsPerHour) {
      FHourSum -= FHour[FHourFirst].Mm;
      ++FHourFirst;
    }
    // Entries passed over are only skipped by index at first and erased in bulk here, as erasing
    // from the front of a vector each time would move all the rest.
    if (FHourFirst > 4096) {
      FHour.erase(FHour.begin(), FHour.begin() + static_cast<std::ptrdiff_t>(FHourFirst));
      FHourFirst = 0;
    }
    // Taken after the old entries are gone, so that the sum spans no more than an hour.
    Day.MaxHourRainMm = std::max(Day.MaxHourRainMm, FHourSum);
  }
}

std::vector<TDay> TDayBuilder::Take() {
  FHour.clear();
  FHourFirst = 0;
  FHourSum = 0;
  return std::move(FDays);
}

// Turns a finding into the bits that SampleOfRecord and TRecordWalk::Visit leave out. No value
// means that the summary can use the record as it is.
std::optional<TExclusion> ExclusionOfFinding(const datacheck::TFinding& Finding,
                                             std::size_t Index) {
  if (!datacheck::IsRemovable(Finding)) return std::nullopt;
  // With a wrong time none of the values can be placed in a day, so this comes before the field is
  // looked at.
  if (Finding.Rule == datacheck::TRule::Time) return TExclusion{Index, AllBits};
  switch (Finding.Field) {
    case presentation::PresentedTempOutdoor:
      return TExclusion{Index, Bit(TQuantity::TempOutdoor)};
    case presentation::PresentedHumidityOutdoor:
      return TExclusion{Index, Bit(TQuantity::HumidityOutdoor)};
    case presentation::PresentedDewPoint:
      return TExclusion{Index, Bit(TQuantity::DewPoint)};
    case presentation::PresentedWindChill:
      return TExclusion{Index, Bit(TQuantity::WindChill)};
    case presentation::PresentedPressureRel:
      return TExclusion{Index, Bit(TQuantity::PressureRel)};
    case presentation::PresentedWindSpeed:
      return TExclusion{Index, Bit(TQuantity::WindSpeed)};
    case presentation::PresentedGust:
      return TExclusion{Index, Bit(TQuantity::WindGust)};
    case presentation::PresentedWindDirection:
      return TExclusion{Index, TSample::DirectionBit};
    case presentation::PresentedRainTotal:
    case presentation::PresentedRainRelative:
      // The summary takes its rain only from the total, so findings on either rain field lead to
      // the same bit.
      return TExclusion{Index, TSample::RainBit};
    case presentation::PresentedPressureAbs:
    case presentation::PresentedTempIndoor:
    case presentation::PresentedHumidityIndoor:
      return std::nullopt;  // no part of the summary
    // A field not named above takes the whole record out.
    default:
      return TExclusion{Index, AllBits};
  }
}

// One showable record after another in time order, each time stamp once, into days: the time
// each stands for, its rain from the totals, its findings counted.
struct TRecordWalk {
  // Without a median, a record stands for one second at most. The first record has no predecessor
  // to measure from and gets the median itself.
  TRecordWalk(const TSummaryOptions& Options, double MedianSeconds)
      : MostSeconds(MedianSeconds > 0 ? Limits.GapFactor * MedianSeconds : 1),
        FirstSeconds(MedianSeconds > 0 ? MedianSeconds : 1),
        Builder(Options, MedianSeconds) {}

  // Times must rise strictly from call to call, which the callers ensure by dropping duplicates
  // and sorting or skipping records out of order. Each record stands for the time since the one
  // before it.
  void Visit(const THistoryRecord& Record, calendar::TMilliseconds Time, std::uint16_t Bits,
             float DewPoint, float WindChill, TRecordCounts& Counts) {
    // A record after a gap stands for no more time than the data check lets pass.
    const double Seconds =
        Previous ? std::min<double>(static_cast<double>(Time - *Previous) / 1000.0, MostSeconds)
                 : FirstSeconds;
    // Set before the early return, so a record in doubt still ends the interval and its time is
    // not passed on to the next record.
    Previous = Time;
    if (Bits == AllBits) {
      // The record's time is in doubt: it neither stands for time nor counts in its day.
      ++Counts.FindingRecords;
      return;
    }
    TSample Sample = SampleOfRecord(Record, Time, Seconds, Bits, DewPoint, WindChill);
    bool Reset = false;
    // An excluded or out-of-range total leaves PreviousTotal alone, so the next good total also
    // brings the rain that fell in between.
    if (!(Bits & TSample::RainBit)) {
      const std::optional<double> Total =
          StoredInRange(Record, THistoryRecord::OffsetRainTotal, Limits.RainTotal);
      if (Total) {
        // The first total has nothing to be compared with. It counts as a rain reading of 0 mm,
        // since what the gauge held before is not this record's rain.
        if (!PreviousTotal) {
          Sample.RainMm = 0;
          Sample.Present |= TSample::RainBit;
        } else if (*Total >= *PreviousTotal) {
          // A rise from 10.0 to 10.5 gives 0.5 mm. A rise beyond RainJump gives no rain reading at
          // all, rather than one of zero.
          if (*Total - *PreviousTotal <= Limits.RainJump) {
            Sample.RainMm = *Total - *PreviousTotal;
            Sample.Present |= TSample::RainBit;
          }
        } else if (*Total <= Limits.RainResetBelow) {
          // The gauge was reset: what it holds now fell since.
          Sample.RainMm = *Total;
          Sample.Present |= TSample::RainBit;
          Reset = true;
        }
        // The new total becomes the base even if its change was rejected. Otherwise every later
        // total would be measured against the old base and be rejected too.
        PreviousTotal = Total;
      }
    }
    // Add goes first because it opens the record's day; CountFinding and CountReset are given no
    // time and rely on that.
    Builder.Add(Sample);
    if (Bits != 0) {
      Builder.CountFinding();
      ++Counts.FindingRecords;
    }
    if (Reset) {
      Builder.CountReset();
      ++Counts.RainResets;
    }
  }

  double MostSeconds;
  double FirstSeconds;
  TDayBuilder Builder;
  // The time of the last record visited, including those whose time is in doubt.
  std::optional<calendar::TMilliseconds> Previous;
  // The last total that was in range and not excluded, which may be several records back.
  std::optional<double> PreviousTotal;
};

namespace {

// A time stamp's time when it shows a date-time.
std::optional<calendar::TMilliseconds> ShowableTime(const THistoryRecord& Record) {
  const std::optional<calendar::TMilliseconds> Time = calendar::TimestampTime(Record.Timestamp());
  // Time stamps that convert but lie outside the date-times that can be shown are treated like
  // those that do not convert.
  if (!Time || *Time < calendar::EarliestDateTime || *Time > calendar::LatestDateTime)
    return std::nullopt;
  return Time;
}

}  // namespace

// May be called block by block, as FLast carries the last time over to the next call and no
// interval is lost between blocks.
void TTimeScan::Add(std::span<const THistoryRecord> Records) {
  for (const THistoryRecord& Record : Records) {
    const std::optional<calendar::TMilliseconds> Time = ShowableTime(Record);
    if (!Time) continue;
    // A step back is remembered for good. It still enters the counts below, where its negative
    // length is raised to one second.
    if (FLast && *Time < *FLast) FOrdered = false;
    if (FLast && *Time != *FLast) {
      // Rounds to the nearest second: 299,600 ms gives 300. The upper cap keeps the value within
      // 32 bits.
      const std::int64_t Seconds = std::min<std::int64_t>((*Time - *FLast + 500) / 1000, 1LL << 31);
      const auto Interval = static_cast<std::uint32_t>(std::max<std::int64_t>(1, Seconds));
      if (Interval < ShortLimit) {
        // FShort is indexed by the interval in seconds and at least doubles when it grows, so
        // rising intervals do not resize it each time. Rare long ones go to FLong instead of
        // stretching the table.
        if (Interval >= FShort.size())
          FShort.resize(std::max<std::size_t>(Interval + 1, 2 * FShort.size()));
        ++FShort[Interval];
      } else {
        ++FLong[Interval];
      }
      ++FCount;
    }
    FLast = Time;
  }
}

// Finds the median from the counts without keeping the intervals. With two of 60 s and three of
// 300 s, Left starts at 3, drops to 1 after the 60s, and the 300s cover it. FLong must run in
// ascending order for this to hold.
double TTimeScan::MedianSeconds() const {
  if (FCount == 0) return 0;
  // Of 2n or 2n - 1 intervals the n-th shortest.
  std::uint64_t Left = (FCount - 1) / 2 + 1;
  for (std::size_t Interval = 0; Interval < FShort.size(); ++Interval) {
    if (FShort[Interval] >= Left) return static_cast<double>(Interval);
    Left -= FShort[Interval];
  }
  for (const auto& [Interval, Count] : FLong) {
    if (Count >= Left) return static_cast<double>(Interval);
    Left -= Count;
  }
  return 0;
}

// The stream sees each record once, so the median must be known beforehand, as from a TTimeScan
// over the same records.
TRecordStream::TRecordStream(const TSummaryOptions& Options, double MedianSeconds)
    : FWalk(std::make_unique<TRecordWalk>(Options, MedianSeconds)) {
  FSummary.MedianSeconds = MedianSeconds;
}

// Defined here, where TRecordWalk is a complete type, as the unique_ptr needs that to delete it.
TRecordStream::~TRecordStream() = default;

void TRecordStream::Add(std::span<const THistoryRecord> Records,
                        std::span<const std::uint16_t> Bits) {
  // Made for the whole block, skipped records included, so that the pairs line up with the record
  // index.
  const std::vector<float> Derivations = DerivedValues(Records);
  for (std::size_t Index = 0; Index < Records.size(); ++Index) {
    const std::optional<calendar::TMilliseconds> Time = ShowableTime(Records[Index]);
    if (!Time) {
      ++FSummary.Counts.Unshowable;
      continue;
    }
    if (FLast && *Time <= *FLast) {
      // Equal time stamps count once; an earlier one is out of the order this walk needs.
      if (*Time == *FLast) {
        ++FSummary.Counts.Duplicates;
      } else {
        // Such a record is counted but left out of the days, unlike in SummarizeRecords, which
        // sorts it into place.
        ++FSummary.Counts.OutOfOrder;
      }
      continue;
    }
    // Only records that are used move FLast on, so a stray early time stamp does not let the
    // following ones back in. It outlasts the call and so catches duplicates across blocks.
    FLast = Time;
    // Bits is either empty, meaning nothing is excluded, or holds one entry for each record of
    // this block.
    FWalk->Visit(Records[Index], *Time, Bits.empty() ? 0 : Bits[Index], Derivations[2 * Index],
                 Derivations[2 * Index + 1], FSummary.Counts);
  }
}

TRecordSummary TRecordStream::Take() {
  FSummary.Days = FWalk->Builder.Take();
  return std::move(FSummary);
}

// Works in two walks over the same time order: the first finds the median interval, which the
// second needs to limit the time after gaps and to reckon the expected records.
TRecordSummary SummarizeRecords(std::span<const THistoryRecord> Records,
                                const TSummaryOptions& Options,
                                std::span<const TExclusion> Excluded) {
  TRecordSummary Result;
  // The showable records by time: an index only where the file is out of order.
  struct TEntry {
    calendar::TMilliseconds Time;
    std::size_t Index;
  };
  // Each record's time once: the rest of the work walks these.
  constexpr calendar::TMilliseconds NoTime = std::numeric_limits<calendar::TMilliseconds>::min();
  std::vector<calendar::TMilliseconds> Times(Records.size());
  std::vector<TEntry> Order;
  bool Ordered = true;
  std::optional<calendar::TMilliseconds> Last;
  std::uint64_t Showable = 0;
  for (std::size_t Index = 0; Index < Records.size(); ++Index) {
    const std::optional<calendar::TMilliseconds> Time =
        calendar::TimestampTime(Records[Index].Timestamp());
    if (!Time || *Time < calendar::EarliestDateTime || *Time > calendar::LatestDateTime) {
      Times[Index] = NoTime;
      ++Result.Counts.Unshowable;
      continue;
    }
    Times[Index] = *Time;
    // Compares neighbours only: of the times 1, 5, 3, 4 just the 3 counts as out of order, but one
    // is enough to require the sort.
    if (Last && *Time < *Last) {
      ++Result.Counts.OutOfOrder;
      Ordered = false;
    }
    Last = Time;
    ++Showable;
  }
  if (!Ordered) {
    Order.reserve(static_cast<std::size_t>(Showable));
    for (std::size_t Index = 0; Index < Records.size(); ++Index) {
      if (Times[Index] != NoTime) Order.push_back({Times[Index], Index});
    }
    // Stable, so among equal time stamps the record that comes first in the file stays first and
    // is the one ForEach keeps.
    std::stable_sort(Order.begin(), Order.end(),
                     [](const TEntry& A, const TEntry& B) { return A.Time < B.Time; });
    // Frees the memory, not just the contents. From here on ForEach reads only Order.
    std::vector<calendar::TMilliseconds>().swap(Times);
  }
  // Walks the showable records in time order, each time stamp once.
  const auto ForEach = [&](const auto& Visit) {
    std::optional<calendar::TMilliseconds> Previous;
    if (!Ordered) {
      for (const TEntry& Entry : Order) {
        if (Previous && Entry.Time == *Previous) continue;
        Previous = Entry.Time;
        Visit(Entry.Index, Entry.Time);
      }
      return;
    }
    for (std::size_t Index = 0; Index < Records.size(); ++Index) {
      const calendar::TMilliseconds Time = Times[Index];
      if (Time == NoTime || (Previous && Time == *Previous)) continue;
      Previous = Time;
      Visit(Index, Time);
    }
  };
  std::vector<std::uint32_t> Intervals;
  Intervals.reserve(static_cast<std::size_t>(Showable));
  std::uint64_t Distinct = 0;
  {
    std::optional<calendar::TMilliseconds> Previous;
    ForEach([&](std::size_t, calendar::TMilliseconds Time) {
      ++Distinct;
      if (Previous) {
        // Rounded and bounded just as in TTimeScan::Add, so both ways reach the same median for
        // records in order.
        const std::int64_t Seconds =
            std::min<std::int64_t>((Time - *Previous + 500) / 1000, 1LL << 31);
        Intervals.push_back(static_cast<std::uint32_t>(std::max<std::int64_t>(1, Seconds)));
      }
      Previous = Time;
    });
  }
  Result.Counts.Duplicates = Showable - Distinct;
  Result.MedianSeconds = MedianOf(Intervals);
  std::vector<std::uint32_t>().swap(Intervals);
  // The exclusions of a record: Excluded is by index, ascending, which the walk in time order
  // is not, so they are looked up.
  const auto ExcludedBits = [&](std::size_t Index) -> std::uint16_t {
    auto Found = std::lower_bound(Excluded.begin(), Excluded.end(), Index,
                                  [](const TExclusion& E, std::size_t I) { return E.Index < I; });
    std::uint16_t Bits = 0;
    // Several findings on one record add up, so their bits are combined.
    for (; Found != Excluded.end() && Found->Index == Index; ++Found) Bits |= Found->Bits;
    return Bits;
  };

  // Indexed by the place in Records, not by time, which is why the walk passes the index along.
  const std::vector<float> Derivations = DerivedValues(Records);
  TRecordWalk Walk(Options, Result.MedianSeconds);
  ForEach([&](std::size_t Index, calendar::TMilliseconds Time) {
    Walk.Visit(Records[Index], Time, Excluded.empty() ? 0 : ExcludedBits(Index),
               Derivations[2 * Index], Derivations[2 * Index + 1], Result.Counts);
  });
  Result.Days = Walk.Builder.Take();
  return Result;
}

// Days must be in ascending order: a new period starts whenever the year or month differs from the
// last one, so a month met again later would appear twice. By year, Month is 0.
std::vector<TPeriod> SummarizePeriods(std::span<const TDay> Days, const TSummaryOptions& Options,
                                      bool ByYear) {
  std::vector<TPeriod> Periods;
  const std::size_t Temp = static_cast<std::size_t>(TQuantity::TempOutdoor);
  std::array<double, QuantityCount> MeanSums{};
  double HighSum = 0;
  double LowSum = 0;
  // Averages the daily means with each day weighing the same, however many records it has.
  // Quantities without any mean keep their initial value.
  const auto Close = [&] {
    if (Periods.empty()) return;
    TPeriod& Period = Periods.back();
    for (std::size_t Index = 0; Index < QuantityCount; ++Index) {
      if (Period.DaysWithMean[Index] > 0) {
        Period.MeanOfDays[Index] = MeanSums[Index] / Period.DaysWithMean[Index];
      }
    }
  };
  std::uint32_t TempDays = 0;
  for (const TDay& Day : Days) {
    const calendar::TCalendarDate Date = calendar::DateOfDayNumber(Day.DayNumber);
    const unsigned Month = ByYear ? 0 : Date.Month;
    if (Periods.empty() || Periods.back().Year != Date.Year || Periods.back().Month != Month) {
      // The sums still belong to the period now ending, so they must be used before they are reset
      // below.
      if (!Periods.empty() && TempDays > 0) {
        Periods.back().MeanOfHighs = HighSum / TempDays;
        Periods.back().MeanOfLows = LowSum / TempDays;
      }
      Close();
      Periods.push_back(TPeriod{});
      Periods.back().Year = Date.Year;
      Periods.back().Month = Month;
      MeanSums = {};
      HighSum = LowSum = 0;
      TempDays = 0;
    }
    TPeriod& Period = Periods.back();
    ++Period.Days;
    for (std::size_t Index = 0; Index < QuantityCount; ++Index) {
      Period.Stats[Index].Merge(Day.Stats[Index]);
      if (const std::optional<double> Mean = Day.Stats[Index].Mean()) {
        MeanSums[Index] += *Mean;
        ++Period.DaysWithMean[Index];
      }
    }
    const TStat& DayTemp = Day.Stats[Temp];
    if (DayTemp.Count > 0) {
      ++TempDays;
      HighSum += DayTemp.Max;
      LowSum += DayTemp.Min;
      // The classes overlap: a day with a high of -5 and a low of -20 counts as ice, frost and
      // very cold day at once.
      if (DayTemp.Max >= 30.0) ++Period.HotDays;
      if (DayTemp.Max <= 0.0) ++Period.IceDays;
      if (DayTemp.Min <= 0.0) ++Period.FrostDays;
      if (DayTemp.Min <= -20.0) ++Period.VeryColdDays;
    }
    if (Day.Wind.HighCount > 0 &&
        (Period.Wind.HighCount == 0 || Day.Wind.High > Period.Wind.High)) {
      Period.Wind.High = Day.Wind.High;
      Period.Wind.HighTime = Day.Wind.HighTime;
      Period.WindHighDay = Day.DayNumber;
    }
    Period.Wind.HighCount += Day.Wind.HighCount;
    // The vectors are added rather than the directions averaged, so 350 and 10 degrees meet at
    // north and not at 180.
    Period.Wind.X += Day.Wind.X;
    Period.Wind.Y += Day.Wind.Y;
    Period.Wind.RunKm += Day.Wind.RunKm;
    if (Day.RainCount > 0) {
      // On equal amounts the first day stays. The first day with a reading sets the maximum even
      // at 0 mm.
      if (Period.RainCount == 0 || Day.RainMm > Period.MaxDayRainMm) {
        Period.MaxDayRainMm = Day.RainMm;
        Period.MaxDayRainDay = Day.DayNumber;
      }
      // These classes nest: 30 mm counts as a rain day, a wet day and a soak day.
      if (Day.RainMm >= 0.3) ++Period.RainDays;
      if (Day.RainMm >= 3.0) ++Period.WetDays;
      if (Day.RainMm >= 30.0) ++Period.SoakDays;
    }
    Period.RainMm += Day.RainMm;
    Period.RainCount += Day.RainCount;
    Period.MaxHourRainMm = std::max(Period.MaxHourRainMm, Day.MaxHourRainMm);
    // Days without temperatures have no value here and add nothing to the sum.
    if (const std::optional<double> Heat = HeatingDegreeDays(Day, Options))
      Period.HeatDegreeDays += *Heat;
    if (const std::optional<double> Cool = CoolingDegreeDays(Day, Options))
      Period.CoolDegreeDays += *Cool;
    Period.Records += Day.Records;
    Period.Expected += Day.Expected;
    Period.Findings += Day.Findings;
    Period.RainResets += Day.RainResets;
  }
  // The loop finishes a period only when the next one begins, so the last is finished here.
  if (!Periods.empty() && TempDays > 0) {
    Periods.back().MeanOfHighs = HighSum / TempDays;
    Periods.back().MeanOfLows = LowSum / TempDays;
  }
  Close();
  return Periods;
}

}  // namespace summary
