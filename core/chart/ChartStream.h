// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A chart of records that are read, a block at a time, and never held: what meteodat-cli plot
// draws of a file of any size. It shows what a TChartPlan of the same records shows (the same
// panes, lines, marks, span and note), the lines reduced while they are read.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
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
// Takes a finding of the data check and the time stamp of its record.
using TFindingTake = std::function<void(const datacheck::TFinding& Finding, double RecordTime)>;
// Makes the findings of the data check of the records of a chart once more, handing them to
// Take in record order. Throws what the reading throws.
using TFindingPass = std::function<void(const TFindingTake& Take)>;

class TStreamedPlan {
 public:
  // One pane as planned: as TChartPlan::TPane, the lines known by whether they are drawn, the
  // marks by whether there are any.
  struct TPane {
    TPaneChoice Choice;
    std::vector<TQuantity> Quantities;
    bool HasMarks = false;
  };

  // The plan of the records Records reads (those of a range, in blocks of ascending numbers),
  // in Panes, top to bottom, with the findings Findings makes of them and the note's Which (see
  // TChartPlan). Makes the findings once, for what they leave out of the lines, and reads the
  // records once, for their range, the counts of the lines and the span. Memory: what the
  // findings leave out (4 bytes a record and line), and the findings themselves only while
  // there are at most HeldFindings of them; never the records. Throws
  // std::bad_alloc and what the passes throw.
  static constexpr std::size_t HeldFindings = 1 << 18;
  TStreamedPlan(std::vector<TPaneChoice> Panes, std::string Which, TFindingPass Findings,
                TRecordPass Records);

  const std::vector<TPane>& Panes() const { return FPanes; }
  TTimeSpan WholeSpan() const { return FWholeSpan; }
  const std::string& Note() const { return FNote; }
  // The records read: the number of the first and their count.
  history::TEffectiveRange Range() const { return FRange; }

  // The view of each pane over Span (made a DrawableSpan as the panes make it) on plot areas
  // Columns wide and Rows[I] high for the I-th pane: what ViewPane gives for the panes of a
  // TChartPlan of the same records. Reads the records once more (and makes the findings once
  // more when there were too many to hold), the marks and the lines reduced as they come. Throws
  // std::bad_alloc and what the passes throw.
  std::vector<TPaneView> ViewPanes(TTimeSpan Span, int Columns, std::span<const int> Rows,
                                   const TViewOptions& Options) const;

 private:
  std::vector<TQuantity> DrawnLines() const;

  // The findings of the first pass while they are few, so that the marks need no second one.
  std::vector<std::pair<datacheck::TFinding, double>> FHeld;
  bool FAllHeld = true;
  history::TEffectiveRange FRange{1, 0};
  TLeftOutRecords FLeftOut;
  TFindingPass FFindings;
  TRecordPass FRecords;
  std::vector<TPane> FPanes;
  TTimeSpan FWholeSpan{0.0, 1.0};
  std::string FNote;
};

}  // namespace chart
