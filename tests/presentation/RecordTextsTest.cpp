// SPDX-License-Identifier: GPL-3.0-or-later
#include "presentation/RecordTexts.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "tests/support/TestFiles.h"
#include "weather/MathErrors.h"

namespace {

using history::THistoryRecord;
using presentation::RecordToTexts;
using presentation::TRecordTexts;
using presentation::TRegionalSettings;
using testsupport::TRecordBuilder;

constexpr float Infinity = std::numeric_limits<float>::infinity();
// The two NaNs differ in the top mantissa bit, clear here and set in 0x7fc00000. They are kept as
// bits and stored with SingleBits, because passing a signalling NaN through floating-point code
// can quiet it and lose the fault under test.
constexpr std::uint32_t SignallingNan = 0x7fa00000u;
constexpr std::uint32_t QuietNan = 0x7fc00000u;

// A plausible sample: 19 February 2005 18:00, calm wind from the east.
TRecordBuilder Sample() {
  TRecordBuilder Builder;
  // Whole days count from 30 December 1899, so 38402 is the date, and the fraction .75 of a day is
  // 18:00.
  Builder.Timestamp(38402.75)
      .Single(THistoryRecord::OffsetPressureAbs, 1003.5f)
      .Single(THistoryRecord::OffsetPressureRel, 1013.25f)
      .Single(THistoryRecord::OffsetWindSpeed, 3.5f)
      .Sector(4)
      .Single(THistoryRecord::OffsetWindGust, 5.0f)
      .Single(THistoryRecord::OffsetRainTotal, 123.5f)
      .Single(THistoryRecord::OffsetRainRelative, 0.5f)
      .Single(THistoryRecord::OffsetTempIndoor, 21.5f)
      .Single(THistoryRecord::OffsetTempOutdoor, 7.25f)
      .Single(THistoryRecord::OffsetHumidityIndoor, 45.0f)
      .Single(THistoryRecord::OffsetHumidityOutdoor, 80.0f);
  return Builder;
}

TEST(RecordToTextsTest, GivesTheFifteenTextsInOrder) {
  const TRecordTexts Texts = RecordToTexts(Sample(), 42, TRegionalSettings());
  // Wind is shown at 3.6 times the stored value: 3.5 gives 12.6 and 5.0 gives 18.0. Sector 4 times
  // 22.5 degrees gives 90.0. The exact ties 1013.25 and 7.25 round up to 1013.3 and 7.3. Dew point
  // (4.0) and wind chill (4.9) are not stored but calculated.
  const TRecordTexts Expected = {"42",   "2/19/05 6:00:00 pm", "1003.5", "1013.3", "7.3",
                                 "80",   "4.0",                "21.5",   "45",     "12.6",
                                 "90.0", "4.9",                "18.0",   "123.5",  "0.5"};
  EXPECT_EQ(Texts, Expected);
}

TEST(RecordToTextsTest, FormatsEachFieldAsItsColumnSays) {
  struct TCase {
    std::size_t Offset;
    float Value;
    int Presented;
    const char* Text;
  };
  using namespace presentation;
  // Humidity has no decimals and is padded to two characters. Rounding works on the stored float:
  // 20.15f lies just below 20.15 and gives 20.1, while -0.05f lies just beyond the tie and gives
  // -0.1. A negative value that rounds to zero loses its sign, as -0.04 does. Very large values
  // switch to exponent form; infinity keeps its sign, NaN does not.
  const TCase Cases[] = {
      {THistoryRecord::OffsetHumidityIndoor, 5.0f, PresentedHumidityIndoor, " 5"},
      {THistoryRecord::OffsetHumidityIndoor, 50.5f, PresentedHumidityIndoor, "51"},
      {THistoryRecord::OffsetHumidityIndoor, 0.4f, PresentedHumidityIndoor, " 0"},
      {THistoryRecord::OffsetRainRelative, 0.25f, PresentedRainRelative, "0.3"},
      {THistoryRecord::OffsetTempIndoor, 20.15f, PresentedTempIndoor, "20.1"},
      {THistoryRecord::OffsetTempIndoor, -0.04f, PresentedTempIndoor, "0.0"},
      {THistoryRecord::OffsetTempIndoor, -0.05f, PresentedTempIndoor, "-0.1"},
      {THistoryRecord::OffsetPressureAbs, 1e20f, PresentedPressureAbs, "1.00000002004087734E20"},
      {THistoryRecord::OffsetPressureRel, Infinity, PresentedPressureRel, "INF"},
      {THistoryRecord::OffsetRainTotal, -Infinity, PresentedRainTotal, "-INF"},
      {THistoryRecord::OffsetRainTotal, -std::numeric_limits<float>::quiet_NaN(),
       PresentedRainTotal, "NAN"},
  };
  for (const TCase& Case : Cases) {
    const TRecordTexts Texts =
        RecordToTexts(Sample().Single(Case.Offset, Case.Value), 1, TRegionalSettings());
    EXPECT_EQ(Texts[Case.Presented], Case.Text) << "value " << Case.Value;
  }
}

TEST(RecordToTextsTest, UsesTheRegionalDecimalSeparator) {
  TRegionalSettings Settings;
  Settings.DecimalSeparator = ",";
  // The setting replaces the point inside numbers only; outdoor humidity has no decimals and stays
  // the same.
  const TRecordTexts Texts = RecordToTexts(Sample(), 1, Settings);
  EXPECT_EQ(Texts[presentation::PresentedPressureRel], "1013,3");
  EXPECT_EQ(Texts[presentation::PresentedPressureAbs], "1003,5");
  EXPECT_EQ(Texts[presentation::PresentedHumidityOutdoor], "80");
}

// Speed and gust are judged separately. A speed above the limit also takes direction and chill
// with it, since they mean nothing without a plausible speed; a gust above it blanks only its own
// text.
TEST(RecordToTextsTest, ReplacesImplausibleWindByPlaceholders) {
  using namespace presentation;
  // The very next float above 50, so the table tests both sides of the limit with no gap between
  // them.
  const float AboveFifty = std::nextafter(50.0f, 100.0f);
  struct TCase {
    float Speed, Gust;
    std::uint32_t Sector;
    const char *SpeedText, *DirectionText, *ChillText, *GustText;
  };
  // The limit works upwards only: a speed of -3 is shown as -10.8 and a gust of minus infinity as
  // -INF. At zero or negative speed the chill equals the outdoor temperature, 7.3. Sectors 0 and
  // 16 stay distinct, as 0.0 and 360.0.
  const TCase Cases[] = {
      {50.0f, 2.0f, 0, "180.0", "0.0", "-1.9", "7.2"},  // exactly 180 km/h is plausible
      {AboveFifty, 2.0f, 1, "--", "--", "--", "7.2"},
      {Infinity, 2.0f, 1, "--", "--", "--", "7.2"},
      {2.0f, AboveFifty, 15, "7.2", "337.5", "6.0", "--"},
      {0.0f, 0.0f, 16, "0.0", "360.0", "7.3", "0.0"},
      {-3.0f, -Infinity, 1, "-10.8", "22.5", "7.3", "-INF"},
  };
  for (const TCase& Case : Cases) {
    const TRecordTexts Texts =
        RecordToTexts(Sample()
                          .Single(history::THistoryRecord::OffsetWindSpeed, Case.Speed)
                          .Single(history::THistoryRecord::OffsetWindGust, Case.Gust)
                          .Sector(Case.Sector),
                      1, TRegionalSettings());
    SCOPED_TRACE(testing::Message() << Case.Speed << " " << Case.Gust);
    EXPECT_EQ(Texts[PresentedWindSpeed], Case.SpeedText);
    EXPECT_EQ(Texts[PresentedWindDirection], Case.DirectionText);
    EXPECT_EQ(Texts[PresentedWindChill], Case.ChillText);
    EXPECT_EQ(Texts[PresentedGust], Case.GustText);
  }
}

TEST(RecordToTextsTest, TheFirstFailingValueEndsTheRecordWithItsError) {
  struct TCase {
    const char* What;
    THistoryRecord Record;
    const char* Message;
  };
  const char* const Invalid = "Invalid floating point operation";
  const char* const ZeroDivide = "Floating point division by zero";
  // Values are worked out in column order, so with two faults the earlier column decides: relative
  // pressure comes before the dew point, and rain after it. A quiet NaN fails in wind speed and
  // gust, although the same bits in the pressure give a text, as the check after the loop shows.
  const TCase Cases[] = {
      {"signalling NaN pressure",
       Sample().SingleBits(THistoryRecord::OffsetPressureAbs, SignallingNan), Invalid},
      {"signalling NaN rain",
       Sample().SingleBits(THistoryRecord::OffsetRainRelative, SignallingNan), Invalid},
      {"signalling NaN wind speed",
       Sample().SingleBits(THistoryRecord::OffsetWindSpeed, SignallingNan), Invalid},
      {"quiet NaN wind speed", Sample().SingleBits(THistoryRecord::OffsetWindSpeed, QuietNan),
       Invalid},
      {"quiet NaN gust", Sample().SingleBits(THistoryRecord::OffsetWindGust, QuietNan), Invalid},
      {"infinite time stamp", Sample().Timestamp(std::numeric_limits<double>::infinity()), Invalid},
      {"time stamp of 2^32 days and a half", Sample().Timestamp(4294967296.5), Invalid},
      {"zero humidity", Sample().Single(THistoryRecord::OffsetHumidityOutdoor, 0.0f), ZeroDivide},
      // The dew point comes before the rain: its fault is the one reported.
      {"zero humidity, then a signalling NaN",
       Sample()
           .Single(THistoryRecord::OffsetHumidityOutdoor, 0.0f)
           .SingleBits(THistoryRecord::OffsetRainTotal, SignallingNan),
       ZeroDivide},
      {"a signalling NaN, then zero humidity",
       Sample()
           .Single(THistoryRecord::OffsetHumidityOutdoor, 0.0f)
           .SingleBits(THistoryRecord::OffsetPressureRel, SignallingNan),
       Invalid},
  };
  for (const TCase& Case : Cases) {
    try {
      RecordToTexts(Case.Record, 1, TRegionalSettings());
      // Reached only when nothing was thrown; without it a missing error would pass unnoticed.
      ADD_FAILURE() << Case.What << ": no error";
    } catch (const weather::EMathError& Error) {
      EXPECT_STREQ(Error.what(), Case.Message) << Case.What;
    }
    // Floating-point exception flags are sticky. One left set after the throw could be taken for a
    // fault of the next record, so they must be clear again here.
    EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0) << Case.What;
  }
  // A quiet not-a-number presented directly is a text like any other.
  const TRecordTexts Texts =
      RecordToTexts(Sample().SingleBits(THistoryRecord::OffsetPressureAbs, QuietNan), 1,
                    TRegionalSettings());
  EXPECT_EQ(Texts[presentation::PresentedPressureAbs], "NAN");
}

}  // namespace

