/*
 * Saves each rectangle's built placement once, then compares the canvas's shape with the one last
 * applied at every late update and rewrites the listed rectangles only when it differs. Between
 * switches nothing is written, so changes other code makes to a rectangle last until the next one.
 */
#include "game/hud/HudLayout.h"

#include "engine/core/GameObject.h"

namespace {

HudLayout::Placement Current(const engine::RectTransform& rect) {
    HudLayout::Placement p;
    p.anchor = rect.anchorMin;
    p.pivot = rect.pivot;
    p.position = rect.anchoredPosition;
    p.size = rect.sizeDelta;
    const engine::Vector3 s = rect.transform()->localScale();
    p.scale = {s.x, s.y};
    if (const auto* text = rect.GetComponent<engine::Text>()) {
        p.fontSize = text->fontSize;
        p.alignment = text->alignment;
    }
    return p;
}

void Place(engine::RectTransform& rect, const HudLayout::Placement& p) {
    // Both anchors get the same point, and Current saves only anchorMin, so listed rectangles
    // should be built with a single anchor point rather than stretched.
    rect.anchorMin = rect.anchorMax = p.anchor;
    rect.pivot = p.pivot;
    rect.anchoredPosition = p.position;
    rect.sizeDelta = p.size;
    const engine::Vector3 s = rect.transform()->localScale();
    if (s.x != p.scale.x || s.y != p.scale.y)
        rect.transform()->SetLocalScale({p.scale.x, p.scale.y, s.z});
    if (auto* text = rect.GetComponent<engine::Text>()) {
        if (p.fontSize > 0) text->fontSize = p.fontSize;
        if (p.alignment) text->alignment = *p.alignment;
    }
}

}  // namespace

HudLayout::Shape HudLayout::CanvasShape() const {
    const engine::RectTransform* c = canvas.Get();
    if (!c) return Shape::Roomy;
    const engine::Rect r = c->rect();
    // Width is tested first: with the default limits a canvas of 1100 by 600 is Narrow, not Low,
    // and one of 1200 by 700 is Roomy.
    if (r.width < narrowBelow) return Shape::Narrow;
    if (r.height < lowBelow) return Shape::Low;
    return Shape::Roomy;
}

void HudLayout::Start() {
    for (Entry& e : entries) {
        if (const engine::RectTransform* r = e.rect.Get()) e.roomy = Current(*r);
    }
}

void HudLayout::LateUpdate() {
    const Shape shape = CanvasShape();
    // An empty shown_ differs from every shape, so the first pass always applies one.
    if (shown_ == shape) return;
    Apply(shape);
}

void HudLayout::Apply(Shape shape) {
    for (const Entry& e : entries) {
        engine::RectTransform* r = e.rect.Get();
        if (!r) continue;
        if (shape == Shape::Narrow)
            Place(*r, e.narrow);
        else if (shape == Shape::Low && e.low)
            Place(*r, *e.low);
        else
            Place(*r, e.roomy);
    }
    shown_ = shape;
}
