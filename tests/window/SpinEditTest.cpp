// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/SpinEdit.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QPushButton>
#include <QStringList>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <cstdint>
#include <limits>

#include "tests/window/WindowTestSupport.h"

namespace {

using window::TSpinEdit;
using windowtest::ButtonCentre;

// These are passed into test tables whose columns are declared as int, and a column takes only its
// exact type, so the tables rely on std::int32_t being int.
constexpr std::int32_t Smallest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Largest = std::numeric_limits<std::int32_t>::max();

// A window holding a field and, after it in the focus order, a line edit that takes the focus
// when the field is left and a push button like the window's save buttons. The field has the size
// the main window gives its range fields, is focused, and has the bounds of the constructor until a
// test sets others.
class TWindow {
 public:
  // The field is created first and the line edit next because Qt's Tab order follows the order of
  // creation: Tab in the field must reach Other. A widget holds the keyboard focus only while its
  // window is active, so the window is shown and activated before the focus is set.
  TWindow() {
    Window.resize(220, 80);
    Field = new TSpinEdit(&Window);
    Field->setGeometry(10, 10, 61, 22);
    Other = new QLineEdit(&Window);
    Other->setGeometry(10, 40, 100, 22);
    Button = new QPushButton(QStringLiteral("Save"), &Window);
    Button->setGeometry(120, 10, 75, 25);
    Window.show();
    QApplication::setActiveWindow(&Window);
    Field->setFocus(Qt::OtherFocusReason);
  }

  // The bounds are set one after the other, so they can be inverted in between: for 5..10 the
  // minimum is 5 while the maximum is still 0. That does no harm, as a setter leaves the text
  // alone (see ChangingTheBoundsKeepsTheText).
  TWindow(std::int32_t Min, std::int32_t Max) : TWindow() {
    Field->SetMinValue(Min);
    Field->SetMaxValue(Max);
  }

  // The three widgets below are children of this one, which deletes them when it is destroyed. The
  // raw pointers are therefore valid as long as the TWindow lives and must not be deleted.
  QWidget Window;
  TSpinEdit* Field = nullptr;
  QLineEdit* Other = nullptr;
  QPushButton* Button = nullptr;
};

// Replaces the field's text by Text with the keyboard: select all, delete, type.
void TypeText(TSpinEdit& Field, const QString& Text) {
  // Selecting everything lets a single Delete remove the whole text, including the "0" of a new
  // field; otherwise the new characters would be added to it. An empty Text sends no further key,
  // so the field stays empty.
  QTest::keyClick(&Field, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&Field, Qt::Key_Delete);
  QTest::keyClicks(&Field, Text);
}

// One step up or down, with the Up or Down key or with a click on the up or down button.
void Step(TSpinEdit& Field, bool Up, bool ViaButton, Qt::KeyboardModifiers Modifiers) {
  // The up and down buttons are sub-controls of the spin box and not widgets of their own, so the
  // click is sent to the field at the button's position.
  if (ViaButton) {
    const QPoint Centre = ButtonCentre(Field, Up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown);
    QTest::mouseClick(&Field, Qt::LeftButton, Modifiers, Centre);
  } else {
    QTest::keyClick(&Field, Up ? Qt::Key_Up : Qt::Key_Down, Modifiers);
  }
}

// Records the reasons of the focus-out events that reach a widget.
class TFocusOutReasons : public QObject {
 public:
  QList<Qt::FocusReason> Reasons;

 protected:
  // The filter sees an event before the watched widget does. The cast is valid only after the
  // check of the type. The base class returns false, so the event still reaches the widget and its
  // own handling of the focus loss runs as usual.
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::FocusOut)
      Reasons.append(static_cast<QFocusEvent*>(Event)->reason());
    return QObject::eventFilter(Watched, Event);
  }
};

}  // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data first fills the
// table that its partner reads with QFETCH, one run per row. Each test makes its own field, so no
// state passes from one to the next. Together they fix one rule: typed text is left alone until
// the focus leaves, a step is made or SetValue is called, and only then do the bounds apply.
class TSpinEditTest : public QObject {
  Q_OBJECT

