#include "game/session/AnalyticsCollector.h"

#include <fmt/format.h>

#include <utility>

#include "engine/core/Debug.h"
#include "engine/platform/Http.h"

AnalyticsCollectorSink::AnalyticsCollectorSink(Settings settings,
                                               std::shared_ptr<gk::HttpComponent> http)
    : settings_(std::move(settings)),
      http_(http ? std::move(http) : std::make_shared<gk::HttpComponent>()) {}

engine::JsonValue AnalyticsCollectorSink::BatchBody(const std::vector<engine::JsonValue>& events) {
    engine::JsonValue body;
    body["events"] = engine::JsonValue::array();
    for (const auto& event : events) body["events"].push_back(event);
    return body;
}

void AnalyticsCollectorSink::Deliver(const engine::AnalyticsEvent& event) {
    bool due = false;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(engine::ToJson(event));
        due = pending_.size() >= settings_.batchSize ||
              event.gameTime - lastSendTime_ >= settings_.flushSeconds;
        if (due) lastSendTime_ = event.gameTime;
    }
    if (due) Flush();
}

void AnalyticsCollectorSink::Flush() {
    engine::JsonValue body;
    {
        std::lock_guard lock(mutex_);
        if (sending_ || pending_.empty()) return;
        inFlight_ = std::move(pending_);
        pending_.clear();
        sending_ = true;
        body = BatchBody(inFlight_);
    }
    // The callbacks may come after the sink is gone (the run ended): they then do nothing.
    std::weak_ptr<AnalyticsCollectorSink> self = weak_from_this();
    http_->SendHttpPost(
        settings_.url, body,
        [self](const std::string&) {
            if (auto sink = self.lock()) sink->Finished(true, {});
        },
        gk::HTTP_SIGN_TYPE::SIGN,
        [self](const std::string& failure) {
            if (auto sink = self.lock()) sink->Finished(false, failure);
        });
}

void AnalyticsCollectorSink::Finished(bool ok, const std::string& failure) {
    std::size_t events = 0;
    bool more = false;
    {
        std::lock_guard lock(mutex_);
        events = inFlight_.size();
        inFlight_.clear();
        sending_ = false;
        ++(ok ? sentBatches_ : failedBatches_);
        more = pending_.size() >= settings_.batchSize;
    }
    if (!ok) LogFailure(events, failure);
    if (more) Flush();
}

void AnalyticsCollectorSink::FlushBlocking() {
    std::vector<engine::JsonValue> batch;
    std::size_t unanswered = 0;
    {
        std::lock_guard lock(mutex_);
        // A batch still on its way may have reached the collector already (its answer was what
        // the run did not wait for): sent again, the collector would count its events twice.
        unanswered = inFlight_.size();
        inFlight_.clear();
        batch = std::move(pending_);
        pending_.clear();
        sending_ = false;
    }
    if (unanswered > 0) {
        engine::Debug::LogWarning(fmt::format(
            "Analytics: the last {} events were on their way to the collector {} when the run "
            "ended; they are not sent again, and the collector may not have them",
            unanswered, engine::RedactUrl(settings_.url)));
    }
    if (batch.empty()) return;
    std::string failure;
    try {
        auto result =
            http_->TrySendBlocking(settings_.url, BatchBody(batch), gk::HTTP_SIGN_TYPE::SIGN,
                                   nullptr, settings_.finalTimeoutMs, std::nullopt);
        if (!result) failure = result.error();
    } catch (const gk::HttpRequestError& e) {
        // A request that cannot be made (no key, a bad URL) is one more failed batch.
        failure = e.what();
    }
    std::lock_guard lock(mutex_);
    ++(failure.empty() ? sentBatches_ : failedBatches_);
    if (!failure.empty()) LogFailure(batch.size(), failure);
}

void AnalyticsCollectorSink::LogFailure(std::size_t events, const std::string& failure) const {
    // Transport failures name the request already; an error status does not.
    const std::string url = engine::RedactUrl(settings_.url);
    const bool named = failure.find(url) != std::string::npos;
    engine::Debug::LogWarning(
        fmt::format("Analytics: a batch of {} events was not sent to the collector: {}{}", events,
                    failure, named ? "" : fmt::format(" ({})", url)));
}

std::size_t AnalyticsCollectorSink::pendingCount() const {
    std::lock_guard lock(mutex_);
    return pending_.size();
}

std::size_t AnalyticsCollectorSink::sentBatches() const {
    std::lock_guard lock(mutex_);
    return sentBatches_;
}

std::size_t AnalyticsCollectorSink::failedBatches() const {
    std::lock_guard lock(mutex_);
    return failedBatches_;
}
