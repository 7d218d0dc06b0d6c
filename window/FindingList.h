// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "datacheck/DataCheck.h"
#include "history/RecordStore.h"
#include "window/RecordGrid.h"
#include "presentation/RecordTexts.h"

class QEvent;
class QKeyEvent;
class QMouseEvent;

namespace window {

// The columns of the list of findings, in order.
enum TFindingColumn : int {
  FindingColumnRecord,
  FindingColumnDate,
  FindingColumnField,
  FindingColumnValue,
  FindingColumnRule,
  FindingColumnText,
  FindingColumnCount
};

// The grid cells of Findings: for each record with a finding, the record text of every field
// it names. Never fails but for std::bad_alloc.
TMarkedCells MarkedCellsOf(std::span<const datacheck::TFinding> Findings);

// The findings of a check as a list, one row per finding. It keeps the findings and an order
// of its rows over them (a permutation, so that sorting a million findings moves only numbers)
// and makes a row's texts only when the row is painted.
class TFindingListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // Starts empty, in record order. Store is the store the findings are of; it must outlive
  // the model.
  explicit TFindingListModel(const history::TRecordStore& Store, QObject* Parent = nullptr);

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  // The texts of a row, decoded from Windows-1252: the record number; the record's date and
  // time as the grid shows it (empty when it cannot be made or the record is gone); the
  // field's name; the value as ValueText makes it; the rule's name; FindingText. The same
  // texts as tooltips, which the list shows only where a column cuts its text.
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  // The column headers: "Record", "Date", "Field", "Value", "Rule", "Finding".
  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role = Qt::DisplayRole) const override;
  // Enabled and selectable; never editable.
  Qt::ItemFlags flags(const QModelIndex& Index) const override;

  // Orders the rows by Column: the record number, the record's time stamp, the value (as
  // numbers; values that are not numbers come last either way), or the texts of the other
  // columns; equal keys stay in record order. A reset of the model: the view's selection and
  // current row go. The order is kept for the findings set later.
  void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

  // Shows Findings, of the store and in record order, their texts made with Formatter, in
  // the order last sorted by. A reset of the model.
  void SetFindings(std::vector<datacheck::TFinding> Findings,
                   presentation::TRecordFormatter Formatter);
  // No findings; a reset of the model.
  void Clear();

  const std::vector<datacheck::TFinding>& Findings() const { return FFindings; }
  // The finding shown in row Row (0 to rowCount() - 1).
  const datacheck::TFinding& FindingAt(int Row) const { return FFindings[FOrder[Row]]; }

 private:
  // The order of rows over Findings for Column and Order, their texts made with Formatter (which
  // may be null when there are no findings).
  std::vector<std::uint32_t> Arranged(const std::vector<datacheck::TFinding>& Findings, int Column,
                                      Qt::SortOrder Order,
                                      const presentation::TRecordFormatter* Formatter) const;
  const QString& DateText(std::int32_t RecordNumber) const;

  const history::TRecordStore& FStore;
  std::vector<datacheck::TFinding> FFindings;
  std::vector<std::uint32_t> FOrder;
  std::optional<presentation::TRecordFormatter> FFormatter;
  int FSortColumn = FindingColumnRecord;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;

  // The rows of one paint ask for the same record's date column by column; the last one is
  // kept, with the bytes it was made from.
  mutable std::int32_t FCachedNumber = 0;
  mutable history::THistoryRecord FCachedRecord{};
  mutable QString FCachedDate;
};

// The list of findings: whole rows are chosen, several with Shift and Ctrl; a click on a
// column header sorts by it. Choosing a finding (OnChooseFinding with its row) is a click
// without Shift or Ctrl on a row, also the current one, or a navigation key without them that
// moves the current row; with Shift or Ctrl they only change which findings are selected.
class TFindingList : public QTableView {
  Q_OBJECT

 public:
  TFindingList(const history::TRecordStore& Store, QWidget* Parent = nullptr);

  TFindingListModel& Model() { return *FModel; }
  const TFindingListModel& Model() const { return *FModel; }

  std::function<void(int Row)> OnChooseFinding;

  // Whether the cell of Index shows its text cut, the column being narrower than the text.
  bool IsCut(const QModelIndex& Index) const;

 protected:
  // A tooltip with the whole text over a cell whose text is cut, none over one shown whole.
  bool viewportEvent(QEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  TFindingListModel* FModel;
};

}  // namespace window
