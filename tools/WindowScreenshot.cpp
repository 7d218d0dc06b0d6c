// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-window-screenshot HISTORY-FILE OUT.png: opens HISTORY-FILE in the main window as a
// user would (the open dialog answered with it), widens one column, chooses a cell, and saves a
// picture of the window's client area.
// meteodat-window-screenshot --check HISTORY-FILE COPY OUT.png: the same with COPY, a copy of
// HISTORY-FILE that it writes with a few records spoilt, then clicks Check, chooses a finding in
// the list, and saves a picture of the main window with the Check window where it opened.
// meteodat-window-screenshot --chart HISTORY-FILE OUT.png [DAY]: opens HISTORY-FILE, clicks Chart,
// zooms to DAY (2024-03-01) when given, and saves a picture of the Chart window. The error boxes
// of records that cannot be shown are written to the standard error, not fatal: the chart of a
// file with bad records is the picture.
// meteodat-window-screenshot --dates HISTORY-FILE OUT.png: opens HISTORY-FILE, deletes the chosen
// record, goes to a date in the Go to window, highlights the rows up to an hour before it and uses
// them as the range, and saves a picture of the main window with the Go to window beside it.
// meteodat-window-screenshot --readable HISTORY-FILE OUT.png: opens HISTORY-FILE, types 38347920
// into the lower range field, rests the mouse on the outdoor humidity's cut caption, and saves a
// picture of the main window with the caption's tooltip.
// meteodat-window-screenshot --undo HISTORY-FILE COPY SHOWN-NAME OUT.png: opens COPY, a copy of
// HISTORY-FILE that it writes, showing SHOWN-NAME as its path; highlights twelve rows with a click
// and a Shift+click, deletes them as the Delete key does (the question answered Yes), opens the
// grid's context menu with its Undo, and saves a picture of the main window with the menu.
// meteodat-window-screenshot --repair HISTORY-FILE SHOWN-NAME OUT.png: opens HISTORY-FILE, a
// history with phantom dates planted, showing SHOWN-NAME as its path; clicks Repair, chooses
// "Phantom dates" and Preview, and saves a picture of the main window with the Repair window and
// its preview where it opened. Run by scripts/screenshot under a virtual X display.
// meteodat-window-screenshot --summary HISTORY-FILE OUT.png: opens HISTORY-FILE, clicks Summary,
// chooses the tenth day in the Summary window, and saves a picture of the main window with the
// Summary window where it opened; error boxes as for --chart.
// meteodat-window-screenshot --text TEXT-FILE OUT.png: a picture of a text file (a report) in
// the system's fixed-width font, black on white. Run by scripts/screenshot under a virtual X
// display.
#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QTableView>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <utility>

#include "history/HistoryRecord.h"
#include "window/Application.h"
#include "window/Dialogs.h"
#include "window/FindingList.h"
#include "window/FormChart.h"
#include "window/FormCheck.h"
#include "window/FormGoTo.h"
#include "window/FormMain.h"
#include "window/FormRepair.h"
#include "window/FormSummary.h"
#include "window/RecordGrid.h"
#include "window/SpinEdit.h"
#include "window/StaticText.h"

namespace {

using history::THistoryRecord;

// Answers the open dialog with one file; prints any error instead of showing a box.
class TScriptedDialogs : public window::TDialogs {
 public:
  explicit TScriptedDialogs(QString FileName) : FFileName(std::move(FileName)) {}
  std::optional<QString> GetOpenFileName(const window::TFileDialogRequest&) override {
    return FFileName;
  }
  std::optional<QString> GetSaveFileName(const window::TFileDialogRequest&) override {
    return std::nullopt;
  }
  void ShowError(const QString& Title, const QString& Text) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(Title), qPrintable(Text));
    Errors.push_back(Text);
  }
  bool Confirm(const QString&, const QString&) override { return Yes; }
  window::TSaveAnswer AskToSave(const QString&, const QString&) override {
    return window::TSaveAnswer::Discard;
  }
  // The answer to every question box.
  bool Yes = false;
  QStringList Errors;

 private:
  QString FFileName;
};

