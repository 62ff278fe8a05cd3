// HTTP in the browser sits on its fetch: requests run on the page's event loop and finish between
// frames, with the browser following redirects and keeping cookies. A page without threads cannot
// block for an answer, so the blocking forms end at once with an error saying so.
#if defined(__EMSCRIPTEN__)
#include <emscripten/fetch.h>
#include <fmt/format.h>

#include <cstring>
#include <unordered_map>

#include "engine/platform/Application.h"
#include "engine/platform/Encoding.h"
#include "engine/platform/Http.h"
#include "engine/platform/detail/HttpState.h"

namespace engine {

namespace {

// Requests in flight, by their state: the fetch callbacks find their request here, and a
// request the caller abandoned is dropped here when it finishes.
std::unordered_map<WebRequest::State*, std::shared_ptr<WebRequest::State>>& InFlight() {
    static std::unordered_map<WebRequest::State*, std::shared_ptr<WebRequest::State>> requests;
    return requests;
}

HttpResponse TransportError(const HttpRequest& request, std::string_view why) {
    HttpResponse response;
    response.error = fmt::format("{} failed: {}", http_detail::Describe(request), why);
    return response;
}

HttpHeaders ResponseHeaders(emscripten_fetch_t* fetch) {
    HttpHeaders headers;
    const std::size_t length = emscripten_fetch_get_response_headers_length(fetch);
    if (length == 0) return headers;
    std::string text(length + 1, '\0');
    emscripten_fetch_get_response_headers(fetch, text.data(), text.size());
    char** pairs = emscripten_fetch_unpack_response_headers(text.c_str());
    if (!pairs) return headers;
    // The unpacked value keeps the blank after the colon and the line's CR LF.
    for (char** p = pairs; p[0] && p[1]; p += 2)
        headers.emplace_back(std::string(http_detail::TrimHeaderSpace(p[0])),
                             std::string(http_detail::TrimHeaderSpace(p[1])));
    emscripten_fetch_free_unpacked_response_headers(pairs);
    return headers;
}

// Both outcomes end here: the browser reports an HTTP error status through onerror too, with the
// status set, and a failure to reach the server with a status of 0.
void OnDone(emscripten_fetch_t* fetch) {
    auto it = InFlight().find(static_cast<WebRequest::State*>(fetch->userData));
    if (it == InFlight().end()) {  // abandoned meanwhile
        emscripten_fetch_close(fetch);
        return;
    }
    std::shared_ptr<WebRequest::State> state = std::move(it->second);
    InFlight().erase(it);
    state->transfer = nullptr;
    const HttpRequest& request = state->request;
    HttpResponse response;
    if (fetch->status == 0) {
        response = TransportError(request,
                                  "the browser could not reach the server (network "
                                  "error, refused connection, time-out or a blocked "
                                  "cross-origin request)");
    } else if (request.maxBodyBytes > 0 && fetch->numBytes > request.maxBodyBytes) {
        response = TransportError(request, fmt::format("the response body is larger than {} bytes",
                                                       request.maxBodyBytes));
    } else {
        response.statusCode = fetch->status;
        response.statusText = fetch->statusText;
        response.headers = ResponseHeaders(fetch);
        const auto* data = reinterpret_cast<const uint8_t*>(fetch->data);
        if (data) response.body.assign(data, data + fetch->numBytes);
    }
    emscripten_fetch_close(fetch);
    state->Finish(std::move(response));
}

}  // namespace

HttpResponse SendHttpRequest(const HttpRequest& request, CookieJar*) {
    return TransportError(request,
                          "the browser cannot wait for a response; start a WebRequest instead");
}

WebRequest WebRequest::Start(HttpRequest request) {
    Application::InstallFramePump();
    auto state = std::make_shared<State>();
    state->request = std::move(request);
    const HttpRequest& r = state->request;
    if (std::string invalid = http_detail::ValidateRequest(r); !invalid.empty()) {
        HttpResponse response = TransportError(r, invalid);
        response.invalidRequest = true;
        state->Finish(std::move(response));
        return WebRequest(std::move(state));
    }
    if (r.method.size() >= sizeof(emscripten_fetch_attr_t::requestMethod)) {
        HttpResponse response = TransportError(r, "the method name is too long");
        response.invalidRequest = true;
        state->Finish(std::move(response));
        return WebRequest(std::move(state));
    }

    emscripten_fetch_attr_t attr;
    emscripten_fetch_attr_init(&attr);
    std::strncpy(attr.requestMethod, r.method.c_str(), sizeof(attr.requestMethod) - 1);
    attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
    attr.timeoutMSecs = r.timeoutMs > 0 ? static_cast<unsigned long>(r.timeoutMs) : 0;
    attr.onsuccess = OnDone;
    attr.onerror = OnDone;
    attr.userData = state.get();
    // Name, value, ..., null; the fetch copies them before it returns. A page may not set Date
    // (the browser drops it), so a signed request's date travels as X-Date, where a collector
    // that serves pages reads it instead.
    std::vector<const char*> headers;
    for (const auto& [name, value] : r.headers) {
        headers.push_back(EqualsIgnoreAsciiCase(name, "Date") ? "X-Date" : name.c_str());
        headers.push_back(value.c_str());
    }
    headers.push_back(nullptr);
    attr.requestHeaders = headers.data();
    if (!r.body.empty()) {
        attr.requestData = reinterpret_cast<const char*>(r.body.data());
        attr.requestDataSize = r.body.size();
    }
    InFlight().emplace(state.get(), state);
    emscripten_fetch_t* fetch = emscripten_fetch(&attr, r.url.c_str());
    // The callbacks may have run already (a failure found at once).
    if (InFlight().count(state.get())) state->transfer = fetch;
    return WebRequest(std::move(state));
}

void WebRequest::PumpAll() {
    // The browser advances the transfers between frames.
}

std::size_t WebRequest::inFlightCount() {
    return InFlight().size();
}

bool WebRequest::Wait(int32_t) {
    // Waiting would hold up the very loop that delivers the answer: report where it stands.
    return isDone();
}

void WebRequest::Abort(std::string_view reason) {
    if (!state_ || isDone()) return;
    // The transfer runs on to its end, where its answer is dropped: closing a fetch in flight
    // is not certain to keep its callbacks from running on what was freed.
    InFlight().erase(state_.get());
    state_->transfer = nullptr;
    state_->Finish(TransportError(state_->request, reason));
}

}  // namespace engine
#endif
