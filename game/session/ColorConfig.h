#pragma once
// A colour table authored with the scene; the fight keeps a reference to it.
#include <memory>
#include <vector>

#include "engine/core/Math.h"

struct ColorConfig {
    std::vector<engine::Color> color;
};
