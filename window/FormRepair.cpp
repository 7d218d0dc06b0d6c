// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/FormRepair.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QTimeZone>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "calendar/Calendar.h"
#include "calendar/Clock.h"
#include "calendar/IsoText.h"
#include "datacheck/DataCheck.h"
#include "window/Application.h"
#include "window/RecordGrid.h"

namespace window {

namespace {

// Plans a repair of history records, lists its changes old beside new, and hands the plan on to be
// applied. TFormRepair::ButtonPreviewClick asks ChosenRange for the records, has a planner build
// the plan from the controls' values, keeps it in FPlan and shows it through TRepairChangeModel,
// which makes the texts as the table asks for them. StoreChanged drops plan and list together when
// the records or the chosen repair change. ButtonApplyClick takes the plan out and passes it to
// OnApply, so another Apply needs a new preview. The bit below marks a removal in the model's row
// list.
constexpr std::uint32_t RemovalBit = 0x8000'0000u;

// Gives an empty string for a value that TimestampTime has no time for, so a record with an
// unreadable time stamp shows a blank cell instead of failing.
QString DateText(double Timestamp) {
  std::string Text;
  if (const std::optional<calendar::TMilliseconds> Time = calendar::TimestampTime(Timestamp)) {
    calendar::TIsoForm Form;
    Form.Separator = ' ';
    calendar::AppendIsoDateTime(*Time, Form, Text);
  }
  return QString::fromStdString(Text);
}

// Size 8 is taken as a time stamp. A value of another size is narrowed to float before printing,
// so that the shortest digits that give this float back come out: 0.1f, widened to 0.10000000149,
// shows as 0.1 without the tail of the double.
QString ValueText(const history::TFieldEdit& Edit, bool New) {
  const double Value = repair::EditValue(Edit, New);
  if (Edit.Size == 8) return DateText(Value);
  // Room for a float in fixed form: the largest has 39 digits before the point, and tiny ones need
  // fewer than 50 characters with their zeros. The result of to_chars is used untested on the
  // strength of this.
  std::array<char, 64> Text{};
  const auto End = std::to_chars(Text.data(), Text.data() + Text.size(), static_cast<float>(Value),
                                 std::chars_format::fixed);
  return QString::fromLatin1(Text.data(), static_cast<int>(End.ptr - Text.data()));
}

// The repairs the window offers, in the list's order.
struct TOffered {
  const char* Caption;
  repair::TRepair Repair;
};
// An index here is also an index in ComboBoxRepair, filled in this order; ShowParameter and
// ButtonPreviewClick look the repair up by it. A new entry needs its own case in
// ButtonPreviewClick, where the default plans RainNone.
constexpr TOffered Offered[] = {{"Shift time", repair::TRepair::Shift},
                                {"Phantom dates", repair::TRepair::Phantoms},
                                {"Duplicates", repair::TRepair::Duplicates},
                                {"Rain re-base", repair::TRepair::RainRebase},
                                {"Rain jump", repair::TRepair::RainJump},
                                {"No rain", repair::TRepair::RainNone},
                                {"Daylight saving", repair::TRepair::DaylightSaving}};

// The periods of summer time of Zone around the local times From to To (calendar counts), from
// Qt's zone data, a year of margin on each side so that a period across an end is whole.
std::vector<repair::TDaylightPeriod> DaylightPeriods(const QTimeZone& Zone,
                                                     calendar::TMilliseconds From,
                                                     calendar::TMilliseconds To) {
  // The calendar count of 1970-01-01, where Qt's milliseconds start: subtracted on the way to Qt,
  // added on the way back.
  constexpr std::int64_t Epoch =
      calendar::DayNumberOfDate(1970, 1, 1) * calendar::MillisecondsPerDay;
  // More than a year, so that with yearly changes the one that opens a summer begun before From
  // and the one that closes a summer running at To are both found.
  constexpr std::int64_t Margin = 400 * calendar::MillisecondsPerDay;
  const QDateTime Start = QDateTime::fromMSecsSinceEpoch(From - Epoch - Margin, QTimeZone::utc());
  const QDateTime End = QDateTime::fromMSecsSinceEpoch(To - Epoch + Margin, QTimeZone::utc());
  std::vector<repair::TDaylightPeriod> Periods;
  calendar::TMilliseconds Begin = 0;  // of the summer time begun, when InSummer
  bool InSummer = false;
  calendar::TMilliseconds Saving = 0;
  // A period is stored when its closing change is met. A return to standard time whose beginning
  // was not seen is skipped, and so is a summer still open when the list ends.
  for (const QTimeZone::OffsetData& Change : Zone.transitions(Start, End)) {
    const std::int64_t At = Change.atUtc.toMSecsSinceEpoch() + Epoch;
    const std::int64_t Standard = std::int64_t{Change.standardTimeOffset} * 1000;
    if (Change.daylightTimeOffset > 0) {
      if (!InSummer) {
        InSummer = true;
        // Both ends are in local standard time, not on the summer clock. In Berlin both changes
        // come at 01:00 UTC, so with a standard offset of 3600 s a period begins and ends at
        // 02:00, though the clocks reach 03:00 before they go back.
        Begin = At + Standard;
        Saving = std::int64_t{Change.daylightTimeOffset} * 1000;
      }
    } else if (InSummer) {
      Periods.push_back({Begin, At + Standard, Saving});
      InSummer = false;
    }
  }
  return Periods;
}

}  // namespace

// The plan and the row count are set only after the row list has been built. If memory runs out,
// the model is left with no rows and a null plan, and the views still get the endResetModel that
// pairs with beginResetModel.
void TRepairChangeModel::SetPlan(const repair::TPlan& Plan, const history::TRecordStore& Store) {
  beginResetModel();
  FPlan = nullptr;
  FRowCount = 0;
  FRows.clear();
  try {
    // With one kind of change the row number is itself the index, so FRows stays empty and costs
    // no memory.
    if (!Plan.Edits.empty() && !Plan.Removed.empty()) {
      FRows.reserve(Plan.Edits.size() + Plan.Removed.size());
      std::size_t Edit = 0;
      std::size_t Removal = 0;
      while (Edit < Plan.Edits.size() || Removal < Plan.Removed.size()) {
        // Merges two lists that must both be in rising record order. Edits of records 3 and 5 with
        // a removal of 4 give edit 0, removal 0, edit 1. If both name one record, the edit comes
        // first, as the comparison is strict.
        if (Edit == Plan.Edits.size() ||
            (Removal < Plan.Removed.size() && Plan.Removed[Removal] < Plan.Edits[Edit].Number)) {
          FRows.push_back(static_cast<std::uint32_t>(Removal++) | RemovalBit);
        } else {
          FRows.push_back(static_cast<std::uint32_t>(Edit++));
        }
      }
    }
  } catch (...) {
    endResetModel();
    throw;
  }
  FPlan = &Plan;
  FStore = &Store;
  FRowCount = static_cast<int>(Plan.Edits.size() + Plan.Removed.size());
  endResetModel();
}

void TRepairChangeModel::Clear() {
  beginResetModel();
  FPlan = nullptr;
  FRows.clear();
  FRowCount = 0;
  endResetModel();
}

int TRepairChangeModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : FRowCount;
}

int TRepairChangeModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : 5;
}

QVariant TRepairChangeModel::data(const QModelIndex& Index, int Role) const {
  if (Role != Qt::DisplayRole || FPlan == nullptr || !Index.isValid() || Index.row() >= FRowCount) {
    return {};
  }
  const auto Row = static_cast<std::uint32_t>(Index.row());
  // Without FRows the row is the index, and whether the plan has edits tells the kind. With FRows
  // the entry holds both: 0x80000002 is the removal at index 2, plain 2 the edit at index 2.
  const std::uint32_t Entry =
      !FRows.empty() ? FRows[Row] : (FPlan->Edits.empty() ? Row | RemovalBit : Row);
  const bool Removal = (Entry & RemovalBit) != 0;
  const std::size_t At = Entry & ~RemovalBit;
  const std::int32_t Number = Removal ? FPlan->Removed[At] : FPlan->Edits[At].Number;
  // A load that failed part way may have left fewer records than the plan was made on.
  if (Number > FStore->RecordCount()) return {};
  switch (Index.column()) {
    case 0:
      return Number;
    case 1:
      // Read from the store, not from the plan, so an edit of the time stamp shows the date from
      // before the repair here.
      return DateText(FStore->Record(Number).Timestamp());
    case 2:
      return Removal ? QStringLiteral("record")
                     : QString::fromLatin1(repair::EditFieldName(FPlan->Edits[At]).data());
    case 3:
      return Removal ? QStringLiteral("kept") : ValueText(FPlan->Edits[At], false);
    default:
      return Removal ? QStringLiteral("removed") : ValueText(FPlan->Edits[At], true);
  }
}

