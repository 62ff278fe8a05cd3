#pragma once
// Runs the voltwing command line in-process and keeps what it wrote, for the app's tests.
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/Cli.h"

namespace voltwing::testing {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// `args` without the program name.
inline CliRun RunVoltwing(std::vector<std::string> args) {
    args.insert(args.begin(), "voltwing");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    CliRun run;
    run.status = voltwing::app::RunCli(static_cast<int>(argv.size()), argv.data(), out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// A headless run's output without the figures that vary from one process to the next (resident
// memory): what a seed must reproduce byte for byte.
inline std::string Reproducible(const std::string& out) {
    std::istringstream lines(out);
    std::string line, kept;
    while (std::getline(lines, line)) {
        auto json = nlohmann::ordered_json::parse(line, nullptr, false);
        if (json.is_object()) {
            json.erase("rss_mb_start");
            json.erase("rss_mb_end");
            line = json.dump();
        }
        kept += line + "\n";
    }
    return kept;
}

}  // namespace voltwing::testing
