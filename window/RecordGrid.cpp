// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/RecordGrid.h"

#include <QBrush>
#include <QClipboard>
#include <QColor>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cstring>
#include <utility>

#include "presentation/DateTimeText.h"
#include "presentation/Windows1252.h"

namespace window {

namespace {

using presentation::TPresentedValue;

// The model's columns are the grid's columns 1 to 14.
constexpr int DataColumnCount = GridColumnCount - 1;

// Pixels, shared by the header row's fixed height and the default height of the data rows.
constexpr int RowHeight = 18;

// One notch of a mouse wheel, in eighths of a degree.
constexpr int WheelNotch = 120;

// Two steps: Windows-1252 bytes to UTF-8, then UTF-8 to QString. The header literals hold single
// bytes such as \xe9, which are not valid UTF-8 by themselves, so reading them with fromUtf8 alone
// would lose the accents.
QString Decoded(std::string_view Bytes) {
  return QString::fromUtf8(presentation::Utf8FromWindows1252(Bytes));
}

}  // namespace

TPresentedValue GridColumnValue(int Column) { return GridColumns[Column].Value; }

// Inverts GridColumns through a table built once, on the first call. The loop starts at 1, so the
// row number's entry stays 0, as does that of a value without a column; PresentedDateTime gives 1.
int GridColumnOf(TPresentedValue Value) {
  static const auto Columns = [] {
    std::array<int, presentation::PresentedValueCount> Result{};
    for (int Column = 1; Column < GridColumnCount; ++Column) {
      Result[GridColumnValue(Column)] = Column;
    }
    return Result;
  }();
  return Columns[Value];
}

// --- TRecordGridModel ---

TRecordGridModel::TRecordGridModel(const history::TRecordStore& Store, QObject* Parent)
    : QAbstractTableModel(Parent), FStore(Store) {}

// FRowCount includes the header row, so the starting value of 2 means one data row. A table's
// cells have no children, hence 0 under a valid parent.
int TRecordGridModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : FRowCount - 1;
}

int TRecordGridModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : DataColumnCount;
}

// Guards RowTexts, which uses the formatter and the record without checking. Row counts from 0 and
// records from 1: with 5 records, row 4 passes and stands for record 5.
bool TRecordGridModel::HasRecord(int Row) const {
  // A failed load can leave the store with fewer records than the grid has rows.
  return FFormatter && Row >= 0 && Row < FRowCount - 1 && Row < FStore.RecordCount();
}

// Call only when HasRecord(Row) holds. The reference is to the one-row cache, which a call for
// another row overwrites, so copy a text out before asking again.
const TRecordGridModel::TRowTexts& TRecordGridModel::RowTexts(int Row) const {
  const history::THistoryRecord& Record = FStore.Record(Row + 1);
  // The record itself is compared as well as its row, so a record changed in the store without a
  // refill still gets new texts. FCachedRow starts at -1, which no row matches, so the first call
  // fills the cache.
  if (Row != FCachedRow || FCachedFormatter != FFormatterNumber || !(Record == FCachedRecord)) {
    const presentation::TRecordTexts Texts = FFormatter->DisplayTexts(Record, Row + 1);
    for (std::size_t Value = 0; Value < Texts.size(); ++Value) {
      FCachedTexts[Value] = Decoded(Texts[Value]);
    }
    FCachedRow = Row;
    FCachedFormatter = FFormatterNumber;
    FCachedRecord = Record;
  }
  return FCachedTexts;
}

QVariant TRecordGridModel::data(const QModelIndex& Index, int Role) const {
  if (!Index.isValid() || Index.column() >= DataColumnCount) return QVariant();
  if (Role == Qt::BackgroundRole) {
    // Marks go by record number and grid column, both one above the model's indexes. The empty
    // test spares a binary search per painted cell when nothing is marked.
    if (FMarked.empty() || !IsMarked(Index.row() + 1, GridColumnValue(Index.column() + 1))) {
      return QVariant();
    }
    static const QBrush Marked{QColor(QRgb(MarkedCellColour))};
    return Marked;
  }
  if (Role != Qt::DisplayRole) return QVariant();
  if (!HasRecord(Index.row())) return QString();
  return RowTexts(Index.row())[GridColumnValue(Index.column() + 1)];
}

