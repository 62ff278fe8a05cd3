#pragma once
// Behaviours: the components gameplay code writes, with per-frame and physics callbacks, stepped
// routines and delayed calls.
#include <functional>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"

namespace engine {

class Collision;
class Collider;

// A component with per-frame calls, stepped routines and delayed calls.
class Behaviour : public Component {
public:
    Behaviour() { behaviour_ = this; }
    Behaviour(const Behaviour& other) : Component(other) { behaviour_ = this; }
    ~Behaviour() override;

    // Once, before its first FixedUpdate or Update.
    virtual void Start() {}
    // Every frame; every frame after all updates; every fixed step before the physics step.
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    // The immediate-mode GUI pass, every frame.
    virtual void OnGUI() {}
    // Contact and trigger events of the physics step, for this object's colliders (or its body's).
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}

    // Runs the routine up to its first wait. Refused with a log line on an inactive object.
    Coroutine StartCoroutine(IEnumerator routine);
    // Stops one routine, or every routine of this behaviour (a routine may stop itself).
    void StopCoroutine(Coroutine routine);
    void StopAllCoroutines();

    // Delayed calls run in the routine phase; they end with the behaviour.
    void Invoke(std::function<void()> call, float seconds);
    // Calls after `seconds`, then every `repeatRate` seconds.
    void InvokeRepeating(std::function<void()> call, float seconds, float repeatRate);
    // Cancels every delayed call of this behaviour; whether any is still waiting.
    void CancelInvoke();
    bool IsInvoking() const;

    // Whether Start has run.
    bool started() const noexcept { return started_; }
    // Stepped routines held: running or waiting (a routine stopped inside a routine pass counts
    // until that pass ends).
    uint32_t routineCount() const noexcept { return routineCount_; }

private:
    friend class World;
    bool started_ = false;
    bool startQueued_ = false;
    uint32_t passIndex_[detail::kFrameCallKinds] =
        {};  // its slot in each of the world's frame-call lists it is in
    // Routine slots and delayed calls held for this behaviour: most have none, and then stopping
    // them costs nothing.
    uint32_t routineCount_ = 0;
    uint32_t delayedCount_ = 0;
};

}  // namespace engine
