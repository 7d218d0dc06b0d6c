// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "history/RecordStore.h"
#include "history/UndoHistory.h"
#include "presentation/RegionalSettings.h"
#include "window/Dialogs.h"

class QAction;
class QCloseEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMenu;
class QMimeData;
class QPushButton;

namespace repair {
struct TPlan;
}

namespace window {

class TFormChart;
class TFormCheck;
class TFormSummary;
class TFormDeleteRange;
class TFormGoTo;
class TFormRepair;
class TFixedText;
class TSpinEdit;
class TStaticText;
class TStringGrid;

// The main window: the record store, its grid view and the four commands; the Check, Chart, Go
// to and Delete range windows; the range taken from the grid, the dates of the range and a
// status line; the deletion of highlighted rows and of a range, and the undo and redo of every
// deletion. Every command runs to its end inside its click handler and catches nothing for
// good: an error goes on to the central error handler (TApplication) and leaves the state the
// command had reached.
class TFormMain : public QWidget {
  Q_OBJECT

 public:
  // Creates the window with its controls, the store empty and SelectedRow 0, then runs
  // FormCreate. Dialogs shows the file dialogs; Settings are the regional settings in force,
  // read again at every refill and export (the object behind the reference may change between
  // commands).
  TFormMain(TDialogs& Dialogs, const presentation::TRegionalSettings& Settings,
            QWidget* Parent = nullptr);
  ~TFormMain() override;

  // The records of the file opened last, less those deleted since.
  history::TRecordStore Store;
  // Every deletion since that Open, to undo and redo, and where the last save lies among them.
  history::TUndoHistory UndoHistory;
  // The row of the cell the grid's selection event last reported, the grid's current row; 0
  // before any, and after a refill that leaves no cell current (an Open).
  std::int32_t SelectedRow = 0;

  QWidget* Panel1;
  QPushButton* ButtonOpen;
  TStaticText* StaticTextFile;
  QWidget* Panel3;
  TStringGrid* StringGrid;
  QWidget* Panel2;
  TStaticText* StaticTextNbRec;
  QPushButton* Button3;
  QPushButton* Button4;
  TSpinEdit* SpinEditIndexBegin;
  TSpinEdit* SpinEditIndexArr;
  QPushButton* ButtonDelete;
  TStaticText* LabelS;
  // Under ButtonDelete, after it in the focus order: opens the Check window.
  QPushButton* ButtonCheck;
#ifdef METEODAT_WITH_CHART
  // Beside ButtonCheck, after it in the focus order: opens the Chart window. Builds without
  // the charts leave it out, and its place free.
  QPushButton* ButtonChart;
#endif
  // Beside ButtonChart, after it in the focus order: opens the Go to window.
  QPushButton* ButtonGoTo;
  // Above ButtonGoTo, after it in the focus order: opens the Repair window.
  QPushButton* ButtonRepair;
  // At the right end of the panel's top row, after ButtonGoTo in the focus order: opens the
  // Summary window.
  QPushButton* ButtonSummary;
  // Under Button3 and Button4, ending beside the range fields: the date-times of the first and
  // the last record that a save would write now.
  TFixedText* StaticTextDateBegin;
  TFixedText* StaticTextDateArr;
  // Under the counter, two lines: the file with its count and unsaved deletions, then the last
  // event of a command (a save, a failed Open or save) until the current cell moves, and
  // otherwise the record that Delete Index would remove.
  TFixedText* StaticTextStatus;

  // The grid's context menu, shown by a right click or the context-menu key: "Use as range",
  // then "Delete highlighted records" (also the Delete key in the grid) and "Delete range…",
  // then "Undo" (Ctrl+Z) and "Redo" (Ctrl+Shift+Z, Ctrl+Y), whose keys work anywhere in the
  // window and in the Check and Delete range windows. While the menu is up, each action is
  // enabled only when it has something to act on.
  QMenu* MenuGrid;
  QAction* ActionUseAsRange;
  QAction* ActionDeleteHighlighted;
  QAction* ActionDeleteRange;
  QAction* ActionUndo;
  QAction* ActionRedo;

  // The Check window, a top-level window of its own; hidden until ButtonCheck is clicked.
  TFormCheck* FormCheck;
#ifdef METEODAT_WITH_CHART
  // The Chart window, likewise; hidden until ButtonChart is clicked.
  TFormChart* FormChart;
#endif
  // The Go to window, likewise; hidden until ButtonGoTo is clicked.
  TFormGoTo* FormGoTo;
  // The Delete range window, likewise; hidden until "Delete range…" is chosen.
  TFormDeleteRange* FormDeleteRange;
  // The Repair window, likewise; hidden until ButtonRepair is clicked.
  TFormRepair* FormRepair;
  // The Summary window, likewise; hidden until ButtonSummary is clicked.
  TFormSummary* FormSummary;

  TFileDialog OpenDialog;
  TFileDialog SaveDialog;

