/*
 * Runs the HTTP client against servers on the loopback interface and checks both what the caller
 * gets back and what went over the wire. Most transport tests are parameterised and run twice,
 * once through the blocking call and once through a started request that is pumped frame by frame,
 * and both ways must give the same response. Failures to transfer arrive as status 0 or an error
 * text in the response, while an HTTP error status is an ordinary result. Further tests cover the
 * life of a started request (waiting, aborting, dropping, idle connections), the cookie jar, and
 * URL joining, redaction and validation.
 */
#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/Application.h"
#include "engine/platform/Http.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RawHttpServer.h"

namespace engine {
namespace {

using namespace std::chrono_literals;

// Joins repeated headers with commas, so two X-Order headers arrive as "1,2". An absent header
// gives "none", which keeps it apart from one sent with an empty value.
std::string HeaderValues(const httplib::Request& req, const std::string& name) {
    std::string joined;
    for (std::size_t i = 0; i < req.get_header_value_count(name); ++i) {
        if (i > 0) joined += ",";
        joined += req.get_header_value(name, i);
    }
    return req.has_header(name) ? joined : "none";
}

// A real HTTP server on an ephemeral loopback port.
class TestServer : public voltwing::testing::LoopbackServer {
public:
    // 8 MiB plus 3 bytes, so the body takes many reads and does not end on a block boundary.
    static constexpr std::size_t kBigSize = 8 * 1024 * 1024 + 3;

    TestServer() {
        // One request per connection, so stopping never waits for an idle client's connection.
        server_.set_keep_alive_max_count(1);
        server_.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Reply", "1");
            res.set_content("hello", "text/plain");
        });
        // Sends back what the server saw: method and chosen headers as reply headers, the body
        // unchanged. One handler serves all five methods, so differences between them come from
        // the client.
        auto echo = [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("X-Method", req.method);
            res.set_header("X-Content-Type", HeaderValues(req, "Content-Type"));
            res.set_header("X-Order", HeaderValues(req, "X-Order"));
            res.set_content(req.body, "application/octet-stream");
        };
        server_.Get("/echo", echo);
        server_.Post("/echo", echo);
        server_.Put("/echo", echo);
        server_.Delete("/echo", echo);
        server_.Patch("/echo", echo);
        server_.Get("/status/500", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("broken", "text/plain");
        });
        server_.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/hello");
        });
        server_.Get("/cookie/set", [](const httplib::Request&, httplib::Response& res) {
            // Two cookies with different paths: "session" matches the whole site, "lang" just
            // /cookie and what lies below it.
            res.set_header("Set-Cookie", "session=abc123; Path=/");
            res.set_header("Set-Cookie", "lang=zh; Path=/cookie");
            res.set_content("set", "text/plain");
        });
        server_.Get("/cookie/get", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(HeaderValues(req, "Cookie"), "text/plain");
        });
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            // The reply waits for this call to return, so a client of /slow ends by its own
            // time-out or by an abort.
            HoldUntilStopping();
            res.set_content("late", "text/plain");
        });
        server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            std::string body(kBigSize, '\0');
            // The pattern repeats every 251 bytes, a prime, so it does not line up with blocks of
            // a power-of-two size and a lost or swapped block shows.
            for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i % 251);
            res.set_content(body, "application/octet-stream");
        });
        // Comes last, so all routes are in place before the first request can arrive.
        Start();
    }
    ~TestServer() override { Stop(); }
};

using voltwing::testing::RawServer;

using voltwing::testing::ClosedPort;

// The two ways of running a request. The parameterised tests get one of them and hand it to
// Exchange.
enum class Mode { Blocking, Pumped };
const char* ModeName(Mode mode) {
    return mode == Mode::Blocking ? "Blocking" : "Pumped";
}
// gtest prints the mode by name rather than as the enum's bytes.
void PrintTo(Mode mode, std::ostream* os) {
    *os << ModeName(mode);
}

// The frame loop's way: start, then pump once per "frame" until done.
HttpResponse Exchange(Mode mode, const HttpRequest& request) {
    if (mode == Mode::Blocking) return SendHttpRequest(request);
    // A started request moves on when it is pumped, so this path imitates the main loop of a game.
    WebRequest pending = WebRequest::Start(request);
    // Ends the loop even if the request never finishes; it is longer than the time-outs the tests
    // pass.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!pending.isDone() && std::chrono::steady_clock::now() < deadline) {
        WebRequest::PumpAll();
        // Gives the server threads time to run instead of spinning.
        std::this_thread::sleep_for(1ms);
    }
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a response.
    EXPECT_TRUE(pending.isDone()) << request.url;
    return pending.response();
}

