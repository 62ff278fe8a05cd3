#include "effects/EffectGeneric.h"

#include <cstring>

#include "effects/EffectEmission.h"

namespace EffectControl {

using engine::Quaternion;
using engine::Ref;
using engine::Transform;

namespace {
// Bit for bit: equal values that differ in the sign of a zero may round differently.
bool Same(const Quaternion& a, const Quaternion& b) {
    return std::memcmp(&a, &b, sizeof(Quaternion)) == 0;
}
}  // namespace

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
    if (!Target) return;
    if (followPosition) SetPosition();
    if (followRotation) SetRotation();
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
    SetPosition();
    SetRotation();
}

Transform* EffectGeneric::Self() {
    if (!self_.t) self_.t = transform();
    return self_.t;
}

void EffectGeneric::SetPosition() {
    if (Transform* anchor = positionAnchorTrans.Get()) Self()->SetPosition(anchor->position());
}

void EffectGeneric::SetRotation() {
    Transform* anchor = rotationAnchorTrans.Get();
    if (!anchor) return;
    Transform* self = Self();
    const Quaternion to = anchor->rotation();
    const Transform* parent = self->parent();
    const Quaternion parentRotation = parent ? parent->rotation() : Quaternion::identity;
    RotationCopy& last = rotationCopy_;
    if (last.valid && last.parentTransform == parent && Same(last.anchor, to) &&
        Same(last.parent, parentRotation) && Same(last.written, self->localRotation())) {
        return;
    }
    self->SetRotation(to);
    last = {to, parentRotation, self->localRotation(), parent, true};
}

void EffectGeneric::StartEmission() {
    emission_.Start(*gameObject());
}

void EffectGeneric::StopEmission() {
    emission_.Stop(*gameObject());
}

}  // namespace EffectControl
