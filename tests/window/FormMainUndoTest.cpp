// SPDX-License-Identifier: GPL-3.0-or-later
// Deleting a block of rows and a range of records in the main window, undoing and redoing every
// deletion, where the current cell and the highlight stand after each refill, the question
// whether to save before changes would be lost, and what the status line says is not saved.
//
// Mouse events go through the platform's window system, as a user's do, so that a right click
// brings the context-menu event that Qt makes of it.
#define QTEST_QPA_MOUSE_HANDLING

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "datacheck/DataCheck.h"
#include "dates/DateRange.h"
#include "history/FileAccess.h"
#include "history/HistoryRecord.h"
#include "tests/support/TestFiles.h"
#include "tests/window/WindowTestSupport.h"
#include "window/FormCheck.h"
#include "window/FormDeleteRange.h"
#include "window/RecordGrid.h"
#include "window/SpinEdit.h"
#include "window/StaticText.h"

using history::THistoryRecord;
using testsupport::TBytes;
using window::TSaveAnswer;
using windowtest::CloseWindowAndCheck;
using windowtest::RecordsWith;
using windowtest::TBadValue;
using windowtest::TWindow;

namespace {

// The deletions of the window, each undone and redone.
enum class TDeletionKind { DeleteIndex, Highlighted, Range, Check };

// How undo and redo are given.
enum class TUndoWay { Keys, Menu };

// The refills after which the current cell and the highlight are checked.
enum class TRefill {
  Open,
  FailedOpen,
  Drop,
  EmptyFile,
  DeleteIndex,
  // Kept apart from DeleteIndex because no record moves up into the freed row here, so the current
  // row has to step back: row 10 of ten records becomes row 9.
  DeleteIndexOfTheLast,
  Highlighted,
  Range,
  Check,
  Undo,
  Redo
};

// The bytes of Records without the records of Numbers (1-based, ascending).
TBytes Without(const std::vector<THistoryRecord>& Records, const std::vector<int>& Numbers) {
  std::vector<THistoryRecord> Kept;
  // Next walks Numbers in step with the records, so the list has to ascend without duplicates:
  // with {6, 5}, number 5 is passed while 6 is still awaited, and record 5 stays. For five records
  // and {1, 4}, records 2, 3 and 5 are kept.
  std::size_t Next = 0;
  for (std::size_t Index = 0; Index < Records.size(); ++Index) {
    if (Next < Numbers.size() && static_cast<std::size_t>(Numbers[Next]) == Index + 1) {
      ++Next;
      continue;
    }
    Kept.push_back(Records[Index]);
  }
  return testsupport::RecordBytes(Kept);
}

// Records First to Last.
std::vector<int> Run(int First, int Last) {
  // A Last below First gives an empty list, which the tests would read as a deletion of nothing.
  std::vector<int> Numbers;
  for (int Number = First; Number <= Last; ++Number) Numbers.push_back(Number);
  return Numbers;
}

// The status line's first line for Count records of history.dat and what it adds.
QString FileLine(int Count, const QString& Unsaved = QString()) {
  // The count is filled in before Unsaved is appended, so the appended text is not searched for
  // place markers.
  return QStringLiteral("history.dat: %1 records").arg(Count) + Unsaved;
}

QString Deleted(int Count) {
  return QStringLiteral(", %1 deleted, not saved \u00b7 Ctrl+Z undoes").arg(Count);
}

}  // namespace

// These let the enums serve as column types in the data functions and in QFETCH. The macro
// specialises a Qt template, so it has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TDeletionKind)
Q_DECLARE_METATYPE(TUndoWay)
Q_DECLARE_METATYPE(TRefill)
Q_DECLARE_METATYPE(TSaveAnswer)

class TFormMainUndoTest : public QObject {
  Q_OBJECT

 private:
  // Both are made anew by init for each test row and released by cleanup, the window first, so
  // that the folder is still there while the window closes.
  std::unique_ptr<TWindow> FWindow;
  std::unique_ptr<testsupport::TTempFolder> FFolder;

  // These four dereference FWindow, so they are valid only between init and cleanup.
  window::TFormMain& Form() { return FWindow->Form(); }
  window::TStringGrid& Grid() { return *Form().StringGrid; }
  window::TFormDeleteRange& DeleteRange() { return *Form().FormDeleteRange; }
  windowtest::TFakeDialogs& Dialogs() { return FWindow->Dialogs; }

  // Name may contain a folder part. "no such folder/kept" names a folder that is not created,
  // which is how the tests make a save fail.
  QString InFolder(const QString& Name) const {
    return QString::fromStdString(*FFolder / Name.toStdString());
  }
  // Writing under the same name replaces the earlier file, so a test that needs a second file
  // gives a name of its own. The status line and the save question show that name.
  QString WriteFile(const std::vector<THistoryRecord>& Records,
                    const QString& Name = QStringLiteral("history.dat")) {
    const QString Path = InFolder(Name);
    windowtest::WriteRecords(Path, Records);
    return Path;
  }
  // Opens Records as history.dat.
  void OpenRecords(const std::vector<THistoryRecord>& Records) {
    FWindow->Open(WriteFile(Records));
  }

  // Every record of the store, saved with "Save as Dat file" under a name of its own and read
  // back.
  TBytes SavedBytes() {
    // The counter is static and so runs on through all tests of the process. A name is not reused,
    // and a save that wrote nothing cannot pass by reading back an earlier file.
    static int Saves = 0;
    const QString Path = InFolder(QStringLiteral("saved%1.dat").arg(++Saves));
    // The range fields are overwritten with 1 and the record count, so a test that cares about
    // their contents has to look before calling this. With all records deleted the second field
    // gets 0 and the result is compared with no bytes.
    FWindow->TypeIntoField(Form().SpinEditIndexBegin, QStringLiteral("1"));
    FWindow->TypeIntoField(Form().SpinEditIndexArr, QString::number(Form().Store.RecordCount()));
    // The answer has to be waiting before the click that brings up the save dialog. As the file is
    // not the open one, saving here leaves the "not saved" of the first status line, but it
    // replaces the second line, so tests compare the whole status before they call SavedBytes.
    Dialogs().Confirm(Path);
    QTest::mouseClick(Form().Button3, Qt::LeftButton);
    return testsupport::ReadBytes(Path.toStdString());
  }

  // The first line tells about the file and the second about the last action. Tests that care only
  // for the first take section(u'\n', 0, 0).
  QString Status() { return Form().StaticTextStatus->Lines().join(u'\n'); }
  // Column 1 holds the date. Rows count from 1, so a row number is also the number of the record
  // in the store.
  QString DateOfRow(int ARow) { return FWindow->CellText(1, ARow); }

