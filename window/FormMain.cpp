// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/FormMain.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "history/FileName.h"
#include "history/SameFile.h"
#include "window/Application.h"
#ifdef METEODAT_WITH_CHART
#include "window/FormChart.h"
#endif
#include "presentation/CsvExport.h"
#include "presentation/ErrorText.h"
#include "presentation/ParallelRecords.h"
#include "presentation/RecordTexts.h"
#include "presentation/Windows1252.h"
#include "repair/Repair.h"
#include "weather/MathErrors.h"
#include "window/FormCheck.h"
#include "window/FormDeleteRange.h"
#include "window/FormGoTo.h"
#include "window/FormRepair.h"
#include "window/FormSummary.h"
#include "window/RecordGrid.h"
#include "window/SpinEdit.h"
#include "window/StaticText.h"

namespace window {

namespace {

// The name of a file as the status line shows it: without its folder.
QString NameWithoutFolder(const QString& FileName) {
  return QFileInfo(QDir::fromNativeSeparators(FileName)).fileName();
}

// NameWithoutFolder of a name as NativeName gives it.
QString NameWithoutFolder(const std::string& NativeFileName) {
#ifdef Q_OS_WIN
  return NameWithoutFolder(QString::fromStdString(NativeFileName));
#else
  return NameWithoutFolder(QFile::decodeName(QByteArray::fromStdString(NativeFileName)));
#endif
}

QPushButton* MakeButton(const QString& Caption, QWidget* Parent, int Left, int Top, int Width,
                        int Height) {
  auto* Button = new QPushButton(Caption, Parent);
  Button->setAutoDefault(false);
  Button->setGeometry(Left, Top, Width, Height);
  return Button;
}

TSpinEdit* MakeRangeField(QWidget* Parent, int Left, int Top) {
  auto* Field = new TSpinEdit(Parent);
  Field->setGeometry(Left, Top, 61, 22);
  // The most records a history file below 2 GiB holds.
  Field->SetWidestText(QStringLiteral("38347920"));
  Field->SetMinValue(1);
  Field->SetMaxValue(0);
  return Field;
}

QWidget* MakePanel(QWidget* Parent) {
  auto* Panel = new QWidget(Parent);
  Panel->setFocusPolicy(Qt::NoFocus);
  return Panel;
}

// The title of the question boxes: the application title, as the error box has it.
QString QuestionTitle() {
  const auto* Application = qobject_cast<const TApplication*>(QCoreApplication::instance());
  return Application ? Application->Title() : QString();
}

// What the status line's first line adds for unsaved changes: ", 3 deleted, not saved · Ctrl+Z
// undoes", ", 2 restored, not saved", both, or ", not saved" when the file was written otherwise.
// The row to make current after a repair step without removals: its first edited record, or
// the first row when its records were put in a new order.
std::int32_t RepairedRow(const history::TDeletion& Step, const history::TRecordStore& Store) {
  if (!Step.Order.empty() || Step.Edits.empty()) return Store.RecordCount() > 0 ? 1 : 0;
  return Step.Edits.front().Number;
}

QString UnsavedPart(const history::TUnsavedChanges& Changes) {
  if (!Changes.Any()) return QString();
  if (Changes.Unknown) return QStringLiteral(", not saved");
  QString Part;
  if (Changes.Deleted > 0) Part += QStringLiteral(", %1 deleted").arg(Changes.Deleted);
  if (Changes.Restored > 0) Part += QStringLiteral(", %1 restored").arg(Changes.Restored);
  if (Changes.Edited > 0) Part += QStringLiteral(", %1 repaired").arg(Changes.Edited);
  Part += QStringLiteral(", not saved");
  if (Changes.Deleted > 0 || Changes.Edited > 0) Part += QStringLiteral(" \u00b7 Ctrl+Z undoes");
  return Part;
}

// What a file of the records before the changes still holds: "FILE on disk still holds 3
// deleted records", "... lacks 2 restored records", both, or that it differs.
QString OnDiskPart(const history::TUnsavedChanges& Changes, const QString& FileName) {
  // Repaired fields are not counted as records the file holds or lacks.
  if (Changes.Unknown || Changes.Edited > 0) {
    return QStringLiteral("%1 on disk differs from the records shown").arg(FileName);
  }
  const auto Records = [](std::int64_t Count, const char* One, const char* Many) {
    return Counted(static_cast<std::size_t>(Count), One, Many);
  };
  if (Changes.Restored == 0) {
    return QStringLiteral("%1 on disk still holds %2")
        .arg(FileName, Records(Changes.Deleted, "deleted record", "deleted records"));
  }
  if (Changes.Deleted == 0) {
    return QStringLiteral("%1 on disk lacks %2")
        .arg(FileName, Records(Changes.Restored, "restored record", "restored records"));
  }
  return QStringLiteral("%1 on disk still holds %2 and lacks %3 restored")
      .arg(FileName, Records(Changes.Deleted, "deleted record", "deleted records"))
      .arg(Changes.Restored);
}

// The changes for the question before they would be lost: "3 records deleted", "2 records
// restored", "3 deleted, 2 restored"; empty when not known.
QString ChangesText(const history::TUnsavedChanges& Changes) {
  if (Changes.Unknown) return QString();
  const auto Records = [](std::int64_t Count) {
    return Counted(static_cast<std::size_t>(Count), "record", "records");
  };
  if (Changes.Edited > 0) {
    QString Text = Records(Changes.Edited) + QStringLiteral(" repaired");
    if (Changes.Deleted > 0) Text += QStringLiteral(", %1 deleted").arg(Changes.Deleted);
    if (Changes.Restored > 0) Text += QStringLiteral(", %1 restored").arg(Changes.Restored);
    return Text;
  }
  if (Changes.Restored == 0) return Records(Changes.Deleted) + QStringLiteral(" deleted");
  if (Changes.Deleted == 0) return Records(Changes.Restored) + QStringLiteral(" restored");
  return QStringLiteral("%1 deleted, %2 restored").arg(Changes.Deleted).arg(Changes.Restored);
}

}  // namespace

TFormMain::TFormMain(TDialogs& Dialogs, const presentation::TRegionalSettings& Settings,
                     QWidget* Parent)
    : QWidget(Parent),
      OpenDialog(TFileDialogKind::Open, Dialogs),
      SaveDialog(TFileDialogKind::Save, Dialogs),
      FDialogs(Dialogs),
      FSettings(Settings) {
  LayOutControls();
  OpenDialog.Filter = QStringLiteral("DAT file|*.dat");
  NameControls();
  ConnectCommands();
  move(67, 175);
  resize(1113, 519);
  setAcceptDrops(true);

  FormCreate();
}

void TFormMain::LayOutControls() {
  setWindowTitle(QString());
  // A sans-serif face 11 pixels high for every control: on Windows "MS Sans Serif", which the
  // system maps to its Microsoft Sans Serif; elsewhere the platform's default sans-serif.
#ifdef _WIN32
  // Its bitmap face draws at few sizes: the outline face of the same design, or Tahoma where a
  // system lacks it (Wine).
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                             {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Tahoma")});
  QFont Font(QStringLiteral("MS Sans Serif"));
  Font.setStyleStrategy(QFont::ForceOutline);
#else
  QFont Font(QStringLiteral("Sans Serif"));
#endif
  Font.setStyleHint(QFont::SansSerif);
  Font.setPixelSize(11);
  setFont(Font);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  Panel1 = MakePanel(this);
  Panel1->setFixedHeight(41);
  ButtonOpen = MakeButton(QStringLiteral("Open"), Panel1, 4, 8, 75, 25);
  StaticTextFile = new TStaticText(QStringLiteral("File : ?"), true, Panel1);
  StaticTextFile->move(82, 16);

  Panel3 = MakePanel(this);
  StringGrid = new TStringGrid(Store, Panel3);
  auto* GridLayout = new QVBoxLayout(Panel3);
  GridLayout->setContentsMargins(0, 0, 0, 0);
  GridLayout->setSpacing(0);
  GridLayout->addWidget(StringGrid);

  Panel2 = MakePanel(this);
  Panel2->setFixedHeight(67);
  StaticTextNbRec = new TStaticText(QStringLiteral("Amount of records : ?"), true, Panel2);
  StaticTextNbRec->move(10, 8);
  Button3 = MakeButton(QStringLiteral("Save as Dat file"), Panel2, 260, 4, 129, 25);
  Button4 = MakeButton(QStringLiteral("Save as Ascii file"), Panel2, 400, 4, 129, 25);
  SpinEditIndexBegin = MakeRangeField(Panel2, 542, 3);
  SpinEditIndexArr = MakeRangeField(Panel2, 542, 27);
  ButtonDelete = MakeButton(QStringLiteral("Delete Index"), Panel2, 632, 4, 125, 25);
  LabelS = new TStaticText(QStringLiteral("??"), false, Panel2);
  LabelS->move(764, 8);
  ButtonCheck = MakeButton(QStringLiteral("Check"), Panel2, 632, 33, 125, 25);
#ifdef METEODAT_WITH_CHART
  ButtonChart = MakeButton(QStringLiteral("Chart"), Panel2, 764, 33, 125, 25);
#endif
  ButtonGoTo = MakeButton(QStringLiteral("Go to\u2026"), Panel2, 896, 33, 125, 25);
  // The free place above Go to.
  ButtonRepair = MakeButton(QStringLiteral("Repair"), Panel2, 896, 4, 125, 25);
  ButtonSummary = MakeButton(QStringLiteral("Summary"), Panel2, 1028, 4, 80, 25);
  // Free room under the save buttons, the texts ending beside the range fields.
  StaticTextDateBegin =
      new TFixedText(QRect(320, 32, 216, 15), Qt::AlignRight | Qt::AlignVCenter, Panel2);
  StaticTextDateArr =
      new TFixedText(QRect(320, 48, 216, 15), Qt::AlignRight | Qt::AlignVCenter, Panel2);
  // Free room under the counter and the first save button.
  StaticTextStatus = new TFixedText(QRect(10, 31, 305, 34), Qt::AlignLeft | Qt::AlignTop, Panel2);

  FormCheck = new TFormCheck(Store, *StringGrid, FDialogs, this);
#ifdef METEODAT_WITH_CHART
  FormChart = new TFormChart(Store, *StringGrid, FSettings, this);
#endif
  FormGoTo = new TFormGoTo(Store, *StringGrid, this);
  FormDeleteRange = new TFormDeleteRange(Store, *StringGrid, this);
  FormRepair = new TFormRepair(Store, *StringGrid, this);
  FormSummary = new TFormSummary(Store, *StringGrid, FDialogs, this);

  MenuGrid = new QMenu(this);
  ActionUseAsRange = MenuGrid->addAction(QStringLiteral("Use as range"));
  MenuGrid->addSeparator();
  ActionDeleteHighlighted = MenuGrid->addAction(QStringLiteral("Delete highlighted records"));
  ActionDeleteHighlighted->setShortcut(QKeySequence(Qt::Key_Delete));
  // The Delete key deletes rows only where the rows have the focus.
  ActionDeleteHighlighted->setShortcutContext(Qt::WidgetShortcut);
  StringGrid->addAction(ActionDeleteHighlighted);
  ActionDeleteRange = MenuGrid->addAction(QStringLiteral("Delete range\u2026"));
  MenuGrid->addSeparator();
  ActionUndo = MenuGrid->addAction(QStringLiteral("Undo"));
  ActionUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  ActionRedo = MenuGrid->addAction(QStringLiteral("Redo"));
  ActionRedo->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  // Undo and redo from anywhere in the window, and in the windows that delete records; an edit
  // field keeps its own Ctrl+Z.
  for (QAction* Action : {ActionUndo, ActionRedo}) {
    Action->setShortcutContext(Qt::WindowShortcut);
    for (QWidget* Window : {static_cast<QWidget*>(this), static_cast<QWidget*>(FormCheck),
                            static_cast<QWidget*>(FormDeleteRange)}) {
      Window->addAction(Action);
    }
  }
  FormRepair->addActions({ActionUndo, ActionRedo});
  // The menu shows what each action can act on now; the keys always reach their actions, which
  // do nothing when there is nothing to act on.
  connect(MenuGrid, &QMenu::aboutToHide, this, [this] {
    for (QAction* Action : MenuGrid->actions()) Action->setEnabled(true);
  });

  // Panel1 on top, Panel2 at the bottom, Panel3 with the grid takes the rest.
  auto* WindowLayout = new QVBoxLayout(this);
  WindowLayout->setContentsMargins(0, 0, 0, 0);
  WindowLayout->setSpacing(0);
  WindowLayout->addWidget(Panel1);
  WindowLayout->addWidget(Panel3, 1);
  WindowLayout->addWidget(Panel2);

  // Under the bounds 1 to 0 these show "1" and "0".
  SpinEditIndexArr->SetValue(0);
  SpinEditIndexBegin->SetValue(1);

  setTabOrder(ButtonOpen, StringGrid);
  setTabOrder(StringGrid, Button3);
  setTabOrder(Button3, Button4);
  setTabOrder(Button4, SpinEditIndexArr);
  setTabOrder(SpinEditIndexArr, SpinEditIndexBegin);
  setTabOrder(SpinEditIndexBegin, ButtonDelete);
  setTabOrder(ButtonDelete, ButtonCheck);
#ifdef METEODAT_WITH_CHART
  setTabOrder(ButtonCheck, ButtonChart);
  setTabOrder(ButtonChart, ButtonGoTo);
#else
  setTabOrder(ButtonCheck, ButtonGoTo);
#endif
  setTabOrder(ButtonGoTo, ButtonRepair);
  setTabOrder(ButtonRepair, ButtonSummary);
  setTabOrder(ButtonSummary, ButtonOpen);

  ShowStatus();
}

void TFormMain::NameControls() {
  const std::pair<QWidget*, const char*> Names[] = {{Panel1, "Panel1"},
                                                    {ButtonOpen, "ButtonOpen"},
                                                    {StaticTextFile, "StaticTextFile"},
                                                    {Panel3, "Panel3"},
                                                    {StringGrid, "StringGrid"},
                                                    {Panel2, "Panel2"},
                                                    {StaticTextNbRec, "StaticTextNbRec"},
                                                    {Button3, "Button3"},
                                                    {Button4, "Button4"},
                                                    {SpinEditIndexBegin, "SpinEditIndexBegin"},
                                                    {SpinEditIndexArr, "SpinEditIndexArr"},
                                                    {ButtonDelete, "ButtonDelete"},
                                                    {LabelS, "LabelS"},
                                                    {ButtonCheck, "ButtonCheck"},
#ifdef METEODAT_WITH_CHART
                                                    {ButtonChart, "ButtonChart"},
#endif
                                                    {ButtonGoTo, "ButtonGoTo"},
                                                    {ButtonSummary, "ButtonSummary"},
                                                    {StaticTextDateBegin, "StaticTextDateBegin"},
                                                    {StaticTextDateArr, "StaticTextDateArr"},
                                                    {StaticTextStatus, "StaticTextStatus"},
                                                    {MenuGrid, "MenuGrid"}};
  for (const auto& [Control, Name] : Names) Control->setObjectName(QString::fromLatin1(Name));
  ActionUseAsRange->setObjectName(QStringLiteral("ActionUseAsRange"));
  ActionDeleteHighlighted->setObjectName(QStringLiteral("ActionDeleteHighlighted"));
  ActionDeleteRange->setObjectName(QStringLiteral("ActionDeleteRange"));
  ActionUndo->setObjectName(QStringLiteral("ActionUndo"));
  ActionRedo->setObjectName(QStringLiteral("ActionRedo"));
  ButtonRepair->setObjectName(QStringLiteral("ButtonRepair"));
  setObjectName(QStringLiteral("FormMain"));
}

void TFormMain::ConnectCommands() {
  StringGrid->OnSelectCell = [this](std::int32_t ACol, std::int32_t ARow, bool& CanSelect) {
    StringGridSelectCell(ACol, ARow, CanSelect);
  };
  // An error of a command goes to the central error handler from its connection, not through
  // Qt's code (see RunHandler).
  auto Connect = [this](QPushButton* Button, void (TFormMain::*Command)()) {
    connect(Button, &QPushButton::clicked, this,
            [this, Command] { RunHandler([this, Command] { (this->*Command)(); }); });
  };
  Connect(ButtonOpen, &TFormMain::ButtonOpenClick);
  Connect(Button3, &TFormMain::BtnSaveDATClick);
  Connect(Button4, &TFormMain::Button4Click);
  Connect(ButtonDelete, &TFormMain::ButtonDeleteClick);
  Connect(ButtonCheck, &TFormMain::ButtonCheckClick);
#ifdef METEODAT_WITH_CHART
  Connect(ButtonChart, &TFormMain::ButtonChartClick);
#endif
  Connect(ButtonGoTo, &TFormMain::ButtonGoToClick);
  Connect(ButtonRepair, &TFormMain::ButtonRepairClick);
  // The Check window's chosen records while it is open and has some, else the range fields.
  FormRepair->ChosenRange = [this] {
    if (FormCheck->IsOpen()) {
      const std::vector<std::int32_t> Chosen = FormCheck->ChosenRecords();
      if (!Chosen.empty()) {
        return std::pair{
            history::TEffectiveRange{Chosen.front(), Chosen.back() - Chosen.front() + 1},
            QStringLiteral("the Check window's choice")};
      }
    }
    return std::pair{history::EffectiveRange(SpinEditIndexBegin->Value(), SpinEditIndexArr->Value(),
                                             Store.RecordCount()),
                     QStringLiteral("the range fields")};
  };
  FormRepair->OnApply = [this](const repair::TPlan& Plan, bool AllowReorder) {
    FormRepairApply(Plan, AllowReorder);
  };
  Connect(ButtonSummary, &TFormMain::ButtonSummaryClick);
  FormSummary->RangeOfFields = [this] {
    return std::pair{SpinEditIndexBegin->Value(), SpinEditIndexArr->Value()};
  };
  StringGrid->OnContextMenu = [this](QPoint GlobalPosition) {
    RunHandler([this, GlobalPosition] { StringGridContextMenu(GlobalPosition); });
  };
  const std::pair<QAction*, void (TFormMain::*)()> Actions[] = {
      {ActionUseAsRange, &TFormMain::ActionUseAsRangeClick},
      {ActionDeleteHighlighted, &TFormMain::ActionDeleteHighlightedClick},
      {ActionDeleteRange, &TFormMain::ActionDeleteRangeClick},
      {ActionUndo, &TFormMain::ActionUndoClick},
      {ActionRedo, &TFormMain::ActionRedoClick}};
  for (const auto& [Action, Command] : Actions) {
    connect(Action, &QAction::triggered, this,
            [this, Command] { RunHandler([this, Command] { (this->*Command)(); }); });
  }
  for (TSpinEdit* Field : {SpinEditIndexBegin, SpinEditIndexArr}) {
    Field->OnChange = [this] { RunHandler([this] { ShowRangeDates(); }); };
  }
#ifdef METEODAT_WITH_CHART
  FormChart->RangeOfFields = [this] {
    return std::pair{SpinEditIndexBegin->Value(), SpinEditIndexArr->Value()};
  };
  // The Chart window goes before the fields, which may still lose the focus on the way out.
  for (TSpinEdit* Field : {SpinEditIndexBegin, SpinEditIndexArr}) {
    connect(Field, &TSpinEdit::editingFinished, FormChart,
            [this] { RunHandler([this] { FormChart->RangeFieldsChanged(); }); });
  }
#endif
  FormCheck->OnDeleteRecords = [this](std::span<const std::int32_t> Numbers) {
    FormCheckDeleteRecords(Numbers);
  };
  FormDeleteRange->OnDeleteRecords = [this](std::span<const std::int32_t> Numbers) {
    return ConfirmAndDeleteRecords(Numbers);
  };
}

TFormMain::~TFormMain() {
  // The grid and the Check and Chart windows read the store until they are gone, and the store
  // goes before the child widgets; the Check window also marks the grid's cells, and a click in
  // the chart moves the grid's current cell.
  delete FormRepair;
  delete FormSummary;
  delete FormDeleteRange;
  delete FormGoTo;
#ifdef METEODAT_WITH_CHART
  delete FormChart;
#endif
  delete FormCheck;
  delete StringGrid;
  // The range fields go with the child widgets, after this window has ceased to be one: a field
  // that loses the focus on the way sets its text and must not call back into it.
  SpinEditIndexBegin->OnChange = nullptr;
  SpinEditIndexArr->OnChange = nullptr;
}

void TFormMain::FormCreate() {
  // The store starts empty; the controls already show the state of an empty store.
}

void TFormMain::FormClose() {
  FormCheck->close();
#ifdef METEODAT_WITH_CHART
  FormChart->close();
#endif
  FormGoTo->close();
  FormDeleteRange->close();
  FormRepair->close();
  FormSummary->close();
  Store.Clear();
  UndoHistory.Clear();
}

void TFormMain::closeEvent(QCloseEvent* Event) {
  bool Close = false;
  // Not through Qt's code, as for a command (see RunHandler); a failed save keeps the window.
  RunHandler([this, &Close] { Close = AskToSaveFirst(); });
  if (!Close) {
    Event->ignore();
    return;
  }
  FormClose();
  Event->accept();
}

void TFormMain::ShowRecords() { ShowRecords(StringGrid->Row(), QString()); }

void TFormMain::ShowRecords(std::int32_t CurrentRow, const QString& Event) {
  // A repair previewed on the records before fits them no longer.
  FormRepair->StoreChanged();
  const std::int32_t Count = Store.RecordCount();
  StaticTextNbRec->SetText(QString::asprintf("Amount of records : %d", Count));
  SpinEditIndexArr->SetMaxValue(Count);
  SpinEditIndexArr->SetMinValue(1);
  SpinEditIndexArr->SetValue(Count);
  SpinEditIndexBegin->SetMaxValue(Count);
  SpinEditIndexBegin->SetMinValue(1);
  SpinEditIndexBegin->SetValue(1);
  StringGrid->ShowHeader();
  StringGrid->SetRowCount(Count + 1, presentation::TRecordFormatter(FSettings));
  // The highlight is the current record, the one Delete Index removes; with no record current,
  // Delete Index removes nothing.
  StringGrid->PlaceCurrentCell(CurrentRow);
  if (!StringGrid->HasCurrentCell()) {
    SelectedRow = 0;
    LabelS->SetText(QStringLiteral("??"));
  }
  FShownRecords = Count;
  if (!Event.isEmpty()) FLastEvent = Event;
  ShowRangeDates();
  ShowStatus();
  if (FormCheck->IsOpen()) MakeCheckList();
  if (FormSummary->IsOpen()) FormSummary->MakeSummary();
  RedrawChart();
  // The rows make their texts when painted; what a refill writing every row would throw is
  // thrown here, once the view shows the new store.
  try {
    presentation::CheckRecords(Store, *StringGrid->Model().Formatter());
  } catch (const weather::EMathError& Error) {
    const std::int32_t Number = Error.RecordNumber;
    if (Number < 1 || Number > Store.RecordCount()) throw;
    // The same record, by its bytes, since deletions move its number.
    const bool Told = FUnshowable.Number > 0 && FUnshowable.Record == Store.Record(Number) &&
                      FUnshowable.Message == Error.what();
    FUnshowable = {Number, Store.Record(Number), Error.what()};
    ShowUnshowable();
    if (!Told) throw;
    return;
  }
  FUnshowable = {};
  ShowUnshowable();
}

void TFormMain::ShowUnshowable() {
  const std::int32_t Number = FUnshowable.Number;
  if (Number > 0 && (Number > Store.RecordCount() || !(Store.Record(Number) == FUnshowable.Record)))
    FUnshowable = {};
  FormGoTo->OfferUnshowable(FUnshowable.Number, UnshowableText());
  ShowStatus();
}

QString TFormMain::UnshowableText() const {
  const std::int32_t Number = FUnshowable.Number;
  if (Number < 1 || Number > Store.RecordCount()) return QString();
  const auto Decoded = [](std::string_view Bytes) {
    return QString::fromUtf8(presentation::Utf8FromWindows1252(Bytes));
  };
  QString Text = QStringLiteral("Record %1 cannot be shown: %2")
                     .arg(Number)
                     .arg(Decoded(presentation::ErrorBoxText(FUnshowable.Message)));
  if (const presentation::TRecordFormatter* Formatter = StringGrid->Model().Formatter()) {
    const std::string Date =
        Formatter->DisplayTexts(Store.Record(Number), Number)[presentation::PresentedDateTime];
    if (!Date.empty()) Text += QStringLiteral(" (%1)").arg(Decoded(Date));
  }
  return Text;
}

void TFormMain::MakeCheckList() {
  const presentation::TRecordFormatter* Formatter = StringGrid->Model().Formatter();
  // Before the first refill the grid has no formatter yet; the next refill's would be this one.
  FormCheck->MakeList(Formatter ? *Formatter : presentation::TRecordFormatter(FSettings));
}

void TFormMain::ShowRangeDates() {
  const TRecordGridModel& Model = StringGrid->Model();
  QString First;
  QString Last;
  if (Model.Formatter()) {
    const history::TEffectiveRange Range = history::EffectiveRange(
        SpinEditIndexBegin->Value(), SpinEditIndexArr->Value(), Store.RecordCount());
    if (Range.Count == 0) {
      First = QStringLiteral("no records in the range");
    } else {
      First = QStringLiteral("first: ") + Model.DateTimeText(Range.First);
      Last = QStringLiteral("last: ") + Model.DateTimeText(Range.First + Range.Count - 1);
    }
  }
  StaticTextDateBegin->SetLines({First});
  StaticTextDateArr->SetLines({Last});
}

void TFormMain::ShowStatus() {
  QString File = QStringLiteral("No file open");
  if (!FFileName.isEmpty()) {
    File = QStringLiteral("%1: %2").arg(
        FFileName, Counted(static_cast<std::size_t>(FShownRecords), "record", "records"));
    File += UnsavedPart(UndoHistory.Unsaved());
  }
  StaticTextStatus->SetLines({File, StatusEvent()});
}

QString TFormMain::StatusEvent() const {
  if (!FLastEvent.isEmpty()) return FLastEvent;
  // Until a refill finds it gone, so that the record the error box told of can be found.
  const QString Unshowable = UnshowableText();
  return Unshowable.isEmpty() ? DeleteTarget() : Unshowable;
}

void TFormMain::EnableActions() {
  const bool Shown = StringGrid->isEnabled();
  const bool Chosen = Shown && StringGrid->HasCurrentCell();
  ActionUseAsRange->setEnabled(Chosen);
  ActionDeleteHighlighted->setEnabled(Chosen && Store.RecordCount() > 0);
  ActionDeleteRange->setEnabled(Shown);
  ActionUndo->setEnabled(UndoHistory.CanUndo());
  ActionRedo->setEnabled(UndoHistory.CanRedo());
}

QString TFormMain::DeleteTarget() const {
  const TRecordGridModel& Model = StringGrid->Model();
  if (!Model.Formatter() || SelectedRow < 1 || SelectedRow > Store.RecordCount()) return QString();
  return QStringLiteral("Delete Index: record %1, %2")
      .arg(SelectedRow)
      .arg(Model.DateTimeText(SelectedRow));
}

void TFormMain::StringGridSelectCell(std::int32_t ACol, std::int32_t ARow, bool& CanSelect) {
  LabelS->SetText(QString::asprintf("%d %d", ACol, ARow));
  SelectedRow = ARow;
  (void)CanSelect;
  // The event told is old news once the user moves on; the line tells what a delete takes.
  FLastEvent.clear();
  ShowStatus();
}

void TFormMain::ButtonOpenClick() {
  OpenDialog.InitialDir = DepotFolder();
  if (!OpenDialog.Execute()) return;
  OpenFile(OpenDialog.FileName);
}

void TFormMain::OpenFile(const QString& FileName) {
  if (!AskToSaveFirst()) return;
  // The name as the system writes it: with backslashes on Windows, where the file dialogs, the
  // command line and drops give it with slashes.
  StaticTextFile->SetText(QStringLiteral("File : ") + QDir::toNativeSeparators(FileName));
  const std::uint64_t Generation = Store.Generation();
#ifdef METEODAT_WITH_CHART
  // The chart of another file, or of what a failed read left, shows its whole span.
  FormChart->WholeSpanNext();
#endif
  try {
    // A folder has no records to read: named as the command-line tool names it, rather than
    // with the system's error number.
    if (QFileInfo(FileName).isDir()) {
      throw std::runtime_error(presentation::Windows1252FromUtf8(
          QDir::toNativeSeparators(FileName).toStdString() + " is a folder"));
    }
    Store.LoadFromFile(NativeName(FileName));
  } catch (...) {
    // The steps name records that a load which got as far as replacing them took away.
    if (Store.Generation() != Generation) UndoHistory.Clear();
    const QString Name = NameWithoutFolder(FileName);
    FLastEvent =
        FFileName.isEmpty()
            ? QStringLiteral("Could not open %1").arg(Name)
            : QStringLiteral("Could not open %1; the grid still shows %2").arg(Name, FFileName);
    ShowStatus();
    // A read that fails part way leaves the store with other records, and the Check window
    // must not name records that are no longer there. The error goes on unchanged.
    if (FormCheck->IsOpen()) MakeCheckList();
    RedrawChart();
    ShowUnshowable();
    throw;
  }
  FFileName = NameWithoutFolder(FileName);
  FOpenedFile = NativeName(FileName);
  UndoHistory.Clear();
  FLastEvent.clear();
  // Another file, or the same one read again: its first record that cannot be shown is told
  // in the error box once more.
  FUnshowable = {};
  StringGrid->setEnabled(true);
  // A file of its own: from its first record, none chosen yet.
  StringGrid->scrollToTop();
  ShowRecords(0, QString());
}

void TFormMain::OpenFileLater(const QString& FileName) {
  const QString Path = QFileInfo(FileName).absoluteFilePath();
  QTimer::singleShot(0, this, [this, Path] { RunHandler([this, Path] { OpenFile(Path); }); });
}

void TFormMain::dragEnterEvent(QDragEnterEvent* Event) { dragMoveEvent(Event); }

void TFormMain::dragMoveEvent(QDragMoveEvent* Event) {
  if (Event->mimeData() && !FileOfDrag(*Event->mimeData()).isEmpty()) {
    Event->acceptProposedAction();
  } else {
    Event->ignore();
  }
}

void TFormMain::dropEvent(QDropEvent* Event) {
  const QString FileName = Event->mimeData() ? FileOfDrag(*Event->mimeData()) : QString();
  if (FileName.isEmpty()) {
    Event->ignore();
    return;
  }
  Event->acceptProposedAction();
  // The load and its error box wait until the drag is over.
  OpenFileLater(FileName);
}

void TFormMain::BtnSaveDATClick() {
  SaveAsDatFile(SpinEditIndexBegin->Value(), SpinEditIndexArr->Value());
}

bool TFormMain::SaveAsDatFile(std::int32_t First, std::int32_t Last) {
  SaveDialog.Filter = QStringLiteral("DAT files|*.dat");
  SaveDialog.InitialDir = FSaveFolder.isEmpty() ? HeavyWeatherFolder() : FSaveFolder;
  if (!SaveDialog.Execute()) return false;
  std::string FileName = NativeName(SaveDialog.FileName);
  history::EnsureExtension(".dat", FileName);
  SaveAndReport(FileName, First, Last, true, [&] { Store.SaveRangeToFile(FileName, First, Last); });
  return true;
}

void TFormMain::Button4Click() {
  SaveDialog.Filter = QStringLiteral("CSV files|*.csv");
  SaveDialog.InitialDir = FSaveFolder.isEmpty() ? HeavyWeatherFolder() : FSaveFolder;
  const std::int32_t First = SpinEditIndexBegin->Value();
  const std::int32_t Last = SpinEditIndexArr->Value();
  if (!SaveDialog.Execute()) return;
  std::string FileName = NativeName(SaveDialog.FileName);
  history::EnsureExtension(".csv", FileName);
  SaveAndReport(FileName, First, Last, false, [&] {
    presentation::SaveRangeAsCsv(Store, FileName, First, Last,
                                 presentation::TRecordFormatter(FSettings));
  });
}

void TFormMain::SaveAndReport(const std::string& FileName, std::int32_t First, std::int32_t Last,
                              bool HistoryFile, const std::function<void()>& Save) {
  const QString Name = NameWithoutFolder(FileName);
  const history::TEffectiveRange Range = history::EffectiveRange(First, Last, Store.RecordCount());
  // Asked before the save, which replaces the file and may leave no other name for it.
  const bool OverOpenFile = !FOpenedFile.empty() && history::SameFile(FileName, FOpenedFile);
  try {
    Save();
  } catch (...) {
    // Told here as well as in the error box, which the error goes on to.
    FLastEvent = QStringLiteral("Could not save %1").arg(Name);
    ShowStatus();
    throw;
  }
  // The next save starts where this one went.
  FSaveFolder = QDir::toNativeSeparators(QFileInfo(SaveDialog.FileName).absolutePath());
  const bool Whole = HistoryFile && Range.Count == Store.RecordCount();
  if (OverOpenFile) {
    if (Whole) {
      UndoHistory.MarkSaved();
    } else {
      UndoHistory.MarkFileOverwritten();
    }
  }
  const QString Records = Counted(static_cast<std::size_t>(Range.Count), "record", "records");
  const history::TUnsavedChanges Unsaved = UndoHistory.Unsaved();
  if (Whole && Unsaved.Any()) {
    // A copy of every record elsewhere: the open file itself still differs.
    FLastEvent =
        QStringLiteral("%1 saved to %2; %3").arg(Records, Name, OnDiskPart(Unsaved, FFileName));
  } else {
    FLastEvent = QStringLiteral("Saved %1 to %2").arg(Records, Name);
  }
  ShowStatus();
}

void TFormMain::ButtonDeleteClick() {
  const std::int32_t Number = SelectedRow;
  if (Number < 1 || Number > Store.RecordCount()) {
    // Nothing to delete; the view is rebuilt all the same.
    ShowRecords();
    return;
  }
  DeleteAndShow(std::span(&Number, 1),
                [](const history::TDeletion& Step) { return Step.Numbers.front(); });
}

void TFormMain::DeleteAndShow(
    std::span<const std::int32_t> Numbers,
    const std::function<std::int32_t(const history::TDeletion&)>& RowAfter) {
  const history::TDeletion* Step = UndoHistory.Delete(Store, Numbers);
  if (!Step) {
    ShowRecords();
    return;
  }
  ShowRecords(RowAfter(*Step), QString());
}

bool TFormMain::ConfirmAndDeleteRecords(std::span<const std::int32_t> Numbers) {
  if (Numbers.empty()) return false;
  const TRecordGridModel& Model = StringGrid->Model();
  const QString Count = Counted(Numbers.size(), "record", "records");
  const QString Question =
      Numbers.size() == 1
          ? QStringLiteral("Delete %1, dated %2?").arg(Count, Model.DateTimeText(Numbers.front()))
          : QStringLiteral("Delete %1, dated %2 to %3?")
                .arg(Count, Model.DateTimeText(Numbers.front()),
                     Model.DateTimeText(Numbers.back()));
  if (!FDialogs.Confirm(QuestionTitle(), Question)) return false;
  DeleteAndShow(Numbers, [](const history::TDeletion& Step) { return Step.Numbers.front(); });
  return true;
}

void TFormMain::ActionDeleteHighlightedClick() {
  if (!StringGrid->isEnabled() || !StringGrid->HasCurrentCell()) return;
  // A grid of more rows than records (a load that failed part way) deletes the records alone.
  const QRect Highlight = StringGrid->Selection();
  const std::int32_t Last = std::min(Highlight.bottom(), Store.RecordCount());
  std::vector<std::int32_t> Numbers;
  for (std::int32_t Number = Highlight.top(); Number <= Last; ++Number) Numbers.push_back(Number);
  ConfirmAndDeleteRecords(Numbers);
}

void TFormMain::ActionDeleteRangeClick() {
  if (!StringGrid->isEnabled()) return;
  const QRect Highlight = StringGrid->Selection();
  const std::int32_t Last = std::min(Highlight.bottom(), Store.RecordCount());
  if (StringGrid->HasCurrentCell() && Highlight.top() <= Last) {
    FormDeleteRange->Open(Highlight.top(), Last);
  } else {
    FormDeleteRange->Open(0, 0);
  }
}

void TFormMain::ActionUndoClick() {
  const history::TDeletion* Step = UndoHistory.Undo(Store);
  if (!Step) return;
  if (Step->Numbers.empty()) {
    ShowRecords(
        RepairedRow(*Step, Store),
        QStringLiteral("Undo: repair of %1 taken back")
            .arg(Counted(static_cast<std::size_t>(Step->EditedCount()), "record", "records")));
    return;
  }
  ShowRecords(
      Step->Numbers.front(),
      QStringLiteral("Undo: %1 restored").arg(Counted(Step->Numbers.size(), "record", "records")));
}

void TFormMain::ActionRedoClick() {
  const history::TDeletion* Step = UndoHistory.Redo(Store);
  if (!Step) return;
  if (Step->Numbers.empty()) {
    ShowRecords(
        RepairedRow(*Step, Store),
        QStringLiteral("Redo: repair of %1 made again")
            .arg(Counted(static_cast<std::size_t>(Step->EditedCount()), "record", "records")));
    return;
  }
  ShowRecords(
      Step->Numbers.front(),
      QStringLiteral("Redo: %1 deleted").arg(Counted(Step->Numbers.size(), "record", "records")));
}

bool TFormMain::AskToSaveFirst() {
  const history::TUnsavedChanges Changes = UndoHistory.Unsaved();
  if (FFileName.isEmpty() || !Changes.Any()) return true;
  const QString Text = ChangesText(Changes);
  const QString Question =
      QStringLiteral("The changes to %1 are not saved%2. Save the records as a Dat file first?")
          .arg(FFileName, Text.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(Text));
  switch (FDialogs.AskToSave(QuestionTitle(), Question)) {
    case TSaveAnswer::Save:
      return SaveAsDatFile(1, Store.RecordCount());
    case TSaveAnswer::Discard:
      return true;
    case TSaveAnswer::Cancel:
      break;
  }
  return false;
}

void TFormMain::ButtonCheckClick() {
  if (!FormCheck->IsOpen()) MakeCheckList();
  FormCheck->show();
  FormCheck->raise();
  FormCheck->activateWindow();
}

#ifdef METEODAT_WITH_CHART
void TFormMain::ButtonChartClick() { FormChart->Open(); }
#endif

void TFormMain::RedrawChart() {
#ifdef METEODAT_WITH_CHART
  if (FormChart->IsOpen()) FormChart->MakeChart();
#endif
}

void TFormMain::ButtonGoToClick() { FormGoTo->Open(); }

void TFormMain::ButtonRepairClick() { FormRepair->Open(); }

void TFormMain::FormRepairApply(const repair::TPlan& Plan, bool AllowReorder) {
  const history::TDeletion* Step = repair::ApplyPlanAsStep(UndoHistory, Store, Plan, AllowReorder);
  if (!Step) return;
  const std::int32_t Row =
      Step->Numbers.empty() ? RepairedRow(*Step, Store) : Step->Numbers.front();
  ShowRecords(
      std::min(Row, Store.RecordCount()),
      QStringLiteral("Repair: %1 changed")
          .arg(Counted(static_cast<std::size_t>(Plan.RecordsChanged()), "record", "records")));
}
void TFormMain::ButtonSummaryClick() { FormSummary->Open(); }

void TFormMain::StringGridContextMenu(QPoint GlobalPosition) {
  EnableActions();
  MenuGrid->popup(GlobalPosition);
}

void TFormMain::ActionUseAsRangeClick() {
  if (!StringGrid->isEnabled() || !StringGrid->HasCurrentCell()) return;
  const QRect Highlight = StringGrid->Selection();
  SpinEditIndexBegin->SetValue(Highlight.top());
  SpinEditIndexArr->SetValue(Highlight.bottom());
#ifdef METEODAT_WITH_CHART
  // The fields are set without losing the focus, which is when the chart follows them.
  FormChart->RangeFieldsChanged();
#endif
}

void TFormMain::FormCheckDeleteRecords(std::span<const std::int32_t> Numbers) {
  const std::int32_t Current = StringGrid->Row();
  DeleteAndShow(Numbers, [Current](const history::TDeletion& Step) {
    return Current > 0 ? history::NumberAfterDeletion(Current, Step.Numbers) : 0;
  });
}

QString FileOfCommandLine(const QStringList& Arguments) {
  return Arguments.size() > 1 ? Arguments[1] : QString();
}

QString FileOfDrag(const QMimeData& Data) {
  const QList<QUrl> Urls = Data.urls();
  if (Urls.size() != 1 || !Urls.front().isLocalFile()) return QString();
  const QString FileName = Urls.front().toLocalFile();
  return QFileInfo(FileName).isDir() ? QString() : FileName;
}

}  // namespace window
