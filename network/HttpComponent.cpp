/*
 * Sends JSON over HTTP in two styles. The routine forms return at once: StartRoutine hands
 * SendRoutine to the registry's runner, and the outcome arrives through a callback. The blocking
 * forms hold the caller until the exchange ends and return the body or an error. Both styles take
 * their limits and signing credentials from settings_ and share the helpers that sign, name a
 * failure and decode the body. Signed requests must pass WhyCannotSend before Sign is reached,
 * because Sign itself checks nothing.
 */
#include "network/HttpComponent.h"

#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <typeindex>

#include "engine/core/Debug.h"
#include "engine/platform/DateTime.h"
#include "engine/platform/Encoding.h"
#include "framework/ComponentManager.h"
#include "framework/Logger.h"
#include "network/SignUtil.h"

namespace gk {

namespace {
// The registry files the HTTP service without knowing this layer: it is handed over here.
const bool httpServiceProvided = [] {
    // Runs while the program's statics are initialised; the bool exists only to give this call a
    // place to happen. The registry gets a factory, not an instance, so no component is built
    // until the factory is called.
    ComponentManager::ProvideHttpService(
        std::type_index(typeid(IHttpComponent)),
        []() -> std::unique_ptr<IComponent> { return std::make_unique<HttpComponent>(); });
    return true;
}();
}  // namespace

namespace {

constexpr const char* kRoutineContentType = "application/json;charset=UTF-8";

// getenv answers null for an unset variable, and a std::string must not be built from null.
// Callers therefore cannot tell an unset variable from an empty one.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The server's own reason phrase, or the usual one for servers that send none (HTTP/2).
std::string ReasonPhrase(const engine::HttpResponse& response) {
    // The server's phrase wins even when it differs from the usual one. With an empty phrase, 503
    // becomes "Service Unavailable", and a code outside the list, such as 418, becomes "Error".
    if (!response.statusText.empty()) return response.statusText;
    switch (response.statusCode) {
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 413:
            return "Payload Too Large";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "Error";
    }
}

// The text of a failed exchange, or nothing when the response can be used.
std::optional<std::string> FailureText(const engine::HttpResponse& response, std::size_t maxBytes) {
    // The order decides which reason is reported: a transport error first, then the status, then
    // the size. A 404 with an oversized body is thus reported as the 404.
    if (response.hasTransportError()) return response.error;
    if (response.statusCode >= 400) {
        // The protocol text is fixed, whatever version was spoken: 404 without a phrase reads
        // "HTTP/1.1 404 Not Found". Statuses below 400, redirects included, are not failures here.
        return fmt::format("HTTP/1.1 {} {}", response.statusCode, ReasonPhrase(response));
    }
    // A body of exactly maxBytes is still accepted.
    if (response.body.size() > maxBytes) {
        return fmt::format("the response body of {} bytes is larger than the limit of {} bytes",
                           response.body.size(), maxBytes);
    }
    return std::nullopt;
}

// The body as text: bytes the encoding cannot read become U+FFFD, and the log says so, so that a
// caller always gets the text and a person can still see it was damaged.
std::string BodyText(const engine::HttpResponse& response, const engine::Encoding& encoding,
                     const std::string& url) {
    std::size_t replaced = 0;
    std::string text = encoding.DecodeLossy(response.body, &replaced);
    // One warning covers the whole body and carries the count. The address is redacted because the
    // log may be kept or passed on.
    if (replaced > 0) {
        engine::Debug::LogWarning(fmt::format(
            "the response body of {} is not valid {}: {} bad byte sequence(s) read as U+FFFD",
            engine::RedactUrl(url), encoding.name(), replaced));
    }
    return text;
}

}  // namespace

std::string HTTP_SIGN_TYPEName(HTTP_SIGN_TYPE type) {
    switch (type) {
        case HTTP_SIGN_TYPE::NOT_SIGN:
            return "NOT_SIGN";
        case HTTP_SIGN_TYPE::SIGN:
            return "SIGN";
    }
    // Reached only by a value outside the named ones, for instance one cast from an integer: 7
    // gives "7".
    return std::to_string(static_cast<int32_t>(type));
}

// Only the two credentials come from the environment; the limits and timeouts keep the defaults of
// HttpSettings. Unset variables leave the credentials empty, and nothing is reported until a
// signed request is tried.
HttpSettings HttpSettings::FromEnvironment() {
    HttpSettings settings;
    settings.hmac_username = Env("VOLTWING_HMAC_USER");
    settings.hmac_secret = Env("VOLTWING_HMAC_SECRET");
    return settings;
}

HttpComponent::HttpComponent(HttpSettings settings) : settings_(std::move(settings)) {}

// Returns an empty string when the name is usable, otherwise a message for the first offending
// character. The name is placed between double quotes in the Authorization header, where a quote
// would end it early, a backslash would escape what follows and a line break would split the
// header. An empty name passes.
std::string HttpComponent::WhyBadUserName(std::string_view username) {
    for (const char c : username) {
        // Where char is signed, bytes from 0x80 up are negative and would count as below 0x20. The
        // cast keeps them above it, so UTF-8 letters pass.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || byte < 0x20 || byte == 0x7F) {
            // The two printable cases are named in words; a control character is shown by its
            // code, so a tab reads 0x09.
            const std::string what = c == '"' ? "a double quote"
                                     : c == '\\'
                                         ? "a backslash"
                                         : fmt::format("the control character {:#04x}", byte);
            return fmt::format(
                "the signing user name (VOLTWING_HMAC_USER) contains {}, which the Authorization "
                "header cannot carry; use letters, digits and plain punctuation",
                what);
        }
    }
    return {};
}

