/*
 * Checks the life of the ComponentManager registry: how its first read builds it and files the
 * services, what they answer to, and when it ends. Each test makes a TestWorld before it reads the
 * registry, and the first Instance() call in that world creates it. Where its object then sits
 * decides how long it lasts: under an active GameManager it outlives a scene load, at the root it
 * goes with the scene. Once ended it reads as null for the rest of that world, and a new world
 * starts afresh. The last test follows the jump to the main scene through to its first panel.
 */
#include <gtest/gtest.h>

#include <typeindex>
#include <vector>

#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"
#include "engine/testing/TestWorld.h"
#include "framework/ComponentManager.h"
#include "framework/EventComponent.h"
#include "framework/Logger.h"
#include "framework/NativeCallComponent.h"
#include "framework/ResourceManager.h"
#include "framework/ReusePoolComponent.h"
#include "framework/SDKComponent.h"
#include "framework/SceneComponent.h"
#include "framework/TimerComponent.h"
#include "framework/UIRoot.h"
#include "framework/ViewComponent.h"

namespace gk {

// Gives the tests a way to start the jump directly. It sits outside the anonymous namespace
// because a friend declaration in a header could not name a type local to this file.
struct ComponentManagerTestAccess {
    static void JumpToMainScene(ComponentManager& m) { m.JumpToMainScene(); }
};

namespace {

using engine::testing::TestWorld;

// This program links the framework alone: no layer above hands the registry an HTTP service, so
// it files the other nine in their places (tests/network holds the ten of the game's programs).
TEST(ComponentManager, FilesTheNineFrameworkServicesInOrderWhenNoHttpServiceIsProvided) {
    TestWorld tw;
    ComponentManager* registry = ComponentManager::Instance();
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(ComponentManager::Instance(), registry);
    EXPECT_EQ(registry->gameObject()->name(), "ComponentManager");

    // The order counts, since entries are compared index by index. The keys are the interface
    // types, so a service filed under its concrete class would fail here too.
    const std::vector<std::type_index> expected = {
        typeid(IEnumeratorComponent), typeid(ISDKComponent),   typeid(INativeCallComponent),
        typeid(ILoggerCompoent),      typeid(ITimerComponent), typeid(IReusePoolComponent),
        typeid(IEventComponent),      typeid(ISceneComponent), typeid(IGUIComponent)};
    const auto* entries = registry->Components();
    ASSERT_NE(entries, nullptr);
    // Must stop the test on a mismatch, as the loop below indexes the entries by the expected
    // count.
    ASSERT_EQ(entries->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*entries)[i].key, expected[i]) << "entry " << i;
        EXPECT_NE((*entries)[i].Get(), nullptr) << "entry " << i;
    }
    // A second read builds nothing more: one runner and one timer on the object.
    ComponentManager::Instance();
    EXPECT_EQ(registry->GetComponents<IEnumeratorComponent>().size(), 1u);
    EXPECT_EQ(registry->GetComponents<TimerComponent>().size(), 1u);
}

TEST(ComponentManager, AnswersServicesByInterfaceType) {
    TestWorld tw;
    ComponentManager* registry = ComponentManager::Instance();
    // The lookup is by interface, and the cast then shows which concrete class stands behind it.
    EXPECT_NE(dynamic_cast<EventComponent*>(registry->GetGKComponent<IEventComponent>()), nullptr);
    EXPECT_NE(dynamic_cast<ReusePoolComponent*>(registry->GetGKComponent<IReusePoolComponent>()),
              nullptr);
    EXPECT_NE(dynamic_cast<ViewComponent*>(registry->GetGKComponent<IGUIComponent>()), nullptr);
    auto* runner = registry->GetGKComponent<IEnumeratorComponent>();
    ASSERT_NE(runner, nullptr);
    // The runner and the timer are components of the registry's own object, so they live and end
    // with it.
    EXPECT_EQ(runner->gameObject(), registry->gameObject());
    EXPECT_EQ(registry->GetGKComponent<ITimerComponent>()->gameObject(), registry->gameObject());
    // Only the filing keys answer: not concrete classes, not other interfaces.
    EXPECT_EQ(registry->GetGKComponent<EventComponent>(), nullptr);
    EXPECT_EQ(registry->GetGKComponent<IComponent>(), nullptr);
    EXPECT_EQ(registry->GetGKComponent<ResourceManager>(), nullptr);
}

TEST(ComponentManager, SitsUnderAnActiveGameManagerAndSurvivesSceneLoads) {
    engine::SceneManager::RegisterScene("RegistryTestOther",
                                        [] { engine::GameObject::Create("SceneThing"); });
    TestWorld tw;
    engine::GameObject* root = engine::GameObject::Create("GameManager");
    root->AddComponent<GameManager>();
    // Adding GameManager is enough to make the object persistent, with no step in between.
    EXPECT_TRUE(root->isPersistent());

    // This first read comes after the GameManager exists, because the registry's place in the
    // hierarchy is checked straight after it is created.
    ComponentManager* registry = ComponentManager::Instance();
    EXPECT_EQ(registry->transform()->parent(), root->transform());
    // A Ref turns false once its object is destroyed, which a plain pointer could not show after
    // the load.
    engine::Ref<ComponentManager> handle(registry);
    ASSERT_TRUE(engine::SceneManager::LoadScene("RegistryTestOther"));
    tw.Step(2);
    EXPECT_TRUE(handle);
    EXPECT_EQ(ComponentManager::Instance(), registry);
}

