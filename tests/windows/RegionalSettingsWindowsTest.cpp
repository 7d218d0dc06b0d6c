// SPDX-License-Identifier: GPL-3.0-or-later
// The regional settings from Windows' locale items: the rules for each kind of item, checked one
// item at a time with made-up values, and the system's data for some real locales.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "regional/SystemSettings.h"
#include "regional/WindowsRegionalSettings.h"
#include "tests/windows/WindowsTestSupport.h"

namespace {

using presentation::TRegionalSettings;
using regional::SettingsFromLocaleItems;

// Each row hands one locale item to the conversion and states the wanted result as an edit of
// default settings. A row whose Expect does nothing therefore asserts that the item leaves the
// defaults alone.
struct TItemCase {
  const char* Label;
  LCTYPE Item;
  std::optional<std::wstring> Value;  // nothing: the item cannot be read
  std::function<void(TRegionalSettings&)> Expect;  // what becomes of the defaults
};

// Everything else unreadable, so every other setting must keep its default.
TRegionalSettings SettingsWithOnly(LCTYPE Item, const std::optional<std::wstring>& Value) {
  // The conversion asks for each item by its number through this callback, so the values under
  // test come from the table and not from the locale of the machine.
  return SettingsFromLocaleItems([&](unsigned long Asked) -> std::optional<std::wstring> {
    // Value may itself be empty: in the "Unreadable" rows the item asked for then looks just like
    // the ones that fall through below.
    if (Asked == Item) return Value;
    return std::nullopt;
  });
}

const TItemCase ItemCases[] = {
    // One character: taken; empty: none; longer or unreadable: the default.
    {"DecimalComma", LOCALE_SDECIMAL, L",", [](TRegionalSettings& S) { S.DecimalSeparator = ","; }},
    {"DecimalEmpty", LOCALE_SDECIMAL, L"", [](TRegionalSettings& S) { S.DecimalSeparator = ""; }},
    {"DecimalTooLong", LOCALE_SDECIMAL, L",,", [](TRegionalSettings&) {}},
    {"DecimalUnreadable", LOCALE_SDECIMAL, std::nullopt, [](TRegionalSettings&) {}},
    // A separator the code page cannot hold keeps the default: "?" would spoil every number.
    {"DecimalOutsideTheCodePage", LOCALE_SDECIMAL, L"\u066b", [](TRegionalSettings&) {}},
    {"DecimalQuestionMark", LOCALE_SDECIMAL, L"?",
     [](TRegionalSettings& S) { S.DecimalSeparator = "?"; }},
    {"DateSeparator", LOCALE_SDATE, L".", [](TRegionalSettings& S) { S.DateSeparator = "."; }},
    {"DateSeparatorTooLong", LOCALE_SDATE, L". ", [](TRegionalSettings&) {}},
    {"TimeSeparator", LOCALE_STIME, L".", [](TRegionalSettings& S) { S.TimeSeparator = "."; }},
    {"TimeSeparatorEmpty", LOCALE_STIME, L"", [](TRegionalSettings& S) { S.TimeSeparator = ""; }},
    // Texts as read, also when empty; the default only when unreadable.
    {"ShortDate", LOCALE_SSHORTDATE, L"dd.MM.yyyy",
     [](TRegionalSettings& S) { S.ShortDatePattern = "dd.MM.yyyy"; }},
    {"ShortDateEmpty", LOCALE_SSHORTDATE, L"", [](TRegionalSettings& S) { S.ShortDatePattern = ""; }},
    {"ShortDateUnreadable", LOCALE_SSHORTDATE, std::nullopt, [](TRegionalSettings&) {}},
    {"AmDesignator", LOCALE_S1159, L"vorm.", [](TRegionalSettings& S) { S.AmDesignator = "vorm."; }},
    {"AmDesignatorEmpty", LOCALE_S1159, L"", [](TRegionalSettings& S) { S.AmDesignator = ""; }},
    {"PmDesignatorOutsideTheCodePage", LOCALE_S2359, L"\u5348\u5f8c",
     [](TRegionalSettings& S) { S.PmDesignator = "??"; }},
    {"PmDesignatorEuro", LOCALE_S2359, L"\u20ac", [](TRegionalSettings& S) { S.PmDesignator = "\x80"; }},
    // Whole numbers; anything else counts as 0.
    {"LeadingZero", LOCALE_ITLZERO, L"1", [](TRegionalSettings& S) { S.HourLeadingZero = 1; }},
    {"ClockTwo", LOCALE_ITIME, L"2", [](TRegionalSettings& S) { S.Clock = 2; }},
    {"ClockNegative", LOCALE_ITIME, L"-1", [](TRegionalSettings& S) { S.Clock = -1; }},
    {"ClockWithPlus", LOCALE_ITIME, L"+1", [](TRegionalSettings& S) { S.Clock = 1; }},
    {"ClockNotANumber", LOCALE_ITIME, L"1x", [](TRegionalSettings& S) { S.Clock = 0; }},
    {"ClockEmpty", LOCALE_ITIME, L"", [](TRegionalSettings& S) { S.Clock = 0; }},
    {"DesignatorFirst", LOCALE_ITIMEMARKPOSN, L"1",
     [](TRegionalSettings& S) { S.DesignatorPosition = 1; }},
    // Names: taken unless empty or unreadable; the days counted from Monday.
    {"FirstShortMonth", LOCALE_SABBREVMONTHNAME1, L"janv.",
     [](TRegionalSettings& S) { S.ShortMonthNames[0] = "janv."; }},
    {"LastLongMonth", LOCALE_SMONTHNAME12, L"d\u00e9cembre",
     [](TRegionalSettings& S) { S.LongMonthNames[11] = "d\xe9" "cembre"; }},
    {"MonthEmpty", LOCALE_SMONTHNAME2, L"", [](TRegionalSettings&) {}},
    {"MondayShort", LOCALE_SABBREVDAYNAME1, L"lun.",
     [](TRegionalSettings& S) { S.ShortDayNames[1] = "lun."; }},
    {"SaturdayLong", LOCALE_SDAYNAME6, L"samedi",
     [](TRegionalSettings& S) { S.LongDayNames[6] = "samedi"; }},
    {"SundayLong", LOCALE_SDAYNAME7, L"dimanche",
     [](TRegionalSettings& S) { S.LongDayNames[0] = "dimanche"; }},
    {"SundayEmpty", LOCALE_SABBREVDAYNAME7, L"", [](TRegionalSettings&) {}},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TItemCase; without it a failure would show the raw bytes of the row.
void PrintTo(const TItemCase& Case, std::ostream* Out) { *Out << Case.Label; }

class LocaleItemTest : public ::testing::TestWithParam<TItemCase> {};

TEST_P(LocaleItemTest, SetsItsSettingByTheRuleOfItsKind) {
  const TItemCase& Case = GetParam();
  // Expected starts from the same defaults the conversion falls back to, and the row then edits
  // only what its item should change.
  TRegionalSettings Expected;
  Case.Expect(Expected);
  // Comparing the whole object also catches an item that alters a setting other than its own.
  EXPECT_EQ(SettingsWithOnly(Case.Item, Case.Value), Expected);
}

// The label becomes the last part of the test's name, so it must be unique in the table and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, LocaleItemTest, ::testing::ValuesIn(ItemCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// ----- The system's data -----------------------------------------------------------------------

struct TLocaleCase {
  const char* Name;  // as the command line gives it
  // These are compared byte for byte with the converted settings, so accented letters are written
  // as code page bytes, as in "f\xe9vrier", not as UTF-8.
  const char *Decimal, *DateSeparator, *ShortDate, *TimeSeparator;
  int HourLeadingZero, Clock;
  // January and Monday hold the abbreviated names, February and Sunday the long ones, so four
  // values touch all four name arrays.
  const char *January, *February, *Monday, *Sunday;
  const char* WineDiffers;  // why Wine's data is not Windows' here, nullptr when it is
};

// The values of Windows 10 and 11.
const TLocaleCase LocaleCases[] = {
    {"en_US", ".", "/", "M/d/yyyy", ":", 0, 0, "Jan", "February", "Mon", "Sunday", nullptr},
    {"fr_FR", ",", "/", "dd/MM/yyyy", ":", 1, 1, "janv.", "f\xe9vrier", "lun.", "dimanche",
     nullptr},
    {"de_DE", ",", ".", "dd.MM.yyyy", ":", 1, 1, "Jan", "Februar", "Mo", "Sonntag",
     "Wine's de-DE data is the Unicode CLDR's: short date d.M.yyyy and day abbreviations with a "
     "dot (\"Mo.\")"},
};

void PrintTo(const TLocaleCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SystemLocaleTest : public ::testing::TestWithParam<TLocaleCase> {};

TEST_P(SystemLocaleTest, ReadsTheLocalesItems) {
  const TLocaleCase& Case = GetParam();
  // GTEST_SKIP returns from the test, so it has to come before the checks; on Windows itself the
  // row still runs in full.
  if (Case.WineDiffers != nullptr && windowstests::UnderWine()) GTEST_SKIP() << Case.WineDiffers;
  const std::optional<TRegionalSettings> Settings = regional::SettingsForLocaleName(Case.Name);
  // The assertion ends the test here, since the lines below dereference the optional.
  ASSERT_TRUE(Settings);
  EXPECT_EQ(Settings->DecimalSeparator, Case.Decimal);
  EXPECT_EQ(Settings->DateSeparator, Case.DateSeparator);
  EXPECT_EQ(Settings->ShortDatePattern, Case.ShortDate);
  EXPECT_EQ(Settings->TimeSeparator, Case.TimeSeparator);
  EXPECT_EQ(Settings->HourLeadingZero, Case.HourLeadingZero);
  EXPECT_EQ(Settings->Clock, Case.Clock);
  EXPECT_EQ(Settings->ShortMonthNames[0], Case.January);
  EXPECT_EQ(Settings->LongMonthNames[1], Case.February);
  EXPECT_EQ(Settings->ShortDayNames[1], Case.Monday);
  EXPECT_EQ(Settings->LongDayNames[0], Case.Sunday);
}

// Names double as test names, which is why the rows use "fr_FR": a hyphen is not allowed there.
INSTANTIATE_TEST_SUITE_P(, SystemLocaleTest, ::testing::ValuesIn(LocaleCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST(LocaleNameTest, MapsTheCommandLinesNamesToWindowsOnes) {
  const struct {
    const char* Name;
    // Nothing means the name is refused. That differs from the empty name that "C" and "POSIX" map
    // to, which is a successful result.
    std::optional<std::wstring> Windows;
  } Cases[] = {
      {"fr_FR", L"fr-FR"},   {"fr-FR", L"fr-FR"}, {"de_DE.UTF-8", L"de-DE"},
      {"sr_RS@latin", L"sr-RS"}, {"fr", L"fr"},   {"C", L""},
      {"POSIX", L""},        {"", std::nullopt},  {"fr FR", std::nullopt},
      {"..\\fr", std::nullopt},
  };
  // The underscore becomes a hyphen, and an encoding or modifier is dropped: "de_DE.UTF-8" gives
  // "de-DE" and "sr_RS@latin" gives "sr-RS". A space or a backslash makes the whole name refused.
  for (const auto& Case : Cases) {
    EXPECT_EQ(regional::WindowsLocaleName(Case.Name), Case.Windows) << Case.Name;
  }
}

TEST(LocaleNameTest, UnknownLocalesGiveNothing) {
  // "" and "fr FR" are already refused by WindowsLocaleName, while "xx_YY" has the same form as
  // "fr_FR" and names no real locale.
  for (const char* Name : {"xx_YY", "", "fr FR", "klingon"}) {
    EXPECT_FALSE(regional::SettingsForLocaleName(Name)) << Name;
  }
}

// The user's own settings include the changes the user made; a named locale's never do.
TEST(UserSettingsTest, IncludeTheUsersOwnChanges) {
  wchar_t Saved[16] = L"";
  ASSERT_GT(::GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, Saved, 16), 0);
  // Both reads come before the change, so an assertion failing here leaves the user's settings
  // untouched.
  wchar_t LocaleName[LOCALE_NAME_MAX_LENGTH] = L"";
  ASSERT_GT(::GetUserDefaultLocaleName(LocaleName, LOCALE_NAME_MAX_LENGTH), 0);
  // This changes the real setting of the account running the tests, not a copy private to the
  // process.
  ASSERT_TRUE(::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, L"#"));
  // Restoring in a destructor also covers the early return of the ASSERT_TRUE below. Value points
  // into Saved, which is declared earlier and so outlives the guard.
  struct TRestore {
    const wchar_t* Value;
    ~TRestore() { ::SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, Value); }
  } Restore{Saved};

  EXPECT_EQ(regional::UserSettings().DecimalSeparator, "#");
  // The same locale is now read by its name, so the user's override is what should tell the two
  // results apart.
  const std::optional<TRegionalSettings> Named =
      regional::SettingsForLocaleName(windowstests::Utf8(LocaleName));
  ASSERT_TRUE(Named);
  EXPECT_NE(Named->DecimalSeparator, "#");
}

}  // namespace
