// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "chart/ChartPanes.h"
#include "chart/ChartPlan.h"
#include "history/RecordStore.h"
#include "plot/ChartPane.h"
#include "presentation/RegionalSettings.h"
#include "window/WindowPlace.h"

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QEvent;
class QLabel;
class QPushButton;
class QRubberBand;
class QShowEvent;

namespace window {

class TStringGrid;

// The view of one pane: the pane itself, with the mouse. The wheel zooms around the time under
// the cursor, a drag with the left button zooms into the times dragged over, a drag with the
// right (or middle) button pans, a left click without moving chooses the point under it. The
// view reports these to its window, which draws every pane over the same span; QCustomPlot's
// own interactions stay off. A mark's tooltip shows its record, field and true value.
class TChartPaneView : public plot::TChartPane {
  Q_OBJECT

 public:
  TChartPaneView(chart::TPaneKind Pane, const presentation::TRegionalSettings& Settings,
                 QWidget* Parent);

  plot::TChartPane& Pane() { return *this; }
  const plot::TChartPane& Pane() const { return *this; }
  // The tooltip at Position of the view: the text of the mark there, empty away from marks.
  QString ToolTipAt(QPointF Position) const;

  // The window's handlers: a zoom by Factor (below 1 zooms in) around Time; a pan by Days; a
  // zoom to [From, To]; a click at Position of the pane; a new size.
  std::function<void(double Factor, double Time)> OnZoom;
  std::function<void(double Days)> OnPan;
  std::function<void(double From, double To)> OnZoomTo;
  std::function<void(QPointF Position)> OnClick;
  std::function<void()> OnResize;

  // The time stamp at X pixels of the view.
  double TimeAt(double X) const;

 protected:
  bool event(QEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  QRubberBand* FRubberBand;
  Qt::MouseButton FButton = Qt::NoButton;
  QPoint FPressed;
  QPoint FLast;
  bool FMoved = false;
  int FWheelDelta = 0;
};

// The Chart window: the records of the store (or of the range fields' range) as lines in
// panes over one time axis, with the findings of the data check as marks. A window of its own
// beside the main window, never modal. It keeps and draws data only while it is open; every
// refill of the main window makes it again.
//
// A click on a point makes its record's cell the grid's current cell, through the grid's own
// selection event, as a click on the cell would.
class TFormChart : public QWidget {
  Q_OBJECT

 public:
  // A window over Store, whose rows Grid shows, with dates in Settings (read at every
  // MakeChart). All three must outlive it. Parent is the main window: the Chart window is a
  // top-level window of its own that closes with it.
  TFormChart(const history::TRecordStore& Store, TStringGrid& Grid,
             const presentation::TRegionalSettings& Settings, QWidget* Parent);
  ~TFormChart() override;

  // The range fields' values, first and last; set by the main window.
  std::function<std::pair<std::int32_t, std::int32_t>()> RangeOfFields;

  // Makes the chart of the store anew: the series of the panes shown, the marks, the note. The
  // span drawn stays where it was when it still meets the records' times, otherwise it is the
  // whole range; after WholeSpanNext it is the whole range. Throws std::bad_alloc, the window
  // then showing no data.
  void MakeChart();
  // The next MakeChart draws the whole range: the store is about to take another file.
  void WholeSpanNext() { FWholeSpanNext = true; }
  // Shows the window, making the chart when it was not open, and brings it to the front.
  // Throws what MakeChart throws, the window then open without data.
  void Open();
  // The range fields changed: the chart follows while it uses them.
  void RangeFieldsChanged();

  // From the window's showing until it is closed; only then does it keep data.
  bool IsOpen() const { return FOpen; }

  // The span drawn in every pane, and the whole range of the records' times.
  double From() const { return FFrom; }
  double To() const { return FTo; }
  double WholeFrom() const { return FWholeFrom; }
  double WholeTo() const { return FWholeTo; }

  // Zooms by Factor around Time, pans by Days, or zooms to [From, To]; within the whole range.
  void ZoomBy(double Factor, double Time);
  void PanBy(double Days);
  void ZoomTo(double From, double To);

  std::array<QCheckBox*, chart::PaneCount> CheckBoxPanes;
  QComboBox* ComboBoxWindUnit;
  QCheckBox* CheckBoxUseRange;
  QPushButton* ButtonWholeRange;
  QLabel* LabelNote;
  QLabel* LabelHint;
  std::array<TChartPaneView*, chart::PaneCount> ChartViews;
  // Across the panes while the chart has no records.
  QLabel* LabelNoRecords;
  // On: the findings' values left out of the value axes (chart::TViewOptions).
  QCheckBox* CheckBoxScaleFindings;

  // Whole range: draws the whole range of the records' times.
  void ButtonWholeRangeClick();
  // A click at Position of Pane: the record of the drawn point (line point or mark) nearest it
  // on the screen, within a few pixels, becomes the grid's current cell, in the column of the
  // point's value; nothing happens away from every point.
  void ChartViewClick(chart::TPaneKind Pane, QPointF Position);

 protected:
  // Opens beside the main window the first time, and later where the user left it.
  void showEvent(QShowEvent* Event) override;
  // Forgets the data.
  void closeEvent(QCloseEvent* Event) override;

 private:
  void LayOutControls();
  // Shows the panes checked, and makes the chart when a pane comes that has no data yet.
  void ShowPanes();
  // The panes checked, each with all its lines, in its view's wind unit.
  std::vector<chart::TPaneChoice> PanesChecked() const;
  // Plans the panes checked (the series of new lines made, over the current range) and gives
  // each view its pane's data.
  void GiveData();
  // Gives each view its pane of the plan (none when its pane is not checked), takes the whole
  // span and shows the note.
  void GivePanes();
  void ShowNote();
  void DrawPanes();
  void DrawPane(TChartPaneView& View);
  void ForgetData();

  const history::TRecordStore& FStore;
  TStringGrid& FGrid;
  const presentation::TRegionalSettings& FSettings;
  bool FOpen = false;
  bool FSpanSet = false;
  bool FWholeSpanNext = false;
  // The plan of the chart shown; none while the window keeps no data.
  std::optional<chart::TChartPlan> FPlan;
  double FFrom = 0.0;
  double FTo = 1.0;
  double FWholeFrom = 0.0;
  double FWholeTo = 1.0;
  TWindowPlace FPlace;
};

}  // namespace window