// The defaults keep the calls short: no body, no headers and a ten-second time-out. Tests about
// time-outs pass their own value as the last argument.
HttpRequest Request(std::string method, std::string url, Bytes body = {}, HttpHeaders headers = {},
                    int32_t timeoutMs = 10000) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.body = std::move(body);
    request.headers = std::move(headers);
    request.timeoutMs = timeoutMs;
    return request;
}

class HttpTransportTest : public ::testing::TestWithParam<Mode> {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a server
    // that failed to get a port. The server member is already constructed at this point.
    void SetUp() override { ASSERT_TRUE(server.bound()); }
    TestServer server;
};

TEST_P(HttpTransportTest, GetReturnsStatusHeadersAndBody) {
    const HttpResponse response = Exchange(GetParam(), Request("GET", server.Url("/hello")));
    EXPECT_EQ(response.error, "");
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.bodyText(), "hello");
    // Asked for in lower case though the server sent "X-Reply": lookup ignores case.
    EXPECT_EQ(response.Header("x-reply"), "1");
    EXPECT_EQ(response.Header("Content-Type"), "text/plain");
    EXPECT_FALSE(response.failed());
}

TEST_P(HttpTransportTest, HeadersGoOutInOrderAndBodiesArriveByteForByte) {
    static const char kReply[] =
        "HTTP/1.1 201 Created\r\nX-B: 2\r\nX-A: 1\r\nX-B: 3\r\n"
        "Content-Length: 4\r\nConnection: close\r\n\r\n\0\x01\xFE\xFF";
    // The length is passed explicitly because the reply's body starts with a zero byte, where a
    // plain C string would end. One is taken off for the terminator the compiler adds to the
    // literal.
    RawServer raw(std::string(kReply, sizeof kReply - 1));
    // Zero, 0xFF, line feed and carriage return are the bytes that text handling would cut or
    // change.
    const Bytes body = {0x00, 0x7B, 0xFF, 0x00, 0x0A, 0x0D};
    const HttpResponse response =
        Exchange(GetParam(), Request("POST", raw.Url("/upload"), body,
                                     {{"X-Zeta", "1"},
                                      {"Content-Type", "application/json;charset=UTF-8"},
                                      {"X-Alpha", "2"},
                                      {"X-Empty", ""},
                                      {"X-Zeta", "again"}}));
    ASSERT_EQ(response.error, "");
    EXPECT_EQ(response.statusCode, 201);
    EXPECT_EQ(response.statusText, "Created");
    EXPECT_EQ(response.body, (Bytes{0x00, 0x01, 0xFE, 0xFF}));
    // Received headers keep their order and their duplicates: X-B appears twice, with X-A still in
    // between.
    const HttpHeaders expectedHeaders = {
        {"X-B", "2"}, {"X-A", "1"}, {"X-B", "3"}, {"Content-Length", "4"}, {"Connection", "close"}};
    EXPECT_EQ(response.headers, expectedHeaders);

    const auto requests = raw.requests();
    // Exactly one request must have reached the server; a silent retry would upload twice.
    ASSERT_EQ(requests.size(), 1u);
    const std::string& wire = requests[0];
    // rfind with position 0 can match just at the very start, so this checks that the request line
    // opens the message.
    EXPECT_EQ(wire.rfind("POST /upload HTTP/1.1\r\n", 0), 0u) << wire;
    // The request line occupies offset 0, so each header must be found beyond it. Each hit then
    // becomes the lower bound for the next, which proves the order.
    std::size_t previous = 0;
    for (const char* line : {"X-Zeta: 1\r\n", "Content-Type: application/json;charset=UTF-8\r\n",
                             "X-Alpha: 2\r\n", "X-Empty:\r\n", "X-Zeta: again\r\n"}) {
        const auto at = wire.find(line);
        ASSERT_NE(at, std::string::npos) << line << " missing from\n" << wire;
        EXPECT_GT(at, previous) << line << " out of order in\n" << wire;
        previous = at;
    }
    // With "Expect: 100-continue" a client holds its body back until the server answers, a delay
    // with servers that do not reply to it.
    EXPECT_EQ(wire.find("Expect:"), std::string::npos) << wire;
    // First and last occurrence coincide, so there is exactly one; the loop above has already
    // shown that it exists. A second would mean the client added a default of its own.
    EXPECT_EQ(wire.find("Content-Type:"), wire.rfind("Content-Type:")) << wire;
    // The body is the tail of the message, so the last six bytes are compared with what was sent.
    EXPECT_EQ(wire.substr(wire.size() - body.size()), std::string(body.begin(), body.end()));
}

