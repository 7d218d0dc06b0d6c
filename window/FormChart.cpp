// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/FormChart.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QRubberBand>
#include <QShowEvent>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <tuple>

#include "presentation/RecordTexts.h"
#include "window/Application.h"
#include "window/RecordGrid.h"

namespace window {

namespace {

using chart::TPaneKind;
using chart::TWindUnit;
using plot::TChartPane;

// A press and release this close together is a click, not a drag.
constexpr int ClickSlack = 4;
// A click chooses a point this near, in pixels.
constexpr double ChooseRadius = 16.0;
// One notch of the wheel zooms in or out by this factor.
constexpr double WheelFactor = 0.8;

// The pane's name, as its check box shows it.
QString NameOf(TPaneKind Pane) {
  // The length is passed along because a string_view need not end in a null character.
  const std::string_view Name = chart::PaneName(Pane);
  return QString::fromLatin1(Name.data(), static_cast<qsizetype>(Name.size()));
}

// A mark's tooltip shows within this many pixels of it.
constexpr double ToolTipRadius = 8.0;

}  // namespace

TChartPaneView::TChartPaneView(TPaneKind Pane, const presentation::TRegionalSettings& Settings,
                               QWidget* Parent)
    : TChartPane(Pane, TWindUnit::Kmh, Settings, Parent) {
  // Without tracking, move events come only while a button is held, which is all that dragging
  // needs.
  setMouseTracking(false);
  // A child of the pane, so it is placed in the pane's coordinates and deleted with it.
  FRubberBand = new QRubberBand(QRubberBand::Rectangle, this);
  FRubberBand->hide();
}

// Maps a pixel to a time linearly over the plot area. With the area starting at 50, 400 wide and
// showing days 10 to 18, X = 150 gives 10 + 100 / 400 * 8 = 12. An X outside the area gives a time
// outside the span, which TFormChart::ZoomTo later brings within the whole range.
double TChartPaneView::TimeAt(double X) const {
  const QRectF Area = TChartPane::PlotAreaOf(size());
  return From() + (X - Area.left()) / Area.width() * (To() - From());
}

// Empty when no mark is near enough, which event() takes as the sign to hide the tooltip.
QString TChartPaneView::ToolTipAt(QPointF Position) const {
  const std::optional<chart::TViewMark> Mark = MarkNear(Position, ToolTipRadius);
  return Mark ? MarkText(*Mark) : QString();
}

bool TChartPaneView::event(QEvent* Event) {
  if (Event->type() == QEvent::ToolTip) {
    const auto* Help = static_cast<QHelpEvent*>(Event);
    const QString Text = ToolTipAt(Help->pos());
    // Moving off a mark must also take away the tooltip still showing for it.
    if (Text.isEmpty()) {
      QToolTip::hideText();
      Event->ignore();
    } else {
      QToolTip::showText(Help->globalPos(), Text, this);
    }
    return true;
  }
  return TChartPane::event(Event);
}

void TChartPaneView::wheelEvent(QWheelEvent* Event) {
  Event->accept();
  // A notch is 120; smooth wheels send parts of it.
  FWheelDelta += Event->angleDelta().y();
  // Three steps of 50 add up to 150: one notch, with 30 kept for the next event. Division rounds
  // toward zero, so -150 likewise gives one notch back and keeps -30.
  const int Notches = FWheelDelta / 120;
  if (Notches == 0) return;
  FWheelDelta -= Notches * 120;
  // Two notches forward give a factor of 0.64, one notch back gives 1.25. The time under the
  // pointer goes along as the place to zoom at.
  if (OnZoom) OnZoom(std::pow(WheelFactor, Notches), TimeAt(Event->position().x()));
}

void TChartPaneView::mousePressEvent(QMouseEvent* Event) {
  Event->accept();
  // A drag belongs to the button that began it; another one pressed meanwhile is ignored, and so
  // is its release.
  if (FButton != Qt::NoButton) return;
  FButton = Event->button();
  FPressed = Event->position().toPoint();
  FLast = FPressed;
  FMoved = false;
}

void TChartPaneView::mouseMoveEvent(QMouseEvent* Event) {
  Event->accept();
  if (FButton == Qt::NoButton) return;
  const QPoint Point = Event->position().toPoint();
  // Once set, it stays set until the next press, so a drag that returns to its start is still no
  // click. The distance is the sum of both directions: 3 across and 1 down is still a click, 3
  // across and 2 down is a drag.
  if ((Point - FPressed).manhattanLength() > ClickSlack) FMoved = true;
  if (!FMoved) return;
  if (FButton == Qt::LeftButton) {
    const QRectF Area = TChartPane::PlotAreaOf(size());
    // Spans the full height of the plot area, since only the times dragged over count. The smaller
    // X goes first, so dragging to the left works too.
    FRubberBand->setGeometry(QRect(QPoint(std::min(FPressed.x(), Point.x()), int(Area.top())),
                                   QPoint(std::max(FPressed.x(), Point.x()), int(Area.bottom())))
                                 .normalized());
    FRubberBand->show();
  } else {
    // The time last under the pointer less the one there now, so the chart follows the hand. At 50
    // pixels a day, a move of 40 to the right gives -0.8 days. Both times must be read before
    // OnPan changes the span.
    const double Days = TimeAt(FLast.x()) - TimeAt(Point.x());
    // Moved up before the callback, so that each stretch of the drag is counted once.
    FLast = Point;
    if (OnPan) OnPan(Days);
  }
}

void TChartPaneView::mouseReleaseEvent(QMouseEvent* Event) {
  Event->accept();
  if (Event->button() != FButton) return;
  const Qt::MouseButton Button = FButton;
  // The drag is over before any callback runs, so whatever the callback sets off finds no button
  // held.
  FButton = Qt::NoButton;
  FRubberBand->hide();
  const QPoint Point = Event->position().toPoint();
  // The release may lie further off than the last move event reported, so the distance is measured
  // again.
  if ((Point - FPressed).manhattanLength() > ClickSlack) FMoved = true;
  if (Button == Qt::LeftButton) {
    if (!FMoved) {
      if (OnClick) OnClick(Event->position());
    } else if (OnZoomTo) {
      // Ordered by X, so that From is the earlier time whichever way the user dragged.
      OnZoomTo(TimeAt(std::min(FPressed.x(), Point.x())),
               TimeAt(std::max(FPressed.x(), Point.x())));
    }
  } else if (FMoved) {
    // Only what is left since the last move event; usually nothing, and then a needless redraw is
    // spared.
    const double Days = TimeAt(FLast.x()) - TimeAt(Point.x());
    if (OnPan && Days != 0.0) OnPan(Days);
  }
}

void TChartPaneView::mouseDoubleClickEvent(QMouseEvent* Event) {
  // The second press of a double click is a press of its own.
  mousePressEvent(Event);
}

void TChartPaneView::resizeEvent(QResizeEvent* Event) {
  TChartPane::resizeEvent(Event);
  // Not yet set while the constructor of the form lays out its controls, hence the test.
  if (OnResize) OnResize();
}

TFormChart::TFormChart(const history::TRecordStore& Store, TStringGrid& Grid,
                       const presentation::TRegionalSettings& Settings, QWidget* Parent)
    : QWidget(Parent, Qt::Window), FStore(Store), FGrid(Grid), FSettings(Settings) {
  // Comes first, since the connections below need the controls. The boxes are also checked in
  // there, before anything is connected, so their first state sets off no handler.
  LayOutControls();
  for (QCheckBox* Box : CheckBoxPanes) {
    connect(Box, &QCheckBox::toggled, this, [this] { RunHandler([this] { ShowPanes(); }); });
  }
  connect(ComboBoxWindUnit, &QComboBox::currentIndexChanged, this, [this] {
    RunHandler([this] {
      // Index 0 is km/h, by the order in which LayOutControls adds the items.
      const TWindUnit Unit = ComboBoxWindUnit->currentIndex() == 0 ? TWindUnit::Kmh : TWindUnit::Ms;
      TChartPaneView& View = *ChartViews[static_cast<std::size_t>(TPaneKind::Wind)];
      View.SetUnit(Unit);
      // Without a plan the unit is merely kept in the view, where PanesChecked finds it for the
      // next chart. With one, the data in the new unit must be in place before the pane is drawn.
      if (FPlan) {
        GiveData();
        DrawPane(View);
      }
    });
  });
  connect(CheckBoxUseRange, &QCheckBox::toggled, this, [this] {
    RunHandler([this] {
      // A closed form holds no data; Open makes its chart with the box as it then stands.
      if (FOpen) MakeChart();
    });
  });
  connect(CheckBoxScaleFindings, &QCheckBox::toggled, this, [this] {
    RunHandler([this] {
      for (TChartPaneView* View : ChartViews) {
        View->SetOptions(chart::TViewOptions{CheckBoxScaleFindings->isChecked()});
      }
      // Only the drawing depends on this option, so the plan and its data stay.
      if (FPlan) DrawPanes();
    });
  });
  connect(ButtonWholeRange, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonWholeRangeClick(); }); });
  // The callbacks hold this form and its view by reference. That lasts long enough because the
  // views are children of the form.
  for (const TPaneKind Pane : chart::PaneKinds) {
    TChartPaneView& View = *ChartViews[static_cast<std::size_t>(Pane)];
    View.OnZoom = [this](double Factor, double Time) {
      RunHandler([this, Factor, Time] { ZoomBy(Factor, Time); });
    };
    View.OnPan = [this](double Days) { RunHandler([this, Days] { PanBy(Days); }); };
    View.OnZoomTo = [this](double From, double To) {
      RunHandler([this, From, To] { ZoomTo(From, To); });
    };
    View.OnClick = [this, Pane](QPointF Position) {
      RunHandler([this, Pane, Position] { ChartViewClick(Pane, Position); });
    };
    View.OnResize = [this, &View] {
      RunHandler([this, &View] {
        // Only the pane that changed its size is drawn anew; the span stays.
        if (FPlan) DrawPane(View);
      });
    };
  }
}

