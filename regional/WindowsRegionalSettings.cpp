// The system's regional settings on Windows, from the locale items of GetLocaleInfoEx.

#include "regional/WindowsRegionalSettings.h"

#include <windows.h>

#include <charconv>

#include "regional/SystemSettings.h"

namespace regional {

namespace {

// The Windows-1252 bytes of Text, "?" for what the code page cannot hold; Lost tells whether
// anything was.
std::string Windows1252(const std::wstring& Text, bool* Lost = nullptr) {
  if (Lost != nullptr) *Lost = false;
  if (Text.empty()) return std::string();
  const int Size = static_cast<int>(Text.size());
  // The first call only measures, with no buffer given; as Size is passed, the length holds no
  // terminating zero. The flag makes a letter without an exact equivalent a "?" instead of a
  // similar-looking letter.
  const int Length = ::WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, Text.data(), Size, nullptr,
                                           0, "?", nullptr);
  if (Length <= 0) {
    if (Lost != nullptr) *Lost = true;
    // One "?" stands for each UTF-16 unit here, so a text that is not empty stays so and callers
    // still see a value.
    return std::string(Text.size(), '?');
  }
  std::string Bytes(static_cast<std::size_t>(Length), '\0');
  BOOL UsedDefault = FALSE;
  ::WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, Text.data(), Size, Bytes.data(), Length, "?",
                        &UsedDefault);
  // The flag from the call tells a substituted "?" from one that stood in the text itself, which
  // the bytes alone cannot show.
  if (Lost != nullptr) *Lost = UsedDefault != FALSE;
  return Bytes;
}

void ReadCharacter(const TLocaleItemReader& Read, LCTYPE Item, std::string& Setting) {
  const std::optional<std::wstring> Value = Read(Item);
  // The size counts UTF-16 units, so a character stored as a surrogate pair counts as two and
  // leaves the default in place.
  if (Value && Value->size() <= 1) Setting = Windows1252(*Value);
}

// As a one-character setting, except that a character Windows-1252 cannot hold keeps the
// default, since a "?" between the digits would make every number unreadable.
void ReadDecimalSeparator(const TLocaleItemReader& Read, std::string& Setting) {
  const std::optional<std::wstring> Value = Read(LOCALE_SDECIMAL);
  if (!Value || Value->size() > 1) return;
  bool Lost = false;
  const std::string Separator = Windows1252(*Value, &Lost);
  if (!Lost) Setting = Separator;
}

void ReadNumber(const TLocaleItemReader& Read, LCTYPE Item, int& Setting) {
  const std::optional<std::wstring> Value = Read(Item);
  if (!Value) return;
  std::string Digits;
  for (const wchar_t Character : *Value) {
    // Characters beyond ASCII, such as the digits of other scripts, become "?", which stops the
    // parse below and gives 0.
    Digits += Character < 0x80 ? static_cast<char>(Character) : '?';
  }
  const char* Start = Digits.data();
  const char* End = Start + Digits.size();
  // std::from_chars takes no leading plus sign, so it is stepped over: "+1" gives 1, and "+" alone
  // leaves nothing to parse and gives 0.
  if (Start != End && *Start == '+') ++Start;
  int Number = 0;
  const auto [Stop, Error] = std::from_chars(Start, End, Number);
  // The parse must use up the whole text: "1" gives 1, while "1x", "1 " and a number too large for
  // an int give 0.
  Setting = Start != End && Error == std::errc() && Stop == End ? Number : 0;
}

void ReadText(const TLocaleItemReader& Read, LCTYPE Item, std::string& Setting) {
  const std::optional<std::wstring> Value = Read(Item);
  if (Value) Setting = Windows1252(*Value);
}

void ReadName(const TLocaleItemReader& Read, LCTYPE Item, std::string& Setting) {
  const std::optional<std::wstring> Value = Read(Item);
  if (Value && !Value->empty()) Setting = Windows1252(*Value);
}

