#include "effects/EffectGeneric.h"

#include "effects/EffectEmission.h"

namespace EffectControl {

using engine::Quaternion;
using engine::Ref;
using engine::Transform;

Ref<Transform> EffectGeneric::ResolveAnchor(EffectAnchorEnum anchor) const {
    if (Transform* t = Target.Get()) {
        if (const EffectAnchor* set = t->GetComponent<EffectAnchor>()) {
            Ref<Transform> point = set->GetAnchor(anchor);
            if (point) return point;
        }
    }
    return Target;
}

void EffectGeneric::Initialize(EffectArgs args) {
    if (maintain) SetTimeRemnant(args.timeRemnant);
    Target = args.target;
    positionAnchorTrans = ResolveAnchor(positionAnchor);
    rotationAnchorTrans = ResolveAnchor(rotationAnchor);
    SetTransform();
}

void EffectGeneric::EffectUpdate() {
    Follow(*transform());
}

void EffectGeneric::Follow(Transform& self) {
    if (!Target) return;
    if (followPosition) SetPosition(self);
    if (followRotation) SetRotation(self);
}

void EffectGeneric::Modify(EffectArgs args) {
    SetTimeRemnant(args.timeRemnant);
}

void EffectGeneric::Play() {
    StartEmission();
}

void EffectGeneric::Finish() {
    StopEmission();
}

void EffectGeneric::SetTransform() {
    Transform& self = *transform();
    SetPosition(self);
    SetRotation(self);
}

void EffectGeneric::SetPosition(Transform& self) {
    if (Transform* anchor = positionAnchorTrans.Get()) self.SetPosition(anchor->position());
}

void EffectGeneric::SetRotation(Transform& self) {
    Transform* anchor = rotationAnchorTrans.Get();
    if (!anchor) return;
    const Quaternion to = anchor->rotation();
    const Transform* parent = self.parent();
    const Quaternion parentRotation = parent ? parent->rotation() : Quaternion::identity;
    RotationCopy& last = rotationCopy_;
    if (last.valid && last.parentTransform == parent && engine::SameBits(last.anchor, to) &&
        engine::SameBits(last.parent, parentRotation) &&
        engine::SameBits(last.written, self.localRotation())) {
        return;
    }
    self.SetRotation(to);
    last = {to, parentRotation, self.localRotation(), parent, true};
}

void EffectGeneric::StartEmission() {
    emission_.Start(*gameObject());
}

void EffectGeneric::StopEmission() {
    emission_.Stop(*gameObject());
}

}  // namespace EffectControl
