// SPDX-License-Identifier: GPL-3.0-or-later
// The Repair window: its button, the preview of a repair's changes, Apply as one step of the
// undo history, and Ctrl+Z giving back the file's bytes, saved and compared.
#define QTEST_QPA_MOUSE_HANDLING

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimeZone>

#include <cstring>
#include <memory>
#include <string>

#include "calendar/Calendar.h"
#include "repair/Repair.h"
#include "tests/support/TestFiles.h"
#include "tests/window/WindowTestSupport.h"
#include "tools/HistoryGenerator.h"
#include "window/FormRepair.h"
#include "window/SpinEdit.h"
#include "window/StaticText.h"

using testsupport::TBytes;
using windowtest::CloseWindowAndCheck;
using windowtest::TWindow;

namespace {

// Record numbers count from 1 and records lie 56 bytes apart, so record 2001 starts at byte 2000 *
// 56 = 112000. The stamp is copied out with memcpy because a byte buffer gives no promise of
// alignment for a double. Number is not checked against the size of Bytes.
double StampOf(const TBytes& Bytes, std::int32_t Number) {
  double Stamp = 0;
  std::memcpy(&Stamp, Bytes.data() + static_cast<std::size_t>(Number - 1) * 56, 8);
  return Stamp;
}

// Three thousand records, records 2001 to 2040 three days ahead: a block of phantom dates.
TBytes WithPhantoms(const TBytes& Original) {
  TBytes Bytes = Original;
  // Both ends count, so 40 records change; the preview test expects this number of rows.
  for (std::int32_t Number = 2001; Number <= 2040; ++Number) {
    // A stamp counts in days, so adding 3.0 moves the date and leaves the time of day as it was.
    bench::PutDouble(Bytes.data() + static_cast<std::size_t>(Number - 1) * 56,
                     StampOf(Original, Number) + 3.0);
  }
  return Bytes;
}

}  // namespace

