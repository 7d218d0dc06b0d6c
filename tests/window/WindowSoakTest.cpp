// SPDX-License-Identifier: GPL-3.0-or-later
// A long run of random user actions against the real main window on the offscreen screen:
// clicks on the four buttons, on cells, headers and the number column, drags, keys and the
// wheel on the grid, the Delete key on the highlighted rows, undo and redo, typing into the
// range fields, and opens and saves of every kind of name, with the file dialogs, the questions
// and the error box answered by the fake dialogs. After every action the
// window must still respond and agree with a model the test keeps of the store, the counter,
// the range fields, the selection and the files it wrote. The run is deterministic for its seed,
// which it prints; METEODAT_SOAK_SEED and METEODAT_SOAK_ACTIONS override seed and action count.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeySequence>
#include <QObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "history/HistoryRecord.h"
#include "window/Application.h"
#include "window/Dialogs.h"
#include "window/FormGoTo.h"
#include "window/FormMain.h"
#include "window/RecordGrid.h"
#include "window/SpinEdit.h"
#include "window/StaticText.h"
#include "presentation/CsvExport.h"
#include "presentation/RecordTexts.h"
#include "tests/window/WindowTestSupport.h"
#include "tests/support/TestFiles.h"

namespace {

using history::THistoryRecord;
using testsupport::TBytes;
using testsupport::TRecordBuilder;
using windowtest::ButtonCentre;

constexpr std::uint64_t DefaultSeed = 20240517;
constexpr int DefaultActions = 20000;
// The grid's data columns are 1 to DataColumns.
constexpr int DataColumns = window::GridColumnCount - 1;
// How many failures are printed in full, with the actions that led to them.
constexpr int PrintedFailures = 8;
// How many actions before a failure are printed with it.
constexpr std::size_t RecentActions = 12;

const QString ZeroDivideText = QStringLiteral("Floating point division by zero.");
const QString InvalidOpText = QStringLiteral("Invalid floating point operation.");
const QString FileNotFoundText = QStringLiteral("File not found.");
const QString InvalidFilenameText = QStringLiteral("Invalid filename.");
const QString NameTooLongText = QStringLiteral("File name too long.");
// Writing over a folder: the system's EISDIR, or on Windows its ERROR_ACCESS_DENIED. Opening
// one names it (FolderOpenedText).
#ifdef Q_OS_WIN
const QString IsFolderText = QStringLiteral("File access denied.");
#else
const QString IsFolderText = QStringLiteral("I/O error 21.");
#endif

// The error box's text for a folder given to open.
QString FolderOpenedText(const QString& Path) {
  return QDir::toNativeSeparators(Path) + QStringLiteral(" is a folder.");
}

// Every text the error box may show: the system's messages with their full stop.
bool IsSystemMessage(const QString& Text) {
  static const QStringList Fixed = {QStringLiteral("File not found."),
                                    QStringLiteral("Invalid filename."),
                                    QStringLiteral("Too many open files."),
                                    QStringLiteral("File access denied."),
                                    QStringLiteral("Read beyond end of file."),
                                    QStringLiteral("Disk full."),
                                    QStringLiteral("File name too long."),
                                    QStringLiteral("Out of memory."),
                                    QStringLiteral("Floating point division by zero."),
                                    QStringLiteral("Invalid floating point operation."),
                                    QStringLiteral("Floating point overflow.")};
  static const QRegularExpression InOut(QStringLiteral("^I/O error [0-9]+\\.$"));
  static const QRegularExpression Folder(QStringLiteral("^.+ is a folder\\.$"));
  return Fixed.contains(Text) || InOut.match(Text).hasMatch() || Folder.match(Text).hasMatch();
}

// The message of an error as the error box shows it: a full stop appended when the last
// character has a greater code than ".".
QString WithFullStop(const std::string& Message) {
  QString Text = QString::fromLatin1(Message.data(), static_cast<qsizetype>(Message.size()));
  if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.') Text += u'.';
  return Text;
}

// What the test knows of a record's texts: that they are made, that they fail with a known
// error, or nothing (random bytes, text files read as records), in which case the formatter
// decides.
enum class TKind { Good, ZeroDivide, InvalidOp, Unknown };

// A file the test made or saved, as it must be on disk; a folder has no bytes.
struct TFileState {
  bool Folder = false;
  TBytes Bytes;
  std::vector<TKind> Kinds;  // one per whole record of Bytes
};

// A range field as the window must show it.
struct TFieldModel {
  window::TSpinEdit* Widget = nullptr;
  const char* Name = "";
  QString Text;
  std::int32_t Min = 1;
  std::int32_t Max = 0;
};

// The text read as an optional sign and one or more decimal digits fitting in 32 bits.
std::optional<std::int32_t> ReadInteger(const QString& Text) {
  qsizetype Index = 0;
  bool Negative = false;
  if (Index < Text.size() && (Text[Index] == u'+' || Text[Index] == u'-')) {
    Negative = Text[Index] == u'-';
    ++Index;
  }
  if (Index == Text.size()) return std::nullopt;
  std::int64_t Magnitude = 0;
  for (; Index < Text.size(); ++Index) {
    const char16_t Character = Text[Index].unicode();
    if (Character < u'0' || Character > u'9') return std::nullopt;
    Magnitude = std::min<std::int64_t>(Magnitude * 10 + (Character - u'0'), std::int64_t{1} << 40);
  }
  const std::int64_t Number = Negative ? -Magnitude : Magnitude;
  if (Number < std::numeric_limits<std::int32_t>::min() ||
      Number > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(Number);
}

std::int32_t ValueRead(const TFieldModel& Field) {
  return ReadInteger(Field.Text).value_or(Field.Min);
}

std::int32_t Clamp(const TFieldModel& Field, std::int32_t Value) {
  if (Field.Min == Field.Max) return Value;
  if (Value < Field.Min) return Field.Min;
  if (Value > Field.Max) return Field.Max;
  return Value;
}

void SetValue(TFieldModel& Field, std::int32_t Value) {
  Field.Text = QString::number(Clamp(Field, Value));
}

void FocusOut(TFieldModel& Field) {
  const std::int32_t Read = ValueRead(Field);
  if (Clamp(Field, Read) != Read) SetValue(Field, Read);
}

void Step(TFieldModel& Field, bool Up) {
  const std::int64_t Sum = std::int64_t{ValueRead(Field)} + (Up ? 1 : -1);
  SetValue(Field, static_cast<std::int32_t>(
                      std::clamp<std::int64_t>(Sum, std::numeric_limits<std::int32_t>::min(),
                                               std::numeric_limits<std::int32_t>::max())));
}

// The records of a range that are used: the numbers are compared unsigned, Last below First
// gives none, and the rest is cut to 1..Count. First record number and count.
std::pair<std::size_t, std::size_t> UsedRange(std::int32_t First, std::int32_t Last,
                                              std::size_t Count) {
  const auto Low = static_cast<std::uint32_t>(First);
  const auto High = static_cast<std::uint32_t>(Last);
  if (High < Low || Count == 0) return {1, 0};
  const std::uint64_t From = std::max<std::uint32_t>(Low, 1);
  const std::uint64_t To = std::min<std::uint64_t>(High, Count);
  if (To < From) return {1, 0};
  return {static_cast<std::size_t>(From), static_cast<std::size_t>(To - From + 1)};
}

// The name a save writes: Ext appended unless the name's extension (from its last ".", with
// no "/" after it) already equals it, case-blind.
QString WithExtension(const QString& Name, const QString& Ext) {
  const qsizetype Dot = Name.lastIndexOf(u'.');
  if (Dot >= 0 && Dot > Name.lastIndexOf(u'/') &&
      Name.mid(Dot).compare(Ext, Qt::CaseInsensitive) == 0) {
    return Name;
  }
  return Name + Ext;
}

QString CellText(QPoint Cell) { return QStringLiteral("(%1, %2)").arg(Cell.x()).arg(Cell.y()); }

QString CellsText(const std::vector<QPoint>& Cells) {
  QStringList Parts;
  for (const QPoint& Cell : Cells) Parts.push_back(CellText(Cell));
  return QLatin1Char('[') + Parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString ErrorsText(const QStringList& Errors) {
  return QLatin1Char('[') + Errors.join(QStringLiteral(" | ")) + QLatin1Char(']');
}

// How the selection events of an action are checked.
enum class TEventRule {
  Exact,     // exactly the cells in Events
  PageUp,    // Page Up: one event in the same column above, or none at row 1
  PageDown,  // Page Down: one event in the same column below, or none at the last row
};

// What an action must lead to.
struct TExpect {
  // The error texts shown, one of these lists.
  std::vector<QStringList> Errors{QStringList()};
  TEventRule Rule = TEventRule::Exact;
  std::vector<QPoint> Events;
  // The current cell afterwards (when the grid has data rows); the last event's cell if any.
  std::optional<QPoint> Current;
  // The highlighted rectangle afterwards, when the action decides it.
  std::optional<QRect> Selection;
  // No cell current afterwards, nothing highlighted.
  bool NoCurrent = false;
  // How many file dialogs, questions and questions whether to save first the action shows.
  int Dialogs = 0;
  int Questions = 0;
  int SaveQuestions = 0;
};

// A deletion as the test keeps it, to undo and redo: the numbers the records had, the records
// and what the test knows of them.
struct TModelStep {
  std::vector<std::int32_t> Numbers;
  std::vector<THistoryRecord> Records;
  std::vector<TKind> Kinds;
};

// The grid before an action.
struct TBefore {
  int Rows = 0;
  // Its row 0 when no cell is current.
  QPoint Current;
  bool HasCurrent = false;
  QRect Highlight;
  bool Enabled = false;
};

class TSoak {
 public:
  TSoak(std::uint64_t Seed, int Actions) : FSeed(Seed), FActions(Actions), FRandom(Seed) {
    window::TFormMain& Form = FWindow.Form();
    FBegin.Widget = Form.SpinEditIndexBegin;
    FBegin.Name = "SpinEditIndexBegin";
    FBegin.Text = QStringLiteral("0");
    FArr.Widget = Form.SpinEditIndexArr;
    FArr.Name = "SpinEditIndexArr";
    FArr.Text = QStringLiteral("1");
    // Every selection event is recorded, then handled by the window as before.
    auto Handler = Form.StringGrid->OnSelectCell;
    Form.StringGrid->OnSelectCell = [this, Handler](std::int32_t ACol, std::int32_t ARow,
                                                    bool& CanSelect) {
      FEvents.emplace_back(ACol, ARow);
      Handler(ACol, ARow, CanSelect);
    };
    MakeFiles();
  }

  // Runs the actions; false when anything failed.
  bool Run() {
    QElapsedTimer Clock;
    Clock.start();
    std::printf("soak: seed %llu, %d actions (METEODAT_SOAK_SEED, METEODAT_SOAK_ACTIONS)\n",
                static_cast<unsigned long long>(FSeed), FActions);
    std::fflush(stdout);
    for (FAction = 1; FAction <= FActions; ++FAction) Act();
    FinalCheck();
    PrintSummary(Clock.elapsed());
    return FFailures == 0;
  }

 private:
  window::TFormMain& Form() { return FWindow.Form(); }
  window::TStringGrid& Grid() { return *FWindow.Form().StringGrid; }
  QAbstractItemModel& Model() { return *FWindow.Form().StringGrid->model(); }
  int GridRows() { return Model().rowCount(); }

  // --- Random choices ---

  std::uint64_t Next() { return FRandom(); }
  int Below(int Bound) { return static_cast<int>(Next() % static_cast<std::uint64_t>(Bound)); }
  int Between(int Low, int High) { return Low + Below(High - Low + 1); }
  bool Chance(int Percent) { return Below(100) < Percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& Items) {
    return Items[static_cast<std::size_t>(Below(static_cast<int>(Items.size())))];
  }

  // With slashes on every system, as Qt gives names.
  QString InFolder(const QString& Name) const {
    return QDir::fromNativeSeparators(QString::fromStdString(FFolder / Name.toStdString()));
  }

  // --- The files ---

  // A record whose texts are all made: values in the stations' usual ranges, some winds and
  // gusts above 50 m/s (shown as "--").
  THistoryRecord GoodRecord(int Number) {
    auto Tenths = [this](int Low, int High) { return static_cast<float>(Between(Low, High)) / 10; };
    return TRecordBuilder()
        .Timestamp(45292.0 + Number / 288.0 + Below(1000) / 1.0e4)
        .Single(THistoryRecord::OffsetPressureAbs, Tenths(9000, 10600))
        .Single(THistoryRecord::OffsetPressureRel, Tenths(9500, 10700))
        .Single(THistoryRecord::OffsetWindSpeed, Tenths(0, 600))
        .Sector(static_cast<std::uint32_t>(Below(16)))
        .Single(THistoryRecord::OffsetWindGust, Tenths(0, 700))
        .Single(THistoryRecord::OffsetRainTotal, Tenths(0, 20000))
        .Single(THistoryRecord::OffsetRainRelative, Tenths(0, 500))
        .Single(THistoryRecord::OffsetTempIndoor, Tenths(100, 300))
        .Single(THistoryRecord::OffsetTempOutdoor, Tenths(-250, 380))
        .Single(THistoryRecord::OffsetHumidityIndoor, Tenths(100, 900))
        .Single(THistoryRecord::OffsetHumidityOutdoor, Tenths(50, 1000))
        .Build();
  }

  // A record whose texts fail: an outdoor humidity of 0 (the dew point divides by zero), or a
  // wind speed or gust that is not a number.
  THistoryRecord FailingRecord(int Number, TKind& Kind) {
    TRecordBuilder Builder(GoodRecord(Number));
    switch (Below(3)) {
      case 0:
        Builder.Single(THistoryRecord::OffsetHumidityOutdoor, 0.0f);
        Kind = TKind::ZeroDivide;
        break;
      case 1:
        Builder.SingleBits(THistoryRecord::OffsetWindSpeed, 0x7fc00000u);
        Kind = TKind::InvalidOp;
        break;
      default:
        Builder.SingleBits(THistoryRecord::OffsetWindGust, 0xffc00000u);
        Kind = TKind::InvalidOp;
        break;
    }
    return Builder.Build();
  }

  void WriteFile(const QString& Path, const TFileState& State) {
    testsupport::WriteBytes(Path.toStdString(), State.Bytes);
    FFiles[Path] = State;
  }

  void MakeFolder(const QString& Path) {
    std::filesystem::create_directory(Path.toStdString());
    FFiles[Path] = TFileState{true, {}, {}};
  }

  // History files of 0 to 40 records, some with records whose texts fail and some with a
  // trailing partial record; files of random bytes; folders, one with a name ending in ".dat"
  // and one in ".csv".
  void MakeFiles() {
    const std::vector<int> Counts = {0, 1, 2, 3, 40, 1, 1};
    for (int Index = 0; Index < 16; ++Index) {
      const int Count = Index < static_cast<int>(Counts.size()) ? Counts[Index] : Between(0, 40);
      TFileState State;
      for (int Number = 1; Number <= Count; ++Number) {
        TKind Kind = TKind::Good;
        const THistoryRecord Record =
            Index % 2 == 1 && Chance(8) ? FailingRecord(Number, Kind) : GoodRecord(Number);
        State.Bytes.insert(State.Bytes.end(), Record.Image.begin(), Record.Image.end());
        State.Kinds.push_back(Kind);
      }
      if (Index % 3 == 2) {
        for (int Extra = Between(1, 55); Extra > 0; --Extra) {
          State.Bytes.push_back(static_cast<std::uint8_t>(Next()));
        }
      }
      const QString Path =
          InFolder(QStringLiteral("hist_%1.dat").arg(Index, 2, 10, QLatin1Char('0')));
      WriteFile(Path, State);
      FHistoryFiles.push_back(Path);
    }
    for (int Index = 0; Index < 5; ++Index) {
      TFileState State;
      State.Bytes.resize(static_cast<std::size_t>(Between(0, 2300)));
      for (std::uint8_t& Byte : State.Bytes) Byte = static_cast<std::uint8_t>(Next());
      State.Kinds.assign(State.Bytes.size() / THistoryRecord::Size, TKind::Unknown);
      const QString Path = InFolder(QStringLiteral("noise_%1.dat").arg(Index));
      WriteFile(Path, State);
      FNoiseFiles.push_back(Path);
    }
    MakeFolder(InFolder(QStringLiteral("folder.dat")));
    MakeFolder(InFolder(QStringLiteral("folder.csv")));
    MakeFolder(InFolder(QStringLiteral("plain")));
    const QString Folder =
        QDir::fromNativeSeparators(QString::fromStdString(FFolder.Path().string()));
    FFiles[Folder] = TFileState{true, {}, {}};
    FFolders = {InFolder(QStringLiteral("folder.dat")), InFolder(QStringLiteral("folder.csv")),
                InFolder(QStringLiteral("plain")), Folder};
    FLongName = InFolder(QString(300, u'n') + QStringLiteral(".dat"));
    for (const char* Name : {"out1", "out2.dat", "out3.DAT", "out4.csv", "out5.txt", "out6.Csv",
                             "folder", "plain.dat.csv"}) {
      FSaveNames.push_back(InFolder(QString::fromLatin1(Name)));
    }
  }

  // The test's own knowledge of the fixture records agrees with the formatter's: checked once.
  bool CheckFixtures() {
    for (const QString& Path : FHistoryFiles) {
      const TFileState& State = FFiles[Path];
      for (std::size_t Index = 0; Index < State.Kinds.size(); ++Index) {
        const std::optional<QString> Made = FormatterError(RecordAt(State.Bytes, Index));
        const std::optional<QString> Known = KindError(State.Kinds[Index]);
        if (Made != Known) {
          Fail(
              QStringLiteral("fixture %1, record %2: the formatter reports %3, the test expects %4")
                  .arg(Path)
                  .arg(Index + 1)
                  .arg(Made.value_or(QStringLiteral("nothing")),
                       Known.value_or(QStringLiteral("nothing"))));
          return false;
        }
      }
    }
    return true;
  }

  static THistoryRecord RecordAt(const TBytes& Bytes, std::size_t Index) {
    THistoryRecord Record;
    std::memcpy(Record.Image.data(), Bytes.data() + Index * THistoryRecord::Size,
                THistoryRecord::Size);
    return Record;
  }

  std::optional<QString> FormatterError(const THistoryRecord& Record) {
    try {
      FFormatter.CheckRecord(Record);
    } catch (const std::exception& Error) {
      return WithFullStop(Error.what());
    }
    return std::nullopt;
  }

  static std::optional<QString> KindError(TKind Kind) {
    switch (Kind) {
      case TKind::ZeroDivide:
        return ZeroDivideText;
      case TKind::InvalidOp:
        return InvalidOpText;
      default:
        return std::nullopt;
    }
  }

  // The first record of Count records from From (0-based) whose texts fail: its index and
  // its error.
  std::optional<std::pair<std::size_t, QString>> FirstFailing(std::size_t From, std::size_t Count) {
    for (std::size_t Index = From; Index < From + Count; ++Index) {
      const std::optional<QString> Error = FKinds[Index] == TKind::Unknown
                                               ? FormatterError(FRecords[Index])
                                               : KindError(FKinds[Index]);
      if (Error) return std::pair{Index, *Error};
    }
    return std::nullopt;
  }

  // The error of the first record of Count records from From (0-based) whose texts fail.
  std::optional<QString> FirstError(std::size_t From, std::size_t Count) {
    const auto Failing = FirstFailing(From, Count);
    return Failing ? std::optional<QString>(Failing->second) : std::nullopt;
  }

  // What becomes of a name given to a command: a folder, a name in a folder that does not
  // exist, a name too long, a file the test knows, or no file yet.
  enum class TTarget { Folder, NoFolder, TooLong, Known, Missing };

  TTarget TargetOf(const QString& Path) const {
    if (Path.contains(QStringLiteral("/nofolder/"))) return TTarget::NoFolder;
    if (Path.mid(Path.lastIndexOf(u'/') + 1).size() > 255) return TTarget::TooLong;
    const auto Found = FFiles.find(Path);
    if (Found == FFiles.end()) return TTarget::Missing;
    return Found->second.Folder ? TTarget::Folder : TTarget::Known;
  }

  // --- Model of the window ---

  // The fields' focus: when a field the test left focused has lost the focus, it applies its
  // bounds, as the window does at that moment.
  void SyncFocus() {
    if (FFocused && !FFocused->Widget->hasFocus()) FocusOut(*FFocused);
    FFocused = FBegin.Widget->hasFocus() ? &FBegin : FArr.Widget->hasFocus() ? &FArr : nullptr;
  }

  TBefore Before() {
    SyncFocus();
    FEvents.clear();
    return TBefore{GridRows(), QPoint(Grid().Col(), Grid().Row()), Grid().HasCurrentCell(),
                   Grid().Selection(), Grid().isEnabled()};
  }

  // An action that leaves the current cell and the highlight where they are.
  static TExpect Unchanged(const TBefore& Was) {
    TExpect Expect;
    if (Was.Rows > 0 && !Was.HasCurrent) {
      Expect.NoCurrent = true;
      return Expect;
    }
    Expect.Current = Was.Current;
    if (Was.Rows > 0) Expect.Selection = Was.Highlight;
    return Expect;
  }

  // The refill after a load, a deletion, an undo or a redo: counter, range fields, row count,
  // and the current cell in row Row (cut to the last row; 0 for none, -1 where it was),
  // highlighted alone, with the selection event when it moves or none was current.
  void Refill(const TBefore& Was, TExpect& Expect, int Row) {
    FRefilled = true;
    const auto Count = static_cast<std::int32_t>(FRecords.size());
    FArr.Max = Count;
    FArr.Min = 1;
    SetValue(FArr, Count);
    FBegin.Max = Count;
    FBegin.Min = 1;
    SetValue(FBegin, 1);
    Expect.Events.clear();
    Expect.Current.reset();
    Expect.Selection.reset();
    Expect.NoCurrent = false;
    if (Row < 0) Row = Was.HasCurrent ? Was.Current.y() : 0;
    if (Count >= 1 && Row >= 1) {
      const QPoint Cell(Was.Current.x(), std::min(Row, Count));
      const bool Kept = Was.HasCurrent && Was.Rows > 0 && Was.Current.y() <= Count;
      if (!Kept || Cell != Was.Current) Expect.Events = {Cell};
      Expect.Current = Cell;
      Expect.Selection = QRect(Cell, Cell);
    } else {
      // Nothing current: Delete Index removes nothing.
      Expect.NoCurrent = true;
      FSelectedRow = 0;
      FLabelS = QStringLiteral("??");
    }
    // The error box tells the first record that cannot be shown once; refills that find the
    // same bytes with the same error again leave it to the status line.
    const auto Failing = FirstFailing(0, FRecords.size());
    Expect.Errors = {QStringList()};
    if (!Failing) {
      FUnshowable.reset();
      return;
    }
    const TUnshowable Found{Failing->first + 1, FRecords[Failing->first], Failing->second};
    if (!FUnshowable || !(FUnshowable->Record == Found.Record) ||
        FUnshowable->Error != Found.Error) {
      Expect.Errors = {{Found.Error}};
    }
    FUnshowable = Found;
  }

  // --- Actions ---

  void Act() {
    const int Choice = Below(1000);
    if (Choice < 80) {
      OpenAction();
    } else if (Choice < 140) {
      SaveAction(false);
    } else if (Choice < 190) {
      SaveAction(true);
    } else if (Choice < 250) {
      DeleteAction();
    } else if (Choice < 400) {
      ClickCellAction();
    } else if (Choice < 440) {
      ClickPointAction();
    } else if (Choice < 480) {
      ClickHeaderAction();
    } else if (Choice < 490) {
      ResizeColumnAction();
    } else if (Choice < 540) {
      DragAction();
    } else if (Choice < 715) {
      KeyAction();
    } else if (Choice < 740) {
      UndoAction();
    } else if (Choice < 820) {
      WheelAction();
    } else if (Choice < 970) {
      FieldAction();
    } else if (Choice < 995) {
      StepAction();
    } else {
      ResizeWindowAction();
    }
  }

  // A click on a button, or now and then Space on it once it has the focus.
  void Press(QPushButton* Button) {
    if (Chance(20)) {
      FRecent.back() += QStringLiteral(" (with Space)");
      Button->setFocus(Qt::TabFocusReason);
      QTest::keyClick(Button, Qt::Key_Space);
    } else {
      QTest::mouseClick(Button, Qt::LeftButton);
    }
  }

  void Describe(const QString& Text) {
    FRecent.push_back(QStringLiteral("#%1 %2").arg(FAction).arg(Text));
    if (FRecent.size() > RecentActions) FRecent.pop_front();
  }

  // Answers the next file dialog with Path, or cancels it, and keeps what the dialog was shown
  // with and what the range fields held at that moment.
  void AnswerDialog(std::optional<QString> Path) {
    FWindow.Dialogs.Answer([this, Path](const window::TFileDialogRequest& Request) {
      FRequest = Request;
      FTextsAtDialog = {Form().SpinEditIndexBegin->text(), Form().SpinEditIndexArr->text()};
      return Path;
    });
  }

  void CheckRequest(const QString& Filter, const QString& Folder, const QString& Offered) {
    if (!FRequest) {
      Fail(QStringLiteral("no file dialog was shown"));
      return;
    }
    if (FRequest->Filter != Filter || FRequest->InitialDir != Folder ||
        FRequest->FileName != Offered) {
      Fail(QStringLiteral("dialog shown with filter %1, folder %2, name %3; expected %4, %5, %6")
               .arg(FRequest->Filter, FRequest->InitialDir, FRequest->FileName, Filter, Folder,
                    Offered));
    }
  }

  void OpenAction() {
    const TBefore Was = Before();
    TExpect Expect = Unchanged(Was);
    Expect.Dialogs = 1;
    std::optional<QString> Path;
    const int Choice = Below(100);
    if (Choice < 40) {
      Path = Pick(FHistoryFiles);
    } else if (Choice < 50) {
      Path = Pick(FNoiseFiles);
    } else if (Choice < 62 && !FSaved.empty()) {
      Path = Pick(FSaved);
    } else if (Choice < 70) {
      Path = InFolder(QStringLiteral("missing%1.dat").arg(Below(3)));
    } else if (Choice < 75) {
      Path = InFolder(QStringLiteral("nofolder/history.dat"));
    } else if (Choice < 83) {
      Path = Pick(FFolders);
    } else if (Choice < 86) {
      Path = FLongName;
    } else if (Choice < 92 && !FOpenOffered.isEmpty()) {
      Path = FOpenOffered;  // confirmed as the dialog offers it
    }
    if (!Path && Choice < 92) Path = Pick(FHistoryFiles);
    Describe(!Path ? QStringLiteral("Open, cancelled")
             : Path->size() < FFolderLength
                 ? QStringLiteral("Open the temporary folder")
                 : QStringLiteral("Open %1").arg(Path->mid(FFolderLength)));
    if (Path) {
      CheckKnownFile(*Path);
    }
    FRequest.reset();
    AnswerDialog(Path);
    // Changes not saved yet: the question whether to save them first, mostly answered Discard.
    bool Cancelled = false;
    if (Path && Unsaved()) {
      Cancelled = Chance(15);
      FRecent.back() += Cancelled ? QStringLiteral(", save question cancelled")
                                  : QStringLiteral(", changes discarded");
      FWindow.Dialogs.AnswerSaveQuestion(Cancelled ? window::TSaveAnswer::Cancel
                                                   : window::TSaveAnswer::Discard);
      Expect.SaveQuestions = 1;
    }
    Press(Form().ButtonOpen);
    SyncFocus();
    CheckRequest(QStringLiteral("DAT file|*.dat"), window::DepotFolder(), FOpenOffered);
    if (Path) FOpenOffered = *Path;
    if (Path && !Cancelled) {
      FFileText = QStringLiteral("File : ") + QDir::toNativeSeparators(*Path);
      switch (TargetOf(*Path)) {
        case TTarget::Known: {
          const TFileState& State = FFiles[*Path];
          FRecords.clear();
          for (std::size_t Index = 0; Index < State.Kinds.size(); ++Index) {
            FRecords.push_back(RecordAt(State.Bytes, Index));
          }
          FKinds = State.Kinds;
          FEnabled = true;
          // A file opened anew has its record that cannot be shown told again.
          FUnshowable.reset();
          FOpenPath = *Path;
          FSteps.clear();
          FDone = 0;
          FSavedAt = 0;
          FLost = false;
          FOverwritten = false;
          Refill(Was, Expect, 0);
          ++FLoads;
          break;
        }
        case TTarget::Missing:
          Expect.Errors = {{FileNotFoundText}};
          break;
        case TTarget::NoFolder:
          Expect.Errors = {{InvalidFilenameText}};
          break;
        case TTarget::TooLong:
          Expect.Errors = {{NameTooLongText}};
          break;
        case TTarget::Folder:
          Expect.Errors = {{FolderOpenedText(*Path)}};
          break;
      }
    }
    ++FOpens;
    Finish(Was, Expect);
  }

  // A file the test is about to open must hold what the test believes.
  void CheckKnownFile(const QString& Path) {
    const auto Found = FFiles.find(Path);
    if (Found == FFiles.end() || Found->second.Folder) return;
    const TBytes OnDisk = testsupport::ReadBytes(Path.toStdString());
    if (OnDisk != Found->second.Bytes) {
      Fail(QStringLiteral("%1 holds %2 bytes, not the %3 the test wrote or saved")
               .arg(Path)
               .arg(OnDisk.size())
               .arg(Found->second.Bytes.size()));
      Found->second.Bytes = OnDisk;
      Found->second.Kinds.assign(OnDisk.size() / THistoryRecord::Size, TKind::Unknown);
    }
  }

  void SaveAction(bool Csv) {
    const TBefore Was = Before();
    TExpect Expect = Unchanged(Was);
    Expect.Dialogs = 1;
    std::optional<QString> Path;
    const int Choice = Below(100);
    if (Choice < 55) {
      Path = Pick(FSaveNames);
    } else if (Choice < 65) {
      Path = Pick(FHistoryFiles);
    } else if (Choice < 75) {
      // Not the temporary folder itself: its name with an extension lies outside it.
      Path = Pick(std::vector<QString>(FFolders.begin(), FFolders.end() - 1));
    } else if (Choice < 80) {
      Path = InFolder(QStringLiteral("nofolder/saved"));
    } else if (Choice < 84) {
      Path = FLongName;
    } else if (Choice < 90 && !FSaveOffered.isEmpty()) {
      Path = FSaveOffered;
    }
    if (!Path && Choice < 90) Path = Pick(FSaveNames);
    const QString Ext = Csv ? QStringLiteral(".csv") : QStringLiteral(".dat");
    Describe(QStringLiteral("Save as %1 %2 (fields %3, %4)")
                 .arg(Csv ? QStringLiteral("Ascii") : QStringLiteral("Dat"),
                      Path ? Path->mid(FFolderLength) : QStringLiteral("cancelled"),
                      Form().SpinEditIndexBegin->text(), Form().SpinEditIndexArr->text()));
    FRequest.reset();
    AnswerDialog(Path);
    const std::vector<std::string> NamesBefore =
        Path ? std::vector<std::string>() : FFolder.Names();
    Press(Csv ? Form().Button4 : Form().Button3);
    SyncFocus();
    CheckRequest(Csv ? QStringLiteral("CSV files|*.csv") : QStringLiteral("DAT files|*.dat"),
                 FSaveFolder.isEmpty() ? window::HeavyWeatherFolder() : FSaveFolder, FSaveOffered);
    if (FRequest && FTextsAtDialog != QStringList{FBegin.Text, FArr.Text}) {
      Fail(QStringLiteral("the save read the fields %1 and %2, expected %3 and %4")
               .arg(FTextsAtDialog.value(0), FTextsAtDialog.value(1), FBegin.Text, FArr.Text));
    }
    QString Target;
    std::pair<std::size_t, std::size_t> Range{1, 0};
    if (Path) {
      FSaveOffered = *Path;
      Target = WithExtension(*Path, Ext);
      Range = UsedRange(ValueRead(FBegin), ValueRead(FArr), FRecords.size());
      if (ValueRead(FBegin) < 0 || ValueRead(FArr) < 0) ++FNegativeSaves;
      const std::optional<QString> RecordError =
          Csv ? FirstError(Range.first - 1, Range.second) : std::nullopt;
      switch (TargetOf(Target)) {
        case TTarget::Known:
        case TTarget::Missing:
          Expect.Errors = {RecordError ? QStringList{*RecordError} : QStringList()};
          break;
        case TTarget::NoFolder:
          Expect.Errors = {{InvalidFilenameText}};
          break;
        case TTarget::TooLong:
          Expect.Errors = {{NameTooLongText}};
          break;
        case TTarget::Folder:
          Expect.Errors = {{IsFolderText}};
          break;
      }
      // Which of two failures is reported first is the program's choice.
      if (RecordError && Expect.Errors.front() != QStringList{*RecordError}) {
        Expect.Errors.push_back({*RecordError});
      }
    }
    ++(Csv ? FCsvSaves : FDatSaves);
    if (!Finish(Was, Expect)) return;
    // The save dialogs start where the last save went.
    if (Path && FLastErrors.isEmpty()) {
      FSaveFolder = QDir::toNativeSeparators(QFileInfo(*Path).absolutePath());
    }
    if (!Path) {
      if (FFolder.Names() != NamesBefore)
        Fail(QStringLiteral("a cancelled save changed the folder"));
      return;
    }
    CheckSaved(Target, Csv, Range);
  }

  // After a save: the target holds the range (or, after a failure, what it held before), and
  // no temporary file is left in the folder.
  void CheckSaved(const QString& Target, bool Csv, std::pair<std::size_t, std::size_t> Range) {
    for (const std::string& Name : FFolder.Names()) {
      if (Name.find(".tmp") != std::string::npos) {
        Fail(QStringLiteral("a temporary file is left: %1").arg(QString::fromStdString(Name)));
        std::filesystem::remove(FFolder.Path() / Name);
      }
    }
    const TTarget Kind = TargetOf(Target);
    if (Kind != TTarget::Known && Kind != TTarget::Missing) return;
    const bool Exists = std::filesystem::is_regular_file(Target.toStdString());
    const bool Failed = !FLastErrors.isEmpty();
    if (Failed) {
      // A failing export leaves the target as it was.
      if (Kind == TTarget::Missing && Exists) {
        Fail(QStringLiteral("a failed save left the new file %1").arg(Target));
        std::filesystem::remove(Target.toStdString());
      } else if (Kind == TTarget::Known) {
        CheckKnownFile(Target);
      }
      return;
    }
    if (!Exists) {
      Fail(QStringLiteral("the save wrote no file %1").arg(Target));
      return;
    }
    // Over the open file: every record as a history file saves the changes, anything else
    // leaves the file's difference unknown.
    if (Target == FOpenPath) {
      if (!Csv && Range.second == FRecords.size()) {
        FSavedAt = FDone;
        FLost = false;
        FOverwritten = false;
      } else {
        FOverwritten = true;
      }
    }
    const TBytes Written = testsupport::ReadBytes(Target.toStdString());
    TFileState State;
    State.Bytes = Written;
    if (Csv) {
      CheckCsv(Target, Written, Range.second);
      State.Kinds.assign(Written.size() / THistoryRecord::Size, TKind::Unknown);
    } else {
      TBytes Expected;
      for (std::size_t Index = Range.first - 1; Index < Range.first - 1 + Range.second; ++Index) {
        Expected.insert(Expected.end(), FRecords[Index].Image.begin(), FRecords[Index].Image.end());
        State.Kinds.push_back(FKinds[Index]);
      }
      if (Written != Expected) {
        Fail(QStringLiteral("%1 holds %2 bytes; records %3 to %4 of the store (%5 bytes) expected")
                 .arg(Target)
                 .arg(Written.size())
                 .arg(Range.first)
                 .arg(Range.first + Range.second - 1)
                 .arg(Expected.size()));
        State.Kinds.assign(Written.size() / THistoryRecord::Size, TKind::Unknown);
      }
    }
    if (!FFiles.contains(Target)) FSaved.push_back(Target);
    FFiles[Target] = State;
  }

  // The header line, then one line per record numbered from 1, each ending in CR LF.
  void CheckCsv(const QString& Target, const TBytes& Written, std::size_t Count) {
    const QByteArray Text(reinterpret_cast<const char*>(Written.data()),
                          static_cast<qsizetype>(Written.size()));
    QList<QByteArray> Lines = Text.split('\n');
    const bool Ended = !Lines.isEmpty() && Lines.back().isEmpty();
    if (Ended) Lines.pop_back();
    bool Good = Ended && static_cast<std::size_t>(Lines.size()) == Count + 1 &&
                Lines.front() == QByteArray(presentation::CsvHeader) + '\r';
    for (qsizetype Line = 1; Good && Line < Lines.size(); ++Line) {
      Good = Lines[Line].endsWith('\r') && Lines[Line].startsWith(QByteArray::number(Line) + ';');
    }
    if (!Good) {
      Fail(QStringLiteral("%1 is not the export of %2 records (%3 lines)")
               .arg(Target)
               .arg(Count)
               .arg(Lines.size()));
    }
  }

  void DeleteAction() {
    const TBefore Was = Before();
    Describe(QStringLiteral("Delete Index (SelectedRow %1 of %2)")
                 .arg(Form().SelectedRow)
                 .arg(Form().Store.RecordCount()));
    Press(Form().ButtonDelete);
    SyncFocus();
    TExpect Expect = Unchanged(Was);
    if (FSelectedRow >= 1 && static_cast<std::size_t>(FSelectedRow) <= FRecords.size()) {
      const int Row = FSelectedRow;
      ModelDelete({Row});
      Refill(Was, Expect, Row);
    } else {
      Refill(Was, Expect, -1);
    }
    ++FDeletes;
    Finish(Was, Expect);
  }

  // --- The undo history as the test keeps it ---

  // Deletes the records Numbers (ascending, each once, in the store) as one step, dropping the
  // steps undone.
  void ModelDelete(const std::vector<std::int32_t>& Numbers) {
    TModelStep Step;
    Step.Numbers = Numbers;
    for (auto Number = Numbers.rbegin(); Number != Numbers.rend(); ++Number) {
      const auto Index = static_cast<std::size_t>(*Number - 1);
      Step.Records.insert(Step.Records.begin(), FRecords[Index]);
      Step.Kinds.insert(Step.Kinds.begin(), FKinds[Index]);
      FRecords.erase(FRecords.begin() + static_cast<std::ptrdiff_t>(Index));
      FKinds.erase(FKinds.begin() + static_cast<std::ptrdiff_t>(Index));
    }
    // A save among the steps dropped can no longer be reached.
    if (FSavedAt > FDone) {
      FLost = true;
      FSavedAt = FDone;
    }
    FSteps.resize(FDone);
    FSteps.push_back(std::move(Step));
    ++FDone;
  }

  void ModelUndo() {
    const TModelStep& Step = FSteps[--FDone];
    for (std::size_t Index = 0; Index < Step.Numbers.size(); ++Index) {
      const auto Place = static_cast<std::ptrdiff_t>(Step.Numbers[Index] - 1);
      FRecords.insert(FRecords.begin() + Place, Step.Records[Index]);
      FKinds.insert(FKinds.begin() + Place, Step.Kinds[Index]);
    }
  }

  void ModelRedo() {
    const TModelStep& Step = FSteps[FDone++];
    for (auto Number = Step.Numbers.rbegin(); Number != Step.Numbers.rend(); ++Number) {
      FRecords.erase(FRecords.begin() + (*Number - 1));
      FKinds.erase(FKinds.begin() + (*Number - 1));
    }
  }

  // Whether the store differs from the open file as last saved.
  bool Unsaved() const { return FOverwritten || FLost || FDone != FSavedAt; }

  // Ctrl+Z, Ctrl+Shift+Z or Ctrl+Y from the grid or a button (a range field has its own).
  void UndoAction() {
    QWidget* Focus = Grid().isEnabled() && Chance(70) ? static_cast<QWidget*>(&Grid())
                                                      : static_cast<QWidget*>(Form().ButtonOpen);
    Focus->setFocus(Qt::OtherFocusReason);
    const TBefore Was = Before();
    TExpect Expect = Unchanged(Was);
    const int Choice = Below(3);
    const bool Undo = Choice == 0 || Chance(30);
    const Qt::KeyboardModifiers Modifiers = Undo          ? Qt::ControlModifier
                                            : Choice == 1 ? Qt::ControlModifier | Qt::ShiftModifier
                                                          : Qt::ControlModifier;
    const Qt::Key Key = Undo || Choice == 1 ? Qt::Key_Z : Qt::Key_Y;
    Describe(QStringLiteral("%1 (%2) on %3 (%4 to undo, %5 to redo)")
                 .arg(Undo ? QStringLiteral("undo") : QStringLiteral("redo"),
                      QKeySequence(Key | Modifiers).toString(), Focus->objectName())
                 .arg(FDone)
                 .arg(FSteps.size() - FDone));
    QTest::keyClick(QApplication::focusWidget(), Key, Modifiers);
    SyncFocus();
    if (Undo && FDone > 0) {
      const int Row = FSteps[FDone - 1].Numbers.front();
      ModelUndo();
      Refill(Was, Expect, Row);
    } else if (!Undo && FDone < FSteps.size()) {
      const int Row = FSteps[FDone].Numbers.front();
      ModelRedo();
      Refill(Was, Expect, Row);
    }
    ++(Undo ? FUndos : FRedos);
    Finish(Was, Expect);
  }

  Qt::KeyboardModifiers ShiftOrNot(int Percent) {
    return Chance(Percent) ? Qt::ShiftModifier : Qt::NoModifier;
  }

  // The data cell at a point of the viewport, or none.
  std::optional<QPoint> CellAt(QPoint Point) {
    const QModelIndex Index = Grid().indexAt(Point);
    if (!Index.isValid()) return std::nullopt;
    return QPoint(Index.column() + 1, Index.row() + 1);
  }

  QPoint RandomViewportPoint() {
    const QSize Size = Grid().viewport()->size();
    return QPoint(Below(std::max(1, Size.width())), Below(std::max(1, Size.height())));
  }

  // A click without Shift on a data cell chooses it; with Shift it only widens the highlight.
  void ExpectClick(const TBefore& Was, std::optional<QPoint> Cell, Qt::KeyboardModifiers Modifiers,
                   Qt::MouseButton Button, TExpect& Expect) {
    if (!Was.Enabled || !Cell || Button != Qt::LeftButton) return;
    if ((Modifiers & Qt::ShiftModifier) && Was.HasCurrent) {
      Expect.Selection.reset();  // widened from an anchor the test does not follow
    } else {
      Expect.Events = {*Cell};
      Expect.Selection = QRect(*Cell, *Cell);
    }
  }

  void ClickCellAction() {
    const TBefore Was = Before();
    TExpect Expect = Unchanged(Was);
    if (GridRows() == 0) {
      Describe(QStringLiteral("click on the empty grid"));
      const QPoint Point = RandomViewportPoint();
      QTest::mouseClick(Grid().viewport(), Qt::LeftButton, Qt::NoModifier, Point);
    } else {
      const QPoint Wanted(Between(1, DataColumns), Between(1, GridRows()));
      const Qt::KeyboardModifiers Modifiers = ShiftOrNot(25);
      const bool Double = Chance(15);
      const QPoint Point = FWindow.CellCentre(Wanted.x(), Wanted.y());
      const std::optional<QPoint> Cell = CellAt(Point);
      if (Cell != Wanted)
        Fail(QStringLiteral("the centre of cell %1 is not in it").arg(CellText(Wanted)));
      Describe(QStringLiteral("%1%2click on cell %3")
                   .arg(Modifiers ? QStringLiteral("Shift+") : QString(),
                        Double ? QStringLiteral("double ") : QString(), CellText(Wanted)));
      QWidget* Viewport = Grid().viewport();
      QTest::mouseClick(Viewport, Qt::LeftButton, Modifiers, Point);
      ExpectClick(Was, Cell, Modifiers, Qt::LeftButton, Expect);
      if (Double) {
        // The second press of a double click comes as a double-click event: a click again,
        // which with Shift only widens the highlight from the cell the first one chose.
        QTest::mouseDClick(Viewport, Qt::LeftButton, Modifiers, Point);
        QTest::mouseRelease(Viewport, Qt::LeftButton, Modifiers, Point);
        if (!Expect.Events.empty() && !(Modifiers & Qt::ShiftModifier)) {
          Expect.Events.push_back(Expect.Events.back());
        }
      }
    }
    SyncFocus();
    Finish(Was, Expect);
  }

  // A click anywhere in the viewport, beside the cells too, with either button.
  void ClickPointAction() {
    const TBefore Was = Before();
    TExpect Expect = Unchanged(Was);
    const QPoint Point = RandomViewportPoint();
    const Qt::KeyboardModifiers Modifiers = ShiftOrNot(25);
    const Qt::MouseButton Button = Chance(85) ? Qt::LeftButton : Qt::RightButton;
    const std::optional<QPoint> Cell = CellAt(Point);
    Describe(QStringLiteral("%1%2click at (%3, %4) of the viewport, cell %5")
                 .arg(Modifiers ? QStringLiteral("Shift+") : QString(),
                      Button == Qt::RightButton ? QStringLiteral("right ") : QString())
                 .arg(Point.x())
                 .arg(Point.y())
                 .arg(Cell ? CellText(*Cell) : QStringLiteral("none")));
    QTest::mouseClick(Grid().viewport(), Button, Modifiers, Point);
    SyncFocus();
    ExpectClick(Was, Cell, Modifiers, Button, Expect);
    Finish(Was, Expect);
  }

  // A click on the header row or the number column chooses nothing.
  void ClickHeaderAction() {
    const TBefore Was = Before();
    TExpect Expect = Unchanged(Was);
    const Qt::KeyboardModifiers Modifiers = ShiftOrNot(30);
    QHeaderView* Header = Chance(50) ? Grid().horizontalHeader() : Grid().verticalHeader();
    const bool Top = Header == Grid().horizontalHeader();
    const QPoint Point = Top ? QPoint(Below(std::max(1, Header->width())), Header->height() / 2)
                             : QPoint(Header->width() / 2, Below(std::max(1, Header->height())));
    Describe(QStringLiteral("%1click on the %2 at (%3, %4)")
                 .arg(Modifiers ? QStringLiteral("Shift+") : QString(),
                      Top ? QStringLiteral("header row") : QStringLiteral("number column"))
                 .arg(Point.x())
                 .arg(Point.y()));
    QTest::mouseClick(Header, Qt::LeftButton, Modifiers, Point);
    SyncFocus();
    Finish(Was, Expect);
  }

  // Dragging a column's right edge in the header row changes its width and chooses nothing.
  void ResizeColumnAction() {
    const TBefore Was = Before();
    TExpect Expect = Unchanged(Was);
    QHeaderView* Header = Grid().horizontalHeader();
    const int Section = Between(0, DataColumns - 1);
    const int Edge = Header->sectionViewportPosition(Section) + Header->sectionSize(Section) - 1;
    const int Shift = Between(-30, 60);
    const int Y = Header->height() / 2;
    Describe(QStringLiteral("drag the right edge of column %1 by %2").arg(Section + 1).arg(Shift));
    if (Edge >= 0 && Edge < Header->width()) {
      QTest::mousePress(Header, Qt::LeftButton, Qt::NoModifier, QPoint(Edge, Y));
      QTest::mouseMove(Header, QPoint(Edge + Shift / 2, Y));
      QTest::mouseMove(Header, QPoint(Edge + Shift, Y));
      QTest::mouseRelease(Header, Qt::LeftButton, Qt::NoModifier, QPoint(Edge + Shift, Y));
    }
    SyncFocus();
    Finish(Was, Expect);
  }

  // A drag from a cell: the press chooses the cell (without Shift), the moves widen the
  // highlight and choose nothing.
  void DragAction() {
    const TBefore Was = Before();
    TExpect Expect = Unchanged(Was);
    const Qt::KeyboardModifiers Modifiers = ShiftOrNot(20);
    QPoint Start;
    if (GridRows() > 0) {
      Start = FWindow.CellCentre(Between(1, DataColumns), Between(1, GridRows()));
    } else {
      Start = RandomViewportPoint();
    }
    const std::optional<QPoint> StartCell = CellAt(Start);
    std::vector<QPoint> Moves(static_cast<std::size_t>(Between(1, 4)));
    for (QPoint& Move : Moves) Move = RandomViewportPoint();
    std::optional<QPoint> Extent = StartCell;
    for (const QPoint& Move : Moves) {
      if (const std::optional<QPoint> Cell = CellAt(Move)) Extent = Cell;
    }
    Describe(QStringLiteral("%1drag from %2 over %3 points to %4")
                 .arg(Modifiers ? QStringLiteral("Shift+") : QString(),
                      StartCell ? CellText(*StartCell) : QStringLiteral("no cell"))
                 .arg(Moves.size())
                 .arg(Extent ? CellText(*Extent) : QStringLiteral("no cell")));
    QWidget* Viewport = Grid().viewport();
    QTest::mousePress(Viewport, Qt::LeftButton, Modifiers, Start);
    for (const QPoint& Move : Moves) QTest::mouseMove(Viewport, Move);
    QTest::mouseRelease(Viewport, Qt::LeftButton, Modifiers, Moves.back());
    SyncFocus();
    // Without a current cell a Shift+press has nothing to widen and chooses its cell.
    const bool Widens = (Modifiers & Qt::ShiftModifier) && Was.HasCurrent;
    if (Was.Enabled && StartCell && Widens) Expect.Selection.reset();
    if (Was.Enabled && StartCell && !Widens) {
      Expect.Events = {*StartCell};
      Expect.Selection = QRect(
          QPoint(std::min(StartCell->x(), Extent->x()), std::min(StartCell->y(), Extent->y())),
          QPoint(std::max(StartCell->x(), Extent->x()), std::max(StartCell->y(), Extent->y())));
    }
    Finish(Was, Expect);
  }

  void KeyAction() {
    const bool Focus = Grid().isEnabled() && Chance(90);
    if (Focus) Grid().setFocus(Qt::OtherFocusReason);
    const TBefore Was = Before();
    TExpect Expect = Unchanged(Was);
    static const Qt::Key Keys[] = {
        Qt::Key_Up,   Qt::Key_Down, Qt::Key_Left,   Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown,
        Qt::Key_Home, Qt::Key_End,  Qt::Key_Up,     Qt::Key_Down,  Qt::Key_Left,   Qt::Key_Right,
        Qt::Key_A,    Qt::Key_C,    Qt::Key_Delete, Qt::Key_Space, Qt::Key_Return, Qt::Key_F2};
    const Qt::Key Key = Keys[Below(static_cast<int>(std::size(Keys)))];
    Qt::KeyboardModifiers Modifiers = ShiftOrNot(30);
    // Ctrl with Home and End goes to the first or last row; Ctrl+A and Ctrl+C do nothing here.
    if ((Key == Qt::Key_Home || Key == Qt::Key_End || Key == Qt::Key_A || Key == Qt::Key_C) &&
        Chance(40)) {
      Modifiers |= Qt::ControlModifier;
    }
    Describe(QStringLiteral("key %1 with modifiers %2 on the grid%3 at %4")
                 .arg(QKeySequence(Key).toString())
                 .arg(Modifiers.toInt(), 0, 16)
                 .arg(Focus ? QString() : QStringLiteral(" (not focused)"), CellText(Was.Current)));
    // The Delete key deletes the highlighted rows, where the grid has the focus, after the
    // question.
    const bool Asks = Key == Qt::Key_Delete && Modifiers == Qt::NoModifier && Grid().hasFocus() &&
                      Was.Enabled && Was.HasCurrent && !FRecords.empty();
    const bool Yes = Asks && Chance(60);
    if (Asks) {
      FWindow.Dialogs.AnswerQuestion(Yes);
      Expect.Questions = 1;
      FRecent.back() += Yes ? QStringLiteral(", answered Yes") : QStringLiteral(", answered No");
    }
    QTest::keyClick(&Grid(), Key, Modifiers);
    SyncFocus();
    const int Rows = GridRows();
    if (Asks) {
      if (Yes) {
        std::vector<std::int32_t> Numbers;
        const int Last = std::min(Was.Highlight.bottom(), static_cast<int>(FRecords.size()));
        for (int Number = Was.Highlight.top(); Number <= Last; ++Number) Numbers.push_back(Number);
        ModelDelete(Numbers);
        Refill(Was, Expect, Was.Highlight.top());
        ++FBlockDeletes;
      }
    } else if (Was.Enabled && Rows > 0 && !Was.HasCurrent) {
      // With no cell current, the keys that move it choose the first row.
      if (Key != Qt::Key_A && Key != Qt::Key_C && Key != Qt::Key_Delete && Key != Qt::Key_Space &&
          Key != Qt::Key_Return && Key != Qt::Key_F2) {
        const QPoint To(Was.Current.x(), 1);
        Expect.NoCurrent = false;
        Expect.Events = {To};
        Expect.Current = To;
        Expect.Selection = QRect(To, To);
      }
    } else if (Was.Enabled && Rows > 0) {
      const QPoint From = Was.Current;
      std::optional<QPoint> To;
      const bool Control = (Modifiers & Qt::ControlModifier) != 0;
      switch (Key) {
        case Qt::Key_Up:
          To = QPoint(From.x(), std::max(1, From.y() - 1));
          break;
        case Qt::Key_Down:
          To = QPoint(From.x(), std::min(Rows, From.y() + 1));
          break;
        case Qt::Key_Left:
          To = QPoint(std::max(1, From.x() - 1), From.y());
          break;
        case Qt::Key_Right:
          To = QPoint(std::min(DataColumns, From.x() + 1), From.y());
          break;
        case Qt::Key_Home:
          To = QPoint(1, Control ? 1 : From.y());
          break;
        case Qt::Key_End:
          To = QPoint(DataColumns, Control ? Rows : From.y());
          break;
        case Qt::Key_PageUp:
          Expect.Rule = TEventRule::PageUp;
          Expect.Selection.reset();
          break;
        case Qt::Key_PageDown:
          Expect.Rule = TEventRule::PageDown;
          Expect.Selection.reset();
          break;
        default:
          To = From;  // no other key moves the current cell
          break;
      }
      if (To && *To != From) {
        Expect.Events = {*To};
        if (Modifiers & Qt::ShiftModifier) {
          Expect.Selection.reset();
        } else {
          Expect.Selection = QRect(*To, *To);
        }
      }
    }
    Finish(Was, Expect);
  }

  void WheelAction() {
    const TBefore Was = Before();
    TExpect Expect = Unchanged(Was);
    static const int Deltas[] = {120, -120, 240, -240, 360, -360, 30, -30, 40, -40, 60, -60, 0};
    const int Delta = Deltas[Below(static_cast<int>(std::size(Deltas)))];
    const QPoint Point = RandomViewportPoint();
    QWidget* Viewport = Grid().viewport();
    if (Delta == 0 && Chance(50)) {
      // The scroll bars move the view, not the current cell.
      QScrollBar* Bar = Chance(50) ? Grid().verticalScrollBar() : Grid().horizontalScrollBar();
      const int Value = Between(Bar->minimum(), Bar->maximum());
      Describe(QStringLiteral("%1 scroll bar to %2")
                   .arg(Bar == Grid().verticalScrollBar() ? QStringLiteral("vertical")
                                                          : QStringLiteral("horizontal"))
                   .arg(Value));
      Bar->setValue(Value);
      Finish(Was, Expect);
      return;
    }
    const QPoint Angle = Delta == 0 ? QPoint(Chance(50) ? 120 : -120, 0) : QPoint(0, Delta);
    Describe(QStringLiteral("wheel by (%1, %2) at %3")
                 .arg(Angle.x())
                 .arg(Angle.y())
                 .arg(CellText(Was.Current)));
    QWheelEvent Event(Point, Viewport->mapToGlobal(Point), QPoint(), Angle, Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Viewport, &Event);
    SyncFocus();
    if (Was.Enabled && Was.Rows > 0 && Angle.y() != 0) {
      // One row per notch of 120; smaller steps add up.
      FWheel += Angle.y();
      QPoint Cell = Was.Current;
      while (FWheel >= 120 || FWheel <= -120) {
        const int Step = FWheel > 0 ? -1 : 1;
        FWheel += Step * 120;
        const int Row = std::clamp(Cell.y() + Step, 1, Was.Rows);
        if (Row != Cell.y()) {
          Cell.setY(Row);
          Expect.Events.push_back(Cell);
        }
      }
      if (!Expect.Events.empty()) Expect.Selection = QRect(Cell, Cell);
    }
    Finish(Was, Expect);
  }

  // A text for a range field: numbers small and huge, signs, letters and the like.
  QString RandomFieldText() {
    switch (Below(9)) {
      case 0:
      case 1:
        return QString::number(Between(-5, 45));
      case 2:
        return (Chance(50) ? QStringLiteral("+") : QStringLiteral("-")) + QString(Below(4), u'0') +
               QString::number(Between(0, 45));
      case 3: {
        QString Digits = Chance(30) ? QStringLiteral("-") : QString();
        for (int Count = Between(10, 22); Count > 0; --Count) Digits += QChar(u'0' + Below(10));
        return Digits;
      }
      case 4: {
        static const QStringList Edges = {QStringLiteral("2147483647"),
                                          QStringLiteral("2147483648"),
                                          QStringLiteral("-2147483648"),
                                          QStringLiteral("-2147483649"),
                                          QStringLiteral("4294967295"),
                                          QStringLiteral("4294967296"),
                                          QStringLiteral("-1"),
                                          QStringLiteral("0"),
                                          QStringLiteral("+0"),
                                          QStringLiteral("-0"),
                                          QStringLiteral("00000000000000000000041")};
        return Edges[Below(static_cast<int>(Edges.size()))];
      }
      case 5: {
        static const QStringList Odd = {QString(),
                                        QStringLiteral("+"),
                                        QStringLiteral("-"),
                                        QStringLiteral("--3"),
                                        QStringLiteral("+-1"),
                                        QStringLiteral("1e5"),
                                        QStringLiteral("12a"),
                                        QStringLiteral("abc"),
                                        QStringLiteral("x7"),
                                        QStringLiteral("3.5"),
                                        QStringLiteral("1,000")};
        return Odd[Below(static_cast<int>(Odd.size()))];
      }
      default: {
        static const QString Alphabet = QStringLiteral("0123456789+-abexyz.,");
        QString Text;
        for (int Count = Below(9); Count > 0; --Count) {
          Text += Alphabet[Below(static_cast<int>(Alphabet.size()))];
        }
        return Text;
      }
    }
  }

  bool CheckField(TFieldModel& Field, const QString& When) {
    if (Field.Widget->text() == Field.Text && Field.Widget->MinValue() == Field.Min &&
        Field.Widget->MaxValue() == Field.Max) {
      return true;
    }
    Fail(QStringLiteral("%1 %2 shows \"%3\" with bounds %4..%5; expected \"%6\" with %7..%8")
             .arg(QString::fromLatin1(Field.Name), When, Field.Widget->text())
             .arg(Field.Widget->MinValue())
             .arg(Field.Widget->MaxValue())
             .arg(Field.Text)
             .arg(Field.Min)
             .arg(Field.Max));
    ResyncField(Field);
    return false;
  }

  // One step of a field with the Up or Down key (Ctrl held or not) or its button.
  void StepField(TFieldModel& Field, QStringList& Steps) {
    const bool Up = Chance(50);
    if (Chance(70)) {
      const Qt::KeyboardModifiers Modifiers = Chance(20) ? Qt::ControlModifier : Qt::NoModifier;
      Steps.push_back(
          QStringLiteral("%1%2").arg(Modifiers ? QStringLiteral("Ctrl+") : QString(),
                                     Up ? QStringLiteral("Up") : QStringLiteral("Down")));
      QTest::keyClick(Field.Widget, Up ? Qt::Key_Up : Qt::Key_Down, Modifiers);
    } else {
      Steps.push_back(Up ? QStringLiteral("up button") : QStringLiteral("down button"));
      QTest::mouseClick(
          Field.Widget, Qt::LeftButton, Qt::NoModifier,
          ButtonCentre(*Field.Widget, Up ? QStyle::SC_SpinBoxUp : QStyle::SC_SpinBoxDown));
    }
    SyncFocus();
    Step(Field, Up);
    CheckField(Field, QStringLiteral("after %1").arg(Steps.back()));
  }

  // Leaves a field: Tab, Shift+Tab, a click into the other field, or the focus stays (a later
  // action takes it away).
  QString LeaveField(TFieldModel& Field) {
    TFieldModel& Other = &Field == &FBegin ? FArr : FBegin;
    const int Choice = Below(100);
    if (Choice < 50) {
      QTest::keyClick(Field.Widget, Qt::Key_Tab);
      SyncFocus();
      return QStringLiteral("Tab");
    }
    if (Choice < 62) {
      QTest::keyClick(Field.Widget, Qt::Key_Tab, Qt::ShiftModifier);
      SyncFocus();
      return QStringLiteral("Shift+Tab");
    }
    if (Choice < 75) {
      QTest::mouseClick(Other.Widget, Qt::LeftButton, Qt::NoModifier,
                        QPoint(10, Other.Widget->height() / 2));
      SyncFocus();
      return QStringLiteral("click into %1").arg(QString::fromLatin1(Other.Name));
    }
    return QStringLiteral("focus stays");
  }

  // Typing into a range field, then steps, then leaving it.
  void FieldAction() {
    const TBefore Was = Before();
    TExpect Expect = Unchanged(Was);
    TFieldModel& Field = Chance(50) ? FBegin : FArr;
    const QString Text = RandomFieldText();
    FRecent.push_back(QString());  // filled in below, once the steps are known
    QTest::mouseClick(Field.Widget, Qt::LeftButton, Qt::NoModifier,
                      QPoint(10, Field.Widget->height() / 2));
    SyncFocus();
    QStringList Steps;
    if (Chance(85)) {
      Steps.push_back(QStringLiteral("type \"%1\"").arg(Text));
      QTest::keyClick(Field.Widget, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(Field.Widget, Qt::Key_Delete);
      QTest::keyClicks(Field.Widget, Text);
      SyncFocus();
      Field.Text = Text;
      CheckField(Field, QStringLiteral("after typing"));
    } else if (Chance(50)) {
      // Page keys and the wheel leave the field alone.
      const bool Wheel = Chance(50);
      Steps.push_back(Wheel ? QStringLiteral("wheel") : QStringLiteral("Page Up/Down"));
      if (Wheel) {
        const QPoint Centre = Field.Widget->rect().center();
        QWheelEvent Event(Centre, Field.Widget->mapToGlobal(Centre), QPoint(),
                          QPoint(0, Chance(50) ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(Field.Widget, &Event);
      } else {
        QTest::keyClick(Field.Widget, Chance(50) ? Qt::Key_PageUp : Qt::Key_PageDown);
      }
      SyncFocus();
      CheckField(Field, QStringLiteral("after %1").arg(Steps.back()));
    }
    for (int Count = Below(4); Count > 0; --Count) StepField(Field, Steps);
    Steps.push_back(LeaveField(Field));
    FRecent.back() = QStringLiteral("#%1 %2: %3")
                         .arg(FAction)
                         .arg(QString::fromLatin1(Field.Name), Steps.join(QStringLiteral(", ")));
    if (FRecent.size() > RecentActions) FRecent.pop_front();
    Finish(Was, Expect);
  }

  // Steps of a field without typing, then leaving it.
  void StepAction() {
    const TBefore Was = Before();
    TExpect Expect = Unchanged(Was);
    TFieldModel& Field = Chance(50) ? FBegin : FArr;
    FRecent.push_back(QString());
    QStringList Steps;
    if (!Field.Widget->hasFocus()) {
      Steps.push_back(QStringLiteral("click into it"));
      QTest::mouseClick(Field.Widget, Qt::LeftButton, Qt::NoModifier,
                        QPoint(10, Field.Widget->height() / 2));
      SyncFocus();
    }
    for (int Count = Between(1, 3); Count > 0; --Count) StepField(Field, Steps);
    Steps.push_back(LeaveField(Field));
    FRecent.back() = QStringLiteral("#%1 %2: %3")
                         .arg(FAction)
                         .arg(QString::fromLatin1(Field.Name), Steps.join(QStringLiteral(", ")));
    if (FRecent.size() > RecentActions) FRecent.pop_front();
    Finish(Was, Expect);
  }

  void ResizeWindowAction() {
    static const QSize Sizes[] = {QSize(1113, 519), QSize(1400, 800), QSize(820, 420),
                                  QSize(640, 300)};
    const QSize Size = Sizes[Below(static_cast<int>(std::size(Sizes)))];
    Describe(QStringLiteral("resize the window to %1 x %2").arg(Size.width()).arg(Size.height()));
    Form().resize(Size);
    QCoreApplication::processEvents();
    const TBefore Was = Before();
    TExpect Expect = Unchanged(Was);
    Finish(Was, Expect);
  }

  // --- Checks ---

  // The window still handles events: a queued call is delivered, and no modal window is up.
  bool Responds() {
    bool Delivered = false;
    QMetaObject::invokeMethod(
        &Form(), [&Delivered] { Delivered = true; }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    return Delivered && Form().isVisible() && QApplication::activeModalWidget() == nullptr;
  }

  // The checks after every action; false when the errors shown were not the expected ones.
  bool Finish(const TBefore& Was, TExpect Expect) {
    SyncFocus();
    if (!Responds()) Fail(QStringLiteral("the window does not respond"));

    // Errors: system messages with their full stop, titled with the application title, and
    // the ones the action must show.
    for (const auto& Error : FWindow.Dialogs.Errors) {
      if (Error.Title != windowtest::Application().Title()) {
        Fail(QStringLiteral("error box titled \"%1\"").arg(Error.Title));
      }
    }
    FLastErrors = FWindow.Dialogs.TakeErrorTexts();
    for (const QString& Text : FLastErrors) {
      ++FErrorCounts[Text];
      if (!IsSystemMessage(Text)) Fail(QStringLiteral("error box shows \"%1\"").arg(Text));
    }
    bool ErrorsAsExpected =
        std::find(Expect.Errors.begin(), Expect.Errors.end(), FLastErrors) != Expect.Errors.end();
    if (!ErrorsAsExpected) {
      QStringList Alternatives;
      for (const QStringList& Errors : Expect.Errors) Alternatives.push_back(ErrorsText(Errors));
      Fail(QStringLiteral("errors shown %1, expected %2")
               .arg(ErrorsText(FLastErrors), Alternatives.join(QStringLiteral(" or "))));
    }
    if (FWindow.Dialogs.Unanswered != 0) {
      Fail(QStringLiteral("%1 file dialogs went unanswered").arg(FWindow.Dialogs.Unanswered));
      FWindow.Dialogs.Unanswered = 0;
    }
    if (static_cast<int>(FWindow.Dialogs.Calls.size()) != Expect.Dialogs) {
      Fail(QStringLiteral("%1 file dialogs shown, expected %2")
               .arg(FWindow.Dialogs.Calls.size())
               .arg(Expect.Dialogs));
    }
    FWindow.Dialogs.Calls.clear();
    if (static_cast<int>(FWindow.Dialogs.Questions.size()) != Expect.Questions ||
        static_cast<int>(FWindow.Dialogs.SaveQuestions.size()) != Expect.SaveQuestions) {
      Fail(QStringLiteral("%1 questions and %2 questions whether to save shown, expected %3 and %4")
               .arg(FWindow.Dialogs.Questions.size())
               .arg(FWindow.Dialogs.SaveQuestions.size())
               .arg(Expect.Questions)
               .arg(Expect.SaveQuestions));
    }
    FWindow.Dialogs.Questions.clear();
    FWindow.Dialogs.SaveQuestions.clear();

    CheckEvents(Was, Expect);
    CheckView(Expect);
    return ErrorsAsExpected;
  }

  void CheckEvents(const TBefore& Was, TExpect& Expect) {
    FEventCount += FEvents.size();
    const int Rows = GridRows();
    bool Good = true;
    switch (Expect.Rule) {
      case TEventRule::Exact:
        Good = FEvents == Expect.Events;
        break;
      case TEventRule::PageUp:
      case TEventRule::PageDown: {
        const bool Down = Expect.Rule == TEventRule::PageDown;
        const bool AtEdge = Down ? Was.Current.y() == Rows : Was.Current.y() == 1;
        if (AtEdge) {
          Good = FEvents.empty();
        } else {
          Good = FEvents.size() == 1 && FEvents[0].x() == Was.Current.x() && FEvents[0].y() >= 1 &&
                 FEvents[0].y() <= Rows &&
                 (Down ? FEvents[0].y() > Was.Current.y() : FEvents[0].y() < Was.Current.y());
        }
        Expect.Events = FEvents;
        break;
      }
    }
    if (!Good) {
      Fail(QStringLiteral("selection events %1, expected %2%3")
               .arg(CellsText(FEvents), CellsText(Expect.Events),
                    Expect.Rule == TEventRule::Exact ? QString()
                                                     : QStringLiteral(" (a page move)")));
    }
    // The window's handler saw what the grid reported.
    if (!FEvents.empty()) {
      FLabelS = QStringLiteral("%1 %2").arg(FEvents.back().x()).arg(FEvents.back().y());
      FSelectedRow = FEvents.back().y();
      Expect.Current = FEvents.back();
      Expect.NoCurrent = false;
    }
  }

  // The record that cannot be shown is named in the status line, unless an event is told
  // there, and offered by the Go to window.
  void CheckUnshowable() {
    window::TFormMain& Window = Form();
    const QPushButton& Offer = *Window.FormGoTo->ButtonGoToUnshowable;
    const QString Event = Window.StaticTextStatus->Lines().value(1);
    QString Named;
    if (FUnshowable) {
      Named = QStringLiteral("Record %1 cannot be shown: %2")
                  .arg(FUnshowable->Number)
                  .arg(FUnshowable->Error);
      if (Offer.text() !=
              QStringLiteral("Go to record %1, which cannot be shown").arg(FUnshowable->Number) ||
          !Offer.isVisibleTo(Window.FormGoTo)) {
        Fail(QStringLiteral("the Go to window offers \"%1\", expected record %2")
                 .arg(Offer.text())
                 .arg(FUnshowable->Number));
      }
    } else if (Offer.isVisibleTo(Window.FormGoTo)) {
      Fail(QStringLiteral("the Go to window offers \"%1\", expected nothing").arg(Offer.text()));
    }
    // The events the status line tells before the record: saves, failures, undo and redo.
    const bool Told = Event.startsWith(QStringLiteral("Saved ")) ||
                      Event.contains(QStringLiteral(" saved to ")) ||
                      Event.startsWith(QStringLiteral("Could not ")) ||
                      Event.startsWith(QStringLiteral("Undo: ")) ||
                      Event.startsWith(QStringLiteral("Redo: "));
    if (!Told && (Named.isEmpty() ? Event.contains(QStringLiteral(" cannot be shown: "))
                                  : !Event.startsWith(Named))) {
      Fail(QStringLiteral("the status line says \"%1\", expected \"%2\"").arg(Event, Named));
    }
  }

  void CheckView(const TExpect& Expect) {
    window::TFormMain& Window = Form();
    // The store is the model's.
    const history::TRecords& Records = Window.Store.Records();
    if (Records.size() != FRecords.size() ||
        !std::equal(Records.begin(), Records.end(), FRecords.begin())) {
      std::size_t Differs = 0;
      while (Differs < std::min(Records.size(), FRecords.size()) &&
             Records[Differs] == FRecords[Differs]) {
        ++Differs;
      }
      Fail(QStringLiteral("the store holds %1 records, %2 expected; they differ from record %3")
               .arg(Records.size())
               .arg(FRecords.size())
               .arg(Differs + 1));
      FRecords.assign(Records.begin(), Records.end());
      FKinds.assign(FRecords.size(), TKind::Unknown);
      // The steps the test kept no longer fit the records.
      FSteps.clear();
      FDone = 0;
      FSavedAt = 0;
      FLost = true;
    }
    CheckUnshowable();
    const int Count = static_cast<int>(FRecords.size());
    // Counter and grid rows follow the store after every refill.
    const QString Counter = FRefilled ? QStringLiteral("Amount of records : %1").arg(Count)
                                      : QStringLiteral("Amount of records : ?");
    if (Window.StaticTextNbRec->text() != Counter) {
      Fail(QStringLiteral("the counter reads \"%1\", expected \"%2\"")
               .arg(Window.StaticTextNbRec->text(), Counter));
    }
    const int Rows = GridRows();
    if (Rows != (FRefilled ? Count : 1) || Window.StringGrid->RowCount() != Rows + 1) {
      Fail(QStringLiteral("the grid has %1 data rows (row count %2), expected %3")
               .arg(Rows)
               .arg(Window.StringGrid->RowCount())
               .arg(FRefilled ? Count : 1));
    }
    if (Window.StringGrid->isEnabled() != FEnabled) {
      Fail(QStringLiteral("the grid is %1")
               .arg(FEnabled ? QStringLiteral("disabled") : QStringLiteral("enabled")));
    }
    if (Window.StaticTextFile->text() != FFileText) {
      Fail(QStringLiteral("StaticTextFile reads \"%1\", expected \"%2\"")
               .arg(Window.StaticTextFile->text(), FFileText));
    }
    CheckField(FBegin, QStringLiteral("after the action"));
    CheckField(FArr, QStringLiteral("after the action"));
    if (Window.LabelS->text() != FLabelS || Window.SelectedRow != FSelectedRow) {
      Fail(QStringLiteral("LabelS \"%1\" and SelectedRow %2, expected \"%3\" and %4")
               .arg(Window.LabelS->text())
               .arg(Window.SelectedRow)
               .arg(FLabelS)
               .arg(FSelectedRow));
      FLabelS = Window.LabelS->text();
      FSelectedRow = Window.SelectedRow;
    }
    if (Rows > 0) CheckCurrentCell(Expect, Rows);
    CheckLayout();
    if (FRefilled && Model().headerData(0, Qt::Horizontal).toString() != QStringLiteral("Date")) {
      Fail(QStringLiteral("the header row lost its texts"));
    }
    if (FRefilled && Count > 0) {
      const int Row = Between(1, Count);
      if (Model().headerData(Row - 1, Qt::Vertical).toString() != QString::number(Row)) {
        Fail(QStringLiteral("the number column shows \"%1\" in row %2")
                 .arg(Model().headerData(Row - 1, Qt::Vertical).toString())
                 .arg(Row));
      }
    }
  }

  // The controls keep their places whatever the window's size, and the texts their own size.
  void CheckLayout() {
    window::TFormMain& Window = Form();
    const std::pair<QWidget*, QRect> Places[] = {{Window.ButtonOpen, QRect(4, 8, 75, 25)},
                                                 {Window.Button3, QRect(260, 4, 129, 25)},
                                                 {Window.Button4, QRect(400, 4, 129, 25)},
                                                 {Window.SpinEditIndexBegin, QRect(542, 3, 61, 22)},
                                                 {Window.SpinEditIndexArr, QRect(542, 27, 61, 22)},
                                                 {Window.ButtonDelete, QRect(632, 4, 125, 25)}};
    for (const auto& [Control, Place] : Places) {
      if (Control->geometry() != Place) {
        Fail(QStringLiteral("%1 moved to %2, %3")
                 .arg(Control->objectName())
                 .arg(Control->x())
                 .arg(Control->y()));
      }
    }
    for (window::TStaticText* Text :
         {Window.StaticTextFile, Window.StaticTextNbRec, Window.LabelS}) {
      if (Text->size() != Text->sizeHint()) {
        Fail(QStringLiteral("%1 is not the size of its text").arg(Text->objectName()));
      }
    }
  }

  void CheckCurrentCell(const TExpect& Expect, int Rows) {
    window::TStringGrid& View = Grid();
    if (Expect.NoCurrent || !View.HasCurrentCell()) {
      if (!Expect.NoCurrent) {
        Fail(QStringLiteral("no cell is current, %1 expected")
                 .arg(Expect.Current ? CellText(*Expect.Current) : QStringLiteral("one")));
      } else if (View.HasCurrentCell()) {
        Fail(QStringLiteral("the current cell is %1, none expected")
                 .arg(CellText(QPoint(View.Col(), View.Row()))));
      } else if (View.selectionModel()->currentIndex().isValid() ||
                 View.selectionModel()->hasSelection()) {
        Fail(QStringLiteral("the view shows a current or highlighted cell where none is"));
      }
      return;
    }
    const QPoint Current(View.Col(), View.Row());
    if (Expect.Current && Current != *Expect.Current) {
      Fail(QStringLiteral("the current cell is %1, expected %2")
               .arg(CellText(Current), CellText(*Expect.Current)));
    }
    if (Current.x() < 1 || Current.x() > DataColumns || Current.y() < 1 || Current.y() > Rows) {
      Fail(QStringLiteral("the current cell %1 lies outside the grid of %2 rows")
               .arg(CellText(Current))
               .arg(Rows));
      return;
    }
    // The view's own current index, which the navigation keys start from, is the same cell.
    const QModelIndex Index = View.selectionModel()->currentIndex();
    if (Index != Model().index(Current.y() - 1, Current.x() - 1)) {
      Fail(QStringLiteral("the view's current index is (%1, %2), the grid's current cell %3")
               .arg(Index.column() + 1)
               .arg(Index.row() + 1)
               .arg(CellText(Current)));
    }
    const QRect Highlight = View.Selection();
    if (Expect.Selection && Highlight != *Expect.Selection) {
      Fail(QStringLiteral("the highlight is %1 to %2, expected %3 to %4")
               .arg(CellText(Highlight.topLeft()), CellText(Highlight.bottomRight()),
                    CellText(Expect.Selection->topLeft()),
                    CellText(Expect.Selection->bottomRight())));
    }
    if (Highlight.left() < 1 || Highlight.right() > DataColumns || Highlight.top() < 1 ||
        Highlight.bottom() > Rows ||
        !View.selectionModel()->isSelected(
            Model().index(Highlight.top() - 1, Highlight.left() - 1)) ||
        !View.selectionModel()->isSelected(
            Model().index(Highlight.bottom() - 1, Highlight.right() - 1))) {
      Fail(QStringLiteral("the highlight %1 to %2 is not what the view shows in %3 rows")
               .arg(CellText(Highlight.topLeft()), CellText(Highlight.bottomRight()))
               .arg(Rows));
    }
  }

  void FinalCheck() {
    FRecent.push_back(QStringLiteral("end of the run"));
    if (!Responds()) Fail(QStringLiteral("the window does not respond at the end"));
    const int Count = Form().Store.RecordCount();
    if (FRefilled && GridRows() != Count) {
      Fail(QStringLiteral("at the end the grid has %1 data rows for %2 records")
               .arg(GridRows())
               .arg(Count));
    }
    if (!FWindow.Dialogs.TakeErrorTexts().isEmpty())
      Fail(QStringLiteral("errors after the last action"));
  }

  // --- Failures ---

  void ResyncField(TFieldModel& Field) {
    Field.Text = Field.Widget->text();
    Field.Min = Field.Widget->MinValue();
    Field.Max = Field.Widget->MaxValue();
  }

  void Fail(const QString& What) {
    ++FFailures;
    if (FFailures <= PrintedFailures) {
      std::printf("FAILURE %d at action %d (seed %llu): %s\n", FFailures, FAction,
                  static_cast<unsigned long long>(FSeed), What.toLocal8Bit().constData());
      for (const QString& Line : FRecent) std::printf("    %s\n", Line.toLocal8Bit().constData());
      std::fflush(stdout);
    }
  }

  void PrintSummary(qint64 Milliseconds) {
    QStringList Kinds;
    int Errors = 0;
    for (const auto& [Text, Count] : FErrorCounts) {
      Kinds.push_back(QStringLiteral("%1 x%2").arg(Text).arg(Count));
      Errors += Count;
    }
    std::printf(
        "soak summary: seed %llu, %d actions (%d opens, %d loads, %d .dat saves, %d .csv "
        "saves, %d of them with a negative number read, %d deletes, %d blocks deleted, %d undos, "
        "%d redos, %zu selection events), %d errors shown (%s), %d failures, %.1f s\n",
        static_cast<unsigned long long>(FSeed), FActions, FOpens, FLoads, FDatSaves, FCsvSaves,
        FNegativeSaves, FDeletes, FBlockDeletes, FUndos, FRedos, FEventCount, Errors,
        Kinds.join(QStringLiteral("; ")).toLocal8Bit().constData(), FFailures,
        static_cast<double>(Milliseconds) / 1000.0);
    std::fflush(stdout);
  }

 public:
  bool Prepare() { return CheckFixtures(); }

 private:
  const std::uint64_t FSeed;
  const int FActions;
  std::mt19937_64 FRandom;
  testsupport::TTempFolder FFolder;
  const int FFolderLength = static_cast<int>(FFolder.Path().string().size()) + 1;
  windowtest::TWindow FWindow;
  presentation::TRecordFormatter FFormatter{FWindow.Settings};

  std::map<QString, TFileState> FFiles;
  std::vector<QString> FHistoryFiles;
  std::vector<QString> FNoiseFiles;
  std::vector<QString> FFolders;
  std::vector<QString> FSaveNames;
  std::vector<QString> FSaved;
  QString FLongName;

  // The model of the window.
  std::vector<THistoryRecord> FRecords;
  std::vector<TKind> FKinds;
  bool FRefilled = false;
  bool FEnabled = false;
  TFieldModel FBegin;
  TFieldModel FArr;
  TFieldModel* FFocused = nullptr;
  QString FLabelS = QStringLiteral("??");
  std::int32_t FSelectedRow = 0;
  QString FFileText = QStringLiteral("File : ?");
  QString FOpenOffered;
  QString FSaveOffered;
  QString FSaveFolder;
  // The file opened last, and the undo history of its deletions with the place of the last
  // save, as FormMain keeps them.
  QString FOpenPath;
  std::vector<TModelStep> FSteps;
  std::size_t FDone = 0;
  std::size_t FSavedAt = 0;
  bool FLost = false;
  bool FOverwritten = false;
  int FWheel = 0;
  // The record the last refill found first among those that cannot be shown (Number from 1),
  // which the error box has told.
  struct TUnshowable {
    std::size_t Number;
    THistoryRecord Record;
    QString Error;
  };
  std::optional<TUnshowable> FUnshowable;

  // What the last action did.
  std::vector<QPoint> FEvents;
  std::optional<window::TFileDialogRequest> FRequest;
  QStringList FTextsAtDialog;
  QStringList FLastErrors;

  int FAction = 0;
  std::deque<QString> FRecent;
  int FFailures = 0;
  std::map<QString, int> FErrorCounts;
  int FOpens = 0;
  int FLoads = 0;
  int FDatSaves = 0;
  int FCsvSaves = 0;
  int FDeletes = 0;
  int FBlockDeletes = 0;
  int FUndos = 0;
  int FRedos = 0;
  int FNegativeSaves = 0;
  std::size_t FEventCount = 0;
};

}  // namespace

class TWindowSoakTest : public QObject {
  Q_OBJECT

 private slots:
  void randomUserActionsKeepTheWindowConsistent() {
    bool SeedRead = true;
    const QString SeedText = qEnvironmentVariable("METEODAT_SOAK_SEED");
    const std::uint64_t Seed = SeedText.isEmpty() ? DefaultSeed : SeedText.toULongLong(&SeedRead);
    QVERIFY2(SeedRead, "METEODAT_SOAK_SEED is not a number");
    bool ActionsRead = true;
    const QString ActionsText = qEnvironmentVariable("METEODAT_SOAK_ACTIONS");
    const int Actions = ActionsText.isEmpty() ? DefaultActions : ActionsText.toInt(&ActionsRead);
    QVERIFY2(ActionsRead && Actions >= 0, "METEODAT_SOAK_ACTIONS is not a count");
    TSoak Soak(Seed, Actions);
    QVERIFY2(Soak.Prepare(), "the fixture records are not what the test expects");
    QVERIFY2(Soak.Run(), "the window failed under random actions; see the failures above");
  }
};

// As METEODAT_WINDOW_TEST_MAIN, with a longer limit for one test function than Qt Test's five
// minutes, which a slow build could need.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT")) {
    qputenv("QTEST_FUNCTION_TIMEOUT", "1800000");
  }
  window::TApplication Application(argc, argv);
  Application.setAttribute(Qt::AA_Use96Dpi, true);
  TWindowSoakTest Test;
  return QTest::qExec(&Test, argc, argv);
}

#include "WindowSoakTest.moc"
