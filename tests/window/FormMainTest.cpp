// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: its created state and layout, the four commands with their dialogs, the
// refill, the range fields and the central error handler.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QHeaderView>
#include <QObject>
#include <QPushButton>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "history/Errors.h"
#include "window/Application.h"
#include "window/RecordGrid.h"
#include "window/SpinEdit.h"
#include "window/StaticText.h"
#include "presentation/CsvExport.h"
#include "tests/window/WindowTestSupport.h"
#include "tests/support/TestFiles.h"
#include "weather/MathErrors.h"

using windowtest::CloseWindowAndCheck;
using windowtest::TestRecord;
using windowtest::TWindow;
using windowtest::WriteRecords;
using windowtest::WriteTestFile;

namespace {

// How an error reaches the window in errorBoxShowsMessageWithFullStop.
enum class TFault { InOut32, FileNotFound, BadAlloc, ZeroDivide, EndsInStop, Empty };

// The whole file as a string. It is built from iterators, so zero bytes inside records are kept
// and comparisons are byte for byte.
std::string Bytes(const QString& FileName) {
  const testsupport::TBytes Content = testsupport::ReadBytes(FileName.toStdString());
  return std::string(Content.begin(), Content.end());
}

// The images of test records First to Last, both included, one after the other: what a Dat file of
// that range must hold. When Last is below First, as with 1 and 0, the loop does not run and the
// result is empty.
std::string RecordBytes(int First, int Last) {
  std::string Result;
  for (int Number = First; Number <= Last; ++Number) {
    const history::THistoryRecord Record = TestRecord(Number);
    Result.append(Record.Image.begin(), Record.Image.end());
  }
  return Result;
}

// The Chart button, in the builds that have the charts; the others leave it out.
const QStringList ChartButton =
#ifdef METEODAT_WITH_CHART
    {QStringLiteral("ButtonChart")};
#else
    {};
#endif

}  // namespace

// Lets QTest keep TFault in its data table. The macro must stand at global scope, hence after the
// namespace.
Q_DECLARE_METATYPE(TFault)

class TFormMainTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TWindow> FWindow;
  std::unique_ptr<testsupport::TTempFolder> FFolder;

  // Valid between init and cleanup only, while FWindow holds a window.
  window::TFormMain& Form() { return FWindow->Form(); }
  QString InFolder(const QString& Name) const {
    return QString::fromStdString(*FFolder / Name.toStdString());
  }
  // A history file of Count test records in the test's folder.
  QString TestFile(int Count, const QString& Name = QStringLiteral("history.dat")) {
    // The default name is the same for each call, so a test that needs two files at once must name
    // one of them, as errorBoxShowsMessageWithFullStop does with next.dat.
    const QString Path = InFolder(Name);
    WriteTestFile(Path, Count);
    return Path;
  }
  // The grid's data rows.
  int DataRows() { return Form().StringGrid->model()->rowCount(); }

 private slots:
  // A new folder and a new window for each data row, so remembered paths, range texts and the
  // chosen row start from the created state.
  void init() {
    FFolder = std::make_unique<testsupport::TTempFolder>();
    FWindow = std::make_unique<TWindow>();
  }

  // Runs after a failed test as well. The folder is removed last, once the window that may have
  // files of it in use has been closed.
  void cleanup() {
    CloseWindowAndCheck(FWindow);
    FFolder.reset();
  }

  void createdStateShowsNoStore() {
    QCOMPARE(Form().windowTitle(), QString());
    QCOMPARE(Form().font().pixelSize(), 11);
    QCOMPARE(Form().pos(), QPoint(67, 175));
    QCOMPARE(Form().size(), QSize(1113, 519));
    QCOMPARE(Form().ButtonOpen->text(), QStringLiteral("Open"));
    QCOMPARE(Form().Button3->text(), QStringLiteral("Save as Dat file"));
    QCOMPARE(Form().Button4->text(), QStringLiteral("Save as Ascii file"));
    QCOMPARE(Form().ButtonDelete->text(), QStringLiteral("Delete Index"));
    QCOMPARE(Form().ButtonCheck->text(), QStringLiteral("Check"));
#ifdef METEODAT_WITH_CHART
    QCOMPARE(Form().ButtonChart->text(), QStringLiteral("Chart"));
#endif
    QCOMPARE(Form().StaticTextFile->text(), QStringLiteral("File : ?"));
    QCOMPARE(Form().StaticTextNbRec->text(), QStringLiteral("Amount of records : ?"));
    QCOMPARE(Form().LabelS->text(), QStringLiteral("??"));
    // Without records the range runs from 0 to 1, not from 1 to 0. The same pair comes back for an
    // empty file and for an empty store.
    QCOMPARE(Form().SpinEditIndexBegin->text(), QStringLiteral("0"));
    QCOMPARE(Form().SpinEditIndexArr->text(), QStringLiteral("1"));
    QCOMPARE(Form().SelectedRow, 0);
    QCOMPARE(Form().Store.RecordCount(), 0);
    QVERIFY(!Form().StringGrid->isEnabled());
    // The header row and one blank data row. This blank row exists only until the first refill: an
    // empty store shows no data row at all.
    QCOMPARE(Form().StringGrid->RowCount(), 2);
    QCOMPARE(DataRows(), 1);
    for (int Column = 0; Column < window::GridColumnCount; ++Column) {
      // The captions are filled in by a refill as well, so row 0 is blank here too.
      QCOMPARE(FWindow->CellText(Column, 0), QString());
      QCOMPARE(FWindow->CellText(Column, 1), QString());
    }
  }

  // Geometry is relative to the parent, which is why the grid starts at (0, 0) inside Panel3. The
  // three panels fill the form's height: 41 + 411 + 67 = 519.
  void createdLayout_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QRect>("Geometry");
    QTest::newRow("Panel1") << "Panel1" << QRect(0, 0, 1113, 41);
    QTest::newRow("Panel3") << "Panel3" << QRect(0, 41, 1113, 411);
    QTest::newRow("Panel2") << "Panel2" << QRect(0, 452, 1113, 67);
    QTest::newRow("StringGrid") << "StringGrid" << QRect(0, 0, 1113, 411);
    QTest::newRow("ButtonOpen") << "ButtonOpen" << QRect(4, 8, 75, 25);
    QTest::newRow("Button3") << "Button3" << QRect(260, 4, 129, 25);
    QTest::newRow("Button4") << "Button4" << QRect(400, 4, 129, 25);
    QTest::newRow("SpinEditIndexBegin") << "SpinEditIndexBegin" << QRect(542, 3, 61, 22);
    QTest::newRow("SpinEditIndexArr") << "SpinEditIndexArr" << QRect(542, 27, 61, 22);
    QTest::newRow("ButtonDelete") << "ButtonDelete" << QRect(632, 4, 125, 25);
    QTest::newRow("ButtonCheck") << "ButtonCheck" << QRect(632, 33, 125, 25);
