// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/ChartData.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "presentation/ParallelRecords.h"
#include "presentation/RecordValues.h"
#include "weather/FloatBits.h"
#include "weather/MathErrors.h"
#include "weather/Weather.h"

namespace chart {

namespace {

using history::THistoryRecord;

constexpr std::string_view QuantityNames[QuantityCount] = {
    "outdoor temperature", "indoor temperature",
    "dew point",           "wind chill",
    "outdoor humidity",    "indoor humidity",
    "abs. pressure",       "rel. pressure",
    "wind speed",          "gust",
    "wind speed in km/h",  "gust in km/h",
    "rain total",          "relative rain"};
constexpr std::string_view QuantityKeys[QuantityCount] = {
    "temp-outdoor",    "temp-indoor",  "dew-point",    "wind-chill",   "humidity-outdoor",
    "humidity-indoor", "abs-pressure", "rel-pressure", "wind-speed",   "gust",
    "wind-speed-kmh",  "gust-kmh",     "rain-total",   "relative-rain"};
constexpr std::string_view Celsius =
    "\xb0"
    "C";
constexpr std::string_view QuantityUnits[QuantityCount] = {
    Celsius, Celsius, Celsius, Celsius, "%",    "%",  "hPa",
    "hPa",   "m/s",   "m/s",   "km/h",  "km/h", "mm", "mm"};

// Where a quantity's values come from: a stored field, or one of the two derivations. The km/h
// quantities read the values of their field in m/s.
enum TSource : std::uint8_t {
  SourceTempOutdoor,
  SourceTempIndoor,
  SourceHumidityOutdoor,
  SourceHumidityIndoor,
  SourcePressureAbs,
  SourcePressureRel,
  SourceWindSpeed,
  SourceWindGust,
  SourceRainTotal,
  SourceRainRelative,
  SourceDewPoint,
  SourceWindChill,
  SourceCount
};
constexpr std::size_t StoredSourceCount = SourceDewPoint;

constexpr std::size_t StoredOffsets[StoredSourceCount] = {
    THistoryRecord::OffsetTempOutdoor,     THistoryRecord::OffsetTempIndoor,
    THistoryRecord::OffsetHumidityOutdoor, THistoryRecord::OffsetHumidityIndoor,
    THistoryRecord::OffsetPressureAbs,     THistoryRecord::OffsetPressureRel,
    THistoryRecord::OffsetWindSpeed,       THistoryRecord::OffsetWindGust,
    THistoryRecord::OffsetRainTotal,       THistoryRecord::OffsetRainRelative};

struct TQuantitySource {
  TSource Source;
  bool Kmh;  // m/s values shown in km/h, where the grid shows them
};
constexpr TQuantitySource QuantitySources[QuantityCount] = {
    {SourceTempOutdoor, false}, {SourceTempIndoor, false},      {SourceDewPoint, false},
    {SourceWindChill, false},   {SourceHumidityOutdoor, false}, {SourceHumidityIndoor, false},
    {SourcePressureAbs, false}, {SourcePressureRel, false},     {SourceWindSpeed, false},
    {SourceWindGust, false},    {SourceWindSpeed, true},        {SourceWindGust, true},
    {SourceRainTotal, false},   {SourceRainRelative, false}};

// The greatest speed in m/s whose km/h the grid shows: MsToKmh(50) is exactly 180, the limit
// itself, and the next single above gives more. MsToKmh only grows with its argument, so a
// speed is shown in km/h exactly when it is at most this.
constexpr float MostShownMs = 50.0f;

// Values by position. Not zeroed when made: the pool's threads write every one, and touch its
// memory first, in parallel.
using TValues = std::vector<float, history::TDefaultInitAllocator<float>>;

constexpr std::uint32_t NoPosition = std::numeric_limits<std::uint32_t>::max();

// The reduction levels: level 0 holds, for each bucket of BucketSize consecutive points in time
// order, its points of least and greatest value; each level above combines two buckets of the
// one below. A column query combines whole buckets and reads single points only at its two
// edges. The bucket keeps the values beside the positions so that a query reads no value of a
// point it does not return.
constexpr std::size_t BucketSize = 64;

// A point of a bucket: its value as the series holds it (m/s for km/h: the order is the same)
// and its position in time order; NoPosition, the value unused, when there is none.
struct TExtreme {
  float Value = 0.0f;
  std::uint32_t Position = NoPosition;
};

struct TBucket {
  TExtreme Least;
  TExtreme Greatest;

  bool IsEmpty() const { return Least.Position == NoPosition; }

  // Takes Other's points where they are less, or greater, than this bucket's; of equal values
  // the earlier.
  void Take(const TBucket& Other) {
    if (Other.IsEmpty()) return;
    if (IsEmpty()) {
      *this = Other;
      return;
    }
    TakeLeast(Other.Least);
    TakeGreatest(Other.Greatest);
  }
  // The same for one point; the bucket must not be empty.
  void TakeLeast(const TExtreme& Point) {
    if (Point.Value < Least.Value ||
        (Point.Value == Least.Value && Point.Position < Least.Position)) {
      Least = Point;
    }
  }
  void TakeGreatest(const TExtreme& Point) {
    if (Point.Value > Greatest.Value ||
        (Point.Value == Greatest.Value && Point.Position < Greatest.Position)) {
      Greatest = Point;
    }
  }
};

// The first index from Low on, below High, for which InRange is false, or High; InRange holds
// for a run of indices from Low on and for none after. Steps of growing length from Low, then a
// binary search within the last, so that a short run costs few steps.
template <typename TInRange>
std::size_t RunEnd(std::size_t Low, std::size_t High, const TInRange& InRange) {
  for (std::size_t Step = 1; Low < High; Step *= 2) {
    const std::size_t Probe = Low + std::min(Step, High - Low) - 1;
    if (!InRange(Probe)) {
      High = Probe;
      break;
    }
    Low = Probe + 1;
  }
  while (Low < High) {
    const std::size_t Middle = Low + (High - Low) / 2;
    if (InRange(Middle)) {
      Low = Middle + 1;
    } else {
      High = Middle;
    }
  }
  return Low;
}

// Records whose values one thread makes at a time: enough to outweigh handing a block over, a
// whole number of buckets so that each bucket is made by one thread.
constexpr std::size_t ValueBlockSize = 256 * BucketSize;
// Time stamps one thread reads at a time.
constexpr std::size_t TimeBlockSize = 65536;

float SourceValue(TSource Source, const THistoryRecord& Record) {
  switch (Source) {
    case SourceDewPoint:
      return presentation::DewPointValue(Record);
    case SourceWindChill:
      return presentation::WindChillValue(Record);
    default:
      return presentation::StoredValue(Record, StoredOffsets[Source]);
  }
}

// Maps time stamps to pixel columns; see ColumnOf.
class TColumnMap {
 public:
  TColumnMap(double From, double To, int Columns)
      : FFrom(From),
        FScale(From == To ? 0.0L
                          : static_cast<long double>(Columns) /
                                (static_cast<long double>(To) - static_cast<long double>(From))),
        FColumns(Columns) {}

