// SPDX-License-Identifier: GPL-3.0-or-later
#include "presentation/CsvExport.h"

#include <array>
#include <cstddef>

#include "history/FileAccess.h"
#include "presentation/ParallelRecords.h"
#include "weather/MathErrors.h"

namespace presentation {

namespace {

// The header line, joined from the column table as the program is compiled, so that it is
// there before any other code runs.
constexpr std::size_t CsvHeaderLength = [] {
  std::size_t Length = std::size(CsvColumns) - 1;  // the separators
  for (const TOutputColumn& Column : CsvColumns) Length += Column.Header.size();
  return Length;
}();

constexpr std::array<char, CsvHeaderLength + 1> CsvHeaderText = [] {
  std::array<char, CsvHeaderLength + 1> Text{};
  std::size_t End = 0;
  for (std::size_t Index = 0; Index < std::size(CsvColumns); ++Index) {
    if (Index > 0) Text[End++] = CsvSeparator;
    for (const char Character : CsvColumns[Index].Header) Text[End++] = Character;
  }
  return Text;
}();

}  // namespace

const char* const CsvHeader = CsvHeaderText.data();

std::string CsvHeaderLine() {
  std::string Header(CsvHeaderText.data(), CsvHeaderLength);
  Header += CsvLineEnd;
  return Header;
}

void WriteCsvLines(std::span<const history::THistoryRecord> Records, std::int32_t FirstPosition,
                   std::int32_t FirstNumber, const TRecordFormatter& Formatter,
                   const std::function<void(std::string_view)>& Sink) {
  // Blocks of lines are made on the pool's threads while this thread hands the finished ones
  // to Sink in order, so that writing a file overlaps making the lines that follow: the same
  // bytes, and the same first failing record, as one line after the other.
  MakeBlocksInOrder(
      Records.size(), 4096,
      [&](std::size_t Begin, std::size_t End, std::string& Lines) {
        Lines.reserve((End - Begin) * 128);
        std::size_t Index = Begin;
        try {
          for (; Index < End; ++Index) {
            Formatter.AppendCsvLine(Records[Index],
                                    FirstPosition + static_cast<std::int32_t>(Index), Lines);
          }
        } catch (weather::EMathError& Error) {
          Error.RecordNumber = FirstNumber + static_cast<std::int32_t>(Index);
          throw;
        }
      },
      [&](std::string& Lines) {
        if (!Lines.empty()) Sink(Lines);
      });
}

void WriteCsv(const history::TRecordStore& Store, std::int32_t First, std::int32_t Last,
              const TRecordFormatter& Formatter,
              const std::function<void(std::string_view)>& Sink) {
  Sink(CsvHeaderLine());
  const history::TEffectiveRange Range = history::EffectiveRange(First, Last, Store.RecordCount());
  const std::span<const history::THistoryRecord> Records(Store.Records().data() + (Range.First - 1),
                                                         static_cast<std::size_t>(Range.Count));
  WriteCsvLines(Records, 1, Range.First, Formatter, Sink);
}

void SaveRangeAsCsv(const history::TRecordStore& Store, const std::string& FileName,
                    std::int32_t First, std::int32_t Last, const TRecordFormatter& Formatter) {
  // Other programs may read the export while it is written, but not write it.
  history::os::TReplacement Target(FileName, history::os::TSharing::Read);
  WriteCsv(Store, First, Last, Formatter,
           [&](std::string_view Piece) { Target.Write(Piece.data(), Piece.size()); });
  Target.Commit();
}

}  // namespace presentation
