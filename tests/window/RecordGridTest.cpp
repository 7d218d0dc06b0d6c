// SPDX-License-Identifier: GPL-3.0-or-later
// The record grid view: the texts of the grid, the selection event with its mouse, key and
// wheel cases, and where the current cell stands after a refill.
#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QObject>
#include <QTest>
#include <QWheelEvent>

#include <memory>
#include <vector>

#include "window/RecordGrid.h"
#include "window/StaticText.h"
#include "presentation/RecordTexts.h"
#include "tests/window/WindowTestSupport.h"
#include "tests/support/TestFiles.h"

using history::THistoryRecord;
using windowtest::CloseWindowAndCheck;
using windowtest::TestRecord;
using windowtest::TWindow;

namespace {

// What a record of placeholderColumns differs in from TestRecord.
enum class TWind { Calm, StrongWind, StrongGust };

}  // namespace

// Lets Qt Test carry a TWind in a column of test data. It stands outside the unnamed namespace
// because the macro specialises a Qt template and has to be at global scope.
Q_DECLARE_METATYPE(TWind)

class TRecordGridTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TWindow> FWindow;
  std::unique_ptr<testsupport::TTempFolder> FFolder;

  window::TFormMain& Form() { return FWindow->Form(); }
  window::TStringGrid& Grid() { return *FWindow->Form().StringGrid; }
  QString LabelS() { return Form().LabelS->text(); }

  // Name lets one test open several files in turn without overwriting the earlier ones.
  void OpenRecords(int Count, const QString& Name = QStringLiteral("history.dat")) {
    const QString Path = QString::fromStdString(*FFolder / Name.toStdString());
    windowtest::WriteTestFile(Path, Count);
    FWindow->Open(Path);
  }

  // Sends the event straight to the viewport over the current cell, and it is handled before this
  // returns. Delta is in Qt's units: 120 is one notch, and a negative value turns down.
  void Wheel(int Delta) {
    const QPoint Position = FWindow->CellCentre(Grid().Col(), Grid().Row());
    QWheelEvent Event(Position, Grid().viewport()->mapToGlobal(Position), QPoint(),
                      QPoint(0, Delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Grid().viewport(), &Event);
  }

  // Makes the next selection event visible even when it reports what LabelS already shows.
  void ForgetChoice() {
    // No selection event can produce "none" or -1, so finding either afterwards proves that no
    // event came.
    Form().LabelS->SetText(QStringLiteral("none"));
    Form().SelectedRow = -1;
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

  // Qt Test calls a function ending in _data first and then runs the test once for each row added,
  // with init and cleanup around each run.
  void headerRowShowsTheColumnNames_data() {
    QTest::addColumn<int>("Column");
    QTest::addColumn<QString>("Text");
    const char16_t* Texts[] = {
        u"Date",
        u"Pression abs. (hPa)",
        u"Pressure Rel. (hPa)",
        u"Temp Ext. (\u00b0C)",
        u"Humidit\u00e9 Ext. (%)",
        u"Temp. Ros\u00e9e (\u00b0C)",
        u"Temp Int. (\u00b0C)",
        u"Humidit\u00e9 Int. (%)",
        u"Vitesse du vent (km/h)",
        u"Direction du vent (\u00b0)",
        u"Rafale vent (km/h)",
        u"Pluie cumul\u00e9e (mm)",
        u"Pluie relative (mm)",
        u"Temp. Ressentie (\u00b0C)",
    };
    // Column 0 holds the record numbers and has no text here, hence Column - 1. The array needs a
    // text for each further column; a column added to the grid without one here would read past
    // its end.
    for (int Column = 1; Column < window::GridColumnCount; ++Column) {
      QTest::addRow("column %d", Column) << Column << QString::fromUtf16(Texts[Column - 1]);
    }
  }

  void headerRowShowsTheColumnNames() {
    QFETCH(int, Column);
    QFETCH(QString, Text);
    // Before a file is opened the header cells are blank.
    QCOMPARE(FWindow->CellText(Column, 0), QString());
    OpenRecords(2);
    QCOMPARE(FWindow->CellText(Column, 0), Text);
    // The header cell of column 0 is never written.
    auto* Corner = Grid().findChild<QAbstractButton*>();
    QVERIFY(Corner);
    QCOMPARE(Corner->text(), QString());
  }

  void rowShowsTheRecordTexts_data() {
    // Dew point and wind chill are calculated values, so their expected texts come from the
    // presentation code. The other texts are written out, so that a wrong conversion cannot agree
    // with itself.
    const THistoryRecord Record = TestRecord(1);
    const presentation::TRecordTexts Texts =
        presentation::RecordToTexts(Record, 1, presentation::TRegionalSettings());
    QTest::addColumn<int>("Column");
    QTest::addColumn<QString>("Text");
    QTest::newRow("number") << 0 << "1";
    QTest::newRow("date") << 1 << "1/1/24";
    QTest::newRow("absolute pressure") << 2 << "1001.5";
    QTest::newRow("relative pressure") << 3 << "1011.5";
    QTest::newRow("outdoor temperature") << 4 << "10.5";
    QTest::newRow("outdoor humidity") << 5 << "80";
    QTest::newRow("dew point") << 6
                               << QString::fromStdString(Texts[presentation::PresentedDewPoint]);
    QTest::newRow("indoor temperature") << 7 << "20.5";
    QTest::newRow("indoor humidity") << 8 << "40";
    // Wind is stored in m/s and shown in km/h, a factor of 3.6: 7.2 stands for 2 m/s, and the 10.8
    // of the gust for 3 m/s.
    QTest::newRow("wind speed") << 9 << "7.2";
    QTest::newRow("wind direction") << 10 << "90.0";
    QTest::newRow("gust") << 11 << "10.8";
    QTest::newRow("rain total") << 12 << "10.5";
    QTest::newRow("relative rain") << 13 << "0.5";
    QTest::newRow("wind chill") << 14
                                << QString::fromStdString(Texts[presentation::PresentedWindChill]);
  }

  void rowShowsTheRecordTexts() {
    QFETCH(int, Column);
    QFETCH(QString, Text);
    OpenRecords(3);
    QCOMPARE(FWindow->CellText(Column, 1), Text);
    // Two blank texts would compare equal; this makes sure that there was something to compare.
    QVERIFY(!Text.isEmpty());
  }

  void placeholderColumns_data() {
    QTest::addColumn<TWind>("Wind");
    QTest::addColumn<QList<int>>("Placeholders");
    QTest::newRow("calm: none") << TWind::Calm << QList<int>{};
    // Wind chill is worked out from the wind speed, so column 14 loses its value together with 9
    // and 10. The gust has only its own column.
    QTest::newRow("wind above 50 m/s: speed, direction, chill")
        << TWind::StrongWind << QList<int>{9, 10, 14};
    QTest::newRow("gust above 50 m/s: gust") << TWind::StrongGust << QList<int>{11};
  }

  void placeholderColumns() {
    QFETCH(TWind, Wind);
    QFETCH(QList<int>, Placeholders);
    // Record 2 is a copy of record 1 with at most one value changed, so row 1 shows what the same
    // data looks like without placeholders.
    testsupport::TRecordBuilder Record(TestRecord(1));
    // 51 lies just above the limit of 50 m/s.
    if (Wind == TWind::StrongWind) Record.Single(THistoryRecord::OffsetWindSpeed, 51.0f);
    if (Wind == TWind::StrongGust) Record.Single(THistoryRecord::OffsetWindGust, 51.0f);
    const QString Path = QString::fromStdString(*FFolder / "wind.dat");
    windowtest::WriteRecords(Path, {TestRecord(1), Record.Build()});
    FWindow->Open(Path);
    for (int Column = 1; Column < window::GridColumnCount; ++Column) {
      // Comparing the two truths checks both ways: "--" has to stand in the listed columns and
      // must not stand in the others.
      QCOMPARE(FWindow->CellText(Column, 2) == QStringLiteral("--"), Placeholders.contains(Column));
      QVERIFY(FWindow->CellText(Column, 1) != QStringLiteral("--"));
    }
  }

  void clickChoosesTheCell_data() {
    QTest::addColumn<int>("Col");
    QTest::addColumn<int>("Row");
    QTest::newRow("column 3 row 17") << 3 << 17;
    QTest::newRow("first data cell") << 1 << 1;
    QTest::newRow("column 12 row 20") << 12 << 20;
  }

  void clickChoosesTheCell() {
    QFETCH(int, Col);
    QFETCH(int, Row);
    OpenRecords(50);
    FWindow->ClickCell(Col, Row);
    QCOMPARE(LabelS(), QStringLiteral("%1 %2").arg(Col).arg(Row));
    QCOMPARE(Form().SelectedRow, Row);
    QCOMPARE(Grid().Col(), Col);
    QCOMPARE(Grid().Row(), Row);
    // The model holds neither the header row nor the number column, so grid cell column 3, row 17
    // is model index row 16, column 2.
    QCOMPARE(Grid().currentIndex(), Grid().model()->index(Row - 1, Col - 1));
    QCOMPARE(Grid().selectionModel()->selectedIndexes(),
             QModelIndexList{Grid().model()->index(Row - 1, Col - 1)});
    // A click on the current cell chooses it again.
    ForgetChoice();
    // The current cell does not change here, so an event tied only to a change of the current cell
    // would not come.
    FWindow->ClickCell(Col, Row);
    QCOMPARE(LabelS(), QStringLiteral("%1 %2").arg(Col).arg(Row));
    QCOMPARE(Form().SelectedRow, Row);
  }

  void shiftClickOnlyWidensTheHighlight() {
    OpenRecords(50);
    FWindow->ClickCell(3, 17);
    ForgetChoice();
    // The current cell stays put as the fixed corner and no event comes; only the highlight
    // reaches out to the clicked cell.
    FWindow->ClickCell(5, 12, Qt::ShiftModifier);
    QCOMPARE(LabelS(), QStringLiteral("none"));
    QCOMPARE(Form().SelectedRow, -1);
    QCOMPARE(Grid().Col(), 3);
    QCOMPARE(Grid().Row(), 17);
    // Selection() counts in grid cells and both corners belong to it: columns 3 to 5 and rows 12
    // to 17 make 3 * 6 = 18 cells, although the click was above the current cell.
    QCOMPARE(Grid().Selection(), QRect(QPoint(3, 12), QPoint(5, 17)));
    QCOMPARE(Grid().selectionModel()->selectedIndexes().size(), 3 * 6);
  }

  void dragOnlyWidensTheHighlight() {
    OpenRecords(50);
    QWidget* Viewport = Grid().viewport();
    // The press alone chooses the cell, before the button is let go.
    QTest::mousePress(Viewport, Qt::LeftButton, Qt::NoModifier, FWindow->CellCentre(2, 3));
    QCOMPARE(LabelS(), QStringLiteral("2 3"));
    // Cleared between press and move, so that an event sent by the drag or the release would show.
    ForgetChoice();
    QTest::mouseMove(Viewport, FWindow->CellCentre(3, 5));
    QTest::mouseMove(Viewport, FWindow->CellCentre(4, 6));
    QTest::mouseRelease(Viewport, Qt::LeftButton, Qt::NoModifier, FWindow->CellCentre(4, 6));
    QCOMPARE(LabelS(), QStringLiteral("none"));
    QCOMPARE(Grid().Col(), 2);
    QCOMPARE(Grid().Row(), 3);
    QCOMPARE(Grid().Selection(), QRect(QPoint(2, 3), QPoint(4, 6)));
    // Columns 2 to 4 and rows 3 to 6 make 12 cells.
    QCOMPARE(Grid().selectionModel()->selectedIndexes().size(), 3 * 4);
  }

  // Section is a column or row of the grid, counted from 1. ChosenBefore runs the same click with
  // a cell already chosen, which must then stay chosen.
  void headersChooseNothing_data() {
    QTest::addColumn<bool>("NumberColumn");
    QTest::addColumn<int>("Section");
    QTest::addColumn<bool>("ChosenBefore");
    QTest::newRow("header row, column 3") << false << 3 << false;
    QTest::newRow("number column, row 5") << true << 5 << false;
    QTest::newRow("header row after a choice") << false << 1 << true;
    QTest::newRow("number column after a choice") << true << 2 << true;
  }

  void headersChooseNothing() {
    QFETCH(bool, NumberColumn);
    QFETCH(int, Section);
    QFETCH(bool, ChosenBefore);
    OpenRecords(10);
    if (ChosenBefore) FWindow->ClickCell(4, 7);
    const QString Label = LabelS();
    const int Selected = Form().SelectedRow;
    QHeaderView* Header = NumberColumn ? Grid().verticalHeader() : Grid().horizontalHeader();
    // Header sections count from 0, so grid column 3 is section 2. Middle runs along the header,
    // across for columns and down for rows, which is why the point below swaps its two parts.
    const int Middle =
        Header->sectionViewportPosition(Section - 1) + Header->sectionSize(Section - 1) / 2;
    const QPoint Point =
        NumberColumn ? QPoint(Header->width() / 2, Middle) : QPoint(Middle, Header->height() / 2);
    QTest::mouseClick(Header->viewport(), Qt::LeftButton, Qt::NoModifier, Point);
    QCOMPARE(LabelS(), Label);
    QCOMPARE(Form().SelectedRow, Selected);
    // Nor does it highlight a row or a column; after an Open no cell is current or highlighted.
    QCOMPARE(Grid().selectionModel()->selectedIndexes().size(), ChosenBefore ? 1 : 0);
  }

  void keysMoveTheCurrentCell_data() {
    QTest::addColumn<int>("Key");
    QTest::addColumn<int>("Modifiers");
    // Chosen serves twice: as the text of LabelS and, by its second part, as the expected
    // SelectedRow.
    QTest::addColumn<QString>("Chosen");
    QTest::addColumn<QRect>("Highlight");
    const auto Cell = [](int Col, int Row) { return QRect(Col, Row, 1, 1); };
    QTest::newRow("Down") << int(Qt::Key_Down) << 0 << "3 6" << Cell(3, 6);
    QTest::newRow("Up") << int(Qt::Key_Up) << 0 << "3 4" << Cell(3, 4);
    QTest::newRow("Right") << int(Qt::Key_Right) << 0 << "4 5" << Cell(4, 5);
    QTest::newRow("Left") << int(Qt::Key_Left) << 0 << "2 5" << Cell(2, 5);
    QTest::newRow("Home") << int(Qt::Key_Home) << 0 << "1 5" << Cell(1, 5);
    QTest::newRow("End") << int(Qt::Key_End) << 0 << "14 5" << Cell(14, 5);
    QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << int(Qt::ControlModifier) << "1 1"
                               << Cell(1, 1);
    QTest::newRow("Ctrl+End") << int(Qt::Key_End) << int(Qt::ControlModifier) << "14 50"
                              << Cell(14, 50);
    // Unlike a Shift+click, Shift with an arrow key does move the current cell and sends the
    // event. The highlight stretches from the starting cell to the new one, so it is larger than
    // one cell.
    QTest::newRow("Shift+Down") << int(Qt::Key_Down) << int(Qt::ShiftModifier) << "3 6"
                                << QRect(QPoint(3, 5), QPoint(3, 6));
    QTest::newRow("Shift+Left") << int(Qt::Key_Left) << int(Qt::ShiftModifier) << "2 5"
                                << QRect(QPoint(2, 5), QPoint(3, 5));
  }

  void keysMoveTheCurrentCell() {
    QFETCH(int, Key);
    QFETCH(int, Modifiers);
    QFETCH(QString, Chosen);
    QFETCH(QRect, Highlight);
    OpenRecords(50);
    // Column 3, row 5 leaves room in all four directions, so each arrow key has somewhere to go.
    FWindow->ClickCell(3, 5);
    ForgetChoice();
    QTest::keyClick(&Grid(), Qt::Key(Key), Qt::KeyboardModifiers(Modifiers));
    QCOMPARE(LabelS(), Chosen);
    QCOMPARE(Form().SelectedRow, Chosen.section(' ', 1).toInt());
    QCOMPARE(QStringLiteral("%1 %2").arg(Grid().Col()).arg(Grid().Row()), Chosen);
    QCOMPARE(Grid().Selection(), Highlight);
  }

  void pageKeysMoveByAPage() {
    OpenRecords(100);
    FWindow->ClickCell(3, 5);
    QTest::keyClick(&Grid(), Qt::Key_PageDown);
    const int Down = Grid().Row();
    // The size of a page depends on the height of the window, so only a lower bound is asked: from
    // row 5, more than ten rows down.
    QVERIFY(Down > 15);
    QCOMPARE(LabelS(), QStringLiteral("3 %1").arg(Down));
    QCOMPARE(Form().SelectedRow, Down);
    // With Shift held the current cell still moves up and the event still comes.
    QTest::keyClick(&Grid(), Qt::Key_PageUp, Qt::ShiftModifier);
    QVERIFY(Grid().Row() < Down);
    QCOMPARE(LabelS(), QStringLiteral("3 %1").arg(Grid().Row()));
  }

  void keyThatDoesNotMoveChoosesNothing() {
    OpenRecords(10);
    FWindow->ClickCell(2, 1);
    ForgetChoice();
    // Three keys that must do nothing here: Up has no row above row 1, a plain letter must not
    // start Qt's search by typing, and Ctrl+A must not select the whole table. The single
    // highlighted cell at the end shows the last.
    QTest::keyClick(&Grid(), Qt::Key_Up);
    QTest::keyClick(&Grid(), Qt::Key_A);
    QTest::keyClick(&Grid(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(LabelS(), QStringLiteral("none"));
    QCOMPARE(Grid().Row(), 1);
    QCOMPARE(Grid().selectionModel()->selectedIndexes().size(), 1);
  }

  void wheelMovesOneRowPerNotch_data() {
    QTest::addColumn<QList<int>>("Deltas");
    QTest::addColumn<QString>("Chosen");
    QTest::newRow("one notch down") << QList<int>{-120} << "3 6";
    QTest::newRow("one notch up") << QList<int>{120} << "3 4";
    QTest::newRow("down, then up twice") << QList<int>{-120, 120, 120} << "3 4";
    // Small steps add up until they reach a notch: four times 30 is 120 and moves one row, while
    // two make 60 and move nothing.
    QTest::newRow("a fine wheel: four small steps make a notch")
        << QList<int>{-30, -30, -30, -30} << "3 6";
    QTest::newRow("a fine wheel: less than a notch") << QList<int>{-30, -30} << "none";
  }

  void wheelMovesOneRowPerNotch() {
    QFETCH(QList<int>, Deltas);
    QFETCH(QString, Chosen);
    OpenRecords(50);
    FWindow->ClickCell(3, 5);
    ForgetChoice();
    // LabelS keeps the last event only, so the row with three notches checks where they end: from
    // 5 to 6, to 5, to 4.
    for (int Delta : Deltas) Wheel(Delta);
    QCOMPARE(LabelS(), Chosen);
  }

  void disabledGridTakesNoInput() {
    QVERIFY(!Grid().isEnabled());
    FWindow->ClickCell(1, 1);
    QTest::keyClick(&Grid(), Qt::Key_Down);
    Wheel(-120);
    QCOMPARE(LabelS(), QStringLiteral("??"));
    QCOMPARE(Form().SelectedRow, 0);
  }

  void deletingTheCurrentLastRowMovesTheCurrentCell() {
    OpenRecords(10);
    // The last of ten rows. Deleting it takes away the current cell's row, so the cell moves up to
    // row 9 and the event comes for it.
    FWindow->ClickCell(2, 10);
    FWindow->Delete();
    QCOMPARE(Form().StaticTextNbRec->text(), QStringLiteral("Amount of records : 9"));
    QCOMPARE(LabelS(), QStringLiteral("2 9"));
    QCOMPARE(Form().SelectedRow, 9);
    QCOMPARE(Grid().Row(), 9);
    QCOMPARE(Grid().Col(), 2);
    QCOMPARE(Grid().currentIndex(), Grid().model()->index(8, 1));
  }

  void deletingARowKeepsTheCurrentCell() {
    OpenRecords(10);
    FWindow->ClickCell(2, 4);
    QCOMPARE(FWindow->CellText(2, 4), QStringLiteral("1004.5"));
    // Only the label is cleared and not SelectedRow, because the test goes on to check that
    // SelectedRow is still 4.
    Form().LabelS->SetText(QStringLiteral("none"));
    FWindow->Delete();
    // No selection event: the current cell's row remains.
    QCOMPARE(LabelS(), QStringLiteral("none"));
    QCOMPARE(Form().SelectedRow, 4);
    QCOMPARE(Grid().Row(), 4);
    QCOMPARE(FWindow->CellText(0, 4), QStringLiteral("4"));
    // Record n has an absolute pressure of 1000.5 + n, so the value tells which record a row
    // shows. Row 4 now shows what was record 5, and row 9 the former record 10, while the numbers
    // in column 0 run on without a gap.
    QCOMPARE(FWindow->CellText(2, 4), QStringLiteral("1005.5"));
    // RowCount includes the header row: nine records and one header.
    QCOMPARE(Grid().RowCount(), 10);
    QCOMPARE(FWindow->CellText(2, 9), QStringLiteral("1010.5"));
  }

  // An Open leaves no cell current and nothing highlighted, so that Delete Index removes
  // nothing until a cell is chosen, whatever the file before showed; the keys and the wheel
  // then start from the first row.
  void openingLeavesNoCellCurrent_data() {
    // The new file has fewer, more or exactly as many rows as the one chosen before, since a row
    // number left over could still fit the new file in some of these cases.
    QTest::addColumn<int>("Records");
    QTest::addColumn<bool>("EmptyBefore");
    QTest::addColumn<QString>("Move");
    QTest::newRow("5 records, fewer than the row chosen before") << 5 << false << "Down";
    QTest::newRow("50 records, more than it") << 50 << false << "Up";
    QTest::newRow("20 records, as many") << 20 << false << "wheel";
    QTest::newRow("after an empty file") << 40 << true << "Down";
    QTest::newRow("an empty file") << 0 << false << "Down";
  }

  void openingLeavesNoCellCurrent() {
    QFETCH(int, Records);
    QFETCH(bool, EmptyBefore);
    QFETCH(QString, Move);
    OpenRecords(60, "first.dat");
    // Row 20 must be forgotten by the next Open, but column 3 is remembered and comes back in the
    // first move below.
    FWindow->ClickCell(3, 20);
    if (EmptyBefore) OpenRecords(0, "empty.dat");
    OpenRecords(Records, "second.dat");
    QCOMPARE(LabelS(), QStringLiteral("??"));
    QCOMPARE(Form().SelectedRow, 0);
    QCOMPARE(Grid().RowCount(), Records + 1);
    QVERIFY(!Grid().HasCurrentCell());
    // Row 0 is the header row and stands for no current cell.
    QCOMPARE(Grid().Row(), 0);
    QVERIFY(!Grid().currentIndex().isValid());
    QVERIFY(Grid().selectionModel()->selectedIndexes().isEmpty());
    // With nothing chosen the delete has no record to act on, so the count stays the same and no
    // event comes.
    FWindow->Delete();
    QCOMPARE(Form().Store.RecordCount(), Records);
    QCOMPARE(LabelS(), QStringLiteral("??"));
    // The direction does not matter for the first move: Down, Up and an upward notch all land on
    // row 1.
    if (Move == "wheel") {
      Wheel(120);
    } else {
      QTest::keyClick(&Grid(), Move == "Up" ? Qt::Key_Up : Qt::Key_Down);
    }
    // Without records there is no first row to go to, so the move chooses nothing and the checks
    // below do not apply.
    if (Records == 0) {
      QCOMPARE(LabelS(), QStringLiteral("??"));
      return;
    }
    QCOMPARE(LabelS(), QStringLiteral("3 1"));
    QCOMPARE(Form().SelectedRow, 1);
    // Grid column 3, row 1 is model row 0, column 2.
    QCOMPARE(Grid().currentIndex(), Grid().model()->index(0, 2));
    QCOMPARE(Grid().Selection(), QRect(3, 1, 1, 1));
  }

  // Without a current cell a Shift+click has nothing to widen: it chooses its cell.
  void shiftClickWithoutACurrentCellChoosesIt() {
    OpenRecords(30);
    // Here the Shift+click acts as a plain click and sends the event. The second one finds a
    // current cell and only widens, from row 12 to row 15, while SelectedRow stays at 12.
    FWindow->ClickCell(5, 12, Qt::ShiftModifier);
    QCOMPARE(LabelS(), QStringLiteral("5 12"));
    QCOMPARE(Form().SelectedRow, 12);
    QCOMPARE(Grid().Selection(), QRect(5, 12, 1, 1));
    FWindow->ClickCell(5, 15, Qt::ShiftModifier);
    QCOMPARE(Form().SelectedRow, 12);
    QCOMPARE(Grid().Selection(), QRect(QPoint(5, 12), QPoint(5, 15)));
  }
};

METEODAT_WINDOW_TEST_MAIN(TRecordGridTest)

#include "RecordGridTest.moc"
