// A bodiless trigger sphere whose layer meets only a few body parts, and a dynamic body's lone
// solid sphere whose layer meets only a few static or kinematic colliders, are paired by the
// engine instead of Bullet. Each case runs twice, once with that path and once with a crowd of
// far-off bodies that sends the sphere through Bullet, and both runs must report the same events
// (and, for the body, the same contacts, poses and rest).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The run on the engine's path and the run through Bullet took those paths and heard the same.
template <typename Run>
void ExpectSameEvents(const Run& fast, const Run& slow) {
    ASSERT_TRUE(fast.wasFast);
    ASSERT_FALSE(slow.wasFast);
    EXPECT_EQ(fast.shot, slow.shot);
    EXPECT_EQ(fast.target, slow.target);
}

class FastTrigger : public ::testing::TestWithParam<FastCase> {};

TEST_P(FastTrigger, ReportsWhatBulletReports) {
    const FastCase& c = GetParam();
    Played fast = Play(c, false);
    Played slow = Play(c, true);
    ExpectSameEvents(fast, slow);
    if (HasFatalFailure()) return;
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

// A body that Bullet moves by its velocity runs into a fast trigger sphere: both paths hear the
// touch in the step that made it and its end in the step that broke it.
class StepCount : public Behaviour {
public:
    int32_t steps = 0;
    void FixedUpdate() override { ++steps; }
};

class HeardAt : public Behaviour {
public:
    const StepCount* count = nullptr;
    std::vector<std::string> heard;
    void OnTriggerEnter(Collider& c) override { Note("Enter", c); }
    void OnTriggerExit(Collider& c) override { Note("Exit", c); }

private:
    void Note(const char* kind, const Collider& c) {
        heard.push_back(fmt::format("{}:{}@{}", kind, c.gameObject()->name(), count->steps));
    }
};

struct ArrivalCase : voltwing::testing::NamedCase {
    bool riderTrigger;  // the body's box is a trigger riding on it, else a solid part
};

struct Arrival {
    std::vector<std::string> heard;
    bool wasFast = false;
};

// The box (0.2 wide, from x = 0 at 10 units a second) first reaches the sphere of radius 0.3 at
// x = 1.5 in step 6 and last in step 9.
Arrival Arrive(const ArrivalCase& c, bool crowded) {
    testing::TestWorld tw(0.02f);
    auto* count = GameObject::Create("count")->AddComponent<StepCount>();
    GameObject* sphere = MakeSphere("sphere", {1.5f, 0, 0}, 0.3f);
    sphere->SetLayer(kShotLayer);
    sphere->GetComponent<Collider>()->SetIsTrigger(true);
    auto* log = sphere->AddComponent<HeardAt>();
    log->count = count;
    GameObject* box = MakeBox("box", {0, 0, 0}, {0.2f, 0.2f, 0.2f});
    box->SetLayer(kTargetLayer);
    box->GetComponent<Collider>()->SetIsTrigger(c.riderTrigger);
    auto* body = box->AddComponent<Rigidbody>();
    body->SetUseGravity(false);
    body->SetVelocity({10, 0, 0});
    if (crowded) AddCrowd(100);
    Arrival run;
    while (count->steps < 15) {
        tw.Step();
        if (count->steps == 2) run.wasFast = EnginePaired() == 1;
    }
    run.heard = log->heard;
    return run;
}

class FastTriggerArrival : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(FastTriggerArrival, IsHeardInTheStepsThatMadeAndBrokeTheTouch) {
    Arrival fast = Arrive(GetParam(), false);
    Arrival slow = Arrive(GetParam(), true);
    ASSERT_TRUE(fast.wasFast);
    ASSERT_FALSE(slow.wasFast);
    const std::vector<std::string> expected = {"Enter:box@6", "Exit:box@10"};
    EXPECT_EQ(fast.heard, expected);
    EXPECT_EQ(slow.heard, expected);
}

INSTANTIATE_TEST_SUITE_P(Physics, FastTriggerArrival,
                         ::testing::Values(ArrivalCase{"SolidPart", false},
                                           ArrivalCase{"RidingTrigger", true}),
                         voltwing::testing::CaseName());

// ---------------------------------------------------------------- the solid sphere of a body

int32_t EnginePairedBodies() {
    return PhysicsWorld::Current().enginePairedBodyCount();
}

// Runs its action in the Update of the given frame from now.
class Later : public Behaviour {
public:
    int32_t frames = 0;
    std::function<void()> action;
    void Update() override {
        if (--frames == 0) action();
    }
};

void After(GameObject* on, int32_t frames, std::function<void()> action) {
    auto* later = on->AddComponent<Later>();
    later->frames = frames;
    later->action = std::move(action);
}

// A shot as the game builds one: a light dynamic body without gravity, its rotation frozen,
// moved by its behaviour; it flies through a kinematic box of size 2 at the origin, touching
// from about frame 18.
struct BodyScene {
    GameObject* target = MakeBox("target", {0, 0, 0}, {2, 2, 2});
    Rigidbody* targetBody = AddBody(target, BodyKind::Kinematic);
    GameObject* shot = MakeSphere("shot", {-3.05f, 0, 0}, 0.3f);
    Rigidbody* shotBody = shot->AddComponent<Rigidbody>();
    Mover* mover = shot->AddComponent<Mover>();
    Recorder* shotLog = shot->AddComponent<Recorder>();
    Recorder* targetLog = target->AddComponent<Recorder>();
    BodyScene() {
        Physics::IgnoreLayerCollision(kQuietLayer, kTargetLayer);
        Physics::IgnoreLayerCollision(kShotLayer, kShotLayer);
        target->SetLayer(kTargetLayer);
        shot->SetLayer(kShotLayer);
        shotBody->SetUseGravity(false);
        shotBody->SetMass(0.1f);
        shotBody->SetConstraints(RigidbodyConstraints::FreezeRotation);
        mover->velocity = {5, 0, 0};
    }
    // The box on the target's layer becomes a trigger zone without a body.
    void MakeTargetAZone() {
        DestroyImmediate(targetBody);
        targetBody = nullptr;
        target->GetComponent<Collider>()->SetIsTrigger(true);
    }
};

struct BodyCase : voltwing::testing::NamedCase {
    std::function<void(BodyScene&)> setup;
    int32_t frame;  // `act` runs after this frame
    std::function<void(BodyScene&)> act;
    std::string expected;  // the shot's events, repeats shown once; empty: only compared
    int32_t frames = 60;
    bool sleeps = false;  // at some frame
};

struct BodyPlayed {
    std::vector<std::string> shot;
    std::vector<std::string> target;
    std::vector<Collision> enters;
    std::vector<Vector3> poses;
    std::vector<bool> sleeping;
    bool wasFast = false;
};

BodyPlayed PlayBody(const BodyCase& c, bool crowded) {
    testing::TestWorld tw(0.02f);
    BodyScene s;
    if (c.setup) c.setup(s);
    if (crowded) AddCrowd(100);
    BodyPlayed run;
    Ref<Recorder> shotLog = s.shotLog;
    Ref<Recorder> targetLog = s.targetLog;
    Ref<GameObject> shot(s.shot);
    for (int32_t frame = 1; frame <= c.frames; ++frame) {
        tw.Step();
        if (frame == 3) run.wasFast = EnginePairedBodies() == 1;
        if (frame == c.frame) c.act(s);
        if (shotLog) {
            run.shot = shotLog->events;
            run.enters = shotLog->enters;
        }
        if (targetLog) run.target = targetLog->events;
        if (shot) {
            run.poses.push_back(shot->transform()->position());
            Rigidbody* rb = shot->GetComponent<Rigidbody>();
            run.sleeping.push_back(rb && rb->IsSleeping());
        }
    }
    return run;
}

class FastBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(FastBody, BehavesAsInBullet) {
    const BodyCase& c = GetParam();
    BodyPlayed fast = PlayBody(c, false);
    BodyPlayed slow = PlayBody(c, true);
    ExpectSameEvents(fast, slow);
    if (HasFatalFailure()) return;
    EXPECT_EQ(fast.sleeping, slow.sleeping);
    EXPECT_EQ(std::find(fast.sleeping.begin(), fast.sleeping.end(), true) != fast.sleeping.end(),
              c.sleeps);
    ASSERT_EQ(fast.poses.size(), slow.poses.size());
    for (size_t i = 0; i < fast.poses.size(); ++i) {
        EXPECT_LT((fast.poses[i] - slow.poses[i]).magnitude(), 1e-4f) << "frame " << i + 1;
    }
    ASSERT_EQ(fast.enters.size(), slow.enters.size());
    for (size_t i = 0; i < fast.enters.size(); ++i) {
        const Collision& a = fast.enters[i];
        const Collision& b = slow.enters[i];
        ASSERT_EQ(a.contactCount(), b.contactCount());
        for (int32_t k = 0; k < a.contactCount(); ++k) {
            EXPECT_LT((a.GetContact(k).point - b.GetContact(k).point).magnitude(), 1e-4f);
            EXPECT_LT((a.GetContact(k).normal - b.GetContact(k).normal).magnitude(), 1e-4f);
            EXPECT_NEAR(a.GetContact(k).separation, b.GetContact(k).separation, 1e-4f);
        }
    }
    if (!c.expected.empty()) {
        EXPECT_EQ(Collapsed(fast.shot), c.expected);
    }
}

const std::string kHits = "CollisionEnter:target CollisionStay:target CollisionExit:target";
const std::string kZone = "TriggerEnter:target TriggerStay:target TriggerExit:target";

void MakeStatic(BodyScene& s) {
    DestroyImmediate(s.targetBody);
    s.targetBody = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Physics, FastBody,
    ::testing::Values(
        // Bullet pushes the shot out of the box while it passes: the pushes must match.
        BodyCase{"HitsAKinematicPart", nullptr, 0, [](BodyScene&) {}, kHits},
        BodyCase{"HitsAStaticCollider", MakeStatic, 0, [](BodyScene&) {}, kHits},
        // From well clear to deep inside in one step.
        BodyCase{"FastShotHits",
                 [](BodyScene& s) {
                     s.mover->velocity = {35, 0, 0};
                 },
                 0, [](BodyScene&) {}, ""},
        BodyCase{"CrossesATriggerZone", [](BodyScene& s) { s.MakeTargetAZone(); }, 0,
                 [](BodyScene&) {}, kZone},
        BodyCase{"CrossesAKinematicTrigger",
                 [](BodyScene& s) { s.target->GetComponent<Collider>()->SetIsTrigger(true); }, 0,
                 [](BodyScene&) {}, kZone},
        BodyCase{"VelocitySet", nullptr, 5,
                 [](BodyScene& s) {
                     s.shotBody->SetVelocity({-2, 0, 0});
                 },
                 ""},
        // The way a lobbed shot ends its arc: falling under gravity from then on.
        BodyCase{"GravityAtTheEndOfAnArc", nullptr, 10,
                 [](BodyScene& s) {
                     s.shotBody->SetUseGravity(true);
                     s.shotBody->SetConstraints(RigidbodyConstraints::None);
                     s.shotBody->SetVelocity({0, -10, 0});
                 },
                 ""},
        BodyCase{"PushedByAForce", nullptr, 5,
                 [](BodyScene& s) {
                     s.shotBody->AddForce({0, 5, 0}, ForceMode::Impulse);
                 },
                 ""},
        BodyCase{"GainsASecondCollider", nullptr, 5,
                 [](BodyScene& s) {
                     GameObject* fin =
                         MakeBox("fin", s.shot->transform()->position() + Vector3(0, 0.2f, 0),
                                 {0.2f, 0.2f, 0.2f}, s.shot->transform());
                     fin->SetLayer(kShotLayer);
                 },
                 ""},
        BodyCase{"LayerChangesAndBack", nullptr, 5,
                 [](BodyScene& s) {
                     s.shot->SetLayer(kQuietLayer);
                     GameObject* shot = s.shot;
                     After(shot, 20, [shot] { shot->SetLayer(kShotLayer); });
                 },
                 "CollisionEnter:target CollisionStay:target CollisionExit:target"},
        // Changes to the collider itself in flight, without a move of their own.
        // Passing above the box until it grows.
        BodyCase{"GrowsOnTheWay",
                 [](BodyScene& s) {
                     s.shot->transform()->SetPosition({-3.05f, 1.6f, 0});
                 },
                 5, [](BodyScene& s) { s.shot->GetComponent<SphereCollider>()->SetRadius(0.8f); },
                 kHits},
        BodyCase{"TurnsTriggerOnTheWay", nullptr, 5,
                 [](BodyScene& s) { s.shot->GetComponent<Collider>()->SetIsTrigger(true); }, kZone},
        BodyCase{"TargetTurnsDynamicAndBack", nullptr, 8,
                 [](BodyScene& s) {
                     s.targetBody->SetIsKinematic(false);
                     Rigidbody* body = s.targetBody;
                     After(s.target, 6, [body] { body->SetIsKinematic(true); });
                 },
                 kHits},
        BodyCase{"ShotDestroyedMidContact", nullptr, 25, [](BodyScene& s) { Destroy(s.shot); },
                 "CollisionEnter:target CollisionStay:target"},
        BodyCase{"TargetDestroyedMidContact", nullptr, 25, [](BodyScene& s) { Destroy(s.target); },
                 "CollisionEnter:target CollisionStay:target"},
        // Bullet lets a body at rest fall asleep after two seconds; a move wakes it.
        BodyCase{"RestsThenMovesOn", nullptr, 2,
                 [](BodyScene& s) {
                     Mover* mover = s.mover;
                     mover->SetEnabled(false);
                     After(s.shot, 150, [mover] { mover->SetEnabled(true); });
                 },
                 kHits, 220, true},
        BodyCase{"PutToSleep", nullptr, 5, [](BodyScene& s) { s.shotBody->Sleep(); }, "", 60,
                 true}),
    voltwing::testing::CaseName());

// After a crossing the body comes back to the engine, and queries find it wherever it is.
TEST(FastBody, ReturnsAndIsFoundByQueries) {
    testing::TestWorld tw(0.02f);
    BodyScene s;
    s.mover->velocity = Vector3::zero;
    tw.Step();
    ASSERT_EQ(EnginePairedBodies(), 1);
    s.shot->SetLayer(kQuietLayer);
    Physics::IgnoreLayerCollision(kQuietLayer, kQuietLayer);
    tw.Step();
    s.shot->SetLayer(kShotLayer);
    tw.Step();
    EXPECT_EQ(EnginePairedBodies(), 1);
    s.shotBody->SetVelocity({1, 0, 0});
    tw.Step();
    EXPECT_EQ(EnginePairedBodies(), 0);
    s.shotBody->SetVelocity(Vector3::zero);
    tw.Step(2);
    EXPECT_EQ(EnginePairedBodies(), 1);
    const int32_t mask = 1 << kShotLayer;
    const Vector3 at = s.shot->transform()->position();
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast(at - Vector3(10, 0, 0), Vector3::right, hit, 20, mask,
                                 QueryTriggerInteraction::Ignore));
    EXPECT_EQ(hit.collider, s.shot->GetComponent<Collider>());
    EXPECT_NEAR(hit.distance, 9.7f, 1e-4f);
    EXPECT_EQ(Physics::OverlapSphere(at + Vector3(0, 0.5f, 0), 0.25f, mask).size(), 1u);
    s.shot->transform()->SetPosition({-500, 0, 0});
    EXPECT_TRUE(Physics::Raycast({-510, 0, 0}, Vector3::right, hit, 20, mask));
}

