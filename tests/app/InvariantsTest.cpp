/*
 * Checks that a fight's rules are watched: BrokenInvariant gives nothing for a sound fight and a
 * message for a broken one. The direct tests share a fixture that loads the main scene and plays
 * it for 120 steps; the parameterized ones confirm that this fight holds, plant a fault through
 * the live singletons and expect a message opening with that fault's family. The command-line
 * tests run whole games instead: one with a behaviour that pushes the countdown out of range, and
 * one with a minute of random play that must stay sound and repeat from its seed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/Invariants.h"
#include "content/effects/EffectTemplates.h"
#include "content/scenes/MainScene.h"
#include "effects/Effect.h"
#include "effects/EffectManager.h"
#include "effects/EffectPool.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Scene.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Graphic.h"
#include "game/combatants/Enermy.h"
#include "game/hud/MainUI.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"
#include "game/weapons/Missile.h"
#include "game/weapons/PropManager.h"
#include "tests/app/CliRunner.h"
#include "tests/engine/platform/TempDir.h"
#include "tests/support/NamedCase.h"

namespace {

using namespace engine;
using voltwing::app::BrokenInvariant;
using voltwing::app::FightBounds;

// NaN makes every ordered comparison false, so a plain test for "below the minimum or above the
// maximum" would let it through. The faults built on it need a check that looks for finite values.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Waits long past any test, as a prop cycle nobody stopped would.
engine::IEnumerator LingeringRoutine() {
    co_await engine::WaitForSeconds{1000};
}

// A fight two seconds in: enemies listed, shots and effects in flight, the prop cycle running.
class FightInvariants : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SceneManager::LoadScene(voltwing::content::kMainScene));
        tw_.Step(120);
        // These two checks are preconditions for the tests: a failed ASSERT in SetUp skips the
        // test body. FirstEnemy takes the front of the enemy list without looking, so an empty
        // list has to stop here.
        ASSERT_TRUE(GamesManager::Instance()->GetIsGameStart());
        ASSERT_FALSE(EnermyManager::Instance()->enermies.empty());
    }

    // An idle effect in the pool: spawned and handed straight back.
    EffectControl::Effect* PooledEffect() {
        EffectControl::EffectPool* pool = EffectControl::EffectManager::Existing()->pool();
        EffectControl::Effect* effect = pool->Spawn(voltwing::content::EffectNames().front());
        pool->Despawn(effect);
        return effect;
    }

    // GoogleTest builds a new fixture for each test, so a planted fault goes away with its world
    // and cannot reach the next case.
    engine::testing::TestWorld tw_;
};

TEST_F(FightInvariants, HoldInASoundFight) {
    EXPECT_EQ(BrokenInvariant(tw_.world()), std::nullopt);
}

struct PlantedFault : voltwing::testing::NamedCase {
    // Runs after the fight was found sound. It gets the idle effect from PooledEffect; faults that
    // have nothing to do with effects ignore the argument.
    std::function<void(EffectControl::Effect* pooled)> plant;
    const char* family;  // the start of the message naming the invariant
};

// The parameter is added in a subclass, so the TEST_F tests on FightInvariants need none.
class FightInvariantsPlanted : public FightInvariants,
                               public ::testing::WithParamInterface<PlantedFault> {};

TEST_P(FightInvariantsPlanted, ABrokenInvariantIsNamed) {
    EffectControl::Effect* pooled = PooledEffect();
    ASSERT_NE(pooled, nullptr);
    // The baseline is taken after the effect went through the pool, which shows that spawning and
    // despawning break nothing and that a later message comes from the plant.
    ASSERT_EQ(BrokenInvariant(tw_.world()), std::nullopt);
    GetParam().plant(pooled);
    std::optional<std::string> broken = BrokenInvariant(tw_.world());
    ASSERT_TRUE(broken) << "the planted fault went unseen";
    // Searching backwards from position 0 can match at the very start or not at all, so this is a
    // "starts with" test: a family name further into the message gives npos, not 0.
    EXPECT_EQ(broken->rfind(GetParam().family, 0), 0u) << *broken;
}

// Looked up when a fault is planted, not when the cases are listed: the list is built before any
// test runs, when no fight is loaded.
Transform* Fighter() {
    return GamesManager::Instance()->PlayerTransform();
}
Enermy* FirstEnemy() {
    return EnermyManager::Instance()->enermies.front()->GetComponent<Enermy>();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FightInvariantsPlanted,
    ::testing::Values(
        PlantedFault{"NaNPosition",
                     [](EffectControl::Effect*) {
                         // One bad coordinate has to be enough: y and z stay finite.
                         Fighter()->SetPosition({kNaN, 0, 0});
                     },
                     "finite motion: the position"},
        PlantedFault{"NaNMissileSpeed",
                     [](EffectControl::Effect*) {
                         GameObject::Create("Stray")->AddComponent<Missile>()->speed = kNaN;
                     },
                     "finite motion: the velocity"},
        PlantedFault{"DeadEnemyListed", [](EffectControl::Effect*) { FirstEnemy()->isDied = true; },
                     "enemy list:"},
        PlantedFault{"NonEnemyListed",
                     [](EffectControl::Effect*) {
                         EnermyManager::Instance()->enermies.emplace_back(
                             GameObject::Create("Bystander"));
                     },
                     "enemy list:"},
        PlantedFault{"CountdownPast300",
                     [](EffectControl::Effect*) { MainUI::Instance()->curTime = 300.5f; },
                     "countdown:"},
        PlantedFault{"CountdownBelowZero",
                     [](EffectControl::Effect*) { MainUI::Instance()->curTime = -0.1f; },
                     "countdown:"},
        PlantedFault{
            "MissileFillNaN",
            [](EffectControl::Effect*) { MainUI::Instance()->btnProgress->SetFillAmount(kNaN); },
            "missile fill:"},
        // A cycle left running once the fight has ended.
        PlantedFault{"PropCycleAfterTheFight",
                     [](EffectControl::Effect*) {
                         GamesManager* games = GamesManager::Instance();
                         games->SetIsGameStart(false);
                         // Started after the fight is switched off, so it is running in an ended
                         // fight whatever the switch did to earlier routines.
                         games->StartCoroutine(LingeringRoutine());
                     },
                     "prop cycle:"},
        PlantedFault{"LiveEffectUnlisted",
                     [](EffectControl::Effect* pooled) {
                         auto* manager = EffectControl::EffectManager::Existing();
                         // Both steps are needed. Switched on while still under the pool, the
                         // effect would be the "effect pool:" fault of the next case; moved under
                         // the active node without joining the manager's list, it breaks the
                         // list's rule instead.
                         pooled->transform()->SetParent(manager->active(), true);
                         pooled->gameObject()->SetActive(true);
                     },
                     "effect list:"},
        PlantedFault{"PooledEffectActive",
                     [](EffectControl::Effect* pooled) { pooled->gameObject()->SetActive(true); },
                     "effect pool:"},
        PlantedFault{
            "PooledEffectOutsideThePool",
            [](EffectControl::Effect* pooled) { pooled->transform()->SetParent(nullptr, true); },
            "effect pool:"},
        // Batches that are never taken back pile up past any fight's count.
        PlantedFault{"PropsPilingUp",
                     [](EffectControl::Effect*) {
                         // No frame is stepped between the 25 calls, so the batches are all made
                         // within one moment of the fight.
                         for (int i = 0; i < 25; ++i) PropManager::Instance()->CreateProps();
                     },
                     "bounds: "}),
    voltwing::testing::CaseName());

// Each bound counts what it names: with room for everything else, a bound of nothing breaks as
// soon as one of its kind is live.
TEST_F(FightInvariants, EachBoundCountsItsOwnKind) {
    // 1 << 20 is 1,048,576, far more than a fight holds, so the bound of 0 is the one that can
    // break.
    constexpr int64_t kRoom = 1 << 20;
    struct Bound {
        FightBounds bounds;
        const char* counted;
    };
    for (const Bound& b :
         {Bound{{0, kRoom, kRoom}, "live bullets"}, Bound{{kRoom, 0, kRoom}, "live effects"},
          Bound{{kRoom, kRoom, 0}, "live props"}}) {
        std::optional<std::string> broken;
        // The enemies open fire within seconds.
        for (int frame = 0; frame < 600 && !broken; ++frame) {
            // The check comes before the step, so a world that already holds such an object breaks
            // at once. After a break the world is not stepped again, so the last check below, with
            // the default bounds, sees the very same frame.
            broken = BrokenInvariant(tw_.world(), b.bounds);
            if (!broken) tw_.Step();
        }
        ASSERT_TRUE(broken) << b.counted << " never went above zero";
        EXPECT_NE(broken->find(b.counted), std::string::npos) << *broken;
        EXPECT_EQ(BrokenInvariant(tw_.world()), std::nullopt) << "the fight's own bounds hold";
    }
}

// Sets the countdown past its range a little into the fight.
class Saboteur : public Behaviour {
public:
    void Update() override {
        // The pre-increment makes this true once, in the 30th update, which is the frame the run's
        // message must name.
        if (++frames_ == 30) MainUI::Instance()->curTime = 400;
    }

private:
    int frames_ = 0;
};

// A namespace-scope initializer registers the scene before the tests run, because the command line
// finds it by name. The value serves to give the initializer something to set.
const bool sabotagedRegistered = [] {
    SceneManager::RegisterScene("InvariantsSabotaged", [] {
        voltwing::content::BuildFight();
        GameObject::Create("Saboteur")->AddComponent<Saboteur>();
    });
    return true;
}();

class RunInvariants : public ::testing::Test {
protected:
    voltwing::testing::CliRun Voltwing(std::vector<std::string> args) {
        // Inserted in front, so a test's own arguments follow. The analytics go to the temporary
        // folder.
        args.insert(args.begin(), {"--headless", "--analytics", dir_.File("events.jsonl")});
        return voltwing::testing::RunVoltwing(std::move(args));
    }
    engine::test::TempDir dir_;
};

TEST_F(RunInvariants, ABrokenInvariantEndsTheRunNamingItAndTheFrame) {
#ifdef NDEBUG
    GTEST_SKIP() << "invariants are checked in builds with assertions only";
#endif
    ASSERT_TRUE(sabotagedRegistered);
    // Five seconds are about 300 frames, so the run has ample time to reach frame 30 and must stop
    // there by itself.
    auto run = Voltwing({"--scene", "InvariantsSabotaged", "--autoplay", "--seconds", "5"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("after frame 30: countdown: 400 is outside [0, 300]"), std::string::npos)
        << run.err;
}

// A minute of random pointer play, invariants checked after every frame, ends in a sound result
// and replays from its seed.
TEST_F(RunInvariants, AMinuteOfRandomPlayKeepsEveryInvariant) {
    const std::vector<std::string> args = {"--autoplay", "random", "--seconds",
                                           "60",         "--seed", "11"};
    auto run = Voltwing(args);
    ASSERT_EQ(run.status, 0) << run.err;
    auto json = nlohmann::ordered_json::parse(run.out);
    // 60 seconds at 60 frames a second make 3600 frames, so a run that stopped at the end of a
    // fight would fall short.
    EXPECT_EQ(json["frames"], 3600) << "random play goes on through the ending";
    EXPECT_GT(json["shots"].get<int64_t>(), 0) << "random presses fire too";
    EXPECT_EQ(voltwing::testing::Reproducible(Voltwing(args).out),
              voltwing::testing::Reproducible(run.out));
}

TEST_F(RunInvariants, RandomPlayNeedsHeadlessAndOnlyRandomIsAPlayerName) {
    // Calls RunVoltwing directly because the fixture's Voltwing would add --headless, the very
    // flag this case must lack. Status 2 marks refused arguments, where the broken invariant above
    // gives 1.
    auto windowed = voltwing::testing::RunVoltwing({"--autoplay", "random", "--frames", "1"});
    EXPECT_EQ(windowed.status, 2);
    EXPECT_NE(windowed.err.find("--autoplay random runs headless only"), std::string::npos)
        << windowed.err;
    auto unknown = Voltwing({"--autoplay", "chaos", "--frames", "1"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("'chaos' is no player"), std::string::npos) << unknown.err;
}

}  // namespace