void Click(QWidget* Widget, const QPoint& Point, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
  const QPointF Local(Point);
  const QPointF Global(Widget->mapToGlobal(Point));
  QMouseEvent Press(QEvent::MouseButtonPress, Local, Global, Qt::LeftButton, Qt::LeftButton,
                    Modifiers);
  QApplication::sendEvent(Widget, &Press);
  QMouseEvent Release(QEvent::MouseButtonRelease, Local, Global, Qt::LeftButton, Qt::NoButton,
                      Modifiers);
  QApplication::sendEvent(Widget, &Release);
}

void Settle() {
  for (int Round = 0; Round < 10; ++Round) QApplication::processEvents();
}

void WaitExposed(QWidget& Widget) {
  while (!Widget.windowHandle() || !Widget.windowHandle()->isExposed()) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
}

void PutSingle(QByteArray& Bytes, int Number, std::size_t Offset, float Value) {
  const auto Bits = std::bit_cast<std::uint32_t>(Value);
  std::memcpy(Bytes.data() + (Number - 1) * THistoryRecord::Size + Offset, &Bits, sizeof Bits);
}

// A copy of History with the kinds of bad records a station writes: a 999 degree reading, a
// humidity of 0 (whose dew point cannot be made), a wind of 99.9 m/s, a sensor's "no data"
// -99.9, and four all-zero records from a failed download.
bool WriteSpoilt(const QString& History, const QString& Spoilt) {
  QFile In(History);
  if (!In.open(QIODevice::ReadOnly)) return false;
  QByteArray Bytes = In.readAll();
  if (Bytes.size() < 160 * static_cast<qsizetype>(THistoryRecord::Size)) return false;
  PutSingle(Bytes, 5, THistoryRecord::OffsetTempOutdoor, 999.0f);
  PutSingle(Bytes, 9, THistoryRecord::OffsetHumidityOutdoor, 0.0f);
  PutSingle(Bytes, 14, THistoryRecord::OffsetWindSpeed, 99.9f);
  PutSingle(Bytes, 18, THistoryRecord::OffsetTempOutdoor, -99.9f);
  std::memset(Bytes.data() + 149 * THistoryRecord::Size, 0, 4 * THistoryRecord::Size);
  QFile Out(Spoilt);
  return Out.open(QIODevice::WriteOnly) && Out.write(Bytes) == Bytes.size();
}

// Opens the dialogs' file in FormMain, widens the dew point's column, as a user would drag it,
// so that its whole header shows, and clicks the cell in column 3 of row 5.
void OpenAndChoose(window::TFormMain& FormMain) {
  FormMain.show();
  WaitExposed(FormMain);
  FormMain.ButtonOpen->click();
  // scripts/screenshot keeps the file in a home folder of its own: the picture names it as a
  // user reads a file of theirs, the home folder as "~", never the folder of this machine.
  QString Shown = FormMain.StaticTextFile->text();
  Shown.replace(QStringLiteral("File : ") + QDir::toNativeSeparators(QDir::homePath()),
                QStringLiteral("File : ~"));
  FormMain.StaticTextFile->SetText(Shown);
  window::TStringGrid& Grid = *FormMain.StringGrid;
  QHeaderView& Header = *Grid.horizontalHeader();
  const QString DewPoint = Grid.model()->headerData(5, Qt::Horizontal).toString();
  Header.resizeSection(5, Header.fontMetrics().horizontalAdvance(DewPoint) + 12);
  Grid.setFocus();
  const QModelIndex Cell = Grid.model()->index(4, 2);
  Click(Grid.viewport(), Grid.visualRect(Cell).center());
  Settle();
}

// Main and Beside side by side on the window colour of FormMain, a gap between them.
QPixmap SideBySide(const QWidget& FormMain, const QPixmap& Main, const QPixmap& Beside) {
  constexpr int Gap = 12;
  QPixmap Picture(Main.width() + Gap + Beside.width(), std::max(Main.height(), Beside.height()));
  Picture.fill(FormMain.palette().color(QPalette::Dark));
  QPainter Painter(&Picture);
  Painter.drawPixmap(0, 0, Main);
  Painter.drawPixmap(Main.width() + Gap, 0, Beside);
  return Picture;
}

