/*
 * Queues named game events, stamps each with the game clock, and hands them to a list of sinks,
 * one of which appends JSON lines to a file. Raising an event always puts it on the queue. Once
 * the client is initialised, the raising thread also drains the queue, unless a drain is already
 * running and will pick the event up. One mutex guards the client's state but is released around
 * sink calls, so a sink may call the client back. The file sink has its own lock and remembers
 * whether its file ends inside a line.
 */
#include "engine/platform/Analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "engine/core/Debug.h"
#include "engine/platform/Application.h"

namespace engine {

namespace {

AnalyticsClient::GameClock SteadyClock() {
    // Captured by value, so each clock made here counts from its own creation.
    const auto origin = std::chrono::steady_clock::now();
    return [origin] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin).count();
    };
}

// The float's shortest text read back as a double, so 0.1f is written 0.1, not 0.10000000149.
double ShortestDouble(float value) {
    const std::string text = fmt::format("{}", value);
    return std::strtod(text.c_str(), nullptr);
}

}  // namespace

const char* ProgressionStatusName(ProgressionStatus status) {
    switch (status) {
        case ProgressionStatus::Start:
            return "Start";
        case ProgressionStatus::Complete:
            return "Complete";
        case ProgressionStatus::Fail:
            return "Fail";
    }
    // Reached only by a value outside the enum, such as one cast from an integer.
    return "Unknown";
}

const char* TrackingAuthorizationStatusName(TrackingAuthorizationStatus status) {
    switch (status) {
        case TrackingAuthorizationStatus::NotDetermined:
            return "NotDetermined";
        case TrackingAuthorizationStatus::Restricted:
            return "Restricted";
        case TrackingAuthorizationStatus::Denied:
            return "Denied";
        case TrackingAuthorizationStatus::Authorized:
            return "Authorized";
    }
    return "Unknown";
}

JsonValue ToJson(const AnalyticsEvent& event) {
    JsonValue json;
    json["time"] = event.gameTime;
    if (event.kind == AnalyticsEventKind::Design) {
        json["kind"] = "design";
        json["name"] = event.name;
        json["value"] = ShortestDouble(event.value);
    } else {
        json["kind"] = "progression";
        json["name"] = event.name;
        json["status"] = ProgressionStatusName(event.status);
    }
    return json;
}

JsonLinesFileSink::JsonLinesFileSink(std::string path) : path_(std::move(path)) {
    if (path_.empty()) {
        error_ = "analytics file sink: the path is empty";
        return;
    }
    errno = 0;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) {
        error_ = fmt::format("analytics file sink: cannot open '{}': {}", path_,
                             std::generic_category().message(errno));
        return;
    }
    // A regular file that ends inside a line (an earlier run's disk filled up mid-event).
    struct stat info {};
    if (::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        // The sink's own descriptor is write-only, so reading the last byte needs a second one. If
        // that open or read fails, last stays a line break and the file counts as ending whole.
        const int reader = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        char last = '\n';
        if (reader >= 0) {
            if (::pread(reader, &last, 1, info.st_size - 1) != 1) last = '\n';
            ::close(reader);
        }
        cutLine_ = last != '\n';
    }
}

JsonLinesFileSink::~JsonLinesFileSink() {
    if (fd_ >= 0) ::close(fd_);
}

std::string JsonLinesFileSink::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

std::size_t JsonLinesFileSink::lostCount() const {
    std::lock_guard lock(mutex_);
    return lost_;
}

bool JsonLinesFileSink::WriteAll(std::string_view bytes, std::size_t& wrote) {
    wrote = 0;
    while (wrote < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + wrote, bytes.size() - wrote);
        // A signal interrupted the call before anything was written, so the same bytes are tried
        // again. A short write instead advances wrote, and the loop sends the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 sets no errno, so one is supplied for the caller to report.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        wrote += static_cast<std::size_t>(n);
    }
    return true;
}

void JsonLinesFileSink::Deliver(const AnalyticsEvent& event) {
    // The line is built before the lock is taken, so the stamp function runs unlocked.
    JsonValue json = ToJson(event);
    if (stamp_) stamp_(json);
    std::string line = Json::Dump(json) + "\n";
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    if (cutLine_) line.insert(line.begin(), '\n');
    std::size_t wrote = 0;
    if (WriteAll(line, wrote)) {
        cutLine_ = false;
        return;
    }
    // Saved at once, since the formatting and logging below may change errno.
    const int why = errno;
    ++lost_;
    // Whatever part went out ends without its line break; the next event mends it.
    if (wrote > 0) cutLine_ = line[wrote - 1] != '\n';
    // The first failure sets error_, so later ones are counted without another warning.
    if (error_.empty()) {
        error_ = fmt::format("analytics file sink: cannot write '{}': {}", path_,
                             std::generic_category().message(why));
        Debug::LogWarning(fmt::format(
            "Analytics: cannot write the events file '{}': {}; events that cannot be written "
            "are lost (the result counts them)",
            path_, std::generic_category().message(why)));
    }
}

AnalyticsClient::AnalyticsClient() : clock_(SteadyClock()) {}

AnalyticsClient& AnalyticsClient::Shared() {
    static AnalyticsClient client;
    return client;
}

