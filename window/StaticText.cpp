// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/StaticText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QResizeEvent>

namespace window {

TStaticText::TStaticText(const QString& Text, bool Bordered, QWidget* Parent) : QLabel(Parent) {
  setFocusPolicy(Qt::NoFocus);
  // Plain text keeps Qt from taking a text such as "<b>" for markup.
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWordWrap(false);
  if (Bordered) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setMargin(1);
  }
  // Comes last, since the size hint it applies depends on the frame and margin set above.
  SetText(Text);
}

void TStaticText::SetText(const QString& Text) {
  setText(Text);
  resize(sizeHint());
}

TFixedText::TFixedText(const QRect& Geometry, Qt::Alignment Alignment, QWidget* Parent)
    : QLabel(Parent) {
  setFocusPolicy(Qt::NoFocus);
  setTextFormat(Qt::PlainText);
  setAlignment(Alignment);
  setWordWrap(false);
  setGeometry(Geometry);
}

void TFixedText::SetLines(const QStringList& Lines) {
  FLines = Lines;
  ShowLines();
}

void TFixedText::resizeEvent(QResizeEvent* Event) {
  QLabel::resizeEvent(Event);
  ShowLines();
}

// The cut depends on the font's metrics as well as on the width, so a new font needs the lines cut
// afresh, just as a resize does.
void TFixedText::changeEvent(QEvent* Event) {
  QLabel::changeEvent(Event);
  if (Event->type() == QEvent::FontChange) ShowLines();
}

// Cuts from FLines, never from the text on show, so a line shortened while the field was narrow
// comes back whole when it widens. Each line is cut by itself, before joining, so one long line
// leaves the others intact.
void TFixedText::ShowLines() {
  const QFontMetrics Metrics = fontMetrics();
  const int Width = contentsRect().width();
  QStringList Shown;
  for (const QString& Line : FLines)
    Shown.push_back(Metrics.elidedText(Line, Qt::ElideRight, Width));
  setText(Shown.join(u'\n'));
  // Empty last lines add nothing to the tooltip.
  QStringList Whole = FLines;
  while (!Whole.isEmpty() && Whole.back().isEmpty()) Whole.pop_back();
  setToolTip(Whole.join(u'\n'));
}

// Only a count of exactly 1 takes One; zero takes Many, as in "0 records".
QString Counted(std::size_t Count, const char* One, const char* Many) {
  return QStringLiteral("%1 %2").arg(Count).arg(QLatin1String(Count == 1 ? One : Many));
}

}  // namespace window
