// meteodat-bench-window [FOLDER]: drives the real main window on the offscreen platform with a
// generated 1,000,000-record history file: Open until its refill has ended, Delete Index of the
// first record with its refill, scrolling to the last row and painting it, and the peak memory
// of the process. The file goes to a fresh folder inside FOLDER (default: the build folder) and
// is removed at the end. Figures only: it exits 0 whether the targets are met or not.
#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QString>
#include <QWindow>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/HistoryGenerator.h"
#include "main/Application.h"
#include "main/Dialogs.h"
#include "main/FormMain.h"
#include "main/RecordGrid.h"
#include "presentation/ParallelRecords.h"

namespace {

constexpr std::uint32_t RecordCount = 1'000'000;
constexpr int Runs = 5;

// Answers every open dialog with one file; an error box makes the run fail.
class TBenchDialogs : public window::TDialogs {
 public:
  std::optional<QString> GetOpenFileName(const window::TFileDialogRequest&) override {
    return FileName;
  }
  std::optional<QString> GetSaveFileName(const window::TFileDialogRequest&) override {
    return std::nullopt;
  }
  void ShowError(const QString&, const QString& Text) override {
    throw std::runtime_error("error box: " + Text.toStdString());
  }
  QString FileName;
};

double Seconds(const std::function<void()>& Timed) {
  const auto Start = std::chrono::steady_clock::now();
  Timed();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

double Median(std::vector<double> Times) {
  std::nth_element(Times.begin(), Times.begin() + Times.size() / 2, Times.end());
  return Times[Times.size() / 2];
}

// The peak resident memory of the process so far, in MB.
double PeakMegabytes() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    if (Line.rfind("VmHWM:", 0) == 0) return std::stod(Line.substr(6)) / 1024.0;
  }
  return -1;
}

void Settle() {
  for (int Round = 0; Round < 3; ++Round) QApplication::processEvents();
}

const char* Verdict(bool Met) { return Met ? "met" : "MISSED"; }

void RunBenchmark(window::TApplication& Application, const std::string& Parent) {
  std::string Folder = Parent + "/meteodat-bench-XXXXXX";
  if (::mkdtemp(Folder.data()) == nullptr) throw std::runtime_error("cannot create a folder");
  const std::string History = Folder + "/history.dat";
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
  Application.SetDialogs(nullptr);
  std::filesystem::remove_all(Folder);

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
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  window::TApplication Application(argc, argv);
  const QStringList Arguments = QApplication::arguments();
  try {
    RunBenchmark(Application,
                 Arguments.size() > 1 ? Arguments[1].toStdString() : METEODAT_BUILD_DIR);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "meteodat-bench-window: %s\n", Error.what());
    return 1;
  }
  return 0;
}
