/*
 * Checks which services a registry holds while a TestWorld is alive, in what order, and that each
 * entry yields an object. A second, overlapping world then shows that the HTTP service is not
 * shared between registries.
 */
#include <gtest/gtest.h>

#include <typeindex>
#include <vector>

#include "engine/testing/TestWorld.h"
#include "framework/ComponentManager.h"
#include "framework/EventComponent.h"
#include "framework/Logger.h"
#include "framework/NativeCallComponent.h"
#include "framework/ReusePoolComponent.h"
#include "framework/SDKComponent.h"
#include "framework/SceneComponent.h"
#include "framework/TimerComponent.h"
#include "framework/ViewComponent.h"
#include "network/HttpComponent.h"

namespace gk {
namespace {

using engine::testing::TestWorld;

// The network layer hands the registry its HTTP service: every program that links the services
// gets the ten, the HTTP service second.
TEST(ComponentManager, FilesExactlyTheTenServicesInOrder) {
    TestWorld tw;
    ComponentManager* registry = ComponentManager::Instance();
    ASSERT_NE(registry, nullptr);

    // Position counts: index 1 must be IHttpComponent, so a service inserted earlier shifts every
    // later entry and fails each.
    const std::vector<std::type_index> expected = {
        typeid(IEnumeratorComponent), typeid(IHttpComponent),  typeid(ISDKComponent),
        typeid(INativeCallComponent), typeid(ILoggerCompoent), typeid(ITimerComponent),
        typeid(IReusePoolComponent),  typeid(IEventComponent), typeid(ISceneComponent),
        typeid(IGUIComponent)};
    const auto* entries = registry->Components();
    ASSERT_NE(entries, nullptr);
    // Fatal on a mismatch, because the loop indexes entries by the length of expected and would
    // read past a shorter list.
    ASSERT_EQ(entries->size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*entries)[i].key, expected[i]) << "entry " << i;
        EXPECT_NE((*entries)[i].Get(), nullptr) << "entry " << i;
    }
    EXPECT_NE(dynamic_cast<HttpComponent*>(registry->GetGKComponent<IHttpComponent>()), nullptr);
    // Each registry makes its own service.
    IHttpComponent* first = registry->GetGKComponent<IHttpComponent>();
    // tw is still in scope, so Instance() is asked again rather than reusing registry.
    TestWorld other;
    ComponentManager* second = ComponentManager::Instance();
    ASSERT_NE(second, nullptr);
    // Without this check a null service would pass the next comparison, since null also differs
    // from a non-null first.
    EXPECT_NE(second->GetGKComponent<IHttpComponent>(), nullptr);
    EXPECT_NE(second->GetGKComponent<IHttpComponent>(), first);
}

}  // namespace
}  // namespace gk