// The windows as they stand on the screen, in the rectangle that holds them all, on the window
// colour of FormMain where none is.
QPixmap AsPlaced(const QWidget& FormMain, std::initializer_list<QWidget*> Windows) {
  QRect All;
  for (const QWidget* Window : Windows) All |= Window->frameGeometry();
  QPixmap Picture(All.size());
  Picture.fill(FormMain.palette().color(QPalette::Dark));
  QPainter Painter(&Picture);
  for (QWidget* Window : Windows) {
    Painter.drawPixmap(Window->geometry().topLeft() - All.topLeft(), Window->grab());
  }
  return Picture;
}

// After OpenAndChoose: deletes the chosen record, goes to 06:00 of the first day in the Go to
// window, Shift+clicks the row an hour (twelve records) above it and uses the rows as the range.
// The picture: the main window with the Go to window beside it, or nothing on a failure.
QPixmap WorkByDate(window::TFormMain& FormMain) {
  FormMain.ButtonDelete->click();
  FormMain.ButtonGoTo->click();
  window::TFormGoTo& GoTo = *FormMain.FormGoTo;
  WaitExposed(GoTo);
  GoTo.EditGoTo->setText(QStringLiteral("2024-01-01 06:00"));
  GoTo.ButtonGo->click();
  Settle();
  window::TStringGrid& Grid = *FormMain.StringGrid;
  const int Row = Grid.Row() - 12;
  const QRect Cell = Grid.visualRect(Grid.model()->index(Row - 1, Grid.Col() - 1));
  if (Row < 1 || !Grid.viewport()->rect().contains(Cell)) {
    std::fprintf(stderr, "the rows before the one gone to are not in view\n");
    return QPixmap();
  }
  Click(Grid.viewport(), Cell.center(), Qt::ShiftModifier);
  FormMain.ActionUseAsRange->trigger();
  Settle();
  std::fprintf(stderr, "%s\n%s | %s\n%s\n", qPrintable(GoTo.StaticTextGoTo->text()),
               qPrintable(FormMain.StaticTextDateBegin->text()),
               qPrintable(FormMain.StaticTextDateArr->text()),
               qPrintable(FormMain.StaticTextStatus->text()));
  return SideBySide(FormMain, FormMain.grab(), GoTo.grab());
}

// After OpenAndChoose: types 38347920 into SpinEditIndexArr, key by key, and shows the tooltip
// of the outdoor humidity's caption where the mouse would rest on it. The picture: the main window
// with the tooltip painted where it stands.
QPixmap ReadableAtTheLayoutsSizes(window::TFormMain& FormMain) {
  window::TSpinEdit& Field = *FormMain.SpinEditIndexArr;
  Field.setFocus();
  Field.selectAll();
  for (const QChar Digit : QStringLiteral("38347920")) {
    QKeyEvent Press(QEvent::KeyPress, Qt::Key_0 + Digit.digitValue(), Qt::NoModifier, Digit);
    QApplication::sendEvent(&Field, &Press);
    QKeyEvent Release(QEvent::KeyRelease, Qt::Key_0 + Digit.digitValue(), Qt::NoModifier, Digit);
    QApplication::sendEvent(&Field, &Release);
  }
  QHeaderView& Header = *FormMain.StringGrid->horizontalHeader();
  const QPoint Point(Header.sectionViewportPosition(4) + Header.sectionSize(4) / 2,
                     Header.height() / 2);
  QHelpEvent Help(QEvent::ToolTip, Point, Header.viewport()->mapToGlobal(Point));
  QApplication::sendEvent(Header.viewport(), &Help);
  Settle();
  QWidget* Tip = nullptr;
  for (QWidget* Widget : QApplication::topLevelWidgets()) {
    if (Widget->inherits("QTipLabel") && Widget->isVisible()) Tip = Widget;
  }
  std::fprintf(stderr, "%s | %s\n", qPrintable(Field.text()), qPrintable(QToolTip::text()));
  if (!Tip || Field.text() != QStringLiteral("38347920")) {
    std::fprintf(stderr, "no tooltip or the field does not hold the number\n");
    return QPixmap();
  }
  QPixmap Picture = FormMain.grab();
  QPainter Painter(&Picture);
  Painter.drawPixmap(FormMain.mapFromGlobal(Tip->pos()), Tip->grab());
  return Picture;
}

