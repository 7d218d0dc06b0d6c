// SPDX-License-Identifier: GPL-3.0-or-later
// The Summary window: its button in a free place of the bottom panel, the days and months of
// the range, sorting by a header, choosing a day in the grid, and "Save as CSV…".
#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "history/HistoryRecord.h"
#include "summary/DaySummary.h"
#include "summary/SummaryTable.h"
#include "tests/support/TestFiles.h"
#include "tests/window/WindowTestSupport.h"
#include "window/FormMain.h"
#include "window/FormSummary.h"
#include "window/RecordGrid.h"
#include "window/SpinEdit.h"
#include "window/StaticText.h"

using history::THistoryRecord;
using windowtest::CloseWindowAndCheck;
using windowtest::TWindow;

namespace {

// Three days of hourly records from 1 January 2024 01:00, the temperature rising by a tenth of
// a degree an hour from 5, then falling back each day; a spike of 40 in record 30.
std::vector<THistoryRecord> ThreeDays() {
  std::vector<THistoryRecord> Records;
  // Hour 72 falls on 4 January 00:00. The run starts at 01:00 because a record at midnight closes
  // the day before it, so each day gets 24 records.
  for (int Hour = 1; Hour <= 72; ++Hour) {
    // Hour / 24 is a whole-number division that adds one degree a day. Hour 47 gives 5 + 2.3 + 1 =
    // 8.3; hour 48 gives 5 + 0 + 2 = 7. Without the spike hour 30 would give 6.6.
    const auto Temp =
        Hour == 30 ? 40.0f
                   : 5.0f + static_cast<float>(Hour % 24) / 10.0f + static_cast<float>(Hour / 24);
    // 45292 is 1 January 2024 as a count of days, so hour 72 gives 45295.0. All records start from
    // the same TestRecord(1) and differ in time and outdoor temperature alone.
    Records.push_back(testsupport::TRecordBuilder(windowtest::TestRecord(1))
                          .Timestamp(45292.0 + Hour / 24.0)
                          .Single(THistoryRecord::OffsetTempOutdoor, Temp));
  }
  return Records;
}

}  // namespace

