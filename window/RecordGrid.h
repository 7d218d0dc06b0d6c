// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTableView>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "history/RecordStore.h"
#include "presentation/RecordTexts.h"

class QContextMenuEvent;
class QFocusEvent;
class QKeyEvent;
class QMouseEvent;
class QWheelEvent;

namespace window {

// A column of the grid: its header, the record text it shows and its width in pixels at the
// start.
struct TGridColumn {
  std::string_view Header;
  presentation::TPresentedValue Value;
  int Width;
};

// The grid's columns, in order; the export has another order. Column 0 is the number column,
// whose header cell is never written and whose width is the number column's.
// clang-format off
inline constexpr TGridColumn GridColumns[] = {
    {"",                                  presentation::PresentedRowNumber,               64},
    {"Date",                              presentation::PresentedDateTime,               155},
    {"Pression abs. (hPa)",               presentation::PresentedPressureAbs,             86},
    {"Pressure Rel. (hPa)",               presentation::PresentedPressureRel,             90},
    {"Temp Ext. (\xb0" "C)",              presentation::PresentedTempOutdoor,             64},
    {"Humidit\xe9" " Ext. (%)",           presentation::PresentedHumidityOutdoor,         64},
    {"Temp. Ros\xe9" "e (\xb0" "C)",      presentation::PresentedDewPoint,                64},
    {"Temp Int. (\xb0" "C)",              presentation::PresentedTempIndoor,              64},
    {"Humidit\xe9" " Int. (%)",           presentation::PresentedHumidityIndoor,          64},
    {"Vitesse du vent (km/h)",            presentation::PresentedWindSpeed,               64},
    {"Direction du vent (\xb0" ")",       presentation::PresentedWindDirection,           64},
    {"Rafale vent (km/h)",                presentation::PresentedGust,                    64},
    {"Pluie cumul\xe9" "e (mm)",          presentation::PresentedRainTotal,               64},
    {"Pluie relative (mm)",               presentation::PresentedRainRelative,            64},
    {"Temp. Ressentie (\xb0" "C)",        presentation::PresentedWindChill,               64},
};
// clang-format on

// Grid coordinates: column 0 is the number column and row 0 the header row; both are fixed and
// are drawn by the view's headers. Data cell (ACol, ARow), both from 1, is the model's index
// (ARow - 1, ACol - 1).
inline constexpr int GridColumnCount = static_cast<int>(std::size(GridColumns));

// Which record text grid column Column (0 to 14) shows.
presentation::TPresentedValue GridColumnValue(int Column);

// The grid column (1 to 14) that shows Value, a record text other than the row number.
int GridColumnOf(presentation::TPresentedValue Value);

// A record with marked cells: its number and, as bit (1 << Value) for each record text Value,
// the cells of its row that are marked.
struct TMarkedRecord {
  std::int32_t RecordNumber;
  std::uint16_t Values;
  friend bool operator==(const TMarkedRecord&, const TMarkedRecord&) = default;
};

// The marked cells of the grid, by record number ascending, each record once.
using TMarkedCells = std::vector<TMarkedRecord>;

// The colour a marked cell is painted in; its text stays as it is.
inline constexpr std::uint32_t MarkedCellColour = 0xffd9a0;  // a light amber, as 0xRRGGBB

// The grid's picture of the record store. It holds no texts: each one is made from the record
// when the view asks for it, by the formatter of the last refill, so a million records cost
// nothing until their rows are painted. The model's rows are the grid's data rows (the row
// count less the header row) and its columns the grid's columns 1 to 14; the header row and the
// number column are its header data.
class TRecordGridModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Starts as the grid of a new window: two rows (the header row and one empty row), no header
  // texts, no formatter.
  explicit TRecordGridModel(const history::TRecordStore& Store, QObject* Parent = nullptr);

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  // The display text of a data cell: the record's text for its column as DisplayTexts makes it
  // (a value that fails is empty), decoded from Windows-1252. Empty for a row without a record
  // and before the first refill. The background of a marked cell is MarkedCellColour; other
  // cells have none of their own.
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  // Horizontal: the header texts once ShowHeader has run, as texts and as tooltips. Vertical:
  // the record number.
  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role = Qt::DisplayRole) const override;
  // Enabled and selectable; never editable.
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

  // The grid's row count, the header row included.
  std::int32_t RowCount() const { return FRowCount; }

  // Shows the header texts in the header row.
  void ShowHeader();

  // Sets the grid's row count (at least 1) in one step, as rows inserted at or removed from the
  // end, and makes Formatter the one every text is made with from now on; all remaining rows
  // then show the store's records under it.
  void SetRowCount(std::int32_t NewRowCount, presentation::TRecordFormatter Formatter);

  // The date-time text of record RecordNumber as its row shows it, made with the formatter of
  // the last refill, or the reason in parentheses for a time stamp that cannot be shown
  // (presentation::DateTimeTextOrReason); empty before the first refill and for a number that
  // names no record. Throws only std::bad_alloc.
  QString DateTimeText(std::int32_t RecordNumber) const;

  // The formatter of the last refill, or nullptr before the first.
  const presentation::TRecordFormatter* Formatter() const {
    return FFormatter ? &*FFormatter : nullptr;
  }

  // Marks the cells of Cells (by record number, so grid row n for record n) in place of those
  // marked so far; an empty set takes every mark away. Nothing else of the grid changes.
  void MarkCells(TMarkedCells Cells);
  const TMarkedCells& MarkedCells() const { return FMarked; }
  // Whether the cell of Value in the row of record RecordNumber is marked: a binary search.
  bool IsMarked(std::int32_t RecordNumber, presentation::TPresentedValue Value) const;

 private:
  using TRowTexts = std::array<QString, presentation::PresentedValueCount>;

  // The texts of data row Row (0-based) of a record that exists. The rows of one paint are
  // asked for cell after cell, so the last row's texts are kept; they are made again whenever
  // the row, the formatter or the record's bytes differ.
  const TRowTexts& RowTexts(int Row) const;
  bool HasRecord(int Row) const;

  const history::TRecordStore& FStore;
  std::int32_t FRowCount = 2;
  bool FHeaderShown = false;
  std::optional<presentation::TRecordFormatter> FFormatter;
  std::uint64_t FFormatterNumber = 0;
  TMarkedCells FMarked;

  mutable int FCachedRow = -1;
  mutable std::uint64_t FCachedFormatter = 0;
  mutable history::THistoryRecord FCachedRecord{};
  mutable TRowTexts FCachedTexts;
};

