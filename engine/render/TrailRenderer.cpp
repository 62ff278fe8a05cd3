/*
 * Keeps the point lists behind trails and lines. An enabled trail is registered with the world's
 * RenderSimulation, and each Record call first drops aged points and then may append the current
 * position, so its list runs from oldest to newest. A line holds just what its setters store, and
 * its count has to cover an index before SetPosition can write there.
 */
#include "engine/render/TrailRenderer.h"

#include <stdexcept>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/RenderSimulation.h"

namespace engine {

Vector3 TrailRenderer::GetPosition(int32_t index) const {
    if (index < 0 || index >= positionCount())
        throw std::out_of_range(fmt::format("trail position {} of {}", index, positionCount()));
    return points_[static_cast<size_t>(index)].position;
}

void TrailRenderer::Record(double now) {
    // Ageing comes before the `emitting` test, so a trail that stops emitting still shrinks away.
    std::erase_if(points_, [&](const Point& p) { return now - p.born > time; });
    if (!emitting) return;
    Vector3 p = transform()->position();
    // Measured from the last kept point, so slow steps add up: at 0.04 per call and a 0.1 minimum,
    // the third call adds a point.
    if (points_.empty() || Vector3::Distance(points_.back().position, p) >= minVertexDistance) {
        points_.push_back({p, now});
    }
}

void TrailRenderer::OnEnable() {
    World::Get().GetSystem<RenderSimulation>().Add(this);
}

void TrailRenderer::OnDisable() {
    points_.clear();
    if (World* w = World::Current()) {
        if (auto* s = w->FindSystem<RenderSimulation>()) s->Remove(this);
    }
}

void LineRenderer::SetPositionCount(int32_t count) {
    if (count < 0) {
        Debug::LogError(fmt::format("LineRenderer on '{}': position count {} refused",
                                    gameObject() ? gameObject()->name() : "?", count));
        return;
    }
    positions_.resize(static_cast<size_t>(count));
}

void LineRenderer::SetPosition(int32_t index, const Vector3& position) {
    if (index < 0 || index >= positionCount()) {
        Debug::LogError(fmt::format("LineRenderer on '{}': position {} is out of range (count {})",
                                    gameObject() ? gameObject()->name() : "?", index,
                                    positionCount()));
        return;
    }
    positions_[static_cast<size_t>(index)] = position;
}

Vector3 LineRenderer::GetPosition(int32_t index) const {
    if (index < 0 || index >= positionCount()) return Vector3::zero;
    return positions_[static_cast<size_t>(index)];
}

}  // namespace engine
