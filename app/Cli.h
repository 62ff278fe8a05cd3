#pragma once
// The command line of the `voltwing` executable: main() calls RunCli, tests call it in process.
#include <iosfwd>

namespace voltwing::app {

// Parses the command line and runs the chosen command; answers the process exit status.
int RunCli(int argc, char** argv);
// The same, with results written to `out` and messages to `err` (tests capture both).
// `errIsTerminal`: `err` is a terminal, so long runs may show a progress line on it.
int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           bool errIsTerminal = false);

}  // namespace voltwing::app
