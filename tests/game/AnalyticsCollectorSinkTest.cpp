#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "engine/testing/TestWorld.h"
#include "framework/ComponentManager.h"
#include "game/session/AnalyticsCollector.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/RawHttpServer.h"

namespace {

using namespace engine;

// A collector on a loopback port that keeps each batch it is posted.
class Collector : public voltwing::testing::LoopbackServer {
public:
    // What the tests need of one request: the two signing headers and the parsed body.
    struct Post {
        std::string authorization;
        std::string digest;
        nlohmann::json body;
    };

    Collector() {
        // One request per connection: the routine transport reports a response once it closes.
        server_.set_keep_alive_max_count(1);
        server_.Post("/collect", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            posts_.push_back({req.get_header_value("Authorization"), req.get_header_value("Digest"),
                              nlohmann::json::parse(req.body)});
            res.set_content("ok", "text/plain");
        });
        // Takes the batch at once, answers it a while later: a run may end in between.
        server_.Post("/slow", [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                posts_.push_back({req.get_header_value("Authorization"),
                                  req.get_header_value("Digest"), nlohmann::json::parse(req.body)});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            res.set_content("ok", "text/plain");
        });
        // Refuses the first two posts with 503, then takes them; every attempt is recorded.
        server_.Post("/flaky", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            attempts_.push_back({req.get_header_value("Authorization"),
                                 req.get_header_value("Digest"), nlohmann::json::parse(req.body)});
            if (attempts_.size() <= 2) {
                res.status = 503;
                res.set_content("try again later", "text/plain");
                return;
            }
            posts_.push_back(attempts_.back());
            res.set_content("ok", "text/plain");
        });
        server_.Post("/broken", [](const httplib::Request&, httplib::Response& res) {
            res.status = 500;
            res.set_content("down for maintenance", "text/plain");
        });
        Start();
    }
    ~Collector() override { Stop(); }

    std::vector<Post> posts() const {
        std::lock_guard lock(mutex_);
        return posts_;
    }
    std::vector<Post> attempts() const {
        std::lock_guard lock(mutex_);
        return attempts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Post> posts_;
    std::vector<Post> attempts_;
};

// An event with a fixed value of 1; the tests vary just its name and the game time that the flush
// interval is measured in.
AnalyticsEvent Design(std::string name, double time) {
    AnalyticsEvent event;
    event.kind = AnalyticsEventKind::Design;
    event.name = std::move(name);
    event.value = 1;
    event.gameTime = time;
    return event;
}

// Flattens the batches into one list in order of arrival, so a comparison shows lost, doubled and
// reordered events alike.
std::vector<std::string> Names(const std::vector<Collector::Post>& posts) {
    std::vector<std::string> names;
    for (const auto& post : posts) {
        for (const auto& event : post.body["events"]) names.push_back(event["name"]);
    }
    return names;
}

class AnalyticsCollectorSinkTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running without the component manager.
    void SetUp() override { ASSERT_NE(gk::ComponentManager::Instance(), nullptr); }

    std::shared_ptr<AnalyticsCollectorSink> Sink(std::string url, std::size_t batchSize,
                                                 double flushSeconds = 1000,
                                                 std::string key = "test-key",
                                                 int32_t routineTimeoutMs = 10000,
                                                 std::size_t maxKeptEvents = 1000) {
        AnalyticsCollectorSink::Settings settings;
        settings.url = std::move(url);
        settings.batchSize = batchSize;
        settings.flushSeconds = flushSeconds;
        settings.maxKeptEvents = maxKeptEvents;
        settings.firstRetryWait = std::chrono::milliseconds(retryWaitMs);
        gk::HttpSettings httpSettings{"game", key};
        httpSettings.routineTimeoutMs = routineTimeoutMs;
        auto http = std::make_shared<gk::HttpComponent>(httpSettings);
        return std::make_shared<AnalyticsCollectorSink>(settings, http);
    }
    // Long enough that no batch goes again unless a test shortens it.
    int retryWaitMs = 60000;
    // Steps frames until `done` holds, for at most a few seconds of real time.
    template <typename Done>
    bool StepUntil(Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            tw.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    size_t FailureLines() {
        size_t n = 0;
        for (const auto& line : tw.log().Lines()) {
            if (line.text.find("Analytics: a batch of") != std::string::npos) ++n;
        }
        return n;
    }

    engine::testing::TestWorld tw;
};

