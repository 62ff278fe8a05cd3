#pragma once
// HTTP client transports: a non-blocking request advanced from the frame loop, and a blocking
// request with an optional cookie jar. TLS peers are verified. Redirects (up to 10) are followed
// with only the headers that fit the new request: a POST that a 301, 302 or 303 turns into a GET
// loses its body and the headers about it, and credentials do not go to another origin.
//
// Errors: an HTTP error status (404, 500) is a status, not a transport error; a transport error is
// anything that kept the exchange from completing (bad URL, refused connection, time-out, TLS
// failure), with a status of 0 and a text naming the request.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/platform/Bytes.h"

namespace engine {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

inline constexpr int32_t kDefaultBlockingTimeoutMs = 100'000;
inline constexpr int kMaxRedirects = 10;

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;  // sent in this order; an empty value sends the header empty
    Bytes body;
    // The whole exchange, connecting and redirects included. Zero or less: a blocking request
    // waits kDefaultBlockingTimeoutMs, a pumped one waits without limit (it blocks no one).
    int32_t timeoutMs = 0;
    // A response body longer than this ends the transfer with a transport error before more is
    // buffered; zero means no limit.
    std::size_t maxBodyBytes = 0;
};

struct HttpResponse {
    int32_t statusCode = 0;  // 0 when there was no response
    std::string statusText;  // the reason phrase ("Not Found"); HTTP/2 servers send none
    HttpHeaders headers;     // of the final response, in the order received
    // With a transport error, what arrived before it (nothing when it was the size limit).
    Bytes body;
    std::string error;  // transport error text; empty when a response arrived
    // The request could not be sent as given (a malformed URL, method or header): the caller's
    // mistake, not the network's. Comes with a transport error.
    bool invalidRequest = false;

    bool hasTransportError() const { return !error.empty(); }
    // A transport error or a status of 400 or above.
    bool failed() const { return hasTransportError() || statusCode >= 400; }
    std::string_view bodyText() const { return AsText(body); }
    // The first header of that name, compared without regard to case.
    std::optional<std::string> Header(std::string_view name) const;
};

struct Cookie {
    std::string domain;
    bool includeSubdomains = false;
    std::string path;
    bool secure = false;
    bool httpOnly = false;
    int64_t expires = 0;  // Unix seconds; 0 for a session cookie
    std::string name;
    std::string value;
};

// Cookies kept between blocking requests: the jar takes the cookies a response sets and sends the
// matching ones with later requests. Safe to share between threads; two requests running at once
// with one jar each store their view at the end, the last one winning.
class CookieJar {
public:
    std::vector<Cookie> cookies() const;
    std::size_t size() const;
    void Clear();
    // One cookie per line in the Netscape cookie-file format, for keeping a jar across runs.
    std::vector<std::string> ExportLines() const;
    void ImportLines(std::vector<std::string> lines);

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// `baseUrl` with `relativePath` appended, each "/"-separated segment percent-encoded (a space
// becomes %20, "%" becomes %25). Characters the base itself may not carry raw are encoded too;
// its "%XX" escapes, query and fragment are kept.
std::string JoinUrlPath(std::string_view baseUrl, std::string_view relativePath);
// `url` with every character a URL may not carry raw (space, control, non-ASCII, "<>\"^`{|}")
// percent-encoded; everything else, "%XX" escapes included, as it was.
std::string EncodeUrlCharacters(std::string_view url);

// `url` as it may be shown or logged: a user name and password in its authority
// ("http://user:pw@host/") become "***" ("http://***@host/"); anything else stays as it was.
std::string RedactUrl(std::string_view url);
// True for an absolute http:// or https:// URL with a host (and a port of digits, if any) and
// no space or control character: one a request can be made to.
bool IsWellFormedHttpUrl(std::string_view url);

// Blocks the calling thread until the response or a transport error.
HttpResponse SendHttpRequest(const HttpRequest& request, CookieJar* cookies = nullptr);

// A request in flight. Start() returns at once; the transfer advances while someone pumps:
// WebRequest::PumpAll() from the frame loop (Application::PumpFrame() does it), or Wait().
// Dropping the last handle to an unfinished request aborts it.
class WebRequest {
public:
    static WebRequest Start(HttpRequest request);

    WebRequest() = default;  // no request: done, with a transport error
    ~WebRequest();
    WebRequest(WebRequest&&) noexcept;
    WebRequest& operator=(WebRequest&&) noexcept;
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    bool isDone() const;
    // Once done the response no longer changes; before that it is empty.
    const HttpResponse& response() const;
    int32_t statusCode() const;
    std::string error() const;
    const std::string& url() const;

    // Pumps until this request is done or the time has passed; true when it is done.
    bool Wait(int32_t timeoutMs);
    // Ends the transfer now with the transport error "aborted" (or `reason`); the response keeps
    // the part of the body that had arrived.
    void Abort(std::string_view reason = "aborted");

    // Advances every request in flight without blocking.
    static void PumpAll();
    static std::size_t inFlightCount();

    struct State;

private:
    explicit WebRequest(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace engine