TFormChart::~TFormChart() = default;

void TFormChart::LayOutControls() {
  setObjectName(QStringLiteral("FormChart"));
  setWindowTitle(QStringLiteral("Chart"));
  // A window of its own does not take over its parent's font and palette unless this is set.
  setAttribute(Qt::WA_WindowPropagation);

  auto* Controls = new QHBoxLayout;
  for (const TPaneKind Pane : chart::PaneKinds) {
    auto* Box = new QCheckBox(NameOf(Pane), this);
    Box->setObjectName(QStringLiteral("CheckBox") + NameOf(Pane));
    Box->setChecked(true);
    // Boxes and views are both indexed by the pane's number, so one index leads to the two that
    // belong together.
    CheckBoxPanes[static_cast<std::size_t>(Pane)] = Box;
    Controls->addWidget(Box);
  }
  ComboBoxWindUnit = new QComboBox(this);
  ComboBoxWindUnit->setObjectName(QStringLiteral("ComboBoxWindUnit"));
  ComboBoxWindUnit->addItems({QStringLiteral("km/h"), QStringLiteral("m/s")});
  ComboBoxWindUnit->setToolTip(QStringLiteral("The unit of the wind pane"));
  Controls->addWidget(ComboBoxWindUnit);
  Controls->addSpacing(16);
  CheckBoxUseRange = new QCheckBox(QStringLiteral("Use the range fields"), this);
  CheckBoxUseRange->setObjectName(QStringLiteral("CheckBoxUseRange"));
  Controls->addWidget(CheckBoxUseRange);
  Controls->addStretch(1);
  ButtonWholeRange = new QPushButton(QStringLiteral("Whole range"), this);
  ButtonWholeRange->setObjectName(QStringLiteral("ButtonWholeRange"));
  ButtonWholeRange->setAutoDefault(false);
  Controls->addWidget(ButtonWholeRange);

  auto* PaneLayout = new QVBoxLayout;
  PaneLayout->setSpacing(0);
  for (const TPaneKind Pane : chart::PaneKinds) {
    auto* View = new TChartPaneView(Pane, FSettings, this);
    View->setObjectName(QStringLiteral("ChartView") + NameOf(Pane));
    // At least about the room of the legend and the time axis, so that the window fits over
    // the grid of a small screen; the user makes it taller.
    View->setMinimumHeight(60);
    ChartViews[static_cast<std::size_t>(Pane)] = View;
    // Equal stretch shares the height evenly among the panes shown; a hidden one leaves its room
    // to the rest.
    PaneLayout->addWidget(View, 1);
  }

  LabelNote = new QLabel(this);
  LabelNote->setObjectName(QStringLiteral("LabelNote"));
  LabelNote->setWordWrap(true);
  LabelHint = new QLabel(
      QStringLiteral("Wheel: zoom. Drag: zoom into the times dragged over. Right drag: pan. "
                     "Click a point: show its record in the grid."),
      this);
  LabelHint->setObjectName(QStringLiteral("LabelHint"));
  LabelHint->setWordWrap(true);

  // After the other controls in the tab order, at the right of the hint's row, which wraps its
  // text to make room: the row of the other controls keeps its least width.
  CheckBoxScaleFindings = new QCheckBox(QStringLiteral("Scale without the findings"), this);
  CheckBoxScaleFindings->setObjectName(QStringLiteral("CheckBoxScaleFindings"));
  CheckBoxScaleFindings->setChecked(true);
  CheckBoxScaleFindings->setToolTip(QStringLiteral(
      "Set the value axes by the lines alone: findings beyond them sit on the edge"));
  setTabOrder(ButtonWholeRange, CheckBoxScaleFindings);
  auto* HintRow = new QHBoxLayout;
  HintRow->addWidget(LabelHint, 1);
  HintRow->addWidget(CheckBoxScaleFindings, 0, Qt::AlignRight | Qt::AlignVCenter);

  // "No records" lies across the panes, in the same cell of a grid.
  LabelNoRecords = new QLabel(QStringLiteral("No records"), this);
  LabelNoRecords->setObjectName(QStringLiteral("LabelNoRecords"));
  LabelNoRecords->setAlignment(Qt::AlignCenter);
  // The label covers the panes, and without this it would catch their wheel and mouse events.
  LabelNoRecords->setAttribute(Qt::WA_TransparentForMouseEvents);
  QFont Large = LabelNoRecords->font();
  // A font may be sized in points or in pixels; the other size is then -1.
  if (Large.pointSizeF() > 0) {
    Large.setPointSizeF(Large.pointSizeF() * 1.5);
  } else if (Large.pixelSize() > 0) {
    // Whole numbers only, rounded down: 13 pixels become 19.
    Large.setPixelSize(Large.pixelSize() * 3 / 2);
  }
  LabelNoRecords->setFont(Large);
  LabelNoRecords->hide();
  auto* PanesArea = new QGridLayout;
  PanesArea->setContentsMargins(0, 0, 0, 0);
  PanesArea->addLayout(PaneLayout, 0, 0);
  PanesArea->addWidget(LabelNoRecords, 0, 0);

  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Controls);
  Layout->addLayout(PanesArea, 1);
  Layout->addWidget(LabelNote);
  Layout->addLayout(HintRow);
  resize(1000, 900);
}

