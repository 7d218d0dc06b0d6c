// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/CliRun.h"

#include <sstream>

#include "cli/Commands.h"

namespace testsupport {

// Hands the command two string streams and returns their text with the exit code; an exception
// passes to the caller.
TCliResult RunCli(const std::vector<std::string>& Arguments) {
  std::ostringstream Out;
  std::ostringstream Err;
  const int ExitCode = cli::RunCommand(Arguments, Out, Err);
  return {ExitCode, Out.str(), Err.str()};
}

}  // namespace testsupport
