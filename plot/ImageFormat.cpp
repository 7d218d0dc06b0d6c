// SPDX-License-Identifier: GPL-3.0-or-later
// The image formats of plot by the extension of a file's name.

#include <cctype>
#include <optional>
#include <string>

#include "plot/PlotImage.h"

namespace plot {

std::optional<TImageFormat> ImageFormatOfName(const std::string& FileName) {
  if (FileName.size() < 4) return std::nullopt;
  std::string Extension = FileName.substr(FileName.size() - 4);
  for (char& Letter : Extension) {
    Letter = static_cast<char>(std::tolower(static_cast<unsigned char>(Letter)));
  }
  if (Extension == ".png") return TImageFormat::Png;
  if (Extension == ".svg") return TImageFormat::Svg;
  if (Extension == ".pdf") return TImageFormat::Pdf;
  return std::nullopt;
}

}  // namespace plot
