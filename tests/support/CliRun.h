// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// meteodat-cli's commands run in this process, as the tests of the command-line tool run them.

#include <string>
#include <vector>

namespace testsupport {

// How a run of meteodat-cli ended: its exit code (-1 for a process that did not end by itself)
// and what it wrote to its standard output and error.
struct TCliResult {
  int ExitCode;
  std::string Out;
  std::string Err;
};

// Runs meteodat-cli's command line Arguments (without the program's name) in this process, its
// standard output and error captured.
TCliResult RunCli(const std::vector<std::string>& Arguments);

}  // namespace testsupport
