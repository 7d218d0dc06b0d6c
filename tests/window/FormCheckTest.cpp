// SPDX-License-Identifier: GPL-3.0-or-later
// The data check in the window: the Check button and window, choosing a finding in the grid,
// "Delete records", the marked cells, the list made again after every refill, and sorting.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "datacheck/DataCheck.h"
#include "history/HistoryRecord.h"
#include "window/FindingList.h"
#include "window/FormCheck.h"
#include "window/RecordGrid.h"
#include "window/StaticText.h"
#include "presentation/Windows1252.h"
#include "tests/window/WindowTestSupport.h"
#include "tests/support/TestFiles.h"

using history::THistoryRecord;
using windowtest::ClickCheckBox;
using windowtest::CloseWindowAndCheck;
using windowtest::RecordsWith;
using windowtest::TBadValue;
using windowtest::TWindow;

namespace {

// Ten records, two of them out of range: a temperature of 999 in record 3, a wind of 60 m/s in
// record 7. Their texts never fail.
const std::vector<TBadValue> TwoBad = {{3, THistoryRecord::OffsetTempOutdoor, 999.0},
                                       {7, THistoryRecord::OffsetWindSpeed, 60.0}};

// Twelve records: out of range in 3, 9 and 11; in record 5 a humidity of 0, out of range and,
// through the dew point, a record that cannot be shown (the Open's error box tells it, and the
// status line names it after every refill).
const std::vector<TBadValue> FourBad = {{3, THistoryRecord::OffsetTempOutdoor, 999.0},
                                        {5, THistoryRecord::OffsetHumidityOutdoor, 0.0},
                                        {9, THistoryRecord::OffsetWindSpeed, 60.0},
                                        {11, THistoryRecord::OffsetTempOutdoor, -100.0}};
// The text is looked for in two places: whole in the error box after the Open, and as the tail of
// the status line once the records have been refilled.
const QString ZeroDivide = QStringLiteral("Floating point division by zero.");

// Findings compared field by field, a value that is not a number equal to another one.
bool SameFindings(const std::vector<datacheck::TFinding>& Left,
                  const std::vector<datacheck::TFinding>& Right) {
  // Plain == would call two equal lists different as soon as both hold a NaN in the same place,
  // because NaN compares unequal even to itself.
  const auto Same = [](double A, double B) { return A == B || (std::isnan(A) && std::isnan(B)); };
  // With both end iterators given, lists of different length compare unequal and neither is read
  // past its end. The order of the findings counts too.
  return std::equal(Left.begin(), Left.end(), Right.begin(), Right.end(),
                    [&](const datacheck::TFinding& A, const datacheck::TFinding& B) {
                      return A.RecordNumber == B.RecordNumber && A.Rule == B.Rule &&
                             A.Field == B.Field && Same(A.Value, B.Value) &&
                             Same(A.Reference, B.Reference);
                    });
}

// The data check hands out its texts as Windows-1252 bytes, while the widgets hold QString. Going
// through UTF-8 keeps characters outside ASCII intact in the comparisons.
QString Decoded(std::string_view Bytes) {
  return QString::fromUtf8(presentation::Utf8FromWindows1252(Bytes));
}

}  // namespace

// Drives the real main window and its Check window with mouse and key events, then compares the
// list, the marks, the store and the dialogs with values worked out in the test. A typical test
// writes a history file, opens it, clicks Check and reads the list model. QtTest runs the private
// slots as tests, and a slot ending in _data supplies the rows for the slot of the same name; the
// helpers in the plain private section are not run by themselves.
class TFormCheckTest : public QObject {
  Q_OBJECT

 private:
  // The window owns the model the tester watches, so the window has to outlive the tester. All
  // three members are made anew in init() and released in cleanup().
  std::unique_ptr<TWindow> FWindow;
  std::unique_ptr<testsupport::TTempFolder> FFolder;
  std::unique_ptr<QAbstractItemModelTester> FListTester;

  // This and the accessors below dereference what init() made, so they can be used only between
  // init() and cleanup().
  window::TFormMain& Form() { return FWindow->Form(); }
  window::TStringGrid& Grid() { return *Form().StringGrid; }
  window::TFormCheck& Check() { return *Form().FormCheck; }
  window::TFindingList& List() { return *Check().ListFindings; }
  const window::TFindingListModel& ListModel() { return List().Model(); }

  // Returns the path to pass to Open. The default name is the same on every call, so a test that
  // needs a second file gives another name, as the refill test does with other.dat.
  QString WriteFile(const std::vector<THistoryRecord>& Content,
                    const QString& Name = QStringLiteral("history.dat")) {
    const QString Path = QString::fromStdString(*FFolder / Name.toStdString());
    windowtest::WriteRecords(Path, Content);
    return Path;
  }

  void ClickCheck() { QTest::mouseClick(Form().ButtonCheck, Qt::LeftButton); }

  // What the check finds in the store now, with the formatter of the last refill.
  std::vector<datacheck::TFinding> Expected() {
    // Runs the check again over records 1 to RecordCount with default limits, independently of the
    // window's list. The formatter is dereferenced, so a file must have been opened first. The
    // time of the check is taken anew here, a little later than the window took its own.
    return datacheck::FindBadRecords(Form().Store, 1, Form().Store.RecordCount(),
                                     datacheck::TCheckLimits{}, *Grid().Model().Formatter(),
                                     datacheck::NowTimestamp());
  }

  // The records the list names, ascending, each once.
  QList<int> RecordsInList() {
    // The set both sorts and drops repeats: findings in records 7, 3 and 3 give {3, 7}. The result
    // therefore does not depend on how the list is sorted or how many findings a record has.
    std::set<int> Numbers;
    for (int Row = 0; Row < ListModel().rowCount(); ++Row) {
      Numbers.insert(ListModel().FindingAt(Row).RecordNumber);
    }
    return QList<int>(Numbers.begin(), Numbers.end());
  }

