/*
 * Turns follow and look-at targets into a smoothed camera pose and lays a decaying shake over it.
 * Components enlist with the world's CameraSystem when enabled and leave when disabled. Each
 * OnAfterDestroy pass drops dead references and spent impulses, moves the live virtual cameras,
 * picks the best one, and only then lets the brains copy its pose plus the summed shake. Impulse
 * sources just queue an impulse; its offset is worked out from the clock at each read, so nothing
 * steps it.
 */
#include "engine/render/VirtualCamera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/PortableMath.h"
#include "engine/core/Random.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/CameraSystem.h"

namespace engine {

namespace {
CameraSystem* FindCameras() {
    World* w = World::Current();
    return w ? w->FindSystem<CameraSystem>() : nullptr;
}

// The fraction of the remaining gap to close this frame so that 99% is closed after `seconds`.
float DampFactor(float seconds, float dt) {
    // Zero, negative or NaN seconds close the whole gap at once. Otherwise -4.60517 is ln 0.01:
    // with seconds = 1 and dt = 0.5 the factor is 0.9, and two such frames leave 0.1 x 0.1 = 1% of
    // the gap, the same as one frame of 1 s.
    if (!(seconds > 0)) return 1;
    return 1 - portable::Exp(-4.60517f * dt / seconds);
}
}  // namespace

// ---------------------------------------------------------------- system

void CameraSystem::Add(Camera* c) {
    Ref<Camera> r(c);
    if (std::find(cameras_.begin(), cameras_.end(), r) == cameras_.end()) cameras_.push_back(r);
}
void CameraSystem::Remove(Camera* c) {
    std::erase(cameras_, Ref<Camera>(c));
}

std::vector<Camera*> CameraSystem::Cameras() const {
    std::vector<Camera*> out;
    for (const auto& r : cameras_) {
        if (Camera* c = r.Get(); c && c->isActiveAndEnabled()) out.push_back(c);
    }
    std::sort(out.begin(), out.end(),
              [](Camera* a, Camera* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    return out;
}

Camera* CameraSystem::Main() const {
    Camera* best = nullptr;
    for (const auto& r : cameras_) {
        Camera* c = r.Get();
        if (!c || !c->isActiveAndEnabled() || !c->gameObject()->CompareTag("MainCamera")) continue;
        if (!best || c->GetInstanceID() < best->GetInstanceID()) best = c;
    }
    return best;
}

uint64_t CameraSystem::Add(VirtualCamera* v) {
    Ref<VirtualCamera> r(v);
    if (std::find(virtualCameras_.begin(), virtualCameras_.end(), r) == virtualCameras_.end())
        virtualCameras_.push_back(r);
    // The count rises even when the camera was already listed, so each enabling gets a higher
    // number than the one before, which Best uses to break ties.
    return ++activations_;
}
void CameraSystem::Remove(VirtualCamera* v) {
    std::erase(virtualCameras_, Ref<VirtualCamera>(v));
}
void CameraSystem::Add(CameraBrain* b) {
    Ref<CameraBrain> r(b);
    if (std::find(brains_.begin(), brains_.end(), r) == brains_.end()) brains_.push_back(r);
}
void CameraSystem::Remove(CameraBrain* b) {
    std::erase(brains_, Ref<CameraBrain>(b));
}

VirtualCamera* CameraSystem::Best() const {
    VirtualCamera* best = nullptr;
    for (const auto& r : virtualCameras_) {
        VirtualCamera* v = r.Get();
        if (!v || !v->isLive()) continue;
        // Between equal priorities the camera enabled last wins: priorities 10 and 10 with
        // activations 3 and 5 pick the second.
        if (!best || v->priority > best->priority ||
            (v->priority == best->priority && v->activation() > best->activation()))
            best = v;
    }
    return best;
}

Vector3 CameraImpulse::OffsetAt(double now) const {
    double age = now - start;
    if (age < 0 || age >= duration || !(duration > 0)) return Vector3::zero;
    float u = static_cast<float>(age / duration);
    // The shake swells over the first tenth of its life, then falls off as a square: at u = 0.05
    // the envelope is 0.5 x 0.95 x 0.95, about 0.45, at u = 0.5 it is 0.25, and it nears 0 at the
    // end.
    float attack = Mathf::Min(1.0f, u / 0.1f);
    float envelope = attack * (1 - u) * (1 - u);
    float w = 2 * Mathf::PI * frequency * static_cast<float>(age);
    Vector3 along = velocity * portable::Sin(w + phase);
    Vector3 across =
        noiseAxis * (velocity.magnitude() * 0.5f * portable::Sin(w * 1.7f + noisePhase));
    return (along + across) * (amplitude * envelope);
}

void CameraSystem::AddImpulse(const CameraImpulse& impulse) {
    impulses_.push_back(impulse);
}

Vector3 CameraSystem::ImpulseOffset() const {
    double now = Time::timeAsDouble();
    Vector3 sum;
    for (const auto& i : impulses_) sum += i.OffsetAt(now);
    return sum;
}

void CameraSystem::OnAfterDestroy() {
    double now = Time::timeAsDouble();
    // Same cutoff as OffsetAt, so an impulse dropped here was already adding nothing.
    std::erase_if(impulses_, [now](const CameraImpulse& i) { return now - i.start >= i.duration; });
    std::erase_if(virtualCameras_, [](const auto& r) { return !r; });
    std::erase_if(brains_, [](const auto& r) { return !r; });
    std::erase_if(cameras_, [](const auto& r) { return !r; });

    float dt = Time::deltaTime();
    // Snapshots in kept buffers: a steady frame allocates nothing.
    virtualSnapshot_.assign(virtualCameras_.begin(), virtualCameras_.end());
    // Walking the copy keeps the iteration valid should virtualCameras_ change during an update;
    // each reference is looked up again before use.
    for (const auto& r : virtualSnapshot_) {
        if (VirtualCamera* v = r.Get(); v && v->isLive()) v->UpdatePose(dt);
    }
    virtualSnapshot_.clear();
    VirtualCamera* best = Best();
    Vector3 shake = ImpulseOffset();
    brainSnapshot_.assign(brains_.begin(), brains_.end());
    for (const auto& r : brainSnapshot_) {
        if (CameraBrain* b = r.Get(); b && b->isActiveAndEnabled()) b->Resolve(best, shake);
    }
    brainSnapshot_.clear();
}

// ---------------------------------------------------------------- virtual camera

void VirtualCamera::UpdatePose(float dt) {
    Transform* self = transform();
    Vector3 pos = self->position();
    if (Transform* f = Follow.Get()) {
        Vector3 offset = binding == Binding::Target ? f->rotation() * followOffset : followOffset;
        Vector3 desired = f->position() + offset;
        if (snap_) {
            pos = desired;
        } else {
            pos.x += (desired.x - pos.x) * DampFactor(damping.x, dt);
            pos.y += (desired.y - pos.y) * DampFactor(damping.y, dt);
            pos.z += (desired.z - pos.z) * DampFactor(damping.z, dt);
        }
        self->SetPosition(pos);
    }
    // Cleared even when there is no follow target, so one assigned later is eased towards, not
    // jumped to.
    snap_ = false;
    if (Transform* l = LookAt.Get()) {
        Vector3 at = l->position();
        // Only a real offset is added, so that a camera without one looks exactly at its target.
        if (lookAtOffset.sqrMagnitude() > 0) at += lookAtOffset;
        // Aims from the position just computed, not last frame's. Within a millionth of a unit of
        // the target there is no usable direction, and the old rotation stays.
        Vector3 dir = at - pos;
        if (dir.sqrMagnitude() > 1e-12f) self->SetRotation(Quaternion::LookRotation(dir));
    }
}

void VirtualCamera::OnEnable() {
    activation_ = World::Get().GetSystem<CameraSystem>().Add(this);
    snap_ = true;
}

void VirtualCamera::OnDisable() {
    if (CameraSystem* s = FindCameras()) s->Remove(this);
}

// ---------------------------------------------------------------- brain

Camera* CameraBrain::outputCamera() const {
    return GetComponent<Camera>();
}

void CameraBrain::Resolve(VirtualCamera* best, const Vector3& shake) {
    // Stored before the early return, so that active_ empties when no virtual camera is live.
    active_ = Ref<VirtualCamera>(best);
    if (!best) return;
    Transform* from = best->transform();
    // The shake is added to the brain's transform and not written back to best's, so the damping
    // does not work against it next frame.
    transform()->SetPositionAndRotation(from->position() + shake, from->rotation());
}

void CameraBrain::OnEnable() {
    World::Get().GetSystem<CameraSystem>().Add(this);
}

void CameraBrain::OnDisable() {
    if (CameraSystem* s = FindCameras()) s->Remove(this);
}

// ---------------------------------------------------------------- impulse

void ImpulseSource::GenerateImpulse() {
    GenerateImpulse(defaultVelocity);
}

void ImpulseSource::GenerateImpulse(float force) {
    GenerateImpulse(defaultVelocity * force);
}

void ImpulseSource::GenerateImpulse(const Vector3& velocity) {
    if (!Mathf::IsFinite(velocity) || !(duration > 0)) {
        Debug::LogWarning(fmt::format("Impulse on '{}' ignored: velocity {} over {} s",
                                      gameObject() ? gameObject()->name() : "?", velocity,
                                      duration));
        return;
    }
    RandomGenerator& rng = Random::Shake();
    CameraImpulse i;
    i.start = Time::timeAsDouble();
    i.duration = duration;
    i.amplitude = amplitude;
    i.frequency = frequency;
    i.velocity = velocity;
    // The cross product gives an axis at right angles to the velocity. A zero velocity, or a draw
    // nearly parallel to it, leaves almost no length to normalize, so a random direction stands
    // in.
    Vector3 axis = Vector3::Cross(velocity, rng.onUnitSphere());
    i.noiseAxis = axis.sqrMagnitude() > 1e-8f ? axis.normalized() : rng.onUnitSphere();
    i.phase = rng.Range(0.0f, 2 * Mathf::PI);
    i.noisePhase = rng.Range(0.0f, 2 * Mathf::PI);
    World::Get().GetSystem<CameraSystem>().AddImpulse(i);
}

}  // namespace engine
