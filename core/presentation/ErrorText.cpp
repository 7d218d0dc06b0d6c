// SPDX-License-Identifier: GPL-3.0-or-later
#include "presentation/ErrorText.h"

namespace presentation {

std::string ErrorBoxText(const std::string& Message) {
  // Compared as unsigned, so a last byte above 127, negative as signed char, also gets the full
  // stop.
  if (!Message.empty() && static_cast<unsigned char>(Message.back()) > '.') return Message + ".";
  return Message;
}

}  // namespace presentation
