#include "content/fight/Combatants.h"

namespace voltwing::content {

std::shared_ptr<const engine::AnimatorController> BossAnimatorController() {
    static const auto controller = std::make_shared<const engine::AnimatorController>();
    return controller;
}

}  // namespace voltwing::content
