/*
 * Turns anchors, pivots and offsets into canvas units and then into screen pixels. A rectangle's
 * size comes from rect and its place on the screen from screenMap; both climb the parents until
 * they reach a root canvas or run out of rectangles, where the screen itself serves as parent. The
 * corner, containment and point queries build on these two. Nothing is cached, so a changed field
 * shows in the next query, and each query walks the chain again.
 */
#include "engine/ui/Canvas.h"

#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/PortableMath.h"
#include "engine/core/World.h"
#include "engine/render/Screen.h"
#include "engine/ui/UISystem.h"

namespace engine {

namespace {
Vector2 ScreenSize() {
    return {static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
}
}  // namespace

// ---------------------------------------------------------------- canvas

float Canvas::scaleFactor() const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize)
        return constantScaleFactor > 0 ? constantScaleFactor : 1.0f;
    // Written as a negated comparison so that NaN is caught along with zero and negative sizes.
    if (!(referenceResolution.x > 0) || !(referenceResolution.y > 0)) return 1;
    Vector2 screen = ScreenSize();
    // Blending logarithms treats doubling and halving as equal and opposite. A 3840x1080 screen
    // against 1920x1080 gives 1 and 0; halfway that is 2^0.5, about 1.41, where a plain average
    // would give 1.5.
    float logW = portable::Log2(screen.x / referenceResolution.x);
    float logH = portable::Log2(screen.y / referenceResolution.y);
    float m = Mathf::Clamp01(matchWidthOrHeight);
    const float fit = portable::Pow(2.0f, Mathf::LerpUnclamped(logW, logH, m));
    if (!(minUnitMillimetres > 0)) return fit;
    // A floor for the scale: at 10 pixels per millimetre, a minimum of 0.2 keeps a unit at 2
    // pixels or more.
    return Mathf::Max(fit, minUnitMillimetres * Screen::pixelsPerMillimetre());
}

bool Canvas::isRootCanvas() const {
    const Transform* p = transform()->parent();
    // The search starts at the parent, so the canvas does not find itself.
    return !p || !p->gameObject()->GetComponentInParent<Canvas>();
}

Camera* Canvas::renderCamera() const {
    if (renderMode != RenderMode::ScreenSpaceCamera) return nullptr;
    return worldCamera.Get();
}

void Canvas::OnEnable() {
    World::Get().GetSystem<UISystem>().Add(this);
}

void Canvas::OnDisable() {
    // Does nothing when there is no current world or no UI system left to unregister from.
    if (World* w = World::Current()) {
        if (auto* s = w->FindSystem<UISystem>()) s->Remove(this);
    }
}

// ---------------------------------------------------------------- rect transform

RectTransform* RectTransform::parentRect() const {
    for (Transform* t = transform()->parent(); t; t = t->parent()) {
        if (auto* r = t->gameObject()->GetComponent<RectTransform>()) return r;
    }
    return nullptr;
}

Canvas* RectTransform::rootCanvas() const {
    Canvas* found = nullptr;
    for (Transform* t = transform(); t; t = t->parent()) {
        // Keeps overwriting on the way up, so the topmost canvas wins over nested ones.
        if (auto* c = t->gameObject()->GetComponent<Canvas>()) found = c;
    }
    return found;
}

bool RectTransform::IsRootCanvas() const {
    auto* c = GetComponent<Canvas>();
    return c && c->isRootCanvas();
}

Vector2 RectTransform::ParentSize(const RectTransform* parent) const {
    return parent ? parent->rect().size() : ScreenSize();
}

