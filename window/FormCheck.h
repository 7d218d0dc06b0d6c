// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "datacheck/DataCheck.h"
#include "history/RecordStore.h"
#include "presentation/RecordTexts.h"
#include "window/WindowPlace.h"

class QCheckBox;
class QCloseEvent;
class QLabel;
class QPushButton;
class QShowEvent;

namespace window {

class TDialogs;
class TFindingList;
class TStringGrid;

// The Check window: the findings of the data check over the whole record store, a summary per
// rule, and the deletion of the records found. A window of its own beside the main window,
// never modal. While it is open its findings are marked in the grid; closing it forgets them.
//
// The user chooses a finding in the list to make its cell the grid's current cell (through
// the grid's own selection event, as a click on the cell would), selects findings (Shift, Ctrl)
// or checks rules, and clicks "Delete records" to delete the records of all of them at once.
class TFormCheck : public QWidget {
  Q_OBJECT

 public:
  // A window over Store, whose rows Grid shows; questions go to Dialogs. All three must
  // outlive it. Parent is the main window: the Check window is a top-level window of its own
  // that closes with it.
  TFormCheck(const history::TRecordStore& Store, TStringGrid& Grid, TDialogs& Dialogs,
             QWidget* Parent);
  ~TFormCheck() override;

  // Checks every record of the store with Formatter (the grid's formatter, so that what cannot
  // be shown is what the grid cannot show) and shows the findings: the summary, the list in
  // the order last sorted by, the marks in the grid. The selection and the checked rules are
  // cleared. Throws std::bad_alloc, the list and the marks then as they were.
  void MakeList(const presentation::TRecordFormatter& Formatter);

  // From the window's showing until it is closed; only then does it keep findings.
  bool IsOpen() const { return FOpen; }

  // The records "Delete records" acts on: those of the removable findings (a gap or a time jump
  // is none) selected in the list and of the rules checked in the summary, ascending, each once.
  std::vector<std::int32_t> ChosenRecords() const;

  // Deletes the records Numbers (ascending, each once) from the store and refills the view;
  // set by the main window. Called after the user has confirmed.
  std::function<void(std::span<const std::int32_t> Numbers)> OnDeleteRecords;

  QLabel* LabelTotal;
  // Per rule, in rule order: the check box with the rule's name and the counts beside it.
  std::array<QCheckBox*, datacheck::RuleCount> CheckBoxRules;
  std::array<QLabel*, datacheck::RuleCount> LabelRuleFindings;
  std::array<QLabel*, datacheck::RuleCount> LabelRuleRecords;
  TFindingList* ListFindings;
  QLabel* LabelHint;
  QPushButton* ButtonDeleteRecords;

  // A finding chosen in the list: its field's cell in its record's row becomes the grid's
  // current cell, scrolled into view.
  void ListFindingsChoose(int Row);
  // Delete records: asks "Delete N records?" (N the count of ChosenRecords) and, on Yes,
  // hands them to OnDeleteRecords. Nothing happens when nothing is chosen. Throws what
  // OnDeleteRecords throws.
  void ButtonDeleteRecordsClick();

 protected:
  // Opens beside the main window the first time, and later where the user left it.
  void showEvent(QShowEvent* Event) override;
  // Forgets the findings: the list empties and the grid's marks go.
  void closeEvent(QCloseEvent* Event) override;

 private:
  void LayOutControls();
  void ShowSummary(const std::array<std::size_t, datacheck::RuleCount>& Findings,
                   const std::array<std::size_t, datacheck::RuleCount>& Records,
                   std::size_t MarkedRecords);
  // Enables "Delete records" while a finding is selected or a rule checked.
  void EnableDeleteRecords();

  const history::TRecordStore& FStore;
  TStringGrid& FGrid;
  TDialogs& FDialogs;
  bool FOpen = false;
  TWindowPlace FPlace;
};

}  // namespace window
