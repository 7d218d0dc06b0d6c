// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A chart of records that are read, a block at a time, and never held: what meteodat-cli plot
// draws of a file of any size. It shows what a TChartPlan of the same records shows (the same
// panes, lines, marks, span and note), the lines reduced while they are read.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "chart/ChartData.h"
#include "chart/ChartPanes.h"
#include "chart/ChartScale.h"
#include "chart/ChartView.h"
#include "datacheck/DataCheck.h"
#include "history/HistoryRecord.h"
#include "history/RecordStore.h"

namespace chart {

// Takes a block of records: the records and the number of the first one.
using TRecordBlockTake =
    std::function<void(std::span<const history::THistoryRecord> Records, std::int32_t Number)>;
// Reads the records of a chart once more, from the first, handing them to Take in blocks of
// ascending numbers. Throws what the reading throws.
using TRecordPass = std::function<void(const TRecordBlockTake& Take)>;

class TStreamedPlan {
 public:
  // One pane as planned: as TChartPlan::TPane, the lines known by whether they are drawn.
  struct TPane {
    TPaneChoice Choice;
    std::vector<TQuantity> Quantities;
    std::vector<TChartMark> Marks;
  };

  // The plan of the records Range names, read by Pass, in Panes, top to bottom, with the
  // findings of the data check of those records (Findings, in record order, and the time stamp
  // of each one's record in FindingTimes) and the note's Which (see TChartPlan). Reads the
  // records once, for the counts of the lines and the span. Throws std::bad_alloc and what Pass
  // throws.
  TStreamedPlan(history::TEffectiveRange Range, std::vector<TPaneChoice> Panes,
                std::vector<datacheck::TFinding> Findings, std::vector<double> FindingTimes,
                std::string Which, TRecordPass Pass);

  const std::vector<TPane>& Panes() const { return FPanes; }
  TTimeSpan WholeSpan() const { return FWholeSpan; }
  const std::string& Note() const { return FNote; }
  history::TEffectiveRange Range() const { return FRange; }

  // The view of each pane over Span (made a DrawableSpan as the panes make it) on plot areas
  // Columns wide and Rows[I] high for the I-th pane: what ViewPane gives for the panes of a
  // TChartPlan of the same records. Reads the records once more. Throws std::bad_alloc and
  // what the pass throws.
  std::vector<TPaneView> ViewPanes(TTimeSpan Span, int Columns, std::span<const int> Rows,
                                   const TViewOptions& Options) const;

 private:
  std::vector<TQuantity> DrawnLines() const;

  history::TEffectiveRange FRange;
  TLeftOutRecords FLeftOut;
  TRecordPass FPass;
  std::vector<TPane> FPanes;
  TTimeSpan FWholeSpan{0.0, 1.0};
  std::string FNote;
};

}  // namespace chart
