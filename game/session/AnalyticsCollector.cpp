#include "game/session/AnalyticsCollector.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <thread>
#include <utility>

#include "engine/core/Debug.h"
#include "engine/platform/Guid.h"
#include "engine/platform/Http.h"

namespace {

// "2027-01-03T08:00:00.123Z"
std::string UtcNowText() {
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - seconds).count();
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", seconds, millis);
}

}  // namespace

AnalyticsRunInfo::AnalyticsRunInfo() : runId_(engine::Guid::NewGuid().ToString()) {}

void AnalyticsRunInfo::Deliver(const engine::AnalyticsEvent& event) {
    if (event.kind == engine::AnalyticsEventKind::Progression && event.name == "level1" &&
        event.status == engine::ProgressionStatus::Start) {
        std::lock_guard lock(mutex_);
        ++fight_;
    }
}

std::int64_t AnalyticsRunInfo::fight() const {
    std::lock_guard lock(mutex_);
    return fight_;
}

void AnalyticsRunInfo::Stamp(engine::JsonValue& json) const {
    json["run"] = runId_;
    json["fight"] = fight();
    json["version"] = kVoltwingVersion;
}

AnalyticsCollectorSink::AnalyticsCollectorSink(Settings settings,
                                               std::shared_ptr<gk::HttpComponent> http,
                                               std::shared_ptr<const AnalyticsRunInfo> run)
    : settings_(std::move(settings)),
      http_(http ? std::move(http) : std::make_shared<gk::HttpComponent>()),
      run_(std::move(run)) {
    if (!run_) {
        // No run named by the session: one of the sink's own, which it keeps counting itself.
        ownRun_ = std::make_shared<AnalyticsRunInfo>();
        run_ = ownRun_;
    }
    settings_.maxKeptEvents = std::max<std::size_t>(settings_.maxKeptEvents, 1);
}

engine::JsonValue AnalyticsCollectorSink::BatchBody(const std::string& batchId,
                                                    const AnalyticsRunInfo& run, std::int64_t fight,
                                                    const std::vector<engine::JsonValue>& events) {
    engine::JsonValue body;
    body["batch"] = batchId;
    body["run"] = run.runId();
    body["fight"] = fight;
    body["version"] = kVoltwingVersion;
    body["sent"] = UtcNowText();
    body["events"] = engine::JsonValue::array();
    for (const auto& event : events) body["events"].push_back(event);
    return body;
}

void AnalyticsCollectorSink::Deliver(const engine::AnalyticsEvent& event) {
    bool due = false;
    {
        std::lock_guard lock(mutex_);
        if (ownRun_) ownRun_->Deliver(event);
        // A batch holds one fight's events: the collector keeps its fight number per batch.
        if (run_->fight() != fillingFight_) {
            SealLocked();
            fillingFight_ = run_->fight();
        }
        filling_.push_back(engine::ToJson(event));
        ++keptEvents_;
        while (keptEvents_ > settings_.maxKeptEvents) DropOldestLocked();
        due = filling_.size() >= settings_.batchSize ||
              event.gameTime - lastSendTime_ >= settings_.flushSeconds;
        if (due) {
            lastSendTime_ = event.gameTime;
            SealLocked();
        }
    }
    Pump(false);
}

void AnalyticsCollectorSink::SealLocked() {
    if (filling_.empty()) return;
    KeptBatch batch;
    batch.id = fmt::format("{}-{}", run_->runId(), nextBatch_++);
    batch.fight = fillingFight_;
    batch.events = std::move(filling_);
    filling_.clear();
    kept_.push_back(std::move(batch));
}

void AnalyticsCollectorSink::DropOldestLocked() {
    // The batch on its way is not touched: its answer is still to come.
    const std::size_t from = sending_ ? 1 : 0;
    if (kept_.size() > from) {
        KeptBatch& oldest = kept_[from];
        oldest.events.erase(oldest.events.begin());
        if (oldest.events.empty()) kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(from));
    } else if (!filling_.empty()) {
        filling_.erase(filling_.begin());
    } else {
        return;
    }
    --keptEvents_;
    if (dropped_++ == 0) {
        engine::Debug::LogWarning(fmt::format(
            "Analytics: the collector {} has not acknowledged {} events; the oldest are dropped "
            "from now on to keep at most that many",
            engine::RedactUrl(settings_.url), settings_.maxKeptEvents));
    }
}

void AnalyticsCollectorSink::Flush() {
    {
        std::lock_guard lock(mutex_);
        SealLocked();
    }
    Pump(false);
}

void AnalyticsCollectorSink::Pump(bool ignoreWait) {
    engine::JsonValue body;
    std::string id;
    {
        std::lock_guard lock(mutex_);
        if (sending_ || kept_.empty()) return;
        if (!ignoreWait && std::chrono::steady_clock::now() < retryAt_) return;
        const KeptBatch& batch = kept_.front();
        id = batch.id;
        body = BatchBody(batch.id, *run_, batch.fight, batch.events);
        sending_ = true;
    }
    // The callbacks may come after the sink is gone (the run ended): they then do nothing.
    std::weak_ptr<AnalyticsCollectorSink> self = weak_from_this();
    http_->SendHttpPost(
        settings_.url, body,
        [self, id](const std::string&) {
            if (auto sink = self.lock()) sink->Finished(id, true, {});
        },
        gk::HTTP_SIGN_TYPE::SIGN,
        [self, id](const std::string& failure) {
            if (auto sink = self.lock()) sink->Finished(id, false, failure);
        });
}