TEST_P(HttpTransportTest, MethodsCarryTheirBodies) {
    struct Case {
        const char* method;
        std::string body;
    };
    // Empty bodies are tried with PUT, DELETE and GET, since a method that usually carries a body
    // must also work without one.
    const Case cases[] = {
        {"POST", "{\"a\":1}"}, {"PUT", "put body"}, {"PUT", ""},
        {"PATCH", "p"},        {"DELETE", ""},      {"GET", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        const HttpResponse response =
            Exchange(GetParam(), Request(c.method, server.Url("/echo"), ToBytes(c.body),
                                         {{"X-Order", "1"}, {"X-Order", "2"}}));
        ASSERT_EQ(response.error, "");
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(response.Header("X-Method"), c.method);
        EXPECT_EQ(response.bodyText(), c.body);
        // Both headers of the same name must arrive, in the order given.
        EXPECT_EQ(response.Header("X-Order"), "1,2");
        // No content type is invented for a raw body.
        EXPECT_EQ(response.Header("X-Content-Type"), "none");
    }
}

TEST_P(HttpTransportTest, ErrorStatusesAreStatusesNotTransportErrors) {
    const HttpResponse missing = Exchange(GetParam(), Request("GET", server.Url("/no/such/page")));
    EXPECT_EQ(missing.statusCode, 404);
    EXPECT_EQ(missing.statusText, "Not Found");
    EXPECT_EQ(missing.error, "");
    EXPECT_FALSE(missing.hasTransportError());
    // failed() covers error statuses as well as transport errors, so a 404 counts as failed
    // although error is empty.
    EXPECT_TRUE(missing.failed());

    const HttpResponse broken = Exchange(GetParam(), Request("GET", server.Url("/status/500")));
    EXPECT_EQ(broken.statusCode, 500);
    EXPECT_EQ(broken.bodyText(), "broken");
    EXPECT_EQ(broken.error, "");
}

TEST_P(HttpTransportTest, TransportErrorsNameTheRequestAndTheCause) {
    // Declared outside the table so that it lives through the whole loop, keeping the refused
    // address in place while the cases run.
    ClosedPort refusing;
    struct Case {
        HttpRequest request;
        const char* cause;
    };
    // Apart from the refused connection, these are faulty requests: a bad URL, scheme, method or
    // header. They must come back as an ordinary response with an error and not throw. The
    // line-break cases matter because a CR LF inside a header value would end that header and
    // start a second one chosen by the value.
    const Case cases[] = {
        {Request("GET", refusing.Url("/x")), "Couldn't connect"},
        {Request("GET", "http://"), "URL"},
        {Request("GET", "http://exa mple.com/"), "URL"},
        {Request("GET", "ftp://127.0.0.1/file"), "protocol"},
        {Request("GET", ""), "without a URL"},
        {Request("GE T", server.Url("/hello")), "invalid HTTP method 'GE T'"},
        {Request("GET", server.Url("/hello"), {}, {{"Bad Header", "x"}}),
         "invalid HTTP header name 'Bad Header'"},
        {Request("GET", server.Url("/hello"), {}, {{"X-Inject", "a\r\nHost: evil"}}), "line break"},
        {Request("GET", server.Url("/hello\r\n")), "line break"},
    };
    for (const Case& c : cases) {
        const HttpResponse response = Exchange(GetParam(), c.request);
        SCOPED_TRACE(c.request.url);
        EXPECT_EQ(response.statusCode, 0);
        EXPECT_TRUE(response.hasTransportError());
        EXPECT_NE(response.error.find(c.cause), std::string::npos) << response.error;
        // The case with the empty URL has nothing to look for; searching for an empty string would
        // match any text.
        if (!c.request.url.empty()) {
            EXPECT_NE(response.error.find(c.request.url.substr(0, 12)), std::string::npos)
                << response.error;
        }
    }
}

TEST_P(HttpTransportTest, ATimeOutIsATransportError) {
    const HttpResponse response =
        Exchange(GetParam(), Request("GET", server.Url("/slow"), {}, {}, 200));
    EXPECT_EQ(response.statusCode, 0);
    EXPECT_NE(response.error.find("Timeout"), std::string::npos) << response.error;
    EXPECT_NE(response.error.find(server.Url("/slow")), std::string::npos) << response.error;
}

TEST_P(HttpTransportTest, LargeBodiesArriveWhole) {
    const HttpResponse response = Exchange(GetParam(), Request("GET", server.Url("/big")));
    ASSERT_EQ(response.error, "");
    ASSERT_EQ(response.body.size(), TestServer::kBigSize);
    // Samples about 2,000 positions instead of 8 million. A step of 4099 moves the pattern on by
    // 83 each time (4099 = 16 * 251 + 83), so the samples cover different values.
    for (std::size_t i = 0; i < response.body.size(); i += 4099) {
        ASSERT_EQ(response.body[i], static_cast<std::uint8_t>(i % 251)) << i;
    }
}

TEST_P(HttpTransportTest, ABodyOverTheRequestsLimitStopsTheTransfer) {
    HttpRequest request = Request("GET", server.Url("/big"));
    // One byte less than the body, so the limit is crossed only at the very end of the transfer.
    request.maxBodyBytes = TestServer::kBigSize - 1;
    const HttpResponse response = Exchange(GetParam(), request);
    EXPECT_NE(response.error.find(
                  fmt::format("larger than the limit of {} bytes", TestServer::kBigSize - 1)),
              std::string::npos)
        << response.error;
    // The refused body may be kept in part, but never whole.
    EXPECT_LT(response.body.size(), TestServer::kBigSize);
    request.maxBodyBytes = TestServer::kBigSize;  // exactly the limit is fine
    EXPECT_EQ(Exchange(GetParam(), request).body.size(), TestServer::kBigSize);
}

TEST_P(HttpTransportTest, RedirectsAreFollowed) {
    const HttpResponse response = Exchange(GetParam(), Request("GET", server.Url("/redirect")));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.bodyText(), "hello");
    EXPECT_EQ(response.Header("X-Reply"), "1");  // the final response's headers only
    // Location belonged to the intermediate answer, so it must not show up in the result.
    EXPECT_FALSE(response.Header("Location").has_value());
}

