// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace cli {

// The command the command line names, run once the whole line has been parsed; returns the exit
// code of a command that ran to its end.
using TAction = std::function<int(std::ostream& Out, std::ostream& Err)>;

// The program's command line: one subcommand per command, each with its options bound to
// values that its action reads.
class TCommandLine {
 public:
  TCommandLine();

  // A new command: Action runs when the command line names it. Returns the command, for its
  // options. Throws what CLI11 throws for a command that exists already.
  CLI::App& Add(const std::string& Name, const std::string& Description, TAction Action);

  // Parses Arguments (the arguments after the program's name) and runs the command they name.
  // Returns 0 after the help (of the command named, if any) or the version on Out, 2 after a
  // usage error on Err ("usage error: ...", then the help), otherwise the command's exit code.
  // Throws what the command throws.
  int Run(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err);

 private:
  CLI::App FProgram;
  TAction FChosen;
};

// The commands, each in a file of its own with its options and its run: each adds itself to
// Line. Throw what TCommandLine::Add throws.
void AddInfo(TCommandLine& Line);
void AddDat(TCommandLine& Line);
void AddCsv(TCommandLine& Line);
void AddCheck(TCommandLine& Line);
void AddClean(TCommandLine& Line);
void AddMerge(TCommandLine& Line);
void AddRepair(TCommandLine& Line);
void AddSummary(TCommandLine& Line);
void AddNoaa(TCommandLine& Line);
#ifdef METEODAT_WITH_SQLITE
void AddSqlite(TCommandLine& Line);
#endif
#ifdef METEODAT_WITH_CUMULUS
void AddCumulus(TCommandLine& Line);
#endif
#ifdef METEODAT_WITH_PLOT
void AddPlot(TCommandLine& Line);
#endif

}  // namespace cli