// Builds the header values of a signed request without sending anything. The signature covers the
// date and the body's digest, so changing either after signing makes it fail to match. The caller
// must send the same date and the same body text that were passed in.
HttpSignature HttpComponent::Sign(std::string_view username, std::string_view secret,
                                  std::string date, std::string_view bodyJson) {
    HttpSignature s;
    s.date = std::move(date);
    s.digest = fmt::format("SHA-256={}", SignUtil::Base64SHA256(bodyJson));
    // Read from s.date, since the parameter was moved from above. The two lines must keep the
    // names and order that the headers="date digest" list below announces, because the receiver
    // rebuilds this string from that list.
    s.signingString = fmt::format("date: {}\ndigest: {}", s.date, s.digest);
    std::string signature = SignUtil::HmacSHA256(secret, s.signingString);
    s.authorization = fmt::format(
        "hmac username=\"{}\", algorithm=\"hmac-sha256\", headers=\"date digest\", "
        "signature=\"{}\"",
        username, signature);
    return s;
}

// ---------------------------------------------------------------- routine forms

namespace {
// The debug log gets the text even when the caller gave no failure callback.
void ReportFailure(const std::string& text, const HttpComponent::ResultCallback& onFailure) {
    engine::Debug::LogDebug("error:" + text);
    if (onFailure) onFailure(text);
}
}  // namespace

void HttpComponent::StartRoutine(std::string method, std::string url,
                                 std::optional<std::string> bodyJson, ResultCallback actionResult,
                                 HTTP_SIGN_TYPE signStatus, ResultCallback onFailure) {
    // Method, address and body are taken by value so that they can be moved into the coroutine,
    // which outlives this call.
    ComponentManager* registry = ComponentManager::Instance();
    auto* runner = registry ? registry->GetGKComponent<IEnumeratorComponent>() : nullptr;
    if (!runner || !runner->isActiveAndEnabled()) {
        // Reported straight away, so onFailure can run before the Send call that led here has
        // returned. It is still intact at this point because the moves happen only below.
        ReportFailure("the registry's routine runner is not available", onFailure);
        return;
    }
    runner->StartIEnum(SendRoutine(std::move(method), std::move(url), std::move(bodyJson),
                                   std::move(actionResult), signStatus, std::move(onFailure)));
}

void HttpComponent::SendHttpPost(const std::string& serverUrl, const engine::JsonValue& dic,
                                 ResultCallback actionResult, HTTP_SIGN_TYPE signStatus,
                                 ResultCallback onFailure) {
    std::string json = engine::Json::Dump(dic);
    // Bodies (every analytics batch among them) only in the debug log: at info they would flood
    // it and spread what players did into every log file.
    Logger::Log(LogColor::red,
                fmt::format("Posturl:{} ({} bytes)", engine::RedactUrl(serverUrl), json.size()));
    engine::Debug::LogDebug(ColorTag(LogColor::red, "Tojson:" + json));
    // The text is moved away here, so both log lines above must come first.
    StartRoutine("POST", serverUrl, std::move(json), std::move(actionResult), signStatus,
                 std::move(onFailure));
}