// The tests share one path: write bytes to a file and open it, preview and apply in the Repair
// window, then save and compare whole files. Comparing bytes also catches a change in a field that
// the repair had no business touching.
class TFormRepairTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TWindow> FWindow;
  std::unique_ptr<testsupport::TTempFolder> FFolder;

  // The window is built anew for each test, so these fetch the forms at each call instead of
  // keeping references.
  window::TFormMain& Form() { return FWindow->Form(); }
  window::TFormRepair& Repair() { return *Form().FormRepair; }

  // Returns the path so that a test can save over the file it opened. The name station.dat comes
  // back in the status text that previewApplyAndUndo expects.
  QString Open(const TBytes& Bytes) {
    const std::string Path = *FFolder / "station.dat";
    testsupport::WriteBytes(Path, Bytes);
    FWindow->Open(QString::fromStdString(Path));
    return QString::fromStdString(Path);
  }

  // Choice is the position in the list of repairs: 0 takes an offset of time, 1 deals with phantom
  // dates, 6 takes a time zone. A new entry put before one of these moves the numbers used by the
  // tests. A failed QVERIFY leaves this helper only, not the test that called it.
  void OpenRepair(int Choice) {
    QTest::mouseClick(Form().ButtonRepair, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(&Repair()));
    Repair().ComboBoxRepair->setCurrentIndex(Choice);
  }

  // Saves every record over Path with "Save as Dat file" and returns the file's bytes.
  TBytes SavedBytes(const QString& Path) {
    // The answer to the file dialog is set before the click, since the file is read back straight
    // after it.
    FWindow->Dialogs.Confirm(Path);
    QTest::mouseClick(Form().Button3, Qt::LeftButton);
    return testsupport::ReadBytes(Path.toStdString());
  }

  // The key goes to the main form, which owns the undo history, even while the Repair window is
  // open.
  void Undo() { QTest::keyClick(&Form(), Qt::Key_Z, Qt::ControlModifier); }

 private slots:
  void init() {
    FFolder = std::make_unique<testsupport::TTempFolder>();
    FWindow = std::make_unique<TWindow>();
  }

  // The window is closed while the folder with its file still exists; only then is the folder let
  // go.
  void cleanup() {
    CloseWindowAndCheck(FWindow);
    FFolder.reset();
  }

  void buttonSitsAboveGoToAndOpensAWindowOfItsOwn() {
    QCOMPARE(Form().ButtonRepair->geometry(), QRect(896, 4, 125, 25));
    QCOMPARE(Form().ButtonRepair->parentWidget(), Form().Panel2);
    QCOMPARE(Form().ButtonRepair->text(), QStringLiteral("Repair"));
    // An ampersand in the text would give the button an Alt shortcut; an empty sequence shows that
    // it has none.
    QVERIFY(Form().ButtonRepair->shortcut().isEmpty());
    QVERIFY(!Repair().isVisible());
    OpenRepair(0);
    QVERIFY(Repair().isWindow());
    // The window must not be modal: other tests press Ctrl+Z in the main form and click its save
    // button while Repair is open.
    QCOMPARE(Repair().windowModality(), Qt::NonModal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(Repair().windowTitle(), QStringLiteral("Repair"));
  }

  // Phantom dates: the preview lists the block's records, Apply puts them back, Ctrl+Z gives
  // back the file as it was, byte for byte.
  void previewApplyAndUndo() {
    // With 3000 records the block 2001 to 2040 has untouched records on both sides.
    const TBytes Original = bench::GenerateHistory(3000, 41);
    const TBytes Planted = WithPhantoms(Original);
    const QString Path = Open(Planted);
    OpenRepair(1);
    QTest::mouseClick(Repair().ButtonPreview, Qt::LeftButton);
    QCOMPARE(Repair().Model().rowCount(), 40);
    // Model rows count from 0 while column 0 holds the record number, so row 0 is record 2001.
    // Columns 3 and 4 hold the value before and after: 10 January becomes 7 January, the three
    // days that WithPhantoms added.
    QCOMPARE(Repair().Model().index(0, 0).data().toInt(), 2001);
    QCOMPARE(Repair().Model().index(0, 2).data().toString(), QStringLiteral("time stamp"));
    QCOMPARE(Repair().Model().index(0, 3).data().toString(), QStringLiteral("2024-01-10 22:40:00"));
    QCOMPARE(Repair().Model().index(0, 4).data().toString(), QStringLiteral("2024-01-07 22:40:00"));
    QCOMPARE(Repair().LabelSummary->text(), QStringLiteral("40 records to change, 40 fields."));
    QVERIFY(Repair().ButtonApply->isEnabled());

    QTest::mouseClick(Repair().ButtonApply, Qt::LeftButton);
    QVERIFY(FWindow->Dialogs.TakeErrorTexts().isEmpty());
    // Apply uses up the preview: the list is emptied and the button goes off, so a second click
    // has nothing to apply.
    QCOMPARE(Repair().Model().rowCount(), 0);
    QVERIFY(!Repair().ButtonApply->isEnabled());
    // Apply works on the records in memory and not on the file, hence one step to undo and a mark
    // for unsaved changes.
    QVERIFY(Form().UndoHistory.CanUndo());
    QVERIFY(Form().UndoHistory.Unsaved().Any());
    QCOMPARE(Form().StaticTextStatus->Lines(),
             QStringList({QStringLiteral("station.dat: 3000 records, 40 repaired, not saved "
                                         "\u00b7 Ctrl+Z undoes"),
                          QStringLiteral("Repair: 40 records changed")}));
    // This save overwrites the opened file with the repaired records. The undo below therefore has
    // to come from the history in memory, and it must still work after a save.
    QCOMPARE(SavedBytes(Path), Original);

    Undo();
    QCOMPARE(SavedBytes(Path), Planted);
    // Ctrl+Y does the repair again, which must give the same bytes as the first time.
    QTest::keyClick(&Form(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(SavedBytes(Path), Original);
  }

  // A shift across other records: refused in the window unless the new order is allowed, then
  // sorted, and undone to the bytes.
  void aNewOrderOnlyWhenAllowed() {
    const TBytes Original = bench::GenerateHistory(600, 43);
    const QString Path = Open(Original);
    // The range goes into the main form's fields; the Repair window takes it from there and names
    // it in LabelRange. Records 101 to 150 are 50 records, both ends counted.
    Form().SpinEditIndexBegin->SetValue(101);
    Form().SpinEditIndexArr->SetValue(150);
    OpenRepair(0);
    // Two hours back puts record 101 among the records before it, which breaks the time order.
    Repair().EditParameter->setText(QStringLiteral("-2h"));
    QTest::mouseClick(Repair().ButtonPreview, Qt::LeftButton);
    QCOMPARE(Repair().LabelRange->text(), QStringLiteral("Records 101 to 150 (the range fields)"));
    // The preview lists the changes all the same; the refusal comes at Apply.
    QCOMPARE(Repair().Model().rowCount(), 50);
    QTest::mouseClick(Repair().ButtonApply, Qt::LeftButton);
    QCOMPARE(Repair().LabelSummary->text(),
             QStringLiteral("The repair leaves the records out of time order; allow a new order "
                            "to sort them as merge does."));
    // A refused Apply must not leave a step in the history, or Ctrl+Z would undo something that
    // never happened.
    QVERIFY(!Form().UndoHistory.CanUndo());

    // On the box itself: the control is as wide as its row of the layout.
    QTest::mouseClick(Repair().CheckBoxAllowReorder, Qt::LeftButton, {},
                      QPoint(8, Repair().CheckBoxAllowReorder->height() / 2));
    QVERIFY(Repair().CheckBoxAllowReorder->isChecked());
    // The plan is previewed again with the new option before it is applied.
    QTest::mouseClick(Repair().ButtonPreview, Qt::LeftButton);
    QTest::mouseClick(Repair().ButtonApply, Qt::LeftButton);
    QVERIFY(Form().Store.InTimeOrder());
    // Order alone would not prove a repair, because the original was in order too; the bytes must
    // differ as well.
    QVERIFY(SavedBytes(Path) != Original);
    // Undo has to bring back the places of the sorted records as well as their stamps.
    Undo();
    QCOMPARE(SavedBytes(Path), Original);
  }

  // Two-hourly records of 2024 kept on the clock of Paris: put back to standard time with the
  // zone's rules from Qt's zone data.
  void daylightSavingWithAZone() {
    // Zone data depends on the system, so the test is skipped and not failed where this zone is
    // absent.
    if (!QTimeZone::isTimeZoneIdAvailable("Europe/Paris")) QSKIP("no zone data for Europe/Paris");
    // Twelve records a day make 3700 records last 308 days. From the start of the year that passes
    // 27 October, day 301 of 2024, so both clock changes fall inside the data.
    const TBytes Original = bench::GenerateHistory(3700, 47, 12);
    const std::int64_t Day = 86'400'000;
    const std::int64_t Hour = 3'600'000;
    // Times are in milliseconds. Both ends are at 02:00 standard time: in October the clock of
    // Paris shows 03:00 at that moment, an hour ahead.
    const repair::TDaylightPeriod Summer{calendar::DayNumberOfDate(2024, 3, 31) * Day + 2 * Hour,
                                         calendar::DayNumberOfDate(2024, 10, 27) * Day + 2 * Hour,
                                         Hour};
    const QString Path = Open(Original);
    history::TRecordStore& Store = Form().Store;
    // The planner runs in the opposite direction to the repair, from standard to local time, to
    // produce the data that the window then has to put back.
    const repair::TPlan Local = repair::PlanDaylightSaving(
        Store, {1, Store.RecordCount()}, {&Summer, 1}, repair::TClockDirection::StandardToLocal);
    // The edits go straight into the store, past the window, so the form is told to show the
    // records again.
    Store.WriteFields(Local.Edits, true);
    Form().ShowRecords();
    const TBytes Planted = SavedBytes(Path);
    // Were no record moved, the comparisons below would pass without testing anything.
    QVERIFY(Planted != Original);

    OpenRepair(6);
    QCOMPARE(Repair().LabelParameter->text(), QStringLiteral("Time zone:"));
    // A text that is no zone name is answered with a message that quotes it.
    Repair().EditParameter->setText(QStringLiteral("../../etc/passwd"));
    QTest::mouseClick(Repair().ButtonPreview, Qt::LeftButton);
    QCOMPARE(Repair().LabelSummary->text(), QStringLiteral("No time zone ../../etc/passwd."));
    Repair().EditParameter->setText(QStringLiteral("Europe/Paris"));
    QTest::mouseClick(Repair().ButtonPreview, Qt::LeftButton);
    // There is one row for each edit. The window works from Qt's rules for the zone and the plan
    // above from a period written by hand, so equal counts show that both find the same summer.
    QCOMPARE(Repair().Model().rowCount(), static_cast<int>(Local.Edits.size()));
    QTest::mouseClick(Repair().ButtonApply, Qt::LeftButton);
    QCOMPARE(SavedBytes(Path), Original);
    Undo();
    QCOMPARE(SavedBytes(Path), Planted);
  }

  // What cannot be repaired is told in the window.
  void aRefusalIsToldInTheWindow() {
    Open(bench::GenerateHistory(300, 45));
    OpenRepair(0);
    // The parameter is read at the preview, so the refusal comes there, as text in the window and
    // not as an error dialog, and Apply stays off.
    Repair().EditParameter->setText(QStringLiteral("soon"));
    QTest::mouseClick(Repair().ButtonPreview, Qt::LeftButton);
    QCOMPARE(Repair().LabelSummary->text(),
             QStringLiteral("soon is not an offset of time (such as -2h, +3d, 90m or -00:05:00)."));
    QVERIFY(!Repair().ButtonApply->isEnabled());
    QVERIFY(FWindow->Dialogs.TakeErrorTexts().isEmpty());
  }
};

METEODAT_WINDOW_TEST_MAIN(TFormRepairTest)

#include "FormRepairTest.moc"
