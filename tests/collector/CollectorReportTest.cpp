// The report over stored events: fights told apart within a run, the level funnel with where and
// why each fight ended, the design counts, per day and overall; and the command that prints it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "collector/Report.h"
#include "collector/SqliteStore.h"
#include "tests/app/CliRunner.h"
#include "tests/collector/CollectorFixture.h"

namespace {

using voltwing::collector::StoredEvent;

StoredEvent Progress(const char* run, const char* day, const char* level, const char* status) {
    return StoredEvent{"alice", run, std::nullopt, day, "progression", level, status};
}
StoredEvent Design(const char* run, const char* day, const char* name) {
    return StoredEvent{"alice", run, std::nullopt, day, "design", name, ""};
}

// Run r1 on the first day: a fight that fails on level 2, then one that completes level 1 and
// stops during level 2. Run r2 on the next day: a fight that completes level 1 and ends there.
std::vector<StoredEvent> ThreeFights() {
    const char* d1 = "2027-01-02";
    const char* d2 = "2027-01-03";
    return {Design("r1", d1, "GameOpen"),
            Progress("r1", d1, "level1", "Start"),
            Design("r1", d1, "PlayerNormalShoot"),
            Design("r1", d1, "PlayerNormalShoot"),
            Progress("r1", d1, "level1", "Complete"),
            Progress("r1", d1, "level2", "Start"),
            Design("r1", d1, "ClickMissileBtn"),
            Progress("r1", d1, "level2", "Fail"),
            Progress("r1", d1, "level1", "Start"),
            Design("r1", d1, "PlayerPressShoot"),
            Progress("r1", d1, "level1", "Complete"),
            Progress("r1", d1, "level2", "Start"),
            Design("r2", d2, "GameOpen"),
            Progress("r2", d2, "level1", "Start"),
            Design("r2", d2, "GetProp"),
            Progress("r2", d2, "level1", "Complete")};
}

TEST(CollectorReport, FollowsEachFightToWhereAndWhyItEnded) {
    const auto report = voltwing::collector::BuildReport(ThreeFights());
    EXPECT_EQ(report.overall.fights, 3);
    const auto& level1 = report.overall.levels.at(1);
    const auto& level2 = report.overall.levels.at(2);
    EXPECT_EQ(level1.reached, 3);
    EXPECT_EQ(level1.completed, 1);
    EXPECT_EQ(level1.failed + level1.stopped, 0);
    EXPECT_EQ(level2.reached, 2);
    EXPECT_EQ(level2.failed, 1);
    EXPECT_EQ(level2.stopped, 1);
    EXPECT_EQ(level2.completed, 0);
    EXPECT_EQ(report.overall.designCounts.at("PlayerNormalShoot"), 2);

    ASSERT_EQ(report.days.size(), 2u);
    EXPECT_EQ(report.days.at("2027-01-02").fights, 2);
    EXPECT_EQ(report.days.at("2027-01-02").levels.at(2).reached, 2);
    EXPECT_EQ(report.days.at("2027-01-03").fights, 1);
    EXPECT_EQ(report.days.at("2027-01-03").designCounts.at("GetProp"), 1);
    EXPECT_FALSE(report.days.at("2027-01-03").levels.contains(2));
}

TEST(CollectorReport, TheCommandPrintsTheTablesAndDrawsTheFunnel) {
    const auto dir = voltwing::testing::FreshFolder("voltwing-collector-report");
    const std::string db = (dir / "events.db").string();
    {
        auto store = voltwing::collector::SqliteStore::Open(db);
        ASSERT_TRUE(store) << store.error();
        voltwing::collector::Batch batch;
        batch.user = "alice";
        batch.runId = "r1";
        batch.receivedAt = "2027-01-02T10:00:00.000Z";
        for (const auto& e : ThreeFights()) {
            if (e.runId == "r1") batch.events.push_back({0, e.kind, e.name, {}, e.status, "{}"});
        }
        ASSERT_TRUE((*store)->Store(batch));
    }
    const std::string svg = (dir / "funnel.svg").string();
    auto run = voltwing::testing::RunVoltwing({"report", "--db", db, "--svg", svg});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("2027-01-02: 2 fights started"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("events: opens 1, shots 2, beams 1, missiles 1, props 0"),
              std::string::npos)
        << run.out;
    // level, reached, failed, completed, stopped
    EXPECT_NE(run.out.find("      2        2       1         0        1"), std::string::npos)
        << run.out;
    std::ifstream in(svg);
    std::stringstream drawn;
    drawn << in.rdbuf();
    EXPECT_EQ(drawn.str().rfind("<svg", 0), 0u);
    EXPECT_NE(drawn.str().find("2 reached, 1 failed, 1 stopped, 0 completed"), std::string::npos);

    auto missing = voltwing::testing::RunVoltwing({"report", "--db", (dir / "none.db").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no database at"), std::string::npos) << missing.err;
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// The collector's command refuses to start without keys, or with a key file it cannot read
// whole, saying why and never showing a key.
TEST(CollectorCommand, StopsBeforeListeningWhenItsKeysOrAddressAreWrong) {
    const auto dir = voltwing::testing::FreshFolder("voltwing-collector-command");
    const std::string keys = (dir / "keys.txt").string();
    {
        std::ofstream out(keys);
        out << "alice first-key\nbob second-key and-more\n";
    }
    const std::string db = (dir / "events.db").string();
    ::unsetenv("VOLTWING_HMAC_USER");
    ::unsetenv("VOLTWING_HMAC_SECRET");
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{"collect", "--db", db}, "no signing keys: give a key file with --keys FILE"},
        {{"collect", "--db", db, "--keys", keys}, "line 2 is not a user name and a key"},
        {{"collect", "--db", db, "--keys", (dir / "none.txt").string()},
         "cannot read the key file"},
        {{"collect", "--db", db, "--keys", keys, "--listen", "8787"}, "is not HOST:PORT"},
    };
    for (const auto& c : cases) {
        auto run = voltwing::testing::RunVoltwing(c.args);
        EXPECT_EQ(run.status, 1) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("first-key"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("second-key"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
