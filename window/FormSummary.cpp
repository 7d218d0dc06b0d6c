// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/FormSummary.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <string>

#include "datacheck/DataCheck.h"
#include "dates/DateRange.h"
#include "history/FileAccess.h"
#include "history/FileName.h"
#include "presentation/RecordTexts.h"
#include "window/Application.h"
#include "window/Dialogs.h"
#include "window/RecordGrid.h"

namespace window {

namespace {

// Sums up a range of records by day and by month, shows both as sortable tables and saves the one
// in front as CSV. TFormSummary::MakeSummary checks the records, leaves out those whose findings
// exclude them, fills FDays and from it FMonths, and resets two TSummaryModel objects with
// functions that read cells from these vectors. The models store an order of row numbers and no
// cell texts, so the vectors must not change without a Reset. Sorting rearranges that order, and
// ChooseDay goes back through it to find the day's first record in the main grid.
template <typename TRow>
QStringList HeadersOf(std::span<const summary::TTableColumn<TRow>> Columns,
                      std::string_view FirstKey) {
  QStringList Headers;
  for (std::size_t Index = 0; Index < Columns.size(); ++Index) {
    const std::string Header = summary::ColumnHeader(
        Index == 0 && !FirstKey.empty() ? FirstKey : Columns[Index].Key, Columns[Index].Unit);
    Headers.push_back(QString::fromUtf8(Header.data(), static_cast<qsizetype>(Header.size())));
  }
  return Headers;
}

// Parses the number from the cell's text, so that sorting agrees with the digits on screen. An
// absent cell, one not marked as a number, or text that does not begin with a number gives
// nothing. from_chars ignores the locale and expects a decimal point.
std::optional<double> NumberOf(const std::optional<summary::TCellText>& Cell) {
  if (!Cell || !Cell->Number) return std::nullopt;
  double Value = 0;
  const char* End = Cell->Text.data() + Cell->Text.size();
  if (std::from_chars(Cell->Text.data(), End, Value).ec != std::errc()) return std::nullopt;
  return Value;
}

}  // namespace

// Starts with the order 0, 1, 2 and so on, which drops an earlier sort. On failure the order and
// headers are emptied, so no index is in range, and endResetModel still pairs with
// beginResetModel.
void TSummaryModel::Reset(std::size_t Rows, QStringList Headers, TCellOf Cell) {
  beginResetModel();
  FHeaders.clear();
  FCell = nullptr;
  FOrder.clear();
  try {
    FOrder.resize(Rows);
    for (std::size_t Row = 0; Row < Rows; ++Row) FOrder[Row] = static_cast<std::uint32_t>(Row);
    FHeaders = std::move(Headers);
    FCell = std::move(Cell);
  } catch (...) {
    FOrder.clear();
    FHeaders.clear();
    endResetModel();
    throw;
  }
  endResetModel();
}

int TSummaryModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FOrder.size());
}

int TSummaryModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FHeaders.size());
}

QVariant TSummaryModel::data(const QModelIndex& Index, int Role) const {
  // This also keeps FCell from being called while it is empty: a Reset with 0 rows lets no index
  // through.
  if (!Index.isValid() || Index.row() >= rowCount() || Index.column() >= columnCount()) {
    return QVariant();
  }
  if (Role != Qt::DisplayRole && Role != Qt::TextAlignmentRole) return QVariant();
  const std::optional<summary::TCellText> Cell =
      FCell(RowAt(Index.row()), static_cast<std::size_t>(Index.column()));
  if (Role == Qt::TextAlignmentRole) {
    return Cell && Cell->Number ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
  }
  if (!Cell) return QString();
  return QString::fromUtf8(Cell->Text.data(), static_cast<qsizetype>(Cell->Text.size()));
}

QVariant TSummaryModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  if (Role != Qt::DisplayRole) return QVariant();
  if (Orientation == Qt::Vertical) return Section + 1;
  return Section >= 0 && Section < FHeaders.size() ? QVariant(FHeaders[Section]) : QVariant();
}

