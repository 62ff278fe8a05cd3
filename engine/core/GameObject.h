#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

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

    Transform* transform() const noexcept { return transform_; }

    const std::string& tag() const noexcept { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const noexcept { return tag_ == tag; }
    int32_t layer() const noexcept { return layer_; }
    // Layers are 0 to 31; other values are refused with a log line.
    void SetLayer(int32_t layer);

    void SetActive(bool active);
    bool activeSelf() const noexcept { return activeSelf_; }
    bool activeInHierarchy() const noexcept { return activeInHierarchy_; }
    bool isTemplate() const noexcept { return isTemplate_; }
    bool isPersistent() const noexcept { return persistent_; }

    template <typename T>
    T* AddComponent();
    template <typename T>
    T* GetComponent() const;
    template <typename T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <typename T>
    T* GetComponentInParent() const;
    template <typename T>
    std::vector<T*> GetComponents() const;
    template <typename T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    const std::vector<std::unique_ptr<Component>>& components() const noexcept {
        return components_;
    }

    // Active scene objects by name ("a/b" looks a child path up from a root).
    static GameObject* Find(std::string_view name);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

private:
    friend class World;
    friend class Transform;
    friend class Component;
    GameObject() = default;

    Component* AddComponentInternal(std::unique_ptr<Component> c, Component::CloneFn clone);
    void RefreshActiveInHierarchy(bool parentActive);

    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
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
    return static_cast<T*>(AddComponentInternal(std::make_unique<T>(), clone));
}

template <typename T>
T* GameObject::GetComponent() const {
    for (const auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    }
    return nullptr;
}

template <typename T>
std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_) {
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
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
    return gameObject_ ? gameObject_->transform() : nullptr;
}

}  // namespace engine
