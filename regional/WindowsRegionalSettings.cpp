// SPDX-License-Identifier: GPL-3.0-or-later
// The system's regional settings on Windows, from the locale items of GetLocaleInfoEx.

#include "regional/WindowsRegionalSettings.h"

#include <windows.h>

#include <charconv>

#include "regional/SystemSettings.h"

namespace regional {

namespace {

using presentation::TTextEncoding;

// The bytes of Text in Encoding: in Windows-1252 "?" for what the code page cannot hold, Lost
// telling whether anything was; UTF-8 holds every character.
std::string Encoded(const std::wstring& Text, TTextEncoding Encoding, bool* Lost = nullptr) {
  if (Lost != nullptr) *Lost = false;
  if (Text.empty()) return std::string();
  const int Size = static_cast<int>(Text.size());
  const bool Utf8 = Encoding == TTextEncoding::Utf8;
  const UINT CodePage = Utf8 ? CP_UTF8 : 1252;
  // Without this flag Windows may replace a character by a similar-looking one, and the loss would
  // not be reported through UsedDefault.
  const DWORD Flags = Utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  // For CP_UTF8 the API demands null for both the default character and the used-default pointer
  // and fails otherwise, hence the two cases here and in the second call.
  const char* Default = Utf8 ? nullptr : "?";
  // With no output buffer the call returns just the number of bytes needed. Size is passed
  // explicitly, so no terminating zero is counted.
  const int Length =
      ::WideCharToMultiByte(CodePage, Flags, Text.data(), Size, nullptr, 0, Default, nullptr);
  // If the conversion fails, the result still has one "?" per UTF-16 unit, so a text that was not
  // empty does not turn into an empty one.
  if (Length <= 0) {
    if (Lost != nullptr) *Lost = true;
    return std::string(Text.size(), '?');
  }
  std::string Bytes(static_cast<std::size_t>(Length), '\0');
  BOOL UsedDefault = FALSE;
  ::WideCharToMultiByte(CodePage, Flags, Text.data(), Size, Bytes.data(), Length, Default,
                        Utf8 ? nullptr : &UsedDefault);
  if (Lost != nullptr) *Lost = UsedDefault != FALSE;
  return Bytes;
}

// Sets a one-character setting. An empty value passes the length test and clears the setting; a
// longer or unreadable one leaves what Setting held, which is the default the caller put there.
void ReadCharacter(const TLocaleItemReader& Read, TTextEncoding Encoding, LCTYPE Item,
                   std::string& Setting) {
  const std::optional<std::wstring> Value = Read(Item);
  if (Value && Value->size() <= 1) Setting = Encoded(*Value, Encoding);
}

// As a one-character setting, except that a character Windows-1252 cannot hold keeps the
// default, since a "?" between the digits would make every number unreadable.
void ReadDecimalSeparator(const TLocaleItemReader& Read, TTextEncoding Encoding,
                          std::string& Setting) {
  const std::optional<std::wstring> Value = Read(LOCALE_SDECIMAL);
  if (!Value || Value->size() > 1) return;
  bool Lost = false;
  // Lost, not a comparison with "?", decides here, so a locale whose separator really is "?" keeps
  // it.
  const std::string Separator = Encoded(*Value, Encoding, &Lost);
  if (!Lost) Setting = Separator;
}

// Reads an item as a whole number: "1" and "+1" give 1, while "", "1x" and a number too large for
// int give 0. An unreadable item leaves Setting alone.
void ReadNumber(const TLocaleItemReader& Read, LCTYPE Item, int& Setting) {
  const std::optional<std::wstring> Value = Read(Item);
  if (!Value) return;
  std::string Digits;
  for (const wchar_t Character : *Value) {
    // A character outside ASCII becomes "?", which from_chars cannot read, so it makes the whole
    // value count as 0 instead of being cut down to some digit.
    Digits += Character < 0x80 ? static_cast<char>(Character) : '?';
  }
  const char* Start = Digits.data();
  const char* End = Start + Digits.size();
  // std::from_chars accepts a minus sign but no plus sign, so a leading plus is skipped by hand.
  if (Start != End && *Start == '+') ++Start;
  int Number = 0;
  const auto [Stop, Error] = std::from_chars(Start, End, Number);
  // Stop has to reach End: from_chars is content with leading digits and would otherwise take
  // "12h" as 12.
  Setting = Start != End && Error == std::errc() && Stop == End ? Number : 0;
}

void ReadText(const TLocaleItemReader& Read, TTextEncoding Encoding, LCTYPE Item,
              std::string& Setting) {
  const std::optional<std::wstring> Value = Read(Item);
  if (Value) Setting = Encoded(*Value, Encoding);
}

// Differs from ReadText in that an empty value keeps the default, so a month or day is not left
// without a name.
void ReadName(const TLocaleItemReader& Read, TTextEncoding Encoding, LCTYPE Item,
              std::string& Setting) {
  const std::optional<std::wstring> Value = Read(Item);
  if (Value && !Value->empty()) Setting = Encoded(*Value, Encoding);
}

// A locale item of the locale Locale (LOCALE_NAME_USER_DEFAULT for the user's own), or nothing
// when it cannot be read. Flags: LOCALE_NOUSEROVERRIDE for the system's data alone.
std::optional<std::wstring> LocaleItem(const wchar_t* Locale, LCTYPE Item, LCTYPE Flags) {
  // The first call only asks for the length, which includes the terminating zero; zero means
  // failure.
  const int Length = ::GetLocaleInfoEx(Locale, Item | Flags, nullptr, 0);
  if (Length <= 0) return std::nullopt;
  std::wstring Text(static_cast<std::size_t>(Length), L'\0');
  const int Got = ::GetLocaleInfoEx(Locale, Item | Flags, Text.data(), Length);
  if (Got <= 0) return std::nullopt;
  // Got is the count the second call really wrote, so the text is cut by that and not by the
  // length measured before.
  Text.resize(static_cast<std::size_t>(Got - 1));  // without the terminating zero
  return Text;
}

}  // namespace

// Starts from default-constructed settings and lets each reader overwrite one field, so whatever
// Read cannot supply keeps its default.
presentation::TRegionalSettings SettingsFromLocaleItems(const TLocaleItemReader& Read,
                                                        TTextEncoding Encoding) {
  presentation::TRegionalSettings Settings;
  ReadDecimalSeparator(Read, Encoding, Settings.DecimalSeparator);
  ReadCharacter(Read, Encoding, LOCALE_SDATE, Settings.DateSeparator);
  ReadText(Read, Encoding, LOCALE_SSHORTDATE, Settings.ShortDatePattern);
  ReadCharacter(Read, Encoding, LOCALE_STIME, Settings.TimeSeparator);
  ReadText(Read, Encoding, LOCALE_S1159, Settings.AmDesignator);
  ReadText(Read, Encoding, LOCALE_S2359, Settings.PmDesignator);
  ReadNumber(Read, LOCALE_ITLZERO, Settings.HourLeadingZero);
  ReadNumber(Read, LOCALE_ITIME, Settings.Clock);
  ReadNumber(Read, LOCALE_ITIMEMARKPOSN, Settings.DesignatorPosition);
  // The twelve month items have consecutive numbers, so adding Month to the January item reaches
  // each of them.
  for (LCTYPE Month = 0; Month < 12; ++Month) {
    ReadName(Read, Encoding, LOCALE_SABBREVMONTHNAME1 + Month, Settings.ShortMonthNames[Month]);
    ReadName(Read, Encoding, LOCALE_SMONTHNAME1 + Month, Settings.LongMonthNames[Month]);
  }
  // Windows counts the days from Monday (item 1) to Sunday (item 7), the settings from Sunday.
  for (LCTYPE Day = 0; Day < 7; ++Day) {
    // Day 0, Sunday, maps to offset 6 (item 7); day 1, Monday, to offset 0 (item 1).
    const LCTYPE Item = Day == 0 ? 6 : Day - 1;
    ReadName(Read, Encoding, LOCALE_SABBREVDAYNAME1 + Item, Settings.ShortDayNames[Day]);
    ReadName(Read, Encoding, LOCALE_SDAYNAME1 + Item, Settings.LongDayNames[Day]);
  }
  return Settings;
}

std::optional<std::wstring> WindowsLocaleName(const std::string& Name) {
  // Cuts at the first "." or "@": "de_DE.UTF-8@euro" leaves "de_DE". When neither occurs,
  // find_first_of gives npos and substr keeps the whole name.
  const std::string Base = Name.substr(0, Name.find_first_of(".@"));
  if (Base == "C" || Base == "POSIX") return std::wstring();
  if (Base.empty()) return std::nullopt;
  std::wstring Windows;
  for (const char Character : Base) {
    const bool Plain = (Character >= 'a' && Character <= 'z') ||
                       (Character >= 'A' && Character <= 'Z') ||
                       (Character >= '0' && Character <= '9');
    // Rejecting everything but ASCII letters, digits, "_" and "-" also means that the cast to
    // wchar_t below sees plain ASCII alone.
    if (!Plain && Character != '_' && Character != '-') return std::nullopt;
    Windows += Character == '_' ? L'-' : static_cast<wchar_t>(Character);
  }
  return Windows;
}

// Passes no flags, so changes the user made to the locale's formats are included.
presentation::TRegionalSettings UserSettings(TTextEncoding Encoding) {
  return SettingsFromLocaleItems(
      [](unsigned long Item) { return LocaleItem(LOCALE_NAME_USER_DEFAULT, Item, 0); }, Encoding);
}

std::optional<presentation::TRegionalSettings> SettingsForLocaleName(const std::string& Name,
                                                                     TTextEncoding Encoding) {
  const std::optional<std::wstring> Locale = WindowsLocaleName(Name);
  // The invariant locale's empty name goes ahead without the validity check, which is made for the
  // other names.
  if (!Locale || (!Locale->empty() && !::IsValidLocaleName(Locale->c_str()))) return std::nullopt;
  return SettingsFromLocaleItems(
      [&](unsigned long Item) { return LocaleItem(Locale->c_str(), Item, LOCALE_NOUSEROVERRIDE); },
      Encoding);
}

}  // namespace regional
