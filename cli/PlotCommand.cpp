// SPDX-License-Identifier: GPL-3.0-or-later
// plot: the chart of the records of a history file as an image.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "calendar/Clock.h"
#include "chart/ChartData.h"
#include "cli/CommandLine.h"
#include "cli/Options.h"
#include "cli/PlotDrawing.h"
#include "datacheck/DataCheck.h"
#include "datacheck/MedianPass.h"
#include "dates/DateRange.h"
#include "dates/RecordSelection.h"
#include "history/FileAccess.h"
#include "history/HistoryReader.h"
#include "history/HistoryRecord.h"
#include "history/RecordStore.h"
#include "plot/PlotImage.h"
#include "presentation/RecordTexts.h"
#include "presentation/RegionalSettings.h"

namespace cli {

namespace {

// The formats this build writes, as the help and the errors name them: Windows' has no SVG.
const std::string FormatsInCapitals = plot::WritesSvg ? "PNG, SVG or PDF" : "PNG or PDF";
const std::string Extensions = plot::WritesSvg ? ".png, .svg or .pdf" : ".png or .pdf";
const std::string FormatNames = plot::WritesSvg ? "png, svg or pdf" : "png or pdf";

// The bounds of an image's sides, as the help and the errors write them: "100..10000".
std::string SideBounds() {
  return std::to_string(plot::LeastImageSide) + ".." + std::to_string(plot::GreatestImageSide);
}

// "WIDTHxHEIGHT", each side within the bounds of an image, as its two numbers; none for
// anything else.
std::optional<std::pair<int, int>> ImageSizeOf(const std::string& Text) {
  const std::size_t Times = Text.find_first_of("xX");
  if (Times == std::string::npos) return std::nullopt;
  const auto Side = [](const char* Start, const char* End) -> std::optional<int> {
    int Value = 0;
    const auto [Stop, Error] = std::from_chars(Start, End, Value);
    if (Start == End || Error != std::errc() || Stop != End || Value < plot::LeastImageSide ||
        Value > plot::GreatestImageSide) {
      return std::nullopt;
    }
    return Value;
  };
  const std::optional<int> Width = Side(Text.data(), Text.data() + Times);
  const std::optional<int> Height = Side(Text.data() + Times + 1, Text.data() + Text.size());
  if (!Width || !Height) return std::nullopt;
  return std::pair{*Width, *Height};
}

// The names --quantity takes, in the chart's order.
TNameTable<chart::TQuantity> QuantityNames() {
  TNameTable<chart::TQuantity> Names;
  for (std::size_t Index = 0; Index < chart::QuantityCount; ++Index) {
    const auto Quantity = static_cast<chart::TQuantity>(Index);
    Names.push_back({std::string(chart::QuantityKey(Quantity)), Quantity});
  }
  return Names;
}

// The names --quantity takes, for its help and its errors.
std::string QuantityKeys() {
  std::string Keys;
  for (const TNamedValue<chart::TQuantity>& Named : QuantityNames()) {
    if (!Keys.empty()) Keys += ", ";
    Keys += Named.Name;
  }
  return Keys;
}

// --view FROM..TO as given: two dates (as --from and --to take them, TO a date alone meaning
// the end of that day), or two record numbers, whose time stamps the store gives.
struct TViewText {
  std::optional<chart::TTimeSpan> Dates;
  std::optional<std::pair<std::int32_t, std::int32_t>> Numbers;
};

std::optional<std::int32_t> RecordNumberOf(const std::string& Text) {
  std::int32_t Number = 0;
  const char* End = Text.data() + Text.size();
  const auto [Stop, Error] = std::from_chars(Text.data(), End, Number);
  if (Text.empty() || Error != std::errc() || Stop != End) return std::nullopt;
  return Number;
}

double DaysOf(calendar::TMilliseconds Time) {
  return static_cast<double>(Time) / static_cast<double>(calendar::MillisecondsPerDay);
}

// What is wrong with Text as --view's value; empty when nothing is, View then set.
std::string ReadView(const std::string& Text, TViewText& View) {
  const std::size_t Dots = Text.find("..");
  if (Dots == std::string::npos || Dots == 0 || Dots + 2 >= Text.size()) {
    return Text + " is not FROM..TO (two dates or two record numbers)";
  }
  const std::string From = Text.substr(0, Dots);
  const std::string To = Text.substr(Dots + 2);
  const std::optional<std::int32_t> First = RecordNumberOf(From);
  const std::optional<std::int32_t> Last = RecordNumberOf(To);
  if (First && Last) {
    if (*Last < *First) return Text + ": record " + To + " comes before record " + From;
    View.Numbers = std::pair{*First, *Last};
    return std::string();
  }
  const dates::TParsedDate Start = dates::ParseDate(From);
  if (!Start.Time) return Start.Problem;
  const dates::TParsedDate End = dates::ParseDate(To);
  if (!End.Time) return End.Problem;
  if (End.LastMillisecond() < *Start.Time) return Text + ": " + To + " lies before " + From;
  View.Dates = chart::TTimeSpan{DaysOf(*Start.Time), DaysOf(End.LastMillisecond())};
  return std::string();
}

// The span of View in Store: its dates, or the time stamps of its records.
chart::TTimeSpan SpanOfView(const TViewText& View, std::int32_t RecordCount,
                            const std::function<double(std::int32_t)>& TimeOfRecord) {
  if (View.Dates) return *View.Dates;
  const auto TimeOf = [&](std::int32_t Number) {
    if (Number < 1 || Number > RecordCount) {
      throw std::runtime_error("--view names record " + std::to_string(Number) + ", which " +
                               "the file does not hold (records 1 to " +
                               std::to_string(RecordCount) + ")");
    }
    const double Time = TimeOfRecord(Number);
    if (!std::isfinite(Time)) {
      throw std::runtime_error("--view names record " + std::to_string(Number) +
                               ", whose time stamp is not finite");
    }
    return Time;
  };
  const double From = TimeOf(View.Numbers->first);
  const double To = TimeOf(View.Numbers->second);
  if (To < From) {
    throw std::runtime_error("--view names records whose time stamps run backwards");
  }
  return {From, To};
}

chart::TTimeSpan SpanOfView(const TViewText& View, const history::TRecordStore& Store) {
  return SpanOfView(View, Store.RecordCount(),
                    [&](std::int32_t Number) { return Store.Record(Number).Timestamp(); });
}

// The span of View in the file File, its records read where it names them.
chart::TTimeSpan SpanOfView(const TViewText& View, const std::string& File) {
  if (View.Dates) return *View.Dates;
  history::THistoryReader Reader = history::THistoryReader::OpenFile(File);
  const std::uint32_t Count = Reader.RecordCount().value_or(0);
  const std::int32_t RecordCount =
      static_cast<std::int32_t>(std::min<std::uint32_t>(Count, INT32_MAX));
  return SpanOfView(View, RecordCount, [&](std::int32_t Number) {
    Reader.Rewind();
    Reader.Skip(static_cast<std::uint64_t>(Number - 1));
    history::THistoryRecord Record;
    if (Reader.Read(std::span(&Record, 1)) != 1) {
      return std::numeric_limits<double>::quiet_NaN();
    }
    return Record.Timestamp();
  });
}

// The records of a file as plot draws them without holding them: the data check of the records
// chosen in blocks, as check makes it, and the records of the choice read in blocks, each made
// anew whenever the chart asks.
plot::TStreamedRecords StreamedRecords(const std::string& File, const dates::TRecordChoice& Choice,
                                       const presentation::TRegionalSettings& Settings) {
  const double Now = datacheck::NowTimestamp();
  plot::TStreamedRecords Records;
  Records.Findings = [File, &Choice, Settings, Now](const chart::TFindingTake& Take) {
    const datacheck::TCheckLimits Limits{};
    const presentation::TRecordFormatter Formatter(Settings);
    history::THistoryReader Source = history::THistoryReader::OpenFile(File);
    const auto Sink = [&](const datacheck::TFinding& Finding,
                          const history::THistoryRecord& Record) {
      Take(Finding, Record.Timestamp());
    };
    std::optional<datacheck::TRecordChecker> Checker;
    datacheck::ForEachBlockAfterTheTimeOrder(
        Source, Choice, Limits, Now, true,
        [&](datacheck::TTimeVerdict Order) {
          Checker.emplace(Limits, Formatter, Now, std::move(Order));
        },
        [&](std::span<const history::THistoryRecord> Block, std::int32_t Number, std::int32_t) {
          Checker->Add(Block, Number, Sink);
        });
    if (Checker) Checker->Finish(Sink);
  };
  Records.Records = [File, &Choice](const chart::TRecordBlockTake& Take) {
    history::THistoryReader Again = history::THistoryReader::OpenFile(File);
    dates::ForEachBlockInRange(Again, Choice,
                               [&](std::span<const history::THistoryRecord> Block,
                                   std::int32_t Number, std::int32_t) { Take(Block, Number); });
  };
  return Records;
}

}  // namespace

void AddPlot(TCommandLine& Line) {
  struct TArguments : TRangeArguments {
    std::string File;
    std::string Target;
    std::optional<std::string> Locale;
    std::vector<std::string> QuantityNames;
    std::string SizeText = "1200x800";
    std::optional<std::string> FormatName;
    std::optional<std::string> ViewText;
    TViewText View;
    bool NoScaleFindings = false;
    plot::TPlotRequest Request;
  };
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command = Line.Add(
      "plot",
      "draws the chart of the records of FILE, the panes stacked over one time axis, with the "
      "findings of the data check and a note of what was left out, as the image OUT (" +
          FormatsInCapitals + ")",
      [Given](std::ostream& Out, std::ostream&) {
        // The arguments are known good here; a program that does not draw hands them over.
        if (const std::optional<int> ExitCode = RunPlotElsewhere()) return *ExitCode;
        const presentation::TRegionalSettings Settings = SettingsFor(Given->Locale);
        // The target first, so that one that cannot be written fails before the work.
        TOutput Output(Given->Target, Out, history::os::TSharing::Read);
        if (Given->Dates) {
          const std::string From = Given->FromText.value_or("");
          const std::string To = Given->ToText.value_or("");
          Given->Request.Which = !To.empty() && !From.empty() ? "dated " + From + " to " + To
                                 : From.empty()               ? "dated up to " + To
                                                              : "dated from " + From + " on";
        }
        Given->Request.ScaleWithoutFindings = !Given->NoScaleFindings;
        // A regular file is read in blocks, as often as the chart needs, so that its size is
        // no matter; the standard input or a pipe named (/dev/stdin) can be read only once,
        // and record numbers of a view within dates count in the records of those dates, so
        // those are held. Opening the file first fails a missing one before Qt starts.
        bool InBlocks = false;
        if (Given->File != StandardStream &&
            !(Given->ViewText && Given->View.Numbers && Given->Dates)) {
          RefuseFolder(Given->File);
          InBlocks = history::THistoryReader::OpenFile(Given->File).RecordCount().has_value();
        }
        if (InBlocks) {
          if (Given->ViewText) Given->Request.View = SpanOfView(Given->View, Given->File);
          const plot::TStreamedRecords Records = StreamedRecords(Given->File, *Given, Settings);
          std::string Image;
          try {
            Image = DrawPlot(Records, Settings, Given->Request);
          } catch (const plot::EViewOutside&) {
            throw std::runtime_error("--view " + *Given->ViewText +
                                     " lies outside the times of the records drawn");
          }
          Output.Write(Image);
          Output.Commit();
          return 0;
        }
        history::TRecordStore Store;
        if (Given->File == StandardStream) {
          Store.LoadFromStandardInput();
        } else {
          RefuseFolder(Given->File);
          Store.LoadFromFile(Given->File);
        }
        const auto [First, Last] = dates::NarrowToChoice(Store, *Given);
        // Numbers of a store that lost the records outside the dates would mislead.
        if (Given->ViewText) Given->Request.View = SpanOfView(Given->View, Store);
        std::string Image;
        try {
          Image = DrawPlot(Store, First, Last, Settings, Given->Request);
        } catch (const plot::EViewOutside&) {
          throw std::runtime_error("--view " + *Given->ViewText +
                                   " lies outside the times of the records drawn");
        }
        Output.Write(Image);
        Output.Commit();
        return 0;
      });
  AddSource(Command, Given->File);
  Command
      .add_option("OUT", Given->Target,
                  "the image to write: its extension, " + Extensions +
                      ", picks the format; - for the standard output")
      ->required()
      ->type_name("")
      ->check(TextCheck([](std::string& Target) -> std::string {
        if (Target == StandardStream || plot::ImageFormatOfName(Target)) return std::string();
        return Target + " does not end in " + Extensions;
      }));
  AddRangeOptions(Command, *Given);
  const std::string Keys = QuantityKeys();
  AddNameOption(
      Command, "--quantity", Given->QuantityNames,
      "a line to draw (default: every pane's, the wind in km/h): " + Keys + "; repeatable", "NAME",
      QuantityNames(),
      [Given](chart::TQuantity Quantity) { Given->Request.Quantities.push_back(Quantity); },
      "a quantity (" + Keys + ")")
      ->expected(1)
      ->take_all();
  Command
      .add_option(
          "--size", Given->SizeText,
          "the image's width and height in pixels, each " + SideBounds() + " (default: 1200x800)")
      ->type_name("WxH")
      ->check(TextCheck([Given](std::string& Text) -> std::string {
        const std::optional<std::pair<int, int>> Size = ImageSizeOf(Text);
        if (!Size) {
          return Text + " is not WIDTHxHEIGHT with each side " + SideBounds();
        }
        std::tie(Given->Request.Width, Given->Request.Height) = *Size;
        return std::string();
      }));
  // Checked with the target once the whole command line is known, below.
  Command
      .add_option("--format", Given->FormatName,
                  FormatNames +
                      ", for the standard output (default: png); a file's extension picks its own")
      ->type_name("FORMAT");
  Command
      .add_option("--view", Given->ViewText,
                  "draw the chart of the records chosen zoomed to FROM..TO, as the Chart window "
                  "shows it after a zoom: two dates as --from and --to take them (TO a date alone "
                  "meaning its whole day), or two record numbers; a view outside the records' "
                  "times is an error")
      ->type_name("FROM..TO")
      ->check(TextCheck([Given](std::string& Text) { return ReadView(Text, Given->View); }));
  Command.add_flag("--no-scale-findings", Given->NoScaleFindings,
                   "the value axes enclose the findings of the check in view too (by default "
                   "they follow the lines, findings beyond them on the edge)");
  AddLocaleOption(Command, Given->Locale);
  // The format, once the whole command line is known: the extension's, or the option's, which
  // must agree with it. The option's name, png, svg or pdf in any case, is read as an extension.
  Command.parse_complete_callback([Given] {
    std::optional<plot::TImageFormat> Format;
    if (Given->FormatName) {
      Format = plot::ImageFormatOfName("." + *Given->FormatName);
      if (!Format || Given->FormatName->size() != 3) {
        throw CLI::ValidationError("--format", *Given->FormatName + " is not " + FormatNames);
      }
    }
    if (Given->Target != StandardStream) {
      const std::optional<plot::TImageFormat> OfName = plot::ImageFormatOfName(Given->Target);
      if (Format && OfName != Format) {
        throw CLI::ValidationError("--format",
                                   *Given->FormatName + " is not the format of " + Given->Target);
      }
      Format = OfName;
    }
    Given->Request.Format = Format.value_or(plot::TImageFormat::Png);
    // Windows' Qt has no Qt SVG: an SVG is refused before anything is read or written.
    if (Given->Request.Format == plot::TImageFormat::Svg && !plot::WritesSvg) {
      throw CLI::ValidationError(Given->FormatName ? "--format" : "OUT",
                                 "meteodat-cli for Windows writes no SVG, only PNG and PDF: " +
                                     (Given->FormatName ? *Given->FormatName : Given->Target));
    }
  });
}

}  // namespace cli
