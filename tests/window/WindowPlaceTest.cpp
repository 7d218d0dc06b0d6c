// SPDX-License-Identifier: GPL-3.0-or-later
// Where the Check, Chart and Go to windows open: the placement on its own with given
// rectangles, and the windows themselves on three offscreen screens of common sizes, opened by
// their buttons, moved by the user, closed and opened again.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QObject>
#include <QPushButton>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include "window/Application.h"
#ifdef METEODAT_WITH_CHART
#include "window/FormChart.h"
#endif
#include "window/FormCheck.h"
#include "window/FormGoTo.h"
#include "window/FormMain.h"
#include "window/RecordGrid.h"
#include "window/WindowPlace.h"
#include "tests/window/WindowTestSupport.h"

namespace {

// The screens of the offscreen platform, side by side: a desktop, a laptop and an old monitor.
const QRect Desktop(0, 0, 1920, 1080);
const QRect Laptop(1920, 0, 1366, 768);
const QRect OldMonitor(3286, 0, 1024, 768);

// The offscreen platform's configuration of these screens.
QByteArray ScreensConfiguration() {
  QByteArray Screens;
  int Index = 0;
  for (const QRect& Screen : {Desktop, Laptop, OldMonitor}) {
    if (!Screens.isEmpty()) Screens += ',';
    Screens += QStringLiteral(
                   "{\"name\":\"Screen%1\",\"x\":%2,\"y\":%3,\"width\":%4,"
                   "\"height\":%5,\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}")
                   .arg(Index++)
                   .arg(Screen.x())
                   .arg(Screen.y())
                   .arg(Screen.width())
                   .arg(Screen.height())
                   .toLatin1();
  }
  return "{\"screens\":[" + Screens + "]}";
}

enum class TKind { Check, Chart, GoTo };
// Where a window is expected: beside the main window or over its grid.
enum class TSide { Right, Left, OverGrid };

QRect GlobalRect(const QWidget& Widget) {
  return QRect(Widget.mapToGlobal(QPoint(0, 0)), Widget.size());
}

}  // namespace

Q_DECLARE_METATYPE(TKind)
Q_DECLARE_METATYPE(TSide)

class TWindowPlaceTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<windowtest::TWindow> FWindow;

  window::TFormMain& Form() { return FWindow->Form(); }

  QWidget& Window(TKind Kind) {
    switch (Kind) {
      case TKind::Check:
        return *Form().FormCheck;
#ifdef METEODAT_WITH_CHART
      case TKind::Chart:
        return *Form().FormChart;
#endif
      default:
        return *Form().FormGoTo;
    }
  }

  QPushButton& Button(TKind Kind) {
    switch (Kind) {
      case TKind::Check:
        return *Form().ButtonCheck;
#ifdef METEODAT_WITH_CHART
      case TKind::Chart:
        return *Form().ButtonChart;
#endif
      default:
        return *Form().ButtonGoTo;
    }
  }

  // The main window with its frame's top left corner at TopLeft and a client area of Size.
  void PutMainWindow(QPoint TopLeft, QSize Size) {
    Form().resize(Size);
    Form().move(TopLeft);
    QTRY_COMPARE(Form().frameGeometry().topLeft(), TopLeft);
    QTRY_COMPARE(Form().size(), Size);
  }

  void Open(TKind Kind) {
    QTest::mouseClick(&Button(Kind), Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(&Window(Kind)));
  }

 private slots:
  void init() { FWindow = std::make_unique<windowtest::TWindow>(); }
  void cleanup() { windowtest::CloseWindowAndCheck(FWindow); }

  // --- the placement on its own ---

  void placeBeside_data() {
    QTest::addColumn<QRect>("Screen");
    QTest::addColumn<QRect>("MainFrame");
    QTest::addColumn<QRect>("Grid");
    QTest::addColumn<QSize>("Wanted");
    QTest::addColumn<QSize>("Least");
    QTest::addColumn<QRect>("Placed");
    // The main window where it starts, and its grid, on a desktop screen and on a laptop's.
    const QRect Main(67, 175, 1117, 523);
    const QRect Grid(69, 218, 1113, 411);
    const QSize Check(772, 484);
    const QSize CheckLeast(284, 251);
    const QSize Chart(1004, 904);
    const QSize ChartLeast(723, 392);
    QTest::newRow("room on the right for less than the wanted width")
        << Desktop << Main << Grid << Check << CheckLeast << QRect(1184, 175, 736, 484);
    QTest::newRow("room on the right for all of it")
        << Desktop << Main << Grid << QSize(415, 104) << QSize(415, 82)
        << QRect(1184, 175, 415, 104);
    QTest::newRow("no room on the right: on the left")
        << Desktop << QRect(800, 175, 1117, 523) << QRect(802, 218, 1113, 411) << Check
        << CheckLeast << QRect(28, 175, 772, 484);
    QTest::newRow("beside, taller than the screen under the main window: moved up, cut")
        << QRect(0, 0, 1366, 768) << QRect(0, 300, 500, 400) << QRect(2, 343, 496, 290) << Chart
        << ChartLeast << QRect(500, 0, 866, 768);
    QTest::newRow("no room beside: over the grid's top right, its height")
        << QRect(0, 0, 1366, 768) << Main << Grid << Check << CheckLeast
        << QRect(410, 218, 772, 411);
    QTest::newRow("the same on a second screen")
        << Laptop << Main.translated(1920, 0) << Grid.translated(1920, 0) << Check << CheckLeast
        << QRect(2330, 218, 772, 411);
    QTest::newRow("a grid partly off the screen: its part on the screen")
        << QRect(0, 0, 1024, 768) << Main << Grid << Chart << ChartLeast
        << QRect(69, 218, 955, 411);
    QTest::newRow("a grid smaller than the least size: the least size")
        << QRect(0, 0, 1366, 768) << QRect(500, 300, 400, 300) << QRect(502, 343, 396, 190) << Chart
        << ChartLeast << QRect(175, 343, 723, 392);
    QTest::newRow("a grid smaller than the least size at the screen's edge: on the screen")
        << QRect(0, 0, 800, 600) << QRect(0, 0, 300, 200) << QRect(2, 43, 296, 100) << Chart
        << ChartLeast << QRect(0, 43, 723, 392);
    QTest::newRow("a main window off the screen: on the screen")
        << QRect(0, 0, 800, 600) << QRect(-100, 700, 1000, 300) << QRect(-98, 743, 996, 200)
        << Check << CheckLeast << QRect(28, 0, 772, 484);
    QTest::newRow("no screen: the wanted size at the main window")
        << QRect() << Main << Grid << Check << CheckLeast << QRect(QPoint(67, 175), Check);
  }

  void placeBeside() {
    QFETCH(QRect, Screen);
    QFETCH(QRect, MainFrame);
    QFETCH(QRect, Grid);
    QFETCH(QSize, Wanted);
    QFETCH(QSize, Least);
    QFETCH(QRect, Placed);
    QCOMPARE(window::PlaceBeside(Screen, MainFrame, Grid, Wanted, Least), Placed);
  }

  void fitToScreen_data() {
    QTest::addColumn<QRect>("Frame");
    QTest::addColumn<QRect>("Fitted");
    QTest::newRow("inside: stays") << QRect(100, 100, 400, 300) << QRect(100, 100, 400, 300);
    QTest::newRow("beyond the right and bottom edges: moved in")
        << QRect(1500, 900, 600, 400) << QRect(1320, 680, 600, 400);
    QTest::newRow("above and left of the screen: moved in")
        << QRect(-50, -20, 600, 400) << QRect(0, 0, 600, 400);
    QTest::newRow("larger than the screen: the screen")
        << QRect(300, 200, 2500, 1500) << QRect(0, 0, 1920, 1080);
  }

  void fitToScreen() {
    QFETCH(QRect, Frame);
    QFETCH(QRect, Fitted);
    QCOMPARE(window::FitToScreen(Desktop, Frame), Fitted);
  }

  // --- the windows on the screens ---

  void windowOpensBesideOrOverTheGrid_data() {
    QTest::addColumn<QRect>("Screen");
    QTest::addColumn<QPoint>("MainAt");  // from the screen's top left corner
    QTest::addColumn<QSize>("MainSize");
    QTest::addColumn<TKind>("Kind");
    QTest::addColumn<TSide>("Side");
    const QPoint Start(67, 175);
    const QSize Size(1113, 519);
    QTest::newRow("desktop: Check on the right")
        << Desktop << Start << Size << TKind::Check << TSide::Right;
    QTest::newRow("desktop: Go to on the right")
        << Desktop << Start << Size << TKind::GoTo << TSide::Right;
    QTest::newRow("desktop, main window on the right: Check on the left")
        << Desktop << QPoint(800, 100) << Size << TKind::Check << TSide::Left;
    QTest::newRow("laptop: Check over the grid")
        << Laptop << Start << Size << TKind::Check << TSide::OverGrid;
    QTest::newRow("laptop: Go to over the grid")
        << Laptop << Start << Size << TKind::GoTo << TSide::OverGrid;
    QTest::newRow("laptop, main window filling it: Check over the grid")
        << Laptop << QPoint(0, 0) << QSize(1362, 740) << TKind::Check << TSide::OverGrid;
    QTest::newRow("old monitor, main window wider than it: Check over the grid")
        << OldMonitor << Start << Size << TKind::Check << TSide::OverGrid;
#ifdef METEODAT_WITH_CHART
    // The Chart window's controls need 725 pixels of the 735 on the right here; under Wine
    // FreeType hints DejaVu Sans wider, and they need 8 more, which the room lacks: Linux only.
#ifndef _WIN32
    QTest::newRow("desktop: Chart on the right")
        << Desktop << Start << Size << TKind::Chart << TSide::Right;
#endif
    QTest::newRow("laptop: Chart over the grid")
        << Laptop << Start << Size << TKind::Chart << TSide::OverGrid;
    QTest::newRow("laptop, small main window: Chart on the right, as tall as the screen")
        << Laptop << QPoint(0, 100) << QSize(600, 400) << TKind::Chart << TSide::Right;
    QTest::newRow("old monitor: Chart over the grid")
        << OldMonitor << Start << Size << TKind::Chart << TSide::OverGrid;
#endif
  }

  void windowOpensBesideOrOverTheGrid() {
    QFETCH(QRect, Screen);
    QFETCH(QPoint, MainAt);
    QFETCH(QSize, MainSize);
    QFETCH(TKind, Kind);
    QFETCH(TSide, Side);
    PutMainWindow(Screen.topLeft() + MainAt, MainSize);
    QCOMPARE(Form().screen()->availableGeometry(), Screen);
    // The frame it wants: the size it was given, or else the one Qt gives it for its controls
    // as it first shows, and a frame like the main window's.
    QWidget& Opened = Window(Kind);
    if (!Opened.testAttribute(Qt::WA_Resized)) Opened.adjustSize();
    const int WantedHeight = Opened.height() + Form().frameGeometry().height() - Form().height();
    Open(Kind);
    const QRect Placed = Window(Kind).frameGeometry();
    const QRect Main = Form().frameGeometry();
    // On the screen, never larger than it.
    QVERIFY2(Screen.contains(Placed), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                     .arg(Placed.x())
                                                     .arg(Placed.y())
                                                     .arg(Placed.width())
                                                     .arg(Placed.height())));
    // Never over the panels with the buttons, the range fields and the status line.
    QVERIFY(!Placed.intersects(GlobalRect(*Form().Panel1)));
    QVERIFY(!Placed.intersects(GlobalRect(*Form().Panel2)));
    switch (Side) {
      case TSide::Right:
        QCOMPARE(Placed.left(), Main.right() + 1);
        break;
      case TSide::Left:
        QCOMPARE(Placed.right(), Main.left() - 1);
        break;
      case TSide::OverGrid:
        QVERIFY((GlobalRect(*Form().StringGrid) & Screen).contains(Placed));
        // Against the grid's right edge, so that its left columns stay in view.
        QCOMPARE(Placed.right(), (GlobalRect(*Form().StringGrid) & Screen).right());
        break;
    }
    // Beside the main window, as tall as it wants or the screen allows.
    if (Side != TSide::OverGrid) {
      QCOMPARE(Placed.height(), std::min(WantedHeight, Screen.height()));
    }
  }

  void windowKeepsWhereTheUserLeftIt_data() {
    QTest::addColumn<TKind>("Kind");
    QTest::newRow("Check") << TKind::Check;
#ifdef METEODAT_WITH_CHART
    QTest::newRow("Chart") << TKind::Chart;
#endif
    QTest::newRow("Go to") << TKind::GoTo;
  }

  void windowKeepsWhereTheUserLeftIt() {
    QFETCH(TKind, Kind);
    QWidget& Shown = Window(Kind);
    Open(Kind);
    // The user moves it and makes it larger, then closes it.
    const QRect Left(QPoint(300, 120), Shown.size() + QSize(40, 30));
    Shown.setGeometry(Left);
    QTRY_COMPARE(Shown.geometry(), Left);
    Shown.close();
    QVERIFY(!Shown.isVisible());
    // Neither opening again nor moving the main window moves it.
    PutMainWindow(QPoint(100, 150), QSize(1000, 500));
    Open(Kind);
    QCOMPARE(Shown.geometry(), Left);
    Shown.close();

    // Left on the laptop's screen reaching beyond its lower edge, where no screen follows, it
    // comes back onto it at its size; taller than the screen, as tall as the screen.
    const QRect Off(Laptop.left() + 30, Laptop.bottom() - 400, 760, 700);
    Shown.setGeometry(Off);
    QTRY_COMPARE(Shown.geometry(), Off);
    Shown.close();
    Open(Kind);
    QCOMPARE(Shown.size(), Off.size());
    QCOMPARE(Shown.frameGeometry().bottom(), Laptop.bottom());
    QCOMPARE(Shown.geometry().x(), Off.x());
    Shown.close();
    Shown.setGeometry(Off.adjusted(0, -300, 0, 300));
    QTRY_COMPARE(Shown.height(), 1300);
    Shown.close();
    Open(Kind);
    QCOMPARE(Shown.frameGeometry().height(), Laptop.height());
    QVERIFY(Laptop.contains(Shown.frameGeometry()));
  }
};

int main(int argc, char** argv) {
  // The screens come from a configuration file of the offscreen platform, read when the
  // application object starts it. The platform's options are parted by colons: on Windows,
  // where a full name has one after its drive letter, the file lies under the current folder
  // and goes by its relative name.
#ifdef _WIN32
  QTemporaryDir Folder(QDir::current().filePath(QStringLiteral("WindowPlaceTest-XXXXXX")));
  const QString Configuration =
      QDir::current().relativeFilePath(Folder.filePath(QStringLiteral("screens.json")));
#else
  QTemporaryDir Folder;
  const QString Configuration = Folder.filePath(QStringLiteral("screens.json"));
#endif
  QFile File(Configuration);
  if (!File.open(QIODevice::WriteOnly) || File.write(ScreensConfiguration()) < 0) return 1;
  File.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(Configuration));
  window::TApplication Application(argc, argv);
  Application.setAttribute(Qt::AA_Use96Dpi, true);
  TWindowPlaceTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "WindowPlaceTest.moc"