// Answers "/from/<status>" with that redirect to "/to" (or to `target` when set), and keeps what
// "/to" receives.
class RedirectServer : public voltwing::testing::LoopbackServer {
public:
    // One request as /to received it, copied so that it outlives the handler's request object.
    struct Seen {
        std::string method;
        std::string body;
        std::map<std::string, std::string> headers;  // lower-case names
        // Expects the name in lower case, the form in which the keys are stored. "none" stands for
        // a header that did not arrive.
        std::string Header(const std::string& name) const {
            auto it = headers.find(name);
            return it == headers.end() ? "none" : it->second;
        }
    };

    explicit RedirectServer(std::string target = "/to") : target_(std::move(target)) {
        server_.set_keep_alive_max_count(1);
        auto from = [this](const httplib::Request& req, httplib::Response& res) {
            // The first group of the route's pattern is the status: "/from/307" answers 307. Group
            // 0 would be the whole path.
            res.set_redirect(target_, std::stoi(req.matches[1]));
        };
        auto to = [this](const httplib::Request& req, httplib::Response& res) {
            Seen seen{req.method, req.body, {}};
            for (const auto& [name, value] : req.headers) {
                std::string lower = name;
                for (char& c : lower) c = static_cast<char>(std::tolower(c));
                // Assigning keeps the last value when a name is repeated, which is enough for the
                // headers these tests send.
                seen.headers[lower] = value;
            }
            {
                // Handlers run on the server's threads while the test reads the list from its own,
                // so both sides take the lock. The entry is added before the reply is set, so a
                // client holding the answer can count on finding its request in seen().
                std::lock_guard lock(mutex_);
                seen_.push_back(std::move(seen));
            }
            res.set_content("arrived", "text/plain");
        };
        auto loop = [](const httplib::Request&, httplib::Response& res) {
            // Points back to itself, so the chain has no end unless the client stops following.
            res.set_redirect("/loop", 302);
        };
        server_.Get(R"(/from/(\d+))", from);
        server_.Post(R"(/from/(\d+))", from);
        server_.Put(R"(/from/(\d+))", from);
        server_.Get("/to", to);
        server_.Post("/to", to);
        server_.Put("/to", to);
        server_.Get("/loop", loop);
        Start();
    }
    // Stops here and not in the base class, because the handlers use target_, mutex_ and seen_,
    // which are destroyed before the base destructor runs.
    ~RedirectServer() override { Stop(); }

