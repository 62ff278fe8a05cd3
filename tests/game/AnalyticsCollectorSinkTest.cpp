#include <gtest/gtest.h>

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

private:
    mutable std::mutex mutex_;
    std::vector<Post> posts_;
};

AnalyticsEvent Design(std::string name, double time) {
    AnalyticsEvent event;
    event.kind = AnalyticsEventKind::Design;
    event.name = std::move(name);
    event.value = 1;
    event.gameTime = time;
    return event;
}

std::vector<std::string> Names(const std::vector<Collector::Post>& posts) {
    std::vector<std::string> names;
    for (const auto& post : posts) {
        for (const auto& event : post.body["events"]) names.push_back(event["name"]);
    }
    return names;
}

class AnalyticsCollectorSinkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(gk::ComponentManager::Instance(), nullptr); }

    std::shared_ptr<AnalyticsCollectorSink> Sink(std::string url, std::size_t batchSize,
                                                 double flushSeconds = 1000,
                                                 std::string key = "test-key",
                                                 int32_t routineTimeoutMs = 10000) {
        AnalyticsCollectorSink::Settings settings;
        settings.url = std::move(url);
        settings.batchSize = batchSize;
        settings.flushSeconds = flushSeconds;
        gk::HttpSettings httpSettings{"game", key};
        httpSettings.routineTimeoutMs = routineTimeoutMs;
        auto http = std::make_shared<gk::HttpComponent>(httpSettings);
        return std::make_shared<AnalyticsCollectorSink>(settings, http);
    }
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
    // One batch is on its way at a time: what filled up meanwhile follows it as one batch.
    ASSERT_TRUE(StepUntil([&] { return sink->sentBatches() == 2; }));
    EXPECT_EQ(sink->pendingCount(), 0u);

    sink->Deliver(Design("level2", 0));
    EXPECT_EQ(sink->pendingCount(), 1u);
    sink->FlushBlocking();
    names.push_back("level2");
    auto posts = collector.posts();
    ASSERT_EQ(posts.size(), 3u);
    EXPECT_EQ(posts[0].body["events"].size(), 3u);
    EXPECT_EQ(posts[1].body["events"].size(), 4u);
    EXPECT_EQ(Names(posts), names);
    for (const auto& post : posts) {
        EXPECT_NE(post.authorization.find("hmac username=\"game\""), std::string::npos);
        EXPECT_EQ(post.digest.rfind("SHA-256=", 0), 0u);
    }
    EXPECT_EQ(sink->sentBatches(), 3u);
    EXPECT_EQ(sink->failedBatches(), 0u);
    EXPECT_EQ(FailureLines(), 0u);
}

TEST_F(AnalyticsCollectorSinkTest, AQuietSpellSendsWhatWaitsWithTheNextEvent) {
    Collector collector;
    auto sink = Sink(collector.Url("/collect"), 100, 10);
    sink->Deliver(Design("GameOpen", 0.5));
    sink->Deliver(Design("level1", 4));
    tw.Step(5);
    EXPECT_EQ(sink->pendingCount(), 2u) << "neither full nor due";
    sink->Deliver(Design("level1", 10.5));
    ASSERT_TRUE(StepUntil([&] { return sink->sentBatches() == 1; }));
    EXPECT_EQ(Names(collector.posts()), (std::vector<std::string>{"GameOpen", "level1", "level1"}));
}

TEST_F(AnalyticsCollectorSinkTest, AnUnreachableCollectorLogsEachBatchOnceAndNeverBlocks) {
    voltwing::testing::ClosedPort closed;
    auto sink = Sink(closed.Url("/collect"), 2);
    for (int i = 0; i < 6; ++i) {
        sink->Deliver(Design("level1", 0));
        // Delivery only queues; the frames carry the request.
        ASSERT_TRUE(
            StepUntil([&] { return sink->failedBatches() == static_cast<size_t>(i + 1) / 2; }));
    }
    EXPECT_EQ(sink->failedBatches(), 3u);
    EXPECT_EQ(FailureLines(), 3u);
    EXPECT_TRUE(tw.Logged("a batch of 2 events was not sent", LogLevel::Warning));

    sink->Deliver(Design("level1", 0));
    sink->FlushBlocking();
    EXPECT_EQ(sink->failedBatches(), 4u);
    EXPECT_EQ(FailureLines(), 4u);
    EXPECT_EQ(sink->pendingCount(), 0u);
}

// One batch is on its way at a time: without the routine limit, a collector that takes the
// request and never answers would hold every later batch back for ever.
TEST_F(AnalyticsCollectorSinkTest, ACollectorThatNeverAnswersTimesABatchOutAndTheNextOneGoes) {
    voltwing::testing::SilentPort silent;
    auto sink = Sink(silent.Url("/collect"), 2, 1000, "test-key", 300);
    sink->Deliver(Design("GameOpen", 0));
    sink->Deliver(Design("level1", 0));
    ASSERT_TRUE(StepUntil([&] { return sink->failedBatches() == 1; }));
    EXPECT_TRUE(tw.Logged("a batch of 2 events was not sent to the collector", LogLevel::Warning));
    EXPECT_EQ(sink->pendingCount(), 0u);

    sink->Deliver(Design("level2", 0));
    sink->Deliver(Design("level3", 0));
    ASSERT_TRUE(StepUntil([&] { return sink->failedBatches() == 2; }));
    EXPECT_EQ(FailureLines(), 2u);
    EXPECT_EQ(sink->sentBatches(), 0u);
}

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

TEST_F(AnalyticsCollectorSinkTest, AnErrorStatusIsAFailedBatchAndTheNextBatchStillGoes) {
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
    sink->Deliver(Design("level1", 0));
    sink->Deliver(Design("level2", 0));
    ASSERT_TRUE(StepUntil([&] { return sink->failedBatches() == 2; }));
    EXPECT_EQ(FailureLines(), 2u);
}

}  // namespace

namespace {

// The run ends while a batch is on its way: the collector has it, or may have it, so the last send
// carries only what never left, and no event reaches the collector twice.
TEST_F(AnalyticsCollectorSinkTest, ABatchOnItsWayWhenTheRunEndsIsNotSentAgain) {
    Collector collector;
    auto sink = Sink(collector.Url("/slow"), 2);
    sink->Deliver(Design("GameOpen", 0));
    sink->Deliver(Design("level1", 0));
    ASSERT_TRUE(StepUntil([&] { return collector.posts().size() == 1; }));
    sink->Deliver(Design("level2", 0));
    sink->FlushBlocking();
    EXPECT_EQ(Names(collector.posts()), (std::vector<std::string>{"GameOpen", "level1", "level2"}));
    EXPECT_TRUE(
        tw.Logged("the last 2 events were on their way to the collector", LogLevel::Warning));
    EXPECT_EQ(FailureLines(), 0u) << "nothing is said to have failed";
}

}  // namespace
