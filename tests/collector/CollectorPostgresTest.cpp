// The PostgreSQL store against a real server the test starts: the same schema and answers as
// SQLite, two collectors writing to one database at once, and a lost server answered with 503
// until it is back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "collector/PostgresStore.h"
#include "tests/collector/CollectorFixture.h"
#include "tests/support/PostgresServer.h"

namespace {

using namespace std::chrono_literals;
using voltwing::collector::Batch;
using voltwing::collector::OpenStore;
using voltwing::collector::StoreOutcome;
using voltwing::testing::CollectorFixture;
using voltwing::testing::OutgoingRequest;
using voltwing::testing::PostgresServer;

// Skips where the server cannot run; under CI, where setup installs it, that is a failure.
#define REQUIRE_POSTGRES(server)                                                             \
    do {                                                                                     \
        if (!(server).running()) {                                                           \
            if (std::getenv("CI")) FAIL() << "PostgreSQL could not start: " << (server).why; \
            GTEST_SKIP() << "PostgreSQL could not start: " << (server).why;                  \
        }                                                                                    \
    } while (false)

Batch Numbered(const std::string& id, int events) {
    Batch batch;
    batch.user = "alice";
    batch.batchId = id;
    batch.runId = "run-1";
    batch.fight = 1;
    batch.receivedAt = "2027-01-03T08:00:00.000Z";
    for (int i = 0; i < events; ++i) {
        batch.events.push_back({static_cast<double>(i), i == 0 ? "progression" : "design",
                                i == 0 ? "level1" : "GetProp", 2.0, i == 0 ? "Start" : "",
                                R"({"n":)" + std::to_string(i) + "}"});
    }
    return batch;
}

TEST(CollectorPostgres, TwoCollectorsShareOneDatabaseAndKeepEachBatchOnce) {
    PostgresServer server;
    REQUIRE_POSTGRES(server);
    auto first = OpenStore(server.Address());
    ASSERT_TRUE(first) << first.error();
    auto second = OpenStore(server.Address());  // finds the tables made
    ASSERT_TRUE(second) << second.error();

    // Each collector gets every batch, as after a lost answer: one of them stores it.
    std::vector<std::thread> writers;
    std::atomic<int> stored{0}, held{0}, failed{0};
    for (auto* store : {first->get(), second->get()}) {
        writers.emplace_back([&, store] {
            for (int b = 0; b < 30; ++b) {
                auto outcome = store->Store(Numbered("b" + std::to_string(b), 5));
                if (!outcome) {
                    ++failed;
                } else {
                    ++(*outcome == StoreOutcome::Stored ? stored : held);
                }
            }
        });
    }
    for (auto& w : writers) w.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(stored, 30);
    EXPECT_EQ(held, 30);
    EXPECT_EQ((*first)->CountEvents().value(), 150);

    auto events = (*second)->ReadEvents();
    ASSERT_TRUE(events) << events.error();
    ASSERT_EQ(events->size(), 150u);
    EXPECT_EQ(events->front().user, "alice");
    EXPECT_EQ(events->front().runId, "run-1");
    EXPECT_EQ(events->front().fight, 1);
    EXPECT_EQ(events->front().day, "2027-01-03");
    EXPECT_EQ(events->front().name, "level1");
    EXPECT_EQ(events->front().status, "Start");
}

TEST(CollectorPostgres, ABatchThatFailsHalfwayLeavesNothing) {
    PostgresServer server;
    REQUIRE_POSTGRES(server);
    auto store = OpenStore(server.Address());
    ASSERT_TRUE(store) << store.error();
    Batch broken = Numbered("broken", 20);
    broken.events[10].name.clear();  // NULL, which the schema refuses
    auto failed = (*store)->Store(broken);
    ASSERT_FALSE(failed);
    EXPECT_EQ((*store)->CountEvents().value(), 0);
    broken.events[10].name = "GetProp";
    auto again = (*store)->Store(broken);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, StoreOutcome::Stored);
    EXPECT_EQ((*store)->CountEvents().value(), 20);
}

TEST_F(CollectorFixture, ALostPostgresServerIsA503UntilItIsBack) {
    PostgresServer server;
    REQUIRE_POSTGRES(server);
    auto store = OpenStore(server.Address());
    ASSERT_TRUE(store) << store.error();
    StartCollector(std::move(*store));
    OutgoingRequest request;
    request.body = R"({"batch":"x1","events":[{"time":1,"kind":"design","name":"GameOpen"}]})";
    auto ok = Send(request);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200) << ok->body;

    ASSERT_TRUE(server.Stop());
    request.body = R"({"batch":"x2","events":[{"time":2,"kind":"design","name":"GetProp"}]})";
    auto lost = Send(request);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->status, 503) << lost->body;
    EXPECT_NE(Log().find("could not store a batch of 1 events"), std::string::npos) << Log();

    ASSERT_TRUE(server.Start());
    request.date += 1s;  // sent again later, signed afresh
    auto back = Send(request);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, 200) << back->body;
    EXPECT_EQ(StoredEvents(), 2);
}

}  // namespace
