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
// Without the blanks around it and the line ending after it: a header's name or value as read
// off the wire.
std::string_view TrimHeaderSpace(std::string_view text);
// "GET http://host/path"
std::string Describe(const HttpRequest& request);
// True for the statuses whose Location is followed: 301, 302, 303, 307, 308.
bool IsRedirect(int32_t status);
// The request a redirect with `status` to the absolute `location` leads to: 303 (and 301 or 302
// after a POST) turn it into a GET without the body and the headers that described or signed it;
// 307 and 308 keep it whole. Credentials and cookies stay behind when the origin changes.
HttpRequest Redirected(const HttpRequest& from, int32_t status, std::string location);

}  // namespace http_detail

}  // namespace engine
