// HTTP transports on libcurl: easy handles for blocking requests, one multi handle for the
// requests the frame loop pumps.
#if !defined(__EMSCRIPTEN__)
#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "engine/platform/Application.h"
#include "engine/platform/Http.h"
#include "engine/platform/detail/HttpState.h"

namespace engine {

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool HasHeader(const HttpHeaders& headers, std::string_view name) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::any_of(headers.begin(), headers.end(), [&](const auto& header) {
        const std::string& key = header.first;
        return key.size() == name.size() &&
               std::equal(key.begin(), key.end(), name.begin(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    });
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline`, at least 1 while any are; 0 once it has passed.
int32_t MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return static_cast<int32_t>(std::min<std::int64_t>(left, INT32_MAX));
}

// One exchange on one easy handle, for either transport. Redirects are followed by hand, one
// transfer per hop, so that each hop carries only the headers that fit it.
struct Transfer {
    const HttpRequest* request = nullptr;
    HttpRequest hop;  // the request of this hop, when it is a redirect's
    int redirects = 0;
    std::optional<Clock::time_point> deadline;  // of the whole exchange
    std::string location;                       // where a redirect response points
    bool invalid = false;                       // Configure refused the request as malformed
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    HttpResponse response;
    bool outOfMemory = false;
    bool tooLarge = false;
    std::shared_ptr<WebRequest::State> state;  // set for pumped requests

    Transfer() = default;
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    ~Transfer() {
        if (easy != nullptr) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);
    }

    static std::size_t OnBody(char* data, std::size_t size, std::size_t count,
                              void* self) noexcept {
        auto* transfer = static_cast<Transfer*>(self);
        const std::size_t length = size * count;
        const std::size_t limit = transfer->request ? transfer->request->maxBodyBytes : 0;
        if (limit > 0 && transfer->response.body.size() + length > limit) {
            transfer->tooLarge = true;
            return 0;  // curl stops with a write error
        }
        try {
            auto& body = transfer->response.body;
            body.insert(body.end(), reinterpret_cast<std::uint8_t*>(data),
                        reinterpret_cast<std::uint8_t*>(data) + length);
        } catch (...) {
            transfer->outOfMemory = true;
            return 0;  // curl stops with a write error
        }
        return length;
    }

    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count,
                                void* self) noexcept {
        auto* transfer = static_cast<Transfer*>(self);
        const std::size_t length = size * count;
        try {
            transfer->AddHeaderLine(std::string_view(data, length));
        } catch (...) {
            transfer->outOfMemory = true;
            return 0;
        }
        return length;
    }

    void AddHeaderLine(std::string_view line) {
        auto& headers = response.headers;
        if (line.substr(0, 5) == "HTTP/") {
            // A new response begins (after a redirect or an interim 1xx): only the last one counts.
            headers.clear();
            // "HTTP/1.1 404 Not Found": the words after the code.
            const std::string_view status = http_detail::TrimHeaderSpace(line);
            const auto code = status.find(' ');
            const auto reason = code == std::string_view::npos ? code : status.find(' ', code + 1);
            response.statusText =
                reason == std::string_view::npos
                    ? std::string()
                    : std::string(http_detail::TrimHeaderSpace(status.substr(reason + 1)));
            return;
        }
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            const std::string_view more = http_detail::TrimHeaderSpace(line);
            if (!headers.empty() && !more.empty()) {
                headers.back().second += ' ';
                headers.back().second += more;
            }
            return;
        }
        const std::string_view text = http_detail::TrimHeaderSpace(line);
        const auto colon = text.find(':');
        if (text.empty() || colon == std::string_view::npos) return;
        headers.emplace_back(std::string(http_detail::TrimHeaderSpace(text.substr(0, colon))),
                             std::string(http_detail::TrimHeaderSpace(text.substr(colon + 1))));
    }

    // Empty when the handle is ready to run.
    std::string Configure(const HttpRequest& source, CookieJar* jar, int32_t timeoutMs) {
        request = &source;
        if (std::string problem = http_detail::ValidateRequest(source); !problem.empty()) {
            invalid = true;
            return problem;
        }
        GlobalInit();
        easy = curl_easy_init();
        if (easy == nullptr) {
            return fmt::format("{}: cannot create an HTTP client handle",
                               http_detail::Describe(source));
        }

        bool ok = true;
        auto set = [&](CURLoption option, auto value) {
            ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
        };
        set(CURLOPT_ERRORBUFFER, errorBuffer);
        set(CURLOPT_URL, source.url.c_str());
        set(CURLOPT_NOSIGNAL, 1L);
        set(CURLOPT_PROTOCOLS_STR, "http,https");
        set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        set(CURLOPT_FOLLOWLOCATION, 0L);
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (timeoutMs > 0) set(CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
        set(CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
        set(CURLOPT_WRITEDATA, this);
        set(CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
        set(CURLOPT_HEADERDATA, this);

        const std::string& method = source.method;
        const bool sendsBody = !source.body.empty() || (method != "GET" && method != "HEAD" &&
                                                        method != "DELETE" && method != "OPTIONS");
        if (method == "HEAD" && source.body.empty()) {
            set(CURLOPT_NOBODY, 1L);
        } else if (sendsBody) {
            // Zero-length bodies still need a pointer, and curl must not read them as C strings.
            static const char kEmpty = 0;
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(source.body.size()));
            set(CURLOPT_POSTFIELDS,
                source.body.empty() ? &kEmpty : reinterpret_cast<const char*>(source.body.data()));
            if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
        } else if (method != "GET") {
            set(CURLOPT_CUSTOMREQUEST, method.c_str());
        }

        auto append = [&](const std::string& line) {
            curl_slist* grown = curl_slist_append(headers, line.c_str());
            if (grown == nullptr) {
                ok = false;
            } else {
                headers = grown;
            }
        };
        for (const auto& [name, value] : source.headers) {
            // "Name;" is curl's way to send a header with an empty value.
            append(value.empty() ? name + ";" : name + ": " + value);
        }
        // Send exactly the caller's headers: no form content type for raw bodies, no
        // "Expect: 100-continue" round trip for large ones.
        if (sendsBody && !HasHeader(source.headers, "Content-Type")) append("Content-Type:");
        if (!HasHeader(source.headers, "Expect")) append("Expect:");
        set(CURLOPT_HTTPHEADER, headers);

        if (jar != nullptr) {
            set(CURLOPT_COOKIEFILE, "");  // turns the cookie engine on without reading a file
            for (const std::string& line : jar->ExportLines()) {
                set(CURLOPT_COOKIELIST, line.c_str());
            }
        }
        if (!ok) {
            return fmt::format("{}: the HTTP client refused an option",
                               http_detail::Describe(source));
        }
        return {};
    }

    // Fills in the status or the transport error once curl has finished.
    HttpResponse Complete(CURLcode code, CookieJar* jar) {
        if (code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            response.statusCode = static_cast<int32_t>(status);
            char* target = nullptr;
            if (http_detail::IsRedirect(response.statusCode) &&
                curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &target) == CURLE_OK &&
                target != nullptr) {
                location = target;
            }
            if (jar != nullptr) {
                curl_slist* list = nullptr;
                if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
                    std::vector<std::string> lines;
                    for (curl_slist* item = list; item != nullptr; item = item->next)
                        lines.emplace_back(item->data);
                    curl_slist_free_all(list);
                    jar->ImportLines(std::move(lines));
                }
            }
            return std::move(response);
        }
        HttpResponse failed;
        // Only the first hop's URL is the caller's; a redirect's is the server's doing. Once
        // connected, an unsupported protocol is the server's reply (no HTTP status line).
        char* peer = nullptr;
        const bool connected = curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &peer) == CURLE_OK &&
                               peer != nullptr && *peer != '\0';
        failed.invalidRequest = redirects == 0 && !connected &&
                                (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL);
        if (!tooLarge) failed.body = std::move(response.body);
        // Once connected, curl's "Out of memory" is its answer to a header line longer than it
        // takes (CURL_MAX_HTTP_HEADER): the server's doing, not the machine's.
        const bool headerTooLarge = connected && code == CURLE_OUT_OF_MEMORY && !outOfMemory;
        const std::string summary =
            tooLarge         ? fmt::format("the response body is larger than the limit of {} bytes",
                                           request->maxBodyBytes)
            : outOfMemory    ? std::string("out of memory while receiving the response")
            : headerTooLarge ? fmt::format("a response header is larger than the limit of {} bytes",
                                           CURL_MAX_HTTP_HEADER)
                             : std::string(curl_easy_strerror(code));
        const std::string_view detail = errorBuffer;
        failed.error = detail.empty() || outOfMemory || tooLarge || detail == summary
                           ? fmt::format("{} failed: {}", http_detail::Describe(*request), summary)
                           : fmt::format("{} failed: {} ({})", http_detail::Describe(*request),
                                         summary, detail);
        return failed;
    }
};

HttpResponse Refused(std::string message, bool invalidRequest = false) {
    HttpResponse response;
    response.error = std::move(message);
    response.invalidRequest = invalidRequest;
    return response;
}

// The transfer for the next hop of `done`, or a response that ends the exchange: a redirect past
// the limit, or no time left for another hop.
std::variant<std::unique_ptr<Transfer>, HttpResponse> NextHop(const Transfer& done, int32_t status,
                                                              CookieJar* jar) {
    if (done.redirects == kMaxRedirects) {
        return Refused(fmt::format("{} failed: more than {} redirects",
                                   http_detail::Describe(*done.request), kMaxRedirects));
    }
    auto next = std::make_unique<Transfer>();
    next->hop = http_detail::Redirected(*done.request, status, done.location);
    next->redirects = done.redirects + 1;
    next->deadline = done.deadline;
    int32_t timeoutMs = 0;
    if (next->deadline) {
        timeoutMs = MillisecondsLeft(*next->deadline);
        if (timeoutMs == 0) {
            return Refused(fmt::format("{} failed: no response within the time limit",
                                       http_detail::Describe(next->hop)));
        }
    }
    if (std::string problem = next->Configure(next->hop, jar, timeoutMs); !problem.empty()) {
        return Refused(std::move(problem));
    }
    return next;
}

// The multi handle and the transfers it runs. Immortal, so requests still in flight at exit
// never meet a destroyed transport.
class Pump {
public:
    static Pump& Get() {
        static Pump* pump = new Pump();
        return *pump;
    }

    void Add(const std::shared_ptr<WebRequest::State>& state) {
        auto transfer = std::make_unique<Transfer>();
        const int32_t timeoutMs = state->request.timeoutMs;
        if (timeoutMs > 0) transfer->deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string problem = transfer->Configure(state->request, nullptr, timeoutMs);
        if (!problem.empty()) {
            state->Finish(Refused(std::move(problem), transfer->invalid));
            return;
        }
        std::lock_guard lock(mutex_);
        if (multi_ == nullptr) multi_ = curl_multi_init();
        if (!QueueLocked(state, std::move(transfer))) return;
        PerformLocked();
    }

    void PumpAll() {
        std::lock_guard lock(mutex_);
        PerformLocked();
    }

    // Waits up to `ms` for network activity, then pumps.
    void PollAndPump(int ms) {
        std::lock_guard lock(mutex_);
        if (transfers_.empty()) return;
        curl_multi_poll(multi_, nullptr, 0, ms, nullptr);
        PerformLocked();
    }

    void Abort(const std::shared_ptr<WebRequest::State>& state, std::string_view reason) {
        std::unique_ptr<Transfer> transfer;
        {
            std::lock_guard lock(mutex_);
            auto* running = static_cast<Transfer*>(state->transfer);
            if (running == nullptr) return;
            auto found = transfers_.find(running->easy);
            if (found == transfers_.end()) return;
            transfer = std::move(found->second);
            transfers_.erase(found);
            curl_multi_remove_handle(multi_, transfer->easy);
            state->transfer = nullptr;
            ReleaseConnectionsIfIdle();
        }
        HttpResponse aborted = Refused(
            fmt::format("{} failed: {}", http_detail::Describe(*transfer->request), reason));
        aborted.body = std::move(transfer->response.body);
        state->Finish(std::move(aborted));
    }

    std::size_t size() {
        std::lock_guard lock(mutex_);
        return transfers_.size();
    }

private:
    // False (and the request finished) when the multi handle will not take the transfer.
    bool QueueLocked(const std::shared_ptr<WebRequest::State>& state,
                     std::unique_ptr<Transfer> transfer) {
        if (multi_ == nullptr || curl_multi_add_handle(multi_, transfer->easy) != CURLM_OK) {
            state->Finish(Refused(fmt::format("{} failed: cannot queue the request",
                                              http_detail::Describe(*transfer->request))));
            return false;
        }
        transfer->state = state;
        state->transfer = transfer.get();
        CURL* easy = transfer->easy;
        transfers_.emplace(easy, std::move(transfer));
        return true;
    }

    void PerformLocked() {
        if (transfers_.empty()) return;
        int running = 0;
        curl_multi_perform(multi_, &running);
        std::vector<std::unique_ptr<Transfer>> nextHops;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            auto found = transfers_.find(message->easy_handle);
            if (found == transfers_.end()) continue;
            std::unique_ptr<Transfer> transfer = std::move(found->second);
            transfers_.erase(found);
            const CURLcode code = message->data.result;
            curl_multi_remove_handle(multi_, transfer->easy);
            transfer->state->transfer = nullptr;
            HttpResponse response = transfer->Complete(code, nullptr);
            if (!transfer->location.empty()) {
                auto next = NextHop(*transfer, response.statusCode, nullptr);
                if (auto* hop = std::get_if<std::unique_ptr<Transfer>>(&next)) {
                    (*hop)->state = transfer->state;
                    nextHops.push_back(std::move(*hop));
                    continue;
                }
                response = std::move(std::get<HttpResponse>(next));
            }
            transfer->state->Finish(std::move(response));
        }
        // Queued after the loop, so the messages read above are all of finished hops.
        for (auto& hop : nextHops) {
            auto state = hop->state;
            QueueLocked(state, std::move(hop));
        }
        if (!nextHops.empty()) curl_multi_perform(multi_, &running);
        ReleaseConnectionsIfIdle();
    }

    // The multi handle keeps finished connections open for reuse, and nothing would close them
    // until the next request: a keep-alive server would hold a socket (and a worker) for us for
    // as long as it allows. Requests that overlap still share connections.
    void ReleaseConnectionsIfIdle() {
        if (!transfers_.empty() || multi_ == nullptr) return;
        curl_multi_cleanup(multi_);
        multi_ = nullptr;
    }

    std::mutex mutex_;
    CURLM* multi_ = nullptr;
    std::map<CURL*, std::unique_ptr<Transfer>> transfers_;
};

}  // namespace

HttpResponse SendHttpRequest(const HttpRequest& request, CookieJar* cookies) {
    // A blocking call always ends: without a limit of its own it gets the default one.
    const int32_t timeoutMs = request.timeoutMs > 0 ? request.timeoutMs : kDefaultBlockingTimeoutMs;
    auto transfer = std::make_unique<Transfer>();
    transfer->deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string problem = transfer->Configure(request, cookies, timeoutMs);
    if (!problem.empty()) return Refused(std::move(problem), transfer->invalid);
    for (;;) {
        HttpResponse response = transfer->Complete(curl_easy_perform(transfer->easy), cookies);
        if (transfer->location.empty()) return response;
        auto next = NextHop(*transfer, response.statusCode, cookies);
        if (auto* done = std::get_if<HttpResponse>(&next)) return std::move(*done);
        transfer = std::move(std::get<std::unique_ptr<Transfer>>(next));
    }
}

WebRequest WebRequest::Start(HttpRequest request) {
    Application::InstallFramePump();
    auto state = std::make_shared<State>();
    state->request = std::move(request);
    Pump::Get().Add(state);
    return WebRequest(std::move(state));
}

void WebRequest::PumpAll() {
    Pump::Get().PumpAll();
}

std::size_t WebRequest::inFlightCount() {
    return Pump::Get().size();
}

bool WebRequest::Wait(int32_t timeoutMs) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (isDone()) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            Pump::Get().PumpAll();
            return isDone();
        }
        Pump::Get().PollAndPump(static_cast<int>(std::min<std::int64_t>(left.count(), 20)));
    }
}

void WebRequest::Abort(std::string_view reason) {
    if (state_) Pump::Get().Abort(state_, reason);
}

}  // namespace engine
#endif