QVariant TRecordGridModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Section < 0) return QVariant();
  // Most captions are cut at the columns' widths; the tooltip shows them whole.
  if (Role == Qt::ToolTipRole && Orientation == Qt::Horizontal) {
    // The tooltip is the display caption, fetched by calling this method again, so the two cannot
    // differ; before ShowHeader there is no tooltip.
    return FHeaderShown ? headerData(Section, Orientation, Qt::DisplayRole) : QVariant();
  }
  if (Role != Qt::DisplayRole) return QVariant();
  if (Orientation == Qt::Horizontal) {
    if (Section >= DataColumnCount) return QVariant();
    if (!FHeaderShown) return QString();
    // Decoded once and kept, as the captions are constants. Entry 0, the number column's, stays
    // empty, and section 0 reads entry 1.
    static const auto Texts = [] {
      std::array<QString, GridColumnCount> Result;
      for (int Column = 1; Column < GridColumnCount; ++Column) {
        Result[Column] = Decoded(GridColumns[Column].Header);
      }
      return Result;
    }();
    return Texts[Section + 1];
  }
  if (Section >= FRowCount - 1) return QVariant();
  if (!HasRecord(Section)) return QString();
  // The record number comes from the same cached row as the cells, so painting a row with its
  // number formats the record once.
  return RowTexts(Section)[presentation::PresentedRowNumber];
}

// Formats the time stamp directly and leaves the row cache alone, so asking for one date does not
// push out the row being painted. The result is read as UTF-8, unlike the cell texts, which are
// Windows-1252.
QString TRecordGridModel::DateTimeText(std::int32_t RecordNumber) const {
  if (!FFormatter || RecordNumber < 1 || RecordNumber > FStore.RecordCount()) return QString();
  return QString::fromUtf8(presentation::DateTimeTextOrReason(
      FFormatter->DateTimeFormat(), FStore.Record(RecordNumber).Timestamp()));
}

Qt::ItemFlags TRecordGridModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void TRecordGridModel::ShowHeader() {
  FHeaderShown = true;
  emit headerDataChanged(Qt::Horizontal, 0, DataColumnCount - 1);
}

void TRecordGridModel::SetRowCount(std::int32_t NewRowCount,
                                   presentation::TRecordFormatter Formatter) {
  const int OldRows = FRowCount - 1;
  const int NewRows = NewRowCount - 1;
  // First the count, under the formatter so far: a row that stays shows the same text before
  // and after the rows change. Then the new formatter, as a change of every row.
  if (NewRows > OldRows) {
    // Qt wants the first and last new row, and the count changed between begin and end. Going from
    // 2 to 6 grid rows takes the data rows from 1 to 5 and inserts rows 1 to 4.
    beginInsertRows(QModelIndex(), OldRows, NewRows - 1);
    FRowCount = NewRowCount;
    endInsertRows();
  } else if (NewRows < OldRows) {
    // Going from 6 to 3 grid rows takes the data rows from 5 to 2 and removes rows 2 to 4.
    beginRemoveRows(QModelIndex(), NewRows, OldRows - 1);
    FRowCount = NewRowCount;
    endRemoveRows();
  }
  FFormatter.emplace(std::move(Formatter));
  // The new number makes the cached row stale even where row and record are unchanged; without it
  // that row would keep its old format.
  ++FFormatterNumber;
  // Without data rows there is no last index to report. Otherwise the signals go out even when the
  // count is unchanged, since the records and the formatter may differ.
  if (NewRows > 0) {
    emit dataChanged(index(0, 0), index(NewRows - 1, DataColumnCount - 1), {Qt::DisplayRole});
    emit headerDataChanged(Qt::Vertical, 0, NewRows - 1);
  }
}

void TRecordGridModel::MarkCells(TMarkedCells Cells) {
  if (Cells.empty() && FMarked.empty()) return;
  FMarked = std::move(Cells);
  const int Rows = rowCount();
  if (Rows > 0) {
    // The range covers the whole table, so that cells losing their mark are repainted along with
    // those gaining one.
    emit dataChanged(index(0, 0), index(Rows - 1, DataColumnCount - 1), {Qt::BackgroundRole});
  }
}

// Relies on FMarked being sorted by record number. The search gives the first entry not below
// RecordNumber, so the number must still be compared: with marks on 3 and 7, asking for 5 finds 7
// and answers false. A Value of 3 tests bit 8.
bool TRecordGridModel::IsMarked(std::int32_t RecordNumber, TPresentedValue Value) const {
  const auto Found = std::lower_bound(FMarked.begin(), FMarked.end(), RecordNumber,
                                      [](const TMarkedRecord& Marked, std::int32_t Number) {
                                        return Marked.RecordNumber < Number;
                                      });
  return Found != FMarked.end() && Found->RecordNumber == RecordNumber &&
         (Found->Values & (1u << Value)) != 0;
}

