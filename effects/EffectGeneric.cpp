/*
 * Places an effect at anchors of its target and keeps it there. Initialize resolves the two
 * anchors, raises a count and sets the pose once; Follow then copies position, rotation or both
 * through the follower it is given. A follower holds raw anchor pointers and reads them again when
 * its count differs from the effect's, so code that changes an anchor handle must raise the count
 * too.
 */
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
    // Raised before SetTransform, which stamps follower_ with the new count; a follower kept
    // elsewhere notices the difference at its next Follow.
    ++anchorsSet_;
    SetTransform();
}

void EffectGeneric::EffectUpdate() {
    Follow(*transform(), follower_);
}

void EffectGeneric::Follow(Transform& self, Follower& with) {
    // Once the target is gone or was reset, the effect keeps the pose it last had.
    if (!Target) return;
    if (with.anchorsSet != anchorsSet_) ReadAnchors(with);
    if (followPosition) SetPosition(self, with);
    if (followRotation) SetRotation(self, with);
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
    ReadAnchors(follower_);
    // The first placement sets both parts, whatever followPosition and followRotation say.
    SetPosition(self, follower_);
    SetRotation(self, follower_);
}

// The anchors' blocks stay while the effect's handles hold them, and those change only with the
// count.
void EffectGeneric::ReadAnchors(Follower& into) const {
    into.position = {positionAnchorTrans.controlBlock(), positionAnchorTrans.Get()};
    into.rotation = {rotationAnchorTrans.controlBlock(), rotationAnchorTrans.Get()};
    into.anchorsSet = anchorsSet_;
}

void EffectGeneric::SetPosition(Transform& self, Follower& with) {
    if (Transform* anchor = with.position.Get()) self.SetPosition(anchor->position());
}

void EffectGeneric::SetRotation(Transform& self, Follower& with) {
    Transform* anchor = with.rotation.Get();
    if (!anchor) return;
    const Quaternion to = anchor->rotation();
    const Transform* parent = self.parent();
    const Quaternion parentRotation = parent ? parent->rotation() : Quaternion::identity;
    Follower::RotationCopy& last = with.copy;
    // The comparison is exact, so even the smallest turn is copied. Checking the written value as
    // well means that a rotation changed by other code is overwritten on the next pass.
    if (last.valid && last.parentTransform == parent && engine::SameBits(last.anchor, to) &&
        engine::SameBits(last.parent, parentRotation) &&
        engine::SameBits(last.written, self.localRotation())) {
        return;
    }
    self.SetRotation(to);
    // The local rotation is read back after the write, since that is the value the next call
    // compares.
    last = {to, parentRotation, self.localRotation(), parent, true};
}

void EffectGeneric::StartEmission() {
    emission_.Start(*gameObject());
}

void EffectGeneric::StopEmission() {
    emission_.Stop(*gameObject());
}

}  // namespace EffectControl
