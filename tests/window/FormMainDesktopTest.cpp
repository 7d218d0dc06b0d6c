// SPDX-License-Identifier: GPL-3.0-or-later
// The main window at its own sizes and with the habits of desktop programs: range fields that
// show every record number whole, header captions whole in tooltips and by a double-click on a
// column's edge, a file named on the command line or dropped on the window, and Ctrl+C in the
// grid.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QObject>
#include <QStyle>
#include <QTest>
#include <QToolTip>
#include <QUrl>

#include <memory>
#include <vector>

#include "history/HistoryRecord.h"
#include "tests/support/TestFiles.h"
#include "tests/window/WindowTestSupport.h"
#include "window/RecordGrid.h"
#include "window/SpinEdit.h"
#include "window/StaticText.h"

using history::THistoryRecord;
using windowtest::CloseWindowAndCheck;
using windowtest::RecordsWith;
using windowtest::TWindow;

namespace {

// What a drag in droppingOpensOneLocalFile carries.
enum class TDragged { File, MissingFile, Folder, WebAddress, TwoFiles, TextOnly };

}  // namespace

// QTest::addColumn and QFETCH carry values in QVariants, so the enum must be a declared metatype.
// The macro specialises a template of Qt's and has to stand at global scope, which is why it comes
// after the namespace is closed.
Q_DECLARE_METATYPE(TDragged)

class TFormMainDesktopTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TWindow> FWindow;
  // Holds the files a test writes. cleanup resets it after the window is closed, so the files
  // exist as long as the window does.
  std::unique_ptr<testsupport::TTempFolder> FFolder;

  // Valid between init and cleanup only, since it dereferences FWindow; Grid and Header build on
  // it.
  window::TFormMain& Form() { return FWindow->Form(); }
  window::TStringGrid& Grid() { return *Form().StringGrid; }
  QHeaderView& Header() { return *Grid().horizontalHeader(); }

  // An empty Name gives the folder itself with a trailing separator.
  // commandLineOpensTheFirstArgument cuts that character off, and the folder case of
  // droppingOpensOneLocalFile uses the path as it is.
  QString InFolder(const QString& Name) const {
    return QString::fromStdString(*FFolder / Name.toStdString());
  }
  // Writes a file of Count records and returns its full path. A second call in one test needs
  // another Name, or both write to the same path.
  QString WriteFile(int Count, const QString& Name = QStringLiteral("history.dat")) {
    const QString Path = InFolder(Name);
    // Record 4, if any, with a wind beyond reason, whose cells show "--".
    std::vector<windowtest::TBadValue> Bad;
    // With fewer than 4 records the list stays empty, so it never names a record the file does not
    // have.
    if (Count >= 4) Bad.push_back({4, THistoryRecord::OffsetWindSpeed, 60.0});
    windowtest::WriteRecords(Path, RecordsWith(Count, Bad));
    return Path;
  }
  // Row 0 of CellText is the header row. Columns are counted from the row-number column 0, so
  // Column here is one more than the section number in Header() and the model.
  QString Caption(int Column) { return FWindow->CellText(Column, 0); }

  // Sends a drag carrying Data over the middle of the grid and, when the window takes it, drops
  // it there. Whether the drag was taken.
  bool DragAndDrop(const QMimeData& Data) {
    // Events go to the viewport, the widget that lies under the mouse in a scroll area. Qt then
    // offers the drag to it and on to its parents, passing over disabled widgets, which matters
    // because the grid is disabled until a file is loaded.
    QWidget* Target = Grid().viewport();
    const QPoint Point = Target->rect().center();
    QDragEnterEvent Enter(Point, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &Enter);
    // A refused drag ends here, as no drop follows a refusal on a real desktop. True therefore
    // means that both the enter and the drop were accepted.
    if (!Enter.isAccepted()) return false;
    QDropEvent Drop(QPointF(Point), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Target, &Drop);
    return Drop.isAccepted();
  }

  // Checks a finished load. Opening runs from the event loop, so the record count is awaited first
  // and the rest is compared once it is right. A failed comparison returns from this helper only;
  // the test is marked as failed, but its caller goes on.
  void ExpectOpened(const QString& Path, int Count) {
    QTRY_COMPARE(Form().Store.RecordCount(), Count);
    QCOMPARE(Form().StaticTextFile->text(), "File : " + QDir::toNativeSeparators(Path));
    QCOMPARE(Form().StaticTextNbRec->text(), QStringLiteral("Amount of records : %1").arg(Count));
    QVERIFY(Grid().isEnabled());
    // The model counts data rows without the header row, so 7 records give 7.
    QCOMPARE(Grid().model()->rowCount(), Count);
  }

 private slots:
  // Runs before each data row of each test, so no test sees a file, a selection or a remembered
  // path of another.
  void init() {
    FFolder = std::make_unique<testsupport::TTempFolder>();
    FWindow = std::make_unique<TWindow>();
  }

  // Runs after failed tests too. The window goes first, while its folder is still there.
  void cleanup() {
    CloseWindowAndCheck(FWindow);
    FFolder.reset();
  }

  // --- readable at the layout's sizes ---

  void rangeFieldsShowEveryRecordNumberWhole_data() {
    QTest::addColumn<bool>("Upper");
    QTest::addColumn<QString>("Text");
    // Two fields times four texts give eight rows, with numbers of six, seven and eight digits.
    for (const bool Upper : {true, false}) {
      for (const char* Text : {"999999", "1000000", "29999999", "38347920"}) {
        QTest::addRow("%s, %s", Upper ? "upper" : "lower", Text) << Upper << QString(Text);
      }
    }
  }

  // Types a number into a field of the layout's fixed size and proves in two ways that it shows
  // whole: by measuring the text against the room, and by the distance the cursor covers from one
  // end to the other.
  void rangeFieldsShowEveryRecordNumberWhole() {
    QFETCH(bool, Upper);
    QFETCH(QString, Text);
    window::TSpinEdit& Field = Upper ? *Form().SpinEditIndexBegin : *Form().SpinEditIndexArr;
    QCOMPARE(Field.geometry(), QRect(542, Upper ? 3 : 27, 61, 22));
    // Ten pixels from the left edge is inside the text and clear of the buttons at the right.
    // Ctrl+A then selects the old text, so that the typed one replaces it instead of joining it.
    QTest::mouseClick(&Field, Qt::LeftButton, Qt::NoModifier, QPoint(10, Field.height() / 2));
    QTest::keyClick(&Field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&Field, Text);
    QCOMPARE(Field.text(), Text);

    const QLineEdit& Edit = *Field.findChild<QLineEdit*>();
    const QFontMetrics Metrics = Edit.fontMetrics();
    // QLineEdit keeps 2 pixels free on each side of its text; the cursor takes one more.
    const QMargins Margins = Edit.textMargins();
    // With 50 pixels of contents and no text margins, for example, 46 remain, and a text of up to
    // 45 pixels passes with its cursor.
    const int Room = Edit.contentsRect().width() - Margins.left() - Margins.right() - 2 * 2;
    QVERIFY2(Metrics.horizontalAdvance(Text) + 1 <= Room,
             qPrintable(QStringLiteral("%1 pixels for %2 of room")
                            .arg(Metrics.horizontalAdvance(Text))
                            .arg(Room)));
    // Not scrolled: the cursor at the end stands the whole text to the right of the start.
    QTest::keyClick(&Field, Qt::Key_End);
    // If the text were scrolled, the cursor would stop at the field's edge for End and the
    // distance would fall short of the text's width. Taking both centres cancels the width of the
    // cursor rectangle itself.
    const int End = Edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    QTest::keyClick(&Field, Qt::Key_Home);
    const int Start = Edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    QCOMPARE(End - Start, Metrics.horizontalAdvance(Text));
    // Still a text one reads, and still both buttons, side by side with the text.
    QVERIFY(Edit.fontInfo().pixelSize() >= 9);
    const QPoint Up = windowtest::ButtonCentre(Field, QStyle::SC_SpinBoxUp);
    const QPoint Down = windowtest::ButtonCentre(Field, QStyle::SC_SpinBoxDown);
    QVERIFY(Up.x() > Edit.geometry().right() && Down.x() > Edit.geometry().right());
    QVERIFY(Up.y() < Down.y());
  }

  void headerCaptionsShowWholeAsTooltips() {
    // Before a load the captions are empty, and the model answers with an invalid QVariant, not an
    // empty string, so there is no tooltip to show.
    QCOMPARE(Grid().model()->headerData(4, Qt::Horizontal, Qt::ToolTipRole), QVariant());
    FWindow->Open(WriteFile(5));
    // Starts at 1 because column 0 is the vertical header; column 1 is section 0 of the model.
    for (int Column = 1; Column < window::GridColumnCount; ++Column) {
      QCOMPARE(Grid().model()->headerData(Column - 1, Qt::Horizontal, Qt::ToolTipRole).toString(),
               Caption(Column));
    }
    QCOMPARE(Grid().model()->headerData(0, Qt::Vertical, Qt::ToolTipRole), QVariant());
    // Resting the mouse on the dew point's cut caption shows it whole.
    const QPoint Point(Header().sectionViewportPosition(5) + Header().sectionSize(5) / 2,
                       Header().height() / 2);
    // The help event is what Qt sends when the mouse rests. Section 5 is column 6, and the point
    // is the middle of that section in the viewport's coordinates.
    QHelpEvent Help(QEvent::ToolTip, Point, Header().viewport()->mapToGlobal(Point));
    QApplication::sendEvent(Header().viewport(), &Help);
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), QStringLiteral(u"Temp. Ros\u00e9e (\u00b0C)"));
    // The tooltip is shared by the whole application and would otherwise still be up when the next
    // test starts.
    QToolTip::hideText();
  }

  // Columns are grid columns from 1, so 6 means section 5 and 14 the last section, 13.
  void doubleClickOnAColumnEdgeFitsTheColumn_data() {
    QTest::addColumn<int>("Column");
    QTest::newRow("a cut caption over short texts: dew point") << 6;
    QTest::newRow("the longest caption: wind speed") << 9;
    QTest::newRow("texts wider than the caption: date") << 1;
    QTest::newRow("the last column: wind chill") << 14;
  }

  void doubleClickOnAColumnEdgeFitsTheColumn() {
    QFETCH(int, Column);
    // Forty records are more than the 20 rows measured below, so each of those rows has a text.
    FWindow->Open(WriteFile(40));
    const int Section = Column - 1;
    // Worked out anew at each call, because the edge moves when the column changes its width. It
    // is the last pixel inside the section: one that starts at 0 and is 155 wide is gripped at x =
    // 154.
    const auto Edge = [&] {
      return QPoint(Header().sectionViewportPosition(Section) + Header().sectionSize(Section) - 1,
                    Header().height() / 2);
    };
    // The widths of all sections, to show below that fitting one column leaves the others alone.
    std::vector<int> Before;
    for (int Other = 0; Other < window::GridColumnCount - 1; ++Other)
      Before.push_back(Header().sectionSize(Other));
    QTest::mouseDClick(Header().viewport(), Qt::LeftButton, Qt::NoModifier, Edge());

    // The caption and every text in view fit, with the header's margins.
    const int Width = Header().sectionSize(Section);
    const int Margin = Header().style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &Header());
    QVERIFY2(Header().fontMetrics().horizontalAdvance(Caption(Column)) + 2 * Margin <= Width,
             qPrintable(QString::number(Width)));
    for (int ARow = 1; ARow <= 20; ++ARow) {
      QVERIFY(Grid().fontMetrics().horizontalAdvance(FWindow->CellText(Column, ARow)) < Width);
    }
    for (int Other = 0; Other < window::GridColumnCount - 1; ++Other) {
      if (Other != Section) QCOMPARE(Header().sectionSize(Other), Before[Other]);
    }
    // The fit must leave the heights as they were, and the label shows that the double-click chose
    // no cell.
    QCOMPARE(Grid().rowHeight(0), 18);
    QCOMPARE(Header().height(), 18);
    QCOMPARE(Form().LabelS->text(), QStringLiteral("??"));

    // Dragging the edge goes on as before.
    QTest::mousePress(Header().viewport(), Qt::LeftButton, Qt::NoModifier, Edge());
    QTest::mouseMove(Header().viewport(), Edge() + QPoint(30, 0));
    // Edge() is evaluated again here, after the move, so the release may lie beyond the new edge.
    // The 30 pixels expected below come from the move.
    QTest::mouseRelease(Header().viewport(), Qt::LeftButton, Qt::NoModifier,
                        Edge() + QPoint(30, 0));
    QCOMPARE(Header().sectionSize(Section), Width + 30);
  }

  // --- a file from the command line or a drop ---

  void commandLineOpensTheFirstArgument_data() {
    QTest::addColumn<QStringList>("Arguments");  // after the program; "@" is the test's folder
    QTest::addColumn<QString>("Opened");         // empty: nothing
    QTest::newRow("no argument") << QStringList{} << "";
    QTest::newRow("a full path") << QStringList{"@/history.dat"} << "@/history.dat";
    // Resolved against the current folder, which the test sets to its own; the window must still
    // show the full path.
    QTest::newRow("a name in the current folder") << QStringList{"history.dat"} << "@/history.dat";
    QTest::newRow("the first of two")
        << QStringList{"@/history.dat", "@/other.dat"} << "@/history.dat";
  }

  void commandLineOpensTheFirstArgument() {
    QFETCH(QStringList, Arguments);
    QFETCH(QString, Opened);
    // Without the trailing separator, "@/history.dat" becomes a path with a single slash.
    const QString Folder = InFolder(QString()).chopped(1);
    WriteFile(7);
    // Its 3 records tell it apart from the 7 of history.dat if the wrong argument were opened.
    WriteFile(3, QStringLiteral("other.dat"));
    const QString Current = QDir::currentPath();
    QVERIFY(QDir::setCurrent(Folder));
    QStringList CommandLine = {QStringLiteral("/usr/bin/meteodat")};
    for (const QString& Argument : Arguments)
      CommandLine.push_back(QString(Argument).replace(u'@', Folder));
    const QString FileName = window::FileOfCommandLine(CommandLine);
    if (!FileName.isEmpty()) Form().OpenFileLater(FileName);
    // Restored before the event loop opens the file, so a bare name must have been made a full
    // path by now.
    QVERIFY(QDir::setCurrent(Current));
    // Nothing before the event loop runs.
    QCOMPARE(Form().StaticTextFile->text(), QStringLiteral("File : ?"));
    if (Opened.isEmpty()) {
      QCOMPARE(FileName, QString());
      // Gives an open that was wrongly queued the time to run before the label is checked.
      QTest::qWait(20);
      QCOMPARE(Form().StaticTextFile->text(), QStringLiteral("File : ?"));
      return;
    }
    ExpectOpened(Opened.replace(u'@', Folder), 7);
    // A file from the command line is not remembered as the open dialog's path, unlike one chosen
    // in that dialog.
    QCOMPARE(Form().OpenDialog.FileName, QString());
  }

  void commandLineFileThatFailsGoesToTheErrorBox_data() {
    QTest::addColumn<QString>("Name");   // in the test's folder
    QTest::addColumn<QString>("Error");  // "@" is the name as the system writes it
    QTest::newRow("a file that is not there") << "missing.dat"
                                              << "File not found.";
    QTest::newRow("a folder") << "station.dat"
                              << "@ is a folder.";
  }

  void commandLineFileThatFailsGoesToTheErrorBox() {
    QFETCH(QString, Name);
    QFETCH(QString, Error);
    const QString Given = InFolder(Name);
    // The "@" in the expected text doubles as the sign that Given must be a folder; without it
    // nothing is created and the path stays missing.
    if (Error.startsWith(u'@')) QVERIFY(QDir().mkpath(Given));
    Form().OpenFileLater(window::FileOfCommandLine({QStringLiteral("meteodat"), Given}));
    QTRY_COMPARE(FWindow->Dialogs.Errors.size(), std::size_t{1});
    QCOMPARE(FWindow->Dialogs.Errors[0].Title, windowtest::Application().Title());
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(),
             QStringList{Error.replace(u'@', QDir::toNativeSeparators(Given))});
    // The label names the file that failed, while the grid stays disabled because nothing was
    // loaded.
    QCOMPARE(Form().StaticTextFile->text(), "File : " + QDir::toNativeSeparators(Given));
    QVERIFY(!Grid().isEnabled());
  }

  void droppingOpensOneLocalFile_data() {
    QTest::addColumn<TDragged>("Dragged");
    QTest::addColumn<bool>("Taken");
    QTest::newRow("a history file") << TDragged::File << true;
    // Taken all the same: whether the file exists is found out when it is opened, and ends in the
    // error box.
    QTest::newRow("a file that is gone") << TDragged::MissingFile << true;
    QTest::newRow("a folder") << TDragged::Folder << false;
    QTest::newRow("a web address") << TDragged::WebAddress << false;
    QTest::newRow("two files") << TDragged::TwoFiles << false;
    QTest::newRow("text") << TDragged::TextOnly << false;
  }

  void droppingOpensOneLocalFile() {
    QFETCH(TDragged, Dragged);
    QFETCH(bool, Taken);
    const QString File = WriteFile(12);
    const QString Missing = InFolder(QStringLiteral("gone.dat"));
    QMimeData Data;
    switch (Dragged) {
      case TDragged::File:
        Data.setUrls({QUrl::fromLocalFile(File)});
        break;
      case TDragged::MissingFile:
        Data.setUrls({QUrl::fromLocalFile(Missing)});
        break;
      case TDragged::Folder:
        Data.setUrls({QUrl::fromLocalFile(InFolder(QString()))});
        break;
      case TDragged::WebAddress:
        // The address ends in a name like that of a history file, so it must be refused for not
        // being local.
        Data.setUrls({QUrl(QStringLiteral("https://example.org/history.dat"))});
        break;
      case TDragged::TwoFiles:
        Data.setUrls({QUrl::fromLocalFile(File), QUrl::fromLocalFile(WriteFile(2, "two.dat"))});
        break;
      case TDragged::TextOnly:
        // Plain text is no file, even when it spells the path of one that exists.
        Data.setText(File);
        break;
    }
    QCOMPARE(DragAndDrop(Data), Taken);
    if (Dragged == TDragged::File) {
      ExpectOpened(File, 12);
    } else if (Dragged == TDragged::MissingFile) {
      QTRY_COMPARE(FWindow->Dialogs.Errors.size(), std::size_t{1});
      QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{"File not found."});
      QCOMPARE(Form().StaticTextFile->text(), "File : " + QDir::toNativeSeparators(Missing));
    } else {
      QTest::qWait(20);
      QCOMPARE(Form().StaticTextFile->text(), QStringLiteral("File : ?"));
      QCOMPARE(Form().Store.RecordCount(), 0);
    }
    // A drop names its file itself, so in no case may a file dialog have been asked.
    QCOMPARE(FWindow->Dialogs.Calls.size(), std::size_t{0});
  }

  // --- Ctrl+C in the grid ---

  void ctrlCCopiesTheHighlightedTexts_data() {
    QTest::addColumn<QPoint>("Clicked");
    QTest::addColumn<QPoint>("ShiftClicked");  // (0, 0): none
    QTest::addColumn<QRect>("Copied");
    QTest::newRow("the current cell alone") << QPoint(3, 7) << QPoint() << QRect(3, 7, 1, 1);
    // Columns 8 to 11 of rows 3 to 5. Row 4 is the record with the wind beyond reason, so "--" is
    // copied as shown.
    QTest::newRow("a rectangle with placeholders")
        << QPoint(8, 3) << QPoint(11, 5) << QRect(QPoint(8, 3), QPoint(11, 5));
    // The second click lies above and left of the first; the copy still runs from top left to
    // bottom right.
    QTest::newRow("highlighted up and left")
        << QPoint(4, 6) << QPoint(1, 2) << QRect(QPoint(1, 2), QPoint(4, 6));
    QTest::newRow("one whole row") << QPoint(1, 9) << QPoint(14, 9) << QRect(1, 9, 14, 1);
  }

  void ctrlCCopiesTheHighlightedTexts() {
    QFETCH(QPoint, Clicked);
    QFETCH(QPoint, ShiftClicked);
    QFETCH(QRect, Copied);
    FWindow->Open(WriteFile(10));
    FWindow->ClickCell(Clicked.x(), Clicked.y());
    if (!ShiftClicked.isNull())
      FWindow->ClickCell(ShiftClicked.x(), ShiftClicked.y(), Qt::ShiftModifier);
    QString Expected;
    // QRect's bottom() and right() are the last row and column inside it, hence the <=. QRect(3,
    // 7, 1, 1) covers just column 3 of row 7.
    for (int ARow = Copied.top(); ARow <= Copied.bottom(); ++ARow) {
      QStringList Cells;
      for (int ACol = Copied.left(); ACol <= Copied.right(); ++ACol)
        Cells.push_back(FWindow->CellText(ACol, ARow));
      // Each row ends in a line feed, the last one too, so a single cell is copied as its text and
      // "\n".
      Expected += Cells.join(u'\t') + u'\n';
    }
    const QRect Highlight = Grid().Selection();
    const QString Label = Form().LabelS->text();
    // A known text, so that a key press that copies nothing cannot pass on what an earlier test
    // left.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(&Grid(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), Expected);
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")),
             Expected.toUtf8());
    // Tabs stand between cells only; one inside a cell's text would break the columns where it is
    // pasted.
    QVERIFY(Expected.contains(u'\t') == (Copied.width() > 1));
    QCOMPARE(Grid().Selection(), Highlight);
    QCOMPARE(Form().LabelS->text(), Label);
  }

  // With the header row alone there is nothing to copy, and the clipboard must keep what it held
  // instead of being emptied.
  void ctrlCWithoutDataRowsCopiesNothing() {
    FWindow->Open(WriteFile(0));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QTest::keyClick(&Grid(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  }
};

METEODAT_WINDOW_TEST_MAIN(TFormMainDesktopTest)

#include "FormMainDesktopTest.moc"
