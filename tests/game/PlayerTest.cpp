// The fighter's pointer rules (tap, drag, hold, release over UI), its targeting, spread shots and
// missile launch.
#include <gtest/gtest.h>

#include <string>

#include "effects/EffectGeneric.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectManager.h"
#include "effects/EffectPool.h"
#include "effects/game/LazerChargeEffect.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "game/weapons/Missile.h"
#include "tests/game/CombatTestScene.h"
#include "tests/support/NamedCase.h"

namespace {

using namespace engine;
using combat_test::FightScene;

// Lies well clear of the 200 by 100 button that the UI tests put around kButton, so a press here
// counts as a press on the open screen.
constexpr Vector2 kOpenScreen{300, 300};

// Starts each test with a running fight, one enemy 20 units ahead on z, and one frame already
// stepped, so the fighter has had a frame with the fight on before any input arrives. Derived
// fixtures put their extra objects in place around this set-up.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        player = scene.MakePlayer();
        enemy = scene.MakeEnemy({0, 0, 20});
        scene.gm->SetIsGameStart(true);
        scene.tw.Step();
    }
    // Holds a press at `at` for `seconds` (the release comes in the frame after).
    void Hold(Vector2 at, float seconds) {
        // The pointer is still down on return. The caller ends the hold with Release(), or checks
        // the held state first.
        scene.tw.Press(at);
        scene.tw.StepSeconds(seconds);
    }
    // The release takes effect when a frame reads the input, so the step has to come before any
    // check of what the release fired.
    void Release() {
        scene.tw.Release();
        scene.tw.Step();
    }

    FightScene scene;
    Player* player = nullptr;
    // A plain pointer that is not cleared when a test destroys the enemy. Such a test must assign
    // a new enemy before using it again.
    Enermy* enemy = nullptr;
};

TEST_F(PlayerTest, ATapFiresOneShotWithoutShowingTheCharge) {
    scene.tw.Click(kOpenScreen);
    scene.tw.Step();
    EXPECT_EQ(scene.Shots(), 1);
    EXPECT_EQ(scene.events.Count("PlayerNormalShoot"), 1);
    EXPECT_FALSE(player->beam->curStatus);
    EXPECT_EQ(player->pressTime, 0);
    // Shots are created as children of the bullet manager's transform, so child 0 is the first one
    // fired.
    auto* b = scene.bm->transform()->GetChild(0)->GetComponent<Bullet>();
    EXPECT_EQ(b->target, enemy);
    EXPECT_EQ(b->gameObject()->layer(), Character::kPlayerLayer + 2);
    EXPECT_EQ(b->effectName, "Bullet");
}

// The hold adds up to 1 s: no charge at 0.15 s, a charge at 0.25 s, and a release still short of
// the beam's 2 s, which therefore gives an ordinary shot.
TEST_F(PlayerTest, HoldingOneSecondShowsTheChargeFromTheStatusTimeAndStillFiresAShot) {
    Hold(kOpenScreen, 0.15f);
    EXPECT_FALSE(player->beam->curStatus);
    scene.tw.StepSeconds(0.1f);
    EXPECT_TRUE(player->beam->curStatus);
    scene.tw.StepSeconds(0.75f);
    Release();
    EXPECT_FALSE(player->beam->curStatus);
    EXPECT_EQ(scene.Shots(), 1);
    EXPECT_FALSE(player->beam->isInit);
}

// The parameter says whether the pointer is dragged during the hold.
class PlayerLongPressTest : public PlayerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PlayerLongPressTest, HoldingTwoSecondsFiresTheBeamAndSilencesReleasesForASecond) {
    const bool dragged = GetParam();
    scene.tw.Press(kOpenScreen);
    scene.tw.Step();
    // The press has had its own frame, so this move is seen as a drag of 40 pixels from the press
    // point. It must not cancel the long press.
    if (dragged) scene.tw.MoveTo(kOpenScreen + Vector2{40, 0});
    scene.tw.StepSeconds(2.0f);
    Release();
    // A long press replaces the shot: the release raises the long-press event and leaves the
    // normal-shot event at zero.
    EXPECT_EQ(scene.Shots(), 0);
    EXPECT_EQ(scene.events.Count("PlayerPressShoot"), 1);
    EXPECT_EQ(scene.events.Count("PlayerNormalShoot"), 0);
    EXPECT_TRUE(player->beam->isInit);
    EXPECT_EQ(player->beam->damage, 200);
    // The beam aims at the enemy's targetP, where a bullet's target is the enemy itself.
    EXPECT_EQ(player->beam->target, enemy->targetP);

