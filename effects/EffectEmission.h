#pragma once
// Starting and stopping what an effect object emits: its particle systems (children included)
// and its trail. Objects without either are skipped silently; both calls are safe to repeat.
#include "engine/core/GameObject.h"

namespace EffectControl {

void StartObjectEmission(engine::GameObject& object);
// Emitted particles live out their lifetime; the trail stops and its points are cleared.
void StopObjectEmission(engine::GameObject& object);

}  // namespace EffectControl
