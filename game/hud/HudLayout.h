#pragma once
// Lays the HUD out for its canvas's shape. Each listed rectangle keeps the placement it was built
// with on a wide canvas and takes its narrow placement on a canvas too narrow for the wide layout
// (a portrait phone, where legible text leaves fewer canvas units across); it switches whenever
// the canvas crosses that width.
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
        Placement wide;  // taken from the rectangle as built, before the first frame
    };

    engine::Ref<engine::RectTransform> canvas;  // the HUD canvas (scene)
    float narrowBelow = 1200;                   // canvas units across
    std::vector<Entry> entries;                 // scene

    // Whether the canvas, as laid out now, takes the narrow placements.
    bool IsNarrow() const;

    void Start() override;
    void LateUpdate() override;

private:
    void Apply(bool narrow);
    int32_t shown_ = -1;  // the placements applied: -1 none yet, 0 wide, 1 narrow
};
