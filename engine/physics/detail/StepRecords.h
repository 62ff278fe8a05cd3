#pragma once
// Internal to engine/physics: a step's contact points and pairs, and the events made of them.
#include <cstdint>

#include "engine/core/Math.h"
#include "engine/physics/Collider.h"

namespace engine::physics_detail {

struct RawContact {
    Vector3 onLo;    // point on the lower-id collider
    Vector3 onHi;    // point on the higher-id collider
    Vector3 normal;  // from hi towards lo
    float separation = 0;
};

struct PairRecord {
    int32_t lo = 0;
    int32_t hi = 0;
    bool trigger = false;
    Ref<Collider> a;  // lo
    Ref<Collider> b;  // hi
    uint64_t serialLo = 0;
    uint64_t serialHi = 0;
    // The pair's contacts: a range of the step's point list (empty for kept and exit records).
    uint32_t contactBegin = 0;
    uint32_t contactCount = 0;
    Vector3 velocityLo;
    Vector3 velocityHi;
    uint64_t Key() const {
        return (static_cast<uint64_t>(static_cast<uint32_t>(lo)) << 32) | static_cast<uint32_t>(hi);
    }
};

// One manifold point of a step, before points are grouped into pairs.
struct StepPoint {
    uint64_t key = 0;
    uint32_t seq = 0;  // keeps Bullet's point order within a pair
    bool hasContact = false;
    ColliderProxy* lo = nullptr;
    ColliderProxy* hi = nullptr;
    RawContact contact;
};

enum class EventKind { Enter, Stay, Exit };

struct PendingEvent {
    EventKind kind;
    PairRecord pair;
};

}  // namespace engine::physics_detail
