// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSize>
#include <QString>

#include <optional>

class QMessageBox;
class QScreen;

namespace window {

// What a file dialog is shown with: the filter as description, "|" and pattern ("DAT
// file|*.dat"), the folder it starts in, and the text its file name box starts with (the full
// path last confirmed in that dialog, or empty).
struct TFileDialogRequest {
  QString Filter;
  QString InitialDir;
  QString FileName;
};

// The answers to the question whether to save unsaved changes before they would be lost.
enum class TSaveAnswer { Save, Discard, Cancel };

// The modal dialogs the window shows. The program's implementation is TQtDialogs; the tests
// answer them with a fake.
class TDialogs {
 public:
  virtual ~TDialogs() = default;

  // A file-open dialog without checks: any name typed, whether or not the file or folder
  // exists, is returned as the confirmed full path, as typed; nullopt when cancelled.
  virtual std::optional<QString> GetOpenFileName(const TFileDialogRequest& Request) = 0;

  // A file-save dialog without checks: no question about an existing file, no extension added.
  // The confirmed full path, or nullopt when cancelled.
  virtual std::optional<QString> GetSaveFileName(const TFileDialogRequest& Request) = 0;

  // The error box: Text with the critical icon and one OK button, titled Title; returns when
  // the user has closed it.
  virtual void ShowError(const QString& Title, const QString& Text) = 0;

  // A question box: Text with the question icon and the buttons Yes and No, No being the
  // default, titled Title. True when the user answers Yes; false for No or when the box is
  // closed otherwise.
  virtual bool Confirm(const QString& Title, const QString& Text) = 0;

  // The question before unsaved changes would be lost: Text with the warning icon and the
  // buttons "Save as Dat file", "Discard" and "Cancel", titled Title; "Save as Dat file" is the
  // default, Escape is Cancel, and so is closing the box otherwise.
  virtual TSaveAnswer AskToSave(const QString& Title, const QString& Text) = 0;
};

// The dialogs of the toolkit, all modal to the whole program. The file dialogs are Qt's own
// rather than the desktop's, since only Qt's honours every setting above on every platform.
class TQtDialogs : public TDialogs {
 public:
  std::optional<QString> GetOpenFileName(const TFileDialogRequest& Request) override;
  std::optional<QString> GetSaveFileName(const TFileDialogRequest& Request) override;
  void ShowError(const QString& Title, const QString& Text) override;
  bool Confirm(const QString& Title, const QString& Text) override;
  TSaveAnswer AskToSave(const QString& Title, const QString& Text) override;
};

enum class TFileDialogKind { Open, Save };

// One of the window's file dialogs: its filter and initial folder as the commands last set
// them, and the full path last confirmed in it, which the next showing offers again.
class TFileDialog {
 public:
  TFileDialog(TFileDialogKind Kind, TDialogs& Dialogs) : FKind(Kind), FDialogs(Dialogs) {}

  // Shows the dialog; true, with FileName the confirmed path, on confirmation; false, with
  // everything unchanged, on cancellation.
  bool Execute();

  QString Filter;
  QString InitialDir;
  QString FileName;

 private:
  TFileDialogKind FKind;
  TDialogs& FDialogs;
};

// The folder the open dialog starts in: "C:\depot\" on Windows; elsewhere the same folder in
// the user's Wine prefix (~/.wine/drive_c/depot) when it exists, otherwise the home folder.
QString DepotFolder();

// The folder the save dialogs start in: "C:\Program Files\HeavyWeather" on Windows; elsewhere
// ~/.wine/drive_c/Program Files/HeavyWeather when it exists, otherwise the home folder.
QString HeavyWeatherFolder();

// The size the file dialogs open at, where the name, size and date of a file read in full:
// 900 x 560, less where Screen (if any) has not that much room.
QSize FileDialogSize(const QScreen* Screen);

// Makes Box, not yet shown, at least as wide as its title needs in a title bar with the
// window's icon and buttons.
void WidenForTitle(QMessageBox& Box);

// A filter of description, "|" and pattern as Qt writes it: "DAT file (*.dat)".
QString QtNameFilter(const QString& Filter);

}  // namespace window