TEST_F(AnalyticsCollectorSinkTest, FullBatchesLeaveInOrderSignedAndTheRestGoesAtTheEnd) {
    Collector collector;
    auto sink = Sink(collector.Url("/collect"), 3);
    std::vector<std::string> names = {"GameOpen", "level1", "PlayerNormalShoot", "GetProp",
                                      "level1",   "level2", "ClickMissileBtn"};
    for (const auto& name : names) sink->Deliver(Design(name, 0));
    // One batch is on its way at a time: the next full one follows it.
    ASSERT_TRUE(StepUntil([&] { return sink->sentBatches() == 2; }));
    EXPECT_EQ(sink->pendingCount(), 1u);

    sink->Deliver(Design("level2", 0));
    EXPECT_EQ(sink->pendingCount(), 2u);
    sink->FlushBlocking();
    names.push_back("level2");
    auto posts = collector.posts();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].body["events"].size(), 3u);
    EXPECT_EQ(posts[1].body["events"].size(), 3u);
    EXPECT_EQ(Names(posts), names);
    for (const auto& post : posts) {
        EXPECT_NE(post.authorization.find("hmac username=\"game\""), std::string::npos);
        EXPECT_EQ(post.digest.rfind("SHA-256=", 0), 0u);
        // What tells runs, fights and batches apart.
        EXPECT_EQ(post.body["run"], posts[0].body["run"]);
        EXPECT_EQ(post.body["run"].get<std::string>().size(), 36u);
        EXPECT_EQ(post.body["version"], kVoltwingVersion);
        EXPECT_EQ(post.body["fight"], 0) << "no level1 start yet";
        EXPECT_EQ(post.body["sent"].get<std::string>().back(), 'Z');
    }
    EXPECT_NE(posts[0].body["batch"], posts[1].body["batch"]);
    EXPECT_NE(posts[1].body["batch"], posts[2].body["batch"]);
    EXPECT_EQ(sink->sentBatches(), 3u);
    EXPECT_EQ(sink->failedBatches(), 0u);
    EXPECT_EQ(FailureLines(), 0u);
}

TEST_F(AnalyticsCollectorSinkTest, AQuietSpellSendsWhatWaitsWithTheNextEvent) {
    Collector collector;
    // A batch of 100 is out of reach here, so just the 10 second interval can cause a send.
    auto sink = Sink(collector.Url("/collect"), 100, 10);
    sink->Deliver(Design("GameOpen", 0.5));
    sink->Deliver(Design("level1", 4));
    tw.Step(5);
    EXPECT_EQ(sink->pendingCount(), 2u) << "neither full nor due";
    // Ten seconds of game time after the first event at 0.5. The event that makes the batch due
    // travels with it, so all three arrive together.
    sink->Deliver(Design("level1", 10.5));
    ASSERT_TRUE(StepUntil([&] { return sink->sentBatches() == 1; }));
    EXPECT_EQ(Names(collector.posts()), (std::vector<std::string>{"GameOpen", "level1", "level1"}));
}

TEST_F(AnalyticsCollectorSinkTest, AnUnreachableCollectorKeepsTheBatchesAndNeverBlocks) {
    voltwing::testing::ClosedPort closed;
    auto sink = Sink(closed.Url("/collect"), 2);
    for (int i = 0; i < 6; ++i) sink->Deliver(Design("level1", 0));
    // Delivery only queues; the frames carry the request.
    ASSERT_TRUE(StepUntil([&] { return sink->failedBatches() == 1; }));
    tw.Step(5);
    // The first batch waits to go again, and the others wait behind it.
    EXPECT_EQ(sink->failedBatches(), 1u);
    EXPECT_EQ(sink->pendingCount(), 6u);
    EXPECT_EQ(FailureLines(), 1u);
    EXPECT_TRUE(tw.Logged("a batch of 2 events was not sent", LogLevel::Warning));
    EXPECT_TRUE(tw.Logged("kept, and sent again in 60000 ms", LogLevel::Warning));

    // The end of the run tries once more, and stops at the first failure.
    sink->Deliver(Design("level1", 0));
    sink->FlushBlocking();
    EXPECT_EQ(sink->failedBatches(), 2u);
    EXPECT_EQ(FailureLines(), 2u);
    EXPECT_TRUE(
        tw.Logged("the run is over: 7 events in 4 batches are not sent", LogLevel::Warning));
    EXPECT_EQ(sink->pendingCount(), 0u);
}

