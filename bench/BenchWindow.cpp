// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-bench-window [FOLDER]: drives the real main window on the offscreen platform with a
// generated 1,000,000-record history file: Open until its refill has ended, Delete Index of the
// first record with its refill, scrolling to the last row and painting it, and the peak memory
// of the process. Then the data check on 1,000,000 records of which 1 % are bad: the Check
// window's list shown after the click on Check, and "Delete records" of the 10,000 records found
// with its refill; and a list of a million findings (every record bad): shown, sorted, scrolled
// to its end. Then the Chart window: the click on Chart until all its panes are painted, and
// zoom and pan steps redrawn and painted (median and 95th percentile). Then the undo history: a block of 100,000 and of
// 10,000 highlighted rows of the million deleted (the question answered), undone and redone, each
// with its refill and the grid painted. Last the Chart window again over 10,000,000 records a
// minute apart, against twice the targets. The files go to a fresh folder inside FOLDER (default:
// the build folder) and are removed at the end. Figures only: it exits 0 whether the targets are
// met or not.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QString>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "tools/HistoryGenerator.h"
#include "window/Application.h"
#include "window/Dialogs.h"
#include "window/FindingList.h"
#include "window/FormChart.h"
#include "window/FormCheck.h"
#include "window/FormMain.h"
#include "window/RecordGrid.h"
#include "presentation/ParallelRecords.h"