QVariant TRepairChangeModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole || Orientation != Qt::Horizontal) return {};
  static const char* const Headers[] = {"Record", "Date", "Field", "Old", "New"};
  return Section >= 0 && Section < 5 ? QString::fromLatin1(Headers[Section]) : QVariant();
}

// Signals are connected after LayOutControls because the first item added to an empty combo box
// changes its current index. A handler connected earlier would run ShowParameter before the other
// controls exist.
TFormRepair::TFormRepair(const history::TRecordStore& Store, TStringGrid& Grid, QWidget* Parent)
    : QWidget(Parent, Qt::Window), FStore(Store), FGrid(Grid) {
  LayOutControls();
  connect(ComboBoxRepair, &QComboBox::currentIndexChanged, this, [this] {
    ShowParameter();
    StoreChanged();
  });
  connect(ButtonPreview, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonPreviewClick(); }); });
  connect(ButtonApply, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonApplyClick(); }); });
}

void TFormRepair::LayOutControls() {
  setObjectName(QStringLiteral("FormRepair"));
  setWindowTitle(QStringLiteral("Repair"));
  setAttribute(Qt::WA_WindowPropagation);

  ComboBoxRepair = new QComboBox(this);
  for (const TOffered& Repair : Offered)
    ComboBoxRepair->addItem(QString::fromLatin1(Repair.Caption));
  LabelParameter = new QLabel(this);
  EditParameter = new QLineEdit(this);
  CheckBoxSameTime = new QCheckBox(QStringLiteral("Also records of the same time"), this);
  ComboBoxKeep = new QComboBox(this);
  ComboBoxKeep->addItems({QStringLiteral("keep the first"), QStringLiteral("keep the last")});
  CheckBoxAllowReorder =
      new QCheckBox(QStringLiteral("Sort the records as merge does if they move"), this);
  LabelRange = new QLabel(this);
  ButtonPreview = new QPushButton(QStringLiteral("Preview"), this);
  ButtonPreview->setAutoDefault(false);
  FModel = new TRepairChangeModel(this);
  TableChanges = new QTableView(this);
  TableChanges->setModel(FModel);
  TableChanges->verticalHeader()->hide();
  // Rows of one height need no measuring: a million rows show at once.
  TableChanges->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  TableChanges->verticalHeader()->setDefaultSectionSize(TableChanges->fontMetrics().height() + 4);
  TableChanges->horizontalHeader()->setStretchLastSection(true);
  TableChanges->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Widths for the longest texts, measured once: a million rows are never measured.
  const QFontMetrics Metrics = TableChanges->fontMetrics();
  const int DateWidth = Metrics.horizontalAdvance(QStringLiteral("2024-01-12 22:40:00.000")) + 12;
  const int Widths[] = {Metrics.horizontalAdvance(QStringLiteral("38347920")) + 12, DateWidth,
                        Metrics.horizontalAdvance(QStringLiteral("time stamp")) + 12, DateWidth,
                        DateWidth};
  int Total = 0;
  for (int Column = 0; Column < 5; ++Column) {
    TableChanges->setColumnWidth(Column, Widths[Column]);
    Total += Widths[Column];
  }
  TableChanges->setMinimumSize(Total + 24, 240);
  LabelSummary = new QLabel(this);
  LabelSummary->setTextFormat(Qt::PlainText);
  LabelSummary->setWordWrap(true);
  ButtonApply = new QPushButton(QStringLiteral("Apply"), this);
  ButtonApply->setAutoDefault(false);
  ButtonApply->setEnabled(false);

  const std::pair<QWidget*, const char*> Names[] = {
      {ComboBoxRepair, "ComboBoxRepair"}, {LabelParameter, "LabelParameter"},
      {EditParameter, "EditParameter"},   {CheckBoxSameTime, "CheckBoxSameTime"},
      {ComboBoxKeep, "ComboBoxKeep"},     {CheckBoxAllowReorder, "CheckBoxAllowReorder"},
      {LabelRange, "LabelRange"},         {ButtonPreview, "ButtonPreview"},
      {TableChanges, "TableChanges"},     {LabelSummary, "LabelSummary"},
      {ButtonApply, "ButtonApply"}};
  for (const auto& [Control, Name] : Names) Control->setObjectName(QString::fromLatin1(Name));

  auto* Options = new QGridLayout;
  Options->addWidget(ComboBoxRepair, 0, 0);
  Options->addWidget(LabelParameter, 0, 1);
  Options->addWidget(EditParameter, 0, 2);
  Options->addWidget(CheckBoxSameTime, 1, 0);
  Options->addWidget(ComboBoxKeep, 1, 1, 1, 2);
  Options->addWidget(CheckBoxAllowReorder, 2, 0, 1, 3);
  auto* RangeRow = new QHBoxLayout;
  RangeRow->addWidget(LabelRange, 1);
  RangeRow->addWidget(ButtonPreview);
  auto* ApplyRow = new QHBoxLayout;
  ApplyRow->addWidget(LabelSummary, 1);
  ApplyRow->addWidget(ButtonApply, 0, Qt::AlignTop);
  auto* Layout = new QVBoxLayout(this);
  Layout->addLayout(Options);
  Layout->addLayout(RangeRow);
  Layout->addWidget(TableChanges, 1);
  Layout->addLayout(ApplyRow);
  setTabOrder(ComboBoxRepair, EditParameter);
  setTabOrder(EditParameter, CheckBoxSameTime);
  setTabOrder(CheckBoxSameTime, ComboBoxKeep);
  setTabOrder(ComboBoxKeep, CheckBoxAllowReorder);
  setTabOrder(CheckBoxAllowReorder, ButtonPreview);
  setTabOrder(ButtonPreview, TableChanges);
  setTabOrder(TableChanges, ButtonApply);
  ShowParameter();
}

