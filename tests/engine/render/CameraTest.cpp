/*
 * Checks how a camera converts between world, viewport and screen space, how the main camera is
 * chosen, and how a brain component drives a camera from virtual cameras and impulses. The plain
 * tests build a TestWorld before creating objects, and the fixture does the same through its
 * member order. Poses are read back from the camera's transform after the world has been stepped,
 * because the brain moves it during a step. Screen size and the cosmetic random generator are
 * reached through static calls, so tests that touch them set or restore them.
 */
#include <gtest/gtest.h>

#include "engine/core/Random.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraSystem.h"
#include "engine/render/Screen.h"
#include "engine/render/VirtualCamera.h"
#include "engine/testing/TestWorld.h"

namespace engine {
namespace {

void ExpectNear(const Vector3& a, const Vector3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol) << a << " vs " << b;
    EXPECT_NEAR(a.y, b.y, tol) << a << " vs " << b;
    EXPECT_NEAR(a.z, b.z, tol) << a << " vs " << b;
}

Camera* MakeCamera(const char* tag = "MainCamera") {
    GameObject* go = GameObject::Create("Main Camera");
    go->SetTag(tag);
    return go->AddComponent<Camera>();  // 60 degrees, at the origin facing +z
}

TEST(CameraTest, WorldToViewportPointAheadBehindAndOffTheSide) {
    testing::TestWorld tw;
    Camera* cam = MakeCamera();
    // The 60 degree view angle is vertical, so half of it gives h = tan(30) * 10, about 5.77, and
    // the 16:9 screen gives w of about 10.26. A point at x = 2w then lands at 0.5 + 0.5 * 2 = 1.5.
    // At depth -10 the divide flips the sign, so x = w gives 0.5 - 0.5 = 0.
    const float h = std::tan(30 * Mathf::Deg2Rad) * 10;  // half height of the view at z = 10
    const float w = h * 1920.0f / 1080.0f;
    struct Case {
        Vector3 world, viewport;
    };
    const Case cases[] = {
        {{0, 0, 10}, {0.5f, 0.5f, 10}},   {{w, h, 10}, {1, 1, 10}},
        {{-w, -h, 10}, {0, 0, 10}},       {{2 * w, 0, 10}, {1.5f, 0.5f, 10}},  // off the right side
        {{0, 0, -10}, {0.5f, 0.5f, -10}},  // behind: negative depth
        {{w, 0, -10}, {0, 0.5f, -10}},     // behind and to the right mirrors
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.world);
        ExpectNear(cam->WorldToViewportPoint(c.world), c.viewport);
        // The way back gets a looser tolerance because one viewport unit spans about 20 world
        // units across at this depth, which magnifies rounding.
        ExpectNear(cam->ViewportToWorldPoint(c.viewport), c.world, 1e-3f);
    }
    ExpectNear(cam->WorldToScreenPoint({0, 0, 10}), {960, 540, 10});
}

TEST(CameraTest, ConversionsFollowTheCameraPose) {
    testing::TestWorld tw;
    Camera* cam = MakeCamera();
    cam->transform()->SetPosition({5, 0, 0});
    cam->transform()->SetRotation(Quaternion::Euler(0, 90, 0));  // looking along +x
    ExpectNear(cam->WorldToViewportPoint({15, 0, 0}), {0.5f, 0.5f, 10});
    Ray ray = cam->ScreenPointToRay({960, 540, 0});
    ExpectNear(ray.direction, {1, 0, 0});
    // The ray starts on the near plane, not at the camera's position, hence the added near
    // distance along +x.
    ExpectNear(ray.origin, {5 + cam->nearClipPlane, 0, 0});
}

TEST(CameraTest, MainIsTheFirstEnabledTaggedCameraOnAnActiveObject) {
    testing::TestWorld tw;
    MakeCamera("Untagged");
    Camera* first = MakeCamera();
    Camera* second = MakeCamera();
    EXPECT_EQ(Camera::main(), first);
    first->SetEnabled(false);
    EXPECT_EQ(Camera::main(), second);
    // Only the untagged camera is still enabled on an active object here, so the null result shows
    // that main does not fall back to it.
    second->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    first->SetEnabled(true);
    EXPECT_EQ(Camera::main(), first);
}

TEST(CameraTest, AspectFollowsTheScreenAndBadSizesAreRefused) {
    testing::TestWorld tw;
    Camera* cam = MakeCamera();
    Screen::SetResolution(1000, 500);
    EXPECT_EQ(cam->aspect(), 2.0f);
    Screen::SetResolution(0, 100);
    EXPECT_TRUE(tw.Logged("Screen size 0x100 refused", LogLevel::Error));
    // A refused size leaves the previous one in place instead of being applied in part.
    EXPECT_EQ(Screen::width(), 1000);
    Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight);
}

