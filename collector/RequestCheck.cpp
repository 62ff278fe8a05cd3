#include "collector/RequestCheck.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <ctime>

#include "network/HttpComponent.h"
#include "network/SignUtil.h"

namespace voltwing::collector {
namespace {

bool ReadNumber(std::string_view text, std::size_t at, std::size_t digits, int& out) {
    if (at + digits > text.size()) return false;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
    }
    std::from_chars(text.data() + at, text.data() + at + digits, out);
    return true;
}

// Compares without stopping at the first difference, so the time taken tells nothing about
// how much of a forged signature was right.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return differ == 0;
}

// The quoted parameters of `hmac username="..", algorithm="..", headers="..", signature=".."`.
struct AuthorizationFields {
    std::string username;
    std::string algorithm;
    std::string headers;
    std::string signature;
};

std::optional<AuthorizationFields> ParseAuthorization(std::string_view text) {
    constexpr std::string_view scheme = "hmac ";
    if (text.substr(0, scheme.size()) != scheme) return std::nullopt;
    text.remove_prefix(scheme.size());
    AuthorizationFields fields;
    while (!text.empty()) {
        while (!text.empty() && (text.front() == ' ' || text.front() == ',')) text.remove_prefix(1);
        if (text.empty()) break;
        const auto eq = text.find("=\"");
        if (eq == std::string_view::npos) return std::nullopt;
        const std::string_view name = text.substr(0, eq);
        text.remove_prefix(eq + 2);
        const auto close = text.find('"');
        if (close == std::string_view::npos) return std::nullopt;
        const std::string value(text.substr(0, close));
        text.remove_prefix(close + 1);
        if (name == "username") {
            fields.username = value;
        } else if (name == "algorithm") {
            fields.algorithm = value;
        } else if (name == "headers") {
            fields.headers = value;
        } else if (name == "signature") {
            fields.signature = value;
        }
    }
    if (fields.username.empty() || fields.signature.empty()) return std::nullopt;
    return fields;
}

CheckVerdict Refuse(int status, std::string reason, std::string user = {}) {
    return CheckVerdict{status, std::move(reason), std::move(user), {}};
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> ParseHttpDate(std::string_view text) {
    // Fixed layout: "Www, DD Mon YYYY HH:MM:SS GMT".
    static constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                              "Thu", "Fri", "Sat"};
    static constexpr std::array<std::string_view, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (text.size() != 29 || text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' ||
        text[16] != ' ' || text[19] != ':' || text[22] != ':' || text.substr(25) != " GMT") {
        return std::nullopt;
    }
    int dayOfWeek = -1;
    for (std::size_t i = 0; i < kDays.size(); ++i) {
        if (text.substr(0, 3) == kDays[i]) dayOfWeek = static_cast<int>(i);
    }
    int month = -1;
    for (std::size_t i = 0; i < kMonths.size(); ++i) {
        if (text.substr(8, 3) == kMonths[i]) month = static_cast<int>(i);
    }
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (dayOfWeek < 0 || month < 0 || !ReadNumber(text, 5, 2, day) ||
        !ReadNumber(text, 12, 4, year) || !ReadNumber(text, 17, 2, hour) ||
        !ReadNumber(text, 20, 2, minute) || !ReadNumber(text, 23, 2, second)) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(month + 1),
                              std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
    const sys_days days(date);
    if (std::chrono::weekday(days).c_encoding() != static_cast<unsigned>(dayOfWeek)) {
        return std::nullopt;
    }
    return system_clock::time_point(days) + hours(hour) + minutes(minute) + seconds(second);
}

RequestCheck::RequestCheck(CollectorKeys keys, CheckSettings settings)
    : keys_(std::move(keys)), settings_(settings) {}

CheckVerdict RequestCheck::Check(const SignedRequest& request,
                                 std::chrono::system_clock::time_point now) const {
    if (request.body.size() > settings_.maxBodyBytes) {
        return Refuse(
            413, fmt::format("the body is over the limit of {} bytes", settings_.maxBodyBytes));
    }
    if (request.authorization.empty()) return Refuse(401, "the request is not signed");
    const auto auth = ParseAuthorization(request.authorization);
    if (!auth) return Refuse(401, "the Authorization header is not an hmac signature");
    const std::string user = auth->username;
    if (auth->algorithm != "hmac-sha256" || auth->headers != "date digest") {
        return Refuse(401, "the signature must be hmac-sha256 over \"date digest\"", user);
    }
    const std::string* secret = keys_.Find(user);
    if (!secret) return Refuse(401, "unknown user", user);
    if (request.date.empty()) return Refuse(400, "the request has no Date header", user);
    const auto date = ParseHttpDate(request.date);
    if (!date) return Refuse(400, "the Date header is not an HTTP date", user);
    const auto skew =
        std::chrono::duration_cast<std::chrono::seconds>(*date > now ? *date - now : now - *date);
    if (skew > settings_.maxClockSkew) {
        return Refuse(
            401,
            fmt::format("the date is {} s {} the collector's clock (at most {} s)", skew.count(),
                        *date > now ? "ahead of" : "behind", settings_.maxClockSkew.count()),
            user);
    }
    if (request.digest.empty()) return Refuse(400, "the request has no Digest header", user);
    const std::string digest = fmt::format("SHA-256={}", gk::SignUtil::Base64SHA256(request.body));
    if (!SameText(request.digest, digest)) {
        return Refuse(400, "the Digest does not match the body", user);
    }
    const gk::HttpSignature expected =
        gk::HttpComponent::Sign(user, *secret, request.date, request.body);
    const std::string want = gk::SignUtil::HmacSHA256(*secret, expected.signingString);
    if (!SameText(auth->signature, want)) {
        return Refuse(401, "the signature does not match the date and digest", user);
    }
    return CheckVerdict{200, {}, user, auth->signature};
}

bool RequestCheck::Claim(const std::string& signature, std::chrono::system_clock::time_point now) {
    std::lock_guard lock(mutex_);
    // A signature older than the window can never pass the date check again: forget it.
    const auto window = 2 * settings_.maxClockSkew;
    if (now - lastSweep_ > settings_.maxClockSkew) {
        std::erase_if(seen_, [&](const auto& entry) { return now - entry.second > window; });
        lastSweep_ = now;
    }
    auto [it, fresh] = seen_.try_emplace(signature, now);
    if (!fresh && now - it->second > window) {
        it->second = now;
        return true;
    }
    return fresh;
}

void RequestCheck::Release(const std::string& signature) {
    std::lock_guard lock(mutex_);
    seen_.erase(signature);
}

}  // namespace voltwing::collector
