#include "effects/EffectGeneric.h"

#include "effects/EffectEmission.h"

namespace EffectControl {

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

void EffectGeneric::SetPosition() {
    if (Transform* anchor = positionAnchorTrans.Get()) transform()->SetPosition(anchor->position());
}

void EffectGeneric::SetRotation() {
    if (Transform* anchor = rotationAnchorTrans.Get()) transform()->SetRotation(anchor->rotation());
}

void EffectGeneric::StartEmission() {
    StartObjectEmission(*gameObject());
}

void EffectGeneric::StopEmission() {
    StopObjectEmission(*gameObject());
}

}  // namespace EffectControl