// The views are given pointers to data of the plan, so they must let go of it before the plan is
// destroyed.
void TFormChart::ForgetData() {
  for (TChartPaneView* View : ChartViews) View->Pane().SetData(nullptr);
  FPlan.reset();
}

// Takes each unit from the view, so the plan is asked for the same unit in which GivePanes later
// fetches the data. The list is empty when no box is checked.
std::vector<chart::TPaneChoice> TFormChart::PanesChecked() const {
  std::vector<chart::TPaneChoice> Choices;
  for (const TPaneKind Pane : chart::PaneKinds) {
    const auto Index = static_cast<std::size_t>(Pane);
    if (!CheckBoxPanes[Index]->isChecked()) continue;
    Choices.push_back(chart::WholePane(Pane, ChartViews[Index]->Pane().Unit()));
  }
  return Choices;
}

// Builds a new plan for the records in range, hands its data to the panes and settles the span
// shown. The old plan goes first, so a failure leaves an empty chart rather than an outdated one.
void TFormChart::MakeChart() {
  ForgetData();
  for (TChartPaneView* View : ChartViews) View->Pane().SetRegionalSettings(FSettings);
  std::int32_t First = 1;
  // With an empty store the range is 1 to 0, which holds no record.
  std::int32_t Last = FStore.RecordCount();
  // Without a callback the box has no effect and the whole store is shown.
  if (CheckBoxUseRange->isChecked() && RangeOfFields) std::tie(First, Last) = RangeOfFields();
  try {
    FPlan.emplace(FStore, First, Last, PanesChecked(), FSettings, datacheck::TCheckLimits{},
                  datacheck::NowTimestamp());
    const double OldFrom = FFrom;
    const double OldTo = FTo;
    // Another file shows whole; a refill of the same keeps the zoom.
    const bool HadSpan = FSpanSet && !FWholeSpanNext;
    // The request holds for one chart. It is cleared only after the plan is made, so if that
    // throws, the next try still shows the whole range.
    FWholeSpanNext = false;
    GivePanes();
    // A refill keeps the span drawn while it still shows records.
    if (HadSpan && OldFrom < FWholeTo && OldTo > FWholeFrom) {
      // Cut to what both have in common: a view of days 5 to 9 over a new range of 0 to 7 becomes
      // 5 to 7. A view of 8 to 9 shares nothing with that range and gives way to the whole of it.
      ZoomTo(std::max(OldFrom, FWholeFrom), std::min(OldTo, FWholeTo));
    } else {
      ButtonWholeRangeClick();
    }
    // From here on FFrom and FTo hold a span worth keeping at the next refill.
    FSpanSet = true;
  } catch (...) {
    // Leaves no pane with data of a chart that was only partly set up; the exception then goes on
    // to the caller.
    ForgetData();
    ShowNote();
    throw;
  }
}

