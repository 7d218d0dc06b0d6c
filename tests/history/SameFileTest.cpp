// SPDX-License-Identifier: GPL-3.0-or-later
// Two names of one file told from names of two files: the same name, links, other spellings.

#include "history/SameFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "tests/support/TestFiles.h"

namespace {

using history::SameFile;

// A path as the command line gives it, in UTF-8.
std::string Utf8(const std::filesystem::path& Path) {
  const std::u8string Text = Path.u8string();
  return std::string(Text.begin(), Text.end());
}

class SameFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::filesystem::path& Name :
         {Path("a.dat"), Path("b.dat"), Path(u8"\u00e9t\u00e9.dat")}) {
      // By the path itself, which a narrow name would not give on Windows.
      std::ofstream(Name, std::ios::binary) << "a history file";
    }
    std::filesystem::create_directory(Path("sub"));
  }

  std::filesystem::path Path(const std::filesystem::path& Name) const {
    return Folder.Path() / Name;
  }
  std::string Name(const std::filesystem::path& Name) const { return Utf8(Path(Name)); }

  testsupport::TTempFolder Folder;
};

TEST_F(SameFileTest, TellsSpellingsOfOneFileFromOtherFiles) {
  const struct {
    std::string Left, Right;
    bool Same;
  } Cases[] = {
      {Name("a.dat"), Name("a.dat"), true},
      {Name("a.dat"), Name("sub/../a.dat"), true},
      {Name("a.dat"), Name("./a.dat"), true},
      {Name(u8"\u00e9t\u00e9.dat"), Name(u8"sub/../\u00e9t\u00e9.dat"), true},
      {Name("a.dat"), Name("b.dat"), false},
      {Name("a.dat"), Name(u8"\u00e9t\u00e9.dat"), false},
      {Name("a.dat"), Name("sub"), false},
      // A missing file is one under its one name, and none other is it.
      {Name("missing.dat"), Name("missing.dat"), true},
      {Name("missing.dat"), Name("./missing.dat"), false},
      {Name("missing.dat"), Name("a.dat"), false},
      {"", Name("a.dat"), false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Left + " and " + Case.Right);
    EXPECT_EQ(SameFile(Case.Left, Case.Right), Case.Same);
    EXPECT_EQ(SameFile(Case.Right, Case.Left), Case.Same);
  }
}

TEST_F(SameFileTest, TakesLinksForTheFileTheyName) {
  std::error_code Error;
  std::filesystem::create_hard_link(Path("a.dat"), Path("hard.dat"), Error);
  if (!Error) std::filesystem::create_symlink(Path("a.dat"), Path("soft.dat"), Error);
  if (!Error) std::filesystem::create_symlink(Path("missing.dat"), Path("dangling.dat"), Error);
#ifdef _WIN32
  if (Error) GTEST_SKIP() << "no links on this system: " << Error.message();
#endif
  ASSERT_FALSE(Error) << Error.message();
  const struct {
    std::string Left, Right;
    bool Same;
  } Cases[] = {
      {Name("a.dat"), Name("hard.dat"), true},
      {Name("a.dat"), Name("soft.dat"), true},
      {Name("hard.dat"), Name("sub/../soft.dat"), true},
      {Name("b.dat"), Name("hard.dat"), false},
      {Name("b.dat"), Name("soft.dat"), false},
      // A link to nothing names no file to compare.
      {Name("dangling.dat"), Name("missing.dat"), false},
      {Name("dangling.dat"), Name("a.dat"), false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Left + " and " + Case.Right);
    EXPECT_EQ(SameFile(Case.Left, Case.Right), Case.Same);
    EXPECT_EQ(SameFile(Case.Right, Case.Left), Case.Same);
  }
}

}  // namespace