    scene.tw.StepSeconds(0.3f);
    scene.tw.Click(kOpenScreen);  // still in the beam's second
    scene.tw.Step();
    EXPECT_EQ(scene.Shots(), 0);
    // The first click came about 0.3 s after the beam and was swallowed. This wait brings the next
    // one to about 1.1 s, past the silent second.
    scene.tw.StepSeconds(0.8f);
    scene.tw.Click(kOpenScreen);
    scene.tw.Step();
    EXPECT_EQ(scene.Shots(), 1);
}

INSTANTIATE_TEST_SUITE_P(StillOrDragged, PlayerLongPressTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Dragged" : "Still"; });

// Maps a sideways offset from the press point to the expected share of full speed. Fifty pixels
// give half, 300 give no more than full, and one pixel gives exactly zero, not a small crawl.
struct DragCase : voltwing::testing::NamedCase {
    float pixels;
    float speedFraction;
};

class PlayerDragTest : public PlayerTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(PlayerDragTest, DraggingSteersLikeAStickAndTheReleaseStillShoots) {
    enemy->transform()->SetPosition({0, 0, 40});  // far enough that facing it keeps x steady
    scene.tw.Press(kOpenScreen);
    scene.tw.Step();
    scene.tw.MoveTo(kOpenScreen + Vector2{GetParam().pixels, 0});
    scene.tw.Step();
    // Sampled after the frame that first sees the drag, so the 30 steps below are all steering
    // frames.
    const float x0 = player->transform()->position().x;
    scene.tw.Step(30);
    const float moved = player->transform()->position().x - x0;
    // Full speed is 10 units a second, so the half-speed case covers 30 frames times the frame
    // time times 5.
    EXPECT_NEAR(moved, 30 * scene.tw.frameTime() * 10 * GetParam().speedFraction, 1e-3f);
    // The flag drops while the drag steers, yet the release below still fires. It must not be what
    // decides the shot on release.
    EXPECT_EQ(player->isCanShoot, GetParam().speedFraction == 0);
    Release();
    EXPECT_EQ(scene.Shots(), 1);
}

INSTANTIATE_TEST_SUITE_P(Offsets, PlayerDragTest,
                         ::testing::Values(DragCase{"FiftyPixelsHalfSpeed", 50, 0.5f},
                                           DragCase{"ThreeHundredPixelsFullSpeed", 300, 1},
                                           DragCase{"OnePixelStandsStill", 1, 0}),
                         voltwing::testing::CaseName());

TEST_F(PlayerTest, WhileNoFightRunsThePointerIsIgnored) {
    scene.gm->SetIsGameStart(false);
    // Long enough to pass both the charge's and the beam's thresholds, so the idle result comes
    // from the stopped fight and not from a short press.
    Hold(kOpenScreen, 2.5f);
    Release();
    EXPECT_EQ(scene.Shots(), 0);
    EXPECT_EQ(player->pressTime, 0);
    EXPECT_FALSE(player->beam->curStatus);
}

// A full-screen-centre button on a canvas, with the event system.
class PlayerOverUiTest : public PlayerTest, public ::testing::WithParamInterface<bool> {
protected:
    // The canvas, button and event system are built before the base set-up because that one steps
    // a frame, which the UI then shares before the first press.
    void SetUp() override {
        GameObject* es = GameObject::Create("EventSystem");
        es->AddComponent<EventSystem>();
        es->AddComponent<StandaloneInputModule>();
        GameObject* canvas = CreateUIObject("Canvas");
        canvas->AddComponent<Canvas>();
        GameObject* button = CreateUIObject("Button", canvas->transform());
        button->GetComponent<RectTransform>()->sizeDelta = {200, 100};
        button->AddComponent<Image>();
        PlayerTest::SetUp();
    }
    // The parameter picks touch (true) or mouse. The touch id 3 must match in begin, move and end;
    // being non-zero, it would also expose a UI check that looks at finger 0.
    void PressAt(Vector2 at) {
        if (GetParam()) {
            scene.tw.input().TouchBegin(3, at);
        } else {
            scene.tw.Press(at);
        }
    }
    void MoveTo(Vector2 at) {
        if (GetParam()) {
            scene.tw.input().TouchMove(3, at);
        } else {
            scene.tw.MoveTo(at);
        }
    }
    // Steps a frame itself, unlike PressAt and MoveTo, after which the test has to step.
    void Up() {
        if (GetParam()) {
            scene.tw.input().TouchEnd(3);
        } else {
            scene.tw.Release();
        }
        scene.tw.Step();
    }
    static constexpr Vector2 kButton{960, 540};
};

TEST_P(PlayerOverUiTest, AReleaseOverUiFiresNothingAndEndsThePress) {
    // Held long enough to fire the beam, then released over the control: the press ends there,
    // and while it is over the control no charge shows.
    PressAt(kButton);
    scene.tw.StepSeconds(2.1f);
    EXPECT_FALSE(player->beam->curStatus);
    Up();
    EXPECT_EQ(scene.Shots(), 0);
    EXPECT_EQ(scene.events.Count("PlayerNormalShoot"), 0);
    EXPECT_EQ(scene.events.Count("PlayerPressShoot"), 0);
    EXPECT_FALSE(player->beam->curStatus);
    EXPECT_EQ(player->pressTime, 0);

    // The next tap is a tap: one shot, no beam and no charge carried over.
    PressAt(kOpenScreen);
    // Shorter than the 0.2 s at which a charge appears. Had the 2.1 s of the previous press
    // carried over, this tap would show a charge and fire the beam.
    scene.tw.StepSeconds(0.1f);
    EXPECT_FALSE(player->beam->curStatus);
    Up();
    EXPECT_EQ(scene.Shots(), 1);
    EXPECT_EQ(scene.events.Count("PlayerPressShoot"), 0);
    EXPECT_FALSE(player->beam->isInit);
}

TEST_P(PlayerOverUiTest, AHoldShowsItsChargeOnlyWhileItIsOffTheControl) {
    PressAt(kButton);
    // Already past the 0.2 s at which a charge would appear, so the control under the pointer is
    // what hides it.
    scene.tw.StepSeconds(0.5f);
    EXPECT_FALSE(player->beam->curStatus) << "on the control";
    MoveTo(kOpenScreen);
    // One frame is enough to show the charge, so the time spent on the control counts towards the
    // hold.
    scene.tw.Step();
    EXPECT_TRUE(player->beam->curStatus) << "dragged off it";
    MoveTo(kButton);
    scene.tw.Step();
    EXPECT_FALSE(player->beam->curStatus) << "back on it";
}

INSTANTIATE_TEST_SUITE_P(MouseOrTouch, PlayerOverUiTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Touch" : "MouseOnly"; });

// With an effect manager whose library holds a "LazerCharge" that is full after 1.8 s (from its
// showing at 0.2 s to the beam's 2 s), so that the charge the beam starts and finishes, and
// whether it looks ready, can be seen.
class PlayerChargeTest : public PlayerTest {
protected:
    // The library entry has to be in place before the base set-up brings in the fighter and runs
    // its first frame.
    void SetUp() override {
        GameObject* fx = GameObject::Create("Effects");
        auto* library = fx->AddComponent<EffectControl::EffectLibrary>();
        fx->AddComponent<EffectControl::EffectPool>();
        effects = fx->AddComponent<EffectControl::EffectManager>();
        GameObject* charge = GameObject::CreateTemplate("LazerCharge");
        auto* e = charge->AddComponent<LazerChargeEffect>();
        e->maintain = true;
        e->maxTime = 1.8f;
        library->library.Set("LazerCharge", Ref<EffectControl::Effect>(e));
        PlayerTest::SetUp();
    }
    // Asks for the effect by name on the beam's own transform, since that is where the charge is
    // attached.
    bool ChargeShows() const {
        return EffectControl::EffectManager::HasEffect(Ref<Transform>(player->beam->transform()),
                                                       "LazerCharge");
    }
    // The charge showing now, or null.
    LazerChargeEffect* Charge() const {
        if (!ChargeShows()) return nullptr;
        // The manager's list can hold empty references and effects that have finished, so both are
        // passed over. The name alone does not tie an entry to the beam; the ChargeShows check
        // above does that.
        for (const auto& e : effects->effects()) {
            if (e && e->Name() == "LazerCharge" && !e->finished) {
                return dynamic_cast<LazerChargeEffect*>(e.Get());
            }
        }
        return nullptr;
    }
    // False both when no charge shows and when one shows that is not yet full.
    bool ChargeLooksReady() const {
        const LazerChargeEffect* c = Charge();
        return c && c->isFull();
    }

    EffectControl::EffectManager* effects = nullptr;
};

// The charge shows while a hold can fire and goes when it no longer can, however the hold ends.
struct ChargeEndCase : voltwing::testing::NamedCase {
    // A plain function pointer, so the lambdas below cannot capture; what they need comes in as
    // arguments. The test steps one frame after calling it.
    void (*end)(combat_test::FightScene&, Enermy*);
    bool fires;
};

class PlayerChargeEndTest : public PlayerChargeTest,
                            public ::testing::WithParamInterface<ChargeEndCase> {};

TEST_P(PlayerChargeEndTest, TheChargeGoesWithTheHold) {
    Hold(kOpenScreen, 1);
    // Proves the charge was there before the hold ends; otherwise its absence afterwards would
    // show nothing.
    ASSERT_TRUE(ChargeShows());
    // Brings the hold to 2.1 s, so a release with a target fires the beam. In the case where the
    // fight ends, the pointer stays down and the charge must go without any release.
    scene.tw.StepSeconds(1.1f);
    GetParam().end(scene, enemy);
    scene.tw.Step();
    EXPECT_FALSE(player->beam->curStatus);
    EXPECT_FALSE(ChargeShows());
    EXPECT_EQ(player->beam->isInit, GetParam().fires);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, PlayerChargeEndTest,
    ::testing::Values(
        ChargeEndCase{"ReleasedWithATargetFires",
                      [](combat_test::FightScene& s, Enermy*) { s.tw.Release(); }, true},
        ChargeEndCase{"ReleasedWithNoTargetFiresNothing",
                      [](combat_test::FightScene& s, Enermy* e) {
                          engine::DestroyImmediate(e->gameObject());
                          s.tw.Step();
                          s.tw.Release();
                      },
                      false},
        ChargeEndCase{"HeldAsTheFightEnds",
                      [](combat_test::FightScene& s, Enermy*) { s.gm->SetIsGameStart(false); },
                      false}),
    voltwing::testing::CaseName());

// The test enemy has no collider: every beam misses it.
TEST_F(PlayerChargeTest, AfterABeamThatMissesTheNextHoldShowsItsCharge) {
    Hold(kOpenScreen, 2.1f);
    Release();
    ASSERT_TRUE(player->beam->isInit);
    // Waits until the shot is over and the emitters are back. The limit of 600 frames turns a beam
    // that never returns into a failed check instead of a hang.
    for (int i = 0; i < 600 && (player->beam->isInit || !player->beam->isBack); ++i) {
        scene.tw.Step();
    }
    EXPECT_EQ(enemy->curHp, enemy->HP);
    scene.tw.StepSeconds(1);  // past the fighter's beam second

    Hold(kOpenScreen, 0.3f);
    EXPECT_TRUE(ChargeShows());
    Release();
    EXPECT_FALSE(ChargeShows());
}

TEST_F(PlayerChargeTest, WithNoEnemyToFireAtAHoldShowsNoChargeUntilOneComesIntoReach) {
    engine::DestroyImmediate(enemy->gameObject());
    scene.tw.Step();
    Hold(kOpenScreen, 2.1f);
    EXPECT_FALSE(ChargeShows()) << "its release would fire nothing";
    Release();
    EXPECT_FALSE(player->beam->isInit);
    // The long-press event is raised even though there was no target and no beam left.
    EXPECT_EQ(scene.events.Count("PlayerPressShoot"), 1);

    // An enemy arriving mid-hold: the charge shows from then, already as grown as the hold is
    // long, so that it looks ready just when the release would fire.
    Hold(kOpenScreen, 1);
    EXPECT_FALSE(ChargeShows());
    enemy = scene.MakeEnemy({0, 0, 20});
    // The hold is about 1 s old here, so the charge, which starts at 0.2 s, should stand near 0.8
    // of its 1.8 s: visible but not full.
    scene.tw.Step();
    EXPECT_TRUE(ChargeShows());
    EXPECT_FALSE(ChargeLooksReady());
    // The hold reaches about 2.05 s. A charge that had started from zero when the enemy arrived
    // would be only about 1.05 s old and could not look ready.
    scene.tw.StepSeconds(1.05f);  // past the beam's 2 s
    EXPECT_TRUE(ChargeLooksReady());
    Release();
    EXPECT_TRUE(player->beam->isInit);
    EXPECT_FALSE(ChargeShows());
}

// The fighter's beam rig with six emitters that glide back for a second after each show, as the
// game's does.
class PlayerAfterBeamTest : public PlayerChargeTest {
protected:
    // The base set-up comes first because it creates the player whose beam is fitted out here.
    void SetUp() override {
        PlayerChargeTest::SetUp();
        Beam* beam = player->beam.Get();
        beam->speed = 10;
        beam->angularVelocity = 5;
        beam->maxDetectionAngle = 360;
        beam->flyTime = 0.6f;  // with the 0.7 s show, the emitters return from 1.3 s to 2.3 s
        // The emitters stand one unit apart from x = -2.5 to 2.5. Each gets a twin at the same
        // local position to return to, and the two lists are paired by index, so they must be
        // filled together.
        for (int i = 0; i < 6; ++i) {
            const Vector3 at(static_cast<float>(i) - 2.5f, 0, 0);
            Transform* e = GameObject::Create("Emitter", beam->transform())->transform();
            e->SetLocalPosition(at);
            Transform* rest = GameObject::Create("Rest", beam->transform())->transform();
            rest->SetLocalPosition(at);
            beam->beamList.emplace_back(e);
            beam->defaultTransList.emplace_back(rest);
        }
    }
};

// A hold begun just as a beam fires, released at different moments after it.
struct HoldAfterBeamCase : voltwing::testing::NamedCase {
    // Length of the second hold, counted from just after the release that fired the first beam.
    float seconds;
    bool returning;  // the emitters are still on their way back at the release
    bool charge;     // the charge shows just before the release
    bool ready;      // and looks ready
    int shots;
    bool fires;  // the release fires the beam
};

class PlayerHoldAfterBeamTest : public PlayerAfterBeamTest,
                                public ::testing::WithParamInterface<HoldAfterBeamCase> {};

TEST_P(PlayerHoldAfterBeamTest, TheChargeShowsExactlyWhenTheHoldCouldFire) {
    const HoldAfterBeamCase& c = GetParam();
    Hold(kOpenScreen, 2.1f);
    Release();
    ASSERT_TRUE(player->beam->isInit);

    Hold(kOpenScreen, c.seconds);
    // Returning is the state between the other two: the shot is over but the emitters have not
    // arrived.
    EXPECT_EQ(!player->beam->isInit && !player->beam->isBack, c.returning);
    EXPECT_EQ(ChargeShows(), c.charge);
    EXPECT_EQ(ChargeLooksReady(), c.ready);
    Release();
    EXPECT_EQ(scene.Shots(), c.shots);
    // The first beam already accounts for one, so a second count means that this release fired
    // too.
    EXPECT_EQ(scene.events.Count("PlayerPressShoot"), c.fires ? 2 : 1);
    EXPECT_EQ(scene.gm->fired.beams, c.fires ? 2 : 1);
    EXPECT_FALSE(ChargeShows()) << "the release ends it";
}

// The emitters return from 1.3 s to 2.3 s and a beam needs a 2 s hold. So 1.6 s is mid-return but
// too short and gives a shot, 2.1 s fires although the emitters are still out, and 2.6 s fires
// with them home.
INSTANTIATE_TEST_SUITE_P(
    Moments, PlayerHoldAfterBeamTest,
    ::testing::Values(
        // The shot is in progress and the fighter in its beam second: nothing can fire.
        HoldAfterBeamCase{"DuringTheShot", 0.5f, false, false, false, 0, false},
        HoldAfterBeamCase{"ShortWhileReturningShowsTheChargeAndShoots", 1.6f, true, true, false, 1,
                          false},
        HoldAfterBeamCase{"LongWhileReturningShowsTheChargeReadyAndFires", 2.1f, true, true, true,
                          0, true},
        HoldAfterBeamCase{"LongPastTheReturnLooksReadyAndFires", 2.6f, false, true, true, 0, true}),
    voltwing::testing::CaseName());

TEST_F(PlayerTest, TargetsTheNearestEnemyTiesGoingToTheLaterOneAndKeepsItWhileItLives) {
    // This enemy and the next are both 5 units from the origin, mirrored in x, which makes the
    // tie; the third, at 30, is the one that should lose.
    enemy->transform()->SetPosition({-3, 0, 4});
    Enermy* later = scene.MakeEnemy({3, 0, 4});
    Enermy* far = scene.MakeEnemy({0, 0, 30});
    // A living, visible target is kept, so the old choice must be cleared to force a new search
    // among all three.
    player->TarEnermy.Reset();
    scene.tw.Step();
    EXPECT_EQ(player->TarEnermy, later);
    EXPECT_EQ(player->GetLookAtEnemy(), later->gameObject());

    // A nearer newcomer does not steal a living, visible target.
    Enermy* nearer = scene.MakeEnemy({0, 0, 2});
    scene.tw.Step();
    EXPECT_EQ(player->TarEnermy, later);

    // Killing the target frees the choice, and the nearest enemy left is the newcomer at 2 units.
    later->BeHit(1000);
    scene.tw.Step();
    EXPECT_EQ(player->TarEnermy, nearer);
    nearer->transform()->SetPosition({0, 0, -30});  // behind the camera: off screen
    scene.tw.Step();
    // The enemy off screen is still alive, but visibility is required too. Of the two remaining,
    // the one at 5 units beats the one at 30.
    EXPECT_EQ(player->TarEnermy, enemy);
    (void)far;
}

// Having no target does not block the shot; the bullet is created with an empty target.
TEST_F(PlayerTest, WithoutEnemiesTheReleaseStillCreatesAnUnaimedBullet) {
    enemy->BeHit(1000);
    scene.tw.Step();
    EXPECT_FALSE(player->TarEnermy);
    scene.tw.Click(kOpenScreen);
    scene.tw.Step();
    ASSERT_EQ(scene.Shots(), 1);
    EXPECT_FALSE(scene.bm->transform()->GetChild(0)->GetComponent<Bullet>()->target);
}

TEST_F(PlayerTest, SpreadRoundsFireAtEveryEnemyUntilTheyRunOut) {
    scene.MakeEnemy({5, 0, 20});
    scene.MakeEnemy({-5, 0, 20});
    scene.gm->spBulletsNum = {0, 3, 3, 3};
    // Loads the round count from entry 1 of spBulletsNum, which is 3.
    player->SetEffectIndex(1);
    EXPECT_EQ(player->effectBNums, 3);
    // With no cooldown, each call in the loop can fire without waiting.
    player->BulletCreateCD = 0;
    for (int round = 1; round <= 3; ++round) {
        player->CreateBullet();
        // One call spends one round and makes one bullet for each of the three enemies, so the
        // totals run 3, 6, 9.
        EXPECT_EQ(scene.Shots(), 3 * round);
        EXPECT_EQ(player->effectBNums, 3 - round);
        scene.tw.Step();
    }
    player->CreateBullet();
    // With the rounds spent, the fourth call adds a single ordinary bullet to the nine, and the
    // effect index is back at 0.
    EXPECT_EQ(scene.Shots(), 10);
    EXPECT_EQ(player->effectIndex, 0);
}

TEST_F(PlayerTest, TheCooldownGatesShots) {
    player->BulletCreateCD = 0.5f;
    player->CreateBullet();
    // Called in the same frame as the first, so the 0.5 s cooldown refuses it. The 0.55 s wait
    // below outlasts it.
    player->CreateBullet();
    EXPECT_EQ(scene.Shots(), 1);
    scene.tw.StepSeconds(0.55f);
    player->CreateBullet();
    EXPECT_EQ(scene.Shots(), 2);
}

class PlayerMissileTest : public PlayerTest {
protected:
    void AddLaunchers(int n) {
        for (int i = 0; i < n; ++i) {
            GameObject* l = GameObject::Create("Launcher", player->transform());
            l->transform()->SetLocalPosition({static_cast<float>(i), -1, 0});
            l->AddComponent<Missile>();
            // The launchers serve as inactive models for the missiles. What is launched has to be
            // switched on, which the spread test checks.
            l->SetActive(false);
            player->daodanPrefList.emplace_back(l);
        }
    }
    // Child i must be a missile: a bullet fired earlier in the same test would shift the indices
    // and leave no Missile component to read.
    Transform* TargetOf(int i) {
        return scene.bm->transform()->GetChild(i)->GetComponent<Missile>()->target.Get();
    }
};

TEST_F(PlayerMissileTest, MissilesSpreadOverTheEnemiesInCollectionOrder) {
    Enermy* second = scene.MakeEnemy({5, 0, 20});
    // Three missiles for two enemies, so the targets wrap round: first, second, then first again.
    AddLaunchers(3);
    player->CreateDaodan();
    ASSERT_EQ(scene.Shots(), 3);
    EXPECT_EQ(TargetOf(0), enemy->targetP.Get());
    EXPECT_EQ(TargetOf(1), second->targetP.Get());
    EXPECT_EQ(TargetOf(2), enemy->targetP.Get());
    EXPECT_TRUE(scene.bm->transform()->GetChild(0)->gameObject()->activeSelf());
    // No frame has been stepped since the launch, so the missile is still exactly at its
    // launcher's world position.
    EXPECT_EQ(scene.bm->transform()->GetChild(1)->position(),
              player->daodanPrefList[1]->transform()->position());
}

TEST_F(PlayerMissileTest, NothingIsLaunchedWithoutEnemiesOrWithoutAFight) {
    AddLaunchers(2);
    // Enemies are found by their tag, so removing it hides this one from the launch while it stays
    // alive.
    enemy->gameObject()->SetTag("Untagged");
    player->CreateDaodan();
    EXPECT_EQ(scene.Shots(), 0);
    // The tag is restored so that the stopped fight is the one thing left to prevent a launch.
    enemy->gameObject()->SetTag("Enemy");
    scene.gm->SetIsGameStart(false);
    player->CreateDaodan();
    EXPECT_EQ(scene.Shots(), 0);
}

// Analytics hears of every release, long press and launch request; the tally keeps what fired.
TEST_F(PlayerMissileTest, TheTallyCountsWhatFiredNotWhatWasAskedFor) {
    AddLaunchers(2);
    player->BulletCreateCD = 0.5f;
    scene.tw.Click(kOpenScreen);
    scene.tw.Step();
    // Comes one frame after the first click, well inside the 0.5 s cooldown. The release event is
    // still raised, giving two events for one shot.
    scene.tw.Click(kOpenScreen);  // refused by the cooldown
    scene.tw.Step();
    EXPECT_EQ(scene.events.Count("PlayerNormalShoot"), 2);
    EXPECT_EQ(scene.gm->fired.shots, 1);

    player->CreateDaodan();
    enemy->gameObject()->SetTag("Untagged");
    player->CreateDaodan();  // no enemy to send them at
    EXPECT_EQ(scene.gm->fired.missiles, 1) << "one launch of two missiles";

    enemy->BeHit(1000);
    scene.tw.Step();
    // Just past the 2 s needed, so the long-press event is raised, but with the enemy dead the
    // beam tally stays at zero.
    Hold(kOpenScreen, 2.05f);
    Release();  // a long press with no target
    EXPECT_EQ(scene.events.Count("PlayerPressShoot"), 1);
    EXPECT_EQ(scene.gm->fired.beams, 0);
    scene.MakeEnemy({0, 0, 20});
    // Long enough to outlast the second of silence that follows a beam, so it cannot affect the
    // next hold.
    scene.tw.StepSeconds(1.5f);
    Hold(kOpenScreen, 2.05f);
    Release();
    EXPECT_EQ(scene.events.Count("PlayerPressShoot"), 2);
    EXPECT_EQ(scene.gm->fired.beams, 1);
    EXPECT_EQ(scene.gm->fired.shots, 1) << "the long presses fired no shot";
}

TEST_F(PlayerTest, DyingEndsTheFight) {
    // Damage equal to full health is enough to kill; nothing has to exceed it.
    player->BeHit(player->HP);
    EXPECT_TRUE(player->isDied);
    EXPECT_FALSE(scene.gm->GetIsGameStart());
}

}  // namespace