TEST(ComponentManager, WithoutGameManagerSitsAtTheRootAndEndsWithTheScene) {
    engine::SceneManager::RegisterScene("RegistryTestOther2", [] {});
    TestWorld tw;
    engine::GameObject* inactive = engine::GameObject::Create("GameManager");
    inactive->SetActive(false);  // only an active root object takes the registry
    ComponentManager* registry = ComponentManager::Instance();
    EXPECT_EQ(registry->transform()->parent(), nullptr);
    ASSERT_TRUE(engine::SceneManager::LoadScene("RegistryTestOther2"));
    // Gives the load and the removal of the old scene's objects time to run their course before
    // the registry is checked.
    tw.Step(2);
    // The flag is up although the program goes on running: the registry's end alone raises it, and
    // Instance() then answers null instead of building another.
    EXPECT_TRUE(ComponentManager::applicationIsQuitting());
    EXPECT_EQ(ComponentManager::Instance(), nullptr);
}

TEST(ComponentManager, StaysEndedOnceItsObjectIsDestroyed) {
    TestWorld tw;
    ComponentManager* registry = ComponentManager::Instance();
    engine::Destroy(registry->gameObject());
    tw.Step();
    EXPECT_EQ(ComponentManager::Instance(), nullptr);
    tw.Step(5);
    EXPECT_EQ(ComponentManager::Instance(), nullptr);
    // Logging still works, through the engine log.
    Logger::Log("after the end");
    EXPECT_TRUE(tw.Logged("<color=#ffffffff>after the end</color>"));
    // Counting objects around one more read shows that a refused read leaves no stray object in
    // the scene.
    size_t objects = tw->SceneObjectCount();
    EXPECT_EQ(ComponentManager::Instance(), nullptr);
    EXPECT_EQ(tw->SceneObjectCount(), objects);
}

TEST(ComponentManager, AFirstReadInsideASceneBuildFindsTheServicesBuilt) {
    // Static, so the scene builder can set it without a capture and holds no reference to a local
    // of this test.
    static bool builtInside = false;
    engine::SceneManager::RegisterScene("RegistryTestBuild", [] {
        ComponentManager* registry = ComponentManager::Instance();
        // The null checks come first so that a missing registry fails the expectation below
        // instead of crashing inside the build.
        builtInside = registry && registry->Components() &&
                      registry->GetGKComponent<IEventComponent>() != nullptr;
    });
    TestWorld tw;
    // No step follows, so the check relies on the builder having run by the time LoadScene
    // returns.
    ASSERT_TRUE(engine::SceneManager::LoadScene("RegistryTestBuild"));
    EXPECT_TRUE(builtInside);
}

TEST(ComponentManager, ANewWorldStartsWithoutARegistry) {
    {
        TestWorld tw;
        ComponentManager::Instance();
    }
    TestWorld tw;
    // Read before Instance() is called, so it shows the state the new world starts with, not one
    // that creating a registry might have set.
    EXPECT_FALSE(ComponentManager::applicationIsQuitting());
    EXPECT_NE(ComponentManager::Instance(), nullptr);
}

TEST(ComponentManager, JumpToMainSceneLogsAfterMainIsActiveThenShowsTheFirstPanel) {
    engine::SceneManager::RegisterScene("Main", [] { engine::GameObject::Create("MainMarker"); });
    // Registered under the path the jump is expected to load its panel from; the check at the end
    // looks for that same path as the panel's name.
    engine::Resources::Register(PanelConfig::UIMatchingFightPrefabPath, [] {
        return engine::GameObject::CreateTemplate("FightMatchingPanel");
    });
    TestWorld tw;
    engine::GameObject* root = engine::GameObject::Create("GameManager");
    root->AddComponent<GameManager>();
    engine::GameObject* uiObject = engine::GameObject::Create("UIRoot");
    std::vector<engine::Ref<engine::GameObject>> layers;
    // Five layers stand in for the UI root's list. The first panel is expected in the one at index
    // 1.
    for (int i = 0; i < 5; ++i) {
        layers.emplace_back(engine::GameObject::Create("Layer", uiObject->transform()));
    }
    engine::GameObject::Create("ResourceManager")->AddComponent<ResourceManager>();
    uiObject->AddComponent<UIRoot>()->uiList = layers;

    ComponentManagerTestAccess::JumpToMainScene(*ComponentManager::Instance());
    // The jump must not report success within the call itself; the load needs at least one step.
    EXPECT_FALSE(tw.Logged("加载场景成功!!"));
    // Steps until the message appears, ten times at most. After a step without it, layer 1 must
    // still be empty, which proves the panel does not come before the log. The step that logs is
    // exempt, since the panel may arrive in that same step.
    for (int i = 0; i < 10 && !tw.Logged("加载场景成功!!"); ++i) {
        tw.Step();
        if (!tw.Logged("加载场景成功!!")) {
            EXPECT_EQ(layers[1]->transform()->childCount(), 0);
        }
    }
    // Fails here if the loop ran out of steps. It also checks the white colour tag that
    // Logger::Log puts around the text.
    ASSERT_TRUE(tw.Logged("<color=#ffffffff>加载场景成功!!</color>"));
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name, "Main");
    EXPECT_NE(engine::GameObject::Find("MainMarker"), nullptr);
    // Exactly one panel, and an assert because GetChild(0) below needs a child to return.
    ASSERT_EQ(layers[1]->transform()->childCount(), 1);
    EXPECT_EQ(layers[1]->transform()->GetChild(0)->gameObject()->name(),
              PanelConfig::UIMatchingFightPrefabPath);
}

}  // namespace
}  // namespace gk