 private slots:
  // Minimum and maximum are both 0 here, and equal bounds mean no bounds, so Clamp has to return
  // even the extreme values unchanged.
  void NewFieldShowsZeroWithoutBounds() {
    const TSpinEdit Field;
    QCOMPARE(Field.text(), QStringLiteral("0"));
    QCOMPARE(Field.Value(), 0);
    QCOMPARE(Field.MinValue(), 0);
    QCOMPARE(Field.MaxValue(), 0);
    QCOMPARE(Field.Clamp(Largest), Largest);
    QCOMPARE(Field.Clamp(Smallest), Smallest);
  }

  // The main window creates both range fields with minimum 1 and maximum 0, then sets the lower
  // one to 0 and the upper one to 1.
  void StateTheWindowCreates() {
    TSpinEdit Upper;
    TSpinEdit Lower;
    for (TSpinEdit* Field : {&Upper, &Lower}) {
      Field->SetMinValue(1);
      Field->SetMaxValue(0);
    }
    // The two texts come out swapped. 0 lies below the minimum 1 and becomes 1, while 1 is not
    // below the minimum but is above the maximum 0 and becomes 0.
    Lower.SetValue(0);
    Upper.SetValue(1);
    QCOMPARE(Upper.text(), QStringLiteral("0"));
    QCOMPARE(Lower.text(), QStringLiteral("1"));
    QCOMPARE(Upper.Value(), 0);
    QCOMPARE(Lower.Value(), 1);
    QCOMPARE(Upper.MinValue(), 1);
    QCOMPARE(Upper.MaxValue(), 0);
  }

  void SetValueShowsTheClampedNumber_data() {
    QTest::addColumn<int>("Min");
    QTest::addColumn<int>("Max");
    QTest::addColumn<int>("Candidate");
    QTest::addColumn<int>("Expected");

    QTest::newRow("1..10, below") << 1 << 10 << 0 << 1;
    QTest::newRow("1..10, far below") << 1 << 10 << Smallest << 1;
    QTest::newRow("1..10, at the minimum") << 1 << 10 << 1 << 1;
    QTest::newRow("1..10, inside") << 1 << 10 << 7 << 7;
    QTest::newRow("1..10, at the maximum") << 1 << 10 << 10 << 10;
    QTest::newRow("1..10, above") << 1 << 10 << 11 << 10;
    QTest::newRow("1..10, far above") << 1 << 10 << Largest << 10;
    QTest::newRow("-10..-1, inside") << -10 << -1 << -4 << -4;
    QTest::newRow("-10..-1, above") << -10 << -1 << 0 << -1;
    QTest::newRow("-10..-1, below") << -10 << -1 << -11 << -10;
    // The bounds are the limits of the type itself, so a comparison that computed one past a bound
    // would overflow here.
    QTest::newRow("full range, smallest") << Smallest << Largest << Smallest << Smallest;
    QTest::newRow("full range, largest") << Smallest << Largest << Largest << Largest;
    // A minimum above the maximum: the minimum below it, the maximum everywhere else.
    QTest::newRow("1 above 0, 0") << 1 << 0 << 0 << 1;
    QTest::newRow("1 above 0, -5") << 1 << 0 << -5 << 1;
    QTest::newRow("1 above 0, smallest") << 1 << 0 << Smallest << 1;
    QTest::newRow("1 above 0, 1") << 1 << 0 << 1 << 0;
    QTest::newRow("1 above 0, 5") << 1 << 0 << 5 << 0;
    QTest::newRow("1 above 0, largest") << 1 << 0 << Largest << 0;
    // 5 is both below the minimum 10 and above the maximum 1, so this row fixes which bound counts
    // first: testing the maximum first would give 1 instead of 10.
    QTest::newRow("10 above 1, between") << 10 << 1 << 5 << 10;
    QTest::newRow("10 above 1, 10") << 10 << 1 << 10 << 1;
    // A minimum equal to the maximum: no bounds.
    QTest::newRow("1 and 1, 7") << 1 << 1 << 7 << 7;
    QTest::newRow("1 and 1, -3") << 1 << 1 << -3 << -3;
    QTest::newRow("1 and 1, largest") << 1 << 1 << Largest << Largest;
    QTest::newRow("1 and 1, smallest") << 1 << 1 << Smallest << Smallest;
    QTest::newRow("0 and 0, 42") << 0 << 0 << 42 << 42;
  }

