#pragma once
// What a WebRequest handle shares with the transport that runs it.
#include <mutex>

#include "engine/platform/Http.h"

namespace engine {

struct WebRequest::State {
    HttpRequest request;  // owned here: the transport reads its body while sending
    mutable std::mutex mutex;
    bool done = false;
    HttpResponse response;
    void* transfer = nullptr;  // the transport's, guarded by the transport's own lock

    void Finish(HttpResponse result) {
        std::lock_guard lock(mutex);
        response = std::move(result);
        done = true;
    }
};

namespace http_detail {

// Checks what can be checked before anything goes on the wire: a URL is present, the method is a
// token, header names are tokens and no header carries a line break. Empty when all is well.
std::string ValidateRequest(const HttpRequest& request);
// "GET http://host/path"
std::string Describe(const HttpRequest& request);

}  // namespace http_detail

}  // namespace engine