// Writes the field anew on each call, so a typed value is lost when another repair is chosen.
// Repairs without a parameter show the rain limit too, but disabled.
void TFormRepair::ShowParameter() {
  const repair::TRepair Repair = Offered[ComboBoxRepair->currentIndex()].Repair;
  const bool Shift = Repair == repair::TRepair::Shift;
  const bool Jump = Repair == repair::TRepair::RainJump;
  const bool Zone = Repair == repair::TRepair::DaylightSaving;
  LabelParameter->setText(Shift  ? QStringLiteral("Offset:")
                          : Zone ? QStringLiteral("Time zone:")
                                 : QStringLiteral("Limit (mm):"));
  EditParameter->setText(Shift  ? QStringLiteral("-1h")
                         : Zone ? QString::fromUtf8(QTimeZone::systemTimeZoneId())
                                : QString::number(datacheck::TCheckLimits().RainJump));
  for (QWidget* Control :
       {static_cast<QWidget*>(LabelParameter), static_cast<QWidget*>(EditParameter)}) {
    Control->setEnabled(Shift || Jump || Zone);
  }
  const bool Duplicates = Repair == repair::TRepair::Duplicates;
  CheckBoxSameTime->setEnabled(Duplicates);
  ComboBoxKeep->setEnabled(Duplicates);
}

void TFormRepair::Open() {
  show();
  raise();
  activateWindow();
}

void TFormRepair::showEvent(QShowEvent* Event) {
  FPlace.Arrange(*this, FGrid);
  QWidget::showEvent(Event);
}

// The model is cleared before the plan is destroyed because it points into FPlan; the other order
// would leave it a dangling pointer for a moment.
void TFormRepair::StoreChanged() {
  FModel->Clear();
  FPlan.reset();
  ButtonApply->setEnabled(false);
}

