// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/FormCheck.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

#include <utility>

#include "window/Application.h"
#include "window/Dialogs.h"
#include "window/FindingList.h"
#include "window/RecordGrid.h"
#include "window/StaticText.h"
#include "presentation/Windows1252.h"

namespace window {

namespace {

using datacheck::RuleCount;
using datacheck::TFinding;
using datacheck::TRule;

// The check box of a rule by the rule's key: "CheckBoxOutOfRange" for "out-of-range".
QString CheckBoxName(TRule Rule) {
  QString Name = QStringLiteral("CheckBox");
  // Starts true so that the first letter of the key is raised too. A hyphen is dropped and sets it
  // again, so the "o" after "out-" becomes "O".
  bool WordStart = true;
  for (const char Letter : datacheck::RuleKey(Rule)) {
    if (Letter == '-') {
      WordStart = true;
      continue;
    }
    const QChar Character = QLatin1Char(Letter);
    Name += WordStart ? Character.toUpper() : Character;
    WordStart = false;
  }
  return Name;
}

// The title of the question box: the application title, as the error box has it.
QString QuestionTitle() {
  // The cast gives null when there is no application object or it is of another class; the title
  // is then empty.
  const auto* Application = qobject_cast<const TApplication*>(QCoreApplication::instance());
  return Application ? Application->Title() : QString();
}

}  // namespace

// LayOutControls comes first, because ShowSummary and the connections use the controls it makes.
// The summary of zeros leaves every rule's box unchecked and disabled until MakeList brings
// findings.
TFormCheck::TFormCheck(const history::TRecordStore& Store, TStringGrid& Grid, TDialogs& Dialogs,
                       QWidget* Parent)
    : QWidget(Parent, Qt::Window), FStore(Store), FGrid(Grid), FDialogs(Dialogs) {
  LayOutControls();
  ShowSummary({}, {}, 0);

  ListFindings->OnChooseFinding = [this](int Row) {
    RunHandler([this, Row] { ListFindingsChoose(Row); });
  };
  connect(ButtonDeleteRecords, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonDeleteRecordsClick(); }); });
  // toggled also fires when ShowSummary unchecks a checked box, so the button follows a reset as
  // well as the user's click.
  for (QCheckBox* Box : CheckBoxRules) {
    connect(Box, &QCheckBox::toggled, this, [this] { EnableDeleteRecords(); });
  }
  // This holds for the selection model the list has now. Setting another model on the list would
  // give it a new selection model, and the button would no longer follow the selection.
  connect(ListFindings->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { EnableDeleteRecords(); });
  // A sort or a new list clears the selection without a selectionChanged.
  connect(&ListFindings->Model(), &QAbstractItemModel::modelReset, this,
          [this] { EnableDeleteRecords(); });
  EnableDeleteRecords();
}

TFormCheck::~TFormCheck() = default;

void TFormCheck::LayOutControls() {
  setObjectName(QStringLiteral("FormCheck"));
  setWindowTitle(QStringLiteral("Check"));
  // The main window's font.
  setAttribute(Qt::WA_WindowPropagation);

  LabelTotal = new QLabel(this);
  LabelTotal->setObjectName(QStringLiteral("LabelTotal"));

  auto* Summary = new QGridLayout;
  Summary->setHorizontalSpacing(16);
  Summary->setVerticalSpacing(2);
  // A rule's value is both its row in the summary and its index in the three arrays, so the rules
  // must run from 0 to RuleCount - 1 without gaps.
  for (std::size_t Rule = 0; Rule < RuleCount; ++Rule) {
    const QString Name = QString::fromUtf8(
        presentation::Utf8FromWindows1252(datacheck::RuleName(static_cast<TRule>(Rule))));
    CheckBoxRules[Rule] = new QCheckBox(Name, this);
    LabelRuleFindings[Rule] = new QLabel(this);
    LabelRuleRecords[Rule] = new QLabel(this);
    LabelRuleFindings[Rule]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabelRuleRecords[Rule]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const int Row = static_cast<int>(Rule);
    Summary->addWidget(CheckBoxRules[Rule], Row, 0);
    Summary->addWidget(LabelRuleFindings[Rule], Row, 1);
    Summary->addWidget(LabelRuleRecords[Rule], Row, 2);
    CheckBoxRules[Rule]->setObjectName(CheckBoxName(static_cast<TRule>(Rule)));
  }
  // The fourth column is empty and takes the spare width, which keeps the counts close to their
  // check boxes.
  Summary->setColumnStretch(3, 1);

  ListFindings = new TFindingList(FStore, this);
  ListFindings->setObjectName(QStringLiteral("ListFindings"));

  LabelHint = new QLabel(
      QStringLiteral("Choose a finding to show its record in the grid. \"Delete records\" "
                     "deletes the records of the selected findings (Shift, Ctrl) and of every "
                     "finding of the checked rules; gaps and time jumps are notes and stay."),
      this);
  LabelHint->setObjectName(QStringLiteral("LabelHint"));
  LabelHint->setWordWrap(true);
  ButtonDeleteRecords = new QPushButton(QStringLiteral("Delete records"), this);
  ButtonDeleteRecords->setObjectName(QStringLiteral("ButtonDeleteRecords"));
  ButtonDeleteRecords->setAutoDefault(false);

  auto* Bottom = new QHBoxLayout;
  Bottom->addWidget(LabelHint, 1);
  Bottom->addWidget(ButtonDeleteRecords, 0, Qt::AlignBottom);

  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(LabelTotal);
  Layout->addLayout(Summary);
  Layout->addWidget(ListFindings, 1);
  Layout->addLayout(Bottom);

  // As wide as the list's columns.
  const QMargins Margins = Layout->contentsMargins();
  // The frame counts twice, for left and right, and the scroll bar's width is kept free beside the
  // columns. Columns of 600 pixels with a frame of 1, a scroll bar of 16 and margins of 9 give 600
  // + 2 + 16 + 18 = 636.
  resize(ListFindings->horizontalHeader()->length() + 2 * ListFindings->frameWidth() +
             style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListFindings) +
             Margins.left() + Margins.right(),
         480);
}

