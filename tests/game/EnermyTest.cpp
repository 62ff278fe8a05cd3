// Enemy behaviour and fire: approach distances, the aimed cluster's range and clock, the boss's
// ring pattern (geometry, timing, integer step angles, its end), hurt look, fury, death and
// knock-back, and the boss's status steps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/hud/MainUI.h"
#include "game/weapons/Bullets.h"
#include "tests/game/CombatTestScene.h"
#include "tests/support/NamedCase.h"

namespace {

using namespace engine;
using combat_test::FightScene;

// Each test gets its own scene with one player, and time moves only when the test steps scene.tw,
// so the counts and positions below belong to exact moments.
class EnermyTest : public ::testing::Test {
protected:
    void SetUp() override {
        player = scene.MakePlayer();
        // The fight is running from the start; tests that want no fire, or a player that keeps its
        // target, switch it off again.
        scene.gm->SetIsGameStart(true);
    }
    // A boss at `at` whose ring bullets stay where they are placed.
    Enermy* MakeBoss(Vector3 at = {0, 0, 20}) {
        Enermy* boss = scene.MakeEnemy(at, player);
        boss->isUniq = true;
        boss->canShoot = false;  // no aimed clusters: only the ring pattern
        boss->bullets.push_back(scene.shot);
        // Positions are read some frames after the bullets are born, so a speed above zero would
        // already have carried them off the ring being measured.
        boss->BulletMoveV = 0;
        boss->BulletMaxMoveV = 0;
        return boss;
    }
    // Reads the bullet manager's children in child order, which the ring tests take as the order
    // of firing: index j is bullet j of the first rosette and 12 + j the same bullet of the
    // second.
    std::vector<Vector3> ShotPositions() const {
        std::vector<Vector3> out;
        for (Transform* t : scene.bm->transform()->children()) out.push_back(t->position());
        return out;
    }
    // The angle in degrees of `v` in the x-y plane, counter-clockwise from +y, in [0, 360).
    static float AngleFromUp(Vector3 v) {
        // Negating x and passing it first puts 0 at +y and makes the angle grow counter-clockwise:
        // (0, 1) gives 0 and (-1, 0) gives atan2(1, 0), which is 90.
        float a = std::atan2(-v.x, v.y) * Mathf::Rad2Deg;
        // Rounding noise just below zero is left alone: -0.0005 stays near 0 instead of wrapping
        // to almost 360, while -90 becomes 270. The result can therefore be a hair under zero.
        return a < -1e-3f ? a + 360 : a;
    }

