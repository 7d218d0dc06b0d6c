/*
 * Shows text literally, markup included, in a label as large as its size hint.
 */
#include "main/StaticText.h"

namespace window {

TStaticText::TStaticText(const QString& Text, bool Bordered, QWidget* Parent) : QLabel(Parent) {
  setFocusPolicy(Qt::NoFocus);
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWordWrap(false);
  if (Bordered) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setMargin(1);
  }
  // Comes last because the size hint counts the frame and margin set above.
  SetText(Text);
}

void TStaticText::SetText(const QString& Text) {
  setText(Text);
  resize(sizeHint());
}

}  // namespace window
