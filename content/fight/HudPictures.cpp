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

// `coverage(x, y)` in [-1, 1] from the centre, y up; answers alpha in [0, 1].
void Register(const char* name, const std::function<float(float, float)>& coverage) {
    engine::TextureData t;
    t.width = t.height = kSide;
    t.rgba.reserve(static_cast<size_t>(kSide) * kSide * 4);
    for (int32_t row = 0; row < kSide; ++row) {
        for (int32_t col = 0; col < kSide; ++col) {
            const float x = (static_cast<float>(col) + 0.5f) / kSide * 2 - 1;
            const float y = 1 - (static_cast<float>(row) + 0.5f) / kSide * 2;
            const float a = Mathf::Clamp01(coverage(x, y));
            t.rgba.insert(t.rgba.end(), {255, 255, 255, static_cast<uint8_t>(a * 255 + 0.5f)});
        }
    }
    engine::Textures::Register(name, std::move(t));
}

// Distance outside a rounded square of half-side `half` and corner radius `r` (negative inside).
float RoundedBox(float x, float y, float half, float r) {
    const float qx = std::fabs(x) - half + r, qy = std::fabs(y) - half + r;
    const float ox = Mathf::Max(qx, 0.0f), oy = Mathf::Max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + Mathf::Min(Mathf::Max(qx, qy), 0.0f) - r;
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

const bool registered = [] {
    Register("MissileButton", Panel);
    Register("RetryButton", Panel);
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
