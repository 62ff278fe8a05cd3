#pragma once
// Lays the HUD out for its canvas's shape. Each listed rectangle keeps the placement it was built
// with on a roomy canvas, takes its narrow placement on a canvas too narrow for that layout (a
// portrait phone, where legible text leaves fewer canvas units across) and its low placement, if
// it has one, on a canvas too low for it (a landscape phone); it switches whenever the canvas
// crosses those sizes.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

class HudLayout : public engine::Behaviour {
public:
    struct Placement {
        engine::Vector2 anchor{0.5f, 0.5f};
        engine::Vector2 pivot{0.5f, 0.5f};
        engine::Vector2 position{0, 0};
        engine::Vector2 size{100, 100};
        engine::Vector2 scale{1, 1};
        int32_t fontSize = 0;  // of a Text on the rectangle's object; 0 keeps it
        std::optional<engine::TextAnchor> alignment;  // of that Text; none keeps it
    };
    struct Entry {
        engine::Ref<engine::RectTransform> rect;
        Placement narrow;
        std::optional<Placement> low;  // none keeps the roomy placement on a low canvas
        Placement roomy;               // taken from the rectangle as built, before the first frame
    };
    enum class Shape : int32_t { Roomy, Narrow, Low };

    engine::Ref<engine::RectTransform> canvas;  // the HUD canvas (scene)
    float narrowBelow = 1200;                   // canvas units across
    float lowBelow = 700;                       // canvas units high
    std::vector<Entry> entries;                 // scene

    // The shape of the canvas as laid out now.
    Shape CanvasShape() const;

    void Start() override;
    void LateUpdate() override;

private:
    void Apply(Shape shape);
    std::optional<Shape> shown_;  // the placements applied; none before the first frame
};
