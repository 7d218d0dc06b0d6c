// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/FindingList.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "presentation/Windows1252.h"
#include "weather/FloatBits.h"

namespace window {

namespace {

using datacheck::TFinding;

// The height in pixels of every row. It is a constant, so the view need not measure any row's
// contents.
constexpr int RowHeight = 18;

// Turns the bytes of the check's and formatter's texts into a QString by way of UTF-8. Reading
// them as UTF-8 directly would spoil every byte above 127: a degree sign is the single byte 0xB0
// in Windows-1252, which is no valid UTF-8 by itself.
QString Decoded(std::string_view Bytes) {
  return QString::fromUtf8(presentation::Utf8FromWindows1252(Bytes));
}

// Column must be 0 to FindingColumnCount - 1: the array is indexed unchecked, and headerData tests
// the range first. The order of the strings must follow TFindingColumn.
QString ColumnHeader(int Column) {
  static const std::array<QString, FindingColumnCount> Headers = {
      QStringLiteral("Record"), QStringLiteral("Date"), QStringLiteral("Field"),
      QStringLiteral("Value"),  QStringLiteral("Rule"), QStringLiteral("Finding")};
  return Headers[static_cast<std::size_t>(Column)];
}

// Sort keys are unsigned numbers whose order is the order wanted; NoKey sorts last.
using TKey = std::uint64_t;
// Reserved for rows without a usable value. A real key must stay below it, or the row would be
// taken for one without a key when the order is reversed.
constexpr TKey NoKey = std::numeric_limits<TKey>::max();

// The order of doubles from -INF to INF, by their bits alone (no arithmetic, so no
// floating-point flag is raised); not-a-numbers get NoKey.
TKey NumberKey(double Value) {
  // Tested first, because the bits of a not-a-number would otherwise get a place of their own in
  // the order.
  if (weather::IsNan(Value)) return NoKey;
  return weather::DoubleOrderKey(std::bit_cast<std::uint64_t>(Value));
}

// The place of each of Count names in alphabetical order.
template <typename TName>
std::vector<TKey> NameRanks(std::size_t Count, TName Name) {
  // Sorts the indexes rather than the names, then writes each index's rank back to its own place.
  // For the names "b", "a", "b" Sorted becomes 1, 0, 2 and the result is 1, 0, 1.
  std::vector<std::size_t> Sorted(Count);
  for (std::size_t Index = 0; Index < Count; ++Index) Sorted[Index] = Index;
  std::stable_sort(Sorted.begin(), Sorted.end(),
                   [&](std::size_t Left, std::size_t Right) { return Name(Left) < Name(Right); });
  std::vector<TKey> Ranks(Count);
  TKey Rank = 0;
  for (std::size_t Place = 0; Place < Count; ++Place) {
    // The rank grows only where the name changes, so equal names share one and Arranged can leave
    // their rows in record order. The test of Place keeps the first step from reading before the
    // start.
    if (Place > 0 && Name(Sorted[Place]) != Name(Sorted[Place - 1])) ++Rank;
    Ranks[Sorted[Place]] = Rank;
  }
  return Ranks;
}

}  // namespace

// Reduces the findings to pairs of record and field, brings equal records together and merges each
// group into one bit mask. Fields 2 and 0 of record 7 and field 2 of record 9 become {7, 5} and
// {9, 4}.
TMarkedCells MarkedCellsOf(std::span<const TFinding> Findings) {
  std::vector<std::pair<std::int32_t, int>> Cells;
  Cells.reserve(Findings.size());
  for (const TFinding& Finding : Findings) Cells.emplace_back(Finding.RecordNumber, Finding.Field);
  // The check reports in record order; sorting costs nothing then and keeps any order right.
  if (!std::is_sorted(Cells.begin(), Cells.end(), [](const auto& Left, const auto& Right) {
        // Only the record numbers are compared: the order of the fields within a record does not
        // matter, since their bits are merged.
        return Left.first < Right.first;
      })) {
    std::sort(Cells.begin(), Cells.end());
  }
  TMarkedCells Marked;
  for (const auto& [Number, Field] : Cells) {
    // Looks at the last entry only, so the pairs of one record must be adjacent; otherwise the
    // record would get several entries.
    if (Marked.empty() || Marked.back().RecordNumber != Number) Marked.push_back({Number, 0});
    // Bit number Field stands for the field, so the 16 bits have room for fields 0 to 15. A field
    // found faulty twice in a record sets the same bit again.
    Marked.back().Values = static_cast<std::uint16_t>(Marked.back().Values | (1u << Field));
  }
  return Marked;
}

// --- TFindingListModel ---

TFindingListModel::TFindingListModel(const history::TRecordStore& Store, QObject* Parent)
    : QAbstractTableModel(Parent), FStore(Store) {}

// A valid parent is a cell of the table, and cells have no rows below them, so views must be told
// 0.
int TFindingListModel::rowCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : static_cast<int>(FOrder.size());
}

