#pragma once
// Drawable UI elements. A graphic needs a RectTransform on its object to be drawn or hit.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Canvas;
class RectTransform;

class Graphic : public Component {
public:
    Color color = Color::white;
    // Takes part in pointer hit tests.
    bool raycastTarget = true;

    RectTransform* rectTransform() const;
    Canvas* canvas() const;
    // Whether a screen point (pixels, bottom-left origin) is over this graphic.
    virtual bool HitTest(const Vector2& screenPoint) const;
};

enum class TextAnchor : int32_t {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

class Text : public Graphic {
public:
    std::string text;
    std::string font;
    int32_t fontSize = 14;
    TextAnchor alignment = TextAnchor::UpperLeft;
    // Drawn around every glyph, a sixteenth of the text's height wide, so the text reads over
    // bright and dark alike; none while its alpha is 0.
    Color outlineColor{0, 0, 0, 0};
};

class Image : public Graphic {
public:
    enum class Type : int32_t { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
    enum class FillMethod : int32_t {
        Horizontal = 0,
        Vertical = 1,
        Radial90 = 2,
        Radial180 = 3,
        Radial360 = 4
    };

    std::string sprite;  // the picture's name
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Radial360;
    int32_t fillOrigin = 0;
    bool fillClockwise = true;
    bool preserveAspect = false;

    float fillAmount() const { return fillAmount_; }
    // Clamped to [0, 1].
    void SetFillAmount(float amount) { fillAmount_ = Mathf::Clamp01(amount); }

private:
    float fillAmount_ = 1;
};

}  // namespace engine
