/*
 * Binds callbacks to a cube through EventUtil's static helpers, then clicks or moves a simulated
 * pointer at the cube's place on the screen and reads from a log which callbacks ran and in what
 * order. This works only after the camera's EventUtil has run its first frame, since that adds the
 * raycaster, event system and input module that carry the pointer to the object. The fixture gives
 * the cube no collider; the helpers have to add it.
 */
#include "game/hud/EventUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/PhysicsRaycaster.h"

namespace {

using namespace engine;

// A camera carrying EventUtil and a cube in front of it, clicked through the pointer only.
class EventUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        camera = GameObject::Create("Main Camera");
        camera->SetTag("MainCamera");
        camera->AddComponent<Camera>();
        camera->AddComponent<EventUtil>();
        cube = GameObject::Create("cube");
        cube->transform()->SetPosition({0, 0, 20});
        tw.Step();
    }

    // The name is captured by value because the callback runs after this call has returned. The
    // log belongs to the fixture, which outlives the bound callbacks' use in a test.
    EventUtil::PointerCallback Record(std::string name) {
        return [this, name](BaseEventData&) { log.push_back(name); };
    }
    void ClickCube() {
        Vector3 p = Camera::main()->WorldToScreenPoint(cube->transform()->position());
        tw.Click({p.x, p.y});
    }
    // An enter event needs the pointer to come from outside, so it first spends a frame near the
    // screen corner and then moves onto the cube.
    void PointAtCubeFromAside() {
        tw.MoveTo({10, 10});
        tw.Step();
        Vector3 p = Camera::main()->WorldToScreenPoint(cube->transform()->position());
        tw.MoveTo({p.x, p.y});
        tw.Step();
    }

    engine::testing::TestWorld tw;
    GameObject* camera = nullptr;
    GameObject* cube = nullptr;
    std::vector<std::string> log;
};

TEST_F(EventUtilTest, StartAddsWhatPointerEventsNeedOnce) {
    EXPECT_EQ(camera->GetComponents<PhysicsRaycaster>().size(), 1u);
    EXPECT_EQ(camera->GetComponents<EventSystem>().size(), 1u);
    EXPECT_EQ(camera->GetComponents<StandaloneInputModule>().size(), 1u);

    // A second helper in a scene that already dispatches keeps the one event system.
    GameObject* other = GameObject::Create("other");
    other->AddComponent<EventUtil>();
    tw.Step();
    EXPECT_EQ(other->GetComponents<PhysicsRaycaster>().size(), 1u);
    EXPECT_EQ(other->GetComponent<EventSystem>(), nullptr);
    EXPECT_EQ(camera->GetComponents<StandaloneInputModule>().size(), 1u);
}

TEST_F(EventUtilTest, ClickEventMakesA3DObjectClickable) {
    EventUtil::AddClickEvent(cube, Record("click"));
    EXPECT_NE(cube->GetComponent<BoxCollider>(), nullptr);
    EXPECT_NE(cube->GetComponent<Button>(), nullptr);
    ClickCube();
    EXPECT_EQ(log, std::vector<std::string>{"click"});
}

TEST_F(EventUtilTest, ClickEventTwiceLeavesOnlyTheSecondBound) {
    EventUtil::AddClickEvent(cube, Record("first"));
    EventUtil::AddClickEvent(cube, Record("second"));
    // The second call reuses the collider and the button and replaces only the callback.
    EXPECT_EQ(cube->GetComponents<BoxCollider>().size(), 1u);
    EXPECT_EQ(cube->GetComponents<Button>().size(), 1u);
    ClickCube();
    EXPECT_EQ(log, std::vector<std::string>{"second"});
}

TEST_F(EventUtilTest, TriggerEventKeepsEarlierEntriesUntilAnEnterEventReplacesThem) {
    EventUtil::AddClickEvent(cube, Record("click"));
    EventUtil::AddPointeTriggerEvent(cube, Record("down"), EventTriggerType::PointerDown);
    ClickCube();
    // The press comes before the click, which needs the release too, so the order of the log
    // follows the pointer and not the order of binding.
    EXPECT_EQ(log, (std::vector<std::string>{"down", "click"}));

    log.clear();
    EventUtil::AddPointerEnterEvent(cube, Record("enter"));
    ASSERT_EQ(cube->GetComponent<EventTrigger>()->triggers.size(), 1u);
    EXPECT_EQ(cube->GetComponent<EventTrigger>()->triggers[0].eventID,
              EventTriggerType::PointerEnter);
    // The pointer enters here. The click that follows finds it already over the cube, so enter is
    // logged once, and the earlier down and click callbacks are gone.
    PointAtCubeFromAside();
    ClickCube();
    EXPECT_EQ(log, std::vector<std::string>{"enter"});
}

TEST_F(EventUtilTest, ClearRemovesEveryEntryAndLeavesObjectsWithoutAListAlone) {
    EventUtil::AddClickEvent(cube, Record("click"));
    EventUtil::AddPointeTriggerEvent(cube, Record("enter"), EventTriggerType::PointerEnter);
    EventUtil::ClearPointerTriggerEvent(cube);
    // Clicking also moves the pointer onto the cube, so both the enter and the click callback
    // would show up in the log if either were left.
    ClickCube();
    EXPECT_TRUE(log.empty());

    GameObject* bare = GameObject::Create("bare");
    // Clearing accepts an object without a trigger list and a null pointer, and adds no components
    // along the way.
    EventUtil::ClearPointerTriggerEvent(bare);
    EventUtil::ClearPointerTriggerEvent(nullptr);
    EXPECT_EQ(bare->GetComponent<EventTrigger>(), nullptr);
    EXPECT_EQ(bare->GetComponent<BoxCollider>(), nullptr);
}

}  // namespace
