#pragma once
// Decides whether one signed request may be stored: the body's size and digest, the named user's
// HMAC over date and digest, the date against the collector's clock, and signatures seen before.
// Every refusal comes with an HTTP status and a one-line reason that carries no key or signature.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "collector/CollectorKeys.h"

namespace voltwing::collector {

// The parts of a request the check reads; absent headers are empty.
struct SignedRequest {
    std::string date;  // "Date", or "X-Date" from a page that may not set Date
    std::string digest;
    std::string authorization;
    std::string_view body;
};

struct CheckVerdict {
    int status = 200;  // 200: accepted; otherwise the status to answer
    std::string reason;
    std::string user;       // once the Authorization header names one
    std::string signature;  // the accepted request's signature, for the replay memory only
    bool ok() const { return status == 200; }
};

struct CheckSettings {
    std::size_t maxBodyBytes = 1 << 20;
    std::chrono::seconds maxClockSkew{300};
};

// "Sun, 06 Nov 1994 08:49:37 GMT" as an instant; nullopt for anything else.
std::optional<std::chrono::system_clock::time_point> ParseHttpDate(std::string_view text);

class RequestCheck {
public:
    RequestCheck(CollectorKeys keys, CheckSettings settings);

    // Any thread. Checks everything but the replay memory.
    CheckVerdict Check(const SignedRequest& request,
                       std::chrono::system_clock::time_point now) const;
    // Any thread. Claims an accepted signature: false when it was claimed within the skew window
    // already (a replayed request). Release gives it back when the batch could not be stored, so
    // that the same request sent again is not taken for a replay.
    bool Claim(const std::string& signature, std::chrono::system_clock::time_point now);
    void Release(const std::string& signature);

    const CheckSettings& settings() const { return settings_; }

private:
    CollectorKeys keys_;
    CheckSettings settings_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::chrono::system_clock::time_point> seen_;
    std::chrono::system_clock::time_point lastSweep_{};
};

}  // namespace voltwing::collector