void HttpComponent::SendHttpPut(const std::string& serverUrl, const engine::JsonValue& dic,
                                ResultCallback actionResult, HTTP_SIGN_TYPE signStatus,
                                ResultCallback onFailure) {
    StartRoutine("PUT", serverUrl, engine::Json::Dump(dic), std::move(actionResult), signStatus,
                 std::move(onFailure));
}

void HttpComponent::SendHttpGet(const std::string& url, ResultCallback actionResult,
                                HTTP_SIGN_TYPE signStatus, ResultCallback onFailure) {
    Logger::Log(LogColor::white, "Geturl:" + engine::RedactUrl(url));
    // No body at all, as opposed to an empty one: RoutineRequest then sets neither the body nor a
    // Content-Type.
    StartRoutine("GET", url, std::nullopt, std::move(actionResult), signStatus,
                 std::move(onFailure));
}

// Gives the reason a request must not go out, or nothing when it may. Unsigned requests pass
// without any look at the credentials. The secret is checked before the name, so when both are bad
// the message is about the secret.
std::optional<std::string> HttpComponent::WhyCannotSend(HTTP_SIGN_TYPE signStatus) const {
    if (signStatus != HTTP_SIGN_TYPE::SIGN) return std::nullopt;
    if (!hasSecret()) return std::string(kNoSecretMessage);
    if (std::string why = WhyBadUserName(settings_.hmac_username); !why.empty())
        return why + "; the signed request was not sent";
    return std::nullopt;
}

engine::HttpRequest HttpComponent::RoutineRequest(std::string method, std::string url,
                                                  const std::optional<std::string>& bodyJson,
                                                  HTTP_SIGN_TYPE signStatus) const {
    // Builds the request only. Callers ask WhyCannotSend first, since the signing below would go
    // ahead with whatever credentials there are.
    engine::HttpRequest request;
    request.maxBodyBytes = settings_.maxResponseBytes;  // refused before it is all buffered
    request.timeoutMs = settings_.routineTimeoutMs;
    request.method = std::move(method);
    request.url = std::move(url);
    if (bodyJson) {
        // The bytes sent are those of the very text signed below, so the digest matches the body.
        request.body = engine::ToBytes(*bodyJson);
        request.headers.emplace_back("Content-Type", kRoutineContentType);
    }
    if (signStatus == HTTP_SIGN_TYPE::SIGN) {
        // A request without a body is signed over the empty text, so it carries a digest too.
        HttpSignature s = Sign(settings_.hmac_username, settings_.hmac_secret,
                               engine::HttpDateNow(), bodyJson ? *bodyJson : std::string());
        // Taken from the signature, not from a second reading of the clock, which could already
        // show the next second.
        request.headers.emplace_back("date", s.date);
        request.headers.emplace_back("Digest", s.digest);
        request.headers.emplace_back("Authorization", s.authorization);
    }
    return request;
}

engine::WebRequest HttpComponent::StartHttpPost(const std::string& serverUrl,
                                                const engine::JsonValue& dic,
                                                HTTP_SIGN_TYPE signStatus) {
    // There is no callback to report to here, so a refusal is thrown before anything is started.
    // The caller watches the returned request itself and then asks FailureOf.
    if (std::optional<std::string> why = WhyCannotSend(signStatus)) throw HttpRequestError(*why);
    return engine::WebRequest::Start(
        RoutineRequest("POST", serverUrl, engine::Json::Dump(dic), signStatus));
}

std::optional<std::string> HttpComponent::FailureOf(const engine::WebRequest& request) const {
    // The same test as in SendRoutine, so requests a caller watches itself fail by the same rules
    // and with the same texts.
    return FailureText(request.response(), settings_.maxResponseBytes);
}

