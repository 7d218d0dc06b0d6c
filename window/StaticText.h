// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstddef>

class QEvent;
class QResizeEvent;
class QWidget;

namespace window {

// A text that sizes itself to its text whenever the text is set; with Bordered, inside a flat
// one-pixel border. It takes no focus.
class TStaticText : public QLabel {
 public:
  TStaticText(const QString& Text, bool Bordered, QWidget* Parent);

  // Shows Text and takes the size it needs.
  void SetText(const QString& Text);
};

// A text of a fixed place and size, whatever it shows: one line or more, each cut with an
// ellipsis where it does not fit, the whole text as its tooltip. It takes no focus.
class TFixedText : public QLabel {
 public:
  TFixedText(const QRect& Geometry, Qt::Alignment Alignment, QWidget* Parent);

  // Shows Lines, one under the other.
  void SetLines(const QStringList& Lines);
  // The lines as set, before any cut.
  const QStringList& Lines() const { return FLines; }

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void changeEvent(QEvent* Event) override;

 private:
  void ShowLines();

  QStringList FLines;
};

// A count with its noun: "1 record", "3 records".
QString Counted(std::size_t Count, const char* One, const char* Many);

}  // namespace window