// A batch the collector refused goes again after the wait, signed afresh and with its id, and
// the batches behind it follow in order.
TEST_F(AnalyticsCollectorSinkTest, ARefusedBatchGoesAgainWithItsIdUntilTheCollectorTakesIt) {
    Collector collector;
    retryWaitMs = 1;
    auto sink = Sink(collector.Url("/flaky"), 2);
    for (const char* name : {"GameOpen", "level1", "level2", "level3"})
        sink->Deliver(Design(name, 0));
    // A flush past the wait gives the waiting batch its next chance.
    ASSERT_TRUE(StepUntil([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        sink->Flush();
        return sink->sentBatches() == 2;
    }));
    EXPECT_EQ(Names(collector.posts()),
              (std::vector<std::string>{"GameOpen", "level1", "level2", "level3"}));
    const auto attempts = collector.attempts();
    ASSERT_EQ(attempts.size(), 4u);
    EXPECT_EQ(attempts[0].body["batch"], attempts[2].body["batch"]);
    EXPECT_EQ(attempts[1].body["batch"], attempts[2].body["batch"]);
    EXPECT_NE(attempts[0].digest, attempts[2].digest) << "signed afresh, with its send time";
    EXPECT_EQ(sink->failedBatches(), 2u);
    EXPECT_EQ(FailureLines(), 1u) << "logged once a batch";
    EXPECT_EQ(sink->pendingCount(), 0u);
}