// After OpenAndChoose: highlights rows 8 to 19 (a click, then a Shift+click), deletes them as the
// Delete key does, and opens the grid's context menu at the new current cell. The picture: the main
// window with the menu painted where it stands, or nothing on a failure.
QPixmap DeletedWithUndo(window::TFormMain& FormMain, TScriptedDialogs& Dialogs) {
  window::TStringGrid& Grid = *FormMain.StringGrid;
  const auto CellPoint = [&Grid](int ARow) {
    return Grid.visualRect(Grid.model()->index(ARow - 1, 1)).center();
  };
  Grid.scrollToTop();
  Click(Grid.viewport(), CellPoint(8));
  Click(Grid.viewport(), CellPoint(19), Qt::ShiftModifier);
  Dialogs.Yes = true;
  FormMain.ActionDeleteHighlighted->trigger();
  Settle();
  if (FormMain.Store.RecordCount() != 276 || Grid.Row() != 8) {
    std::fprintf(stderr, "the rows were not deleted: %d records\n", FormMain.Store.RecordCount());
    return QPixmap();
  }
  FormMain.StringGridContextMenu(Grid.viewport()->mapToGlobal(CellPoint(8) + QPoint(40, 4)));
  QMenu& Menu = *FormMain.MenuGrid;
  WaitExposed(Menu);
  Menu.setActiveAction(FormMain.ActionUndo);
  Settle();
  std::fprintf(stderr, "%s\n", qPrintable(FormMain.StaticTextStatus->text()));
  QPixmap Picture = FormMain.grab();
  QPainter Painter(&Picture);
  Painter.drawPixmap(FormMain.mapFromGlobal(Menu.pos()), Menu.grab());
  return Picture;
}

}  // namespace

// A text file drawn line by line in the fixed-width font, with a margin; nothing on a failure.
QPixmap TextPicture(const QString& FileName) {
  QFile File(FileName);
  if (!File.open(QIODevice::ReadOnly)) return QPixmap();
  const QStringList Lines = QString::fromUtf8(File.readAll()).split(u'\n');
  QFont Font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Font.setPointSize(10);
  const QFontMetrics Metrics(Font);
  int Width = 0;
  for (const QString& Text : Lines) Width = std::max(Width, Metrics.horizontalAdvance(Text));
  const int Margin = 12;
  QPixmap Picture(Width + 2 * Margin,
                  static_cast<int>(Lines.size()) * Metrics.lineSpacing() + 2 * Margin);
  Picture.fill(Qt::white);
  QPainter Painter(&Picture);
  Painter.setFont(Font);
  Painter.setPen(Qt::black);
  for (qsizetype Index = 0; Index < Lines.size(); ++Index) {
    Painter.drawText(Margin,
                     Margin + Metrics.ascent() + static_cast<int>(Index) * Metrics.lineSpacing(),
                     Lines[Index]);
  }
  return Picture;
}