namespace {

// Records with random bits in every field, and with bits drawn from the patterns that make
// texts fail (NaNs of both kinds, zero and negative humidity, infinite time stamps, speeds
// above the limit).
std::vector<THistoryRecord> AwkwardRecords(std::size_t Count) {
  // The fixed seed gives the same records on each run, so a failure can be repeated.
  std::mt19937_64 Random(7);
  const std::uint32_t Singles[] = {0x7fa00000u, 0x7fc00000u, 0xffc00001u, 0x7f800000u,
                                   0xff800000u, 0x00000000u, 0x80000000u, 0xbf800000u,
                                   0x42480000u, 0x42480001u, 0x41a00000u, 0x00000001u};
  const double Stamps[] = {38000.5, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN(), 1e300, -1.25, 0.0};
  std::vector<THistoryRecord> Records;
  for (std::size_t Index = 0; Index < Count; ++Index) {
    TRecordBuilder Builder = Sample();
    if (Random() % 2 == 0) Builder.Timestamp(Stamps[Random() % std::size(Stamps)]);
    // Walks the four-byte fields behind the eight-byte time stamp. About one in three is
    // overwritten, a quarter of those with random bits and the others from Singles. The wind
    // direction is left alone because it holds a sector number, not a float.
    for (std::size_t Offset = 8; Offset < 52; Offset += 4) {
      if (Offset == THistoryRecord::OffsetWindDirection || Random() % 3 != 0) continue;
      Builder.SingleBits(Offset, Random() % 4 == 0 ? static_cast<std::uint32_t>(Random())
                                                   : Singles[Random() % std::size(Singles)]);
    }
    Records.push_back(Builder);
  }
  return Records;
}

// What RecordToTexts made of a record: its texts, or its error's message.
std::string Outcome(const std::function<void()>& Make) {
  try {
    Make();
    return "texts";
  } catch (const weather::EMathError& Error) {
    return Error.what();
  }
}

}  // namespace

