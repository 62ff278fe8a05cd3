#pragma once
// The analytics client: design events (a name and a value), progression events (a status and a
// name) and the tracking-consent request. Events raised before Initialize() wait in a queue and
// reach the sinks in order when it is called; afterwards they go straight through.
//
// Tracking consent exists only on iOS. There the request goes to the consent prompt (set by the
// iOS layer or a test) and the listener hears its answer whenever it comes; without a prompt it
// hears NotDetermined at once. On every other platform the listener hears NotDetermined at once,
// so "request, then initialise in the listener" works everywhere.
//
// Where the events go is up to the sinks: a JSON-lines file, or a sender wired above the engine to
// a remote collector. Game time comes from an injectable clock.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/platform/Json.h"

namespace engine {

enum class ProgressionStatus : int32_t { Start, Complete, Fail };
const char* ProgressionStatusName(ProgressionStatus status);

enum class TrackingAuthorizationStatus : int32_t { NotDetermined, Restricted, Denied, Authorized };
const char* TrackingAuthorizationStatusName(TrackingAuthorizationStatus status);

enum class AnalyticsEventKind : int32_t { Design, Progression };

struct AnalyticsEvent {
    double gameTime = 0;  // when it was raised, not when it was delivered
    AnalyticsEventKind kind = AnalyticsEventKind::Design;
    std::string name;
    float value = 0;                                      // design events
    ProgressionStatus status = ProgressionStatus::Start;  // progression events
};

// {"time":12.5,"kind":"design","name":"GameOpen","value":1.0} or
// {"time":3.0,"kind":"progression","name":"level1","status":"Complete"}
JsonValue ToJson(const AnalyticsEvent& event);

class IAnalyticsSink {
public:
    virtual ~IAnalyticsSink() = default;
    // May be called from whichever thread raised or flushed the event, one event at a time.
    virtual void Deliver(const AnalyticsEvent& event) = 0;
};

// Appends one JSON object per line, each written straight to the file so a crash loses nothing
// already raised. A file whose last line was cut short (a full disk, a crash) gets a line break
// before the next event, so that every event stays a line of its own. The first write that
// fails is logged as a warning naming the file and the reason; every event not written whole
// is counted.
class JsonLinesFileSink final : public IAnalyticsSink {
public:
    explicit JsonLinesFileSink(std::string path);
    ~JsonLinesFileSink() override;
    JsonLinesFileSink(const JsonLinesFileSink&) = delete;
    JsonLinesFileSink& operator=(const JsonLinesFileSink&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Why the file could not be opened or written; empty while all is well.
    std::string error() const;
    const std::string& path() const { return path_; }
    // Adds fields to each line after the event's own (the run it belongs to); before any event.
    void SetStamp(std::function<void(JsonValue&)> stamp) { stamp_ = std::move(stamp); }
    void Deliver(const AnalyticsEvent& event) override;
    // Events that did not reach the file whole.
    std::size_t lostCount() const;

private:
    // False when not every byte went out; `wrote` counts those that did.
    bool WriteAll(std::string_view bytes, std::size_t& wrote);

    std::string path_;
    mutable std::mutex mutex_;
    int fd_ = -1;
    // The file does not end with a line break: the next line starts with one.
    bool cutLine_ = false;
    std::size_t lost_ = 0;
    std::string error_;
    std::function<void(JsonValue&)> stamp_;
};

// Hands each event to a function, e.g. one that posts it to a collector.
class SenderAnalyticsSink final : public IAnalyticsSink {
public:
    using Sender = std::function<void(const AnalyticsEvent&)>;
    explicit SenderAnalyticsSink(Sender sender) : sender_(std::move(sender)) {}
    void Deliver(const AnalyticsEvent& event) override {
        if (sender_) sender_(event);
    }

private:
    Sender sender_;
};

class AnalyticsClient {
public:
    using GameClock = std::function<double()>;
    using ConsentListener = std::function<void(TrackingAuthorizationStatus)>;
    // Shows the system prompt and answers the listener once, now or later.
    using ConsentPrompt = std::function<void(ConsentListener)>;

    AnalyticsClient();
    // The game's client.
    static AnalyticsClient& Shared();

    // Seconds of game time; by default seconds since the client was made (or last reset).
    void SetClock(GameClock clock);
    void AddSink(std::shared_ptr<IAnalyticsSink> sink);
    void RemoveSink(const std::shared_ptr<IAnalyticsSink>& sink);

    // Delivers the queued events; later calls do nothing.
    void Initialize();
    bool isInitialized() const;
    std::size_t queuedCount() const;

    void NewDesignEvent(std::string_view name, float value);
    void NewProgressionEvent(ProgressionStatus status, std::string_view name);

    void SetConsentPrompt(ConsentPrompt prompt);
    void RequestTrackingAuthorization(ConsentListener listener);

    // What the last throwing sink threw; a throwing sink does not stop the others.
    std::string lastSinkError() const;
    // Back to a fresh client: not initialised, nothing queued, no sinks, default clock and prompt.
    void Reset();

private:
    void Raise(AnalyticsEventKind kind, std::string_view name, float value,
               ProgressionStatus status);
    void Drain(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    GameClock clock_;
    ConsentPrompt prompt_;
    std::vector<std::shared_ptr<IAnalyticsSink>> sinks_;
    // Waiting events from queueHead_ on; emptied (keeping its room) once all have left.
    std::vector<AnalyticsEvent> queue_;
    size_t queueHead_ = 0;
    static constexpr size_t kSpareEvents = 8;
    std::vector<AnalyticsEvent> spare_;
    std::vector<std::shared_ptr<IAnalyticsSink>> deliverTo_;
    bool initialized_ = false;
    bool draining_ = false;
    std::string lastSinkError_;
};

}  // namespace engine