// Many fast spheres under one parent, moved between steps: queries see each where its transform
// puts it now, to the bit, as the collider's own cast does, before and after the next step.
struct MoveCase : voltwing::testing::NamedCase {
    std::function<void(Transform& parent, const std::vector<GameObject*>& shots)> move;
};

class FastSpheresMoved : public ::testing::TestWithParam<MoveCase> {};

TEST_P(FastSpheresMoved, AreFoundWhereTheyAreNow) {
    testing::TestWorld tw(0.02f);
    Physics::IgnoreLayerCollision(kShotLayer, kShotLayer);
    GameObject* parent = GameObject::Create("shots");
    std::vector<GameObject*> shots;
    // More than the world keeps move watchers for at first: it must add room without moving them.
    constexpr int32_t kShots = 300;
    for (int32_t i = 0; i < kShots; ++i) {
        GameObject* go =
            MakeSphere("shot", {3.0f * static_cast<float>(i), 0, 0}, 0.3f, parent->transform());
        // Off its object's origin, so that turns move it too.
        go->GetComponent<SphereCollider>()->SetCenter({0.2f, 0.1f, 0});
        go->AddComponent<Rigidbody>()->SetUseGravity(false);
        go->SetLayer(kShotLayer);
        shots.push_back(go);
    }
    tw.Step();
    ASSERT_EQ(EnginePairedBodies(), kShots);
    GetParam().move(*parent->transform(), shots);
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        for (GameObject* go : shots) {
            const auto* c = go->GetComponent<Collider>();
            Vector3 mn, mx;
            ASSERT_TRUE(c->GetBounds(mn, mx));
            const Vector3 center = (mn + mx) * 0.5f;
            const Ray ray(center - Vector3(0, 0, 10), Vector3::forward);
            RaycastHit own;
            ASSERT_TRUE(c->Raycast(ray, own, 20));
            RaycastHit hit;
            ASSERT_TRUE(Physics::Raycast(ray.origin, ray.direction, hit, 20, 1 << kShotLayer));
            EXPECT_EQ(hit.collider, c);
            EXPECT_TRUE(SameBits(hit.distance, own.distance));
            EXPECT_TRUE(SameBits(hit.point, own.point));
            EXPECT_TRUE(SameBits(hit.normal, own.normal));
            const auto found = Physics::OverlapSphere(center, 0.01f, 1 << kShotLayer);
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0], c);
        }
    };
    check("before a step");
    tw.Step();
    EXPECT_EQ(EnginePairedBodies(), kShots);
    check("after a step");
}

