// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/SpinEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSpinBox>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace window {

namespace {

constexpr std::int64_t SmallestInt32 = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t LargestInt32 = std::numeric_limits<std::int32_t>::max();

// Reads Text as an optional "+" or "-" followed by one or more digits 0-9 and nothing else.
// False, with Result left alone, when Text is not of this form or its number does not fit in
// 32 bits; leading zeros are allowed and do not count towards the limit.
bool ReadInteger(const QString& Text, std::int32_t& Result) {
  qsizetype Index = 0;
  bool Negative = false;
  if (Index < Text.size() && (Text[Index] == u'+' || Text[Index] == u'-')) {
    Negative = Text[Index] == u'-';
    ++Index;
  }
  if (Index == Text.size()) return false;
  // The magnitude stays at most 2^31 between digits, so one more digit cannot overflow 64 bits.
  std::int64_t Magnitude = 0;
  for (; Index < Text.size(); ++Index) {
    const char16_t Character = Text[Index].unicode();
    if (Character < u'0' || Character > u'9') return false;
    Magnitude = Magnitude * 10 + (Character - u'0');
    if (Magnitude > LargestInt32 + 1) return false;
  }
  const std::int64_t Number = Negative ? -Magnitude : Magnitude;
  if (Number > LargestInt32) return false;
  Result = static_cast<std::int32_t>(Number);
  return true;
}

// The application's style with spin buttons NarrowButtonWidth pixels wide, the edit box taking
// the width they give up.
class TNarrowButtonStyle : public QProxyStyle {
 public:
  static constexpr int NarrowButtonWidth = 10;

  explicit TNarrowButtonStyle(QStyle* Base) : QProxyStyle(Base) {}

  QRect subControlRect(ComplexControl Control, const QStyleOptionComplex* Option, SubControl Part,
                       const QWidget* Widget) const override {
    QRect Rect = QProxyStyle::subControlRect(Control, Option, Part, Widget);
    if (Control != CC_SpinBox) return Rect;
    const int Given = QProxyStyle::subControlRect(Control, Option, SC_SpinBoxUp, Widget).width() -
                      NarrowButtonWidth;
    if (Given <= 0) return Rect;
    if (Part == SC_SpinBoxUp || Part == SC_SpinBoxDown) Rect.setLeft(Rect.left() + Given);
    if (Part == SC_SpinBoxEditField) Rect.setRight(Rect.right() + Given);
    return Rect;
  }
};

// One style for every field that asks for it, living as long as the application.
QStyle* NarrowButtonStyle() {
  static QStyle* const Style = [] {
    auto* Proxy = new TNarrowButtonStyle(QStyleFactory::create(QApplication::style()->name()));
    Proxy->setParent(QCoreApplication::instance());
    return Proxy;
  }();
  return Style;
}

// QLineEdit keeps this many pixels free on each side of its text, inside its contents.
constexpr int LineEditTextMargin = 2;

}  // namespace

TSpinEdit::TSpinEdit(QWidget* Parent) : QAbstractSpinBox(Parent) {
  // The wheel does not step the field, so it does not take the focus either.
  setFocusPolicy(Qt::StrongFocus);
  lineEdit()->setText(QStringLiteral("0"));
  connect(lineEdit(), &QLineEdit::textChanged, this, [this] {
    if (OnChange) OnChange();
  });
}

std::int32_t TSpinEdit::Value() const {
  std::int32_t Result = FMinValue;
  ReadInteger(text(), Result);
  return Result;
}

void TSpinEdit::SetValue(std::int32_t NewValue) {
  lineEdit()->setText(QString::number(Clamp(NewValue)));
}

std::int32_t TSpinEdit::MinValue() const { return FMinValue; }

void TSpinEdit::SetMinValue(std::int32_t NewMinValue) { FMinValue = NewMinValue; }

std::int32_t TSpinEdit::MaxValue() const { return FMaxValue; }

void TSpinEdit::SetMaxValue(std::int32_t NewMaxValue) { FMaxValue = NewMaxValue; }

std::int32_t TSpinEdit::Clamp(std::int32_t Candidate) const {
  if (FMinValue == FMaxValue) return Candidate;
  if (Candidate < FMinValue) return FMinValue;
  if (Candidate > FMaxValue) return FMaxValue;
  return Candidate;
}

void TSpinEdit::stepBy(int Steps) {
  if (Steps == 0) return;
  const std::int64_t Sum = std::int64_t{Value()} + (Steps > 0 ? 1 : -1);
  SetValue(static_cast<std::int32_t>(std::clamp(Sum, SmallestInt32, LargestInt32)));
  if (style()->styleHint(QStyle::SH_SpinBox_SelectOnStep, nullptr, this)) selectAll();
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
  if (isReadOnly()) return StepNone;
  return StepUpEnabled | StepDownEnabled;
}

QValidator::State TSpinEdit::validate(QString& /*Input*/, int& /*Position*/) const {
  return QValidator::Acceptable;
}

void TSpinEdit::fixup(QString& /*Input*/) const {}

void TSpinEdit::focusOutEvent(QFocusEvent* Event) {
  if (Event->reason() != Qt::PopupFocusReason) {
    const std::int32_t Read = Value();
    if (Clamp(Read) != Read) SetValue(Read);
  }
  QAbstractSpinBox::focusOutEvent(Event);
}

void TSpinEdit::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_PageUp || Event->key() == Qt::Key_PageDown) {
    Event->ignore();
    return;
  }
  QAbstractSpinBox::keyPressEvent(Event);
}

void TSpinEdit::wheelEvent(QWheelEvent* Event) { Event->ignore(); }

void TSpinEdit::resizeEvent(QResizeEvent* Event) {
  QAbstractSpinBox::resizeEvent(Event);
  FitFont();
}

void TSpinEdit::SetWidestText(const QString& Widest) {
  FWidest = Widest;
  setStyle(NarrowButtonStyle());
  FitFont();
}

int TSpinEdit::TextRoom() const {
  QStyleOptionSpinBox Option;
  initStyleOption(&Option);
  const QRect Box =
      style()->subControlRect(QStyle::CC_SpinBox, &Option, QStyle::SC_SpinBoxEditField, this);
  const QMargins Margins = lineEdit()->textMargins();
  // The cursor after the last character takes a pixel too.
  return Box.width() - Margins.left() - Margins.right() - 2 * LineEditTextMargin - 1;
}

void TSpinEdit::FitFont() {
  if (FWidest.isEmpty()) return;
  const QFont Base = parentWidget() ? parentWidget()->font() : QApplication::font();
  const int Room = TextRoom();
  // Height first, width next: a smaller size only when no narrowing of the larger one fits.
  const int Largest = Base.pixelSize() > 0 ? Base.pixelSize() : QFontInfo(Base).pixelSize();
  QFont Fitted = Base;
  for (int Size = Largest; Size >= 6; --Size) {
    for (const int Stretch : {100, 87, 75}) {
      Fitted = Base;
      Fitted.setPixelSize(Size);
      Fitted.setStretch(Stretch);
      if (QFontMetrics(Fitted).horizontalAdvance(FWidest) <= Room) {
        setFont(Fitted);
        return;
      }
    }
  }
  setFont(Fitted);
}

}  // namespace window
