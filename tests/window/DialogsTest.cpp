// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's dialogs behind the window's seam: the file dialogs return any name as typed,
// add no extension and ask no question; the error box has the critical icon and one OK button,
// the question box Yes and No with No the default and Yes on Alt+Y; the question whether to save
// first offers "Save as Dat file", "Discard" and "Cancel".
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "window/Dialogs.h"
#include "tests/support/TestFiles.h"

namespace {

// Runs Act once on the modal window that comes up (other than Ignore), from inside its own
// event loop; does nothing once the object is gone.
class TWhenModal {
 public:
  // Nothing runs at construction beyond arming the timer, so the object has to be created before
  // the blocking call that shows the window, and has to live until that call returns.
  explicit TWhenModal(std::function<void(QWidget*)> Act, QWidget* Ignore = nullptr)
      : FAct(std::move(Act)), FIgnore(Ignore) {
    // The lambda keeps a bare this, which holds because the connection ends with its sender
    // FTimer, a member of the same object.
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      QWidget* Modal = QApplication::activeModalWidget();
      // With no modal window up yet, or only the ignored one, the timer keeps running and the next
      // timeout looks again.
      if (Modal && Modal != FIgnore) {
        // The timer stops before FAct runs, because FAct may spin an event loop of its own, as
        // qWaitFor does, and a further timeout there would run it a second time.
        FTimer.stop();
        FAct(Modal);
      }
    });
    // An interval of 0 fires each time the event loop has worked through its pending events, so it
    // first fires inside the loop of the dialog that is about to open.
    FTimer.start(0);
  }

 private:
  std::function<void(QWidget*)> FAct;
  // Only compared with the active modal window, never dereferenced or owned.
  QWidget* FIgnore;
  QTimer FTimer;
};

// What the file dialog showed, read while it was up.
struct TShown {
  QString Directory;
  QStringList Filters;
  // Read before anything is typed, so it is the name the dialog itself offered.
  QString NameBox;
};

}  // namespace

// Lets the enum be a column type in the test table for addColumn and QFETCH; the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(window::TSaveAnswer)

class TDialogsTest : public QObject {
  Q_OBJECT

 private:
  // Replaced for every data row by init and cleanup, so a file written for one row is not in the
  // folder used by the next.
  std::unique_ptr<testsupport::TTempFolder> FFolder;
  // With slashes, as Qt's dialogs give names on every system.
  QString FolderPath() const {
    return QDir::fromNativeSeparators(QString::fromStdString(FFolder->Path().string()));
  }
  QString InFolder(const QString& Name) const { return FolderPath() + u'/' + Name; }

  // Shows a file dialog of Kind and, while it is up, types Typed into its name box (unless
  // null) and presses Return, or Escape when Cancel.
  std::optional<QString> RunFileDialog(window::TFileDialogKind Kind,
                                       const window::TFileDialogRequest& Request,
                                       const QString& Typed, bool Cancel, TShown& Shown) {
    // Runs while GetOpenFileName or GetSaveFileName below is still blocked, so what it writes
    // through Shown is complete when that call returns.
    TWhenModal Acting([&, Typed, Cancel](QWidget* Modal) {
      auto* Dialog = qobject_cast<QFileDialog*>(Modal);
      if (!Dialog) {
        // Closing an unexpected window lets the blocked call return, so the test goes on to its
        // comparisons instead of waiting forever.
        Modal->close();
        return;
      }
      Shown.Directory = Dialog->directory().absolutePath();
      Shown.Filters = Dialog->nameFilters();
      // The name box is found by the object name it has inside Qt's own widget dialog, so this
      // depends on that dialog being shown and on Qt keeping the name.
      auto* NameBox = Dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      Shown.NameBox = NameBox ? NameBox->text() : QString();
      if (Cancel) {
        QTest::keyClick(Dialog, Qt::Key_Escape);
        return;
      }
      // Null means leave the box alone, so that Return accepts the offered name;
      // fileDialogOffersTheRememberedPath relies on this.
      if (!Typed.isNull()) {
        // Key clicks insert into the text already there, so an offered name would otherwise be
        // mixed with the typed one.
        NameBox->clear();
        QTest::keyClicks(NameBox, Typed);
      }
      // A question about the name would be a second modal box: it counts as a cancellation.
      TWhenModal Question(
          [Dialog](QWidget* Box) {
            Box->close();
            // Closing the box only answers the question and leaves the file dialog up; rejecting
            // that too makes the result empty, which then differs from the expected path.
            Dialog->reject();
          },
          Dialog);
      // Question is already armed here because a box opened by this key press would run its own
      // loop inside the call. If no box comes up, Question goes out of scope without acting.
      QTest::keyClick(NameBox, Qt::Key_Return);
    });
    window::TQtDialogs Dialogs;
    return Kind == window::TFileDialogKind::Open ? Dialogs.GetOpenFileName(Request)
                                                 : Dialogs.GetSaveFileName(Request);
  }

