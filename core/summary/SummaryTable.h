// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tables of days, months and years: one table of columns each, from which the CSV, JSON
// and text outputs and the window's table take their headers and texts.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "summary/DaySummary.h"

namespace summary {

enum class TTableFormat : std::uint8_t { Csv, Json, Text };

// A cell: a number written with '.', a date or date-time in ISO 8601, or none.
struct TCellText {
  std::string Text;
  bool Number = true;
};

template <typename TRow>
struct TTableColumn {
  std::string_view Key;   // the JSON name, and the header before the unit
  std::string_view Unit;  // UTF-8; empty for none
  std::size_t Width;      // of the text output
  std::optional<TCellText> (*Value)(const TRow& Row, const TSummaryOptions& Options);
};

// The columns of the day table: date, records, expected, complete, findings, then for each
// quantity its low and its time, its high and its time, its mean and its count, then the rain,
// the wind's run and direction and the degree days. Throws nothing; a column's Value throws only
// std::bad_alloc.
std::span<const TTableColumn<TDay>> DayColumns();
// The columns of the month and year tables; the first is "month" (YYYY-MM) or "year". Throws
// nothing.
std::span<const TTableColumn<TPeriod>> PeriodColumns();

// "key (unit)", or the key alone. Throws only std::bad_alloc.
std::string ColumnHeader(std::string_view Key, std::string_view Unit);

// Writes the rows in Format through Write: a header line and a line per row (CSV, text), or a
// JSON array of one object a line. Decimal replaces the '.' of numbers in the text output.
// Throws what Write throws and std::bad_alloc.
void WriteDayTable(std::span<const TDay> Days, const TSummaryOptions& Options, TTableFormat Format,
                   const std::string& Decimal, const std::function<void(std::string_view)>& Write);
void WritePeriodTable(std::span<const TPeriod> Periods, bool ByYear, const TSummaryOptions& Options,
                      TTableFormat Format, const std::string& Decimal,
                      const std::function<void(std::string_view)>& Write);

}  // namespace summary