void TSummaryModel::sort(int Column, Qt::SortOrder Order) {
  // Column -1 arrives when the sort indicator is taken away; the order then stays as it is.
  if (Column < 0 || Column >= columnCount()) return;
  const auto C = static_cast<std::size_t>(Column);
  // Sent before the persistent indexes are read, since a view may make indexes of its own in
  // answer to it, and those must be moved too.
  emit layoutAboutToBeChanged();
  const QModelIndexList Before = persistentIndexList();
  std::vector<std::uint32_t> OldOrder = FOrder;
  std::stable_sort(FOrder.begin(), FOrder.end(), [&](std::uint32_t A, std::uint32_t B) {
    const std::optional<summary::TCellText> Left = FCell(A, C);
    const std::optional<summary::TCellText> Right = FCell(B, C);
    // Absent cells go last in both directions, as this test does not look at Order; two absent
    // cells count as equal.
    if (!Left || !Right) return Left.has_value() && !Right.has_value();
    const std::optional<double> L = NumberOf(Left);
    const std::optional<double> R = NumberOf(Right);
    // By value 9 comes before 10, where text would put 10 first. Descending swaps the operands;
    // negating the result instead would make equal cells less than each other, which
    // std::stable_sort does not allow.
    if (L && R) return Order == Qt::AscendingOrder ? *L < *R : *R < *L;
    return Order == Qt::AscendingOrder ? Left->Text < Right->Text : Right->Text < Left->Text;
  });
  // The persistent indexes (the current cell, the selection) follow their rows.
  std::vector<int> NewRowOf(FOrder.size());
  // Turns FOrder round, from summary row to table row. If the order goes from 0, 1, 2 to 2, 0, 1,
  // this holds 1, 2, 0, so an index on old row 2 moves to row 0.
  for (std::size_t Row = 0; Row < FOrder.size(); ++Row)
    NewRowOf[FOrder[Row]] = static_cast<int>(Row);
  QModelIndexList After;
  for (const QModelIndex& Index : Before) {
    After.push_back(
        index(NewRowOf[OldOrder[static_cast<std::size_t>(Index.row())]], Index.column()));
  }
  changePersistentIndexList(Before, After);
  emit layoutChanged();
}

TFormSummary::TFormSummary(const history::TRecordStore& Store, TStringGrid& Grid, TDialogs& Dialogs,
                           QWidget* Parent)
    : QWidget(Parent, Qt::Window), FStore(Store), FGrid(Grid), FDialogs(Dialogs) {
  LayOutControls();
  connect(ButtonSaveCsv, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonSaveCsvClick(); }); });
  for (const auto Signal : {&QTableView::clicked, &QTableView::activated}) {
    connect(TableDays, Signal, this, [this](const QModelIndex& Index) {
      RunHandler([this, Index] { ChooseDay(Index.row()); });
    });
  }
}

void TFormSummary::LayOutControls() {
  setObjectName(QStringLiteral("FormSummary"));
  setWindowTitle(QStringLiteral("Summary"));
  setAttribute(Qt::WA_WindowPropagation);
  FDayModel = new TSummaryModel(this);
  FMonthModel = new TSummaryModel(this);
  TabsSummary = new QTabWidget(this);
  TabsSummary->setObjectName(QStringLiteral("TabsSummary"));
  const auto MakeTable = [this](TSummaryModel* Model, const char* Name) {
    auto* Table = new QTableView(this);
    Table->setObjectName(QString::fromLatin1(Name));
    Table->setModel(Model);
    Table->setSortingEnabled(true);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
    Table->horizontalHeader()->setSortIndicatorShown(true);
    // The rows stay in the summary's order until a header is clicked.
    Table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    return Table;
  };
  TableDays = MakeTable(FDayModel, "TableDays");
  TableMonths = MakeTable(FMonthModel, "TableMonths");
  TabsSummary->addTab(TableDays, QStringLiteral("Days"));
  TabsSummary->addTab(TableMonths, QStringLiteral("Months"));
  ButtonSaveCsv = new QPushButton(QStringLiteral("Save as CSV\u2026"), this);
  ButtonSaveCsv->setObjectName(QStringLiteral("ButtonSaveCsv"));
  ButtonSaveCsv->setAutoDefault(false);
  LabelSummary = new QLabel(this);
  LabelSummary->setObjectName(QStringLiteral("LabelSummary"));
  LabelSummary->setTextFormat(Qt::PlainText);
  auto* Layout = new QVBoxLayout(this);
  Layout->addWidget(TabsSummary, 1);
  auto* Row = new QHBoxLayout;
  Row->addWidget(LabelSummary, 1);
  Row->addWidget(ButtonSaveCsv);
  Layout->addLayout(Row);
  setTabOrder(TabsSummary, TableDays);
  setTabOrder(TableDays, TableMonths);
  setTabOrder(TableMonths, ButtonSaveCsv);
  resize(900, 480);
}

// The summary is made anew before the window is shown, so that records changed since the last Open
// are counted.
void TFormSummary::Open() {
  MakeSummary();
  show();
  raise();
  activateWindow();
}

void TFormSummary::showEvent(QShowEvent* Event) {
  // A spontaneous show event comes from the window system, for instance when a minimized window is
  // restored; the window then stays where it is.
  if (!Event->spontaneous()) FPlace.Arrange(*this, FGrid);
  QWidget::showEvent(Event);
}

