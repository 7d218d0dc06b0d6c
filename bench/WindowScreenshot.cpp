// meteodat-window-screenshot HISTORY-FILE OUT.png: opens HISTORY-FILE in the main window as a
// user would (the open dialog answered with it), widens one column, chooses a cell, and saves a
// picture of the window's client area. Run by scripts/screenshot under a virtual X display.
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QWindow>

#include <cstdio>
#include <optional>
#include <utility>

#include "main/Application.h"
#include "main/Dialogs.h"
#include "main/FormMain.h"
#include "main/RecordGrid.h"

namespace {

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
    Failed = true;
  }
  bool Failed = false;

 private:
  QString FFileName;
};

void Click(QWidget* Widget, const QPoint& Point) {
  const QPointF Local(Point);
  const QPointF Global(Widget->mapToGlobal(Point));
  QMouseEvent Press(QEvent::MouseButtonPress, Local, Global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(Widget, &Press);
  QMouseEvent Release(QEvent::MouseButtonRelease, Local, Global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(Widget, &Release);
}

}  // namespace

int main(int argc, char* argv[]) {
  window::TApplication Application(argc, argv);
  const QStringList Arguments = QApplication::arguments();
  if (Arguments.size() != 3) {
    std::fprintf(stderr, "usage: meteodat-window-screenshot HISTORY-FILE OUT.png\n");
    return 2;
  }
  TScriptedDialogs Dialogs(Arguments[1]);
  Application.SetDialogs(&Dialogs);
  window::TFormMain FormMain(Dialogs, Application.Settings());
  FormMain.show();
  while (!FormMain.windowHandle() || !FormMain.windowHandle()->isExposed()) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  FormMain.ButtonOpen->click();
  window::TStringGrid& Grid = *FormMain.StringGrid;
  // The dew point's column widened as a user would drag it, so that its whole header shows.
  QHeaderView& Header = *Grid.horizontalHeader();
  const QString DewPoint = Grid.model()->headerData(5, Qt::Horizontal).toString();
  Header.resizeSection(5, Header.fontMetrics().horizontalAdvance(DewPoint) + 12);
  Grid.setFocus();
  const QModelIndex Cell = Grid.model()->index(4, 2);
  Click(Grid.viewport(), Grid.visualRect(Cell).center());
  for (int Round = 0; Round < 10; ++Round) QApplication::processEvents();
  if (Dialogs.Failed) return 1;
  if (!FormMain.grab().save(Arguments[2])) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(Arguments[2]));
    return 1;
  }
  return 0;
}
