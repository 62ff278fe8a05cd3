#include "app/AnalyticsSetup.h"

#include <CLI/CLI.hpp>
#include <atomic>
#include <cstdlib>

#include "app/CliChecks.h"
#include "engine/core/Debug.h"
#include "engine/core/Time.h"
#include "engine/platform/Analytics.h"
#include "engine/platform/Files.h"
#include "engine/platform/Http.h"
#include "game/session/AnalyticsCollector.h"

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#endif

namespace voltwing::app {
namespace analytics_detail {

// Outside the anonymous namespace: a member of AnalyticsSession::Sinks has this type.
class CountingSink final : public engine::IAnalyticsSink {
public:
    void Deliver(const engine::AnalyticsEvent&) override { ++count_; }
    std::size_t count() const { return count_; }

private:
    // Atomic, so the count may be read on a different thread from the one that delivers.
    std::atomic<std::size_t> count_{0};
};

}  // namespace analytics_detail

namespace {

using analytics_detail::CountingSink;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one look the same to callers.
    return value ? value : "";
}

}  // namespace

struct AnalyticsSession::Sinks {
    std::string path;
    std::shared_ptr<engine::JsonLinesFileSink> file;
    std::shared_ptr<AnalyticsCollectorSink> collector;
    std::shared_ptr<AnalyticsRunInfo> run = std::make_shared<AnalyticsRunInfo>();
    std::shared_ptr<CountingSink> counter = std::make_shared<CountingSink>();
};

std::string DefaultAnalyticsPath() {
    // Relative values are invalid for XDG base folders and are ignored.
    std::string state = Env("XDG_STATE_HOME");
    // With XDG_STATE_HOME=state and HOME=/home/me the relative value is dropped and the result is
    // /home/me/.local/state/voltwing/analytics.jsonl.
    if (state.empty() || state.front() != '/') {
        const std::string home = Env("HOME");
        if (home.empty()) return {};
        state = engine::Path::Join(home, ".local/state");
    }
    return engine::Path::Join(state, "voltwing/analytics.jsonl");
}

void AddAnalyticsOptions(CLI::App& app, AnalyticsOptions& options) {
    app.add_option("--analytics", options.file,
                   "Append the analytics events to this JSON-lines file (default "
                   "$XDG_STATE_HOME/voltwing/analytics.jsonl, or under ~/.local/state)")
        ->type_name("FILE");
    app.add_option("--analytics-url", options.url,
                   "Also send the analytics events in signed batches to this collector URL")
        ->type_name("URL")
        ->check(HttpUrlValidator());
}

engine::Result<std::unique_ptr<AnalyticsSession>> AnalyticsSession::Open(
    const AnalyticsOptions& options) {
    // Refused before anything is written rather than in every batch: the name goes into a
    // quoted header field.
    if (!options.url.empty()) {
        if (std::string why = gk::HttpComponent::WhyBadUserName(
                gk::HttpSettings::FromEnvironment().hmac_username);
            !why.empty()) {
            return engine::Fail("cannot sign the analytics batches for --analytics-url: {}", why);
        }
    }
    auto sinks = std::make_unique<Sinks>();
#if defined(__EMSCRIPTEN__)
    if (!options.file.empty()) {
        return engine::Fail(
            "the browser keeps no analytics file ('{}'); --analytics-url sends the events to a "
            "collector",
            options.file);
    }
    engine::Debug::Log(options.url.empty()
                           ? std::string("Analytics: no collector URL given; the events are not "
                                         "kept")
                           : fmt::format("Analytics: the events go to {} in signed batches",
                                         engine::RedactUrl(options.url)));
#else
    sinks->path = options.file.empty() ? DefaultAnalyticsPath() : options.file;
    if (sinks->path.empty()) {
        return engine::Failure{
            "cannot find a folder for the analytics file (neither XDG_STATE_HOME nor HOME is "
            "set); name one with --analytics FILE"};
    }
    // Only the default location gets its folders made; a named file's folder must exist.
    if (options.file.empty()) {
        const std::string folder = engine::Path::DirectoryName(sinks->path);
        if (auto made = engine::Files::CreateDirectories(folder); !made) {
            return engine::Fail("cannot write the analytics file '{}': {}", sinks->path,
                                made.error());
        }
    }
    sinks->file = std::make_shared<engine::JsonLinesFileSink>(sinks->path);
    if (!sinks->file->isOpen()) {
        // The sink's own text ("...: cannot open '<path>': <reason>") ends with the reason.
        const std::string why = sinks->file->error();
        const auto cut = why.rfind("': ");
        return engine::Fail("cannot write the analytics file '{}': {}", sinks->path,
                            cut == std::string::npos ? why : why.substr(cut + 3));
    }
#endif
    // The file's lines and the collector's batches name the same run and fight.
    if (sinks->file) {
        sinks->file->SetStamp([run = sinks->run](engine::JsonValue& json) { run->Stamp(json); });
    }
    if (!options.url.empty()) {
        AnalyticsCollectorSink::Settings settings;
        settings.url = options.url;
        sinks->collector = std::make_shared<AnalyticsCollectorSink>(settings, nullptr, sinks->run);
    }

    engine::AnalyticsClient& client = engine::AnalyticsClient::Shared();
    client.Reset();
    client.SetClock([] { return engine::Time::timeAsDouble(); });
    client.AddSink(sinks->run);  // first: a fight's first event already counts
    if (sinks->file) client.AddSink(sinks->file);
    if (sinks->collector) client.AddSink(sinks->collector);
    client.AddSink(sinks->counter);
    return std::unique_ptr<AnalyticsSession>(new AnalyticsSession(std::move(sinks)));
}

AnalyticsSession::AnalyticsSession(std::unique_ptr<Sinks> sinks) : sinks_(std::move(sinks)) {}

AnalyticsSession::~AnalyticsSession() {
    // A page cannot wait for an answer: its run sends what waits with Flush() while its world
    // (whose routines carry the request) still stands.
#if !defined(__EMSCRIPTEN__)
    if (sinks_->collector) sinks_->collector->FlushBlocking();
#endif
    engine::AnalyticsClient::Shared().Reset();
}

void AnalyticsSession::CloseInBackground(std::shared_ptr<AnalyticsSession> session) {
#if defined(__EMSCRIPTEN__)
    if (session && session->sinks_->collector) {
        session->sinks_->collector->BeginFinalSend();
        SendSomeMore(new std::shared_ptr<AnalyticsSession>(std::move(session)));
        return;
    }
#endif
    session.reset();
}

void AnalyticsSession::SendSomeMore(void* heldSession) {
    auto* held = static_cast<std::shared_ptr<AnalyticsSession>*>(heldSession);
#if defined(__EMSCRIPTEN__)
    // Each step returns at once; the page delivers answers between them.
    constexpr int kEveryMs = 10;
    if ((*held)->sinks_->collector->AdvanceFinalSend()) {
        emscripten_async_call(SendSomeMore, heldSession, kEveryMs);
        return;
    }
#endif
    delete held;
}

void AnalyticsSession::Flush() {
    if (sinks_->collector) sinks_->collector->Flush();
}

std::size_t AnalyticsSession::eventCount() const {
    return sinks_->counter->count();
}

std::size_t AnalyticsSession::lostCount() const {
    // A browser's run has no file to lose events from.
    return sinks_->file ? sinks_->file->lostCount() : 0;
}

const std::string& AnalyticsSession::path() const {
    return sinks_->path;
}

}  // namespace voltwing::app
