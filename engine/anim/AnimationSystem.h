#pragma once
// Steps every enabled Animator and legacy Animation after the routines of each frame.
#include <vector>

#include "engine/core/World.h"

namespace engine {

class Animator;
class Animation;

class AnimationSystem final : public WorldSystem {
public:
    explicit AnimationSystem(World&) {}

    void Add(Animator* a);
    void Remove(Animator* a);
    void Add(Animation* a);
    void Remove(Animation* a);

    void OnAfterRoutines() override;

private:
    std::vector<Ref<Animator>> animators_;
    std::vector<Ref<Animation>> animations_;
    std::vector<Ref<Animator>> animatorSnapshot_;
    std::vector<Ref<Animation>> animationSnapshot_;
};

}  // namespace engine
