// The command line for scripts, run: parsing, the command, and the exit status that tells a
// script what happened. main() hands over the arguments that StartsCli accepts.
#pragma once

#include <string>
#include <vector>

namespace cli {

// arguments: those after the program's name. Returns the exit status (ExitStatus.h).
int RunCli(const std::vector<std::string>& arguments);

}  // namespace cli
