#include "effects/EffectMultiParts.h"

#include "effects/EffectEmission.h"

namespace EffectControl {

using engine::Ref;
using engine::Transform;

void EffectMultiParts::Initialize(EffectArgs args) {
    if (maintain) SetTimeRemnant(args.timeRemnant);
    Target = args.target;
    InitializeAnchors();
    SetAllPartsPosition();
    SetAllPartsRotation();
}

void EffectMultiParts::InitializeAnchors() {
    if (parts.empty()) parts = {Ref<Transform>(transform())};
    const Transform* target = Target.Get();
    const EffectAnchor* set = target ? target->GetComponent<EffectAnchor>() : nullptr;
    anchorsTrans.clear();
    if (set && !anchors.empty()) {
        anchorsTrans.reserve(anchors.size());
        for (size_t i = 0; i < anchors.size(); ++i) {
            anchorsTrans.push_back(set->GetAnchor(anchors[i]));
            if (i >= parts.size()) continue;
            Transform* part = parts[i].Get();
            if (!part) continue;
            // A part whose anchor is missing is hidden; one reused on a target that has the
            // anchor shows again.
            part->gameObject()->SetActive(static_cast<bool>(anchorsTrans.back()));
        }
    } else {
        anchorsTrans.push_back(Target);
    }
}

void EffectMultiParts::EffectUpdate() {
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
