/*
 * Runs whole headless fights through the command line and checks the exit status, the JSON result
 * and the error text. Small scenes registered at start-up stand in for the fight where only the
 * frame count or a failing build matters. The longer tests run the same arguments twice and
 * compare the raw output, so state left by the first run or an unseeded random choice would show
 * as a difference.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CliRunner.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "tests/engine/platform/TempDir.h"
#include "tests/support/NamedCase.h"

namespace {

using voltwing::testing::CliRun;

class FightRun : public ::testing::Test {
protected:
    // Runs voltwing with the analytics going to a file of this test's own.
    CliRun Voltwing(std::vector<std::string> args) {
        // Placed in front of the test's own arguments, so each test writes its events to its own
        // temporary folder.
        args.insert(args.begin(), {"--analytics", dir_.File("events.jsonl")});
        return voltwing::testing::RunVoltwing(std::move(args));
    }

    engine::test::TempDir dir_;
};

// Initialising this constant registers both scenes before main starts the tests. The tests that
// use them assert it first. One scene holds a single object and no fight, the other throws while
// it is being built.
const bool emptySceneRegistered = [] {
    engine::SceneManager::RegisterScene("FightRunEmpty",
                                        [] { engine::GameObject::Create("Nothing"); });
    engine::SceneManager::RegisterScene("FightRunBroken", [] {
        throw std::runtime_error("the fight scene lacks the template 'Prefabs/Nobody'");
    });
    return true;
}();

TEST_F(FightRun, ASceneThatFailsItsBuildFailsTheRunWithItsMessage) {
    ASSERT_TRUE(emptySceneRegistered);
    CliRun run = Voltwing({"--headless", "--scene", "FightRunBroken", "--seconds", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.out.empty());
    // The scene name is put in front of the text of the exception, which must come through whole.
    EXPECT_NE(run.err.find("Building scene 'FightRunBroken' failed: the fight scene lacks the "
                           "template 'Prefabs/Nobody'"),
              std::string::npos)
        << run.err;
}

// Both times are kept as text because they are passed to the command line as they stand.
struct SecondsCase : voltwing::testing::NamedCase {
    const char* seconds;
    const char* dt;
    int64_t frames;
};

class FightRunSeconds : public FightRun, public ::testing::WithParamInterface<SecondsCase> {};

TEST_P(FightRunSeconds, RunsTheSecondsOverTheFrameTimeRoundedToAFrame) {
    ASSERT_TRUE(emptySceneRegistered);
    CliRun run = Voltwing({"--headless", "--scene", "FightRunEmpty", "--seed", "1", "--seconds",
                           GetParam().seconds, "--dt", GetParam().dt});
    ASSERT_EQ(run.status, 0) << run.err;
    auto json = nlohmann::ordered_json::parse(run.out);
    // The count is seconds divided by frame time, rounded to the nearest whole: 1 / 0.3 = 3.33
    // gives 3, 0.5 / 0.3 = 1.67 gives 2, and 0 seconds gives 0 frames.
    EXPECT_EQ(json["frames"], GetParam().frames);
    EXPECT_FALSE(json.contains("end_reason")) << "no fight, no fight figures";
}

INSTANTIATE_TEST_SUITE_P(Cases, FightRunSeconds,
                         ::testing::Values(SecondsCase{"RoundsDown", "1", "0.3", 3},
                                           SecondsCase{"RoundsUp", "0.5", "0.3", 2},
                                           SecondsCase{"DefaultFrameTime", "2",
                                                       "0.0166666666666667", 120},
                                           SecondsCase{"Nothing", "0", "0.1", 0}),
                         voltwing::testing::CaseName());

TEST_F(FightRun, BadSecondsAreUsageErrors) {
    // The cases are a negative time, a word in place of a number, and a time given together with a
    // frame count. Spelling out the type of the first entry lets the compiler deduce it for the
    // others.
    for (std::vector<std::string> args : {std::vector<std::string>{"--seconds", "-1"},
                                          {"--seconds", "soon"},
                                          {"--seconds", "5", "--frames", "10"}}) {
        // After this insertion args[1] and args[2] are the option and value under test, which the
        // failure message prints.
        args.insert(args.begin(), "--headless");
        CliRun run = Voltwing(args);
        EXPECT_EQ(run.status, 2) << args[1] << " " << args[2];
        EXPECT_NE(run.err.find("Usage"), std::string::npos) << run.err;
    }
}

// The enemies kill a fighter that nobody flies, well inside the countdown, and a seed replays
// the fight byte for byte.
TEST_F(FightRun, AnIdleFighterDiesAndTheSameSeedPrintsTheSameBytes) {
    // The time limit is generous: 300 seconds at 60 frames a second are 18000 frames. A lower
    // count below therefore proves that the death ended the run.
    const std::vector<std::string> args = {"--headless", "--seconds", "300", "--seed", "1"};
    CliRun first = Voltwing(args);
    ASSERT_EQ(first.status, 0) << first.err;
    auto json = nlohmann::ordered_json::parse(first.out);
    EXPECT_EQ(json["scene"], "Main");
    EXPECT_EQ(json["ended"], true);
    EXPECT_EQ(json["end_reason"], "died");
    EXPECT_LT(json["frames"].get<int64_t>(), 18000) << "the run ends with the fight";
    EXPECT_LE(json["player_hp"].get<int64_t>(), 0);
    EXPECT_EQ(json["shots"], 0);
    EXPECT_EQ(json["kills"], 0);
    EXPECT_GE(json["level"].get<int64_t>(), 1);
    // The fighter fired no shots, so the bullets counted here came from the enemies.
    EXPECT_GT(json["max_live_bullets"].get<int64_t>(), 0) << "the enemies fired";
    EXPECT_GT(json["analytics_events"].get<int64_t>(), 0);
    for (const char* key : {"coins", "beams", "missiles", "props", "boss_levels", "bosses_beaten",
                            "max_live_effects"}) {
        EXPECT_TRUE(json.contains(key)) << key;
    }

    CliRun second = Voltwing(args);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(first.out, second.out) << "a single fight's result is the same bytes for a seed";
}

// The computer pilot plays through the pointer: its taps kill, and a seed replays it exactly.
TEST_F(FightRun, TheAutopilotClearsLevelsAndReplaysTheSameBytes) {
    const std::vector<std::string> args = {"--headless", "--autoplay", "--seconds",
                                           "30",         "--seed",     "2"};
    CliRun first = Voltwing(args);
    ASSERT_EQ(first.status, 0) << first.err;
    auto json = nlohmann::ordered_json::parse(first.out);
    EXPECT_GT(json["shots"].get<int64_t>(), 0);
    EXPECT_GT(json["kills"].get<int64_t>(), 0);
    // Each kill is worth 50 coins, so 3 kills must give 150.
    EXPECT_EQ(json["coins"].get<int64_t>(), json["kills"].get<int64_t>() * 50);
    EXPECT_GE(json["level"].get<int64_t>(), 2);
    CliRun second = Voltwing(args);
    EXPECT_EQ(first.out, second.out);
}

TEST_F(FightRun, RetryWithoutThePilotIsAUsageError) {
    CliRun run = Voltwing({"--headless", "--retry", "--seconds", "1"});
    EXPECT_EQ(run.status, 2);
    // The message has to point to the option that --retry depends on.
    EXPECT_NE(run.err.find("--autoplay"), std::string::npos) << run.err;
}

}  // namespace