// Findings, marks and counts are worked out in locals before the list, the grid or the summary is
// touched, so a throw during the check leaves the window as it was.
void TFormCheck::MakeList(const presentation::TRecordFormatter& Formatter) {
  std::vector<TFinding> Findings =
      datacheck::FindBadRecords(FStore, 1, FStore.RecordCount(), datacheck::TCheckLimits{},
                                Formatter, datacheck::NowTimestamp());
  TMarkedCells Marked = MarkedCellsOf(Findings);
  const std::array<std::size_t, RuleCount> Counts = datacheck::CountByRule(Findings);
  // The records of each rule: its findings come in record order.
  std::array<std::size_t, RuleCount> Records{};
  // Holds the record last counted for each rule. 0 is no record number, so a rule's first finding
  // is counted; findings of one rule in records 4, 4 and 9 make 2 records. A record found by two
  // rules counts once under each.
  std::array<std::int32_t, RuleCount> Last{};
  for (const TFinding& Finding : Findings) {
    const auto Rule = static_cast<std::size_t>(Finding.Rule);
    if (Last[Rule] != Finding.RecordNumber) {
      ++Records[Rule];
      Last[Rule] = Finding.RecordNumber;
    }
  }
  // Taken before Marked is moved into the grid, after which its size can no longer be relied on.
  const std::size_t MarkedRecords = Marked.size();
  ListFindings->Model().SetFindings(std::move(Findings), Formatter);
  FGrid.Model().MarkCells(std::move(Marked));
  ShowSummary(Counts, Records, MarkedRecords);
}

// Also makes the empty state, when the constructor and closeEvent pass zeros. Every call unchecks
// all rules, so a choice made for old findings never carries over to new ones.
void TFormCheck::ShowSummary(const std::array<std::size_t, RuleCount>& Findings,
                             const std::array<std::size_t, RuleCount>& Records,
                             std::size_t MarkedRecords) {
  std::size_t Total = 0;
  for (std::size_t Rule = 0; Rule < RuleCount; ++Rule) {
    Total += Findings[Rule];
    CheckBoxRules[Rule]->setChecked(false);
    // A rule without findings would choose no record. It is unchecked first, so no disabled box
    // stays checked.
    CheckBoxRules[Rule]->setEnabled(Findings[Rule] > 0);
    LabelRuleFindings[Rule]->setText(Counted(Findings[Rule], "finding", "findings"));
    LabelRuleRecords[Rule]->setText(Counted(Records[Rule], "record", "records"));
  }
  const QString Checked =
      Counted(static_cast<std::size_t>(FStore.RecordCount()), "record", "records");
  LabelTotal->setText(Total == 0 ? QStringLiteral("No findings in %1.").arg(Checked)
                                 : QStringLiteral("%1 in %2 of %3.")
                                       .arg(Counted(Total, "finding", "findings"))
                                       .arg(MarkedRecords)
                                       .arg(Checked));
  // Needed besides the toggled signals: when no box was checked, unchecking them sends none.
  EnableDeleteRecords();
}

