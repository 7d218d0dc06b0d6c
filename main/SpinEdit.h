#pragma once

#include <QAbstractSpinBox>
#include <QValidator>

#include <cstdint>

class QFocusEvent;
class QKeyEvent;
class QWheelEvent;
class QWidget;

namespace window {

// An integer spin field: an editable text with an up and a down button, a minimum and a
// maximum. The text is whatever the user typed or the field last set; it is never checked while
// typing. Its value is the text read as a number (Value), and setting a value shows the number
// after the bounds are applied (Clamp). The bounds may be in any order: a minimum equal to the
// maximum means no bounds, and a minimum above the maximum is tested first. When the field
// loses the focus, a text whose number the bounds would change is replaced by the bounded
// number. Stepping (the buttons, the Up and Down keys) moves the value by one; Page Up, Page
// Down and the mouse wheel leave the field alone.
class TSpinEdit : public QAbstractSpinBox {
  Q_OBJECT

 public:
  // Creates the field with minimum 0, maximum 0 and the text "0".
  explicit TSpinEdit(QWidget* Parent = nullptr);

  // The text read as a decimal integer: an optional "+" or "-" followed by one or more digits
  // 0-9, nothing else (no spaces, no separators). A text that is not of this form, or whose
  // number does not fit in 32 bits, reads as MinValue(). Never fails.
  std::int32_t Value() const;

  // Shows the decimal text of Clamp(NewValue) ("-" for negatives, no sign otherwise), replacing
  // whatever the field showed.
  void SetValue(std::int32_t NewValue);

  // The lower bound.
  std::int32_t MinValue() const;

  // Sets the lower bound; the text is left as it is.
  void SetMinValue(std::int32_t NewMinValue);

  // The upper bound.
  std::int32_t MaxValue() const;

  // Sets the upper bound; the text is left as it is.
  void SetMaxValue(std::int32_t NewMaxValue);

  // Candidate itself when the minimum equals the maximum; otherwise the minimum when Candidate
  // is below the minimum, else the maximum when Candidate is above the maximum, else Candidate.
  // With a minimum above the maximum this gives the minimum below the minimum and the maximum
  // everywhere else.
  std::int32_t Clamp(std::int32_t Candidate) const;

  // One step: SetValue(Value() + 1) when Steps is positive, SetValue(Value() - 1) when it is
  // negative, nothing when it is 0. Only the sign counts, so a step with a modifier key held is
  // still a step of one. The sum is formed in 64 bits and saturated to the 32-bit range before
  // Clamp, so stepping past the largest or smallest 32-bit number stays there.
  void stepBy(int Steps) override;

  // Both directions are always allowed, whatever the bounds, unless the field is read-only.
  StepEnabled stepEnabled() const override;

  // Every text is acceptable: the field keeps what the user types.
  QValidator::State validate(QString& Input, int& Position) const override;

  // Leaves the text unchanged.
  void fixup(QString& Input) const override;

 protected:
  // On losing the focus (to another control, another window, or none): when Clamp(Value())
  // differs from Value(), SetValue(Value()), so the field shows the bounded number; otherwise the
  // text stays as typed. A context menu or other pop-up opened over the field changes nothing,
  // since the focus comes back to the field.
  void focusOutEvent(QFocusEvent* Event) override;

  // Page Up and Page Down are not steps of this field: they pass to the parent.
  void keyPressEvent(QKeyEvent* Event) override;

  // The mouse wheel does not change the field: the event passes to the parent.
  void wheelEvent(QWheelEvent* Event) override;

 private:
  std::int32_t FMinValue = 0;
  std::int32_t FMaxValue = 0;
};

}  // namespace window
