#pragma once
// Where a run's analytics events go: the JSON-lines file of --analytics (by default in the
// user's state folder) and, with --analytics-url, a collector fed in signed batches. A browser
// keeps no files: there the collector is the only place events go.
#include <cstddef>
#include <memory>
#include <string>

#include "engine/platform/Result.h"

namespace CLI {
class App;
}

namespace voltwing::app {

struct AnalyticsOptions {
    std::string file;  // empty: DefaultAnalyticsPath()
    std::string url;   // empty: no collector
};

// $XDG_STATE_HOME (when absolute) or ~/.local/state, then voltwing/analytics.jsonl; empty when
// neither is known.
std::string DefaultAnalyticsPath();

// Adds --analytics FILE and --analytics-url URL to the command.
void AddAnalyticsOptions(CLI::App& app, AnalyticsOptions& options);

// Points the shared analytics client at the run's sinks for as long as it lives, from a fresh
// client (nothing queued, not initialised) so a run's first event is its own.
class AnalyticsSession {
public:
    // Fails, naming the path, when the file cannot be written (in a browser, when a file is
    // named at all), and with a collector when the signing user name cannot be sent. Logs where
    // the events go.
    static engine::Result<std::unique_ptr<AnalyticsSession>> Open(const AnalyticsOptions& options);
    // Sends what the collector has not had yet, then detaches every sink.
    ~AnalyticsSession();
    AnalyticsSession(const AnalyticsSession&) = delete;
    AnalyticsSession& operator=(const AnalyticsSession&) = delete;

    // Events that reached the sinks so far.
    std::size_t eventCount() const;
    // Events the file did not take whole (a full disk); the first failure is logged.
    std::size_t lostCount() const;
    // Sends what the collector has not had yet now, without waiting for it.
    void Flush();
    const std::string& path() const;

    // Ends a run's session. In a page, where nothing may wait for the collector, what it has not
    // had yet goes in the background, between the page's own callbacks, and the session closes
    // once that is done or its time is up; elsewhere this is the same as letting it go (which
    // sends and waits). Others may still hold `session`: it closes when the last one lets go.
    static void CloseInBackground(std::shared_ptr<AnalyticsSession> session);

    struct Sinks;

private:
    // One step of a background close, from the page's timer; the last lets the session go.
    static void SendSomeMore(void* heldSession);

    explicit AnalyticsSession(std::unique_ptr<Sinks> sinks);
    std::unique_ptr<Sinks> sinks_;
};

}  // namespace voltwing::app
