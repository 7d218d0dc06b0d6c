#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// Runs one meteodat-cli command (the arguments after the program name) and returns the exit
// code: 0 on success, 1 when the command failed (the error message, with the error box's full
// stop rule, on Err), 2 for a usage error (the usage on Err).
int RunCommand(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err);

}  // namespace cli
