/*
 * Builds map object records, with or without a name.
 */
#include "network/CubeData.h"

#include <utility>

// Inside the initialisers `name` is the parameter, so its string is moved into the field.
CubeData::CubeData(std::string name, int32_t potNum, engine::Vector3 position,
                   engine::Vector3 rotation, engine::Vector3 scale)
    : name(std::move(name)), position(position), rotation(rotation), scale(scale), potNum(potNum) {}

CubeData::CubeData(int32_t potNum, engine::Vector3 position, engine::Vector3 rotation,
                   engine::Vector3 scale)
    : position(position), rotation(rotation), scale(scale), potNum(potNum) {}
