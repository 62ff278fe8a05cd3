#pragma once
// Sends the game's analytics events to a remote collector: batched, as signed JSON POSTs through
// the HTTP service's routine form, so the frame loop never waits for the network. One batch is
// on its way at a time (the collector sees events in order). A batch the collector has not
// acknowledged is kept and sent again, signed afresh, after a wait that doubles with each
// failure; each batch carries an id, so a collector that got a batch whose answer was lost
// stores it once. What is kept is bounded: past the bound the oldest events are dropped, with
// one log line. The JSON-lines file keeps every event.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/platform/Analytics.h"
#include "engine/platform/Json.h"
#include "network/HttpComponent.h"

// The game's version, as analytics batches and the events file name it.
inline constexpr const char* kVoltwingVersion = "1.0.0";

// What tells one run and one fight from another: a random run id, made once per run, and the
// fight number within the run (1 from the first "level1" start; 0 before it). Add it to the
// analytics client before the sinks that read it, so that a fight's first event already counts.
class AnalyticsRunInfo final : public engine::IAnalyticsSink {
public:
    AnalyticsRunInfo();
    void Deliver(const engine::AnalyticsEvent& event) override;
    const std::string& runId() const { return runId_; }
    std::int64_t fight() const;
    // Adds "run", "fight" and "version" to an event's JSON.
    void Stamp(engine::JsonValue& json) const;

private:
    std::string runId_;
    mutable std::mutex mutex_;
    std::int64_t fight_ = 0;
};

class AnalyticsCollectorSink final : public engine::IAnalyticsSink,
                                     public std::enable_shared_from_this<AnalyticsCollectorSink> {
public:
    struct Settings {
        std::string url;
        // A batch leaves once this many events wait, or with the first event raised at least
        // flushSeconds of game time after the last batch left.
        std::size_t batchSize = 20;
        double flushSeconds = 10;
        // The last batches, sent when the run ends, are tried again for at most this long in all.
        int32_t finalTimeoutMs = 2000;
        // Events kept for the collector (sent or not yet acknowledged); past it the oldest go.
        std::size_t maxKeptEvents = 1000;
        // The wait before a failed batch goes again, doubled with each failure up to the most.
        std::chrono::milliseconds firstRetryWait{1000};
        std::chrono::milliseconds mostRetryWait{60000};
    };

    // `http` signs and sends; by default one with the settings of the environment. `run` names
    // the run and its fights; by default a run of its own.
    explicit AnalyticsCollectorSink(Settings settings,
                                    std::shared_ptr<gk::HttpComponent> http = nullptr,
                                    std::shared_ptr<const AnalyticsRunInfo> run = nullptr);

    // Main thread, inside the frame loop (the routine runs on the registry's runner).
    void Deliver(const engine::AnalyticsEvent& event) override;
    // Closes the batch being filled and sends the oldest kept batch now, unless one is on its
    // way or a failed one is still waiting to go again.
    void Flush();
    // At the end of a run, outside the frame loop: posts of every kept batch, one after another,
    // oldest first, the one still on its way included (the collector stores a batch id once); a
    // batch that fails is tried again after a short, growing pause until finalTimeoutMs is spent,
    // and what is not sent then is logged. FlushBlocking waits for all of it. Where nothing may
    // wait (a page, whose answers arrive only between its callbacks), BeginFinalSend starts it
    // and AdvanceFinalSend, called from a timer, moves it on without waiting until it answers
    // false.
    void FlushBlocking();
    void BeginFinalSend();
    bool AdvanceFinalSend();

    // The request body of a batch: {"batch":..,"run":..,"fight":..,"version":..,"sent":..,
    // "events":[...]} with one object per event and `sent` the UTC wall-clock time.
    static engine::JsonValue BatchBody(const std::string& batchId, const AnalyticsRunInfo& run,
                                       std::int64_t fight,
                                       const std::vector<engine::JsonValue>& events);

    // Events not yet acknowledged (batched or not).
    std::size_t pendingCount() const;
    std::size_t sentBatches() const;
    std::size_t failedBatches() const;  // failed attempts
    std::size_t droppedEvents() const;
    const std::string& url() const { return settings_.url; }

private:
    struct KeptBatch {
        std::string id;
        std::int64_t fight = 0;
        std::vector<engine::JsonValue> events;
        int failures = 0;
    };
    // With the lock held: the events being filled become a batch.
    void SealLocked();
    void DropOldestLocked();
    void Pump(bool ignoreWait);
    void Finished(const std::string& batchId, bool ok, const std::string& failure);
    void LogFailure(std::size_t events, const std::string& failure, const std::string& next) const;
    // One step of the final send; `waitMs` is how long it may wait for an answer or a pause.
    // False once it is over.
    bool StepFinalSend(int32_t waitMs);

    struct FinalSend {
        std::deque<KeptBatch> batches;
        std::shared_ptr<const AnalyticsRunInfo> run;
        std::optional<engine::WebRequest> request;  // the front batch's, while on its way
        std::chrono::steady_clock::time_point deadline;
        std::chrono::steady_clock::time_point nextTry;
        std::chrono::milliseconds pause{100};
        std::string failure;
    };

    Settings settings_;
    std::shared_ptr<gk::HttpComponent> http_;
    std::shared_ptr<const AnalyticsRunInfo> run_;
    std::shared_ptr<AnalyticsRunInfo> ownRun_;  // when no run was named
    mutable std::mutex mutex_;
    std::vector<engine::JsonValue> filling_;
    std::int64_t fillingFight_ = 0;
    std::deque<KeptBatch> kept_;  // the front one may be on its way
    std::size_t keptEvents_ = 0;  // in kept_ and filling_
    std::int64_t nextBatch_ = 1;
    bool sending_ = false;
    std::chrono::steady_clock::time_point retryAt_{};
    double lastSendTime_ = 0;
    std::size_t sentBatches_ = 0;
    std::size_t failedBatches_ = 0;
    std::size_t dropped_ = 0;
    std::unique_ptr<FinalSend> final_;  // main thread only
};