// Each test writes the three days, opens them and presses Summary; clicks in the tables are then
// checked against the record chosen in the main form, and texts against what the summary core
// gives for the same days.
class TFormSummaryTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TWindow> FWindow;
  std::unique_ptr<testsupport::TTempFolder> FFolder;

  window::TFormMain& Form() { return FWindow->Form(); }
  window::TFormSummary& Summary() { return *Form().FormSummary; }

  // Writes the file without opening it; the caller hands the path to FWindow->Open.
  QString WriteFile(const std::vector<THistoryRecord>& Content) {
    const QString Path = QString::fromStdString(*FFolder / "history.dat");
    windowtest::WriteRecords(Path, Content);
    return Path;
  }

  // Row is the row as shown, after any sorting. The table is scrolled first, because a row out of
  // view has no place in the viewport that a click could hit.
  void ClickRow(QTableView& Table, int Row) {
    const QModelIndex Index = Table.model()->index(Row, 0);
    Table.scrollTo(Index);
    QTest::mouseClick(Table.viewport(), Qt::LeftButton, Qt::NoModifier,
                      Table.visualRect(Index).center());
  }

  // Scrolling goes through the cell in row 0, so the table needs at least one row. The click lands
  // in the middle of the section, away from the edges where a drag would resize it.
  void ClickHeader(QTableView& Table, int Column) {
    QHeaderView& Header = *Table.horizontalHeader();
    Table.scrollTo(Table.model()->index(0, Column));
    QTest::mouseClick(
        Header.viewport(), Qt::LeftButton, Qt::NoModifier,
        QPoint(Header.sectionViewportPosition(Column) + Header.sectionSize(Column) / 2,
               Header.height() / 2));
  }

  // Looks a column up by its header text, so that tests do not depend on column positions. A
  // header that is not there gives -1.
  int ColumnOf(const QAbstractItemModel& Model, const QString& Header) {
    for (int Column = 0; Column < Model.columnCount(); ++Column) {
      if (Model.headerData(Column, Qt::Horizontal).toString() == Header) return Column;
    }
    return -1;
  }

  // The next control the Tab key reaches.
  static QWidget* NextInTabOrder(QWidget& From) {
    // The focus chain is a ring that also holds widgets the Tab key skips, so the loop passes over
    // those. It stops at From when no other widget takes Tab.
    QWidget* Next = From.nextInFocusChain();
    while (Next != &From && !(Next->focusPolicy() & Qt::TabFocus)) Next = Next->nextInFocusChain();
    return Next;
  }

  // A cell without a value gives an empty string, the same as a cell with an empty text.
  QString Text(const QAbstractItemModel& Model, int Row, int Column) {
    return Model.data(Model.index(Row, Column)).toString();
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

  void summaryButtonSitsInAFreePlaceAfterTheOthers() {
    QPushButton& Button = *Form().ButtonSummary;
    QCOMPARE(Button.parentWidget(), Form().Panel2);
    QCOMPARE(Button.text(), QStringLiteral("Summary"));
    // Repair starts at 896 and is 125 wide, so it ends before 1021; Summary starts at 1028,
    // leaving seven pixels between them.
    QCOMPARE(Button.geometry(), QRect(1028, 4, 80, 25));
    QVERIFY(Button.shortcut().isEmpty());
    QVERIFY(Button.focusPolicy() & Qt::TabFocus);
    // The largest 32-bit number makes both texts as wide as a record count can, so the overlap
    // check below holds for long files too.
    Form().StaticTextNbRec->SetText(QStringLiteral("Amount of records : 2147483647"));
    Form().LabelS->SetText(QStringLiteral("14 2147483647"));
    QVERIFY(Form().Panel2->rect().contains(Button.geometry()));
    // Only direct children are compared: their geometry is in the coordinates of Panel2, as the
    // button's is.
    for (QWidget* Other : Form().Panel2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (Other == &Button) continue;
      QVERIFY2(!Other->geometry().intersects(Button.geometry()), qPrintable(Other->objectName()));
    }
    // After Repair, the button beside it, in the tab order.
    QVERIFY(!Button.geometry().intersects(Form().ButtonRepair->geometry()));
    QCOMPARE(NextInTabOrder(*Form().ButtonRepair), &Button);
    QCOMPARE(NextInTabOrder(Button), Form().ButtonOpen);
  }

  void summaryWindowShowsTheDaysAndMonthsOfTheRange() {
    const std::vector<THistoryRecord> Records = ThreeDays();
    FWindow->Open(WriteFile(Records));
    QVERIFY(!Summary().isVisible());
    QTest::mouseClick(Form().ButtonSummary, Qt::LeftButton);
    QVERIFY(Summary().isVisible());
    QVERIFY(Summary().isWindow());
    QCOMPARE(Summary().windowModality(), Qt::NonModal);
    QCOMPARE(Summary().windowTitle(), QStringLiteral("Summary"));
    // The tester stays attached until the end of the test, so it also watches the signals of the
    // later refill with one day. A broken model rule counts as a test failure.
    QAbstractItemModelTester Tester(Summary().TableDays->model(),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);

    // The days as the core makes them, the spike (a finding) left out.
    const QAbstractItemModel& Days = *Summary().TableDays->model();
    QCOMPARE(Days.rowCount(), 3);  // 4 January 00:00, the last record, closes 3 January
    QCOMPARE(Text(Days, 0, 0), QStringLiteral("2024-01-01"));
    const int Max = ColumnOf(Days, QStringLiteral("temp_max (°C)"));
    const int Findings = ColumnOf(Days, QStringLiteral("findings"));
    // Greater than 0 rules out both a missing column, -1, and column 0, which holds the date.
    QVERIFY(Max > 0 && Findings > 0);
    // 5 + 2.3 + 1 at 23:00 on 2 January, the spike of 40 at 06:00 left out.
    QCOMPARE(Text(Days, 1, Max), QStringLiteral("8.3"));
    QCOMPARE(Text(Days, 1, Findings), QStringLiteral("1"));
    // Compares each cell with the text the core gives for it. Table column and entry of DayColumns
    // must therefore stay in the same order, and a value the core leaves out must show as blank.
    for (int Row = 0; Row < Days.rowCount(); ++Row) {
      for (int Column = 0; Column < Days.columnCount(); ++Column) {
        const std::optional<summary::TCellText> Cell =
            summary::DayColumns()[static_cast<std::size_t>(Column)].Value(
                Summary().Days()[static_cast<std::size_t>(Row)], {});
        QCOMPARE(Text(Days, Row, Column), Cell ? QString::fromStdString(Cell->Text) : QString());
      }
    }
    QCOMPARE(Summary().TableMonths->model()->rowCount(), 1);
    QCOMPARE(Text(*Summary().TableMonths->model(), 0, 0), QStringLiteral("2024-01"));

    // The range fields choose the records: the first day's alone.
    FWindow->TypeIntoField(Form().SpinEditIndexArr, QStringLiteral("24"));
    // A second press with the window already open has to summarise the new range. Days still
    // refers to the model fetched above, so the check relies on that model being refilled and not
    // replaced.
    QTest::mouseClick(Form().ButtonSummary, Qt::LeftButton);
    QCOMPARE(Days.rowCount(), 1);

    // The main window goes on taking clicks.
    FWindow->ClickCell(2, 5);
    QCOMPARE(Form().SelectedRow, 5);
  }

  void choosingADayMakesItsFirstRecordCurrent() {
    FWindow->Open(WriteFile(ThreeDays()));
    QTest::mouseClick(Form().ButtonSummary, Qt::LeftButton);
    // The clicks below go by position, so the window must be on the screen with its tables laid
    // out.
    QVERIFY(QTest::qWaitForWindowExposed(&Summary()));
    ClickRow(*Summary().TableDays, 1);  // 2 January: from 01:00, record 25
    // Record 24, at midnight, is counted to the day before, which makes 25 the first of 2 January.
    // The grid's row and the form's SelectedRow must move together.
    QCOMPARE(Form().StringGrid->Row(), 25);
    QCOMPARE(Form().SelectedRow, 25);
    ClickRow(*Summary().TableDays, 0);
    QCOMPARE(Form().SelectedRow, 1);
  }

  void aHeaderSortsTheDaysAndTheChoiceFollows() {
    FWindow->Open(WriteFile(ThreeDays()));
    QTest::mouseClick(Form().ButtonSummary, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(&Summary()));
    QTableView& Table = *Summary().TableDays;
    const int Max = ColumnOf(*Table.model(), QStringLiteral("temp_max (°C)"));
    // The first click on a header sorts upwards, the second turns the order round.
    ClickHeader(Table, Max);
    // Numbers are compared and not texts, since as text "10.0" would come before "8.3".
    std::vector<double> Shown;
    for (int Row = 0; Row < Table.model()->rowCount(); ++Row) {
      Shown.push_back(Text(*Table.model(), Row, Max).toDouble());
    }
    QVERIFY(std::is_sorted(Shown.begin(), Shown.end()));
    ClickHeader(Table, Max);
    QVERIFY(Text(*Table.model(), 0, Max).toDouble() >= Text(*Table.model(), 1, Max).toDouble());
    // The row clicked is the day it shows.
    const QString Date = Text(*Table.model(), 0, 0);
    ClickRow(Table, 0);
    QVERIFY(Form().SelectedRow > 0);
    // Days() is not in the order shown once the table is sorted; RowAt turns the shown row into a
    // place in Days(). Using the shown row directly would pick another day.
    const summary::TDay& Day = Summary().Days()[Summary().DayModel().RowAt(0)];
    QCOMPARE(QString::fromStdString(summary::DayColumns()[0].Value(Day, {})->Text), Date);
  }

  void saveAsCsvWritesTheTableInView() {
    FWindow->Open(WriteFile(ThreeDays()));
    QTest::mouseClick(Form().ButtonSummary, Qt::LeftButton);
    const QString Path = QString::fromStdString(*FFolder / "days.csv");
    FWindow->Dialogs.Confirm(Path);
    QTest::mouseClick(Summary().ButtonSaveCsv, Qt::LeftButton);
    // The expected text comes from the core's own writer over the same days. It hands the text
    // over in pieces, which are joined here.
    std::string Expected;
    summary::WriteDayTable(Summary().Days(), {}, summary::TTableFormat::Csv, ".",
                           [&](std::string_view Text) { Expected += Text; });
    const testsupport::TBytes Saved = testsupport::ReadBytes(Path.toStdString());
    QCOMPARE(std::string(Saved.begin(), Saved.end()), Expected);

    // The button saves the table whose tab is in front, so changing the tab is all that makes it
    // write months.
    Summary().TabsSummary->setCurrentWidget(Summary().TableMonths);
    // The name is given without an ending; the file is then looked for as months.csv, so saving
    // has to add it.
    const QString Months = QString::fromStdString(*FFolder / "months");
    FWindow->Dialogs.Confirm(Months);
    QTest::mouseClick(Summary().ButtonSaveCsv, Qt::LeftButton);
    const testsupport::TBytes MonthBytes = testsupport::ReadBytes(Months.toStdString() + ".csv");
    QVERIFY(std::string(MonthBytes.begin(), MonthBytes.end()).starts_with("month,days,records,"));
    QVERIFY(FWindow->Dialogs.TakeErrorTexts().isEmpty());
  }
};

METEODAT_WINDOW_TEST_MAIN(TFormSummaryTest)

#include "FormSummaryTest.moc"
