/*
 * Runs each load as a routine on the registry's runner and reports back through a callback. The
 * routine shares its operation through async, which is how SetLoadStatus reaches a load that is
 * being held.
 */
#include "framework/SceneComponent.h"

#include "framework/ComponentManager.h"

namespace gk {

void SceneComponent::LoadScene(const std::string& name, EventCallback<> a, bool ifAnsy) {
    ComponentManager* registry = ComponentManager::Instance();
    auto* runner = registry ? registry->GetGKComponent<IEnumeratorComponent>() : nullptr;
    // Without a runner the request is dropped and the callback never runs.
    if (!runner) return;
    runner->StartIEnum(_Load(name, std::move(a), ifAnsy));
}

// Takes its arguments by value because the routine outlives the LoadScene call that started it.
engine::IEnumerator SceneComponent::_Load(std::string name, EventCallback<> action, bool ifAnsy) {
    std::shared_ptr<engine::AsyncOperation> op = engine::SceneManager::LoadSceneAsync(name);
    async = op;
    if (!op) co_return;  // unknown scene: the scene manager has logged it
    if (ifAnsy) op->allowSceneActivation = false;
    co_await op;
    co_await engine::WaitForEndOfFrame{};
    if (action) action();
}

bool SceneComponent::ContainScene(const std::string&) {
    return false;
}
engine::Scene SceneComponent::GetScene(const std::string&) {
    return {};
}
void SceneComponent::UnLoadScene(const std::string&, EventCallback<>) {}

void SceneComponent::SetLoadStatus(bool status) {
    // Affects only the latest load, since each new one replaces async.
    if (async) async->allowSceneActivation = status;
}

}  // namespace gk
