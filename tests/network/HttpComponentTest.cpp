/*
 * Checks the HTTP service against small local servers: what its requests carry, how they are
 * signed, and how answers and failures come back. Most tests use the HttpService fixture, which
 * puts the user and key into the environment, takes the service from the registry and stores what
 * a callback receives. Routine requests answer through callbacks while frames are stepped, so a
 * test starts one and then calls RunUntilSettled; blocking requests return their answer or throw
 * before the call ends. Sign is first checked against fixed values, then serves as the reference
 * for requests that carry their own date.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <thread>

#include "engine/platform/Encoding.h"
#include "engine/platform/Json.h"
#include "engine/testing/TestWorld.h"
#include "framework/ComponentManager.h"
#include "network/HttpComponent.h"
#include "network/SignUtil.h"
#include "tests/network/HttpServers.h"

namespace gk {
namespace {

using engine::JsonValue;
using engine::testing::TestWorld;
using testing::ClosedPort;
using testing::RawServer;
using testing::RecordingServer;

constexpr const char* kUser = "voltwing";
// The fixture also searches the log for this text after each of its tests, so it has to be a
// string that no ordinary log line would contain.
constexpr const char* kSecret = "k3C4wB7bA8aC5nI3mO9gR8mC4bB2jR3w";

// The name is deliberately not ASCII: its two characters take six bytes in UTF-8 and four in GBK,
// so a length or digest taken from the wrong form of the body shows up.
JsonValue Body() {
    return JsonValue{{"level", 3}, {"name", "测试"}};
}
// Key order and the lack of spaces matter, since the digest covers these exact bytes, 27 in UTF-8.
// The first test checks that Dump produces the same text.
const std::string kBodyText = R"({"level":3,"name":"测试"})";

TEST(RequestSignature, MatchesTheIndependentVector) {
    EXPECT_EQ(engine::Json::Dump(Body()), kBodyText);
    // The date is an argument, not read from a clock, which is what makes the signature repeatable
    // here and lets other tests recompute it from a received request.
    HttpSignature s =
        HttpComponent::Sign(kUser, kSecret, "Sun, 06 Nov 1994 08:49:37 GMT", kBodyText);
    EXPECT_EQ(s.digest, "SHA-256=zDkfY8D2+Nk04m3T42M74Qf7p3EguL4D9RhMgH1aXHE=");
    // The signed text is two lines joined by one newline, with none at the end; a trailing newline
    // would change the signature. The header value below lists the names in the same order, date
    // and then digest.
    EXPECT_EQ(s.signingString,
              "date: Sun, 06 Nov 1994 08:49:37 GMT\n"
              "digest: SHA-256=zDkfY8D2+Nk04m3T42M74Qf7p3EguL4D9RhMgH1aXHE=");
    EXPECT_EQ(s.authorization,
              "hmac username=\"voltwing\", algorithm=\"hmac-sha256\", headers=\"date digest\", "
              "signature=\"rQoR3HycO8aGjNnRdaHJ94Sr+XP93xB8hHaXVhVxxAA=\"");
    // Another second: the same digest, another signature.
    HttpSignature later =
        HttpComponent::Sign(kUser, kSecret, "Sun, 06 Nov 1994 08:49:38 GMT", kBodyText);
    EXPECT_EQ(later.digest, s.digest);
    EXPECT_NE(later.authorization, s.authorization);
}

// The expected texts are the raw digest bytes in base64, not hexadecimal: 20 bytes of SHA-1 give
// 28 characters and 32 bytes of SHA-256 give 44.
TEST(SignUtilHashes, AreBase64OfTheStandardDigests) {
    EXPECT_EQ(SignUtil::Base64SHA256(""), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    EXPECT_EQ(SignUtil::Base64SHA1("abc"), "qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");
    EXPECT_EQ(SignUtil::HmacSHA1("Jefe", "what do ya want for nothing?"),
              "7/zfauXrL6LSdBbV8YTfnCWafHk=");
    EXPECT_EQ(SignUtil::HmacSHA256("Jefe", "what do ya want for nothing?"),
              "W9zBRr9gdU5qBCQmCJV1x1oAPwidJzmDnexYuWTsOEM=");
}

// Checks the shape of the whole text, not whether the weekday belongs to the date. The day needs
// two digits, so "06 Nov" fits and "6 Nov" does not. The expression is static, so it is built
// once.
bool IsHttpDate(const std::string& text) {
    static const std::regex form(
        R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d{2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d{2}:\d{2}:\d{2} GMT)");
    return std::regex_match(text, form);
}

// The signature headers of a received request are right for its own date and body.
void ExpectSignedFor(const testing::Received& r, const std::string& signedDate,
                     const std::string& bodyText) {
    // A fatal failure here leaves only this helper; the calling test goes on with its next line.
    ASSERT_TRUE(IsHttpDate(signedDate)) << signedDate;
    HttpSignature expected = HttpComponent::Sign(kUser, kSecret, signedDate, bodyText);
    EXPECT_EQ(r.Header("Digest"), expected.digest);
    EXPECT_EQ(r.Header("Authorization"), expected.authorization);
}

// A world with a registry whose HTTP service has the test's settings.
class HttpService : public ::testing::Test {
protected:
    // Members are built before this body runs, so the world already exists. The variables are set
    // before the service is asked for, so that it finds them when it reads its settings.
    explicit HttpService(bool withSecret = true) {
        setenv("VOLTWING_HMAC_USER", kUser, 1);
        if (withSecret) {
            setenv("VOLTWING_HMAC_SECRET", kSecret, 1);
        } else {
            // Removing the variable, and not just leaving it alone, keeps a key from the
            // surrounding shell out of the tests that need none.
            unsetenv("VOLTWING_HMAC_SECRET");
        }
        http = dynamic_cast<HttpComponent*>(
            ComponentManager::Instance()->GetGKComponent<IHttpComponent>());
    }
    // The log can still be read here because members are destroyed after this body. Lines that a
    // test dropped with Clear are no longer among those searched.
    ~HttpService() override {
        unsetenv("VOLTWING_HMAC_USER");
        unsetenv("VOLTWING_HMAC_SECRET");
        // The key never reaches the log.
        for (const auto& line : tw.log().Lines()) {
            EXPECT_EQ(line.text.find(kSecret), std::string::npos) << line.text;
        }
    }
    // Steps frames until the callback ran or an error was logged (real time bounded).
    void RunUntilSettled() {
        // A result or an "error:" line left from an earlier request ends the loop at once, so a
        // test that sends several must reset the result and clear the log in between. Running into
        // the deadline is no failure by itself; the caller's own checks have to notice it. The
        // short sleep gives the request real time to travel between frames.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!result && !tw.Logged("error:") && std::chrono::steady_clock::now() < deadline) {
            tw.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    HttpComponent::ResultCallback Capture() {
        // The callback writes into the fixture through this, so it must not run after the fixture
        // is gone.
        return [this](const std::string& text) { result = text; };
    }

    TestWorld tw;
    HttpComponent* http = nullptr;
    // Unset until a callback has run, which keeps "no answer" apart from an answer without text.
    std::optional<std::string> result;
};

TEST_F(HttpService, RoutinePostWithoutSigningSendsOnlyTheContentType) {
    RecordingServer server;
    http->SendHttpPost(server.Url("/echo"), Body(), Capture(), HTTP_SIGN_TYPE::NOT_SIGN);
    EXPECT_FALSE(result);  // non-blocking: nothing before the frames run
    RunUntilSettled();
    ASSERT_EQ(result, "ok:" + kBodyText);
    auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, kBodyText);
    EXPECT_EQ(received[0].Header("Content-Type"), "application/json;charset=UTF-8");
    for (const char* absent : {"date", "Digest", "Authorization"}) {
        EXPECT_EQ(received[0].Count(absent), 0u) << absent;
    }
    // The Info line names the URL and the size only, "(27 bytes)" for this body.
    EXPECT_TRUE(tw.Logged(fmt::format("<color=#ff0000ff>Posturl:{} ({} bytes)</color>",
                                      server.Url("/echo"), kBodyText.size()),
                          engine::LogLevel::Info));
    // The body only where a developer asks for it.
    EXPECT_TRUE(tw.Logged("<color=#ff0000ff>Tojson:" + kBodyText + "</color>"));
    // The same text was found just above without a level; asking for Info must miss it, so the
    // body is logged at some other level.
    EXPECT_FALSE(tw.Logged("Tojson:", engine::LogLevel::Info));
    EXPECT_FALSE(tw.Logged(kBodyText, engine::LogLevel::Info));
}

TEST_F(HttpService, SignedRoutineFormsSendDateDigestAuthorizationInThatOrder) {
    // The raw request text is needed because the order and the letter case of the header names are
    // checked.
    RawServer raw;
    struct Case {
        const char* method;
        bool hasBody;
    };
    for (const Case& c : {Case{"POST", true}, Case{"PUT", true}, Case{"GET", false}}) {
        // One fixture serves all three methods, so the previous answer and log lines have to go or
        // RunUntilSettled would return before this request is answered.
        result.reset();
        tw.log().Clear();
        const std::string url = raw.Url("/signed");
        if (std::string(c.method) == "POST") {
            http->SendHttpPost(url, Body(), Capture(), HTTP_SIGN_TYPE::SIGN);
        } else if (std::string(c.method) == "PUT") {
            http->SendHttpPut(url, Body(), Capture(), HTTP_SIGN_TYPE::SIGN);
            EXPECT_FALSE(tw.Logged("Posturl:"));
        } else {
            http->SendHttpGet(url, Capture(), HTTP_SIGN_TYPE::SIGN);
            EXPECT_TRUE(tw.Logged("<color=#ffffffff>Geturl:" + url + "</color>"));
        }
        RunUntilSettled();
        ASSERT_EQ(result, "ok") << c.method;
        std::string wire = raw.requests().back();
        // Searching backwards from position 0 can only match at the start, so this tests for a
        // prefix.
        EXPECT_EQ(wire.rfind(std::string(c.method) + " /signed HTTP/1.1\r\n", 0), 0u) << wire;
        // The leading line break ties each match to the start of a header line, so the same word
        // inside another header's value does not count.
        auto date = wire.find("\r\ndate: ");
        auto digest = wire.find("\r\nDigest: ");
        auto auth = wire.find("\r\nAuthorization: ");
        ASSERT_NE(date, std::string::npos) << wire;
        ASSERT_NE(digest, std::string::npos) << wire;
        ASSERT_NE(auth, std::string::npos) << wire;
        EXPECT_LT(date, digest);
        EXPECT_LT(digest, auth);
        EXPECT_EQ(wire.find("\r\nDate: "), std::string::npos) << "only the lower-case date";
        // Check the values against the request's own date.
        auto value = [&](size_t at, size_t nameLength) {
            // The position is that of the line break, so 2 skips it and nameLength skips the name
            // with its colon and space: 6 for "date: ", 8 for "Digest: ", 15 for "Authorization:
            // ". A date line found at 30 has its value at 38, and the value ends at the next line
            // break.
            size_t start = at + 2 + nameLength;
            return wire.substr(start, wire.find("\r\n", start) - start);
        };
        std::string sentDate = value(date, 6);
        // The date was chosen by the service when it sent the request, so the expected signature
        // is computed from the date on the wire and not from the test's clock.
        HttpSignature expected =
            HttpComponent::Sign(kUser, kSecret, sentDate, c.hasBody ? kBodyText : "");
        EXPECT_TRUE(IsHttpDate(sentDate)) << sentDate;
        EXPECT_EQ(value(digest, 8), expected.digest);
        EXPECT_EQ(value(auth, 15), expected.authorization);
        // A GET has no body but is still signed with a Digest, taken over no bytes, and it leaves
        // out the Content-Type.
        if (!c.hasBody) {
            EXPECT_EQ(expected.digest, "SHA-256=47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
            EXPECT_EQ(wire.find("Content-Type"), std::string::npos);
        } else {
            EXPECT_NE(wire.find("\r\nContent-Type: application/json;charset=UTF-8\r\n"),
                      std::string::npos);
        }
    }
}

TEST_F(HttpService, RoutineFailuresLogAnErrorAndSkipTheCallback) {
    RecordingServer server;
    ClosedPort closed;
    struct Case {
        std::string name;
        std::string url;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"404", server.Url("/missing"), "error:HTTP/1.1 404 Not Found"},
        {"refused", closed.Url("/x"), "error:"},
        {"malformed url", "http://exa mple.com:notaport/", "error:"},
    };
    for (const Case& c : cases) {
        // Clearing matters here because every case ends in an "error:" line, which would otherwise
        // settle the next case before it ran.
        tw.log().Clear();
        result.reset();
        http->SendHttpGet(c.url, Capture(), HTTP_SIGN_TYPE::NOT_SIGN);
        RunUntilSettled();
        EXPECT_FALSE(result) << c.name;
        EXPECT_TRUE(tw.Logged(c.logged)) << c.name;
    }
    tw.log().Clear();
    std::string failure;
    // With a failure callback the error is both logged and handed over, and the callback's text
    // lacks the "error:" prefix. RunUntilSettled stops at the logged line, so the callback must
    // have run by the end of that same frame step.
    http->SendHttpPost(server.Url("/missing"), Body(), Capture(), HTTP_SIGN_TYPE::SIGN,
                       [&](const std::string& text) { failure = text; });
    RunUntilSettled();
    EXPECT_FALSE(result);
    EXPECT_TRUE(tw.Logged("error:HTTP/1.1 404 Not Found"));
    EXPECT_EQ(failure, "HTTP/1.1 404 Not Found");
}

TEST_F(HttpService, ARoutineResponseAboveTheLimitIsRefused) {
    RecordingServer server;
    // With 1024 bytes allowed, an oversized answer counts as a failure: the callback gets nothing,
    // not even a shortened text.
    http->SetMaxResponseBytes(1024);
    http->SendHttpGet(server.Url("/big"), Capture(), HTTP_SIGN_TYPE::NOT_SIGN);
    RunUntilSettled();
    EXPECT_FALSE(result);
    EXPECT_TRUE(tw.Logged("larger than the limit"));
}

TEST_F(HttpService, BlockingPostAndPutSendTheDateAlwaysAndArriveAsPost) {
    RecordingServer server;
    EXPECT_EQ(http->SendHttpPost(server.Url("/echo"), Body(), HTTP_SIGN_TYPE::NOT_SIGN),
              "ok:" + kBodyText);
    EXPECT_EQ(http->SendHttpPost(server.Url("/echo"), Body(), HTTP_SIGN_TYPE::SIGN),
              "ok:" + kBodyText);
    // This PUT is expected at the server as a POST, like the two calls before it; the loop below
    // checks all three alike.
    EXPECT_EQ(http->SendHttpPut(server.Url("/echo"), Body(), HTTP_SIGN_TYPE::SIGN, nullptr, 5000),
              "ok:" + kBodyText);
    auto received = server.received();
    ASSERT_EQ(received.size(), 3u);
    for (const auto& r : received) {
        EXPECT_EQ(r.method, "POST");
        // The blocking forms send the type without a charset, unlike the routine forms.
        EXPECT_EQ(r.Header("Content-Type"), "application/json");
        EXPECT_EQ(r.Header("Content-Length"), std::to_string(kBodyText.size()));
        EXPECT_EQ(r.Count("Date"), 1u);
        EXPECT_TRUE(IsHttpDate(r.Header("Date"))) << r.Header("Date");
    }
    // Only the first request was unsigned. It carries the Date all the same, but neither of the
    // headers that make up the signature.
    EXPECT_EQ(received[0].Count("Digest"), 0u);
    EXPECT_EQ(received[0].Count("Authorization"), 0u);
    ExpectSignedFor(received[1], received[1].Header("Date"), kBodyText);
    ExpectSignedFor(received[2], received[2].Header("Date"), kBodyText);
}

TEST_F(HttpService, BlockingFormsEncodeTheBodyButDigestItsUtf8Text) {
    RecordingServer server;
    std::string answer = http->SendHttpPost(server.Url("/mirror"), Body(), HTTP_SIGN_TYPE::SIGN,
                                            nullptr, 5000, std::string("GBK"));
    EXPECT_EQ(answer, kBodyText);  // the mirrored GBK bytes, decoded again
    auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    // On the wire the body is GBK, 25 bytes long, and Content-Length counts those. The digest is
    // still taken over the 27 bytes of UTF-8 text, so a server has to decode the body before it
    // can check the signature.
    EXPECT_EQ(received[0].body, engine::ToString(*engine::EncodeText(kBodyText, "GBK")));
    EXPECT_NE(received[0].body, kBodyText);
    EXPECT_EQ(received[0].Header("Content-Length"), std::to_string(received[0].body.size()));
    ExpectSignedFor(received[0], received[0].Header("Date"), kBodyText);
}

TEST_F(HttpService, BlockingFailuresAnswerTheErrorText) {
    RecordingServer server;
    ClosedPort closed;
    struct Case {
        // Each request is wrapped in a function so that it starts inside the loop, where its time
        // is measured and an exception can be tied to its case.
        std::string name;
        std::function<std::string()> send;
        std::string contains;
    };
    const std::vector<Case> cases = {
        {"refused",
         [&] { return http->SendHttpPost(closed.Url("/x"), Body(), HTTP_SIGN_TYPE::NOT_SIGN); },
         closed.Url("/x").substr(7)},
        {"404",
         [&] { return http->SendHttpPut(server.Url("/missing"), Body(), HTTP_SIGN_TYPE::SIGN); },
         "(404) Not Found"},
        {"time-out",
         [&] {
             return http->SendHttpPost(server.Url("/slow"), Body(), HTTP_SIGN_TYPE::NOT_SIGN,
                                       nullptr, 200);
         },
         ""},
    };
    for (const Case& c : cases) {
        std::string answer;
        auto start = std::chrono::steady_clock::now();
        ASSERT_NO_THROW(answer = c.send()) << c.name;
        EXPECT_FALSE(answer.empty()) << c.name;
        EXPECT_EQ(answer.rfind("ok:", 0), std::string::npos) << c.name;
        EXPECT_NE(answer.find(c.contains), std::string::npos) << c.name << ": " << answer;
        // The slow case allows its request 200 milliseconds, so 4 seconds leaves ample room on a
        // busy machine while still catching a call that ignores its limit.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << c.name;
    }
    // The third setting is the response limit in bytes. A separate component keeps the fixture's
    // own limit unchanged, and here too the error text is the return value.
    HttpComponent limited(HttpSettings{kUser, kSecret, 1024});
    EXPECT_NE(limited.SendHttpPost(server.Url("/big"), Body(), HTTP_SIGN_TYPE::NOT_SIGN)
                  .find("larger than the limit"),
              std::string::npos);
}

// Failures that are not the web's (the request could not be made as asked) are raised, never
// answered as if they were the server's reply.
TEST_F(HttpService, BlockingRequestsThatCannotBeMadeThrow) {
    RecordingServer server;
    struct Case {
        std::string name;
        std::function<std::string()> send;
        std::string contains;
    };
    const std::vector<Case> cases = {
        {"malformed url",
         [&] {
             return http->SendHttpPost("http://exa mple.com/", Body(), HTTP_SIGN_TYPE::NOT_SIGN);
         },
         "exa mple.com"},
        {"no url", [&] { return http->SendHttpPut("", Body(), HTTP_SIGN_TYPE::NOT_SIGN); }, "URL"},
        {"unsupported scheme",
         [&] { return http->SendHttpPost("ftp://127.0.0.1/x", Body(), HTTP_SIGN_TYPE::NOT_SIGN); },
         "ftp://127.0.0.1/x"},
        {"unknown encoding",
         [&] {
             return http->SendHttpPost(server.Url("/echo"), Body(), HTTP_SIGN_TYPE::NOT_SIGN,
                                       nullptr, 5000, std::string("NO-SUCH-CHARSET"));
         },
         "NO-SUCH-CHARSET"},
        {"body the encoding cannot carry",
         [&] {
             return http->SendHttpPut(server.Url("/echo"), Body(), HTTP_SIGN_TYPE::NOT_SIGN,
                                      nullptr, 5000, std::string("ISO-8859-1"));
         },
         "ISO-8859-1"},
    };
    for (const Case& c : cases) {
        try {
            const std::string answer = c.send();
            // Reaching this line means that the call returned, and even an error text as its
            // answer is wrong here. An exception of another type is not caught below and fails the
            // test as well.
            ADD_FAILURE() << c.name << ": answered \"" << answer << "\"";
        } catch (const HttpRequestError& e) {
            EXPECT_NE(std::string(e.what()).find(c.contains), std::string::npos)
                << c.name << ": " << e.what();
        }
    }
    // The two encoding cases use a working URL, so this shows that the body is encoded before
    // anything is sent.
    EXPECT_TRUE(server.received().empty());
}

// The routine and blocking forms agree: a body that is not valid UTF-8 still reaches the caller
// as text, each bad sequence read as U+FFFD, with a warning in the log.
TEST_F(HttpService, ANonUtf8BodyArrivesWithReplacementCharacters) {
    RecordingServer server;
    const std::string url = server.Url("/latin1");
    const std::string expected = "caf\uFFFD \uFFFD";
    struct Case {
        std::string name;
        std::function<std::optional<std::string>()> send;
    };
    // Turns a callback request into a function that returns its answer, so routine and blocking
    // forms fit one table. It clears the old result, starts the request and steps frames; if no
    // callback runs, it returns an unset value, which differs from the expected text.
    auto routine = [this](auto start) {
        return [this, start]() -> std::optional<std::string> {
            result.reset();
            start();
            RunUntilSettled();
            return result;
        };
    };
    const std::vector<Case> cases = {
        {"routine GET",
         routine([&] { http->SendHttpGet(url, Capture(), HTTP_SIGN_TYPE::NOT_SIGN); })},
        {"routine POST",
         routine([&] { http->SendHttpPost(url, Body(), Capture(), HTTP_SIGN_TYPE::NOT_SIGN); })},
        {"blocking POST",
         [&] { return http->SendHttpPost(url, Body(), HTTP_SIGN_TYPE::NOT_SIGN); }},
        {"blocking GET",
         [&] {
             return http->SendHttpGet(url, HTTP_SIGN_TYPE::NOT_SIGN, nullptr, 0, std::nullopt);
         }},
        {"checked GET", [&] { return http->TrySendHttpGet(url).value_or("failed"); }},
    };
    for (const Case& c : cases) {
        tw.log().Clear();
        EXPECT_EQ(c.send(), expected) << c.name;
        // Two bad sequences are counted, matching the two replacement characters in the expected
        // text. The log is cleared for each case, so the warning must come from the form under
        // test.
        EXPECT_TRUE(tw.Logged("is not valid UTF-8: 2 bad byte sequence(s) read as U+FFFD",
                              engine::LogLevel::Warning))
            << c.name;
        EXPECT_TRUE(tw.Logged(url, engine::LogLevel::Warning)) << c.name;
    }
    // Another encoding replaces what it cannot read the same way.
    tw.log().Clear();
    // The encoding applies to the request as well as the answer. This body is plain ASCII because
    // the name in Body() could not be encoded and the call would throw before reading any answer.
    EXPECT_EQ(http->SendHttpPost(url, JsonValue{{"level", 3}}, HTTP_SIGN_TYPE::NOT_SIGN, nullptr,
                                 5000, std::string("ASCII")),
              expected);
    EXPECT_TRUE(tw.Logged("is not valid ASCII: 2 bad", engine::LogLevel::Warning));
}

// A blocking POST that is redirected with 303 arrives as a GET without the length of the body
// it no longer carries, and is answered at once.
TEST_F(HttpService, ARedirectedBlockingPostArrivesAsAPlainGet) {
    RecordingServer server;
    const auto start = std::chrono::steady_clock::now();
    // Nothing follows "ok:" because the request that reaches the echo carries no body.
    EXPECT_EQ(http->SendHttpPost(server.Url("/redirect/303"), Body(), HTTP_SIGN_TYPE::SIGN, nullptr,
                                 3000),
              "ok:");
    // The bound lies below the 3000 millisecond limit, so an answer that came only after waiting
    // out the limit would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    auto received = server.received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[1].method, "GET");
    EXPECT_EQ(received[1].path, "/echo");
    // The signature headers go together with the body they were computed for.
    for (const char* gone : {"Content-Length", "Content-Type", "Digest", "Authorization"}) {
        EXPECT_EQ(received[1].Count(gone), 0u) << gone;
    }
    EXPECT_EQ(received[1].Count("Date"), 1u);
}

// A server that sends part of a body and stalls: the blocking GET answers that part at its
// limit; the checked GET calls it a failure, naming the URL once.
TEST_F(HttpService, TheBlockingGetAnswersAPartialBodyAtItsLimit) {
    RawServer stalled(RawServer::kPartialThenStall, RawServer::AfterReply::AwaitClientClose);
    HttpSettings settings{kUser, kSecret};
    // A short limit keeps the test quick, since the server never completes its reply and both
    // calls below wait until the limit is reached.
    settings.blockingGetLimitMs = 300;
    HttpComponent quick(settings);
    tw.log().Clear();
    EXPECT_EQ(
        quick.SendHttpGet(stalled.Url("/part"), HTTP_SIGN_TYPE::NOT_SIGN, nullptr, 0, std::nullopt),
        "partial text");
    auto lines = tw.log().Lines();
    // The size is asserted first because the two lines are then read by index. One completion flag
    // comes before the wait and one after it; a GET that finishes in time logs True as the second.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "<color=#ffffffff>False</color>");
    EXPECT_EQ(lines[1].text, "<color=#ffffffff>False</color>") << "still running at the limit";

    const std::string url = stalled.Url("/again");
    auto checked = quick.TrySendHttpGet(url);
    ASSERT_FALSE(checked);
    // The checked form drops the partial text and returns an error that gives the configured
    // limit, 300 ms.
    EXPECT_EQ(checked.error(), "GET " + url + " failed: no response within 300 ms");
}

TEST_F(HttpService, ACallersCookieJarKeepsCookiesAcrossCalls) {
    RecordingServer server;
    // The caller owns the jar and passes its address, so it has to outlive the calls that use it.
    engine::CookieJar jar;
    EXPECT_EQ(http->SendHttpPost(server.Url("/cookie/set"), Body(), HTTP_SIGN_TYPE::NOT_SIGN, &jar),
              "set");
    EXPECT_EQ(jar.size(), 1u);
    EXPECT_EQ(http->SendHttpPost(server.Url("/cookie/get"), Body(), HTTP_SIGN_TYPE::NOT_SIGN, &jar),
              "session=abc123");
    // Without a jar every call starts with a fresh one.
    http->SendHttpPost(server.Url("/cookie/set"), Body(), HTTP_SIGN_TYPE::NOT_SIGN);
    // The cookie set by the call just before is not sent, so nothing carries over between calls
    // without a jar, even on the same component.
    EXPECT_EQ(http->SendHttpPost(server.Url("/cookie/get"), Body(), HTTP_SIGN_TYPE::NOT_SIGN),
              "none");
}

TEST_F(HttpService, BlockingGetIsPlainAndLogsTheCompletionFlag) {
    RecordingServer server;
    tw.log().Clear();
    EXPECT_EQ(http->SendHttpGet(server.Url("/echo"), HTTP_SIGN_TYPE::SIGN, nullptr, 1, "GBK"),
              "ok:");
    auto lines = tw.log().Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "<color=#ffffffff>False</color>");
    EXPECT_EQ(lines[1].text, "<color=#ffffffff>True</color>");
    // For a developer tracing a fetch, not for every user of the maps command.
    EXPECT_EQ(lines[0].level, engine::LogLevel::Debug);
    EXPECT_EQ(lines[1].level, engine::LogLevel::Debug);
    auto received = server.received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "GET");
    // The call asked for SIGN, yet the blocking GET sends none of the signing headers and not even
    // the date that the blocking POST adds.
    for (const char* absent : {"date", "Digest", "Authorization", "Content-Type"}) {
        EXPECT_EQ(received[0].Count(absent), 0u) << absent;
    }
    // An error status still answers what arrived.
    EXPECT_EQ(http->SendHttpGet(server.Url("/missing"), HTTP_SIGN_TYPE::NOT_SIGN, nullptr, 0,
                                std::nullopt),
              "no such thing");
    // A body above the response limit is not handed on.
    HttpComponent limited(HttpSettings{kUser, kSecret, 1024});
    tw.log().Clear();
    // The caller gets no text at all, so the reason can be found only in the log.
    EXPECT_EQ(
        limited.SendHttpGet(server.Url("/big"), HTTP_SIGN_TYPE::NOT_SIGN, nullptr, 0, std::nullopt),
        "");
    EXPECT_TRUE(tw.Logged("error:GET") && tw.Logged("larger than the limit"));
}

// What the service logs and reports names the request without the password a URL may carry.
TEST_F(HttpService, CredentialsInAUrlAreNeverLoggedOrReported) {
    RecordingServer server;
    ClosedPort closed;
    const std::string password = "pa55word-in-url";
    auto withCredentials = [&](const std::string& url) {
        return std::string(url).insert(url.find("://") + 3, "user:" + password + "@");
    };
    std::vector<std::string> reported;
    auto keep = [&](const std::string& text) { reported.push_back(text); };
    http->SendHttpPost(withCredentials(closed.Url("/collect")), Body(), Capture(),
                       HTTP_SIGN_TYPE::SIGN, keep);
    RunUntilSettled();
    // The first request has logged an error, which would make the next RunUntilSettled return at
    // once.
    tw.log().Clear();
    result.reset();
    http->SendHttpGet(withCredentials(server.Url("/missing")), Capture(), HTTP_SIGN_TYPE::NOT_SIGN,
                      keep);
    RunUntilSettled();
    auto checked = http->TrySendHttpGet(withCredentials(server.Url("/missing")));
    ASSERT_FALSE(checked);
    reported.push_back(checked.error());
    // For a refused connection this form returns an error value, where SendHttpPost would answer
    // with the error text.
    auto blocking = http->TrySendBlocking(withCredentials(closed.Url("/x")), Body(),
                                          HTTP_SIGN_TYPE::SIGN, nullptr, 2000, std::nullopt);
    ASSERT_FALSE(blocking);
    reported.push_back(blocking.error());

    // Each of the four failing calls must have reported something; without this count, a path that
    // reported nothing would pass the loop below unnoticed.
    EXPECT_EQ(reported.size(), 4u);
    EXPECT_TRUE(tw.Logged("Geturl:http://***@127.0.0.1:")) << "the request is still named";
    for (const auto& text : reported) {
        EXPECT_EQ(text.find(password), std::string::npos) << text;
    }
    for (const auto& line : tw.log().Lines()) {
        EXPECT_EQ(line.text.find(password), std::string::npos) << line.text;
    }
}

// The user name sits inside a quoted field of the Authorization header: one that could close
// the quote (or break the line) would let it write fields of its own.
TEST(RequestSignature, AUserNameTheHeaderCannotQuoteIsRefusedAndNothingIsSent) {
    TestWorld tw;
    RecordingServer server;
    // A quote would end the quoted field, a backslash could escape the quote that closes it, and a
    // line break would start a new header line.
    for (const char* user : {"al\"ice\", signature=\"forged", "al\\ice", "al\r\nX-Evil: 1"}) {
        EXPECT_NE(HttpComponent::WhyBadUserName(user), "") << user;
        HttpComponent http(HttpSettings{user, kSecret});
        std::optional<std::string> failure;
        http.SendHttpPost(server.Url("/echo"), Body(), nullptr, HTTP_SIGN_TYPE::SIGN,
                          [&](const std::string& text) { failure = text; });
        // The name is refused before any network traffic, so stepping frames is enough and no real
        // time has to pass between them. The bound keeps a missing callback from hanging the test.
        for (int i = 0; i < 100 && !failure; ++i) tw.Step();
        ASSERT_TRUE(failure) << user;
        EXPECT_NE(failure->find("VOLTWING_HMAC_USER"), std::string::npos) << *failure;
        // TrySendBlocking returns web failures as errors, but a request that cannot be signed as
        // asked still throws.
        EXPECT_THROW((void)http.TrySendBlocking(server.Url("/echo"), Body(), HTTP_SIGN_TYPE::SIGN,
                                                nullptr, 2000, std::nullopt),
                     HttpRequestError);
        // Unsigned requests do not carry the name, and go.
        EXPECT_EQ(http.SendHttpPost(server.Url("/echo"), Body(), HTTP_SIGN_TYPE::NOT_SIGN),
                  "ok:" + kBodyText);
    }
    for (const auto& r : server.received()) EXPECT_EQ(r.Count("Authorization"), 0u);
    // Dots, dashes, spaces and letters outside ASCII are all accepted, as is a name that was left
    // unset; acceptance is an empty reason.
    for (const char* user : {"alice", "voltwing-ci.2", "Ünïcode name", ""}) {
        EXPECT_EQ(HttpComponent::WhyBadUserName(user), "") << user;
    }
}

class HttpServiceWithoutKey : public HttpService {
protected:
    // Passing false makes the base constructor remove the key while keeping the user name, so the
    // key is the only setting missing.
    HttpServiceWithoutKey() : HttpService(false) {}
};

TEST_F(HttpServiceWithoutKey, SignedRequestsAreNotSent) {
    RecordingServer server;
    EXPECT_FALSE(http->hasSecret());
    // The routine form reports the missing key in the log and never runs the callback, while the
    // blocking form below throws.
    http->SendHttpPost(server.Url("/echo"), Body(), Capture(), HTTP_SIGN_TYPE::SIGN);
    RunUntilSettled();
    EXPECT_FALSE(result);
    EXPECT_TRUE(tw.Logged("error:the HMAC signing key is not configured"));
    try {
        (void)http->SendHttpPost(server.Url("/echo"), Body(), HTTP_SIGN_TYPE::SIGN);
        ADD_FAILURE() << "a signed request went without a key";
    } catch (const HttpRequestError& e) {
        // The whole message is compared with the component's constant, so adding any detail to the
        // exception text would break this check.
        EXPECT_STREQ(e.what(), HttpComponent::kNoSecretMessage);
    }
    // This has to come before the unsigned request below, which does reach the server.
    EXPECT_TRUE(server.received().empty());
    // Unsigned requests go as usual.
    EXPECT_EQ(http->SendHttpPost(server.Url("/echo"), Body(), HTTP_SIGN_TYPE::NOT_SIGN),
              "ok:" + kBodyText);
}

}  // namespace
}  // namespace gk
