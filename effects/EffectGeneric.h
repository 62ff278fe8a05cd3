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

    // Next to the manager's fields at the end of Effect, with the count of anchor changes: the
    // per-frame pass reads nothing else of a following effect.
    bool followPosition = false;
    bool followRotation = false;

private:
    uint32_t anchorsSet_ = 0;  // grows whenever the anchors are set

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

    // What following reads of the anchors, as read at the effect's last anchor change, and what
    // its last rotation copy read and wrote: most shots fly without turning, and copying an
    // unchanged rotation again (an inverse, a product and a normalisation) gives the same local
    // rotation, so it is skipped while the anchor, the parent and the written value stand. The
    // manager keeps one for each live effect in a list of its own, so that a frame's pass reads
    // only the effect's few per-frame fields. A copy starts unread: anchors belong to one effect.
    struct Follower {
        struct Anchor {
            const engine::ControlBlock* block = nullptr;  // its liveness
            engine::Transform* transform = nullptr;
            engine::Transform* Get() const noexcept {
                return block && block->Alive() ? transform : nullptr;
            }
        };
        struct RotationCopy {
            engine::Quaternion anchor;
            engine::Quaternion parent;
            engine::Quaternion written;
            const engine::Transform* parentTransform = nullptr;
            bool valid = false;
        };
        static constexpr uint32_t kUnread = ~0u;

        Anchor position;
        Anchor rotation;
        RotationCopy copy;
        uint32_t anchorsSet = kUnread;  // the effect's count when the anchors were read

        Follower() = default;
        Follower(const Follower&) noexcept {}
        Follower& operator=(const Follower&) noexcept {
            *this = Follower();
            return *this;
        }
        // Moving keeps what was read: the manager's list moves its followers as it changes.
        Follower(Follower&&) noexcept = default;
        Follower& operator=(Follower&&) noexcept = default;
        // Asks for the anchors' memory: their blocks, or, once those have had time to arrive,
        // the transforms. Only hints.
        void PrefetchBlocks() const noexcept {
            __builtin_prefetch(position.block);
            __builtin_prefetch(rotation.block);
        }
        void PrefetchAnchors() const noexcept {
            if (const engine::Transform* t = position.Get()) t->PrefetchPose();
            if (const engine::Transform* t = rotation.Get()) t->PrefetchPose();
        }
    };
    // EffectUpdate's work, given the effect's own transform and a follower kept for it: the
    // manager's per-frame pass holds both beside the effect.
    void Follow(engine::Transform& self, Follower& with);

protected:
    void SetTransform();
    void StartEmission();
    void StopEmission();
    // The target's anchor point, or the target itself when it has no anchor set or the slot is
    // empty.
    engine::Ref<engine::Transform> ResolveAnchor(EffectAnchorEnum anchor) const;

private:
    void ReadAnchors(Follower& into) const;
    static void SetPosition(engine::Transform& self, Follower& with);
    static void SetRotation(engine::Transform& self, Follower& with);

    engine::Ref<engine::Transform> positionAnchorTrans;
    engine::Ref<engine::Transform> rotationAnchorTrans;
    // For EffectUpdate called outside the manager's pass.
    Follower follower_;
    ObjectEmission emission_;
};

}  // namespace EffectControl