// --- TStringGrid ---

TStringGrid::TStringGrid(const history::TRecordStore& Store, QWidget* Parent)
    : QTableView(Parent), FModel(new TRecordGridModel(Store, this)) {
  // Must come before the rest: the selection model that ApplySelection uses and the header
  // sections resized below exist only once the model is set.
  setModel(FModel);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::ContiguousSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setDragEnabled(false);
  setSortingEnabled(false);
  // Tab leaves the grid for the next control.
  setTabKeyNavigation(false);
  setShowGrid(true);
  setGridStyle(Qt::SolidLine);
  setWordWrap(false);
  // A text too long for its cell is cut at the cell's edge.
  setTextElideMode(Qt::ElideNone);
  setCornerButtonEnabled(false);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerItem);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  // The header row: column widths the user can drag, nothing to click.
  QHeaderView* Top = horizontalHeader();
  Top->setSectionsClickable(false);
  Top->setSectionsMovable(false);
  Top->setHighlightSections(false);
  Top->setSortIndicatorShown(false);
  Top->setStretchLastSection(false);
  Top->setTextElideMode(Qt::ElideNone);
  Top->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Lets the user drag a column down to a single pixel.
  Top->setMinimumSectionSize(1);
  Top->setSectionResizeMode(QHeaderView::Interactive);
  Top->setDefaultSectionSize(GridColumns[GridColumnCount - 1].Width);
  for (int Column = 1; Column < GridColumnCount; ++Column) {
    Top->resizeSection(Column - 1, GridColumns[Column].Width);
  }
  Top->setFixedHeight(RowHeight);

  // The number column: fixed width and row heights.
  QHeaderView* Side = verticalHeader();
  Side->setSectionsClickable(false);
  Side->setSectionsMovable(false);
  Side->setHighlightSections(false);
  Side->setTextElideMode(Qt::ElideNone);
  Side->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Side->setMinimumSectionSize(1);
  Side->setSectionResizeMode(QHeaderView::Fixed);
  Side->setDefaultSectionSize(RowHeight);
  // The number column is the side header itself, not a section, so its width is set on the widget.
  Side->setFixedWidth(GridColumns[0].Width);

  // Shows the starting state, cell (1, 1) current in the one empty row. The grid then stays
  // disabled until its owner enables it, and ChooseCellInView does nothing until then.
  ApplySelection();
  setEnabled(false);
}

// Points hold the column in x and the row in y, the reverse of index()'s arguments: cell (3, 10)
// is index(9, 2). A cell outside the model gives an invalid index.
QModelIndex TStringGrid::IndexOf(QPoint Cell) const {
  return FModel->index(Cell.y() - 1, Cell.x() - 1);
}

std::optional<QPoint> TStringGrid::CellAt(const QPoint& Point) const {
  const QModelIndex Index = indexAt(Point);
  if (!Index.isValid()) return std::nullopt;
  return QPoint(Index.column() + 1, Index.row() + 1);
}

// State flows one way: FCurrent, FAnchor and FExtent are the truth and the view's selection model
// is a copy. Call this after every change to them, or the painted highlight and the start of
// moveCursor fall behind.
void TStringGrid::ApplySelection() {
  QItemSelectionModel* Selection = selectionModel();
  if (!HasCurrentCell()) {
    Selection->clear();
    Selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return;
  }
  // The local variable Selection hides the method of that name, hence this->.
  const QRect Rectangle = this->Selection();
  // NoUpdate moves the focus frame alone; the next call then replaces the highlight with the whole
  // rectangle.
  Selection->setCurrentIndex(IndexOf(FCurrent), QItemSelectionModel::NoUpdate);
  Selection->select(QItemSelection(IndexOf(Rectangle.topLeft()), IndexOf(Rectangle.bottomRight())),
                    QItemSelectionModel::ClearAndSelect);
}

// The handler runs before any member changes, so Row() and Col() still give the old cell inside
// it, and a refusal leaves nothing to undo. With Extend, going from row 5 to 6 and then 7 keeps
// the anchor at 5 and highlights rows 5 to 7.
void TStringGrid::ChooseCell(QPoint Cell, bool Extend) {
  bool CanSelect = true;
  if (OnSelectCell) OnSelectCell(Cell.x(), Cell.y(), CanSelect);
  if (!CanSelect) return;
  // The highlight grows from the current cell; without one there is nothing to widen.
  if (!Extend || !HasCurrentCell()) FAnchor = Cell;
  FCurrent = Cell;
  FExtent = Cell;
  FHasCurrent = true;
  ApplySelection();
}

