#pragma once
// The framework's HTTP service: JSON bodies by POST and PUT, fetches by GET, as routines on the
// registry's runner (the response goes to a callback) or as blocking calls (the response is
// returned). A signed request carries a date, a digest of its body and an HMAC-SHA256 signature
// over both.
//
// The signing user and key are settings read from VOLTWING_HMAC_USER and VOLTWING_HMAC_SECRET
// when the service is made. The key is only ever used as the HMAC key: it is never logged or
// written anywhere. A signed request while no key is configured is not sent.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/Routine.h"
#include "engine/platform/Files.h"
#include "engine/platform/Http.h"
#include "engine/platform/Json.h"
#include "engine/platform/Result.h"
#include "framework/IComponent.h"

namespace gk {

enum class HTTP_SIGN_TYPE : int32_t { NOT_SIGN = 0, SIGN = 1 };
// "NOT_SIGN", "SIGN"; the number in decimal for a value outside the enumeration.
std::string HTTP_SIGN_TYPEName(HTTP_SIGN_TYPE type);

struct HttpSettings {
    std::string hmac_username;
    std::string hmac_secret;
    // Larger response bodies are refused rather than handed on; the raw data folder's own limit.
    std::size_t maxResponseBytes = engine::kMaxDataBytes;
    // How long the blocking GET waits before it answers what has arrived.
    int32_t blockingGetLimitMs = 10000;
    // How long a routine request may take in all before it fails; a server that stalls would
    // otherwise keep it waiting for ever, its failure never reported.
    int32_t routineTimeoutMs = engine::kDefaultBlockingTimeoutMs;

    static HttpSettings FromEnvironment();
};

// A blocking post or put that could not be made at all: a malformed URL, an unknown text
// encoding, a body the encoding cannot carry, a signed request without a key. Raised, since it
// is the caller's to fix; web errors (no connection, an error status) are answered as text.
class HttpRequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The three signature header values for one request.
struct HttpSignature {
    std::string date;
    std::string digest;         // "SHA-256=<base64>"
    std::string signingString;  // "date: <date>\ndigest: <digest>"
    std::string authorization;
};

class IHttpComponent : public IComponent {
public:
    virtual std::string SendHttpPost(const std::string& /*serverUrl*/,
                                     const engine::JsonValue& /*postdata*/, HTTP_SIGN_TYPE,
                                     engine::CookieJar* /*cookie*/, int32_t /*timeout*/,
                                     std::optional<std::string> /*encode*/) {
        return {};
    }
    virtual std::string SendHttpPut(const std::string&, const engine::JsonValue&, HTTP_SIGN_TYPE,
                                    engine::CookieJar*, int32_t, std::optional<std::string>) {
        return {};
    }
};

class HttpComponent : public IHttpComponent {
public:
    using ResultCallback = std::function<void(const std::string&)>;
    static constexpr const char* kNoSecretMessage =
        "the HMAC signing key is not configured (set VOLTWING_HMAC_SECRET); the signed request "
        "was not sent";

    HttpComponent() : HttpComponent(HttpSettings::FromEnvironment()) {}
    explicit HttpComponent(HttpSettings settings);

    // Routine forms: start on the registry's routine runner and return at once. A failure is
    // written to the debug log as "error:" and its text, and the result callback is skipped;
    // `onFailure`, when given, hears the same text. A body that is not valid UTF-8 is handed on
    // with U+FFFD in place of each bad sequence, and a warning is logged.
    void SendHttpPost(const std::string& serverUrl, const engine::JsonValue& dic,
                      ResultCallback actionResult, HTTP_SIGN_TYPE signStatus,
                      ResultCallback onFailure = nullptr);
    void SendHttpPut(const std::string& serverUrl, const engine::JsonValue& dic,
                     ResultCallback actionResult, HTTP_SIGN_TYPE signStatus,
                     ResultCallback onFailure = nullptr);
    void SendHttpGet(const std::string& url, ResultCallback actionResult, HTTP_SIGN_TYPE signStatus,
                     ResultCallback onFailure = nullptr);

