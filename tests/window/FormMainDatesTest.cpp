// SPDX-License-Identifier: GPL-3.0-or-later
// Working by date in the main window: the Go to window, "Use as range" in the grid's context
// menu, the dates of the range beside the range fields, the status line, and where these new
// controls sit.
//
// Mouse events go through the platform's window system, as a user's do, so that a right click
// brings the context-menu event that Qt makes of it.
#define QTEST_QPA_MOUSE_HANDLING

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "datacheck/DataCheck.h"
#include "history/HistoryRecord.h"
#include "window/FormCheck.h"
#include "window/FormGoTo.h"
#include "window/RecordGrid.h"
#include "window/SpinEdit.h"
#include "window/StaticText.h"
#include "tests/window/WindowTestSupport.h"
#include "tests/support/TestFiles.h"

using history::THistoryRecord;
using windowtest::CloseWindowAndCheck;
using windowtest::RecordsWith;
using windowtest::TBadValue;
using windowtest::TWindow;

namespace {

constexpr std::size_t Stamp = THistoryRecord::OffsetTimestamp;

// Five records out of time order: 3 Jan 06:00, 1 Jan 00:00, 5 Jan 12:00, 2 Jan 18:00, 4 Jan.
const std::vector<TBadValue> Unsorted = {{1, Stamp, 45294.25},
                                         {2, Stamp, 45292.0},
                                         {3, Stamp, 45296.5},
                                         {4, Stamp, 45293.75},
                                         {5, Stamp, 45295.0}};

const QString DateForms =
    QStringLiteral(" is not a date: write 2024-03-01, 2024-03-01T06:00 or 2024-03-01 06:00:00.");

}  // namespace

class TFormMainDatesTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TWindow> FWindow;
  std::unique_ptr<testsupport::TTempFolder> FFolder;

  window::TFormMain& Form() { return FWindow->Form(); }
  window::TStringGrid& Grid() { return *Form().StringGrid; }
  window::TFormGoTo& GoTo() { return *Form().FormGoTo; }

  QString InFolder(const QString& Name) const {
    return QString::fromStdString(*FFolder / Name.toStdString());
  }
  QString WriteFile(const std::vector<THistoryRecord>& Records,
                    const QString& Name = QStringLiteral("history.dat")) {
    const QString Path = InFolder(Name);
    windowtest::WriteRecords(Path, Records);
    return Path;
  }

  // Clicks ButtonGoTo, types Text into the edit and goes there by Enter or by the button.
  void GoToByUser(const QString& Text, bool Enter) {
    QTest::mouseClick(Form().ButtonGoTo, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(&GoTo()));
    QLineEdit& Edit = *GoTo().EditGoTo;
    QTest::mouseClick(&Edit, Qt::LeftButton);
    QTest::keyClick(&Edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&Edit, Text);
    if (Enter) {
      QTest::keyClick(&Edit, Qt::Key_Return);
    } else {
      QTest::mouseClick(GoTo().ButtonGo, Qt::LeftButton);
    }
  }

  // A right click on cell (ACol, ARow), then a click on "Use as range" in the menu it opens.
  void UseAsRangeByMouse(int ACol, int ARow) {
    QTest::mouseClick(Grid().viewport(), Qt::RightButton, Qt::NoModifier,
                      FWindow->CellCentre(ACol, ARow));
    ClickUseAsRange();
  }

  void ClickUseAsRange() {
    QMenu& Menu = *Form().MenuGrid;
    QVERIFY(Menu.isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(&Menu));
    QVERIFY(Form().ActionUseAsRange->isEnabled());
    QTest::mouseClick(&Menu, Qt::LeftButton, Qt::NoModifier,
                      Menu.actionGeometry(Form().ActionUseAsRange).center());
    QTRY_VERIFY(!Menu.isVisible());
  }

  QString DateBegin() { return Form().StaticTextDateBegin->text(); }
  QString DateArr() { return Form().StaticTextDateArr->text(); }
  // The status line's two lines before any cut (statusLineCutsALongNameAndShowsItWhole checks
  // the cut).
  QString Status() { return Form().StaticTextStatus->Lines().join(u'\n'); }
  // The grid's date-time text of row ARow.
  QString DateOfRow(int ARow) { return FWindow->CellText(1, ARow); }
  // The status line's second line for Delete Index on row ARow.
  QString DeleteTarget(int ARow) {
    return QStringLiteral("Delete Index: record %1, ").arg(ARow) + DateOfRow(ARow);
  }

  // Saves the range Begin..Arr with Button3 or Button4 as Name in the test's folder.
  void Save(QPushButton* Button, const QString& Begin, const QString& Arr, const QString& Name) {
    FWindow->TypeIntoField(Form().SpinEditIndexBegin, Begin);
    FWindow->TypeIntoField(Form().SpinEditIndexArr, Arr);
    FWindow->Dialogs.Confirm(InFolder(Name));
    QTest::mouseClick(Button, Qt::LeftButton);
  }

 private slots:
  void init() {
    FFolder = std::make_unique<testsupport::TTempFolder>();
    FWindow = std::make_unique<TWindow>();
  }

  void cleanup() {
    CloseWindowAndCheck(FWindow);
    FFolder.reset();
  }

  // --- where the new controls sit ---

  void newControlsSitInFreePlacesOfTheBottomPanel() {
    QCOMPARE(Form().ButtonGoTo->geometry(), QRect(896, 33, 125, 25));
    QCOMPARE(Form().ButtonGoTo->text(), QStringLiteral(u"Go to\u2026"));
    QVERIFY(Form().ButtonGoTo->shortcut().isEmpty());
    QCOMPARE(Form().StaticTextDateBegin->geometry(), QRect(320, 32, 216, 15));
    QCOMPARE(Form().StaticTextDateArr->geometry(), QRect(320, 48, 216, 15));
    QCOMPARE(Form().StaticTextStatus->geometry(), QRect(10, 31, 305, 34));
    for (window::TFixedText* Text :
         {Form().StaticTextDateBegin, Form().StaticTextDateArr, Form().StaticTextStatus}) {
      QCOMPARE(Text->parentWidget(), Form().Panel2);
      QCOMPARE(Text->focusPolicy(), Qt::NoFocus);
    }
    // The dates end beside the range fields; their lines are whole in height.
    QCOMPARE(Form().StaticTextDateBegin->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    QCOMPARE(Form().StaticTextDateBegin->geometry().right() + 1, 536);
    const int LineHeight = Form().StaticTextStatus->fontMetrics().height();
    QVERIFY(LineHeight <= Form().StaticTextDateBegin->contentsRect().height());
    QVERIFY(2 * LineHeight <= Form().StaticTextStatus->contentsRect().height());

    // No two controls of the panel overlap, with the longest texts of the counter and the
    // label, at the default size and larger; the new ones stay where they are.
    FWindow->Open(WriteFile(RecordsWith(3)));
    Form().StaticTextNbRec->SetText(QStringLiteral("Amount of records : 2147483647"));
    Form().LabelS->SetText(QStringLiteral("14 2147483647"));
    const QList<QWidget*> Controls =
        Form().Panel2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
#ifdef METEODAT_WITH_CHART
    QCOMPARE(Controls.size(), 15);
#else
    QCOMPARE(Controls.size(), 14);  // no Chart button
#endif
    for (const QSize Size : {QSize(1113, 519), QSize(1600, 900)}) {
      Form().resize(Size);
      QTRY_COMPARE(Form().size(), Size);
      QCOMPARE(Form().ButtonGoTo->geometry(), QRect(896, 33, 125, 25));
      QCOMPARE(Form().StaticTextStatus->geometry(), QRect(10, 31, 305, 34));
      for (qsizetype First = 0; First < Controls.size(); ++First) {
        QVERIFY2(Form().Panel2->rect().contains(Controls[First]->geometry()),
                 qPrintable(Controls[First]->objectName()));
        for (qsizetype Second = First + 1; Second < Controls.size(); ++Second) {
          QVERIFY2(
              !Controls[First]->geometry().intersects(Controls[Second]->geometry()),
              qPrintable(Controls[First]->objectName() + " and " + Controls[Second]->objectName()));
        }
      }
    }
  }

  // --- Go to ---

  void goToWindowIsSeparateAndStaysOpen() {
    QVERIFY(!GoTo().isVisible());
    QTest::mouseClick(Form().ButtonGoTo, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(&GoTo()));
    QVERIFY(GoTo().isWindow());
    QCOMPARE(GoTo().windowModality(), Qt::NonModal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(GoTo().windowTitle(), QStringLiteral("Go to"));
    QCOMPARE(GoTo().ButtonGo->text(), QStringLiteral("Go"));
    QCOMPARE(GoTo().EditGoTo->placeholderText(),
             QStringLiteral("record number, or date and time: 2024-03-01 06:00"));
    QTRY_VERIFY(GoTo().EditGoTo->hasFocus());
    // The main window still takes clicks, and a second Go to… brings the same window back.
    FWindow->Open(WriteFile(RecordsWith(4)));
    QCOMPARE(Form().Store.RecordCount(), 4);
    GoToByUser(QStringLiteral("2"), true);
    QVERIFY(GoTo().isVisible());
    QCOMPARE(Form().findChildren<window::TFormGoTo*>().size(), 1);
    QCOMPARE(Form().SelectedRow, 2);
  }

  void goToMovesTheCurrentCellAsAClick_data() {
    QTest::addColumn<bool>("InTimeOrder");
    QTest::addColumn<int>("ClickedColumn");  // 0: no cell chosen before
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<bool>("Enter");
    QTest::addColumn<int>("Row");
    QTest::newRow("record number, Enter") << true << 5 << "7" << true << 7;
    QTest::newRow("record number with + and zeros, Go") << true << 0 << "+007" << false << 7;
    QTest::newRow("a record far down is scrolled into view") << true << 3 << "95" << true << 95;
    QTest::newRow("a date: its first record") << true << 2 << "2024-01-03" << false << 3;
    QTest::newRow("a moment after a record: the next")
        << true << 0 << "2024-01-03T00:00:01" << true << 4;
    QTest::newRow("unsorted, a date: the earliest at or after it")
        << false << 4 << "2024-01-02" << true << 4;
    QTest::newRow("unsorted, the exact time") << false << 0 << "2024-01-03 06:00" << false << 1;
    QTest::newRow("unsorted, spaces around") << false << 2 << "  2024-01-04 00:00:01 " << true << 3;
  }

  void goToMovesTheCurrentCellAsAClick() {
    QFETCH(bool, InTimeOrder);
    QFETCH(int, ClickedColumn);
    QFETCH(QString, Typed);
    QFETCH(bool, Enter);
    QFETCH(int, Row);
    FWindow->Open(WriteFile(InTimeOrder ? RecordsWith(100) : RecordsWith(5, Unsorted)));
    if (ClickedColumn > 0) FWindow->ClickCell(ClickedColumn, 2);
    const int Column = ClickedColumn > 0 ? ClickedColumn : 1;
    GoToByUser(Typed, Enter);
    QCOMPARE(GoTo().StaticTextGoTo->text(),
             QStringLiteral("Record %1: ").arg(Row) + DateOfRow(Row));
    QCOMPARE(Form().LabelS->text(), QStringLiteral("%1 %2").arg(Column).arg(Row));
    QCOMPARE(Form().SelectedRow, Row);
    QCOMPARE(Grid().Col(), Column);
    QCOMPARE(Grid().Row(), Row);
    QCOMPARE(Grid().Selection(), QRect(Column, Row, 1, 1));
    const QRect Cell = Grid().visualRect(Grid().model()->index(Row - 1, Column - 1));
    QVERIFY(Grid().viewport()->rect().contains(Cell));
    QVERIFY(GoTo().isVisible());
    // Delete Index then deletes the record gone to.
    const QString Following = FWindow->CellText(2, Row + 1);
    FWindow->Delete();
    QCOMPARE(FWindow->CellText(2, Row), Following);
  }

  void goToTellsWhyNothingMoved_data() {
    QTest::addColumn<int>("Records");  // -1: no file opened
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<QString>("Told");
    QTest::newRow("no file yet") << -1 << "3"
                                 << "Open a file first.";
    QTest::newRow("record 0") << 10 << "0"
                              << "There is no record 0: the file holds 10 records.";
    QTest::newRow("beyond the last") << 10 << "+011"
                                     << "There is no record 11: the file holds 10 records.";
    QTest::newRow("beyond any record number")
        << 10 << "99999999999999"
        << "There is no record 99999999999999: the file holds 10 records.";
    QTest::newRow("one record") << 1 << "2"
                                << "There is no record 2: the file holds 1 record.";
    QTest::newRow("an empty file") << 0 << "1"
                                   << "There is no record 1: the file holds 0 records.";
    QTest::newRow("after the last record") << 10 << "2024-01-10 00:00:01"
                                           << "No record at or after 2024-01-10 00:00:01.";
    QTest::newRow("a date after the last") << 10 << "2024-01-11"
                                           << "No record at or after 2024-01-11 00:00:00.";
    QTest::newRow("not a date") << 10 << "soon"
                                << "\"soon\"" + DateForms;
    QTest::newRow("a negative number") << 10 << "-3"
                                       << "\"-3\"" + DateForms;
    QTest::newRow("nothing") << 10 << ""
                             << "\"\"" + DateForms;
    QTest::newRow("not a day") << 10 << "2024-02-30"
                               << "\"2024-02-30\" is not a day of the calendar.";
    QTest::newRow("a time zone")
        << 10 << "2024-01-01T06:00Z"
        << "\"2024-01-01T06:00Z\" has a time zone: time stamps hold the station's own clock, "
           "write the time without one.";
  }

  void goToTellsWhyNothingMoved() {
    QFETCH(int, Records);
    QFETCH(QString, Typed);
    QFETCH(QString, Told);
    if (Records >= 0) {
      FWindow->Open(WriteFile(RecordsWith(Records)));
      if (Records > 0) FWindow->ClickCell(3, 1);
    }
    const QString Label = Form().LabelS->text();
    const QRect Highlight = Grid().Selection();
    GoToByUser(Typed, false);
    QCOMPARE(GoTo().StaticTextGoTo->text(), Told);
    QCOMPARE(Form().LabelS->text(), Label);
    QCOMPARE(Form().SelectedRow, Records > 0 ? 1 : 0);
    QCOMPARE(Grid().Selection(), Highlight);
    QVERIFY(GoTo().isVisible());
    // cleanup checks that no error box came up.
  }

  // --- Use as range ---

  void useAsRangeTakesTheHighlightedRows_data() {
    QTest::addColumn<bool>("ByKey");
    QTest::addColumn<bool>("Highlight");  // Shift+click to row 7, or the current cell alone
    QTest::addColumn<int>("Last");
    QTest::newRow("right click, rows 3 to 7") << false << true << 7;
    QTest::newRow("context-menu key, rows 3 to 7") << true << true << 7;
    QTest::newRow("right click, the current cell alone") << false << false << 3;
  }

  void useAsRangeTakesTheHighlightedRows() {
    QFETCH(bool, ByKey);
    QFETCH(bool, Highlight);
    QFETCH(int, Last);
    FWindow->Open(WriteFile(RecordsWith(10)));
    FWindow->ClickCell(2, 3);
    if (Highlight) FWindow->ClickCell(4, 7, Qt::ShiftModifier);
    const QRect Before = Grid().Selection();
    QCOMPARE(Before, QRect(QPoint(2, 3), QPoint(Highlight ? 4 : 2, Last)));
    Form().SelectedRow = -1;  // so that a selection event would show
    if (ByKey) {
      QTest::keyClick(&Grid(), Qt::Key_Menu);
      ClickUseAsRange();
    } else {
      UseAsRangeByMouse(6, 9);
    }
    QCOMPARE(Form().SpinEditIndexBegin->text(), QStringLiteral("3"));
    QCOMPARE(Form().SpinEditIndexArr->text(), QString::number(Last));
    QCOMPARE(DateBegin(), "first: " + DateOfRow(3));
    QCOMPARE(DateArr(), "last: " + DateOfRow(Last));
    QCOMPARE(Grid().Selection(), Before);
    QCOMPARE(Grid().Col(), 2);
    QCOMPARE(Grid().Row(), 3);
    QCOMPARE(Form().LabelS->text(), QStringLiteral("2 3"));
    QCOMPARE(Form().SelectedRow, -1);
    // The range is the one saved.
    FWindow->Dialogs.Confirm(InFolder("range.dat"));
    QTest::mouseClick(Form().Button3, Qt::LeftButton);
    QCOMPARE(testsupport::ReadBytes(InFolder("range.dat").toStdString()).size(),
             static_cast<std::size_t>(Last - 3 + 1) * THistoryRecord::Size);
  }

  void useAsRangeNeedsDataRows() {
    // Before a load the grid takes no click at all.
    QTest::mouseClick(Grid().viewport(), Qt::RightButton, Qt::NoModifier, QPoint(100, 10));
    QVERIFY(!Form().MenuGrid->isVisible());
    FWindow->Open(WriteFile({}));
    QTest::mouseClick(Grid().viewport(), Qt::RightButton, Qt::NoModifier, QPoint(100, 10));
    QVERIFY(Form().MenuGrid->isVisible());
    QVERIFY(!Form().ActionUseAsRange->isEnabled());
    QTest::keyClick(Form().MenuGrid, Qt::Key_Escape);
    QTRY_VERIFY(!Form().MenuGrid->isVisible());
    QCOMPARE(Form().SpinEditIndexBegin->text(), QStringLiteral("0"));
    QCOMPARE(Form().SpinEditIndexArr->text(), QStringLiteral("1"));
  }

  // --- the range's dates ---

  void rangeDatesFollowTheFields() {
    QCOMPARE(DateBegin(), QString());
    QCOMPARE(DateArr(), QString());
    FWindow->Open(WriteFile(RecordsWith(10)));
    QCOMPARE(DateBegin(), "first: " + DateOfRow(1));
    QCOMPARE(DateArr(), "last: " + DateOfRow(10));
    QVERIFY(!DateBegin().contains(u'\u2026'));

    // Typing: at once, before the field loses the focus.
    window::TSpinEdit& Begin = *Form().SpinEditIndexBegin;
    window::TSpinEdit& Arr = *Form().SpinEditIndexArr;
    QTest::mouseClick(&Begin, Qt::LeftButton, Qt::NoModifier, QPoint(10, Begin.height() / 2));
    QTest::keyClick(&Begin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&Begin, QStringLiteral("4"));
    QVERIFY(Begin.hasFocus());
    QCOMPARE(DateBegin(), "first: " + DateOfRow(4));
    // The step keys and buttons.
    QTest::keyClick(&Begin, Qt::Key_Up);
    QCOMPARE(DateBegin(), "first: " + DateOfRow(5));
    QTest::mouseClick(&Arr, Qt::LeftButton, Qt::NoModifier,
                      windowtest::ButtonCentre(Arr, QStyle::SC_SpinBoxDown));
    QCOMPARE(Arr.text(), QStringLiteral("9"));
    QCOMPARE(DateArr(), "last: " + DateOfRow(9));
    QTest::keyClick(&Arr, Qt::Key_Down);
    QCOMPARE(DateArr(), "last: " + DateOfRow(8));

    // What a save would write: a range cut to the records, an empty one.
    FWindow->TypeIntoField(&Begin, QStringLiteral("-5"));
    QCOMPARE(Begin.text(), QStringLiteral("1"));
    QCOMPARE(DateBegin(), "first: " + DateOfRow(1));
    FWindow->TypeIntoField(&Begin, QStringLiteral("x"));
    QCOMPARE(DateBegin(), "first: " + DateOfRow(1));
    FWindow->TypeIntoField(&Begin, QStringLiteral("9"));
    QCOMPARE(DateBegin(), QStringLiteral("no records in the range"));
    QCOMPARE(DateArr(), QString());

    // A refill sets the fields again; the dates come with the refill's formatter.
    FWindow->Settings.ShortDatePattern = "yyyy-mm-dd";
    FWindow->TypeIntoField(&Begin, QStringLiteral("2"));
    QCOMPARE(DateBegin(), "first: " + DateOfRow(2));
    QVERIFY(!DateBegin().contains(QStringLiteral("2024-")));
    FWindow->Delete();
    QCOMPARE(DateBegin(), QStringLiteral("first: 2024-01-01"));
    QCOMPARE(DateArr(), QStringLiteral("last: 2024-01-10"));
  }

  void rangeDatesTellAStampThatCannotBeShown() {
    const double NotANumber = std::numeric_limits<double>::quiet_NaN();
    FWindow->Open(WriteFile(RecordsWith(3, {{3, Stamp, NotANumber}})));
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{"Invalid floating point operation."});
    QCOMPARE(DateBegin(), "first: " + DateOfRow(1));
    QCOMPARE(DateArr(), QStringLiteral("last: (Invalid floating point operation)"));
  }

  // --- the status line ---

  void statusLineTellsTheFileAndTheLastEvent() {
    QCOMPARE(Status(), QStringLiteral("No file open\n"));
    FWindow->Open(WriteFile(RecordsWith(10, {{3, THistoryRecord::OffsetTempOutdoor, 999.0},
                                             {7, THistoryRecord::OffsetWindSpeed, 60.0}})));
    QCOMPARE(Status(), QStringLiteral("history.dat: 10 records\n"));

    FWindow->ClickCell(2, 1);
    FWindow->Delete();
    QCOMPARE(Status(), "history.dat: 9 records, 1 deleted, not saved \u00b7 Ctrl+Z undoes\n" +
                           DeleteTarget(1));
    // The Check window's "Delete records", both records of its out-of-range rule.
    QTest::mouseClick(Form().ButtonCheck, Qt::LeftButton);
    window::TFormCheck& Check = *Form().FormCheck;
    windowtest::ClickCheckBox(
        *Check.CheckBoxRules[static_cast<std::size_t>(datacheck::TRule::OutOfRange)]);
    FWindow->Dialogs.AnswerQuestion(true);
    QTest::mouseClick(Check.ButtonDeleteRecords, Qt::LeftButton);
    QCOMPARE(Status(), "history.dat: 7 records, 3 deleted, not saved \u00b7 Ctrl+Z undoes\n" +
                           DeleteTarget(1));
    Check.close();

    // Saves: a part and a text export leave the deletions unsaved, a whole history file not.
    Save(Form().Button3, "2", "4", "part");
    QCOMPARE(Status(),
             QStringLiteral("history.dat: 7 records, 3 deleted, not saved \u00b7 Ctrl+Z undoes\n"
                            "Saved 3 records to part.dat"));
    Save(Form().Button4, "1", "7", "all");
    QCOMPARE(Status(),
             QStringLiteral("history.dat: 7 records, 3 deleted, not saved \u00b7 Ctrl+Z undoes\n"
                            "Saved 7 records to all.csv"));
    Save(Form().Button3, "1", "1", "one.dat");
    QCOMPARE(Status(),
             QStringLiteral("history.dat: 7 records, 3 deleted, not saved \u00b7 Ctrl+Z undoes\n"
                            "Saved 1 record to one.dat"));
    // Every record to another file: the open file on disk still holds the deleted ones.
    Save(Form().Button3, "1", "7", "all");
    QCOMPARE(Status(), QStringLiteral("history.dat: 7 records, 3 deleted, not saved \u00b7 Ctrl+Z "
                                      "undoes\n7 records saved to all.dat; history.dat on disk "
                                      "still holds 3 deleted records"));
    // Every record over the open file saves them.
    Save(Form().Button3, "1", "7", "history.dat");
    QCOMPARE(Status(), QStringLiteral("history.dat: 7 records\nSaved 7 records to history.dat"));

    // Failures: told in the error box as before, and in the status line.
    Save(Form().Button3, "1", "7", "no such folder/lost");
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts().size(), qsizetype{1});
    QCOMPARE(Status(), QStringLiteral("history.dat: 7 records\nCould not save lost.dat"));
    FWindow->Open(InFolder("missing.dat"));
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{"File not found."});
    QCOMPARE(Status(), QStringLiteral("history.dat: 7 records\n"
                                      "Could not open missing.dat; the grid still shows "
                                      "history.dat"));
    // A new file: nothing chosen yet, so the second line is empty.
    FWindow->Open(InFolder("part.dat"));
    QCOMPARE(Status(), QStringLiteral("part.dat: 3 records\n"));
  }

  void statusLineTellsWhatDeleteIndexTakes() {
    FWindow->Open(WriteFile(RecordsWith(30)));
    QCOMPARE(Status(), QStringLiteral("history.dat: 30 records\n"));
    FWindow->ClickCell(3, 17);
    QCOMPARE(Status(), "history.dat: 30 records\n" + DeleteTarget(17));
    QVERIFY(Status().endsWith(QStringLiteral("Delete Index: record 17, 1/17/24")));
    // The keys and the wheel move the current cell, and the line follows.
    QTest::keyClick(&Grid(), Qt::Key_Down);
    QCOMPARE(Status(), "history.dat: 30 records\n" + DeleteTarget(18));
    QWheelEvent Wheel(Grid().viewport()->rect().center(), Grid().viewport()->mapToGlobal(QPoint()),
                      QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(Grid().viewport(), &Wheel);
    QCOMPARE(Status(), "history.dat: 30 records\n" + DeleteTarget(19));
    // An event is told until the current cell moves again.
    Save(Form().Button3, "1", "2", "two");
    QCOMPARE(Status(), QStringLiteral("history.dat: 30 records\nSaved 2 records to two.dat"));
    QTest::keyClick(&Grid(), Qt::Key_Up);
    QCOMPARE(Status(), "history.dat: 30 records\n" + DeleteTarget(18));
    // After the delete the row names the record that followed.
    const QString Following = DeleteTarget(19).section(u',', 1);
    FWindow->Delete();
    QCOMPARE(Status(), "history.dat: 29 records, 1 deleted, not saved \u00b7 Ctrl+Z undoes\n" +
                           DeleteTarget(18));
    QCOMPARE(DeleteTarget(18).section(u',', 1), Following);
    // A file without records: no record current, nothing told.
    FWindow->Dialogs.AnswerSaveQuestion(window::TSaveAnswer::Discard);
    FWindow->Open(WriteFile({}, QStringLiteral("empty.dat")));
    QCOMPARE(Form().SelectedRow, 0);
    QCOMPARE(Status(), QStringLiteral("empty.dat: 0 records\n"));
#ifndef Q_OS_WIN
    // The line holds the longest of these texts in full. (Not under Wine, whose offscreen
    // platform hints DejaVu Sans in full, 8 pixels wider than fontconfig does, and not in a
    // font of Windows.)
    Form().StaticTextStatus->SetLines(
        {QString(), QStringLiteral("Delete Index: record 38347920, 12/31/99 12:59:59 pm")});
    QVERIFY(!Form().StaticTextStatus->text().contains(u'\u2026'));
#endif
  }

  void statusLineAfterAFailedFirstOpen() {
    FWindow->Open(InFolder("missing.dat"));
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{"File not found."});
    QCOMPARE(Status(), QStringLiteral("No file open\nCould not open missing.dat"));
  }

  void statusLineCutsALongNameAndShowsItWhole() {
    const QString Name = QString(60, u'n') + QStringLiteral(".dat");
    FWindow->Open(WriteFile(RecordsWith(2), Name));
    const QString Whole = Name + QStringLiteral(": 2 records");
    const QStringList Shown = Form().StaticTextStatus->text().split(u'\n');
    QCOMPARE(Shown.size(), 2);
    QVERIFY(Shown[0].endsWith(u'\u2026'));
    QVERIFY(Form().StaticTextStatus->fontMetrics().horizontalAdvance(Shown[0]) <=
            Form().StaticTextStatus->contentsRect().width());
    QCOMPARE(Shown[1], QString());
    QCOMPARE(Form().StaticTextStatus->toolTip(), Whole);
    // A failed Open names both files, the second line cut likewise.
    FWindow->Open(InFolder("missing.dat"));
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{"File not found."});
    const QString Event = "Could not open missing.dat; the grid still shows " + Name;
    QVERIFY(Form().StaticTextStatus->text().split(u'\n')[1].endsWith(u'\u2026'));
    QCOMPARE(Form().StaticTextStatus->toolTip(), Whole + u'\n' + Event);
    QCOMPARE(Form().StaticTextStatus->geometry(), QRect(10, 31, 305, 34));
  }
};

METEODAT_WINDOW_TEST_MAIN(TFormMainDatesTest)

#include "FormMainDatesTest.moc"