  void SetValueShowsTheClampedNumber() {
    QFETCH(int, Min);
    QFETCH(int, Max);
    QFETCH(int, Candidate);
    QFETCH(int, Expected);
    TSpinEdit Field;
    Field.SetMinValue(Min);
    Field.SetMaxValue(Max);
    // Clamp is asked while the field still shows its initial "0", so the result can come only from
    // the candidate and the bounds. SetValue then has to arrive at the same number.
    QCOMPARE(Field.Clamp(Candidate), Expected);
    Field.SetValue(Candidate);
    QCOMPARE(Field.text(), QString::number(Expected));
    QCOMPARE(Field.Value(), Expected);
  }

  void TypedTextStaysAndReadsAsItsNumber_data() {
    QTest::addColumn<int>("Min");
    QTest::addColumn<int>("Max");
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<int>("Expected");

    QTest::newRow("7") << 1 << 10 << "7" << 7;
    QTest::newRow("+7") << 1 << 10 << "+7" << 7;
    // Value reports the number as typed, even outside the bounds. Bringing it inside is left to
    // the loss of focus, a step or SetValue.
    QTest::newRow("-3, not clamped while read") << 1 << 10 << "-3" << -3;
    QTest::newRow("25, not clamped while read") << 1 << 10 << "25" << 25;
    QTest::newRow("leading zeros") << 1 << 10 << "007" << 7;
    QTest::newRow("minus zero") << 1 << 10 << "-0" << 0;
    QTest::newRow("largest") << 1 << 10 << "2147483647" << Largest;
    QTest::newRow("smallest") << 1 << 10 << "-2147483648" << Smallest;
    // The range of the number decides, not the length of the text: 24 characters are fine as long
    // as the value fits 32 bits.
    QTest::newRow("many leading zeros") << 1 << 10 << "000000000000002147483647" << Largest;
    QTest::newRow("empty") << 1 << 10 << "" << 1;
    QTest::newRow("abc") << 1 << 10 << "abc" << 1;
    // A number that does not fit 32 bits counts as no number at all. It reads as the minimum 1,
    // not as the maximum 10 or the largest value.
    QTest::newRow("one past the largest") << 1 << 10 << "2147483648" << 1;
    QTest::newRow("one past the smallest") << 1 << 10 << "-2147483649" << 1;
    QTest::newRow("far too long") << 1 << 10 << "99999999999999999999" << 1;
    QTest::newRow("leading space") << 1 << 10 << " 5" << 1;
    QTest::newRow("trailing space") << 1 << 10 << "5 " << 1;
    QTest::newRow("sign alone") << 1 << 10 << "-" << 1;
    QTest::newRow("two signs") << 1 << 10 << "+-1" << 1;
    QTest::newRow("space after the sign") << 1 << 10 << "- 1" << 1;
    QTest::newRow("decimal") << 1 << 10 << "1.5" << 1;
    QTest::newRow("exponent") << 1 << 10 << "1e3" << 1;
    QTest::newRow("hexadecimal") << 1 << 10 << "0x10" << 1;
    // With a minimum of 1 the rows above cannot tell the minimum from a fixed 1. This row and the
    // negative one below can.
    QTest::newRow("not a number reads as a minimum of 5") << 5 << 10 << "abc" << 5;
    // The minimum is returned without being clamped itself: clamped to a maximum of 0, it would
    // read 0.
    QTest::newRow("not a number reads as the minimum above the maximum") << 1 << 0 << "x" << 1;
    QTest::newRow("not a number reads as a negative minimum") << -20 << 20 << "?" << -20;
  }

  void TypedTextStaysAndReadsAsItsNumber() {
    QFETCH(int, Min);
    QFETCH(int, Max);
    QFETCH(QString, Typed);
    QFETCH(int, Expected);
    TWindow Window(Min, Max);
    TypeText(*Window.Field, Typed);
    QCOMPARE(Window.Field->text(), Typed);
    QCOMPARE(Window.Field->Value(), Expected);
  }

