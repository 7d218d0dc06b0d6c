// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/WeewxCsv.h"

#include <array>
#include <charconv>
#include <span>
#include <string_view>

#include "archive/ArchiveRows.h"
#include "calendar/Clock.h"
#include "cli/TimeZone.h"
#include "datacheck/DataCheck.h"
#include "datacheck/MedianPass.h"

namespace cli {

namespace {

// The fields of the CSV with the units weewx names them by; the values as sqlite's archive
// rows hold them in usUnits 17, but for the pressures, which weewx's importer takes in hPa
// (the same numbers as mbar).
struct TWeewxField {
  // Must match an archive column's name letter for letter, since FieldColumns finds the column by
  // it. It also serves as the CSV heading and as both names in the field map.
  std::string_view Name;
  std::string_view Unit;
};

// The order here is the order of the CSV's columns, in the header line and in each row alike.
constexpr std::array<TWeewxField, 11> Fields{{
    {"dateTime", "unix_epoch"},
    {"barometer", "hPa"},
    {"pressure", "hPa"},
    {"outTemp", "degree_C"},
    {"inTemp", "degree_C"},
    {"outHumidity", "percent"},
    {"inHumidity", "percent"},
    {"windSpeed", "meter_per_second"},
    {"windDir", "degree_compass"},
    {"windGust", "meter_per_second"},
    {"rain", "mm"},
}};

// Where each field is among the archive columns.
std::array<std::size_t, Fields.size()> FieldColumns() {
  // The places start at 0, so a name not found would silently point at the first archive column,
  // dateTime. Each name in Fields must therefore exist in the archive's table.
  std::array<std::size_t, Fields.size()> Places{};
  const std::span<const archive::TArchiveColumn> Columns = archive::ArchiveColumns();
  for (std::size_t Field = 0; Field < Fields.size(); ++Field) {
    for (std::size_t Index = 0; Index < Columns.size(); ++Index) {
      if (Columns[Index].Name == Fields[Field].Name) Places[Field] = Index;
    }
  }
  return Places;
}

// A null cell appends nothing, which leaves an empty field between its commas.
void AppendCell(const archive::TCell& Cell, std::string& Line) {
  char Text[32];
  std::to_chars_result Result{};
  switch (Cell.Kind) {
    case archive::TCell::TKind::Null:
      return;
    case archive::TCell::TKind::Integer:
      Result = std::to_chars(Text, Text + sizeof Text, Cell.Integer);
      break;
    // The single 21.3 widened to a double is 21.29999923706...; narrowed back to a float it prints
    // as 21.3 again.
    case archive::TCell::TKind::Real:
      // The values are the station's singles (and their differences): their shortest digits.
      Result = std::to_chars(Text, Text + sizeof Text, static_cast<float>(Cell.Real));
      break;
  }
  Line.append(Text, Result.ptr);
}

}  // namespace

std::string WeewxCsvHeaderLine() {
  std::string Line;
  for (const TWeewxField& Field : Fields) {
    if (!Line.empty()) Line += ',';
    Line += Field.Name;
  }
  return Line + "\n";
}

void WriteWeewxCsv(history::THistoryReader& Source, const dates::TRecordChoice& Choice,
                   const std::optional<std::string>& TimeZone,
                   const std::function<void(std::string_view)>& Write) {
  // Declared before Rows, whose conversion function refers to it, so it is destroyed after Rows.
  // The previous zone comes back on return and on an exception alike.
  TZoneClock Clock(TimeZone);
  std::optional<archive::TArchiveRows> Rows;
  const std::array<std::size_t, Fields.size()> Places = FieldColumns();
  std::string Lines;
  const auto Sink = [&](std::span<const archive::TCell> Row) {
    for (std::size_t Field = 0; Field < Fields.size(); ++Field) {
      if (Field > 0) Lines += ',';
      AppendCell(Row[Places[Field]], Lines);
    }
    Lines += '\n';
  };
  datacheck::TCheckLimits Limits;
  datacheck::ForEachBlockAfterTheMedian(
      Source, Choice, Limits, 0.0, false,
      [&](double) {
        // The block callback below dereferences Rows, so this one has to run first. The median is
        // not needed: the 1 is the first row's interval, and the CSV has no interval column.
        Rows.emplace(archive::TUnitSystem::MetricWx, 1,
                     [&Clock](calendar::TMilliseconds Wall) { return Clock.UnixSeconds(Wall); });
      },
      [&](std::span<const history::THistoryRecord> Records, std::int32_t, std::int32_t) {
        // One Rows object takes all the blocks, so the rain difference and the check for repeated
        // seconds carry on across block borders. Lines holds one block's text at most.
        Rows->Add(Records, Sink);
        Write(Lines);
        Lines.clear();
      });
}

std::string WeewxImportConf(const std::string& CsvFile) {
  std::string Text =
      "# weectl import --import-config=THIS_FILE: the CSV of meteodat-cli csv --dialect weewx\n"
      "source = CSV\n"
      "\n"
      "[CSV]\n"
      "    file = " +
      CsvFile +
      "\n"
      "    source_encoding = utf-8\n"
      "    delimiter = ,\n"
      "    decimal = .\n"
      "    interval = derive\n"
      "    qc = True\n"
      "    calc_missing = True\n"
      "    ignore_invalid_data = True\n"
      "    tranche = 250\n"
      "    UV_sensor = False\n"
      "    solar_sensor = False\n"
      "    wind_direction = 0, 360\n"
      "    [[FieldMap]]\n";
  // Each field maps to itself, because the header line uses the weewx names already.
  for (const TWeewxField& Field : Fields) {
    Text += "        [[[" + std::string(Field.Name) + "]]]\n";
    Text += "            source_field = " + std::string(Field.Name) + "\n";
    Text += "            unit = " + std::string(Field.Unit) + "\n";
    // The rain of each interval, never a running total.
    if (Field.Name == "rain") Text += "            is_cumulative = False\n";
  }
  return Text;
}

}  // namespace cli
