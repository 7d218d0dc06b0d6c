// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/window/WindowTestSupport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>

#include <stdexcept>

#include "window/RecordGrid.h"
#include "tests/support/TestFiles.h"

namespace windowtest {

using history::THistoryRecord;
using window::TFileDialogKind;
using window::TFileDialogRequest;

// Drives the main window in tests through simulated clicks and keys, with scripted dialogs in
// place of real ones. A test queues answers first; when the window asks something, the matching
// queue gives up its oldest answer, and the request is logged for later inspection. File requests,
// yes/no questions and save questions have separate queues but share the Unanswered counter, which
// CloseWindowAndCheck expects to be zero. The record helpers build numbered, predictable data and
// write it to files that the window can open.
void TFakeDialogs::Confirm(const QString& Path) {
  FAnswers.push_back([Path](const TFileDialogRequest&) { return std::optional<QString>(Path); });
}

// The name is read from the request at answer time, so the test need not know in advance what the
// window will offer.
void TFakeDialogs::ConfirmOffered() {
  FAnswers.push_back(
      [](const TFileDialogRequest& Request) { return std::optional<QString>(Request.FileName); });
}

// Yields the same empty result as an unscripted request, but without raising Unanswered.
void TFakeDialogs::Cancel() {
  FAnswers.push_back([](const TFileDialogRequest&) { return std::optional<QString>(); });
}

void TFakeDialogs::Answer(TAnswer Answer) { FAnswers.push_back(std::move(Answer)); }

void TFakeDialogs::AnswerQuestion(bool Yes) { FQuestionAnswers.push_back(Yes); }

void TFakeDialogs::AnswerSaveQuestion(window::TSaveAnswer Answer) {
  FSaveAnswers.push_back(Answer);
}

// Clears the list, so a later call returns only errors shown since; titles are dropped.
QStringList TFakeDialogs::TakeErrorTexts() {
  QStringList Texts;
  for (const TError& Error : Errors) Texts.push_back(Error.Text);
  Errors.clear();
  return Texts;
}

// Open and save requests share one queue, so answers must be queued in the order the dialogs
// appear.
std::optional<QString> TFakeDialogs::Next(TFileDialogKind Kind, const TFileDialogRequest& Request) {
  Calls.push_back({Kind, Request});
  if (FAnswers.empty()) {
    ++Unanswered;
    return std::nullopt;
  }
  // Taken out before the pop, which destroys the queued element.
  const TAnswer Answer = std::move(FAnswers.front());
  FAnswers.pop_front();
  return Answer(Request);
}

std::optional<QString> TFakeDialogs::GetOpenFileName(const TFileDialogRequest& Request) {
  return Next(TFileDialogKind::Open, Request);
}

std::optional<QString> TFakeDialogs::GetSaveFileName(const TFileDialogRequest& Request) {
  return Next(TFileDialogKind::Save, Request);
}

void TFakeDialogs::ShowError(const QString& Title, const QString& Text) {
  Errors.push_back({Title, Text});
}

// An unscripted question counts as "no" and raises Unanswered.
bool TFakeDialogs::Confirm(const QString& Title, const QString& Text) {
  Questions.push_back({Title, Text});
  if (FQuestionAnswers.empty()) {
    ++Unanswered;
    return false;
  }
  const bool Yes = FQuestionAnswers.front();
  FQuestionAnswers.pop_front();
  return Yes;
}

window::TSaveAnswer TFakeDialogs::AskToSave(const QString& Title, const QString& Text) {
  SaveQuestions.push_back({Title, Text});
  if (FSaveAnswers.empty()) {
    ++Unanswered;
    return window::TSaveAnswer::Cancel;
  }
  const window::TSaveAnswer Answer = FSaveAnswers.front();
  FSaveAnswers.pop_front();
  return Answer;
}

// Only timestamp and pressures depend on Number: record 3 gets 45294.0, 1003.5 and 1013.5.
THistoryRecord TestRecord(int Number) {
  return testsupport::TRecordBuilder()
      .Timestamp(45292.0 + (Number - 1))
      .Single(THistoryRecord::OffsetPressureAbs, 1000.5f + static_cast<float>(Number))
      .Single(THistoryRecord::OffsetPressureRel, 1010.5f + static_cast<float>(Number))
      .Single(THistoryRecord::OffsetWindSpeed, 2.0f)
      .Sector(4)
      .Single(THistoryRecord::OffsetWindGust, 3.0f)
      .Single(THistoryRecord::OffsetRainTotal, 10.5f)
      .Single(THistoryRecord::OffsetRainRelative, 0.5f)
      .Single(THistoryRecord::OffsetTempIndoor, 20.5f)
      .Single(THistoryRecord::OffsetTempOutdoor, 10.5f)
      .Single(THistoryRecord::OffsetHumidityIndoor, 40.0f)
      .Single(THistoryRecord::OffsetHumidityOutdoor, 80.0f)
      .Build();
}

std::vector<THistoryRecord> RecordsWith(int Count, const std::vector<TBadValue>& Bad) {
  std::vector<THistoryRecord> Result;
  for (int Number = 1; Number <= Count; ++Number) {
    // Keeps pressures bounded however many records are built: absolute pressure runs from 1000.5
    // to 1049.5, so record 50 gets 1000.5 and record 51 gets 1001.5.
    const auto Step = static_cast<float>(Number % 50);
    Result.push_back(testsupport::TRecordBuilder(TestRecord(Number))
                         .Single(THistoryRecord::OffsetPressureAbs, 1000.5f + Step)
                         .Single(THistoryRecord::OffsetPressureRel, 1010.5f + Step)
                         .Build());
  }
  for (const TBadValue& Value : Bad) {
    // Numbers are 1-based and must lie within 1..Count, as the index is unchecked. Starting from
    // the stored record lets several bad values accumulate in it.
    testsupport::TRecordBuilder Record(Result[static_cast<std::size_t>(Value.Number - 1)]);
    // The timestamp keeps the value as given, while the other fields are narrowed to float.
    if (Value.Offset == THistoryRecord::OffsetTimestamp) {
      Record.Timestamp(Value.Value);
    } else {
      Record.Single(Value.Offset, static_cast<float>(Value.Value));
    }
    Result[static_cast<std::size_t>(Value.Number - 1)] = Record.Build();
  }
  return Result;
}

void WriteRecords(const QString& FileName, const std::vector<THistoryRecord>& Records) {
  testsupport::WriteBytes(QFile::encodeName(FileName).toStdString(),
                          testsupport::RecordBytes(Records));
}

void WriteTestFile(const QString& FileName, int Count) {
  std::vector<THistoryRecord> Records;
  for (int Number = 1; Number <= Count; ++Number) Records.push_back(TestRecord(Number));
  WriteRecords(FileName, Records);
}

// Frame, button symbols and size all affect where the style places the buttons, so the option
// copies them from the field. The result is in the field's own coordinates.
QPoint ButtonCentre(const window::TSpinEdit& Field, QStyle::SubControl Button) {
  QStyleOptionSpinBox Option;
  Option.initFrom(&Field);
  Option.rect = Field.rect();
  Option.frame = Field.hasFrame();
  Option.buttonSymbols = Field.buttonSymbols();
  Option.stepEnabled = Field.stepEnabled();
  Option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField |
                       QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
  return Field.style()->subControlRect(QStyle::CC_SpinBox, &Option, Button, &Field).center();
}

// Aims at the indicator because the centre of a wide box can lie beyond its clickable area.
void ClickCheckBox(QCheckBox& Box) {
  QStyleOptionButton Option;
  Option.initFrom(&Box);
  QTest::mouseClick(
      &Box, Qt::LeftButton, Qt::NoModifier,
      Box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &Option, &Box).center());
}

