// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveRows.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "calendar/Clock.h"
#include "presentation/RecordValues.h"
#include "tests/support/TestFiles.h"
#include "weather/FloatingPoint.h"

namespace {

using archive::TArchiveRows;
using archive::TCell;
using archive::TUnitSystem;
using history::THistoryRecord;
using testsupport::PlainRecord;

// Feeds built history records through TArchiveRows and checks the rows handed to its sink: the
// column layout, unit conversion, derived values, NULLs, times, intervals, rain and the dropping
// of repeated seconds. MakeRows is the shared path for tests that look cells up by column name;
// tests that need an altitude, several Add calls or just the seconds drive a maker themselves.
// AsUtc turns station time into Unix seconds without a time zone, so expected times can be worked
// out by hand from Day and DayUnix.
constexpr double Day = 45'292.0;  // 1 January 2024, 00:00
// Time stamps count in days, so Day + 5 * Minute is five minutes past midnight.
constexpr double Minute = 1.0 / 1440;
// The Unix second of Day: 45,292 - 25,569 = 19,723 days of 86,400 seconds.
constexpr std::int64_t DayUnix = 1'704'067'200;

// The station's clock read as UTC, rounded to the second.
std::optional<std::int64_t> AsUtc(calendar::TMilliseconds Wall) {
  // 25,569 is the number of days from 30 December 1899 to 1 January 1970. The added 500 ms turn
  // the rounding down of the next line into rounding to the nearest second.
  const std::int64_t Ms = Wall - 25'569 * calendar::MillisecondsPerDay + 500;
  // Integer division cuts towards zero, so negative values need the 999 to round down: -1 ms gives
  // -1000 / 1000 = -1, where a plain division would give 0.
  return Ms >= 0 ? Ms / 1000 : (Ms - 999) / 1000;
}

// A row by column name; a NULL is absent.
using TNamedRow = std::map<std::string, TCell>;

// What one run of the maker gave: the rows in the order the sink received them, and the counts
// read after the last of them.
struct TMade {
  std::vector<TNamedRow> Rows;
  archive::TArchiveCounts Counts;
};

// Runs all records through a fresh maker in a single Add. FirstInterval is the interval in minutes
// for the first row, which has no row before it to measure from; 7 differs from the spacings used
// in the records, so it is easy to recognise. No altitude is set.
TMade MakeRows(const std::vector<THistoryRecord>& Records,
               TUnitSystem Units = TUnitSystem::MetricWx, std::int64_t FirstInterval = 7) {
  TArchiveRows Maker(Units, FirstInterval, AsUtc);
  TMade Made;
  Maker.Add(Records, [&](std::span<const TCell> Row) {
    TNamedRow Named;
    // A cell belongs to the column of the same index in ArchiveColumns(). NULL cells are left out,
    // so a test asks for NULL with contains().
    for (std::size_t Index = 0; Index < Row.size(); ++Index) {
      if (Row[Index].Kind != TCell::TKind::Null) {
        Named[std::string(archive::ArchiveColumns()[Index].Name)] = Row[Index];
      }
    }
    Made.Rows.push_back(Named);
  });
  Made.Counts = Maker.Counts();
  return Made;
}

// Gives the cell's real value. A missing cell or one of another kind is reported as a failure
// without ending the test, and the 0 returned lets the remaining checks go on.
double RealOf(const TNamedRow& Row, const std::string& Name) {
  const auto Found = Row.find(Name);
  if (Found == Row.end() || Found->second.Kind != TCell::TKind::Real) {
    ADD_FAILURE() << Name << " is not a real";
    return 0;
  }
  return Found->second.Real;
}

// The counterpart of RealOf for whole numbers; a real cell fails here even if its value happens to
// be whole.
std::int64_t WholeOf(const TNamedRow& Row, const std::string& Name) {
  const auto Found = Row.find(Name);
  if (Found == Row.end() || Found->second.Kind != TCell::TKind::Integer) {
    ADD_FAILURE() << Name << " is not a whole number";
    return 0;
  }
  return Found->second.Integer;
}

// Applies the program's floating-point settings before each test. Tests that end with a look at
// the fault flags show that bad input was sorted out without raising a floating-point fault.
class ArchiveRowsTest : public ::testing::Test {
 protected:
  void SetUp() override { weather::ApplyFloatingPointSettings(); }
};

// Compares whole lists, so a column that is missing, extra or out of place fails alike. Order
// matters because a row's cells carry no names and are matched to columns by position alone.
TEST_F(ArchiveRowsTest, TheColumnsAreTheArchiveTablesInItsOrder) {
  std::vector<std::string> Names;
  std::vector<std::string> Required;
  std::vector<std::string> Filled;
  for (const archive::TArchiveColumn& Column : archive::ArchiveColumns()) {
    Names.emplace_back(Column.Name);
    if (Column.Required) Required.emplace_back(Column.Name);
    // A column without a Value function exists in the table but gets no value from a history
    // record.
    if (Column.Value != nullptr) Filled.emplace_back(Column.Name);
  }
  // weewx 5's extended schema, column for column.
  EXPECT_EQ(Names, (std::vector<std::string>{"dateTime",
                                             "usUnits",
                                             "interval",
                                             "altimeter",
                                             "appTemp",
                                             "appTemp1",
                                             "barometer",
                                             "batteryStatus1",
                                             "batteryStatus2",
                                             "batteryStatus3",
                                             "batteryStatus4",
                                             "batteryStatus5",
                                             "batteryStatus6",
                                             "batteryStatus7",
                                             "batteryStatus8",
                                             "cloudbase",
                                             "co",
                                             "co2",
                                             "consBatteryVoltage",
                                             "dewpoint",
                                             "dewpoint1",
                                             "ET",
                                             "extraHumid1",
                                             "extraHumid2",
                                             "extraHumid3",
                                             "extraHumid4",
                                             "extraHumid5",
                                             "extraHumid6",
                                             "extraHumid7",
                                             "extraHumid8",
                                             "extraTemp1",
                                             "extraTemp2",
                                             "extraTemp3",
                                             "extraTemp4",
                                             "extraTemp5",
                                             "extraTemp6",
                                             "extraTemp7",
                                             "extraTemp8",
                                             "forecast",
                                             "hail",
                                             "hailBatteryStatus",
                                             "hailRate",
                                             "heatindex",
                                             "heatindex1",
                                             "heatingTemp",
                                             "heatingVoltage",
                                             "humidex",
                                             "humidex1",
                                             "illuminance",
                                             "inDewpoint",
                                             "inHumidity",
                                             "inTemp",
                                             "inTempBatteryStatus",
                                             "leafTemp1",
                                             "leafTemp2",
                                             "leafWet1",
                                             "leafWet2",
                                             "lightning_distance",
                                             "lightning_disturber_count",
                                             "lightning_energy",
                                             "lightning_noise_count",
                                             "lightning_strike_count",
                                             "luminosity",
                                             "maxSolarRad",
                                             "nh3",
                                             "no2",
                                             "noise",
                                             "o3",
                                             "outHumidity",
                                             "outTemp",
                                             "outTempBatteryStatus",
                                             "pb",
                                             "pm10_0",
                                             "pm1_0",
                                             "pm2_5",
                                             "pressure",
                                             "radiation",
                                             "rain",
                                             "rainBatteryStatus",
                                             "rainRate",
                                             "referenceVoltage",
                                             "rxCheckPercent",
                                             "signal1",
                                             "signal2",
                                             "signal3",
                                             "signal4",
                                             "signal5",
                                             "signal6",
                                             "signal7",
                                             "signal8",
                                             "snow",
                                             "snowBatteryStatus",
                                             "snowDepth",
                                             "snowMoisture",
                                             "snowRate",
                                             "so2",
                                             "soilMoist1",
                                             "soilMoist2",
                                             "soilMoist3",
                                             "soilMoist4",
                                             "soilTemp1",
                                             "soilTemp2",
                                             "soilTemp3",
                                             "soilTemp4",
                                             "supplyVoltage",
                                             "txBatteryStatus",
                                             "UV",
                                             "uvBatteryStatus",
                                             "windBatteryStatus",
                                             "windchill",
                                             "windDir",
                                             "windGust",
                                             "windGustDir",
                                             "windrun",
                                             "windSpeed"}));
  // A row cannot do without these three; they depend on the time stamp and the maker's setup, not
  // on a measured value.
  EXPECT_EQ(Required, (std::vector<std::string>{"dateTime", "usUnits", "interval"}));
  // The columns that can hold a value, in table order. The altimeter is among them though it stays
  // NULL until an altitude is set.
  EXPECT_EQ(Filled, (std::vector<std::string>{
                        "dateTime",    "usUnits",  "interval",  "altimeter",  "appTemp",
                        "barometer",   "dewpoint", "heatindex", "inHumidity", "inTemp",
                        "outHumidity", "outTemp",  "pressure",  "rain",       "rainRate",
                        "windchill",   "windDir",  "windGust",  "windrun",    "windSpeed"}));
}

// The derived values of a cold and a warm record in each unit system, as weewx 5.4's own
// formulas give them of the same stored values (computed once with its wxformulas; the
// altimeter of a station at 300 m, the wind run over the first row's 7 minutes).
TEST_F(ArchiveRowsTest, TheDerivedValuesAreTheServersInEachUnitSystem) {
  // Expected values for one record per table. The wind run can be checked by hand: 6 m/s over 7
  // minutes is 6 * 420 = 2520 m, so 2.52 km or 1.5659 miles. The cold heat index and the warm wind
  // chill equal the air temperature, which covers the cases where those formulas do not apply.
  const struct {
    const char* Column;
    double MetricWx, Metric, Us;
  } Cold[] =
      {
          {"dewpoint", -7.9066759151, -7.9066759151, 17.7679833529},
          {"windchill", -11.7966441905, -11.7965447805, 10.7662193927},
          {"heatindex", -5.0000000000, -5.0000000000, 23.0000000000},
          {"appTemp", -12.0879298374, -12.0879298374, 10.2417450829},
          {"altimeter", 984.7964210132, 984.7964210132, 29.0810217543},
          {"windrun", 2.5200000000, 2.5200000000, 1.5658554044},
      },
    Warm[] = {
        {"dewpoint", 25.8247653598, 25.8247653598, 78.4845776476},
        {"windchill", 32.0000000000, 32.0000000000, 89.6000000000},
        {"heatindex", 40.4092736796, 40.4092736796, 104.7366926232},
        {"appTemp", 37.5447744408, 37.5447744408, 99.5806002569},
        {"altimeter", 1036.2691646732, 1036.2691646732, 30.6010110080},
        {"windrun", 0.8400000000, 0.8400000000, 0.5219518015},
    };
  // Sets the four measured inputs the derived values depend on and leaves everything else as in a
  // plain record.
  const auto Record = [](float Temperature, float Humidity, float Wind, float Pressure) {
    return PlainRecord(Day)
        .Single(THistoryRecord::OffsetTempOutdoor, Temperature)
        .Single(THistoryRecord::OffsetHumidityOutdoor, Humidity)
        .Single(THistoryRecord::OffsetWindSpeed, Wind)
        .Single(THistoryRecord::OffsetPressureAbs, Pressure);
  };
  for (const TUnitSystem Units : {TUnitSystem::MetricWx, TUnitSystem::Metric, TUnitSystem::Us}) {
    for (const bool IsCold : {true, false}) {
      // A fresh maker for every combination makes the record a first row, so the 7 minutes given
      // here are the interval its wind run is taken over.
      TArchiveRows Maker(Units, 7, AsUtc);
      // Has to come before Add, since rows are handed out during Add and the altimeter needs the
      // altitude by then.
      Maker.SetAltitude(300.0);
      std::vector<TCell> Cells;
      // The cells are copied because the span is a view that the test does not rely on once the
      // sink has returned.
      Maker.Add(
          std::vector<THistoryRecord>{IsCold ? Record(-5, 80, 6, 950) : Record(32, 70, 2, 1000)},
          [&](std::span<const TCell> Row) { Cells.assign(Row.begin(), Row.end()); });
      ASSERT_EQ(Cells.size(), archive::ArchiveColumns().size());
      for (const auto& Case : IsCold ? std::span(Cold) : std::span(Warm)) {
        const double Expected = Units == TUnitSystem::MetricWx ? Case.MetricWx
                                : Units == TUnitSystem::Metric ? Case.Metric
                                                               : Case.Us;
        std::size_t Index = 0;
        while (archive::ArchiveColumns()[Index].Name != Case.Column) ++Index;
        // Stops at a NULL or a whole number, as Real would not hold the cell's value then.
        ASSERT_EQ(Cells[Index].Kind, TCell::TKind::Real) << Case.Column;
        // The server turns km/h into m/s by a rounded factor: a few millionths.
        EXPECT_NEAR(Cells[Index].Real, Expected, 1e-4)
            << Case.Column << ", units " << static_cast<int>(Units) << (IsCold ? ", cold" : "");
      }
    }
  }
  // Without the altitude no altimeter setting.
  const TMade Made = MakeRows({PlainRecord(Day)});
  ASSERT_EQ(Made.Rows.size(), 1u);
  EXPECT_FALSE(Made.Rows[0].contains("altimeter"));
  // Floating-point flags stay set until cleared, so one look at the end covers all the
  // calculations of this test.
  EXPECT_EQ(std::fetestexcept(weather::FaultFlags), 0);
}

TEST_F(ArchiveRowsTest, EachValueIsConvertedToTheUnitsAsked) {
  // The second record has 2.5 mm more rain than the first.
  const THistoryRecord First = PlainRecord(Day);
  // Plain records hold a rain total of 100 mm, so 102.5 makes 2.5 mm fall between the two rows.
  const THistoryRecord Second =
      PlainRecord(Day + 5 * Minute).Single(THistoryRecord::OffsetRainTotal, 102.5f);
  // The derived values as weewx 5.4's formulas give them (10 degrees, 60 %, 3 m/s); the wind
  // chill is the air temperature from 10 degrees on.
  const double DPC = 2.593398132060, DPF = 36.668116637707;
  // The same heat index on both scales: (47.52 - 32) / 1.8 = 8.6222.
  const double HIC = 8.622222222222, HIF = 47.52;
  // Expected values of the first row. In the US system 1012 hPa are about 29.88 inHg and 3 m/s
  // about 6.71 mph. The wind run uses the first row's 7 minutes: 3 * 7 * 60 / 1000 and 10.8 * 7 /
  // 60 both give 1.26 km, and 6.71 mph gives about 0.783 miles.
  const struct {
    const char* Column;
    double MetricWx, Metric, Us;
  } Cases[] = {
      {"barometer", 1012, 1012, 1012 * 0.0295299830714},
      {"pressure", 1000, 1000, 1000 * 0.0295299830714},
      {"outTemp", 10, 10, 50},
      {"inTemp", 21, 21, 69.8},
      {"outHumidity", 60, 60, 60},
      {"inHumidity", 45, 45, 45},
      {"windSpeed", 3, 10.8, 3 / 0.44704},
      {"windDir", 90, 90, 90},
      {"windGust", 5, 18, 5 / 0.44704},
      {"dewpoint", DPC, DPC, DPF},
      {"windchill", 10, 10, 50},
      {"heatindex", HIC, HIC, HIF},
      {"windrun", 3 * 7 * 60 / 1000.0, 10.8 * 7 / 60, 3 / 0.44704 * 7 / 60},
  };
  for (const TUnitSystem Units : {TUnitSystem::MetricWx, TUnitSystem::Metric, TUnitSystem::Us}) {
    // Two records are needed because rain is the difference between two totals; the first row
    // serves for all other values.
    const TMade Made = MakeRows({First, Second}, Units);
    ASSERT_EQ(Made.Rows.size(), 2u);
    const TNamedRow& Row = Made.Rows[0];
    const auto Code = static_cast<int>(Units);
    // The units column holds the numeric value of the TUnitSystem enumerator, by which a reader of
    // the archive knows how to take the other cells.
    EXPECT_EQ(WholeOf(Row, "usUnits"), Code);
    for (const auto& Case : Cases) {
      const double Expected = Units == TUnitSystem::MetricWx ? Case.MetricWx
                              : Units == TUnitSystem::Metric ? Case.Metric
                                                             : Case.Us;
      EXPECT_NEAR(RealOf(Row, Case.Column), Expected, 1e-9) << Case.Column << ", units " << Code;
    }
    // Metric counts rain in centimetres, unlike MetricWx with its millimetres: 2.5 mm is 0.25 cm,
    // or about 0.098 inches.
    const double Rain = Units == TUnitSystem::MetricWx ? 2.5
                        : Units == TUnitSystem::Metric ? 0.25
                                                       : 2.5 / 25.4;
    // The first row has no earlier total to compare with and gives 0, not NULL.
    EXPECT_EQ(RealOf(Made.Rows[0], "rain"), 0.0) << "units " << Code;
    // Compared to within a few units in the last place, since the conversion may multiply and
    // divide in another order than the expected value does.
    EXPECT_DOUBLE_EQ(RealOf(Made.Rows[1], "rain"), Rain) << "units " << Code;
    // Over the five minutes since the first row.
    EXPECT_EQ(RealOf(Made.Rows[0], "rainRate"), 0.0) << "units " << Code;
    // Five minutes are a twelfth of an hour, so the hourly rate is the amount times 12: 2.5 mm
    // gives 30 mm per hour.
    EXPECT_DOUBLE_EQ(RealOf(Made.Rows[1], "rainRate"), Rain * 12) << "units " << Code;
  }
}

TEST_F(ArchiveRowsTest, AValueNotFiniteOrOutOfRangeIsNull) {
  // Finite, but close to the largest float, so it has to be caught by the range and not by a test
  // for finiteness.
  const float Huge = 3e38f;
  // The quiet bit is clear, so arithmetic on this value, or widening it to double, raises the
  // invalid-operation flag. The check at the end of the test would show that.
  const std::uint32_t SignallingNaN = 0x7fa0'0001;
  const std::uint32_t NaN = 0xffc0'0000;
  const std::uint32_t Infinity = 0x7f80'0000;
  // Each field is probed at one end of its range: 1100 hPa is kept and 1100.5 dropped, 850 is kept
  // and 849.5 dropped. Derived lists the columns calculated from the field, which must disappear
  // together with it.
  const struct {
    std::size_t Offset;
    float Kept;     // at the edge of its range
    float Dropped;  // just beyond it
    const char* Column;
    std::vector<std::string> Derived;  // NULL with it
  } Cases[] = {
      {THistoryRecord::OffsetPressureRel, 1100.0f, 1100.5f, "barometer", {}},
      {THistoryRecord::OffsetPressureAbs, 850.0f, 849.5f, "pressure", {}},
      {THistoryRecord::OffsetTempOutdoor,
       -60.0f,
       -60.5f,
       "outTemp",
       {"dewpoint", "windchill", "heatindex", "appTemp"}},
      {THistoryRecord::OffsetTempIndoor, 50.0f, 50.5f, "inTemp", {}},
      {THistoryRecord::OffsetHumidityOutdoor,
       100.0f,
       100.5f,
       "outHumidity",
       {"dewpoint", "heatindex", "appTemp"}},
      {THistoryRecord::OffsetHumidityIndoor, 1.0f, 0.5f, "inHumidity", {}},
      {THistoryRecord::OffsetWindSpeed,
       50.0f,
       50.5f,
       "windSpeed",
       {"windchill", "appTemp", "windrun"}},
      {THistoryRecord::OffsetWindGust, 0.0f, -0.5f, "windGust", {}},
  };
  for (const auto& Case : Cases) {
    // One record with the edge value, then five bad ones: just outside, huge, quiet NaN,
    // signalling NaN and negative infinity. They lie a minute apart so that none is dropped for
    // sharing a second, and the NaNs go in as bit patterns so that their exact form survives.
    const std::vector<THistoryRecord> Records = {
        PlainRecord(Day).Single(Case.Offset, Case.Kept),
        PlainRecord(Day + 1 * Minute).Single(Case.Offset, Case.Dropped),
        PlainRecord(Day + 2 * Minute).Single(Case.Offset, Huge),
        PlainRecord(Day + 3 * Minute).SingleBits(Case.Offset, NaN),
        PlainRecord(Day + 4 * Minute).SingleBits(Case.Offset, SignallingNaN),
        PlainRecord(Day + 5 * Minute).SingleBits(Case.Offset, Infinity | 0x8000'0000u),
    };
    const TMade Made = MakeRows(Records);
    // A bad value empties its cell but does not cost the row, so there are as many rows as
    // records. The indexing below depends on that.
    ASSERT_EQ(Made.Rows.size(), Records.size()) << Case.Column;
    // Exact equality is possible because MetricWx stores these fields without converting them.
    EXPECT_EQ(RealOf(Made.Rows[0], Case.Column), Case.Kept) << Case.Column;
    // The derived columns must be there for the kept value; otherwise their absence in the later
    // rows would prove nothing.
    for (const std::string& Derived : Case.Derived) {
      EXPECT_TRUE(Made.Rows[0].contains(Derived)) << Case.Column << ": " << Derived;
    }
    for (std::size_t Index = 1; Index < Records.size(); ++Index) {
      EXPECT_FALSE(Made.Rows[Index].contains(Case.Column)) << Case.Column << ", record " << Index;
      for (const std::string& Derived : Case.Derived) {
        EXPECT_FALSE(Made.Rows[Index].contains(Derived))
            << Case.Column << ", record " << Index << ": " << Derived;
      }
    }
  }
  // The sector past 15, and a record bad in every field at once: the stored values NULL, the
  // derived ones too, the rain of a missing total.
  std::vector<THistoryRecord> Bad = {PlainRecord(Day).Sector(15), PlainRecord(Day + Minute)};
  // All bits set make every float in the image a NaN, the time stamp included.
  Bad.back().Image.fill(0xff);
  // Puts a valid time stamp back, since a record without one would be skipped and give no row to
  // look at.
  Bad.back() = testsupport::TRecordBuilder(Bad.back()).Timestamp(Day + Minute);
  const TMade Made = MakeRows(Bad);
  ASSERT_EQ(Made.Rows.size(), 2u);
  // Sector 15 is the last valid one: 15 * 22.5 = 337.5 degrees.
  EXPECT_EQ(RealOf(Made.Rows[0], "windDir"), 337.5);
  std::vector<std::string> Left;
  // The map is sorted by name, so the expected list below is in alphabetical order and not in
  // column order.
  for (const auto& [Name, Cell] : Made.Rows[1]) Left.push_back(Name);
  EXPECT_EQ(Left, (std::vector<std::string>{"dateTime", "interval", "usUnits"}));
  EXPECT_EQ(std::fetestexcept(weather::FaultFlags), 0);
}

// Checks that intervals and rain are measured from the rows actually made: a skipped record must
// leave no trace in the row after it.
TEST_F(ArchiveRowsTest, TimesIntervalsAndRainFollowTheRowsMade) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  // Build() ends the chain with a finished record, so the lambda returns that and not a builder.
  const auto At = [](double Time, float RainTotal) {
    return PlainRecord(Time).Single(THistoryRecord::OffsetRainTotal, RainTotal).Build();
  };
  // The records skipped for their time carry a total of 500 mm on purpose. If one of them became
  // the reference, the next row's 101 mm would look like a reset and give 0 instead of 1 mm.
  const std::vector<THistoryRecord> Records = {
      At(Day, 100.0f),
      At(NaN, 500.0f),                // skipped: no time
      At(1e300, 500.0f),              // skipped: beyond the dates
      At(0.0, 500.0f),                // skipped: a zeroed record, 1899
      At(2.0 - 0.5 / 86400, 500.0f),  // skipped: 1899-12-31 23:59:59.5
      At(-693'000.0, 500.0f),         // skipped: the year 2
      At(static_cast<double>(calendar::LatestDateTime + 1) / calendar::MillisecondsPerDay,
         500.0f),                                                 // skipped: 10000-01-01
      At(Day + 5.4 * Minute, 101.0f),                             // 5 minutes after the first
      At(Day + 5.4 * Minute + 0.2 / 86400, 900.0f),               // skipped: the same second
      At(Day + 13.6 * Minute, 99.5f),                             // a reset: no rain, 8 minutes
      At(Day + 20 * Minute, std::bit_cast<float>(0x7fc0'0000u)),  // no total: NULL
      At(Day + 21 * Minute, 101.0f),                              // since the last total
      At(Day + 10 * Minute, 101.0f),                              // back in time: at least 1 minute
  };
  const TMade Made = MakeRows(Records);
  EXPECT_EQ(Made.Counts.Rows, 6u);
  // NaN and 1e300 are counted together here: the latter is finite, but too large to be turned into
  // a time.
  EXPECT_EQ(Made.Counts.NotFinite, 2u);
  // The zeroed record, the one half a second before 1900, the year 2 and the year 10000.
  EXPECT_EQ(Made.Counts.OutsideDates, 4u);
  // 0.2 seconds after the 5.4 minutes still rounds to second 324, which the row before has taken.
  EXPECT_EQ(Made.Counts.SameSecond, 1u);
  // Worked out by hand. Row 2 comes 816 - 324 = 492 s after row 1, 8.2 minutes, so 8; row 3 comes
  // 384 s later, 6.4 minutes, so 6. Row 4 has 101 - 99.5 = 1.5 mm, counted from row 2 because row
  // 3 has no total. The last row lies before its predecessor and gets the least interval, 1. An
  // empty Rain stands for NULL.
  const struct {
    std::int64_t DateTime, Interval;
    std::optional<double> Rain;
  } Expected[] = {
      {DayUnix, 7, 0.0},       {DayUnix + 324, 5, 1.0},  {DayUnix + 816, 8, 0.0},
      {DayUnix + 1200, 6, {}}, {DayUnix + 1260, 1, 1.5}, {DayUnix + 600, 1, 0.0},
  };
  // Ends the test on a different number of rows, so that the loop does not run past the expected
  // ones.
  ASSERT_EQ(Made.Rows.size(), std::size(Expected));
  for (std::size_t Index = 0; Index < Made.Rows.size(); ++Index) {
    const TNamedRow& Row = Made.Rows[Index];
    EXPECT_EQ(WholeOf(Row, "dateTime"), Expected[Index].DateTime) << "row " << Index;
    EXPECT_EQ(WholeOf(Row, "interval"), Expected[Index].Interval) << "row " << Index;
    EXPECT_EQ(Row.contains("rain"), Expected[Index].Rain.has_value()) << "row " << Index;
    // The values are compared when both sides have one; a cell present on one side alone has
    // already been reported above.
    if (Expected[Index].Rain && Row.contains("rain")) {
      EXPECT_EQ(RealOf(Row, "rain"), *Expected[Index].Rain) << "row " << Index;
    }
  }
}

TEST_F(ArchiveRowsTest, EverySecondIsTakenOnceAmongManyRows) {
  // More rows than the table of seconds starts with, given twice over.
  std::vector<THistoryRecord> Records;
  for (int Number = 0; Number < 5000; ++Number)
    Records.push_back(PlainRecord(Day + Number * Minute));
  // One maker serves both Add calls, since the seconds taken must be remembered from one call to
  // the next.
  TArchiveRows Maker(TUnitSystem::MetricWx, 1, AsUtc);
  std::vector<std::int64_t> Seconds;
  // Column 0 is dateTime, so its whole number is the row's Unix second.
  const auto Sink = [&](std::span<const TCell> Row) { Seconds.push_back(Row[0].Integer); };
  Maker.Add(Records, Sink);
  // The same 5000 records again: each is counted under SameSecond and none reaches the sink.
  Maker.Add(Records, Sink);
  EXPECT_EQ(Maker.Counts().Rows, 5000u);
  EXPECT_EQ(Maker.Counts().SameSecond, 5000u);
  ASSERT_EQ(Seconds.size(), 5000u);
  // The last record is 4999 minutes after Day, and the second pass has added nothing behind it.
  EXPECT_EQ(Seconds.back(), DayUnix + 4999 * 60);
}

// Covers rounding to the nearest minute with a half going up (2.4 gives 2, 2.5 gives 3), the lower
// limit of 1 for zero and for 0.2 minutes, the same 1 for NaN and infinity, and the upper limit of
// 10^15 minutes for a number of days too large to convert.
TEST_F(ArchiveRowsTest, TheMedianIntervalIsWholeMinutesAtLeastOne) {
  const struct {
    double Days;
    std::int64_t Minutes;
  } Cases[] = {
      {0.0, 1},
      {5 * Minute, 5},
      {2.4 * Minute, 2},
      {2.5 * Minute, 3},
      {0.2 * Minute, 1},
      {std::numeric_limits<double>::quiet_NaN(), 1},
      {std::numeric_limits<double>::infinity(), 1},
      {1e300, 1'000'000'000'000'000},
  };
  for (const auto& Case : Cases) {
    EXPECT_EQ(archive::IntervalMinutesOfDays(Case.Days), Case.Minutes) << Case.Days;
  }
}

}  // namespace

namespace {

// Compares the maker with a plain std::set over a long and unordered run of seconds, so the way it
// stores the seconds taken is checked by its effect alone.
TEST_F(ArchiveRowsTest, TheSecondsOfRowsInAnyOrderAreTakenOnce) {
  // Rising seconds with steps of one to many bytes, across many blocks, then seconds back among
  // them (some taken, some between), then rising again: a row for each second not seen before.
  std::vector<std::int64_t> Seconds;
  std::int64_t Second = 0;
  // 127 and 128, and 16,383 and 16,384, lie on either side of 7 and 14 bits, where a step's stored
  // size may change. The last step is 400 days.
  const std::int64_t Steps[] = {1, 2, 127, 128, 300, 16'383, 16'384, 2'000'000, 86'400 * 400};
  for (int Number = 0; Number < 3000; ++Number) {
    // 7 and 9 have no common factor, so nine records in a row use each step once, in the mixed
    // order 0, 7, 5, 3, 1, 8, 6, 4, 2. The 3000 steps add up to roughly 386 years, which keeps the
    // times well before the year 10000.
    Second += Steps[(Number * 7) % 9];
    Seconds.push_back(Second);
  }
  // A fixed start value makes the random-looking part the same in every run, so a failure can be
  // repeated.
  std::uint64_t State = 12345;
  for (int Number = 0; Number < 3000; ++Number) {
    // Unsigned arithmetic wraps at 2^64, which this generator relies on.
    State = State * 6364136223846793005u + 1442695040888963407u;
    // Takes the upper bits, because the low bits of such a generator repeat after short periods.
    const std::size_t Index = (State >> 33) % Seconds.size();
    // Goes back to a second already in the list, less 0, 1 or 2. Taking off 0 gives a sure repeat;
    // 1 or 2 may fall on a free second between two taken ones.
    Seconds.push_back(Seconds[Index] - static_cast<std::int64_t>((State >> 20) % 3));
  }
  // Second is still the highest value so far. Number 0 repeats it, and the other 99 are new
  // seconds, a minute apart, beyond everything before.
  for (int Number = 0; Number < 100; ++Number) Seconds.push_back(Second + Number * 60);
  std::vector<THistoryRecord> Records;
  for (const std::int64_t Taken : Seconds) {
    Records.push_back(PlainRecord(Day + static_cast<double>(Taken) / 86'400));
  }
  std::vector<std::int64_t> Made;
  TArchiveRows Maker(TUnitSystem::MetricWx, 1, AsUtc);
  // Takes DayUnix off again, so the values are counted from Day as in Seconds.
  Maker.Add(Records, [&](std::span<const TCell> Row) { Made.push_back(Row[0].Integer - DayUnix); });
  std::vector<std::int64_t> Expected;
  std::set<std::int64_t> Seen;
  for (const THistoryRecord& Record : Records) {
    // Derived from the record's time stamp and not from Seconds, so any rounding on the way
    // through days affects both sides alike. Both optionals hold a value, as all these times are
    // finite and within the dates.
    const std::int64_t Taken = *AsUtc(*calendar::TimestampTime(Record.Timestamp())) - DayUnix;
    // insert().second is true just for the first appearance of a second, so Expected keeps the
    // order of the records, as the rows do.
    if (Seen.insert(Taken).second) Expected.push_back(Taken);
  }
  EXPECT_EQ(Made, Expected);
  // Each record either makes a row or counts as a repeat, so the two numbers together give the
  // number of records.
  EXPECT_EQ(Maker.Counts().SameSecond, Records.size() - Expected.size());
  // Makes sure the data really holds many repeats. About a third of the 3000 steps back take off
  // 0, and some of the others hit a taken second too.
  EXPECT_GT(Maker.Counts().SameSecond, 1000u);
}

}  // namespace
