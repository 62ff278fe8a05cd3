// The collector's answers to the game's signed batches: what it accepts and stores, and each
// refusal, which must store nothing and log neither key nor signature.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>
#include <strings.h>

#include <functional>
#include <string>

#include "collector/RequestCheck.h"
#include "tests/collector/CollectorFixture.h"
#include "tests/support/NamedCase.h"

namespace {

using namespace std::chrono_literals;
using voltwing::testing::CollectorFixture;
using voltwing::testing::OutgoingRequest;

struct Refusal : voltwing::testing::NamedCase {
    int status;
    const char* reason;
    // Spoils the request: before signing (`before`), or its signed headers (`after`).
    std::function<void(OutgoingRequest&)> before;
    std::function<void(httplib::Headers&, OutgoingRequest&)> after;
};

void SetHeader(httplib::Headers& headers, const std::string& name, const std::string& value) {
    for (auto it = headers.begin(); it != headers.end();) {
        it = ::strcasecmp(it->first.c_str(), name.c_str()) == 0 ? headers.erase(it) : ++it;
    }
    if (!value.empty()) headers.emplace(name, value);
}

class CollectorRefusals : public CollectorFixture, public ::testing::WithParamInterface<Refusal> {};

TEST_P(CollectorRefusals, AnswerTheirStatusWithAReasonAndStoreNothing) {
    StartCollector(nullptr, {.maxBodyBytes = 4096, .maxClockSkew = 300s});
    const Refusal& c = GetParam();
    OutgoingRequest request;
    if (c.before) c.before(request);
    httplib::Headers headers = request.Sign();
    if (c.after) c.after(headers, request);
    auto answer = Send(request, headers);
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, c.status) << answer->body;
    EXPECT_NE(answer->body.find(c.reason), std::string::npos) << answer->body;
    EXPECT_EQ(std::count(answer->body.begin(), answer->body.end(), '\n'), 1) << answer->body;
    EXPECT_EQ(StoredEvents(), 0);

    const std::string log = Log();
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    EXPECT_EQ(log.find(voltwing::testing::kAliceKey), std::string::npos) << log;
    const std::string authorization = request.Sign().find("Authorization")->second;
    const std::string signature = authorization.substr(authorization.rfind('=') - 43);
    EXPECT_EQ(log.find(signature.substr(0, 20)), std::string::npos) << log;
}

std::string ChangeAt(std::string text, std::size_t at) {
    text[at] = text[at] == '5' ? '6' : '5';
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Collector, CollectorRefusals,
    ::testing::Values(
        Refusal{{"WrongKey"},
                401,
                "the signature does not match",
                [](OutgoingRequest& r) { r.key = voltwing::testing::kBobKey; },
                nullptr},
        Refusal{{"ChangedBody"},
                400,
                "the Digest does not match the body",
                nullptr,
                [](httplib::Headers&, OutgoingRequest& r) { r.body = ChangeAt(r.body, 20); }},
        Refusal{{"ChangedBodyWithItsNewDigest"},
                401,
                "the signature does not match",
                nullptr,
                [](httplib::Headers& h, OutgoingRequest& r) {
                    r.body = ChangeAt(r.body, 20);
                    OutgoingRequest other = r;
                    SetHeader(h, "Digest", other.Sign().find("Digest")->second);
                }},
        Refusal{{"ChangedDate"},
                401,
                "the signature does not match",
                nullptr,
                [](httplib::Headers& h, OutgoingRequest& r) {
                    SetHeader(h, "date", engine::FormatHttpDate(r.date + 1s));
                }},
        Refusal{{"StaleDate"},
                401,
                "behind the collector's clock",
                [](OutgoingRequest& r) { r.date -= 301s; },
                nullptr},
        Refusal{{"DateAhead"},
                401,
                "ahead of the collector's clock",
                [](OutgoingRequest& r) { r.date += 10min; },
                nullptr},
        Refusal{{"DateNotAnHttpDate"},
                400,
                "not an HTTP date",
                nullptr,
                [](httplib::Headers& h, OutgoingRequest&) { SetHeader(h, "date", "yesterday"); }},
        Refusal{{"NoDate"},
                400,
                "no Date header",
                nullptr,
                [](httplib::Headers& h, OutgoingRequest&) { SetHeader(h, "date", ""); }},
        Refusal{{"NoDigest"},
                400,
                "no Digest header",
                nullptr,
                [](httplib::Headers& h, OutgoingRequest&) { SetHeader(h, "Digest", ""); }},
        Refusal{{"Unsigned"},
                401,
                "not signed",
                nullptr,
                [](httplib::Headers& h, OutgoingRequest&) { SetHeader(h, "Authorization", ""); }},
        Refusal{{"OtherAlgorithm"},
                401,
                "must be hmac-sha256",
                nullptr,
                [](httplib::Headers& h, OutgoingRequest&) {
                    std::string a = h.find("Authorization")->second;
                    a.replace(a.find("hmac-sha256"), 11, "hmac-sha1");
                    SetHeader(h, "Authorization", a);
                }},
        Refusal{{"UnknownUser"},
                401,
                "unknown user",
                [](OutgoingRequest& r) { r.user = "mallory"; },
                nullptr},
        Refusal{{"Oversize"},
                413,
                "over the limit of 4096 bytes",
                [](OutgoingRequest& r) {
                    r.body = R"({"events":[],"pad":")" + std::string(5000, 'x') + "\"}";
                },
                nullptr},
        Refusal{{"BadJson"},
                400,
                "not JSON",
                [](OutgoingRequest& r) { r.body = R"({"events":[{"time":1,)"; },
                nullptr},
        Refusal{{"NoEventsArray"},
                400,
                "no \"events\" array",
                [](OutgoingRequest& r) { r.body = R"({"events":{"time":1}})"; },
                nullptr},
        Refusal{{"EventWithoutAName"},
                400,
                "event 1 has no",
                [](OutgoingRequest& r) {
                    r.body =
                        R"({"events":[{"kind":"design","name":"A"},{"kind":"design","name":""}]})";
                },
                nullptr}),
    voltwing::testing::CaseName());