  // Makes the next selection event visible even when it reports what LabelS already shows.
  void ForgetChoice() {
    // Neither value can come from choosing a finding: the label then shows a column and a record
    // number, and the row is a record number from 1 up. If both are still there later, no choice
    // was reported.
    Form().LabelS->SetText(QStringLiteral("none"));
    Form().SelectedRow = -1;
  }

  // The first row of the list with a finding of record Number, or -1.
  int RowOf(int Number) {
    // Goes by the current order of the list, so a row kept from before a sort or a refill may
    // belong to another record. The result -1 has no cell to click; callers ask for records whose
    // file gives them a finding.
    for (int Row = 0; Row < ListModel().rowCount(); ++Row) {
      if (ListModel().FindingAt(Row).RecordNumber == Number) return Row;
    }
    return -1;
  }

  // Reads the model and not the painted cell, so a text cut off by a narrow column still comes
  // back whole.
  QString ListText(int Row, int Column) {
    return ListModel().data(ListModel().index(Row, Column)).toString();
  }

  // Works through the same mouse events a user causes, so selection and the jump in the grid both
  // follow. The modifiers let a test build up a selection with Ctrl or Shift.
  void ClickFinding(int Row, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    const QModelIndex Index = ListModel().index(Row, window::FindingColumnRecord);
    // The rectangle of a row scrolled out of sight lies outside the viewport, and a click at its
    // centre would miss the list. Scrolling has to come before visualRect is asked.
    List().scrollTo(Index);
    QTest::mouseClick(List().viewport(), Qt::LeftButton, Modifiers,
                      List().visualRect(Index).center());
  }

  // Clicks the middle of the section, away from its edges, where a header takes the press as the
  // start of a resize and not as a request to sort.
  void ClickHeader(int Column) {
    QHeaderView& Header = *List().horizontalHeader();
    QTest::mouseClick(
        Header.viewport(), Qt::LeftButton, Qt::NoModifier,
        QPoint(Header.sectionViewportPosition(Column) + Header.sectionSize(Column) / 2,
               Header.height() / 2));
  }

  // A pixel of data cell (ACol, ARow) beside its text, as painted.
  QColor CellColour(int ACol, int ARow) {
    // Grid cells count from 1, with row 0 and column 0 for the headings, while the model counts
    // from 0: cell (4, 3) is model row 2, column 3.
    const QModelIndex Index = Grid().model()->index(ARow - 1, ACol - 1);
    Grid().scrollTo(Index);
    const QRect Cell = Grid().visualRect(Index);
    // Two pixels in from the corner is inside the cell's border and still clear of the text, so
    // the colour read is the background.
    return Grid().viewport()->grab().toImage().pixelColor(Cell.topLeft() + QPoint(2, 2));
  }

  // A failing QCOMPARE or QVERIFY2 returns from this helper only. The test is marked as failed,
  // but the calling slot goes on with its next statement.
  void CompareStore(const std::vector<THistoryRecord>& Content) {
    // Comparing the sizes first also guards the loop, which indexes the store by positions taken
    // from Content.
    QCOMPARE(Form().Store.RecordCount(), static_cast<int>(Content.size()));
    for (std::size_t Index = 0; Index < Content.size(); ++Index) {
      QVERIFY2(Form().Store.Records()[Index] == Content[Index],
               qPrintable(QStringLiteral("record %1").arg(Index + 1)));
    }
  }

