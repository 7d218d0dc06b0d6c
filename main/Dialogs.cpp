/*
 * Runs the file, error and question boxes as modal Qt widgets, and puts filters and starting
 * folders into the form Qt takes. TFileDialog::Execute packs its filter, folder and name into a
 * request, hands it through FDialogs to the open or save call, and stores the confirmed name back.
 * In TQtDialogs both calls end in RunFileDialog, where an empty optional means that no file was
 * chosen.
 */
#include "main/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

namespace window {

namespace {

std::optional<QString> RunFileDialog(QFileDialog::AcceptMode Mode,
                                     const TFileDialogRequest& Request) {
  QFileDialog Dialog(QApplication::activeWindow());
  Dialog.setWindowModality(Qt::ApplicationModal);
  Dialog.setOption(QFileDialog::DontUseNativeDialog);
  // An existing file is accepted here without a question, so asking before it is replaced is up to
  // the caller.
  Dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // A chosen symbolic link comes back under its own name, not that of its target.
  Dialog.setOption(QFileDialog::DontResolveSymlinks);
  Dialog.setAcceptMode(Mode);
  // Any name is accepted, also for opening: a missing file is the loader's to report.
  Dialog.setFileMode(QFileDialog::AnyFile);
  Dialog.setNameFilter(QtNameFilter(Request.Filter));
  Dialog.setDirectory(Request.InitialDir);
  if (!Request.FileName.isEmpty()) Dialog.selectFile(Request.FileName);
  if (Dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList Files = Dialog.selectedFiles();
  if (Files.isEmpty()) return std::nullopt;
  return Files.first();
}

// Folder inside the user's Wine prefix, or the home folder when there is no such folder.
QString WineFolder(const QString& InDriveC) {
  const QString Folder = QDir::homePath() + QStringLiteral("/.wine/drive_c/") + InDriveC;
  return QFileInfo(Folder).isDir() ? Folder : QDir::homePath();
}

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
  Box.exec();
}

bool TQtDialogs::Confirm(const QString& Title, const QString& Text) {
  QMessageBox Box(QMessageBox::Question, Title, Text, QMessageBox::Yes | QMessageBox::No,
                  QApplication::activeWindow());
  // Enter and Escape both answer No, so only a deliberate Yes returns true.
  Box.setDefaultButton(QMessageBox::No);
  Box.setEscapeButton(QMessageBox::No);
  Box.setWindowModality(Qt::ApplicationModal);
  return Box.exec() == QMessageBox::Yes;
}

bool TFileDialog::Execute() {
  const TFileDialogRequest Request{Filter, InitialDir, FileName};
  const std::optional<QString> Confirmed = FKind == TFileDialogKind::Open
                                               ? FDialogs.GetOpenFileName(Request)
                                               : FDialogs.GetSaveFileName(Request);
  // A cancelled dialog leaves FileName as it was, and the next run offers that name again.
  if (!Confirmed) return false;
  FileName = *Confirmed;
  return true;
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

// Splits at the first bar and swaps semicolons for the spaces Qt expects between patterns:
// "Data|*.dat;*.txt" has its bar at 4 and becomes "Data (*.dat *.txt)". A filter without a bar
// passes unchanged.
QString QtNameFilter(const QString& Filter) {
  const qsizetype Bar = Filter.indexOf(u'|');
  if (Bar < 0) return Filter;
  QString Patterns = Filter.mid(Bar + 1);
  Patterns.replace(u';', u' ');
  return Filter.left(Bar) + QStringLiteral(" (") + Patterns + u')';
}

}  // namespace window