 private slots:
  // QtTest calls init and cleanup around each test function, and around each row where the
  // function has data.
  void init() { FFolder = std::make_unique<testsupport::TTempFolder>(); }
  void cleanup() { FFolder.reset(); }

  // QtTest pairs this slot with the test of the same name without _data, and runs that test once
  // per row.
  void fileDialogsReturnTheNameAsTyped_data() {
    QTest::addColumn<bool>("Save");
    QTest::addColumn<QString>("Filter");
    QTest::addColumn<QString>("Typed");
    QTest::addColumn<bool>("Exists");
    QTest::newRow("open: a missing file") << false << "DAT file|*.dat"
                                          << "no such file.dat" << false;
    QTest::newRow("open: a name without extension") << false << "DAT file|*.dat"
                                                    << "june" << false;
    // The filter names *.dat, yet "june" has to come back as "june" and not "june.dat".
    QTest::newRow("save: no extension added") << true << "DAT files|*.dat"
                                              << "june" << false;
    QTest::newRow("save: another extension stays") << true << "CSV files|*.csv"
                                                   << "june.txt" << false;
    QTest::newRow("save: an existing file, no question") << true << "DAT files|*.dat"
                                                         << "old.dat" << true;
  }

  void fileDialogsReturnTheNameAsTyped() {
    QFETCH(bool, Save);
    QFETCH(QString, Filter);
    QFETCH(QString, Typed);
    QFETCH(bool, Exists);
    // Only the row that saves over an existing file needs this; its three bytes are counted again
    // at the end.
    if (Exists) testsupport::WriteBytes(InFolder(Typed).toStdString(), {1, 2, 3});
    TShown Shown;
    const std::optional<QString> Result =
        RunFileDialog(Save ? window::TFileDialogKind::Save : window::TFileDialogKind::Open,
                      {Filter, FolderPath(), QString()}, Typed, false, Shown);
    // For the typed name "june" the expected result is the folder's path followed by "/june",
    // wrapped in a filled optional.
    QCOMPARE(Result, std::optional<QString>(InFolder(Typed)));
    QCOMPARE(Shown.Directory, FolderPath());
    QCOMPARE(Shown.Filters, QStringList{window::QtNameFilter(Filter)});
    // QString treats null and empty as equal, so an empty name box matches.
    QCOMPARE(Shown.NameBox, QString());
    // The dialog only picks a name, so the existing file must still have its three bytes after it
    // was chosen.
    if (Exists) QCOMPARE(testsupport::ReadBytes(InFolder(Typed).toStdString()).size(), 3u);
  }

  void fileDialogOffersTheRememberedPath() {
    // A folder other than the one in the request, so the result shows that the remembered path
    // wins over the starting folder.
    const QString Other = InFolder("other");
    QVERIFY(QDir().mkpath(Other));
    TShown Shown;
    const std::optional<QString> Result = RunFileDialog(
        window::TFileDialogKind::Save, {"CSV files|*.csv", FolderPath(), Other + "/june.dat"},
        QString(), false, Shown);
    // The .dat ending survives although the filter is for *.csv, and the path leads into "other"
    // rather than the request's own folder.
    QCOMPARE(Result, std::optional<QString>(Other + "/june.dat"));
    QCOMPARE(Shown.NameBox, QStringLiteral("june.dat"));
  }

  void cancellingAFileDialogReturnsNothing() {
    TShown Shown;
    // Expects an optional without a value, which is not equal to one holding an empty string.
    QCOMPARE(RunFileDialog(window::TFileDialogKind::Open, {"DAT file|*.dat", FolderPath(), {}},
                           QString(), true, Shown),
             std::optional<QString>());
  }

