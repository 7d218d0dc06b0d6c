// plot: the chart of the records of a history file as an image.

#include <charconv>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "chart/ChartData.h"
#include "cli/CommandLine.h"
#include "cli/Options.h"
#include "dates/RecordSelection.h"
#include "history/FileAccess.h"
#include "history/RecordStore.h"
#include "plot/PlotImage.h"
#include "presentation/RegionalSettings.h"

namespace cli {

namespace {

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

}  // namespace

void AddPlot(TCommandLine& Line) {
  struct TArguments : TRangeArguments {
    std::string File;
    std::string Target;
    std::optional<std::string> Locale;
    std::vector<std::string> QuantityNames;
    std::string SizeText = "1200x800";
    std::optional<std::string> FormatName;
    plot::TPlotRequest Request;
  };
  const auto Given = std::make_shared<TArguments>();
  CLI::App& Command = Line.Add(
      "plot",
      "draws the chart of the records of FILE, the panes stacked over one time axis, with the "
      "findings of the data check and a note of what was left out, as the image OUT (PNG or "
      "SVG)",
      [Given](std::ostream& Out, std::ostream&) {
        const presentation::TRegionalSettings Settings = SettingsFor(Given->Locale);
        // The target first, so that one that cannot be written fails before the work.
        TOutput Output(Given->Target, Out, history::os::TSharing::Read);
        history::TRecordStore Store;
        if (Given->File == StandardStream) {
          Store.LoadFromStandardInput();
        } else {
          Store.LoadFromFile(Given->File);
        }
        const auto [First, Last] = dates::NarrowToChoice(Store, *Given);
        // Numbers of a store that lost the records outside the dates would mislead.
        if (Given->Dates) {
          const std::string From = Given->FromText.value_or("");
          const std::string To = Given->ToText.value_or("");
          Given->Request.Which = !To.empty() && !From.empty() ? "dated " + From + " to " + To
                                 : From.empty()               ? "dated up to " + To
                                                              : "dated from " + From + " on";
        }
        const std::string Image = plot::PlotImage(Store, First, Last, Settings, Given->Request);
        Output.Write(Image);
        Output.Commit();
        return 0;
      });
  AddSource(Command, Given->File);
  Command
      .add_option("OUT", Given->Target,
                  "the image to write: its extension, .png or .svg, picks the format; - for the "
                  "standard output")
      ->required()
      ->type_name("")
      ->check(TextCheck([](std::string& Target) -> std::string {
        if (Target == StandardStream || plot::ImageFormatOfName(Target)) return std::string();
        return Target + " does not end in .png or .svg";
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
                  "png or svg, for the standard output (default: png); a file's extension picks "
                  "its own")
      ->type_name("FORMAT");
  AddLocaleOption(Command, Given->Locale);
  // The format, once the whole command line is known: the extension's, or the option's, which
  // must agree with it. The option's name, png or svg in any case, is read as an extension.
  Command.parse_complete_callback([Given] {
    std::optional<plot::TImageFormat> Format;
    if (Given->FormatName) {
      Format = plot::ImageFormatOfName("." + *Given->FormatName);
      if (!Format || Given->FormatName->size() != 3) {
        throw CLI::ValidationError("--format", *Given->FormatName + " is not png or svg");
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
  });
}

}  // namespace cli
