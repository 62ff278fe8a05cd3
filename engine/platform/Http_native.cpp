// HTTP transports on libcurl: easy handles for blocking requests, one multi handle for the
// requests the frame loop pumps.
#if !defined(__EMSCRIPTEN__)
#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>

#include "engine/platform/Http.h"
#include "engine/platform/detail/HttpState.h"

namespace engine {

namespace {

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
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

// One exchange on one easy handle, for either transport.
struct Transfer {
    const HttpRequest* request = nullptr;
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
            const std::string_view status = Trim(line);
            const auto code = status.find(' ');
            const auto reason = code == std::string_view::npos ? code : status.find(' ', code + 1);
            response.statusText = reason == std::string_view::npos
                                      ? std::string()
                                      : std::string(Trim(status.substr(reason + 1)));
            return;
        }
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            const std::string_view more = Trim(line);
            if (!headers.empty() && !more.empty()) {
                headers.back().second += ' ';
                headers.back().second += more;
            }
            return;
        }
        const std::string_view text = Trim(line);
        const auto colon = text.find(':');
        if (text.empty() || colon == std::string_view::npos) return;
        headers.emplace_back(std::string(Trim(text.substr(0, colon))),
                             std::string(Trim(text.substr(colon + 1))));
    }

    // Empty when the handle is ready to run.
    std::string Configure(const HttpRequest& source, CookieJar* jar) {
        request = &source;
        if (std::string problem = http_detail::ValidateRequest(source); !problem.empty()) {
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
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, 10L);
        set(CURLOPT_SSL_VERIFYPEER, 1L);
        set(CURLOPT_SSL_VERIFYHOST, 2L);
        if (source.timeoutMs > 0) set(CURLOPT_TIMEOUT_MS, static_cast<long>(source.timeoutMs));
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
        const std::string summary =
            tooLarge      ? fmt::format("the response body is larger than the limit of {} bytes",
                                        request->maxBodyBytes)
            : outOfMemory ? std::string("out of memory while receiving the response")
                          : std::string(curl_easy_strerror(code));
        const std::string_view detail = errorBuffer;
        failed.error = detail.empty() || outOfMemory || tooLarge || detail == summary
                           ? fmt::format("{} failed: {}", http_detail::Describe(*request), summary)
                           : fmt::format("{} failed: {} ({})", http_detail::Describe(*request),
                                         summary, detail);
        return failed;
    }
};

HttpResponse Refused(std::string message) {
    HttpResponse response;
    response.error = std::move(message);
    return response;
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
        std::string problem = transfer->Configure(state->request, nullptr);
        if (!problem.empty()) {
            state->Finish(Refused(std::move(problem)));
            return;
        }
        std::lock_guard lock(mutex_);
        if (multi_ == nullptr) multi_ = curl_multi_init();
        if (multi_ == nullptr || curl_multi_add_handle(multi_, transfer->easy) != CURLM_OK) {
            state->Finish(Refused(fmt::format("{} failed: cannot queue the request",
                                              http_detail::Describe(state->request))));
            return;
        }
        transfer->state = state;
        state->transfer = transfer.get();
        CURL* easy = transfer->easy;
        transfers_.emplace(easy, std::move(transfer));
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

    void Abort(const std::shared_ptr<WebRequest::State>& state) {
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
        state->Finish(
            Refused(fmt::format("{} failed: aborted", http_detail::Describe(state->request))));
    }

    std::size_t size() {
        std::lock_guard lock(mutex_);
        return transfers_.size();
    }

private:
    void PerformLocked() {
        if (transfers_.empty()) return;
        int running = 0;
        curl_multi_perform(multi_, &running);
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
            transfer->state->Finish(transfer->Complete(code, nullptr));
        }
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
    Transfer transfer;
    std::string problem = transfer.Configure(request, cookies);
    if (!problem.empty()) return Refused(std::move(problem));
    return transfer.Complete(curl_easy_perform(transfer.easy), cookies);
}

WebRequest WebRequest::Start(HttpRequest request) {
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

void WebRequest::Abort() {
    if (state_) Pump::Get().Abort(state_);
}

}  // namespace engine
#endif