  // The text is replaced only when clamping changes the number read from it. So "+25" turns into
  // "10", while "+5" keeps its sign because 5 clamps to 5.
  void LeavingTheFieldClampsItsNumber_data() {
    QTest::addColumn<int>("Min");
    QTest::addColumn<int>("Max");
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<QString>("Shown");
    QTest::addColumn<int>("Expected");

    // One record: no bounds, any number stays.
    QTest::newRow("1..1, 7") << 1 << 1 << "7"
                             << "7" << 7;
    QTest::newRow("1..1, -3") << 1 << 1 << "-3"
                              << "-3" << -3;
    QTest::newRow("1..1, largest") << 1 << 1 << "2147483647"
                                   << "2147483647" << Largest;
    // The text reads as the minimum 1, and without bounds nothing changes that number, so the
    // letters stay.
    QTest::newRow("1..1, abc") << 1 << 1 << "abc"
                               << "abc" << 1;
    // Ten records.
    QTest::newRow("1..10, 25") << 1 << 10 << "25"
                               << "10" << 10;
    QTest::newRow("1..10, -3") << 1 << 10 << "-3"
                               << "1" << 1;
    QTest::newRow("1..10, 0") << 1 << 10 << "0"
                              << "1" << 1;
    QTest::newRow("1..10, +25") << 1 << 10 << "+25"
                                << "10" << 10;
    QTest::newRow("1..10, 10") << 1 << 10 << "10"
                               << "10" << 10;
    QTest::newRow("1..10, abc stays") << 1 << 10 << "abc"
                                      << "abc" << 1;
    QTest::newRow("1..10, empty stays") << 1 << 10 << ""
                                        << "" << 1;
    // Although the digits stand for far more than 10, the text does not become "10": it reads as
    // 1, which is within the bounds, so there is nothing to correct.
    QTest::newRow("1..10, too large for 32 bits stays") << 1 << 10 << "2147483648"
                                                        << "2147483648" << 1;
    // A text within the bounds is kept as typed, not rewritten.
    QTest::newRow("1..10, +5 kept as typed") << 1 << 10 << "+5"
                                             << "+5" << 5;
    QTest::newRow("1..10, 007 kept as typed") << 1 << 10 << "007"
                                              << "007" << 7;
    // A minimum above the maximum, as with no records.
    QTest::newRow("1 above 0, 0") << 1 << 0 << "0"
                                  << "1" << 1;
    QTest::newRow("1 above 0, 1") << 1 << 0 << "1"
                                  << "0" << 0;
    QTest::newRow("1 above 0, 5") << 1 << 0 << "5"
                                  << "0" << 0;
    QTest::newRow("1 above 0, -5") << 1 << 0 << "-5"
                                   << "1" << 1;
    // The only row in which a text that is no number gets replaced. The 1 it reads as is not below
    // the minimum 1 but is above the maximum 0, so the clamp changes it.
    QTest::newRow("1 above 0, abc reads 1, which clamps to 0") << 1 << 0 << "abc"
                                                               << "0" << 0;
  }

  void LeavingTheFieldClampsItsNumber() {
    QFETCH(int, Min);
    QFETCH(int, Max);
    QFETCH(QString, Typed);
    QFETCH(QString, Shown);
    QFETCH(int, Expected);
    TWindow Window(Min, Max);
    TypeText(*Window.Field, Typed);
    // Checked before the Tab key, so that a later difference can come only from leaving the field.
    QCOMPARE(Window.Field->text(), Typed);
    QTest::keyClick(Window.Field, Qt::Key_Tab);
    QVERIFY(Window.Other->hasFocus());
    QCOMPARE(Window.Field->text(), Shown);
    QCOMPARE(Window.Field->Value(), Expected);
  }

  // A click on a button that reads the field sees the number after the clamp.
  void ClickingAButtonClampsBeforeTheClickIsHandled() {
    TWindow Window(1, 10);
    // 0 lies outside 1..10, so a click that never reached the handler would show in the comparison
    // below.
    int ReadOnClick = 0;
    QObject::connect(Window.Button, &QPushButton::clicked,
                     [&] { ReadOnClick = Window.Field->Value(); });
    TypeText(*Window.Field, QStringLiteral("25"));
    // The press moves the focus to the button, which makes the field clamp 25 to 10. The release
    // then emits clicked, so the handler already reads 10.
    QTest::mouseClick(Window.Button, Qt::LeftButton);
    QVERIFY(Window.Button->hasFocus());
    QCOMPARE(ReadOnClick, 10);
    QCOMPARE(Window.Field->text(), QStringLiteral("10"));
  }