TEST_F(CollectorFixture, AReplayedRequestIsRefusedAndItsEventsKeptOnce) {
    StartCollector();
    OutgoingRequest request;
    const httplib::Headers headers = request.Sign();
    auto first = Send(request, headers);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200) << first->body;
    EXPECT_EQ(first->body, R"({"stored":1})");
    auto again = Send(request, headers);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 409) << again->body;
    EXPECT_NE(again->body.find("a replay"), std::string::npos) << again->body;
    EXPECT_EQ(StoredEvents(), 1);
    // The same body signed afresh is a new request (without a batch id, new events).
    request.date += 1s;
    auto fresh = Send(request);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->status, 200) << fresh->body;
    EXPECT_EQ(StoredEvents(), 2);
}

TEST_F(CollectorFixture, ABatchIdAlreadyHeldIsAcknowledgedAgainAndStoredOnce) {
    StartCollector();
    OutgoingRequest request;
    request.body =
        R"({"batch":"b-1","run":"r-9","fight":2,"version":"1.4.0","sent":"2027-01-03T08:00:00Z",)"
        R"("events":[{"time":1,"kind":"progression","name":"level1","status":"Start"},)"
        R"({"time":2,"kind":"design","name":"PlayerNormalShoot","value":1}]})";
    auto first = Send(request);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->body, R"({"stored":2})");
    request.date += 2s;  // the game's resend after a lost answer: signed afresh
    auto resent = Send(request);
    ASSERT_TRUE(resent);
    EXPECT_EQ(resent->status, 200);
    EXPECT_EQ(resent->body, R"({"stored":0,"held":true})");
    // Another user's batch of the same id is its own.
    request.user = "bob";
    request.key = voltwing::testing::kBobKey;
    auto bobs = Send(request);
    ASSERT_TRUE(bobs);
    EXPECT_EQ(bobs->body, R"({"stored":2})");
    EXPECT_EQ(StoredEvents(), 4);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "events.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT b.user_name, b.batch_key, b.run_id, b.fight, b.version, "
                                 "b.sent_at, e.kind, e.name, e.status, e.game_time, e.received_at "
                                 "FROM events e JOIN batches b ON b.id = e.batch_id "
                                 "ORDER BY b.id, e.position LIMIT 1",
                                 -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    auto text = [&](int i) {
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
    };
    EXPECT_EQ(text(0), "alice");
    EXPECT_EQ(text(1), "b-1");
    EXPECT_EQ(text(2), "r-9");
    EXPECT_EQ(sqlite3_column_int64(stmt, 3), 2);
    EXPECT_EQ(text(4), "1.4.0");
    EXPECT_EQ(text(5), "2027-01-03T08:00:00Z");
    EXPECT_EQ(text(6), "progression");
    EXPECT_EQ(text(7), "level1");
    EXPECT_EQ(text(8), "Start");
    EXPECT_EQ(sqlite3_column_double(stmt, 9), 1.0);
    EXPECT_EQ(text(10).size(), std::string("2027-01-03T08:00:00.000Z").size()) << text(10);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST_F(CollectorFixture, APageSignsXDateAndGetsItsPreflightAnswered) {
    StartCollector();
    OutgoingRequest request;
    request.dateHeader = "X-Date";
    auto answer = Send(request);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
    EXPECT_EQ(answer->get_header_value("Access-Control-Allow-Origin"), "*");

    httplib::Client client("127.0.0.1", port);
    auto preflight = client.Options("/collect");
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->status, 204);
    const std::string allowed = preflight->get_header_value("Access-Control-Allow-Headers");
    for (const char* header : {"Content-Type", "X-Date", "Digest", "Authorization"}) {
        EXPECT_NE(allowed.find(header), std::string::npos) << allowed;
    }
}

