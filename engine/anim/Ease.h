#pragma once
// Easing curves: map linear progress in [0, 1] to eased progress (0 -> 0, 1 -> 1; Back and
// Elastic overshoot in between).
#include <cstdint>

namespace engine {

enum class Ease : int32_t {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};

// t is clamped to [0, 1].
float EaseValue(Ease ease, float t);
const char* EaseName(Ease ease);

}  // namespace engine