  void PopupOverTheFieldKeepsTheText() {
    TWindow Window(1, 10);
    TypeText(*Window.Field, QStringLiteral("25"));
    // Installed after the typing, so the list holds only what the popup causes.
    TFocusOutReasons Watcher;
    Window.Field->installEventFilter(&Watcher);
    // The menu is a child of the field but lives on the stack. Being declared after the window, it
    // is destroyed first and leaves its parent's list of children, so the field does not delete it
    // a second time.
    QMenu Menu(Window.Field);
    Menu.addAction(QStringLiteral("Copy"));
    Menu.popup(Window.Field->mapToGlobal(QPoint(0, Window.Field->height())));
    QVERIFY(Menu.isVisible());
    // Exactly one loss of focus is expected, with the popup as its reason. Without this check the
    // unchanged text could just mean that no focus-out event had arrived.
    QCOMPARE(Watcher.Reasons, QList<Qt::FocusReason>{Qt::PopupFocusReason});
    QCOMPARE(Window.Field->text(), QStringLiteral("25"));
    Menu.close();
    QVERIFY(Window.Field->hasFocus());
    QCOMPARE(Window.Field->text(), QStringLiteral("25"));
    // The clamp is only put off by the popup: leaving with Tab still turns 25 into 10.
    QTest::keyClick(Window.Field, Qt::Key_Tab);
    QCOMPARE(Window.Field->text(), QStringLiteral("10"));
  }

  void StepSetsTheValueReadPlusOrMinusOne_data() {
    QTest::addColumn<int>("Min");
    QTest::addColumn<int>("Max");
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<bool>("Up");
    QTest::addColumn<bool>("ViaButton");
    QTest::addColumn<bool>("CtrlHeld");
    QTest::addColumn<QString>("Shown");

    struct TCase {
      const char* Name;
      int Min;
      int Max;
      const char* Typed;
      bool Up;
      const char* Shown;
    };
    // A step reads the value, adds or subtracts 1 and clamps the result. So 25 down is 24 and then
    // 10, not 9, and with 1 above 0 a step up from 0 gives 1, which becomes 0. At the limits of 32
    // bits the number stays instead of wrapping round.
    const TCase Cases[] = {
        {"1..10, 5 up", 1, 10, "5", true, "6"},
        {"1..10, 5 down", 1, 10, "5", false, "4"},
        {"1..10, at the maximum, up", 1, 10, "10", true, "10"},
        {"1..10, at the maximum, down", 1, 10, "10", false, "9"},
        {"1..10, at the minimum, down", 1, 10, "1", false, "1"},
        {"1..10, at the minimum, up", 1, 10, "1", true, "2"},
        {"1..10, above the maximum, up", 1, 10, "25", true, "10"},
        {"1..10, above the maximum, down", 1, 10, "25", false, "10"},
        {"1..10, below the minimum, up", 1, 10, "-3", true, "1"},
        {"1..10, abc reads 1, up", 1, 10, "abc", true, "2"},
        {"1..10, abc reads 1, down", 1, 10, "abc", false, "1"},
        {"1..10, +5 up", 1, 10, "+5", true, "6"},
        {"1..1, up leaves the bounds", 1, 1, "1", true, "2"},
        {"1..1, down leaves the bounds", 1, 1, "1", false, "0"},
        {"1..1, largest up stays", 1, 1, "2147483647", true, "2147483647"},
        {"1..1, largest down", 1, 1, "2147483647", false, "2147483646"},
        {"1..1, smallest down stays", 1, 1, "-2147483648", false, "-2147483648"},
        {"1..1, smallest up", 1, 1, "-2147483648", true, "-2147483647"},
        {"full range, largest up stays", Smallest, Largest, "2147483647", true, "2147483647"},
        {"full range, smallest down stays", Smallest, Largest, "-2147483648", false, "-2147483648"},
        {"1 above 0, 0 up", 1, 0, "0", true, "0"},
        {"1 above 0, 0 down", 1, 0, "0", false, "1"},
        {"1 above 0, 1 down", 1, 0, "1", false, "1"},
        {"1 above 0, 1 up", 1, 0, "1", true, "0"},
    };
    // Each of the 24 cases becomes four rows, 96 in all, with the same expected text. A Qt spin
    // box by default steps tenfold while Ctrl is held; here 5 up must still give 6, where a step
    // of ten would end at 10.
    for (const TCase& Case : Cases) {
      for (const bool ViaButton : {false, true}) {
        for (const bool CtrlHeld : {false, true}) {
          // The suffixes give the four rows of a case different names, so that a failure tells
          // which way of stepping it concerns.
          const QByteArray Name = QByteArray(Case.Name) + (ViaButton ? ", button" : ", key") +
                                  (CtrlHeld ? ", Ctrl held" : "");
          QTest::newRow(Name.constData())
              << Case.Min << Case.Max << QString::fromLatin1(Case.Typed) << Case.Up << ViaButton
              << CtrlHeld << QString::fromLatin1(Case.Shown);
        }
      }
    }
  }

