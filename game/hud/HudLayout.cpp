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

bool HudLayout::IsNarrow() const {
    const engine::RectTransform* c = canvas.Get();
    return c && c->rect().width < narrowBelow;
}

void HudLayout::Start() {
    for (Entry& e : entries) {
        if (const engine::RectTransform* r = e.rect.Get()) e.wide = Current(*r);
    }
}

void HudLayout::LateUpdate() {
    const bool narrow = IsNarrow();
    if (shown_ == (narrow ? 1 : 0)) return;
    Apply(narrow);
}

void HudLayout::Apply(bool narrow) {
    for (const Entry& e : entries) {
        if (engine::RectTransform* r = e.rect.Get()) Place(*r, narrow ? e.narrow : e.wide);
    }
    shown_ = narrow ? 1 : 0;
}