    FightScene scene;
    Player* player = nullptr;
};

TEST_F(EnermyTest, TheFirstRosetteComesAfterTheWaitAsARingAroundTheSpiralsFirstPoint) {
    Enermy* boss = MakeBoss();
    scene.tw.Step();
    boss->BossShoot();
    // The two steps bracket a wait of two seconds: no shot at 1.95 s, the full ring at 2.05 s.
    scene.tw.StepSeconds(1.95f);
    EXPECT_EQ(scene.Shots(), 0);
    scene.tw.StepSeconds(0.1f);
    const std::vector<Vector3> ring = ShotPositions();
    ASSERT_EQ(ring.size(), 12u);
    // The spiral's first point lies straight above the shoot point at radius 2, and the ring of
    // radius 3 is laid around that point, not around the boss.
    const Vector3 centre = boss->shootP->position() + Vector3::up * 2;
    for (size_t j = 0; j < ring.size(); ++j) {
        const Vector3 off = ring[j] - centre;
        EXPECT_NEAR(off.magnitude(), 3, 1e-4f) << j;
        EXPECT_NEAR(off.z, 0, 1e-4f) << j;
        // Twelve bullets share the circle, so neighbours are 360 / 12 = 30 degrees apart, with
        // bullet 0 at the top.
        EXPECT_NEAR(AngleFromUp(off), 30.0f * static_cast<float>(j), 1e-3f) << j;
    }
    // Ring bullets face the player's side.
    Transform* first = scene.bm->transform()->GetChild(0);
    EXPECT_NEAR(first->forward().z, -1, 1e-5f);
    EXPECT_EQ(first->GetComponent<Bullet>()->effectIndex, -1);
    EXPECT_EQ(first->GetComponent<Bullet>()->effectName, "Bullet1");

    // Half a second later the second rosette sits 30 degrees on, half a unit farther out.
    scene.tw.StepSeconds(0.5f);
    ASSERT_EQ(scene.Shots(), 24);
    // The twelve offsets of an even ring cancel out, so the mean of its bullets is the ring's
    // centre. From the shoot point that centre is at radius 2 + 0.5 = 2.5.
    Vector3 sum{0, 0, 0};
    for (size_t j = 12; j < 24; ++j) sum += ShotPositions()[j];
    const Vector3 second = sum / 12.0f - boss->shootP->position();
    EXPECT_NEAR(second.magnitude(), 2.5f, 1e-3f);
    EXPECT_NEAR(AngleFromUp(second), 30, 1e-2f);
}

struct StepCase : voltwing::testing::NamedCase {
    // The number of rosettes in one turn of the spiral, fed to the enemy manager's hugeRN.
    int32_t count;
    float step;  // whole degrees
};

class EnermyRingStepTest : public EnermyTest, public ::testing::WithParamInterface<StepCase> {};

// The turn between rosettes is a whole number of degrees, cut down rather than rounded, and the
// error adds up along the spiral. With seven rosettes the last sits at 6 * 51 = 306 degrees, where
// an exact 360 / 7 would give about 308.6, well outside the tolerance.
TEST_P(EnermyRingStepTest, RosettesTurnByTheWholeDegreesOf360DividedByTheirCount) {
    // One bullet per rosette, at its centre: the bullets trace the spiral itself.
    scene.em->hugeRN = GetParam().count;
    scene.em->smallRN = 1;
    scene.em->smallR = 0;
    scene.em->hugeRA = 0;
    scene.em->bulletsBornDur = 100;  // one volley
    Enermy* boss = MakeBoss();
    scene.tw.Step();
    boss->BossShoot();
    // The first rosette comes at 2 s and the rest at half-second intervals, so seven are complete
    // at 2 + 6 * 0.5 = 5 s; the extra 0.05 s keeps the check clear of the frame edge.
    scene.tw.StepSeconds(2.05f + 0.5f * static_cast<float>(GetParam().count - 1));
    const std::vector<Vector3> spiral = ShotPositions();
    ASSERT_EQ(spiral.size(), static_cast<size_t>(GetParam().count));
    for (size_t i = 0; i < spiral.size(); ++i) {
        const float expected = std::fmod(GetParam().step * static_cast<float>(i), 360.0f);
        EXPECT_NEAR(AngleFromUp(spiral[i] - boss->shootP->position()), expected, 1e-2f) << i;
    }
}

// Twelve divides 360 evenly, so Seven and Eleven carry the proof: 360 / 11 is about 32.7, and the
// expected 32 tells truncation from rounding, which would give 33. One checks that a step of a
// full turn is harmless.
INSTANTIATE_TEST_SUITE_P(Counts, EnermyRingStepTest,
                         ::testing::Values(StepCase{"Twelve", 12, 30}, StepCase{"Seven", 7, 51},
                                           StepCase{"Eleven", 11, 32}, StepCase{"One", 1, 360}),
                         voltwing::testing::CaseName());

// A count of zero has no step angle, since 360 / 0 is undefined, so the pattern has to stay
// silent. Five seconds cover the volley times at 2 s and 4 s.
TEST_F(EnermyTest, AZeroCountFiresNothing) {
    scene.em->hugeRN = 0;
    Enermy* boss = MakeBoss();
    scene.tw.Step();
    boss->BossShoot();
    scene.tw.StepSeconds(5);
    EXPECT_EQ(scene.Shots(), 0);
}

// With one bullet per rosette and one rosette per volley, scene.Shots() is simply the number of
// volleys fired so far.
class EnermyVolleyTest : public EnermyTest {
protected:
    void SetUp() override {
        // The base set-up comes first because MakeBoss hands the boss the player created there.
        EnermyTest::SetUp();
        scene.em->hugeRN = 1;  // a volley is one rosette
        scene.em->smallRN = 1;
        boss = MakeBoss();
        scene.tw.Step();
    }
    Enermy* boss = nullptr;
};

// The checks fall around starts at 2, 4 and 6 s: one shot at 2.05 s, still one at 3.95 s, two at
// 4.05 s and three at 6.05 s.
TEST_F(EnermyVolleyTest, VolleysStartEveryTwoSecondsAfterTheFirst) {
    boss->BossShoot();
    scene.tw.StepSeconds(2.05f);
    EXPECT_EQ(scene.Shots(), 1);
    scene.tw.StepSeconds(1.9f);
    EXPECT_EQ(scene.Shots(), 1);
    scene.tw.StepSeconds(0.1f);
    EXPECT_EQ(scene.Shots(), 2);
    scene.tw.StepSeconds(2);
    EXPECT_EQ(scene.Shots(), 3);
}

// The flag counts at the moment BossShoot is called. Opening attacks again straight afterwards
// does not revive the pattern, even over seven seconds that would hold three volleys.
TEST_F(EnermyVolleyTest, ClosedAttacksAtTheBossesStartMeanNoPatternEver) {
    scene.em->isAttackOpen = false;
    boss->BossShoot();
    scene.em->isAttackOpen = true;
    scene.tw.StepSeconds(7);
    EXPECT_EQ(scene.Shots(), 0);
}

// Rosettes 0.3 s apart from 2 s on come at 2, 2.3, 2.6 and 2.9, which makes 4 by 3.05 s. With the
// fight over, those at 3.2, 3.5 and 3.8 still come, which makes 7. The volley start at 4 s then
// finds no fight and ends everything, so the remaining five of the twelve are not placed.
TEST_F(EnermyVolleyTest, TheNextVolleyStartAfterTheFightEndsStopsThePatternForGood) {
    scene.em->hugeRN = 12;
    scene.em->hugeDur = 0.3f;
    boss->BossShoot();
    scene.tw.StepSeconds(3.05f);  // the first volley has placed 4 rosettes
    EXPECT_EQ(scene.Shots(), 4);
    scene.gm->SetIsGameStart(false);
    scene.tw.StepSeconds(1);  // the volley already running goes on until the next start
    const int atStop = scene.Shots();
    EXPECT_EQ(atStop, 7);
    // Starting the fight again after the pattern has ended must not wake it; a new call to
    // BossShoot would be needed.
    scene.gm->SetIsGameStart(true);
    scene.tw.StepSeconds(6);
    EXPECT_EQ(scene.Shots(), atStop);
}

TEST_F(EnermyVolleyTest, ABossOffScreenWhenAVolleyIsDueFiresItOnceBackOnScreen) {
    boss->BossShoot();
    const Vector3 onScreen = boss->transform()->position();
    // The boss leaves the screen only after BossShoot has been called, so the pattern is already
    // running when its first volley falls due at 2 s.
    boss->transform()->SetPosition({0, 0, -40});
    scene.tw.StepSeconds(3);
    EXPECT_EQ(scene.Shots(), 0) << "no volley while it cannot be seen";
    boss->transform()->SetPosition(onScreen);
    scene.tw.Step(2);
    EXPECT_EQ(scene.Shots(), 1) << "the waiting volley comes at once";
    scene.tw.StepSeconds(2);
    EXPECT_EQ(scene.Shots(), 2) << "and the pattern goes on from there";
}

// An ordinary enemy whose clusters are counted; it stands still on the z axis.
class EnermyAimedTest : public EnermyTest {
protected:
    // Builds an enemy that fires a cluster template, by default with the single bullet count that
    // fires at all. The huge lifetime keeps fired clusters from expiring during a test, so
    // scene.Shots() stays a total.
    Enermy* MakeShooter(float z, int32_t bulletCount = 1) {
        GameObject* t = GameObject::CreateTemplate("Cluster");
        t->AddComponent<Bullets>()->lifeTime = 1e6f;
        Enermy* e = scene.MakeEnemy({0, 0, z}, player);
        e->bullets.push_back(t);
        e->bulletCount = bulletCount;
        e->BulletMoveV = 0;
        e->BulletMaxMoveV = 0;
        return e;
    }
};

TEST_F(EnermyAimedTest, FiresAtTwentyFiveUnitsButNotBeyondAndItsClockRunsOn) {
    Enermy* inRange = MakeShooter(25);
    scene.tw.StepSeconds(7);  // past the widest staggered cooldown
    EXPECT_GE(scene.Shots(), 1);
    EXPECT_EQ(scene.bm->transform()->GetChild(0)->GetComponent<Bullets>()->target, player);
    // An enemy's clock goes back when it fires, so after seven seconds a reading below 7 shows a
    // reset. The enemy out of range fires nothing, and its clock has passed 7 by the end of its
    // own run.
    EXPECT_LT(inRange->currnetTime, 7);

    // The first shooter is switched off so that a further shot could come only from the one beyond
    // the range.
    inRange->gameObject()->SetActive(false);
    const int before = scene.Shots();
    Enermy* beyond = MakeShooter(25.1f);
    scene.tw.StepSeconds(7);
    EXPECT_EQ(scene.Shots(), before);
    EXPECT_GT(beyond->currnetTime, 7);
}

// The clock is reset when the cooldown ends, whether or not a cluster comes out: after 14 seconds
// it reads less than 14 although nothing was fired.
TEST_F(EnermyAimedTest, ABulletCountOtherThanOneFiresNothingYetResetsTheClock) {
    Enermy* e = MakeShooter(10, 2);
    scene.tw.StepSeconds(14);
    EXPECT_EQ(scene.Shots(), 0);
    EXPECT_LT(e->currnetTime, 14);
}

TEST_F(EnermyAimedTest, AnEnemyBehindTheCameraNeitherApproachesNorFires) {
    Enermy* e = MakeShooter(-20);
    // The speed is set so that standing still at exactly -20 proves the enemy was held back; at 5
    // units a second it could have moved 35.
    e->Speed = 5;
    scene.tw.StepSeconds(7);
    EXPECT_FALSE(e->isActived);
    EXPECT_EQ(scene.Shots(), 0);
    EXPECT_EQ(e->transform()->position().z, -20);
}

// At 60 units an ordinary enemy would be far outside the 25-unit range. The boss fires from there,
// and it does not approach either.
TEST_F(EnermyAimedTest, ABossFiresAimedClustersAtAnyDistance) {
    Enermy* boss = MakeShooter(60);
    boss->isUniq = true;
    scene.tw.StepSeconds(7);
    ASSERT_GE(scene.Shots(), 1);
    EXPECT_EQ(boss->transform()->position().z, 60);
}

TEST_F(EnermyTest, ApproachStopsAtFiveUnitsWhenTargetedAndSevenAndAHalfOtherwise) {
    scene.gm->SetIsGameStart(false);  // the player keeps the target it is given
    Enermy* aimed = scene.MakeEnemy({0, 0, 20}, player);
    Enermy* other = scene.MakeEnemy({0, 0, 20}, player);
    aimed->Speed = other->Speed = 6;
    player->TarEnermy = aimed;
    // Six seconds at speed 6 allow 36 units of travel, far more than the 15 needed, so both
    // enemies have come to rest.
    scene.tw.StepSeconds(6);
    const float step = 6 * scene.tw.frameTime();
    // An enemy stops on the first frame that brings it to its limit or past it, so it can rest up
    // to one frame's travel inside. The expected value is the middle of that span: with a step of
    // 0.1, anything from 4.9 to 5 passes.
    EXPECT_NEAR(aimed->transform()->position().z, 5 - step / 2, step / 2 + 1e-4f);
    EXPECT_NEAR(other->transform()->position().z, 7.5f - step / 2, step / 2 + 1e-4f);
}

// The enemy stands at 5.5 units, inside the 7.5 where an untargeted enemy stops approaching, so
// what remains of its motion is the sideways jitter. The test splits that motion into windows and
// checks that each keeps one sign per axis.
TEST_F(EnermyTest, AnUntargetedEnemyJittersWithinOneQuadrantPerWanderWindow) {
    scene.gm->SetIsGameStart(false);  // no fire, and the player keeps the target it is given
    Enermy* e = scene.MakeEnemy({0, 0, 5.5f}, player);
    e->Speed = 1;
    e->movelimit = {3, 3};
    player->TarEnermy = scene.MakeEnemy({0, 0, 30});
    scene.tw.Step(2);
    std::vector<std::vector<Vector2>> windows(1);
    Vector3 last = e->transform()->position();
    for (int frame = 0; frame < 40 * 31; ++frame) {
        scene.tw.Step();
        const Vector3 p = e->transform()->position();
        const Vector2 d{p.x - last.x, p.y - last.y};
        last = p;
        // A frame without movement ends the current window. Several still frames in a row open
        // just one new window, because an empty one is reused.
        if (d == Vector2{0, 0}) {
            if (!windows.back().empty()) windows.emplace_back();
        } else {
            windows.back().push_back(d);
        }
    }
    ASSERT_GE(windows.size(), 35u);
    // Indexed by whether x and then y moved in the positive direction. A window that did not grow
    // on an axis counts as the negative side.
    bool seen[2][2] = {};
    for (const std::vector<Vector2>& w : windows) {
        // The last window is empty when the recording ends on a still frame.
        if (w.empty()) continue;
        bool posX = false, negX = false, posY = false, negY = false;
        for (const Vector2& d : w) {
            posX |= d.x > 0, negX |= d.x<0, posY |= d.y> 0, negY |= d.y < 0;
        }
        EXPECT_FALSE(posX && negX);
        EXPECT_FALSE(posY && negY);
        seen[posX][posY] = true;
    }
    EXPECT_TRUE(seen[0][0] && seen[0][1] && seen[1][0] && seen[1][1]) << "every quadrant comes up";
    EXPECT_NEAR(e->transform()->position().z, 5.5f, 1e-5f) << "no approach inside 7.5 units";
}

// The second hit restarts the half second. At 0.75 s the first hit's time is long over, but only
// 0.45 s have passed since the second, so the look stays; at 0.85 s it is 0.55 s and the normal
// look returns.
TEST_F(EnermyTest, HitsKeepTheHurtLookUntilHalfASecondAfterTheLast) {
    Enermy* e = scene.MakeEnemy({0, 0, 20}, player);
    // Enough hit points that the two hits cannot kill, as death would disturb the change of looks.
    e->HP = 1000;
    GameObject* normal = GameObject::Create("Normal", e->transform());
    GameObject* hurt = GameObject::Create("Hurt", e->transform());
    hurt->SetActive(false);
    e->cpNormal = normal;
    e->cpHurt = hurt;
    scene.tw.Step();
    e->BeHit(1);
    EXPECT_TRUE(hurt->activeSelf());
    EXPECT_FALSE(normal->activeSelf());
    scene.tw.StepSeconds(0.3f);
    e->BeHit(1);
    scene.tw.StepSeconds(0.45f);
    EXPECT_TRUE(hurt->activeSelf());
    scene.tw.StepSeconds(0.1f);
    EXPECT_FALSE(hurt->activeSelf());
    EXPECT_TRUE(normal->activeSelf());
}

// The damage is dealt to a boss with 100 hit points, so 100 minus it is what the case names say is
// left.
struct FuryCase : voltwing::testing::NamedCase {
    int32_t damage;
    bool furious;
};

class EnermyFuryTest : public EnermyTest, public ::testing::WithParamInterface<FuryCase> {};

TEST_P(EnermyFuryTest, TheBossTurnsFuriousOnceAtHalfItsHitPoints) {
    Enermy* boss = MakeBoss();
    // MakeBoss turns aimed fire off; it has to be on here, or the pause that fury brings could not
    // be seen.
    boss->canShoot = true;
    boss->HP = 100;
    boss->animator = boss->gameObject()->AddComponent<Animator>();
    scene.tw.Step();
    boss->BeHit(GetParam().damage);
    EXPECT_EQ(boss->isFury, GetParam().furious);
    EXPECT_EQ(boss->canShoot, !GetParam().furious);
    EXPECT_EQ(boss->animator->GetBool("isFury"), GetParam().furious);
    if (!GetParam().furious) return;
    // Step three ends the pause. If the next hit triggered fury a second time, aimed fire would be
    // off again.
    boss->ChangeStatusStepThree();
    boss->BeHit(10);  // furious already: the pause does not come back
    EXPECT_TRUE(boss->canShoot);
}

// The threshold includes exactly half: 50 of 100 left turns the boss furious and 51 does not. A
// single large hit that jumps past the mark, down to 10, works as well.
INSTANTIATE_TEST_SUITE_P(HitPoints, EnermyFuryTest,
                         ::testing::Values(FuryCase{"FiftyLeft", 50, true},
                                           FuryCase{"FiftyOneLeft", 49, false},
                                           FuryCase{"TenLeft", 90, true}),
                         voltwing::testing::CaseName());

TEST_F(EnermyTest, ABossWithoutAnAnimatorNeverTurnsFurious) {
    Enermy* boss = MakeBoss();
    boss->HP = 100;
    scene.tw.Step();
    // Leaves 40 of 100, below the half that would otherwise be enough, so the missing animator is
    // what prevents fury.
    boss->BeHit(60);
    EXPECT_FALSE(boss->isFury);
}

TEST_F(EnermyTest, TheStatusStepsThrowTheDeskAndEndThePause) {
    Enermy* boss = MakeBoss();
    boss->animator = boss->gameObject()->AddComponent<Animator>();
    GameObject* held = GameObject::Create("Desk", boss->transform());
    // Two objects stand for the desk: this one is shown in the boss's hands and is hidden on the
    // throw, while deskPre is the template of the projectile.
    boss->desk = held;
    GameObject* thrown = GameObject::CreateTemplate("Thrown");
    thrown->AddComponent<Bullet>();
    boss->deskPre = thrown;
    // The damage and the raised shoot point are set to values that can be recognised on the thrown
    // desk, which must take both from the boss.
    boss->damage = 30;
    boss->shootP->SetLocalPosition({0, 2, 0});
    scene.tw.Step();

    boss->ChangeStatusStepTwo();
    EXPECT_TRUE(boss->animator->GetBool("isPush"));
    boss->ThrowDesk();
    EXPECT_FALSE(held->activeSelf());
    ASSERT_EQ(scene.Shots(), 1);
    auto* desk = scene.bm->transform()->GetChild(0)->GetComponent<Bullet>();
    EXPECT_TRUE(desk->isExtra);
    EXPECT_EQ(desk->target, player);
    EXPECT_EQ(desk->damage, 30);
    EXPECT_EQ(desk->effectName, "Bullet1");
    EXPECT_EQ(desk->gameObject()->layer(), Character::kEnemyLayer + 2);
    EXPECT_EQ(desk->startPoint, boss->shootP->position());

    // Puts the boss in the paused state by hand, with a clock that has run on, so that step three
    // visibly undoes both.
    boss->canShoot = false;
    boss->currnetTime = 3;
    boss->ChangeStatusStepThree();
    EXPECT_TRUE(boss->canShoot);
    EXPECT_EQ(boss->currnetTime, 0);
    EXPECT_TRUE(boss->animator->GetBool("isChange"));
}

// The HUD, for the kill count of dying enemies.
class EnermyDeathTest : public EnermyTest {
protected:
    void SetUp() override {
        EnermyTest::SetUp();
        ui = GameObject::Create("HUD")->AddComponent<MainUI>();
    }
    MainUI* ui = nullptr;
};

// The second hit lands on an enemy that is already dead. One kill is worth 50 coins and one unit
// of missile charge, so a double count would show as 100 and 2. The other enemy stays alive, which
// leaves the list at one entry.
TEST_F(EnermyDeathTest, AKillIsCountedOnceEvenWhenTheDeadAreHitAgain) {
    Enermy* e = scene.MakeEnemy({0, 0, 20}, player);
    scene.MakeEnemy({3, 0, 20}, player);
    scene.tw.Step();
    e->BeHit(100);
    e->BeHit(100);
    EXPECT_EQ(ui->coinNums, 50);
    EXPECT_EQ(ui->curEnemries, 1);
    EXPECT_EQ(scene.em->enermies.size(), 1u);
}

TEST_F(EnermyDeathTest, AKilledEnemyIsKnockedAwayFromThePlayerAndLosesItsBoxes) {
    Enermy* e = scene.MakeEnemy({4, -2, 20}, player);
    e->movelimit = {10, 10};
    GameObject* body = GameObject::Create("Rag", e->transform());
    auto* rig = body->AddComponent<Rigidbody>();
    // Without gravity, the downward velocity checked below can come only from the knock.
    rig->SetUseGravity(false);
    auto* box = body->AddComponent<BoxCollider>();
    e->radRigs.emplace_back(rig);
    e->boxes.emplace_back(box);
    scene.tw.Step();
    // While the enemy lives, its body parts are held kinematic; death releases them to physics and
    // switches their boxes off.
    EXPECT_TRUE(rig->isKinematic());
    e->BeHit(1000);
    EXPECT_FALSE(rig->isKinematic());
    EXPECT_FALSE(box->enabled());
    scene.tw.StepSeconds(0.05f);
    const Vector3 v = rig->velocity();
    EXPECT_GT(v.x, 0);
    EXPECT_LT(v.y, 0);
    EXPECT_LT(v.z, 0);
    // The enemy's offset is (4, -2, 20). The knock keeps the signs of x and y but turns z round,
    // so 20 / 4 = 5 shows up as a ratio of -5.
    EXPECT_NEAR(v.z / v.x, -5, 1e-3f);
}

}  // namespace