    std::vector<Seen> seen() {
        // Returns a copy made under the lock, so the caller can walk through it while the server
        // keeps adding.
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    std::string target_;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

// A redirected request goes on with only the headers that fit it. Above all, a POST turned into
// a GET must not keep its Content-Length: a server that honours it would wait for a body that
// never comes, until the time-out.
TEST_P(HttpTransportTest, RedirectedRequestsCarryOnlyTheHeadersThatFitThem) {
    RedirectServer redirecting;
    struct Case {
        const char* method;
        int status;
        const char* arrivesAs;
        bool keepsBody;
    };
    // The rules in numbers: 301 and 302 turn a POST into a GET but leave a PUT as it is, 303 turns
    // both into a GET, and 307 and 308 keep method and body.
    const Case cases[] = {
        {"POST", 301, "GET", false}, {"POST", 302, "GET", false}, {"POST", 303, "GET", false},
        {"PUT", 303, "GET", false},  {"PUT", 301, "PUT", true},   {"POST", 307, "POST", true},
        {"PUT", 308, "PUT", true},
    };
    const std::string body = R"({"level":3})";
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} answered {}", c.method, c.status));
        // Content-Length is set by hand, 11 for this body, to show that even a header supplied by
        // the caller is dropped once the body is gone.
        const HttpRequest request =
            Request(c.method, redirecting.Url(fmt::format("/from/{}", c.status)), ToBytes(body),
                    {{"Content-Type", "application/json"},
                     {"Content-Length", std::to_string(body.size())},
                     {"Digest", "SHA-256=abc"},
                     {"Authorization", "hmac signature"},
                     {"X-Keep", "1"}},
                    3000);
        const auto start = std::chrono::steady_clock::now();
        const HttpResponse response = Exchange(GetParam(), request);
        // Two seconds lie below the request's time-out of three, so a server waiting for a body
        // that does not come is noticed as slowness as well as an error.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "waited for a missing body";
        ASSERT_EQ(response.error, "");
        EXPECT_EQ(response.statusCode, 200);
        EXPECT_EQ(response.bodyText(), "arrived");
        const auto seen = redirecting.seen();
        ASSERT_FALSE(seen.empty());
        // The server is shared by all cases, so the last entry is the one this case produced.
        const auto& last = seen.back();
        EXPECT_EQ(last.method, c.arrivesAs);
        EXPECT_EQ(last.Header("x-keep"), "1");
        // With method and body unchanged, the headers that describe or sign them still hold and
        // must arrive as given.
        if (c.keepsBody) {
            EXPECT_EQ(last.body, body);
            EXPECT_EQ(last.Header("content-length"), std::to_string(body.size()));
            EXPECT_EQ(last.Header("content-type"), "application/json");
            EXPECT_EQ(last.Header("digest"), "SHA-256=abc");
            EXPECT_EQ(last.Header("authorization"), "hmac signature");
        } else {
            EXPECT_EQ(last.body, "");
            // Without the body, its length, type and digest describe nothing, and a signature made
            // for the old request does not fit the new one. X-Keep, checked above, shows that
            // unrelated headers stay.
            for (const char* gone : {"content-length", "content-type", "digest", "authorization"}) {
                EXPECT_EQ(last.Header(gone), "none") << gone;
            }
        }
    }
}

TEST_P(HttpTransportTest, CredentialsStayBehindWhenARedirectLeavesTheOrigin) {
    // Both servers are on the loopback address but on different ports, and a different port is
    // already a different origin. This one is created first because the other needs its URL.
    RedirectServer elsewhere;
    RedirectServer redirecting(elsewhere.Url("/to"));
    const HttpResponse response = Exchange(
        GetParam(),
        Request(
            "POST", redirecting.Url("/from/307"), ToBytes("x"),
            {{"Authorization", "secret"}, {"Cookie", "session=1"}, {"Content-Type", "text/plain"}},
            3000));
    ASSERT_EQ(response.error, "");
    const auto seen = elsewhere.seen();
    ASSERT_EQ(seen.size(), 1u);
    // A 307 keeps the method and body even across origins, so the content type has to travel
    // along. Just the two headers that identify the user are left behind.
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, "x");
    EXPECT_EQ(seen[0].Header("content-type"), "text/plain");
    EXPECT_EQ(seen[0].Header("authorization"), "none");
    EXPECT_EQ(seen[0].Header("cookie"), "none");
}

TEST_P(HttpTransportTest, ARedirectLoopEndsWithATransportError) {
    RedirectServer redirecting;
    const HttpResponse response =
        Exchange(GetParam(), Request("GET", redirecting.Url("/loop"), {}, {}, 5000));
    EXPECT_EQ(response.statusCode, 0);
    // The text proves that the redirect count ended the chain; running into the five-second
    // time-out would give another message.
    EXPECT_NE(response.error.find("more than 10 redirects"), std::string::npos) << response.error;
}

// What arrived before a transfer was cut short stays in the response.
TEST_P(HttpTransportTest, ATransferCutShortKeepsWhatArrived) {
    // The server sends part of a body and then holds the connection open, so the client's 300 ms
    // time-out is what ends the transfer.
    RawServer stalled(RawServer::kPartialThenStall, RawServer::AfterReply::AwaitClientClose);
    const HttpResponse response =
        Exchange(GetParam(), Request("GET", stalled.Url("/part"), {}, {}, 300));
    EXPECT_TRUE(response.hasTransportError());
    EXPECT_EQ(response.bodyText(), "partial text");
}

TEST(WebRequestTest, AnAbortedRequestKeepsWhatArrived) {
    RawServer stalled(RawServer::kPartialThenStall, RawServer::AfterReply::AwaitClientClose);
    // With a time-out of 0 the request must still be running after the 300 ms wait below, so its
    // end comes from Abort and not from a limit of its own.
    WebRequest pending = WebRequest::Start(Request("GET", stalled.Url("/part"), {}, {}, 0));
    EXPECT_FALSE(pending.Wait(300));
    pending.Abort("given up");
    ASSERT_TRUE(pending.isDone());
    EXPECT_EQ(pending.response().bodyText(), "partial text");
    // The full form of an error: method, URL, "failed:" and the reason handed to Abort.
    EXPECT_EQ(pending.error(), "GET " + stalled.Url("/part") + " failed: given up");
}