TEST_F(CollectorFixture, AFullDatabaseAnswers503AndTheSameRequestMayComeAgain) {
    // A file of a few pages fills up with the first batch of any size.
    auto opened = voltwing::collector::SqliteStore::Open(
        (dir / "full.db").string(), {.busyTimeoutMs = 1000, .maxPageCount = 8});
    ASSERT_TRUE(opened) << opened.error();
    StartCollector(std::move(*opened));
    OutgoingRequest request;
    request.body = R"({"events":[)";
    for (int i = 0; i < 200; ++i) {
        request.body +=
            std::string(i ? "," : "") +
            R"({"time":1,"kind":"design","name":"PlayerNormalShoot","value":1,"pad":")" +
            std::string(100, 'x') + "\"}";
    }
    request.body += "]}";
    const httplib::Headers headers = request.Sign();
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto answer = Send(request, headers);
        ASSERT_TRUE(answer);
        // Not taken for a replay the second time: it was never acknowledged.
        EXPECT_EQ(answer->status, 503) << answer->body;
        EXPECT_NE(answer->body.find("send it again later"), std::string::npos);
    }
    EXPECT_EQ(StoredEvents(), 0);
    EXPECT_NE(Log().find("could not store a batch of 200 events"), std::string::npos) << Log();
}

TEST(CollectorDates, OnlyAWellFormedHttpDateIsRead) {
    using voltwing::collector::ParseHttpDate;
    const auto sunday = ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT");
    ASSERT_TRUE(sunday);
    EXPECT_EQ(std::chrono::system_clock::to_time_t(*sunday), 784111777);
    for (const char* bad :
         {"Mon, 06 Nov 1994 08:49:37 GMT", "Sun, 31 Nov 1994 08:49:37 GMT",
          "Sun, 06 Nov 1994 24:49:37 GMT", "Sun, 06 Nov 1994 08:49:37 UTC",
          "Sunday, 06-Nov-94 08:49:37 GMT", "Sun, 06 Nov 1994 08:49:3x GMT", ""}) {
        EXPECT_FALSE(ParseHttpDate(bad)) << bad;
    }
}

TEST(CollectorKeyFiles, ReadUserKeyLinesAndNameABadLineWithoutItsText) {
    using voltwing::collector::CollectorKeys;
    auto keys = CollectorKeys::Parse("# studio keys\nalice  k1\r\n\nbob\tk2\n");
    ASSERT_TRUE(keys) << keys.error();
    EXPECT_EQ(keys->size(), 2u);
    ASSERT_NE(keys->Find("bob"), nullptr);
    EXPECT_EQ(*keys->Find("bob"), "k2");
    EXPECT_EQ(keys->Find("carol"), nullptr);

    auto bad = CollectorKeys::Parse("alice k1\nbob secret-with a-space\n");
    ASSERT_FALSE(bad);
    EXPECT_NE(bad.error().find("line 2"), std::string::npos) << bad.error();
    EXPECT_EQ(bad.error().find("secret-with"), std::string::npos) << bad.error();
    EXPECT_FALSE(CollectorKeys::Parse("# nobody\n"));
}

}  // namespace

namespace {

TEST(CollectorAddresses, APostgresPasswordNeverReachesAMessage) {
    using voltwing::collector::RedactAddress;
    const std::pair<const char*, const char*> cases[] = {
        {"postgres://app:s3cret@db.example:5432/voltwing",
         "postgres://app:***@db.example:5432/voltwing"},
        {"postgresql:///voltwing?host=/run/pg&password=s3cret&user=app",
         "postgresql:///voltwing?host=/run/pg&password=***&user=app"},
        {"postgres://app@db.example/voltwing", "postgres://app@db.example/voltwing"},
        {"/var/lib/voltwing/collector.db", "/var/lib/voltwing/collector.db"},
    };
    for (const auto& [address, shown] : cases) EXPECT_EQ(RedactAddress(address), shown) << address;
}

}  // namespace
