// SPDX-License-Identifier: GPL-3.0-or-later
// meteodat-cli plot in this process: the image's size and format, the lines chosen, records that
// cannot all be drawn, usage errors and failing targets.

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "chart/ChartData.h"
#include "chart/ChartScale.h"
#include "history/HistoryRecord.h"
#include "history/RecordStore.h"
#include "plot/PlotImage.h"
#include "presentation/RegionalSettings.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestFiles.h"
#include "tools/HistoryGenerator.h"

namespace {

using history::THistoryRecord;
using testsupport::PlainRecord;
using testsupport::ReadBytes;
using testsupport::RecordBytes;
using testsupport::RunCli;
using testsupport::TBytes;
using testsupport::TCliResult;
using testsupport::TRecordBuilder;
using testsupport::WriteBytes;
using R = THistoryRecord;

// Time stamps count days, so the .5 is midday and one minute is 1 / 1440. The dates and times
// written out in the tests below are worked out from this value.
constexpr double Noon = 38051.5;  // 5 March 2004, 12:00
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// Record Number of a plain series five minutes apart, every value in range.
TRecordBuilder Plain(int Number) { return PlainRecord(Noon + (Number - 1) * 5 / 1440.0); }

// Numbers start at 1, as the program's record numbers do, so element 0 is record 1. With a Count
// of 40 the last record lies 39 * 5 = 195 minutes after noon, at 15:15. A Count of 0 gives an
// empty history.
std::vector<THistoryRecord> PlainRecords(int Count) {
  std::vector<THistoryRecord> Records;
  for (int Number = 1; Number <= Count; ++Number) Records.push_back(Plain(Number));
  return Records;
}

// Bytes that do not decode give a null image, not an error. Callers see that from isNull, from the
// size, or from DrawnOn, which is false for an image without rows.
QImage PngImage(const std::string& Bytes) {
  return QImage::fromData(QByteArray(Bytes.data(), static_cast<qsizetype>(Bytes.size())), "PNG");
}

// Whether an image holds anything but its white ground.
bool DrawnOn(const QImage& Image) {
  // Looks at every third pixel of every third row, so 100x10000 takes 34 * 3334 looks, not a
  // million. A single line one pixel wide can fall between them, so this tells a drawn chart from
  // a blank one and nothing finer.
  for (int Y = 0; Y < Image.height(); Y += 3) {
    for (int X = 0; X < Image.width(); X += 3) {
      // The comparison includes alpha, so a transparent pixel counts as drawn too.
      if (Image.pixelColor(X, Y) != QColor(Qt::white)) return true;
    }
  }
  return false;
}

// What a test reads of an SVG document: whether it is well-formed, its root's name and size,
// its description and all of its text.
struct TSvg {
  bool WellFormed = false;
  std::string Root;
  // The sizes stay text as the document has them, so a test comparing with "1200" also fails on
  // "1200px" or "1200.0". An attribute that is absent reads as an empty string.
  std::string Width;
  std::string Height;
  std::string ViewBox;
  std::string Description;
  std::string Text;
};

// Reads the document in one pass and reports faults through WellFormed, so a caller must check
// that field before it relies on the others.
TSvg ParseSvg(const std::string& Bytes) {
  TSvg Svg;
  QXmlStreamReader Reader(QByteArray(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
  QString Element;
  QString Description;
  QString Text;
  while (!Reader.atEnd()) {
    Reader.readNext();
    if (Reader.isStartElement()) {
      Element = Reader.name().toString();
      // Root is empty just until the first start element, so name, size and view box come from the
      // outermost element and later ones with a width of their own do not overwrite them.
      if (Svg.Root.empty()) {
        Svg.Root = Element.toStdString();
        Svg.Width = Reader.attributes().value(QStringLiteral("width")).toString().toStdString();
        Svg.Height = Reader.attributes().value(QStringLiteral("height")).toString().toStdString();
        Svg.ViewBox = Reader.attributes().value(QStringLiteral("viewBox")).toString().toStdString();
      }
    } else if (Reader.isCharacters()) {
      // Element is the last element opened, not the one still open: a line break after the closing
      // desc tag is added to Description as well, until the next start tag. The trimming at the
      // end takes such white space off again. Pieces are appended because the reader may hand over
      // one text in several parts.
      if (Element == QStringLiteral("desc")) Description += Reader.text();
      Text += Reader.text();
    }
  }
  // The loop also ends at the first error, as atEnd is then true. The fields keep what was read up
  // to there.
  Svg.WellFormed = !Reader.hasError();
  Svg.Description = Description.trimmed().toStdString();
  Svg.Text = Text.toStdString();
  return Svg;
}

class PlotCommandsTest : public testing::Test {
 protected:
  // Every test starts with its own folder and the same 40 records, 12:00 to 15:15 on 5 March 2004.
  // The notes ("40 records from record 1 to 40."), the --view cases and the folder listings below
  // depend on this count, these times and this file name.
  void SetUp() override {
    Input = Folder / "station.dat";
    WriteBytes(Input, RecordBytes(PlainRecords(40)));
  }

  testsupport::TTempFolder Folder;
  std::string Input;
};

TEST_F(PlotCommandsTest, WritesAPngOrAnSvgOfTheRequestedSize) {
  struct TCase {
    std::string Target;
    std::vector<std::string> Options;
    int Width, Height;
    bool Svg;
  };
  // The cases take the extension in either case, both "x" and "X" between the sides, and the
  // smallest and largest side allowed, 100 and 10000. For "-" there is no extension to go by:
  // without --format the result is a PNG.
  for (const TCase& Case : {
           TCase{"chart.png", {}, 1200, 800, false},
           TCase{"CHART.PNG", {"--size", "321x240"}, 321, 240, false},
           TCase{"tall.png", {"--size", "100X10000"}, 100, 10000, false},
           TCase{"chart.svg", {}, 1200, 800, true},
           TCase{"Chart.Svg", {"--size", "640x480"}, 640, 480, true},
           TCase{"-", {"--size", "300x200"}, 300, 200, false},
           TCase{"-", {"--format", "SVG", "--size", "300x200"}, 300, 200, true},
       }) {
    SCOPED_TRACE(Case.Target + " " + testing::PrintToString(Case.Options));
    std::vector<std::string> Arguments = {"plot", Input, Case.Target};
    // Just a named target is moved into the test's folder; "-" must reach the program unchanged.
    // The path stays in Arguments[2], where the checks below find the file again.
    if (Case.Target != "-") Arguments[2] = Folder / Case.Target;
    Arguments.insert(Arguments.end(), Case.Options.begin(), Case.Options.end());
    const TCliResult Result = RunCli(Arguments);
    if (Case.Svg && !plot::WritesSvg) {
      // Windows' build refuses an SVG as a usage error that says why, and writes nothing.
      EXPECT_EQ(Result.ExitCode, 2);
      EXPECT_NE(Result.Err.find("writes no SVG, only PNG and PDF"), std::string::npos)
          << Result.Err;
      EXPECT_EQ(Result.Out, "");
      if (Case.Target != "-") {
        EXPECT_FALSE(std::filesystem::exists(Arguments[2]));
      }
      continue;
    }
    ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
    EXPECT_EQ(Result.Err, "");
    // The image comes from the standard output or from the file, and the checks after this are the
    // same for both. With a file as target the standard output has to stay empty.
    std::string Bytes = Result.Out;
    if (Case.Target != "-") {
      EXPECT_EQ(Result.Out, "");
      const TBytes File = ReadBytes(Arguments[2]);
      Bytes.assign(File.begin(), File.end());
    }
    if (Case.Svg) {
      const TSvg Svg = ParseSvg(Bytes);
      EXPECT_TRUE(Svg.WellFormed);
      EXPECT_EQ(Svg.Root, "svg");
      EXPECT_EQ(Svg.Width, std::to_string(Case.Width));
      EXPECT_EQ(Svg.Height, std::to_string(Case.Height));
      // With a view box from 0 0 to the width and height, one unit of the drawing is one pixel of
      // the requested size.
      EXPECT_EQ(Svg.ViewBox, "0 0 " + Svg.Width + " " + Svg.Height);
      EXPECT_EQ(Svg.Description, "40 records from record 1 to 40.");
    } else {
      const QImage Image = PngImage(Bytes);
      // This must come before the checks that follow, since a null image has neither a size nor
      // pixels to compare.
      ASSERT_FALSE(Image.isNull());
      EXPECT_EQ(Image.size(), QSize(Case.Width, Case.Height));
      EXPECT_TRUE(DrawnOn(Image));
    }
  }
}

// The panes and lines drawn follow --quantity, as their legends show; the range follows
// --first and --last, as the note shows.
TEST_F(PlotCommandsTest, DrawsTheChosenLinesOfTheChosenRange) {
  if (!plot::WritesSvg) GTEST_SKIP() << "reads the chart's texts from an SVG, which Windows lacks";
  struct TCase {
    std::vector<std::string> Options;
    std::vector<std::string> Shown;
    std::vector<std::string> Hidden;
    std::string Note;
  };
  const std::string All = "40 records from record 1 to 40.";
  // Without options the chart does have a gust line, but in km/h, so just the legend in m/s must
  // be absent. The second case names gust twice, which is allowed. The last shows that --first and
  // --last both belong to the range: 5 to 7 is 7 - 5 + 1 = 3 records.
  for (const TCase& Case : {
           TCase{{},
                 {"outdoor temperature (\u00b0C)", "outdoor humidity (%)", "abs. pressure (hPa)",
                  "wind speed in km/h", "relative rain (mm)"},
                 {"gust (m/s)"},
                 All},
           TCase{{"--quantity", "gust", "--quantity", "dew-point", "--quantity", "gust"},
                 {"gust (m/s)", "dew point (\u00b0C)"},
                 {"outdoor temperature", "humidity", "pressure", "km/h", "rain"},
                 All},
           TCase{{"--quantity", "wind-speed-kmh", "--quantity", "wind-speed"},
                 {"wind speed in km/h", "wind speed (m/s)"},
                 {"gust", "temperature"},
                 All},
           TCase{{"--first", "5", "--last", "7", "--quantity", "rain-total"},
                 {"rain total (mm)"},
                 {"relative rain"},
                 "3 records from record 5 to 7."},
       }) {
    SCOPED_TRACE(testing::PrintToString(Case.Options));
    std::vector<std::string> Arguments = {"plot", Input, "-", "--format", "svg"};
    Arguments.insert(Arguments.end(), Case.Options.begin(), Case.Options.end());
    const TCliResult Result = RunCli(Arguments);
    ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
    const TSvg Svg = ParseSvg(Result.Out);
    EXPECT_TRUE(Svg.WellFormed);
    for (const std::string& Text : Case.Shown) {
      EXPECT_NE(Svg.Text.find(Text), std::string::npos) << Text;
    }
    // A short word such as "rain" rules out each legend that contains it. Text also includes the
    // description, so a word listed as hidden must not occur in the note either.
    for (const std::string& Text : Case.Hidden) {
      EXPECT_EQ(Svg.Text.find(Text), std::string::npos) << Text;
    }
    EXPECT_EQ(Svg.Description, Case.Note);
  }
}

// A date range draws the records of those dates, also from a file out of time order, and the
// note names the dates: the picture is that of a file holding only those records.
TEST_F(PlotCommandsTest, DrawsTheRecordsOfADateRange) {
  if (!plot::WritesSvg) GTEST_SKIP() << "reads the chart's note from an SVG, which Windows lacks";
  std::vector<THistoryRecord> Records = PlainRecords(40);  // 12:00 to 15:15
  std::vector<THistoryRecord> Broken = Records;
  // This goes in before the other insertion, so position 20 still counts in the ordered series:
  // the phantom stands between records 20 and 21.
  Broken.insert(Broken.begin() + 20, PlainRecord(36'526.5));  // a phantom reading of 2000
  // The record without a time follows record 3 and moves the rest back by one, so that position 5
  // now holds record 5.
  Broken.insert(Broken.begin() + 3, PlainRecord(NaN));
  // Turns positions 5 to 14, which are records 5 to 14, into 14 down to 5. The range asked for
  // below begins inside this stretch, so its records 7 to 14 stand in the file in falling order,
  // followed by 15 to 19.
  std::reverse(Broken.begin() + 5, Broken.begin() + 15);
  const std::string Unordered = Folder / "unordered.dat";
  WriteBytes(Unordered, RecordBytes(Broken));
  // 12:30 to 13:30 is records 7 to 19 of the ordered file.
  const auto Inside = [](const std::vector<THistoryRecord>& From) {
    std::vector<THistoryRecord> Kept;
    for (const THistoryRecord& Record : From) {
      const double Stamp = Record.Timestamp();
      // Record 7 is 6 * 5 = 30 minutes after noon and record 19 is 90, both exactly on a limit.
      // The margin of 1e-9 days, under a tenth of a millisecond, absorbs rounding and is far too
      // small to let in a neighbour five minutes away.
      if (!std::isnan(Stamp) && Stamp >= Noon + 30 / 1440.0 - 1e-9 &&
          Stamp <= Noon + 90 / 1440.0 + 1e-9) {
        Kept.push_back(Record);
      }
    }
    return Kept;
  };

  // Both pictures of a pair are made with the same options, so that they can be compared character
  // by character. The exit code is checked with EXPECT because ASSERT cannot be used in a function
  // that returns a value.
  const auto Plot = [](std::vector<std::string> Arguments) {
    Arguments.insert(Arguments.begin(), {"plot"});
    Arguments.insert(Arguments.end(), {"--format", "svg", "--locale", "default"});
    const TCliResult Result = RunCli(Arguments);
    EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
    return Result.Out;
  };
  for (const auto& [File, Kept] :
       {std::pair{Input, Inside(Records)}, std::pair{Unordered, Inside(Broken)}}) {
    SCOPED_TRACE(File);
    ASSERT_EQ(Kept.size(), 13u);
    // Of the unordered file these are records 14 down to 7 and then 15 to 19, 8 + 5 = 13, in the
    // order of the file. The expected file keeps that order, so the same records are found bad in
    // both drawings.
    const std::string Expected = Folder / "expected.dat";
    WriteBytes(Expected, RecordBytes(Kept));
    const std::string Wanted = Plot({Expected, "-"});
    // The two limits are written differently on purpose of the note: it repeats each as it was
    // typed, once with a "T" and once with a space.
    std::string Drawn = Plot({File, "-", "--from", "2004-03-05T12:30", "--to", "2004-03-05 13:30"});
    const std::string Note = "13 records dated 2004-03-05T12:30 to 2004-03-05 13:30.";
    // Two of the records out of order the check finds bad: left out of the lines of both.
    const std::string LeftOut =
        File == Unordered ? " 2 records with a bad time stamp are left out." : "";
    EXPECT_EQ(ParseSvg(Drawn).Description, Note + LeftOut);
    // The note stands in the description and under the panes.
    for (std::size_t At = Drawn.find(Note); At != std::string::npos; At = Drawn.find(Note, At)) {
      // The wording of the range is the one difference allowed between the drawings, so it is
      // replaced by what the smaller file's note says. The sentence about records left out is not
      // touched and must stand in both. The new text does not contain Note, so the search moves on
      // and ends.
      Drawn.replace(At, Note.size(), "13 records from record 1 to 13.");
    }
    // A plain comparison in EXPECT_TRUE keeps two whole SVG documents out of the failure message.
    EXPECT_TRUE(Drawn == Wanted);
  }
  // Record 37 is 36 * 5 = 180 minutes after noon, exactly 15:00, so 37 to 40 are the four records.
  EXPECT_EQ(ParseSvg(Plot({Unordered, "-", "--from", "2004-03-05T15:00"})).Description,
            "4 records dated from 2004-03-05T15:00 on.");
  // The phantom is at noon of 1 January 2000. An upper limit given as a date alone therefore
  // reaches to the end of that day, not to its first moment.
  EXPECT_EQ(ParseSvg(Plot({Unordered, "-", "--to", "2000-01-01"})).Description,
            "1 record dated up to 2000-01-01.");
  // A range without records is no failure: Plot expects exit code 0 here too, and the chart
  // carries the note.
  EXPECT_EQ(ParseSvg(Plot({Unordered, "-", "--to", "1999-12-31"})).Description,
            "No records to draw.");
}

// Records that cannot all be drawn: an image of what can be, with a note of what was left out.
TEST_F(PlotCommandsTest, DrawsWhatCanBeDrawnAndNotesWhatWasLeftOut) {
  const auto Timed = [](double Timestamp) { return PlainRecord(Timestamp).Build(); };
  std::vector<THistoryRecord> SpoiltValues = PlainRecords(6);
  // Records 2 and 3 lose their outdoor temperature, and with it the dew point and wind chill made
  // from it. Together with record 5, whose humidity is 0, that gives the note's counts:
  // temperature 2, wind chill 2, dew point 3.
  SpoiltValues[1] = Plain(2).Single(R::OffsetTempOutdoor, static_cast<float>(NaN));
  SpoiltValues[2] = Plain(3).Single(R::OffsetTempOutdoor, static_cast<float>(Infinity));
  // 3e38 still fits a float, whose greatest value is about 3.4e38, but 3.6 times as much, the gust
  // in km/h, does not. That is the one gust the note counts as left out.
  SpoiltValues[3] = Plain(4).Single(R::OffsetPressureAbs, 3e38f).Single(R::OffsetWindGust, 3e38f);
  SpoiltValues[4] = Plain(5).Single(R::OffsetHumidityOutdoor, 0);  // no dew point
  struct TCase {
    const char* What;
    std::vector<THistoryRecord> Records;
    std::string Note;
  };
  // The notes keep two faults apart. NaN and the infinities are "not finite"; finite stamps that
  // make no sense, such as 1e300 or 5e-324, are "bad". A stamp given three times leaves two bad
  // records.
  for (const TCase& Case : {
           TCase{"an empty file", {}, "No records to draw."},
           TCase{"a single record", {Plain(1)}, "1 record from record 1 to 1."},
           TCase{"one time stamp",
                 {Plain(1), Plain(1), Plain(1)},
                 "3 records from record 1 to 3. 2 records with a bad time stamp are left out."},
           TCase{"time stamps not finite",
                 {Timed(NaN), Plain(2), Timed(Infinity), Timed(-Infinity)},
                 "4 records from record 1 to 4. 3 records left out: time stamp not finite."},
           TCase{"every time stamp not finite",
                 {Timed(NaN), Timed(Infinity)},
                 "2 records from record 1 to 2. 2 records left out: time stamp not finite."},
           TCase{"huge time stamps",
                 {Timed(-1e308), Plain(2), Timed(1e300), Timed(std::numeric_limits<double>::max())},
                 "4 records from record 1 to 4. 3 records with a bad time stamp are left out."},
           TCase{"tiny time stamps",
                 {Timed(5e-324), Timed(-5e-324)},
                 "2 records from record 1 to 2. 2 records with a bad time stamp are left out."},
           TCase{"values not finite or huge", SpoiltValues,
                 "6 records from record 1 to 6. Values left out, not finite or not to be made: "
                 "outdoor temperature 2, dew point 3, wind chill 2, gust in km/h 1. 2 values the "
                 "check finds bad are drawn as marks, not in the lines."},
       }) {
    SCOPED_TRACE(Case.What);
    // Replaces the 40 records from SetUp, and the records of the case before.
    WriteBytes(Input, RecordBytes(Case.Records));
    // The note is read from the SVG, where the build writes one.
    if (plot::WritesSvg) {
      const TCliResult Svg = RunCli({"plot", Input, Folder / "chart.svg", "--size", "800x600"});
      ASSERT_EQ(Svg.ExitCode, 0) << Svg.Err;
      const TBytes File = ReadBytes(Folder / "chart.svg");
      const TSvg Parsed = ParseSvg(std::string(File.begin(), File.end()));
      EXPECT_TRUE(Parsed.WellFormed);
      EXPECT_EQ(Parsed.Root, "svg");
      EXPECT_EQ(Parsed.Description, Case.Note);
    }
    const TCliResult Png = RunCli({"plot", Input, "-", "--size", "800x600"});
    ASSERT_EQ(Png.ExitCode, 0) << Png.Err;
    const QImage Image = PngImage(Png.Out);
    EXPECT_EQ(Image.size(), QSize(800, 600));
    // This holds for the empty file as well: panes and note are drawn even when there is no record
    // to show.
    EXPECT_TRUE(DrawnOn(Image));
  }
}

TEST_F(PlotCommandsTest, BadOptionsAreUsageErrorsNamingThem) {
  const std::string Out = Folder / "chart.png";
  // Windows' build names no SVG.
  const std::string Extensions = plot::WritesSvg ? ".png, .svg or .pdf" : ".png or .pdf";
  const std::string Formats = plot::WritesSvg ? "png, svg or pdf" : "png or pdf";
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Named;
  };
  // The sizes 99 and 10001 lie one outside the limits, and a side takes digits alone, without sign
  // or exponent. Quantities are matched by case, unlike formats and extensions. A file called
  // "png" has no extension. A --format must agree with the target's extension. A view needs two
  // ends of one kind, both record numbers or both dates, the earlier first.
  for (const TCase& Case : {
           TCase{{Out, "--size", "99x100"}, "99x100 is not WIDTHxHEIGHT with each side 100..10000"},
           TCase{{Out, "--size", "100x10001"}, "100x10001 is not WIDTHxHEIGHT"},
           TCase{{Out, "--size", "800"}, "800 is not WIDTHxHEIGHT"},
           TCase{{Out, "--size", "800x"}, "800x is not WIDTHxHEIGHT"},
           TCase{{Out, "--size", "+800x600"}, "+800x600 is not WIDTHxHEIGHT"},
           TCase{{Out, "--size", "800x600x2"}, "800x600x2 is not WIDTHxHEIGHT"},
           TCase{{Out, "--size", "8e2x600"}, "8e2x600 is not WIDTHxHEIGHT"},
           TCase{{Out, "--quantity", "rainfall"}, "rainfall is not a quantity (temp-outdoor, "},
           TCase{{Out, "--quantity", "Gust"}, "Gust is not a quantity"},
           TCase{{Folder / "chart.jpg"}, "chart.jpg does not end in " + Extensions},
           TCase{{Folder / "png"}, "png does not end in " + Extensions},
           TCase{{Out, "--format", "gif"}, "gif is not " + Formats},
           TCase{{Out, "--format", "svg"}, "svg is not the format of " + Out},
           TCase{{Out, "--format", "pdf"}, "pdf is not the format of " + Out},
           TCase{{"-", "--format", "xpng"}, "xpng is not " + Formats},
           TCase{{Out, "--view", "2004-03-05"}, "2004-03-05 is not FROM..TO"},
           TCase{{Out, "--view", "..2004-03-05"}, "..2004-03-05 is not FROM..TO"},
           TCase{{Out, "--view", "12.."}, "12.. is not FROM..TO"},
           TCase{{Out, "--view", "20..10"}, "record 10 comes before record 20"},
           TCase{{Out, "--view", "2004-03-06..2004-03-05"}, "2004-03-05 lies before 2004-03-06"},
           TCase{{Out, "--view", "2004-13-01..2004-03-05"}, "2004-13-01"},
           TCase{{Out, "--view", "10..2004-03-05"}, "10"},
       }) {
    std::vector<std::string> Arguments = {"plot", Folder / "station.dat"};
    Arguments.insert(Arguments.end(), Case.Arguments.begin(), Case.Arguments.end());
    SCOPED_TRACE(testing::PrintToString(Arguments));
    const TCliResult Result = RunCli(Arguments);
    EXPECT_EQ(Result.ExitCode, 2);
    EXPECT_TRUE(Result.Err.starts_with("usage error: ")) << Result.Err;
    // Named is searched for anywhere in the message, so a case may give just the part that
    // matters.
    EXPECT_NE(Result.Err.find(Case.Named), std::string::npos) << Result.Err;
    EXPECT_EQ(Result.Out, "");
  }
  // A usage error is found before anything is written, so the input is still the one file there.
  EXPECT_EQ(Folder.Names(), std::vector<std::string>{"station.dat"});
}

TEST_F(PlotCommandsTest, FailuresLeaveTheTargetAsItWas) {
  const std::string Out = Folder / "chart.png";
  // Ten bytes that are no image, so that a target replaced, emptied or removed by a failing run
  // shows at the end.
  WriteBytes(Out, TBytes(10, 0x42));
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Err;
  };
  // These exit with 1, not 2: the command line is well-formed and the fault lies in the files, the
  // locale or the records. The views can be judged just after the records are known: 16:00 is
  // after the last of them at 15:15, and 41 is one past the last number.
  for (const TCase& Case : {
           TCase{{"plot", Folder / "missing.dat", Out}, "File not found.\n"},
           TCase{{"plot", Input, Folder / "no/chart.png"}, "Invalid filename.\n"},
           TCase{{"plot", Input, Out, "--locale", "xx_YY"}, "Unknown locale xx_YY.\n"},
           // The records lie on 5 March 2004, 12:00 to 15:15.
           TCase{{"plot", Input, Out, "--view", "2004-03-06..2004-03-07"},
                 "--view 2004-03-06..2004-03-07 lies outside the times of the records drawn.\n"},
           TCase{{"plot", Input, Out, "--view", "2004-03-05 16:00..2004-03-05 17:00"},
                 "--view 2004-03-05 16:00..2004-03-05 17:00 lies outside the times of the "
                 "records drawn.\n"},
           TCase{{"plot", Input, Out, "--view", "30..41"},
                 "--view names record 41, which the file does not hold (records 1 to 40)\n"},
       }) {
    SCOPED_TRACE(testing::PrintToString(Case.Arguments));
    const TCliResult Result = RunCli(Case.Arguments);
    EXPECT_EQ(Result.ExitCode, 1);
    EXPECT_EQ(Result.Err, Case.Err);
    EXPECT_EQ(Result.Out, "");
  }
  EXPECT_EQ(ReadBytes(Out), TBytes(10, 0x42));
  EXPECT_EQ(Folder.Names(), (std::vector<std::string>{"chart.png", "station.dat"}));
}

TEST_F(PlotCommandsTest, WritesAPdfByItsExtensionOrTheFormatOption) {
  const TCliResult File = RunCli({"plot", Input, Folder / "chart.PDF", "--size", "640x480"});
  ASSERT_EQ(File.ExitCode, 0) << File.Err;
  const TCliResult Out = RunCli({"plot", Input, "-", "--format", "pdf"});
  ASSERT_EQ(Out.ExitCode, 0) << Out.Err;
  const TBytes Bytes = ReadBytes(Folder / "chart.PDF");
  for (const std::string& Document : {std::string(Bytes.begin(), Bytes.end()), Out.Out}) {
    EXPECT_TRUE(Document.starts_with("%PDF-"));
    // The end marker has to stand within the last 16 bytes, so a document cut short fails. For one
    // of fewer than 16 bytes the subtraction wraps round, find starts past the end and the check
    // fails as well.
    EXPECT_NE(Document.find("%%EOF", Document.size() - 16), std::string::npos);
    // Text drawn as text: the note's words are in the document (compressed or not, its size
    // says it holds the panes too).
    EXPECT_GT(Document.size(), 4000u);
  }
}

// A view of one day of a year of clean records: the panes' value axes follow that day's values,
// as the Chart window's do after a zoom to it, not the year's.
TEST_F(PlotCommandsTest, AViewScalesToTheValuesInIt) {
  constexpr double Start = 45292.0;  // 1 January 2024
  constexpr int Hours = 366 * 24;
  // The pressure runs over 40 hPa in the year, and over about 2 hPa in a day.
  const auto Pressure = [](int Hour) {
    // The slow wave of 20 either way makes the year's 40 hPa; the fast one of 1 either way repeats
    // about every 21 hours and makes the day's 2 hPa. Rounding to float and back gives the very
    // value the record stores, so the limits computed below can be compared without a margin.
    return static_cast<double>(static_cast<float>(990.0 + 20.0 * std::sin(Hour * 2 * M_PI / Hours) +
                                                  std::sin(Hour * 0.3)));
  };
  std::vector<THistoryRecord> Records;
  for (int Hour = 0; Hour < Hours; ++Hour) {
    Records.push_back(PlainRecord(Start + Hour / 24.0)
                          .Single(R::OffsetPressureAbs, static_cast<float>(Pressure(Hour))));
  }
  const std::string Path = Folder / "year.dat";
  WriteBytes(Path, RecordBytes(Records));
  history::TRecordStore Store;
  Store.LoadFromFile(Path);

  for (const int Day : {0, 100, 200, 365}) {
    SCOPED_TRACE(Day);
    double Least = Infinity;
    double Greatest = -Infinity;
    // Both ends of the day belong to the view, so day 100 takes hours 2400 to 2424. Day 365 starts
    // at hour 8760 and stops at 8783, the last record, instead of asking for 8784.
    for (int Hour = Day * 24; Hour <= std::min(Hours - 1, Day * 24 + 24); ++Hour) {
      Least = std::min(Least, Pressure(Hour));
      Greatest = std::max(Greatest, Pressure(Hour));
    }
    // The request just points to this vector, which therefore has to live until PlotImage returns.
    // Declared inside the loop, it starts empty for each day.
    std::vector<plot::TPlotRequest::TPaneAxes> Axes;
    plot::TPlotRequest Request;
    Request.Quantities = {chart::TQuantity::PressureAbs};
    Request.View = chart::TTimeSpan{Start + Day, Start + Day + 1};
    Request.Axes = &Axes;
    const std::string Image =
        plot::PlotImage(Store, 1, Store.RecordCount(), presentation::TRegionalSettings{}, Request);
    EXPECT_FALSE(PngImage(Image).isNull());
    ASSERT_EQ(Axes.size(), 1u);
    const plot::TPlotRequest::TPaneAxes& Pane = Axes[0];
    // The last day runs past the records: the view moves inside them, as a zoom does.
    if (Day < 365) {
      EXPECT_EQ(Pane.Span, *Request.View);
    }
    EXPECT_LE(Pane.Ticks.Low, Least);
    EXPECT_GE(Pane.Ticks.High, Greatest);
    // This is the check that tells a day's scale from the year's. The day's values span little
    // more than 2 hPa, so the axis may be some 5 hPa long at most, while one made for the year
    // would need 40.
    EXPECT_LE(Pane.Ticks.High - Pane.Ticks.Low, 2 * (Greatest - Least));
    EXPECT_GE(Pane.Ticks.Count, 2);
  }
}

#ifndef _WIN32
// A platform that cannot start draws offscreen: the image is made, or the plot fails with a
// message and no file, and the process goes on. (Windows has neither of them.)
TEST_F(PlotCommandsTest, APlatformWithoutItsDisplayDrawsOffscreen) {
  // The list names each variable the loop sets or unsets; one more changed there belongs here too.
  const testsupport::TSavedEnvironment Saved({"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"});
  for (const char* Platform : {"xcb", "wayland"}) {
    SCOPED_TRACE(Platform);
    setenv("QT_QPA_PLATFORM", Platform, 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    const std::string Out = Folder / "chart.png";
    const TCliResult Result = RunCli({"plot", Input, Out, "--size", "300x200"});
    if (Result.ExitCode == 0) {
      const TBytes Bytes = ReadBytes(Out);
      EXPECT_TRUE(DrawnOn(PngImage(std::string(Bytes.begin(), Bytes.end()))));
    } else {
      EXPECT_EQ(Result.ExitCode, 1);
      EXPECT_NE(Result.Err, "");
      EXPECT_EQ(Folder.Names(), std::vector<std::string>{"station.dat"});
    }
    // The next platform may fail, and its check then expects station.dat alone in the folder.
    // Where no file was made, the call fails and its result does not matter.
    std::remove(Out.c_str());
  }
}
#endif

#ifndef _WIN32
// A file is drawn reading it in blocks, the lines reduced as they are read; the standard input,
// read once, is held whole. Both draw the same image to the byte, an SVG to the character, for
// records in and out of order, with bad records, zoomed or not, chosen by number or date.
TEST_F(PlotCommandsTest, AFileReadInBlocksDrawsWhatTheHeldRecordsDraw) {
  const std::string Generated = Folder / "generated.dat";
  WriteBytes(Generated, bench::GenerateHistory(2500, 3));
  const std::string Planted = Folder / "planted.dat";
  WriteBytes(Planted, bench::PlantedHistory(2500, 40, 2).Bytes);
  struct TCase {
    std::string File;
    std::string Extension;
    std::vector<std::string> Options;
  };
  const std::vector<TCase> Cases = {
      {Generated, ".svg", {"--size", "400x300"}},
      {Generated, ".png", {"--size", "400x300"}},
      {Generated, ".svg", {"--size", "300x200", "--view", "100..900"}},
      {Planted, ".svg", {"--size", "300x200"}},
      {Planted,
       ".svg",
       {"--size", "350x250", "--first", "200", "--last", "2400", "--quantity", "gust-kmh",
        "--quantity", "dew-point"}},
      {Planted,
       ".svg",
       {"--size", "300x240", "--from", "2024-01-05", "--to", "2024-01-09", "--view",
        "2024-01-06..2024-01-07", "--no-scale-findings"}},
  };
  for (const TCase& Case : Cases) {
    const std::string Label = Case.File + testing::PrintToString(Case.Options) + Case.Extension;
    const std::string Target = Folder / ("chart" + Case.Extension);
    std::vector<std::string> Arguments = {"plot", Case.File, Target};
    Arguments.insert(Arguments.end(), Case.Options.begin(), Case.Options.end());
    const TCliResult Streamed = RunCli(Arguments);
    ASSERT_EQ(Streamed.ExitCode, 0) << Label << ": " << Streamed.Err;
    const TBytes StreamedImage = ReadBytes(Target);
    // The second run writes to the same path. Without this removal, a run that wrote nothing would
    // leave the first image there and the comparison would pass.
    std::remove(Target.c_str());

    // The program runs inside the test's process, so its standard input is changed by replacing
    // descriptor 0. The copy kept here is what puts the old one back.
    const int Saved = ::dup(0);
    ASSERT_GE(Saved, 0);
    // Opened anew for each case, so reading starts at the first byte.
    const int Redirected = ::open(Case.File.c_str(), O_RDONLY);
    ASSERT_GE(Redirected, 0);
    ASSERT_EQ(::dup2(Redirected, 0), 0);
    ::close(Redirected);
    // The input is the one argument that differs between the two runs; target and options stay the
    // same.
    Arguments[1] = "-";
    const TCliResult Held = RunCli(Arguments);
    ::dup2(Saved, 0);
    ::close(Saved);
    // Checked after descriptor 0 is restored, because a failing ASSERT leaves the test at once and
    // later tests would otherwise read the data file as their standard input.
    ASSERT_EQ(Held.ExitCode, 0) << Label << ": " << Held.Err;
    EXPECT_TRUE(ReadBytes(Target) == StreamedImage) << Label;
    std::remove(Target.c_str());
  }
}
#endif

}  // namespace