void TFormChart::GiveData() {
  // Needs a plan, so callers test FPlan first. The plan must learn of the panes and units wanted
  // before GivePanes asks it for them.
  FPlan->ShowPanes(PanesChecked());
  GivePanes();
}

void TFormChart::GivePanes() {
  for (const TPaneKind Pane : chart::PaneKinds) {
    const auto Index = static_cast<std::size_t>(Pane);
    TChartPane& Shown = ChartViews[Index]->Pane();
    // An unchecked pane gets no data, since PanesChecked did not ask the plan for it.
    Shown.SetData(CheckBoxPanes[Index]->isChecked() ? FPlan->PaneOf(Pane, Shown.Unit()) : nullptr);
  }
  // Zooming, panning and the button for the whole range all work within these two, so they must be
  // renewed with the data.
  FWholeFrom = FPlan->WholeSpan().From;
  FWholeTo = FPlan->WholeSpan().To;
  ShowNote();
}

void TFormChart::ShowNote() {
  LabelNoRecords->setVisible(FPlan && FPlan->Range().Count == 0);
  // Lifts the label above the panes, which share its cell. It counts as visible only while the
  // form is shown, which Open sees to before it calls MakeChart.
  if (LabelNoRecords->isVisible()) LabelNoRecords->raise();
  if (!FPlan) {
    LabelNote->clear();
    return;
  }
  LabelNote->setText(QString::fromStdString(FPlan->Note()));
}

