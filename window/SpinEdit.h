// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractSpinBox>
#include <QString>
#include <QValidator>

#include <cstdint>
#include <functional>

class QFocusEvent;
class QKeyEvent;
class QResizeEvent;
class QWheelEvent;
class QWidget;

namespace window {

// An integer spin field: an editable text with an up and a down button, a minimum and a
// maximum. The text is whatever the user typed or the field last set, never checked while
// typing; its value is the text read as a number, and a value set is shown bounded (Clamp).
// Stepping (the buttons, the Up and Down keys) moves the value by one; Page Up, Page Down and
// the mouse wheel leave the field alone. Nothing here fails.
class TSpinEdit : public QAbstractSpinBox {
  Q_OBJECT

 public:
  // Minimum 0, maximum 0, the text "0".
  explicit TSpinEdit(QWidget* Parent = nullptr);

  // The text as an optional "+" or "-" and the digits 0-9, nothing else (no spaces, no
  // separators); MinValue() for any other text or a number beyond 32 bits.
  std::int32_t Value() const;

  // Shows the decimal text of Clamp(NewValue) in place of the text.
  void SetValue(std::int32_t NewValue);

  // The bounds, in any order; setting one leaves the text as it is.
  std::int32_t MinValue() const;
  void SetMinValue(std::int32_t NewMinValue);
  std::int32_t MaxValue() const;
  void SetMaxValue(std::int32_t NewMaxValue);

  // Candidate within the bounds. Equal bounds mean none; a minimum above the maximum is tested
  // first: below it gives the minimum, anything else the maximum.
  std::int32_t Clamp(std::int32_t Candidate) const;

  // One step up or down by the sign of Steps alone (0: none), saturated at the 32-bit range
  // before Clamp.
  void stepBy(int Steps) override;

  // Both directions whatever the bounds, none when read-only.
  StepEnabled stepEnabled() const override;

  // Every text is acceptable, and stays as typed.
  QValidator::State validate(QString& Input, int& Position) const override;
  void fixup(QString& Input) const override;

  // Called after every change of the text: typing, stepping, SetValue.
  std::function<void()> OnChange;

  // Keeps Widest, the widest text the field is meant to show, readable in full at the field's
  // size: the step buttons get narrow and the text takes the largest font of the parent's
  // family, narrowed if need be, in which Widest fits. Applied again when the field is resized.
  void SetWidestText(const QString& Widest);

  // The width the text has in the field's edit box: the box less the line edit's margins and
  // the cursor.
  int TextRoom() const;

 protected:
  // A text whose number the bounds would change is replaced by the bounded number; a pop-up
  // opened over the field changes nothing, since the focus comes back.
  void focusOutEvent(QFocusEvent* Event) override;

  // Page Up and Page Down pass to the parent.
  void keyPressEvent(QKeyEvent* Event) override;

  // The wheel passes to the parent.
  void wheelEvent(QWheelEvent* Event) override;

  void resizeEvent(QResizeEvent* Event) override;

 private:
  void FitFont();

  QString FWidest;
  std::int32_t FMinValue = 0;
  std::int32_t FMaxValue = 0;
};

}  // namespace window
