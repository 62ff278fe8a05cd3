/*
 * Plays, emits and ages particles on the CPU, and runs the per-world list that steps particle
 * systems and trails. Play, Stop and Pause only set flags and counters; the work happens when
 * RenderSimulation::OnBeforeGUI calls Simulate, which moves the living particles, removes the
 * expired, then emits new ones through EmitOne. Systems join the list in OnEnable and leave it in
 * OnDisable, each remembering its slot. Nothing is simulated or emitted from there while the world
 * has no drawing system.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/render/RenderSimulation.h"
#include "engine/render/TrailRenderer.h"

namespace engine {

float MinMaxCurve::Evaluate(RandomGenerator& rng) const {
    // Only this mode consumes a random draw; a constant leaves the generator's sequence untouched.
    if (mode == Mode::TwoConstants) return rng.Range(constantMin, constantMax);
    return constantMax;
}

Color MinMaxGradient::Evaluate(RandomGenerator& rng) const {
    // One draw serves all channels, so the result lies on the line between the two colours.
    if (mode == Mode::TwoColors) return Color::Lerp(colorMin, colorMax, rng.value());
    return colorMax;
}

namespace {
// The systems of an active object and its active descendants, walked in place: every effect
// plays and stops through here, and a gathered list would allocate each time (and a
// dynamic_cast a component cost more than the cached type test).
template <typename Fn>
void ForSystemsBelow(const GameObject& go, Fn& fn) {
    // An inactive object cuts off its whole subtree. Templates pass, though they are not active.
    if (!go.activeInHierarchy() && !go.isTemplate()) return;
    for (const auto& c : go.components()) {
        if (auto* p = detail::ComponentCast<ParticleSystem>(c.get())) fn(*p);
    }
    for (Transform* child : go.transform()->children()) ForSystemsBelow(*child->gameObject(), fn);
}
}  // namespace

template <typename Fn>
void ParticleSystem::ForHierarchy(bool withChildren, Fn&& fn) {
    // The system itself is acted on whatever its active state; the filter applies to descendants
    // only.
    fn(*this);
    if (!withChildren) return;
    for (Transform* child : transform()->children()) ForSystemsBelow(*child->gameObject(), fn);
}

void ParticleSystem::PlaySelf() {
    // Resuming keeps the clock, the delay and the burst counts where the pause left them.
    if (paused_) {
        paused_ = false;
        return;
    }
    // A system that has finished emitting but still has live particles gets past this and
    // restarts, keeping those particles.
    if (playing_ && emitting_) return;
    playing_ = emitting_ = true;
    time_ = 0;
    emitCarry_ = 0;
    delayLeft_ = 0;
    delayDrawn_ = false;
    burstsFired_.assign(emission.bursts.size(), 0);
}

void ParticleSystem::Play(bool withChildren) {
    ForHierarchy(withChildren, [](ParticleSystem& p) { p.PlaySelf(); });
}

// With StopEmitting the particles live on: Simulate still moves and ages them while playing_ is
// false. Stopping also lifts a pause, so frozen particles move again.
void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
    ForHierarchy(withChildren, [behavior](ParticleSystem& p) {
        p.playing_ = p.emitting_ = p.paused_ = false;
        if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) p.particles_.clear();
    });
}

void ParticleSystem::Pause(bool withChildren) {
    ForHierarchy(withChildren, [](ParticleSystem& p) {
        if (p.playing_) p.paused_ = true;
    });
}

void ParticleSystem::Clear(bool withChildren) {
    ForHierarchy(withChildren, [](ParticleSystem& p) { p.particles_.clear(); });
}

void ParticleSystem::Emit(int32_t count) {
    World* w = World::Current();
    if (!w || !w->HasDrawingSystem()) return;
    for (int32_t i = 0; i < count; ++i) EmitOne(Random::Cosmetic());
}

void ParticleSystem::EmitOne(RandomGenerator& rng) {
    // At the cap the particle is dropped before any random draw is made.
    if (static_cast<int32_t>(particles_.size()) >= main.maxParticles) return;
    Vector3 pos = Vector3::zero, dir = Vector3::forward;
    if (shape.enabled) {
        switch (shape.shapeType) {
            case ParticleSystemShapeType::Sphere:
            case ParticleSystemShapeType::Hemisphere: {
                dir = rng.onUnitSphere();
                if (shape.shapeType == ParticleSystemShapeType::Hemisphere && dir.z < 0)
                    dir.z = -dir.z;
                // The cube root spreads points evenly through the volume: a draw of 0.125 lands at
                // half the radius, inside which lies an eighth of the sphere.
                pos = dir * (shape.radius * std::cbrt(rng.value()));
                break;
            }
            case ParticleSystemShapeType::Cone: {
                Vector2 c = rng.insideUnitCircle();
                pos = Vector3(c.x, c.y, 0) * shape.radius;
                // The direction tilts with the distance from the axis: straight ahead at the
                // centre, the full angle at the rim. The clamp keeps the tangent finite and
                // positive short of 90 degrees.
                float spread = std::tan(Mathf::Clamp(shape.angle, 0.0f, 89.0f) * Mathf::Deg2Rad);
                dir = (Vector3::forward + Vector3(c.x, c.y, 0) * spread).normalized();
                break;
            }
            case ParticleSystemShapeType::Circle: {
                Vector2 c = rng.insideUnitCircle();
                pos = Vector3(c.x, c.y, 0) * shape.radius;
                Vector3 out(c.x, c.y, 0);
                // A point at the very centre has no outward direction, so it goes right.
                dir = out.sqrMagnitude() > 1e-12f ? out.normalized() : Vector3::right;
                break;
            }
        }
        pos += shape.position;
    }
    Particle p;
    float speed = main.startSpeed.Evaluate(rng);
    // The floor keeps the division by lifetime in Simulate away from zero.
    p.lifetime = p.remaining = std::max(main.startLifetime.Evaluate(rng), 1e-4f);
    p.size = main.startSize.Evaluate(rng);
    p.startColor = p.color = main.startColor.Evaluate(rng);
    // World particles are placed once and no longer follow the object; local ones stay in its
    // space.
    if (main.simulationSpace == ParticleSystemSimulationSpace::World) {
        p.position = transform()->TransformPoint(pos);
        p.velocity = transform()->TransformDirection(dir) * speed;
    } else {
        p.position = pos;
        p.velocity = dir * speed;
    }
    particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
    if (paused_) return;
    dt *= main.simulationSpeed;
    // Written as a negation so that a NaN step is rejected along with zero and negative ones.
    if (!(dt > 0)) return;
    RandomGenerator& rng = Random::Cosmetic();

    const Vector3 gravity = Vector3(0, -9.81f, 0) * main.gravityModifier;
    for (Particle& p : particles_) {
        p.remaining -= dt;
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        // With lifetime 5 and 4 seconds remaining the gradient is read at 0.2. On a particle's
        // last step the value can exceed 1, which Evaluate clamps.
        if (colorOverLifetime.enabled)
            p.color = p.startColor * colorOverLifetime.color.Evaluate(1 - p.remaining / p.lifetime);
    }
    // Expired particles go before emission, so their room under maxParticles can be reused in the
    // same step.
    std::erase_if(particles_, [](const Particle& p) { return p.remaining <= 0; });
    if (!playing_) return;

    // The delay is drawn once per start, since PlaySelf resets the flag; loops do not wait again.
    if (!delayDrawn_) {
        delayDrawn_ = true;
        delayLeft_ = std::max(main.startDelay.Evaluate(rng), 0.0f);
    }
    if (delayLeft_ > 0) {
        delayLeft_ -= dt;
        if (delayLeft_ > 0) return;
        // Only the time beyond the delay counts: 0.1 left and a step of 0.25 leave 0.15 to emit
        // in.
        dt = -delayLeft_;
        delayLeft_ = 0;
    }
    // The floor also keeps the fmod below from dividing by zero.
    const float duration = std::max(main.duration, 0.05f);
    float to = time_ + dt;
    if (emitting_ && emission.enabled) {
        // The fraction carries over: at rate 10 and steps of 0.25, 2.5 emits 2 and keeps 0.5, and
        // the next step reaches 3.
        emitCarry_ += std::max(emission.rateOverTime.Evaluate(rng), 0.0f) * dt;
        auto n = static_cast<int32_t>(emitCarry_);
        emitCarry_ -= static_cast<float>(n);
        for (int32_t i = 0; i < n; ++i) EmitOne(rng);
        // The burst list may have changed since Play; resizing keeps the counts of the entries
        // that remain.
        burstsFired_.resize(emission.bursts.size(), 0);
        for (size_t b = 0; b < emission.bursts.size(); ++b) {
            const Burst& burst = emission.bursts[b];
            // Without a positive interval, a burst with cycleCount 0 would never leave the loop
            // below.
            float interval = std::max(burst.repeatInterval, 0.01f);
            while (burst.cycleCount == 0 || burstsFired_[b] < burst.cycleCount) {
                float at = burst.time + interval * static_cast<float>(burstsFired_[b]);
                // There is no lower bound, so a burst whose time was passed over is caught up
                // here, including those at the start of a cycle after a wrap.
                if (at >= to || at >= duration) break;
                ++burstsFired_[b];
                for (int32_t i = 0; i < burst.count; ++i) EmitOne(rng);
            }
        }
    }
    time_ = to;
    if (time_ >= duration) {
        if (main.loop) {
            // The overshoot is kept: 5.1 in a cycle of 5 continues at 0.1.
            time_ = std::fmod(time_, duration);
            burstsFired_.assign(emission.bursts.size(), 0);
        } else {
            time_ = duration;
            emitting_ = false;
        }
    }
    // A finished one-shot counts as playing until its last particle dies.
    if (!emitting_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::OnEnable() {
    World::Get().GetSystem<RenderSimulation>().Add(this);
    if (main.playOnAwake) PlaySelf();
}

void ParticleSystem::OnDisable() {
    playing_ = emitting_ = paused_ = false;
    particles_.clear();
    if (World* w = World::Current()) {
        if (auto* s = w->FindSystem<RenderSimulation>()) s->Remove(this);
    }
}

// ---------------------------------------------------------------- simulation

// Each item keeps its slot, so joining and leaving cost the same however many effects are alive
// (a search and erase of the list made a storm of short-lived shots quadratic).
template <typename T>
void RenderSimulation::Enlist(List<T>& list, T* item) {
    auto& slots = list.slots;
    // The slot number alone proves nothing, as it starts at 0 and can be stale; the item counts as
    // listed only if that slot refers to it.
    if (item->simSlot_ < slots.size() && slots[item->simSlot_].Get() == item) return;
    // A full list whose empty slots are a good part of it closes up instead of growing: a steady
    // storm then allocates nothing once its list has grown to fit.
    if (slots.size() == slots.capacity() && list.holes * 4 >= slots.size()) CloseUp(list);
    item->simSlot_ = slots.size();
    slots.emplace_back(item);
}

template <typename T>
void RenderSimulation::Delist(List<T>& list, T* item) {
    auto& slots = list.slots;
    // The same check makes a second removal harmless, so a hole is not counted twice.
    if (item->simSlot_ >= slots.size() || slots[item->simSlot_].Get() != item) return;
    slots[item->simSlot_].Reset();
    ++list.holes;
}

template <typename T>
void RenderSimulation::Compact(List<T>& list) {
    // Closes up only when more than half the slots are empty: 6 holes in 10 do it, 5 do not.
    if (list.holes * 2 > list.slots.size()) CloseUp(list);
}

// Slides the remaining items down in order and updates their slot numbers. Shrinking a vector with
// resize keeps its capacity, so later additions can reuse the memory.
template <typename T>
void RenderSimulation::CloseUp(List<T>& list) {
    auto& slots = list.slots;
    size_t kept = 0;
    for (size_t i = 0; i < slots.size(); ++i) {
        T* item = slots[i].Get();
        if (!item) continue;
        if (kept != i) {
            item->simSlot_ = kept;
            slots[kept] = std::move(slots[i]);
        }
        ++kept;
    }
    slots.resize(kept);
    list.holes = 0;
}

void RenderSimulation::Add(ParticleSystem* p) {
    Enlist(particles_, p);
}
void RenderSimulation::Remove(ParticleSystem* p) {
    Delist(particles_, p);
}
void RenderSimulation::Add(TrailRenderer* t) {
    Enlist(trails_, t);
}
void RenderSimulation::Remove(TrailRenderer* t) {
    Delist(trails_, t);
}

void RenderSimulation::OnBeforeGUI() {
    // Compaction precedes the drawing check, so lists also shrink in a world that is not drawn,
    // and precedes the loops, which need the slots to stay put.
    Compact(particles_);
    Compact(trails_);
    if (!world_.HasDrawingSystem()) return;
    float dt = Time::deltaTime();
    for (auto& r : particles_.slots) {
        if (ParticleSystem* p = r.Get(); p && p->isActiveAndEnabled()) p->Simulate(dt);
    }
    double now = Time::timeAsDouble();
    for (auto& r : trails_.slots) {
        if (TrailRenderer* t = r.Get(); t && t->isActiveAndEnabled()) t->Record(now);
    }
}

}  // namespace engine
