// The shared combatant model: hit and death steps, the hit reaction's timing, bounded movement and
// the on-screen rule.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/testing/TestWorld.h"
#include "game/combatants/Character.h"
#include "tests/support/NamedCase.h"

namespace {

using namespace engine;

// A character that runs the base bookkeeping every frame and counts its hooks.
class ProbeCharacter : public Character {
public:
    int32_t hits = 0;
    int32_t deaths = 0;
    int32_t moves = 0;
    // Holds what isDied was when the dying hook last ran, which shows whether the flag is set
    // before or after the hook.
    bool diedFlagAtDying = false;

    void Start() override { DoInStart(); }
    void Update() override { DoInUpdate(); }
    // Calls the base after counting, because the base's hook carries the hit reaction that the
    // timing tests watch.
    void DoInHitting() override {
        ++hits;
        Character::DoInHitting();
    }
    // Leaves the base hook out, so what the tests see on death, such as the disabled animator and
    // the loosened rag body, comes from BeHit itself.
    void DoInDying() override {
        ++deaths;
        diedFlagAtDying = isDied;
    }
    void DoInMove() override { ++moves; }
};

class CharacterTest : public ::testing::Test {
protected:
    // The camera stands at z -10 and looks along positive z. Probes at z 10 are therefore in view,
    // and those at z -20 or -30 are behind it.
    void SetUp() override {
        GameObject* cam = GameObject::Create("Main Camera");
        cam->SetTag("MainCamera");
        cam->AddComponent<Camera>();
        cam->transform()->SetPosition({0, 0, -10});
    }

    // A character at `at` on `layer` with a body, an animator, one rag body and a target.
    ProbeCharacter* Make(Vector3 at, int32_t layer = Character::kEnemyLayer) {
        GameObject* root = GameObject::Create("Probe");
        root->SetLayer(layer);
        root->transform()->SetPosition(at);
        GameObject* body = GameObject::Create("Body", root->transform());
        auto* rig = body->AddComponent<Rigidbody>();
        body->AddComponent<BoxCollider>();
        // The fields below are filled in after the component is added but before the first step,
        // which is when Start runs. Tests call Make and then Step for that reason.
        auto* c = root->AddComponent<ProbeCharacter>();
        c->characterPre = body;
        c->animator = root->AddComponent<Animator>();
        c->radRigs.push_back(rig);
        c->movelimit = {10, 5};
        // At the world's step of 0.1 seconds this makes a full input move exactly 1 unit.
        c->Speed = 10;
        // Move does nothing without a target, so each probe gets one by default; the test without
        // a target clears it again.
        c->TarEnermy = targetChar();
        return c;
    }
    // Made on first use and then shared by the probes of one test. It is a plain Character, so it
    // doesn't add to any probe's counters.
    Character* targetChar() {
        if (!target_) {
            GameObject* t = GameObject::Create("Target");
            target_ = t->AddComponent<Character>();
        }
        return target_.Get();
    }

