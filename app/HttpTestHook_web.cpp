// For the browser test: requests sent through the engine's HTTP client on the page's fetch, and
// their answers read back, so the test checks what really went over the wire from the page. Only
// the test build of the bundle has them.
#if defined(__EMSCRIPTEN__) && defined(VOLTWING_TEST_HOOKS)
#include <emscripten/emscripten.h>

#include <map>
#include <optional>
#include <string>

#include "engine/platform/Http.h"
#include "engine/platform/Json.h"

namespace {

struct TestRequest {
    engine::WebRequest pending;
    std::optional<engine::HttpResponse> answer;  // set at once for blocking and malformed ones
};

std::map<int, TestRequest>& Requests() {
    static std::map<int, TestRequest> requests;
    return requests;
}

int g_lastId = 0;

engine::HttpRequest ParseRequest(const engine::JsonValue& j) {
    engine::HttpRequest request;
    request.method = j.value("method", std::string("GET"));
    request.url = j.at("url").get<std::string>();
    for (const auto& header : j.value("headers", engine::JsonValue::array()))
        request.headers.emplace_back(header.at(0).get<std::string>(),
                                     header.at(1).get<std::string>());
    const std::string body = j.value("body", std::string());
    request.body.assign(body.begin(), body.end());
    request.timeoutMs = j.value("timeoutMs", 0);
    request.maxBodyBytes = j.value("maxBodyBytes", std::size_t{0});
    return request;
}

}  // namespace

// Starts the request described by the JSON ({"url", "method", "headers": [[name, value]],
// "body", "timeoutMs", "maxBodyBytes", "blocking"}) and answers its number. A description
// that cannot be read gives a request that is done at once with an error saying why.
extern "C" EMSCRIPTEN_KEEPALIVE int voltwing_test_http_start(const char* description) {
    const int id = ++g_lastId;
    TestRequest& entry = Requests()[id];
    engine::HttpResponse bad;
    bad.invalidRequest = true;
    engine::Result<engine::JsonValue> j = engine::Json::Parse(description ? description : "");
    if (!j) {
        bad.error = "the test request cannot be read: " + j.error();
        entry.answer = std::move(bad);
        return id;
    }
    try {
        engine::HttpRequest request = ParseRequest(*j);
        if (j->value("blocking", false))
            entry.answer = engine::SendHttpRequest(request);
        else
            entry.pending = engine::WebRequest::Start(std::move(request));
    } catch (const engine::JsonValue::exception& e) {
        bad.error = std::string("the test request cannot be read: ") + e.what();
        entry.answer = std::move(bad);
    }
    return id;
}

// Where request `id` stands, as JSON: {"done": false} while in flight, else its status, reason
// phrase, headers, body (as text), transport error and whether the request was invalid. The
// text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* voltwing_test_http_result(int id) {
    static std::string text;
    engine::JsonValue out;
    auto it = Requests().find(id);
    if (it == Requests().end()) {
        out["done"] = true;
        out["error"] = "no test request " + std::to_string(id);
    } else if (!it->second.answer && !it->second.pending.isDone()) {
        out["done"] = false;
    } else {
        const engine::HttpResponse& r =
            it->second.answer ? *it->second.answer : it->second.pending.response();
        out["done"] = true;
        out["status"] = r.statusCode;
        out["statusText"] = r.statusText;
        out["headers"] = engine::JsonValue::array();
        for (const auto& [name, value] : r.headers) out["headers"].push_back({name, value});
        out["body"] = std::string(r.bodyText());
        out["error"] = r.error;
        out["invalidRequest"] = r.invalidRequest;
    }
    // A body need not be UTF-8: the dump writes bad bytes as U+FFFD.
    text = engine::Json::Dump(out);
    return text.c_str();
}
#endif