 private slots:
  // QtTest calls this before every test function and every data row, so no row sees the window,
  // store or files of another.
  void init() {
    FFolder = std::make_unique<testsupport::TTempFolder>();
    FWindow = std::make_unique<TWindow>();
    // From here on the tester checks the model's consistency at each change it signals, so a
    // refill or sort that breaks the rules for item models fails the running test even without a
    // check of its own.
    FListTester = std::make_unique<QAbstractItemModelTester>(
        &List().Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
  }

  // The order matters: the tester goes first because it refers to a model inside the window, and
  // the folder last so that it outlives the window that opened files from it.
  void cleanup() {
    FListTester.reset();
    CloseWindowAndCheck(FWindow);
    FFolder.reset();
  }

  // Needs no file: it looks at the layout alone, with the neighbouring texts made as wide as they
  // can get.
  void checkButtonSitsInAFreePlaceOfItsPanel() {
    QPushButton& Button = *Form().ButtonCheck;
    QCOMPARE(Button.parentWidget(), Form().Panel2);
    QCOMPARE(Button.text(), QStringLiteral("Check"));
    QVERIFY(Button.shortcut().isEmpty());
    QVERIFY(Button.focusPolicy() & Qt::TabFocus);
    // With the longest texts the counter and the label can show.
    Form().StaticTextNbRec->SetText(QStringLiteral("Amount of records : 2147483647"));
    // The label reads "column record", so the largest 32-bit number after a two-digit column
    // stands for the widest case.
    Form().LabelS->SetText(QStringLiteral("14 2147483647"));
    QVERIFY(Form().Panel2->rect().contains(Button.geometry()));
    // Geometry is given relative to the parent, so rectangles can be compared only between
    // siblings. Deeper descendants are left out because theirs are in other coordinates.
    for (QWidget* Other : Form().Panel2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (Other == &Button) continue;
      QVERIFY2(!Other->geometry().intersects(Button.geometry()), qPrintable(Other->objectName()));
    }
  }

  // Checks the list against a second run of the check, cell by cell, and then the summary against
  // counts made from the same findings.
  void checkWindowListsTheFindingsOfTheWholeStore() {
    FWindow->Open(WriteFile(RecordsWith(10, TwoBad)));
    // The Check window exists from the start but stays hidden; opening a file with bad records
    // does not bring it up.
    QVERIFY(!Check().isVisible());
    ClickCheck();
    QVERIFY(Check().isVisible());
    QVERIFY(Check().isWindow());
    QCOMPARE(Check().windowModality(), Qt::NonModal);
    QCOMPARE(Check().windowTitle(), QStringLiteral("Check"));

    const std::vector<datacheck::TFinding> Findings = Expected();
    // This also fixes the order. From here on, row N of the list and Findings[N] are the same
    // finding, which the loop over the rows relies on.
    QVERIFY(SameFindings(ListModel().Findings(), Findings));
    QCOMPARE(RecordsInList(), (QList<int>{3, 7}));
    const QStringList Headers = {"Record", "Date", "Field", "Value", "Rule", "Finding"};
    for (int Column = 0; Column < window::FindingColumnCount; ++Column) {
      QCOMPARE(ListModel().headerData(Column, Qt::Horizontal).toString(), Headers[Column]);
    }
    const presentation::TRecordFormatter& Formatter = *Grid().Model().Formatter();
    for (int Row = 0; Row < ListModel().rowCount(); ++Row) {
      const datacheck::TFinding& Finding = Findings[static_cast<std::size_t>(Row)];
      QCOMPARE(ListText(Row, window::FindingColumnRecord), QString::number(Finding.RecordNumber));
      // The date must read exactly as in column 1 of the grid for the same record, so both have to
      // use the same formatter.
      QCOMPARE(ListText(Row, window::FindingColumnDate),
               FWindow->CellText(1, Finding.RecordNumber));
      QCOMPARE(ListText(Row, window::FindingColumnField),
               Decoded(datacheck::FieldName(Finding.Field)));
      QCOMPARE(ListText(Row, window::FindingColumnValue),
               Decoded(datacheck::ValueText(Finding, Formatter)));
      QCOMPARE(ListText(Row, window::FindingColumnRule),
               Decoded(datacheck::RuleName(Finding.Rule)));
      QCOMPARE(ListText(Row, window::FindingColumnText),
               Decoded(datacheck::FindingText(Finding, Formatter)));
    }

    // The summary: per rule its findings and records, a rule without findings cannot be checked.
    const auto Counts = datacheck::CountByRule(Findings);
    for (std::size_t Rule = 0; Rule < datacheck::RuleCount; ++Rule) {
      // A record can break one rule in several fields. Findings are counted one by one, but the
      // set counts such a record once.
      std::set<int> RuleRecords;
      for (const datacheck::TFinding& Finding : Findings) {
        if (static_cast<std::size_t>(Finding.Rule) == Rule)
          RuleRecords.insert(Finding.RecordNumber);
      }
      QCOMPARE(Check().CheckBoxRules[Rule]->text(),
               Decoded(datacheck::RuleName(static_cast<datacheck::TRule>(Rule))));
      QCOMPARE(Check().CheckBoxRules[Rule]->isEnabled(), Counts[Rule] > 0);
      QVERIFY(!Check().CheckBoxRules[Rule]->isChecked());
      // Takes the part before the first space, so "3 findings" gives "3" and the singular or
      // plural word after it plays no part here.
      QCOMPARE(Check().LabelRuleFindings[Rule]->text().section(u' ', 0, 0),
               QString::number(Counts[Rule]));
      QCOMPARE(Check().LabelRuleRecords[Rule]->text().section(u' ', 0, 0),
               QString::number(RuleRecords.size()));
    }
    QCOMPARE(Check().LabelTotal->text(),
             QStringLiteral("%1 findings in 2 of 10 records.").arg(Findings.size()));
    // Nothing is selected or checked yet, so there is nothing to delete.
    QVERIFY(!Check().ButtonDeleteRecords->isEnabled());

    // The main window goes on taking clicks.
    FWindow->ClickCell(2, 5);
    // The click on row 5 reached the grid while the Check window was still open, which a modal
    // window would have prevented.
    QCOMPARE(Form().SelectedRow, 5);
  }

  void choosingAFindingMakesItsCellCurrent_data() {
    QTest::addColumn<QString>("How");
    QTest::newRow("a click") << "click";
    QTest::newRow("a click on the current finding again") << "click again";
    QTest::newRow("the Down key") << "Down";
  }

  // With 300 records and the finding in record 280, the grid has to scroll to show the cell, so
  // the test covers the scrolling as well as the current cell.
  void choosingAFindingMakesItsCellCurrent() {
    QFETCH(QString, How);
    const std::vector<THistoryRecord> Content =
        RecordsWith(300, {{20, THistoryRecord::OffsetTempOutdoor, 999.0},
                          {280, THistoryRecord::OffsetWindSpeed, 60.0}});
    FWindow->Open(WriteFile(Content));
    ClickCheck();
    QCOMPARE(RecordsInList(), (QList<int>{20, 280}));
    const int Row = RowOf(280);
    if (How == "click") {
      ClickFinding(Row);
    } else if (How == "click again") {
      ClickFinding(Row);
      // Moves the grid away while the finding stays current in the list. The second click then
      // changes nothing in the list's own current row, yet must bring the grid back, so reacting
      // to changes of the current row alone would not be enough.
      FWindow->ClickCell(1, 1);
      QCOMPARE(Form().SelectedRow, 1);
      ClickFinding(Row);
    } else {
      // RowOf gives the first finding of record 280, so the row above it is the last finding of
      // record 20, and one Down key crosses from one record to the other.
      ClickFinding(Row - 1);
      QCOMPARE(Form().SelectedRow, 20);
      QTest::keyClick(&List(), Qt::Key_Down);
    }
    const int Column = window::GridColumnOf(ListModel().FindingAt(Row).Field);
    QCOMPARE(Grid().Row(), 280);
    QCOMPARE(Grid().Col(), Column);
    QCOMPARE(Form().SelectedRow, 280);
    QCOMPARE(Form().LabelS->text(), QStringLiteral("%1 280").arg(Column));
    const QRect Cell = Grid().visualRect(Grid().model()->index(279, Column - 1));
    // The whole cell has to be in view, not just a part of it.
    QVERIFY(Grid().viewport()->rect().contains(Cell));

    // Delete Index removes exactly that record, and the list follows.
    FWindow->Delete();
    std::vector<THistoryRecord> Left = Content;
    // Record 280 is at offset 279, as records count from 1 and the vector from 0.
    Left.erase(Left.begin() + 279);
    CompareStore(Left);
    QCOMPARE(RecordsInList(), QList<int>{20});
  }

  // Plain clicks and keys move the grid, while those with Ctrl or Shift serve to build a selection
  // for deleting and must leave the main window's choice alone.
  void modifiedClicksAndKeysOnlySelect() {
    FWindow->Open(WriteFile(RecordsWith(10, TwoBad)));
    ClickCheck();
    ClickFinding(RowOf(7));
    QCOMPARE(Form().SelectedRow, 7);
    // Wipes the choice the plain click just made, so that any jump caused by the three modified
    // actions below would show.
    ForgetChoice();
    ClickFinding(RowOf(3), Qt::ControlModifier);
    QTest::keyClick(&List(), Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&List(), Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(Form().SelectedRow, -1);
    QCOMPARE(Form().LabelS->text(), QStringLiteral("none"));
    // The actions were not simply ignored: the list has a selection and the deletion is on offer.
    QVERIFY(List().selectionModel()->hasSelection());
    QVERIFY(Check().ButtonDeleteRecords->isEnabled());
  }

  // Chosen is the union of the records behind the selected findings and those of the checked
  // rules, ascending and without repeats. It is also filled in for the answer No, because the
  // question still names the count.
  void deleteRecordsDeletesTheChosenRecords_data() {
    QTest::addColumn<QList<int>>("Selected");  // a finding of each, the first clicked, then Ctrl
    QTest::addColumn<bool>("ShiftToLast");     // then a Shift+click on the last finding
    QTest::addColumn<QList<int>>("Rules");     // checked
    QTest::addColumn<QList<int>>("Chosen");
    QTest::addColumn<bool>("Yes");
    // The rules travel as int because the column is a QList<int>; the test turns them back into an
    // index of the check boxes.
    const int CannotBeShown = static_cast<int>(datacheck::TRule::CannotBeShown);
    const int OutOfRange = static_cast<int>(datacheck::TRule::OutOfRange);
    QTest::newRow("two findings selected")
        << QList<int>{3, 9} << false << QList<int>{} << QList<int>{3, 9} << true;
    QTest::newRow("a rule checked")
        << QList<int>{} << false << QList<int>{CannotBeShown} << QList<int>{5} << true;
    QTest::newRow("a rule and a finding of another record")
        << QList<int>{11} << false << QList<int>{CannotBeShown} << QList<int>{5, 11} << true;
    QTest::newRow("every finding by Shift: each record once")
        << QList<int>{3} << true << QList<int>{} << QList<int>{3, 5, 9, 11} << true;
    // The rule already covers records 3 and 9, so selecting their findings as well must not make
    // them count twice. Record 5 comes in through its humidity of 0.
    QTest::newRow("a rule and findings of its own")
        << QList<int>{3, 9} << false << QList<int>{OutOfRange} << QList<int>{3, 5, 9, 11} << true;
    QTest::newRow("answered No: nothing deleted")
        << QList<int>{3, 9} << false << QList<int>{} << QList<int>{3, 9} << false;
  }

  // Makes a choice in the list, confirms or refuses it, and then compares store, counters, grid,
  // list and status line with what should be left.
  void deleteRecordsDeletesTheChosenRecords() {
    QFETCH(QList<int>, Selected);
    QFETCH(bool, ShiftToLast);
    QFETCH(QList<int>, Rules);
    QFETCH(QList<int>, Chosen);
    QFETCH(bool, Yes);
    const std::vector<THistoryRecord> Content = RecordsWith(12, FourBad);
    FWindow->Open(WriteFile(Content));
    // Taking the box's text here empties the record of errors, so the comparison near the end sees
    // only boxes that came up after the Open.
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{ZeroDivide});
    ClickCheck();
    QCOMPARE(RecordsInList(), (QList<int>{3, 5, 9, 11}));
    QVERIFY(!Check().ButtonDeleteRecords->isEnabled());

    for (qsizetype Index = 0; Index < Selected.size(); ++Index) {
      // The first click has no modifier and starts the selection afresh; the later ones use Ctrl
      // to add to it, since a plain click would drop the rows chosen before.
      ClickFinding(RowOf(Selected[Index]), Index == 0 ? Qt::NoModifier : Qt::ControlModifier);
    }
    // Shift extends the selection from the row clicked last down to the end of the list.
    if (ShiftToLast) ClickFinding(ListModel().rowCount() - 1, Qt::ShiftModifier);
    for (int Rule : Rules) ClickCheckBox(*Check().CheckBoxRules[static_cast<std::size_t>(Rule)]);
    const std::vector<std::int32_t> Records = Check().ChosenRecords();
    QCOMPARE(QList<int>(Records.begin(), Records.end()), Chosen);

    // The answer must be set before the click, because the question is asked while the click is
    // still being handled.
    FWindow->Dialogs.AnswerQuestion(Yes);
    QTest::mouseClick(Check().ButtonDeleteRecords, Qt::LeftButton);
    QCOMPARE(FWindow->Dialogs.Questions.size(), std::size_t{1});
    QCOMPARE(FWindow->Dialogs.Questions[0].Title, windowtest::Application().Title());
    QCOMPARE(FWindow->Dialogs.Questions[0].Text,
             Chosen.size() == 1 ? QStringLiteral("Delete 1 record?")
                                : QStringLiteral("Delete %1 records?").arg(Chosen.size()));

    // Builds the expected store and the new numbers of its bad records. With 3 and 9 deleted,
    // record 5 moves to place 4 and record 11 to place 9, so BadLeft is {4, 9} and FivePlace is 4.
    std::vector<THistoryRecord> Left;
    QList<int> BadLeft;
    // Where record 5, which cannot be shown, is left; 0 when it is gone.
    int FivePlace = 0;
    for (int Number = 1; Number <= 12; ++Number) {
      // After the answer No nothing is skipped, so the expected store is the whole file and the
      // bad records keep their numbers.
      if (Yes && Chosen.contains(Number)) continue;
      Left.push_back(Content[static_cast<std::size_t>(Number - 1)]);
      if (Number == 5) FivePlace = static_cast<int>(Left.size());
      if (Number == 3 || Number == 5 || Number == 9 || Number == 11) {
        BadLeft.push_back(static_cast<int>(Left.size()));
      }
    }
    CompareStore(Left);
    const int Count = static_cast<int>(Left.size());
    QCOMPARE(Form().StaticTextNbRec->text(), QStringLiteral("Amount of records : %1").arg(Count));
    QCOMPARE(Form().SpinEditIndexBegin->text(), QStringLiteral("1"));
    QCOMPARE(Form().SpinEditIndexArr->text(), QString::number(Count));
    // One more than the number of records, for the heading row.
    QCOMPARE(Form().StringGrid->RowCount(), Count + 1);
    // Reading the last row shows that the grid is filled to its end after the deletion.
    QCOMPARE(FWindow->CellText(2, Count), QStringLiteral("1012.5"));
    QCOMPARE(RecordsInList(), BadLeft);
    QVERIFY(SameFindings(ListModel().Findings(), Expected()));
    // After a deletion the choice is gone with the list it was made in.
    QCOMPARE(Check().ButtonDeleteRecords->isEnabled(), !Yes);
    // The error box told of the record that cannot be shown after the Open; while it is
    // there, the status line names it at its new number instead.
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{});
    // The second line of the status text, or an empty string if there is none, which then passes
    // the check that no record is named.
    const QString Status = Form().StaticTextStatus->Lines().value(1);
    if (FivePlace == 0) {
      QVERIFY2(!Status.contains(QStringLiteral("cannot be shown")), qPrintable(Status));
    } else {
      // Only the beginning is compared, so the line may go on after the error text.
      QVERIFY2(Status.startsWith(
                   QStringLiteral("Record %1 cannot be shown: %2").arg(FivePlace).arg(ZeroDivide)),
               qPrintable(Status));
    }
  }

