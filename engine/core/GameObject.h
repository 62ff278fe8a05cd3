#pragma once
// Scene objects: the named, tagged, layered things of a scene (and of templates), each owning a
// Transform and its components. Gameplay code creates, finds and queries them here.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/core/detail/ComponentCast.h"

namespace engine {

// A scene object: a name, tag, layer and active flag, a Transform and the components it owns.
class GameObject final : public Object {
public:
    // Creates a scene object in the current world, under `parent` if given. Objects created under
    // a template are part of that template.
    static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);
    // Creates the root of a new template: kept outside every scene, never updated or awakened.
    static GameObject* CreateTemplate(std::string name);

    ~GameObject() override;
    // Renames the object (Find sees the new name at once).
    void SetName(std::string name) override;

    // Its Transform: position, rotation, scale and place in the hierarchy.
    Transform* transform() const noexcept { return transform_; }

    // The tag ("Untagged" by default), for FindWithTag and CompareTag.
    const std::string& tag() const noexcept { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const noexcept { return tag_ == tag; }
    // The layer (0 to 31) that physics' collision matrix and query masks filter on.
    int32_t layer() const noexcept { return layer_; }
    // Layers are 0 to 31; other values are refused with a log line.
    void SetLayer(int32_t layer);

    // Activates or deactivates the object: OnEnable / OnDisable run at once below it, and an
    // inactive object's colliders leave physics and its routines stop.
    void SetActive(bool active);
    // Its own flag, and whether it and every ancestor are active.
    bool activeSelf() const noexcept { return activeSelf_; }
    bool activeInHierarchy() const noexcept { return activeInHierarchy_; }
    // Part of a template (inert: never updated or awakened).
    bool isTemplate() const noexcept { return isTemplate_; }
    // Marked by DontDestroyOnLoad: survives scene loads.
    bool isPersistent() const noexcept { return persistent_; }

    // Adds a new component of type T; outside a creation batch its Awake and OnEnable run now.
    template <typename T>
    T* AddComponent();
    // The first component of type T (or derived from it) on this object, or null.
    template <typename T>
    T* GetComponent() const;
    // The first T on this object or below it, depth first (active objects only unless asked).
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    // The first T on this object or its nearest ancestor that has one.
    template <typename T>
    T* GetComponentInParent() const;
    // Every T on this object, in the order they were added.
    template <typename T>
    std::vector<T*> GetComponents() const;
    // Every T on this object and below it, depth first.
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    // Every component, the Transform first; valid until a component is added or destroyed.
    using ComponentList = std::vector<std::unique_ptr<Component>,
                                      detail::SmallBlockAllocator<std::unique_ptr<Component>>>;
    const ComponentList& components() const noexcept { return components_; }

    // The first active scene object with this name ("a/b" looks a child path up from a root).
    static GameObject* Find(std::string_view name);
    // The first active scene object with this tag, and every one of them in creation order.
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

private:
    friend class World;
    friend class Transform;
    friend class Component;
    GameObject() = default;

    Component* AddComponentInternal(std::unique_ptr<Component> c, Component::CloneFn clone,
                                    uint8_t frameCalls = detail::kEveryFrameCall);
    void RefreshActiveInHierarchy(bool parentActive);

    Transform* transform_ = nullptr;
    ComponentList components_;
    std::string tag_ = "Untagged";
    int32_t layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool isTemplate_ = false;
    bool persistent_ = false;
    bool destroyPending_ = false;
    bool destroyed_ = false;
    World* world_ = nullptr;
    size_t worldIndex_ = 0;
    size_t nameIndex_ = 0;  // in the world's list of objects with its name
    bool indexed_ = false;
    uint64_t creationSeq_ = 0;
};

template <typename T>
T* GameObject::AddComponent() {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
    static_assert(!std::is_same_v<T, Transform>, "every object already has its Transform");
    Component::CloneFn clone = [](const Component& c) -> Component* {
        if constexpr (std::is_copy_constructible_v<T>) {
            return new T(static_cast<const T&>(c));
        } else {
            return nullptr;
        }
    };
    T* made = static_cast<T*>(
        AddComponentInternal(std::make_unique<T>(), clone, detail::FrameCallsOf<T>()));
    // A family of components may read calls of its own from the added type, as the frame passes
    // read theirs.
    if constexpr (requires { made->template ReadDeclaredCalls<T>(); })
        made->template ReadDeclaredCalls<T>();
    return made;
}

template <typename T>
T* GameObject::GetComponent() const {
    for (const auto& c : components_) {
        if (auto* t = detail::ComponentCast<T>(c.get())) return t;
    }
    return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
        if (auto* t = detail::ComponentCast<T>(c.get())) out.push_back(t);
    }
    return out;
}

template <typename T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_ && !isTemplate_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform_->children()) {
        if (T* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
    }
    return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy_ && !isTemplate_) return out;
    for (T* t : GetComponents<T>()) out.push_back(t);
    for (Transform* child : transform_->children()) {
        for (T* t : child->gameObject()->GetComponentsInChildren<T>(includeInactive)) {
            out.push_back(t);
        }
    }
    return out;
}

template <typename T>
T* GameObject::GetComponentInParent() const {
    for (const Transform* t = transform_; t; t = t->parent()) {
        if (T* c = t->gameObject()->GetComponent<T>()) return c;
    }
    return nullptr;
}

template <typename T>
T* Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}
template <typename T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return gameObject_->GetComponentInChildren<T>(includeInactive);
}
template <typename T>
T* Component::GetComponentInParent() const {
    return gameObject_->GetComponentInParent<T>();
}
template <typename T>
std::vector<T*> Component::GetComponents() const {
    return gameObject_->GetComponents<T>();
}
template <typename T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
    return gameObject_->GetComponentsInChildren<T>(includeInactive);
}

inline Transform* Component::transform() const noexcept {
    return transform_;
}

}  // namespace engine