void TFormSummary::MakeSummary() {
  FDays.clear();
  FMonths.clear();
  // The models are emptied at once because their cell functions read the vectors just cleared. An
  // exception further down then leaves tables without rows, not rows past a vector's end.
  FDayModel->Reset(0, {}, nullptr);
  FMonthModel->Reset(0, {}, nullptr);
  const auto [GivenFirst, GivenLast] =
      RangeOfFields ? RangeOfFields() : std::pair{1, FStore.RecordCount()};
  const history::TEffectiveRange Range =
      history::EffectiveRange(GivenFirst, GivenLast, FStore.RecordCount());
  summary::TRecordCounts Counts;
  if (Range.Count > 0) {
    // Declared outside the choice below because Formatter refers to it when the grid has no
    // formatter.
    const presentation::TRecordFormatter Default{presentation::TRegionalSettings()};
    const presentation::TRecordFormatter& Formatter =
        FGrid.Model().Formatter() ? *FGrid.Model().Formatter() : Default;
    const std::int32_t First = Range.First;
    const std::int32_t Last = Range.First + Range.Count - 1;
    const std::vector<datacheck::TFinding> Findings = datacheck::FindBadRecords(
        FStore, First, Last, datacheck::TCheckLimits{}, Formatter, datacheck::NowTimestamp());
    std::vector<summary::TExclusion> Excluded;
    for (const datacheck::TFinding& Finding : Findings) {
      // An exclusion's index counts from the start of the range: with First 10, a finding on
      // record 12 has index 2. A finding that gives no exclusion leaves its record in the summary.
      const auto Exclusion = summary::ExclusionOfFinding(
          Finding, static_cast<std::size_t>(Finding.RecordNumber - First));
      if (Exclusion) Excluded.push_back(*Exclusion);
    }
    // A view into the store, not a copy. Record numbers start at 1, hence First - 1.
    const std::span<const history::THistoryRecord> Records(FStore.Records().data() + (First - 1),
                                                           static_cast<std::size_t>(Range.Count));
    summary::TRecordSummary Summary = summary::SummarizeRecords(Records, FOptions, Excluded);
    FDays = std::move(Summary.Days);
    Counts = Summary.Counts;
    FMonths = summary::SummarizePeriods(FDays, FOptions, false);
  }
  FDayModel->Reset(FDays.size(), HeadersOf(summary::DayColumns(), ""),
                   [this](std::size_t Row, std::size_t Column) {
                     return summary::DayColumns()[Column].Value(FDays[Row], FOptions);
                   });
  FMonthModel->Reset(FMonths.size(), HeadersOf(summary::PeriodColumns(), "month"),
                     [this](std::size_t Row, std::size_t Column) {
                       return summary::PeriodColumns()[Column].Value(FMonths[Row], FOptions);
                     });
  for (QTableView* Table : {TableDays, TableMonths}) {
    // Reset has put the rows back in the summary's order, so an arrow left from an earlier sort
    // would no longer be true.
    Table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Fitted to the rows in view only, so that it costs the same for any number of days.
    Table->resizeColumnsToContents();
  }
  LabelSummary->setText(
      QStringLiteral("%1 days of records %2 to %3; left out: %4 with findings, %5 repeated "
                     "time stamps, %6 that cannot be shown.")
          .arg(FDays.size())
          .arg(Range.Count > 0 ? Range.First : 0)
          .arg(Range.Count > 0 ? Range.First + Range.Count - 1 : 0)
          .arg(Counts.FindingRecords)
          .arg(Counts.Duplicates)
          .arg(Counts.Unshowable));
}

void TFormSummary::ChooseDay(int Row) {
  if (Row < 0 || Row >= FDayModel->rowCount() || !FGrid.isEnabled()) return;
  const summary::TDay& Day = FDays[FDayModel->RowAt(Row)];
  // The day begins just after its start: a record at the start closes the day before.
  const calendar::TMilliseconds Start =
      Day.DayNumber * calendar::MillisecondsPerDay + FOptions.DayStartHour * 3'600'000LL;
  // With DayStartHour 9 the day starts 32,400,000 ms after midnight: a record at exactly
  // 09:00:00.000 is passed over, and one a millisecond later can be chosen.
  const std::int32_t Number = dates::FirstRecordAtOrAfter(FStore, Start + 1);
  if (Number == 0) return;
  // The record number serves as the grid's row. The current column is kept, except that column 0
  // becomes 1.
  FGrid.ChooseCellInView(std::max(FGrid.Col(), 1), Number);
}

void TFormSummary::ButtonSaveCsvClick() {
  // The tab in front decides what is saved. Rows are written from FDays or FMonths in their own
  // order, so a sort made in the table does not reach the file.
  const bool Months = TabsSummary->currentWidget() == TableMonths;
  const std::optional<QString> Name = FDialogs.GetSaveFileName(
      {QStringLiteral("CSV files|*.csv"), QString(),
       Months ? QStringLiteral("months.csv") : QStringLiteral("days.csv")});
  if (!Name) return;
  std::string FileName = NativeName(*Name);
  history::EnsureExtension(".csv", FileName);
  history::os::TReplacement File(FileName, history::os::TSharing::Read);
  const auto Write = [&File](std::string_view Text) { File.Write(Text.data(), Text.size()); };
  if (Months) {
    summary::WritePeriodTable(FMonths, false, FOptions, summary::TTableFormat::Csv, ".", Write);
  } else {
    summary::WriteDayTable(FDays, FOptions, summary::TTableFormat::Csv, ".", Write);
  }
  // Reached only when the table was written without an exception; a failed write leaves the method
  // before the commit.
  File.Commit();
}

}  // namespace window