  int Column(double Time) const {
    const long double Place = PlaceOf(Time);
    if (Place < 1.0L) return 0;  // before From, too
    if (Place >= FColumns) return FColumns - 1;
    return static_cast<int>(Place);
  }

  // Whether Time's column is Column or one before it: Column(Time) <= Column without making
  // the place a whole number, which costs the x87 unit a change of its rounding mode.
  bool AtMost(double Time, int Column) const {
    return Column >= FColumns - 1 || PlaceOf(Time) < static_cast<long double>(Column) + 1.0L;
  }

 private:
  long double PlaceOf(double Time) const {
    return (static_cast<long double>(Time) - FFrom) * FScale;
  }

  long double FFrom;
  long double FScale;
  int FColumns;
};

bool IsValidSpan(double From, double To, int Columns) {
  return Columns >= 1 && weather::IsFinite(From) && weather::IsFinite(To) && From <= To;
}

// The records' time order, shared by every series of one range: the finite time stamps in
// ascending order (equal ones in record order), and for each the record's place in the range.
struct TTimeline {
  std::int32_t FirstNumber = 1;
  std::size_t RecordCount = 0;
  // The records with a finite time stamp the caller left out.
  std::size_t BadTimeCount = 0;
  std::vector<double> Times;
  // Empty when the points are the records in their order (the usual case): then position and
  // place are the same.
  std::vector<std::uint32_t> Order;
  // The first time stamp of each bucket: a column's end is looked for among these first, a
  // small array that stays in the cache, then among the time stamps of one bucket.
  std::vector<double> BucketTimes;

  std::size_t Place(std::size_t Position) const {
    return Order.empty() ? Position : Order[Position];
  }
  std::size_t PointCount() const { return Times.size(); }

  // The first position after Position, at most End, whose time stamp lies beyond Column; the
  // time stamp at Position lies in it.
  std::size_t ColumnEnd(std::size_t Position, std::size_t End, const TColumnMap& Map,
                        int Column) const {
    const std::size_t FirstBucket = Position / BucketSize + 1;
    const std::size_t EndBucket = std::max(FirstBucket, (End + BucketSize - 1) / BucketSize);
    const std::size_t Beyond = RunEnd(FirstBucket, EndBucket, [&](std::size_t Bucket) {
      return Map.AtMost(BucketTimes[Bucket], Column);
    });
    // The bucket before Beyond starts in the column, or holds Position.
    const std::size_t Low = std::max(Position + 1, (Beyond - 1) * BucketSize + 1);
    const std::size_t High = std::min(Beyond * BucketSize, End);
    return RunEnd(Low, std::max(Low, High),
                  [&](std::size_t Here) { return Map.AtMost(Times[Here], Column); });
  }
};

}  // namespace

struct TChartSeries::TData {
  TQuantity Quantity = TQuantity::TempOutdoor;
  bool Kmh = false;
  std::shared_ptr<const TTimeline> Timeline;
  // By position in the timeline: the value, or a not-a-number where a record gives none (tested
  // on its bits, never in a comparison, which would raise the invalid flag).
  std::shared_ptr<const TValues> Values;
  // Every level's buckets, level 0 first; level k is Buckets[LevelStart[k] .. LevelStart[k + 1]).
  std::vector<TBucket> Buckets;
  std::vector<std::size_t> LevelStart{0};
  std::size_t PointCount = 0;
  // The records whose value the caller left out and the line would otherwise draw.
  std::size_t BadValueCount = 0;
  double FirstTime = 0.0;
  double LastTime = 0.0;

  std::size_t Positions() const { return Timeline->PointCount(); }
  std::size_t LevelCount() const { return LevelStart.size() - 1; }
  std::size_t LevelSize(std::size_t Level) const {
    return LevelStart[Level + 1] - LevelStart[Level];
  }
  const TBucket& Node(std::size_t Level, std::size_t Index) const {
    return Buckets[LevelStart[Level] + Index];
  }
  bool IsEmpty(std::size_t Level, std::size_t Index) const { return Node(Level, Index).IsEmpty(); }

  bool IsKept(float Value) const {
    if (weather::IsNanSingle(std::bit_cast<std::uint32_t>(Value))) return false;
    return !Kmh || Value <= MostShownMs;
  }
  bool Kept(std::size_t Position) const { return IsKept((*Values)[Position]); }

  TChartPoint Point(std::size_t Position) const {
    return Point({(*Values)[Position], static_cast<std::uint32_t>(Position)});
  }
  TChartPoint Point(const TExtreme& Kept) const {
    return {Timeline->Times[Kept.Position],
            Kmh ? weather::MsToKmh(Kept.Value) : static_cast<double>(Kept.Value),
            Timeline->FirstNumber + static_cast<std::int32_t>(Timeline->Place(Kept.Position))};
  }

  // The least and greatest kept points of positions Begin..End-1, read one by one; Count, if
  // given, counts them.
  TBucket Scan(std::size_t Begin, std::size_t End, std::size_t* Count = nullptr) const {
    TBucket Best;
    const float* const Value = Values->data();
    std::size_t Kept = 0;
    for (std::size_t Position = Begin; Position < End; ++Position) {
      const float Here = Value[Position];
      if (!IsKept(Here)) continue;
      ++Kept;
      const auto At = static_cast<std::uint32_t>(Position);
      if (Best.IsEmpty()) {
        Best = {{Here, At}, {Here, At}};
      } else if (Here < Best.Least.Value) {
        Best.Least = {Here, At};
      } else if (Here > Best.Greatest.Value) {
        Best.Greatest = {Here, At};
      }
    }
    if (Count != nullptr) *Count += Kept;
    return Best;
  }