  void StepSetsTheValueReadPlusOrMinusOne() {
    QFETCH(int, Min);
    QFETCH(int, Max);
    QFETCH(QString, Typed);
    QFETCH(bool, Up);
    QFETCH(bool, ViaButton);
    QFETCH(bool, CtrlHeld);
    QFETCH(QString, Shown);
    TWindow Window(Min, Max);
    TypeText(*Window.Field, Typed);
    // Both directions stay enabled even at a bound or on a text that is no number. The clamp keeps
    // the value inside, and a disabled direction would block steps that the table expects, such as
    // 25 up to 10.
    QCOMPARE(Window.Field->stepEnabled(),
             QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled);
    Step(*Window.Field, Up, ViaButton, CtrlHeld ? Qt::ControlModifier : Qt::NoModifier);
    QCOMPARE(Window.Field->text(), Shown);
  }

  void StepsFollowEachOther_data() {
    QTest::addColumn<bool>("ViaButton");
    QTest::newRow("keys") << false;
    QTest::newRow("buttons") << true;
  }

  void StepsFollowEachOther() {
    QFETCH(bool, ViaButton);
    TWindow Window(1, 10);
    Window.Field->SetValue(8);
    QStringList Seen;
    for (const bool Up : {true, true, true, false, false}) {
      Step(*Window.Field, Up, ViaButton, Qt::NoModifier);
      Seen.append(Window.Field->text());
    }
    // The third step computes 11 and is clamped back to 10. The surplus is not remembered, so the
    // first step down already shows 9.
    QCOMPARE(Seen, (QStringList{"9", "10", "10", "9", "8"}));
  }

  void PageKeysAndWheelLeaveTheField_data() {
    // A Key of 0 marks a wheel row; the test body chooses between key and wheel by it.
    QTest::addColumn<int>("Key");
    QTest::addColumn<int>("WheelDelta");
    // The braces turn the enumerator into an int, since the column accepts no other type.
    QTest::newRow("Page Up") << int{Qt::Key_PageUp} << 0;
    QTest::newRow("Page Down") << int{Qt::Key_PageDown} << 0;
    // Qt counts wheel rotation in eighths of a degree, and 120 is one notch of a usual mouse
    // wheel.
    QTest::newRow("wheel up") << 0 << 120;
    QTest::newRow("wheel down") << 0 << -120;
    QTest::newRow("wheel up, three notches") << 0 << 360;
  }