// Past the bound the oldest events go first, never those on their way, with one log line.
TEST_F(AnalyticsCollectorSinkTest, TheKeptEventsAreBoundedAndTheOldestAreDroppedFirst) {
    Collector collector;
    retryWaitMs = 1;
    auto sink = Sink(collector.Url("/flaky"), 2, 1000, "test-key", 10000, 5);
    sink->Deliver(Design("e0", 0));
    sink->Deliver(Design("e1", 0));
    ASSERT_TRUE(StepUntil([&] { return sink->failedBatches() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // e2 sends the first batch again; the rest find it on its way and push the oldest waiting out.
    for (int i = 2; i < 9; ++i) sink->Deliver(Design("e" + std::to_string(i), 0));
    EXPECT_EQ(sink->pendingCount(), 5u);
    EXPECT_EQ(sink->droppedEvents(), 4u);
    EXPECT_TRUE(
        tw.Logged("has not acknowledged 5 events; the oldest are dropped", LogLevel::Warning));
    std::size_t dropLines = 0;
    for (const auto& line : tw.log().Lines()) {
        dropLines += line.text.find("oldest are dropped") != std::string::npos;
    }
    EXPECT_EQ(dropLines, 1u);
    ASSERT_TRUE(StepUntil([&] { return sink->failedBatches() == 2; }));
    sink->FlushBlocking();
    EXPECT_EQ(Names(collector.posts()), (std::vector<std::string>{"e0", "e1", "e6", "e7", "e8"}));
}

// One batch is on its way at a time: without the routine limit, a collector that takes the
// request and never answers would hold every later batch back for ever.
TEST_F(AnalyticsCollectorSinkTest, ACollectorThatNeverAnswersTimesABatchOutAndItGoesAgain) {
    voltwing::testing::SilentPort silent;
    retryWaitMs = 1;
    auto sink = Sink(silent.Url("/collect"), 2, 1000, "test-key", 300);
    sink->Deliver(Design("GameOpen", 0));
    sink->Deliver(Design("level1", 0));
    ASSERT_TRUE(StepUntil([&] { return sink->failedBatches() == 1; }));
    EXPECT_TRUE(tw.Logged("a batch of 2 events was not sent to the collector", LogLevel::Warning));
    EXPECT_EQ(sink->pendingCount(), 2u);

    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    sink->Deliver(Design("level2", 0));
    ASSERT_TRUE(StepUntil([&] { return sink->failedBatches() == 2; }));
    EXPECT_EQ(FailureLines(), 1u);
    EXPECT_EQ(sink->sentBatches(), 0u);
}

// Covers both ways out: a full batch sent by the frames and a single event sent by FlushBlocking.
// The collector is reachable, so its empty list shows that the failure comes before anything is
// posted.
TEST_F(AnalyticsCollectorSinkTest, WithoutASigningKeyEveryBatchIsAFailureLoggedOnce) {
    Collector collector;
    auto sink = Sink(collector.Url("/collect"), 2, 1000, "");
    sink->Deliver(Design("GameOpen", 0));
    sink->Deliver(Design("level1", 0));
    ASSERT_TRUE(StepUntil([&] { return sink->failedBatches() == 1; }));
    sink->Deliver(Design("level1", 0));
    sink->FlushBlocking();  // at the end of a run: a failure, never an exception
    EXPECT_EQ(sink->failedBatches(), 2u);
    EXPECT_EQ(FailureLines(), 2u);
    EXPECT_TRUE(collector.posts().empty()) << "nothing unsigned went out";
}

TEST_F(AnalyticsCollectorSinkTest, AnErrorStatusIsAFailedBatchThatIsKept) {
    Collector collector;
    auto sink = Sink(collector.Url("/broken"), 2);
    sink->Deliver(Design("GameOpen", 0));
    sink->Deliver(Design("level1", 0));
    ASSERT_TRUE(StepUntil([&] { return sink->failedBatches() == 1; }));
    EXPECT_TRUE(tw.Logged("a batch of 2 events was not sent to the collector: HTTP/1.1 500",
                          LogLevel::Warning));
    // The status alone would not say which collector answered it.
    EXPECT_TRUE(
        tw.Logged("Internal Server Error (" + collector.Url("/broken") + ")", LogLevel::Warning));
    EXPECT_EQ(sink->pendingCount(), 2u);
}

}  // namespace

namespace {

// The run ends while a batch is on its way: the collector may have it, so it goes again with its
// id (a collector stores an id once), then what never left.
TEST_F(AnalyticsCollectorSinkTest, ABatchOnItsWayWhenTheRunEndsGoesAgainWithItsId) {
    Collector collector;
    auto sink = Sink(collector.Url("/slow"), 2);
    sink->Deliver(Design("GameOpen", 0));
    sink->Deliver(Design("level1", 0));
    ASSERT_TRUE(StepUntil([&] { return collector.posts().size() == 1; }));
    sink->Deliver(Design("level2", 0));
    sink->FlushBlocking();
    const auto posts = collector.posts();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].body["batch"], posts[1].body["batch"]);
    EXPECT_NE(posts[1].body["batch"], posts[2].body["batch"]);
    EXPECT_EQ(Names({posts[1], posts[2]}),
              (std::vector<std::string>{"GameOpen", "level1", "level2"}));
    EXPECT_EQ(FailureLines(), 0u) << "nothing is said to have failed";
    // The late answer to the first send finds nothing of its own to settle.
    tw.Step(5);
    EXPECT_EQ(sink->pendingCount(), 0u);
}

TEST_F(AnalyticsCollectorSinkTest, AFinalSendThatMayNotWaitSendsEveryBatchCallByCall) {
    // A page's run: the answers come between calls, and no call waits for one.
    Collector collector;
    // Two batches, each answered 0.8 s after it arrives: within the final send's 2 s.
    auto sink = Sink(collector.Url("/slow"), 3);
    const std::vector<std::string> names = {"GameOpen", "level1", "PlayerNormalShoot", "level1",
                                            "level2"};
    for (const auto& name : names) sink->Deliver(Design(name, 0));
    sink->BeginFinalSend();
    int calls = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sink->AdvanceFinalSend() && std::chrono::steady_clock::now() < giveUp) {
        ++calls;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(calls, 10) << "a call waited for the collector's answer";
    EXPECT_FALSE(sink->AdvanceFinalSend()) << "over";
    // Each batch once, the first on its way as the run ended among them (the collector keeps
    // a batch id once).
    std::vector<std::string> sent;
    std::vector<std::string> ids;
    for (const auto& post : collector.posts()) {
        const std::string id = post.body["batch"];
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
        ids.push_back(id);
        for (const auto& event : post.body["events"]) sent.push_back(event["name"]);
    }
    EXPECT_EQ(sent, names);
    EXPECT_EQ(sink->pendingCount(), 0u);
    EXPECT_EQ(FailureLines(), 0u);
}

// A batch holds one fight's events, and names the fight: a fight begins with its level1 start.
TEST_F(AnalyticsCollectorSinkTest, EachBatchHoldsOneFightAndNamesIt) {
    Collector collector;
    auto sink = Sink(collector.Url("/collect"), 100);
    AnalyticsEvent start;
    start.kind = AnalyticsEventKind::Progression;
    start.name = "level1";
    start.status = ProgressionStatus::Start;
    sink->Deliver(Design("GameOpen", 0));
    sink->Deliver(start);  // closes the batch before the first fight
    ASSERT_TRUE(StepUntil([&] { return sink->sentBatches() == 1; }));
    sink->Deliver(Design("PlayerNormalShoot", 1));
    sink->Deliver(start);
    ASSERT_TRUE(StepUntil([&] { return sink->sentBatches() == 2; }));
    sink->FlushBlocking();
    const auto posts = collector.posts();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].body["fight"], 0);
    EXPECT_EQ(posts[0].body["events"].size(), 1u);
    EXPECT_EQ(posts[1].body["fight"], 1);
    EXPECT_EQ(posts[1].body["events"].size(), 2u);
    EXPECT_EQ(posts[2].body["fight"], 2);
}

}  // namespace
