// The game and the collector together: a headless fight sends its events to a collector of its
// own, and every event the game's file got is in the collector's database.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>

#include "engine/platform/Json.h"
#include "tests/app/CliRunner.h"
#include "tests/collector/CollectorFixture.h"

namespace {

using voltwing::testing::CollectorFixture;

std::vector<std::string> StoredBodies(const std::string& path) {
    std::vector<std::string> bodies;
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return bodies;
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT body FROM events", -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        bodies.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return bodies;
}

TEST_F(CollectorFixture, EveryEventOfAHeadlessFightReachesTheCollectorsDatabase) {
    StartCollector();
    ::setenv("VOLTWING_HMAC_USER", "alice", 1);
    ::setenv("VOLTWING_HMAC_SECRET", voltwing::testing::kAliceKey, 1);
    const std::string file = (dir / "fight.jsonl").string();
    auto run = voltwing::testing::RunVoltwing(
        {"--headless", "--autoplay", "--seconds", "40", "--seed", "2", "--analytics", file,
         "--analytics-url", "http://127.0.0.1:" + std::to_string(port) + "/collect"});
    ::unsetenv("VOLTWING_HMAC_USER");
    ::unsetenv("VOLTWING_HMAC_SECRET");
    ASSERT_EQ(run.status, 0) << run.err;

    std::vector<std::string> written;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        // Compared as the collector keeps them: parsed and written back.
        written.push_back(engine::Json::Dump(engine::Json::Parse(line).value()));
    }
    ASSERT_GT(written.size(), 100u) << "a 40 s fight raises a few hundred events";
    std::vector<std::string> stored = StoredBodies((dir / "events.db").string());
    std::sort(written.begin(), written.end());
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, written) << Log();
    EXPECT_EQ(server->refusedRequests(), 0) << Log();
}

}  // namespace
