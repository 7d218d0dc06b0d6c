// SPDX-License-Identifier: GPL-3.0-or-later
// The chart in the window: the Chart button and window, the panes and their lines, a click on a
// point choosing its record in the grid, zoom and pan over the shared time axis, the chart made
// again after every refill, and records that cannot be drawn.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

#include "chart/ChartPanes.h"
#include "history/HistoryRecord.h"
#include "plot/ChartPane.h"
#include "tests/support/TestFiles.h"
#include "tests/window/WindowTestSupport.h"
#include "window/FormChart.h"
#include "window/RecordGrid.h"
#include "window/StaticText.h"

using chart::TPaneKind;
using history::THistoryRecord;
using windowtest::CloseWindowAndCheck;
using windowtest::RecordsWith;
using windowtest::TBadValue;
using windowtest::TWindow;

namespace {

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

std::size_t Index(TPaneKind Pane) { return static_cast<std::size_t>(Pane); }

}  // namespace

class TFormChartTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<TWindow> FWindow;
  std::unique_ptr<testsupport::TTempFolder> FFolder;

  window::TFormMain& Form() { return FWindow->Form(); }
  window::TStringGrid& Grid() { return *Form().StringGrid; }
  window::TFormChart& Chart() { return *Form().FormChart; }
  window::TChartPaneView& View(TPaneKind Pane) { return *Chart().ChartViews[Index(Pane)]; }
  plot::TChartPane& Pane(TPaneKind Pane) { return View(Pane).Pane(); }

  QString WriteFile(const std::vector<THistoryRecord>& Content,
                    const QString& Name = QStringLiteral("history.dat")) {
    const QString Path = QString::fromStdString(*FFolder / Name.toStdString());
    windowtest::WriteRecords(Path, Content);
    return Path;
  }

  // Opens the Chart window and gives it the size it opens at beside the main window of a large
  // screen: on the test's small screen it opens over the grid, too low for points a few pixels
  // apart.
  void ClickChart() {
    QTest::mouseClick(Form().ButtonChart, Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowExposed(&Chart()));
    Chart().resize(1000, 900);
    QTRY_COMPARE(Chart().size(), QSize(1000, 900));
  }

  // Where the pane draws a time stamp and value, in its view.
  QPoint PlaceOf(TPaneKind Kind, double Time, double Value) {
    return Pane(Kind).PositionOf(Time, Value).toPoint();
  }

  // The drawn point of record Number in the pane, on its line of Field.
  std::optional<chart::TDrawnPoint> DrawnPoint(TPaneKind Kind, int Number,
                                               presentation::TPresentedValue Field) {
    for (const chart::TDrawnPoint& Point : Pane(Kind).DrawnPoints()) {
      if (Point.RecordNumber == Number && Point.Field == Field) return Point;
    }
    return std::nullopt;
  }

  // The mark of a finding of Field of record Number in Kind's pane, as drawn.
  std::optional<chart::TViewMark> MarkOf(TPaneKind Kind, int Number,
                                         presentation::TPresentedValue Field) {
    for (const chart::TViewMark& Mark : Pane(Kind).View().Marks) {
      if (Mark.RecordNumber == Number && Mark.Field == Field) return Mark;
    }
    return std::nullopt;
  }

  void Wheel(TPaneKind Kind, QPoint At, int Delta) {
    QWidget* Viewport = &View(Kind);
    QWheelEvent Event(QPointF(At), QPointF(Viewport->mapToGlobal(At)), QPoint(), QPoint(0, Delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Viewport, &Event);
  }

  void Drag(TPaneKind Kind, Qt::MouseButton Button, QPoint From, QPoint To) {
    QWidget* Viewport = &View(Kind);
    QTest::mousePress(Viewport, Button, Qt::NoModifier, From);
    QTest::mouseMove(Viewport, (From + To) / 2);
    QTest::mouseMove(Viewport, To);
    QTest::mouseRelease(Viewport, Button, Qt::NoModifier, To);
  }

  void ClickCheckBox(QCheckBox& Box) {
    QStyleOptionButton Option;
    Option.initFrom(&Box);
    QTest::mouseClick(
        &Box, Qt::LeftButton, Qt::NoModifier,
        Box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &Option, &Box).center());
  }

  // Types into a field of the main window, as a user does after a click in the Chart window: the
  // main window comes to the front first.
  void TypeInMainWindow(QWidget* Field, const QString& Text) {
    QApplication::setActiveWindow(&Form());
    QTRY_COMPARE(QApplication::activeWindow(), &Form());
    FWindow->TypeIntoField(Field, Text);
  }

  // The points of the line of Field drawn in the pane, marks aside.
  int LinePoints(TPaneKind Kind, presentation::TPresentedValue Field) {
    const std::vector<chart::TDrawnPoint>& Points = Pane(Kind).DrawnPoints();
    return static_cast<int>(
        std::count_if(Points.begin(), Points.end() - std::ptrdiff_t(Pane(Kind).DrawnMarkCount()),
                      [&](const chart::TDrawnPoint& Point) { return Point.Field == Field; }));
  }

  // Each pane's value axis encloses the least and greatest point of its lines in view, and no
  // more than a little room and round ticks need; with the findings in the scale, the marks in
  // view too, and without them a mark beyond the axis sits on its edge.
  void CheckValueAxes(bool WithoutFindings) {
    for (const TPaneKind Kind : chart::PaneKinds) {
      if (!View(Kind).isVisible()) continue;
      const plot::TChartPane& Shown = Pane(Kind);
      const chart::TPaneView& Drawn = Shown.View();
      double Least = Infinity;
      double Greatest = -Infinity;
      for (const chart::TDrawnPoint& Point : Drawn.Drawn) {
        QVERIFY(Point.Time >= Shown.From() && Point.Time <= Shown.To());
        Least = std::min(Least, Point.Value);
        Greatest = std::max(Greatest, Point.Value);
      }
      for (const chart::TViewMark& Mark : Drawn.Marks) {
        QVERIFY(Mark.Time >= Shown.From() && Mark.Time <= Shown.To());
        if (std::isnan(Mark.TrueValue)) {
          QVERIFY(Mark.AtEdge);
          continue;
        }
        if (!WithoutFindings) {
          Least = std::min(Least, Mark.TrueValue);
          Greatest = std::max(Greatest, Mark.TrueValue);
        } else if (Mark.TrueValue < Shown.ValueMin() || Mark.TrueValue > Shown.ValueMax()) {
          QVERIFY(Mark.AtEdge);
          QVERIFY(Mark.Value == Shown.ValueMin() || Mark.Value == Shown.ValueMax());
        }
      }
      if (!(Least <= Greatest)) continue;  // nothing in view sets the scale
      const QString Where = QStringLiteral("%1: %2..%3 for %4..%5")
                                .arg(Shown.objectName())
                                .arg(Shown.ValueMin())
                                .arg(Shown.ValueMax())
                                .arg(Least)
                                .arg(Greatest);
      QVERIFY2(Shown.ValueMin() <= Least && Shown.ValueMax() >= Greatest, qPrintable(Where));
      const double Needed =
          std::max(Greatest - Least, 0.1 * std::max(std::fabs(Least), std::fabs(Greatest)) + 1);
      QVERIFY2(Shown.ValueMax() - Shown.ValueMin() <= 2.5 * Needed, qPrintable(Where));
    }
  }

  // Every pane shown draws over the window's span.
  void CheckSharedSpan() {
    for (const window::TChartPaneView* Shown : Chart().ChartViews) {
      if (!Shown->isVisible()) continue;
      QCOMPARE(Shown->Pane().From(), Chart().From());
      QCOMPARE(Shown->Pane().To(), Chart().To());
    }
  }

 private slots:
  void init() {
    FFolder = std::make_unique<testsupport::TTempFolder>();
    FWindow = std::make_unique<TWindow>();
  }

  void cleanup() {
    CloseWindowAndCheck(FWindow);
    FFolder.reset();
  }

  void buttonSitsInAFreePlaceAfterCheck() {
    QPushButton& Button = *Form().ButtonChart;
    QCOMPARE(Button.text(), QStringLiteral("Chart"));
    QCOMPARE(Button.parentWidget(), Form().Panel2);
    QCOMPARE(Button.geometry(), QRect(764, 33, 125, 25));
    QVERIFY(Button.shortcut().isEmpty());
    // Free beside the other controls of its panel at the default size and larger, whatever
    // LabelS shows.
    FWindow->Open(WriteFile(RecordsWith(3)));
    Form().LabelS->SetText(QStringLiteral("14 1000000"));
    for (const QSize Size : {QSize(1113, 519), QSize(1600, 900)}) {
      Form().resize(Size);
      QTRY_COMPARE(Form().size(), Size);
      QCOMPARE(Button.geometry(), QRect(764, 33, 125, 25));
      QVERIFY(Form().Panel2->rect().contains(Button.geometry()));
      for (QWidget* Other : Form().Panel2->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (Other == &Button) continue;
        QVERIFY2(!Other->geometry().intersects(Button.geometry()), qPrintable(Other->objectName()));
      }
    }
  }

  void windowOpensBesideTheMainWindow() {
    FWindow->Open(WriteFile(RecordsWith(300)));
    QVERIFY(!Chart().isVisible());
    ClickChart();
    QVERIFY(Chart().isWindow());
    QVERIFY(Chart().isVisible());
    QCOMPARE(Chart().windowModality(), Qt::NonModal);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // Every pane shows, with a line for each of its quantities over the whole range.
    QCOMPARE(Chart().WholeFrom(), 45292.0);
    QCOMPARE(Chart().WholeTo(), 45292.0 + 299);
    for (const TPaneKind Kind : {TPaneKind::Temperatures, TPaneKind::Humidities,
                                 TPaneKind::Pressures, TPaneKind::Wind, TPaneKind::Rain}) {
      QVERIFY(View(Kind).isVisible());
      QCOMPARE(Pane(Kind).From(), Chart().WholeFrom());
      QCOMPARE(Pane(Kind).To(), Chart().WholeTo());
      for (const chart::TQuantity Quantity : chart::PaneQuantities(Kind, chart::TWindUnit::Kmh)) {
        QVERIFY(DrawnPoint(Kind, 150, chart::PresentedValueOf(Quantity)));
      }
    }
    QVERIFY(Chart().LabelNote->text().startsWith(QStringLiteral("300 records from record 1")));
    // The main window still takes clicks.
    FWindow->ClickCell(3, 7);
    QCOMPARE(Form().SelectedRow, 7);
    // A second click brings the open window to the front as it is.
    ClickChart();
    QVERIFY(Chart().isVisible());
  }

  void clickAtASpikeChoosesItsRecord_data() {
    QTest::addColumn<int>("PaneNumber");
    QTest::addColumn<int>("Offset");
    QTest::addColumn<double>("Stored");
    QTest::addColumn<double>("Drawn");
    QTest::addColumn<int>("Field");
    QTest::newRow("outdoor temperature")
        << int(TPaneKind::Temperatures) << int(THistoryRecord::OffsetTempOutdoor) << 45.0 << 45.0
        << int(presentation::PresentedTempOutdoor);
    QTest::newRow("relative pressure")
        << int(TPaneKind::Pressures) << int(THistoryRecord::OffsetPressureRel) << 1095.0 << 1095.0
        << int(presentation::PresentedPressureRel);
    QTest::newRow("gust, in km/h") << int(TPaneKind::Wind) << int(THistoryRecord::OffsetWindGust)
                                   << 40.0 << 144.0 << int(presentation::PresentedGust);
  }

  void clickAtASpikeChoosesItsRecord() {
    QFETCH(int, PaneNumber);
    QFETCH(int, Offset);
    QFETCH(double, Stored);
    QFETCH(double, Drawn);
    QFETCH(int, Field);
    const auto Kind = static_cast<TPaneKind>(PaneNumber);
    // More records than the pane has pixel columns. The spike, a finding of the check, is left
    // out of the line and drawn as its mark, which a click chooses; it lies before the time of
    // the check, beyond which the records' time stamps are found bad.
    constexpr int Count = 5000;
    constexpr int Spike = 517;
    const std::vector<THistoryRecord> Content =
        RecordsWith(Count, {{Spike, static_cast<std::size_t>(Offset), Stored}});
    FWindow->Open(WriteFile(Content));
    ClickChart();
    FWindow->ClickCell(2, 1);
    const double Time = Content[Spike - 1].Timestamp();
    const auto Fielded = static_cast<presentation::TPresentedValue>(Field);
    // Out of the line, and beyond the line's values: on the pane's upper edge, its own value
    // kept for the tooltip.
    QVERIFY(std::none_of(
        Pane(Kind).View().Drawn.begin(), Pane(Kind).View().Drawn.end(),
        [&](const chart::TDrawnPoint& Point) {
          return Point.RecordNumber == Spike && Point.Field == Fielded;
        }));
    const auto Mark = MarkOf(Kind, Spike, Fielded);
    QVERIFY(Mark);
    QCOMPARE(Mark->Time, Time);
    QCOMPARE(Mark->TrueValue, Drawn);
    QVERIFY(Mark->AtEdge);
    QCOMPARE(Mark->Value, Pane(Kind).View().Ticks.High);
    QVERIFY(Pane(Kind).DrawnPoints().size() < std::size_t{Count});
    QVERIFY(Pane(Kind).View().Ticks.High < Drawn);

    QTest::mouseClick(&View(Kind), Qt::LeftButton, Qt::NoModifier,
                      PlaceOf(Kind, Time, Mark->Value));
    const int Column = window::GridColumnOf(static_cast<presentation::TPresentedValue>(Field));
    QCOMPARE(Grid().Row(), Spike);
    QCOMPARE(Grid().Col(), Column);
    QCOMPARE(Form().SelectedRow, Spike);
    QCOMPARE(Form().LabelS->text(), QStringLiteral("%1 %2").arg(Column).arg(Spike));
    const QRect Cell = Grid().visualRect(Grid().model()->index(Spike - 1, Column - 1));
    QVERIFY(Grid().viewport()->rect().contains(Cell));

    // Delete Index removes that record, and the chart follows.
    FWindow->Delete();
    QCOMPARE(Form().Store.RecordCount(), Count - 1);
    QCOMPARE(Form().Store.Record(Spike).Timestamp(), Content[Spike].Timestamp());
    for (const chart::TDrawnPoint& Left : Pane(Kind).DrawnPoints()) {
      QVERIFY(Left.Time != Time);
      QVERIFY(Left.Value != Drawn);
    }
  }

  void clickAwayFromEveryPointChoosesNothing() {
    FWindow->Open(WriteFile(RecordsWith(20)));
    ClickChart();
    FWindow->ClickCell(2, 4);
    // High above the temperatures' lines, which run at 10.5 and 20.5 degrees.
    const QPoint Above = PlaceOf(TPaneKind::Temperatures, 45292.0 + 10.3, 20.5);
    QTest::mouseClick(&View(TPaneKind::Temperatures), Qt::LeftButton, Qt::NoModifier,
                      Above - QPoint(0, 40));
    QCOMPARE(Form().SelectedRow, 4);
    // Near enough a point: its record.
    QTest::mouseClick(&View(TPaneKind::Temperatures), Qt::LeftButton, Qt::NoModifier,
                      Above + QPoint(0, 3));
    QCOMPARE(Form().SelectedRow, 11);
    QCOMPARE(Grid().Col(), window::GridColumnOf(presentation::PresentedTempIndoor));
  }

  void chartFollowsEveryRefill_data() {
    QTest::addColumn<QString>("Refill");
    QTest::addColumn<double>("WholeTo");
    QTest::addColumn<int>("Drawn");  // records drawn on the outdoor temperature's line
    QTest::newRow("Delete Index of the last record") << "delete" << 45292.0 + 8 << 9;
    QTest::newRow("Open of another file") << "open" << 45292.0 + 3 << 4;
    QTest::newRow("a failed Open: the store stays") << "missing" << 45292.0 + 9 << 10;
    QTest::newRow("a refill under other settings") << "settings" << 45292.0 + 9 << 10;
  }

  void chartFollowsEveryRefill() {
    QFETCH(QString, Refill);
    QFETCH(double, WholeTo);
    QFETCH(int, Drawn);
    FWindow->Open(WriteFile(RecordsWith(10)));
    ClickChart();
    if (Refill == "delete") {
      FWindow->ClickCell(1, 10);
      FWindow->Delete();
    } else if (Refill == "open") {
      FWindow->Open(WriteFile(RecordsWith(4), "other.dat"));
    } else if (Refill == "settings") {
      FWindow->Settings.DateSeparator = "-";
      FWindow->Delete();  // no record chosen: a refill that deletes nothing
    } else {
      FWindow->Open(QString::fromStdString(*FFolder / "missing.dat"));
      QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{"File not found."});
    }
    // The time axis in the regional short date format of the refill: its dates with the
    // refill's separator, none with the other.
    const QStringList Labels = Pane(TPaneKind::Rain).TimeLabels();
    const QChar Separator = Refill == "settings" ? u'-' : u'/';
    const QChar Other = Refill == "settings" ? u'/' : u'-';
    QVERIFY2(std::any_of(Labels.begin(), Labels.end(),
                         [&](const QString& Label) { return Label.contains(Separator); }),
             qPrintable(Labels.join(u'|')));
    for (const QString& Label : Labels) QVERIFY2(!Label.contains(Other), qPrintable(Label));
    QCOMPARE(Chart().WholeFrom(), 45292.0);
    QCOMPARE(Chart().WholeTo(), WholeTo);
    CheckSharedSpan();
    QCOMPARE(LinePoints(TPaneKind::Temperatures, presentation::PresentedTempOutdoor), Drawn);
  }

  void closedWindowKeepsNothing() {
    FWindow->Open(WriteFile(RecordsWith(10)));
    ClickChart();
    QVERIFY(!Pane(TPaneKind::Rain).DrawnPoints().empty());
    Chart().close();
    QVERIFY(!Chart().IsOpen());
    QVERIFY(Pane(TPaneKind::Rain).DrawnPoints().empty());
    // A refill while it is closed makes nothing; the next click on Chart does.
    FWindow->Open(WriteFile(RecordsWith(4), "other.dat"));
    QVERIFY(Pane(TPaneKind::Rain).DrawnPoints().empty());
    ClickChart();
    QCOMPARE(Chart().WholeTo(), 45292.0 + 3);
    QVERIFY(!Pane(TPaneKind::Rain).DrawnPoints().empty());
    // Closing the main window closes it too.
    QVERIFY(Form().close());
    QVERIFY(!Chart().isVisible());
  }

  void wheelDragsAndWholeRange() {
    FWindow->Open(WriteFile(RecordsWith(101)));
    ClickChart();
    const double From = 45292.0;
    const double To = From + 100;
    QCOMPARE(Chart().From(), From);
    QCOMPARE(Chart().To(), To);

    // Two notches in around the middle, the time under the cursor staying where it is.
    const QPoint Middle = PlaceOf(TPaneKind::Humidities, From + 50, 60.0);
    Wheel(TPaneKind::Humidities, Middle, 240);
    QCOMPARE(Chart().To() - Chart().From(), 100 * 0.8 * 0.8);
    QVERIFY(std::fabs(View(TPaneKind::Humidities).TimeAt(Middle.x()) - (From + 50)) < 0.2);
    CheckSharedSpan();
    // Out again, never beyond the whole range.
    Wheel(TPaneKind::Humidities, Middle, -120 * 5);
    QCOMPARE(Chart().From(), From);
    QCOMPARE(Chart().To(), To);

    // A left drag zooms into the times dragged over.
    Drag(TPaneKind::Rain, Qt::LeftButton, PlaceOf(TPaneKind::Rain, From + 20, 5.0),
         PlaceOf(TPaneKind::Rain, From + 40, 5.0));
    QVERIFY(std::fabs(Chart().From() - (From + 20)) < 0.2);
    QVERIFY(std::fabs(Chart().To() - (From + 40)) < 0.2);
    CheckSharedSpan();
    // A right drag pans: dragging to the right shows earlier times.
    const double Width = Chart().To() - Chart().From();
    const double Before = Chart().From();
    Drag(TPaneKind::Wind, Qt::RightButton, PlaceOf(TPaneKind::Wind, Before + Width / 2, 10.0),
         PlaceOf(TPaneKind::Wind, Before + Width * 3 / 4, 10.0));
    QVERIFY(std::fabs(Chart().From() - (Before - Width / 4)) < 0.2);
    QVERIFY(std::fabs(Chart().To() - Chart().From() - Width) < 1e-9);
    CheckSharedSpan();
    // The lines drawn are those of the span.
    for (const chart::TDrawnPoint& Point : Pane(TPaneKind::Wind).DrawnPoints()) {
      QVERIFY(Point.Time >= Chart().From() && Point.Time <= Chart().To());
    }

    QTest::mouseClick(Chart().ButtonWholeRange, Qt::LeftButton);
    QCOMPARE(Chart().From(), From);
    QCOMPARE(Chart().To(), To);
    CheckSharedSpan();
  }

  void panesAndWindUnitAndRange() {
    FWindow->Open(WriteFile(RecordsWith(30, {{12, THistoryRecord::OffsetWindGust, 40.0}})));
    ClickChart();
    ClickCheckBox(*Chart().CheckBoxPanes[Index(TPaneKind::Temperatures)]);
    QVERIFY(!View(TPaneKind::Temperatures).isVisible());
    QVERIFY(View(TPaneKind::Humidities).isVisible());
    ClickCheckBox(*Chart().CheckBoxPanes[Index(TPaneKind::Temperatures)]);
    QVERIFY(View(TPaneKind::Temperatures).isVisible());
    QVERIFY(DrawnPoint(TPaneKind::Temperatures, 5, presentation::PresentedDewPoint));

    // The wind in m/s, as stored.
    QCOMPARE(MarkOf(TPaneKind::Wind, 12, presentation::PresentedGust)->TrueValue, 144.0);
    Chart().ComboBoxWindUnit->setCurrentIndex(1);
    QCOMPARE(Pane(TPaneKind::Wind).Unit(), chart::TWindUnit::Ms);
    QCOMPARE(MarkOf(TPaneKind::Wind, 12, presentation::PresentedGust)->TrueValue, 40.0);

    // The range of the range fields.
    TypeInMainWindow(Form().SpinEditIndexBegin, QStringLiteral("10"));
    TypeInMainWindow(Form().SpinEditIndexArr, QStringLiteral("20"));
    ClickCheckBox(*Chart().CheckBoxUseRange);
    QCOMPARE(Chart().LabelNote->text(),
             QStringLiteral("11 records from record 10 to 20. 1 value the check finds bad is drawn "
                            "as a mark, not in the lines."));
    QCOMPARE(Chart().WholeFrom(), 45292.0 + 9);
    QCOMPARE(Chart().WholeTo(), 45292.0 + 19);
    for (const chart::TDrawnPoint& Point : Pane(TPaneKind::Rain).DrawnPoints()) {
      QVERIFY(Point.RecordNumber >= 10 && Point.RecordNumber <= 20);
    }
    // A change of the fields is followed.
    TypeInMainWindow(Form().SpinEditIndexArr, QStringLiteral("15"));
    QCOMPARE(Chart().WholeTo(), 45292.0 + 14);
    ClickCheckBox(*Chart().CheckBoxUseRange);
    QCOMPARE(Chart().WholeTo(), 45292.0 + 29);
  }

  void valueAxesFollowTheViewThroughZoomsAndPans_data() {
    QTest::addColumn<bool>("Planted");
    QTest::newRow("clean records") << false;
    QTest::newRow("planted spikes") << true;
  }

  void valueAxesFollowTheViewThroughZoomsAndPans() {
    QFETCH(bool, Planted);
    std::vector<TBadValue> Bad;
    if (Planted) {
      Bad = {{120, THistoryRecord::OffsetPressureRel, 1300.0},
             {121, THistoryRecord::OffsetHumidityOutdoor, 250.0},
             {180, THistoryRecord::OffsetTempOutdoor, -60.0},
             {181, THistoryRecord::OffsetWindGust, 90.0}};
    }
    FWindow->Open(WriteFile(RecordsWith(300, Bad)));
    ClickChart();
    QVERIFY(Chart().CheckBoxScaleFindings->isChecked());
    CheckValueAxes(true);
    const TPaneKind Kinds[] = {TPaneKind::Pressures, TPaneKind::Humidities, TPaneKind::Temperatures,
                               TPaneKind::Wind, TPaneKind::Rain};
    for (int Step = 0; Step < 24; ++Step) {
      const TPaneKind Kind = Kinds[Step % 5];
      const QRectF Area = Pane(Kind).PlotArea();
      const int X = int(Area.left() + Area.width() * ((Step * 37) % 100) / 100.0);
      const int Y = int(Area.center().y());
      switch (Step % 4) {
        case 0:
          Wheel(Kind, QPoint(X, Y), 120 * (1 + Step % 3));
          break;
        case 1:
          Drag(Kind, Qt::LeftButton, QPoint(X, Y), QPoint(std::min(X + 120, int(Area.right())), Y));
          break;
        case 2:
          Drag(Kind, Step % 8 == 2 ? Qt::RightButton : Qt::MiddleButton, QPoint(X, Y),
               QPoint(X + (Step % 3 - 1) * 90 + 30, Y));
          break;
        default:
          Wheel(Kind, QPoint(X, Y), -120);
          break;
      }
      CheckSharedSpan();
      CheckValueAxes(true);
      // The findings in the scale, and out again, over the same span.
      if (Step % 6 == 5) {
        ClickCheckBox(*Chart().CheckBoxScaleFindings);
        QVERIFY(!Chart().CheckBoxScaleFindings->isChecked());
        CheckValueAxes(false);
        ClickCheckBox(*Chart().CheckBoxScaleFindings);
        CheckValueAxes(true);
      }
    }
    if (!Planted) return;
    // Over the whole range the spikes' findings are in view: the pressure's lies far beyond the
    // other records, as a line point it sets the scale; off the scale or not, each shows.
    QTest::mouseClick(Chart().ButtonWholeRange, Qt::LeftButton);
    QVERIFY(Pane(TPaneKind::Pressures).DrawnMarkCount() > 0);
    ClickCheckBox(*Chart().CheckBoxScaleFindings);
    CheckValueAxes(false);
    for (const chart::TViewMark& Mark : Pane(TPaneKind::Pressures).View().Marks) {
      if (!std::isnan(Mark.TrueValue)) QVERIFY(!Mark.AtEdge);
    }
  }

  void scaleCheckBoxSitsAfterTheOtherControls() {
    QCheckBox& Box = *Chart().CheckBoxScaleFindings;
    QCOMPARE(Box.text(), QStringLiteral("Scale without the findings"));
    QVERIFY(Box.isChecked());
    QVERIFY(Box.shortcut().isEmpty());
    FWindow->Open(WriteFile(RecordsWith(3)));
    ClickChart();
    // After the existing controls in the tab order, none of them moved by it.
    QCOMPARE(Chart().ButtonWholeRange->nextInFocusChain(), &Box);
    QVERIFY(Box.isVisible());
    for (QWidget* Other : std::initializer_list<QWidget*>{
             Chart().CheckBoxUseRange, Chart().ButtonWholeRange, Chart().ComboBoxWindUnit,
             View(TPaneKind::Temperatures).parentWidget() ? &View(TPaneKind::Temperatures)
                                                          : nullptr}) {
      QVERIFY(Other);
      QVERIFY2(!Other->geometry().intersects(Box.geometry()), qPrintable(Other->objectName()));
    }
    // Whole, in the hint's row under the note, at the window's default width.
    QVERIFY(Box.width() >= Box.sizeHint().width());
    QVERIFY(Box.geometry().top() > Chart().LabelNote->geometry().top());
    QVERIFY(!Chart().LabelHint->geometry().intersects(Box.geometry()));
    QVERIFY(Chart().rect().contains(Box.geometry()));
  }

  void anOpenShowsTheWholeSpanOfTheNewFile() {
    FWindow->Open(WriteFile(RecordsWith(100)));
    ClickChart();
    Chart().ZoomTo(45292.0 + 10, 45292.0 + 20);
    QCOMPARE(Chart().From(), 45292.0 + 10);
    // A deletion keeps the zoom, which still meets the records.
    FWindow->ClickCell(1, 100);
    FWindow->Delete();
    QCOMPARE(Chart().From(), 45292.0 + 10);
    QCOMPARE(Chart().To(), 45292.0 + 20);
    // Another file, whose times overlap the zoom: its whole span.
    FWindow->Dialogs.AnswerSaveQuestion(window::TSaveAnswer::Discard);
    FWindow->Open(WriteFile(RecordsWith(60), "other.dat"));
    QCOMPARE(Chart().From(), 45292.0);
    QCOMPARE(Chart().To(), 45292.0 + 59);
    CheckSharedSpan();
    QVERIFY(!Chart().LabelNoRecords->isVisible());
    // A failed Open draws the whole span of what the store holds.
    Chart().ZoomTo(45292.0 + 10, 45292.0 + 20);
    FWindow->Open(QString::fromStdString(*FFolder / "missing.dat"));
    QCOMPARE(FWindow->Dialogs.TakeErrorTexts(), QStringList{"File not found."});
    QCOMPARE(Chart().From(), 45292.0);
    QCOMPARE(Chart().To(), 45292.0 + 59);
  }

  void anEmptyStoreShowsNoRecords() {
    FWindow->Open(WriteFile(RecordsWith(0)));
    FWindow->Dialogs.TakeErrorTexts();
    ClickChart();
    QLabel& Label = *Chart().LabelNoRecords;
    QVERIFY(Label.isVisible());
    QCOMPARE(Label.text(), QStringLiteral("No records"));
    // Across the panes.
    const QRect Panes =
        View(TPaneKind::Temperatures).geometry().united(View(TPaneKind::Rain).geometry());
    QVERIFY(Label.geometry().contains(Panes.center()));
    QVERIFY(Label.geometry().width() >= Panes.width());
    // A failed Open leaves the store empty, still no records; a file with some hides it.
    FWindow->Open(QString::fromStdString(*FFolder / "missing.dat"));
    FWindow->Dialogs.TakeErrorTexts();
    QVERIFY(Label.isVisible());
    FWindow->Open(WriteFile(RecordsWith(5), "other.dat"));
    QVERIFY(!Label.isVisible());
  }

  void aLineWithOnePointInViewIsADotWithItsValue() {
    FWindow->Open(WriteFile(RecordsWith(1)));
    ClickChart();
    const plot::TChartPane& Pressures = Pane(TPaneKind::Pressures);
    QCOMPARE(LinePoints(TPaneKind::Pressures, presentation::PresentedPressureAbs), 1);
    // 1000.5 + 1 and 1010.5 + 1 hPa, each beside its point.
    QCOMPARE(Pressures.PointTexts(), (QStringList{"1001.5", "1011.5"}));
    // A zoom onto one of many records draws it as a point, too.
    FWindow->Open(WriteFile(RecordsWith(10), "other.dat"));
    QVERIFY(Pane(TPaneKind::Pressures).PointTexts().isEmpty());
    Chart().ZoomTo(45292.0 + 3.9, 45292.0 + 4.1);
    QCOMPARE(Pane(TPaneKind::Pressures).PointTexts(), (QStringList{"1005.5", "1015.5"}));
  }

  void hiddenPanesFreeTheirSpace() {
    FWindow->Open(WriteFile(RecordsWith(20)));
    ClickChart();
    const int Five = View(TPaneKind::Rain).height();
    for (const TPaneKind Kind :
         {TPaneKind::Temperatures, TPaneKind::Humidities, TPaneKind::Pressures}) {
      ClickCheckBox(*Chart().CheckBoxPanes[Index(Kind)]);
      QVERIFY(!View(Kind).isVisible());
    }
    // Two panes share the height five had, and are drawn at their new size.
    QTRY_VERIFY(View(TPaneKind::Rain).height() > 2 * Five);
    QCOMPARE(View(TPaneKind::Wind).height(), View(TPaneKind::Rain).height());
    QCOMPARE(Pane(TPaneKind::Rain).PlotArea(),
             plot::TChartPane::PlotAreaOf(View(TPaneKind::Rain).size()));
    QVERIFY(!Pane(TPaneKind::Rain).DrawnPoints().empty());
  }

  void aMarkShowsItsRecordFieldAndValueInItsTooltip() {
    FWindow->Open(WriteFile(RecordsWith(50, {{30, THistoryRecord::OffsetPressureRel, 1400.0}})));
    ClickChart();
    const plot::TChartPane& Pressures = Pane(TPaneKind::Pressures);
    const chart::TViewMark* Found = nullptr;
    for (const chart::TViewMark& Mark : Pressures.View().Marks) {
      if (Mark.RecordNumber == 30 && Mark.Field == presentation::PresentedPressureRel) {
        Found = &Mark;
      }
    }
    QVERIFY(Found);
    QCOMPARE(Found->TrueValue, 1400.0);
    const QPoint At = Pressures.PositionOf(Found->Time, Found->Value).toPoint();
    QCOMPARE(View(TPaneKind::Pressures).ToolTipAt(At + QPoint(2, -1)),
             QStringLiteral("Record 30, rel. pressure: 1400"));
    QVERIFY(View(TPaneKind::Pressures).ToolTipAt(At + QPoint(0, 60)).isEmpty());
    // On the edge (the findings out of the scale) the tooltip still tells the true value.
    QVERIFY(Pressures.LegendNames().contains(QStringLiteral("findings of the check")));
    QVERIFY(!Pane(TPaneKind::Rain).LegendNames().contains(QStringLiteral("findings of the check")));
  }

  void recordsThatCannotBeDrawn_data() {
    QTest::addColumn<int>("Count");
    QTest::addColumn<QList<double>>("Times");  // time stamps of records 1, 2, ..., if not the usual
    QTest::addColumn<double>("Temperature");   // of record 2, if not the usual (NaN: none)
    QTest::addColumn<QString>("Note");
    QTest::addColumn<int>("Drawn");  // records drawn on the outdoor temperature's line
    const QList<double> Usual;
    QTest::newRow("an empty store") << 0 << Usual << NotANumber << "No records to draw." << 0;
    QTest::newRow("a single record")
        << 1 << Usual << NotANumber << "1 record from record 1 to 1." << 1;
    // Records at one time stamp: the repeats are left out.
    QTest::newRow("all at one time stamp")
        << 3 << QList<double>{45300.5, 45300.5, 45300.5} << NotANumber
        << "3 records from record 1 to 3. 2 records with a bad time stamp are left out." << 1;
    QTest::newRow("time stamps not finite")
        << 4 << QList<double>{45292.0, Infinity, NotANumber, 45295.0} << NotANumber
        << "4 records from record 1 to 4. 2 records left out: time stamp not finite." << 2;
    QTest::newRow("huge time stamps")
        << 3 << QList<double>{45292.0, 1e300, -1e300} << NotANumber
        << "3 records from record 1 to 3. 2 records with a bad time stamp are left out." << 1;
    QTest::newRow("an infinite temperature")
        << 3 << Usual << Infinity
        << "3 records from record 1 to 3. Values left out, not finite or not to be made: "
           "outdoor temperature 1, dew point 1, wind chill 1."
        << 2;
    // Out of range: a mark, not in the lines of it and its dew point; its wind chill is beyond
    // a single.
    QTest::newRow("a huge temperature")
        << 3 << Usual << 3e38
        << "3 records from record 1 to 3. Values left out, not finite or not to be made: "
           "wind chill 1. 2 values the check finds bad are drawn as marks, not in the lines."
        << 2;
  }

  void recordsThatCannotBeDrawn() {
    QFETCH(int, Count);
    QFETCH(QList<double>, Times);
    QFETCH(double, Temperature);
    QFETCH(QString, Note);
    QFETCH(int, Drawn);
    std::vector<TBadValue> Bad;
    for (qsizetype Number = 1; Number <= Times.size(); ++Number) {
      Bad.push_back({int(Number), THistoryRecord::OffsetTimestamp, Times[Number - 1]});
    }
    if (!std::isnan(Temperature))
      Bad.push_back({2, THistoryRecord::OffsetTempOutdoor, Temperature});
    FWindow->Open(WriteFile(RecordsWith(Count, Bad)));
    FWindow->Dialogs.TakeErrorTexts();  // what the refill reports is not the chart's
    ClickChart();
    QCOMPARE(Chart().LabelNote->text(), Note);
    QCOMPARE(LinePoints(TPaneKind::Temperatures, presentation::PresentedTempOutdoor), Drawn);
    // A drawable span, and zoom, pan and Whole range go on working.
    QVERIFY(Chart().From() < Chart().To());
    QVERIFY(std::isfinite(Chart().To() - Chart().From()));
    const QPoint Middle = View(TPaneKind::Temperatures).rect().center();
    for (int Step = 0; Step < 60; ++Step) Wheel(TPaneKind::Temperatures, Middle, 120);
    QVERIFY(Chart().From() < Chart().To());
    Drag(TPaneKind::Temperatures, Qt::RightButton, Middle, Middle + QPoint(50, 0));
    QTest::mouseClick(&View(TPaneKind::Temperatures), Qt::LeftButton, Qt::NoModifier, Middle);
    QTest::mouseClick(Chart().ButtonWholeRange, Qt::LeftButton);
    QCOMPARE(Chart().From(), Chart().WholeFrom());
    QCOMPARE(Chart().To(), Chart().WholeTo());
    FWindow->Dialogs.TakeErrorTexts();
  }
};

METEODAT_WINDOW_TEST_MAIN(TFormChartTest)

#include "FormChartTest.moc"