    // Declared before target_, so it is destroyed after it and the Ref goes away while the world
    // still exists.
    engine::testing::TestWorld tw{0.1f};
    Ref<Character> target_;
};

struct HitCase : voltwing::testing::NamedCase {
    int32_t damage;
    bool dies;
    // May be negative, as hit points are not clamped at zero: 50 - 80 = -30.
    int32_t hpAfter;
};

class CharacterHitTest : public CharacterTest, public ::testing::WithParamInterface<HitCase> {};

// Checks right after BeHit, with no step between, so death must take effect within the call: the
// animator is switched off and the rag body is released to physics.
TEST_P(CharacterHitTest, DiesAtZeroHitPointsOrBelow) {
    ProbeCharacter* c = Make({0, 0, 0});
    tw.Step();
    c->BeHit(GetParam().damage);
    EXPECT_EQ(c->isDied, GetParam().dies);
    EXPECT_EQ(c->curHp, GetParam().hpAfter);
    EXPECT_EQ(c->deaths, GetParam().dies ? 1 : 0);
    EXPECT_EQ(c->animator->enabled(), !GetParam().dies);
    EXPECT_EQ(c->radRigs[0]->isKinematic(), !GetParam().dies);
}

INSTANTIATE_TEST_SUITE_P(Damage, CharacterHitTest,
                         ::testing::Values(HitCase{"Exactly50", 50, true, 0},
                                           HitCase{"Only49", 49, false, 1},
                                           HitCase{"Overkill80", 80, true, -30}),
                         voltwing::testing::CaseName());

// The rag body starts free and is made kinematic on the first step. The dying hook then runs
// before isDied is set, so an override can't rely on the flag to know that the character is dying.
TEST_F(CharacterTest, TheRagDollIsHeldStillWhileAliveAndTheDyingHookSeesItAlive) {
    ProbeCharacter* c = Make({0, 0, 0});
    EXPECT_FALSE(c->radRigs[0]->isKinematic());
    tw.Step();
    EXPECT_TRUE(c->radRigs[0]->isKinematic());
    EXPECT_EQ(c->curHp, 50);
    c->BeHit(50);
    EXPECT_FALSE(c->diedFlagAtDying);
    EXPECT_TRUE(c->isDied);
}

// BeHit has no early exit for the dead: 50 - 60 = -10, then -10 - 10 = -20, with both hooks run
// twice. A dying hook must therefore bear being called again.
TEST_F(CharacterTest, ADeadCharacterHitAgainRunsTheHitAndDeathHooksAgain) {
    ProbeCharacter* c = Make({0, 0, 0});
    tw.Step();
    c->BeHit(60);
    c->BeHit(10);
    EXPECT_EQ(c->curHp, -20);
    EXPECT_EQ(c->hits, 2);
    EXPECT_EQ(c->deaths, 2);
    EXPECT_TRUE(c->diedFlagAtDying);  // the second time round the flag is already set
}

// The reaction lasts 1 second from the first hit. Had the second hit at 0.5 seconds restarted it,
// it would run until 1.5 and still be on at the 1.1 second check.
TEST_F(CharacterTest, ASecondHitDuringTheReactionNeitherRestartsNorExtendsIt) {
    ProbeCharacter* c = Make({0, 0, 0});
    tw.Step();
    c->BeHit(1);
    EXPECT_TRUE(c->isHit);
    EXPECT_TRUE(c->animator->GetBool("isHit"));
    tw.Step(5);  // 0.5 s
    c->BeHit(1);
    tw.Step(4);  // 0.9 s after the first hit
    EXPECT_TRUE(c->isHit);
    tw.Step(2);  // 1.1 s
    EXPECT_FALSE(c->isHit);
    EXPECT_FALSE(c->animator->GetBool("isHit"));
}

TEST_F(CharacterTest, AShootingAnimatorKeepsItsHitFlagDownButTheReactionStillRuns) {
    ProbeCharacter* c = Make({0, 0, 0});
    tw.Step();
    // Set before the hit, because BeHit looks at the shoot flag when it decides whether the
    // animator gets its hit flag.
    c->animator->SetBool("isShoot", true);
    c->BeHit(1);
    EXPECT_TRUE(c->isHit);
    EXPECT_FALSE(c->animator->GetBool("isHit"));
    tw.Step();  // the shoot flag drops after shootAnimTime (0.1 s)
    EXPECT_FALSE(c->animator->GetBool("isShoot"));
}

struct MoveCase : voltwing::testing::NamedCase {
    Vector3 start;
    Vector2 input;
    // The input is first cut to length 1, so {3, 4} becomes {0.6, 0.8}; it is then scaled by 10 *
    // 0.1 = 1 and added to the start. Afterwards x is held within 10 and y within 5 either side of
    // zero, while z is left alone.
    Vector3 expected;  // after one 0.1 s step at speed 10
};

class CharacterMoveTest : public CharacterTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(CharacterMoveTest, MovesOneStepInsideTheBox) {
    const MoveCase& m = GetParam();
    ProbeCharacter* c = Make(m.start);
    tw.Step();
    // Called by the test itself, once, as the probe's Update doesn't move it. With {0, 0} from
    // {12, 7} the result is still {10, 5}, so the limits apply even when there is no input.
    c->Move(m.input);
    const Vector3 p = c->transform()->position();
    EXPECT_NEAR(p.x, m.expected.x, 1e-4f);
    EXPECT_NEAR(p.y, m.expected.y, 1e-4f);
    EXPECT_NEAR(p.z, m.expected.z, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CharacterMoveTest,
    ::testing::Values(MoveCase{"ClampedToUnitLength", {0, 0, 3}, {3, 4}, {0.6f, 0.8f, 3}},
                      MoveCase{"Diagonal", {1, 1, 0}, {0.6f, 0.8f}, {1.6f, 1.8f, 0}},
                      MoveCase{"StaysOnTheRightEdge", {10, 0, 0}, {1, 0}, {10, 0, 0}},
                      MoveCase{"ClampedAtTheBottom", {0, -4.5f, 0}, {0, -1}, {0, -5, 0}},
                      MoveCase{"ClampedIntoTheBoxFromOutside", {12, 7, 1}, {0, 0}, {10, 5, 1}}),
    voltwing::testing::CaseName());

TEST_F(CharacterTest, ZeroInputStandsIdleWithoutTheMoveHook) {
    ProbeCharacter* c = Make({1, 1, 0});
    tw.Step();
    // Raised by hand first, so that finding it false afterwards proves Move cleared it.
    c->animator->SetBool("Moving", true);
    c->Move({0, 0});
    EXPECT_TRUE(c->animator->GetBool("isIdle"));
    EXPECT_FALSE(c->animator->GetBool("Moving"));
    EXPECT_EQ(c->moves, 0);
    EXPECT_EQ(c->transform()->position(), Vector3(1, 1, 0));
    c->Move({0.5f, 0});
    EXPECT_EQ(c->moves, 1);
    EXPECT_TRUE(c->animator->GetBool("Moving"));
    // A tenth of the 0.5 input after this single call, so the animator value doesn't jump straight
    // to the input.
    EXPECT_NEAR(c->animator->GetFloat("horizontal"), 0.05f, 1e-5f);
}

TEST_F(CharacterTest, WithoutATargetMoveChangesNothing) {
    ProbeCharacter* c = Make({1, 1, 0});
    c->TarEnermy.Reset();
    tw.Step();
    c->Move({1, 0});
    EXPECT_EQ(c->transform()->position(), Vector3(1, 1, 0));
    EXPECT_EQ(c->moves, 0);
    // The parameter was never written at all, which shows that Move returns before it touches the
    // animator and not just before it changes the position.
    EXPECT_FALSE(c->animator->HasParameter("Moving"));
}

TEST_F(CharacterTest, ThePlayerIsAlwaysOnScreenAndAnEnemyBehindTheCameraIsNot) {
    // The enemy and the player share a spot behind the camera, so the layer alone explains their
    // different answers.
    ProbeCharacter* enemy = Make({0, 0, -20});
    ProbeCharacter* player = Make({0, 0, -20}, Character::kPlayerLayer);
    ProbeCharacter* ahead = Make({0, 0, 10});
    tw.Step();
    EXPECT_FALSE(enemy->GetIsInScreen());
    EXPECT_FALSE(enemy->isActived);
    EXPECT_TRUE(player->GetIsInScreen());
    EXPECT_TRUE(ahead->GetIsInScreen());
}

TEST_F(CharacterTest, ADeadEnemyStaysUntilItLeavesTheScreen) {
    ProbeCharacter* c = Make({0, 0, 10});
    Ref<GameObject> object = c->gameObject();
    tw.Step();
    // The character stays in view for three frames after dying, so its body is not removed while
    // it can be seen. Leaving the view is what triggers the removal, one frame later.
    c->BeHit(100);
    tw.Step(3);
    EXPECT_TRUE(object);
    c->transform()->SetPosition({0, 0, -30});
    tw.Step();
    EXPECT_FALSE(object);
}

// The probe is on the enemy layer by default, and there the call must leave both the index and the
// count at 0.
TEST_F(CharacterTest, SetEffectIndexOnAnEnemyChangesNothing) {
    ProbeCharacter* c = Make({0, 0, 10});
    tw.Step();
    c->SetEffectIndex(2);
    EXPECT_EQ(c->effectIndex, 0);
    EXPECT_EQ(c->effectBNums, 0);
}

}  // namespace
