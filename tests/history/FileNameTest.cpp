// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/FileName.h"

#include <gtest/gtest.h>

namespace {

using history::EnsureExtension;
using history::TPathDelimiters;

// Delimiters decides where the last part of the name starts, and so which dot counts: "a.dat:june"
// gains ".dat" under Windows because ":" sets "june" apart, and "june" has no extension.
struct TExtensionCase {
  TPathDelimiters Delimiters;
  const char* Before;
  const char* Ext;
  const char* After;
};

constexpr auto Windows = TPathDelimiters::Windows;
constexpr auto Posix = TPathDelimiters::Posix;

TEST(EnsureExtensionTest, AppendsUnlessTheExtensionMatchesInAnyCase) {
  const TExtensionCase Cases[] = {
      // The rule's own table, under the Windows delimiters.
      TExtensionCase{Windows, "june", ".dat", "june.dat"},
      TExtensionCase{Windows, "june.DAT", ".dat", "june.DAT"},
      TExtensionCase{Windows, "june.Dat", ".dat", "june.Dat"},
      TExtensionCase{Windows, "june.txt", ".dat", "june.txt.dat"},
      TExtensionCase{Windows, "june.dat", ".csv", "june.dat.csv"},
      TExtensionCase{Windows, "my.data\\june", ".dat", "my.data\\june.dat"},
      TExtensionCase{Windows, "june.", ".dat", "june..dat"},
      TExtensionCase{Windows, "june.dat.bak", ".dat", "june.dat.bak.dat"},
      TExtensionCase{Windows, "C:\\data\\june.cSv", ".csv", "C:\\data\\june.cSv"},
      TExtensionCase{Windows, "C:.dat", ".dat", "C:.dat"},
      TExtensionCase{Windows, "a.dat:june", ".dat", "a.dat:june.dat"},
      TExtensionCase{Windows, "", ".dat", ".dat"},
      // "/" is no delimiter under the Windows rule, the backslash and ":" none under POSIX.
      TExtensionCase{Windows, "my.dat/june", ".dat", "my.dat/june.dat"},
      TExtensionCase{Posix, "june", ".dat", "june.dat"},
      TExtensionCase{Posix, "june.DAT", ".dat", "june.DAT"},
      TExtensionCase{Posix, "june.txt", ".dat", "june.txt.dat"},
      TExtensionCase{Posix, "june.dat", ".csv", "june.dat.csv"},
      TExtensionCase{Posix, "my.data/june", ".dat", "my.data/june.dat"},
      TExtensionCase{Posix, "/home/ann/my.dat/june.", ".dat", "/home/ann/my.dat/june..dat"},
      TExtensionCase{Posix, "june.dat.bak", ".dat", "june.dat.bak.dat"},
      TExtensionCase{Posix, "my\\june.dat", ".dat", "my\\june.dat"},
      TExtensionCase{Posix, "my.dat\\june", ".dat", "my.dat\\june.dat"},
      TExtensionCase{Posix, "a:b.CsV", ".csv", "a:b.CsV"},
  };
  for (const TExtensionCase& Case : Cases) {
    // EnsureExtension changes its argument, so each case works on its own string and Case.Before
    // stays intact for the failure message.
    std::string FileName = Case.Before;
    EnsureExtension(Case.Ext, FileName, Case.Delimiters);
    EXPECT_EQ(FileName, Case.After) << Case.Before << " with " << Case.Ext
                                    << (Case.Delimiters == Windows ? " (Windows)" : " (POSIX)");
  }
}

// The expected text is the same under both rules: where "/" delimits, "june" has no extension;
// where it does not, the extension is ".data/june", which differs from ".dat".
TEST(EnsureExtensionNativeTest, DefaultsToThePlatformDelimiters) {
  std::string FileName = "my.data/june";
  EnsureExtension(".dat", FileName);
  EXPECT_EQ(FileName, "my.data/june.dat");
}

}  // namespace