// The string grid: a table view over TRecordGridModel with one fixed row and column (its
// headers), fixed row heights, resizable columns, a highlighted rectangle and no editing. It
// has a current cell, the data cell with the focus frame, or none (after a refill that leaves
// none, until a cell is chosen), and raises the selection event (OnSelectCell) each time the
// current cell is set: by a click without Shift on a data cell (also the current one), by the
// navigation keys with or without Shift, by the mouse wheel (one row per notch), and by a refill
// that moves it (PlaceCurrentCell). Without a current cell, the keys and the wheel choose the
// first row. A Shift+click or a drag only widens the highlight, which always holds the current
// cell and is nothing without one. A click on a header chooses nothing. A right click and the
// context-menu key ask for the context menu (OnContextMenu) and do nothing else. Ctrl+C copies
// the highlighted texts (HighlightedTexts) to the clipboard. A double-click on a column's edge in
// the header fits the column to its caption and the texts in view.
class TStringGrid : public QTableView {
  Q_OBJECT

 public:
  explicit TStringGrid(const history::TRecordStore& Store, QWidget* Parent = nullptr);

  TRecordGridModel& Model() { return *FModel; }
  const TRecordGridModel& Model() const { return *FModel; }

  // The grid's row count, the header row included.
  std::int32_t RowCount() const { return FModel->RowCount(); }
  void ShowHeader() { FModel->ShowHeader(); }
  // The row count and formatter of a refill (see TRecordGridModel::SetRowCount), without the
  // selection event: a current cell whose row remains stays, the highlight cut to the rows that
  // remain; when its row is gone, or no data row remains, no cell is current. PlaceCurrentCell
  // then puts it where the refill wants it.
  void SetRowCount(std::int32_t NewRowCount, presentation::TRecordFormatter Formatter);

