#pragma once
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
    Behaviour() = default;
    Behaviour(const Behaviour& other) : Component(other) {}
    ~Behaviour() override;

    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void FixedUpdate() {}
    virtual void OnGUI() {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}

    // Runs the routine up to its first wait. Refused with a log line on an inactive object.
    Coroutine StartCoroutine(IEnumerator routine);
    void StopCoroutine(Coroutine routine);
    void StopAllCoroutines();

    // Delayed calls run in the routine phase; they end with the behaviour.
    void Invoke(std::function<void()> call, float seconds);
    void InvokeRepeating(std::function<void()> call, float seconds, float repeatRate);
    void CancelInvoke();
    bool IsInvoking() const;

    bool started() const noexcept { return started_; }

private:
    friend class World;
    bool started_ = false;
    bool startQueued_ = false;
    size_t listIndexHint_ = 0;
    // Routine slots and delayed calls held for this behaviour: most have none, and then stopping
    // them costs nothing.
    uint32_t routineCount_ = 0;
    uint32_t delayedCount_ = 0;
};

}  // namespace engine
