/*
 * Looks up a graphic's rectangle and canvas among components and hit-tests the screen rectangle;
 * without a RectTransform nothing is hit.
 */
#include "engine/ui/Graphic.h"

#include "engine/ui/Canvas.h"

namespace engine {

RectTransform* Graphic::rectTransform() const {
    return GetComponent<RectTransform>();
}

Canvas* Graphic::canvas() const {
    return GetComponentInParent<Canvas>();
}

bool Graphic::HitTest(const Vector2& screenPoint) const {
    const RectTransform* rt = rectTransform();
    return rt && rt->screenRect().Contains(screenPoint);
}

}  // namespace engine