void TStringGrid::ChooseCellInView(std::int32_t ACol, std::int32_t ARow) {
  if (!isEnabled() || ACol < 1 || ACol >= GridColumnCount || ARow < 1 ||
      ARow > FModel->rowCount()) {
    return;
  }
  const QPoint Cell(ACol, ARow);
  ChooseCell(Cell, false);
  // After a refusal FCurrent is normally another cell, and the view then does not scroll to a cell
  // that was not chosen.
  if (FCurrent == Cell) scrollTo(IndexOf(Cell));
}

void TStringGrid::SetRowCount(std::int32_t NewRowCount, presentation::TRecordFormatter Formatter) {
  // Read before the model changes, as the old count is gone afterwards.
  const int OldRows = FModel->rowCount();
  FModel->SetRowCount(NewRowCount, std::move(Formatter));
  const int LastRow = NewRowCount - 1;
  // With no data rows left LastRow is 0, below any current row, so the cell is dropped. Otherwise
  // only the highlight is cut: current row 3, extent row 9 and 5 rows left give rows 3 to 5.
  if (OldRows == 0 || FCurrent.y() > LastRow) {
    FHasCurrent = false;
  } else {
    FAnchor.setY(std::min(FAnchor.y(), LastRow));
    FExtent.setY(std::min(FExtent.y(), LastRow));
  }
  // Qt's selection model adjusts its own current index when rows are removed; this puts the grid's
  // state back over it.
  ApplySelection();
}

void TStringGrid::PlaceCurrentCell(std::int32_t ARow) {
  const int LastRow = FModel->rowCount();
  if (ARow < 1 || LastRow < 1) {
    FHasCurrent = false;
    ApplySelection();
    return;
  }
  // The column is kept even when no cell is current. A wanted row 12 in a grid of 10 data rows
  // becomes row 10.
  const QPoint Cell(FCurrent.x(), std::min(ARow, LastRow));
  if (!HasCurrentCell() || Cell != FCurrent) {
    bool CanSelect = true;
    if (OnSelectCell) OnSelectCell(Cell.x(), Cell.y(), CanSelect);
  }
  FCurrent = FAnchor = FExtent = Cell;
  FHasCurrent = true;
  ApplySelection();
  scrollTo(IndexOf(Cell));
}

// The base class is not called, so Qt's own click selection never competes with ApplySelection.
void TStringGrid::mousePressEvent(QMouseEvent* Event) {
  Event->accept();
  if (Event->button() != Qt::LeftButton) return;
  const std::optional<QPoint> Cell = CellAt(Event->position().toPoint());
  if (!Cell) return;
  FSelecting = true;
  if ((Event->modifiers() & Qt::ShiftModifier) && HasCurrentCell()) {
    // Only the extent moves: the current cell stays and OnSelectCell is not raised.
    FExtent = *Cell;
    ApplySelection();
  } else {
    ChooseCell(*Cell, false);
  }
}

// Qt sends this event in place of the second press of a double-click; without it that press would
// neither choose a cell nor start a drag.
void TStringGrid::mouseDoubleClickEvent(QMouseEvent* Event) { mousePressEvent(Event); }

void TStringGrid::mouseMoveEvent(QMouseEvent* Event) {
  Event->accept();
  if (!FSelecting || !(Event->buttons() & Qt::LeftButton)) return;
  const std::optional<QPoint> Cell = CellAt(Event->position().toPoint());
  // Outside the data cells the highlight keeps its last extent, and movement within one cell needs
  // no update.
  if (!Cell || *Cell == FExtent) return;
  FExtent = *Cell;
  ApplySelection();
}

void TStringGrid::mouseReleaseEvent(QMouseEvent* Event) {
  Event->accept();
  if (Event->button() == Qt::LeftButton) FSelecting = false;
}

QString TStringGrid::HighlightedTexts() const {
  if (!HasCurrentCell()) return QString();
  const QRect Highlight = Selection();
  QString Texts;
  // Going row by row lets the model's one-row cache serve all cells of a row; column by column
  // would format the records again for each cell.
  for (int ARow = Highlight.top(); ARow <= Highlight.bottom(); ++ARow) {
    for (int ACol = Highlight.left(); ACol <= Highlight.right(); ++ACol) {
      if (ACol > Highlight.left()) Texts += u'\t';
      Texts += FModel->data(IndexOf(QPoint(ACol, ARow))).toString();
    }
    Texts += u'\n';
  }
  return Texts;
}