  // Thirty records a day apart: record 5 a thousand days back, a temperature of 999 in record
  // 8, a gap of 21 days before record 12, and from record 20 on the clock set back a day and a
  // half. The gap and the time jump are listed and counted, but no deletion takes them.
  void gapsAndTimeJumpsAreListedButNeverDeleted_data() {
    QTest::addColumn<QString>("How");
    QTest::addColumn<QList<int>>("Chosen");
    QTest::newRow("every finding, Ctrl+A") << "all" << QList<int>{5, 8};
    QTest::newRow("the time rule checked") << "time" << QList<int>{5};
    QTest::newRow("the gap and the jump alone") << "notes" << QList<int>{};
  }

  // Gaps and jumps describe the distance between two records, not a bad value in one of them, so
  // choosing them must leave the records in the store.
  void gapsAndTimeJumpsAreListedButNeverDeleted() {
    QFETCH(QString, How);
    QFETCH(QList<int>, Chosen);
    // Time stamps count in days, and record N normally has 45292 + (N - 1). Record 5 would have
    // 45296 and gets 44296, a thousand days earlier.
    std::vector<TBadValue> Bad = {{5, THistoryRecord::OffsetTimestamp, 45292.0 + 4 - 1000},
                                  {8, THistoryRecord::OffsetTempOutdoor, 999.0}};
    for (int Number = 12; Number <= 30; ++Number) {
      // Record 11 has 45302 and record 12 gets 45292 + 11 + 20 = 45323, the gap of 21 days. Record
      // 19 gets 45330 and record 20 gets 45329.5, so the clock steps back 12 hours although the
      // shift is a day and a half. The records after each break need the same shift, or a further
      // break would follow.
      Bad.push_back({Number, THistoryRecord::OffsetTimestamp,
                     45292.0 + (Number - 1) + 20 - (Number >= 20 ? 1.5 : 0.0)});
    }
    const std::vector<THistoryRecord> Content = RecordsWith(30, Bad);
    FWindow->Open(WriteFile(Content));
    ClickCheck();
    QCOMPARE(RecordsInList(), (QList<int>{5, 8, 12, 20}));
    const int Time = static_cast<int>(datacheck::TRule::Time);
    // The stray date of record 5, the gap at 12 and the jump at 20 fall under the same rule,
    // although only the first can be deleted.
    QCOMPARE(Check().LabelRuleFindings[Time]->text(), QStringLiteral("3 findings"));
    // Each says what it was held against, in the grid's dates.
    QCOMPARE(ListText(RowOf(12), window::FindingColumnText),
             QStringLiteral("gap of 21 days after record 11 at %1").arg(FWindow->CellText(1, 11)));
    QCOMPARE(ListText(RowOf(20), window::FindingColumnText),
             QStringLiteral("time jump 12 hours back from record 19 at %1; the records after it "
                            "go on from here")
                 .arg(FWindow->CellText(1, 19)));
    QVERIFY(ListText(RowOf(5), window::FindingColumnText)
                .startsWith(QStringLiteral("1000 days before the records around it (record 4 at %1")
                                .arg(FWindow->CellText(1, 4))));

    if (How == "all") {
      // Puts a current row into the list before Ctrl+A is sent to it.
      ClickFinding(0);
      QTest::keyClick(&List(), Qt::Key_A, Qt::ControlModifier);
      // The gap and the jump can be selected like other findings; they are left out later, when
      // the chosen records are worked out.
      QCOMPARE(List().selectionModel()->selectedRows().size(), ListModel().rowCount());
    } else if (How == "time") {
      ClickCheckBox(*Check().CheckBoxRules[static_cast<std::size_t>(Time)]);
    } else {
      ClickFinding(RowOf(12));
      ClickFinding(RowOf(20), Qt::ControlModifier);
    }
    const std::vector<std::int32_t> Records = Check().ChosenRecords();
    QCOMPARE(QList<int>(Records.begin(), Records.end()), Chosen);

    FWindow->Dialogs.AnswerQuestion(true);
    QTest::mouseClick(Check().ButtonDeleteRecords, Qt::LeftButton);
    std::vector<THistoryRecord> Left;
    for (int Number = 1; Number <= 30; ++Number) {
      if (!Chosen.contains(Number)) Left.push_back(Content[static_cast<std::size_t>(Number - 1)]);
    }
    CompareStore(Left);
    // With only the gap and the jump selected, the click on the button must not even ask a
    // question.
    if (Chosen.isEmpty()) {
      QVERIFY(FWindow->Dialogs.Questions.empty());
      return;
    }
    QCOMPARE(FWindow->Dialogs.Questions.size(), std::size_t{1});
    QCOMPARE(FWindow->Dialogs.Questions[0].Text,
             QStringLiteral("Delete %1?")
                 .arg(Chosen.size() == 1 ? QStringLiteral("1 record")
                                         : QStringLiteral("%1 records").arg(Chosen.size())));
    // The notes stay, at the records that took their place.
    const int Shift = static_cast<int>(Chosen.size());
    // The deleted records lie before both notes, so the notes move up by the number deleted: with
    // 5 and 8 gone, 12 and 20 become 10 and 18; with 5 alone gone, 8, 12 and 20 become 7, 11 and
    // 19.
    QCOMPARE(RecordsInList(), How == "all" ? (QList<int>{12 - Shift, 20 - Shift})
                                           : (QList<int>{8 - Shift, 12 - Shift, 20 - Shift}));
  }

