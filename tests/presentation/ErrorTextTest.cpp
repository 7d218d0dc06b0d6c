// SPDX-License-Identifier: GPL-3.0-or-later
#include "presentation/ErrorText.h"

#include <gtest/gtest.h>

namespace {

// Checks a table of messages against ErrorBoxText, which must add a full stop only where the last
// character's code is above that of ".".
TEST(ErrorBoxTextTest, AppendsAFullStopAfterCharactersAboveTheDot) {
  // Space, "!", ")", "," and "-" lie below "." (0x2E), so those endings stay unchanged, as does an
  // empty message, which has no last character.
  const std::pair<std::string, std::string> Cases[] = {
      {"File not found", "File not found."},
      {"I/O error 32", "I/O error 32."},
      {"Ends with a slash/", "Ends with a slash/."},  // "/" is the code after "."
      {"Accent \xe9", "Accent \xe9."},                // bytes above 127 count as high codes
      {"Already.", "Already."},
      {"Space ", "Space "},
      {"Bang!", "Bang!"},
      {"(paren)", "(paren)"},
      {"comma,", "comma,"},
      {"dash-", "dash-"},
      {"", ""},
  };
  // EXPECT_EQ lets the later rows run after a mismatch.
  for (const auto& [Message, Shown] : Cases) {
    EXPECT_EQ(presentation::ErrorBoxText(Message), Shown) << Message;
  }
}

}  // namespace