class BrainTest : public ::testing::Test {
protected:
    // Members are initialised in this order: the world has to exist before objects are created,
    // and cam before the brain that is added to its object. Destruction runs in reverse, so the
    // world goes last.
    testing::TestWorld tw{0.02f};
    Camera* cam = MakeCamera();
    CameraBrain* brain = cam->gameObject()->AddComponent<CameraBrain>();
    Transform* target = GameObject::Create("fighter")->transform();
    VirtualCamera* follow = GameObject::Create("follow")->AddComponent<VirtualCamera>();
};

TEST_F(BrainTest, CameraTakesTheBestLiveVirtualCameraPose) {
    follow->Follow = target;
    follow->LookAt = target;
    follow->followOffset = {0, 2, -10};
    // Zero damping lets the camera reach the full offset in a single step. With the target at the
    // origin that is (0, 2, -10), and looking back at it gives the direction (0, -2, 10).
    follow->damping = {0, 0, 0};
    auto* other = GameObject::Create("other")->AddComponent<VirtualCamera>();
    other->transform()->SetPosition({100, 0, 0});
    other->priority = 5;
    tw.Step();
    ExpectNear(cam->transform()->position(), {0, 2, -10});
    ExpectNear(cam->transform()->forward(), Vector3(0, -2, 10).normalized());

    // Deactivating the preferred virtual camera hands control to the other one, although its
    // priority is lower.
    follow->gameObject()->SetActive(false);
    tw.Step();
    ExpectNear(cam->transform()->position(), {100, 0, 0});
    EXPECT_EQ(brain->activeVirtualCamera(), Ref<VirtualCamera>(other));
}

TEST_F(BrainTest, DampingClosesMostOfTheGapInItsTime) {
    follow->Follow = target;
    follow->followOffset = {0, 0, 0};
    follow->damping = {1, 1, 1};
    tw.Step();  // the first update snaps
    target->SetPosition({10, 0, 0});
    tw.Step();
    float x = cam->transform()->position().x;
    // One step of 0.02 s against a damping time of 1 s must move the camera, but by less than a
    // tenth of the 10 unit gap. After one more second it is within 0.15, so at least 98.5% is
    // closed.
    EXPECT_GT(x, 0);
    EXPECT_LT(x, 1);
    tw.StepSeconds(1);
    EXPECT_NEAR(cam->transform()->position().x, 10, 0.15f);
}

TEST_F(BrainTest, ImpulseShakesTheCameraAndReturnsItToRest) {
    follow->transform()->SetPosition({0, 1, -5});
    auto* source = GameObject::Create("shake")->AddComponent<ImpulseSource>();
    source->duration = 0.3f;
    tw.Step();
    ExpectNear(cam->transform()->position(), {0, 1, -5});

    source->GenerateImpulse();
    // The peak over ten steps is kept because a shake may pass close to rest on any single frame.
    float largest = 0;
    for (int i = 0; i < 10; ++i) {
        tw.Step();
        largest = std::max(largest, (cam->transform()->position() - Vector3(0, 1, -5)).magnitude());
    }
    EXPECT_GT(largest, 0.05f);
    // Ten steps cover 0.2 s and this adds 0.2 s more, which passes the 0.3 s duration. The camera
    // must then be back at rest and the finished impulse dropped from the system.
    tw.StepSeconds(0.2f);
    ExpectNear(cam->transform()->position(), {0, 1, -5}, 1e-6f);
    EXPECT_EQ(tw->GetSystem<CameraSystem>().impulseCount(), 0u);
}

// The view the pointer is read through must not depend on what cosmetic effects drew, or a run
// drawn in a window would play differently from its headless replay.
TEST_F(BrainTest, AShakeDrawsNothingThatCosmeticEffectsShift) {
    auto* source = GameObject::Create("shake")->AddComponent<ImpulseSource>();
    source->duration = 0.3f;
    tw.Step();
    const auto shakeAfter = [&](int cosmeticDraws) {
        // Both runs start from the same cosmetic seed and differ only in how many values are drawn
        // before the impulse.
        Random::InitCosmetic(7);
        for (int i = 0; i < cosmeticDraws; ++i) (void)Random::Cosmetic().value();
        source->GenerateImpulse();
        tw.Step();
        return cam->transform()->position();
    };
    const Vector3 quiet = shakeAfter(0);
    // Lets the first 0.3 s shake finish, so that the second starts from rest too. The results are
    // then compared bit for bit, since a replay tolerates no rounding difference.
    tw.StepSeconds(0.5f);
    const Vector3 busy = shakeAfter(13);
    EXPECT_TRUE(SameBits(quiet, busy)) << quiet << " against " << busy;
}

}  // namespace
}  // namespace engine
