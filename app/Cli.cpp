#include "app/Cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/CommandRegistry.h"
#include "app/ProgressLine.h"
#include "engine/audio/Audio.h"

namespace voltwing::app {

namespace {

// Shown for a word that is not a command: the two forms of the command line and the commands.
std::string ShortUsage(const CLI::App& root) {
    const std::vector<const CLI::App*> commands = root.get_subcommands(nullptr);
    std::size_t width = 0;
    for (const CLI::App* command : commands) width = std::max(width, command->get_name().size());
    std::string usage = "Usage: voltwing [OPTIONS]\n       voltwing COMMAND [ARGS]\n\nCommands:\n";
    for (const CLI::App* command : commands) {
        const std::string& name = command->get_name();
        usage += "  " + name + std::string(width - name.size() + 2, ' ') +
                 command->get_description() + "\n";
    }
    return usage + "\nRun 'voltwing --help' or 'voltwing COMMAND --help' for the options.\n";
}

std::string CommandNames(const CLI::App& root) {
    std::string names;
    for (const CLI::App* command : root.get_subcommands(nullptr)) {
        names += (names.empty() ? "" : ", ") + command->get_name();
    }
    return names;
}

// The stray word when the command line starts with something that is neither an option nor a
// command ("voltwing foo"); empty otherwise.
std::string UnknownCommand(const CLI::App& root) {
    if (!root.get_subcommands().empty()) return {};
    const std::vector<std::string> extras = root.remaining();
    if (extras.empty() || extras.front().starts_with('-')) return {};
    return extras.front();
}

}  // namespace

int RunCli(int argc, char** argv) {
    return RunCli(argc, argv, std::cout, std::cerr, StandardErrorIsTerminal());
}

int RunCli(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
           bool errIsTerminal) {
    CLI::App root{"Voltwing: a 3D arcade shooter. Without a subcommand it plays the game.",
                  "voltwing"};
    // A mistyped option should show what the right ones are, not only that it was wrong.
    root.failure_message([](const CLI::App* app, const CLI::Error& e) {
        return std::string("voltwing: ") + e.what() + "\n\n" + app->help();
    });

    // Sound settings belong to the whole program, whichever command runs.
    engine::Audio& audio = engine::Audio::Get();
    audio.SetMuted(false);
    audio.SetMasterVolume(1);
    root.add_flag_callback(
        "--mute", [&audio] { audio.SetMuted(true); }, "Play without sound");
    root.add_option_function<std::string>(
            "--volume",
            [&audio](const std::string& text) {
                // Whole text only: "0.5x" or "nan" must not pass as a volume.
                size_t used = 0;
                float volume = -1;
                try {
                    volume = std::stof(text, &used);
                } catch (const std::exception&) {
                    used = 0;
                }
                if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) ||
                    used != text.size() || !(volume >= 0 && volume <= 1)) {
                    throw CLI::ValidationError("--volume",
                                               "'" + text + "' is not a volume from 0 to 1");
                }
                audio.SetMasterVolume(volume);
            },
            "Master volume from 0 (silent) to 1 (full; the default)")
        ->type_name("V");

    CommandContext context{root, out, err, errIsTerminal, {}};
    try {
        for (const CommandEntry& entry : RegisteredCommands()) entry.setup(context);
    } catch (const std::exception& e) {
        err << "voltwing: setting up the command line failed: " << e.what() << "\n";
        return kExitFailure;
    }

    try {
        root.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (const std::string word = UnknownCommand(root); !word.empty()) {
            err << "voltwing: unknown command '" << word << "'; the commands are "
                << CommandNames(root) << "\n\n"
                << ShortUsage(root);
            return kExitUsage;
        }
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
