#pragma once
// Sweeps the path an object travelled since the last sweep, so a fast mover cannot pass
// through a thin collider between frames.
#include <optional>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/physics/Physics.h"

class MoveColliderRayCaster : public engine::Behaviour {
public:
    // The first hit on the segment from lastPosition to here; lastPosition moves here either way.
    std::optional<engine::RaycastHit> Hit();
    // A red debug line over the segment the next sweep will test.
    void Draw();

    void Start() override;
    void Update() override;

    engine::Vector3 lastPosition;
};
