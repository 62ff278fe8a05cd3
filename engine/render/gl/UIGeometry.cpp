/*
 * Turns a fill method, origin, direction and amount into a triangle list in the unit square.
 * Linear fills become one rectangle, while radial fills become a fan whose rim points come from
 * casting rays from a pivot to the square's edge. ImageFillTriangles() reads the settings from an
 * image and hands them to FillTriangles(), which clamps them and picks a start angle and sweep for
 * Fan(). Angles are in degrees, counter-clockwise from the +x axis.
 */
#include "engine/render/gl/UIGeometry.h"

#include <algorithm>
#include <cmath>

namespace engine::gl {

namespace {

void Quad(std::vector<Vector2>& out, float x0, float y0, float x1, float y1) {
    out.insert(out.end(), {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}});
}

// Where a ray from `p` (inside or on the unit square) at `degrees` leaves the square.
Vector2 Exit(const Vector2& p, float degrees) {
    float a = degrees * Mathf::Deg2Rad;
    Vector2 d{std::cos(a), std::sin(a)};
    // Near-zero components are skipped: cos(90 degrees) in float is a tiny non-zero number, and
    // dividing by it would give a meaningless distance.
    constexpr float eps = 1e-6f;
    float t = Mathf::Infinity;
    if (d.x > eps) t = std::min(t, (1 - p.x) / d.x);
    if (d.x < -eps) t = std::min(t, -p.x / d.x);
    if (d.y > eps) t = std::min(t, (1 - p.y) / d.y);
    if (d.y < -eps) t = std::min(t, -p.y / d.y);
    if (!std::isfinite(t)) t = 0;
    // The clamp absorbs rounding, so a rim point cannot land just outside the square.
    return {Mathf::Clamp01(p.x + d.x * t), Mathf::Clamp01(p.y + d.y * t)};
}

// A fan about `pivot` from `start` degrees through `sweep` degrees (negative: clockwise), with
// the square's corners inside the arc as extra points so its edges stay straight.
void Fan(std::vector<Vector2>& out, const Vector2& pivot, float start, float sweep) {
    if (std::fabs(sweep) < 1e-4f) return;
    // Angles are kept as progress from start, which makes the sort order the drawing order for
    // either sign of sweep.
    std::vector<float> angles{0};
    const Vector2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const Vector2& c : corners) {
        Vector2 d = c - pivot;
        // A pivot that is itself a corner has no direction to that corner.
        if (d.sqrMagnitude() < 1e-10f) continue;
        float a = std::atan2(d.y, d.x) * Mathf::Rad2Deg;
        // Progress along the sweep, in [0, |sweep|).
        float progress = sweep < 0 ? start - a : a - start;
        progress = std::fmod(progress, 360.0f);
        if (progress < 0) progress += 360;
        // Corners at either end of the arc are already covered by its end points. For pivot (0,0),
        // start 90 and sweep -90, corner (1,1) is at progress 45 and is kept, while (0,1) at 0 and
        // (1,0) at 90 are dropped, giving two triangles.
        if (progress > 1e-3f && progress < std::fabs(sweep) - 1e-3f) angles.push_back(progress);
    }
    angles.push_back(std::fabs(sweep));
    std::sort(angles.begin(), angles.end());
    const float sign = sweep < 0 ? -1.0f : 1.0f;
    for (size_t i = 0; i + 1 < angles.size(); ++i) {
        Vector2 a = Exit(pivot, start + sign * angles[i]);
        Vector2 b = Exit(pivot, start + sign * angles[i + 1]);
        // Winding follows the sweep: counter-clockwise when positive, clockwise when negative.
        out.insert(out.end(), {pivot, a, b});
    }
}

}  // namespace

std::vector<Vector2> FillTriangles(Image::FillMethod method, int32_t origin, bool clockwise,
                                   float amount) {
    std::vector<Vector2> out;
    amount = Mathf::Clamp01(amount);
    if (amount <= 0) return out;
    // Wraps out-of-range origins, negative ones included: 5 becomes 1 and -1 becomes 3.
    const int32_t o = ((origin % 4) + 4) % 4;
    switch (method) {
        case Image::FillMethod::Horizontal:
            if (o % 2 == 0)
                Quad(out, 0, 0, amount, 1);
            else
                Quad(out, 1 - amount, 0, 1, 1);
            return out;
        case Image::FillMethod::Vertical:
            if (o % 2 == 0)
                Quad(out, 0, 0, 1, amount);
            else
                Quad(out, 0, 1 - amount, 1, 1);
            return out;
        case Image::FillMethod::Radial90: {
            // Origins: bottom-left, top-left, top-right, bottom-right.
            const Vector2 pivots[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            // The clockwise start edge turns back 90 degrees per origin. The other direction
            // starts at the far edge of the same quarter, hence cwStart - 90.
            float cwStart = 90.0f - 90.0f * static_cast<float>(o);
            if (clockwise)
                Fan(out, pivots[o], cwStart, -90 * amount);
            else
                Fan(out, pivots[o], cwStart - 90, 90 * amount);
            return out;
        }
        case Image::FillMethod::Radial180: {
            // Origins: bottom, left, top, right edge.
            const Vector2 pivots[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
            float cwStart = 180.0f - 90.0f * static_cast<float>(o);
            if (clockwise)
                Fan(out, pivots[o], cwStart, -180 * amount);
            else
                Fan(out, pivots[o], cwStart - 180, 180 * amount);
            return out;
        }
        case Image::FillMethod::Radial360: {
            // Origins: bottom, right, top, left.
            float start = -90.0f + 90.0f * static_cast<float>(o);
            Fan(out, {0.5f, 0.5f}, start, (clockwise ? -360.0f : 360.0f) * amount);
            return out;
        }
    }
    return out;
}

std::vector<Vector2> ImageFillTriangles(const Image& image) {
    if (image.type != Image::Type::Filled) {
        std::vector<Vector2> out;
        Quad(out, 0, 0, 1, 1);
        return out;
    }
    return FillTriangles(image.fillMethod, image.fillOrigin, image.fillClockwise,
                         image.fillAmount());
}

}  // namespace engine::gl
