// SPDX-License-Identifier: GPL-3.0-or-later
#include "window/Dialogs.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStringList>
#include <QStyle>
#include <QTime>
#include <QTreeView>

namespace window {

namespace {

// Sets up and runs the dialog for both opening and saving; they differ only in Mode. The result is
// the chosen path, or nothing when the user cancels.
std::optional<QString> RunFileDialog(QFileDialog::AcceptMode Mode,
                                     const TFileDialogRequest& Request) {
  QFileDialog Dialog(QApplication::activeWindow());
  Dialog.setWindowModality(Qt::ApplicationModal);
  // The column widths below depend on this too: only Qt's own dialog has the tree view they are
  // set on.
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  // The dialog accepts the name of an existing file without a question, so asking before
  // overwriting is left to the caller.
  Dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // A chosen link is returned under its own path, not that of its target.
  Dialog.setOption(QFileDialog::DontResolveSymlinks);
  Dialog.setAcceptMode(Mode);
  // Any name is accepted, also for opening: a missing file is the loader's to report.
  Dialog.setFileMode(QFileDialog::AnyFile);
  Dialog.setNameFilter(QtNameFilter(Request.Filter));
  Dialog.setDirectory(Request.InitialDir);
  // Comes after the folder is set: a FileName with a full path takes the dialog to its own folder.
  if (!Request.FileName.isEmpty()) Dialog.selectFile(Request.FileName);
  Dialog.resize(FileDialogSize(Dialog.screen()));
  // The size and date columns start at widths that cut their texts in this font.
  if (auto* Details = Dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    const QFontMetrics Metrics(Details->font());
    // A sample with two digits in day, month, hour and minute, so that it is about as wide as a
    // short date gets.
    const QString Date =
        QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat);
    // Room for the cell's margins and the column's edge.
    const int Room = 16;
    // In Qt's file list column 1 is the size and column 3 the date.
    Details->header()->resizeSection(
        1, Metrics.horizontalAdvance(QStringLiteral("1023.9 KiB")) + Room);
    Details->header()->resizeSection(3, Metrics.horizontalAdvance(Date) + Room);
  }
  if (Dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList Files = Dialog.selectedFiles();
  if (Files.isEmpty()) return std::nullopt;
  return Files.first();
}

#ifndef Q_OS_WIN
// Folder inside the user's Wine prefix, or the home folder when there is no such folder.
QString WineFolder(const QString& InDriveC) {
  const QString Folder = QDir::homePath() + QStringLiteral("/.wine/drive_c/") + InDriveC;
  // A plain file of that name does not count as the folder.
  return QFileInfo(Folder).isDir() ? Folder : QDir::homePath();
}
#endif

}  // namespace

std::optional<QString> TQtDialogs::GetOpenFileName(const TFileDialogRequest& Request) {
  return RunFileDialog(QFileDialog::AcceptOpen, Request);
}

std::optional<QString> TQtDialogs::GetSaveFileName(const TFileDialogRequest& Request) {
  return RunFileDialog(QFileDialog::AcceptSave, Request);
}

void TQtDialogs::ShowError(const QString& Title, const QString& Text) {
  QMessageBox Box(QMessageBox::Critical, Title, Text, QMessageBox::Ok,
                  QApplication::activeWindow());
  Box.setWindowModality(Qt::ApplicationModal);
  // Must come before exec, which shows the box and returns only when it is closed.
  WidenForTitle(Box);
  Box.exec();
}

bool TQtDialogs::Confirm(const QString& Title, const QString& Text) {
  QMessageBox Box(QMessageBox::Question, Title, Text, QMessageBox::Yes | QMessageBox::No,
                  QApplication::activeWindow());
  // No is both the default and the escape button, so neither a hasty Enter nor Esc confirms.
  Box.setDefaultButton(QMessageBox::No);
  Box.setEscapeButton(QMessageBox::No);
  Box.setWindowModality(Qt::ApplicationModal);
  return Box.exec() == QMessageBox::Yes;
}

TSaveAnswer TQtDialogs::AskToSave(const QString& Title, const QString& Text) {
  QMessageBox Box(QMessageBox::Warning, Title, Text, QMessageBox::NoButton,
                  QApplication::activeWindow());
  QPushButton* Save = Box.addButton(QStringLiteral("Save as Dat file"), QMessageBox::AcceptRole);
  QPushButton* Discard = Box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
  QPushButton* Cancel = Box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
  Box.setDefaultButton(Save);
  // Esc and closing the window count as Cancel.
  Box.setEscapeButton(Cancel);
  Box.setWindowModality(Qt::ApplicationModal);
  WidenForTitle(Box);
  Box.exec();
  // The buttons are the program's own, so the answer is read by comparing the clicked button; for
  // such buttons the result of exec is no standard button. Whatever is neither Save nor Discard is
  // Cancel.
  if (Box.clickedButton() == Save) return TSaveAnswer::Save;
  if (Box.clickedButton() == Discard) return TSaveAnswer::Discard;
  return TSaveAnswer::Cancel;
}

// Passes the public fields on as the request. FileName changes only when a name is confirmed, so a
// cancelled dialog leaves it alone and the next one starts from the last confirmed name.
bool TFileDialog::Execute() {
  const TFileDialogRequest Request{Filter, InitialDir, FileName};
  const std::optional<QString> Confirmed = FKind == TFileDialogKind::Open
                                               ? FDialogs.GetOpenFileName(Request)
                                               : FDialogs.GetSaveFileName(Request);
  if (!Confirmed) return false;
  FileName = *Confirmed;
  return true;
}

// Limits each direction separately to the screen's free area: where 800 by 560 pixels are free,
// the dialog gets 800 by 560. Without a screen the wanted size stands.
QSize FileDialogSize(const QScreen* Screen) {
  const QSize Wanted(900, 560);
  return Screen ? Wanted.boundedTo(Screen->availableGeometry().size()) : Wanted;
}

void WidenForTitle(QMessageBox& Box) {
  // The box sizes itself to its text alone, while the window system cuts the title to fit
  // between the window's icon and its buttons, about a title bar's height each, on both sides
  // when it centres the title.
  const int TitleBar = Box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &Box);
  // A title 200 pixels wide with a title bar of 24 gives 200 + 6 * 24 = 344.
  const int Width =
      QFontMetrics(QApplication::font()).horizontalAdvance(Box.windowTitle()) + 6 * TitleBar;
  auto* Layout = qobject_cast<QGridLayout*>(Box.layout());
  if (!Layout) return;
  // An empty item of fixed width in a new last row, across all columns, forces the box to at least
  // that width. The layout takes ownership of it.
  Layout->addItem(new QSpacerItem(Width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum),
                  Layout->rowCount(), 0, 1, Layout->columnCount());
}

QString DepotFolder() {
#ifdef Q_OS_WIN
  return QStringLiteral("C:\\depot\\");
#else
  return WineFolder(QStringLiteral("depot"));
#endif
}

QString HeavyWeatherFolder() {
#ifdef Q_OS_WIN
  return QStringLiteral("C:\\Program Files\\HeavyWeather");
#else
  return WineFolder(QStringLiteral("Program Files/HeavyWeather"));
#endif
}

// Turns "name|patterns" into Qt's form: "Data|*.dat;*.txt" becomes "Data (*.dat *.txt)". Only the
// first bar separates, and text without one is returned unchanged.
QString QtNameFilter(const QString& Filter) {
  const qsizetype Bar = Filter.indexOf(u'|');
  if (Bar < 0) return Filter;
  QString Patterns = Filter.mid(Bar + 1);
  Patterns.replace(u';', u' ');
  return Filter.left(Bar) + QStringLiteral(" (") + Patterns + u')';
}

}  // namespace window