  // Checks the marks twice over, as data of the grid's model and as painted pixels, because a
  // right background role could still be hidden by the painting.
  void cellsWithFindingsAreMarked() {
    FWindow->Open(WriteFile(RecordsWith(10, TwoBad)));
    const int TempColumn = window::GridColumnOf(presentation::PresentedTempOutdoor);
    const int PressureColumn = window::GridColumnOf(presentation::PresentedPressureAbs);
    const QModelIndex Marked = Grid().model()->index(2, TempColumn - 1);
    // The same record but another column, to show that the mark belongs to one cell and not to the
    // row.
    const QModelIndex Unmarked = Grid().model()->index(2, PressureColumn - 1);
    const QString Text = FWindow->CellText(TempColumn, 3);
    // The colour before the check, kept as the measure for an unmarked cell and for the state
    // after closing.
    const QColor Plain = CellColour(TempColumn, 3);
    QVERIFY(!Marked.data(Qt::BackgroundRole).isValid());

    ClickCheck();
    const QColor Colour{QRgb(window::MarkedCellColour)};
    QCOMPARE(Marked.data(Qt::BackgroundRole).value<QBrush>().color(), Colour);
    QVERIFY(!Unmarked.data(Qt::BackgroundRole).isValid());
    QCOMPARE(FWindow->CellText(TempColumn, 3), Text);
    for (const datacheck::TFinding& Finding : ListModel().Findings()) {
      QVERIFY(Grid().Model().IsMarked(Finding.RecordNumber, Finding.Field));
    }
    QCOMPARE(CellColour(TempColumn, 3), Colour);
    QCOMPARE(CellColour(PressureColumn, 3), Plain);

    // The current cell's highlight shows over the mark, the same as without it.
    ClickFinding(RowOf(3));
    QCOMPARE(Grid().Row(), 3);
    QCOMPARE(Grid().Col(), TempColumn);
    const QColor Chosen = CellColour(TempColumn, 3);
    QVERIFY(Chosen != Colour);
    QVERIFY(Chosen != Plain);
    // A copy, so that the marks can be taken away for a comparison of the highlight and then put
    // back just as they were.
    const window::TMarkedCells Cells = Grid().Model().MarkedCells();
    Grid().Model().MarkCells({});
    QCOMPARE(CellColour(TempColumn, 3), Chosen);
    Grid().Model().MarkCells(Cells);
    QCOMPARE(CellColour(TempColumn, 3), Chosen);
    // Closing the Check window takes the marks away.
    FWindow->ClickCell(PressureColumn, 3);
    QCOMPARE(CellColour(TempColumn, 3), Colour);
    Check().close();
    QVERIFY(!Marked.data(Qt::BackgroundRole).isValid());
    QCOMPARE(CellColour(TempColumn, 3), Plain);
  }

