// The browser build has no HTTP transport yet (it would sit on the browser's fetch): every
// request ends at once with a transport error saying so.
#if defined(__EMSCRIPTEN__)
#include <fmt/format.h>

#include "engine/platform/Http.h"
#include "engine/platform/detail/HttpState.h"

namespace engine {

namespace {
HttpResponse Unsupported(const HttpRequest& request) {
    HttpResponse response;
    response.error = fmt::format("{} failed: HTTP requests are not supported in this build",
                                 http_detail::Describe(request));
    return response;
}
}  // namespace

HttpResponse SendHttpRequest(const HttpRequest& request, CookieJar*) {
    return Unsupported(request);
}

WebRequest WebRequest::Start(HttpRequest request) {
    auto state = std::make_shared<State>();
    state->request = std::move(request);
    state->Finish(Unsupported(state->request));
    return WebRequest(std::move(state));
}

void WebRequest::PumpAll() {}
std::size_t WebRequest::inFlightCount() {
    return 0;
}
bool WebRequest::Wait(int32_t) {
    return isDone();
}
void WebRequest::Abort(std::string_view) {}

}  // namespace engine
#endif