  // Rebuilds the view from the store: the counter, the range fields (1 to RecordCount), the
  // header row, the row count, the current cell, the range's dates, the status line, the Check
  // window's list and the chart while their windows are open, and then the check of every
  // record's texts, made with a new formatter of the settings in force. The current cell stays
  // in its row (the last row when that is gone), highlighted alone, and SelectedRow is its row
  // (0 without one). The first record whose texts fail is named in the status line and offered
  // by the Go to window until a refill finds it gone. Throws its error, unless the refill before
  // threw the same message for the same record (the same bytes, wherever deletions have moved
  // it) since the last Open; the counter, the range fields, the header, the row count, the
  // current cell, the Check window and the status line then already show the store.
  void ShowRecords();

  // The grid's selection event: shows the cell in LabelS ("column row") and makes ARow the
  // SelectedRow. CanSelect stays true.
  void StringGridSelectCell(std::int32_t ACol, std::int32_t ARow, bool& CanSelect);

  void FormCreate();
  // Releases the records and the undo history.
  void FormClose();
  // Open: the file chosen in OpenDialog is loaded and shown. Throws the errors of
  // LoadFromFile (the view unchanged, StaticTextFile already naming the file) and of
  // ShowRecords.
  void ButtonOpenClick();
  // What Open does once FileName is chosen: with unsaved changes, the question whether to save
  // them first (AskToSaveFirst), which may end it; then StaticTextFile names the file, the load,
  // a new undo history, and the refill with no cell current. Throws as ButtonOpenClick, and the
  // errors of a save the question leads to (nothing then opened). A load that fails leaves the
  // undo history, unless it had replaced the records.
  void OpenFile(const QString& FileName);
  // OpenFile of FileName (made absolute) from the event loop, its errors going to the central
  // error handler: for a file named on the command line or dropped on the window.
  void OpenFileLater(const QString& FileName);
  // Save as Dat file: the range of the range fields as a history file. Throws the errors of
  // SaveRangeToFile. Every record written over the open file saves the deletions; a part of
  // them makes the file's difference from the store unknown.
  void BtnSaveDATClick();
  // Save as Ascii file: the range of the range fields as a semicolon-separated text file.
  // Throws the errors of SaveRangeAsCsv.
  void Button4Click();
  // Delete Index: removes record SelectedRow (if there is one) as one step of the undo
  // history and rebuilds the view, the record that took its place current. Throws the errors of
  // ShowRecords and std::bad_alloc (nothing then deleted).
  void ButtonDeleteClick();
  // Check: opens the Check window with the findings of the whole store, made with the
  // formatter of the last refill; brings it to the front when it is open already. Throws
  // std::bad_alloc.
  void ButtonCheckClick();
  // Opens the Summary window with the days of the range fields' records.
  void ButtonSummaryClick();
#ifdef METEODAT_WITH_CHART
  // Chart: opens the Chart window over the store, or brings it to the front when it is open
  // already. Throws std::bad_alloc.
  void ButtonChartClick();
#endif
  // Draws the chart again from the store when the Chart window is open. Does nothing in builds
  // without the charts.
  void RedrawChart();
  // Go to: opens the Go to window, or brings it to the front when it is open already.
  void ButtonGoToClick();
  // Repair: opens the Repair window, or brings it to the front when it is open already.
  void ButtonRepairClick();
  // The Repair window's "Apply": Plan applied as one step of the undo history (the records
  // sorted as merge sorts them when they move across others and AllowReorder is set), then the
  // refill, the first record changed current. Throws repair::ERepairError for a new order not
  // allowed, std::bad_alloc (nothing then changed), and the errors of ShowRecords.
  void FormRepairApply(const repair::TPlan& Plan, bool AllowReorder);
  // The grid's context menu at GlobalPosition. The menu opens and this returns at once.
  void StringGridContextMenu(QPoint GlobalPosition);
  // Use as range: the range fields take the first and the last row of the grid's highlighted
  // rectangle (the current cell alone when nothing more is highlighted); nothing without a
  // current cell.
  void ActionUseAsRangeClick();
  // Delete highlighted records (also the Delete key in the grid): the records of the
  // highlighted rows, those the store holds, after ConfirmAndDeleteRecords. Nothing without a
  // current cell, as Delete Index before a cell is chosen. Throws as ConfirmAndDeleteRecords.
  void ActionDeleteHighlightedClick();
  // Delete range…: opens the Delete range window, its ends the highlighted rows when it has
  // none yet; nothing before the first Open.
  void ActionDeleteRangeClick();
  // Undo (Ctrl+Z): takes back the last deletion not undone, its records back in their places,
  // the first of them current; then the refill. Nothing when there is none. Throws
  // std::bad_alloc (nothing then restored) and the errors of ShowRecords.
  void ActionUndoClick();
  // Redo (Ctrl+Shift+Z, Ctrl+Y): deletes again what the last undo restored, the record that
  // took the first one's place current; then the refill. Throws the errors of ShowRecords.
  void ActionRedoClick();
  // Asks "Delete N records, dated FIRST to LAST?" (Yes or No, No the default) for the records
  // Numbers (ascending, each once, within the store) and on Yes deletes them in one pass as one
  // step of the undo history; the refill then makes the record that took the first one's place
  // current. True when they were deleted. Throws the errors of ShowRecords and std::bad_alloc
  // (nothing then deleted).
  bool ConfirmAndDeleteRecords(std::span<const std::int32_t> Numbers);
  // The Check window's "Delete records", confirmed: removes the records Numbers (ascending)
  // in one pass as one step of the undo history and rebuilds the view, the current cell
  // following its record or, when that is gone, the one that took its place. Throws as
  // ConfirmAndDeleteRecords.
  void FormCheckDeleteRecords(std::span<const std::int32_t> Numbers);
  // With changes not saved in the open file, asks whether to save them first: "Save as Dat
  // file" saves every record as Save as Dat file does (its dialog, its errors), "Discard" goes
  // on, "Cancel" keeps everything. True when the caller may go on: nothing unsaved, Discard, or
  // a save made; false for Cancel or a save cancelled. Throws what the save throws.
  bool AskToSaveFirst();

