// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/CommandLine.h"

#include <utility>

namespace cli {

TCommandLine::TCommandLine()
    : FProgram("Reads the history files of a weather station.", "meteodat-cli") {
  // The same command line on every system: no "/option" on Windows.
  FProgram.allow_windows_style_options(false);
  FProgram.require_subcommand(1);
  FProgram.get_formatter()->label("SUBCOMMAND", "COMMAND");
  FProgram.get_formatter()->label("Positionals", "Arguments");
  FProgram.set_version_flag("--version", "meteodat-cli " METEODAT_VERSION);
  FProgram.footer("Run 'meteodat-cli COMMAND --help' for the arguments of a command.");
}

CLI::App& TCommandLine::Add(const std::string& Name, const std::string& Description,
                            TAction Action) {
  CLI::App* Command = FProgram.add_subcommand(Name, Description);
  Command->group("Commands");
  Command->footer("");  // the program's pointer to the commands' help is not for them
  Command->callback([this, Action = std::move(Action)] { FChosen = Action; });
  return *Command;
}

int TCommandLine::Run(const std::vector<std::string>& Arguments, std::ostream& Out,
                      std::ostream& Err) {
  std::vector<std::string> Reversed(Arguments.rbegin(), Arguments.rend());  // as CLI11 takes them
  try {
    // CLI11 would call a misspelt command a missing one.
    if (!Arguments.empty() && !Arguments[0].starts_with("-") &&
        FProgram
            .get_subcommands([&](CLI::App* Command) { return Command->get_name() == Arguments[0]; })
            .empty()) {
      throw CLI::ParseError("unknown command " + Arguments[0], CLI::ExitCodes::ExtrasError);
    }
    FProgram.parse(Reversed);
  } catch (const CLI::CallForHelp&) {
    Out << FProgram.help();  // the help of the command named, if any
    return 0;
  } catch (const CLI::CallForVersion& Version) {
    Out << Version.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& Error) {
    Err << "usage error: " << Error.what() << "\n" << FProgram.help();
    return 2;
  }
  return FChosen(Out, Err);
}

}  // namespace cli