INSTANTIATE_TEST_SUITE_P(
    Moves, FastSpheresMoved,
    ::testing::Values(MoveCase{"EachOnItsOwn",
                               [](Transform&, const std::vector<GameObject*>& shots) {
                                   for (size_t i = 0; i < shots.size(); ++i)
                                       shots[i]->transform()->SetPosition(
                                           {3.0f * static_cast<float>(i), 5,
                                            -static_cast<float>(i)});
                               }},
                      MoveCase{"ByTheirParent",
                               [](Transform& parent, const std::vector<GameObject*>&) {
                                   parent.SetPosition({1.5f, -4, 7});
                               }},
                      MoveCase{"ParentTurns",
                               [](Transform& parent, const std::vector<GameObject*>&) {
                                   parent.SetRotation(Quaternion::Euler(0, 30, 10));
                               }},
                      // A new scale changes the radius: the general path.
                      MoveCase{"ParentGrows",
                               [](Transform& parent, const std::vector<GameObject*>&) {
                                   parent.SetLocalScale({2, 2, 2});
                               }},
                      MoveCase{"OneGrows",
                               [](Transform&, const std::vector<GameObject*>& shots) {
                                   shots[7]->transform()->SetLocalScale({1.5f, 1, 1});
                                   shots[7]->transform()->SetPosition({21, 3, 0});
                               }},
                      // A query on another layer leaves the spheres for later; the next one must
                      // still see them moved, and moved again.
                      MoveCase{"OtherLayerQueriedBetweenMoves",
                               [](Transform& parent, const std::vector<GameObject*>&) {
                                   parent.SetPosition({0, 2, 0});
                                   RaycastHit hit;
                                   EXPECT_FALSE(Physics::Raycast({0, 2, -10}, Vector3::forward, hit,
                                                                 20, 1 << kTargetLayer));
                                   parent.SetPosition({0, 4, 0});
                               }},
                      MoveCase{"QueriedBetweenMoves",
                               [](Transform& parent, const std::vector<GameObject*>&) {
                                   parent.SetPosition({0, 2, 0});
                                   RaycastHit hit;
                                   EXPECT_TRUE(Physics::Raycast({0.2f, 2.1f, -10}, Vector3::forward,
                                                                hit, 20, 1 << kShotLayer));
                                   parent.SetPosition({0, 4, 0});
                               }},
                      // A new parent and a layer change reach the collider while its moves go
                      // to its layer: the moves after them must still be seen.
                      MoveCase{"MovedToAnotherParent",
                               [](Transform&, const std::vector<GameObject*>& shots) {
                                   GameObject* other = GameObject::Create("other shots");
                                   other->transform()->SetPosition({0, 6, 0});
                                   for (GameObject* go : shots)
                                       go->transform()->SetParent(other->transform(), false);
                                   other->transform()->SetPosition({0, -6, 1});
                               }},
                      MoveCase{"LayerOffAndBack",
                               [](Transform& parent, const std::vector<GameObject*>& shots) {
                                   for (GameObject* go : shots) go->SetLayer(kQuietLayer);
                                   parent.SetPosition({0, 3, 0});
                                   for (GameObject* go : shots) go->SetLayer(kShotLayer);
                                   parent.SetPosition({0, -3, 2});
                               }}),
    voltwing::testing::CaseName());