  // The least and greatest kept points of positions Begin..End-1: whole buckets from the levels,
  // the parts of buckets at the edges from their buckets or one by one.
  TBucket Extremes(std::size_t Begin, std::size_t End) const {
    TBucket Best;
    if (Begin == End) return Best;
    if (Begin / BucketSize == (End - 1) / BucketSize) {
      TakePart(Best, Begin, End);
      return Best;
    }
    std::size_t Left = (Begin + BucketSize - 1) / BucketSize;
    std::size_t Right = End / BucketSize;
    const std::size_t LeftEdge = Left * BucketSize;
    const std::size_t RightEdge = Right * BucketSize;
    // Level k's node j covers nodes 2j and 2j + 1 of level k - 1: the usual bottom-up walk of a
    // segment tree, which holds for levels of any size.
    for (std::size_t Level = 0; Left < Right; ++Level, Left /= 2, Right /= 2) {
      if (Left % 2 == 1) Best.Take(Node(Level, Left++));
      if (Right % 2 == 1) Best.Take(Node(Level, --Right));
    }
    TakePart(Best, Begin, LeftEdge);
    TakePart(Best, RightEdge, End);
    return Best;
  }

  // Takes into Best the least and greatest kept points of positions Begin..End-1, all in one
  // bucket. The bucket's own points serve where they lie among those positions, or where they
  // cannot beat Best's; only otherwise are the positions read one by one.
  void TakePart(TBucket& Best, std::size_t Begin, std::size_t End) const {
    if (Begin == End) return;
    const TBucket& Whole = Node(0, Begin / BucketSize);
    if (Whole.IsEmpty()) return;
    const auto Inside = [&](const TExtreme& Point) {
      return Point.Position >= Begin && Point.Position < End;
    };
    const bool LeastInside = Inside(Whole.Least);
    const bool GreatestInside = Inside(Whole.Greatest);
    const bool LeastKnown =
        LeastInside || (!Best.IsEmpty() && Whole.Least.Value > Best.Least.Value);
    const bool GreatestKnown =
        GreatestInside || (!Best.IsEmpty() && Whole.Greatest.Value < Best.Greatest.Value);
    if (!LeastKnown || !GreatestKnown) {
      Best.Take(Scan(Begin, End));
    } else if (Best.IsEmpty()) {
      Best = Whole;  // both inside
    } else {
      if (LeastInside) Best.TakeLeast(Whole.Least);
      if (GreatestInside) Best.TakeGreatest(Whole.Greatest);
    }
  }

  // The greatest level-0 bucket below Bucket that holds a point.
  std::optional<std::size_t> LastBucketBefore(std::size_t Bucket) const {
    std::size_t Level = 0;
    std::size_t Index = Bucket;  // the nodes of Level below Index are left to look at
    while (Index > 0) {
      if (Index % 2 == 1) {
        // Node Index - 1 is a left child whose sibling, Index, is excluded: look at it alone.
        if (!IsEmpty(Level, Index - 1)) return Descend(Level, Index - 1, true);
        --Index;
      } else {
        Index /= 2;
        ++Level;
      }
    }
    return std::nullopt;
  }

  // The least level-0 bucket from Bucket on that holds a point.
  std::optional<std::size_t> FirstBucketFrom(std::size_t Bucket) const {
    std::size_t Level = 0;
    std::size_t Index = Bucket;  // the nodes of Level from Index on are left to look at
    while (Level < LevelCount() && Index < LevelSize(Level)) {
      if (Index % 2 == 1) {
        // Node Index is a right child whose sibling, Index - 1, is excluded.
        if (!IsEmpty(Level, Index)) return Descend(Level, Index, false);
        ++Index;
      } else if (Level + 1 == LevelCount()) {
        return IsEmpty(Level, Index) ? std::nullopt : std::optional(Descend(Level, Index, false));
      } else {
        Index /= 2;
        ++Level;
      }
    }
    return std::nullopt;
  }

  // The last (Rightmost) or first level-0 bucket with a point below a node that has one.
  std::size_t Descend(std::size_t Level, std::size_t Index, bool Rightmost) const {
    while (Level > 0) {
      --Level;
      const std::size_t Right = 2 * Index + 1;
      const bool RightHasPoint = Right < LevelSize(Level) && !IsEmpty(Level, Right);
      Index = Rightmost ? (RightHasPoint ? Right : 2 * Index)
                        : (IsEmpty(Level, 2 * Index) ? Right : 2 * Index);
    }
    return Index;
  }

  // The last kept position below Position.
  std::optional<std::size_t> KeptBefore(std::size_t Position) const {
    if (Position == 0) return std::nullopt;
    const std::size_t Bucket = (Position - 1) / BucketSize;
    for (std::size_t Here = Position; Here-- > Bucket * BucketSize;) {
      if (Kept(Here)) return Here;
    }
    const std::optional<std::size_t> Found = LastBucketBefore(Bucket);
    if (!Found) return std::nullopt;
    for (std::size_t Here = std::min(Positions(), (*Found + 1) * BucketSize);
         Here-- > *Found * BucketSize;) {
      if (Kept(Here)) return Here;
    }
    return std::nullopt;  // not reached: the bucket holds a point
  }

  // The first kept position from Position on.
  std::optional<std::size_t> KeptFrom(std::size_t Position) const {
    if (Position >= Positions()) return std::nullopt;
    const std::size_t Bucket = Position / BucketSize;
    for (std::size_t Here = Position; Here < std::min(Positions(), (Bucket + 1) * BucketSize);
         ++Here) {
      if (Kept(Here)) return Here;
    }
    const std::optional<std::size_t> Found = FirstBucketFrom(Bucket + 1);
    if (!Found) return std::nullopt;
    for (std::size_t Here = *Found * BucketSize;
         Here < std::min(Positions(), (*Found + 1) * BucketSize); ++Here) {
      if (Kept(Here)) return Here;
    }
    return std::nullopt;  // not reached
  }

