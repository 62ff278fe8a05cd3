#pragma once
// The registry of framework services. It comes into being on the first Instance() read, builds
// its ten services in a fixed order and hands them out by the interface type they were filed
// under. Once its scene object is destroyed it stays ended for the rest of the world's life.
#include <memory>
#include <optional>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/core/Behaviour.h"
#include "framework/IComponent.h"

namespace gk {

// Runs the stepped routines of services that are not behaviours, so they run on the main thread
// and end with the registry's scene object.
class IEnumeratorComponent : public engine::Behaviour, public IComponent {
public:
    engine::Coroutine StartIEnum(engine::IEnumerator routine) {
        return StartCoroutine(std::move(routine));
    }
};

// The persistent root object's behaviour: the registry's scene object is placed under it.
class GameManager : public engine::Behaviour {
public:
    void Awake() override;
};

class ComponentManager : public engine::Behaviour {
public:
    ComponentManager() = default;
    // The services are engine state of one registry; a copy would be a second registry.
    ComponentManager(const ComponentManager&) = delete;

    // Creates the registry on first use; none once it has ended.
    static ComponentManager* Instance();

    // The HTTP service is the registry's second, after the routine runner, but it lives a layer
    // above (network/), which hands over its maker and filing key from a static initializer of
    // its own (the services target links it whole). Registries built from then on file it; one
    // built without it files the other nine.
    using ServiceMaker = std::unique_ptr<IComponent> (*)();
    static void ProvideHttpService(std::type_index key, ServiceMaker make);
    // True once the registry's scene object has been destroyed in this world.
    static bool applicationIsQuitting();

    // The service filed under T (an interface such as IEventComponent), or null before the
    // creation step has run or when none is filed; cheap enough to call whenever it is needed.
    template <typename T>
    T* GetGKComponent() const {
        if (!components_) return nullptr;
        for (const auto& entry : *components_) {
            if (entry.key == std::type_index(typeid(T))) return dynamic_cast<T*>(entry.Get());
        }
        return nullptr;
    }

    // One filed service. Behaviour services are owned by the registry's scene object.
    struct Entry {
        std::type_index key;
        std::unique_ptr<IComponent> owned;
        engine::Ref<engine::Component> behaviour;
        IComponent* Get() const;
    };
    // The services in filing order; none before the creation step has run.
    const std::vector<Entry>* Components() const { return components_ ? &*components_ : nullptr; }

    void Awake() override;
    void OnDestroy() override;

private:
    friend struct ComponentManagerTestAccess;
    template <typename Key, typename Service>
    void FilePlain();
    template <typename Key, typename Service>
    void FileBehaviour();
    void JumpToMainScene();
    void OnMainSceneLoaded();

    std::optional<std::vector<Entry>> components_;
};

}  // namespace gk
