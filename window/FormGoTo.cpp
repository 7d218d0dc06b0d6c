#include "window/FormGoTo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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

TFormGoTo::TFormGoTo(const history::TRecordStore& Store, TStringGrid& Grid, QWidget* Parent)
    : QWidget(Parent, Qt::Window), FStore(Store), FGrid(Grid) {
  LayOutControls();
  connect(ButtonGo, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonGoClick(); }); });
  connect(EditGoTo, &QLineEdit::returnPressed, this,
          [this] { RunHandler([this] { ButtonGoClick(); }); });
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

  auto* Row = new QHBoxLayout;
  Row->addWidget(EditGoTo, 1);
  Row->addWidget(ButtonGo);
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Row);
  Layout->addWidget(StaticTextGoTo, 1);
  // The placeholder shows whole.
  EditGoTo->setMinimumWidth(EditGoTo->fontMetrics().horizontalAdvance(EditGoTo->placeholderText()) +
                            16);
  setTabOrder(EditGoTo, ButtonGo);
}

void TFormGoTo::Open() {
  show();
  raise();
  activateWindow();
  EditGoTo->setFocus(Qt::OtherFocusReason);
  EditGoTo->selectAll();
}

void TFormGoTo::ButtonGoClick() { StaticTextGoTo->setText(GoTo(EditGoTo->text().trimmed())); }

QString TFormGoTo::GoTo(const QString& Text) {
  // Before the first load the grid takes no choice of a cell.
  if (!FGrid.isEnabled()) return QStringLiteral("Open a file first.");
  const TRecordOrDate Reading = ReadRecordOrDate(FStore, Text);
  if (!Reading.Problem.isEmpty()) return Reading.Problem;
  std::int32_t Number = Reading.Number;
  if (Reading.Date) {
    Number = dates::FirstRecordAtOrAfter(FStore, *Reading.Date->Time);
    if (Number == 0) {
      return QStringLiteral("No record at or after %1.")
          .arg(QString::fromStdString(dates::DateText(*Reading.Date->Time)));
    }
  }
  FGrid.ChooseCellInView(std::max(FGrid.Col(), 1), Number);
  return QStringLiteral("Record %1: %2").arg(Number).arg(FGrid.Model().DateTimeText(Number));
}

}  // namespace window