// The cast is unchecked: the running application object must be a window::TApplication.
window::TApplication& Application() {
  return *static_cast<window::TApplication*>(QCoreApplication::instance());
}

// Results are copied out first because Dialogs dies with the window. The window is destroyed
// before the comparisons because a failing QCOMPARE returns at once.
void CloseWindowAndCheck(std::unique_ptr<TWindow>& Window) {
  const int Unanswered = Window->Dialogs.Unanswered;
  const QStringList Errors = Window->Dialogs.TakeErrorTexts();
  Window.reset();
  QCOMPARE(Errors, QStringList());
  QCOMPARE(Unanswered, 0);
}

TWindow::TWindow() : FForm(std::make_unique<window::TFormMain>(Dialogs, Settings)) {
  // Reports model inconsistencies as test failures while the window is in use.
  FTester = std::make_unique<QAbstractItemModelTester>(
      FForm->StringGrid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  Application().SetDialogs(&Dialogs);
  FForm->show();
  QApplication::setActiveWindow(FForm.get());
  if (!QTest::qWaitForWindowActive(FForm.get())) throw std::runtime_error("window not active");
}

// The tester goes first, as it watches the grid's model; the dialogs stay registered until the
// form is gone.
TWindow::~TWindow() {
  FTester.reset();
  FForm.reset();
  Application().SetDialogs(nullptr);
}

void TWindow::Open(const QString& Path) {
  // Queued before the click, which runs the button's handler before returning.
  Dialogs.Confirm(Path);
  QTest::mouseClick(FForm->ButtonOpen, Qt::LeftButton);
}

void TWindow::Delete() { QTest::mouseClick(FForm->ButtonDelete, Qt::LeftButton); }

// Row and column 0 are the headers, so cell (1, 1) is model index (0, 0).
QPoint TWindow::CellCentre(int ACol, int ARow) {
  window::TStringGrid& Grid = *FForm->StringGrid;
  const QModelIndex Index = Grid.model()->index(ARow - 1, ACol - 1);
  // An off-screen cell has no clickable position until it is scrolled into view.
  Grid.scrollTo(Index);
  return Grid.visualRect(Index).center();
}

void TWindow::ClickCell(int ACol, int ARow, Qt::KeyboardModifiers Modifiers) {
  // Item views take mouse input on the viewport, whose coordinates CellCentre returns.
  QTest::mouseClick(FForm->StringGrid->viewport(), Qt::LeftButton, Modifiers,
                    CellCentre(ACol, ARow));
}

// CellText(2, 0) reads horizontal header 1, and CellText(2, 3) reads model row 2, column 1; the
// corner is empty.
QString TWindow::CellText(int ACol, int ARow) const {
  const QAbstractItemModel& Model = *FForm->StringGrid->model();
  if (ARow == 0) {
    return ACol == 0 ? QString() : Model.headerData(ACol - 1, Qt::Horizontal).toString();
  }
  if (ACol == 0) return Model.headerData(ARow - 1, Qt::Vertical).toString();
  return Model.data(Model.index(ARow - 1, ACol - 1)).toString();
}

// Clicks near the left edge to land in the text, then selects everything so that typing replaces
// it. Tab moves focus away, which ends the edit. An empty Text types nothing and leaves the old
// content.
void TWindow::TypeIntoField(QWidget* Field, const QString& Text) {
  QTest::mouseClick(Field, Qt::LeftButton, Qt::NoModifier, QPoint(10, Field->height() / 2));
  QTest::keyClick(Field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(Field, Text);
  QTest::keyClick(Field, Qt::Key_Tab);
}

}  // namespace windowtest
