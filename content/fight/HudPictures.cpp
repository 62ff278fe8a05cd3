// The HUD's pictures, drawn in code: white shapes whose alpha is the shape, so each image's own
// colour tints them.
#include <cmath>
#include <functional>
#include <string>

#include "engine/core/Math.h"
#include "engine/render/Texture.h"

namespace voltwing::content {
namespace {

using engine::Mathf;

constexpr int32_t kSide = 128;

uint8_t Byte(float unit) {
    return static_cast<uint8_t>(Mathf::Clamp01(unit) * 255 + 0.5f);
}

// `coverage(x, y)` in [-1, 1] from the centre, y up; answers alpha in [0, 1]. `shade(x, y)` is
// the grey of the picture's colour there (white by default), which the image's colour tints.
void Register(const char* name, const std::function<float(float, float)>& coverage,
              const std::function<float(float, float)>& shade = {}, int32_t width = kSide) {
    engine::TextureData t;
    t.width = width;
    t.height = kSide;
    t.rgba.reserve(static_cast<size_t>(width) * kSide * 4);
    for (int32_t row = 0; row < kSide; ++row) {
        for (int32_t col = 0; col < width; ++col) {
            const float x = (static_cast<float>(col) + 0.5f) / static_cast<float>(width) * 2 - 1;
            const float y = 1 - (static_cast<float>(row) + 0.5f) / kSide * 2;
            const uint8_t grey = shade ? Byte(shade(x, y)) : 255;
            t.rgba.insert(t.rgba.end(), {grey, grey, grey, Byte(coverage(x, y))});
        }
    }
    engine::Textures::Register(name, std::move(t));
}

// Distance outside a rounded rectangle of half-sides `halfX`, `halfY` and corner radius `r`
// (negative inside).
float RoundedRect(float x, float y, float halfX, float halfY, float r) {
    const float qx = std::fabs(x) - halfX + r, qy = std::fabs(y) - halfY + r;
    const float ox = Mathf::Max(qx, 0.0f), oy = Mathf::Max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + Mathf::Min(Mathf::Max(qx, qy), 0.0f) - r;
}

float RoundedBox(float x, float y, float half, float r) {
    return RoundedRect(x, y, half, half, r);
}

// One pixel of soft edge at this resolution.
float Edge(float distance) {
    return Mathf::Clamp01(0.5f - distance * kSide * 0.5f);
}

float Disc(float x, float y, float cx, float cy, float radius) {
    return Edge(std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - radius);
}

// A panel: a translucent body inside a bright rim.
float Panel(float x, float y) {
    const float d = RoundedBox(x, y, 0.97f, 0.25f);
    return Edge(d) * (d > -0.06f ? 1.0f : 0.8f);
}

// The ending banner's button is three times as wide as it is high and drawn at that shape, so its
// rim is as thick at the sides as at the top and its corners stay round. Its body is opaque (the
// wreck behind it must not show through a control), lit from above, inside a bright rim.
// Distances are in units of half the picture's height, as Edge expects.
constexpr int32_t kWideButton = 3;
float WideButtonDistance(float x, float y) {
    return RoundedRect(x * kWideButton, y, static_cast<float>(kWideButton) - 0.03f, 0.97f, 0.35f);
}
float WideButton(float x, float y) {
    return Edge(WideButtonDistance(x, y));
}
float WideButtonShade(float x, float y) {
    return WideButtonDistance(x, y) > -0.09f ? 1.0f : 0.72f + 0.16f * y;
}

const bool registered = [] {
    Register("MissileButton", Panel);
    Register("RetryButton", WideButton, WideButtonShade, kSide * kWideButton);
    Register("PanelBackground", Panel);
    Register("MissileProgress", [](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        return Edge(r - 0.98f) * Edge(0.84f - r);
    });
    Register("Glow", [](float x, float y) {
        const float r = std::sqrt(x * x + y * y);
        return std::pow(Mathf::Clamp01(1 - r), 2.0f);
    });
    Register("Round", [](float x, float y) { return Disc(x, y, 0, 0, 0.9f); });
    Register("GunPlain", [](float x, float y) { return Disc(x, y, 0, 0, 0.3f); });
    Register("GunHuge", [](float x, float y) { return Disc(x, y, 0, 0, 0.7f); });
    Register("GunSpread", [](float x, float y) {
        return Disc(x, y, 0, 0.45f, 0.22f) + Disc(x, y, -0.5f, -0.3f, 0.22f) +
               Disc(x, y, 0.5f, -0.3f, 0.22f);
    });
    Register("GunExplosive", [](float x, float y) {
        // An eight-pointed burst.
        const float r = std::sqrt(x * x + y * y);
        const float spikes =
            0.45f + 0.35f * std::pow(std::fabs(std::cos(std::atan2(y, x) * 4)), 3.0f);
        return Edge(r - spikes);
    });
    return true;
}();

}  // namespace
}  // namespace voltwing::content