int TFindingListModel::columnCount(const QModelIndex& Parent) const {
  return Parent.isValid() ? 0 : FindingColumnCount;
}

// Returns a reference to the one cached text, which the next call for another record overwrites;
// data() copies it into its QVariant at once.
const QString& TFindingListModel::DateText(std::int32_t RecordNumber) const {
  static const QString None;
  // Record numbers start at 1. The store may hold fewer records now than when the check ran, so a
  // finding can name one that is gone.
  if (RecordNumber < 1 || RecordNumber > FStore.RecordCount()) return None;
  const history::THistoryRecord& Record = FStore.Record(RecordNumber);
  // The number alone is not enough: the store may since hold other contents under the same number.
  // A cached number of 0 matches no record and so forces the text to be made.
  if (RecordNumber != FCachedNumber || !(Record == FCachedRecord)) {
    FCachedDate =
        Decoded(FFormatter->DisplayTexts(Record, RecordNumber)[presentation::PresentedDateTime]);
    FCachedNumber = RecordNumber;
    FCachedRecord = Record;
  }
  return FCachedDate;
}

QVariant TFindingListModel::data(const QModelIndex& Index, int Role) const {
  // The row test guards the unchecked indexing in FindingAt. It also guards FFormatter: there are
  // rows only after SetFindings, which sets it.
  if ((Role != Qt::DisplayRole && Role != Qt::ToolTipRole) || !Index.isValid() ||
      Index.row() >= rowCount() || Index.column() >= FindingColumnCount) {
    return QVariant();
  }
  const TFinding& Finding = FindingAt(Index.row());
  switch (Index.column()) {
    case FindingColumnRecord:
      return QString::number(Finding.RecordNumber);
    case FindingColumnDate:
      return DateText(Finding.RecordNumber);
    case FindingColumnField:
      return Decoded(datacheck::FieldName(Finding.Field));
    case FindingColumnValue:
      return Decoded(datacheck::ValueText(Finding, *FFormatter));
    case FindingColumnRule:
      return Decoded(datacheck::RuleName(Finding.Rule));
    case FindingColumnText:
      return Decoded(datacheck::FindingText(Finding, *FFormatter));
    default:
      return QVariant();
  }
}

QVariant TFindingListModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
  // The range test is what ColumnHeader relies on.
  if (Role != Qt::DisplayRole || Orientation != Qt::Horizontal || Section < 0 ||
      Section >= FindingColumnCount) {
    return QVariant();
  }
  return ColumnHeader(Section);
}

