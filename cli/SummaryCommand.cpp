// SPDX-License-Identifier: GPL-3.0-or-later
// summary: the days, months or years of a history file, one a line.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Options.h"
#include "cli/SummaryOptions.h"
#include "datacheck/DataCheck.h"
#include "datacheck/MedianPass.h"
#include "dates/RecordSelection.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecord.h"
#include "presentation/RecordTexts.h"
#include "summary/DaySummary.h"
#include "summary/SummaryTable.h"

namespace cli {

namespace {

// Prints a table of days, months or years from a history file. The command first scans a source
// whose record count is known; if its records are in time order it rewinds and summarises them
// block by block, and otherwise it holds them all in memory. Both ways can run the data check
// alongside and turn its findings into exclusions, so that bad values stay out of the figures.
// Both end in the same list of day summaries, which is written as it is or put together into
// months or years.
enum class TBy : std::uint8_t { Day, Month, Year };

const TNameTable<TBy> ByNames = {{"day", TBy::Day}, {"month", TBy::Month}, {"year", TBy::Year}};
const TNameTable<summary::TTableFormat> FormatNames = {{"csv", summary::TTableFormat::Csv},
                                                       {"json", summary::TTableFormat::Json},
                                                       {"text", summary::TTableFormat::Text}};

// The summary of the records Choice names of Source, all of them held: the records, a time and
// an index each; the data check's findings left out when LeaveFindingsOut is set.
summary::TRecordSummary HeldSummary(history::THistoryReader& Source,
                                    const dates::TRecordChoice& Choice, bool LeaveFindingsOut,
                                    const summary::TSummaryOptions& Options,
                                    const presentation::TRecordFormatter& Formatter) {
  const datacheck::TCheckLimits Limits;
  const double Now = datacheck::NowTimestamp();
  // Grows to the whole choice, since records out of order cannot be summarised until the last one
  // is read.
  std::vector<history::THistoryRecord> Records;
  // Where each block's records begin among those kept, to place the findings.
  struct TBlock {
    std::int32_t Number;
    std::size_t Start;
  };
  std::vector<TBlock> Blocks;
  // Findings arrive with a record number, but the summary wants a position in Records; Sink
  // translates each one as it comes.
  std::vector<summary::TExclusion> Excluded;
  std::optional<datacheck::TRecordChecker> Checker;
  const auto Sink = [&](const datacheck::TFinding& Finding, const history::THistoryRecord&) {
    const auto Block =
        std::upper_bound(Blocks.begin(), Blocks.end(), Finding.RecordNumber,
                         [](std::int32_t Number, const TBlock& B) { return Number < B.Number; });
    // The block is the last one that starts at or before the record. With blocks {1, 0} and {501,
    // 200}, a finding on record 510 gives 200 + 9 = 209. Blocks must ascend by number, and the
    // finding must not lie before the first, or std::prev would step off the front.
    const std::size_t Index =
        std::prev(Block)->Start +
        static_cast<std::size_t>(Finding.RecordNumber - std::prev(Block)->Number);
    // A finding that excludes nothing gives no value and is dropped.
    if (const auto Exclusion = summary::ExclusionOfFinding(Finding, Index)) {
      Excluded.push_back(*Exclusion);
    }
  };
  datacheck::ForEachBlockAfterTheTimeOrder(
      Source, Choice, Limits, Now, LeaveFindingsOut,
      [&](datacheck::TTimeVerdict Order) {
        // The checker needs the verdict on the time order of the whole choice, so it can only be
        // made here, after that pass and before the first block is added.
        if (LeaveFindingsOut) Checker.emplace(Limits, Formatter, Now, std::move(Order));
      },
      [&](std::span<const history::THistoryRecord> Block, std::int32_t Number, std::int32_t) {
        // Entered before the records are appended, so that Start is the position of the first of
        // them, and before the checker runs, because Sink may look this block up during Add.
        Blocks.push_back({Number, Records.size()});
        Records.insert(Records.end(), Block.begin(), Block.end());
        if (Checker) Checker->Add(Block, Number, Sink);
      });
  // Hands over the findings the checker still held back for want of a next record. It must come
  // before the sort, or these would be missing from the order.
  if (Checker) Checker->Finish(Sink);
  // The exclusions go on in ascending order of index. Several findings on one record keep the
  // order they came in.
  std::stable_sort(
      Excluded.begin(), Excluded.end(),
      [](const summary::TExclusion& A, const summary::TExclusion& B) { return A.Index < B.Index; });
  return summary::SummarizeRecords(Records, Options, Excluded);
}

// HeldSummary of records in time order with the median MedianSeconds, a block at a time: the
// checker has a record's findings once it has the next record, so each block's last record
// waits for the next block.
summary::TRecordSummary StreamSummary(history::THistoryReader& Source,
                                      const dates::TRecordChoice& Choice, bool LeaveFindingsOut,
                                      const summary::TSummaryOptions& Options, double MedianSeconds,
                                      const presentation::TRecordFormatter& Formatter) {
  const datacheck::TCheckLimits Limits;
  const double Now = datacheck::NowTimestamp();
  summary::TRecordStream Stream(Options, MedianSeconds);
  std::optional<datacheck::TRecordChecker> Checker;
  // The records whose findings are coming in, their numbers and their bits.
  std::vector<history::THistoryRecord> Waiting;
  // Numbers, Bits and Waiting run in step: the same position means the same record in all three,
  // so they grow and shrink together.
  std::vector<std::int32_t> Numbers;
  std::vector<std::uint16_t> Bits;
  const auto Sink = [&](const datacheck::TFinding& Finding, const history::THistoryRecord&) {
    // The index 0 is only a filler, as nothing but the bits of the exclusion is used here.
    const auto Exclusion = summary::ExclusionOfFinding(Finding, 0);
    const auto Found = std::lower_bound(Numbers.begin(), Numbers.end(), Finding.RecordNumber);
    // A finding on a record no longer waiting is passed over, since that record has already gone
    // into the stream.
    if (!Exclusion || Found == Numbers.end() || *Found != Finding.RecordNumber) return;
    // Several findings on one record add up, each setting its own bits.
    Bits[static_cast<std::size_t>(Found - Numbers.begin())] |= Exclusion->Bits;
  };
  datacheck::ForEachBlockAfterTheTimeOrder(
      Source, Choice, Limits, Now, LeaveFindingsOut,
      [&](datacheck::TTimeVerdict Order) {
        if (LeaveFindingsOut) Checker.emplace(Limits, Formatter, Now, std::move(Order));
      },
      [&](std::span<const history::THistoryRecord> Block, std::int32_t Number, std::int32_t) {
        if (!Checker) {
          // Without the check no findings can follow, so a block goes on at once and no record
          // waits.
          Stream.Add(Block);
          return;
        }
        // An empty block with nothing waiting would make size() - 1 below wrap round to a huge
        // number.
        if (Block.empty()) return;
        // Only the record waiting from the block before sits ahead of this block.
        Waiting.insert(Waiting.end(), Block.begin(), Block.end());
        for (std::size_t Index = 0; Index < Block.size(); ++Index) {
          Numbers.push_back(Number + static_cast<std::int32_t>(Index));
        }
        // The new records start without bits, while the waiting one keeps those it has. This has
        // to precede Add, during which Sink writes into Bits.
        Bits.resize(Waiting.size(), 0);
        Checker->Add(Block, Number, Sink);
        // All but the last record are done. After a first block of 1 to 500, records 1 to 499 go
        // on and 500 waits; the block 501 to 1000 then makes 501 waiting records, of which 500 to
        // 999 go on.
        const auto Done = static_cast<std::ptrdiff_t>(Waiting.size() - 1);
        Stream.Add(std::span(Waiting).first(Waiting.size() - 1),
                   std::span(Bits).first(Bits.size() - 1));
        // Erased only after Stream.Add, whose spans point into these vectors.
        Waiting.erase(Waiting.begin(), Waiting.begin() + Done);
        Numbers.erase(Numbers.begin(), Numbers.begin() + Done);
        Bits.erase(Bits.begin(), Bits.begin() + Done);
      });
  if (Checker) {
    // Finish brings the last record's findings, so it has to run before that record enters the
    // stream with its bits.
    Checker->Finish(Sink);
    Stream.Add(Waiting, Bits);
  }
  return Stream.Take();
}

}  // namespace

void AddSummary(TCommandLine& Line) {
  struct TArguments : TRangeArguments {
    std::string File;
    // As with ByName and By, the typed text and the value it stands for are separate fields with
    // matching defaults; the option's callback sets the value.
    std::string ByName = "day";
    TBy By = TBy::Day;
    std::string FormatName = "text";
    summary::TTableFormat Format = summary::TTableFormat::Text;
    TSummaryArguments Summary;
    bool IncludeFindings = false;
    std::optional<std::string> Locale;
  };
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command = Line.Add(
      "summary",
      "prints the days of FILE, one a line (or its months or years): the low, the high with "
      "their first times, the time-weighted mean and the count of the outdoor temperature, dew "
      "point, wind chill, humidity, relative pressure, wind and gust, the rain, the wind's run "
      "and dominant direction, the degree days and how complete the day is; the records with "
      "findings of the data check are left out unless told otherwise",
      [Given](std::ostream& Out, std::ostream&) {
        const presentation::TRegionalSettings Settings =
            SettingsFor(Given->Locale, presentation::TTextEncoding::Utf8);
        // Two sets of settings from one locale: this one is for the checker's formatter, the one
        // above in UTF-8 gives the decimal separator of the table.
        const presentation::TRecordFormatter Formatter(SettingsFor(Given->Locale));
        const summary::TSummaryOptions Options = Given->Summary.Options();
        history::THistoryReader Source = OpenSource(Given->File);
        // A file in time order, as most are, is summarised as it is read, its days alone kept;
        // one out of order, or a stream read once, is held.
        std::optional<summary::TTimeScan> Scan;
        // The scan costs a second reading of the file, so it is tried only when the record count
        // is known, which a stream read once does not offer.
        if (Source.RecordCount()) {
          Scan.emplace();
          dates::ForEachBlockInRange(Source, *Given,
                                     [&](std::span<const history::THistoryRecord> Block,
                                         std::int32_t, std::int32_t) { Scan->Add(Block); });
          // The scan has used up the source, and both summaries below need it from the start
          // again.
          Source.Rewind();
          // An empty Scan is the sign for HeldSummary below, so a file out of order takes the same
          // way as a stream.
          if (!Scan->Ordered()) Scan.reset();
        }
        const summary::TRecordSummary Summary =
            Scan ? StreamSummary(Source, *Given, !Given->IncludeFindings, Options,
                                 Scan->MedianSeconds(), Formatter)
                 : HeldSummary(Source, *Given, !Given->IncludeFindings, Options, Formatter);
        const auto Write = [&](std::string_view Text) { WriteOut(Out, Text.data(), Text.size()); };
        if (Given->By == TBy::Day) {
          summary::WriteDayTable(Summary.Days, Options, Given->Format, Settings.DecimalSeparator,
                                 Write);
        } else {
          // Months and years are built from the finished days and not from the records, so
          // exclusions already made for the days carry over.
          const std::vector<summary::TPeriod> Periods =
              summary::SummarizePeriods(Summary.Days, Options, Given->By == TBy::Year);
          summary::WritePeriodTable(Periods, Given->By == TBy::Year, Options, Given->Format,
                                    Settings.DecimalSeparator, Write);
        }
        return 0;
      });
  AddSource(Command, Given->File);
  AddNameOption(Command, "--by", Given->ByName,
                "day (the default), month or year: a line per day, or the days of each month or "
                "year put together",
                "day|month|year", ByNames, [Given](TBy By) { Given->By = By; });
  AddNameOption(Command, "--format", Given->FormatName,
                "text (the default: aligned columns, the locale's decimal separator), csv (commas, "
                "'.' decimals, empty fields where there is no value) or json (an array of one "
                "object a line, null where there is no value)",
                "csv|json|text", FormatNames,
                [Given](summary::TTableFormat Format) { Given->Format = Format; });
  AddSummaryOptions(Command, Given->Summary);
  Command.add_flag("--include-findings", Given->IncludeFindings,
                   "keep the records with findings of the data check in the summary (without it "
                   "their bad values, or the whole record for a time finding, are left out and "
                   "counted in the findings column)");
  AddRangeOptions(Command, *Given);
  AddLocaleOption(Command, Given->Locale);
}

}  // namespace cli
