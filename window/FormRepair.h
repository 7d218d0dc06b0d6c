// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "history/RecordStore.h"
#include "repair/Repair.h"
#include "window/WindowPlace.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTableView;

namespace window {

class TStringGrid;

// The changes of a repair plan as a virtual list: one row per changed field or removed record,
// in record order, its texts made only when a row is shown, so that a million changes cost no
// more than the rows in view. Columns: "Record", "Date", "Field", "Old", "New".
class TRepairChangeModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit TRepairChangeModel(QObject* Parent = nullptr) : QAbstractTableModel(Parent) {}

  // Shows the changes of Plan, made on Store as it is now; both must stay as they are while
  // shown, until the next SetPlan or Clear. Throws std::bad_alloc, the list then empty.
  void SetPlan(const repair::TPlan& Plan, const history::TRecordStore& Store);
  // No rows. Throws nothing.
  void Clear();

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

 private:
  const repair::TPlan* FPlan = nullptr;
  const history::TRecordStore* FStore = nullptr;
  // Where removals and edits both are: per row, an edit (its index) or a removal (its index
  // with the top bit set), in record order; empty when the plan has one kind only.
  std::vector<std::uint32_t> FRows;
  int FRowCount = 0;
};

// The Repair window: a repair of the records chosen (the range fields, or the records the
// Check window has chosen), its changes shown before "Apply" applies them as one step of the
// undo history. A window of its own beside the main window, never modal. What cannot be
// repaired is told in the window, never in an error box.
class TFormRepair : public QWidget {
  Q_OBJECT

 public:
  // A window over Store, whose rows Grid shows; both must outlive it. Parent is the main
  // window: the Repair window is a top-level window of its own that closes with it.
  TFormRepair(const history::TRecordStore& Store, TStringGrid& Grid, QWidget* Parent);

  // The records to repair, and the words that say where they come from; set by the main
  // window.
  std::function<std::pair<history::TEffectiveRange, QString>()> ChosenRange;
  // Applies the plan as one step of the undo history and refills the view; set by the main
  // window. Throws what the application throws (repair::ERepairError for a new order not
  // allowed).
  std::function<void(const repair::TPlan& Plan, bool AllowReorder)> OnApply;

  QComboBox* ComboBoxRepair;
  QLabel* LabelParameter;
  QLineEdit* EditParameter;
  QCheckBox* CheckBoxSameTime;
  QComboBox* ComboBoxKeep;
  QCheckBox* CheckBoxAllowReorder;
  QLabel* LabelRange;
  QPushButton* ButtonPreview;
  QTableView* TableChanges;
  QLabel* LabelSummary;
  QPushButton* ButtonApply;

  TRepairChangeModel& Model() { return *FModel; }

  // Shows the window, or brings it to the front.
  void Open();
  // Preview: plans the repair chosen for the chosen records and shows its changes and its
  // summary, or why it cannot be made. Throws only std::bad_alloc.
  void ButtonPreviewClick();
  // Apply: applies the plan previewed through OnApply, then forgets it. Nothing without one.
  // Throws what OnApply throws; a refused order is told in the window instead.
  void ButtonApplyClick();
  // The store changed (a refill): a plan previewed before no longer fits it. Throws nothing.
  void StoreChanged();

 protected:
  // Opens beside the main window the first time, and later where the user left it.
  void showEvent(QShowEvent* Event) override;

 private:
  void LayOutControls();
  // The parameter's label and field for the repair chosen.
  void ShowParameter();

  const history::TRecordStore& FStore;
  TStringGrid& FGrid;
  TRepairChangeModel* FModel;
  std::optional<repair::TPlan> FPlan;
  TWindowPlace FPlace;
};

}  // namespace window
