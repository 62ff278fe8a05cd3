// The computer pilot against the tuned fight, through the command line. A full five-minute run
// costs about 20 s of CPU under the sanitizers, so each seed's claims are checked over the first
// 45 s, by which the first boss has fallen; one full-length run shows the pilot can still lose.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "tests/engine/platform/TempDir.h"
#include "tests/support/NamedCase.h"

namespace {

using voltwing::testing::CliRun;

class Autopilot : public ::testing::Test {
protected:
    // An autopiloted headless run at the fight's own frame time, analytics to this test's file.
    nlohmann::ordered_json Fly(std::vector<std::string> args) {
        args.insert(args.begin(), {"--analytics", dir_.File("events.jsonl"), "--headless",
                                   "--autoplay", "--dt", "0.0166667"});
        CliRun run = voltwing::testing::RunVoltwing(std::move(args));
        EXPECT_EQ(run.status, 0) << run.err;
        return nlohmann::ordered_json::parse(run.out);
    }

    engine::test::TempDir dir_;
};

struct SeedCase : voltwing::testing::NamedCase {
    const char* seed;
};

class AutopilotSeeds : public Autopilot, public ::testing::WithParamInterface<SeedCase> {};

// Every seed: a valid result, the first boss beaten and level 6 reached, and the pilot used every
// weapon and a prop on the way.
TEST_P(AutopilotSeeds, BeatsTheFirstBossWithEveryWeapon) {
    auto result = Fly({"--seconds", "45", "--seed", GetParam().seed});
    EXPECT_EQ(result["frames"], 2700);
    EXPECT_EQ(result["fights"], 1);
    EXPECT_GE(result["player_hp"].get<int64_t>(), 0);
    EXPECT_EQ(result["ended"], !result["end_reason"].is_null());
    EXPECT_GE(result["bosses_beaten"].get<int64_t>(), 1);
    EXPECT_GE(result["level"].get<int64_t>(), 6);
    for (const char* used : {"shots", "beams", "missiles", "props"}) {
        EXPECT_GT(result[used].get<int64_t>(), 0) << used;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, AutopilotSeeds,
                         ::testing::Values(SeedCase{"Seed1", "1"}, SeedCase{"Seed2", "2"},
                                           SeedCase{"Seed3", "3"}, SeedCase{"Seed4", "4"},
                                           SeedCase{"Seed5", "5"}),
                         voltwing::testing::CaseName());

// The same bytes but for resident memory, which is the process's and not the fight's.
TEST_F(Autopilot, ASeedPrintsTheSameFightTwice) {
    auto first = Fly({"--seconds", "45", "--seed", "3"});
    auto second = Fly({"--seconds", "45", "--seed", "3"});
    for (auto* result : {&first, &second}) {
        result->erase("rss_mb_start");
        result->erase("rss_mb_end");
    }
    EXPECT_EQ(first.dump(), second.dump());
}

// Seed 9 loses its first fight late in the five minutes: the pilot retries through the banner's
// control and fights on, and the fights' figures add up while the last fight's tell of it alone.
TEST_F(Autopilot, LosesSometimesAndRetriesThroughTheRetryControl) {
    auto all = Fly({"--retry", "--seconds", "300", "--seed", "9"});
    EXPECT_EQ(all["frames"], 18000) << "a retried run uses all its frames";
    EXPECT_EQ(all["fights"], 2);
    EXPECT_GE(all["best_level"].get<int64_t>(), 6);
    EXPECT_LT(all["level"].get<int64_t>(), all["best_level"].get<int64_t>())
        << "the last fight started again from level 1";
    EXPECT_GE(all["bosses_beaten"].get<int64_t>(), 1);
    EXPECT_EQ(all["coins"].get<int64_t>(), all["kills"].get<int64_t>() * 50)
        << "coins of both fights, though the retry cleared the HUD's";
    EXPECT_EQ(all["summed"], nlohmann::ordered_json({"coins", "kills", "shots", "beams", "missiles",
                                                     "props", "boss_levels", "bosses_beaten"}));
}

}  // namespace