    // Blocking forms. An absent jar means a fresh one; an absent encoding means UTF-8; a time-out
    // of zero or less means the transport's default (100 s). A web error answers the error's
    // text instead of a body; anything else throws HttpRequestError. Bytes the encoding cannot
    // read become U+FFFD, with a warning.
    std::string SendHttpPost(const std::string& serverUrl, const engine::JsonValue& postdata,
                             HTTP_SIGN_TYPE signStatus, engine::CookieJar* cookie = nullptr,
                             int32_t timeout = 100000,
                             std::optional<std::string> encode = std::nullopt) override;
    std::string SendHttpPut(const std::string& serverUrl, const engine::JsonValue& postdata,
                            HTTP_SIGN_TYPE signStatus, engine::CookieJar* cookie = nullptr,
                            int32_t timeout = 100000,
                            std::optional<std::string> encode = std::nullopt) override;
    // A plain GET, never signed; waits up to 10 s and answers what arrived by then, all or part
    // of the body (empty for a body above the response limit), decoded as UTF-8 the way the
    // routine forms do. The last four arguments are accepted and not used.
    std::string SendHttpGet(const std::string& url, HTTP_SIGN_TYPE signStatus,
                            engine::CookieJar* cookie, int32_t timeout,
                            std::optional<std::string> encode);

    // The same plain GET, but a time-out, a transport error or an error status is a failure
    // rather than whatever text arrived: for callers that must tell "empty" from "unreachable".
    // The failure's text names the request once ("GET <url> failed: ...").
    engine::Result<std::string> TrySendHttpGet(const std::string& url);

    // The blocking post (and put) with the web error kept apart from the body; throws
    // HttpRequestError as they do.
    engine::Result<std::string> TrySendBlocking(const std::string& serverUrl,
                                                const engine::JsonValue& postdata,
                                                HTTP_SIGN_TYPE signStatus,
                                                engine::CookieJar* cookie, int32_t timeout,
                                                const std::optional<std::string>& encode);

    // The routine form's POST started now, outside any routine, for code that cannot wait on a
    // routine runner (the end of a run in a page): the caller keeps the request, pumps it
    // (engine::WebRequest::PumpAll or Wait; a page's own event loop) until it is done and reads
    // the outcome with FailureOf. Throws HttpRequestError where it cannot be made (no signing
    // key, a user name the header cannot carry).
    engine::WebRequest StartHttpPost(const std::string& serverUrl, const engine::JsonValue& dic,
                                     HTTP_SIGN_TYPE signStatus);
    // What went wrong with a finished request (a transport error, an error status, a body over
    // the limit), or nothing when its answer can be used.
    std::optional<std::string> FailureOf(const engine::WebRequest& request) const;

    // Why `username` cannot go into the Authorization header's quoted field (a double quote, a
    // backslash or a control character); empty when it can. A signed request with such a name
    // is not sent.
    static std::string WhyBadUserName(std::string_view username);

    static HttpSignature Sign(std::string_view username, std::string_view secret, std::string date,
                              std::string_view bodyJson);

    const std::string& hmac_username() const { return settings_.hmac_username; }
    void SetMaxResponseBytes(std::size_t bytes) { settings_.maxResponseBytes = bytes; }
    bool hasSecret() const { return !settings_.hmac_secret.empty(); }

private:
    // Starts a plain GET and waits its limit, logging the completion flag before and after; a
    // request still running then is aborted, keeping what it had received.
    engine::WebRequest PlainGet(const std::string& url);
    // Why a request signed (or not) as `signStatus` cannot be made; nothing when it can.
    std::optional<std::string> WhyCannotSend(HTTP_SIGN_TYPE signStatus) const;
    // The routine forms' request: their content type, the routine time-out, signed when asked.
    engine::HttpRequest RoutineRequest(std::string method, std::string url,
                                       const std::optional<std::string>& bodyJson,
                                       HTTP_SIGN_TYPE signStatus) const;
    engine::IEnumerator SendRoutine(std::string method, std::string url,
                                    std::optional<std::string> bodyJson,
                                    ResultCallback actionResult, HTTP_SIGN_TYPE signStatus,
                                    ResultCallback onFailure);
    void StartRoutine(std::string method, std::string url, std::optional<std::string> bodyJson,
                      ResultCallback actionResult, HTTP_SIGN_TYPE signStatus,
                      ResultCallback onFailure);

    HttpSettings settings_;
};

}  // namespace gk
