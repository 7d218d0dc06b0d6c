// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace window {

// Where a window of its own opens by the main window, as frame rectangles in screen
// coordinates: Screen the available geometry of the main window's screen, MainFrame the main
// window's frame, Grid its grid, Wanted the frame size the window would have, Least the
// smallest it may have.
//
// Beside the main window where the screen has room for at least Least's width: to its right,
// else to its left, as wide as Wanted or the room, and level with the main window's top as far
// as the screen allows. Otherwise over the visible part of the grid, against its top right
// corner so that the record numbers and dates stay in view, no larger than that part, and so
// never over the panels above and below the grid with the buttons, the range fields and the
// status line; only a grid smaller than Least is overlapped beyond its edges. The result always
// lies in Screen and is never larger than it; an empty Screen leaves the window at Wanted's size
// at the main window's top left corner.
QRect PlaceBeside(const QRect& Screen, const QRect& MainFrame, const QRect& Grid,
                  const QSize& Wanted, const QSize& Least);

// Frame moved, and made smaller where it is larger than Screen, so that it lies in Screen.
// An empty Screen leaves it as it is.
QRect FitToScreen(const QRect& Screen, const QRect& Frame);

// The place of one window of its own beside the main window, kept while the program runs.
class TWindowPlace {
 public:
  // Call as Window, a top-level window whose parent is the main window and whose grid is
  // Grid, is about to show (in its show event): the first time it goes where PlaceBeside puts
  // it, with the size it has as the wanted size and its minimum size hint as the least; every
  // later time it stays where the user left it, moved and made smaller only as far as the
  // screen needs. Throws nothing.
  void Arrange(QWidget& Window, const QWidget& Grid);

 private:
  bool FPlaced = false;
};

}  // namespace window