// Around touching, near the origin and far from it, an overlap query finds a fast sphere exactly
// when the collider's own closest point says the two meet.
struct TouchCase : voltwing::testing::NamedCase {
    Vector3 at;
    Vector3 towards;
    float queryRadius;
};

class FastSphereTouch : public ::testing::TestWithParam<TouchCase> {};

TEST_P(FastSphereTouch, OverlapAgreesWithTheCollider) {
    const TouchCase& c = GetParam();
    testing::TestWorld tw(0.02f);
    Physics::IgnoreLayerCollision(kShotLayer, kShotLayer);
    GameObject* shot = MakeSphere("shot", c.at, 0.3f);
    shot->AddComponent<Rigidbody>()->SetUseGravity(false);
    shot->SetLayer(kShotLayer);
    tw.Step();
    ASSERT_EQ(EnginePairedBodies(), 1);
    const auto* collider = shot->GetComponent<Collider>();
    const Vector3 dir = c.towards.normalized();
    for (float off : {-1e-2f, -1e-4f, 0.0f, 1e-4f, 1e-2f}) {
        const Vector3 p = c.at + dir * (0.3f + c.queryRadius + off);
        const bool meets =
            (collider->ClosestPoint(p) - p).sqrMagnitude() <= c.queryRadius * c.queryRadius;
        EXPECT_EQ(Physics::OverlapSphere(p, c.queryRadius, 1 << kShotLayer).size(), meets ? 1u : 0u)
            << "offset " << off;
    }
}

INSTANTIATE_TEST_SUITE_P(Places, FastSphereTouch,
                         ::testing::Values(TouchCase{"Near", {1, 2, 3}, {1, 0, 0}, 0.25f},
                                           TouchCase{"Slanted", {-2, 0, 1}, {1, -2, 0.5f}, 1.5f},
                                           TouchCase{"Far", {4000, -3000, 2500}, {0, 1, 1}, 0.1f},
                                           TouchCase{"PointQuery", {5, 5, 5}, {0, 0, -1}, 0}),
                         voltwing::testing::CaseName());

}  // namespace
}  // namespace engine::fast_trigger_test