Qt::ItemFlags TFindingListModel::flags(const QModelIndex& Index) const {
  if (!Index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// A column out of range, such as the -1 a header uses for no column, leaves the order as it is.
void TFindingListModel::sort(int Column, Qt::SortOrder Order) {
  if (Column < 0 || Column >= FindingColumnCount) return;
  // Worked out before the reset begins, so that a failed allocation leaves the model as it was and
  // no reset half done. Without a formatter there are no findings yet, and Arranged does not touch
  // the null pointer.
  std::vector<std::uint32_t> Rows =
      Arranged(FFindings, Column, Order, FFormatter ? &*FFormatter : nullptr);
  beginResetModel();
  FSortColumn = Column;
  FSortOrder = Order;
  FOrder = std::move(Rows);
  endResetModel();
}

void TFindingListModel::SetFindings(std::vector<TFinding> Findings,
                                    presentation::TRecordFormatter Formatter) {
  // Must come before the moves below, which empty both Findings and Formatter.
  std::vector<std::uint32_t> Rows = Arranged(Findings, FSortColumn, FSortOrder, &Formatter);
  beginResetModel();
  FFindings = std::move(Findings);
  FOrder = std::move(Rows);
  FFormatter.emplace(std::move(Formatter));
  // The new formatter may write the same unchanged record's date differently, so the cached text
  // must not be used again.
  FCachedNumber = 0;
  endResetModel();
}

// The sort column and order stay, so the next findings are arranged as the user last chose.
void TFindingListModel::Clear() {
  beginResetModel();
  FFindings = {};
  FOrder = {};
  FCachedNumber = 0;
  endResetModel();
}

// Gives each finding one unsigned key for the chosen column and sorts row numbers by it, so every
// column shares the same final sort. An entry of the result is an index into Findings.
std::vector<std::uint32_t> TFindingListModel::Arranged(
    const std::vector<TFinding>& Findings, int Column, Qt::SortOrder Order,
    const presentation::TRecordFormatter* Formatter) const {
  const std::size_t Count = Findings.size();
  std::vector<std::uint32_t> Rows(Count);
  for (std::size_t Index = 0; Index < Count; ++Index) {
    Rows[Index] = static_cast<std::uint32_t>(Index);
  }
  // The findings come in record order.
  if (Column == FindingColumnRecord && Order == Qt::AscendingOrder) return Rows;

  // Indexed by finding, not by row, so the keys stay in place while Rows is sorted.
  std::vector<TKey> Keys(Count);
  switch (Column) {
    case FindingColumnRecord:
      for (std::size_t Index = 0; Index < Count; ++Index) {
        Keys[Index] = static_cast<std::uint32_t>(Findings[Index].RecordNumber);
      }
      break;
    case FindingColumnDate:
      for (std::size_t Index = 0; Index < Count; ++Index) {
        const std::int32_t Number = Findings[Index].RecordNumber;
        // A finding whose record is gone from the store has no time stamp and goes last in either
        // direction.
        Keys[Index] = Number >= 1 && Number <= FStore.RecordCount()
                          ? NumberKey(FStore.Record(Number).Timestamp())
                          : NoKey;
      }
      break;
    case FindingColumnValue:
      for (std::size_t Index = 0; Index < Count; ++Index) {
        Keys[Index] = NumberKey(Findings[Index].Value);
      }
      break;
    case FindingColumnField: {
      // The names do not change, so their ranks are made once, at the first sort by this column;
      // after that a key is a mere lookup by the field's number.
      static const std::vector<TKey> Ranks =
          NameRanks(presentation::PresentedValueCount, [](std::size_t Field) {
            return datacheck::FieldName(static_cast<presentation::TPresentedValue>(Field));
          });
      for (std::size_t Index = 0; Index < Count; ++Index) {
        Keys[Index] = Ranks[static_cast<std::size_t>(Findings[Index].Field)];
      }
      break;
    }
    case FindingColumnRule: {
      // Made once like the ranks of the fields, and indexed by the rule's number.
      static const std::vector<TKey> Ranks = NameRanks(datacheck::RuleCount, [](std::size_t Rule) {
        return datacheck::RuleName(static_cast<datacheck::TRule>(Rule));
      });
      for (std::size_t Index = 0; Index < Count; ++Index) {
        Keys[Index] = Ranks[static_cast<std::size_t>(Findings[Index].Rule)];
      }
      break;
    }
    default: {
      // The texts depend on the findings, so they are all made for each sort and must outlive the
      // views that NameRanks compares. Formatter is used only inside the loop, which is why it may
      // be null when Count is 0.
      std::vector<std::string> Texts(Count);
      for (std::size_t Index = 0; Index < Count; ++Index) {
        Texts[Index] = datacheck::FindingText(Findings[Index], *Formatter);
      }
      Keys = NameRanks(Count, [&](std::size_t Index) { return std::string_view(Texts[Index]); });
      break;
    }
  }
  if (Order == Qt::DescendingOrder) {
    // Reversed, but what has no key stays last.
    for (TKey& Key : Keys) {
      // Keys 0 and 5 become NoKey - 1 and NoKey - 6, so 5 now comes first. The largest real key,
      // NoKey - 1, becomes 0, so nothing wraps around. Reversing the keys instead of the rows
      // keeps equal ones in record order.
      if (Key != NoKey) Key = NoKey - 1 - Key;
    }
  }
  // Stable, because Rows starts in record order and equal keys must keep it.
  std::stable_sort(Rows.begin(), Rows.end(), [&](std::uint32_t Left, std::uint32_t Right) {
    return Keys[Left] < Keys[Right];
  });
  return Rows;
}

// --- TFindingList ---

TFindingList::TFindingList(const history::TRecordStore& Store, QWidget* Parent)
    : QTableView(Parent), FModel(new TFindingListModel(Store, this)) {
  // Set before the header is configured: the columns sized below exist only once the model is
  // there. The model is a child of this view, which deletes it.
  setModel(FModel);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Tab leaves the list for the next control instead of walking through its cells.
  setTabKeyNavigation(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

  QHeaderView* Top = horizontalHeader();
  Top->setSectionsMovable(false);
  Top->setHighlightSections(false);
  Top->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Top->setStretchLastSection(true);
  Top->setSortIndicator(FindingColumnRecord, Qt::AscendingOrder);
  // Wide enough for the longest field and rule names and a long date; the user can widen any.
  const QFontMetrics Metrics = fontMetrics();
  // The width in pixels of the longest of Count names in the list's font, with 16 more for the
  // margins: a longest name of 100 pixels gives 116.
  const auto Widest = [&](std::size_t Count, const auto& Name) {
    int Width = 0;
    for (std::size_t Index = 0; Index < Count; ++Index) {
      Width = std::max(Width, Metrics.horizontalAdvance(Decoded(Name(Index))));
    }
    return Width + 16;
  };
  // One entry for each column, in the order of TFindingColumn.
  const int Widths[FindingColumnCount] = {
      64,
      Metrics.horizontalAdvance(QStringLiteral("00/00/0000 00:00:00 am")) + 16,
      Widest(presentation::PresentedValueCount,
             [](std::size_t Field) {
               return datacheck::FieldName(static_cast<presentation::TPresentedValue>(Field));
             }),
      90,
      Widest(datacheck::RuleCount,
             [](std::size_t Rule) {
               return datacheck::RuleName(static_cast<datacheck::TRule>(Rule));
             }),
      Metrics.horizontalAdvance(QStringLiteral("Floating point division by zero")) + 16};
  for (int Column = 0; Column < FindingColumnCount; ++Column) {
    Top->resizeSection(Column, Widths[Column]);
  }

  // Rows of one height, set once: a million of them cost nothing to lay out.
  QHeaderView* Side = verticalHeader();
  Side->setSectionResizeMode(QHeaderView::Fixed);
  Side->setDefaultSectionSize(RowHeight);
  Side->hide();

  // Sorts at once by the header's indicator, so it has to follow the call that sets it to
  // ascending records, the model's own starting order.
  setSortingEnabled(true);
}

bool TFindingList::IsCut(const QModelIndex& Index) const {
  if (!Index.isValid()) return false;
  // The margins the item delegate keeps on either side of a cell's text.
  const int Margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  // With a margin of 3 on each side, a column 100 pixels wide shows a text of up to 94 pixels
  // whole.
  return fontMetrics().horizontalAdvance(Index.data().toString()) >
         visualRect(Index).width() - 2 * Margin;
}

bool TFindingList::viewportEvent(QEvent* Event) {
  if (Event->type() == QEvent::ToolTip) {
    const auto* Help = static_cast<QHelpEvent*>(Event);
    // The model offers a tooltip for every cell, so the base class must not see this event. An
    // invalid index, as below the last row, counts as not cut and also hides a tooltip still
    // showing.
    if (!IsCut(indexAt(Help->pos()))) {
      QToolTip::hideText();
      Event->ignore();
      return true;
    }
  }
  return QTableView::viewportEvent(Event);
}

void TFindingList::mousePressEvent(QMouseEvent* Event) {
  // The base class goes first, so that the current row and the selection are already set when
  // OnChooseFinding runs.
  QTableView::mousePressEvent(Event);
  if (Event->button() != Qt::LeftButton ||
      (Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0) {
    return;
  }
  const QModelIndex Index = indexAt(Event->position().toPoint());
  // Uses the row under the pointer, not the current one: a click on the empty space below the rows
  // chooses nothing, though a current row may remain.
  if (Index.isValid() && OnChooseFinding) OnChooseFinding(Index.row());
}

void TFindingList::keyPressEvent(QKeyEvent* Event) {
  // Taken before the base class handles the key, to tell afterwards whether the row changed. Left
  // and Right, or Up in the first row, report nothing; with no current row before, its row is -1
  // and the first move counts.
  const QModelIndex Before = currentIndex();
  QTableView::keyPressEvent(Event);
  const QModelIndex After = currentIndex();
  if ((Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0) return;
  if (After.isValid() && After.row() != Before.row() && OnChooseFinding) {
    OnChooseFinding(After.row());
  }
}

}  // namespace window
