#pragma once
// Sends the game's analytics events to a remote collector: batched, as signed JSON POSTs through
// the HTTP service's routine form, so the frame loop never waits for the network. One batch is
// on its way at a time (the collector sees events in order); a batch that fails is logged once
// and dropped — the JSON-lines file keeps every event.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/platform/Analytics.h"
#include "engine/platform/Json.h"
#include "network/HttpComponent.h"

class AnalyticsCollectorSink final : public engine::IAnalyticsSink,
                                     public std::enable_shared_from_this<AnalyticsCollectorSink> {
public:
    struct Settings {
        std::string url;
        // A batch leaves once this many events wait, or with the first event raised at least
        // flushSeconds of game time after the last batch left.
        std::size_t batchSize = 20;
        double flushSeconds = 10;
        // The last batch, sent when the run ends, waits at most this long.
        int32_t finalTimeoutMs = 2000;
    };

    // `http` signs and sends; by default one with the settings of the environment.
    explicit AnalyticsCollectorSink(Settings settings,
                                    std::shared_ptr<gk::HttpComponent> http = nullptr);

    // Main thread, inside the frame loop (the routine runs on the registry's runner).
    void Deliver(const engine::AnalyticsEvent& event) override;
    // Sends what waits now, unless a batch is still on its way (it follows that one).
    void Flush();
    // At the end of a run, outside the frame loop: a blocking post of everything still waiting.
    // A batch still on its way is not sent again (it may have arrived); the log says so.
    void FlushBlocking();

    // The request body of a batch: {"events":[...]} with one object per event.
    static engine::JsonValue BatchBody(const std::vector<engine::JsonValue>& events);

    std::size_t pendingCount() const;
    std::size_t sentBatches() const;
    std::size_t failedBatches() const;
    const std::string& url() const { return settings_.url; }

private:
    void Finished(bool ok, const std::string& failure);
    void LogFailure(std::size_t events, const std::string& failure) const;

    Settings settings_;
    std::shared_ptr<gk::HttpComponent> http_;
    mutable std::mutex mutex_;
    std::vector<engine::JsonValue> pending_;
    std::vector<engine::JsonValue> inFlight_;
    bool sending_ = false;
    double lastSendTime_ = 0;
    std::size_t sentBatches_ = 0;
    std::size_t failedBatches_ = 0;
};
