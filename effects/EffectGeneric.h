#pragma once
// One effect placed at one anchor point of its target, optionally following it.
#include "effects/Effect.h"
#include "effects/EffectAnchor.h"
#include "effects/EffectEmission.h"

namespace EffectControl {

class EffectGeneric : public Effect {
public:
    void Play() override;
    void Finish() override;
    void Initialize(EffectArgs args) override;
    void EffectUpdate() override;
    void Modify(EffectArgs args) override;

    // Next to the manager's fields at the end of Effect, with the two the copy reads after
    // them: the per-frame pass over a following effect stays within about one line.
    bool followPosition = false;
    bool followRotation = false;

private:
    engine::Ref<engine::Transform> positionAnchorTrans;

public:
    EffectAnchorEnum positionAnchor = EffectAnchorEnum::Root;
    EffectAnchorEnum rotationAnchor = EffectAnchorEnum::Root;

    engine::Transform* positionAnchorTransform() const noexcept {
        return positionAnchorTrans.Get();
    }
    engine::Transform* rotationAnchorTransform() const noexcept {
        return rotationAnchorTrans.Get();
    }
    // EffectUpdate has nothing to do: it follows neither position nor rotation.
    bool followsNothing() const noexcept { return !followPosition && !followRotation; }
    // EffectUpdate's work, given the effect's own transform: the manager's per-frame pass keeps
    // it beside the effect and need not load the component to find it.
    void Follow(engine::Transform& self);
    // Engine use: asks for the memory Follow reads of the anchors (their blocks, then the
    // transforms), each once the step before has had time to arrive; only hints.
    void PrefetchAnchorBlocks() const noexcept {
        __builtin_prefetch(positionAnchorTrans.controlBlock());
        __builtin_prefetch(rotationAnchorTrans.controlBlock());
    }
    void PrefetchAnchors() const noexcept {
        if (const engine::Transform* t = positionAnchorTrans.Get()) t->PrefetchPose();
        if (const engine::Transform* t = rotationAnchorTrans.Get()) t->PrefetchPose();
    }

protected:
    void SetTransform();
    void SetRotation(engine::Transform& self);
    void SetPosition(engine::Transform& self);
    void StartEmission();
    void StopEmission();
    // The target's anchor point, or the target itself when it has no anchor set or the slot is
    // empty.
    engine::Ref<engine::Transform> ResolveAnchor(EffectAnchorEnum anchor) const;

private:
    engine::Ref<engine::Transform> rotationAnchorTrans;
    // What the last rotation copy read and wrote: most shots fly without turning, and copying
    // an unchanged rotation again (an inverse, a product and a normalisation) gives the same
    // local rotation, so it is skipped while the anchor, the parent and the written value stand.
    struct RotationCopy {
        engine::Quaternion anchor;
        engine::Quaternion parent;
        engine::Quaternion written;
        const engine::Transform* parentTransform = nullptr;
        bool valid = false;
    };
    RotationCopy rotationCopy_;
    ObjectEmission emission_;
};

}  // namespace EffectControl
