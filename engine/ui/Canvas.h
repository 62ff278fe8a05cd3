#pragma once
// Canvases and UI rectangles. Every UI object carries a RectTransform next to its Transform (whose
// localScale scales the rectangle about its pivot; rotation is not used by UI layout). Rectangles
// are laid out from the root canvas down, in canvas units that the canvas scale factor turns into
// screen pixels ((0,0) bottom-left).
#include <string>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/core/Rect.h"
#include "engine/render/Camera.h"

namespace engine {

class Canvas;

class RectTransform : public Component {
public:
    Vector2 anchoredPosition{0, 0};
    Vector2 sizeDelta{100, 100};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};

    // In this rectangle's own units, relative to its pivot.
    Rect rect() const;
    // The rectangle in screen pixels.
    Rect screenRect() const;
    // Screen corners: bottom-left, top-left, top-right, bottom-right.
    void GetScreenCorners(Vector2 corners[4]) const;
    // Overlay canvases: the screen corners at z 0. Camera canvases: points on the canvas plane,
    // planeDistance in front of its camera.
    void GetWorldCorners(Vector3 corners[4]) const;

    // screen = offset + scale * local, for points in this rectangle's own units.
    struct ScreenMap {
        Vector2 offset;
        Vector2 scale{1, 1};
    };
    ScreenMap screenMap() const;

    // The nearest RectTransform above this one, or null.
    RectTransform* parentRect() const;
    Canvas* rootCanvas() const;
    void SetSizeWithCurrentAnchors(int32_t axis, float size);

private:
    Vector2 ParentSize(const RectTransform* parent) const;
    bool IsRootCanvas() const;
};

class Canvas : public Component {
public:
    enum class RenderMode : int32_t { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1 };
    enum class ScaleMode : int32_t { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    Ref<Camera> worldCamera;
    float planeDistance = 100;
    int32_t sortingOrder = 0;

    ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution{1920, 1080};
    // 0 matches the width, 1 the height, in between a logarithmic blend.
    float matchWidthOrHeight = 0.5f;
    // Used as is in ConstantPixelSize mode.
    float constantScaleFactor = 1;
    // ScaleWithScreenSize never makes a canvas unit smaller than this many millimetres on the
    // screen (Screen::pixelsPerMillimetre), so that text stays legible on a small dense screen;
    // 0 leaves the scale to the screen's size alone.
    float minUnitMillimetres = 0;

    // Canvas units to screen pixels.
    float scaleFactor() const;
    // A canvas under another canvas lays out as part of it.
    bool isRootCanvas() const;
    // The camera whose screen this canvas covers, or null for overlay canvases.
    Camera* renderCamera() const;

    void OnEnable() override;
    void OnDisable() override;
};

class RectTransformUtility {
public:
    // The screen point in `rect`'s own units (relative to its pivot). False for a missing rect or
    // one scaled to nothing. Rectangles are laid out in screen pixels, so the camera does not
    // change the answer; it is taken for the usual call shape.
    static bool ScreenPointToLocalPointInRectangle(const RectTransform* rect,
                                                   const Vector2& screenPoint, const Camera* cam,
                                                   Vector2& localPoint);
    static bool RectangleContainsScreenPoint(const RectTransform* rect, const Vector2& screenPoint,
                                             const Camera* cam = nullptr);
    // A world point as a screen point through `cam`; without a camera, x and y as they are.
    static Vector2 WorldToScreenPoint(const Camera* cam, const Vector3& world);
};

// A new scene object on the "UI" layer with a RectTransform.
GameObject* CreateUIObject(std::string name, Transform* parent = nullptr);

}  // namespace engine