TEST(HttpUrlTest, JoiningPercentEncodesEachSegment) {
    struct Case {
        const char* base;
        const char* relative;
        const char* joined;
    };
    // The relative part is a file path, so "?" and "#" in it are encoded and do not start a query
    // or fragment. A query in the base stays at the end, behind the added segment. A "%" before
    // two hex digits, as in the base "a%20b", is kept as an escape, while the one in "100%.json"
    // becomes "%25". Characters outside ASCII are encoded byte by byte in UTF-8, so one character
    // can give three escapes.
    const Case cases[] = {
        {"http://h/data", "mapList.json", "http://h/data/mapList.json"},
        {"http://h/data/", "json", "http://h/data/json"},
        {"http://h/my data", "my map.json", "http://h/my%20data/my%20map.json"},
        {"http://h/d", "sub/a b#1?.json", "http://h/d/sub/a%20b%231%3F.json"},
        {"http://h/d", "100%.json", "http://h/d/100%25.json"},
        {"http://h/d", "測.json", "http://h/d/%E6%B8%AC.json"},
        {"http://h/a%20b", "c", "http://h/a%20b/c"},
        {"http://h/d?v=1", "x y", "http://h/d/x%20y?v=1"},
        {"http://h/d", "", "http://h/d"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinUrlPath(c.base, c.relative), c.joined) << c.base << " + " << c.relative;
    }
    // Slashes are left alone here. "%/" is no escape and becomes "%25/", while "%41" already is
    // one and is not encoded a second time.
    EXPECT_EQ(EncodeUrlCharacters("http://h/a b/100%/%41\"x\""),
              "http://h/a%20b/100%25/%41%22x%22");
}

TEST(HttpUrlTest, CredentialsInAUrlAreNeverShown) {
    struct Case {
        const char* url;
        const char* shown;
    };
    // User information ends at the last "@" before the path, so "u:p@w@host" hides "p@w" too. An
    // "@" after the first slash belongs to the path or query and is left untouched.
    const Case cases[] = {
        {"http://user:pw@host/collect", "http://***@host/collect"},
        {"https://token@host:8443/a?b=c@d", "https://***@host:8443/a?b=c@d"},
        {"http://u:p@w@host", "http://***@host"},
        {"http://host/path@not-credentials", "http://host/path@not-credentials"},
        {"http://host", "http://host"},
        {"/data/folder", "/data/folder"},
    };
    for (const Case& c : cases) EXPECT_EQ(RedactUrl(c.url), c.shown) << c.url;

    // Nor in a transport error, the text every caller passes on.
    HttpRequest request;
    // Port 1 on the loopback address is expected to refuse the connection, which gives a quick
    // transport error with the URL in it.
    request.url = "http://user:pw@127.0.0.1:1/x";
    request.timeoutMs = 2000;
    HttpResponse failed = SendHttpRequest(request);
    ASSERT_TRUE(failed.hasTransportError());
    EXPECT_EQ(failed.error.find("pw"), std::string::npos) << failed.error;
    // The URL is still recognisable in the message, with the user part replaced and host, port and
    // path kept.
    EXPECT_NE(failed.error.find("GET http://***@127.0.0.1:1/x failed"), std::string::npos)
        << failed.error;
}

TEST(HttpUrlTest, OnlyHttpUrlsWithAHostAreWellFormed) {
    // Accepted forms include an upper-case scheme, user information, a port and an IPv6 address in
    // brackets.
    for (const char* good : {"http://h", "https://h.example/x?y#z", "http://u:p@h:8080/",
                             "HTTP://h/", "http://[::1]:80/", "http://127.0.0.1:1/a"}) {
        EXPECT_TRUE(IsWellFormedHttpUrl(good)) << good;
    }
    // Each entry breaks one rule: a missing host (also behind "u@"), a space or tab, another or no
    // scheme, an empty, non-numeric or six-digit port, or a bracket left open.
    for (const char* bad : {"", "http://", "http:///x", "http://a b/", "http://h/\t", "ftp://h/",
                            "h/x", "http://:80/", "http://h:port/", "http://h:/", "http://[::1/",
                            "http://u@/x", "http://h:123456/"}) {
        EXPECT_FALSE(IsWellFormedHttpUrl(bad)) << bad;
    }
}

// Runs each parameterised test once per mode. The lambda takes the mode's name as the suffix,
// which must consist of letters, digits or underscores, so a failure shows which way of sending
// broke.
INSTANTIATE_TEST_SUITE_P(Transports, HttpTransportTest,
                         ::testing::Values(Mode::Blocking, Mode::Pumped),
                         [](const auto& info) { return std::string(ModeName(info.param)); });

