// The charged laser: the charge shown once per press and refused during a shot (not during the
// return, when a hold can already fire),
// the emitters' flight to random points near the target, the launch of fixed rays, misses
// retried while the beam shows, each hit effect's time, the rays drawn while they are fired, and
// the glide back to rest.
#include <gtest/gtest.h>

#include "WeaponTestScene.h"
#include "engine/core/World.h"
#include "engine/render/TrailRenderer.h"
#include "game/weapons/Beam.h"

namespace weapons_test {
namespace {

// Fires one Beam in a small scene and checks its state between frames. Each test builds a BeamRig
// with its own scene, calls SetTarget to fire, and steps frames through the phases the beam's
// flags mark: flight until isStop is set and isReadyToShoot is clear, the show while isInit holds,
// then the return until isBack. InPress runs beside that path and is tried at rest, in flight and
// on the way back. Expected distances and frame counts are built from kDt, so the rig must step at
// that rate unless a test passes its own.
constexpr float kDt = 0.02f;

struct BeamRig {
    WeaponScene s;
    Beam* beam = nullptr;
    // Points into the scene without owning: the test that destroys this object reads nothing
    // through the pointer afterwards.
    Transform* aim = nullptr;
    Character* enemy = nullptr;

    // The enemy stands at `enemyAt` behind a wide wall part; the beam is fired at `aimAt`.
    explicit BeamRig(const Vector3& enemyAt = Vector3(0, 0, 30),
                     const Vector3& aimAt = Vector3(0, 0.5f, 30), float frameTime = kDt)
        : s(frameTime) {
        GameObject* rig = GameObject::Create("Rig");
        beam = rig->AddComponent<Beam>();
        beam->speed = 10;
        beam->angularVelocity = 5;
        beam->maxDetectionAngle = 360;
        beam->flyTime = 0.5f;
        // Six emitters stand one unit apart, x from -2.5 to 2.5. The beam's lists are matched by
        // index, so emitter i, its rest place and its ray must be added in the same pass. A rest
        // place is a sibling of its emitter, not a child, so it stays put while the emitter flies.
        for (int i = 0; i < 6; ++i) {
            const Vector3 at(static_cast<float>(i) - 2.5f, 0, 0);
            Transform* e = GameObject::Create("Emitter", rig->transform())->transform();
            e->SetLocalPosition(at);
            Transform* rest = GameObject::Create("Rest", rig->transform())->transform();
            rest->SetLocalPosition(at);
            beam->beamList.emplace_back(e);
            beam->defaultTransList.emplace_back(rest);
            auto* ray = e->gameObject()->AddComponent<engine::LineRenderer>();
            // Off from the start, so a ray found enabled later was switched on by the beam.
            ray->SetEnabled(false);
            beam->rayList.emplace_back(ray);
        }
        enemy = MakeCharacter("Enemy", enemyAt, Character::kEnemyLayer, false);
        // A full shot takes 6 x 200 = 1200. With 5000, even repeated hits show as a wrong number
        // rather than as a death.
        enemy->HP = enemy->curHp = 5000;
        AddPart(enemy, Vector3(0, 0.5f, 0), Vector3(30, 30, 1));
        aim = GameObject::Create("Aim")->transform();
        aim->SetPosition(aimAt);
        s.tw.Step();  // Start: the hit anchors are made
    }

    Transform* Emitter(size_t i) const { return beam->beamList[i].Get(); }
    size_t Charges() const { return s.Live("LazerCharge", beam->transform()); }