engine::IEnumerator HttpComponent::SendRoutine(std::string method, std::string url,
                                               std::optional<std::string> bodyJson,
                                               ResultCallback actionResult,
                                               HTTP_SIGN_TYPE signStatus,
                                               ResultCallback onFailure) {
    // The parameters are values because the coroutine goes on after StartRoutine has returned;
    // references to the caller's strings would dangle by then.
    if (std::optional<std::string> why = WhyCannotSend(signStatus)) {
        ReportFailure(*why, onFailure);
        co_return;
    }
    // Method and address are copied, not moved: BodyText still needs the address after the wait.
    engine::HttpRequest request = RoutineRequest(method, url, bodyJson, signStatus);
    // Shared with the wait's predicate; the request is aborted if the routine is dropped.
    auto pending =
        std::make_shared<engine::WebRequest>(engine::WebRequest::Start(std::move(request)));
    // The frame loop advances transfers; this only watches. A named value: g++ 12 mishandles
    // temporaries with non-trivial members inside a co_await expression.
    engine::WaitUntil finished{[pending] { return pending->isDone(); }};
    co_await std::move(finished);
    // Refers into the request that pending keeps alive, so it is valid until the routine ends.
    const engine::HttpResponse& response = pending->response();
    // A routine ends in one callback at most: onFailure here, or actionResult below.
    if (auto failure = FailureText(response, settings_.maxResponseBytes)) {
        ReportFailure(*failure, onFailure);
        co_return;
    }
    std::string text = BodyText(response, engine::Encoding::UTF8(), url);
    if (actionResult) actionResult(text);
}

// ---------------------------------------------------------------- blocking forms

engine::Result<std::string> HttpComponent::TrySendBlocking(
    const std::string& serverUrl, const engine::JsonValue& postdata, HTTP_SIGN_TYPE signStatus,
    engine::CookieJar* cookie, int32_t timeout, const std::optional<std::string>& encode) {
    // Problems with the request itself (credentials, encoding, a body that cannot be encoded) are
    // thrown. What goes wrong in the exchange comes back as a failed Result.
    if (std::optional<std::string> why = WhyCannotSend(signStatus)) throw HttpRequestError(*why);
    // UTF-8 unless the caller names an encoding. An unknown name is thrown below, before anything
    // is sent.
    auto encoding = encode ? engine::Encoding::Get(*encode)
                           : engine::Result<engine::Encoding>(engine::Encoding::UTF8());
    if (!encoding) throw HttpRequestError(encoding.error());
    std::string json = engine::Json::Dump(postdata);
    auto body = encoding->Encode(json);
    if (!body) throw HttpRequestError(body.error());

    engine::CookieJar fresh;
    // Without a caller's jar, cookies last for this one exchange. A jar passed in stays the
    // caller's.
    engine::CookieJar* jar = cookie ? cookie : &fresh;

    engine::HttpRequest request;
    request.maxBodyBytes = settings_.maxResponseBytes;  // refused before it is all buffered
    request.method = "POST";
    request.url = serverUrl;
    request.timeoutMs = timeout;
    request.body = std::move(*body);
    // Read once for both the header and the signature. Two readings could fall on either side of a
    // second, and the signature would then not match the header.
    const std::string date = engine::HttpDateNow();
    request.headers.emplace_back("Content-Type", "application/json");
    // Counted in encoded bytes, after the body has been moved in. The text's own length would be
    // wrong for encodings other than UTF-8.
    request.headers.emplace_back("Content-Length", std::to_string(request.body.size()));
    request.headers.emplace_back("Date", date);
    if (signStatus == HTTP_SIGN_TYPE::SIGN) {
        // The digest is of the UTF-8 text whatever encoding goes on the wire.
        HttpSignature s = Sign(settings_.hmac_username, settings_.hmac_secret, date, json);
        request.headers.emplace_back("Digest", s.digest);
        request.headers.emplace_back("Authorization", s.authorization);
    }
    engine::HttpResponse response = engine::SendHttpRequest(request, jar);
    // Tested before the transport error, so a request rejected as invalid is thrown and not
    // returned as a failed exchange.
    if (response.invalidRequest) throw HttpRequestError(response.error);
    if (response.hasTransportError()) return engine::Failure{response.error};
    if (response.statusCode >= 400) {
        return engine::Fail("The remote server returned an error: ({}) {}.", response.statusCode,
                            ReasonPhrase(response));
    }
    if (response.body.size() > settings_.maxResponseBytes) {
        return engine::Fail("the response body of {} bytes is larger than the limit of {} bytes",
                            response.body.size(), settings_.maxResponseBytes);
    }
    // The answer is read in the encoding the request was sent in; the response's own headers are
    // not consulted.
    return BodyText(response, *encoding, serverUrl);
}

