#include "engine/core/Behaviour.h"

#include "engine/core/World.h"

namespace engine {

Behaviour::~Behaviour() = default;

Coroutine Behaviour::StartCoroutine(IEnumerator routine) {
    return World::Get().StartRoutine(this, std::move(routine));
}

void Behaviour::StopCoroutine(Coroutine routine) {
    if (routine) World::Get().StopRoutine(this, routine);
}

void Behaviour::StopAllCoroutines() {
    World::Get().StopRoutines(this);
}

void Behaviour::Invoke(std::function<void()> call, float seconds) {
    if (call) World::Get().AddDelayedCall(this, std::move(call), seconds, 0);
}

void Behaviour::InvokeRepeating(std::function<void()> call, float seconds, float repeatRate) {
    if (call) World::Get().AddDelayedCall(this, std::move(call), seconds, repeatRate);
}

void Behaviour::CancelInvoke() {
    World::Get().CancelDelayedCalls(this);
}

bool Behaviour::IsInvoking() const {
    return World::Get().HasDelayedCalls(this);
}

}  // namespace engine
