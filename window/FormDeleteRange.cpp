// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/FormDeleteRange.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <string>

#include "dates/DateRange.h"
#include "window/Application.h"
#include "window/RecordGrid.h"
#include "window/RecordReading.h"
#include "window/StaticText.h"

namespace window {

namespace {

QString DateText(calendar::TMilliseconds Time) {
  return QString::fromStdString(dates::DateText(Time));
}

}  // namespace

// Returns either Numbers or Problem filled, never both and never neither; ButtonDeleteRangeClick
// relies on this when it shows Problem for empty Numbers. Two dates, a date with a number, and two
// numbers are handled in turn, since each finds its records in another way.
TRangeRecords RecordsBetween(const history::TRecordStore& Store, const QString& From,
                             const QString& To) {
  TRangeRecords Result;
  if (From.isEmpty() || To.isEmpty()) {
    Result.Problem = QStringLiteral("Type a record number or a date and time in From and in To.");
    return Result;
  }
  // From is read first and its problem returned at once, so when both ends are wrong only From's
  // is shown.
  const TRecordOrDate First = ReadRecordOrDate(Store, From);
  if (!First.Problem.isEmpty()) {
    Result.Problem = QStringLiteral("From: ") + First.Problem;
    return Result;
  }
  const TRecordOrDate Last = ReadRecordOrDate(Store, To);
  if (!Last.Problem.isEmpty()) {
    Result.Problem = QStringLiteral("To: ") + Last.Problem;
    return Result;
  }

  if (First.Date && Last.Date) {
    // The range runs from the Time of From to the last millisecond of To, so records within the
    // moment typed in To belong to it.
    const dates::TDateRange Range{*First.Date->Time, Last.Date->LastMillisecond()};
    if (Range.To < Range.From) {
      Result.Problem = QStringLiteral("To is before From.");
      return Result;
    }
    // In a file out of time order the records may lie in several runs, which is why two dates work
    // there while a date with a number does not. A run with First 5 and Count 3 gives 5, 6, 7.
    for (const dates::TRecordRun& Run : dates::FindRecordsInRange(Store, Range)) {
      for (std::int32_t Number = Run.First; Number < Run.First + Run.Count; ++Number) {
        Result.Numbers.push_back(Number);
      }
    }
    if (Result.Numbers.empty()) {
      Result.Problem =
          QStringLiteral("No record from %1 to %2.").arg(DateText(Range.From), DateText(Range.To));
    }
    return Result;
  }

  // Final only for an end typed as a number; an end typed as a date gets its number below.
  std::int32_t FirstNumber = First.Number;
  std::int32_t LastNumber = Last.Number;
  if (First.Date || Last.Date) {
    // Between a number and a date the records are one run only when the file is in time order.
    if (!Store.InTimeOrder()) {
      Result.Problem = QStringLiteral(
          "The file is not in time order: give both ends as dates, or both as record numbers.");
      return Result;
    }
    if (First.Date) {
      FirstNumber = dates::FirstRecordAtOrAfter(Store, *First.Date->Time);
      // Records count from 1, so 0 is free to say that every record is earlier than the date.
      if (FirstNumber == 0) {
        Result.Problem =
            QStringLiteral("From: No record at or after %1.").arg(DateText(*First.Date->Time));
        return Result;
      }
    }
    if (Last.Date) {
      // Looks for the first record past the end and steps back one: if that is record 41, the last
      // is 40. If none is later, the range ends with the file's last record. If record 1 is
      // already later, the result is 0, which the comparison below turns into a problem.
      const std::int32_t After =
          dates::FirstRecordAtOrAfter(Store, Last.Date->LastMillisecond() + 1);
      LastNumber = After == 0 ? Store.RecordCount() : After - 1;
    }
    // The ends can be compared only now that the date has become a number. From 50 with a date
    // whose last record is 40 leaves no record.
    if (LastNumber < FirstNumber) {
      Result.Problem = QStringLiteral("No record lies from From to To.");
      return Result;
    }
  } else if (LastNumber < FirstNumber) {
    // Equal numbers pass and give that one record.
    Result.Problem = QStringLiteral("To is before From.");
    return Result;
  }
  // Both ends belong to the range, hence the + 1: 3 to 5 is three records. The difference cannot
  // be negative, as both branches above have turned back a reversed range.
  Result.Numbers.reserve(static_cast<std::size_t>(LastNumber - FirstNumber + 1));
  for (std::int32_t Number = FirstNumber; Number <= LastNumber; ++Number) {
    Result.Numbers.push_back(Number);
  }
  return Result;
}

TFormDeleteRange::TFormDeleteRange(const history::TRecordStore& Store, const TStringGrid& Grid,
                                   QWidget* Parent)
    : QWidget(Parent, Qt::Window), FStore(Store), FGrid(Grid) {
  LayOutControls();
  connect(ButtonDeleteRange, &QPushButton::clicked, this,
          [this] { RunHandler([this] { ButtonDeleteRangeClick(); }); });
  // Enter in either field deletes just as the button does, with no question first; the note shown
  // afterwards names the undo.
  for (QLineEdit* Edit : {EditDeleteFrom, EditDeleteTo}) {
    connect(Edit, &QLineEdit::returnPressed, this,
            [this] { RunHandler([this] { ButtonDeleteRangeClick(); }); });
  }
}

void TFormDeleteRange::LayOutControls() {
  setObjectName(QStringLiteral("FormDeleteRange"));
  setWindowTitle(QStringLiteral("Delete range"));
  // The main window's font.
  setAttribute(Qt::WA_WindowPropagation);

  const QString Placeholder = QStringLiteral("record number, or date and time: 2024-03-01 06:00");
  auto MakeEdit = [this, &Placeholder](const char* Name) {
    auto* Edit = new QLineEdit(this);
    Edit->setObjectName(QString::fromLatin1(Name));
    Edit->setPlaceholderText(Placeholder);
    // The placeholder shows whole.
    Edit->setMinimumWidth(Edit->fontMetrics().horizontalAdvance(Placeholder) + 16);
    return Edit;
  };
  EditDeleteFrom = MakeEdit("EditDeleteFrom");
  EditDeleteTo = MakeEdit("EditDeleteTo");
  auto* LabelFrom = new QLabel(QStringLiteral("From"), this);
  auto* LabelTo = new QLabel(QStringLiteral("To"), this);
  LabelFrom->setBuddy(EditDeleteFrom);
  LabelTo->setBuddy(EditDeleteTo);
  ButtonDeleteRange = new QPushButton(QStringLiteral("Delete"), this);
  ButtonDeleteRange->setObjectName(QStringLiteral("ButtonDeleteRange"));
  ButtonDeleteRange->setAutoDefault(false);
  StaticTextDeleteRange = new QLabel(this);
  StaticTextDeleteRange->setObjectName(QStringLiteral("StaticTextDeleteRange"));
  // Left to itself, QLabel guesses whether a text is rich text and might take parts of a message
  // for markup.
  StaticTextDeleteRange->setTextFormat(Qt::PlainText);
  StaticTextDeleteRange->setWordWrap(true);
  StaticTextDeleteRange->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  StaticTextDeleteRange->setFocusPolicy(Qt::NoFocus);
  // Room for a problem of two lines, so that the window keeps its height.
  StaticTextDeleteRange->setMinimumHeight(2 * StaticTextDeleteRange->fontMetrics().lineSpacing() +
                                          2);

  auto* Layout = new QGridLayout(this);
  Layout->addWidget(LabelFrom, 0, 0);
  Layout->addWidget(EditDeleteFrom, 0, 1);
  Layout->addWidget(LabelTo, 1, 0);
  Layout->addWidget(EditDeleteTo, 1, 1);
  Layout->addWidget(ButtonDeleteRange, 1, 2);
  // The note spans all three columns, and its row takes the spare height.
  Layout->addWidget(StaticTextDeleteRange, 2, 0, 1, 3);
  Layout->setColumnStretch(1, 1);
  Layout->setRowStretch(2, 1);
  setTabOrder(EditDeleteFrom, EditDeleteTo);
  setTabOrder(EditDeleteTo, ButtonDeleteRange);
}

void TFormDeleteRange::Open(std::int32_t First, std::int32_t Last) {
  // First and Last are only a proposal: they are filled in when both fields are empty, so typed
  // text is kept, and not when either is 0 or less.
  if (EditDeleteFrom->text().isEmpty() && EditDeleteTo->text().isEmpty() && First > 0 && Last > 0) {
    EditDeleteFrom->setText(QString::number(First));
    EditDeleteTo->setText(QString::number(Last));
  }
  // show alone does not bring forward a window that is already visible, so it is raised and
  // activated too. From is then selected whole, and typing replaces it.
  show();
  raise();
  activateWindow();
  EditDeleteFrom->setFocus(Qt::OtherFocusReason);
  EditDeleteFrom->selectAll();
}

void TFormDeleteRange::showEvent(QShowEvent* Event) {
  // A window brought back from the task bar stays where it is.
  if (!Event->spontaneous()) FPlace.Arrange(*this, FGrid);
  QWidget::showEvent(Event);
}

void TFormDeleteRange::ButtonDeleteRangeClick() {
  // Before the first load there is nothing to delete.
  if (!FGrid.isEnabled()) {
    StaticTextDeleteRange->setText(QStringLiteral("Open a file first."));
    return;
  }
  // Trimmed here, so a field holding only blanks counts as empty in RecordsBetween.
  const TRangeRecords Range =
      RecordsBetween(FStore, EditDeleteFrom->text().trimmed(), EditDeleteTo->text().trimmed());
  if (Range.Numbers.empty()) {
    StaticTextDeleteRange->setText(Range.Problem);
    return;
  }
  // Cleared before the deletion, so an older note does not remain if OnDeleteRecords throws.
  StaticTextDeleteRange->clear();
  // A missing handler and one that returns false both end in "Nothing deleted." Range keeps its
  // own numbers, so the count in the note holds after the store has changed.
  const bool Deleted = OnDeleteRecords && OnDeleteRecords(Range.Numbers);
  StaticTextDeleteRange->setText(
      Deleted ? QStringLiteral("Deleted %1; Ctrl+Z in the main window undoes.")
                    .arg(Counted(Range.Numbers.size(), "record", "records"))
              : QStringLiteral("Nothing deleted."));
}

}  // namespace window