std::string HttpComponent::SendHttpPost(const std::string& serverUrl,
                                        const engine::JsonValue& postdata,
                                        HTTP_SIGN_TYPE signStatus, engine::CookieJar* cookie,
                                        int32_t timeout, std::optional<std::string> encode) {
    // Body and error text come back through the same string; TrySendBlocking keeps them apart.
    // HttpRequestError still passes through to the caller.
    auto result = TrySendBlocking(serverUrl, postdata, signStatus, cookie, timeout, encode);
    return result ? std::move(*result) : result.error();
}

std::string HttpComponent::SendHttpPut(const std::string& serverUrl,
                                       const engine::JsonValue& postdata, HTTP_SIGN_TYPE signStatus,
                                       engine::CookieJar* cookie, int32_t timeout,
                                       std::optional<std::string> encode) {
    // The same request as the blocking post, method included.
    auto result = TrySendBlocking(serverUrl, postdata, signStatus, cookie, timeout, encode);
    return result ? std::move(*result) : result.error();
}

// Shared by both blocking gets: starts an unsigned request, waits at most blockingGetLimitMs and
// hands the request back. Judging the response is left to the caller.
engine::WebRequest HttpComponent::PlainGet(const std::string& url) {
    engine::HttpRequest request;
    request.maxBodyBytes = settings_.maxResponseBytes;  // refused before it is all buffered
    request.url = url;
    engine::WebRequest pending = engine::WebRequest::Start(std::move(request));
    // The completion flag before and after the wait: for a developer tracing a fetch, so at
    // debug level, where it does not stand between a user and the messages that matter.
    auto logDone = [&pending] {
        engine::Debug::LogDebug(ColorTag(LogColor::white, pending.isDone() ? "True" : "False"));
    };
    logDone();
    pending.Wait(settings_.blockingGetLimitMs);
    logDone();
    // The wait may have ended on its limit, so completion is asked again. With a limit of 5000 the
    // abort text reads "no response within 5000 ms".
    if (!pending.isDone()) {
        pending.Abort(fmt::format("no response within {} ms", settings_.blockingGetLimitMs));
    }
    return pending;
}

std::string HttpComponent::SendHttpGet(const std::string& url, HTTP_SIGN_TYPE, engine::CookieJar*,
                                       int32_t, std::optional<std::string>) {
    // The signing, cookie, timeout and encoding parameters are unnamed and have no effect. A
    // status of 400 or more is not treated as a failure either: the error page's text is returned
    // like any other body.
    engine::WebRequest pending = PlainGet(url);
    const engine::HttpResponse& response = pending.response();
    // Refused, timed out or stopped at the size limit: say why in the debug log, and answer
    // what arrived before that.
    if (response.hasTransportError()) engine::Debug::LogDebug("error:" + response.error);
    return BodyText(response, engine::Encoding::UTF8(), url);
}

engine::Result<std::string> HttpComponent::TrySendHttpGet(const std::string& url) {
    // Unlike SendHttpGet, this keeps failures apart from text: transport errors, statuses from 400
    // up and oversized bodies come back as a failed Result.
    engine::WebRequest pending = PlainGet(url);
    const engine::HttpResponse& response = pending.response();
    // A transport error names the request already.
    if (response.hasTransportError()) return engine::Failure{response.error};
    if (auto failure = FailureText(response, settings_.maxResponseBytes)) {
        // FailureText does not name the request, so the redacted address is added here, giving for
        // example "GET ... failed: HTTP/1.1 404 Not Found".
        return engine::Fail("GET {} failed: {}", engine::RedactUrl(url), *failure);
    }
    return BodyText(response, engine::Encoding::UTF8(), url);
}

}  // namespace gk
