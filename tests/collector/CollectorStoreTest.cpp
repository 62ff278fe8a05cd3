// The SQLite store keeps a batch whole or not at all, even when the collector dies mid-batch.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "collector/SqliteStore.h"
#include "tests/collector/CollectorFixture.h"

namespace {

using voltwing::collector::Batch;
using voltwing::collector::BatchEvent;
using voltwing::collector::SqliteStore;
using voltwing::collector::StoreOutcome;

Batch TwentyEvents(const std::string& id) {
    Batch batch;
    batch.user = "alice";
    batch.batchId = id;
    batch.receivedAt = "2027-01-03T08:00:00.000Z";
    for (int i = 0; i < 20; ++i) {
        batch.events.push_back(BatchEvent{static_cast<double>(i), "design", "PlayerNormalShoot",
                                          1.0, "", R"({"kind":"design"})"});
    }
    return batch;
}

TEST(CollectorSqliteStore, ACollectorKilledMidBatchLeavesNoHalfBatch) {
    const auto dir = voltwing::testing::FreshFolder("voltwing-collector-kill");
    const std::string path = (dir / "events.db").string();
    {
        auto store = SqliteStore::Open(path);
        ASSERT_TRUE(store) << store.error();
        ASSERT_TRUE((*store)->Store(TwentyEvents("whole")));
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child stores a batch and dies, with no clean-up of any kind, after its tenth event.
        auto store = SqliteStore::Open(path);
        if (!store) ::_exit(2);
        (*store)->afterEventWritten = [](std::size_t i) {
            if (i == 9) ::_exit(9);
        };
        (void)(*store)->Store(TwentyEvents("half"));
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 9);

    auto store = SqliteStore::Open(path);
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ((*store)->CountEvents().value(), 20);
    // The batch that died was never stored, so it is stored whole when it comes again.
    auto again = (*store)->Store(TwentyEvents("half"));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, StoreOutcome::Stored);
    EXPECT_EQ((*store)->CountEvents().value(), 40);
    std::filesystem::remove_all(dir);
}

TEST(CollectorSqliteStore, ABatchWhoseFourthEventCannotBeWrittenKeepsNoneOfIt) {
    const auto dir = voltwing::testing::FreshFolder("voltwing-collector-fail");
    auto store = SqliteStore::Open((dir / "events.db").string());
    ASSERT_TRUE(store) << store.error();
    Batch broken = TwentyEvents("broken");
    broken.events[3].kind.clear();  // stored as NULL, which the schema refuses
    auto failed = (*store)->Store(broken);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().find("could not store an event"), std::string::npos) << failed.error();
    EXPECT_EQ((*store)->CountEvents().value(), 0);
    // Its batch row went with it: the batch id is free for the batch sent again.
    broken.events[3].kind = "design";
    auto again = (*store)->Store(broken);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, StoreOutcome::Stored);
    EXPECT_EQ((*store)->CountEvents().value(), 20);
    std::filesystem::remove_all(dir);
}

}  // namespace