void TFormChart::ShowPanes() {
  for (const TPaneKind Pane : chart::PaneKinds) {
    const auto Index = static_cast<std::size_t>(Pane);
    // Set before drawing, because DrawPane passes over hidden panes.
    ChartViews[Index]->setVisible(CheckBoxPanes[Index]->isChecked());
  }
  if (!FPlan) return;
  GiveData();
  // Asks for the same span again, which fits it to the range just renewed and draws the panes.
  ZoomTo(FFrom, FTo);
}

void TFormChart::DrawPane(TChartPaneView& View) {
  // Asks only whether the pane is hidden within the form, not whether the form is on screen, so
  // closeEvent can still draw the panes empty.
  if (!View.isVisibleTo(this)) return;
  View.Draw(FFrom, FTo, View.size());
}

void TFormChart::DrawPanes() {
  for (TChartPaneView* View : ChartViews) DrawPane(*View);
}

// Every change of the span goes through here, so FFrom and FTo stay within the whole range and the
// panes all show the same times.
void TFormChart::ZoomTo(double From, double To) {
  // The wheel and the mouse still work on a chart without data; this is where their requests end.
  if (!FPlan) return;
  // Never beyond the whole range.
  const chart::TTimeSpan Span = chart::ViewWithin(From, To, {FWholeFrom, FWholeTo});
  FFrom = Span.From;
  FTo = Span.To;
  DrawPanes();
}