  // A right click on cell (ACol, ARow) and a click on Action in the menu it opens.
  void ChooseInMenu(QAction* Action, int ACol = 2, int ARow = 1) {
    // Without rows, anywhere in the grid.
    const QPoint Point =
        Grid().model()->rowCount() > 0 ? FWindow->CellCentre(ACol, ARow) : QPoint(100, 10);
    QTest::mouseClick(Grid().viewport(), Qt::RightButton, Qt::NoModifier, Point);
    QMenu& Menu = *Form().MenuGrid;
    // A QVERIFY that fails in a helper returns from the helper only; the test that called it runs
    // on, so later failures can be mere consequences of this one.
    QVERIFY(Menu.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&Menu));
    // A click on a disabled action would simply do nothing, and the test would fail later with a
    // misleading message. For this reason "nothing more to undo" is tried with the keys and not
    // through the menu.
    QVERIFY2(Action->isEnabled(), qPrintable(Action->text()));
    QTest::mouseClick(&Menu, Qt::LeftButton, Qt::NoModifier, Menu.actionGeometry(Action).center());
    // The menu has to be gone before the caller goes on, as an open popup would take the next
    // clicks and keys.
    QTRY_VERIFY(!Menu.isVisible());
  }

  // Which of the grid's actions the menu offers, opened over cell (ACol, ARow) and closed again.
  QStringList EnabledInMenu(int ACol = 2, int ARow = 1) {
    QTest::mouseClick(Grid().viewport(), Qt::RightButton, Qt::NoModifier,
                      FWindow->CellCentre(ACol, ARow));
    QMenu& Menu = *Form().MenuGrid;
    QStringList Enabled;
    for (QAction* Action : Menu.actions()) {
      // The texts come in menu order, without separators, so callers can compare the complete list
      // and not just look for one entry.
      if (!Action->isSeparator() && Action->isEnabled()) Enabled.push_back(Action->text());
    }
    QTest::keyClick(&Menu, Qt::Key_Escape);
    // QTRY_VERIFY contains a plain return, which does not compile in a function that returns a
    // list. The lambda gives it a function returning void; if it fails, the failure is recorded
    // and the list is still returned.
    [&Menu] { QTRY_VERIFY(!Menu.isVisible()); }();
    return Enabled;
  }

  void Undo(TUndoWay Way) {
    if (Way == TUndoWay::Menu) {
      // This way needs something to undo, since ChooseInMenu insists on an enabled action. With
      // the keys an empty history is allowed, and the tests then expect the store to stay as it
      // is.
      ChooseInMenu(Form().ActionUndo);
    } else {
      QTest::keyClick(&Grid(), Qt::Key_Z, Qt::ControlModifier);
    }
  }
  // Redo by Ctrl+Shift+Z, or by Ctrl+Y when Other.
  void Redo(TUndoWay Way, bool Other = false) {
    // Other matters for the keys alone; through the menu there is one Redo and it is ignored.
    if (Way == TUndoWay::Menu) {
      ChooseInMenu(Form().ActionRedo);
    } else if (Other) {
      QTest::keyClick(&Grid(), Qt::Key_Y, Qt::ControlModifier);
    } else {
      QTest::keyClick(&Grid(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    }
  }

  // Highlights rows First to Last by a click in the first and a Shift+click in the last.
  void Highlight(int First, int Last, int ACol = 2) {
    // First may lie below Last, as in "rows 6 up to 3": the click sets the starting end and the
    // Shift+click extends from there in either direction. Both clicks use the same column, so the
    // highlight is one cell wide.
    FWindow->ClickCell(ACol, First);
    if (Last != First) FWindow->ClickCell(ACol, Last, Qt::ShiftModifier);
  }

  // The Delete key on the grid, the question answered Yes or No.
  void DeleteKey(bool Yes = true) {
    // The answer is queued before the key is sent. Use this only where a question is expected;
    // tests in which Delete must do nothing send the key themselves and then check that no
    // question came.
    Dialogs().AnswerQuestion(Yes);
    // The focus may still be in a range field or a button after earlier steps, and Delete must
    // reach the grid.
    Grid().setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&Grid(), Qt::Key_Delete);
  }

  // Opens the Delete range window from the menu, types the ends and clicks Delete.
  void DeleteRangeByUser(const QString& From, const QString& To) {
    // No answer to the question is queued here. The caller does it first if the ends are good, and
    // leaves it out if the window is expected to refuse them.
    ChooseInMenu(Form().ActionDeleteRange);
    QVERIFY(QTest::qWaitForWindowExposed(&DeleteRange()));
    for (QLineEdit* Edit : {DeleteRange().EditDeleteFrom, DeleteRange().EditDeleteTo}) {
      QTest::mouseClick(Edit, Qt::LeftButton);
      // The window fills its ends from the highlighted rows and keeps what was typed before, so
      // the old text is cleared first. An empty From or To then really leaves the field empty,
      // since typing an empty string sends no key.
      QTest::keyClick(Edit, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(Edit, Qt::Key_Delete);
      QTest::keyClicks(Edit, Edit == DeleteRange().EditDeleteFrom ? From : To);
    }
    QTest::mouseClick(DeleteRange().ButtonDeleteRange, Qt::LeftButton);
  }

  // The Check window's "Delete records" of every record out of range.
  void DeleteOutOfRange() {
    QTest::mouseClick(Form().ButtonCheck, Qt::LeftButton);
    window::TFormCheck& Check = *Form().FormCheck;
    QVERIFY(QTest::qWaitForWindowExposed(&Check));
    // The check box is found by the numeric value of the rule, so CheckBoxRules has to be in the
    // order of datacheck::TRule.
    windowtest::ClickCheckBox(
        *Check.CheckBoxRules[static_cast<std::size_t>(datacheck::TRule::OutOfRange)]);
    Dialogs().AnswerQuestion(true);
    QTest::mouseClick(Check.ButtonDeleteRecords, Qt::LeftButton);
    Check.close();
    // Shortcuts work in the active window. Without waiting for the main window to be active again,
    // a Ctrl+Z sent right after this could get lost.
    QApplication::setActiveWindow(&Form());
    QVERIFY(QTest::qWaitForWindowActive(&Form()));
  }

  // The grid's highlight is its current cell alone and SelectedRow its row, or, with no current
  // cell, nothing is highlighted and SelectedRow is 0; then Delete Index removes the record of
  // that row and nothing else.
  void CheckHighlightIsWhatDeleteIndexTakes(int ExpectedRow) {
    QCOMPARE(Grid().Row(), ExpectedRow);
    // Count and bytes are taken before the deletion at the end of this helper. That deletion is
    // real and changes the store and its history, so tests call this helper as their last step.
    const int Count = Form().Store.RecordCount();
    const TBytes Before = testsupport::RecordBytes(
        std::vector<THistoryRecord>(Form().Store.Records().begin(), Form().Store.Records().end()));
    if (ExpectedRow == 0) {
      QVERIFY(!Grid().HasCurrentCell());
      QVERIFY(Grid().selectionModel()->selectedIndexes().isEmpty());
      QCOMPARE(Form().SelectedRow, 0);
      // With no current cell Delete Index must leave the store alone; comparing the count is
      // enough to see that.
      FWindow->Delete();
      QCOMPARE(Form().Store.RecordCount(), Count);
      return;
    }
    // The selection is a rectangle in grid coordinates with the column as x and the row as y;
    // width 1 and height 1 mean a single cell.
    QCOMPARE(Grid().Selection(), QRect(Grid().Col(), ExpectedRow, 1, 1));
    // The model counts from 0 and the grid from 1: the cell in column 2, row 6 is index(5, 1).
    // Comparing the whole list also catches a second highlighted cell.
    QCOMPARE(Grid().selectionModel()->selectedIndexes(),
             QModelIndexList{Grid().model()->index(ExpectedRow - 1, Grid().Col() - 1)});
    QCOMPARE(Form().SelectedRow, ExpectedRow);
    // Either the status ends with the record Delete Index would take, by number and date, or it
    // does not speak of Delete Index at all, as after an undo, whose second line tells what was
    // restored. A line naming another record fails.
    QVERIFY(Status().endsWith(QStringLiteral("Delete Index: record %1, %2")
                                  .arg(ExpectedRow)
                                  .arg(DateOfRow(ExpectedRow))) ||
            !Status().contains(QStringLiteral("Delete Index")));
    FWindow->Delete();
    std::vector<THistoryRecord> Expected;
    // The expected records are rebuilt from the byte copy, one slice of THistoryRecord::Size at a
    // time. For ExpectedRow 6 the slice with Index 5 is left out and the others keep their order.
    for (std::size_t Index = 0; Index < Before.size() / THistoryRecord::Size; ++Index) {
      if (static_cast<int>(Index) + 1 == ExpectedRow) continue;
      THistoryRecord Record;
      std::copy_n(Before.begin() + static_cast<std::ptrdiff_t>(Index * THistoryRecord::Size),
                  THistoryRecord::Size, Record.Image.begin());
      Expected.push_back(Record);
    }
    QCOMPARE(Form().Store.RecordCount(), Count - 1);
    QCOMPARE(testsupport::RecordBytes(std::vector<THistoryRecord>(Form().Store.Records().begin(),
                                                                  Form().Store.Records().end())),
             testsupport::RecordBytes(Expected));
  }

  // Drops the file Path on the grid, as from a file manager.
  void Drop(const QString& Path) {
    // Data lives on the stack and the events only point to it. That is enough because sendEvent
    // returns after the event was handled.
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Path)});
    // Both events go to the viewport, the widget that covers the cells and receives mouse and drag
    // events of an item view.
    QWidget* Target = Grid().viewport();
    const QPoint Point = Target->rect().center();
    // A drop is preceded by an enter event, in which the target says whether it takes the data, so
    // the same pair is sent here.
    QDragEnterEvent Enter(Point, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &Enter);
    QDropEvent Dropped(QPointF(Point), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &Dropped);
  }

 private slots:
  void init() {
    FFolder = std::make_unique<testsupport::TTempFolder>();
    FWindow = std::make_unique<TWindow>();
  }

  void cleanup() {
    // The hook is set for the whole process. A test that failed half way may have left it in
    // place, so it is taken off before anything else; otherwise the reads of later tests would get
    // the faults too.
    history::os::SetFaultHook({});
    CloseWindowAndCheck(FWindow);
    FFolder.reset();
  }

  // --- deleting the highlighted rows ---

  void deletingTheHighlightedRows_data() {
    QTest::addColumn<bool>("ByKey");
    QTest::addColumn<int>("First");
    QTest::addColumn<int>("Last");
    QTest::addColumn<bool>("Yes");
    QTest::newRow("Delete key, rows 3 to 6, Yes") << true << 3 << 6 << true;
    // The click is below the Shift+click. Question, deletion and resulting row must be the same as
    // for rows 3 to 6.
    QTest::newRow("Delete key, rows 6 up to 3, Yes") << true << 6 << 3 << true;
    QTest::newRow("Delete key, rows 3 to 6, No") << true << 3 << 6 << false;
    QTest::newRow("menu, rows 2 to 10, Yes") << false << 2 << 10 << true;
    QTest::newRow("menu, row 5 alone, Yes") << false << 5 << 5 << true;
    // No record follows the deleted one, so the current row is expected to move from 10 to 9.
    QTest::newRow("Delete key, the last row alone, Yes") << true << 10 << 10 << true;
  }

  void deletingTheHighlightedRows() {
    QFETCH(bool, ByKey);
    QFETCH(int, First);
    QFETCH(int, Last);
    QFETCH(bool, Yes);
    const std::vector<THistoryRecord> Records = RecordsWith(10);
    OpenRecords(Records);
    Highlight(First, Last);
    // Rows 6 up to 3 give Top 3, Bottom 6 and Count 4; everything expected below is built from
    // these and not from the order of the clicks.
    const int Top = std::min(First, Last);
    const int Bottom = std::max(First, Last);
    const int Count = Bottom - Top + 1;
    // Put together before the deletion, because the dates are read from the grid, whose rows show
    // other records afterwards.
    const QString Question = Count == 1
                                 ? QStringLiteral("Delete 1 record, dated %1?").arg(DateOfRow(Top))
                                 : QStringLiteral("Delete %1 records, dated %2 to %3?")
                                       .arg(Count)
                                       .arg(DateOfRow(Top), DateOfRow(Bottom));
    const QRect Before = Grid().Selection();
    if (ByKey) {
      DeleteKey(Yes);
    } else {
      Dialogs().AnswerQuestion(Yes);
      // The right click falls on row 1, outside the highlighted rows 2 to 10 and 5. It must not
      // move the highlight, or the wrong record would go.
      ChooseInMenu(Form().ActionDeleteHighlighted, 3, 1);
    }
    QCOMPARE(Dialogs().Questions.size(), std::size_t{1});
    QCOMPARE(Dialogs().Questions[0].Title, windowtest::Application().Title());
    QCOMPARE(Dialogs().Questions[0].Text, Question);
    if (!Yes) {
      QCOMPARE(Form().Store.RecordCount(), 10);
      // After No the highlight has to be the very one the user made, not collapsed to the current
      // cell.
      QCOMPARE(Grid().Selection(), Before);
      QCOMPARE(SavedBytes(), testsupport::RecordBytes(Records));
      return;
    }
    QCOMPARE(Form().StaticTextNbRec->text(),
             QStringLiteral("Amount of records : %1").arg(10 - Count));
    // Comparing the saved bytes, and not just the count, shows that the right records went and the
    // others kept their order and contents.
    QCOMPARE(SavedBytes(), Without(Records, Run(Top, Bottom)));
    // The record that took the first one's place is current, highlighted alone.
    CheckHighlightIsWhatDeleteIndexTakes(std::min(Top, 10 - Count));
  }

  // Nothing current, as after an Open: the Delete key, as Delete Index, removes nothing; in a
  // range field it edits the field.
  void deleteKeyWithoutACurrentCellDoesNothing() {
    OpenRecords(RecordsWith(6));
    Grid().setFocus(Qt::OtherFocusReason);
    // Sent directly and not by DeleteKey, since an answer would be queued there for a question
    // that must not come.
    QTest::keyClick(&Grid(), Qt::Key_Delete);
    QCOMPARE(Form().Store.RecordCount(), 6);
    QVERIFY(Dialogs().Questions.empty());
    // Now there is a current cell, so the grid's Delete would have something to take if the key
    // pressed in the field reached it.
    FWindow->ClickCell(2, 2);
    window::TSpinEdit& Field = *Form().SpinEditIndexBegin;
    QTest::mouseClick(&Field, Qt::LeftButton, Qt::NoModifier, QPoint(10, Field.height() / 2));
    // Delete removes the character after the cursor, so the cursor goes to the start to give the
    // key something to edit.
    QTest::keyClick(&Field, Qt::Key_Home);
    QTest::keyClick(&Field, Qt::Key_Delete);
    QCOMPARE(Form().Store.RecordCount(), 6);
    QVERIFY(Dialogs().Questions.empty());
  }

  // --- Delete range ---

  void deleteRangeDeletesTheRecordsBetweenTheEnds_data() {
    QTest::addColumn<QString>("From");
    QTest::addColumn<QString>("To");
    QTest::addColumn<std::vector<int>>("Numbers");
    QTest::addColumn<QString>("Problem");
    // The reason is taken from the parser itself, so a new wording there needs no change here. The
    // window puts the name of the end before it and a full stop after it.
    const QString NotADate =
        QString::fromStdString(dates::ParseDate("yesterday").Problem) + QStringLiteral(".");
    QTest::newRow("record numbers") << "5"
                                    << "9" << Run(5, 9) << "";
    // A sign and leading zeros still make a record number: "+07" is record 7.
    QTest::newRow("one record") << "+07"
                                << "7" << Run(7, 7) << "";
    // The test records are a day apart, record 5 on 5 January 2024. A bare date as To reaches to
    // the end of that day, so record 9 is included.
    QTest::newRow("dates, the last day whole") << "2024-01-05"
                                               << "2024-01-09" << Run(5, 9) << "";
    // Record 5 is dated before noon of that day, so with a time in From the range starts at record
    // 6.
    QTest::newRow("a date and time to a date") << "2024-01-05 12:00"
                                               << "2024-01-09" << Run(6, 9) << "";
    // A number and a date may be mixed while the file is in time order: From is record 3, and
    // record 4 is the last one dated no later than 06:00 on 4 January.
    QTest::newRow("a number to a date") << "3"
                                        << "2024-01-04T06:00" << Run(3, 4) << "";
    QTest::newRow("a date to a number") << "2024-01-28"
                                        << "30" << Run(28, 30) << "";
    QTest::newRow("every record") << "1"
                                  << "30" << Run(1, 30) << "";
    QTest::newRow("To before From") << "9"
                                    << "5" << std::vector<int>{} << "To is before From.";
    QTest::newRow("dates reversed") << "2024-01-09"
                                    << "2024-01-05" << std::vector<int>{} << "To is before From.";
    // The check is against the number of records in the store: 31 is one more than the 30 opened,
    // the nearest number that must be refused.
    QTest::newRow("beyond the file")
        << "5"
        << "31" << std::vector<int>{} << "To: There is no record 31: the file holds 30 records.";
    QTest::newRow("not a date") << "yesterday"
                                << "5" << std::vector<int>{} << "From: " + NotADate;
    // The message shows how bare dates are completed: From starts at 00:00:00 and To ends at
    // 23:59:59.999.
    QTest::newRow("no record in the dates")
        << "2025-01-01"
        << "2025-02-01" << std::vector<int>{}
        << "No record from 2025-01-01 00:00:00 to 2025-02-01 23:59:59.999.";
    // A single date has to be turned into a record number here, and no record is late enough. The
    // message therefore names the end that failed and not the whole span.
    QTest::newRow("no record at or after From")
        << "2025-01-01"
        << "30" << std::vector<int>{} << "From: No record at or after 2025-01-01 00:00:00.";
    QTest::newRow("an end left empty")
        << ""
        << "5" << std::vector<int>{}
        << "Type a record number or a date and time in From and in To.";
  }

  void deleteRangeDeletesTheRecordsBetweenTheEnds() {
    QFETCH(QString, From);
    QFETCH(QString, To);
    QFETCH(std::vector<int>, Numbers);
    QFETCH(QString, Problem);
    const std::vector<THistoryRecord> Records = RecordsWith(30);
    OpenRecords(Records);
    // Read before the deletion, since the rows show other records or are gone afterwards.
    const QString FirstDate = Numbers.empty() ? QString() : DateOfRow(Numbers.front());
    const QString LastDate = Numbers.empty() ? QString() : DateOfRow(Numbers.back());
    // Rows of the table without Numbers are refusals: the window has to tell the problem without
    // asking anything, so no answer is prepared.
    if (!Numbers.empty()) Dialogs().AnswerQuestion(true);
    DeleteRangeByUser(From, To);
    if (Numbers.empty()) {
      QVERIFY(Dialogs().Questions.empty());
      QCOMPARE(DeleteRange().StaticTextDeleteRange->text(), Problem);
      QCOMPARE(Form().Store.RecordCount(), 30);
      return;
    }
    QCOMPARE(Dialogs().Questions.size(), std::size_t{1});
    QCOMPARE(Dialogs().Questions[0].Text,
             Numbers.size() == 1 ? QStringLiteral("Delete 1 record, dated %1?").arg(FirstDate)
                                 : QStringLiteral("Delete %1 records, dated %2 to %3?")
                                       .arg(Numbers.size())
                                       .arg(FirstDate, LastDate));
    QCOMPARE(DeleteRange().StaticTextDeleteRange->text(),
             QStringLiteral("Deleted %1; Ctrl+Z in the main window undoes.")
                 .arg(window::Counted(Numbers.size(), "record", "records")));
    QCOMPARE(SavedBytes(), Without(Records, Numbers));
    // The record after the range takes its first row unless the range reached the end. Records 28
    // to 30 of 30 give min(28, 27), so row 27; deleting all 30 gives min(1, 0), so no current
    // cell.
    CheckHighlightIsWhatDeleteIndexTakes(
        std::min(Numbers.front(), 30 - static_cast<int>(Numbers.size())));
  }

  void deleteRangeAnsweredNoDeletesNothing() {
    OpenRecords(RecordsWith(10));
    Dialogs().AnswerQuestion(false);
    DeleteRangeByUser(QStringLiteral("2"), QStringLiteral("4"));
    QCOMPARE(Dialogs().Questions.size(), std::size_t{1});
    QCOMPARE(Dialogs().Questions[0].Text,
             QStringLiteral("Delete 3 records, dated %1 to %2?").arg(DateOfRow(2), DateOfRow(4)));
    QCOMPARE(DeleteRange().StaticTextDeleteRange->text(), QStringLiteral("Nothing deleted."));
    QCOMPARE(Form().Store.RecordCount(), 10);
  }

  // Out of time order, the records of two dates are those inside them, wherever they are; a
  // number and a date name no run of records.
  void deleteRangeInAFileOutOfTimeOrder() {
    constexpr std::size_t Stamp = THistoryRecord::OffsetTimestamp;
    // 3 Jan, 1 Jan, 5 Jan, 2 Jan, 4 Jan.
    const std::vector<THistoryRecord> Records = RecordsWith(5, {{1, Stamp, 45294.0},
                                                                {2, Stamp, 45292.0},
                                                                {3, Stamp, 45296.0},
                                                                {4, Stamp, 45293.0},
                                                                {5, Stamp, 45295.0}});
    OpenRecords(Records);
    Dialogs().AnswerQuestion(true);
    // The whole of 2 and 3 January covers record 4 and record 1, which do not adjoin. Taking a run
    // from one match to the other would wrongly delete records 2 and 3 as well.
    DeleteRangeByUser(QStringLiteral("2024-01-02"), QStringLiteral("2024-01-03"));
    QCOMPARE(SavedBytes(), Without(Records, {1, 4}));
    // What is left is 1, 5 and 4 January, still out of order. The mixed ends are refused before
    // any question, so no answer is queued.
    DeleteRangeByUser(QStringLiteral("1"), QStringLiteral("2024-01-05"));
    QCOMPARE(
        DeleteRange().StaticTextDeleteRange->text(),
        QStringLiteral("The file is not in time order: give both ends as dates, or both as record "
                       "numbers."));
    QCOMPARE(Form().Store.RecordCount(), 3);
  }

  // The window opens where it covers no button of the main window, with the highlighted rows
  // as its ends, keeps its place, and is not modal.
  void deleteRangeWindowStaysOutOfTheWay() {
    OpenRecords(RecordsWith(20));
    Highlight(4, 9);
    // The right click is on row 12, outside the highlight. The ends have to come from rows 4 to 9
    // and not from the row under the mouse.
    ChooseInMenu(Form().ActionDeleteRange, 5, 12);
    window::TFormDeleteRange& Window = DeleteRange();
    QVERIFY(QTest::qWaitForWindowExposed(&Window));
    QCOMPARE(Window.EditDeleteFrom->text(), QStringLiteral("4"));
    QCOMPARE(Window.EditDeleteTo->text(), QStringLiteral("9"));
    QVERIFY(Window.isWindow());
    QCOMPARE(Window.windowModality(), Qt::NonModal);
    // The frame is included, because the title bar could cover a button just as well as the
    // contents.
    const QRect Place = Window.frameGeometry();
    for (QPushButton* Button : Form().findChildren<QPushButton*>()) {
      // findChildren also goes down into the other windows owned by the form, the Delete range
      // window among them. Their buttons are skipped, or the window would be found to cover its
      // own.
      if (Button->window() != &Form()) continue;
      // Button positions are relative to their parents, while the frame is in screen coordinates,
      // so they are mapped before the comparison.
      const QRect Covered(Button->mapToGlobal(QPoint(0, 0)), Button->size());
      QVERIFY2(!Place.intersects(Covered), qPrintable(Button->objectName()));
    }
    // Closed and opened again: where it was, its ends as typed.
    Window.EditDeleteTo->setText(QStringLiteral("12"));
    Window.close();
    ChooseInMenu(Form().ActionDeleteRange, 5, 12);
    QCOMPARE(Window.frameGeometry().topLeft(), Place.topLeft());
    // Rows 4 to 9 are still highlighted, yet the end typed by the user is not replaced by 9 when
    // the window opens again.
    QCOMPARE(Window.EditDeleteTo->text(), QStringLiteral("12"));
    // The main window still takes clicks while it is open.
    FWindow->ClickCell(3, 15);
    // A modal window would have blocked the click, and SelectedRow would not have followed to 15.
    QCOMPARE(Form().SelectedRow, 15);
  }

  // --- undo and redo ---

  void undoAndRedoRestoreTheBytes_data() {
    QTest::addColumn<TDeletionKind>("Kind");
    QTest::addColumn<TUndoWay>("Way");
    QTest::addColumn<std::vector<int>>("Numbers");
    for (const TUndoWay Way : {TUndoWay::Keys, TUndoWay::Menu}) {
      const char* By = Way == TUndoWay::Keys ? "keys" : "menu";
      QTest::addRow("Delete Index, %s", By) << TDeletionKind::DeleteIndex << Way << Run(5, 5);
      QTest::addRow("highlighted rows, %s", By) << TDeletionKind::Highlighted << Way << Run(4, 9);
      QTest::addRow("Delete range, %s", By) << TDeletionKind::Range << Way << Run(12, 20);
      // These numbers have to be the records given bad temperatures in the test function. The
      // Check window finds them by their values, while the other three kinds are told what to
      // delete.
      QTest::addRow("the Check window's Delete records, %s", By)
          << TDeletionKind::Check << Way << std::vector<int>{3, 7, 15};
    }
  }

  void undoAndRedoRestoreTheBytes() {
    QFETCH(TDeletionKind, Kind);
    QFETCH(TUndoWay, Way);
    QFETCH(std::vector<int>, Numbers);
    constexpr std::size_t Temperature = THistoryRecord::OffsetTempOutdoor;
    // Three records get outdoor temperatures that the OutOfRange rule catches. They do not adjoin,
    // so undo has to put each back in a place of its own and not insert one block.
    const std::vector<THistoryRecord> Records = RecordsWith(
        20, {{3, Temperature, 999.0}, {7, Temperature, -99.9}, {15, Temperature, 88.0}});
    OpenRecords(Records);
    switch (Kind) {
      case TDeletionKind::DeleteIndex:
        FWindow->ClickCell(2, Numbers.front());
        FWindow->Delete();
        break;
      case TDeletionKind::Highlighted:
        Highlight(Numbers.front(), Numbers.back());
        DeleteKey();
        break;
      case TDeletionKind::Range:
        Dialogs().AnswerQuestion(true);
        DeleteRangeByUser(QString::number(Numbers.front()), QString::number(Numbers.back()));
        // The Delete range window is active after its click. The keys for undo go to the grid, so
        // the main window is made active first.
        QApplication::setActiveWindow(&Form());
        QVERIFY(QTest::qWaitForWindowActive(&Form()));
        break;
      case TDeletionKind::Check:
        DeleteOutOfRange();
        break;
    }
    const int Count = static_cast<int>(Numbers.size());
    const TBytes AfterDeletion = Without(Records, Numbers);
    QCOMPARE(SavedBytes(), AfterDeletion);
    // SavedBytes has just written all records to another file, and still the deletion counts as
    // not saved, since history.dat itself was not written.
    QCOMPARE(Status().section(u'\n', 0, 0), FileLine(20 - Count, Deleted(Count)));

    Undo(Way);
    QCOMPARE(Form().Store.RecordCount(), 20);
    QCOMPARE(Form().StaticTextNbRec->text(), QStringLiteral("Amount of records : 20"));
    // After an undo the first of the restored records is current: record 3 for the Check window's
    // 3, 7 and 15.
    QCOMPARE(Grid().Row(), Numbers.front());
    QCOMPARE(Grid().Selection(), QRect(Grid().Col(), Numbers.front(), 1, 1));
    QCOMPARE(Form().SelectedRow, Numbers.front());
    // The whole status is compared here, before the next SavedBytes puts its own message on the
    // second line.
    QCOMPARE(Status(),
             FileLine(20) + QStringLiteral("\nUndo: %1 restored")
                                .arg(window::Counted(Numbers.size(), "record", "records")));
    QCOMPARE(SavedBytes(), testsupport::RecordBytes(Records));
    // Nothing more to undo: the store stays.
    Undo(TUndoWay::Keys);
    QCOMPARE(Form().Store.RecordCount(), 20);

    Redo(Way);
    QCOMPARE(Status(), FileLine(20 - Count, Deleted(Count)) +
                           QStringLiteral("\nRedo: %1 deleted")
                               .arg(window::Counted(Numbers.size(), "record", "records")));
    // The row is limited by what is left. Records 12 to 20 leave 11, so the current row is min(12,
    // 11), the last one; for records 4 to 9 it stays 4.
    QCOMPARE(Grid().Row(), std::min(Numbers.front(), 20 - Count));
    QCOMPARE(SavedBytes(), AfterDeletion);
    // Nothing more to redo.
    Redo(TUndoWay::Keys, true);
    QCOMPARE(SavedBytes(), AfterDeletion);
    // The other keys: Ctrl+Z again, Ctrl+Y.
    Undo(TUndoWay::Keys);
    QCOMPARE(SavedBytes(), testsupport::RecordBytes(Records));
    Redo(TUndoWay::Keys, true);
    QCOMPARE(SavedBytes(), AfterDeletion);
  }

  // Where records are deleted, Ctrl+Z takes the deletion back: in the Check window, and in the
  // Delete range window outside its edits (which keep their own Ctrl+Z).
  void undoKeysWorkInTheWindowsThatDelete() {
    constexpr std::size_t Temperature = THistoryRecord::OffsetTempOutdoor;
    const std::vector<THistoryRecord> Records = RecordsWith(10, {{4, Temperature, 999.0}});
    OpenRecords(Records);
    QTest::mouseClick(Form().ButtonCheck, Qt::LeftButton);
    window::TFormCheck& Check = *Form().FormCheck;
    // Being exposed is not enough here: the undo keys below are shortcuts and need the Check
    // window to be active.
    QVERIFY(QTest::qWaitForWindowActive(&Check));
    windowtest::ClickCheckBox(
        *Check.CheckBoxRules[static_cast<std::size_t>(datacheck::TRule::OutOfRange)]);
    Dialogs().AnswerQuestion(true);
    QTest::mouseClick(Check.ButtonDeleteRecords, Qt::LeftButton);
    QCOMPARE(Form().Store.RecordCount(), 9);
    QTest::keyClick(Check.ButtonDeleteRecords, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Form().Store.RecordCount(), 10);
    // Redoing puts the deletion of record 4 back on the history, where the last undo of this test
    // finds it.
    QTest::keyClick(Check.ButtonDeleteRecords, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(Form().Store.RecordCount(), 9);
    Check.close();

    Dialogs().AnswerQuestion(true);
    DeleteRangeByUser(QStringLiteral("1"), QStringLiteral("2"));
    QCOMPARE(Form().Store.RecordCount(), 7);
    window::TFormDeleteRange& Window = DeleteRange();
    QVERIFY(QTest::qWaitForWindowActive(&Window));
    // In an edit Ctrl+Z belongs to the text. The store has to stay at 7 records, though there are
    // two deletions that could be undone.
    QTest::keyClick(Window.EditDeleteTo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Form().Store.RecordCount(), 7);
    // From the button the same keys reach the records: 7 become 9 as the range deletion is taken
    // back.
    QTest::keyClick(Window.ButtonDeleteRange, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Form().Store.RecordCount(), 9);
    // The second undo takes back the deletion made in the Check window, so both windows work on
    // one common history.
    QTest::keyClick(Window.ButtonDeleteRange, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(SavedBytes(), testsupport::RecordBytes(Records));
  }

  // Several deletions go back one at a time, the last first, and a new deletion after an undo
  // leaves nothing to redo.
  void stepsGoBackInTurn() {
    const std::vector<THistoryRecord> Records = RecordsWith(12);
    OpenRecords(Records);
    FWindow->ClickCell(2, 2);
    FWindow->Delete();  // record 2
    // Record 2 is gone, so each later record is shown one row higher: rows 5 to 7 are records 6 to
    // 8.
    Highlight(5, 7);
    DeleteKey();  // records 6 to 8 of the file
    FWindow->ClickCell(2, 1);
    FWindow->Delete();  // record 1
    QCOMPARE(SavedBytes(), Without(Records, {1, 2, 6, 7, 8}));
    Undo(TUndoWay::Keys);
    QCOMPARE(SavedBytes(), Without(Records, {2, 6, 7, 8}));
    Undo(TUndoWay::Keys);
    QCOMPARE(SavedBytes(), Without(Records, {2}));
    // Row 5 is the place record 6 has while record 2 is still missing. Undo has to go by the rows
    // at the time of the deletion, not by the numbers in the file.
    QCOMPARE(Grid().Row(), 5);
    // Only record 2 is missing at this point, so record 12 stands in row 11. This new deletion
    // replaces the two undone steps that could have been redone.
    FWindow->ClickCell(2, 11);
    FWindow->Delete();  // record 12
    QVERIFY(!EnabledInMenu().contains(QStringLiteral("Redo")));
    // The keys are tried as well as the menu: had the old steps survived, record 6 and its
    // neighbours would go again.
    Redo(TUndoWay::Keys);
    QCOMPARE(SavedBytes(), Without(Records, {2, 12}));
    // Two steps are left on the history, record 12 and then record 2.
    Undo(TUndoWay::Keys);
    Undo(TUndoWay::Keys);
    QCOMPARE(SavedBytes(), testsupport::RecordBytes(Records));
  }

  void menuOffersWhatCanBeDone() {
    const QString UseAsRange = QStringLiteral("Use as range");
    const QString DeleteHighlighted = QStringLiteral("Delete highlighted records");
    const QString DeleteRangeText = QStringLiteral("Delete range\u2026");
    OpenRecords(RecordsWith(8));
    // Nothing current yet.
    QCOMPARE(EnabledInMenu(), QStringList{DeleteRangeText});
    // With a current cell the two actions that need highlighted rows are offered; the right click
    // of EnabledInMenu alone did not make a cell current.
    FWindow->ClickCell(2, 3);
    QCOMPARE(EnabledInMenu(), (QStringList{UseAsRange, DeleteHighlighted, DeleteRangeText}));
    FWindow->Delete();
    // Another record moves into row 3 after the deletion, so the actions on highlighted rows stay
    // available beside the new Undo.
    QCOMPARE(EnabledInMenu(),
             (QStringList{UseAsRange, DeleteHighlighted, DeleteRangeText, QStringLiteral("Undo")}));
    Undo(TUndoWay::Keys);
    // The only deletion has been taken back, so Undo disappears and Redo takes its place.
    QCOMPARE(EnabledInMenu(),
             (QStringList{UseAsRange, DeleteHighlighted, DeleteRangeText, QStringLiteral("Redo")}));
    // The keys the menu shows.
    QCOMPARE(Form().ActionUndo->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    // The order counts: Qt shows the first shortcut of the list in the menu, and the second works
    // without being shown.
    QCOMPARE(Form().ActionRedo->shortcuts(),
             (QList<QKeySequence>{QKeySequence(QStringLiteral("Ctrl+Shift+Z")),
                                  QKeySequence(QStringLiteral("Ctrl+Y"))}));
    QCOMPARE(Form().ActionDeleteHighlighted->shortcut(), QKeySequence(Qt::Key_Delete));
  }

  // --- the current cell after every refill ---

  void currentCellAndHighlightAfterEveryRefill_data() {
    QTest::addColumn<TRefill>("Refill");
    // The row that must be current after the refill, with 0 for no current cell. It is passed
    // unchanged to CheckHighlightIsWhatDeleteIndexTakes.
    QTest::addColumn<int>("Row");
    QTest::newRow("an Open") << TRefill::Open << 0;
    QTest::newRow("a failed Open") << TRefill::FailedOpen << 6;
    QTest::newRow("a drop") << TRefill::Drop << 0;
    QTest::newRow("an empty file") << TRefill::EmptyFile << 0;
    QTest::newRow("Delete Index") << TRefill::DeleteIndex << 6;
    QTest::newRow("Delete Index of the last record") << TRefill::DeleteIndexOfTheLast << 9;
    QTest::newRow("the highlighted rows") << TRefill::Highlighted << 3;
    QTest::newRow("Delete range") << TRefill::Range << 4;
    // The current record 7 goes and record 3 above it goes too, so the next one, record 8, is
    // found in row 6 and not in row 7.
    QTest::newRow("the Check window") << TRefill::Check << 6;
    QTest::newRow("an undo") << TRefill::Undo << 3;
    QTest::newRow("a redo") << TRefill::Redo << 3;
  }

  void currentCellAndHighlightAfterEveryRefill() {
    QFETCH(TRefill, Refill);
    QFETCH(int, Row);
    constexpr std::size_t Temperature = THistoryRecord::OffsetTempOutdoor;
    // The two bad temperatures give the Check window something to delete; in the other cases they
    // are ordinary records.
    OpenRecords(RecordsWith(10, {{3, Temperature, 999.0}, {7, Temperature, 999.0}}));
    // A highlight of several rows, the current cell in row 6 (7 for the Check window).
    FWindow->ClickCell(2, Refill == TRefill::Check ? 7 : 6);
    FWindow->ClickCell(2, 8, Qt::ShiftModifier);
    switch (Refill) {
      case TRefill::Open:
        FWindow->Open(WriteFile(RecordsWith(12), QStringLiteral("other.dat")));
        break;
      case TRefill::FailedOpen:
        FWindow->Open(InFolder(QStringLiteral("missing.dat")));
        QCOMPARE(Dialogs().TakeErrorTexts(), QStringList{"File not found."});
        // The highlight stays as the user left it.
        QCOMPARE(Grid().Selection(), QRect(QPoint(2, 6), QPoint(2, 8)));
        // The failed Open left three cells highlighted, while the check at the end expects one. A
        // plain click narrows the highlight to the current cell.
        FWindow->ClickCell(2, 6);
        break;
      case TRefill::Drop:
        Drop(WriteFile(RecordsWith(4), QStringLiteral("dropped.dat")));
        // Waited for, since the file may be opened after the drop event has returned.
        QTRY_COMPARE(Form().Store.RecordCount(), 4);
        break;
      case TRefill::EmptyFile:
        FWindow->Open(WriteFile({}, QStringLiteral("empty.dat")));
        break;
      case TRefill::DeleteIndex:
        FWindow->ClickCell(2, 6);
        FWindow->Delete();
        break;
      case TRefill::DeleteIndexOfTheLast:
        FWindow->ClickCell(2, 10);
        FWindow->Delete();
        break;
      case TRefill::Highlighted:
        // The click in row 3 starts a new highlight, so the one over rows 6 to 8 plays no part in
        // this deletion.
        Highlight(3, 5);
        DeleteKey();
        break;
      case TRefill::Range:
        Dialogs().AnswerQuestion(true);
        DeleteRangeByUser(QStringLiteral("4"), QStringLiteral("5"));
        QApplication::setActiveWindow(&Form());
        QVERIFY(QTest::qWaitForWindowActive(&Form()));
        break;
      case TRefill::Check:
        // Records 3 and 7 go; record 8 takes the place of the current record 7.
        DeleteOutOfRange();
        break;
      case TRefill::Undo:
      case TRefill::Redo:
        Highlight(3, 5);
        DeleteKey();
        // The current cell is moved away first. If row 3 is current afterwards, undo or redo put
        // it there and it is not a leftover of the deletion.
        FWindow->ClickCell(2, 1);
        Undo(TUndoWay::Keys);
        if (Refill == TRefill::Redo) Redo(TUndoWay::Keys);
        break;
    }
    CheckHighlightIsWhatDeleteIndexTakes(Row);
  }

  // --- the question before changes are lost ---

  void closingWithUnsavedChangesAsksFirst_data() {
    QTest::addColumn<TSaveAnswer>("Answer");
    QTest::addColumn<QString>("SaveAs");  // the name confirmed in the save dialog, if asked
    QTest::addColumn<bool>("Closed");
    QTest::newRow("Cancel") << TSaveAnswer::Cancel << "" << false;
    QTest::newRow("Discard") << TSaveAnswer::Discard << "" << true;
    // The name is confirmed without an extension and the file is expected as kept.dat, so saving
    // has to add it.
    QTest::newRow("Save") << TSaveAnswer::Save << "kept" << true;
    QTest::newRow("Save, the dialog cancelled") << TSaveAnswer::Save << "cancel" << false;
    // A save that fails must keep the window open, just as a cancelled one, or the changes would
    // be lost after the user asked to keep them.
    QTest::newRow("Save, failing") << TSaveAnswer::Save << "no such folder/kept" << false;
  }

  void closingWithUnsavedChangesAsksFirst() {
    QFETCH(TSaveAnswer, Answer);
    QFETCH(QString, SaveAs);
    QFETCH(bool, Closed);
    const std::vector<THistoryRecord> Records = RecordsWith(6);
    OpenRecords(Records);
    Highlight(2, 3);
    DeleteKey();
    Dialogs().AnswerSaveQuestion(Answer);
    // "cancel" is a mark of this table and not a file name; an empty SaveAs means that no save
    // dialog is expected.
    if (SaveAs == "cancel") {
      Dialogs().Cancel();
    } else if (!SaveAs.isEmpty()) {
      Dialogs().Confirm(InFolder(SaveAs));
    }
    // close() returns false when the window refuses to close, so the result is compared with what
    // the answer should lead to.
    QCOMPARE(Form().close(), Closed);
    QCOMPARE(Dialogs().SaveQuestions.size(), std::size_t{1});
    QCOMPARE(Dialogs().SaveQuestions[0].Title, windowtest::Application().Title());
    QCOMPARE(Dialogs().SaveQuestions[0].Text,
             QStringLiteral("The changes to history.dat are not saved (2 records deleted). Save "
                            "the records as a Dat file first?"));
    if (SaveAs == "kept") {
      QCOMPARE(Dialogs().Calls.back().Request.Filter, QStringLiteral("DAT files|*.dat"));
      QCOMPARE(testsupport::ReadBytes(InFolder("kept.dat").toStdString()),
               Without(Records, {2, 3}));
    }
    if (SaveAs.startsWith(QStringLiteral("no such folder"))) {
      // One error text, and no second question: SaveQuestions was already found to hold a single
      // entry.
      QCOMPARE(Dialogs().TakeErrorTexts().size(), qsizetype{1});
    }
    QCOMPARE(Form().isVisible(), !Closed);
    if (!Closed) {
      // Everything as it was: the deletion can still be undone.
      QCOMPARE(Form().Store.RecordCount(), 4);
      Undo(TUndoWay::Keys);
      QCOMPARE(SavedBytes(), testsupport::RecordBytes(Records));
    }
  }

  void closingAsksNothingWhenAllIsSaved() {
    OpenRecords(RecordsWith(6));
    FWindow->ClickCell(2, 2);
    FWindow->Delete();
    // The undo brings the store back to what the file holds. That a deletion happened at some time
    // must not be enough to cause a question.
    Undo(TUndoWay::Keys);
    QVERIFY(Form().close());
    QVERIFY(Dialogs().SaveQuestions.empty());
  }

  void openingAnotherFileWithUnsavedChangesAsksFirst_data() {
    QTest::addColumn<TSaveAnswer>("Answer");
    QTest::addColumn<bool>("ByDrop");
    QTest::newRow("Cancel") << TSaveAnswer::Cancel << false;
    QTest::newRow("Discard") << TSaveAnswer::Discard << false;
    QTest::newRow("Save") << TSaveAnswer::Save << false;
    QTest::newRow("a drop, Cancel") << TSaveAnswer::Cancel << true;
    QTest::newRow("a drop, Discard") << TSaveAnswer::Discard << true;
  }

  void openingAnotherFileWithUnsavedChangesAsksFirst() {
    QFETCH(TSaveAnswer, Answer);
    QFETCH(bool, ByDrop);
    const std::vector<THistoryRecord> Records = RecordsWith(6);
    const QString First = WriteFile(Records);
    FWindow->Open(First);
    FWindow->ClickCell(2, 4);
    FWindow->Delete();
    const QString Other = WriteFile(RecordsWith(9), QStringLiteral("other.dat"));
    // The answer to the save question is given apart from the file dialogs, whose answers are used
    // in the order they were confirmed.
    Dialogs().AnswerSaveQuestion(Answer);
    // The open dialog comes first, then the question and its save dialog.
    if (!ByDrop) Dialogs().Confirm(Other);
    if (Answer == TSaveAnswer::Save) Dialogs().Confirm(InFolder(QStringLiteral("kept.dat")));
    if (ByDrop) {
      Drop(Other);
      // A drop may be handled after its event has returned, so the question is waited for. The
      // click on the button needs no such wait.
      QTRY_COMPARE(Dialogs().SaveQuestions.size(), std::size_t{1});
    } else {
      QTest::mouseClick(Form().ButtonOpen, Qt::LeftButton);
    }
    QCOMPARE(Dialogs().SaveQuestions.size(), std::size_t{1});
    QCOMPARE(Dialogs().SaveQuestions[0].Text,
             QStringLiteral("The changes to history.dat are not saved (1 record deleted). Save "
                            "the records as a Dat file first?"));
    if (Answer == TSaveAnswer::Cancel) {
      QCOMPARE(Form().StaticTextFile->text(), QStringLiteral("File : ") + First);
      // After Cancel the five remaining records and their history must still be there, even though
      // another file was already chosen.
      QCOMPARE(Form().Store.RecordCount(), 5);
      Undo(TUndoWay::Keys);
      QCOMPARE(SavedBytes(), testsupport::RecordBytes(Records));
      return;
    }
    if (Answer == TSaveAnswer::Save) {
      QCOMPARE(testsupport::ReadBytes(InFolder("kept.dat").toStdString()), Without(Records, {4}));
    }
    QCOMPARE(Form().StaticTextFile->text(), QStringLiteral("File : ") + Other);
    QCOMPARE(Form().Store.RecordCount(), 9);
    // A new file, a new history.
    Undo(TUndoWay::Keys);
    // If the history had survived, undo would put record 4 of history.dat among the nine records
    // of other.dat.
    QCOMPARE(Form().Store.RecordCount(), 9);
    // The line break at the end belongs to an empty second line: the undo that had nothing to do
    // left no message.
    QCOMPARE(Status(), QStringLiteral("other.dat: 9 records\n"));
  }

  // --- what the status line says is not saved ---

  void statusTellsWhatTheFileOnDiskLacks() {
    const QString Path = WriteFile(RecordsWith(10));
    FWindow->Open(Path);
    Highlight(2, 3);
    DeleteKey();
    QCOMPARE(Status().section(u'\n', 0, 0), FileLine(8, Deleted(2)));
    // Every record over the open file: saved, and the file holds them.
    Dialogs().Confirm(Path);
    // The range fields were not touched in this test, and still all 8 records are saved, so the
    // fields have to follow the record count after a deletion.
    QTest::mouseClick(Form().Button3, Qt::LeftButton);
    QCOMPARE(Status(), FileLine(8) + QStringLiteral("\nSaved 8 records to history.dat"));
    const TBytes OnDisk = testsupport::ReadBytes(Path.toStdString());
    // Saved under another name, to compare the store with the file without writing to the file
    // again.
    QCOMPARE(SavedBytes(), OnDisk);
    // Undone past the save: the store holds records the file lacks.
    Undo(TUndoWay::Keys);
    QCOMPARE(Status().section(u'\n', 0, 0),
             FileLine(10, QStringLiteral(", 2 restored, not saved")));
    Redo(TUndoWay::Keys);
    // Redo returns to exactly the saved state, so the line carries no "not saved" although undo
    // and redo both changed the records.
    QCOMPARE(Status().section(u'\n', 0, 0), FileLine(8));
    FWindow->ClickCell(2, 1);
    FWindow->Delete();
    // Every record to another name: the open file keeps its "not saved".
    Dialogs().Confirm(InFolder(QStringLiteral("copy.dat")));
    // SavedBytes last typed 1 and 8 into the range fields, but one more record has gone since. The
    // expected 7 shows that the end of the range was lowered with it.
    QTest::mouseClick(Form().Button3, Qt::LeftButton);
    QCOMPARE(Status(), FileLine(7, Deleted(1)) +
                           QStringLiteral("\n7 records saved to copy.dat; history.dat on disk "
                                          "still holds 1 deleted record"));
    // Undone past the save and deleted anew: both told, the file as it was.
    Undo(TUndoWay::Keys);
    // The first undo brings back record 1 and so the saved state with 8 records. The second goes
    // behind the save and restores records 2 and 3, which the file lacks.
    Undo(TUndoWay::Keys);
    FWindow->ClickCell(2, 10);
    // Ten records are shown again, and the last one goes. The file was saved with it but without
    // records 2 and 3, hence 1 deleted and 2 restored, with 9 in the store.
    FWindow->Delete();
    QCOMPARE(
        Status().section(u'\n', 0, 0),
        FileLine(9, QStringLiteral(", 1 deleted, 2 restored, not saved \u00b7 Ctrl+Z undoes")));
    Dialogs().Confirm(InFolder(QStringLiteral("copy.dat")));
    QTest::mouseClick(Form().Button3, Qt::LeftButton);
    QVERIFY(Status().endsWith(
        QStringLiteral("history.dat on disk still holds 1 deleted record and lacks 2 restored")));
    // A part of the records over the open file: what the file holds is no longer known.
    FWindow->TypeIntoField(Form().SpinEditIndexBegin, QStringLiteral("1"));
    // Three of nine records go over the open file, so the former counts of deleted and restored
    // records no longer describe it.
    FWindow->TypeIntoField(Form().SpinEditIndexArr, QStringLiteral("3"));
    Dialogs().Confirm(Path);
    QTest::mouseClick(Form().Button3, Qt::LeftButton);
    QCOMPARE(Status(), FileLine(9, QStringLiteral(", not saved")) +
                           QStringLiteral("\nSaved 3 records to history.dat"));
    Undo(TUndoWay::Keys);
    // Undo cannot bring the counts back either: without knowing what the file holds, the line says
    // just "not saved".
    QCOMPARE(Status().section(u'\n', 0, 0), FileLine(10, QStringLiteral(", not saved")));
    Dialogs().AnswerSaveQuestion(TSaveAnswer::Discard);
    QVERIFY(Form().close());
    // For the same reason the question leaves out the part in brackets that otherwise tells how
    // many records were deleted.
    QCOMPARE(
        Dialogs().SaveQuestions[0].Text,
        QStringLiteral(
            "The changes to history.dat are not saved. Save the records as a Dat file first?"));
  }

  // --- bad input ---

  void undoAfterAFailedSave() {
    const std::vector<THistoryRecord> Records = RecordsWith(8);
    OpenRecords(Records);
    Highlight(3, 4);
    DeleteKey();
    Dialogs().Confirm(InFolder(QStringLiteral("no such folder/out.dat")));
    QTest::mouseClick(Form().Button3, Qt::LeftButton);
    QCOMPARE(Dialogs().TakeErrorTexts().size(), qsizetype{1});
    // A failed save must not count as one: the deletion is still reported as not saved and stays
    // on the history.
    QCOMPARE(Status().section(u'\n', 0, 0), FileLine(6, Deleted(2)));
    Undo(TUndoWay::Keys);
    QCOMPARE(SavedBytes(), testsupport::RecordBytes(Records));
  }

  // A failed Open leaves the old file shown, and its history; one whose read failed part way
  // has replaced the records, and takes the history with them.
  void undoAfterAFailedOpen_data() {
    QTest::addColumn<bool>("PartWay");
    QTest::newRow("a file that is not there") << false;
    QTest::newRow("a read that fails part way") << true;
  }

  void undoAfterAFailedOpen() {
    QFETCH(bool, PartWay);
    const std::vector<THistoryRecord> Records = RecordsWith(8);
    OpenRecords(Records);
    Highlight(2, 5);
    DeleteKey();
    QString Other = InFolder(QStringLiteral("missing.dat"));
    if (PartWay) {
      Other = WriteFile(RecordsWith(20), QStringLiteral("short.dat"));
      // The first read delivers 3 records, the next nothing: the file seems to shrink.
      int Reads = 0;
      // Reads is copied into the lambda, and mutable lets the hook count in its own copy; the
      // local variable stays 0. Calls other than Read return nullopt and so run without a fault.
      history::os::SetFaultHook([Reads](history::os::TFileCall Call) mutable
                                -> std::optional<history::os::TInjectedFault> {
        if (Call != history::os::TFileCall::Read) return std::nullopt;
        return history::os::TInjectedFault{0, Reads++ == 0 ? 3 * THistoryRecord::Size : 0};
      });
      Dialogs().AnswerSaveQuestion(TSaveAnswer::Discard);
    } else {
      // Two answers for two attempts. The first Open is cancelled at the question, so the missing
      // file is not even looked for and gives no error; the second goes on and fails.
      Dialogs().AnswerSaveQuestion(TSaveAnswer::Cancel);
      Dialogs().AnswerSaveQuestion(TSaveAnswer::Discard);
      FWindow->Open(Other);
      // Cancelled: nothing opened, nothing shown.
      QVERIFY(Dialogs().TakeErrorTexts().isEmpty());
    }
    FWindow->Open(Other);
    // Taken off before the results are checked, so that later reads run without faults.
    history::os::SetFaultHook({});
    QCOMPARE(Dialogs().TakeErrorTexts(),
             QStringList{PartWay ? "Read beyond end of file." : "File not found."});
    if (!PartWay) {
      // The user chose Discard, but as nothing was opened there is nothing to replace the old
      // records: four remain, four are still deleted and not saved, and undo works.
      QVERIFY(Status().startsWith(FileLine(4, Deleted(4))));
      Undo(TUndoWay::Keys);
      QCOMPARE(SavedBytes(), testsupport::RecordBytes(Records));
      return;
    }
    // The store has the 20 records announced by the size of the file, though only 3 were
    // delivered. Restoring the four deleted records would make 24.
    QCOMPARE(Form().Store.RecordCount(), 20);
    Undo(TUndoWay::Keys);
    QCOMPARE(Form().Store.RecordCount(), 20);
    QVERIFY(!Status().contains(QStringLiteral("not saved")));
  }

  void undoAfterARegionalSettingsChange() {
    const std::vector<THistoryRecord> Records = RecordsWith(6);
    OpenRecords(Records);
    Highlight(1, 2);
    DeleteKey();
    // Changed between the deletion and the undo: the refill has to format the texts with the new
    // separator, while the records themselves, being bytes, must not change.
    FWindow->Settings.DecimalSeparator = ",";
    Undo(TUndoWay::Keys);
    QCOMPARE(FWindow->CellText(2, 1), QStringLiteral("1001,5"));
    QCOMPARE(SavedBytes(), testsupport::RecordBytes(Records));
  }

  // A read that failed part way leaves more rows than records: the highlight takes the records
  // alone.
  void aHighlightLargerThanTheFile() {
    OpenRecords(RecordsWith(20));
    Highlight(3, 15);
    int Reads = 0;
    history::os::SetFaultHook(
        [Reads](history::os::TFileCall Call) mutable -> std::optional<history::os::TInjectedFault> {
          if (Call != history::os::TFileCall::Read) return std::nullopt;
          return history::os::TInjectedFault{0, Reads++ == 0 ? 2 * THistoryRecord::Size : 0};
        });
    FWindow->Open(WriteFile(RecordsWith(5), QStringLiteral("five.dat")));
    history::os::SetFaultHook({});
    QCOMPARE(Dialogs().TakeErrorTexts(), QStringList{"Read beyond end of file."});
    // The store now has 5 records, but the grid was not refilled, so rows 3 to 15 of the old file
    // are still highlighted.
    QCOMPARE(Form().Store.RecordCount(), 5);
    QCOMPARE(Grid().Selection(), QRect(QPoint(2, 3), QPoint(2, 15)));
    // Copied from the store before the deletion. Rows 3 to 15 cover records 3 to 5 of it, so
    // records 1 and 2 have to remain as they are.
    const TBytes Kept = testsupport::RecordBytes(std::vector<THistoryRecord>(
        Form().Store.Records().begin(), Form().Store.Records().begin() + 2));
    DeleteKey();
    // The first 17 characters are "Delete 3 records,". The dates that follow are not compared,
    // because the failed read delivered just the first two records.
    QCOMPARE(Dialogs().Questions.back().Text.left(17), QStringLiteral("Delete 3 records,"));
    QCOMPARE(Form().Store.RecordCount(), 2);
    QCOMPARE(SavedBytes(), Kept);
  }

  // Every record's texts fail: each refill tells the first, and the records go and come back
  // byte for byte.
  void aFileWithEveryRecordBad() {
    std::vector<TBadValue> Bad;
    for (int Number = 1; Number <= 5; ++Number) {
      // A humidity of zero makes the calculation behind the shown texts divide by zero, while the
      // record itself stays a valid run of bytes.
      Bad.push_back({Number, THistoryRecord::OffsetHumidityOutdoor, 0.0});
    }
    const std::vector<THistoryRecord> Records = RecordsWith(5, Bad);
    OpenRecords(Records);
    const QStringList ZeroDivide = {QStringLiteral("Floating point division by zero.")};
    // One text for five bad records: a refill reports the first failure and does not bring up a
    // message for each.
    QCOMPARE(Dialogs().TakeErrorTexts(), ZeroDivide);
    Highlight(1, 5);
    DeleteKey();
    // The refill after this deletion has no records left to format, so it has nothing to report.
    QVERIFY(Dialogs().TakeErrorTexts().isEmpty());
    QCOMPARE(Form().Store.RecordCount(), 0);
    QVERIFY(!Grid().HasCurrentCell());
    Undo(TUndoWay::Keys);
    // The restored records are formatted again and fail again. TakeErrorTexts also empties the
    // list, so the texts of the first Open are not counted twice.
    QCOMPARE(Dialogs().TakeErrorTexts(), ZeroDivide);
    QCOMPARE(Form().Store.RecordCount(), 5);
    QCOMPARE(Grid().Row(), 1);
    QCOMPARE(SavedBytes(), testsupport::RecordBytes(Records));
    // Saving writes the bytes of the records and not their texts, so it raises no error even here.
    QCOMPARE(Dialogs().TakeErrorTexts(), QStringList{});
  }

  void aFileWithoutRecords() {
    OpenRecords({});
    Grid().setFocus(Qt::OtherFocusReason);
    QTest::keyClick(&Grid(), Qt::Key_Delete);
    // With no rows and no history the keys have to be harmless; the menu could not be used, since
    // both actions are disabled.
    Undo(TUndoWay::Keys);
    Redo(TUndoWay::Keys);
    QVERIFY(Dialogs().Questions.empty());
    QCOMPARE(Status(), QStringLiteral("history.dat: 0 records\n"));
    // Both ends are out of range, and the message is about From, the end checked first.
    DeleteRangeByUser(QStringLiteral("1"), QStringLiteral("1"));
    QCOMPARE(DeleteRange().StaticTextDeleteRange->text(),
             QStringLiteral("From: There is no record 1: the file holds 0 records."));
  }

  void beforeAnyFileNothingIsDeletedOrUndone() {
    // The actions are triggered without the menu, so this holds whatever the menu would have
    // offered.
    Form().ActionDeleteHighlighted->trigger();
    Form().ActionUndo->trigger();
    QTest::keyClick(Form().ButtonOpen, Qt::Key_Z, Qt::ControlModifier);
    QVERIFY(Dialogs().Questions.empty());
    QCOMPARE(Form().Store.RecordCount(), 0);
    // The button's handler is called directly, without opening the window, and has to notice by
    // itself that no file is open.
    DeleteRange().ButtonDeleteRangeClick();
    QCOMPARE(DeleteRange().StaticTextDeleteRange->text(), QStringLiteral("Open a file first."));
    QVERIFY(Form().close());
    QVERIFY(Dialogs().SaveQuestions.empty());
  }
};

// The class is declared with Q_OBJECT in a .cpp file, so the generated .moc has to be included at
// the end of this file, after the class; without it the test does not link.
METEODAT_WINDOW_TEST_MAIN(TFormMainUndoTest)

#include "FormMainUndoTest.moc"
