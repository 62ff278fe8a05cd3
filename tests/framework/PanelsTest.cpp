/*
 * Shows and hides UI panels through the view service and checks where the copies land, which ones
 * are remembered and when callbacks run. The fixture sets up a resource manager and a UI root with
 * one container object per layer, and the view service puts panels into those containers. View
 * panels are recorded in the root's uiMaps under their resource path and reused, while the Dialog
 * layer gets a new copy per call. Further tests cover the root's own factory, the template cache
 * and a scene load that is held until released.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/core/Resources.h"
#include "engine/core/Scene.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Canvas.h"
#include "framework/ComponentManager.h"
#include "framework/EventComponent.h"
#include "framework/ResourceManager.h"
#include "framework/SceneComponent.h"
#include "framework/UIRoot.h"
#include "framework/ViewComponent.h"

namespace gk {
namespace {

using engine::GameObject;
using engine::testing::TestWorld;

// Counts over the whole process. The fixture resets only g_callbacks, so a test that runs after
// others has to compare with a count taken beforehand.
int g_templateBuilds = 0;
int g_callbacks = 0;
void CountCallback() {
    ++g_callbacks;
}

// The variable exists for its initialiser, which registers the template path at program start,
// before the tests run. The registration holds across the separate test worlds.
const bool registered = [] {
    engine::Resources::Register("Tests/Panel", [] {
        ++g_templateBuilds;
        GameObject* root = GameObject::CreateTemplate("Panel");
        GameObject::Create("Title", root->transform());
        return root;
    });
    return true;
}();

class Panels : public ::testing::Test {
protected:
    // The container count is a parameter so that a derived fixture can leave layers without a
    // container.
    explicit Panels(int containers = 5) {
        g_callbacks = 0;
        GameObject::Create("ResourceManager")->AddComponent<ResourceManager>();
        GameObject* rootObject = GameObject::Create("UIRoot");
        for (int i = 0; i < containers; ++i) {
            layers.emplace_back(GameObject::Create("Layer", rootObject->transform()));
        }
        root = rootObject->AddComponent<UIRoot>();
        // The position in this list is the numeric value of PanelHierarchy: View is 1 and Tip is
        // 3.
        root->uiList = layers;
        view = ComponentManager::Instance()->GetGKComponent<IGUIComponent>();
    }
    int ChildrenOf(PanelHierarchy layer) {
        return layers[static_cast<size_t>(layer)]->transform()->childCount();
    }

    // Declared first, so it is created before the handles below and destroyed after them.
    TestWorld tw;
    std::vector<engine::Ref<GameObject>> layers;
    UIRoot* root = nullptr;
    IGUIComponent* view = nullptr;
};

TEST_F(Panels, AViewPanelIsCreatedOnceAndReactivated) {
    EXPECT_TRUE(root->gameObject()->isPersistent());
    view->ShowUI("Tests/Panel", PanelHierarchy::View, &CountCallback, 0);
    // The second call adds no copy but still runs its callback, hence one child and two callbacks.
    view->ShowUI("Tests/Panel", PanelHierarchy::View, &CountCallback, 0);
    EXPECT_EQ(ChildrenOf(PanelHierarchy::View), 1);
    EXPECT_EQ(g_callbacks, 2);
    // The key is the resource path, and the copy is renamed to that path instead of keeping the
    // template's name "Panel".
    engine::Ref<GameObject> panel = root->uiMaps.at("Tests/Panel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->name(), "Tests/Panel");
    EXPECT_EQ(panel->layer(), engine::LayerMask::NameToLayer("UI"));
    EXPECT_TRUE(panel->activeSelf());

    view->HideUI("Tests/Panel", &CountCallback);
    EXPECT_FALSE(panel->activeSelf());
    EXPECT_EQ(g_callbacks, 3);
    // A null callback is accepted. The hidden panel is switched on again, so the layer still has
    // one child.
    view->ShowUI("Tests/Panel", PanelHierarchy::View, nullptr, 0);
    EXPECT_TRUE(panel->activeSelf());
    EXPECT_EQ(ChildrenOf(PanelHierarchy::View), 1);
    EXPECT_EQ(g_templateBuilds, 1);
}

TEST_F(Panels, ADestroyedViewPanelIsMadeAgain) {
    view->ShowUI("Tests/Panel", PanelHierarchy::View, nullptr, 0);
    // The map entry outlives the object it refers to. The next ShowUI has to notice the dead
    // handle and replace it, not reactivate it.
    engine::DestroyImmediate(root->uiMaps.at("Tests/Panel").Get());
    view->ShowUI("Tests/Panel", PanelHierarchy::View, &CountCallback, 0);
    EXPECT_EQ(g_callbacks, 1);
    ASSERT_EQ(ChildrenOf(PanelHierarchy::View), 1);
    engine::Ref<GameObject> again = root->uiMaps.at("Tests/Panel");
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->activeSelf());
    EXPECT_EQ(again->transform()->parent(), layers[1]->transform());
}

// Dialog copies are not entered in uiMaps, so HideUI fails to find the path and throws before it
// reaches the callback.
TEST_F(Panels, OtherLayersGetANewCopyEachTimeAndCannotBeHidden) {
    view->ShowUI("Tests/Panel", PanelHierarchy::Dialog, nullptr, 0);
    view->ShowUI("Tests/Panel", PanelHierarchy::Dialog, nullptr, 0);
    EXPECT_EQ(ChildrenOf(PanelHierarchy::Dialog), 2);
    EXPECT_TRUE(root->uiMaps.empty());
    EXPECT_THROW(view->HideUI("Tests/Panel", &CountCallback), std::out_of_range);
    EXPECT_EQ(g_callbacks, 0);
}

// The exception passes through ShowUI to the caller, and the callback does not run. The resource
// cache keeps an empty entry for the path, while uiMaps gets none.
TEST_F(Panels, AMissingTemplateFailsToTheCallerAndStaysCachedAsNone) {
    EXPECT_THROW(view->ShowUI("Tests/NoSuchPanel", PanelHierarchy::View, &CountCallback, 0),
                 std::exception);
    EXPECT_EQ(g_callbacks, 0);
    EXPECT_TRUE(root->uiMaps.empty());
    auto& cache = ResourceManager::Instance()->mUIPrefabDict;
    ASSERT_EQ(cache.count("Tests/NoSuchPanel"), 1u);
    EXPECT_TRUE(cache.at("Tests/NoSuchPanel").IsEmpty());
}

TEST_F(Panels, WithoutAUiRootShowingDoesNothing) {
    engine::DestroyImmediate(root->gameObject());
    auto* bus = ComponentManager::Instance()->GetGKComponent<IEventComponent>();
    // Destroying the root also removes its listeners from the event bus, so a later show request
    // reaches nobody.
    EXPECT_TRUE(static_cast<EventComponent*>(bus)->m_EventTable.empty());
    view->ShowUI("Tests/Panel", PanelHierarchy::View, &CountCallback, 0);
    EXPECT_EQ(g_callbacks, 0);
}

class PanelsWithTooFewContainers : public Panels {
protected:
    // Two containers cover only the values 0 and 1, so Tip and Top index past the end of the list.
    PanelsWithTooFewContainers() : Panels(2) {}
};

TEST_F(PanelsWithTooFewContainers, ALayerWithoutAContainerFailsAndRecordsNothing) {
    // Taken before the failing calls, so that a copy made and then abandoned would show up as a
    // higher count.
    const size_t objects = tw->SceneObjectCount();
    EXPECT_THROW(view->ShowUI("Tests/Panel", PanelHierarchy::Top, &CountCallback, 0),
                 std::out_of_range);
    EXPECT_THROW(view->ShowUI("Tests/Panel", PanelHierarchy::Tip, &CountCallback, 0),
                 std::out_of_range);
    EXPECT_EQ(g_callbacks, 0);
    EXPECT_TRUE(root->uiMaps.empty());
    EXPECT_EQ(tw->SceneObjectCount(), objects) << "no stray panel copy is left behind";
}

TEST(UIRootFactory, BuildsACanvasWithOneContainerPerLayerInOrder) {
    TestWorld tw;
    GameObject::Create("ResourceManager")->AddComponent<ResourceManager>();
    UIRoot* ui = UIRoot::Create();
    EXPECT_NE(ui->GetComponent<engine::Canvas>(), nullptr);
    ASSERT_EQ(ui->uiList.size(), 5u);
    // Listed in PanelHierarchy order, because the layer value is used as the index into uiList.
    const char* names[] = {"Bottom", "View", "Dialog", "Tip", "Top"};
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(ui->uiList[i]);
        EXPECT_EQ(ui->uiList[i]->name(), names[i]);
        EXPECT_EQ(ui->uiList[i]->transform()->parent(), ui->transform());
        EXPECT_EQ(ui->uiList[i]->layer(), engine::LayerMask::NameToLayer("UI"));
        EXPECT_NE(ui->uiList[i]->GetComponent<engine::RectTransform>(), nullptr);
    }
    ComponentManager::Instance()->GetGKComponent<IGUIComponent>()->ShowUI(
        "Tests/Panel", PanelHierarchy::Tip, nullptr, 0);
    EXPECT_EQ(ui->uiList[3]->transform()->childCount(), 1);
}

TEST(ResourceManagerCache, LoadsATemplateOnce) {
    TestWorld tw;
    auto* rm = GameObject::Create("ResourceManager")->AddComponent<ResourceManager>();
    EXPECT_EQ(ResourceManager::Instance(), rm);
    // A difference is needed since other tests may already have built the template. Two requests
    // must add exactly one build, so the second is answered from the cache.
    int before = g_templateBuilds;
    auto first = rm->GetUIPrefab("Tests/Panel");
    auto second = rm->GetUIPrefab("Tests/Panel");
    EXPECT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(g_templateBuilds, before + 1);
}

TEST(SceneLoader, AHeldLoadCallsBackOnlyAfterRelease) {
    engine::SceneManager::RegisterScene("PanelsTestScene", [] { GameObject::Create("Marker"); });
    TestWorld tw;
    GameObject::Create("GameManager")->AddComponent<GameManager>();
    g_callbacks = 0;
    auto* scenes = ComponentManager::Instance()->GetGKComponent<ISceneComponent>();
    // A release without a pending load is not saved up: the load that follows is still held.
    scenes->SetLoadStatus(true);  // nothing to release yet
    scenes->LoadScene("PanelsTestScene", &CountCallback, true);
    // Five frames pass without a callback or the scene's marker, which shows that the load waits
    // for the release.
    tw.Step(5);
    EXPECT_EQ(g_callbacks, 0);
    EXPECT_EQ(GameObject::Find("Marker"), nullptr);
    scenes->SetLoadStatus(true);
    for (int i = 0; i < 5; ++i) tw.Step();
    EXPECT_EQ(g_callbacks, 1);
    EXPECT_NE(GameObject::Find("Marker"), nullptr);
    // The load has finished and Marker exists, yet the service does not list the scene under its
    // name.
    EXPECT_FALSE(scenes->ContainScene("PanelsTestScene"));
    EXPECT_FALSE(scenes->GetScene("PanelsTestScene").IsValid());
}

}  // namespace
}  // namespace gk