int main(int argc, char* argv[]) {
  window::TApplication Application(argc, argv);
  QStringList Arguments = QApplication::arguments();
  if (Arguments.size() == 4 && Arguments[1] == QStringLiteral("--text")) {
    const QPixmap Picture = TextPicture(Arguments[2]);
    if (Picture.isNull() || !Picture.save(Arguments[3])) {
      std::fprintf(stderr, "cannot picture %s as %s\n", qPrintable(Arguments[2]),
                   qPrintable(Arguments[3]));
      return 1;
    }
    return 0;
  }
  if (Arguments.size() == 4 && Arguments[1] == QStringLiteral("--summary")) {
    TScriptedDialogs Dialogs(Arguments[2]);
    Application.SetDialogs(&Dialogs);
    window::TFormMain FormMain(Dialogs, Application.Settings());
    // The error box of a record that cannot be shown is written out, not fatal: the file's days
    // are the picture.
    OpenAndChoose(FormMain);
    FormMain.ButtonSummary->click();
    window::TFormSummary& Summary = *FormMain.FormSummary;
    WaitExposed(Summary);
    Settle();
    QTableView& Table = *Summary.TableDays;
    const QModelIndex Index = Table.model()->index(9, 0);
    Table.scrollTo(Index);
    Click(Table.viewport(), Table.visualRect(Index).center());
    Settle();
    std::fprintf(stderr, "%s\n%s\n", qPrintable(Summary.LabelSummary->text()),
                 qPrintable(FormMain.LabelS->text()));
    const QPixmap Picture = AsPlaced(FormMain, {&FormMain, &Summary});
    if (!Picture.save(Arguments[3])) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(Arguments[3]));
      return 1;
    }
    return 0;
  }
  if ((Arguments.size() == 4 || Arguments.size() == 5) &&
      Arguments[1] == QStringLiteral("--chart")) {
    TScriptedDialogs Dialogs(Arguments[2]);
    Application.SetDialogs(&Dialogs);
    window::TFormMain FormMain(Dialogs, Application.Settings());
    OpenAndChoose(FormMain);
    for (const QString& Error : Dialogs.Errors) std::fprintf(stderr, "%s\n", qPrintable(Error));
    FormMain.ButtonChart->click();
    window::TFormChart& Chart = *FormMain.FormChart;
    WaitExposed(Chart);
    Settle();
    if (Arguments.size() == 5) {
      // Time stamps count days from 30 December 1899.
      const QDate Day = QDate::fromString(Arguments[4], Qt::ISODate);
      if (!Day.isValid()) {
        std::fprintf(stderr, "not a day: %s\n", qPrintable(Arguments[4]));
        return 2;
      }
      const double From = static_cast<double>(QDate(1899, 12, 30).daysTo(Day));
      Chart.ZoomTo(From, From + 1.0);
      Settle();
    }
    if (!Chart.grab().save(Arguments[3])) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(Arguments[3]));
      return 1;
    }
    return 0;
  }
  if (Arguments.size() == 6 && Arguments[1] == QStringLiteral("--undo")) {
    const QString Copy = Arguments[3];
    QFile::remove(Copy);
    if (!QFile::copy(Arguments[2], Copy)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(Copy));
      return 1;
    }
    TScriptedDialogs Dialogs(Copy);
    Application.SetDialogs(&Dialogs);
    window::TFormMain FormMain(Dialogs, Application.Settings());
    OpenAndChoose(FormMain);
    if (!Dialogs.Errors.isEmpty()) return 1;
    // The path as the picture shows it, the same for everyone who makes it.
    FormMain.StaticTextFile->SetText(QStringLiteral("File : ") + Arguments[4]);
    const QPixmap Picture = DeletedWithUndo(FormMain, Dialogs);
    if (Picture.isNull() || !Dialogs.Errors.isEmpty()) return 1;
    if (!Picture.save(Arguments[5])) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(Arguments[5]));
      return 1;
    }
    return 0;
  }
  if (Arguments.size() == 5 && Arguments[1] == QStringLiteral("--repair")) {
    TScriptedDialogs Dialogs(Arguments[2]);
    Application.SetDialogs(&Dialogs);
    window::TFormMain FormMain(Dialogs, Application.Settings());
    OpenAndChoose(FormMain);
    // The planted records that cannot be shown bring their error boxes, as for a user.
    for (const QString& Error : Dialogs.Errors) std::fprintf(stderr, "%s\n", qPrintable(Error));
    FormMain.StaticTextFile->SetText(QStringLiteral("File : ") + Arguments[3]);
    FormMain.ButtonRepair->click();
    window::TFormRepair& Repair = *FormMain.FormRepair;
    WaitExposed(Repair);
    Repair.ComboBoxRepair->setCurrentIndex(1);
    Repair.ButtonPreview->click();
    Settle();
    std::fprintf(stderr, "%s\n", qPrintable(Repair.LabelSummary->text()));
    if (Repair.Model().rowCount() == 0) {
      std::fprintf(stderr, "the preview shows no change\n");
      return 1;
    }
    if (!AsPlaced(FormMain, {&FormMain, &Repair}).save(Arguments[4])) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(Arguments[4]));
      return 1;
    }
    return 0;
  }
  const bool WithCheck = Arguments.size() > 1 && Arguments[1] == QStringLiteral("--check");
  const bool WithDates = Arguments.size() > 1 && Arguments[1] == QStringLiteral("--dates");
  const bool Readable = Arguments.size() > 1 && Arguments[1] == QStringLiteral("--readable");
  if (WithCheck || WithDates || Readable) Arguments.removeAt(1);
  if (Arguments.size() != (WithCheck ? 4 : 3)) {
    std::fprintf(stderr,
                 "usage: meteodat-window-screenshot HISTORY-FILE OUT.png\n"
                 "       meteodat-window-screenshot --check HISTORY-FILE COPY OUT.png\n"
                 "       meteodat-window-screenshot --chart HISTORY-FILE OUT.png [DAY]\n"
                 "       meteodat-window-screenshot --dates HISTORY-FILE OUT.png\n"
                 "       meteodat-window-screenshot --readable HISTORY-FILE OUT.png\n"
                 "       meteodat-window-screenshot --undo HISTORY-FILE COPY SHOWN-NAME OUT.png\n"
                 "       meteodat-window-screenshot --repair HISTORY-FILE SHOWN-NAME OUT.png\n"
                 "       meteodat-window-screenshot --summary HISTORY-FILE OUT.png\n"
                 "       meteodat-window-screenshot --text TEXT-FILE OUT.png\n");
    return 2;
  }
  const QString History = WithCheck ? Arguments[2] : Arguments[1];
  const QString Out = Arguments.back();
  if (WithCheck && !WriteSpoilt(Arguments[1], History)) {
    std::fprintf(stderr, "cannot write a spoilt copy of %s\n", qPrintable(Arguments[1]));
    return 1;
  }
  TScriptedDialogs Dialogs(History);
  Application.SetDialogs(&Dialogs);
  window::TFormMain FormMain(Dialogs, Application.Settings());
  OpenAndChoose(FormMain);
  QPixmap Picture;
  if (Readable) {
    if (!Dialogs.Errors.isEmpty()) return 1;
    Picture = ReadableAtTheLayoutsSizes(FormMain);
    if (Picture.isNull()) return 1;
  } else if (WithDates) {
    if (!Dialogs.Errors.isEmpty()) return 1;
    Picture = WorkByDate(FormMain);
    if (Picture.isNull() || !Dialogs.Errors.isEmpty()) return 1;
  } else if (!WithCheck) {
    if (!Dialogs.Errors.isEmpty()) return 1;
    Picture = FormMain.grab();
  } else {
    // The record whose dew point cannot be made stops the refill's check with its error box,
    // as it does for a user; the Check window then finds it.
    if (Dialogs.Errors != QStringList{QStringLiteral("Floating point division by zero.")}) {
      return 1;
    }
    FormMain.ButtonCheck->click();
    window::TFormCheck& Check = *FormMain.FormCheck;
    WaitExposed(Check);
    Settle();
    window::TFindingList& List = *Check.ListFindings;
    for (int Row = 0; Row < List.model()->rowCount(); ++Row) {
      if (List.Model().FindingAt(Row).RecordNumber == 14) {
        const QModelIndex Index = List.model()->index(Row, 0);
        Click(List.viewport(), List.visualRect(Index).center());
        break;
      }
    }
    Settle();
    if (FormMain.SelectedRow != 14) {
      std::fprintf(stderr, "the finding of record 14 was not chosen\n");
      return 1;
    }
    std::fprintf(stderr, "%s\n", qPrintable(FormMain.StaticTextStatus->toolTip()));
    Picture = AsPlaced(FormMain, {&FormMain, &Check});
  }
  if (!Picture.save(Out)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(Out));
    return 1;
  }
  return 0;
}
