#pragma once
// Internal to the engine: the world's plumbing that the object model, routines and scenes call
// (registration, activation, routine scheduling, scene clearing). Gameplay code never needs it.
#include "engine/core/World.h"

namespace engine::detail {

struct WorldAccess {
    static void RegisterObject(World& w, GameObject* o, bool isTemplate) {
        w.RegisterObject(o, isTemplate);
    }
    static void OnComponentAdded(World& w, Component* c) { w.OnComponentAdded(c); }
    static void SetComponentEnabled(World& w, Component* c, bool on) {
        w.SetComponentEnabled(c, on);
    }
    static void SetObjectActive(World& w, GameObject* o, bool active) {
        w.SetObjectActive(o, active);
    }
    static void RefreshActivation(World& w, GameObject* o) { w.RefreshActivation(o); }
    static Coroutine StartRoutine(World& w, Behaviour* owner, IEnumerator routine) {
        return w.StartRoutine(owner, std::move(routine));
    }
    static void StopRoutine(World& w, Behaviour* owner, Coroutine routine) {
        w.StopRoutine(owner, routine);
    }
    static void StopRoutines(World& w, Behaviour* owner) { w.StopRoutines(owner); }
    static bool RoutineAlive(const World& w, uint64_t id) { return w.RoutineAlive(id); }
    static void AddDelayedCall(World& w, Behaviour* owner, std::function<void()> call, float delay,
                               float repeat) {
        w.AddDelayedCall(owner, std::move(call), delay, repeat);
    }
    static void CancelDelayedCalls(World& w, Behaviour* owner) { w.CancelDelayedCalls(owner); }
    static bool HasDelayedCalls(const World& w, const Behaviour* owner) {
        return w.HasDelayedCalls(owner);
    }
    static void ClearScene(World& w) { w.ClearScene(); }
    // Live scene objects with this name (null when there are none), for Find; and renames.
    static const std::vector<GameObject*>* Named(const World& w, std::string_view name) {
        return w.Named(name);
    }
    static void Rename(World& w, GameObject* o, std::string name);
    // Instantiate's steps: shells with their control blocks, component copies, links, placement.
    static GameObject* CloneObjectShell(World& w, const GameObject& original, ControlBlock* cb,
                                        bool asTemplate) {
        return w.CloneObjectShell(original, cb, asTemplate);
    }
    static void CloneComponents(World& w, const GameObject& original, GameObject& copy,
                                const CloneMap& blocks) {
        w.CloneComponents(original, copy, blocks);
    }
    static void LinkChild(World& w, GameObject* parent, GameObject* child) {
        w.LinkChild(parent, child);
    }
    static void PlaceClone(World& w, const GameObject& original, GameObject& root,
                           Transform* parent, bool worldPositionStays, bool hasPose,
                           const Vector3& position, const Quaternion& rotation) {
        w.PlaceClone(original, root, parent, worldPositionStays, hasPose, position, rotation);
    }
};

}  // namespace engine::detail
