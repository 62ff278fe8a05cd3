#pragma once
// Colour over a 0..1 parameter: colour keys and alpha keys, blended or stepped.
#include <vector>

#include "engine/core/Math.h"

namespace engine {

struct GradientColorKey {
    Color color = Color::white;
    float time = 0;
};

struct GradientAlphaKey {
    float alpha = 1;
    float time = 0;
};

enum class GradientMode : int32_t { Blend = 0, Fixed = 1 };

class Gradient {
public:
    // White, opaque.
    Gradient();

    GradientMode mode = GradientMode::Blend;

    // Keys are kept sorted by time (clamped to [0, 1]); an empty list stands for white / opaque.
    void SetKeys(std::vector<GradientColorKey> colorKeys, std::vector<GradientAlphaKey> alphaKeys);
    const std::vector<GradientColorKey>& colorKeys() const { return colorKeys_; }
    const std::vector<GradientAlphaKey>& alphaKeys() const { return alphaKeys_; }

    // t clamped to [0, 1]. Fixed mode takes the first key at or after t.
    Color Evaluate(float t) const;

    // A two-key gradient.
    static Gradient Between(const Color& from, const Color& to);

private:
    std::vector<GradientColorKey> colorKeys_;
    std::vector<GradientAlphaKey> alphaKeys_;
};

}  // namespace engine