void TStringGrid::keyPressEvent(QKeyEvent* Event) {
  if (Event->matches(QKeySequence::Copy)) {
    Event->accept();
    if (HasCurrentCell()) QGuiApplication::clipboard()->setText(HighlightedTexts());
    return;
  }
  CursorAction Action;
  switch (Event->key()) {
    case Qt::Key_Up:
      Action = MoveUp;
      break;
    case Qt::Key_Down:
      Action = MoveDown;
      break;
    case Qt::Key_Left:
      Action = MoveLeft;
      break;
    case Qt::Key_Right:
      Action = MoveRight;
      break;
    case Qt::Key_PageUp:
      Action = MovePageUp;
      break;
    case Qt::Key_PageDown:
      Action = MovePageDown;
      break;
    case Qt::Key_Home:
      Action = MoveHome;
      break;
    case Qt::Key_End:
      Action = MoveEnd;
      break;
    case Qt::Key_Menu:
      Event->accept();
      ContextMenuAtCurrentCell();
      return;
    default:
      // No other key does anything here: no editing, no select-all.
      Event->ignore();
      return;
  }
  // Accepted even when nothing moves, so that a navigation key at the grid's edge is not passed on
  // to the parent widget.
  Event->accept();
  if (FModel->rowCount() == 0) return;
  if (!HasCurrentCell()) {
    // FCurrent still holds the last column used, though its row no longer counts.
    ChooseCell(QPoint(FCurrent.x(), 1), false);
    return;
  }
  // Qt works out the target from the selection model's current index, which ApplySelection keeps
  // at FCurrent.
  const QModelIndex Next = moveCursor(Action, Event->modifiers());
  if (!Next.isValid()) return;
  const QPoint Cell(Next.column() + 1, Next.row() + 1);
  // At an edge the move ends on the same cell, and no selection event is raised.
  if (Cell == FCurrent) return;
  ChooseCell(Cell, (Event->modifiers() & Qt::ShiftModifier) != 0);
}

void TStringGrid::wheelEvent(QWheelEvent* Event) {
  const int Delta = Event->angleDelta().y();
  // A purely horizontal movement is left to the view's own scrolling.
  if (Delta == 0) {
    QTableView::wheelEvent(Event);
    return;
  }
  Event->accept();
  if (FModel->rowCount() == 0) return;
  // One row per notch; a fine-grained wheel's small steps add up to notches.
  FWheelDelta += Delta;
  // Three steps of 50 make 150: one row is moved and 30 stays for the next event. A positive delta
  // moves up, a negative one down.
  while (FWheelDelta >= WheelNotch || FWheelDelta <= -WheelNotch) {
    const int Step = FWheelDelta > 0 ? -1 : 1;
    FWheelDelta += Step * WheelNotch;
    // Row() is 0 without a current cell, so either direction is clamped to row 1. The clamp needs
    // at least one data row, which the check above ensures.
    const int NewRow = std::clamp(Row() + Step, 1, FModel->rowCount());
    if (NewRow != Row()) ChooseCell(QPoint(FCurrent.x(), NewRow), false);
  }
}

void TStringGrid::contextMenuEvent(QContextMenuEvent* Event) {
  Event->accept();
  if (Event->reason() == QContextMenuEvent::Mouse) {
    if (OnContextMenu) OnContextMenu(Event->globalPos());
  } else {
    ContextMenuAtCurrentCell();
  }
}

void TStringGrid::ContextMenuAtCurrentCell() {
  const QRect Visible = viewport()->rect();
  QPoint Place = Visible.center();
  if (HasCurrentCell()) {
    const QRect Cell = visualRect(IndexOf(FCurrent));
    // A cell partly out of sight gets the menu at the middle of its visible part.
    if (Visible.intersects(Cell)) Place = Visible.intersected(Cell).center();
  }
  if (OnContextMenu) OnContextMenu(viewport()->mapToGlobal(Place));
}

void TStringGrid::focusInEvent(QFocusEvent* Event) {
  QTableView::focusInEvent(Event);
  // Must follow the base call, which may have chosen a cell of its own; in the other order that
  // choice would stay on screen.
  ApplySelection();
}

void TStringGrid::keyboardSearch(const QString&) {}

}  // namespace window
