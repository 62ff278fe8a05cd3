// A bodiless trigger sphere whose layer meets only a few body parts is paired by the engine
// instead of Bullet. Each case runs twice, once with that path and once with a crowd of far-off
// bodies that sends the sphere through Bullet, and both runs must report the same events.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "engine/physics/PhysicsWorld.h"
#include "engine/testing/TestWorld.h"
#include "tests/engine/physics/PhysicsTestUtil.h"
#include "tests/support/NamedCase.h"

// Its own namespace: batched compiles put it beside other tests' file-local names.
namespace engine::fast_trigger_test {
namespace {

using physics_test::AddBody;
using physics_test::BodyKind;
using physics_test::MakeBox;
using physics_test::MakeSphere;
using physics_test::Mover;
using physics_test::Recorder;

constexpr int32_t kTargetLayer = 8;
constexpr int32_t kShotLayer = 11;
constexpr int32_t kQuietLayer = 12;  // meets nothing on kTargetLayer
// One more body part than the engine pairs by itself.
constexpr int32_t kCrowd = PhysicsWorld::kFewParts + 1;

int32_t EnginePaired() {
    return PhysicsWorld::Current().enginePairedTriggerCount();
}

void AddCrowd(float from) {
    for (int32_t i = 0; i < kCrowd; ++i) {
        GameObject* go = MakeBox("crowd", {from + 3.0f * static_cast<float>(i), 50, 0}, {1, 1, 1});
        AddBody(go, BodyKind::Kinematic);
        go->SetLayer(kTargetLayer);
    }
}

// A kinematic box of size 2 at the origin; a trigger sphere of radius 0.3 flying through it along
// x at 0.1 a frame: it touches from frame 18 and leaves after frame 43 (never exactly at an edge).
struct Scene {
    GameObject* target = MakeBox("target", {0, 0, 0}, {2, 2, 2});
    Rigidbody* targetBody = AddBody(target, BodyKind::Kinematic);
    GameObject* shot = MakeSphere("shot", {-3.05f, 0, 0}, 0.3f);
    Recorder* shotLog = shot->AddComponent<Recorder>();
    Recorder* targetLog = target->AddComponent<Recorder>();
    Scene() {
        Physics::IgnoreLayerCollision(kQuietLayer, kTargetLayer);
        target->SetLayer(kTargetLayer);
        shot->SetLayer(kShotLayer);
        shot->GetComponent<Collider>()->SetIsTrigger(true);
        shot->AddComponent<Mover>()->velocity = {5, 0, 0};
    }
};

struct FastCase : voltwing::testing::NamedCase {
    // Done after this frame of the 60 the case runs.
    int32_t frame;
    std::function<void(Scene&)> act;
    // The shot's events with repeats of one event in a row shown once; empty: only compared.
    std::string expected;
};

std::string Collapsed(const std::vector<std::string>& events) {
    std::string out;
    std::string last;
    for (const std::string& e : events) {
        if (e == last) continue;
        last = e;
        out += (out.empty() ? "" : " ") + e;
    }
    return out;
}

struct Played {
    std::vector<std::string> shot;
    std::vector<std::string> target;
    bool wasFast = false;
};

Played Play(const FastCase& c, bool crowded) {
    testing::TestWorld tw(0.02f);
    Scene s;
    if (crowded) AddCrowd(100);
    Played run;
    // A case may destroy either side, so the logs are read while their objects live.
    Ref<Recorder> shotLog = s.shotLog;
    Ref<Recorder> targetLog = s.targetLog;
    for (int32_t frame = 1; frame <= 60; ++frame) {
        tw.Step();
        if (frame == 5) run.wasFast = EnginePaired() == 1;
        if (frame == c.frame) c.act(s);
        if (shotLog) run.shot = shotLog->events;
        if (targetLog) run.target = targetLog->events;
    }
    return run;
}

class FastTrigger : public ::testing::TestWithParam<FastCase> {};

TEST_P(FastTrigger, ReportsWhatBulletReports) {
    const FastCase& c = GetParam();
    Played fast = Play(c, false);
    Played slow = Play(c, true);
    ASSERT_TRUE(fast.wasFast);
    ASSERT_FALSE(slow.wasFast);
    EXPECT_EQ(fast.shot, slow.shot);
    EXPECT_EQ(fast.target, slow.target);
    if (!c.expected.empty()) {
        EXPECT_EQ(Collapsed(fast.shot), c.expected);
    }
}

const std::string kThrough = "TriggerEnter:target TriggerStay:target TriggerExit:target";

INSTANTIATE_TEST_SUITE_P(
    Physics, FastTrigger,
    ::testing::Values(
        FastCase{"FliesThrough", 0, [](Scene&) {}, kThrough},
        FastCase{"BecomesSolid", 25,
                 [](Scene& s) { s.shot->GetComponent<Collider>()->SetIsTrigger(false); }, kThrough},
        FastCase{"MovesToAnIgnoredLayer", 25, [](Scene& s) { s.shot->SetLayer(kQuietLayer); },
                 kThrough},
        FastCase{"LayersStopMeeting", 25,
                 [](Scene&) { Physics::IgnoreLayerCollision(kShotLayer, kTargetLayer); }, kThrough},
        FastCase{"TargetMovesToAnIgnoredLayer", 25,
                 [](Scene& s) {
                     Physics::IgnoreLayerCollision(kShotLayer, kQuietLayer);
                     s.target->SetLayer(kQuietLayer);
                 },
                 kThrough},
        FastCase{"NewBodyJoinsOnTheShot", 30,
                 [](Scene& s) {
                     GameObject* late = MakeBox("late", s.shot->transform()->position(), {1, 1, 1});
                     AddBody(late, BodyKind::Kinematic);
                     late->SetLayer(kTargetLayer);
                 },
                 ""},
        FastCase{"CrowdArrivesMidContact", 25, [](Scene&) { AddCrowd(200); }, kThrough},
        FastCase{"TargetDestroyedMidContact", 25, [](Scene& s) { Destroy(s.target); },
                 "TriggerEnter:target TriggerStay:target"},
        FastCase{"TargetLosesItsBodyMidContact", 25,
                 [](Scene& s) { DestroyImmediate(s.targetBody); }, kThrough},
        FastCase{"TargetSwitchedOff", 25, [](Scene& s) { s.target->SetActive(false); },
                 "TriggerEnter:target TriggerStay:target"},
        FastCase{"ShotSwitchedOff", 25, [](Scene& s) { s.shot->SetActive(false); },
                 "TriggerEnter:target TriggerStay:target"},
        FastCase{"ShotJoinsABody", 25,
                 [](Scene& s) {
                     GameObject* carrier = GameObject::Create("carrier");
                     AddBody(carrier, BodyKind::Kinematic);
                     s.shot->transform()->SetParent(carrier->transform());
                 },
                 ""},
        FastCase{"ShotGrowsIntoABox", 25,
                 [](Scene& s) {
                     DestroyImmediate(s.shot->GetComponent<Collider>());
                     s.shot->AddComponent<BoxCollider>()->SetIsTrigger(true);
                 },
                 ""},
        FastCase{"ShotGoesNotFinite", 25,
                 [](Scene& s) {
                     s.shot->transform()->SetPosition(
                         Vector3(std::numeric_limits<float>::quiet_NaN(), 0, 0));
                 },
                 kThrough},
        FastCase{"SleepingDynamicTarget", 5,
                 [](Scene& s) {
                     DestroyImmediate(s.targetBody);
                     s.targetBody = AddBody(s.target, BodyKind::Dynamic);
                     s.targetBody->Sleep();
                 },
                 ""},
        FastCase{"AwakeDynamicTarget", 5,
                 [](Scene& s) {
                     DestroyImmediate(s.targetBody);
                     s.targetBody = AddBody(s.target, BodyKind::Dynamic);
                 },
                 kThrough}),
    voltwing::testing::CaseName());

// Queries find fast triggers as they find any other trigger, and only as far as asked.
TEST(FastTrigger, QueriesFindIt) {
    testing::TestWorld tw(0.02f);
    Scene s;
    tw.Step();
    ASSERT_EQ(EnginePaired(), 1);
    const int32_t mask = 1 << kShotLayer;
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast({-10, 0, 0}, Vector3::right, hit, 8, mask));
    EXPECT_EQ(hit.collider, s.shot->GetComponent<Collider>());
    EXPECT_NEAR(hit.distance, 6.75f, 1e-4f);
    EXPECT_FALSE(Physics::Raycast({-10, 0, 0}, Vector3::right, hit, 6.7f, mask));
    EXPECT_FALSE(Physics::Raycast({-10, 0, 0}, Vector3::right, hit, 8, mask,
                                  QueryTriggerInteraction::Ignore));
    EXPECT_FALSE(Physics::Raycast({-10, 0, 0}, Vector3::right, hit, 8, 1 << kTargetLayer));
    EXPECT_EQ(Physics::OverlapSphere({-3, 0.5f, 0}, 0.25f, mask).size(), 1u);
    EXPECT_TRUE(Physics::OverlapSphere({-3, 0.7f, 0}, 0.3f, mask).empty());
    // Beyond every Bullet object: the broadphase's bounds must not hide it.
    s.shot->transform()->SetPosition({-500, 0, 0});
    EXPECT_TRUE(Physics::Raycast({-510, 0, 0}, Vector3::right, hit, 20, mask));
}

}  // namespace
}  // namespace engine::fast_trigger_test