  void PageKeysAndWheelLeaveTheField() {
    QFETCH(int, Key);
    QFETCH(int, WheelDelta);
    TWindow Window(1, 10);
    // 5 has room on both sides, so a step of one or of ten in either direction would show: ten up
    // would end at 10 and ten down at 1.
    TypeText(*Window.Field, QStringLiteral("5"));
    if (Key != 0) {
      QTest::keyClick(Window.Field, Qt::Key(Key));
    } else {
      const QPoint Centre = Window.Field->rect().center();
      QWheelEvent Wheel(Centre, Window.Field->mapToGlobal(Centre), QPoint(), QPoint(0, WheelDelta),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      // sendEvent delivers the event before it returns, so the text can be compared at once.
      QApplication::sendEvent(Window.Field, &Wheel);
    }
    QCOMPARE(Window.Field->text(), QStringLiteral("5"));
    QVERIFY(Window.Field->hasFocus());
  }

  void ReadOnlyFieldDoesNotStep_data() {
    QTest::addColumn<bool>("ViaButton");
    QTest::newRow("key") << false;
    QTest::newRow("button") << true;
  }

  void ReadOnlyFieldDoesNotStep() {
    QFETCH(bool, ViaButton);
    TWindow Window(1, 10);
    // From 5 a step up would give 6, so an unchanged text is due to the read-only state and not to
    // a bound.
    Window.Field->SetValue(5);
    Window.Field->setReadOnly(true);
    Step(*Window.Field, true, ViaButton, Qt::NoModifier);
    QCOMPARE(Window.Field->text(), QStringLiteral("5"));
  }

  void ChangingTheBoundsKeepsTheText_data() {
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<int>("NewMin");
    QTest::addColumn<int>("NewMax");
    QTest::addColumn<int>("Expected");

    QTest::newRow("above the new maximum") << "25" << 1 << 5 << 25;
    QTest::newRow("below the new minimum") << "7" << 8 << 10 << 7;
    QTest::newRow("minimum above the maximum") << "7" << 1 << 0 << 7;
    // The text stays "abc", but its reading follows the bounds: 1 before the change, 4 after it.
    QTest::newRow("not a number reads as the new minimum") << "abc" << 4 << 10 << 4;
  }

  void ChangingTheBoundsKeepsTheText() {
    QFETCH(QString, Typed);
    QFETCH(int, NewMin);
    QFETCH(int, NewMax);
    QFETCH(int, Expected);
    TWindow Window(1, 10);
    TypeText(*Window.Field, Typed);
    Window.Field->SetMinValue(NewMin);
    // The text is compared after each setter, so that a change made by one of them could not be
    // hidden by the other.
    QCOMPARE(Window.Field->text(), Typed);
    Window.Field->SetMaxValue(NewMax);
    QCOMPARE(Window.Field->text(), Typed);
    QCOMPARE(Window.Field->MinValue(), NewMin);
    QCOMPARE(Window.Field->MaxValue(), NewMax);
    QCOMPARE(Window.Field->Value(), Expected);
  }

  // What the record view does to the two range fields after loading a store of RecordCount
  // records, whatever the user had typed into them before.
  void RefillOfTheRangeFields_data() {
    QTest::addColumn<int>("RecordCount");
    QTest::addColumn<QString>("BeginShown");
    QTest::addColumn<QString>("LastShown");
    // The maximum 0 lies below the minimum 1. The first field is set to 1, which is above the
    // maximum and becomes 0; the last one is set to 0, which is below the minimum and becomes 1.
    QTest::newRow("no records") << 0 << "0"
                                << "1";
    // Minimum and maximum are both 1, which means no bounds, so each field shows the 1 it is
    // given.
    QTest::newRow("one record") << 1 << "1"
                                << "1";
    QTest::newRow("two records") << 2 << "1"
                                 << "2";
    QTest::newRow("1345 records") << 1345 << "1"
                                  << "1345";
  }

  void RefillOfTheRangeFields() {
    QFETCH(int, RecordCount);
    QFETCH(QString, BeginShown);
    QFETCH(QString, LastShown);
    TWindow BeginWindow(1, 0);
    TWindow LastWindow(1, 0);
    TSpinEdit& Begin = *BeginWindow.Field;
    TSpinEdit& Last = *LastWindow.Field;
    // Leftovers of two kinds, a text that is no number and a number beyond most of the new bounds.
    // Neither may influence what the refill shows.
    TypeText(Begin, QStringLiteral("abc"));
    TypeText(Last, QStringLiteral("99"));
    // The bounds have to be in place before SetValue, which clamps to those in force when it is
    // called. Under the old maximum of 0, setting 1345 would show 0.
    Last.SetMaxValue(RecordCount);
    Last.SetMinValue(1);
    Last.SetValue(RecordCount);
    Begin.SetMaxValue(RecordCount);
    Begin.SetMinValue(1);
    Begin.SetValue(1);
    QCOMPARE(Begin.text(), BeginShown);
    QCOMPARE(Last.text(), LastShown);
  }
};

// Generates a main that creates the application object, which widgets need, and runs the tests.
QTEST_MAIN(TSpinEditTest)
#include "SpinEditTest.moc"
