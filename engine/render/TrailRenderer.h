#pragma once
// Trails behind moving objects and polylines through set points.
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Gradient.h"
#include "engine/render/Renderer.h"

namespace engine {

// Records the object's world position while it moves; points older than `time` fall away.
// Points are recorded only while the world is drawn.
class TrailRenderer : public Renderer {
public:
    TrailRenderer() = default;
    TrailRenderer(const TrailRenderer& other)
        : Renderer(other),
          emitting(other.emitting),
          time(other.time),
          startWidth(other.startWidth),
          endWidth(other.endWidth),
          minVertexDistance(other.minVertexDistance),
          colorGradient(other.colorGradient) {}

    bool emitting = true;
    float time = 5;  // seconds a point lives
    float startWidth = 1;
    float endWidth = 1;
    float minVertexDistance = 0.1f;
    Gradient colorGradient;

    void Clear() { points_.clear(); }
    int32_t positionCount() const { return static_cast<int32_t>(points_.size()); }
    // Oldest first; raises std::out_of_range for a bad index.
    Vector3 GetPosition(int32_t index) const;

    // Drops old points and adds the current position; the drawing simulation calls it.
    void Record(double now);

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class RenderSimulation;
    size_t simSlot_ = 0;  // its place in the simulation's list, checked before use

    struct Point {
        Vector3 position;
        double born = 0;
    };
    std::vector<Point> points_;
};

class LineRenderer : public Renderer {
public:
    bool useWorldSpace = true;
    bool loop = false;
    float startWidth = 1;
    float endWidth = 1;
    // The least width the line keeps on screen, as a share of the view's shorter side: a line
    // seen nearly end-on, or far away, still reads as a stroke of light. 0 keeps world widths.
    float minScreenWidth = 0;
    // Scales both widths (not the least one), for a line that swells or flickers.
    float widthMultiplier = 1;
    Gradient colorGradient;

    int32_t positionCount() const { return static_cast<int32_t>(positions_.size()); }
    void SetPositionCount(int32_t count);
    // A bad index is refused with a log line.
    void SetPosition(int32_t index, const Vector3& position);
    Vector3 GetPosition(int32_t index) const;
    void SetPositions(std::vector<Vector3> positions) { positions_ = std::move(positions); }
    const std::vector<Vector3>& positions() const { return positions_; }
    Color startColor() const { return colorGradient.Evaluate(0); }
    Color endColor() const { return colorGradient.Evaluate(1); }
    void SetColors(const Color& start, const Color& end) {
        colorGradient = Gradient::Between(start, end);
    }

private:
    std::vector<Vector3> positions_;
};

}  // namespace engine
