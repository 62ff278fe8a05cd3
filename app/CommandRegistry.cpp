/*
 * Keeps one process-wide list of command setups, which RegisterCommand fills during static
 * initialisation and RegisteredCommands hands out in name order.
 */
#include "app/CommandRegistry.h"

#include <algorithm>

namespace voltwing::app {
namespace {
// Function-local so registrations from other files' static initialisers find it constructed.
std::vector<CommandEntry>& Entries() {
    static std::vector<CommandEntry> entries;
    return entries;
}
}  // namespace

bool RegisterCommand(std::string name, CommandSetup setup) {
    auto& entries = Entries();
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const CommandEntry& e) { return e.name == name; });
    // Overwriting in place keeps names unique, so no command is set up twice.
    if (it != entries.end()) {
        it->setup = setup;
    } else {
        entries.push_back({std::move(name), setup});
    }
    return true;
}

std::vector<CommandEntry> RegisteredCommands() {
    // Sorts a copy, leaving the stored list in registration order.
    std::vector<CommandEntry> sorted = Entries();
    std::sort(sorted.begin(), sorted.end(),
              [](const CommandEntry& a, const CommandEntry& b) { return a.name < b.name; });
    return sorted;
}

}  // namespace voltwing::app
