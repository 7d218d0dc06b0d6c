// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace presentation {

// The text a failure is shown with: its message, with a "." appended when the message is not
// empty and its last character has a greater code than "." (so "File not found" gets its full
// stop, while a message ending in ".", a space, "!", ")", "," or "-" stays as it is).
std::string ErrorBoxText(const std::string& Message);

}  // namespace presentation
