/*
 * Tests canvas layout, pointer events and immediate-mode GUI by feeding scripted input to a test
 * world and stepping it. Input only takes effect in a step, so tests set the pointer or touch,
 * step, and then look at click counts or at the log that trigger entries write. Screen points
 * start at the bottom left, while GUI rectangles count y from the top. The pointer tests share a
 * fixture with one centred button, and a parameterized group reuses it with handlers that destroy
 * or switch off parts of the scene during dispatch.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GUI.h"
#include "engine/ui/PhysicsRaycaster.h"
#include "tests/support/NamedCase.h"

namespace engine {
namespace {

// Restores the default screen size after a test that changes it.
struct ScreenSize {
    ScreenSize(int32_t w, int32_t h) { Screen::SetResolution(w, h); }
    // The resolution is static state that outlives a test. A destructor puts it back even when a
    // failed ASSERT leaves the test early.
    ~ScreenSize() { Screen::SetResolution(Screen::kDefaultWidth, Screen::kDefaultHeight); }
};

// Leaves the anchors and pivot at their defaults, which put the panel's middle at the parent's
// middle plus `anchored`. Both vectors are in canvas units, not pixels; the canvas scale is
// applied on top.
RectTransform* Panel(const char* name, Transform* parent, Vector2 anchored, Vector2 size) {
    GameObject* go = CreateUIObject(name, parent);
    auto* rt = go->GetComponent<RectTransform>();
    rt->anchoredPosition = anchored;
    rt->sizeDelta = size;
    return rt;
}

TEST(RectTransformTest, ScreenPointToLocalPointOnAScaledCanvas) {
    ScreenSize screen(1280, 720);  // two thirds of the reference resolution
    testing::TestWorld tw;
    GameObject* canvasObj = CreateUIObject("Canvas");
    auto* canvas = canvasObj->AddComponent<Canvas>();
    auto* canvasRect = canvasObj->GetComponent<RectTransform>();
    RectTransform* panel = Panel("panel", canvasObj->transform(), {300, 150}, {200, 100});
    // 1280 / 1920 and 720 / 1080 are both 2/3, so the result does not depend on how width and
    // height are blended.
    EXPECT_NEAR(canvas->scaleFactor(), 2.0f / 3.0f, 1e-6f);
    EXPECT_EQ(canvasRect->rect().size(), Vector2(1920, 1080));

    struct Case {
        Vector2 screen;
        const RectTransform* rect;
        Vector2 local;
    };
    // The screen's middle, (640, 360), is the canvas's origin. (840, 460) lies (200, 100) pixels
    // from it, and dividing by 2/3 gives (300, 150) canvas units. That is where the panel sits, so
    // the same point is (0, 0) in the panel's own space.
    const Case cases[] = {
        {{640, 360}, canvasRect, {0, 0}},   {{840, 460}, canvasRect, {300, 150}},
        {{0, 0}, canvasRect, {-960, -540}}, {{840, 460}, panel, {0, 0}},
        {{640, 360}, panel, {-300, -150}},
    };
    for (const Case& c : cases) {
        Vector2 local;
        ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(c.rect, c.screen,
                                                                             nullptr, local));
        EXPECT_NEAR(local.x, c.local.x, 1e-3f) << c.screen;
        EXPECT_NEAR(local.y, c.local.y, 1e-3f) << c.screen;
    }

    // The panel's scale grows it about its pivot.
    panel->transform()->SetLocalScale({2, 2, 1});
    Rect r = panel->screenRect();
    EXPECT_NEAR(r.width, 200 * 2 * 2.0f / 3.0f, 1e-3f);
    // The default pivot is the panel's middle, so scaling leaves the centre at 640 + 300 * 2/3 =
    // 840.
    EXPECT_NEAR(r.center().x, 840, 1e-3f);

    Vector2 unused;
    // A missing rectangle is reported by a false result and a logged error, not by an exception.
    EXPECT_FALSE(
        RectTransformUtility::ScreenPointToLocalPointInRectangle(nullptr, {0, 0}, nullptr, unused));
    EXPECT_TRUE(tw.Logged("the rectangle is missing", LogLevel::Error));
}

TEST(RectTransformTest, AnchorsStretchWithTheParentAndMatchBlendsTheScale) {
    ScreenSize screen(3840, 1080);
    testing::TestWorld tw;
    GameObject* canvasObj = CreateUIObject("Canvas");
    auto* canvas = canvasObj->AddComponent<Canvas>();
    struct Case {
        float match, scale;
    };
    // The screen is 2 times the reference in width and 1 times in height. A match of 0 takes the
    // width's ratio and 1 the height's; halfway gives their geometric mean, the square root of 2,
    // not the average 1.5.
    for (const Case c : {Case{0, 2}, Case{1, 1}, Case{0.5f, std::sqrt(2.0f)}}) {
        canvas->matchWidthOrHeight = c.match;
        EXPECT_NEAR(canvas->scaleFactor(), c.scale, 1e-5f) << c.match;
    }
    // Matching the height makes the scale 1, so canvas units equal pixels in the checks below and
    // the canvas is 3840 units wide.
    canvas->matchWidthOrHeight = 1;
    // The x anchors span the parent, so the size's -100 is added to its width: 3840 - 100 = 3740.
    // The y anchors coincide, so there 50 is the height itself. With the pivot on the top edge,
    // the bar hangs down from y = 1080.
    RectTransform* bar = Panel("bar", canvasObj->transform(), {0, 0}, {-100, 50});
    bar->anchorMin = {0, 1};
    bar->anchorMax = {1, 1};
    bar->pivot = {0.5f, 1};
    Rect r = bar->screenRect();
    EXPECT_NEAR(r.width, 3840 - 100, 1e-3f);
    EXPECT_NEAR(r.yMax(), 1080, 1e-3f);
    EXPECT_NEAR(r.height, 50, 1e-3f);
}

// Gives each test a fresh world with an event system, its input module and a canvas holding one
// button. `clicks` counts what the button's own onClick reports, while `log` holds the trigger
// events a test asked for through Record, so a test can tell the two routes apart.
class PointerTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject* es = GameObject::Create("EventSystem");
        es->AddComponent<EventSystem>();
        es->AddComponent<StandaloneInputModule>();
        canvas = CreateUIObject("Canvas");
        canvas->AddComponent<Canvas>();
        // A 200x100 button at the screen centre (1920x1080 reference, scale 1).
        button = CreateUIObject("missile", canvas->transform());
        button->GetComponent<RectTransform>()->sizeDelta = {200, 100};
        button->AddComponent<Image>();
        auto* b = button->AddComponent<Button>();
        b->onClick.AddListener([this] { ++clicks; });
    }
    // Looked up on each call, not stored, because some tests destroy the event system or switch it
    // off.
    EventSystem* events() { return EventSystem::current(); }
    // Appends "name.Type" to the log whenever the event reaches the object. An existing trigger is
    // reused, so an object collects its entries in one component.
    void Record(GameObject* go, EventTriggerType type) {
        auto* trigger = go->GetComponent<EventTrigger>();
        if (!trigger) trigger = go->AddComponent<EventTrigger>();
        trigger->AddEntry(type, [this, go, type](BaseEventData&) {
            log.push_back(go->name() + "." + EventTriggerTypeName(type));
        });
    }

    testing::TestWorld tw;
    GameObject* canvas = nullptr;
    GameObject* button = nullptr;
    int clicks = 0;
    std::vector<std::string> log;
};

TEST_F(PointerTest, PointerOverAButtonOrEmptyScreenForTheMouseAndATouch) {
    // The button covers x 860 to 1060 and y 490 to 590, so this is its middle.
    tw.MoveTo({960, 540});
    tw.Step();
    EXPECT_TRUE(events()->IsPointerOverGameObject());
    // -1 stands for the mouse, as does the call without an id; touches go by their finger id.
    EXPECT_TRUE(events()->IsPointerOverGameObject(-1));
    tw.MoveTo({100, 100});
    tw.Step();
    EXPECT_FALSE(events()->IsPointerOverGameObject());

    tw.input().TouchBegin(3, {1000, 560});
    tw.Step();
    EXPECT_TRUE(events()->IsPointerOverGameObject(3));
    EXPECT_FALSE(events()->IsPointerOverGameObject(4)) << "no such finger";
    tw.input().TouchMove(3, {50, 50});
    tw.Step();
    EXPECT_FALSE(events()->IsPointerOverGameObject(3));

    // Not a raycast target: the pointer passes through.
    button->GetComponent<Image>()->raycastTarget = false;
    tw.input().TouchMove(3, {960, 540});
    tw.Step();
    EXPECT_FALSE(events()->IsPointerOverGameObject(3));
}

TEST_F(PointerTest, ClickReachesTheButtonAndTheTriggersInOrder) {
    Record(button, EventTriggerType::PointerEnter);
    Record(button, EventTriggerType::PointerDown);
    Record(button, EventTriggerType::PointerUp);
    Record(button, EventTriggerType::PointerClick);
    Record(button, EventTriggerType::PointerExit);
    tw.Click({960, 540});
    EXPECT_EQ(clicks, 1);
    tw.MoveTo({10, 10});
    tw.Step();
    // Down is expected before Enter: the press and the pointer's arrival belong to the same click,
    // and the press is reported first. Exit follows only when the pointer is moved away.
    std::vector<std::string> expected{"missile.PointerDown", "missile.PointerEnter",
                                      "missile.PointerUp", "missile.PointerClick",
                                      "missile.PointerExit"};
    EXPECT_EQ(log, expected);

    // Released elsewhere: no click.
    tw.Press({960, 540});
    // This step delivers the press to the button before the pointer leaves. The move and the
    // release then share the next step, so the release finds the pointer on empty screen.
    tw.Step();
    tw.MoveTo({10, 10});
    tw.Release();
    tw.Step();
    EXPECT_EQ(clicks, 1);

    button->GetComponent<Button>()->interactable = false;
    tw.Click({960, 540});
    EXPECT_EQ(clicks, 1);
}

TEST_F(PointerTest, TouchTapClicksOnceAndLaterSiblingsAreOnTop) {
    tw.input().TouchBegin(0, {960, 540});
    // Begin and end get a step each, so that the tap is seen as a press and then a release.
    tw.Step();
    tw.input().TouchEnd(0);
    tw.Step();
    EXPECT_EQ(clicks, 1) << "the touch's mouse echo does not click again";

    GameObject* cover = CreateUIObject("cover", canvas->transform());
    cover->GetComponent<RectTransform>()->sizeDelta = {400, 400};
    cover->AddComponent<Image>();
    // The cover has no Button, yet it takes the click: only the topmost hit counts, and the event
    // does not fall through to the button underneath.
    tw.Click({960, 540});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(events()->RaycastUI({960, 540})->gameObject(), cover);
}

TEST_F(PointerTest, DragBeginsPastTheThresholdAndEnds) {
    Record(button, EventTriggerType::BeginDrag);
    Record(button, EventTriggerType::Drag);
    Record(button, EventTriggerType::EndDrag);
    tw.Press({960, 540});
    tw.Step();
    tw.MoveTo({965, 540});
    tw.Step();
    // The distance counts from the press at x = 960. 965 is 5 pixels away and starts nothing; 1000
    // is 40 away and brings BeginDrag and the first Drag in the same step. The release comes
    // without a further move, so there is no second Drag.
    EXPECT_TRUE(log.empty()) << "5 px is under the threshold";
    tw.MoveTo({1000, 540});
    tw.Step();
    tw.Release();
    tw.Step();
    std::vector<std::string> expected{"missile.BeginDrag", "missile.Drag", "missile.EndDrag"};
    EXPECT_EQ(log, expected);
}

// The event system alone does not turn input into events; that is the input module's work, and
// disabling it silences the button.
TEST_F(PointerTest, NoDispatchWithoutAnInputModule) {
    events()->GetComponent<StandaloneInputModule>()->SetEnabled(false);
    tw.Click({960, 540});
    EXPECT_EQ(clicks, 0);
}

// Objects outside the canvas get pointer events too, once the camera carries a PhysicsRaycaster
// and the object a collider.
TEST_F(PointerTest, ClickOnA3DObjectThroughThePhysicsRaycaster) {
    GameObject* camObj = GameObject::Create("Main Camera");
    camObj->SetTag("MainCamera");
    camObj->AddComponent<Camera>();
    camObj->AddComponent<PhysicsRaycaster>();
    GameObject* enemy = GameObject::Create("enemy");
    enemy->transform()->SetPosition({0, 0, 20});
    enemy->AddComponent<BoxCollider>();
    Record(enemy, EventTriggerType::PointerClick);
    Record(enemy, EventTriggerType::PointerEnter);
    tw.Step();

    tw.Click({100, 100});  // beside the enemy: nothing
    EXPECT_TRUE(log.empty());
    // The button covers the centre, so move the enemy up into clear screen space.
    enemy->transform()->SetPosition({0, 5, 20});
    // Asking the camera where the enemy appears keeps the test independent of the camera's field
    // of view.
    Vector3 p = Camera::main()->WorldToScreenPoint({0, 5, 20});
    tw.Click({p.x, p.y});
    std::vector<std::string> expected{"enemy.PointerEnter", "enemy.PointerClick"};
    EXPECT_EQ(log, expected);
    EXPECT_FALSE(events()->IsPointerOverGameObject()) << "3D objects are not UI";
    EXPECT_EQ(clicks, 0);
}

// One case: `spoil` runs inside the dispatch of `when`, so the event code must cope with objects
// vanishing under it.
struct HandlerSpoil : voltwing::testing::NamedCase {
    EventTriggerType when;
    // What the handler does to the scene; `es` is the event system's object.
    std::function<void(GameObject* es, GameObject* button, GameObject* canvas)> spoil;
};

class HandlersThatSpoilTheScene : public PointerTest,
                                  public ::testing::WithParamInterface<HandlerSpoil> {};

// Clicks the button and moves away, so that each case's event occurs and its handler runs, and
// then proves that a new button can still be clicked. Whatever the handler removed or hid is put
// back first.
TEST_P(HandlersThatSpoilTheScene, LeaveTheDispatchSafeAndTheNextClickWorking) {
    const HandlerSpoil& c = GetParam();
    GameObject* es = events()->gameObject();
    Record(button, EventTriggerType::PointerUp);
    Record(button, EventTriggerType::PointerExit);
    auto* trigger = button->GetComponent<EventTrigger>();
    GameObject* b = button;
    GameObject* cv = canvas;
    // Added after the recording entries, so for Up and Exit the log line is written before the
    // scene is spoiled.
    trigger->AddEntry(c.when, [&c, es, b, cv](BaseEventData&) { c.spoil(es, b, cv); });
    // A plain pointer cannot tell that its object is gone; the Ref gives null once the canvas is
    // destroyed, which is what the check on `root` relies on.
    Ref<GameObject> canvasRef(canvas);
    tw.Click({960, 540});
    tw.MoveTo({10, 10});
    tw.Step(2);

    // A fresh button (and event system, if the old one went) still gets its clicks.
    if (!EventSystem::current()) {
        GameObject* again = GameObject::Create("EventSystem2");
        again->AddComponent<EventSystem>();
        again->AddComponent<StandaloneInputModule>();
    }
    GameObject* root = canvasRef.Get();
    if (!root) {
        root = CreateUIObject("Canvas2");
        root->AddComponent<Canvas>();
    }
    // Undoes the case that hides the canvas; a canvas still active is unaffected.
    root->SetActive(true);
    // The new button has the old one's place and size but is a later sibling, so it is on top and
    // gets the click even when the old button survived.
    GameObject* next = CreateUIObject("next", root->transform());
    next->GetComponent<RectTransform>()->sizeDelta = {200, 100};
    next->AddComponent<Image>();
    int nextClicks = 0;
    next->AddComponent<Button>()->onClick.AddListener([&] { ++nextClicks; });
    tw.Click({960, 540});
    EXPECT_EQ(nextClicks, 1);
}

INSTANTIATE_TEST_SUITE_P(
    UI, HandlersThatSpoilTheScene,
    ::testing::Values(
        HandlerSpoil{"DownDestroysTheButton", EventTriggerType::PointerDown,
                     [](GameObject*, GameObject* b, GameObject*) { DestroyImmediate(b); }},
        HandlerSpoil{"UpDestroysTheButton", EventTriggerType::PointerUp,
                     [](GameObject*, GameObject* b, GameObject*) { DestroyImmediate(b); }},
        HandlerSpoil{"ClickDeactivatesTheEventSystem", EventTriggerType::PointerClick,
                     [](GameObject* es, GameObject*, GameObject*) { es->SetActive(false); }},
        HandlerSpoil{"ClickDestroysTheEventSystem", EventTriggerType::PointerClick,
                     [](GameObject* es, GameObject*, GameObject*) { DestroyImmediate(es); }},
        HandlerSpoil{"DownDeactivatesTheEventSystem", EventTriggerType::PointerDown,
                     [](GameObject* es, GameObject*, GameObject*) { es->SetActive(false); }},
        HandlerSpoil{"ClickHidesTheCanvas", EventTriggerType::PointerClick,
                     [](GameObject*, GameObject*, GameObject* cv) { cv->SetActive(false); }},
        HandlerSpoil{"ExitDestroysTheCanvas", EventTriggerType::PointerExit,
                     [](GameObject*, GameObject*, GameObject* cv) { DestroyImmediate(cv); }}),
    voltwing::testing::CaseName());

// Counts the frames in which the button call answers true, which shows whether one click is
// reported once or repeatedly.
struct SceneSwitch : Behaviour {
    int presses = 0;
    void OnGUI() override {
        if (GUI::Button(Rect(0, 0, 200, 200), "XML WORLD")) ++presses;
    }
};

TEST(GUITest, ButtonAnswersTrueInTheFrameOfAClickInsideIt) {
    testing::TestWorld tw;  // headless: no drawing system
    auto* ui = GameObject::Create("XML")->AddComponent<SceneSwitch>();
    tw.Step();
    tw.Click({100, 1080 - 100});  // GUI (100, 100): inside
    EXPECT_EQ(ui->presses, 1);
    // Further frames without input must not report the same click again.
    tw.Step(3);
    EXPECT_EQ(ui->presses, 1);

    // Press and release must both fall inside the button. The first try leaves it before the
    // release and the second enters it only after the press, so neither counts.
    tw.Press({100, 980});
    tw.Step();
    tw.MoveTo({500, 980});  // released outside
    tw.Release();
    tw.Step();
    tw.Press({500, 980});  // pressed outside, released inside
    tw.Step();
    tw.MoveTo({100, 980});
    tw.Release();
    tw.Step();
    tw.Click({100, 500});  // GUI y 580: below the button
    EXPECT_EQ(ui->presses, 1);
    // Many frames have run by now, yet one command is listed: the list is renewed and does not
    // grow from frame to frame.
    ASSERT_EQ(GUI::commands().size(), 1u);
    EXPECT_EQ(GUI::commands()[0].text, "XML WORLD");
}

}  // namespace
}  // namespace engine
