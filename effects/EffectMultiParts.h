#pragma once
// Several parts, each placed at its own anchor point of the target.
#include <vector>

#include "effects/Effect.h"
#include "effects/EffectAnchor.h"

namespace EffectControl {

class EffectMultiParts : public Effect {
public:
    void Play() override;
    void Finish() override;
    void Initialize(EffectArgs args) override;
    void EffectUpdate() override;
    void Modify(EffectArgs args) override;

    bool followPosition = false;
    bool followRotation = false;
    std::vector<EffectAnchorEnum> anchors;
    std::vector<engine::Ref<engine::Transform>> parts;

    const std::vector<engine::Ref<engine::Transform>>& anchorsTransforms() const noexcept {
        return anchorsTrans;
    }

protected:
    void InitializeAnchors();
    void SetAllTransform();
    void SetAllPartsRotation();
    void SetAllPartsPosition();
    void PlayAllParts();
    void FinishAllParts();

private:
    std::vector<engine::Ref<engine::Transform>> anchorsTrans;
    // Parts this effect hid because their anchor slot was empty.
    std::vector<engine::Ref<engine::Transform>> hiddenParts_;
};

}  // namespace EffectControl