  // Where a refill leaves the current cell: in row ARow (cut to the last data row) of its
  // column, the highlight that cell alone, scrolled into view; or no current cell when ARow is
  // below 1 or there is no data row. The selection event is raised for a cell other than the one
  // current before (or when none was), as for a click, and a handler's CanSelect does not keep
  // the cell where it was.
  void PlaceCurrentCell(std::int32_t ARow);

  // Makes data cell (ACol, ARow) current as a click on it without Shift does, the selection
  // event included, and scrolls it into view. Nothing happens for a cell outside the grid's
  // data cells or while the grid is disabled, as a click there chooses nothing.
  void ChooseCellInView(std::int32_t ACol, std::int32_t ARow);

  // Whether a data cell is current.
  bool HasCurrentCell() const { return FHasCurrent && FModel->rowCount() > 0; }
  // The current cell, in grid coordinates: its column, also the one the next choice by key
  // takes when none is current, and its row, 0 when none is current.
  std::int32_t Col() const { return FCurrent.x(); }
  std::int32_t Row() const { return HasCurrentCell() ? FCurrent.y() : 0; }
  // The highlighted rectangle of data cells, in grid coordinates (x columns, y rows); empty
  // when no cell is current.
  QRect Selection() const {
    if (!HasCurrentCell()) return QRect();
    return QRect(QPoint(std::min(FAnchor.x(), FExtent.x()), std::min(FAnchor.y(), FExtent.y())),
                 QPoint(std::max(FAnchor.x(), FExtent.x()), std::max(FAnchor.y(), FExtent.y())));
  }

  // The texts the highlighted cells show, a tab between the cells and "\n" after each row;
  // empty without a current cell.
  QString HighlightedTexts() const;

  // The selection event: the column and row of the cell being made current, and CanSelect,
  // true on entry; a handler that sets it to false keeps the current cell where it is (a refill
  // moves it in any case, its row being gone).
  std::function<void(std::int32_t ACol, std::int32_t ARow, bool& CanSelect)> OnSelectCell;

  // The context menu's request, with the place on the screen where the menu goes: where the
  // mouse was clicked, or the middle of the current cell for the key.
  std::function<void(QPoint GlobalPosition)> OnContextMenu;

 protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  // The view makes its first cell current when it takes the focus without one; the grid keeps
  // its own current cell, or none.
  void focusInEvent(QFocusEvent* Event) override;
  // Typing letters does not move the current cell.
  void keyboardSearch(const QString& Search) override;

 private:
  // The data cell at Point of the viewport, in grid coordinates, or nullopt.
  std::optional<QPoint> CellAt(const QPoint& Point) const;
  // Raises the selection event for Cell and, when allowed, makes it current; Extend keeps the
  // highlight's anchor (Shift with the keys), otherwise the highlight is the cell alone.
  void ChooseCell(QPoint Cell, bool Extend);
  // Shows the current cell and the highlight in the view's selection model.
  void ApplySelection();
  QModelIndex IndexOf(QPoint Cell) const;
  // The context menu at the current cell, or the middle of the view when that is out of sight.
  void ContextMenuAtCurrentCell();

  TRecordGridModel* FModel;
  QPoint FCurrent{1, 1};
  QPoint FAnchor{1, 1};
  QPoint FExtent{1, 1};
  bool FHasCurrent = true;
  bool FSelecting = false;
  int FWheelDelta = 0;
};

}  // namespace window
