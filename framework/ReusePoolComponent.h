/*
 * Declares pooling at two levels: a pool that finds objects by name, and a component that first
 * selects the pool by type. Both levels have virtual functions that work on scene objects and thin
 * templates over them that accept or return components. Conversion happens only in the two detail
 * helpers, so implementations never deal with component types.
 */
#pragma once
// Reuse pools: scene objects created once and handed out again. The pool only keeps in-use flags;
// it never creates, activates or destroys the objects.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/GameObject.h"
#include "framework/IComponent.h"

namespace gk {

enum class ReusePoolType : int32_t { GameObject = 0, UI = 1 };
// "GameObject", "UI"; the number in decimal for a value outside the enumeration.
std::string ReusePoolTypeName(ReusePoolType type);

namespace detail {
// Pools keep scene objects; a component stands for its object.
template <typename T>
engine::GameObject* AsPooledObject(T* t) {
    // The branch not taken is discarded at compile time, so a GameObject is never asked for its
    // own gameObject().
    if constexpr (std::is_same_v<T, engine::GameObject>) {
        return t;
    } else {
        return t ? t->gameObject() : nullptr;
    }
}
template <typename T>
T* FromPooledObject(engine::GameObject* go) {
    if constexpr (std::is_same_v<T, engine::GameObject>) {
        return go;
    } else {
        // Null passes through, which lets Get convert an empty pool result without a check of its
        // own.
        return go ? go->GetComponent<T>() : nullptr;
    }
}
}  // namespace detail

// The templates have other names than the virtual functions on purpose of lookup: an override of
// AddObject in a derived class would hide a base template also called AddObject, but leaves Add
// callable.
class IReusePool {
public:
    // Needed because the component destroys its pools through pointers to this base.
    virtual ~IReusePool() = default;
    virtual void AddObject(const std::string& name, engine::Ref<engine::GameObject> t) = 0;
    virtual engine::Ref<engine::GameObject> GetObject(const std::string& name) = 0;
    virtual void UseingObject(const engine::Ref<engine::GameObject>& t, bool isUseing) = 0;

    template <typename T>
    void Add(const std::string& name, T* t) {
        AddObject(name, detail::AsPooledObject(t));
    }
    template <typename T = engine::GameObject>
    T* Get(const std::string& name) {
        // The object is already marked in use when it is converted, so a successful Get must be
        // matched by Useing with false.
        return detail::FromPooledObject<T>(GetObject(name).Get());
    }
    template <typename T>
    void Useing(T* t, bool isUseing) {
        UseingObject(detail::AsPooledObject(t), isUseing);
    }
};

// An object listed under two names still has a single flag, so claiming it through one name makes
// it busy under the other as well.
class GameObjectPool : public IReusePool {
public:
    void AddObject(const std::string& name, engine::Ref<engine::GameObject> t) override;
    engine::Ref<engine::GameObject> GetObject(const std::string& name) override;
    void UseingObject(const engine::Ref<engine::GameObject>& t, bool useing) override;

    // Handles stay listed while in use; only the flag changes. The order within a list is the
    // search order.
    std::map<std::string, std::vector<engine::Ref<engine::GameObject>>> abMap;
    std::unordered_map<int32_t, bool> isUseingMap;  // by instance id; no entry means idle

private:
    // A null list stands for a name that was never added and yields an empty handle.
    engine::Ref<engine::GameObject> GetUsable(std::vector<engine::Ref<engine::GameObject>>* list);
};

class IReusePoolComponent : public IComponent {
public:
    virtual void AddObject(ReusePoolType, const std::string&, engine::Ref<engine::GameObject>,
                           bool) = 0;
    virtual engine::Ref<engine::GameObject> GetObject(ReusePoolType, const std::string&) = 0;
    virtual void UseingObject(ReusePoolType, const engine::Ref<engine::GameObject>&, bool) = 0;

    template <typename T>
    void Add(ReusePoolType poolType, const std::string& name, T* t, bool useing) {
        AddObject(poolType, name, detail::AsPooledObject(t), useing);
    }
    template <typename T = engine::GameObject>
    T* Get(ReusePoolType poolType, const std::string& name) {
        return detail::FromPooledObject<T>(GetObject(poolType, name).Get());
    }
    template <typename T>
    void Useing(ReusePoolType poolType, T* t, bool isUseing) {
        UseingObject(poolType, detail::AsPooledObject(t), isUseing);
    }
};

class ReusePoolComponent : public IReusePoolComponent {
public:
    ReusePoolComponent();
    void AddObject(ReusePoolType poolType, const std::string& name,
                   engine::Ref<engine::GameObject> t, bool useing) override;
    engine::Ref<engine::GameObject> GetObject(ReusePoolType poolType,
                                              const std::string& name) override;
    void UseingObject(ReusePoolType poolType, const engine::Ref<engine::GameObject>& t,
                      bool isUseing) override;

    // Owns the pools, so they end with the component or when their entry is erased.
    std::map<ReusePoolType, std::unique_ptr<IReusePool>> reusePoolMap;

private:
    // The result is borrowed from the map and is null for a type without an entry.
    IReusePool* Pool(ReusePoolType poolType) const;
};

}  // namespace gk
