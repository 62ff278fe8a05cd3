// `voltwing http`: one request through the framework's HTTP service, for people integrating a
// server. Runs the engine loop headless with the registry until the request completes, prints
// the response body on standard output and exits 0; prints the failure on standard error and
// exits 1 otherwise. Signing uses VOLTWING_HMAC_USER and VOLTWING_HMAC_SECRET.
#include <fmt/format.h>
#include <CLI/CLI.hpp>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "app/CliChecks.h"
#include "app/CommandRegistry.h"
#include "engine/core/World.h"
#include "engine/platform/Http.h"
#include "engine/platform/Json.h"
#include "framework/ComponentManager.h"
#include "network/HttpComponent.h"

namespace voltwing::app {
namespace {

// Filled in by CLI11 during parsing and read later by RunHttp; the initial values stand wherever
// an option is left out.
struct HttpArgs {
    std::string method;
    std::string url;
    std::string bodyFile;
    bool sign = false;
    bool blocking = false;
    // Bounds the frame loop of the routine form and is handed to the blocking post and put; the
    // blocking get is not given it.
    int32_t timeoutMs = 30000;
};

// Returns the exit status so that a caller can report and leave in one statement.
int Fail(CommandContext& context, const std::string& message) {
    context.err << "voltwing http: " << message << "\n";
    return kExitFailure;
}

// The response body on standard output; a failure when it could not be written whole.
int Print(CommandContext& context, const std::string& body) {
    // Flushed before the stream is tested: a full disk or closed pipe may show up only when the
    // buffer is written out.
    context.out << body << std::flush;
    if (context.out) return kExitOk;
    return Fail(context, "cannot write the response body to standard output");
}

// Steps frames on the real clock until `settled` or the time is up.
template <typename Pred>
bool RunFrames(engine::World& world, int32_t timeoutMs, Pred settled) {
    using Clock = std::chrono::steady_clock;
    // The steady clock does not jump when the system time is set, so the limit keeps its length.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // Tested before the deadline, so a request that settled during the last frame counts even if
    // that frame ended late, and one that settled at once takes no frame.
    while (!settled()) {
        if (Clock::now() >= deadline) return false;
        world.Tick();
        // Keeps the wait from occupying a whole core; it also holds the loop to at most about 500
        // frames a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Checks the body file and the signing name before building a world, so a mistake in either ends
// the command before any request is made. After that it takes one of two paths: a blocking call
// that returns the answer, or a routine whose callbacks are awaited by RunFrames.
int RunHttp(CommandContext& context, const HttpArgs& args) {
    // A post or put without --body passes this empty object, not null.
    engine::JsonValue body = engine::JsonValue::object();
    if (!args.bodyFile.empty()) {
        auto parsed = engine::Json::ParseFile(args.bodyFile);
        if (!parsed) return Fail(context, parsed.error());
        body = std::move(*parsed);
    }
    const auto sign = args.sign ? gk::HTTP_SIGN_TYPE::SIGN : gk::HTTP_SIGN_TYPE::NOT_SIGN;
    if (args.sign) {
        const std::string why =
            gk::HttpComponent::WhyBadUserName(gk::HttpSettings::FromEnvironment().hmac_username);
        if (!why.empty()) return Fail(context, why);
    }

    // Made before the registry is asked for its service, and kept in scope until the request is
    // over because RunFrames ticks it.
    engine::World world;
    gk::ComponentManager* registry = gk::ComponentManager::Instance();
    // A missing registry, a missing component and a component of another class all come out as
    // null here and share the one failure below.
    auto* http =
        registry ? dynamic_cast<gk::HttpComponent*>(registry->GetGKComponent<gk::IHttpComponent>())
                 : nullptr;
    if (!http) return Fail(context, "the HTTP service is not available");

    if (args.blocking) {
        if (args.method == "get") {
            // The blocking GET is plain, with its own 10 s limit; its failures still count.
            if (args.sign) context.err << "voltwing http: the blocking GET is never signed\n";
            auto answer = http->TrySendHttpGet(args.url);
            if (!answer) return Fail(context, answer.error());
            return Print(context, *answer);
        }
        // This call can fail in two ways, by a result without a value or by throwing
        // HttpRequestError; both end as a message and exit status 1.
        try {
            auto answer =
                http->TrySendBlocking(args.url, body, sign, nullptr, args.timeoutMs, std::nullopt);
            if (!answer) return Fail(context, answer.error());
            return Print(context, *answer);
        } catch (const gk::HttpRequestError& e) {
            return Fail(context, e.what());
        }
    }

    // Optional rather than plain strings, so that an empty response body still counts as an
    // answer: it prints nothing and exits 0, where an unset result means that none came.
    std::optional<std::string> result;
    std::optional<std::string> failure;
    // Both callbacks write to the locals above by reference and copy the text, which therefore
    // stays valid after the callback returns.
    auto onResult = [&result](const std::string& text) { result = text; };
    auto onFailure = [&failure](const std::string& text) { failure = text; };
    if (args.method == "get") {
        http->SendHttpGet(args.url, onResult, sign, onFailure);
    } else if (args.method == "post") {
        http->SendHttpPost(args.url, body, onResult, sign, onFailure);
    } else {
        http->SendHttpPut(args.url, body, onResult, sign, onFailure);
    }
    bool settled = RunFrames(world, args.timeoutMs, [&] { return result || failure; });
    // The result is looked at first, so it wins should both callbacks have run.
    if (result) return Print(context, *result);
    if (failure) return Fail(context, *failure);
    if (!settled) {
        const char* method = args.method == "get" ? "GET" : args.method == "post" ? "POST" : "PUT";
        return Fail(context, fmt::format("{} {}: no response within {} ms", method,
                                         engine::RedactUrl(args.url), args.timeoutMs));
    }
    return Fail(context, "the request ended without a response");
}

// The options live in a shared pointer because parsing and the action both happen after this
// function has returned; the callbacks stored below keep it alive.
void SetupHttp(CommandContext& context) {
    auto args = std::make_shared<HttpArgs>();
    CLI::App* sub = context.root.add_subcommand(
        "http", "Send one request through the game's HTTP service and print the response body");
    // The match is exact and in lower case, which lets RunHttp compare plain strings and treat
    // whatever is neither get nor post as put.
    sub->add_option("method", args->method, "get, post or put")
        ->required()
        ->check(CLI::IsMember({"get", "post", "put"}));
    sub->add_option("url", args->url, "The request URL")->required()->check(HttpUrlValidator());
    CLI::Option* body =
        sub->add_option("--body", args->bodyFile, "JSON file sent as the body (post and put)")
            ->type_name("FILE");
    sub->add_flag("--sign", args->sign,
                  "Sign the request (needs VOLTWING_HMAC_USER and VOLTWING_HMAC_SECRET)");
    sub->add_flag("--blocking", args->blocking, "Use the blocking form instead of the routine");
    CLI::Option* timeout =
        sub->add_option_function<std::string>(
               "--timeout",
               [args](const std::string& text) {
                   // from_chars must consume the whole text: "1500ms" stops at the m, "3000000000"
                   // overflows 32 bits, and "0" or "-5" fails the sign test, so each is a usage
                   // error.
                   int32_t value = 0;
                   const char* end = text.data() + text.size();
                   auto [ptr, ec] = std::from_chars(text.data(), end, value);
                   if (text.empty() || ec != std::errc() || ptr != end || value <= 0) {
                       throw CLI::ValidationError("--timeout",
                                                  "'" + text + "' is not a positive whole number");
                   }
                   args->timeoutMs = value;
               },
               "Time limit in milliseconds (default 30000); not for a blocking get, which has its "
               "own 10 s limit")
            ->type_name("MS");
    // Rules between options wait until the subcommand is parsed, so their order on the command
    // line does not matter. They ask for the option's count, not its value, since an explicit
    // --timeout 30000 equals the default.
    sub->parse_complete_callback([&context, args, timeout, body] {
        if (args->method == "get" && body->count() > 0) {
            throw CLI::ValidationError("--body", "is for post and put, not get");
        }
        // A limit that would be silently ignored is a usage error, not a surprise later.
        if (args->blocking && args->method == "get" && timeout->count() > 0) {
            throw CLI::ValidationError(
                "--timeout", "does not apply to a blocking get, which waits up to 10 seconds");
        }
        context.action = [&context, args] { return RunHttp(context, *args); };
    });
}

// The initialiser is what matters: it registers the command during static initialisation, and
// nothing reads the variable.
[[maybe_unused]] const bool registeredHttp = RegisterCommand("http", SetupHttp);

}  // namespace
}  // namespace voltwing::app
