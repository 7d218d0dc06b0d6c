// SPDX-License-Identifier: GPL-3.0-or-later
#include "chart/ChartStream.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "chart/ChartPlan.h"
#include "presentation/ParallelRecords.h"

namespace chart {

namespace {

// Adds Records, the first numbered Number, to Into, split among reductions like it made on the
// block makers' threads (a few, each part's cells taking their memory), merged in order.
void AddOnThreads(TLineReduction& Into, std::span<const history::THistoryRecord> Records,
                  std::int32_t Number, std::span<const TQuantity> Lines,
                  const TLeftOutRecords* LeftOut,
                  const std::optional<TLineReduction::TReduceTo>& Reduce) {
  // A block is split only when each part gets at least 2048 records, so anything under 4096 stays
  // on the calling thread.
  constexpr std::size_t LeastPart = 2048;
  constexpr std::size_t MostParts = 4;
  // With 5000 records, 5000 / 2048 gives 2, so at most two parts are made however many block
  // makers there are. The inner max keeps the upper bound at 1 for a short or empty block, as
  // clamp needs bounds in order.
  const std::size_t Parts =
      std::clamp<std::size_t>(std::min<std::size_t>(presentation::BlockMakerCount(), MostParts), 1,
                              std::max<std::size_t>(1, Records.size() / LeastPart));
  if (Parts <= 1) {
    Into.Add(Records, Number);
    return;
  }
  // Rounded up so that the parts cover every record: 10000 records in 3 parts give 3334, 3334 and
  // 3332.
  const std::size_t PartSize = (Records.size() + Parts - 1) / Parts;
  std::vector<std::optional<TLineReduction>> Made(Parts);
  std::size_t Next = 0;
  presentation::MakeBlocksInOrder(
      Records.size(), PartSize,
      [&](std::size_t Begin, std::size_t End, std::string&) {
        // Each part writes only its own slot, found from where it begins, so the slots need no
        // lock.
        std::optional<TLineReduction>& Part = Made[Begin / PartSize];
        Part.emplace(Lines, LeftOut, Reduce);
        // Begin is added so that a part's records keep the numbers they have in the whole chart.
        Part->Add(Records.subspan(Begin, End - Begin), Number + static_cast<std::int32_t>(Begin));
      },
      [&](std::string&) {
        // The merge is told no part number; Next stands for it and relies on the parts arriving in
        // order. The reset then frees each part's cells as soon as they are merged.
        Into.Merge(*Made[Next]);
        Made[Next++].reset();
      });
}

}  // namespace

// The findings pass must end, and FLeftOut be sorted, before the records are read, because the
// counting reduction consults it. The note and the whole span then come from those counts.
TStreamedPlan::TStreamedPlan(std::vector<TPaneChoice> Panes, std::string Which,
                             TFindingPass Findings, TRecordPass Records)
    : FFindings(std::move(Findings)), FRecords(std::move(Records)) {
  for (TPaneChoice& Choice : Panes) {
    TPane Pane{std::move(Choice), {}, false};
    Pane.Quantities = PaneQuantities(Pane.Choice.Pane, Pane.Choice.Unit);
    // One flag for each quantity, missing ones false, so that Drawn can be indexed by line from
    // here on.
    Pane.Choice.Drawn.resize(Pane.Quantities.size(), false);
    FPanes.push_back(std::move(Pane));
  }
  FFindings([&](const datacheck::TFinding& Finding, double RecordTime) {
    AddLeftOut(FLeftOut, Finding);
    if (FAllHeld && FHeld.size() < HeldFindings) {
      FHeld.emplace_back(Finding, RecordTime);
    } else if (FAllHeld) {
      FAllHeld = false;
      // One finding too many drops them all, as a partial list could not stand in for a second
      // pass. Swapping with an empty vector gives the memory back, which clear() would not.
      std::vector<std::pair<datacheck::TFinding, double>>().swap(FHeld);
    }
    for (TPane& Pane : FPanes) {
      if (Pane.HasMarks) continue;
      const std::optional<TChartMark> Mark =
          MarkOf(Finding, RecordTime, Pane.Choice.Pane, Pane.Choice.Unit);
      if (Mark && MarkShown(*Mark, Pane.Choice)) Pane.HasMarks = true;
    }
  });
  SortLeftOut(FLeftOut);
  const std::vector<TQuantity> Lines = DrawnLines();
  TLineReduction Counting(Lines, &FLeftOut, std::nullopt);
  std::int64_t Count = 0;
  FRecords([&](std::span<const history::THistoryRecord> Block, std::int32_t Number) {
    // Taken from the first block that holds records; with none at all, First stays 1.
    if (Count == 0 && !Block.empty()) FRange.First = Number;
    Count += static_cast<std::int64_t>(Block.size());
    AddOnThreads(Counting, Block, Number, Lines, &FLeftOut, std::nullopt);
  });
  FRange.Count = static_cast<std::int32_t>(Count);
  const std::vector<TLineCounts> Counts = Counting.Counts();
  FNote = ChartNote(FRange, std::span<const TLineCounts>(Counts), Which);
  FWholeSpan = WholeSpanOf(Counts, FRange.Count);
}

// The lines drawn, each once, top to bottom, as the plan makes them.
std::vector<TQuantity> TStreamedPlan::DrawnLines() const {
  // A quantity drawn in two panes is reduced once. Its position here is its line number in the
  // reductions, which ViewPanes looks up again.
  std::vector<TQuantity> Lines;
  for (const TPane& Pane : FPanes) {
    for (std::size_t Line = 0; Line < Pane.Quantities.size(); ++Line) {
      if (Pane.Choice.Drawn[Line] &&
          std::find(Lines.begin(), Lines.end(), Pane.Quantities[Line]) == Lines.end()) {
        Lines.push_back(Pane.Quantities[Line]);
      }
    }
  }
  return Lines;
}

std::vector<TPaneView> TStreamedPlan::ViewPanes(TTimeSpan Span, int Columns,
                                                std::span<const int> Rows,
                                                const TViewOptions& Options) const {
  // As ViewPane takes the span and the columns.
  if (!(Span.From < Span.To) || !std::isfinite(Span.To - Span.From)) {
    // Only a span that is reversed, empty or not finite is replaced; a valid one under a second
    // long is kept as given.
    Span = DrawableSpan(Span.From, Span.To);
  }
  Columns = std::max(1, Columns);
  const std::vector<TQuantity> Lines = DrawnLines();
  std::vector<TMarkReduction> Marks;
  for (std::size_t Index = 0; Index < FPanes.size(); ++Index) {
    Marks.emplace_back(Span.From, Span.To, Columns);
  }
  const auto TakeFinding = [&](const datacheck::TFinding& Finding, double RecordTime) {
    for (std::size_t Index = 0; Index < FPanes.size(); ++Index) {
      const TPane& Pane = FPanes[Index];
      const std::optional<TChartMark> Mark =
          MarkOf(Finding, RecordTime, Pane.Choice.Pane, Pane.Choice.Unit);
      if (Mark && MarkShown(*Mark, Pane.Choice)) Marks[Index].Add(*Mark);
    }
  };
  if (FAllHeld) {
    // Replays the held findings through the same function a fresh pass would feed, so both ways
    // give the same marks.
    for (const auto& [Finding, RecordTime] : FHeld) TakeFinding(Finding, RecordTime);
  } else if (FRange.Count > 0) {
    FFindings(TakeFinding);
  }
  const TLineReduction::TReduceTo Reduce{Span.From, Span.To, Columns};
  TLineReduction Reduction(Lines, &FLeftOut, Reduce);
  // With no line drawn the records need not be read again, and the marks alone fill the view.
  if (!Lines.empty() && FRange.Count > 0) {
    FRecords([&](std::span<const history::THistoryRecord> Records, std::int32_t Number) {
      AddOnThreads(Reduction, Records, Number, Lines, &FLeftOut, Reduce);
    });
  }
  std::vector<TPaneView> Views;
  Views.reserve(FPanes.size());
  for (std::size_t Index = 0; Index < FPanes.size(); ++Index) {
    const TPane& Pane = FPanes[Index];
    // Lines not drawn keep an empty entry, so that Reduced stays parallel to Quantities.
    std::vector<std::vector<TChartPoint>> Reduced(Pane.Quantities.size());
    for (std::size_t Line = 0; Line < Pane.Quantities.size(); ++Line) {
      if (!Pane.Choice.Drawn[Line]) continue;
      // Always found, since DrawnLines collected the quantity under the same Drawn flag.
      const auto Found = std::find(Lines.begin(), Lines.end(), Pane.Quantities[Line]);
      Reduced[Line] = Reduction.Line(static_cast<std::size_t>(Found - Lines.begin()));
    }
    const std::vector<TChartMark> InView = Marks[Index].InView();
    // A pane beyond the end of Rows is taken as 1 pixel high.
    Views.push_back(ViewLines(Pane.Quantities, std::move(Reduced), InView, Span, Columns,
                              Index < Rows.size() ? Rows[Index] : 1, Options));
  }
  return Views;
}

}  // namespace chart
