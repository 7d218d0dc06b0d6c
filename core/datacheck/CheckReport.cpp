// SPDX-License-Identifier: GPL-3.0-or-later
#include "datacheck/CheckReport.h"

#include <utility>

#include "presentation/DateTimeText.h"
#include "presentation/IsoCsv.h"
#include "presentation/Windows1252.h"
#include "weather/MathErrors.h"

namespace datacheck {

namespace {

// The settings of Formatter with their texts in UTF-8.
presentation::TRegionalSettings Utf8Settings(presentation::TRegionalSettings Settings) {
  using presentation::Utf8FromWindows1252;
  // Settings is a copy, so the texts can be replaced in place. They must be converted just once,
  // as a second pass would encode the bytes of each non-ASCII character again.
  for (std::string* Text :
       {&Settings.DecimalSeparator, &Settings.DateSeparator, &Settings.ShortDatePattern,
        &Settings.TimeSeparator, &Settings.AmDesignator, &Settings.PmDesignator}) {
    *Text = Utf8FromWindows1252(*Text);
  }
  for (std::string& Name : Settings.ShortMonthNames) Name = Utf8FromWindows1252(Name);
  for (std::string& Name : Settings.LongMonthNames) Name = Utf8FromWindows1252(Name);
  for (std::string& Name : Settings.ShortDayNames) Name = Utf8FromWindows1252(Name);
  for (std::string& Name : Settings.LongDayNames) Name = Utf8FromWindows1252(Name);
  return Settings;
}

// Index is the numeric value of a TRule, the same number that indexes the counts and the bits of a
// rule set.
std::string RuleText(std::size_t Index) { return std::string(RuleName(static_cast<TRule>(Index))); }

}  // namespace

std::optional<TReportFormat> ReportFormatOfName(std::string_view Name) {
  for (const TReportFormatName& Named : ReportFormatNames) {
    if (Named.Name == Name) return Named.Format;
  }
  return std::nullopt;
}

// Returns the text with its quotes. Bytes from 0x80 up are copied as they are, so the text must
// already be UTF-8 for the result to be valid JSON.
std::string JsonString(std::string_view Text) {
  constexpr char Hex[] = "0123456789abcdef";
  std::string Out = "\"";
  for (const char Character : Text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
    // character in the test below; the unsigned copy prevents that.
    const auto Byte = static_cast<unsigned char>(Character);
    switch (Character) {
      case '"':
        Out += "\\\"";
        break;
      case '\\':
        Out += "\\\\";
        break;
      case '\n':
        Out += "\\n";
        break;
      case '\r':
        Out += "\\r";
        break;
      case '\t':
        Out += "\\t";
        break;
      default:
        if (Byte < 0x20) {
          Out += "\\u00";
          Out += Hex[Byte >> 4];
          Out += Hex[Byte & 15];
        } else {
          Out += Character;
        }
    }
  }
  Out += '"';
  return Out;
}

std::string CsvField(std::string_view Text) {
  std::string Out;
  presentation::AppendCsvField(Text, Out);
  return Out;
}

// Takes settings whose texts are UTF-8 already. The constructor below is for a formatter with
// Windows-1252 texts and converts them before it delegates to this one.
TCheckReport::TCheckReport(TReportFormat Format,
                           const presentation::TRegionalSettings& Utf8Settings, TSink Sink)
    : FFormat(Format), FFormatter(Utf8Settings), FSink(std::move(Sink)) {}

TCheckReport::TCheckReport(TReportFormat Format, const presentation::TRecordFormatter& Formatter,
                           TSink Sink)
    : TCheckReport(Format, Utf8Settings(Formatter.Settings()), std::move(Sink)) {}

// Gives the bare text of one column; quoting and escaping are left to Add, which knows what the
// format needs.
std::string TCheckReport::ColumnText(TFindingColumnValue Value, const TFinding& Finding,
                                     const history::THistoryRecord& Record) const {
  switch (Value) {
    case TFindingColumnValue::Record:
      return std::to_string(Finding.RecordNumber);
    case TFindingColumnValue::Date:
      // A time stamp that cannot be shown as a date raises a math error. Its message in
      // parentheses takes the date's place, so the finding is still reported.
      try {
        return FFormatter.DateTimeFormat().Text(Record.Timestamp());
      } catch (const weather::EMathError& Error) {
        return "(" + std::string(Error.what()) + ")";
      }
    case TFindingColumnValue::Field:
      return std::string(FieldName(Finding.Field));
    case TFindingColumnValue::Value:
      return ValueText(Finding, FFormatter);
    case TFindingColumnValue::Rule:
      return std::string(RuleName(Finding.Rule));
    case TFindingColumnValue::Text:
      return FindingText(Finding, FFormatter);
  }
  return {};
}

// Call once before the first Add. The JSON object and array opened here are closed by End; the
// text format has no heading.
void TCheckReport::Begin() {
  if (FFormat == TReportFormat::Csv) {
    std::string Line;
    for (const TFindingColumn& Column : FindingColumns) {
      if (!Line.empty()) Line += ',';
      Line += Column.Header;
    }
    FSink(Line + "\n");
  } else if (FFormat == TReportFormat::Json) {
    FSink("{\"findings\": [\n");
  }
}

void TCheckReport::Add(const TFinding& Finding, const history::THistoryRecord& Record) {
  std::string Line;
  if (FFormat == TReportFormat::Json) {
    // From the second finding on, the comma and line end that complete the line before are written
    // first, because only now is it known that another finding follows.
    Line = FFindingCount > 0 ? ",\n{" : "{";
  }
  bool First = true;
  for (const TFindingColumn& Column : FindingColumns) {
    const std::string Text = ColumnText(Column.Value, Finding, Record);
    switch (FFormat) {
      case TReportFormat::Text:
        // The first column is preceded by its header and the others by two spaces only.
        Line += First ? std::string(Column.Header) + " " + Text : "  " + Text;
        break;
      case TReportFormat::Csv:
        Line += (First ? "" : ",") + CsvField(Text);
        break;
      case TReportFormat::Json:
        // The record number is plain digits and goes in as a JSON number; the other columns become
        // strings.
        Line += (First ? "" : ", ") + JsonString(Column.Header) + ": " +
                (Column.Value == TFindingColumnValue::Record ? Text : JsonString(Text));
        break;
    }
    First = false;
  }
  // A JSON line ends when the next one begins, with a comma before it or none after the last.
  Line += FFormat == TReportFormat::Json ? "}" : "\n";
  // The sink is called before the counts change, so a finding whose sink call throws is not
  // counted.
  FSink(Line);
  ++FFindingCount;
  ++FCounts[static_cast<std::size_t>(Finding.Rule)];
  // Only the last record number is remembered, so the findings of a record must arrive together:
  // numbers 5, 5, 7 count as two records. The second test counts the first finding even if its
  // number equals the initial FLastRecord.
  if (Finding.RecordNumber != FLastRecord || FRecordsWithFindings == 0) {
    ++FRecordsWithFindings;
    FLastRecord = Finding.RecordNumber;
  }
}

// The total comes from the caller, since a record without findings never passes through Add.
void TCheckReport::End(std::uint64_t RecordCount) {
  const std::string Records = std::to_string(RecordCount);
  const std::string WithFindings = std::to_string(FRecordsWithFindings);
  std::string Text;
  switch (FFormat) {
    case TReportFormat::Text:
      Text = "records: " + Records + "\nrecords with findings: " + WithFindings + "\n";
      for (std::size_t Index = 0; Index < RuleCount; ++Index) {
        Text += RuleText(Index) + ": " + std::to_string(FCounts[Index]) + "\n";
      }
      break;
    case TReportFormat::Csv:
      // The leading commas leave three fields empty, which puts the number in the fourth, a rule's
      // name in the fifth and the label in the sixth.
      Text = ",,," + Records + ",,records\n,,," + WithFindings + ",,records with findings\n";
      for (std::size_t Index = 0; Index < RuleCount; ++Index) {
        Text += ",,," + std::to_string(FCounts[Index]) + "," + CsvField(RuleText(Index)) +
                ",findings\n";
      }
      break;
    case TReportFormat::Json:
      // After a finding its line is still open and is ended here; with none, Begin has already
      // ended the line.
      Text = std::string(FFindingCount > 0 ? "\n" : "") + "],\n\"records\": " + Records +
             ", \"records with findings\": " + WithFindings + ",\n\"summary\": {";
      for (std::size_t Index = 0; Index < RuleCount; ++Index) {
        Text += (Index > 0 ? ", " : "") + JsonString(RuleText(Index)) + ": " +
                std::to_string(FCounts[Index]);
      }
      Text += "}}\n";
      break;
  }
  FSink(Text);
}

// Only the rules set in Rules are listed, with their counts taken from Removed by rule number.
std::string CleanSummary(TReportFormat Format, const TRuleSet& Rules,
                         const std::array<std::size_t, RuleCount>& Removed, std::uint64_t Read,
                         std::uint64_t Written) {
  std::string Text;
  switch (Format) {
    case TReportFormat::Text:
      Text = "records read: " + std::to_string(Read) + "\n";
      for (std::size_t Index = 0; Index < RuleCount; ++Index) {
        if (Rules[Index]) {
          Text += "removed by " + RuleText(Index) + ": " + std::to_string(Removed[Index]) + "\n";
        }
      }
      Text += "records written: " + std::to_string(Written) + "\n";
      break;
    case TReportFormat::Csv: {
      // The header and the number row grow side by side, so each count stays under its rule: 100
      // read, 3 removed by a single rule and 97 written give "100,3,97".
      std::string Numbers = std::to_string(Read);
      Text = "records read";
      for (std::size_t Index = 0; Index < RuleCount; ++Index) {
        if (Rules[Index]) {
          Text += "," + CsvField(RuleText(Index));
          Numbers += "," + std::to_string(Removed[Index]);
        }
      }
      Text += ",records written\n" + Numbers + "," + std::to_string(Written) + "\n";
      break;
    }
    case TReportFormat::Json: {
      Text = "{\"records read\": " + std::to_string(Read) + ", \"removed\": {";
      // The index cannot tell where the commas go, as it does in End, because the first rules may
      // not be in the set.
      bool First = true;
      for (std::size_t Index = 0; Index < RuleCount; ++Index) {
        if (Rules[Index]) {
          Text += (First ? "" : ", ") + JsonString(RuleText(Index)) + ": " +
                  std::to_string(Removed[Index]);
          First = false;
        }
      }
      Text += "},\n\"records written\": " + std::to_string(Written) + "}\n";
      break;
    }
  }
  return Text;
}

}  // namespace datacheck
