// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace cli {

// Runs one meteodat-cli command line (the arguments after the program name) and returns the
// exit code: 0 on success, and for --help (the help of the command named, on Out) and
// --version; 3 when check found something (0 when it found nothing); 1 when the command
// failed, with the error message under the error box's full stop rule on Err, which includes
// Out failing to take all that was written to it ("Cannot write to standard output."); 2 for a
// usage error ("usage error: ...", then the usage of the command named, on Err). Out takes the
// bytes of a target named "-".
int RunCommand(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err);

}  // namespace cli