  // Level 0's buckets First..End-1, from the values; returns the points kept in them.
  std::size_t MakeBuckets(std::size_t First, std::size_t End) {
    std::size_t Count = 0;
    for (std::size_t Bucket = First; Bucket < End; ++Bucket) {
      const std::size_t Begin = Bucket * BucketSize;
      Buckets[Bucket] = Scan(Begin, std::min(Positions(), Begin + BucketSize), &Count);
    }
    return Count;
  }

  // The levels above level 0 (which Buckets holds alone), up to a single bucket.
  void MakeUpperLevels() {
    LevelStart.assign({0, Buckets.size()});
    std::size_t Size = Buckets.size();
    std::size_t Total = Size;
    for (std::size_t Count = Size; Count > 1; Count = (Count + 1) / 2) Total += (Count + 1) / 2;
    Buckets.reserve(Total);
    while (Size > 1) {
      const std::size_t Below = LevelStart[LevelStart.size() - 2];
      const std::size_t Next = (Size + 1) / 2;
      for (std::size_t Index = 0; Index < Next; ++Index) {
        TBucket Best = Buckets[Below + 2 * Index];
        if (2 * Index + 1 < Size) Best.Take(Buckets[Below + 2 * Index + 1]);
        Buckets.push_back(Best);
      }
      LevelStart.push_back(Buckets.size());
      Size = Next;
    }
  }
};

namespace {

using TData = TChartSeries::TData;

// The finite time stamps of Times in ascending order, with their places (InOrder: they are
// already), into Timeline.
void SortTimes(TTimeline& Timeline, std::vector<double>& Times, std::size_t FiniteCount,
               bool InOrder) {
  std::vector<std::pair<double, std::uint32_t>> Points;
  Points.reserve(FiniteCount);
  for (std::size_t Index = 0; Index < Times.size(); ++Index) {
    if (weather::IsFinite(Times[Index])) {
      Points.emplace_back(Times[Index], static_cast<std::uint32_t>(Index));
    }
  }
  std::vector<double>().swap(Times);
  if (!InOrder) {
    // Equal time stamps keep record order: the pairs compare by time, then by place.
    std::sort(Points.begin(), Points.end());
  }
  Timeline.Times.resize(Points.size());
  Timeline.Order.resize(Points.size());
  for (std::size_t Position = 0; Position < Points.size(); ++Position) {
    Timeline.Times[Position] = Points[Position].first;
    Timeline.Order[Position] = Points[Position].second;
  }
}

// The place in Records of each of Numbers (record numbers in the store) that is among them.
template <typename TTake>
void ForEachPlace(const std::vector<std::int32_t>& Numbers, std::int32_t FirstNumber,
                  std::size_t Count, const TTake& Take) {
  for (const std::int32_t Number : Numbers) {
    const std::int64_t Place = std::int64_t{Number} - FirstNumber;
    if (Place >= 0 && static_cast<std::uint64_t>(Place) < Count) {
      Take(static_cast<std::size_t>(Place));
    }
  }
}

std::shared_ptr<TTimeline> MakeTimeline(std::span<const THistoryRecord> Records,
                                        std::int32_t FirstNumber,
                                        const std::vector<std::int32_t>* BadTimes) {
  auto Timeline = std::make_shared<TTimeline>();
  Timeline->FirstNumber = FirstNumber;
  Timeline->RecordCount = Records.size();
  std::vector<double> Times(Records.size());
  presentation::MakeBlocksInOrder(
      Records.size(), TimeBlockSize,
      [&](std::size_t Begin, std::size_t End, std::string&) {
        for (std::size_t Index = Begin; Index < End; ++Index)
          Times[Index] = Records[Index].Timestamp();
      },
      [](std::string&) {});
  // A record left out for its time stamp is treated as one without a finite time stamp, and
  // counted apart when it has one.
  if (BadTimes != nullptr) {
    ForEachPlace(*BadTimes, FirstNumber, Times.size(), [&](std::size_t Place) {
      if (!weather::IsFinite(Times[Place])) return;
      Times[Place] = std::numeric_limits<double>::quiet_NaN();
      ++Timeline->BadTimeCount;
    });
  }

  // Finite time stamps only: the comparisons below may not meet a not-a-number.
  bool InOrder = true;
  std::size_t FiniteCount = 0;
  double Latest = -std::numeric_limits<double>::infinity();
  for (const double Time : Times) {
    if (!weather::IsFinite(Time)) continue;
    if (Time < Latest) InOrder = false;
    Latest = Time;
    ++FiniteCount;
  }
  if (InOrder && FiniteCount == Times.size()) {
    Timeline->Times = std::move(Times);
  } else {
    SortTimes(*Timeline, Times, FiniteCount, InOrder);
  }
  Timeline->BucketTimes.resize((Timeline->PointCount() + BucketSize - 1) / BucketSize);
  for (std::size_t Bucket = 0; Bucket < Timeline->BucketTimes.size(); ++Bucket) {
    Timeline->BucketTimes[Bucket] = Timeline->Times[Bucket * BucketSize];
  }
  return Timeline;
}

}  // namespace

std::string_view QuantityName(TQuantity Quantity) {
  return QuantityNames[static_cast<std::size_t>(Quantity)];
}
std::string_view QuantityKey(TQuantity Quantity) {
  return QuantityKeys[static_cast<std::size_t>(Quantity)];
}
std::string_view QuantityUnit(TQuantity Quantity) {
  return QuantityUnits[static_cast<std::size_t>(Quantity)];
}

std::optional<TQuantity> QuantityOfKey(std::string_view Key) {
  for (std::size_t Index = 0; Index < QuantityCount; ++Index) {
    if (QuantityKeys[Index] == Key) return static_cast<TQuantity>(Index);
  }
  return std::nullopt;
}

int ColumnOf(double Time, double From, double To, int Columns) {
  if (!IsValidSpan(From, To, Columns) || weather::IsNan(Time)) return 0;
  return TColumnMap(From, To, Columns).Column(Time);
}

namespace {

// The values of one source for the series that share them: those of one source and one list of
// records left out.
struct TValueGroup {
  TSource Source;
  const std::vector<std::int32_t>* LeftOut;  // nullptr for none
  std::shared_ptr<TValues> Values;
  // By place in the records: 1 for a record left out. Empty when none is.
  std::vector<std::uint8_t> Flags;
};

// The two counts of a group's values left out in a block: those that are a number, and those
// of them a km/h line would show.
struct TLeftOutCounts {
  std::size_t Numbers = 0;
  std::size_t Shown = 0;
};

}  // namespace

TLeftOutRecords LeftOutByFindings(std::span<const datacheck::TFinding> Findings) {
  TLeftOutRecords LeftOut;
  for (const datacheck::TFinding& Finding : Findings) AddLeftOut(LeftOut, Finding);
  SortLeftOut(LeftOut);
  return LeftOut;
}

void AddLeftOut(TLeftOutRecords& LeftOut, const datacheck::TFinding& Finding) {
  const auto Add = [&](TQuantity Quantity, std::int32_t Number) {
    LeftOut.Values[static_cast<std::size_t>(Quantity)].push_back(Number);
  };
  if (!datacheck::IsRemovable(Finding)) return;
  const std::int32_t Number = Finding.RecordNumber;
  switch (Finding.Field) {
    case presentation::PresentedDateTime:
      LeftOut.TimeStamps.push_back(Number);
      break;
    case presentation::PresentedTempOutdoor:
      Add(TQuantity::TempOutdoor, Number);
      Add(TQuantity::DewPoint, Number);
      Add(TQuantity::WindChill, Number);
      break;
    case presentation::PresentedHumidityOutdoor:
      Add(TQuantity::HumidityOutdoor, Number);
      Add(TQuantity::DewPoint, Number);
      break;
    case presentation::PresentedWindSpeed:
      Add(TQuantity::WindSpeed, Number);
      Add(TQuantity::WindSpeedKmh, Number);
      Add(TQuantity::WindChill, Number);
      break;
    case presentation::PresentedGust:
      Add(TQuantity::WindGust, Number);
      Add(TQuantity::WindGustKmh, Number);
      break;
    case presentation::PresentedTempIndoor:
      Add(TQuantity::TempIndoor, Number);
      break;
    case presentation::PresentedHumidityIndoor:
      Add(TQuantity::HumidityIndoor, Number);
      break;
    case presentation::PresentedPressureAbs:
      Add(TQuantity::PressureAbs, Number);
      break;
    case presentation::PresentedPressureRel:
      Add(TQuantity::PressureRel, Number);
      break;
    case presentation::PresentedRainTotal:
      Add(TQuantity::RainTotal, Number);
      break;
    case presentation::PresentedRainRelative:
      Add(TQuantity::RainRelative, Number);
      break;
    case presentation::PresentedDewPoint:
      Add(TQuantity::DewPoint, Number);
      break;
    case presentation::PresentedWindChill:
      Add(TQuantity::WindChill, Number);
      break;
    default:
      break;  // the wind direction has no line
  }
}

void SortLeftOut(TLeftOutRecords& LeftOut) {
  const auto SortOnce = [](std::vector<std::int32_t>& Numbers) {
    std::sort(Numbers.begin(), Numbers.end());
    Numbers.erase(std::unique(Numbers.begin(), Numbers.end()), Numbers.end());
  };
  SortOnce(LeftOut.TimeStamps);
  for (std::vector<std::int32_t>& Numbers : LeftOut.Values) SortOnce(Numbers);
}

std::vector<TChartSeries> MakeChartSeries(std::span<const THistoryRecord> Records,
                                          std::int32_t FirstNumber,
                                          std::span<const TQuantity> Quantities,
                                          const TLeftOutRecords* LeftOut) {
  const std::shared_ptr<const TTimeline> Timeline =
      MakeTimeline(Records, FirstNumber, LeftOut ? &LeftOut->TimeStamps : nullptr);
  const std::size_t Positions = Timeline->PointCount();

  std::vector<TValueGroup> Groups;
  std::vector<std::size_t> GroupOf;  // by series
  std::vector<std::shared_ptr<TData>> Data;
  bool AnyLeftOut = false;
  for (const TQuantity Quantity : Quantities) {
    const TQuantitySource& From = QuantitySources[static_cast<std::size_t>(Quantity)];
    const std::vector<std::int32_t>* Left =
        LeftOut ? &LeftOut->Values[static_cast<std::size_t>(Quantity)] : nullptr;
    if (Left != nullptr && Left->empty()) Left = nullptr;
    std::size_t Group = 0;
    while (Group < Groups.size() &&
           !(Groups[Group].Source == From.Source &&
             (Groups[Group].LeftOut == Left ||
              (Groups[Group].LeftOut && Left && *Groups[Group].LeftOut == *Left)))) {
      ++Group;
    }
    if (Group == Groups.size()) {
      TValueGroup Made{From.Source, Left, std::make_shared<TValues>(Positions), {}};
      if (Left != nullptr) {
        Made.Flags.assign(Records.size(), 0);
        ForEachPlace(*Left, FirstNumber, Records.size(),
                     [&](std::size_t Place) { Made.Flags[Place] = 1; });
        AnyLeftOut = true;
      }
      Groups.push_back(std::move(Made));
    }
    GroupOf.push_back(Group);
    auto Series = std::make_shared<TData>();
    Series->Quantity = Quantity;
    Series->Kmh = From.Kmh;
    Series->Timeline = Timeline;
    Series->Values = Groups[Group].Values;
    Series->Buckets.resize((Positions + BucketSize - 1) / BucketSize);
    Data.push_back(std::move(Series));
  }

  // The values and the level-0 buckets, a block of records at a time on the pool's threads
  // (under the program's floating-point settings, which the derivations need); each block's
  // result carries the points kept in it, by series.
  presentation::MakeBlocksInOrder(
      Data.empty() ? 0 : Positions, ValueBlockSize,
      [&](std::size_t Begin, std::size_t End, std::string& Result) {
        std::vector<TLeftOutCounts> Counts(AnyLeftOut ? Groups.size() : 0);
        for (std::size_t Position = Begin; Position < End; ++Position) {
          const std::size_t Place = Timeline->Place(Position);
          const THistoryRecord& Record = Records[Place];
          for (std::size_t Group = 0; Group < Groups.size(); ++Group) {
            TValueGroup& Values = Groups[Group];
            float Value = SourceValue(Values.Source, Record);
            if (AnyLeftOut && !Values.Flags.empty() && Values.Flags[Place] != 0) {
              if (!weather::IsNanSingle(std::bit_cast<std::uint32_t>(Value))) {
                ++Counts[Group].Numbers;
                if (Value <= MostShownMs) ++Counts[Group].Shown;
              }
              Value = std::numeric_limits<float>::quiet_NaN();
            }
            (*Values.Values)[Position] = Value;
          }
        }
        const std::size_t FirstBucket = Begin / BucketSize;
        const std::size_t EndBucket = (End + BucketSize - 1) / BucketSize;
        constexpr std::size_t Size = sizeof(std::size_t);
        Result.resize(2 * Data.size() * Size);
        for (std::size_t Index = 0; Index < Data.size(); ++Index) {
          const std::size_t Count = Data[Index]->MakeBuckets(FirstBucket, EndBucket);
          std::size_t Bad = 0;
          if (AnyLeftOut) {
            const TLeftOutCounts& Group = Counts[GroupOf[Index]];
            Bad = Data[Index]->Kmh ? Group.Shown : Group.Numbers;
          }
          std::memcpy(Result.data() + 2 * Index * Size, &Count, Size);
          std::memcpy(Result.data() + (2 * Index + 1) * Size, &Bad, Size);
        }
      },
      [&](std::string& Result) {
        constexpr std::size_t Size = sizeof(std::size_t);
        for (std::size_t Index = 0; Index < Data.size(); ++Index) {
          std::size_t Count = 0;
          std::size_t Bad = 0;
          std::memcpy(&Count, Result.data() + 2 * Index * Size, Size);
          std::memcpy(&Bad, Result.data() + (2 * Index + 1) * Size, Size);
          Data[Index]->PointCount += Count;
          Data[Index]->BadValueCount += Bad;
        }
      });

  std::vector<TChartSeries> Series;
  Series.reserve(Data.size());
  for (const std::shared_ptr<TData>& Made : Data) {
    Made->MakeUpperLevels();
    if (const auto First = Made->KeptFrom(0)) Made->FirstTime = Timeline->Times[*First];
    if (const auto Last = Made->KeptBefore(Positions)) Made->LastTime = Timeline->Times[*Last];
    Series.push_back(TChartSeries(Made));
  }
  return Series;
}

std::vector<TChartSeries> MakeChartSeries(const history::TRecordStore& Store, std::int32_t First,
                                          std::int32_t Last, std::span<const TQuantity> Quantities,
                                          const TLeftOutRecords* LeftOut) {
  const history::TEffectiveRange Range = history::EffectiveRange(First, Last, Store.RecordCount());
  const std::span<const THistoryRecord> Records(Store.Records());
  return MakeChartSeries(Records.subspan(static_cast<std::size_t>(Range.First - 1),
                                         static_cast<std::size_t>(Range.Count)),
                         Range.First, Quantities, LeftOut);
}

TChartSeries::TChartSeries(std::shared_ptr<const TData> Data) : FData(std::move(Data)) {}

TChartSeries::TChartSeries(const history::TRecordStore& Store, std::int32_t First,
                           std::int32_t Last, TQuantity Quantity)
    : TChartSeries(MakeChartSeries(Store, First, Last, std::span(&Quantity, 1)).front()) {}

TQuantity TChartSeries::Quantity() const { return FData->Quantity; }
std::size_t TChartSeries::PointCount() const { return FData->PointCount; }
std::size_t TChartSeries::LeftOut() const {
  return FData->Timeline->RecordCount - FData->PointCount;
}
std::size_t TChartSeries::TimeLeftOut() const {
  return FData->Timeline->RecordCount - FData->Timeline->PointCount() -
         FData->Timeline->BadTimeCount;
}
std::size_t TChartSeries::BadTimeLeftOut() const { return FData->Timeline->BadTimeCount; }
std::size_t TChartSeries::BadValueLeftOut() const { return FData->BadValueCount; }
double TChartSeries::FirstTime() const { return FData->FirstTime; }
double TChartSeries::LastTime() const { return FData->LastTime; }
double TChartSeries::FirstRecordTime() const {
  const std::vector<double>& Times = FData->Timeline->Times;
  return Times.empty() ? 0.0 : Times.front();
}
double TChartSeries::LastRecordTime() const {
  const std::vector<double>& Times = FData->Timeline->Times;
  return Times.empty() ? 0.0 : Times.back();
}

std::vector<TChartPoint> TChartSeries::Reduce(double From, double To, int Columns) const {
  std::vector<TChartPoint> Line;
  if (!IsValidSpan(From, To, Columns) || FData->PointCount == 0) return Line;
  const TData& Data = *FData;
  const std::vector<double>& Times = Data.Timeline->Times;
  const std::size_t Begin =
      static_cast<std::size_t>(std::lower_bound(Times.begin(), Times.end(), From) - Times.begin());
  const std::size_t End =
      static_cast<std::size_t>(std::upper_bound(Times.begin(), Times.end(), To) - Times.begin());

  if (const auto Before = Data.KeptBefore(Begin)) Line.push_back(Data.Point(*Before));
  const TColumnMap Map(From, To, Columns);
  for (std::size_t Position = Begin; Position < End;) {
    const int Column = Map.Column(Times[Position]);
    const std::size_t ColumnEnd = Data.Timeline->ColumnEnd(Position, End, Map, Column);
    const TBucket Best = Data.Extremes(Position, ColumnEnd);
    if (!Best.IsEmpty()) {
      const bool LeastFirst = Best.Least.Position <= Best.Greatest.Position;
      Line.push_back(Data.Point(LeastFirst ? Best.Least : Best.Greatest));
      if (Best.Least.Position != Best.Greatest.Position) {
        Line.push_back(Data.Point(LeastFirst ? Best.Greatest : Best.Least));
      }
    }
    Position = ColumnEnd;
  }
  if (const auto After = Data.KeptFrom(End)) Line.push_back(Data.Point(*After));
  return Line;
}

std::optional<TChartPoint> TChartSeries::Nearest(double Time) const {
  if (FData->PointCount == 0 || weather::IsNan(Time)) return std::nullopt;
  const TData& Data = *FData;
  const std::vector<double>& Times = Data.Timeline->Times;
  const std::size_t At =
      static_cast<std::size_t>(std::lower_bound(Times.begin(), Times.end(), Time) - Times.begin());
  const std::optional<std::size_t> Before = Data.KeptBefore(At);
  const std::optional<std::size_t> After = Data.KeptFrom(At);
  if (After && (!Before || static_cast<long double>(Times[*After]) - Time <
                               static_cast<long double>(Time) - Times[*Before])) {
    return Data.Point(*After);
  }
  // The first point at the time stamp of the one before.
  const std::size_t First = static_cast<std::size_t>(
      std::lower_bound(Times.begin(), Times.end(), Times[*Before]) - Times.begin());
  return Data.Point(*Data.KeptFrom(First));
}

TChartMemory ChartMemory(std::span<const TChartSeries> Series) {
  TChartMemory Memory;
  std::vector<const void*> Counted;
  const auto Once = [&](const void* Part) {
    if (std::find(Counted.begin(), Counted.end(), Part) != Counted.end()) return false;
    Counted.push_back(Part);
    return true;
  };
  for (const TChartSeries& One : Series) {
    const TChartSeries::TData& Data = *One.FData;
    if (Once(Data.Timeline.get())) {
      Memory.Timeline += Data.Timeline->Times.capacity() * sizeof(double) +
                         Data.Timeline->Order.capacity() * sizeof(std::uint32_t) +
                         Data.Timeline->BucketTimes.capacity() * sizeof(double);
    }
    if (Once(Data.Values.get())) Memory.Values += Data.Values->capacity() * sizeof(float);
    Memory.Levels += Data.Buckets.capacity() * sizeof(TBucket) +
                     Data.LevelStart.capacity() * sizeof(std::size_t);
  }
  return Memory;
}

TLineCounts CountsOf(const TChartSeries& Series) {
  return {Series.Quantity(),      Series.PointCount(),     Series.LeftOut(),
          Series.TimeLeftOut(),   Series.BadTimeLeftOut(), Series.BadValueLeftOut(),
          Series.FirstTime(),     Series.LastTime(),       Series.FirstRecordTime(),
          Series.LastRecordTime()};
}

namespace {

// Whether Numbers (ascending) holds Number, looking on from Cursor, which moves past the numbers
// below it: the records come in ascending numbers.
bool Listed(const std::vector<std::int32_t>& Numbers, std::size_t& Cursor, std::int32_t Number) {
  while (Cursor < Numbers.size() && Numbers[Cursor] < Number) ++Cursor;
  return Cursor < Numbers.size() && Numbers[Cursor] == Number;
}

// The start of the numbers of a block in an ascending list.
std::size_t CursorAt(const std::vector<std::int32_t>* Numbers, std::int32_t Number) {
  if (Numbers == nullptr) return 0;
  return static_cast<std::size_t>(std::lower_bound(Numbers->begin(), Numbers->end(), Number) -
                                  Numbers->begin());
}

}  // namespace

TLineReduction::TLineReduction(std::span<const TQuantity> Quantities,
                               const TLeftOutRecords* LeftOut, std::optional<TReduceTo> Reduce) {
  if (LeftOut != nullptr && !LeftOut->TimeStamps.empty()) FBadTimes = &LeftOut->TimeStamps;
  if (Reduce && IsValidSpan(Reduce->From, Reduce->To, Reduce->Columns)) FReduce = Reduce;
  for (const TQuantity Quantity : Quantities) {
    const TQuantitySource& From = QuantitySources[static_cast<std::size_t>(Quantity)];
    const std::vector<std::int32_t>* Left =
        LeftOut ? &LeftOut->Values[static_cast<std::size_t>(Quantity)] : nullptr;
    if (Left != nullptr && Left->empty()) Left = nullptr;
    TLine Line{Quantity, From.Source, From.Kmh, Left, {}, false, 0, {}, {}, {}};
    Line.Counts.Quantity = Quantity;
    if (FReduce) Line.Cells.resize(static_cast<std::size_t>(FReduce->Columns));
    FLines.push_back(std::move(Line));
  }
}

void TLineReduction::Add(std::span<const THistoryRecord> Records, std::int32_t FirstNumber) {
  std::optional<TColumnMap> Map;
  if (FReduce) Map.emplace(FReduce->From, FReduce->To, FReduce->Columns);
  std::size_t TimeCursor = CursorAt(FBadTimes, FirstNumber);
  std::vector<std::size_t> Cursors;
  Cursors.reserve(FLines.size());
  for (const TLine& Line : FLines) Cursors.push_back(CursorAt(Line.LeftOut, FirstNumber));
  // Of two points, the earlier in the time order: the series sort by time stamp, then number.
  const auto Earlier = [](const TKept& A, const TKept& B) {
    return A.Time < B.Time || (A.Time == B.Time && A.Number < B.Number);
  };
  FRecordCount += Records.size();
  for (std::size_t Index = 0; Index < Records.size(); ++Index) {
    const THistoryRecord& Record = Records[Index];
    const std::int32_t Number = FirstNumber + static_cast<std::int32_t>(Index);
    const double Time = Record.Timestamp();
    if (!weather::IsFinite(Time)) {
      ++FTimeNotFinite;
      continue;
    }
    if (FBadTimes != nullptr && Listed(*FBadTimes, TimeCursor, Number)) {
      ++FBadTimeCount;
      continue;
    }
    if (!FAnyRecordTime) {
      FFirstRecordTime = FLastRecordTime = Time;
      FAnyRecordTime = true;
    } else {
      FFirstRecordTime = std::min(FFirstRecordTime, Time);
      FLastRecordTime = std::max(FLastRecordTime, Time);
    }
    // Where the record falls, the same for every line: before the span, after it, or the
    // column, worked out once, as it takes a conversion of extended precision.
    constexpr int Before = -1;
    constexpr int After = -2;
    int Column = Before;
    if (FReduce) {
      Column = Time < FReduce->From ? Before : Time > FReduce->To ? After : Map->Column(Time);
    }
    for (std::size_t Which = 0; Which < FLines.size(); ++Which) {
      TLine& Line = FLines[Which];
      float Value = SourceValue(static_cast<TSource>(Line.Source), Record);
      if (Line.LeftOut != nullptr && Listed(*Line.LeftOut, Cursors[Which], Number)) {
        if (!weather::IsNanSingle(std::bit_cast<std::uint32_t>(Value))) {
          ++Line.Counts.BadValueLeftOut;
          if (Value <= MostShownMs) ++Line.Shown;
        }
        continue;
      }
      if (weather::IsNanSingle(std::bit_cast<std::uint32_t>(Value))) continue;
      if (Line.Kmh && !(Value <= MostShownMs)) continue;
      ++Line.Counts.PointCount;
      if (!Line.AnyPoint) {
        Line.Counts.FirstTime = Line.Counts.LastTime = Time;
        Line.AnyPoint = true;
      } else {
        Line.Counts.FirstTime = std::min(Line.Counts.FirstTime, Time);
        Line.Counts.LastTime = std::max(Line.Counts.LastTime, Time);
      }
      if (!FReduce) continue;
      const TKept Kept{Time, Number, Value};
      if (Column == Before) {
        if (!Line.Before || Earlier(*Line.Before, Kept)) Line.Before = Kept;
        continue;
      }
      if (Column == After) {
        if (!Line.After || Earlier(Kept, *Line.After)) Line.After = Kept;
        continue;
      }
      TCell& Cell = Line.Cells[static_cast<std::size_t>(Column)];
      if (!Cell.Least || Value < Cell.Least->Value ||
          (Value == Cell.Least->Value && Earlier(Kept, *Cell.Least))) {
        Cell.Least = Kept;
      }
      if (!Cell.Greatest || Value > Cell.Greatest->Value ||
          (Value == Cell.Greatest->Value && Earlier(Kept, *Cell.Greatest))) {
        Cell.Greatest = Kept;
      }
    }
  }
}

void TLineReduction::Merge(const TLineReduction& Other) {
  const auto Earlier = [](const TKept& A, const TKept& B) {
    return A.Time < B.Time || (A.Time == B.Time && A.Number < B.Number);
  };
  FRecordCount += Other.FRecordCount;
  FTimeNotFinite += Other.FTimeNotFinite;
  FBadTimeCount += Other.FBadTimeCount;
  if (Other.FAnyRecordTime) {
    FFirstRecordTime = FAnyRecordTime ? std::min(FFirstRecordTime, Other.FFirstRecordTime)
                                      : Other.FFirstRecordTime;
    FLastRecordTime =
        FAnyRecordTime ? std::max(FLastRecordTime, Other.FLastRecordTime) : Other.FLastRecordTime;
    FAnyRecordTime = true;
  }
  for (std::size_t Which = 0; Which < FLines.size() && Which < Other.FLines.size(); ++Which) {
    TLine& Line = FLines[Which];
    const TLine& From = Other.FLines[Which];
    Line.Counts.PointCount += From.Counts.PointCount;
    Line.Counts.BadValueLeftOut += From.Counts.BadValueLeftOut;
    Line.Shown += From.Shown;
    if (From.AnyPoint) {
      Line.Counts.FirstTime = Line.AnyPoint ? std::min(Line.Counts.FirstTime, From.Counts.FirstTime)
                                            : From.Counts.FirstTime;
      Line.Counts.LastTime = Line.AnyPoint ? std::max(Line.Counts.LastTime, From.Counts.LastTime)
                                           : From.Counts.LastTime;
      Line.AnyPoint = true;
    }
    if (From.Before && (!Line.Before || Earlier(*Line.Before, *From.Before))) {
      Line.Before = From.Before;
    }
    if (From.After && (!Line.After || Earlier(*From.After, *Line.After))) Line.After = From.After;
    for (std::size_t Column = 0; Column < Line.Cells.size() && Column < From.Cells.size();
         ++Column) {
      TCell& Cell = Line.Cells[Column];
      const TCell& Taken = From.Cells[Column];
      if (!Taken.Least) continue;
      if (!Cell.Least || Taken.Least->Value < Cell.Least->Value ||
          (Taken.Least->Value == Cell.Least->Value && Earlier(*Taken.Least, *Cell.Least))) {
        Cell.Least = Taken.Least;
      }
      if (!Cell.Greatest || Taken.Greatest->Value > Cell.Greatest->Value ||
          (Taken.Greatest->Value == Cell.Greatest->Value &&
           Earlier(*Taken.Greatest, *Cell.Greatest))) {
        Cell.Greatest = Taken.Greatest;
      }
    }
  }
}

std::vector<TLineCounts> TLineReduction::Counts() const {
  std::vector<TLineCounts> Counts;
  Counts.reserve(FLines.size());
  for (const TLine& Line : FLines) {
    TLineCounts Made = Line.Counts;
    // A km/h line counts only the values it could have shown, as its series does.
    if (Line.Kmh) Made.BadValueLeftOut = Line.Shown;
    Made.LeftOut = FRecordCount - Made.PointCount;
    Made.TimeLeftOut = FTimeNotFinite;
    Made.BadTimeLeftOut = FBadTimeCount;
    Made.FirstRecordTime = FAnyRecordTime ? FFirstRecordTime : 0.0;
    Made.LastRecordTime = FAnyRecordTime ? FLastRecordTime : 0.0;
    Counts.push_back(Made);
  }
  return Counts;
}

TChartPoint TLineReduction::PointOf(const TLine& Line, const TKept& Kept) const {
  return {Kept.Time, Line.Kmh ? weather::MsToKmh(Kept.Value) : static_cast<double>(Kept.Value),
          Kept.Number};
}

std::vector<TChartPoint> TLineReduction::Line(std::size_t Index) const {
  std::vector<TChartPoint> Points;
  if (!FReduce || Index >= FLines.size()) return Points;
  const TLine& Line = FLines[Index];
  if (Line.Counts.PointCount == 0) return Points;
  const auto Earlier = [](const TKept& A, const TKept& B) {
    return A.Time < B.Time || (A.Time == B.Time && A.Number < B.Number);
  };
  if (Line.Before) Points.push_back(PointOf(Line, *Line.Before));
  for (const TCell& Cell : Line.Cells) {
    if (!Cell.Least) continue;
    const bool Same =
        Cell.Least->Time == Cell.Greatest->Time && Cell.Least->Number == Cell.Greatest->Number;
    const bool LeastFirst = Same || Earlier(*Cell.Least, *Cell.Greatest);
    Points.push_back(PointOf(Line, LeastFirst ? *Cell.Least : *Cell.Greatest));
    if (!Same) Points.push_back(PointOf(Line, LeastFirst ? *Cell.Greatest : *Cell.Least));
  }
  if (Line.After) Points.push_back(PointOf(Line, *Line.After));
  return Points;
}

}  // namespace chart
