// `voltwing collect`: the analytics collector, the other end of the game's signed batches; and
// `voltwing report`: what the collected events say. Keys come from --keys FILE or from
// VOLTWING_HMAC_USER and VOLTWING_HMAC_SECRET, never from the command line.
#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "app/AnalyticsSetup.h"
#include "app/CommandRegistry.h"
#include "collector/CollectorServer.h"
#include "collector/Report.h"

namespace voltwing::app {
namespace {

namespace col = voltwing::collector;

// The one piece of state shared between the signal handler and RunCollect's watcher thread. It
// sits at namespace scope because a signal handler receives nothing but the signal number, and is
// atomic because another thread polls it.
std::atomic<bool> collectorStopAsked{false};
// Does nothing but set the flag: a signal can interrupt code that holds a lock, so logging or
// stopping the server from here could deadlock.
extern "C" void AskCollectorToStop(int) {
    collectorStopAsked = true;
}

// Beside the analytics file: the state folder's voltwing/collector.db.
std::string DefaultCollectorDatabase() {
    const std::string analytics = DefaultAnalyticsPath();
    // With no analytics path there is no folder to share, so the database goes in the working
    // directory.
    if (analytics.empty()) return "collector.db";
    return (std::filesystem::path(analytics).parent_path() / "collector.db").string();
}

// Empty `database` and `keys` mean "use the default": the state folder's file and the environment.
// The help texts in SetupCollect repeat the other defaults, so change both together.
struct CollectArgs {
    std::string listen = "127.0.0.1:8787";
    std::string database;
    std::string keys;
    std::size_t maxBody = 1 << 20;
    int maxSkew = 300;
};

int CollectFail(CommandContext& context, const char* command, const std::string& message) {
    context.err << "voltwing " << command << ": " << message << "\n";
    return kExitFailure;
}

engine::Result<std::unique_ptr<col::EventStore>> OpenDatabase(const std::string& address) {
    if (!col::IsPostgresAddress(address)) {
        const auto folder = std::filesystem::path(address).parent_path();
        std::error_code ec;
        // A bare file name has no parent folder to create. An error here is not reported;
        // OpenStore is tried regardless.
        if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    }
    return col::OpenStore(address);
}

int RunCollect(CommandContext& context, const CollectArgs& args) {
    // The last colon splits host from port, so an IPv6 host keeps its own: "[::1]:8787" gives
    // "[::1]" and 8787.
    const auto colon = args.listen.rfind(':');
    int port = -1;
    if (colon != std::string::npos) {
        try {
            port = std::stoi(args.listen.substr(colon + 1));
        } catch (const std::exception&) {
            // No digits or a number too big for int both throw; -1 then fails the range check
            // below.
            port = -1;
        }
    }
    // A colon at position 0 means an empty host, as in ":8787". Port 0 passes.
    if (colon == std::string::npos || colon == 0 || port < 0 || port > 65535) {
        return CollectFail(context, "collect",
                           fmt::format("--listen '{}' is not HOST:PORT", args.listen));
    }
    const std::string host = args.listen.substr(0, colon);
    auto keys = args.keys.empty() ? col::CollectorKeys::FromEnvironment()
                                  : col::CollectorKeys::FromFile(args.keys);
    if (!keys) return CollectFail(context, "collect", keys.error());
    const std::string database = args.database.empty() ? DefaultCollectorDatabase() : args.database;
    auto store = OpenDatabase(database);
    if (!store) return CollectFail(context, "collect", store.error());

    // Counted now because the keys are moved into the server's RequestCheck below.
    const std::size_t users = keys->size();
    std::mutex logMutex;
    // Holds references to `context` and `logMutex`, so both must outlive the server; the mutex is
    // declared before it and is destroyed after it.
    auto log = [&context, &logMutex](const std::string& line) {
        std::lock_guard lock(logMutex);
        context.err << line << std::endl;
    };
    col::CheckSettings settings;
    settings.maxBodyBytes = args.maxBody;
    settings.maxClockSkew = std::chrono::seconds(args.maxSkew);
    // The server takes over the keys and the store; neither local may be used after this.
    col::CollectorServer server(std::make_unique<col::RequestCheck>(std::move(*keys), settings),
                                std::shared_ptr<col::EventStore>(std::move(*store)), log);

    // Cleared before the handlers go in: a stop left from an earlier run would end this one at
    // once, and clearing later could lose a fresh signal.
    collectorStopAsked = false;
    std::signal(SIGINT, AskCollectorToStop);
    std::signal(SIGTERM, AskCollectorToStop);
    std::atomic<bool> done{false};
    // Serve keeps this thread busy, so a second one turns the flag into a Stop call, within about
    // 50 ms of the signal.
    std::thread watcher([&] {
        while (!done && !collectorStopAsked)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.Stop();
    });
    auto served = server.Serve(host, port, [&](int bound) {
        // Scripts read the address from standard output (with port 0 it is the one chosen).
        context.out << fmt::format("listening on http://{}:{}/", host, bound) << std::endl;
        // A postgres address can carry a password, so only its redacted form is logged.
        log(fmt::format("collector: storing in {} for {} user(s); stop with Ctrl+C",
                        col::RedactAddress(database), users));
    });
    // Serve can also return without a signal, for instance on an error; without this the join
    // would wait for Ctrl+C.
    done = true;
    watcher.join();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // Looked at only now, so a failed start also joins the watcher and restores the signal
    // handling.
    if (!served) return CollectFail(context, "collect", served.error());
    log(fmt::format("collector: stopped after {} batches accepted and {} requests refused",
                    server.acceptedBatches(), server.refusedRequests()));
    return kExitOk;
}

struct ReportArgs {
    std::string database;
    std::string svg;
};

int RunReport(CommandContext& context, const ReportArgs& args) {
    const std::string database = args.database.empty() ? DefaultCollectorDatabase() : args.database;
    // A mistyped path ends here, before OpenStore sees it. A postgres address is no file, so it
    // skips the check.
    if (!col::IsPostgresAddress(database) && !std::filesystem::exists(database)) {
        return CollectFail(context, "report", fmt::format("no database at {}", database));
    }
    auto store = col::OpenStore(database);
    if (!store) return CollectFail(context, "report", store.error());
    auto events = (*store)->ReadEvents();
    if (!events) return CollectFail(context, "report", events.error());
    const col::AnalyticsReport report = col::BuildReport(*events);
    col::PrintReport(report, context.out);
    if (!args.svg.empty()) {
        std::ofstream out(args.svg, std::ios::binary | std::ios::trunc);
        out << col::FunnelSvg(report);
        // Closing flushes the buffer, so the one test below catches a failed open, write or flush.
        // The printed report has already gone out by then.
        out.close();
        if (!out) return CollectFail(context, "report", fmt::format("cannot write {}", args.svg));
    }
    return kExitOk;
}

// The option keeps a reference to `into`, which must live until parsing is over.
void AddDatabaseOption(CLI::App* sub, std::string& into) {
    sub->add_option("--db", into,
                    "SQLite file, or a postgres:// address (default: collector.db in the state "
                    "folder, beside the analytics file)")
        ->type_name("PATH|URL");
}

void SetupCollect(CommandContext& context) {
    // Shared because parsing fills the fields after this function has returned; the copies in the
    // lambdas keep them alive until the action runs.
    auto args = std::make_shared<CollectArgs>();
    CLI::App* sub = context.root.add_subcommand(
        "collect", "Run the analytics collector: receive the game's signed batches and store them");
    sub->add_option("--listen", args->listen,
                    "Address and port to listen on (default 127.0.0.1:8787)")
        ->type_name("HOST:PORT");
    AddDatabaseOption(sub, args->database);
    sub->add_option(
           "--keys", args->keys,
           "File of 'user key' lines (default: VOLTWING_HMAC_USER and VOLTWING_HMAC_SECRET)")
        ->type_name("FILE");
    sub->add_option("--max-body", args->maxBody, "Largest body taken, in bytes (default 1048576)")
        ->type_name("BYTES")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1} << 30));
    sub->add_option("--max-skew", args->maxSkew,
                    "How far a request's date may be off the clock, in seconds (default 300)")
        ->type_name("SECONDS")
        ->check(CLI::Range(1, 86400));
    // Parsing only picks the action; the collector starts when `context.action` is called.
    sub->parse_complete_callback([&context, args] {
        context.action = [&context, args] { return RunCollect(context, *args); };
    });
}

void SetupReport(CommandContext& context) {
    auto args = std::make_shared<ReportArgs>();
    CLI::App* sub = context.root.add_subcommand(
        "report", "Print what the collected analytics events say, and draw the level funnel");
    AddDatabaseOption(sub, args->database);
    sub->add_option("--svg", args->svg, "Also draw the level funnel into this SVG file")
        ->type_name("FILE");
    sub->parse_complete_callback([&context, args] {
        context.action = [&context, args] { return RunReport(context, *args); };
    });
}

// Initialising these constants is what registers the commands; their values are not read.
[[maybe_unused]] const bool registeredCollect = RegisterCommand("collect", SetupCollect);
[[maybe_unused]] const bool registeredReport = RegisterCommand("report", SetupReport);

}  // namespace
}  // namespace voltwing::app
