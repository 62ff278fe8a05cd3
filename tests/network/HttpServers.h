/*
 * Gives tests a loopback server whose routes echo, mirror, redirect, set cookies, fail, stall or
 * send large and oddly encoded bodies. The handlers for echo, mirror, missing, cookie and redirect
 * routes store a copy of the request before they answer, so a client that has its response will
 * find the request in received(). A mutex guards that list between the server's threads and the
 * test's. Routes are registered before the server starts, and it is stopped before the list goes
 * away.
 */
#pragma once
// Real HTTP servers on loopback ports for the HTTP service's tests: an httplib server that records
// what it receives, and a raw socket server that keeps each request's bytes, header order
// included.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackServer.h"
#include "tests/support/RawHttpServer.h"

namespace gk::testing {

struct Received {
    std::string method;
    std::string path;
    // Compares names without regard to case and keeps repeated headers as separate entries, which
    // Count relies on.
    std::multimap<std::string, std::string, httplib::detail::ci> headers;
    std::string body;

    // Returns the text "none" for an absent header, the same as for one whose value is "none";
    // Count tells them apart.
    std::string Header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? "none" : it->second;
    }
    size_t Count(const std::string& name) const { return headers.count(name); }
};

class RecordingServer : public voltwing::testing::LoopbackServer {
public:
    static constexpr size_t kBigSize = 3 * 1024 * 1024;

    RecordingServer() {
        using namespace std::chrono_literals;
        // One request per connection: the non-blocking transport only reports a response once
        // its connection closes, so a kept-alive connection would stall each routine request.
        server_.set_keep_alive_max_count(1);
        // The "ok:" prefix shows that the handler ran even when the body is empty, as in a GET.
        auto echo = [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            res.set_content("ok:" + req.body, "text/plain");
        };
        for (const char* path : {"/echo"}) {
            server_.Get(path, echo);
            server_.Post(path, echo);
            server_.Put(path, echo);
        }
        // Answers the request body unchanged, for encodings.
        server_.Post("/mirror", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            res.set_content(req.body, "application/octet-stream");
        });
        auto missing = [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            res.status = 404;
            res.set_content("no such thing", "text/plain");
        };
        server_.Get("/missing", missing);
        server_.Post("/missing", missing);
        server_.Post("/cookie/set", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            res.set_header("Set-Cookie", "session=abc123; Path=/");
            res.set_content("set", "text/plain");
        });
        server_.Post("/cookie/get", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            // Sends back the cookie header as it arrived, so the test can see from the answer
            // whether the client kept the cookie from /cookie/set.
            res.set_content(req.has_header("Cookie") ? req.get_header_value("Cookie") : "none",
                            "text/plain");
        });
        server_.Post(R"(/redirect/(\d+))",
                     [this](const httplib::Request& req, httplib::Response& res) {
                         Record(req);
                         // The status comes from the path: /redirect/307 answers 307 with /echo as
                         // its target. As /echo takes GET, POST and PUT and records the method,
                         // the list shows whether the client repeated the POST or changed it to a
                         // GET.
                         res.set_redirect("/echo", std::stoi(req.matches[1]));
                     });
        auto latin1 = [](const httplib::Request&, httplib::Response& res) {
            // The bytes e9 and ff do not form valid UTF-8 here, and no charset is declared, so the
            // client has to cope with text it cannot take as UTF-8.
            res.set_content(std::string("caf\xe9 \xff"), "text/plain");
        };
        server_.Get("/latin1", latin1);
        server_.Post("/latin1", latin1);
        auto big = [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(kBigSize, 'x'), "text/plain");
        };
        server_.Get("/big", big);
        server_.Post("/big", big);
        auto slow = [this](const httplib::Request&, httplib::Response& res) {
            // The response is filled in only after this returns, so no answer leaves before then.
            HoldUntilStopping();
            res.set_content("late", "text/plain");
        };
        server_.Get("/slow", slow);
        server_.Post("/slow", slow);
        // Comes last so that no request can meet a server with only some of its routes.
        Start();
    }
    // Stops here and not only in the base, because the handlers use mutex_ and received_, which
    // are destroyed before the base's destructor runs.
    ~RecordingServer() override { Stop(); }

    std::vector<Received> received() {
        // Returns a copy made under the lock, so the caller can walk it while further requests
        // arrive.
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    void Record(const httplib::Request& req) {
        Received r;
        r.method = req.method;
        r.path = req.path;
        for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
        r.body = req.body;
        // The entry is built before the lock is taken, which keeps the lock to the append alone.
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(r));
    }

    std::mutex mutex_;
    std::vector<Received> received_;
};

using RawServer = voltwing::testing::RawServer;

using ClosedPort = voltwing::testing::ClosedPort;

}  // namespace gk::testing
