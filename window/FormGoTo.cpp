// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/FormGoTo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>
#include <string>

#include "dates/DateRange.h"
#include "window/Application.h"
#include "window/RecordGrid.h"
#include "window/RecordReading.h"
#include "window/StaticText.h"

namespace window {

// Moves the grid's current cell to a record picked in one of two ways. The Go button and Enter
// both run ButtonGoClick, which passes the trimmed text to GoTo and shows the string it returns,
// so a success and a problem reach the user through the same label. The other way starts with
// OfferUnshowable, which keeps a record number in FUnshowable until ButtonGoToUnshowableClick uses
// it. Both ways end in ChooseCellInView on the grid. Each slot runs inside RunHandler, so that an
// error of a command does not travel through Qt's code.
TFormGoTo::TFormGoTo(const history::TRecordStore& Store, TStringGrid& Grid, QWidget* Parent)
    : QWidget(Parent, Qt::Window), FStore(Store), FGrid(Grid) {
  LayOutControls();
  connect(ButtonGo, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonGoClick(); }); });
  connect(EditGoTo, &QLineEdit::returnPressed, this,
          [this] { RunHandler([this] { ButtonGoClick(); }); });
  connect(ButtonGoToUnshowable, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonGoToUnshowableClick(); }); });
}

void TFormGoTo::LayOutControls() {
  setObjectName(QStringLiteral("FormGoTo"));
  setWindowTitle(QStringLiteral("Go to"));
  // The main window's font.
  setAttribute(Qt::WA_WindowPropagation);

  EditGoTo = new QLineEdit(this);
  EditGoTo->setObjectName(QStringLiteral("EditGoTo"));
  EditGoTo->setPlaceholderText(QStringLiteral("record number, or date and time: 2024-03-01 06:00"));
  ButtonGo = new QPushButton(QStringLiteral("Go"), this);
  ButtonGo->setObjectName(QStringLiteral("ButtonGo"));
  ButtonGo->setAutoDefault(false);
  StaticTextGoTo = new QLabel(this);
  StaticTextGoTo->setObjectName(QStringLiteral("StaticTextGoTo"));
  StaticTextGoTo->setTextFormat(Qt::PlainText);
  StaticTextGoTo->setWordWrap(true);
  StaticTextGoTo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  StaticTextGoTo->setFocusPolicy(Qt::NoFocus);
  // Room for a problem of two lines, so that the window keeps its height.
  StaticTextGoTo->setMinimumHeight(2 * StaticTextGoTo->fontMetrics().lineSpacing() + 2);

  ButtonGoToUnshowable = new QPushButton(this);
  ButtonGoToUnshowable->setObjectName(QStringLiteral("ButtonGoToUnshowable"));
  ButtonGoToUnshowable->setAutoDefault(false);
  // Its place is kept while there is nothing to offer, so that the window keeps its height.
  QSizePolicy Policy = ButtonGoToUnshowable->sizePolicy();
  Policy.setRetainSizeWhenHidden(true);
  ButtonGoToUnshowable->setSizePolicy(Policy);
  ButtonGoToUnshowable->hide();

  auto* Row = new QHBoxLayout;
  Row->addWidget(EditGoTo, 1);
  Row->addWidget(ButtonGo);
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Row);
  Layout->addWidget(StaticTextGoTo, 1);
  Layout->addWidget(ButtonGoToUnshowable, 0, Qt::AlignLeft);
  // The placeholder shows whole.
  EditGoTo->setMinimumWidth(EditGoTo->fontMetrics().horizontalAdvance(EditGoTo->placeholderText()) +
                            16);
  setTabOrder(EditGoTo, ButtonGo);
  setTabOrder(ButtonGo, ButtonGoToUnshowable);
}

// On a window already visible, show() sends no show event, so showEvent does not arrange it again
// and only the raising and the focus take effect.
void TFormGoTo::Open() {
  show();
  raise();
  activateWindow();
  EditGoTo->setFocus(Qt::OtherFocusReason);
  // With the old entry selected, typing the next one replaces it.
  EditGoTo->selectAll();
}

void TFormGoTo::showEvent(QShowEvent* Event) {
  // A window brought back from the task bar stays where it is.
  if (!Event->spontaneous()) FPlace.Arrange(*this, FGrid);
  QWidget::showEvent(Event);
}

void TFormGoTo::ButtonGoClick() { StaticTextGoTo->setText(GoTo(EditGoTo->text().trimmed())); }

void TFormGoTo::OfferUnshowable(std::int32_t Number, const QString& Why) {
  FUnshowable = Number;
  ButtonGoToUnshowable->setText(
      Number > 0 ? QStringLiteral("Go to record %1, which cannot be shown").arg(Number)
                 : QString());
  ButtonGoToUnshowable->setToolTip(Why);
  // Number 0 clears the caption and hides the button, and the same 0 in FUnshowable makes a click
  // do nothing.
  ButtonGoToUnshowable->setVisible(Number > 0);
}

void TFormGoTo::ButtonGoToUnshowableClick() {
  const std::int32_t Number = FUnshowable;
  // The number was stored earlier and the store may have shrunk since: an offer of record 500 does
  // nothing once 499 records are left.
  if (!FGrid.isEnabled() || Number < 1 || Number > FStore.RecordCount()) return;
  // The cell of the value whose text failed, where the row shows an empty one.
  const TRecordGridModel& Model = FGrid.Model();
  // Stays in the current column, or takes column 1 when Col() is below 1, unless the loop finds an
  // empty text.
  std::int32_t Column = std::max(FGrid.Col(), 1);
  for (int Data = 0; Data < Model.columnCount(); ++Data) {
    // The model counts rows and columns from 0, the grid's cells from 1: for record 5 with its
    // third text empty, index (4, 2) matches and Column becomes 3.
    if (Model.data(Model.index(Number - 1, Data)).toString().isEmpty()) {
      Column = Data + 1;
      break;
    }
  }
  FGrid.ChooseCellInView(Column, Number);
  StaticTextGoTo->setText(
      QStringLiteral("Record %1: %2").arg(Number).arg(FGrid.Model().DateTimeText(Number)));
}

QString TFormGoTo::GoTo(const QString& Text) {
  // Before the first load the grid takes no choice of a cell.
  if (!FGrid.isEnabled()) return QStringLiteral("Open a file first.");
  const TRecordOrDate Reading = ReadRecordOrDate(FStore, Text);
  if (!Reading.Problem.isEmpty()) return Reading.Problem;
  std::int32_t Number = Reading.Number;
  if (Reading.Date) {
    // A date between two records leads to a later one, not back to the one before; 0 means that no
    // record qualifies, and the grid then stays where it is.
    Number = dates::FirstRecordAtOrAfter(FStore, *Reading.Date->Time);
    if (Number == 0) {
      return QStringLiteral("No record at or after %1.")
          .arg(QString::fromStdString(dates::DateText(*Reading.Date->Time)));
    }
  }
  // The user's column is kept, so going from record to record follows the same value.
  FGrid.ChooseCellInView(std::max(FGrid.Col(), 1), Number);
  return QStringLiteral("Record %1: %2").arg(Number).arg(FGrid.Model().DateTimeText(Number));
}

}  // namespace window