Rect RectTransform::rect() const {
    Vector2 size;
    if (IsRootCanvas()) {
        // A root canvas fills the screen whatever its sizeDelta: 1920x1080 at scale 1.5 is
        // 1280x720 units.
        size = ScreenSize() / GetComponent<Canvas>()->scaleFactor();
    } else {
        // With anchors 0 and 1 in a parent 800 wide, a sizeDelta of -20 gives 780. With equal
        // anchors the size is sizeDelta itself.
        size = Vector2::Scale(anchorMax - anchorMin, ParentSize(parentRect())) + sizeDelta;
    }
    return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

RectTransform::ScreenMap RectTransform::screenMap() const {
    if (IsRootCanvas()) {
        float s = GetComponent<Canvas>()->scaleFactor();
        return {Vector2::Scale(pivot, ScreenSize()), {s, s}};
    }
    const RectTransform* parent = parentRect();
    ScreenMap up;
    Rect area;
    if (parent) {
        up = parent->screenMap();
        area = parent->rect();
    } else {
        area = {0, 0, ScreenSize().x, ScreenSize().y};
    }
    Vector2 lo = area.min() + Vector2::Scale(anchorMin, area.size());
    Vector2 hi = area.min() + Vector2::Scale(anchorMax, area.size());
    // The pivot's place in the parent's units. In a parent 800 wide with a centred pivot, the area
    // starts at -400, so anchors 0.25 and 0.75 lie at -200 and 200, and a pivot of 0.5 lands on 0
    // before anchoredPosition is added.
    Vector2 pivotAt = lo + Vector2::Scale(hi - lo, pivot) + anchoredPosition;
    Vector3 s = transform()->localScale();
    // The rectangle's own scale enters the scale but not the offset, which keeps the pivot fixed
    // when it is scaled.
    return {up.offset + Vector2::Scale(up.scale, pivotAt), Vector2::Scale(up.scale, {s.x, s.y})};
}

Rect RectTransform::screenRect() const {
    ScreenMap m = screenMap();
    Rect r = rect();
    Vector2 a = m.offset + Vector2::Scale(m.scale, r.min());
    Vector2 b = m.offset + Vector2::Scale(m.scale, r.max());
    // A negative scale swaps the corners, so they are sorted to keep the size from turning
    // negative.
    Vector2 lo = Vector2::Min(a, b), hi = Vector2::Max(a, b);
    return {lo, hi - lo};
}

void RectTransform::GetScreenCorners(Vector2 corners[4]) const {
    ScreenMap m = screenMap();
    Rect r = rect();
    const Vector2 local[4] = {
        {r.xMin(), r.yMin()}, {r.xMin(), r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.yMin()}};
    for (int i = 0; i < 4; ++i) corners[i] = m.offset + Vector2::Scale(m.scale, local[i]);
}

void RectTransform::GetWorldCorners(Vector3 corners[4]) const {
    Vector2 screen[4];
    GetScreenCorners(screen);
    Canvas* c = rootCanvas();
    Camera* cam = c ? c->renderCamera() : nullptr;
    for (int i = 0; i < 4; ++i) {
        corners[i] = cam ? cam->ScreenToWorldPoint({screen[i].x, screen[i].y, c->planeDistance})
                         : Vector3(screen[i].x, screen[i].y, 0);
    }
}

void RectTransform::SetSizeWithCurrentAnchors(int32_t axis, float size) {
    if (axis != 0 && axis != 1) {
        Debug::LogError(fmt::format("SetSizeWithCurrentAnchors: axis {} is not 0 or 1", axis));
        return;
    }
    Vector2 parent = ParentSize(parentRect());
    // Solves the size formula of rect for sizeDelta: 780 in a parent 800 wide with anchors 0 and 1
    // gives -20.
    sizeDelta[axis] = size - parent[axis] * (anchorMax[axis] - anchorMin[axis]);
}

// ---------------------------------------------------------------- utility

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rect,
                                                              const Vector2& screenPoint,
                                                              const Camera*, Vector2& localPoint) {
    if (!rect) {
        Debug::LogError("ScreenPointToLocalPointInRectangle: the rectangle is missing");
        return false;
    }
    RectTransform::ScreenMap m = rect->screenMap();
    // A scale near zero cannot be divided out. `localPoint` is left untouched when the answer is
    // false.
    if (std::fabs(m.scale.x) < 1e-12f || std::fabs(m.scale.y) < 1e-12f) return false;
    localPoint = {(screenPoint.x - m.offset.x) / m.scale.x,
                  (screenPoint.y - m.offset.y) / m.scale.y};
    return true;
}

bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rect,
                                                        const Vector2& screenPoint, const Camera*) {
    return rect && rect->screenRect().Contains(screenPoint);
}

Vector2 RectTransformUtility::WorldToScreenPoint(const Camera* cam, const Vector3& world) {
    if (!cam) return {world.x, world.y};
    Vector3 s = cam->WorldToScreenPoint(world);
    return {s.x, s.y};
}

GameObject* CreateUIObject(std::string name, Transform* parent) {
    GameObject* go = GameObject::Create(std::move(name), parent);
    go->SetLayer(5);
    go->AddComponent<RectTransform>();
    return go;
}

}  // namespace engine