// Asks only whether something is chosen, not whether it can be removed. With just a gap selected
// the button is enabled, but ChosenRecords is empty and the click does nothing.
void TFormCheck::EnableDeleteRecords() {
  bool Chosen = ListFindings->selectionModel()->hasSelection();
  for (const QCheckBox* Box : CheckBoxRules) Chosen = Chosen || Box->isChecked();
  ButtonDeleteRecords->setEnabled(Chosen);
}

std::vector<std::int32_t> TFormCheck::ChosenRecords() const {
  const std::int32_t Count = FStore.RecordCount();
  // One flag per record number, with index 0 unused, joins the selection and the checked rules.
  // Selected findings in records 7 and 3 and a checked rule that also found 7 give 3, 7: each
  // once, and ascending without a sort.
  std::vector<bool> Chosen(static_cast<std::size_t>(Count) + 1);
  const auto Choose = [&](std::int32_t Number) {
    // A number outside the store is dropped, so a finding that outlived its record cannot index
    // past the flags.
    if (Number >= 1 && Number <= Count) Chosen[static_cast<std::size_t>(Number)] = true;
  };
  const TFindingListModel& Model = ListFindings->Model();
  // A gap or a time jump is listed, but no deletion mends it: its record stays.
  for (const QItemSelectionRange& Range : ListFindings->selectionModel()->selection()) {
    // Both ends of a range belong to it. Going by rows looks at a finding once per range, however
    // many columns are selected.
    for (int Row = Range.top(); Row <= Range.bottom(); ++Row) {
      const TFinding& Finding = Model.FindingAt(Row);
      if (datacheck::IsRemovable(Finding)) Choose(Finding.RecordNumber);
    }
  }
  std::array<bool, RuleCount> Rules{};
  bool AnyRule = false;
  for (std::size_t Rule = 0; Rule < RuleCount; ++Rule) {
    Rules[Rule] = CheckBoxRules[Rule]->isChecked();
    AnyRule = AnyRule || Rules[Rule];
  }
  // The pass over all findings, selected or not, is needed only for checked rules.
  if (AnyRule) {
    for (const TFinding& Finding : Model.Findings()) {
      if (Rules[static_cast<std::size_t>(Finding.Rule)] && datacheck::IsRemovable(Finding)) {
        Choose(Finding.RecordNumber);
      }
    }
  }
  std::vector<std::int32_t> Numbers;
  for (std::int32_t Number = 1; Number <= Count; ++Number) {
    if (Chosen[static_cast<std::size_t>(Number)]) Numbers.push_back(Number);
  }
  return Numbers;
}

void TFormCheck::ListFindingsChoose(int Row) {
  // A row outside the list, such as -1, chooses nothing.
  if (Row < 0 || Row >= ListFindings->Model().rowCount()) return;
  const TFinding& Finding = ListFindings->Model().FindingAt(Row);
  FGrid.ChooseCellInView(GridColumnOf(Finding.Field), Finding.RecordNumber);
}

void TFormCheck::ButtonDeleteRecordsClick() {
  // A list of its own, so the numbers stay valid while OnDeleteRecords refills the view and the
  // selection is cleared.
  const std::vector<std::int32_t> Numbers = ChosenRecords();
  if (Numbers.empty()) return;
  // Counts records, not findings: three findings in one record ask about 1 record.
  const QString Question =
      QStringLiteral("Delete %1?").arg(Counted(Numbers.size(), "record", "records"));
  if (!FDialogs.Confirm(QuestionTitle(), Question)) return;
  // Calling an empty std::function would throw, so an unset handler is passed over.
  if (OnDeleteRecords) OnDeleteRecords(Numbers);
}

void TFormCheck::showEvent(QShowEvent* Event) {
  // A window brought back from the task bar stays where it is.
  if (!Event->spontaneous()) FPlace.Arrange(*this, FGrid);
  // Only closeEvent clears this, so a minimized window still counts as open and keeps its
  // findings.
  FOpen = true;
  QWidget::showEvent(Event);
}

void TFormCheck::closeEvent(QCloseEvent* Event) {
  // Cleared first, so that whoever asks IsOpen while the list and the marks are emptied already
  // finds the window closed.
  FOpen = false;
  ListFindings->Model().Clear();
  FGrid.Model().MarkCells({});
  ShowSummary({}, {}, 0);
  Event->accept();
}

}  // namespace window
