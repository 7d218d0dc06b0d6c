// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The panes of a chart and what each shows: its lines, the marks of the data check's findings,
// the points drawn, and the note under the panes. Whatever draws a chart (the Chart window,
// meteodat-cli plot) takes these from here, so that both show the same.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "chart/ChartData.h"
#include "datacheck/DataCheck.h"
#include "history/RecordStore.h"
#include "presentation/RecordTexts.h"

namespace chart {

// The panes of a chart, top to bottom, each with the lines of its quantities.
enum class TPaneKind : std::uint8_t { Temperatures, Humidities, Pressures, Wind, Rain };
inline constexpr std::size_t PaneCount = 5;
inline constexpr std::array<TPaneKind, PaneCount> PaneKinds = {
    TPaneKind::Temperatures, TPaneKind::Humidities, TPaneKind::Pressures, TPaneKind::Wind,
    TPaneKind::Rain};

// The wind pane shows speed and gust in one unit at a time: km/h as the grid shows them, or m/s
// as stored.
enum class TWindUnit : std::uint8_t { Kmh, Ms };

// The pane's name, as its check box shows it: "Temperatures", "Humidities", ... Throws nothing.
std::string_view PaneName(TPaneKind Pane);
// The quantities drawn in the pane, in legend order. Throws std::bad_alloc only.
std::vector<TQuantity> PaneQuantities(TPaneKind Pane, TWindUnit Unit);

// The record text, and so the grid column, that shows Quantity. Throws nothing.
presentation::TPresentedValue PresentedValueOf(TQuantity Quantity);

// A pane to draw: its kind, its wind unit, and for each of PaneQuantities(Pane, Unit) whether
// its line is drawn.
struct TPaneChoice {
  TPaneKind Pane;
  TWindUnit Unit;
  std::vector<bool> Drawn;
  friend bool operator==(const TPaneChoice&, const TPaneChoice&) = default;
};

// Pane with every one of its lines drawn. Throws std::bad_alloc only.
TPaneChoice WholePane(TPaneKind Pane, TWindUnit Unit);

// The panes that draw the lines of Chosen, in any order and repeated or not, top to bottom as
// the Chart window shows them: a pane for each pane and wind unit of a line chosen (so two wind
// panes for a wind in km/h and one in m/s), drawing only the lines chosen. Without a choice,
// those the Chart window shows at first: every pane with all its lines, the wind in km/h.
// Throws std::bad_alloc only.
std::vector<TPaneChoice> PanesOfQuantities(std::span<const TQuantity> Chosen);

// A finding of the data check drawn in a pane: at the record's time stamp and the finding's
// value in the pane's unit, or at the pane's lower edge (Value NaN) for a value that cannot be
// drawn or a field the pane has no line for.
struct TChartMark {
  double Time;
  double Value;
  std::int32_t RecordNumber;
  presentation::TPresentedValue Field;
};

// The marks of Findings (records of Store) that Pane shows, by time stamp: a finding of a
// field drawn in the pane at its value; one of the wind direction in the wind pane and one of
// the time stamp in every pane, at the edge. Notes (datacheck::IsRemovable false) have none.
// Findings of records whose time stamp is not finite cannot be placed and are left out. Throws
// std::bad_alloc only.
std::vector<TChartMark> MarksOf(const history::TRecordStore& Store,
                                std::span<const datacheck::TFinding> Findings, TPaneKind Pane,
                                TWindUnit Unit);
// The mark of Finding in a pane of Pane and Unit, as MarksOf makes it, its record's time stamp
// being RecordTime; none where MarksOf makes none. Throws nothing.
std::optional<TChartMark> MarkOf(const datacheck::TFinding& Finding, double RecordTime,
                                 TPaneKind Pane, TWindUnit Unit);

// MarksOf for findings whose records are not at hand: RecordTimes[I] is the time stamp of the
// record of Findings[I] (NaN for a record there is none of, as for a number outside the store).
std::vector<TChartMark> MarksOf(std::span<const datacheck::TFinding> Findings,
                                std::span<const double> RecordTimes, TPaneKind Pane,
                                TWindUnit Unit);

// Whether Mark belongs to the lines a pane of Choice draws: one of a drawn line's field, or one
// at the pane's edge (the time stamp, the wind direction). Throws nothing.
bool MarkShown(const TChartMark& Mark, const TPaneChoice& Choice);

// The marks (by time stamp, as MarksOf gives them) within [From, To] that a plot of Columns
// pixel columns draws: all of them when there are at most 2 * Columns, otherwise per column the
// lowest and the highest (a mark at the edge, Value NaN, counting as the lowest), by column.
// Needs From < To and Columns >= 1. Throws std::bad_alloc only.
std::vector<const TChartMark*> MarksInView(std::span<const TChartMark> Marks, double From,
                                           double To, int Columns);

// MarksInView of marks handed over one at a time, never held: given in the order of their
// findings (as MarksOf takes them, before it sorts them by time stamp), it keeps per column the
// lowest and highest mark within [From, To], and all of them while there are at most
// 2 * Columns. Needs From < To and Columns >= 1. Throws std::bad_alloc only.
class TMarkReduction {
 public:
  TMarkReduction(double From, double To, int Columns);
  void Add(const TChartMark& Mark);
  // What MarksInView gives of the marks added, sorted as MarksOf sorts them. Throws
  // std::bad_alloc only.
  std::vector<TChartMark> InView() const;

 private:
  struct TKept {
    TChartMark Mark;
    std::uint64_t Sequence;
  };
  double FFrom;
  double FTo;
  int FColumns;
  std::uint64_t FSequence = 0;
  std::uint64_t FCount = 0;
  std::vector<TKept> FAll;
  std::vector<std::pair<std::optional<TKept>, std::optional<TKept>>> FCells;
};

// A point drawn in a pane, with the record it shows and the grid column's value it belongs to.
struct TDrawnPoint {
  double Time;
  double Value;
  std::int32_t RecordNumber;
  presentation::TPresentedValue Field;
};

// The note under the panes of a chart, in UTF-8: the records of Range, "No records to draw."
// when there are none, and what Series (the lines drawn) left out: the records without a finite
// time stamp, missing from every line alike, per line the values that are not finite or
// cannot be made, then the values the data check's findings took out of the lines (summed over
// the lines: "3 values the check finds bad are drawn as marks, not in the lines.") and the
// records taken out for a bad time stamp ("8 records with a bad time stamp are left out."). Which
// (UTF-8), when given, tells which records they are ("dated 2024-03-01 to 2024-03-31") in place of
// their numbers. Throws std::bad_alloc only.
std::string ChartNote(const history::TEffectiveRange& Range,
                      std::span<const TChartSeries* const> Series,
                      const std::string& Which = std::string());
// ChartNote of lines known by their counts (TLineCounts), in the same order.
std::string ChartNote(const history::TEffectiveRange& Range, std::span<const TLineCounts> Lines,
                      const std::string& Which = std::string());

}  // namespace chart