// Compares outcomes as strings, so CheckRecord must agree with RecordToTexts both on whether a
// record fails and on the message, which also pins down which fault comes first.
TEST(RecordCheckTest, ChecksFailExactlyWhereTheTextsFail) {
  const presentation::TRecordFormatter Formatter{TRegionalSettings()};
  int Failing = 0;
  for (const THistoryRecord& Record : AwkwardRecords(20000)) {
    const std::string Texts = Outcome([&] { Formatter.RecordToTexts(Record, 5); });
    EXPECT_EQ(Outcome([&] { Formatter.CheckRecord(Record); }), Texts);
    // Stands outside Outcome on purpose: an exception from DisplayTexts would fail the test, even
    // for a record whose other two calls throw.
    const TRecordTexts Shown = Formatter.DisplayTexts(Record, 5);
    if (Texts == "texts") {
      EXPECT_EQ(Shown, Formatter.RecordToTexts(Record, 5));
    } else {
      ++Failing;
      EXPECT_EQ(Shown[presentation::PresentedRowNumber], "5");
    }
  }
  EXPECT_GT(Failing, 1000);  // the table reaches the failures it is meant to compare
}

TEST(RecordCheckTest, DisplayTextsLeaveOnlyTheFailingValuesEmpty) {
  using namespace presentation;
  const TRecordFormatter Formatter{TRegionalSettings()};
  const THistoryRecord Dry = Sample().Single(THistoryRecord::OffsetHumidityOutdoor, 0.0f);
  TRecordTexts Expected = Formatter.DisplayTexts(Dry, 3);
  EXPECT_EQ(Expected[PresentedDewPoint], "");
  // Puts the two texts that depend on outdoor humidity back to the sample's values. The full
  // comparison then proves that the other thirteen were not disturbed by the failed dew point.
  Expected[PresentedDewPoint] = Formatter.RecordToTexts(Sample(), 3)[PresentedDewPoint];
  Expected[PresentedHumidityOutdoor] = "80";
  EXPECT_EQ(Expected, Formatter.RecordToTexts(Sample(), 3));

  // A wind speed that is not a number empties the three wind texts; the gust stays.
  const TRecordTexts NoWind =
      Formatter.DisplayTexts(Sample().SingleBits(THistoryRecord::OffsetWindSpeed, QuietNan), 3);
  EXPECT_EQ(NoWind[PresentedWindSpeed], "");
  EXPECT_EQ(NoWind[PresentedWindDirection], "");
  EXPECT_EQ(NoWind[PresentedWindChill], "");
  EXPECT_EQ(NoWind[PresentedGust], "18.0");

  // A signalling outdoor temperature empties it and the two values made from it.
  TRecordTexts Cold = Formatter.RecordToTexts(Sample(), 3);
  // Starts from the good row and blanks three texts, so the comparison also catches a text emptied
  // without need.
  Cold[PresentedTempOutdoor] = Cold[PresentedDewPoint] = Cold[PresentedWindChill] = "";
  EXPECT_EQ(Formatter.DisplayTexts(
                Sample().SingleBits(THistoryRecord::OffsetTempOutdoor, SignallingNan), 3),
            Cold);

  TRecordTexts Timeless = Formatter.RecordToTexts(Sample(), 3);
  // A NaN time stamp costs the row its date text alone; no other column is derived from it.
  Timeless[PresentedDateTime] = "";
  EXPECT_EQ(Formatter.DisplayTexts(
                Sample().Timestamp(std::numeric_limits<double>::quiet_NaN()), 3),
            Timeless);
}
