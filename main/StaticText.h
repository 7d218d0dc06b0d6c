#pragma once

#include <QLabel>
#include <QString>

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

}  // namespace window
