// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "history/RecordStore.h"
#include "window/WindowPlace.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace window {

class TStringGrid;

// The records from one end to the other, the ends typed as record numbers or dates and times;
// or why there are none.
struct TRangeRecords {
  // Ascending, each once.
  std::vector<std::int32_t> Numbers;
  // A sentence with its full stop when Numbers is empty.
  QString Problem;
};

// The records of Store from From to To, both included: record numbers From to To; the records
// whose time stamps lie from the first millisecond From names to the last one To names (a date
// alone to the end of its day), in file order also in a file out of time order; or, with one
// end a number and the other a date, in a file in time order, the records from the number or
// the first record at or after the date to the number or the last record at or before the
// date. Throws only std::bad_alloc.
TRangeRecords RecordsBetween(const history::TRecordStore& Store, const QString& From,
                             const QString& To);

// The Delete range window: two ends, each a record number or a date and time, and "Delete",
// which deletes the records from the one to the other once the main window has asked. A window of
// its own beside the main window, never modal, that stays open for the next range. What cannot
// be deleted is told under the ends, never in an error box.
class TFormDeleteRange : public QWidget {
  Q_OBJECT

 public:
  // A window over Store, whose rows Grid shows; both must outlive it. Parent is the main
  // window: the Delete range window is a top-level window of its own that closes with it.
  TFormDeleteRange(const history::TRecordStore& Store, const TStringGrid& Grid, QWidget* Parent);

  QLineEdit* EditDeleteFrom;
  QLineEdit* EditDeleteTo;
  QPushButton* ButtonDeleteRange;
  QLabel* StaticTextDeleteRange;

  // Shows the window, or brings it to the front, with the focus in the first end. It opens
  // where the Check and Chart windows open (TWindowPlace: beside Parent where the screen has
  // room, else over the grid, never over a button of Parent), and then stays where the user
  // leaves it. When both ends are empty, they take First and Last
  // (record numbers, none when 0).
  void Open(std::int32_t First, std::int32_t Last);

  // Delete (also Enter in an end): the records between the ends go to OnDeleteRecords, and the
  // outcome, or why nothing was deleted, is told in StaticTextDeleteRange. Throws what
  // OnDeleteRecords throws.
  void ButtonDeleteRangeClick();

  // Asks whether to delete the records Numbers (ascending, each once) and deletes them; true
  // when they were deleted. Set by the main window.
  std::function<bool(std::span<const std::int32_t> Numbers)> OnDeleteRecords;

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void LayOutControls();

  const history::TRecordStore& FStore;
  const TStringGrid& FGrid;
  TWindowPlace FPlace;
};

}  // namespace window