// A locale item of the locale Locale (LOCALE_NAME_USER_DEFAULT for the user's own), or nothing
// when it cannot be read. Flags: LOCALE_NOUSEROVERRIDE for the system's data alone.
std::optional<std::wstring> LocaleItem(const wchar_t* Locale, LCTYPE Item, LCTYPE Flags) {
  const int Length = ::GetLocaleInfoEx(Locale, Item | Flags, nullptr, 0);
  if (Length <= 0) return std::nullopt;
  std::wstring Text(static_cast<std::size_t>(Length), L'\0');
  const int Got = ::GetLocaleInfoEx(Locale, Item | Flags, Text.data(), Length);
  if (Got <= 0) return std::nullopt;
  // The count includes the terminating zero, so an empty value comes back as 1 and becomes an
  // empty text, which the readers tell apart from nothing.
  Text.resize(static_cast<std::size_t>(Got - 1));  // without the terminating zero
  return Text;
}

}  // namespace

presentation::TRegionalSettings SettingsFromLocaleItems(const TLocaleItemReader& Read) {
  // The fields start at their defaults, and a reader that gets no value leaves its field alone, so
  // one unreadable item does not affect the others.
  presentation::TRegionalSettings Settings;
  ReadDecimalSeparator(Read, Settings.DecimalSeparator);
  ReadCharacter(Read, LOCALE_SDATE, Settings.DateSeparator);
  ReadText(Read, LOCALE_SSHORTDATE, Settings.ShortDatePattern);
  ReadCharacter(Read, LOCALE_STIME, Settings.TimeSeparator);
  ReadText(Read, LOCALE_S1159, Settings.AmDesignator);
  ReadText(Read, LOCALE_S2359, Settings.PmDesignator);
  ReadNumber(Read, LOCALE_ITLZERO, Settings.HourLeadingZero);
  ReadNumber(Read, LOCALE_ITIME, Settings.Clock);
  ReadNumber(Read, LOCALE_ITIMEMARKPOSN, Settings.DesignatorPosition);
  for (LCTYPE Month = 0; Month < 12; ++Month) {
    ReadName(Read, LOCALE_SABBREVMONTHNAME1 + Month, Settings.ShortMonthNames[Month]);
    ReadName(Read, LOCALE_SMONTHNAME1 + Month, Settings.LongMonthNames[Month]);
  }
  // Windows counts the days from Monday (item 1) to Sunday (item 7), the settings from Sunday.
  for (LCTYPE Day = 0; Day < 7; ++Day) {
    // Sunday (Day 0) takes offset 6, the seventh item, and Monday (Day 1) offset 0, the first.
    const LCTYPE Item = Day == 0 ? 6 : Day - 1;
    ReadName(Read, LOCALE_SABBREVDAYNAME1 + Item, Settings.ShortDayNames[Day]);
    ReadName(Read, LOCALE_SDAYNAME1 + Item, Settings.LongDayNames[Day]);
  }
  return Settings;
}

std::optional<std::wstring> WindowsLocaleName(const std::string& Name) {
  // With neither mark in the name, find_first_of gives npos and substr keeps it whole;
  // "de_DE@euro" becomes "de_DE".
  const std::string Base = Name.substr(0, Name.find_first_of(".@"));
  if (Base == "C" || Base == "POSIX") return std::wstring();
  // This must stay apart from the case above: an empty result means the invariant locale, so a
  // name such as ".UTF-8", with nothing before the dot, has to give nothing instead.
  if (Base.empty()) return std::nullopt;
  std::wstring Windows;
  for (const char Character : Base) {
    const bool Plain = (Character >= 'a' && Character <= 'z') ||
                       (Character >= 'A' && Character <= 'Z') ||
                       (Character >= '0' && Character <= '9');
    if (!Plain && Character != '_' && Character != '-') return std::nullopt;
    Windows += Character == '_' ? L'-' : static_cast<wchar_t>(Character);
  }
  return Windows;
}

presentation::TRegionalSettings UserSettings() {
  return SettingsFromLocaleItems(
      [](unsigned long Item) { return LocaleItem(LOCALE_NAME_USER_DEFAULT, Item, 0); });
}

std::optional<presentation::TRegionalSettings> SettingsForLocaleName(const std::string& Name) {
  const std::optional<std::wstring> Locale = WindowsLocaleName(Name);
  // The empty name of the invariant locale is accepted without asking Windows; other names must be
  // ones the system finds valid.
  if (!Locale || (!Locale->empty() && !::IsValidLocaleName(Locale->c_str()))) return std::nullopt;
  return SettingsFromLocaleItems(
      [&](unsigned long Item) { return LocaleItem(Locale->c_str(), Item, LOCALE_NOUSEROVERRIDE); });
}

}  // namespace regional
