/*
 * Evaluates a colour ramp from two independent key lists, one for colour and one for alpha.
 * SetKeys leaves both lists non-empty, clamped and sorted, and Evaluate depends on that when it
 * searches them and reads their ends.
 */
#include "engine/render/Gradient.h"

#include <algorithm>

namespace engine {

Gradient::Gradient() {
    SetKeys({{Color::white, 0}, {Color::white, 1}}, {{1, 0}, {1, 1}});
}

void Gradient::SetKeys(std::vector<GradientColorKey> colorKeys,
                       std::vector<GradientAlphaKey> alphaKeys) {
    if (colorKeys.empty()) colorKeys.push_back({Color::white, 0});
    if (alphaKeys.empty()) alphaKeys.push_back({1, 0});
    for (auto& k : colorKeys) k.time = Mathf::Clamp01(k.time);
    for (auto& k : alphaKeys) k.time = Mathf::Clamp01(k.time);
    // Sorting after clamping makes keys pushed to the same end equal in time, and the stable sort
    // then keeps them in the order given.
    std::stable_sort(colorKeys.begin(), colorKeys.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    std::stable_sort(alphaKeys.begin(), alphaKeys.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    colorKeys_ = std::move(colorKeys);
    alphaKeys_ = std::move(alphaKeys);
}

namespace {
// Index of the first key at or after t, or the count when none.
template <typename Keys>
size_t Upper(const Keys& keys, float t) {
    size_t i = 0;
    while (i < keys.size() && keys[i].time < t) ++i;
    return i;
}
}  // namespace

Color Gradient::Evaluate(float t) const {
    t = Mathf::Clamp01(t);
    Color c;
    size_t i = Upper(colorKeys_, t);
    if (i == 0) {
        c = colorKeys_.front().color;
    } else if (i == colorKeys_.size()) {
        c = colorKeys_.back().color;
    } else if (mode == GradientMode::Fixed) {
        c = colorKeys_[i].color;
    } else {
        const auto& a = colorKeys_[i - 1];
        const auto& b = colorKeys_[i];
        // Upper guarantees a.time < t <= b.time, so the divisor is above zero. Keys at 0.2 and 0.6
        // with t = 0.3 give a blend of 0.25.
        c = Color::Lerp(a.color, b.color, (t - a.time) / (b.time - a.time));
    }
    // The alpha keys are searched separately and overwrite whatever alpha the colour keys brought
    // along.
    size_t j = Upper(alphaKeys_, t);
    if (j == 0) {
        c.a = alphaKeys_.front().alpha;
    } else if (j == alphaKeys_.size()) {
        c.a = alphaKeys_.back().alpha;
    } else if (mode == GradientMode::Fixed) {
        c.a = alphaKeys_[j].alpha;
    } else {
        const auto& a = alphaKeys_[j - 1];
        const auto& b = alphaKeys_[j];
        c.a = Mathf::Lerp(a.alpha, b.alpha, (t - a.time) / (b.time - a.time));
    }
    return c;
}

Gradient Gradient::Between(const Color& from, const Color& to) {
    Gradient g;
    // Alpha is passed as its own keys because Evaluate ignores the alpha inside colour keys.
    g.SetKeys({{from, 0}, {to, 1}}, {{from.a, 0}, {to.a, 1}});
    return g;
}

}  // namespace engine
