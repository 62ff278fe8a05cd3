#pragma once
// The base of everything attached to a scene object: its object, transform and tag, the enabled
// switch, sibling lookups and the lifecycle callbacks the world calls.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class Behaviour;
class GameObject;
class Transform;
class World;

namespace detail {
// The per-frame calls a behaviour type declares itself rather than inheriting the empty ones,
// read from the type alone: the frame passes then never visit a behaviour for a call it leaves
// empty. A call it hides (a private or overloaded one) counts as declared.
enum FrameCall : uint8_t {
    kFixedUpdateCall = 1,
    kUpdateCall = 2,
    kLateUpdateCall = 4,
    kOnGUICall = 8,
    kEveryFrameCall = 15,
};
// How many frame calls there are: call bit 1 << i is pass i of the frame loop.
constexpr int kFrameCallKinds = 4;

// A call inherited unchanged from Behaviour has the base's member type.
using InheritedCall = void (Behaviour::*)();

template <typename T>
constexpr uint8_t FrameCallsOf() {
    constexpr bool fixed = requires {
        requires std::is_same_v<decltype(&T::FixedUpdate), InheritedCall>;
    };
    constexpr bool update = requires {
        requires std::is_same_v<decltype(&T::Update), InheritedCall>;
    };
    constexpr bool late = requires {
        requires std::is_same_v<decltype(&T::LateUpdate), InheritedCall>;
    };
    constexpr bool gui = requires {
        requires std::is_same_v<decltype(&T::OnGUI), InheritedCall>;
    };
    return static_cast<uint8_t>((fixed ? 0 : kFixedUpdateCall) | (update ? 0 : kUpdateCall) |
                                (late ? 0 : kLateUpdateCall) | (gui ? 0 : kOnGUICall));
}
}  // namespace detail

// Something attached to a scene object. The copy constructor resets engine state and copies the
// authored fields, so components need no hand-written copy code for Instantiate.
class Component : public Object {
public:
    Component() = default;
    Component(const Component& other)
        : Object(other), frameCalls_(other.frameCalls_), enabled_(other.enabled_) {}
    ~Component() override = default;

    // The object it is attached to, and that object's transform and tag.
    GameObject* gameObject() const noexcept { return gameObject_; }
    Transform* transform() const noexcept;
    const std::string& tag() const;
    bool CompareTag(std::string_view tag) const;

    // Behaviours and a few engine components can be switched off; switching fires OnEnable /
    // OnDisable when the object is active.
    bool enabled() const noexcept { return enabled_; }
    void SetEnabled(bool enabled);
    // Enabled, on an active scene object (what gets per-frame calls).
    bool isActiveAndEnabled() const noexcept;

    // The same lookups as on its GameObject.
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

    // Lifecycle, called by the world: Awake once when its batch closes, OnEnable / OnDisable as it
    // becomes active and enabled or stops being so, OnDestroy as it goes.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

    // Engine state, readable for diagnostics and the frame loop.
    bool awoken() const noexcept { return awoken_; }
    bool enableCalled() const noexcept { return enableCalled_; }

private:
    friend class GameObject;
    friend class World;
    friend class Behaviour;

    // Makes a copy of the most derived type; set by AddComponent<T>.
    using CloneFn = Component* (*)(const Component&);

    // The world asks this on every activation and destruction: cheaper than a dynamic_cast.
    Behaviour* AsBehaviour() const noexcept { return behaviour_; }

    GameObject* gameObject_ = nullptr;
    // Its object's transform, kept here: the per-frame code of shots reads nothing else of the
    // object, and each object is a heap block of its own.
    Transform* transform_ = nullptr;
    Behaviour* behaviour_ = nullptr;                // this, when it is a Behaviour
    uint8_t frameCalls_ = detail::kEveryFrameCall;  // set by AddComponent<T>; copies keep it
    CloneFn clone_ = nullptr;
    uint64_t creationSeq_ = 0;
    bool enabled_ = true;
    bool awoken_ = false;
    bool enableCalled_ = false;
    bool inBatch_ = false;
    bool destroyPending_ = false;
};

}  // namespace engine
