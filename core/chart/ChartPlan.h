// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "chart/ChartData.h"
#include "chart/ChartPanes.h"
#include "chart/ChartScale.h"
#include "datacheck/DataCheck.h"
#include "history/RecordStore.h"
#include "presentation/RegionalSettings.h"

namespace chart {

// What a chart of a range of records shows, before anything is drawn: the panes with the
// series of their lines and the marks of the data check's findings, the time span of the
// lines' points, and the note under the panes. The Chart window and meteodat-cli plot both draw
// one, each pane over a span of its time axis; the plan holds everything that does not depend
// on that span or on pixels.
//
// The lines leave out the records the check finds bad (LeftOutByFindings): a value found bad
// shows as its mark alone, a record with a bad time stamp is in no line and so sets no span.
//
// The plan reads the store it was made of again when other panes are shown: the store must
// outlive it and stay unchanged while it lives. The panes' series point into the plan, which
// therefore is neither copied nor moved.
class TChartPlan {
 public:
  // One pane as planned.
  struct TPane {
    TPaneChoice Choice;
    // PaneQuantities of the pane, in legend order.
    std::vector<TQuantity> Quantities;
    // One for each of Quantities: its series when its line is drawn, nullptr when not. Valid
    // while the plan lives.
    std::vector<const TChartSeries*> Series;
    // The marks of the findings that belong to the lines drawn (see MarksOf, MarkShown), by
    // time stamp.
    std::vector<TChartMark> Marks;
  };

  // The plan of records First to Last of Store (the effective range, as a save takes it) in
  // Panes, top to bottom: the series of the lines drawn, made together (they share the
  // records' time order), and the findings of the data check of those records under Limits,
  // with the texts of Settings, at the time Now (see datacheck::FindBadRecords). Which, in
  // UTF-8, tells the note which records they are (see ChartNote); empty for their numbers.
  // Throws std::bad_alloc only, for any record content.
  TChartPlan(const history::TRecordStore& Store, std::int32_t First, std::int32_t Last,
             std::vector<TPaneChoice> Panes, const presentation::TRegionalSettings& Settings,
             const datacheck::TCheckLimits& Limits, double Now, std::string Which = {});
  TChartPlan(const TChartPlan&) = delete;
  TChartPlan& operator=(const TChartPlan&) = delete;
  ~TChartPlan();

  // Plans Panes in place of the panes planned, over the same records and findings: makes the
  // series of the lines that have none yet (those made before are kept, and with them every
  // series pointer given out), then the marks, the span and the note. Throws std::bad_alloc,
  // the panes, span and note then as they were.
  void ShowPanes(std::vector<TPaneChoice> Panes);

  const std::vector<TPane>& Panes() const { return FPanes; }
  // The pane planned as Choice's kind and unit, if any.
  const TPane* PaneOf(TPaneKind Pane, TWindUnit Unit) const;
  // The whole span of the lines drawn: DrawableSpan of their points' least and greatest time
  // stamps (records with a bad time stamp are none of them); when they have no points, that of
  // the time stamps of the records they could have drawn (finite and not found bad); [0, 1]
  // without those.
  TTimeSpan WholeSpan() const { return FWholeSpan; }
  // The note under the panes (ChartNote of the range and the lines drawn, each once, top to
  // bottom), in UTF-8.
  const std::string& Note() const { return FNote; }
  // The records planned, and the findings of the check over them.
  history::TEffectiveRange Range() const { return FRange; }
  const std::vector<datacheck::TFinding>& Findings() const { return FFindings; }

 private:
  const history::TRecordStore& FStore;
  std::int32_t FFirst;
  std::int32_t FLast;
  history::TEffectiveRange FRange;
  std::string FWhich;
  std::vector<datacheck::TFinding> FFindings;
  // What the findings leave out of the lines (LeftOutByFindings).
  TLeftOutRecords FLeftOut;
  std::array<std::optional<TChartSeries>, QuantityCount> FSeries;
  std::vector<TPane> FPanes;
  TTimeSpan FWholeSpan{0.0, 1.0};
  std::string FNote;
};

// The whole span of lines drawn, known by their counts (top to bottom), over RecordCount
// records: what TChartPlan::WholeSpan gives for them. Throws nothing.
TTimeSpan WholeSpanOf(std::span<const TLineCounts> Drawn, std::int32_t RecordCount);

}  // namespace chart
