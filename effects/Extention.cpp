/*
 * Colour helpers that rescale a colour to a given luma and recolour one key of a gradient.
 */
#include "effects/Extention.h"

#include "effects/GlobalEffectConfig.h"

engine::Color Extention::NormalizeTo(const engine::Color& color, float brightness) {
    const float luma = 0.299f * color.r + 0.587f * color.g + 0.114f * color.b;
    if (luma == 0.0f) return color;
    // Grey (0.5, 0.5, 0.5, 1) with brightness 1 has luma 0.5, so k is 2 and the result is (1, 1,
    // 1, 2): alpha scales too and nothing is clamped.
    const float k = brightness / luma;
    return engine::Color(color.r * k, color.g * k, color.b * k, color.a * k);
}

engine::Gradient& Extention::ModifyColorKey(engine::Gradient& gradient, int32_t index,
                                            const engine::Color& color) {
    // Edits copies and hands both lists back through SetKeys; a bad index throws before that,
    // leaving the gradient unchanged.
    std::vector<engine::GradientColorKey> colorKeys = gradient.colorKeys();
    std::vector<engine::GradientAlphaKey> alphaKeys = gradient.alphaKeys();
    if (index < 0 || static_cast<size_t>(index) >= colorKeys.size()) {
        throw std::out_of_range("Index was outside the bounds of the array. (colour key " +
                                std::to_string(index) + " of " + std::to_string(colorKeys.size()) +
                                ")");
    }
    const GlobalEffectConfig* config = GlobalEffectConfig::Instance();
    colorKeys[static_cast<size_t>(index)].color = config ? config->color_0 : color;
    gradient.SetKeys(std::move(colorKeys), std::move(alphaKeys));
    return gradient;
}
