#pragma once
// One object placed in a map: what the level editor exported for it.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/Math.h"

class CubeData {
public:
    CubeData(std::string name, int32_t potNum, engine::Vector3 position, engine::Vector3 rotation,
             engine::Vector3 scale);
    // Leaves the name absent.
    CubeData(int32_t potNum, engine::Vector3 position, engine::Vector3 rotation,
             engine::Vector3 scale);

    const std::optional<std::string>& GetName() const { return name; }
    int32_t GetPotNum() const { return potNum; }
    engine::Vector3 GetPosition() const { return position; }
    engine::Vector3 GetRotation() const { return rotation; }  // Euler degrees
    engine::Vector3 GetScale() const { return scale; }

    std::optional<std::string> name;
    engine::Vector3 position;
    engine::Vector3 rotation;
    engine::Vector3 scale;
    int32_t potNum = 0;
};