 protected:
  // With unsaved changes, closes only after AskToSaveFirst lets it; a failed save keeps the
  // window open, its error in the error box.
  void closeEvent(QCloseEvent* Event) override;
  // A drag of one local file (not a folder) is taken, and its drop opens the file.
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  // The steps of the constructor: the controls in their places with their first texts and the
  // focus order; the object names; the grid's selection and the buttons' commands.
  void LayOutControls();
  void NameControls();
  void ConnectCommands();

  // The Check window's list, made again with the grid's formatter when the window is open.
  void MakeCheckList();

  // StaticTextDateBegin and StaticTextDateArr for the range fields' values now; both empty
  // before the first refill.
  void ShowRangeDates();
  // The refill of ShowRecords with the current cell in row CurrentRow (0 for none); Event,
  // unless empty, is then the status line's second line until the current cell moves.
  void ShowRecords(std::int32_t CurrentRow, const QString& Event);
  // StaticTextStatus for the file shown, its unsaved changes and the last event.
  void ShowStatus();
  // The grid's actions enabled for what they can act on now, for the menu.
  void EnableActions();
  // Runs Save, which writes the range First to Last as FileName, and tells its outcome in the
  // status line. Over the open file, a history file of every record saves the changes, anything
  // else makes the file's difference unknown; the save dialogs start in FileName's folder from
  // then on. Throws what Save throws, the status line then telling of the failure.
  void SaveAndReport(const std::string& FileName, std::int32_t First, std::int32_t Last,
                     bool HistoryFile, const std::function<void()>& Save);
  // Save as Dat file of the records First to Last: the dialog, then SaveAndReport. False when
  // the dialog was cancelled. Throws as SaveAndReport.
  bool SaveAsDatFile(std::int32_t First, std::int32_t Last);
  // Deletes Numbers as one step of the undo history and refills, the current cell then in the
  // row RowAfter gives for the step. Throws as ShowRecords and std::bad_alloc.
  void DeleteAndShow(std::span<const std::int32_t> Numbers,
                     const std::function<std::int32_t(const history::TDeletion&)>& RowAfter);

  // The status line's second line: the last event, else the record that cannot be shown, else
  // the record Delete Index would remove.
  QString StatusEvent() const;
  // The status line's second line when no event is to be told: the record of SelectedRow, if
  // the store holds it.
  QString DeleteTarget() const;
  // Forgets the record that cannot be shown once the store no longer holds it at its number,
  // then tells it in the status line and the Go to window.
  void ShowUnshowable();
  // "Record N cannot be shown: MESSAGE" with the record's date in parentheses where it has
  // one, for the record of the last refill's check; empty when there is none.
  QString UnshowableText() const;

  TDialogs& FDialogs;
  const presentation::TRegionalSettings& FSettings;

  // The name (without its folder) of the file opened last with success; empty before.
  QString FFileName;
  // That file's full name as the file layer takes it, to tell a save over it.
  std::string FOpenedFile;
  // The records the last refill showed.
  std::int32_t FShownRecords = 0;
  // The status line's second line.
  QString FLastEvent;
  // The folder of the last successful save, where the save dialogs start; empty before.
  QString FSaveFolder;

  // The first record whose texts fail, as the last refill's check found it, and the error's
  // message; Number 0 when every record had its texts. The error box has told it: the next
  // refill that finds the same bytes and message again stays silent.
  struct TUnshowable {
    std::int32_t Number = 0;
    history::THistoryRecord Record{};
    std::string Message;
  };
  TUnshowable FUnshowable;
};

// The file named on a command line, its program first and Qt's own options already taken out:
// the first argument after the program, or empty when there is none.
QString FileOfCommandLine(const QStringList& Arguments);

// The file a drag carries when the window takes it: a single URL naming a local file that is
// not a folder; empty otherwise.
QString FileOfDrag(const QMimeData& Data);

}  // namespace window
