// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "datacheck/DataCheck.h"
#include "history/HistoryRecord.h"
#include "presentation/RecordTexts.h"
#include "presentation/RegionalSettings.h"

namespace datacheck {

// How a report is written; every format is UTF-8 text with LF line ends.
//   Text: one finding a line, its columns two spaces apart, the record number after "record ",
//         then "NAME: COUNT" lines.
//   Csv:  comma-separated, a header line of the column names, fields quoted where they hold a
//         comma, a quote or a line end (RFC 4180).
//   Json: one object.
enum class TReportFormat : std::uint8_t { Text, Csv, Json };

// The name of each format, as the command line takes it, in the order its help lists them.
struct TReportFormatName {
  std::string_view Name;
  TReportFormat Format;
};
inline constexpr std::array<TReportFormatName, 3> ReportFormatNames = {{
    {"text", TReportFormat::Text},
    {"csv", TReportFormat::Csv},
    {"json", TReportFormat::Json},
}};

// The format of ReportFormatNames named Name, exactly as written there.
std::optional<TReportFormat> ReportFormatOfName(std::string_view Name);

// A column of a findings report and what it shows of each finding.
enum class TFindingColumnValue : std::uint8_t {
  Record,  // the record number
  Date,    // the record's date and time under the formatter's settings, or why it cannot be shown
  Field,   // FieldName
  Value,   // ValueText
  Rule,    // RuleName
  Text,    // FindingText
};
struct TFindingColumn {
  std::string_view Header;
  TFindingColumnValue Value;
};
// The columns of every format, in order: their headers are the CSV header and the JSON names.
inline constexpr TFindingColumn FindingColumns[] = {
    {"record", TFindingColumnValue::Record}, {"date", TFindingColumnValue::Date},
    {"field", TFindingColumnValue::Field},   {"value", TFindingColumnValue::Value},
    {"rule", TFindingColumnValue::Rule},     {"text", TFindingColumnValue::Text},
};

// Writes a check's findings as they come, then a summary. Text:
//   record 12  3/5/04 12:00:00 pm  wind speed  NAN  out of range  not finite
//   ...
//   records: 1000
//   records with findings: 4
//   cannot be shown: 1          (one line per rule: its findings)
// Csv: the header line "record,date,field,value,rule,text", a line per finding, then summary
// lines with an empty record: ",,,1000,,records", ",,,4,,records with findings" and one
// ",,,COUNT,RULE,findings" per rule.
// Json, one finding a line:
//   {"findings": [
//   {"record": 12, "date": "...", "field": "wind speed", "value": "NAN", "rule": "out of range",
//   "text": "not finite"},
//   ...
//   ],
//   "records": 1000, "records with findings": 4,
//   "summary": {"cannot be shown": 1, "time": 0, "out of range": 3, "spike": 0, "rain": 0}}
// The bytes go to Sink a line at a time; whatever Sink throws ends the call.
class TCheckReport {
 public:
  using TSink = std::function<void(std::string_view)>;

  // The dates, the values and the texts of the findings are written under Utf8Settings, the
  // regional settings read in UTF-8 (presentation::TTextEncoding::Utf8), so that every
  // character of the system's settings is kept.
  TCheckReport(TReportFormat Format, const presentation::TRegionalSettings& Utf8Settings,
               TSink Sink);
  // Under the Windows-1252 settings of Formatter, turned into UTF-8.
  TCheckReport(TReportFormat Format, const presentation::TRecordFormatter& Formatter, TSink Sink);

  // The header (Csv) or the opening (Json); nothing for Text.
  void Begin();
  // One finding of Record; findings come in record order.
  void Add(const TFinding& Finding, const history::THistoryRecord& Record);
  // The summary, after the last finding, for RecordCount records checked.
  void End(std::uint64_t RecordCount);

  std::uint64_t FindingCount() const { return FFindingCount; }

 private:
  std::string ColumnText(TFindingColumnValue Value, const TFinding& Finding,
                         const history::THistoryRecord& Record) const;

  TReportFormat FFormat;
  // Under UTF-8 settings: the findings' texts add only ASCII of their own, so every text it
  // makes is UTF-8.
  presentation::TRecordFormatter FFormatter;
  TSink FSink;
  std::array<std::size_t, RuleCount> FCounts{};
  std::uint64_t FFindingCount = 0;
  std::uint64_t FRecordsWithFindings = 0;
  std::int32_t FLastRecord = 0;
};

// A clean's summary: the records read, the records each rule of Rules removed (in rule order;
// see RemovedByRule), the records written. Text:
//   records read: 1000
//   removed by cannot be shown: 1
//   removed by out of range: 3
//   removed by spike: 0
//   records written: 996
// Csv: the header line "records read,cannot be shown,out of range,spike,records written" (the
// chosen rules' names) and one line of the numbers. Json:
//   {"records read": 1000, "removed": {"cannot be shown": 1, "out of range": 3, "spike": 0},
//   "records written": 996}
std::string CleanSummary(TReportFormat Format, const TRuleSet& Rules,
                         const std::array<std::size_t, RuleCount>& Removed, std::uint64_t Read,
                         std::uint64_t Written);

// Text as a JSON string, quotes included: the quote, the backslash and the control characters
// escaped, everything else (UTF-8) as it is.
std::string JsonString(std::string_view Text);

// Text as a CSV field: in quotes, with its quotes doubled, when it holds a comma, a quote, a CR or
// an LF; otherwise as it is.
std::string CsvField(std::string_view Text);

}  // namespace datacheck
