#include "effects/Effect.h"

#include <cmath>

#include "effects/EffectManager.h"
#include "engine/platform/OneShotTimer.h"

namespace EffectControl {

Effect::Effect(const Effect& other)
    : engine::Behaviour(other),
      effectName_(other.effectName_),
      lateUpdates_(other.lateUpdates_),
      despawnCountdown(other.despawnCountdown),
      maintain(other.maintain),
      FinishWhenLostTarget(other.FinishWhenLostTarget),
      DetachWhenFinish(other.DetachWhenFinish),
      updateFrom_(other.updateFrom_) {}

Effect::Effect() = default;
Effect::~Effect() = default;

void Effect::SetName(std::string name) {
    effectName_ = name;
    engine::Behaviour::SetName(std::move(name));
}

void Effect::AutoDespawn() {
    // A negative interval cannot be timed; it ends the effect at once like 0.
    if (!(despawnCountdown > 0)) {
        EffectManager::AddToDespawnBuffer(this);
        return;
    }
    finished = true;
    // No interval that long can be timed; the effect lingers until something despawns it.
    if (!std::isfinite(despawnCountdown)) return;
    EffectManager* manager = EffectManager::Instance();
    // The worker thread sees only the hand-over queue and plain numbers, never a handle.
    std::shared_ptr<DespawnHandOver> handOver = manager->handOver();
    const int32_t id = GetInstanceID();
    const uint64_t generation = generation_;
    despawnTimer_ = std::make_unique<engine::OneShotTimer>(
        static_cast<double>(despawnCountdown) * 1000.0,
        [handOver, id, generation] { handOver->Push(id, generation); });
    manager->timed_[id] = engine::Ref<Effect>(this);
    despawnTimer_->Start();
}

void Effect::SetParent(engine::Transform* parent) {
    engine::Transform* self = transform();
    if (!self || !parent) return;
    self->SetParent(parent, true);
    self->SetLocalPosition(engine::Vector3(0, 0, 0));
    self->SetLocalRotation(engine::Quaternion::identity);
    self->SetLocalScale(engine::Vector3(1, 1, 1));
}

void Effect::SetTransform(engine::Transform* origin, const engine::Transform* target) {
    if (!origin || !target) return;
    origin->SetPosition(target->position());
    origin->SetRotation(target->rotation());
}

}  // namespace EffectControl