void AnalyticsCollectorSink::Finished(const std::string& batchId, bool ok,
                                      const std::string& failure) {
    std::size_t events = 0;
    bool logIt = false;
    std::string next;
    {
        std::lock_guard lock(mutex_);
        // After FlushBlocking took the batches, a late answer finds none of its own.
        if (!sending_ || kept_.empty() || kept_.front().id != batchId) return;
        sending_ = false;
        KeptBatch& batch = kept_.front();
        events = batch.events.size();
        if (ok) {
            ++sentBatches_;
            keptEvents_ -= events;
            kept_.pop_front();
            retryAt_ = {};
        } else {
            ++failedBatches_;
            auto wait = settings_.firstRetryWait * (1LL << std::min(batch.failures, 16));
            wait = std::min<std::chrono::milliseconds>(wait, settings_.mostRetryWait);
            retryAt_ = std::chrono::steady_clock::now() + wait;
            // Logged once a batch; a collector down for a while would fill the log otherwise.
            logIt = batch.failures++ == 0;
            next = fmt::format("kept, and sent again in {} ms or later", wait.count());
        }
    }
    if (logIt) LogFailure(events, failure, next);
    if (ok) Pump(false);
}

void AnalyticsCollectorSink::FlushBlocking() {
    BeginFinalSend();
    while (StepFinalSend(50)) {
    }
}

bool AnalyticsCollectorSink::AdvanceFinalSend() {
    return StepFinalSend(0);
}

void AnalyticsCollectorSink::BeginFinalSend() {
    auto send = std::make_unique<FinalSend>();
    {
        std::lock_guard lock(mutex_);
        SealLocked();
        // The batch still on its way goes again: if it arrived, the collector knows its id.
        send->batches = std::move(kept_);
        kept_.clear();
        keptEvents_ = 0;
        sending_ = false;
        send->run = run_;
    }
    // One time limit for the whole send: a collector that is down does not hold the end of the
    // run up for longer, and one that is back within it still gets everything.
    send->deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.finalTimeoutMs);
    final_ = std::move(send);
}

bool AnalyticsCollectorSink::StepFinalSend(int32_t waitMs) {
    if (!final_) return false;
    FinalSend& send = *final_;
    using Clock = std::chrono::steady_clock;
    auto msUntil = [](Clock::time_point when) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
    };
    bool giveUp = false;
    if (send.request) {
        if (!send.request->isDone()) {
            if (waitMs > 0) {
                send.request->Wait(static_cast<int32_t>(
                    std::clamp<std::int64_t>(msUntil(send.deadline), 1, waitMs)));
            } else {
                engine::WebRequest::PumpAll();
            }
        }
        if (!send.request->isDone() && Clock::now() >= send.deadline)
            send.request->Abort("the run is over");
        if (!send.request->isDone()) return true;
        std::optional<std::string> failure = http_->FailureOf(*send.request);
        // A request that could not be made (a bad URL) will not be made by trying again.
        const bool unmakeable = send.request->response().invalidRequest;
        send.request.reset();
        if (!failure) {
            std::lock_guard lock(mutex_);
            ++sentBatches_;
            send.batches.pop_front();
            send.pause = std::chrono::milliseconds(100);
        } else {
            send.failure = *failure;
            send.nextTry = Clock::now() + send.pause;
            send.pause *= 2;
            giveUp = unmakeable || send.nextTry >= send.deadline;
        }
    }
    if (send.batches.empty()) {
        final_.reset();
        return false;
    }
    if (!giveUp && Clock::now() < send.nextTry) {
        if (waitMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(
                std::clamp<std::int64_t>(msUntil(send.nextTry), 0, waitMs)));
        }
        return true;
    }
    if (!giveUp) {
        const KeptBatch& batch = send.batches.front();
        try {
            send.request.emplace(http_->StartHttpPost(
                settings_.url, BatchBody(batch.id, *send.run, batch.fight, batch.events),
                gk::HTTP_SIGN_TYPE::SIGN));
            return true;
        } catch (const gk::HttpRequestError& e) {
            // A request that cannot be made (no key, a bad URL) will not be made by trying again.
            send.failure = e.what();
        }
    }
    std::size_t lost = 0;
    for (const auto& b : send.batches) lost += b.events.size();
    {
        std::lock_guard lock(mutex_);
        // The final tries of a batch count as one failure.
        ++failedBatches_;
    }
    LogFailure(send.batches.front().events.size(), send.failure,
               fmt::format("the run is over: {} events in {} batches are not sent", lost,
                           send.batches.size()));
    final_.reset();
    return false;
}

void AnalyticsCollectorSink::LogFailure(std::size_t events, const std::string& failure,
                                        const std::string& next) const {
    // Transport failures name the request already; an error status does not.
    const std::string url = engine::RedactUrl(settings_.url);
    const bool named = failure.find(url) != std::string::npos;
    engine::Debug::LogWarning(
        fmt::format("Analytics: a batch of {} events was not sent to the collector: {}{}; {}",
                    events, failure, named ? "" : fmt::format(" ({})", url), next));
}

std::size_t AnalyticsCollectorSink::pendingCount() const {
    std::lock_guard lock(mutex_);
    return keptEvents_;
}

std::size_t AnalyticsCollectorSink::sentBatches() const {
    std::lock_guard lock(mutex_);
    return sentBatches_;
}

std::size_t AnalyticsCollectorSink::failedBatches() const {
    std::lock_guard lock(mutex_);
    return failedBatches_;
}

std::size_t AnalyticsCollectorSink::droppedEvents() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}
