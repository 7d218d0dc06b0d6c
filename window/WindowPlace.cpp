// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/WindowPlace.h"

#include <QMargins>
#include <QPoint>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace window {

namespace {

// The frame around Window's client area; none before the window has been shown.
QMargins FrameMargins(const QWidget& Window) {
  const QRect Frame = Window.frameGeometry();
  const QRect Client = Window.geometry();
  return QMargins(Client.left() - Frame.left(), Client.top() - Frame.top(),
                  Frame.right() - Client.right(), Frame.bottom() - Client.bottom());
}

QRect AvailableGeometry(const QWidget& Widget) {
  const QScreen* Screen = Widget.screen();
  return Screen ? Screen->availableGeometry() : QRect();
}

}  // namespace

QRect PlaceBeside(const QRect& Screen, const QRect& MainFrame, const QRect& Grid,
                  const QSize& Wanted, const QSize& Least) {
  if (Screen.isEmpty()) return QRect(MainFrame.topLeft(), Wanted);
  const QSize Most = Wanted.expandedTo(Least).boundedTo(Screen.size());
  const QSize Fewest = Least.boundedTo(Most);

  const int RoomRight = Screen.right() - MainFrame.right();
  const int RoomLeft = MainFrame.left() - Screen.left();
  if (RoomRight >= Fewest.width()) {
    const int Width = std::min(Most.width(), RoomRight);
    return FitToScreen(Screen, QRect(MainFrame.right() + 1, MainFrame.top(), Width, Most.height()));
  }
  if (RoomLeft >= Fewest.width()) {
    const int Width = std::min(Most.width(), RoomLeft);
    return FitToScreen(Screen,
                       QRect(MainFrame.left() - Width, MainFrame.top(), Width, Most.height()));
  }

  // The part of the grid on the screen; a grid wholly off it leaves the whole screen.
  QRect Area = Grid & Screen;
  if (Area.isEmpty()) Area = Screen;
  const QSize Size = Most.boundedTo(Area.size()).expandedTo(Fewest);
  return FitToScreen(Screen, QRect(QPoint(Area.right() - Size.width() + 1, Area.top()), Size));
}

QRect FitToScreen(const QRect& Screen, const QRect& Frame) {
  if (Screen.isEmpty()) return Frame;
  QRect Fitted(Frame.topLeft(), Frame.size().boundedTo(Screen.size()));
  if (Fitted.right() > Screen.right()) Fitted.moveRight(Screen.right());
  if (Fitted.bottom() > Screen.bottom()) Fitted.moveBottom(Screen.bottom());
  if (Fitted.left() < Screen.left()) Fitted.moveLeft(Screen.left());
  if (Fitted.top() < Screen.top()) Fitted.moveTop(Screen.top());
  return Fitted;
}

void TWindowPlace::Arrange(QWidget& Window, const QWidget& Grid) {
  const QWidget* Main = Window.parentWidget() ? Window.parentWidget()->window() : nullptr;
  if (!Main) return;
  // Before its first showing the window has no frame yet; it gets one like the main window's.
  QMargins Frame = FrameMargins(Window);
  if (Frame.isNull()) Frame = FrameMargins(*Main);
  QRect Placed;
  if (!FPlaced) {
    const QRect GridRect(Grid.mapToGlobal(QPoint(0, 0)), Grid.size());
    const QSize Least = Window.minimumSizeHint().expandedTo(Window.minimumSize());
    Placed = PlaceBeside(AvailableGeometry(*Main), Main->frameGeometry(), GridRect,
                         Window.size().grownBy(Frame), Least.grownBy(Frame));
    FPlaced = true;
  } else {
    // The screen the user left it on, which may have become smaller since.
    Placed = FitToScreen(AvailableGeometry(Window), Window.frameGeometry());
  }
  Window.setGeometry(Placed.marginsRemoved(Frame));
}

}  // namespace window