    // Steps until the rays have been launched.
    void StepToLaunch() {
        // At most 200 frames, which is 4 s at 0.02 s each, so a beam that never launches fails the
        // assertion below instead of hanging the run.
        for (int i = 0; i < 200 && !(beam->isStop && !beam->isReadyToShoot); ++i) s.tw.Step();
        // A failed ASSERT_ returns from this helper alone, which is why the helper returns void;
        // the calling test carries on.
        ASSERT_TRUE(beam->isStop && !beam->isReadyToShoot);
    }
};

TEST(BeamTest, TheChargeShowsOncePerPressAndEndsWithIt) {
    BeamRig r;
    r.beam->InPress(true);
    r.s.tw.Step();
    // Repeated calls within one hold must not stack a second effect.
    r.beam->InPress(true);
    r.beam->InPress(true);
    EXPECT_EQ(r.Charges(), 1u);
    r.beam->InPress(false);
    // No frame is stepped between the release and this check, so the charge has to end inside the
    // call.
    EXPECT_EQ(r.Charges(), 0u);
    // A second release in a row must not block the press that follows it.
    r.beam->InPress(false);
    r.beam->InPress(true);
    EXPECT_EQ(r.Charges(), 1u);
}

TEST(BeamTest, FiringEndsTheChargeAndFliesTheEmittersNearTheTarget) {
    BeamRig r;
    r.beam->InPress(true);
    r.beam->SetTarget(r.aim, 200);
    EXPECT_EQ(r.Charges(), 0u);
    EXPECT_FALSE(r.beam->curStatus) << "the charge it ended no longer shows";
    ASSERT_EQ(r.beam->stopPosition.size(), 6u);
    // The points are random, so the test can check just their box: no more than 5 from the aim
    // point along each axis.
    for (const Vector3& p : r.beam->stopPosition) {
        const Vector3 d = p - r.aim->position();
        EXPECT_LE(std::max({std::abs(d.x), std::abs(d.y), std::abs(d.z)}), 5.0f);
    }

    r.beam->InPress(false);
    r.beam->InPress(true);
    EXPECT_EQ(r.Charges(), 0u) << "no charge during a shot";

    const Vector3 start = r.Emitter(0)->position();
    r.s.tw.Step(10);
    // Ten frames at speed 10 cover 10 x 10 x 0.02 = 2 units of path. The bound of 1.5 leaves room
    // for a curved one.
    EXPECT_GT(Vector3::Distance(r.Emitter(0)->position(), start), 1.5f);
    EXPECT_FALSE(r.beam->isStop);
}

TEST(BeamTest, TheLaunchFiresEveryEmitterAtTheTargetOnce) {
    BeamRig r;
    r.beam->SetTarget(r.aim, 200);
    r.StepToLaunch();

    for (size_t i = 0; i < 6; ++i) {
        Transform* e = r.Emitter(i);
        EXPECT_NEAR(Vector3::Distance(r.beam->firePosition[i], e->position()), 0, 1e-4f);
        const Vector3 toAim = (r.aim->position() - r.beam->firePosition[i]).normalized();
        // The ray points at the aim itself, not at the random point its emitter flew to.
        EXPECT_NEAR(Vector3::Angle(r.beam->fireDirection[i], toAim), 0, 0.05f);
        EXPECT_EQ(r.s.Live("LazerLuanch", e), 1u);
        EXPECT_TRUE(r.beam->hit[i]);
        EXPECT_EQ(r.s.Live("LazerHit", r.beam->hitPosition[i].Get()), 1u);
    }
    EXPECT_EQ(r.enemy->curHp, 5000 - 6 * 200) << "six emitters on one enemy: six times the damage";
    EXPECT_FALSE(r.beam->curStatus);

    // The rays still cross the enemy during these frames, so an emitter that forgot its hit would
    // take another 200.
    r.s.tw.StepSeconds(0.5f);
    EXPECT_EQ(r.enemy->curHp, 5000 - 6 * 200) << "each emitter hits once per shot";
}

TEST(BeamTest, AMissedRayHitsAnEnemyThatWalksIntoItDuringTheShow) {
    // The enemy stands 200 to the side, so its wall part is clear of rays aimed at x = 0.
    BeamRig r(Vector3(200, 0, 30));
    r.beam->SetTarget(r.aim, 200);
    r.StepToLaunch();
    for (size_t i = 0; i < 6; ++i) EXPECT_FALSE(r.beam->hit[i]);
    // Still inside the show, so the rays go on being tried and find nothing.
    r.s.tw.StepSeconds(0.3f);
    EXPECT_EQ(r.enemy->curHp, 5000);

    r.enemy->transform()->SetPosition(Vector3(0, 0, 30));
    // One frame is enough for all six waiting rays to strike, which takes 1200 at once.
    r.s.tw.Step();
    EXPECT_EQ(r.enemy->curHp, 5000 - 6 * 200);
    r.s.tw.Step(5);
    EXPECT_EQ(r.enemy->curHp, 5000 - 6 * 200);
}

TEST(BeamTest, ARayNoLongerHitsOnceTheShowIsOver) {
    BeamRig r(Vector3(200, 0, 30));
    r.beam->SetTarget(r.aim, 200);
    r.StepToLaunch();
    // 0.75 s outlasts the show, so isInit has cleared before the enemy is put in the way.
    r.s.tw.StepSeconds(0.75f);
    EXPECT_FALSE(r.beam->isInit);
    r.enemy->transform()->SetPosition(Vector3(0, 0, 30));
    r.s.tw.Step(3);
    EXPECT_EQ(r.enemy->curHp, 5000);
}

TEST(BeamTest, EachHitEffectEndsAfterTheBeamDisplayTime) {
    BeamRig r;
    r.beam->SetTarget(r.aim, 200);
    r.StepToLaunch();
    Transform* anchor = r.beam->hitPosition[0].Get();
    // The effect lasts 0.5 s. Checks at 0.45 s and 0.55 s leave more than two frames of 0.02 s on
    // either side.
    r.s.tw.StepSeconds(0.45f);
    EXPECT_EQ(r.s.Live("LazerHit", anchor), 1u);
    r.s.tw.StepSeconds(0.1f);
    EXPECT_EQ(r.s.Live("LazerHit", anchor), 0u);
}

// Long frames: the hit effect and the return, both started during a frame's update, still last
// their whole times.
TEST(BeamTest, AtEighthSecondFramesEachHitAndTheReturnLastTheirTimes) {
    // 0.125 is exact in binary, so the sums have no rounding: 4 frames make exactly 0.5 s and 8
    // make exactly 1 s. A timer that also counted the frame it was started in would end one frame
    // early and fail here.
    BeamRig r(Vector3(0, 0, 30), Vector3(0, 0.5f, 30), 0.125f);
    r.beam->SetTarget(r.aim, 200);
    r.StepToLaunch();
    Transform* anchor = r.beam->hitPosition[0].Get();
    ASSERT_EQ(r.s.Live("LazerHit", anchor), 1u);
    r.s.tw.Step(3);
    EXPECT_EQ(r.s.Live("LazerHit", anchor), 1u) << "0.375 s after its hit";
    r.s.tw.Step();
    EXPECT_EQ(r.s.Live("LazerHit", anchor), 0u) << "0.5 s after its hit";

    while (r.beam->isInit) r.s.tw.Step();
    r.s.tw.Step(7);
    EXPECT_FALSE(r.beam->isBack) << "0.875 s after the show";
    r.s.tw.Step();
    EXPECT_TRUE(r.beam->isBack) << "1 s after the show";
}

// Whether every ray meets the enemy, or every ray misses it (the enemy stands far aside).
class BeamRayTest : public ::testing::TestWithParam<bool> {};

TEST_P(BeamRayTest, EachRayIsDrawnFromItsEmitterToItsEndForTheWholeShowAndNoLonger) {
    const bool hits = GetParam();
    BeamRig r(hits ? Vector3(0, 0, 30) : Vector3(200, 0, 30));
    r.beam->SetTarget(r.aim, 200);
    r.s.tw.Step(5);
    for (const auto& ray : r.beam->rayList) EXPECT_FALSE(ray->enabled()) << "not in flight";

    r.StepToLaunch();
    // The frame count is cut to a whole number and the loop checks one frame fewer, so rounding
    // cannot push its last check past the end of the show. The two steps after the loop then carry
    // the beam beyond the end.
    const int frames = static_cast<int>(r.beam->showLineTime / kDt);
    for (int frame = 0; frame < frames - 1; ++frame) {
        for (size_t i = 0; i < 6; ++i) {
            const engine::LineRenderer* ray = r.beam->rayList[i].Get();
            ASSERT_TRUE(ray->enabled()) << "ray " << i << " in frame " << frame << " of the show";
            ASSERT_EQ(ray->positionCount(), 2);
            // The start is compared with where the emitter is now, so the ray has to be redrawn if
            // its emitter moves.
            EXPECT_NEAR(Vector3::Distance(ray->GetPosition(0), r.Emitter(i)->position()), 0, 1e-4f);
            // A hit ends at the contact, where its hit effect plays; a miss reaches as far ahead
            // as the target it was fired at.
            const Vector3 end =
                hits ? r.beam->hitPosition[i]->position()
                     : r.beam->firePosition[i] +
                           r.beam->fireDirection[i] *
                               Vector3::Distance(r.beam->firePosition[i], r.aim->position());
            EXPECT_NEAR(Vector3::Distance(ray->GetPosition(1), end), 0, 1e-3f) << "ray " << i;
        }
        r.s.tw.Step();
    }
    r.s.tw.Step(2);
    ASSERT_FALSE(r.beam->isInit);
    for (const auto& ray : r.beam->rayList) EXPECT_FALSE(ray->enabled()) << "after the show";
}

INSTANTIATE_TEST_SUITE_P(HitOrMiss, BeamRayTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Hit" : "Miss"; });

TEST(BeamTest, AShotThatMissesLeavesTheNextHoldItsCharge) {
    BeamRig r(Vector3(200, 0, 30));
    r.beam->InPress(true);
    r.beam->SetTarget(r.aim, 200);
    r.StepToLaunch();
    while (r.beam->isInit || !r.beam->isBack) r.s.tw.Step();
    for (size_t i = 0; i < 6; ++i) EXPECT_FALSE(r.beam->hit[i]);
    EXPECT_EQ(r.enemy->curHp, 5000);

    // No ray struck in this shot, so whatever lets a charge show again cannot depend on a hit.
    r.beam->InPress(true);  // the next hold, with no release in between
    EXPECT_EQ(r.Charges(), 1u);
}

TEST(BeamTest, TheEmittersGlideBackToRestAndAChargeCanShowAndEndOnTheWay) {
    BeamRig r;
    r.beam->SetTarget(r.aim, 200);
    r.StepToLaunch();
    while (r.beam->isInit) r.s.tw.Step();
    EXPECT_FALSE(r.beam->isBack);
    EXPECT_FALSE(r.beam->target);

    // The return lasts 1 s: the hold is tried at 0.9 s, still on the way, and the 0.15 s stepped
    // later ends at 1.05 s. The press and release in between must not disturb the glide.
    r.s.tw.StepSeconds(0.9f);
    r.beam->InPress(true);
    EXPECT_EQ(r.Charges(), 1u) << "a hold can fire while they return: its charge shows";
    r.beam->InPress(false);
    EXPECT_EQ(r.Charges(), 0u);
    r.s.tw.StepSeconds(0.15f);
    EXPECT_TRUE(r.beam->isBack);
    for (size_t i = 0; i < 6; ++i) {
        const Vector3 rest = r.beam->defaultTransList[i]->localPosition();
        EXPECT_NEAR(Vector3::Distance(r.Emitter(i)->localPosition(), rest), 0, 1e-3f);
        // The rig is never turned, so an emitter at rest faces the world's forward.
        EXPECT_NEAR(Vector3::Angle(r.Emitter(i)->forward(), Vector3::forward), 0, 0.1f);
    }
    r.beam->InPress(false);
    r.beam->InPress(true);
    EXPECT_EQ(r.Charges(), 1u);
}

TEST(BeamTest, WithoutATargetTheEmittersFlyStraightOn) {
    BeamRig r;
    r.beam->SetTarget(r.aim, 200);
    // Destroyed before the first frame of flight, so the whole flight runs without a target.
    engine::DestroyImmediate(r.aim->gameObject());
    const Vector3 start = r.Emitter(0)->position();
    r.s.tw.Step(10);
    const Vector3 moved = r.Emitter(0)->position() - start;
    EXPECT_NEAR(Vector3::Angle(moved, Vector3::forward), 0, 1e-2f);
    // Ten frames at speed 10 and 0.02 s each make 2 units, all of it along forward.
    EXPECT_NEAR(moved.magnitude(), 10 * 10 * kDt, 1e-3f);
}

}  // namespace
}  // namespace weapons_test