namespace {

using bench::Median;
using bench::PeakMegabytes;
using bench::Seconds;
using bench::Verdict;

constexpr std::uint32_t RecordCount = 1'000'000;
constexpr int Runs = 5;

// Answers every open dialog with one file, every question with Yes and the question whether to
// save first with Discard. An error box makes the
// run fail, but for the text of ExpectedError, which is counted.
class TBenchDialogs : public window::TDialogs {
 public:
  std::optional<QString> GetOpenFileName(const window::TFileDialogRequest&) override {
    return FileName;
  }
  std::optional<QString> GetSaveFileName(const window::TFileDialogRequest&) override {
    return std::nullopt;
  }
  void ShowError(const QString&, const QString& Text) override {
    if (!ExpectedError.isEmpty() && Text == ExpectedError) {
      ++ExpectedErrors;
      return;
    }
    throw std::runtime_error("error box: " + Text.toStdString());
  }
  bool Confirm(const QString&, const QString& Text) override {
    Questions.push_back(Text);
    return true;
  }
  // The next Open goes on without the deletions of the last.
  window::TSaveAnswer AskToSave(const QString&, const QString&) override {
    return window::TSaveAnswer::Discard;
  }
  QString FileName;
  QString ExpectedError;
  int ExpectedErrors = 0;
  QStringList Questions;
};

constexpr std::size_t RecordSize = 56;

void PutSingle(std::vector<std::uint8_t>& Bytes, std::size_t Record, std::size_t Offset,
               float Value) {
  bench::PutSingle(Bytes.data() + Record * RecordSize + Offset, Value);
}

// A generated history with BadShare of its records spoilt the ways a station spoils them: a
// 999 degree reading, a humidity of 0, a sensor's "no data" -99.9, a wind of 99.9 m/s, and
// blocks of ten all-zero records from a failed download (dated 30 December 1899, humidity 0).
// Each spoilt record is one the check finds; the others are plausible. Returns the number of
// spoilt records.
std::uint32_t WriteSpoiltHistory(const std::string& FileName, std::uint32_t Count,
                                 double BadShare) {
  std::vector<std::uint8_t> Bytes = bench::GenerateHistory(Count);
  std::mt19937_64 Random(7);
  constexpr std::uint32_t Chunk = 1000;
  constexpr std::uint32_t Block = 10;
  const auto PerChunk = static_cast<std::uint32_t>(BadShare * Chunk + 0.5);
  std::uint32_t Spoilt = 0;
  for (std::uint32_t First = 0; First + Chunk <= Count; First += Chunk) {
    // Every fifth chunk has a block of zero records at its end instead of single ones.
    const bool WithBlock = (First / Chunk) % 5 == 0 && PerChunk >= Block;
    const std::uint32_t Singles = PerChunk - (WithBlock ? Block : 0);
    std::vector<std::uint32_t> Places(Chunk - 2 * Block);
    for (std::uint32_t Index = 0; Index < Places.size(); ++Index) Places[Index] = Index;
    std::shuffle(Places.begin(), Places.end(), Random);
    for (std::uint32_t Index = 0; Index < Singles; ++Index) {
      const std::size_t Record = First + Places[Index];
      using history::THistoryRecord;
      switch (Index % 4) {
        case 0:
          PutSingle(Bytes, Record, THistoryRecord::OffsetTempOutdoor, 999.0f);
          break;
        case 1:
          PutSingle(Bytes, Record, THistoryRecord::OffsetHumidityOutdoor, 0.0f);
          break;
        case 2:
          PutSingle(Bytes, Record, THistoryRecord::OffsetTempOutdoor, -99.9f);
          break;
        default:
          PutSingle(Bytes, Record, THistoryRecord::OffsetWindSpeed, 99.9f);
          break;
      }
    }
    Spoilt += Singles;
    if (WithBlock) {
      std::memset(Bytes.data() + (std::size_t{First} + Chunk - Block) * RecordSize, 0,
                  Block * RecordSize);
      Spoilt += Block;
    }
  }
  bench::WriteBytes(FileName, Bytes);
  return Spoilt;
}

// Every record spoilt: a million findings.
void WriteAllBadHistory(const std::string& FileName, std::uint32_t Count) {
  std::vector<std::uint8_t> Bytes = bench::GenerateHistory(Count);
  for (std::size_t Record = 0; Record < Count; ++Record) {
    PutSingle(Bytes, Record, history::THistoryRecord::OffsetTempOutdoor,
              Record % 2 == 0 ? 999.0f : -99.9f);
  }
  bench::WriteBytes(FileName, Bytes);
}

void Settle() {
  for (int Round = 0; Round < 3; ++Round) QApplication::processEvents();
}

// The data check in the window, on FormMain after the benchmark above, with files in Folder.
void RunCheckBenchmark(TBenchDialogs& Dialogs, window::TFormMain& FormMain,
                       const bench::TScratchFolder& Folder) {
  const std::string Spoilt = Folder / "spoilt.dat";
  const std::uint32_t Bad = WriteSpoiltHistory(Spoilt, RecordCount, 0.01);
  Dialogs.FileName = QString::fromStdString(Spoilt);
  // The humidities of 0 stop every refill's check of the texts, as they would for a user.
  Dialogs.ExpectedError = QStringLiteral("Floating point division by zero.");
  window::TFormCheck& Check = *FormMain.FormCheck;
  window::TFindingList& List = *Check.ListFindings;
  // From the click on Check until the window is up and its list painted.
  const auto ShowList = [&] {
    FormMain.ButtonCheck->click();
    while (!Check.windowHandle() || !Check.windowHandle()->isExposed()) {
      QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    List.viewport()->repaint();
  };

  std::vector<double> Shows, Makes, Deletes, DeletesAlone;
  int Findings = 0;
  std::size_t Chosen = 0;
  std::int32_t Deleted = 0;
  int FindingsLeft = 0;
  for (int Run = 0; Run < Runs; ++Run) {
    // With the Check window closed an Open makes no list.
    FormMain.ButtonOpen->click();
    Settle();
    Shows.push_back(Seconds(ShowList));
    Findings = List.Model().rowCount();
    Settle();
    Makes.push_back(Seconds([&] { Check.MakeList(*FormMain.StringGrid->Model().Formatter()); }));
    List.selectAll();
    const std::vector<std::int32_t> Numbers = Check.ChosenRecords();
    Chosen = Numbers.size();
    const std::int32_t Before = FormMain.Store.RecordCount();
    Deletes.push_back(Seconds([&] { Check.ButtonDeleteRecords->click(); }));
    Deleted = Before - FormMain.Store.RecordCount();
    FindingsLeft = List.Model().rowCount();
    Settle();
    Check.close();
    Settle();
    history::TRecordStore Store;
    Store.LoadFromFile(Spoilt);
    DeletesAlone.push_back(Seconds([&] { Store.DeleteRecords(Numbers); }));
  }
  const int RefillErrors = Dialogs.ExpectedErrors;

  // A million findings: every record out of range.
  const std::string AllBad = Folder / "all-bad.dat";
  WriteAllBadHistory(AllBad, RecordCount);
  Dialogs.FileName = QString::fromStdString(AllBad);
  FormMain.ButtonOpen->click();
  Settle();
  const double MillionShow = Seconds(ShowList);
  const int MillionFindings = List.Model().rowCount();
  Settle();
  const double MillionSort = Seconds([&] {
    List.sortByColumn(window::FindingColumnValue, Qt::AscendingOrder);
    List.viewport()->repaint();
  });
  Settle();
  const double MillionScroll = Seconds([&] {
    List.scrollToBottom();
    List.viewport()->repaint();
  });
  Settle();
  const double MillionChoose = Seconds([&] { Check.ListFindingsChoose(MillionFindings - 1); });
  const double Peak = PeakMegabytes();
  Check.close();
  Settle();

  const double Show = Median(Shows);
  const double Delete = Median(Deletes);
  std::printf("check: %u records, %u of them spoilt (1 %%): %d findings\n", RecordCount, Bad,
              Findings);
  std::printf(
      "Check clicked until its list is painted: %7.1f ms (median of %d; target 500 ms: %s)\n",
      Show * 1e3, Runs, Verdict(Show <= 0.5));
  std::printf("  of which the check and the list about  %7.1f ms\n", Median(Makes) * 1e3);
  std::printf(
      "Delete records of %zu records + refill: %7.1f ms (median of %d; target 500 ms: %s)\n",
      Chosen, Delete * 1e3, Runs, Verdict(Delete <= 0.5));
  std::printf("  of which DeleteRecords alone about     %7.1f ms\n", Median(DeletesAlone) * 1e3);
  std::printf("  records deleted %d, findings left %d, error boxes of the refills %d\n", Deleted,
              FindingsLeft, RefillErrors);
  std::printf(
      "a million findings (%d): Check until painted %.1f ms, sorted by value and painted %.1f "
      "ms, scrolled to the last and painted %.1f ms, the last chosen in the grid %.1f ms\n",
      MillionFindings, MillionShow * 1e3, MillionSort * 1e3, MillionScroll * 1e3,
      MillionChoose * 1e3);
  std::printf("peak memory (VmHWM) after the check:     %.1f MB\n", Peak);
}

// The share Fraction (0.95 for the 95th percentile) of Values at or below it.
double Percentile(std::vector<double> Values, double Fraction) {
  std::sort(Values.begin(), Values.end());
  if (Values.empty()) return 0.0;
  const auto Index = static_cast<std::size_t>(Fraction * static_cast<double>(Values.size() - 1));
  return Values[Index];
}

// The Chart window over the store FormMain holds: opened with every pane, then stepped by the
// mouse wheel and panned, each step redrawn and painted. The targets for 1,000,000 records
// times Slack.
void RunChartBenchmark(window::TFormMain& FormMain, double Slack) {
  const auto PaintAll = [&] {
    // The panes replot on the next turn of the event loop, then paint.
    QApplication::processEvents();
    for (window::TChartPaneView* View : FormMain.FormChart->ChartViews) {
      if (View->isVisible()) View->repaint();
    }
  };
  std::vector<double> Shows, Steps;
  for (int Run = 0; Run < Runs; ++Run) {
    FormMain.FormChart->close();
    Settle();
    Shows.push_back(Seconds([&] {
      FormMain.ButtonChart->click();
      QApplication::processEvents();
      PaintAll();
    }));
    window::TFormChart& Chart = *FormMain.FormChart;
    QWidget* View = Chart.ChartViews[0];
    const QPointF At(View->width() / 2.0, View->height() / 2.0);
    // Twenty notches in, then twenty out; at the closest zoom ten pans of a twentieth of the
    // span each way.
    for (int Step = 0; Step < 40; ++Step) {
      QWheelEvent Wheel(At, View->mapToGlobal(At), QPoint(), QPoint(0, Step < 20 ? 120 : -120),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      Steps.push_back(Seconds([&] {
        QApplication::sendEvent(View, &Wheel);
        PaintAll();
      }));
      if (Step != 19) continue;
      for (int Pan = 0; Pan < 20; ++Pan) {
        Steps.push_back(Seconds([&] {
          Chart.PanBy((Chart.To() - Chart.From()) * (Pan < 10 ? 0.05 : -0.05));
          PaintAll();
        }));
      }
    }
  }
  const double Show = Median(Shows);
  const double Median50 = Median(Steps);
  const double Slow = Percentile(Steps, 0.95);
  std::printf("chart: %d records, every pane\n", FormMain.Store.RecordCount());
  std::printf(
      "Chart clicked until its panes are painted: %6.1f ms (median of %d; target %.0f ms: %s)\n",
      Show * 1e3, Runs, 300 * Slack, Verdict(Show <= 0.3 * Slack));
  std::printf(
      "a zoom or pan step, redrawn and painted: %6.1f ms at the median (of %zu; target %.0f ms: "
      "%s), %.1f ms at the 95th percentile (target %.0f ms: %s), slowest %.1f ms\n",
      Median50 * 1e3, Steps.size(), 10 * Slack, Verdict(Median50 <= 0.01 * Slack), Slow * 1e3,
      16 * Slack, Verdict(Slow <= 0.016 * Slack),
      *std::max_element(Steps.begin(), Steps.end()) * 1e3);
  std::fflush(stdout);
  FormMain.FormChart->close();
}

// The undo history in the window, on the million records of History: a block of highlighted
// rows at the start (every later record moves) deleted by "Delete highlighted records", then
// undone and redone, each step with its refill and a paint of the grid.
void RunUndoBenchmark(TBenchDialogs& Dialogs, window::TFormMain& FormMain,
                      const std::string& History) {
  Dialogs.FileName = QString::fromStdString(History);
  Dialogs.ExpectedError.clear();
  window::TStringGrid& Grid = *FormMain.StringGrid;
  // A click in row 1, then a Shift+click in row Last, as a user highlights them.
  const auto Highlight = [&](int Last) {
    Grid.ChooseCellInView(2, 1);
    const QModelIndex Index = Grid.model()->index(Last - 1, 1);
    Grid.scrollTo(Index);
    const QPointF Point = Grid.visualRect(Index).center();
    const QPointF Global = Grid.viewport()->mapToGlobal(Point);
    QMouseEvent Press(QEvent::MouseButtonPress, Point, Global, Qt::LeftButton, Qt::LeftButton,
                      Qt::ShiftModifier);
    QApplication::sendEvent(Grid.viewport(), &Press);
    QMouseEvent Release(QEvent::MouseButtonRelease, Point, Global, Qt::LeftButton, Qt::NoButton,
                        Qt::ShiftModifier);
    QApplication::sendEvent(Grid.viewport(), &Release);
  };
  const auto Painted = [&](QAction* Action) {
    return Seconds([&] {
      Action->trigger();
      Grid.viewport()->repaint();
    });
  };
  for (const int Block : {100'000, 10'000}) {
    std::vector<double> Deletes, Undos, Redos;
    std::int32_t Left = 0;
    std::int32_t Restored = 0;
    for (int Run = 0; Run < Runs; ++Run) {
      FormMain.ButtonOpen->click();
      Settle();
      Highlight(Block);
      Settle();
      Deletes.push_back(Painted(FormMain.ActionDeleteHighlighted));
      Left = FormMain.Store.RecordCount();
      Settle();
      Undos.push_back(Painted(FormMain.ActionUndo));
      Restored = FormMain.Store.RecordCount();
      Settle();
      Redos.push_back(Painted(FormMain.ActionRedo));
      Settle();
    }
    const double Delete = Median(Deletes);
    std::printf("undo: %d highlighted rows of %u (%d left, %d after the undo)\n", Block,
                RecordCount, Left, Restored);
    if (Block == 100'000) {
      std::printf(
          "  deleted + refill + paint:              %7.1f ms (median of %d; target 300 ms: %s)\n",
          Delete * 1e3, Runs, Verdict(Delete <= 0.3));
    } else {
      std::printf("  deleted + refill + paint:              %7.1f ms (median of %d)\n",
                  Delete * 1e3, Runs);
    }
    std::printf("  undone + refill + paint:               %7.1f ms (median of %d)\n",
                Median(Undos) * 1e3, Runs);
    std::printf("  redone + refill + paint:               %7.1f ms (median of %d)\n",
                Median(Redos) * 1e3, Runs);
  }
  std::printf("  questions asked: %lld, the last \"%s\"\n",
              static_cast<long long>(Dialogs.Questions.size()),
              qPrintable(Dialogs.Questions.isEmpty() ? QString() : Dialogs.Questions.back()));
  std::printf("peak memory (VmHWM) at the end:          %.1f MB\n", PeakMegabytes());
  std::fflush(stdout);
}

void RunBenchmark(window::TApplication& Application, const std::string& Parent) {
  const bench::TScratchFolder Folder(Parent);
  const std::string History = Folder / "history.dat";
  bench::WriteHistoryFile(History, RecordCount, 0);

  TBenchDialogs Dialogs;
  Dialogs.FileName = QString::fromStdString(History);
  Application.SetDialogs(&Dialogs);
  window::TFormMain FormMain(Dialogs, Application.Settings());
  FormMain.show();
  while (!FormMain.windowHandle() || !FormMain.windowHandle()->isExposed()) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  Settle();
  window::TStringGrid& Grid = *FormMain.StringGrid;
  const auto Paint = [&] {
    Grid.viewport()->repaint();
    Grid.verticalHeader()->viewport()->repaint();
  };

  // The first Open of the process, as a user starts: its peak memory is the program's.
  const double FirstOpen = Seconds([&] { FormMain.ButtonOpen->click(); });
  const double FirstPaint = Seconds(Paint);
  const double PeakAfterOpen = PeakMegabytes();

  std::vector<double> Opens, Loads, Checks, Deletes, Scrolls, Grabs;
  for (int Run = 0; Run < Runs; ++Run) {
    Opens.push_back(Seconds([&] { FormMain.ButtonOpen->click(); }));
    Settle();
  }
  for (int Run = 0; Run < Runs; ++Run) {
    // Row 1 chosen: the deletion moves every other record.
    FormMain.SelectedRow = 1;
    Deletes.push_back(Seconds([&] { FormMain.ButtonDelete->click(); }));
    Settle();
  }
  for (int Run = 0; Run < Runs; ++Run) {
    Grid.scrollToTop();
    Paint();
    Settle();
    Scrolls.push_back(Seconds([&] {
      Grid.scrollToBottom();
      Paint();
    }));
    Grid.scrollToTop();
    Settle();
    Grabs.push_back(Seconds([&] {
      Grid.scrollToBottom();
      (void)Grid.grab();
    }));
  }
  const QString LastRow =
      Grid.model()->headerData(Grid.model()->rowCount() - 1, Qt::Vertical).toString();
  const double Peak = PeakMegabytes();

  // The two parts of an Open that grow with the file, on a second store (after the peak was
  // taken, since that store is the benchmark's own).
  for (int Run = 0; Run < Runs; ++Run) {
    history::TRecordStore Store;
    Loads.push_back(Seconds([&] { Store.LoadFromFile(History); }));
    Checks.push_back(
        Seconds([&] { presentation::CheckRecords(Store, *Grid.Model().Formatter()); }));
  }
  const double Open = Median(Opens);
  const double Delete = Median(Deletes);
  const double Scroll = Median(Scrolls);
  std::printf("records: %u (%u after the deletions; last row shown: %s)\n", RecordCount,
              RecordCount - Runs, qPrintable(LastRow));
  std::printf(
      "first Open, until its refill has ended: %7.1f ms (target 600 ms: %s; its first "
      "paint %.1f ms)\n",
      FirstOpen * 1e3, Verdict(FirstOpen <= 0.6), FirstPaint * 1e3);
  std::printf(
      "Open again, until its refill has ended: %7.1f ms (median of %d; target 600 ms: %s)\n",
      Open * 1e3, Runs, Verdict(Open <= 0.6));
  std::printf("  of which LoadFromFile about           %7.1f ms\n", Median(Loads) * 1e3);
  std::printf("  and the failure check about           %7.1f ms\n", Median(Checks) * 1e3);
  std::printf(
      "Delete Index of record 1 plus refill:   %7.1f ms (median of %d; target 300 ms: %s)\n",
      Delete * 1e3, Runs, Verdict(Delete <= 0.3));
  std::printf("scroll to the last row and paint it:    %7.1f ms (median of %d; target 50 ms: %s)\n",
              Scroll * 1e3, Runs, Verdict(Scroll <= 0.05));
  std::printf("  the same with a grab of the grid:     %7.1f ms\n", Median(Grabs) * 1e3);
  std::printf("peak memory (VmHWM) after the first Open:  %.1f MB (target 200 MB: %s)\n",
              PeakAfterOpen, Verdict(PeakAfterOpen < 200));
  std::printf("peak memory (VmHWM) after all of the above: %.1f MB (target 200 MB: %s)\n", Peak,
              Verdict(Peak < 200));
  std::fflush(stdout);

  RunChartBenchmark(FormMain, 1.0);
  RunCheckBenchmark(Dialogs, FormMain, Folder);
  RunUndoBenchmark(Dialogs, FormMain, History);

  // The chart of ten times the records, within twice the targets: a minute apart, the 19 years
  // of a station that keeps every minute (5 minutes apart they would reach back to 1930, and the
  // check would find every record before 1990 bad).
  const std::string Large = Folder / "large.dat";
  bench::WriteHistoryFile(Large, 10 * RecordCount, 0, 1, 1440);
  std::filesystem::remove(History);
  Dialogs.FileName = QString::fromStdString(Large);
  FormMain.ButtonOpen->click();
  Settle();
  RunChartBenchmark(FormMain, 2.0);
  Application.SetDialogs(nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  window::TApplication Application(argc, argv);
  const QStringList Arguments = QApplication::arguments();
  return bench::Guarded("meteodat-bench-window", [&] {
    RunBenchmark(Application,
                 Arguments.size() > 1 ? Arguments[1].toStdString() : METEODAT_BUILD_DIR);
  });
}
