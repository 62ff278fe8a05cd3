/*
 * Forwards routines and delayed calls to the current world through WorldAccess. Each request
 * passes this behaviour as the owner, which lets stopping, cancelling and querying apply to it
 * alone.
 */
#include "engine/core/Behaviour.h"

#include "engine/core/detail/WorldAccess.h"

namespace engine {

using detail::WorldAccess;

Behaviour::~Behaviour() = default;

Coroutine Behaviour::StartCoroutine(IEnumerator routine) {
    return WorldAccess::StartRoutine(World::Get(), this, std::move(routine));
}

void Behaviour::StopCoroutine(Coroutine routine) {
    // An empty handle is ignored, so stopping a routine that was never started does nothing.
    if (routine) WorldAccess::StopRoutine(World::Get(), this, routine);
}

void Behaviour::StopAllCoroutines() {
    WorldAccess::StopRoutines(World::Get(), this);
}

void Behaviour::Invoke(std::function<void()> call, float seconds) {
    // The final 0 is the repeat interval and marks a single call; InvokeRepeating passes its rate
    // there.
    if (call) WorldAccess::AddDelayedCall(World::Get(), this, std::move(call), seconds, 0);
}

void Behaviour::InvokeRepeating(std::function<void()> call, float seconds, float repeatRate) {
    if (call) WorldAccess::AddDelayedCall(World::Get(), this, std::move(call), seconds, repeatRate);
}

void Behaviour::CancelInvoke() {
    WorldAccess::CancelDelayedCalls(World::Get(), this);
}

bool Behaviour::IsInvoking() const {
    return WorldAccess::HasDelayedCalls(World::Get(), this);
}

}  // namespace engine
