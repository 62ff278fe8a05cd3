#pragma once
// The effect library's content: a template for every effect name the game requests, and the
// effect manager's scene object that holds them.
#include <string>
#include <vector>

#include "engine/core/GameObject.h"

namespace voltwing::content {

// Resource path of an effect template: "Effects/" followed by its library name.
std::string EffectTemplatePath(const std::string& name);

// Every library name, in the library's order.
const std::vector<std::string>& EffectNames();

// A scene object "EffectManager" carrying the library (filled with every template), the pool,
// the manager and the global effect colour. Call it from a scene builder.
engine::GameObject* CreateEffectManager();

}  // namespace voltwing::content
