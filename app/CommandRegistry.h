#pragma once
// Commands register themselves from their own files, so adding one never touches the others.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace voltwing::app {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// What a command sees while the command line is set up and parsed.
struct CommandContext {
    CLI::App& root;
    std::ostream& out;           // results only: scripts read it
    std::ostream& err;           // messages for people
    bool errIsTerminal = false;  // a person watches `err`: progress lines are welcome there
    // Runs once parsing succeeds. The default command installs it; a subcommand named on the
    // command line replaces it from its parse callback.
    std::function<int()> action;
};

// Adds a command's options to the root (the default command) or adds its subcommand.
using CommandSetup = void (*)(CommandContext&);

struct CommandEntry {
    std::string name;  // empty for the default command
    CommandSetup setup = nullptr;
};

// Called from a namespace-scope initialiser in each command's file; answers true so it can
// initialise a flag. Registering a name again replaces the earlier setup.
bool RegisterCommand(std::string name, CommandSetup setup);
// Sorted by name: the default command is set up first and the help lists the rest stably.
std::vector<CommandEntry> RegisteredCommands();

}  // namespace voltwing::app
