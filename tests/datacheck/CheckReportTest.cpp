// SPDX-License-Identifier: GPL-3.0-or-later
#include "datacheck/CheckReport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tests/support/TestFiles.h"

namespace {

using datacheck::TFinding;
using datacheck::TProblem;
using datacheck::TReportFormat;
using datacheck::TRule;
using history::THistoryRecord;
using testsupport::TRecordBuilder;

// Two findings of one record and one of another whose time stamp cannot be shown.
std::string Report(TReportFormat Format, const presentation::TRegionalSettings& Settings,
                   bool WithFindings = true) {
  // Out is declared before the report because the sink lambda captures it by reference and appends
  // to it. Joining the pieces in one string makes the comparison independent of how the report
  // splits its writes.
  const presentation::TRecordFormatter Formatter(Settings);
  std::string Out;
  datacheck::TCheckReport Report(Format, Formatter, [&](std::string_view Text) { Out += Text; });
  // Day 0 is 30 December 1899, so 38051.5 is noon on 5 March 2004, which the default settings show
  // as 3/5/04 12:00:00 pm.
  const THistoryRecord Shown = TRecordBuilder().Timestamp(38051.5);
  const THistoryRecord NotShown =
      TRecordBuilder().Timestamp(std::numeric_limits<double>::quiet_NaN());
  const double Nan = std::numeric_limits<double>::quiet_NaN();
  Report.Begin();
  if (WithFindings) {
    // The fourth and fifth values are the finding's value and its reference. NotFinite has nothing
    // to be held against, so the reference is NaN too and does not appear in the text.
    Report.Add(
        {12, TRule::OutOfRange, presentation::PresentedWindSpeed, Nan, Nan, TProblem::NotFinite},
        Shown);
    // For a spike the reference carries the size of the jump: 20.5 comes out as "jump of 20.5 from
    // both neighbours". This second finding of record 12 makes findings and records with findings
    // differ.
    Report.Add({12, TRule::Spike, presentation::PresentedTempOutdoor, 30.5, 20.5, TProblem::Spike},
               Shown);
    Report.Add({13, TRule::Time, presentation::PresentedDateTime, Nan, Nan, TProblem::NotFinite},
               NotShown);
  }
  // The number of records checked comes in from outside, since a report sees only the records with
  // findings. 500 is printed as it is given.
  Report.End(500);
  // Findings are counted one by one, so three are expected here while the summary says two records
  // with findings. The check sits in the helper and so runs for each format.
  EXPECT_EQ(Report.FindingCount(), WithFindings ? 3u : 0u);
  return Out;
}

// One set of findings is written in all three formats and compared as whole texts, so spacing,
// line ends and the order of the rules in the summary are fixed as well.
TEST(CheckReportTest, EachFormatWritesTheFindingsThenTheSummary) {
  const presentation::TRegionalSettings Default;
  // Where the time stamp has no text, the error stands in parentheses in place of the date. Rules
  // without findings are still listed, with 0.
  EXPECT_EQ(Report(TReportFormat::Text, Default),
            "record 12  3/5/04 12:00:00 pm  wind speed  NAN  out of range  not finite\n"
            "record 12  3/5/04 12:00:00 pm  outdoor temperature  30.5  spike  jump of 20.5 from "
            "both neighbours\n"
            "record 13  (Invalid floating point operation)  time stamp  NAN  time  not a date: "
            "the time stamp is not a number\n"
            "records: 500\n"
            "records with findings: 2\n"
            "cannot be shown: 0\n"
            "time: 1\n"
            "out of range: 1\n"
            "spike: 1\n"
            "rain: 0\n");
  // Summary rows keep the six columns of the header: the count goes under value, the rule under
  // rule and what is counted under text. So ",,,1,spike,findings" parses like a finding row.
  EXPECT_EQ(Report(TReportFormat::Csv, Default),
            "record,date,field,value,rule,text\n"
            "12,3/5/04 12:00:00 pm,wind speed,NAN,out of range,not finite\n"
            "12,3/5/04 12:00:00 pm,outdoor temperature,30.5,spike,jump of 20.5 from both "
            "neighbours\n"
            "13,(Invalid floating point operation),time stamp,NAN,time,not a date: the time "
            "stamp is not a number\n"
            ",,,500,,records\n"
            ",,,2,,records with findings\n"
            ",,,0,cannot be shown,findings\n"
            ",,,1,time,findings\n"
            ",,,1,out of range,findings\n"
            ",,,1,spike,findings\n"
            ",,,0,rain,findings\n");
  // Values are JSON strings, since NAN is no JSON number and a regional decimal separator may be a
  // comma; the counts are plain numbers. A comma follows every finding but the last.
  EXPECT_EQ(Report(TReportFormat::Json, Default),
            "{\"findings\": [\n"
            "{\"record\": 12, \"date\": \"3/5/04 12:00:00 pm\", \"field\": \"wind speed\", "
            "\"value\": \"NAN\", \"rule\": \"out of range\", \"text\": \"not finite\"},\n"
            "{\"record\": 12, \"date\": \"3/5/04 12:00:00 pm\", \"field\": \"outdoor "
            "temperature\", \"value\": \"30.5\", \"rule\": \"spike\", \"text\": \"jump of 20.5 "
            "from both neighbours\"},\n"
            "{\"record\": 13, \"date\": \"(Invalid floating point operation)\", \"field\": \"time "
            "stamp\", \"value\": \"NAN\", \"rule\": \"time\", \"text\": \"not a date: the "
            "time stamp is not a number\"}\n"
            "],\n"
            "\"records\": 500, \"records with findings\": 2,\n"
            "\"summary\": {\"cannot be shown\": 0, \"time\": 1, \"out of range\": 1, \"spike\": "
            "1, \"rain\": 0}}\n");
  // Without findings the array must still open and close, and the summary must still name all five
  // rules.
  EXPECT_EQ(Report(TReportFormat::Json, Default, false),
            "{\"findings\": [\n"
            "],\n"
            "\"records\": 500, \"records with findings\": 0,\n"
            "\"summary\": {\"cannot be shown\": 0, \"time\": 0, \"out of range\": 0, \"spike\": "
            "0, \"rain\": 0}}\n");
}

// Dates and values in UTF-8 whatever the regional texts hold, quoted and escaped where a format
// needs it.
TEST(CheckReportTest, RegionalTextsArriveInUtf8AndEscaped) {
  presentation::TRegionalSettings Odd;
  Odd.DecimalSeparator = ",";
  Odd.ShortDatePattern = "d'\"'\\mmmm";  // 5"\March
  Odd.LongMonthNames[2] = "M\xe4rz\t";   // "März" and a tab, in Windows-1252
  const std::string Csv = Report(TReportFormat::Csv, Odd);
  // CSV doubles the quote and leaves the backslash and the tab alone. "30,5" is quoted because its
  // decimal comma is also the column separator. The leading line break ties the match to the start
  // of a row.
  EXPECT_NE(
      Csv.find("\n12,\"5\"\"\\M\xc3\xa4rz\t 12:00:00 pm\",outdoor temperature,\"30,5\",spike,"),
      std::string::npos)
      << Csv;
  const std::string Json = Report(TReportFormat::Json, Odd);
  // JSON puts a backslash before the quote and the backslash and writes the tab as \t, while the
  // two UTF-8 bytes of the umlaut pass unchanged.
  EXPECT_NE(Json.find("\"date\": \"5\\\"\\\\M\xc3\xa4rz\\t 12:00:00 pm\""), std::string::npos)
      << Json;
  EXPECT_NE(Json.find("\"value\": \"30,5\""), std::string::npos) << Json;
  // The dates a finding was held against are those of the record texts too.
  const presentation::TRecordFormatter Formatter(Odd);
  std::string Gap;
  // Neither Begin nor End is called on this report, so Gap receives the finding's row without a
  // header or a summary.
  datacheck::TCheckReport GapReport(TReportFormat::Csv, Formatter,
                                    [&](std::string_view Text) { Gap += Text; });
  // Value and reference are one day apart, which becomes "gap of 1 day"; the reference, 38050.5,
  // is shown as the 4th of March in the same odd pattern.
  datacheck::TFinding Finding{12,      TRule::Time, presentation::PresentedDateTime,
                              38051.5, 38050.5,     TProblem::Gap};
  Finding.ReferenceRecord = 11;
  GapReport.Add(Finding, TRecordBuilder().Timestamp(38051.5));
  EXPECT_EQ(Gap,
            "12,\"5\"\"\\M\xc3\xa4rz\t 12:00:00 pm\",time stamp,\"5\"\"\\M\xc3\xa4rz\t 12:00:00 "
            "pm\",time,\"gap of 1 day after record 11 at 4\"\"\\M\xc3\xa4rz\t 12:00:00 pm\"\n");

  EXPECT_EQ(datacheck::JsonString("a\x01\x1f\r\n\"\\\x7f\xc3\xa9"),
            "\"a\\u0001\\u001f\\r\\n\\\"\\\\\x7f\xc3\xa9\"");
  // A field is quoted when it holds a comma, a quote or a line break; plain text with a space
  // stays bare.
  EXPECT_EQ(datacheck::CsvField("plain text"), "plain text");
  EXPECT_EQ(datacheck::CsvField("a,b"), "\"a,b\"");
  EXPECT_EQ(datacheck::CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(datacheck::CsvField("two\nlines"), "\"two\nlines\"");
}

TEST(CheckReportTest, TheCleanSummaryNamesTheChosenRules) {
  // Indexed by rule in the order cannot be shown, time, out of range, spike, rain. 3 + 12 + 1 = 16
  // is the difference between 1000 read and 984 written.
  const std::array<std::size_t, datacheck::RuleCount> Removed{3, 0, 12, 1, 0};
  const datacheck::TRuleSet Rules = datacheck::DefaultCleanRules();
  EXPECT_EQ(datacheck::CleanSummary(TReportFormat::Text, Rules, Removed, 1000, 984),
            "records read: 1000\n"
            "removed by cannot be shown: 3\n"
            "removed by out of range: 12\n"
            "removed by spike: 1\n"
            "records written: 984\n");
  // The CSV columns follow the chosen rules, so a reader has to go by the header and not by fixed
  // positions.
  EXPECT_EQ(datacheck::CleanSummary(TReportFormat::Csv, Rules, Removed, 1000, 984),
            "records read,cannot be shown,out of range,spike,records written\n"
            "1000,3,12,1,984\n");
  EXPECT_EQ(datacheck::CleanSummary(TReportFormat::Json, Rules, Removed, 1000, 984),
            "{\"records read\": 1000, \"removed\": {\"cannot be shown\": 3, \"out of range\": 12, "
            "\"spike\": 1},\n\"records written\": 984}\n");
  datacheck::TRuleSet Time;
  // The set is indexed by the rule's number. A chosen rule that removed nothing keeps its column,
  // with 0.
  Time.set(static_cast<std::size_t>(TRule::Time));
  EXPECT_EQ(datacheck::CleanSummary(TReportFormat::Csv, Time, {}, 5, 5),
            "records read,time,records written\n5,0,5\n");
}

TEST(CheckReportTest, FormatsAreNamedInLowerCase) {
  EXPECT_EQ(datacheck::ReportFormatOfName("text"), TReportFormat::Text);
  EXPECT_EQ(datacheck::ReportFormatOfName("csv"), TReportFormat::Csv);
  EXPECT_EQ(datacheck::ReportFormatOfName("json"), TReportFormat::Json);
  // Names are matched exactly, so capitals and the empty name give no format instead of a default
  // one.
  EXPECT_EQ(datacheck::ReportFormatOfName("JSON"), std::nullopt);
  EXPECT_EQ(datacheck::ReportFormatOfName(""), std::nullopt);
}

}  // namespace