void AnalyticsClient::SetClock(GameClock clock) {
    std::lock_guard lock(mutex_);
    // A null clock brings back the default, counting from now, so clock_ can be called without a
    // check.
    clock_ = clock ? std::move(clock) : SteadyClock();
}

void AnalyticsClient::AddSink(std::shared_ptr<IAnalyticsSink> sink) {
    if (!sink) return;
    std::lock_guard lock(mutex_);
    sinks_.push_back(std::move(sink));
}

void AnalyticsClient::RemoveSink(const std::shared_ptr<IAnalyticsSink>& sink) {
    std::lock_guard lock(mutex_);
    // A sink added twice gets each event twice, and both entries go here. An event already being
    // delivered may still reach the removed sink, because the drain works from its own copy of the
    // list.
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void AnalyticsClient::Initialize() {
    std::unique_lock lock(mutex_);
    if (initialized_) return;
    // Set before draining, so events raised while the backlog goes out also count as live and join
    // the same drain.
    initialized_ = true;
    Drain(lock);
}

bool AnalyticsClient::isInitialized() const {
    std::lock_guard lock(mutex_);
    return initialized_;
}

std::size_t AnalyticsClient::queuedCount() const {
    std::lock_guard lock(mutex_);
    // Events already taken stay at the front until the queue empties: with 5 entries and a head of
    // 2, 3 are waiting.
    return queue_.size() - queueHead_;
}

void AnalyticsClient::NewDesignEvent(std::string_view name, float value) {
    // The status is a filler that design events do not write out.
    Raise(AnalyticsEventKind::Design, name, value, ProgressionStatus::Start);
}

void AnalyticsClient::NewProgressionEvent(ProgressionStatus status, std::string_view name) {
    Raise(AnalyticsEventKind::Progression, name, 0, status);
}

// Events are made in delivered ones' storage: a name then costs no allocation once one as long
// has been raised (the fighter raises one for every shot).
void AnalyticsClient::Raise(AnalyticsEventKind kind, std::string_view name, float value,
                            ProgressionStatus status) {
    std::unique_lock lock(mutex_);
    AnalyticsEvent event;
    if (!spare_.empty()) {
        event = std::move(spare_.back());
        spare_.pop_back();
    }
    // A reused event still holds its previous contents, so every field is set again.
    event.kind = kind;
    event.name.assign(name);
    event.value = value;
    event.status = status;
    // Called with the mutex held, so a clock must not call back into this client.
    event.gameTime = clock_();
    queue_.push_back(std::move(event));
    if (initialized_) Drain(lock);
}

// One thread drains at a time, so events leave in the order they were queued even when a sink
// raises another event or two threads raise at once.
void AnalyticsClient::Drain(std::unique_lock<std::mutex>& lock) {
    // The running drain checks the queue again under the lock before it stops, so the event just
    // queued is not stranded. Its raiser may return before it is delivered.
    if (draining_) return;
    draining_ = true;
    while (queueHead_ < queue_.size()) {
        // Moved out because the queue may grow and reallocate while the lock is released.
        AnalyticsEvent event = std::move(queue_[queueHead_++]);
        if (queueHead_ == queue_.size()) {
            queue_.clear();
            queueHead_ = 0;
            queueHead_ = 0;
        }
        // Only the draining thread touches this copy, so it may keep its room between events.
        deliverTo_.assign(sinks_.begin(), sinks_.end());
        lock.unlock();
        std::string failure;
        for (const auto& sink : deliverTo_) {
            try {
                sink->Deliver(event);
            } catch (const std::exception& e) {
                failure = e.what();
            } catch (...) {
                failure = "unknown exception";
            }
        }
        lock.lock();
        // If several sinks throw on one event, the last failure is the one kept.
        if (!failure.empty()) lastSinkError_ = std::move(failure);
        if (spare_.size() < kSpareEvents) spare_.push_back(std::move(event));
    }
    // Drops the references, so a removed sink is not kept alive until the next event.
    deliverTo_.clear();
    draining_ = false;
}

void AnalyticsClient::SetConsentPrompt(ConsentPrompt prompt) {
    std::lock_guard lock(mutex_);
    prompt_ = std::move(prompt);
}

void AnalyticsClient::RequestTrackingAuthorization(ConsentListener listener) {
    if (!listener) return;
    ConsentPrompt prompt;
    if (Application::platform() == RuntimePlatform::IPhonePlayer) {
        std::lock_guard lock(mutex_);
        // Copied out so that the prompt and listener run unlocked; a listener that answers at once
        // can then call Initialize.
        prompt = prompt_;
    }
    if (prompt) {
        prompt(std::move(listener));
    } else {
        listener(TrackingAuthorizationStatus::NotDetermined);
    }
}

std::string AnalyticsClient::lastSinkError() const {
    std::lock_guard lock(mutex_);
    return lastSinkError_;
}

void AnalyticsClient::Reset() {
    // draining_ is left alone because a drain under way in another thread, or further up this one,
    // still owns it. That drain finishes its current event, with the sinks it copied, then finds
    // the queue empty and clears the flag itself.
    std::lock_guard lock(mutex_);
    clock_ = SteadyClock();
    prompt_ = nullptr;
    sinks_.clear();
    queue_.clear();
    queueHead_ = 0;
    initialized_ = false;
    lastSinkError_.clear();
}

}  // namespace engine
