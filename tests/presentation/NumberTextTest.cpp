// SPDX-License-Identifier: GPL-3.0-or-later
#include "presentation/NumberText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cstdint>
#include <limits>
#include <string>

#include "tools/NumberTextReference.h"

namespace {

using bench::ExactDecimal;
using bench::ReferenceFixedText;
using bench::ReferenceFixedTextOfDecimal;
using bench::TDecimal;
using presentation::AppendFixedText;
using presentation::AppendIntegerText;
using presentation::FixedText;
using presentation::IntegerText;
using presentation::MaxFixedTextLength;
using presentation::MaxIntegerTextLength;

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double Largest = std::numeric_limits<double>::max();
constexpr double SmallestDenormal = std::numeric_limits<double>::denorm_min();

double FromBits(std::uint64_t Bits) { return std::bit_cast<double>(Bits); }
double Widened(float Value) { return Value; }

// Runs Write on a buffer of sentinels and returns what it wrote, failing the test when it wrote
// past its end or past Room characters.
template <class TWrite>
std::string Written(std::size_t Room, TWrite Write) {
  char Buffer[64];
  std::fill(std::begin(Buffer), std::end(Buffer), '#');
  char* const End = Write(Buffer);
  const auto Length = static_cast<std::size_t>(End - Buffer);
  EXPECT_LE(Length, Room);
  EXPECT_TRUE(std::all_of(End, std::end(Buffer), [](char C) { return C == '#'; }));
  return std::string(Buffer, End);
}

TEST(IntegerTextTest, WritesDigitsAndAMinusOnly) {
  const std::pair<std::int32_t, const char*> Cases[] = {
      {0, "0"},
      {7, "7"},
      {-7, "-7"},
      {10, "10"},
      {-10, "-10"},
      {99, "99"},
      {100, "100"},
      {288, "288"},
      {12345, "12345"},
      {999999999, "999999999"},
      {1000000000, "1000000000"},
      {-1000000000, "-1000000000"},
      {std::numeric_limits<std::int32_t>::max(), "2147483647"},
      {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
  };
  for (const auto& [Value, Text] : Cases) {
    EXPECT_EQ(IntegerText(Value), Text);
    EXPECT_EQ(
        Written(MaxIntegerTextLength, [Value](char* Out) { return AppendIntegerText(Out, Value); }),
        Text);
  }
}

// The texts with the separators ".", "," and none. A text without a separator (integers,
// infinities, scientific forms without further digits) is the same in all three.
struct TFixedCase {
  double Value;
  int Decimals;
  const char* WithDot;
  const char* WithComma;
  const char* WithNone;
};

const TFixedCase FixedCases[] = {
    // Halves go away from zero; the sign only on a non-zero result.
    {0.25, 1, "0.3", "0,3", "03"},
    {-0.25, 1, "-0.3", "-0,3", "-03"},
    {2.5, 0, " 3", " 3", " 3"},
    {1.5, 0, " 2", " 2", " 2"},
    {-0.5, 0, "-1", "-1", "-1"},
    {50.5, 0, "51", "51", "51"},
    {99.5, 0, "100", "100", "100"},
    {-99.5, 0, "-100", "-100", "-100"},
    {337.5, 0, "338", "338", "338"},
    {-0.04, 1, "0.0", "0,0", "00"},
    {-0.4, 0, " 0", " 0", " 0"},
    {-0.05, 1, "-0.1", "-0,1", "-01"},  // the double lies just above the half
    {Widened(-0.05F), 1, "-0.1", "-0,1", "-01"},
    {0.05, 1, "0.1", "0,1", "01"},
    {0.15, 1, "0.1", "0,1", "01"},  // the double lies just below the half
    {0.45, 1, "0.5", "0,5", "05"},  // ... and this one just above
    {9.95, 1, "9.9", "9,9", "99"},
    {9.96, 1, "10.0", "10,0", "100"},
    {Widened(20.15F), 1, "20.1", "20,1", "201"},  // 20.1499996185302734375
    {1013.25, 1, "1013.3", "1013,3", "10133"},
    {Widened(1013.25F), 1, "1013.3", "1013,3", "10133"},
    {1013.25, 0, "1013", "1013", "1013"},
    // Minimum width 2: only single-character "%2.0f" results get a space.
    {5.0, 0, " 5", " 5", " 5"},
    {0.4, 0, " 0", " 0", " 0"},
    {-5.0, 0, "-5", "-5", "-5"},
    {5.0, 1, "5.0", "5,0", "50"},
    {22.5, 1, "22.5", "22,5", "225"},
    {180.0, 1, "180.0", "180,0", "1800"},
    {360.0, 1, "360.0", "360,0", "3600"},
    // Zeros and values too small to show have no sign.
    {0.0, 1, "0.0", "0,0", "00"},
    {-0.0, 1, "0.0", "0,0", "00"},
    {0.0, 0, " 0", " 0", " 0"},
    {-0.0, 0, " 0", " 0", " 0"},
    {SmallestDenormal, 1, "0.0", "0,0", "00"},
    {-SmallestDenormal, 0, " 0", " 0", " 0"},
    // Up to 10^18 in full, with every digit.
    {4503599627370495.5, 1, "4503599627370495.5", "4503599627370495,5", "45035996273704955"},
    {4503599627370495.5, 0, "4503599627370496", "4503599627370496", "4503599627370496"},
    {9007199254740992.0, 1, "9007199254740992.0", "9007199254740992,0", "90071992547409920"},
    {1e17, 1, "100000000000000000.0", "100000000000000000,0", "1000000000000000000"},
    {999999999999999872.0, 1, "999999999999999872.0", "999999999999999872,0",
     "9999999999999998720"},
    {-999999999999999872.0, 0, "-999999999999999872", "-999999999999999872", "-999999999999999872"},
    // From 10^18 on, scientific, from the 18-digit form.
    {1e18, 1, "1E18", "1E18", "1E18"},
    {1e18, 0, "1E18", "1E18", "1E18"},
    {1152921504606846976.0, 1, "1.15292150460684698E18", "1,15292150460684698E18",
     "115292150460684698E18"},  // 2^60
    {Widened(1e20F), 1, "1.00000002004087734E20", "1,00000002004087734E20",
     "100000002004087734E20"},
    {Widened(1e20F), 0, "1.00000002004087734E20", "1,00000002004087734E20",
     "100000002004087734E20"},
    {1e20, 1, "1E20", "1E20", "1E20"},
    {1.5e20, 1, "1.5E20", "1,5E20", "15E20"},
    {-1.5e20, 0, "-1.5E20", "-1,5E20", "-15E20"},
    {1e23, 1, "9.99999999999999916E22", "9,99999999999999916E22", "999999999999999916E22"},
    {Widened(std::numeric_limits<float>::max()), 1, "3.4028234663852886E38",
     "3,4028234663852886E38", "34028234663852886E38"},
    {Largest, 1, "1.79769313486231571E308", "1,79769313486231571E308", "179769313486231571E308"},
    {-Largest, 0, "-1.79769313486231571E308", "-1,79769313486231571E308",
     "-179769313486231571E308"},
    // Not-a-numbers never have a sign, whatever their sign bit and payload.
    {std::numeric_limits<double>::quiet_NaN(), 1, "NAN", "NAN", "NAN"},
    {-std::numeric_limits<double>::quiet_NaN(), 0, "NAN", "NAN", "NAN"},
    {FromBits(0xFFF8000000000000), 1, "NAN", "NAN", "NAN"},
    {FromBits(0x7FF0000000000001), 1, "NAN", "NAN", "NAN"},  // signalling
    {FromBits(0xFFFFFFFFFFFFFFFF), 0, "NAN", "NAN", "NAN"},
    {Infinity, 1, "INF", "INF", "INF"},
    {Infinity, 0, "INF", "INF", "INF"},
    {-Infinity, 1, "-INF", "-INF", "-INF"},
    {-Infinity, 0, "-INF", "-INF", "-INF"},
};

// Both the fast texts and the reference must give exactly these texts.
TEST(FixedTextTest, WritesTheCaseTable) {
  for (const TFixedCase& Case : FixedCases) {
    const std::pair<const char*, const char*> Expected[] = {
        {".", Case.WithDot}, {",", Case.WithComma}, {"", Case.WithNone}};
    for (const auto& [Separator, Text] : Expected) {
      SCOPED_TRACE(testing::Message()
                   << "value " << Case.Value << " (" << std::hexfloat << Case.Value
                   << "), decimals " << Case.Decimals << ", separator \"" << Separator << "\"");
      EXPECT_EQ(FixedText(Case.Value, Case.Decimals, Separator), Text);
      const double Value = Case.Value;
      const int Decimals = Case.Decimals;
      const std::string_view SeparatorView = Separator;
      EXPECT_EQ(
          Written(MaxFixedTextLength,
                  [&](char* Out) { return AppendFixedText(Out, Value, Decimals, SeparatorView); }),
          Text);
      EXPECT_EQ(ReferenceFixedText(Case.Value, Case.Decimals, Separator), Text);
    }
  }
}

TEST(FixedTextTest, TakesTheSeparatorCharacterAsItIs) {
  const std::string MiddleDot = "\xB7";  // one byte in Windows-1252
  EXPECT_EQ(FixedText(1013.25, 1, MiddleDot), "1013" + MiddleDot + "3");
  EXPECT_EQ(FixedText(1.5e20, 1, MiddleDot), "1" + MiddleDot + "5E20");
  EXPECT_EQ(FixedText(-0.05, 1, " "), "-0 1");
}

// The texts depend on the bit pattern alone: neither the rounding mode nor a signalling
// not-a-number changes them or leaves a floating-point flag behind.
TEST(FixedTextTest, FollowsNoRoundingModeAndRaisesNoFlag) {
  const int Modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
  const int SavedMode = std::fegetround();
  for (const int Mode : Modes) {
    ASSERT_EQ(std::fesetround(Mode), 0);
    std::feclearexcept(FE_ALL_EXCEPT);
    for (const TFixedCase& Case : FixedCases) {
      EXPECT_EQ(FixedText(Case.Value, Case.Decimals, "."), Case.WithDot)
          << "mode " << Mode << ", value " << std::hexfloat << Case.Value;
    }
    const int Raised = std::fetestexcept(FE_ALL_EXCEPT);
    std::fesetround(SavedMode);
    EXPECT_EQ(Raised, 0) << "mode " << Mode;
  }
}

TEST(ExactDecimalTest, GivesEveryDigitOfTheBinaryValue) {
  const std::pair<double, TDecimal> Cases[] = {
      {0.1, {false, "1000000000000000055511151231257827021181583404541015625", -55}},
      {Widened(20.15F), {false, "201499996185302734375", -19}},
      {Widened(1e20F), {false, "100000002004087734272", 0}},
      {1e20, {false, "1", 20}},
      {-1013.25, {true, "101325", -2}},
      {-0.0, {true, "0", 0}},
      {0.0, {false, "0", 0}},
      {Largest,
       {false,
        "1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895"
        "5863276687817154045895351438246423432132688946418276846754670353751698604991057655128207"
        "6245490090389328944075868508455133942304583236903222948165808559332123348274797826204144"
        "723168738177180919299881250404026184124858368",
        0}},
  };
  for (const auto& [Value, Decimal] : Cases) {
    EXPECT_EQ(ExactDecimal(Value), Decimal) << std::hexfloat << Value;
  }
  // 2^-1074 = 5^1074 / 10^1074, a number of 751 digits.
  const TDecimal Smallest = ExactDecimal(SmallestDenormal);
  EXPECT_EQ(Smallest.Exponent, -1074);
  ASSERT_EQ(Smallest.Digits.size(), 751U);
  EXPECT_EQ(Smallest.Digits.substr(0, 29), "49406564584124654417656879286");
  EXPECT_EQ(Smallest.Digits.substr(751 - 25), "2506419718265533447265625");
}

// The two roundings on decimal numbers closer to the halves than any double comes: the first
// (18 digits, halves to even) decides what the second (halves up) sees.
TEST(ReferenceFixedTextTest, RoundsTo18DigitsBeforeTheDecimals) {
  struct TCase {
    TDecimal Number;
    int Decimals;
    const char* Text;
  };
  const TCase Cases[] = {
      {{false, "4999999999999999995", -20}, 1, "0.1"},   // tie, 9 is odd: up to 0.05
      {{false, "4999999999999999985", -20}, 1, "0.0"},   // tie, 8 is even: stays below 0.05
      {{false, "49999999999999999951", -21}, 1, "0.1"},  // above the tie
      {{true, "4999999999999999995", -20}, 1, "-0.1"},
      {{true, "4999999999999999985", -20}, 1, "0.0"},
      {{false, "4999999999999999999", -19}, 0, " 1"},
      {{false, "4999999999999999994", -19}, 0, " 0"},
      {{false, "9999999999999999985", -1}, 0, "999999999999999998"},  // the .5 is gone first
      {{false, "9999999999999999985", -1}, 1, "999999999999999998.0"},
      {{false, "9999999999999999995", -1}, 1, "1E18"},  // rounds up to 10^18
      {{true, "9999999999999999995", -1}, 0, "-1E18"},
      {{false, "999999999999999999", 0}, 1, "999999999999999999.0"},
      {{false, "99999999999999999949", -3}, 1, "99999999999999999.9"},
      {{false, "9999999999999999995", -2}, 1, "100000000000000000.0"},   // tie, 9 is odd
      {{false, "1000000000000000025", 2}, 1, "1.00000000000000002E20"},  // tie to even
      {{false, "1000000000000000035", 2}, 1, "1.00000000000000004E20"},
      {{false, "9999999999999999999", 5}, 1, "1E24"},
      {{false, "00012500", -5}, 1, "0.1"},  // leading and trailing zeros do not count
      {{false, "", 3}, 1, "0.0"},
      {{true, "000", 0}, 0, " 0"},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(ReferenceFixedTextOfDecimal(Case.Number, Case.Decimals, "."), Case.Text)
        << (Case.Number.Negative ? "-" : "") << Case.Number.Digits << "E" << Case.Number.Exponent;
  }
}

}  // namespace