#ifdef METEODAT_WITH_CHART
    QTest::newRow("ButtonChart") << "ButtonChart" << QRect(764, 33, 125, 25);
#endif
  }

  void createdLayout() {
    QFETCH(QString, Name);
    QFETCH(QRect, Geometry);
    // Controls are found by object name at any depth, so these names are part of what the tests
    // rely on. A missing one gives null and must stop the test before it is used.
    auto* Control = Form().findChild<QWidget*>(Name);
    QVERIFY(Control);
    QCOMPARE(Control->geometry(), Geometry);
  }

  void textsSizeThemselvesAtTheirPlaces_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QPoint>("Position");
    QTest::addColumn<bool>("Bordered");
    QTest::newRow("StaticTextFile") << "StaticTextFile" << QPoint(82, 16) << true;
    QTest::newRow("StaticTextNbRec") << "StaticTextNbRec" << QPoint(10, 8) << true;
    QTest::newRow("LabelS") << "LabelS" << QPoint(764, 8) << false;
  }

  // Checks that a text takes the size of its contents at a fixed place. The new text is measured
  // straight after SetText, with no event loop between, so the resize has to happen within the
  // call.
  void textsSizeThemselvesAtTheirPlaces() {
    QFETCH(QString, Name);
    QFETCH(QPoint, Position);
    QFETCH(bool, Bordered);
    auto* Text = Form().findChild<window::TStaticText*>(Name);
    QVERIFY(Text);
    QCOMPARE(Text->pos(), Position);
    QCOMPARE(Text->size(), Text->sizeHint());
    QCOMPARE(Text->frameWidth() > 0, Bordered);
    QCOMPARE(Text->focusPolicy(), Qt::NoFocus);
    const int Before = Text->width();
    Text->SetText(Text->text() + QStringLiteral(" and a much longer text"));
    QVERIFY(Text->width() > Before);
    QCOMPARE(Text->size(), Text->sizeHint());
  }

  void gridHasItsColumnWidthsAndRowHeight() {
    window::TStringGrid& Grid = *Form().StringGrid;
    QCOMPARE(Grid.verticalHeader()->width(), 64);
    QCOMPARE(Grid.horizontalHeader()->height(), 18);
    // Columns 1 to 14; column 0 is the vertical header, 64 wide. They add up to 1035, and with the
    // header to 1099, which fits into the form's 1113 without a horizontal scroll bar.
    const int Widths[] = {155, 86, 90, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64};
    for (int Column = 1; Column < window::GridColumnCount; ++Column) {
      QCOMPARE(Grid.columnWidth(Column - 1), Widths[Column - 1]);
    }
    // Row heights need rows, so three records are loaded first.
    WriteTestFile(InFolder("three.dat"), 3);
    FWindow->Open(InFolder("three.dat"));
    for (int Row = 0; Row < 3; ++Row) QCOMPARE(Grid.rowHeight(Row), 18);
    // Columns can be dragged to another width, while the height of the rows is not the user's to
    // change.
    QCOMPARE(Grid.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(Grid.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
  }

  // All the added space goes to the grid. The top panel keeps its height, the bottom panel moves
  // down with the edge, and the controls on both keep their places within their panels.
  void enlargingTheWindowEnlargesOnlyTheGrid() {
    const QStringList Fixed =
        QStringList{"ButtonOpen", "StaticTextFile",     "StaticTextNbRec",  "Button3",
                    "Button4",    "SpinEditIndexBegin", "SpinEditIndexArr", "ButtonDelete",
                    "LabelS",     "ButtonCheck"} +
        ChartButton;
    QList<QRect> Before;
    for (const QString& Name : Fixed)
      Before.push_back(Form().findChild<QWidget*>(Name)->geometry());
    Form().resize(1400, 800);
    // Awaited, since the layout may follow the resize only in the event loop. Of 800 pixels the
    // panels take 41 and 67, which leaves 692 for the grid.
    QTRY_COMPARE(Form().StringGrid->size(), QSize(1400, 800 - 41 - 67));
    QCOMPARE(Form().Panel1->geometry(), QRect(0, 0, 1400, 41));
    QCOMPARE(Form().Panel2->geometry(), QRect(0, 800 - 67, 1400, 67));
    for (int Index = 0; Index < Fixed.size(); ++Index) {
      QCOMPARE(Form().findChild<QWidget*>(Fixed[Index])->geometry(), Before[Index]);
    }
  }

  void tabMovesTheFocusInItsOrder_data() {
    QTest::addColumn<bool>("Loaded");
    QTest::addColumn<QStringList>("Order");
    // A disabled widget takes no focus, so Tab passes over the grid. The lower range field comes
    // before the upper one, and the closing ButtonOpen shows that the order is a ring.
    QTest::newRow("grid disabled before a load")
        << false
        << QStringList{"ButtonOpen",         "Button3",      "Button4",    "SpinEditIndexArr",
                       "SpinEditIndexBegin", "ButtonDelete", "ButtonCheck"} +
               ChartButton + QStringList{"ButtonGoTo", "ButtonRepair",
                                           "ButtonSummary", "ButtonOpen"};
    // The same ring with the grid in second place, now that it is enabled.
    QTest::newRow("grid enabled after a load")
        << true
        << QStringList{"ButtonOpen",       "StringGrid",         "Button3",      "Button4",
                       "SpinEditIndexArr", "SpinEditIndexBegin", "ButtonDelete", "ButtonCheck"} +
               ChartButton + QStringList{"ButtonGoTo", "ButtonRepair",
                                           "ButtonSummary", "ButtonOpen"};
  }

  void tabMovesTheFocusInItsOrder() {
    QFETCH(bool, Loaded);
    QFETCH(QStringList, Order);
    if (Loaded) FWindow->Open(TestFile(3));
    // The walk needs a known start; from here each Tab goes to the widget that holds the focus at
    // that moment.
    Form().ButtonOpen->setFocus(Qt::OtherFocusReason);
    QStringList Visited = {QApplication::focusWidget()->objectName()};
    // One key press fewer than the names in Order, since the first is the starting point: 11 names
    // without the chart and the grid take 10 presses.
    for (int Step = 1; Step < Order.size(); ++Step) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      Visited.push_back(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(Visited, Order);
  }

  void cancellingTheOpenDialogChangesNothing() {
    // The answer has to be queued before the click, because the dialog is asked while the click is
    // being handled.
    FWindow->Dialogs.Cancel();
    QTest::mouseClick(Form().ButtonOpen, Qt::LeftButton);
    // Proves that the dialog was asked at all; without it the checks below would also pass for a
    // button that does nothing.
    QCOMPARE(FWindow->Dialogs.Calls.size(), std::size_t{1});
    QCOMPARE(Form().StaticTextFile->text(), QStringLiteral("File : ?"));
    QVERIFY(!Form().StringGrid->isEnabled());
    QCOMPARE(DataRows(), 1);
    QCOMPARE(Form().SpinEditIndexBegin->text(), QStringLiteral("0"));
    QCOMPARE(Form().SpinEditIndexArr->text(), QStringLiteral("1"));
    QCOMPARE(Form().StaticTextNbRec->text(), QStringLiteral("Amount of records : ?"));
  }

  void openingAMissingFileLeavesTheView_data() {
    QTest::addColumn<int>("Loaded");
    // A negative number means no load at all; 0 would be a file without records, which enables the
    // grid.
    QTest::newRow("before any load") << -1;
    QTest::newRow("after a load of 3 records") << 3;
  }

  // The name is shown before the file is opened, so the label changes even though the open fails.
  // The counter, the rows, their texts and the enabled state stay those of the former view,
  // whether or not there was a load.
  void openingAMissingFileLeavesTheView() {
    QFETCH(int, Loaded);
    if (Loaded >= 0) FWindow->Open(TestFile(Loaded));
    const QString Counter = Form().StaticTextNbRec->text();
    const int Rows = DataRows();
    const QString FirstCell = FWindow->CellText(2, 1);
    const QString Missing = InFolder("no such file.dat");
    FWindow->Open(Missing);
    QCOMPARE(FWindow->Dialogs.Errors.size(), std::size_t{1});
    QCOMPARE(FWindow->Dialogs.Errors[0].Title, windowtest::Application().Title());
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{"File not found."});
    QCOMPARE(Form().StaticTextFile->text(), QStringLiteral("File : ") + Missing);
    QCOMPARE(Form().StringGrid->isEnabled(), Loaded >= 0);
    QCOMPARE(Form().StaticTextNbRec->text(), Counter);
    QCOMPARE(DataRows(), Rows);
    QCOMPARE(FWindow->CellText(2, 1), FirstCell);
  }

  // An empty file is a valid one: no error, an enabled grid and the captions, but no data rows.
  // The range fields keep 0 and 1.
  void openingAnEmptyFileShowsTheHeaderAlone() {
    FWindow->Open(TestFile(0));
    QVERIFY(Form().StringGrid->isEnabled());
    QCOMPARE(Form().StringGrid->RowCount(), 1);
    QCOMPARE(DataRows(), 0);
    QCOMPARE(FWindow->CellText(1, 0), QStringLiteral("Date"));
    QCOMPARE(Form().StaticTextNbRec->text(), QStringLiteral("Amount of records : 0"));
    QCOMPARE(Form().SpinEditIndexBegin->text(), QStringLiteral("0"));
    QCOMPARE(Form().SpinEditIndexArr->text(), QStringLiteral("1"));
  }

  void openShowsEveryRecord() {
    const QString Path = TestFile(1345);
    FWindow->Open(Path);
    QCOMPARE(Form().StaticTextFile->text(), QStringLiteral("File : ") + Path);
    QCOMPARE(Form().StaticTextNbRec->text(), QStringLiteral("Amount of records : 1345"));
    QCOMPARE(Form().SpinEditIndexBegin->text(), QStringLiteral("1"));
    QCOMPARE(Form().SpinEditIndexArr->text(), QStringLiteral("1345"));
    QCOMPARE(Form().StringGrid->RowCount(), 1346);
    QCOMPARE(FWindow->CellText(0, 1345), QStringLiteral("1345"));
    // Test record N has an absolute pressure of 1000.5 + N, so the last one shows 1000.5 + 1345 =
    // 2345.5. Many tests below tell records apart by this column.
    QCOMPARE(FWindow->CellText(2, 1345), QStringLiteral("2345.5"));
  }

  // Open makes the first dialog call and the cancelled click the second. Cancelling neither clears
  // the remembered path nor touches the loaded records.
  void openDialogStartsInTheDepotFolderWithTheLastPath() {
    const QString First = TestFile(2, "first.dat");
    FWindow->Open(First);
    FWindow->Dialogs.Cancel();
    QTest::mouseClick(Form().ButtonOpen, Qt::LeftButton);
    QCOMPARE(FWindow->Dialogs.Calls.size(), std::size_t{2});
    for (const auto& Call : FWindow->Dialogs.Calls) {
      QCOMPARE(Call.Kind, window::TFileDialogKind::Open);
      QCOMPARE(Call.Request.Filter, QStringLiteral("DAT file|*.dat"));
      QCOMPARE(Call.Request.InitialDir, window::DepotFolder());
    }
    QCOMPARE(FWindow->Dialogs.Calls[0].Request.FileName, QString());
    QCOMPARE(FWindow->Dialogs.Calls[1].Request.FileName, First);
    QCOMPARE(Form().StaticTextNbRec->text(), QStringLiteral("Amount of records : 2"));
  }

  void dialogFoldersAreInTheWinePrefixWhenItExists_data() {
    QTest::addColumn<bool>("WithWine");
    QTest::newRow("no Wine prefix: the home folder") << false;
    QTest::newRow("Wine prefix with both folders") << true;
  }

  // Points HOME at a folder of the test, then cancels the open dialog and both save dialogs and
  // looks at the folder each would have started in. Nothing is opened or saved.
  void dialogFoldersAreInTheWinePrefixWhenItExists() {
    QFETCH(bool, WithWine);
    const QString Home = InFolder("home");
    const QString Depot = Home + "/.wine/drive_c/depot";
    const QString HeavyWeather = Home + "/.wine/drive_c/Program Files/HeavyWeather";
    QVERIFY(QDir().mkpath(Home));
    if (WithWine) QVERIFY(QDir().mkpath(Depot) && QDir().mkpath(HeavyWeather));
    // HOME belongs to the whole process. It is put back before the comparisons below, because a
    // failing one returns at once and would leave the changed value to later tests.
    const QByteArray OldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(Home));
    FWindow->Dialogs.Cancel();
    QTest::mouseClick(Form().ButtonOpen, Qt::LeftButton);
    FWindow->Dialogs.Cancel();
    QTest::mouseClick(Form().Button3, Qt::LeftButton);
    FWindow->Dialogs.Cancel();
    QTest::mouseClick(Form().Button4, Qt::LeftButton);
    qputenv("HOME", OldHome);
#ifdef Q_OS_WIN
    // Windows has no Wine prefix: the folders are those of drive C, there or not.
    const QString WantedDepot = QStringLiteral("C:\\depot\\");
    const QString WantedHeavyWeather = QStringLiteral("C:\\Program Files\\HeavyWeather");
#else
    // Without the Wine folders both fall back to the home folder itself.
    const QString WantedDepot = WithWine ? Depot : Home;
    const QString WantedHeavyWeather = WithWine ? HeavyWeather : Home;
#endif
    QCOMPARE(FWindow->Dialogs.Calls.size(), std::size_t{3});
    QCOMPARE(FWindow->Dialogs.Calls[0].Request.InitialDir, WantedDepot);
    QCOMPARE(FWindow->Dialogs.Calls[1].Request.InitialDir, WantedHeavyWeather);
    QCOMPARE(FWindow->Dialogs.Calls[2].Request.InitialDir, WantedHeavyWeather);
  }

  // The names are given without an extension, and Written shows the one that each command adds.
  void savingBeforeAnyLoad_data() {
    QTest::addColumn<QString>("Button");
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QString>("Written");
    QTest::addColumn<QByteArray>("Content");
    QTest::newRow("Save as Dat file: an empty file") << "Button3"
                                                     << "empty"
                                                     << "empty.dat" << QByteArray();
    QTest::newRow("Save as Ascii file: the header line alone")
        << "Button4"
        << "header"
        << "header.csv" << QByteArray(presentation::CsvHeader) + "\r\n";
  }

  // Saving needs no load: the store is then empty, which gives a Dat file of no bytes and an Ascii
  // file with just its header line.
  void savingBeforeAnyLoad() {
    QFETCH(QString, Button);
    QFETCH(QString, Name);
    QFETCH(QString, Written);
    QFETCH(QByteArray, Content);
    FWindow->Dialogs.Confirm(InFolder(Name));
    QTest::mouseClick(Form().findChild<QPushButton*>(Button), Qt::LeftButton);
    QCOMPARE(QByteArray::fromStdString(Bytes(InFolder(Written))), Content);
    // The folder must hold the saved file and nothing else, so a leftover helper file would fail
    // here.
    QCOMPARE(FFolder->Names(), std::vector<std::string>{Written.toStdString()});
  }

  void savesWriteTheRangeOfTheFields_data() {
    QTest::addColumn<QString>("Begin");
    QTest::addColumn<QString>("Arr");
    QTest::addColumn<int>("First");
    QTest::addColumn<int>("Last");
    QTest::newRow("3 to 5") << "3"
                            << "5" << 3 << 5;
    QTest::newRow("a text that is not a number reads as 1") << "x"
                                                            << "2" << 1 << 2;
    // First 1 and Last 0 are how the table writes an empty range: RecordBytes(1, 0) is empty, and
    // the line count below comes to 2.
    QTest::newRow("last below first: nothing") << "5"
                                               << "3" << 1 << 0;
    QTest::newRow("the whole store") << "1"
                                     << "10" << 1 << 10;
  }

  // Saves one range with both commands and checks the files against it. The Dat file must match
  // the records' bytes exactly; the Ascii file is checked by its number of lines and its first
  // record.
  void savesWriteTheRangeOfTheFields() {
    QFETCH(QString, Begin);
    QFETCH(QString, Arr);
    QFETCH(int, First);
    QFETCH(int, Last);
    FWindow->Open(TestFile(10));
    FWindow->TypeIntoField(Form().SpinEditIndexBegin, Begin);
    FWindow->TypeIntoField(Form().SpinEditIndexArr, Arr);
    // The same bare name serves both saves, as each adds its own extension: range.dat and
    // range.csv.
    FWindow->Dialogs.Confirm(InFolder("range"));
    QTest::mouseClick(Form().Button3, Qt::LeftButton);
    FWindow->Dialogs.Confirm(InFolder("range"));
    QTest::mouseClick(Form().Button4, Qt::LeftButton);
    QCOMPARE(Bytes(InFolder("range.dat")), RecordBytes(First, Last));
    const QList<QByteArray> Lines =
        QByteArray::fromStdString(Bytes(InFolder("range.csv"))).split('\n');
    // The header, one line per record, and nothing after the last CR LF.
    QCOMPARE(Lines.size(), Last - First + 1 + 2);
    if (Last >= First) {
      QVERIFY(Lines[1].startsWith("1;"));
      QVERIFY(Lines[1].contains(QByteArray::number(1000.5 + First, 'f', 1)));
    }
    // Neither save changes the view.
    QCOMPARE(Form().SpinEditIndexBegin->text(), Begin);
    QCOMPARE(Form().StaticTextNbRec->text(), QStringLiteral("Amount of records : 10"));
  }

  void saveCommandsShareTheRememberedPath_data() {
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<QString>("DatFile");
    QTest::addColumn<QString>("CsvFile");
    // An extension that is not the command's own is kept and the right one is added after it,
    // hence june.dat.csv.
    QTest::newRow("june.dat") << "june.dat"
                              << "june.dat"
                              << "june.dat.csv";
    QTest::newRow("june") << "june"
                          << "june.dat"
                          << "june.csv";
  }

  // Saves a Dat file under a typed name, then accepts what the Ascii dialog offers. The offer is
  // the name as typed, not as written: "june" is offered again as "june", which then becomes
  // june.csv.
  void saveCommandsShareTheRememberedPath() {
    QFETCH(QString, Typed);
    QFETCH(QString, DatFile);
    QFETCH(QString, CsvFile);
    FWindow->Open(TestFile(3, "source.dat"));
    FWindow->Dialogs.Confirm(InFolder(Typed));
    QTest::mouseClick(Form().Button3, Qt::LeftButton);
    FWindow->Dialogs.ConfirmOffered();
    QTest::mouseClick(Form().Button4, Qt::LeftButton);
    // Call 0 is the open dialog, 1 the Dat save and 2 the Ascii save.
    QCOMPARE(FWindow->Dialogs.Calls.size(), std::size_t{3});
    const window::TFileDialogRequest& Dat = FWindow->Dialogs.Calls[1].Request;
    const window::TFileDialogRequest& Csv = FWindow->Dialogs.Calls[2].Request;
    QCOMPARE(Dat.Filter, QStringLiteral("DAT files|*.dat"));
    QCOMPARE(Dat.InitialDir, window::HeavyWeatherFolder());
    // Opening source.dat has not filled in a name here: the save dialogs remember a path of their
    // own.
    QCOMPARE(Dat.FileName, QString());
    QCOMPARE(Csv.Filter, QStringLiteral("CSV files|*.csv"));
    // The second save starts where the first one went.
    QCOMPARE(Csv.InitialDir, QDir::toNativeSeparators(QFileInfo(InFolder(DatFile)).absolutePath()));
    QCOMPARE(Csv.FileName, InFolder(Typed));
    QCOMPARE(Bytes(InFolder(DatFile)), RecordBytes(1, 3));
    QVERIFY(Bytes(InFolder(CsvFile)).starts_with(presentation::CsvHeader));
    // The open dialog keeps its own path.
    FWindow->Dialogs.Cancel();
    QTest::mouseClick(Form().ButtonOpen, Qt::LeftButton);
    QCOMPARE(FWindow->Dialogs.Calls.back().Request.FileName, InFolder("source.dat"));
  }

  // Runs five saves in a row and checks where each dialog starts. Both commands share one folder,
  // and it changes only with a save that succeeds.
  void saveDialogsStartWhereTheLastSaveWent() {
    FWindow->Open(TestFile(3));
    std::filesystem::create_directory(InFolder("first").toStdString());
    std::filesystem::create_directory(InFolder("second").toStdString());
    const QString First = QDir::toNativeSeparators(InFolder("first"));
    const QString Second = QDir::toNativeSeparators(InFolder("second"));
    // Each save's dialog: the button, the answer (empty: cancelled), the folder it starts in.
    struct TSave {
      QPushButton* Button;
      QString Answer;
      QString StartsIn;
    };
    // The order matters, since each line starts from what the ones before it left. The cancelled
    // saves write nothing and serve to read the folder: after first/a.dat it is first, and after
    // second/c it is second.
    const TSave Saves[] = {
        {Form().Button3, InFolder("first/a.dat"), window::HeavyWeatherFolder()},
        {Form().Button4, QString(), First},
        // A save that fails leaves the folder of the last one that went.
        {Form().Button3, InFolder("missing/b.dat"), First},
        {Form().Button4, InFolder("second/c"), First},
        {Form().Button3, QString(), Second},
    };
    for (const TSave& Save : Saves) {
      if (Save.Answer.isEmpty()) {
        FWindow->Dialogs.Cancel();
      } else {
        FWindow->Dialogs.Confirm(Save.Answer);
      }
      QTest::mouseClick(Save.Button, Qt::LeftButton);
      // Checked after the click, for the folder the dialog was given at its start; the outcome of
      // this save shows in the next line of the table.
      QCOMPARE(FWindow->Dialogs.Calls.back().Request.InitialDir, Save.StartsIn);
    }
    // One error for the five saves, that of the folder "missing", which was not created.
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{"Invalid filename."});
    QVERIFY(std::filesystem::exists(InFolder("second/c.csv").toStdString()));
    // The open dialog keeps its own folder.
    FWindow->Dialogs.Cancel();
    QTest::mouseClick(Form().ButtonOpen, Qt::LeftButton);
    QCOMPARE(FWindow->Dialogs.Calls.back().Request.InitialDir, window::DepotFolder());
  }

  void savingOverAnExistingFileReplacesIt() {
    FWindow->Open(TestFile(2));
    const QString Target = InFolder("old.dat");
    // The old file has more records than the new one, so bytes left over behind the 2 new records
    // would show.
    WriteTestFile(Target, 7);
    FWindow->Dialogs.Confirm(Target);
    QTest::mouseClick(Form().Button3, Qt::LeftButton);
    QCOMPARE(Bytes(Target), RecordBytes(1, 2));
  }

  // A message gets a full stop unless it has one already, and an empty message stays empty instead
  // of becoming a lone full stop.
  void errorBoxShowsMessageWithFullStop_data() {
    QTest::addColumn<TFault>("Fault");
    QTest::addColumn<QString>("Text");
    QTest::newRow("I/O error 32") << TFault::InOut32 << "I/O error 32.";
    QTest::newRow("File not found") << TFault::FileNotFound << "File not found.";
    QTest::newRow("out of memory") << TFault::BadAlloc << "Out of memory.";
    QTest::newRow("division by zero") << TFault::ZeroDivide << "Floating point division by zero.";
    QTest::newRow("ends in a full stop") << TFault::EndsInStop << "Stopped here.";
    QTest::newRow("empty message") << TFault::Empty << "";
  }

  // Lets a save dialog throw and checks the box that the central handler shows, then opens another
  // file to see that the window still works after the error.
  void errorBoxShowsMessageWithFullStop() {
    QFETCH(TFault, Fault);
    QFETCH(QString, Text);
    FWindow->Open(TestFile(3));
    // The dialog fails as it is shown: the error leaves the click handler for the event loop.
    FWindow->Dialogs.Answer([Fault](const window::TFileDialogRequest&) -> std::optional<QString> {
      switch (Fault) {
        case TFault::InOut32:
          throw history::EInOutError(32);
        // The code picks the text: 2 has wording of its own, while 32 is shown by its number.
        case TFault::FileNotFound:
          throw history::EInOutError(2);
        case TFault::BadAlloc:
          throw std::bad_alloc();
        case TFault::ZeroDivide:
          throw weather::EZeroDivide();
        case TFault::EndsInStop:
          throw std::runtime_error("Stopped here.");
        case TFault::Empty:
          throw std::runtime_error("");
      }
      // Not reached for the values of TFault, as each case throws; it gives the function a return
      // value on the path after the switch.
      return std::nullopt;
    });
    QTest::mouseClick(Form().Button3, Qt::LeftButton);
    QCOMPARE(FWindow->Dialogs.Errors.size(), std::size_t{1});
    QCOMPARE(FWindow->Dialogs.Errors[0].Title,
             window::ApplicationTitle(QApplication::applicationFilePath()));
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{Text});
    // The program goes on: the next command works.
    FWindow->Open(TestFile(5, "next.dat"));
    QCOMPARE(Form().StaticTextNbRec->text(), QStringLiteral("Amount of records : 5"));
  }

  // Record 3 cannot be shown in full, because one of its derived values divides by zero. The error
  // is reported once, yet the counter, the range fields and the rows already belong to the new
  // file, and the window can go on from there.
  void refillFailingAtARecordLeavesTheNewView() {
    std::vector<history::THistoryRecord> Records;
    for (int Number = 1; Number <= 5; ++Number) Records.push_back(TestRecord(Number));
    // Index 2 is record number 3. A humidity of zero can be shown as it is, but the dew point made
    // from it fails.
    Records[2] = testsupport::TRecordBuilder(Records[2])
                     .Single(history::THistoryRecord::OffsetHumidityOutdoor, 0.0f)
                     .Build();
    const QString Path = InFolder("failing.dat");
    WriteRecords(Path, Records);
    FWindow->Open(Path);
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{"Floating point division by zero."});
    QVERIFY(Form().StringGrid->isEnabled());
    QCOMPARE(Form().StaticTextNbRec->text(), QStringLiteral("Amount of records : 5"));
    QCOMPARE(Form().SpinEditIndexBegin->text(), QStringLiteral("1"));
    QCOMPARE(Form().SpinEditIndexArr->text(), QStringLiteral("5"));
    // Five records and the header row: the rows behind the failing one are there as well.
    QCOMPARE(Form().StringGrid->RowCount(), 6);
    QCOMPARE(FWindow->CellText(4, 0), QStringLiteral(u"Temp Ext. (\u00b0C)"));
    QCOMPARE(FWindow->CellText(2, 2), QStringLiteral("1002.5"));
    // The failing record shows its number and the texts that could be made.
    QCOMPARE(FWindow->CellText(0, 3), QStringLiteral("3"));
    QCOMPARE(FWindow->CellText(2, 3), QStringLiteral("1003.5"));
    QCOMPARE(FWindow->CellText(5, 3), QStringLiteral(" 0"));
    // Column 6 is the dew point, the text that could not be made. The columns before it keep
    // theirs.
    QCOMPARE(FWindow->CellText(6, 3), QString());
    // Later commands work: the failing record is chosen and deleted.
    FWindow->ClickCell(2, 3);
    QCOMPARE(Form().SelectedRow, 3);
    FWindow->Delete();
    QCOMPARE(Form().StaticTextNbRec->text(), QStringLiteral("Amount of records : 4"));
    // Row 3 now holds the former record 4, whose pressure is 1000.5 + 4 = 1004.5, and its dew
    // point can be worked out.
    QCOMPARE(FWindow->CellText(2, 3), QStringLiteral("1004.5"));
    QVERIFY(!FWindow->CellText(6, 3).isEmpty());
  }

  // Changes the decimal separator with a file open. Texts already in the grid stay as they were
  // made; the next refill and the next export use the new separator.
  void refillUsesTheSettingsInForceThen() {
    FWindow->Open(TestFile(3));
    QCOMPARE(FWindow->CellText(2, 1), QStringLiteral("1001.5"));
    FWindow->Settings.DecimalSeparator = ",";
    QCOMPARE(FWindow->CellText(2, 1), QStringLiteral("1001.5"));
    // No row has been chosen, so this removes no record and serves to start a refill, as
    // deleteBeforeAnyChoiceRemovesNothingButRefills shows.
    FWindow->Delete();
    QCOMPARE(FWindow->CellText(2, 1), QStringLiteral("1001,5"));
    FWindow->Dialogs.Confirm(InFolder("comma.csv"));
    QTest::mouseClick(Form().Button4, Qt::LeftButton);
    // The semicolons divide the fields, so a decimal comma does not split the value in two.
    QVERIFY(Bytes(InFolder("comma.csv")).find(";1001,5;") != std::string::npos);
  }

  void rangeFieldsAfterRefill_data() {
    QTest::addColumn<int>("Records");
    QTest::addColumn<QString>("Field");
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<QString>("Shown");
    QTest::addColumn<int>("Value");
    // Both fields follow the same rules, so the five cases run for each, which makes ten rows.
    for (const char* Field : {"SpinEditIndexBegin", "SpinEditIndexArr"}) {
      const QString Name = QString::fromLatin1(Field);
      // With a single record the range is not enforced: 7 stays although there is no such record.
      QTest::addRow("1 record, %s: 7 stays", Field) << 1 << Name << "7"
                                                    << "7" << 7;
      QTest::addRow("10 records, %s: 25 becomes 10", Field) << 10 << Name << "25"
                                                            << "10" << 10;
      QTest::addRow("10 records, %s: -3 becomes 1", Field) << 10 << Name << "-3"
                                                           << "1" << 1;
      QTest::addRow("10 records, %s: 4 stays", Field) << 10 << Name << "4"
                                                      << "4" << 4;
      // The text is left for the user to see, while Value() reads it as 1.
      QTest::addRow("10 records, %s: a non-number stays", Field) << 10 << Name << "abc"
                                                                 << "abc" << 1;
    }
  }

  // Types into one field of a loaded window and checks the text and the value once the field has
  // been left.
  void rangeFieldsAfterRefill() {
    QFETCH(int, Records);
    QFETCH(QString, Field);
    QFETCH(QString, Typed);
    QFETCH(QString, Shown);
    QFETCH(int, Value);
    FWindow->Open(TestFile(Records));
    QCOMPARE(Form().SpinEditIndexBegin->text(), QStringLiteral("1"));
    QCOMPARE(Form().SpinEditIndexArr->text(), QString::number(Records));
    auto* Edit = Form().findChild<window::TSpinEdit*>(Field);
    FWindow->TypeIntoField(Edit, Typed);
    // A number is brought into range when the field loses the focus, so the checks below mean
    // something only if it has.
    QVERIFY(!Edit->hasFocus());
    QCOMPARE(Edit->text(), Shown);
    QCOMPARE(Edit->Value(), Value);
  }

  // Delete refills even when nothing was loaded: the captions appear, the blank row goes and the
  // counter turns from "?" to 0. The grid stays disabled, since only opening a file enables it.
  void deleteBeforeAnyLoadShowsTheEmptyStore() {
    FWindow->Delete();
    QCOMPARE(Form().StaticTextNbRec->text(), QStringLiteral("Amount of records : 0"));
    QVERIFY(!Form().StringGrid->isEnabled());
    QCOMPARE(DataRows(), 0);
    QCOMPARE(FWindow->CellText(2, 0), QStringLiteral("Pression abs. (hPa)"));
    QCOMPARE(Form().SpinEditIndexBegin->text(), QStringLiteral("0"));
    QCOMPARE(Form().SpinEditIndexArr->text(), QStringLiteral("1"));
  }

  void deleteBeforeAnyChoiceRemovesNothingButRefills() {
    FWindow->Open(TestFile(4));
    // A range unlike the full one makes the refill visible: 2 and 3 go back to 1 and 4, although
    // no record was removed.
    FWindow->TypeIntoField(Form().SpinEditIndexBegin, "2");
    FWindow->TypeIntoField(Form().SpinEditIndexArr, "3");
    FWindow->Delete();
    QCOMPARE(Form().Store.RecordCount(), 4);
    QCOMPARE(Form().SpinEditIndexBegin->text(), QStringLiteral("1"));
    QCOMPARE(Form().SpinEditIndexArr->text(), QStringLiteral("4"));
    QCOMPARE(Form().LabelS->text(), QStringLiteral("??"));
  }

  // Looks at the store after close() but before the window is destroyed, so the records must be
  // released by the closing itself and not by a destructor.
  void closingReleasesTheStore() {
    FWindow->Open(TestFile(3));
    QVERIFY(Form().close());
    QCOMPARE(Form().Store.RecordCount(), 0);
  }

  // The title is the file name after the last slash, cut at its first dot. The first letter keeps
  // its case and the rest become lower case: TOOL.EXE gives Tool, MeteoDat gives Meteodat and
  // meteodat stays as it is.
  void applicationTitle_data() {
    QTest::addColumn<QString>("ProgramFile");
    QTest::addColumn<QString>("Title");
    QTest::newRow("the program") << "/usr/local/bin/meteodat"
                                 << "meteodat";
    QTest::newRow("upper case with extension") << "/opt/TOOL.EXE"
                                               << "Tool";
    QTest::newRow("cut before the first dot") << "/x/Meteo.Dat.exe"
                                              << "Meteo";
    QTest::newRow("a dot in the folder does not count") << "/a.b/METEODAT"
                                                        << "Meteodat";
    QTest::newRow("no folder") << "MeteoDat"
                               << "Meteodat";
    // The cut at the first dot leaves nothing here, so an empty title is a possible result.
    QTest::newRow("starts with a dot") << "/x/.meteodat"
                                       << "";
  }

  void applicationTitle() {
    QFETCH(QString, ProgramFile);
    QFETCH(QString, Title);
    QCOMPARE(window::ApplicationTitle(ProgramFile), Title);
  }
};

METEODAT_WINDOW_TEST_MAIN(TFormMainTest)

#include "FormMainTest.moc"
