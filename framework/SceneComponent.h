#pragma once
// The scene loader: replaces the current scene in the background on the registry's routine
// runner and calls back once the new scene runs; a hold keeps the switch until released.
#include <memory>
#include <string>

#include "engine/core/Routine.h"
#include "engine/core/Scene.h"
#include "framework/EventCallback.h"
#include "framework/IComponent.h"

namespace gk {

class ISceneComponent : public IComponent {
public:
    virtual void LoadScene(const std::string&, EventCallback<>, bool) {}
    virtual bool ContainScene(const std::string&) { return false; }
    virtual engine::Scene GetScene(const std::string&) { return {}; }
    virtual void UnLoadScene(const std::string&, EventCallback<>) {}
    virtual void SetLoadStatus(bool) {}
};

class SceneComponent : public ISceneComponent {
public:
    void LoadScene(const std::string& name, EventCallback<> a, bool ifAnsy) override;
    bool ContainScene(const std::string& name) override;
    engine::Scene GetScene(const std::string& name) override;
    void UnLoadScene(const std::string& name, EventCallback<> a) override;
    void SetLoadStatus(bool status) override;

    // The most recent load; none before the first.
    std::shared_ptr<engine::AsyncOperation> async;

private:
    engine::IEnumerator _Load(std::string name, EventCallback<> action, bool ifAnsy);
};

}  // namespace gk
