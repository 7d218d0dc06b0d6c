// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A reader of Cumulus MX's monthly logs and dayfile of our own, for the tests: it applies the
// rules Cumulus MX 5.1's readers apply (its line splitting, strict and optional fields, number
// forms, the file of a record's meteorological date, time order, no repeated time or day), and
// the rules a writer must keep because some of its readers stop at a line others accept (no
// blank line, integer bearings, a date in the first eight characters). Any line a reader would
// reject, or a rule broken, throws std::runtime_error naming the line and the rule. Also the
// reading of weewx 5.4's Cumulus import, for the legacy files.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cumulusreader {

// A field that is blank or that an optional read leaves without a value is none.
using TFields = std::vector<std::optional<double>>;

struct TLogLine {
  std::string DateTime;  // field 0 as written, "dd/MM/yy HH:mm" (joined for MX 4 and legacy)
  std::int64_t Unix = 0;
  TFields Values;  // by MX 5's field numbers, 2 to 30 (0 and 1 none)
};

struct TDayLine {
  std::string Date;
  TFields Values;                                // 1 to 58
  std::array<std::optional<int>, 59> Minutes{};  // the minute of day of each time field
};

// The local time of a Unix second as the reading machine has it: minutes since 30 December
// 1899 00:00, and whether summer time is in force.
struct TLocal {
  std::int64_t Minute;
  bool Summer;
};
using TLocalOf = std::function<TLocal(std::int64_t Unix)>;
// The Unix second of a local "dd/MM/yy HH:mm" as MX 5's conversion of MX 4 lines takes it: at a
// repeated time the first pass gets the summer offset.
using TUnixOf = std::function<std::int64_t(std::int64_t LocalMinute)>;

// The lines of a file: a byte-order mark refused, lines ending at CR, LF or CRLF, a final line
// ending adding no line, and no blank or whitespace-only line.
std::vector<std::string> Lines(std::string_view Bytes);

// A MX 5 monthly log (31 fields a line written), field 0 checked against field 1's local time.
std::vector<TLogLine> ReadMx5Log(std::string_view Bytes, const TLocalOf& LocalOf);

// A MX 4 monthly log (29 fields a line written), converted as MX 5 converts it, then read as a
// MX 5 line.
std::vector<TLogLine> ReadMx4Log(std::string_view Bytes, const TUnixOf& UnixOf,
                                 const TLocalOf& LocalOf);

// The dayfile (59 fields a line written), in date order, no date repeated.
std::vector<TDayLine> ReadDayFile(std::string_view Bytes);

// A legacy log read as weewx 5.4's Cumulus import reads one: fields split on ',', the date and
// time fields joined and read as "%d/%m/%y %H:%M", every other field a Python float or empty
// (none). Unix is then the local minute (no zone), Values by MX 5's numbers 2 to 28.
std::vector<TLogLine> ReadLegacyLogAsWeewx(std::string_view Bytes);

// Whether a file name is one weewx's import picks up: three English month letters, two digits,
// "log.txt".
bool IsWeewxLogName(const std::string& Name);

// Checks that every line of a monthly log belongs in the file Name by Cumulus's GetLogFileName
// (MeteoDate of the line's local time with a RolloverHour of 0 or 9, 10 in summer time when
// TenInSummer), and that the lines follow Previous (the last Unix second before them, if any)
// in time order with no repeat; returns the last second. Legacy: the names MMMyylog.txt, and the
// lines' Unix as ReadLegacyLogAsWeewx gives it.
std::optional<std::int64_t> CheckFileAndOrder(
    const std::string& Name, const std::vector<TLogLine>& Lines, const TLocalOf& LocalOf,
    int RolloverHour, bool TenInSummer, std::optional<std::int64_t> Previous, bool Legacy = false);

// The day number (since 30 December 1899) of a "dd/MM/yy" date as Cumulus reads it.
std::int64_t DayOfDate(const std::string& Date);

}  // namespace cumulusreader
