// SPDX-License-Identifier: GPL-3.0-or-later
// The record whose values cannot be shown: the refill's error box tells it once, the status
// line names it until it is gone, and the Go to window offers it.
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QStringList>
#include <QTest>

#include <limits>
#include <memory>
#include <vector>

#include "history/HistoryRecord.h"
#include "window/FormGoTo.h"
#include "window/FormMain.h"
#include "window/RecordGrid.h"
#include "window/StaticText.h"
#include "presentation/RecordTexts.h"
#include "tests/window/WindowTestSupport.h"
#include "tests/support/TestFiles.h"

using history::THistoryRecord;
using windowtest::CloseWindowAndCheck;
using windowtest::RecordsWith;
using windowtest::TWindow;

namespace {

const QString ZeroDivide = QStringLiteral("Floating point division by zero.");
const QString InvalidOp = QStringLiteral("Invalid floating point operation.");

// Eight records, two that cannot be shown: in record 3 a humidity of 0, whose dew point fails;
// in record 6 a time stamp that is not a number, which has no date.
std::vector<THistoryRecord> EightWithTwoUnshowable() {
  return RecordsWith(
      8, {{3, THistoryRecord::OffsetHumidityOutdoor, 0.0},
          {6, THistoryRecord::OffsetTimestamp, std::numeric_limits<double>::quiet_NaN()}});
}

// What is done after the Open.
enum class TAction {
  DeleteBefore,
  DeleteAfter,
  DeleteAfterUnderOtherSettings,
  DeleteIt,
  OpenAgain
};

}  // namespace

Q_DECLARE_METATYPE(TAction)

class TFormMainUnshowableTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TWindow> FWindow;
  std::unique_ptr<testsupport::TTempFolder> FFolder;

  window::TFormMain& Form() { return FWindow->Form(); }
  window::TStringGrid& Grid() { return *Form().StringGrid; }
  window::TFormGoTo& GoTo() { return *Form().FormGoTo; }

  QString WriteFile(const std::vector<THistoryRecord>& Records) {
    const QString Path = QString::fromStdString(*FFolder / "history.dat");
    windowtest::WriteRecords(Path, Records);
    return Path;
  }

  // The status line's second line, before any cut.
  QString Event() { return Form().StaticTextStatus->Lines().value(1); }

  // Chooses record ARow in the grid and clicks Delete Index.
  void DeleteRecord(int ARow) {
    FWindow->ClickCell(2, ARow);
    QCOMPARE(Form().SelectedRow, ARow);
    FWindow->Delete();
  }

  void OpenGoTo() {
    QTest::mouseClick(Form().ButtonGoTo, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(&GoTo()));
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

  void errorBoxTellsTheRecordOnceAndTheStatusLineNamesIt_data() {
    QTest::addColumn<TAction>("Action");
    QTest::addColumn<QStringList>("Errors");  // the error boxes the action shows
    QTest::addColumn<int>("Named");           // the record the status line then names
    QTest::addColumn<QString>("Message");
    QTest::addColumn<bool>("Dated");
    QTest::addColumn<int>("Column");  // where Go to's offer puts the current cell
    const int DewPoint = window::GridColumnOf(presentation::PresentedDewPoint);
    QTest::newRow("a record before it deleted: renumbered, no box")
        << TAction::DeleteBefore << QStringList{} << 2 << ZeroDivide << true << DewPoint;
    QTest::newRow("a record after it deleted: no box")
        << TAction::DeleteAfter << QStringList{} << 3 << ZeroDivide << true << DewPoint;
    QTest::newRow("a deletion under other regional settings: no box")
        << TAction::DeleteAfterUnderOtherSettings << QStringList{} << 3 << ZeroDivide << true
        << DewPoint;
    QTest::newRow("the record deleted: the next one told")
        << TAction::DeleteIt << QStringList{InvalidOp} << 5 << InvalidOp << false << 1;
    QTest::newRow("the file opened again: told again")
        << TAction::OpenAgain << QStringList{ZeroDivide} << 3 << ZeroDivide << true << DewPoint;
  }

  void errorBoxTellsTheRecordOnceAndTheStatusLineNamesIt() {
    QFETCH(TAction, Action);
    QFETCH(QStringList, Errors);
    QFETCH(int, Named);
    QFETCH(QString, Message);
    QFETCH(bool, Dated);
    QFETCH(int, Column);
    const QString Path = WriteFile(EightWithTwoUnshowable());
    FWindow->Open(Path);
    // The box keeps its text; the status line tells which record it means.
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{ZeroDivide});
    QCOMPARE(Event(), QStringLiteral("Record 3 cannot be shown: %1 (%2)")
                          .arg(ZeroDivide, FWindow->CellText(1, 3)));
    // Cut in its place, whole in the tooltip.
    QVERIFY(Form().StaticTextStatus->toolTip().endsWith(Event()));

    switch (Action) {
      case TAction::DeleteBefore:
        DeleteRecord(1);
        break;
      case TAction::DeleteAfter:
        DeleteRecord(8);
        break;
      case TAction::DeleteAfterUnderOtherSettings:
        FWindow->Settings.ShortDatePattern = "yyyy-mm-dd";
        DeleteRecord(8);
        QVERIFY(FWindow->CellText(1, 3).startsWith(QStringLiteral("2024-01-03")));
        break;
      case TAction::DeleteIt:
        DeleteRecord(3);
        break;
      case TAction::OpenAgain:
        FWindow->Open(Path);
        break;
    }
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), Errors);
    QString Line = QStringLiteral("Record %1 cannot be shown: %2").arg(Named).arg(Message);
    if (Dated) Line += QStringLiteral(" (%1)").arg(FWindow->CellText(1, Named));
    QCOMPARE(Event(), Line);
    // Choosing another cell leaves the line as it is.
    FWindow->ClickCell(4, 1);
    QCOMPARE(Event(), Line);

    // Go to offers the record, and Go does what it did.
    OpenGoTo();
    QPushButton& Offer = *GoTo().ButtonGoToUnshowable;
    QVERIFY(Offer.isVisible());
    QCOMPARE(Offer.text(), QStringLiteral("Go to record %1, which cannot be shown").arg(Named));
    QCOMPARE(Offer.toolTip(), Line);
    QTest::keyClicks(GoTo().EditGoTo, QStringLiteral("7"));
    QTest::mouseClick(&Offer, Qt::LeftButton);
    QCOMPARE(Grid().Row(), Named);
    QCOMPARE(Grid().Col(), Column);
    QCOMPARE(Form().SelectedRow, Named);
    QCOMPARE(GoTo().StaticTextGoTo->text(),
             QStringLiteral("Record %1: %2").arg(Named).arg(Grid().Model().DateTimeText(Named)));
    QCOMPARE(GoTo().EditGoTo->text(), QStringLiteral("7"));
    QTest::mouseClick(GoTo().ButtonGo, Qt::LeftButton);
    QCOMPARE(Grid().Row(), 7);
  }

  void statusLineAndGoToForgetTheRecordOnceGone() {
    FWindow->Open(WriteFile(EightWithTwoUnshowable()));
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{ZeroDivide});
    OpenGoTo();
    QVERIFY(GoTo().ButtonGoToUnshowable->isVisible());
    DeleteRecord(3);
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{InvalidOp});
    QCOMPARE(Event(), QStringLiteral("Record 5 cannot be shown: %1").arg(InvalidOp));
    DeleteRecord(5);
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{});
    QVERIFY2(!Event().contains(QStringLiteral("cannot be shown")), qPrintable(Event()));
    QVERIFY(!GoTo().ButtonGoToUnshowable->isVisible());
    // The window keeps its height without the offer.
    const int Height = GoTo().height();
    // The deletions are not saved: the Open asks first, and they are discarded.
    FWindow->Dialogs.AnswerSaveQuestion(window::TSaveAnswer::Discard);
    FWindow->Open(WriteFile(EightWithTwoUnshowable()));
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{ZeroDivide});
    QVERIFY(GoTo().ButtonGoToUnshowable->isVisible());
    QCOMPARE(GoTo().height(), Height);
  }

  void recordOfTheSameBytesNextToItIsTheSameRecord() {
    // Two copies of one record that cannot be shown, as a repeated download leaves them: to the
    // user one record, told once and named at its number until both are gone.
    std::vector<THistoryRecord> Records = EightWithTwoUnshowable();
    Records[3] = Records[2];
    FWindow->Open(WriteFile(Records));
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{ZeroDivide});
    DeleteRecord(3);
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{});
    QVERIFY(Event().startsWith(QStringLiteral("Record 3 cannot be shown: %1").arg(ZeroDivide)));
    DeleteRecord(3);
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{InvalidOp});
    QCOMPARE(Event(), QStringLiteral("Record 4 cannot be shown: %1").arg(InvalidOp));
  }
};

METEODAT_WINDOW_TEST_MAIN(TFormMainUnshowableTest)

#include "FormMainUnshowableTest.moc"