  void nameFilters_data() {
    QTest::addColumn<QString>("Filter");
    QTest::addColumn<QString>("Qt");
    // The part before the bar becomes the label and the part after it goes into parentheses.
    QTest::newRow("open") << "DAT file|*.dat"
                          << "DAT file (*.dat)";
    QTest::newRow("save as dat") << "DAT files|*.dat"
                                 << "DAT files (*.dat)";
    QTest::newRow("save as csv") << "CSV files|*.csv"
                                 << "CSV files (*.csv)";
  }

  void nameFilters() {
    QFETCH(QString, Filter);
    QFETCH(QString, Qt);
    QCOMPARE(window::QtNameFilter(Filter), Qt);
  }

  void errorBoxHasTheCriticalIconAndOneOkButton() {
    QString Title, Text;
    // The starting icon and modality differ from the expected ones, so the checks fail if the
    // lambda never reads the box.
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QList<QAbstractButton*> Buttons;
    Qt::WindowModality Modality = Qt::NonModal;
    // The lambda only copies values out; a failing QCOMPARE returns from the function it stands
    // in, so in here it would leave the lambda with the box still open.
    TWhenModal Acting([&](QWidget* Modal) {
      auto* Box = qobject_cast<QMessageBox*>(Modal);
      if (!Box) {
        Modal->close();
        return;
      }
      Title = Box->windowTitle();
      Text = Box->text();
      Icon = Box->icon();
      // The list does not own the buttons, so after ShowError only their number is used.
      Buttons = Box->buttons();
      Modality = Box->windowModality();
      QTest::mouseClick(Box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    window::TQtDialogs().ShowError(QStringLiteral("meteodat"), QStringLiteral("I/O error 32."));
    QCOMPARE(Title, QStringLiteral("meteodat"));
    QCOMPARE(Text, QStringLiteral("I/O error 32."));
    QCOMPARE(Icon, QMessageBox::Critical);
    QCOMPARE(Buttons.size(), 1);
    QCOMPARE(Modality, Qt::ApplicationModal);
  }

  void errorBoxIsWideEnoughForItsTitle_data() {
    QTest::addColumn<QString>("Title");
    QTest::addColumn<QString>("Text");
    QTest::newRow("the program's title, a short text") << "Meteodat"
                                                       << "File not found.";
    QTest::newRow("a long title") << "Meteodat weather station history viewer"
                                  << "I/O error 32.";
    QTest::newRow("a text longer than the title") << "Meteodat"
                                                  << "Invalid floating point operation.";
  }

  void errorBoxIsWideEnoughForItsTitle() {
    QFETCH(QString, Title);
    QFETCH(QString, Text);
    int Width = 0;
    int TextWidth = 0;
    int LabelMetrics = -1;
    TWhenModal Acting([&](QWidget* Modal) {
      auto* Box = qobject_cast<QMessageBox*>(Modal);
      if (!Box) {
        Modal->close();
        return;
      }
      Width = Box->width();
      // This is the object name Qt gives the label that holds the message text.
      const auto* Label = Box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      TextWidth = Label ? Label->width() : 0;
      // Measured with the label's own font and as a single line, so the later check demands a
      // label wide enough to show the text without wrapping.
      LabelMetrics = Label ? Label->fontMetrics().horizontalAdvance(Text) : 0;
      QTest::mouseClick(Box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    window::TQtDialogs().ShowError(Title, Text);
    // The title bar's font is the application's here; the icon and the buttons need room too.
    const QFontMetrics Metrics(QApplication::font());
    // A title 250 pixels wide, for example, needs a box of at least 350. On failure the message
    // gives the actual width.
    QVERIFY2(Width >= Metrics.horizontalAdvance(Title) + 100, qPrintable(QString::number(Width)));
    QVERIFY2(TextWidth >= LabelMetrics,
             qPrintable(QStringLiteral("%1 for %2").arg(TextWidth).arg(LabelMetrics)));
  }

  void fileDialogsOpenLargeEnoughForTheirColumns_data() {
    QTest::addColumn<bool>("Save");
    QTest::newRow("open") << false;
    QTest::newRow("save") << true;
  }

  void fileDialogsOpenLargeEnoughForTheirColumns() {
    QFETCH(bool, Save);
    testsupport::WriteBytes(InFolder("a history file with a long name.dat").toStdString(),
                            testsupport::TBytes(15872, 1));
    QSize Size;
    std::vector<int> Widths, Needed;
    TWhenModal Acting([&](QWidget* Modal) {
      auto* Dialog = qobject_cast<QFileDialog*>(Modal);
      if (!Dialog) {
        Modal->close();
        return;
      }
      Size = Dialog->size();
      auto* Details = Dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
      if (Details) {
        // The row is looked up afresh on each call, since the model fills in the background and an
        // index kept from before could go stale. The test's file is the only entry in the folder,
        // so it is row 0.
        const auto Row = [Details] { return Details->model()->index(0, 0, Details->rootIndex()); };
        if (!QTest::qWaitFor([&] { return Row().isValid(); })) return;
        // Gives the view a moment to handle what follows the row's arrival before the widths are
        // read.
        QTest::qWait(50);
        // Column 2, the file type, is left out. For the name column, a text of 200 pixels with a
        // 16 pixel icon needs 200 + 8 + 16 + 4 = 228; the other columns need only the text plus 8.
        for (const int Column : {0, 1, 3}) {
          const QString Shown = Row().siblingAtColumn(Column).data().toString();
          Widths.push_back(Details->columnWidth(Column));
          // The text, the name's icon before it, and a little room on both sides.
          Needed.push_back(Details->fontMetrics().horizontalAdvance(Shown) + 8 +
                           (Column == 0 ? Details->iconSize().width() + 4 : 0));
        }
      }
      QTest::keyClick(Dialog, Qt::Key_Escape);
    });
    window::TQtDialogs Dialogs;
    const window::TFileDialogRequest Request{"DAT file|*.dat", FolderPath(), QString()};
    if (Save) {
      Dialogs.GetSaveFileName(Request);
    } else {
      Dialogs.GetOpenFileName(Request);
    }
    // boundedTo takes the smaller value in each direction: with 800 by 600 available, the dialog
    // must be at least 800 by 560.
    const QSize Wanted = QSize(900, 560).boundedTo(QApplication::primaryScreen()->availableSize());
    QVERIFY(Size.width() >= Wanted.width() && Size.height() >= Wanted.height());
    // Without a widget the size is expected to be the full 900 by 560, not cut down to a screen.
    QCOMPARE(window::FileDialogSize(nullptr), QSize(900, 560));
    // The name, the size and the date of the file read in full.
    QCOMPARE(Widths.size(), std::size_t{3});
    // The count is checked first because empty lists would let this loop pass without comparing
    // anything. The index counts entries, so "column 2" in a message is the view's column 3, the
    // date.
    for (std::size_t Column = 0; Column < Widths.size(); ++Column) {
      QVERIFY2(Widths[Column] >= Needed[Column], qPrintable(QStringLiteral("column %1: %2 of %3")
                                                                .arg(Column)
                                                                .arg(Widths[Column])
                                                                .arg(Needed[Column])));
    }
  }

  void questionBoxAsksYesOrNo_data() {
    QTest::addColumn<QString>("Answer");
    QTest::addColumn<bool>("Yes");
    QTest::newRow("Yes") << "Yes" << true;
    QTest::newRow("No") << "No" << false;
    QTest::newRow("Escape") << "Escape" << false;
    // Return giving false is what shows that No is the default button.
    QTest::newRow("Return on the default button") << "Return" << false;
    QTest::newRow("Alt+Y") << "Alt+Y" << true;
    QTest::newRow("Alt+N") << "Alt+N" << false;
  }

  void questionBoxAsksYesOrNo() {
    QFETCH(QString, Answer);
    QFETCH(bool, Yes);
    QString Title, Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons Buttons;
    Qt::WindowModality Modality = Qt::NonModal;
    TWhenModal Acting([&](QWidget* Modal) {
      auto* Box = qobject_cast<QMessageBox*>(Modal);
      if (!Box) {
        Modal->close();
        return;
      }
      Title = Box->windowTitle();
      Text = Box->text();
      Icon = Box->icon();
      Buttons = Box->standardButtons();
      Modality = Box->windowModality();
      if (Answer == "Yes" || Answer == "No") {
        QTest::mouseClick(Box->button(Answer == "Yes" ? QMessageBox::Yes : QMessageBox::No),
                          Qt::LeftButton);
      } else if (Answer.startsWith(QStringLiteral("Alt+"))) {
        // A button's Alt key works in the active window, as the box is when it comes up.
        QApplication::setActiveWindow(Box);
        if (!QTest::qWaitForWindowActive(Box)) Box->close();
        QTest::keyClick(Box, Answer == "Alt+Y" ? Qt::Key_Y : Qt::Key_N, Qt::AltModifier);
      } else {
        // The key goes to the box and not to a button, so the box itself decides which answer
        // Escape or Return stands for.
        QTest::keyClick(Box, Answer == "Escape" ? Qt::Key_Escape : Qt::Key_Return);
      }
    });
    // Confirm blocks until the lambda has answered, so the captured values are filled in by the
    // time the checks below read them.
    QCOMPARE(window::TQtDialogs().Confirm(QStringLiteral("meteodat"),
                                          QStringLiteral("Delete 3 records?")),
             Yes);
    QCOMPARE(Title, QStringLiteral("meteodat"));
    QCOMPARE(Text, QStringLiteral("Delete 3 records?"));
    QCOMPARE(Icon, QMessageBox::Question);
    QCOMPARE(Buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(Modality, Qt::ApplicationModal);
  }

  void saveQuestionOffersSaveDiscardOrCancel_data() {
    QTest::addColumn<QString>("Answer");
    QTest::addColumn<window::TSaveAnswer>("Expected");
    QTest::newRow("Save as Dat file") << "Save as Dat file" << window::TSaveAnswer::Save;
    QTest::newRow("Discard") << "Discard" << window::TSaveAnswer::Discard;
    QTest::newRow("Cancel") << "Cancel" << window::TSaveAnswer::Cancel;
    QTest::newRow("Escape") << "Escape" << window::TSaveAnswer::Cancel;
    QTest::newRow("Return on the default button") << "Return" << window::TSaveAnswer::Save;
  }

  void saveQuestionOffersSaveDiscardOrCancel() {
    // Either the exact text of a button or the name of a key.
    QFETCH(QString, Answer);
    QFETCH(window::TSaveAnswer, Expected);
    QString Title, Text, Default;
    QStringList Buttons;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    Qt::WindowModality Modality = Qt::NonModal;
    TWhenModal Acting([&](QWidget* Modal) {
      auto* Box = qobject_cast<QMessageBox*>(Modal);
      if (!Box) {
        Modal->close();
        return;
      }
      Title = Box->windowTitle();
      Text = Box->text();
      Icon = Box->icon();
      Modality = Box->windowModality();
      Default = Box->defaultButton() ? Box->defaultButton()->text() : QString();
      QAbstractButton* Chosen = nullptr;
      for (QAbstractButton* Button : Box->buttons()) {
        Buttons.push_back(Button->text());
        // The text must match in full, including any ampersand that marks a shortcut. Escape and
        // Return match no button, so Chosen stays null and the key is pressed instead.
        if (Button->text() == Answer) Chosen = Button;
      }
      if (Chosen) {
        QTest::mouseClick(Chosen, Qt::LeftButton);
      } else {
        QTest::keyClick(Box, Answer == "Escape" ? Qt::Key_Escape : Qt::Key_Return);
      }
    });
    QCOMPARE(window::TQtDialogs().AskToSave(QStringLiteral("meteodat"),
                                            QStringLiteral("The changes are not saved.")),
             Expected);
    QCOMPARE(Title, QStringLiteral("meteodat"));
    QCOMPARE(Text, QStringLiteral("The changes are not saved."));
    QCOMPARE(Icon, QMessageBox::Warning);
    // The order in which the box lists its buttons is not part of the test, so both lists are
    // compared in alphabetical order.
    Buttons.sort();
    QCOMPARE(Buttons, (QStringList{"Cancel", "Discard", "Save as Dat file"}));
    QCOMPARE(Default, QStringLiteral("Save as Dat file"));
    QCOMPARE(Modality, Qt::ApplicationModal);
  }
};

// Supplies main with a QApplication, which widgets need, and runs the private slots as tests. The
// .moc file is included after it because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(TDialogsTest)

#include "DialogsTest.moc"
