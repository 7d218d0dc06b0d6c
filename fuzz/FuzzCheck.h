// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>
#include <cstdlib>

// Ends the run with the rule that broke, so that libFuzzer keeps the input as a finding.
#define FUZZ_CHECK(Condition, What)                                                   \
  do {                                                                                \
    if (!(Condition)) {                                                               \
      std::fprintf(stderr, "rule broken at %s:%d: %s\n", __FILE__, __LINE__, (What)); \
      std::abort();                                                                   \
    }                                                                                 \
  } while (false)