TEST(HttpCookieTest, AJarKeepsCookiesAcrossBlockingCalls) {
    TestServer server;
    CookieJar jar;
    // The jar is an optional second argument. Cookies from the reply are stored in it, and
    // matching ones are sent with the next call that passes the same jar.
    EXPECT_EQ(SendHttpRequest(Request("GET", server.Url("/cookie/set")), &jar).statusCode, 200);
    ASSERT_EQ(jar.size(), 2u);

    const HttpResponse again = SendHttpRequest(Request("GET", server.Url("/cookie/get")), &jar);
    // Both match "/cookie/get": "lang" by its path, "session" by "/".
    EXPECT_NE(again.bodyText().find("session=abc123"), std::string::npos) << again.bodyText();
    EXPECT_NE(again.bodyText().find("lang=zh"), std::string::npos) << again.bodyText();
    const HttpResponse elsewhere = SendHttpRequest(Request("GET", server.Url("/echo")), &jar);
    EXPECT_EQ(elsewhere.statusCode, 200);

    // Without the jar nothing is sent.
    EXPECT_EQ(SendHttpRequest(Request("GET", server.Url("/cookie/get"))).bodyText(), "none");

    const auto cookies = jar.cookies();
    bool sawSession = false;
    // Looks the cookie up by name, since the order in which the jar lists its cookies is not
    // assumed.
    for (const Cookie& cookie : cookies) {
        if (cookie.name != "session") continue;
        sawSession = true;
        EXPECT_EQ(cookie.value, "abc123");
        // The server named no domain, so the cookie belongs to the host that set it.
        EXPECT_EQ(cookie.domain, "127.0.0.1");
        EXPECT_EQ(cookie.path, "/");
        // The cookie was set without an expiry, and 0 stands for that, not for a date in 1970.
        EXPECT_EQ(cookie.expires, 0);
    }
    EXPECT_TRUE(sawSession);

    // A jar carried over by its lines behaves the same.
    CookieJar restored;
    // The exported lines are all that passes between the two jars, so they must hold everything
    // needed to match and send the cookie.
    restored.ImportLines(jar.ExportLines());
    EXPECT_NE(SendHttpRequest(Request("GET", server.Url("/cookie/get")), &restored)
                  .bodyText()
                  .find("session=abc123"),
              std::string::npos);
    jar.Clear();
    EXPECT_EQ(SendHttpRequest(Request("GET", server.Url("/cookie/get")), &jar).bodyText(), "none");
}

TEST(WebRequestTest, WaitPumpsUntilDone) {
    TestServer server;
    WebRequest request = WebRequest::Start(Request("GET", server.Url("/hello")));
    EXPECT_EQ(request.url(), server.Url("/hello"));
    // Wait does the pumping itself and returns true once the request is done, false if the given
    // milliseconds run out first.
    ASSERT_TRUE(request.Wait(20000));
    EXPECT_EQ(request.statusCode(), 200);
    EXPECT_EQ(request.response().bodyText(), "hello");
    EXPECT_EQ(request.error(), "");
}

TEST(WebRequestTest, AbortingOrDroppingARequestEndsIt) {
    TestServer server;
    // The count covers the whole process, so the test compares against its starting value and does
    // not assume zero.
    const std::size_t before = WebRequest::inFlightCount();
    WebRequest slow = WebRequest::Start(Request("GET", server.Url("/slow")));
    {
        // Destroying the object at the end of this block has to cancel its transfer; the count
        // falls by one although nobody called Abort.
        WebRequest dropped = WebRequest::Start(Request("GET", server.Url("/slow")));
        WebRequest::PumpAll();
        EXPECT_EQ(WebRequest::inFlightCount(), before + 2);
    }
    EXPECT_EQ(WebRequest::inFlightCount(), before + 1);
    // A wait that runs out leaves the request alive, which the next three checks confirm. It can
    // be waited for again.
    EXPECT_FALSE(slow.Wait(50));
    EXPECT_FALSE(slow.isDone());
    EXPECT_EQ(slow.statusCode(), 0);
    EXPECT_EQ(slow.error(), "");  // not yet an error: still running

    slow.Abort();
    EXPECT_TRUE(slow.isDone());
    EXPECT_NE(slow.error().find("aborted"), std::string::npos) << slow.error();
    EXPECT_EQ(WebRequest::inFlightCount(), before);

    // A default-constructed object has no transfer behind it. It counts as done, so a loop waiting
    // on it ends, and its error says why there is no response.
    WebRequest none;
    EXPECT_TRUE(none.isDone());
    EXPECT_NE(none.error().find("no request"), std::string::npos);
}

