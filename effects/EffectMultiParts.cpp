/*
 * Places each part of an effect at the anchor with the same index on the target. Initialize
 * resolves the anchors into anchorsTrans, which the two placement loops then read together with
 * parts. EffectUpdate repeats the placement for whichever of position and rotation is followed,
 * while Play and Finish start and stop emission on the parts.
 */
#include "effects/EffectMultiParts.h"

#include "effects/EffectEmission.h"

namespace EffectControl {

using engine::Ref;
using engine::Transform;

void EffectMultiParts::Initialize(EffectArgs args) {
    if (maintain) SetTimeRemnant(args.timeRemnant);
    // Target must be set before InitializeAnchors, which looks up the anchors on it. The placement
    // below ignores the follow flags, so a non-following effect still starts at its anchors.
    Target = args.target;
    InitializeAnchors();
    SetAllPartsPosition();
    SetAllPartsRotation();
}

void EffectMultiParts::InitializeAnchors() {
    // Without authored parts the effect's own transform serves as the single part.
    if (parts.empty()) parts = {Ref<Transform>(transform())};
    // Parts hidden for a missing anchor in an earlier start show again; parts authored hidden
    // are left alone.
    for (const auto& hidden : hiddenParts_) {
        if (Transform* part = hidden.Get()) part->gameObject()->SetActive(true);
    }
    hiddenParts_.clear();
    const Transform* target = Target.Get();
    const EffectAnchor* set = target ? target->GetComponent<EffectAnchor>() : nullptr;
    anchorsTrans.clear();
    if (set && !anchors.empty()) {
        anchorsTrans.reserve(anchors.size());
        for (size_t i = 0; i < anchors.size(); ++i) {
            // Empty results are stored too, so that index i means the same slot in anchors, parts
            // and anchorsTrans.
            anchorsTrans.push_back(set->GetAnchor(anchors[i]));
            if (anchorsTrans.back() || i >= parts.size()) continue;
            Transform* part = parts[i].Get();
            // The effect's own object is activated by the manager after Initialize.
            if (!part || part == transform() || !part->gameObject()->activeSelf()) continue;
            part->gameObject()->SetActive(false);
            hiddenParts_.push_back(parts[i]);
        }
    } else {
        // With no anchor set or no anchor list, the target is the only entry: of three parts, only
        // the first is placed.
        anchorsTrans.push_back(Target);
    }
}

void EffectMultiParts::EffectUpdate() {
    // Once the target is gone, the parts stay where they were last placed.
    if (Target) SetAllTransform();
}

void EffectMultiParts::Modify(EffectArgs args) {
    SetTimeRemnant(args.timeRemnant);
}

void EffectMultiParts::Play() {
    PlayAllParts();
}

void EffectMultiParts::Finish() {
    FinishAllParts();
}

void EffectMultiParts::SetAllTransform() {
    if (followPosition) SetAllPartsPosition();
    if (followRotation) SetAllPartsRotation();
}

// Parts beyond the resolved anchors have no anchor and stay where they are.
void EffectMultiParts::SetAllPartsPosition() {
    for (size_t i = 0; i < parts.size() && i < anchorsTrans.size(); ++i) {
        Transform* part = parts[i].Get();
        Transform* anchor = anchorsTrans[i].Get();
        if (part && anchor) part->SetPosition(anchor->position());
    }
}

void EffectMultiParts::SetAllPartsRotation() {
    for (size_t i = 0; i < parts.size() && i < anchorsTrans.size(); ++i) {
        Transform* part = parts[i].Get();
        Transform* anchor = anchorsTrans[i].Get();
        if (part && anchor) part->SetRotation(anchor->rotation());
    }
}

void EffectMultiParts::PlayAllParts() {
    for (const auto& p : parts) {
        if (Transform* part = p.Get()) StartObjectEmission(*part->gameObject());
    }
}

void EffectMultiParts::FinishAllParts() {
    for (const auto& p : parts) {
        if (Transform* part = p.Get()) StopObjectEmission(*part->gameObject());
    }
}

}  // namespace EffectControl
