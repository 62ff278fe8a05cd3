// Every request form of the HTTP service against servers that misbehave: each takes its own
// failure path within its time-out, and the failure says why.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "engine/testing/TestWorld.h"
#include "network/HttpComponent.h"
#include "tests/support/RawHttpServer.h"

namespace gk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Serves as both limits in Settings() and as the argument of the blocking POST and PUT, so the six
// forms share one time-out. The test then allows 400 + 1500 = 1900 ms.
constexpr int32_t kTimeoutMs = 400;

// What a misbehaving server does once it has read a request.
enum class Fault {
    StallBeforeHeaders,
    StallMidBody,
    ResetMidBody,
    GarbageStatusLine,
    EmptyClose,
    HugeContentLength,
    BadChunkSize,
    HeaderFlood,
    DrippedBody,
    RedirectLoop,
    NotFound,
    ServerError,
    // The test takes a ClosedPort for this value instead of a FaultServer; its case in Answer()
    // just keeps the switch complete.
    RefusedPort,
    GiantHeader,
};

// A loopback server that answers every connection with one fault.
class FaultServer {
public:
    explicit FaultServer(Fault fault) : fault_(fault) {
        // BindLoopback gives the descriptor and fills port_, so Url() works once the constructor
        // is done. The thread starts last because Serve() reads the other members.
        fd_ = voltwing::testing::BindLoopback(true, port_);
        thread_ = std::thread([this] { Serve(); });
    }
    // The join has to come before the close: a descriptor closed under a running Serve() could be
    // reused by the process and polled by mistake. Setting stop_ first is what lets the join
    // return.
    ~FaultServer() {
        stop_ = true;
        thread_.join();
        close(fd_);
    }
    FaultServer(const FaultServer&) = delete;
    FaultServer& operator=(const FaultServer&) = delete;

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    // Takes one connection at a time: reads the request, answers, closes. Polling for 20 ms
    // instead of blocking in accept lets the loop notice stop_.
    void Serve() {
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            // The request is drained before the answer, since closing a TCP socket with unread
            // input sends a reset, and EmptyClose would then look like ResetMidBody.
            ReadRequest(client);
            Answer(client);
            close(client);
        }
    }

    // Reads until the end of the headers and the body they announce, or a pause.
    void ReadRequest(int client) {
        std::string data;
        char buffer[4096];
        for (;;) {
            pollfd c{client, POLLIN, 0};
            if (poll(&c, 1, 500) <= 0) return;
            const ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            data.append(buffer, static_cast<size_t>(n));
            const auto end = data.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            std::size_t length = 0;
            std::string head = data.substr(0, end);
            // Header names ignore case, so the head is lowered first. The line break in the search
            // text keeps a longer name that ends in "content-length" from matching.
            for (char& ch : head) ch = static_cast<char>(std::tolower(ch));
            if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos) {
                // 17 is the length of the search text: two bytes of line break and fifteen of
                // "content-length:". stoul skips the blank that follows and stops at the line's
                // end.
                length = std::stoul(head.substr(at + 17));
            }
            // With the headers ending at 150 and a length of 11, the request is whole at 150 + 4 +
            // 11 = 165 bytes; the 4 are the blank line's.
            if (data.size() >= end + 4 + length) return;
        }
    }

    // False once the client has gone or the server stops; never blocks past either.
    bool Send(int client, std::string_view bytes) {
        while (!bytes.empty()) {
            if (stop_) return false;
            pollfd c{client, POLLOUT, 0};
            if (poll(&c, 1, 20) <= 0) continue;
            if (c.revents & (POLLERR | POLLHUP)) return false;
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the test program. MSG_DONTWAIT sends what fits, and the loop goes on
            // with the rest.
            const ssize_t n = send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Keeps the connection open until the client closes it or the server stops.
    void Hold(int client, std::chrono::milliseconds most = 10s) {
        // The 10 s default lies far past the 1900 ms the test allows, so the client has to be the
        // one to give up.
        const auto until = Clock::now() + most;
        char buffer[256];
        while (!stop_ && Clock::now() < until) {
            pollfd c{client, POLLIN, 0};
            if (poll(&c, 1, 20) > 0 && recv(client, buffer, sizeof buffer, MSG_DONTWAIT) == 0) {
                return;
            }
        }
    }

    // Returning makes Serve() close the connection, so a fault that must keep the client waiting
    // has to stay in Hold().
    void Answer(int client) {
        switch (fault_) {
            case Fault::StallBeforeHeaders:
                Hold(client);
                break;
            case Fault::StallMidBody:
                if (Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial")) {
                    Hold(client);
                }
                break;
            case Fault::ResetMidBody: {
                Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial");
                // Gives the client time to take in the headers and the first bytes, which a reset
                // could otherwise discard unread.
                std::this_thread::sleep_for(20ms);
                // Closing with a zero linger time sends a reset instead of an orderly end.
                linger reset{1, 0};
                setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                break;
            }
            case Fault::GarbageStatusLine:
                Send(client, "SSH-2.0-not-http\r\n\x01\x02\xff garbage\r\n\r\n");
                break;
            case Fault::EmptyClose:
                break;
            case Fault::HugeContentLength:
                // 2147483648 is 2^31, one more than a signed 32-bit integer holds. The client may
                // refuse the length or wait for the rest until its time-out; kFaults accepts both.
                if (Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 2147483648\r\n\r\nstart")) {
                    Hold(client);
                }
                break;
            case Fault::BadChunkSize:
                // A chunk size must be hexadecimal and "zz" is not. The rest of the framing is
                // well formed, so the size is the sole fault.
                Send(
                    client,
                    "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nbody\r\n0\r\n\r\n");
                break;
            case Fault::HeaderFlood: {
                if (!Send(client, "HTTP/1.1 200 OK\r\n")) break;
                const std::string header = "X-Flood: " + std::string(100, 'f') + "\r\n";
                // Each line is 9 + 100 + 2 = 111 bytes, so up to 11.1 MB of headers go out with no
                // blank line to end them. The loop stops early once Send() finds the client gone.
                for (int i = 0; i < 100000 && Send(client, header); ++i) {
                }
                Hold(client);
                break;
            }
            case Fault::DrippedBody:
                if (!Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n")) break;
                for (int i = 0; i < 50 && Send(client, "x"); ++i) {
                    // At a byte a second the whole body would take some 50 s. Each second is
                    // waited in 10 ms steps so that the destructor is not held up by it.
                    const auto next = Clock::now() + 1s;
                    while (!stop_ && Clock::now() < next) std::this_thread::sleep_for(10ms);
                }
                break;
            case Fault::RedirectLoop:
                // Every path gets this same answer, so following /loop leads to another 302.
                // "Connection: close" sends the client back on a new connection, which Serve()
                // takes once this one is closed.
                Send(client,
                     "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n"
                     "Connection: close\r\n\r\n");
                break;
            case Fault::NotFound:
                Send(client,
                     "HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\nConnection: close\r\n\r\n"
                     "missing");
                break;
            case Fault::ServerError:
                Send(client,
                     "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 6\r\n"
                     "Connection: close\r\n\r\nbroken");
                break;
            case Fault::RefusedPort:
                break;
            case Fault::GiantHeader:
                // 300 * 1024 = 307200 bytes in one header, three times the 102400 named in
                // kFaults. The answer is otherwise an ordinary success.
                Send(client, "HTTP/1.1 200 OK\r\nX-Giant: " + std::string(300 * 1024, 'g') +
                                 "\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                break;
        }
    }

    Fault fault_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

enum class Form { RoutineGet, RoutinePost, RoutinePut, BlockingGet, BlockingPost, BlockingPut };

struct FaultCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    Fault fault;
    // What the failure's text must say (a search, case ignored).
    const char* says;
};

const char* FormName(Form form) {
    switch (form) {
        case Form::RoutineGet:
            return "RoutineGet";
        case Form::RoutinePost:
            return "RoutinePost";
        case Form::RoutinePut:
            return "RoutinePut";
        case Form::BlockingGet:
            return "BlockingGet";
        case Form::BlockingPost:
            return "BlockingPost";
        case Form::BlockingPut:
            return "BlockingPut";
    }
    return "?";
}

// Reduces each form's way of reporting to one optional text, so that a single test body can judge
// all six. The world is declared before the HTTP component and so outlives it.
class HttpFault : public ::testing::TestWithParam<std::tuple<FaultCase, Form>> {
protected:
    HttpFault() : http_(Settings()) {}

    // The routine forms and the blocking GET get no time-out in their calls, so these settings are
    // their limit. Static, because it runs while the fixture is still being built.
    static HttpSettings Settings() {
        HttpSettings settings;
        settings.blockingGetLimitMs = kTimeoutMs;
        settings.routineTimeoutMs = kTimeoutMs;
        return settings;
    }

    // The failure text of one request, or nullopt when the form answered success.
    std::optional<std::string> Send(Form form, const std::string& url) {
        const engine::JsonValue body = {{"score", 1}};
        switch (form) {
            case Form::RoutineGet:
            case Form::RoutinePost:
            case Form::RoutinePut:
                return SendRoutine(form, url, body);
            case Form::BlockingGet: {
                auto answer = http_.TrySendHttpGet(url);
                if (answer) return std::nullopt;
                return answer.error();
            }
            case Form::BlockingPost: {
                auto answer = http_.TrySendBlocking(url, body, HTTP_SIGN_TYPE::NOT_SIGN, nullptr,
                                                    kTimeoutMs, std::nullopt);
                if (answer) return std::nullopt;
                return answer.error();
            }
            // The result is never nullopt here, so a wrong success shows in the text search and
            // not in the ASSERT_TRUE.
            case Form::BlockingPut:
                // This form answers the failure's text in place of a body; no fault server ever
                // sends a body worth keeping, so whatever comes back is that text.
                return http_.SendHttpPut(url, body, HTTP_SIGN_TYPE::NOT_SIGN, nullptr, kTimeoutMs);
        }
        return std::nullopt;
    }

    // Starts the request, then steps the world until a callback has run or 5 s have passed, which
    // lets the test treat the routine forms like the blocking ones.
    std::optional<std::string> SendRoutine(Form form, const std::string& url,
                                           const engine::JsonValue& body) {
        std::optional<std::string> failure;
        bool succeeded = false;
        auto onResult = [&](const std::string&) { succeeded = true; };
        auto onFailure = [&](const std::string& text) { failure = text; };
        if (form == Form::RoutineGet) {
            http_.SendHttpGet(url, onResult, HTTP_SIGN_TYPE::NOT_SIGN, onFailure);
        } else if (form == Form::RoutinePost) {
            http_.SendHttpPost(url, body, onResult, HTTP_SIGN_TYPE::NOT_SIGN, onFailure);
        } else {
            http_.SendHttpPut(url, body, onResult, HTTP_SIGN_TYPE::NOT_SIGN, onFailure);
        }
        const auto deadline = Clock::now() + 5s;
        while (!failure && !succeeded && Clock::now() < deadline) {
            tw_.Step();
            std::this_thread::sleep_for(1ms);
        }
        // A text and not nullopt, which the caller would take for success.
        if (!failure && !succeeded) return "<the routine never ended>";
        return failure;
    }

    engine::testing::TestWorld tw_;
    HttpComponent http_;
};

TEST_P(HttpFault, FailsWithinItsTimeOutAndSaysWhy) {
    const auto& [c, form] = GetParam();
    // One of the two is filled, and it lives to the end of the test, so the server outlasts the
    // request.
    std::optional<FaultServer> server;
    std::optional<voltwing::testing::ClosedPort> refused;
    std::string url;
    if (c.fault == Fault::RefusedPort) {
        refused.emplace();
        url = refused->Url("/thing");
    } else {
        server.emplace(c.fault);
        url = server->Url("/thing");
    }

    const auto start = Clock::now();
    const std::optional<std::string> failure = Send(form, url);
    const auto took = Clock::now() - start;

    // Has to be an ASSERT, as the lines below dereference the optional.
    ASSERT_TRUE(failure) << "answered success";
    EXPECT_TRUE(std::regex_search(*failure, std::regex(c.says, std::regex::icase)))
        << "says: " << *failure;
    // A time-out names the request it ended.
    if (c.fault == Fault::StallBeforeHeaders || c.fault == Fault::DrippedBody) {
        EXPECT_NE(failure->find(url), std::string::npos) << *failure;
    }
    // The time-out, with room for a loaded machine; nothing waits for the transport's default.
    EXPECT_LT(took, std::chrono::milliseconds(kTimeoutMs) + 1500ms) << *failure;
}

const FaultCase kFaults[] = {
    {"StallBeforeHeaders", Fault::StallBeforeHeaders, "time|within"},
    {"StallMidBody", Fault::StallMidBody, "time|within"},
    {"ResetMidBody", Fault::ResetMidBody, "reset|recv|receiv|partial"},
    {"GarbageStatusLine", Fault::GarbageStatusLine, "HTTP|header|weird|unsupported"},
    {"EmptyClose", Fault::EmptyClose, "empty|nothing|no data"},
    {"HugeContentLength", Fault::HugeContentLength, "limit|large|time|within"},
    {"BadChunkSize", Fault::BadChunkSize, "chunk"},
    {"HeaderFlood", Fault::HeaderFlood, "header|large|time|within"},
    {"DrippedBody", Fault::DrippedBody, "time|within"},
    {"RedirectLoop", Fault::RedirectLoop, "redirect"},
    {"NotFound", Fault::NotFound, "404"},
    {"ServerError", Fault::ServerError, "500"},
    {"RefusedPort", Fault::RefusedPort, "refused|connect"},
    // The server's doing: not a machine out of memory.
    {"GiantHeader", Fault::GiantHeader, "a response header is larger than the limit of 102400"},
};

// 14 faults times 6 forms give 84 tests, with names such as "NotFound_BlockingPut".
INSTANTIATE_TEST_SUITE_P(
    EveryForm, HttpFault,
    ::testing::Combine(::testing::ValuesIn(kFaults),
                       ::testing::Values(Form::RoutineGet, Form::RoutinePost, Form::RoutinePut,
                                         Form::BlockingGet, Form::BlockingPost, Form::BlockingPut)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + FormName(std::get<1>(info.param));
    });

}  // namespace
}  // namespace gk
