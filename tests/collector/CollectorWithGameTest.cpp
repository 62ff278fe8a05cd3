// The game and the collector together: a headless fight sends its events to a collector of its
// own, and every event the game's file got is in the collector's database.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <fstream>

#include "collector/SqliteStore.h"
#include "engine/platform/Json.h"
#include "tests/app/CliRunner.h"
#include "tests/collector/CollectorFixture.h"

namespace {

using voltwing::testing::CollectorFixture;
using namespace std::chrono_literals;

// Each stored event as "<run> <fight> <event JSON>", from its batch and its own row.
std::vector<std::string> StampedEvents(const std::string& path) {
    std::vector<std::string> events;
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return events;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT b.run_id, b.fight, b.version, e.body FROM events e "
                       "JOIN batches b ON b.id = e.batch_id",
                       -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        auto text = [&](int i) {
            return std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
        };
        events.push_back(text(0) + " " + std::to_string(sqlite3_column_int64(stmt, 1)) + " " +
                         text(2) + " " + text(3));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return events;
}

// A store that cannot store its first few batches, as a collector restarting or a database
// briefly lost: the collector answers 503 and the game must send those batches again.
class ShakyStore final : public voltwing::collector::EventStore {
public:
    explicit ShakyStore(std::unique_ptr<voltwing::collector::EventStore> inner)
        : inner_(std::move(inner)) {}
    engine::Result<voltwing::collector::StoreOutcome> Store(
        const voltwing::collector::Batch& batch) override {
        if (refusals_.fetch_sub(1) > 0) return engine::Fail("the database is restarting");
        return inner_->Store(batch);
    }
    engine::Result<std::vector<voltwing::collector::StoredEvent>> ReadEvents() override {
        return inner_->ReadEvents();
    }
    engine::Result<std::int64_t> CountEvents() override { return inner_->CountEvents(); }

private:
    std::unique_ptr<voltwing::collector::EventStore> inner_;
    std::atomic<int> refusals_{3};
};

class CollectorWithGame : public CollectorFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(CollectorWithGame, EveryEventOfAHeadlessFightReachesTheCollectorsDatabase) {
    const bool shaky = GetParam();
    if (shaky) {
        auto inner = voltwing::collector::SqliteStore::Open((dir / "events.db").string());
        ASSERT_TRUE(inner) << inner.error();
        StartCollector(std::make_shared<ShakyStore>(std::move(*inner)));
    } else {
        StartCollector();
    }
    ::setenv("VOLTWING_HMAC_USER", "alice", 1);
    ::setenv("VOLTWING_HMAC_SECRET", voltwing::testing::kAliceKey, 1);
    const std::string file = (dir / "fight.jsonl").string();
    auto run = voltwing::testing::RunVoltwing(
        {"--headless", "--autoplay", "--seconds", "40", "--seed", "2", "--analytics", file,
         "--analytics-url", "http://127.0.0.1:" + std::to_string(port) + "/collect"});
    ::unsetenv("VOLTWING_HMAC_USER");
    ::unsetenv("VOLTWING_HMAC_SECRET");
    ASSERT_EQ(run.status, 0) << run.err;

    // The file's lines carry their run, fight and version; the collector keeps those with the
    // batch, and the event as it came.
    std::vector<std::string> written;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        engine::JsonValue event = engine::Json::Parse(line).value();
        const std::string stamp = event["run"].get<std::string>() + " " +
                                  std::to_string(event["fight"].get<std::int64_t>()) + " " +
                                  event["version"].get<std::string>() + " ";
        for (const char* key : {"run", "fight", "version"}) event.erase(key);
        written.push_back(stamp + engine::Json::Dump(event));
    }
    ASSERT_GT(written.size(), 100u) << "a 40 s fight raises a few hundred events";
    std::vector<std::string> stored = StampedEvents((dir / "events.db").string());
    std::sort(written.begin(), written.end());
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, written) << Log();
    EXPECT_EQ(server->refusedRequests(), shaky ? 3 : 0) << Log();
}

INSTANTIATE_TEST_SUITE_P(Collector, CollectorWithGame, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "WhileItsDatabaseFailsAtFirst" : "AllAlong";
                         });

}  // namespace
