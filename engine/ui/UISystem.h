#pragma once
// Per-world UI registry: canvases, event systems and pointer ray casters; dispatches pointer events
// right after input is sampled.
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/World.h"

namespace engine {

class Canvas;
class Graphic;
class EventSystem;
class BaseRaycaster;

class UISystem final : public WorldSystem {
public:
    explicit UISystem(World&) {}

    // Registers a canvas, event system or ray caster with this world's UI (adding one twice keeps
    // one entry; an event system added again becomes current). Their OnEnable calls it and their
    // OnDisable calls Remove: a component of your own calls it the same way.
    void Add(Canvas* c);
    void Remove(Canvas* c);
    void Add(EventSystem* e);
    void Remove(EventSystem* e);
    void Add(BaseRaycaster* r);
    void Remove(BaseRaycaster* r);

    // The most recently enabled live event system.
    EventSystem* currentEventSystem() const;
    // Live graphics in drawing order (later ones on top): canvases by render mode (overlay last),
    // then sorting order, then creation; inside a canvas, parents before children and siblings in
    // order.
    std::vector<Graphic*> GraphicsInDrawOrder() const;
    // The top-most raycast target under a screen point; allocates nothing once warmed up.
    Graphic* TopGraphicAt(const Vector2& screenPoint) const;
    std::vector<BaseRaycaster*> Raycasters() const;
    // The registered ray casters, live or not (a caster may register others while it runs).
    const std::vector<Ref<BaseRaycaster>>& raycasterList() const { return raycasters_; }

    void OnInput() override;

private:
    // Calls fn for every live graphic in drawing order.
    template <typename Fn>
    void ForEachGraphic(Fn&& fn) const;

    std::vector<Ref<Canvas>> canvases_;
    mutable std::vector<Canvas*> rootScratch_;
    std::vector<Ref<EventSystem>> eventSystems_;
    std::vector<Ref<BaseRaycaster>> raycasters_;
};

}  // namespace engine
