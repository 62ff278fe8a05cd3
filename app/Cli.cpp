#include "app/Cli.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "app/CommandRegistry.h"

namespace voltwing::app {

int RunCli(int argc, char** argv) {
    return RunCli(argc, argv, std::cout, std::cerr);
}

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
    CLI::App root{"Voltwing: a 3D arcade shooter. Without a subcommand it plays the game.",
                  "voltwing"};
    // A mistyped option should show what the right ones are, not only that it was wrong.
    root.failure_message([](const CLI::App* app, const CLI::Error& e) {
        return std::string("voltwing: ") + e.what() + "\n\n" + app->help();
    });

    CommandContext context{root, out, err, {}};
    try {
        for (const CommandEntry& entry : RegisteredCommands()) entry.setup(context);
    } catch (const std::exception& e) {
        err << "voltwing: setting up the command line failed: " << e.what() << "\n";
        return kExitFailure;
    }

    try {
        root.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = root.exit(e, out, err);
        // Help and version requests succeed; every other parse failure is a usage error, one
        // status for all of them so scripts can tell bad invocations from failed runs.
        return code == static_cast<int>(CLI::ExitCodes::Success) ? kExitOk : kExitUsage;
    } catch (const std::exception& e) {
        err << "voltwing: " << e.what() << "\n";
        return kExitUsage;
    }

    if (!context.action) {
        err << root.help();
        return kExitUsage;
    }
    try {
        return context.action();
    } catch (const std::exception& e) {
        err << "voltwing: " << e.what() << "\n";
        return kExitFailure;
    }
}

}  // namespace voltwing::app
