// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractItemModelTester>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QTest>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/HistoryRecord.h"
#include "window/Application.h"
#include "window/Dialogs.h"
#include "window/FormMain.h"
#include "window/SpinEdit.h"
#include "presentation/RegionalSettings.h"

class QCheckBox;

namespace windowtest {

// Answers the window's dialogs from a script. Each file dialog takes the next answer: a path
// (as if typed and confirmed), a cancellation, or a function that may also throw. A dialog
// without an answer is cancelled and counted in Unanswered. Error boxes are recorded, and so
// are the questions, each answered by the next of AnswerQuestion (No and counted in Unanswered
// when there is none), and the questions whether to save first, each answered by the next of
// AnswerSaveQuestion (Cancel and counted in Unanswered when there is none).
class TFakeDialogs : public window::TDialogs {
 public:
  struct TCall {
    window::TFileDialogKind Kind;
    window::TFileDialogRequest Request;
  };
  struct TError {
    QString Title;
    QString Text;
  };
  using TAnswer = std::function<std::optional<QString>(const window::TFileDialogRequest&)>;

  void Confirm(const QString& Path);
  // Confirms whatever the file name box offers.
  void ConfirmOffered();
  void Cancel();
  void Answer(TAnswer Answer);
  // The answer to the next question box: Yes or No.
  void AnswerQuestion(bool Yes);
  // The answer to the next question whether to save first.
  void AnswerSaveQuestion(window::TSaveAnswer Answer);

  // The texts of the error boxes shown since the last call, in order.
  QStringList TakeErrorTexts();

  std::optional<QString> GetOpenFileName(const window::TFileDialogRequest& Request) override;
  std::optional<QString> GetSaveFileName(const window::TFileDialogRequest& Request) override;
  void ShowError(const QString& Title, const QString& Text) override;
  bool Confirm(const QString& Title, const QString& Text) override;
  window::TSaveAnswer AskToSave(const QString& Title, const QString& Text) override;

  std::vector<TCall> Calls;
  std::vector<TError> Errors;
  // The question boxes shown, title and text.
  std::vector<TError> Questions;
  // The questions whether to save first, title and text.
  std::vector<TError> SaveQuestions;
  int Unanswered = 0;

 private:
  std::optional<QString> Next(window::TFileDialogKind Kind,
                              const window::TFileDialogRequest& Request);
  std::deque<TAnswer> FAnswers;
  std::deque<bool> FQuestionAnswers;
  std::deque<window::TSaveAnswer> FSaveAnswers;
};

// Record Number of the fixture files: known values that tell the records apart (the absolute
// pressure is 1000.5 + Number, the relative 1010.5 + Number), one day apart from 1 January
// 2024, wind 2 m/s from sector 4 (90 degrees), gust 3 m/s, and values whose texts never fail.
history::THistoryRecord TestRecord(int Number);

// Writes the records as a history file.
void WriteRecords(const QString& FileName, const std::vector<history::THistoryRecord>& Records);
// A value that TestRecord(Number) has not: at Offset (OffsetTimestamp for the time stamp).
struct TBadValue {
  int Number;
  std::size_t Offset;
  double Value;
};

// Count records a day apart, as TestRecord makes them but with pressures that stay in range
// however many there are, and the values of Bad.
std::vector<history::THistoryRecord> RecordsWith(int Count, const std::vector<TBadValue>& Bad = {});

// Writes TestRecord(1) .. TestRecord(Count).
void WriteTestFile(const QString& FileName, int Count);

// The main window on the offscreen screen, shown and active, with its dialogs answered by a
// fake (the error box included) and its grid model watched by QAbstractItemModelTester. The
// regional settings are the defaults ("." as decimal separator, "m/d/yy").
class TWindow {
 public:
  TWindow();
  ~TWindow();

  window::TFormMain& Form() { return *FForm; }

  // Clicks Open and confirms Path in the open dialog.
  void Open(const QString& Path);
  // Clicks ButtonDelete.
  void Delete();

  // The centre of data cell (ACol, ARow) in the grid's viewport, scrolled into view.
  QPoint CellCentre(int ACol, int ARow);
  void ClickCell(int ACol, int ARow, Qt::KeyboardModifiers Modifiers = Qt::NoModifier);

  // The text the grid shows in cell (ACol, ARow), fixed row and column included.
  QString CellText(int ACol, int ARow) const;

  // Replaces the text of a range field by typing: click into it, select all, type Text, then
  // Tab to the next control so that the field loses the focus.
  void TypeIntoField(QWidget* Field, const QString& Text);

  TFakeDialogs Dialogs;
  presentation::TRegionalSettings Settings;

 private:
  std::unique_ptr<window::TFormMain> FForm;
  std::unique_ptr<QAbstractItemModelTester> FTester;
};

// The centre of a field's up or down button (SC_SpinBoxUp, SC_SpinBoxDown), where the style
// draws it.
QPoint ButtonCentre(const window::TSpinEdit& Field, QStyle::SubControl Button);

// A click on the box of a check box, where the style draws it.
void ClickCheckBox(QCheckBox& Box);

// The application object of the running test.
window::TApplication& Application();

// Ends a test's window: closes it, then fails the test for every error box that no check took
// and for a dialog answer that no dialog used.
void CloseWindowAndCheck(std::unique_ptr<TWindow>& Window);

}  // namespace windowtest

// The main function of a window test: the application object with the central error handler,
// then the test object.
#define METEODAT_WINDOW_TEST_MAIN(TestClass)         \
  int main(int argc, char** argv) {                  \
    window::TApplication Application(argc, argv);    \
    Application.setAttribute(Qt::AA_Use96Dpi, true); \
    TestClass Test;                                  \
    return QTest::qExec(&Test, argc, argv);          \
  }