  // Found holds the record numbers after the refill: when record 3 is deleted, the bad record 7
  // becomes 6.
  void listIsMadeAgainAfterEveryRefill_data() {
    QTest::addColumn<QString>("Refill");
    QTest::addColumn<QList<int>>("Found");
    QTest::newRow("Delete Index of record 3") << "delete" << QList<int>{6};
    QTest::newRow("Open of another file") << "open" << QList<int>{2};
    QTest::newRow("a refill under other settings") << "settings" << QList<int>{3, 7};
    QTest::newRow("a failed Open: store and list stay") << "missing" << QList<int>{3, 7};
  }

  void listIsMadeAgainAfterEveryRefill() {
    QFETCH(QString, Refill);
    QFETCH(QList<int>, Found);
    FWindow->Open(WriteFile(RecordsWith(10, TwoBad)));
    ClickCheck();
    if (Refill == "delete") {
      FWindow->ClickCell(1, 3);
      FWindow->Delete();
    } else if (Refill == "open") {
      FWindow->Open(
          WriteFile(RecordsWith(4, {{2, THistoryRecord::OffsetTempOutdoor, 61.0}}), "other.dat"));
    } else if (Refill == "settings") {
      // The new separator takes effect at the next refill. Delete is used here just to cause one:
      // no cell has been chosen, so no record goes and the list still names 3 and 7.
      FWindow->Settings.DateSeparator = "-";
      FWindow->Delete();
    } else {
      // The failed Open must leave the old store, and with it the list and the marks, as they
      // were.
      FWindow->Open(QString::fromStdString(*FFolder / "missing.dat"));
      QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{"File not found."});
    }
    QCOMPARE(RecordsInList(), Found);
    // Expected() reads the store and the formatter as they are now, so a list left over from
    // before the refill would differ from it.
    QVERIFY(SameFindings(ListModel().Findings(), Expected()));
    for (int Row = 0; Row < ListModel().rowCount(); ++Row) {
      const int Number = ListModel().FindingAt(Row).RecordNumber;
      // List and grid must agree on the date text too, which would fail if the list kept the
      // formatter of an earlier refill.
      QCOMPARE(ListText(Row, window::FindingColumnDate), FWindow->CellText(1, Number));
      QVERIFY(Grid().Model().IsMarked(Number, ListModel().FindingAt(Row).Field));
    }
    if (Refill == "settings") QVERIFY(ListText(0, window::FindingColumnDate).contains(u'-'));
  }

  // Closing drops both the findings and the marks, so nothing out of date is left when the store
  // changes while the window is hidden.
  void closedCheckWindowKeepsNothing() {
    FWindow->Open(WriteFile(RecordsWith(10, TwoBad)));
    ClickCheck();
    QVERIFY(ListModel().rowCount() > 0);
    Check().close();
    QCOMPARE(ListModel().rowCount(), 0);
    QVERIFY(Grid().Model().MarkedCells().empty());
    // A refill while it is closed makes no list; the next click on Check does.
    FWindow->Delete();
    QCOMPARE(ListModel().rowCount(), 0);
    ClickCheck();
    QVERIFY(SameFindings(ListModel().Findings(), Expected()));
    QVERIFY(!Grid().Model().MarkedCells().empty());
    // Closing the main window closes it too.
    QVERIFY(Form().close());
    QVERIFY(!Check().isVisible());
    QVERIFY(Grid().Model().MarkedCells().empty());
  }

  void headerClicksSortTheList_data() {
    QTest::addColumn<int>("Column");
    QTest::addColumn<int>("Clicks");
    QTest::addColumn<bool>("Descending");
    // Indexed by column number, so the names must stay in the order of the column constants. They
    // serve only to label the data rows.
    const char* Names[] = {"record", "date", "field", "value", "rule", "finding"};
    for (int Column = 0; Column < window::FindingColumnCount; ++Column) {
      // The list starts in record order: a click on the record column turns it round, a click
      // on another column sorts by it ascending; a second click turns it round.
      const bool First = Column == window::FindingColumnRecord;
      QTest::addRow("%s, 1 click", Names[Column]) << Column << 1 << First;
      QTest::addRow("%s, 2 clicks", Names[Column]) << Column << 2 << !First;
    }
  }

  // Sorts by real header clicks and then checks each pair of neighbouring rows, without needing a
  // fixed expected order per column.
  void headerClicksSortTheList() {
    QFETCH(int, Column);
    QFETCH(int, Clicks);
    QFETCH(bool, Descending);
    // Out of range in several fields and both ways, with time stamps out of record order.
    FWindow->Open(WriteFile(RecordsWith(12, {{2, THistoryRecord::OffsetTempOutdoor, 999.0},
                                             {4, THistoryRecord::OffsetTempOutdoor, -100.0},
                                             {4, THistoryRecord::OffsetTimestamp, 45400.5},
                                             {6, THistoryRecord::OffsetHumidityOutdoor, 150.0},
                                             {8, THistoryRecord::OffsetWindSpeed, 80.0},
                                             {8, THistoryRecord::OffsetTimestamp, 45200.25},
                                             {10, THistoryRecord::OffsetWindSpeed, 60.0},
                                             {11, THistoryRecord::OffsetTempOutdoor, 75.0}})));
    ClickCheck();
    const int Rows = ListModel().rowCount();
    // Guards the loop over neighbouring rows below, which would pass without comparing anything if
    // the list were nearly empty.
    QVERIFY(Rows >= 6);
    for (int Click = 0; Click < Clicks; ++Click) ClickHeader(Column);
    const QHeaderView& Header = *List().horizontalHeader();
    QCOMPARE(Header.sortIndicatorSection(), Column);
    QCOMPARE(Header.sortIndicatorOrder(), Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // Sorting rearranges the findings but must not lose or repeat any.
    QCOMPARE(ListModel().rowCount(), Rows);

    // -1, 0 or 1 as row A's key comes before, with or after row B's in ascending order; values
    // that are not numbers come last in either order.
    const auto Compare = [&](int A, int B) -> int {
      const datacheck::TFinding& Left = ListModel().FindingAt(A);
      const datacheck::TFinding& Right = ListModel().FindingAt(B);
      const auto Numbers = [&](double X, double Y) {
        if (std::isnan(X) || std::isnan(Y))
          return std::isnan(X) == std::isnan(Y) ? 0 : 2 * std::isnan(X) - 1;
        return X < Y ? -1 : X > Y ? 1 : 0;
      };
      switch (Column) {
        case window::FindingColumnRecord:
          return Numbers(Left.RecordNumber, Right.RecordNumber);
        case window::FindingColumnDate:
          // Dates are compared by time stamp and not by their text, whose alphabetical order need
          // not be the order in time.
          return Numbers(Form().Store.Record(Left.RecordNumber).Timestamp(),
                         Form().Store.Record(Right.RecordNumber).Timestamp());
        case window::FindingColumnValue:
          return Numbers(Left.Value, Right.Value);
        default:
          // The remaining columns are compared by the text they show.
          return ListText(A, Column).compare(ListText(B, Column)) < 0   ? -1
                 : ListText(A, Column).compare(ListText(B, Column)) > 0 ? 1
                                                                        : 0;
      }
    };
    for (int Row = 1; Row < Rows; ++Row) {
      int Order = Compare(Row - 1, Row);
      const bool NotANumber = (Column == window::FindingColumnValue) &&
                              (std::isnan(ListModel().FindingAt(Row - 1).Value) ||
                               std::isnan(ListModel().FindingAt(Row).Value));
      // Turns the result round for descending order: 80 above 60 compares as 1 and becomes -1,
      // which passes. A pair with a NaN is left as it is, since a NaN stays last in both orders
      // and turning it round would make the right order fail.
      if (Descending && !NotANumber) Order = -Order;
      QVERIFY2(Order <= 0, qPrintable(QStringLiteral("rows %1 and %2").arg(Row).arg(Row + 1)));
      // Equal keys keep the record order.
      if (Order == 0) {
        // This holds in descending order as well: findings with equal keys are not turned round
        // along with the rest.
        QVERIFY(ListModel().FindingAt(Row - 1).RecordNumber <=
                ListModel().FindingAt(Row).RecordNumber);
      }
    }
    // A finding chosen in the sorted list is still its record's.
    ClickFinding(Rows - 1);
    // The row number in the sorted list no longer follows the record number, so the choice has to
    // be looked up through the model's present order.
    QCOMPARE(Form().SelectedRow, ListModel().FindingAt(Rows - 1).RecordNumber);
  }

  void cutTextsShowWholeInATooltip_data() {
    QTest::addColumn<int>("Column");
    QTest::addColumn<int>("Width");  // of the column; 0 leaves it as it opens
    QTest::addColumn<bool>("Tooltip");
    QTest::newRow("a finding cut") << int(window::FindingColumnText) << 20 << true;
    QTest::newRow("a value cut") << int(window::FindingColumnValue) << 20 << true;
    QTest::newRow("a date cut") << int(window::FindingColumnDate) << 30 << true;
    QTest::newRow("a finding shown whole") << int(window::FindingColumnText) << 900 << false;
    QTest::newRow("a record number shown whole") << int(window::FindingColumnRecord) << 0 << false;
  }

  // Sets a column's width, sends a request for a tooltip at a cell, and expects the full text if
  // the cell is cut, or no tooltip if it is not.
  void cutTextsShowWholeInATooltip() {
    QFETCH(int, Column);
    QFETCH(int, Width);
    QFETCH(bool, Tooltip);
    FWindow->Open(WriteFile(RecordsWith(10, TwoBad)));
    ClickCheck();
    // Geometry and tooltips depend on a window that is really on the screen, so the test waits for
    // that first.
    QVERIFY(QTest::qWaitForWindowExposed(&Check()));
    QHeaderView& Header = *List().horizontalHeader();
    // A stretched last section takes its width from the window, which would override the width set
    // for the finding column.
    Header.setStretchLastSection(false);
    if (Width > 0) Header.resizeSection(Column, Width);
    const QModelIndex Index = ListModel().index(0, Column);
    QCOMPARE(List().IsCut(Index), Tooltip);
    // Another tooltip is up, as when the mouse comes from elsewhere.
    QToolTip::showText(List().viewport()->mapToGlobal(QPoint(0, 0)), QStringLiteral("before"),
                       List().viewport());
    QTRY_VERIFY(QToolTip::isVisible());
    const QPoint Point = List().visualRect(Index).center();
    // The event is sent by hand, with the point in viewport coordinates and on the screen, so the
    // test does not have to hover and wait for the tooltip delay.
    QHelpEvent Help(QEvent::ToolTip, Point, List().viewport()->mapToGlobal(Point));
    QApplication::sendEvent(List().viewport(), &Help);
    if (Tooltip) {
      // Qt may replace or hide a tooltip with a short delay, so both outcomes are polled for and
      // not checked once.
      QTRY_COMPARE(QToolTip::text(), ListText(0, Column));
      QVERIFY(QToolTip::isVisible());
    } else {
      QTRY_VERIFY(!QToolTip::isVisible());
    }
    // The tooltip belongs to the whole application, so one left open could be taken for the next
    // data row's.
    QToolTip::hideText();
  }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so the code moc
// makes for it has to be included after the class.
METEODAT_WINDOW_TEST_MAIN(TFormCheckTest)

#include "FormCheckTest.moc"