TEST(WebRequestTest, ManyRequestsAdvanceTogetherFromTheFramePump) {
    TestServer server;
    std::vector<WebRequest> requests;
    for (int i = 0; i < 24; ++i) {
        // Each body carries its own index, so a reply delivered to the wrong request shows up
        // below. All 24 are started before the first pump.
        requests.push_back(WebRequest::Start(
            Request("POST", server.Url("/echo"), ToBytes("body " + std::to_string(i)))));
    }
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    auto allDone = [&] {
        for (const auto& r : requests) {
            if (!r.isDone()) return false;
        }
        return true;
    };
    while (!allDone() && std::chrono::steady_clock::now() < deadline) {
        // Here the requests are driven by the application's frame call and not by WebRequest
        // directly, which shows that the two are connected.
        Application::PumpFrame();
        std::this_thread::sleep_for(1ms);
    }
    // Runs even if the deadline passed; an unfinished request then fails with status 0 and its
    // index can be told from the body.
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(requests[i].statusCode(), 200) << requests[i].error();
        EXPECT_EQ(requests[i].response().bodyText(), "body " + std::to_string(i));
    }
}

TEST(WebRequestTest, BlockingRequestsFromSeveralThreadsAtOnce) {
    TestServer server;
    std::vector<std::thread> threads;
    // Atomic because six threads add to it. They count successes and leave the check to the main
    // thread: 6 threads times 5 requests make 30.
    std::atomic<int> ok{0};
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                if (SendHttpRequest(Request("GET", server.Url("/hello"))).statusCode == 200) ++ok;
            }
        });
    }
    // All threads must have ended before the count is read and before the server they talk to is
    // destroyed.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(ok.load(), 30);
}

// httplib's defaults keep each connection open for further requests: a request must complete on
// its response, not when the server gives up on the idle connection (5 s later).
TEST(WebRequestTest, KeepAliveResponsesCompleteWithinAFewFrames) {
    // A plain httplib server and not TestServer, which limits each connection to one request and
    // so would not show the keep-alive behaviour.
    httplib::Server server;
    server.Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("hello", "text/plain");
    });
    server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.body, "text/plain");
    });
    // Binding before the thread starts makes the port known here; listening blocks and therefore
    // gets a thread of its own.
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(1ms);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    // The later rounds can meet a connection left open by an earlier one, so reuse is tested as
    // well as the first contact.
    for (int round = 0; round < 3; ++round) {
        for (const HttpRequest& request :
             {Request("GET", base + "/hello"), Request("POST", base + "/echo", ToBytes("x=1")),
              Request("GET", base + "/missing")}) {
            SCOPED_TRACE(request.method + " in round " + std::to_string(round));
            WebRequest pending = WebRequest::Start(request);
            int frames = 0;
            // 100 frames of 5 ms are about half a second, far below the server's five-second idle
            // limit. A request that waits for the connection to close cannot finish in time.
            while (!pending.isDone() && frames < 100) {
                std::this_thread::sleep_for(5ms);
                Application::PumpFrame();
                ++frames;
            }
            ASSERT_TRUE(pending.isDone()) << "still running after " << frames << " frames";
            // The 404 is included because an error reply must complete just as promptly as a
            // successful one.
            const bool missing = request.url == base + "/missing";
            EXPECT_EQ(pending.statusCode(), missing ? 404 : 200) << pending.error();
            if (!missing) {
                EXPECT_EQ(pending.response().bodyText(), request.method == "GET" ? "hello" : "x=1");
            }
        }
    }
    // listen_after_bind returns once the server is stopped, so stopping has to come before the
    // join.
    server.stop();
    thread.join();
}

// Once nothing is in flight the transport lets go of its idle connections, so a keep-alive server
// is not kept waiting on them (and a stopping test server not held for its keep-alive time).
TEST(WebRequestTest, IdleConnectionsAreClosedOnceNothingIsInFlight) {
    // The reply gives its length and no "Connection: close", so the client may keep the
    // connection, and the server leaves it open until the client closes it.
    RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
                  RawServer::AfterReply::AwaitClientClose);
    WebRequest request = WebRequest::Start(Request("GET", raw.Url("/idle")));
    ASSERT_TRUE(request.Wait(10000));
    EXPECT_EQ(request.response().bodyText(), "ok");
    // The server notes the close, if it comes, within its three-second watch.
    const auto deadline = std::chrono::steady_clock::now() + 4s;
    // The loop sleeps without pumping, so the connection has to be closed without the help of a
    // further frame. Four seconds outlast the server's watch of three.
    while (raw.clientClosedCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    // One request used one connection, so exactly one close is expected; 0 would mean that the
    // idle connection was kept.
    EXPECT_EQ(raw.clientClosedCount(), 1);
}

}  // namespace
}  // namespace engine