void TFormChart::ZoomBy(double Factor, double Time) {
  // Needs no test for a plan of its own, since ZoomTo drops the result when there is none.
  const chart::TTimeSpan Span = chart::ZoomView({FFrom, FTo}, {FWholeFrom, FWholeTo}, Factor, Time);
  ZoomTo(Span.From, Span.To);
}

void TFormChart::PanBy(double Days) {
  const chart::TTimeSpan Span = chart::PanView({FFrom, FTo}, {FWholeFrom, FWholeTo}, Days);
  ZoomTo(Span.From, Span.To);
}

void TFormChart::ButtonWholeRangeClick() { ZoomTo(FWholeFrom, FWholeTo); }

void TFormChart::RangeFieldsChanged() {
  // While the form is closed nothing need be done: Open reads the fields afresh.
  if (FOpen && CheckBoxUseRange->isChecked()) MakeChart();
}

void TFormChart::ChartViewClick(TPaneKind Pane, QPointF Position) {
  const TChartPane& Chart = ChartViews[static_cast<std::size_t>(Pane)]->Pane();
  const std::optional<chart::TDrawnPoint> Point = Chart.PointNear(Position, ChooseRadius);
  // A click with no drawn point within ChooseRadius leaves the grid's current cell alone.
  if (!Point) return;
  FGrid.ChooseCellInView(GridColumnOf(Point->Field), Point->RecordNumber);
}

void TFormChart::Open() {
  // Read before FOpen is set: a form already open is only brought to the front and keeps its chart
  // and zoom.
  const bool WasOpen = FOpen;
  FOpen = true;
  // Shown before the chart is made, so that the panes have their laid-out sizes when they are
  // first drawn.
  show();
  raise();
  activateWindow();
  if (!WasOpen) {
    // Each new opening starts with the whole range, not the zoom from before it was closed.
    FSpanSet = false;
    MakeChart();
  }
}

void TFormChart::showEvent(QShowEvent* Event) {
  // A window brought back from the task bar stays where it is.
  if (!Event->spontaneous()) FPlace.Arrange(*this, FGrid);
  QWidget::showEvent(Event);
}

void TFormChart::closeEvent(QCloseEvent* Event) {
  // From now on changes of the range make no chart.
  FOpen = false;
  ForgetData();
  ShowNote();
  // Draws the panes without data, so that the next opening does not begin with the old picture.
  // Closing only hides the form, and the same one is opened again.
  DrawPanes();
  Event->accept();
}

}  // namespace window