void TFormRepair::ButtonPreviewClick() {
  // Done first, so that each early return below leaves an empty list and a disabled Apply button.
  StoreChanged();
  if (!ChosenRange) return;
  const auto [Range, From] = ChosenRange();
  if (Range.Count <= 0) {
    LabelRange->setText(QStringLiteral("No records to repair"));
    LabelSummary->clear();
    return;
  }
  LabelRange->setText(QStringLiteral("Records %1 to %2 (%3)")
                          .arg(Range.First)
                          .arg(Range.First + Range.Count - 1)
                          .arg(From));
  const double Now = datacheck::NowTimestamp();
  const datacheck::TCheckLimits Limits;
  const std::string Parameter = EditParameter->text().trimmed().toStdString();
  // FPlan gets a value only when a planner returns, so a refused repair leaves it empty and just
  // its reason is shown.
  try {
    switch (Offered[ComboBoxRepair->currentIndex()].Repair) {
      case repair::TRepair::Shift:
        FPlan = repair::PlanShift(FStore, Range, repair::ParseOffset(Parameter), Now, Limits);
        break;
      case repair::TRepair::Phantoms:
        FPlan = repair::PlanPhantoms(FStore, Range, Limits, Now);
        break;
      case repair::TRepair::Duplicates:
        FPlan = repair::PlanDuplicates(
            FStore, Range, CheckBoxSameTime->isChecked(),
            ComboBoxKeep->currentIndex() == 0 ? repair::TKeep::First : repair::TKeep::Last);
        break;
      case repair::TRepair::RainRebase:
        FPlan = repair::PlanRainRebase(FStore, Range, Limits);
        break;
      case repair::TRepair::RainJump: {
        bool Number = false;
        const double Limit = EditParameter->text().trimmed().toDouble(&Number);
        if (!Number || !(Limit > 0)) {
          throw repair::ERepairError("The rain limit must be above 0 mm.");
        }
        FPlan = repair::PlanRainJump(FStore, Range, Limit);
        break;
      }
      case repair::TRepair::DaylightSaving: {
        // Only a zone the system lists: a name is never taken as a path.
        const QByteArray Id = EditParameter->text().trimmed().toUtf8();
        if (Id.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(Id)) {
          throw repair::ERepairError("No time zone " + Id.toStdString() + ".");
        }
        // The bounds start crossed over, so the first readable time sets both. If no record has
        // one they stay crossed, and the plan is made with no periods.
        calendar::TMilliseconds Earliest = calendar::LatestDateTime;
        calendar::TMilliseconds Latest = calendar::EarliestDateTime;
        for (std::int32_t Number = Range.First; Number < Range.First + Range.Count; ++Number) {
          if (const auto Time = calendar::TimestampTime(FStore.Record(Number).Timestamp())) {
            Earliest = std::min(Earliest, *Time);
            Latest = std::max(Latest, *Time);
          }
        }
        const std::vector<repair::TDaylightPeriod> Periods =
            Earliest <= Latest ? DaylightPeriods(QTimeZone(Id), Earliest, Latest)
                               : std::vector<repair::TDaylightPeriod>();
        FPlan = repair::PlanDaylightSaving(FStore, Range, Periods,
                                           repair::TClockDirection::LocalToStandard);
        break;
      }
      default:
        FPlan = repair::PlanRainNone(FStore, Range);
        break;
    }
  } catch (const repair::ERepairError& Error) {
    LabelSummary->setText(QString::fromStdString(Error.what()));
    return;
  }
  QString Summary;
  if (FPlan->Empty()) {
    Summary = QStringLiteral("No change.");
  } else if (!FPlan->Removed.empty()) {
    Summary = QStringLiteral("%1 records to remove.").arg(FPlan->Removed.size());
  } else {
    Summary = QStringLiteral("%1 records to change, %2 fields.")
                  .arg(FPlan->RecordsChanged())
                  .arg(FPlan->Edits.size());
  }
  for (const std::string& Note : FPlan->Notes) {
    Summary += QLatin1Char('\n') + QString::fromStdString(Note);
  }
  LabelSummary->setText(Summary);
  // The model keeps a pointer, so it must be given the plan inside FPlan and not a copy. If this
  // throws, Apply is still disabled, since it is enabled only afterwards.
  FModel->SetPlan(*FPlan, FStore);
  ButtonApply->setEnabled(!FPlan->Empty());
}

void TFormRepair::ButtonApplyClick() {
  if (!FPlan || FPlan->Empty() || !OnApply) return;
  // Moved to a local because OnApply refills the view, and a refill that calls StoreChanged would
  // destroy the plan in FPlan while it is being applied.
  const repair::TPlan Plan = std::move(*FPlan);
  StoreChanged();
  try {
    // The check box is read here, not at preview. After a refusal the plan is already gone, so the
    // user ticks the box and previews again.
    OnApply(Plan, CheckBoxAllowReorder->isChecked());
  } catch (const repair::ERepairError& Error) {
    LabelSummary->setText(QString::fromStdString(Error.what()));
    return;
  }
  LabelSummary->setText(
      QStringLiteral("Applied: %1 records. Ctrl+Z in the main window takes it back.")
          .arg(Plan.RecordsChanged()));
}

}  // namespace window
