#include "framework/ComponentManager.h"

#include "engine/core/World.h"
#include "framework/EventComponent.h"
#include "framework/Logger.h"
#include "framework/NativeCallComponent.h"
#include "framework/ReusePoolComponent.h"
#include "framework/SDKComponent.h"
#include "framework/SceneComponent.h"
#include "framework/TimerComponent.h"
#include "framework/ViewComponent.h"

namespace gk {
namespace {

// The registry's class-level state, kept per world so that every world (every test) starts
// with no registry and an ended registry does not outlive its world.
class RegistryState final : public engine::WorldSystem {
public:
    explicit RegistryState(engine::World& world) {
        // The world is ending: its registry goes with it, and nothing may build a new one while
        // the remaining objects are torn down.
        world.OnEnd([this] {
            applicationIsQuitting = true;
            instance.Reset();
        });
    }
    engine::Ref<ComponentManager> instance;
    bool applicationIsQuitting = false;
};

RegistryState* State(bool create) {
    engine::World* world = engine::World::Current();
    if (!world) return nullptr;
    return create ? &world->GetSystem<RegistryState>() : world->FindSystem<RegistryState>();
}

struct HttpProvision {
    std::optional<std::type_index> key;
    ComponentManager::ServiceMaker make = nullptr;
};

HttpProvision& ProvidedHttp() {
    static HttpProvision provided;
    return provided;
}

}  // namespace

void ComponentManager::ProvideHttpService(std::type_index key, ServiceMaker make) {
    ProvidedHttp() = HttpProvision{key, make};
}

void GameManager::Awake() {
    engine::DontDestroyOnLoad(gameObject());
}

IComponent* ComponentManager::Entry::Get() const {
    if (owned) return owned.get();
    return dynamic_cast<IComponent*>(behaviour.Get());
}

bool ComponentManager::applicationIsQuitting() {
    RegistryState* state = State(false);
    return state && state->applicationIsQuitting;
}

ComponentManager* ComponentManager::Instance() {
    RegistryState* state = State(true);
    if (!state || state->applicationIsQuitting) return nullptr;
    if (!state->instance) {
        engine::World& world = engine::World::Get();
        engine::GameObject* go = engine::GameObject::Create("ComponentManager");
        ComponentManager* made = nullptr;
        {
            // A batch of its own, so the creation step runs before the next line even when the
            // first read comes from inside a scene build.
            engine::World::Batch batch(world);
            made = go->AddComponent<ComponentManager>();
        }
        state->instance = made;
        if (engine::GameObject* root = engine::GameObject::Find("GameManager")) {
            go->transform()->SetParent(root->transform(), true);
        }
    }
    return state->instance.Get();
}

template <typename Key, typename Service>
void ComponentManager::FilePlain() {
    components_->push_back(Entry{std::type_index(typeid(Key)), std::make_unique<Service>(), {}});
}

template <typename Key, typename Service>
void ComponentManager::FileBehaviour() {
    Service* service = gameObject()->AddComponent<Service>();
    components_->push_back(Entry{std::type_index(typeid(Key)), nullptr, service});
}

void ComponentManager::Awake() {
    components_.emplace();
    FileBehaviour<IEnumeratorComponent, IEnumeratorComponent>();
    if (const HttpProvision& http = ProvidedHttp(); http.key && http.make) {
        components_->push_back(Entry{*http.key, http.make(), {}});
    }
    FilePlain<ISDKComponent, SDKComponent>();
    FilePlain<INativeCallComponent, NativeCallComponent>();
    FilePlain<ILoggerCompoent, LoggerCompoent>();
    FileBehaviour<ITimerComponent, TimerComponent>();
    FilePlain<IReusePoolComponent, ReusePoolComponent>();
    FilePlain<IEventComponent, EventComponent>();
    FilePlain<ISceneComponent, SceneComponent>();
    FilePlain<IGUIComponent, ViewComponent>();
}

void ComponentManager::OnDestroy() {
    if (RegistryState* state = State(false)) {
        // Only the live registry ends the framework; a stray second one does not.
        if (state->instance.IsEmpty() || state->instance.controlBlock() == controlBlock()) {
            state->applicationIsQuitting = true;
        }
    }
}

void ComponentManager::JumpToMainScene() {
    ISceneComponent* scenes = GetGKComponent<ISceneComponent>();
    if (!scenes) return;
    scenes->LoadScene("Main", EventCallback<>(this, &ComponentManager::OnMainSceneLoaded), false);
}

void ComponentManager::OnMainSceneLoaded() {
    Logger::Log(LogColor::white, "加载场景成功!!");
    ComponentManager* registry = Instance();
    if (!registry) return;
    if (IGUIComponent* gui = registry->GetGKComponent<IGUIComponent>()) {
        gui->ShowUI(PanelConfig::UIMatchingFightPrefabPath, PanelHierarchy::View, nullptr, 0);
    }
}

}  // namespace gk
