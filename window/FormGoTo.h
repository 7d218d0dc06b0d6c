// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

#include "history/RecordStore.h"
#include "window/WindowPlace.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;

namespace window {

class TStringGrid;

// The Go to window: a record number or a date and time typed in, and the grid's current cell
// moved to that record's row as a click on it would move it. A window of its own beside the
// main window, never modal, that stays open for the next one. What cannot be gone to is told
// under the edit, never in an error box.
class TFormGoTo : public QWidget {
  Q_OBJECT

 public:
  // A window over Store, whose rows Grid shows; both must outlive it. Parent is the main
  // window: the Go to window is a top-level window of its own that closes with it.
  TFormGoTo(const history::TRecordStore& Store, TStringGrid& Grid, QWidget* Parent);

  QLineEdit* EditGoTo;
  QPushButton* ButtonGo;
  QLabel* StaticTextGoTo;
  // Under StaticTextGoTo, after ButtonGo in the focus order, while there is a record that
  // cannot be shown: "Go to record N, which cannot be shown".
  QPushButton* ButtonGoToUnshowable;

  // Shows the window, or brings it to the front, with the focus in the edit.
  void Open();

  // Go (also Enter in the edit): goes to what the edit holds and tells the outcome in
  // StaticTextGoTo. Throws only std::bad_alloc.
  void ButtonGoClick();

  // Offers record Number, the first that cannot be shown, with Why (the status line's text) as
  // the button's tooltip; 0 takes the offer away. The edit and what Go does stay as they are.
  void OfferUnshowable(std::int32_t Number, const QString& Why);
  // The offered record becomes the grid's current cell, in the first column whose text could
  // not be made, as a click on it would, and StaticTextGoTo tells it as Go does. Throws only
  // std::bad_alloc.
  void ButtonGoToUnshowableClick();

 protected:
  // Opens beside the main window the first time, and later where the user left it.
  void showEvent(QShowEvent* Event) override;

 private:
  void LayOutControls();
  // Goes to the record Text names and returns what StaticTextGoTo then shows: the record's
  // number and date-time, or why nothing moved.
  QString GoTo(const QString& Text);

  const history::TRecordStore& FStore;
  TStringGrid& FGrid;
  TWindowPlace FPlace;
  std::int32_t FUnshowable = 0;
};

}  // namespace window
