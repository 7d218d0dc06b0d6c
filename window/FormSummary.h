// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "history/RecordStore.h"
#include "summary/DaySummary.h"
#include "summary/SummaryTable.h"
#include "window/WindowPlace.h"

class QLabel;
class QPushButton;
class QShowEvent;
class QTabWidget;
class QTableView;

namespace window {

class TDialogs;
class TStringGrid;

// A table of summary rows, days or months: the rows stay in the summary, a permutation gives
// their order in the view, and a cell's text is made only when it is painted (summary's table
// of columns), so that sorting moves four bytes a row.
class TSummaryModel : public QAbstractTableModel {
 public:
  using TCellOf =
      std::function<std::optional<summary::TCellText>(std::size_t Row, std::size_t Column)>;

  explicit TSummaryModel(QObject* Parent) : QAbstractTableModel(Parent) {}

  // Rows of the given columns, in their own order. Throws only std::bad_alloc, the model then
  // empty.
  void Reset(std::size_t Rows, QStringList Headers, TCellOf Cell);
  // The row of the summary that view row Row (0 to rowCount() - 1) shows. Throws nothing.
  std::size_t RowAt(int Row) const { return FOrder[static_cast<std::size_t>(Row)]; }

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation,
                      int Role = Qt::DisplayRole) const override;
  // Numbers by value, texts (ISO dates among them) by their characters; rows without a value
  // last; equal rows keep their order; the persistent indexes follow their rows. Throws only
  // std::bad_alloc, the order then as it was.
  void sort(int Column, Qt::SortOrder Order = Qt::AscendingOrder) override;

 private:
  QStringList FHeaders;
  TCellOf FCell;
  std::vector<std::uint32_t> FOrder;
};

// The Summary window: the days of the main window's range (the records of the range fields),
// the check's findings left out, in a sortable table, the months made of them beside it, and
// "Save as CSV…" for the table in view. Choosing a day makes its first record the grid's
// current cell, as a click on it would. A window of its own beside the main window, never
// modal; the tables are made when it opens and again at every refill while it is open.
class TFormSummary : public QWidget {
  Q_OBJECT

 public:
  // A window over Store, whose rows Grid shows; Store, Grid and Dialogs must outlive it.
  // Parent is the main window: the window closes with it.
  TFormSummary(const history::TRecordStore& Store, TStringGrid& Grid, TDialogs& Dialogs,
               QWidget* Parent);

  // The range of records summarised: the main window's range fields.
  std::function<std::pair<std::int32_t, std::int32_t>()> RangeOfFields;

  QTabWidget* TabsSummary;
  QTableView* TableDays;
  QTableView* TableMonths;
  QPushButton* ButtonSaveCsv;
  QLabel* LabelSummary;

  // Makes the tables and shows the window, or brings it to the front. Throws std::bad_alloc.
  void Open();
  bool IsOpen() const { return isVisible(); }
  // The tables of the records of the range now. Throws std::bad_alloc, the tables then empty.
  void MakeSummary();
  // The day of view row Row of the days' table: its first record becomes the grid's current
  // cell. Throws only std::bad_alloc.
  void ChooseDay(int Row);
  // Asks for a file and writes the table in view to it as CSV, through a safe save. Throws what
  // the save throws (the file then as it was).
  void ButtonSaveCsvClick();

  const std::vector<summary::TDay>& Days() const { return FDays; }
  const TSummaryModel& DayModel() const { return *FDayModel; }
  const TSummaryModel& MonthModel() const { return *FMonthModel; }

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void LayOutControls();

  const history::TRecordStore& FStore;
  TStringGrid& FGrid;
  TDialogs& FDialogs;
  TWindowPlace FPlace;
  summary::TSummaryOptions FOptions;
  std::vector<summary::TDay> FDays;
  std::vector<summary::TPeriod> FMonths;
  TSummaryModel* FDayModel;
  TSummaryModel* FMonthModel;
};

}  // namespace window
