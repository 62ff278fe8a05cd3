#pragma once
// Internal to engine/physics: what the world keeps for each collider and body it simulates.
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/WorldShape.h"

namespace engine::physics_detail {

struct BodyProxy;
struct ColliderProxy;

// The friction of every Bullet object the world builds.
inline constexpr float kFriction = 0.6f;

// What holds a collider: nothing, a kinematic body or a dynamic one.
enum class PartKind : uint8_t { Static, Kinematic, Dynamic };

// What a Bullet object stands for: one collider, or a dynamic body's compound of colliders.
struct ObjectInfo {
    ColliderProxy* collider = nullptr;
    BodyProxy* body = nullptr;
};

// Marks its fast sphere's layer as moved in place of the collider's proxy: kept side by side in
// a pool, so that a shot's move each frame touches dense memory instead of the proxy's block.
// Any other notice goes on to the proxy.
struct FastMoveWatcher final : detail::TransformWatcher {
    void OnTransformChanged(bool structural) override;

    uint32_t* moved = nullptr;  // owner->fastMoved
    uint32_t layerBit = 0;
    ColliderProxy* proxy = nullptr;
};

// Queues its collider for the next sync when the collider's transform moves or changes parent.
struct ColliderProxy final : detail::TransformWatcher {
    void OnTransformChanged(bool structural) override;
    // Its shape, trigger flag or layer changed: rebuilt at the next sync.
    void Restructure();

    // What a move and its sync touch come first, side by side: shots move by the hundred.
    // A move's notice touches only the first line: owner, queue place and flag.
    WorldImpl* owner = nullptr;
    size_t queueIndex = 0;  // in owner->dirty
    bool queued = false;
    // Its body, layer, trigger flag or shape may have changed: taken out and put back.
    bool needsAttach = true;
    bool valid = false;    // false: left out of physics until its shape or pose is fixed
    bool inWorld = false;  // its own object is in the Bullet world
    // A bodiless trigger sphere tested against the few body parts its layer meets, in the
    // engine: it has no Bullet object.
    bool fast = false;
    // The sole solid sphere of a dynamic body kept out of Bullet (see WorldImpl::WantsFast).
    bool fastSolid = false;
    bool inCompound = false;  // a solid part of a dynamic body
    bool trigger = false;
    int32_t layer = 0;
    Transform* watched = nullptr;
    // Registered with `watched` instead of this while a fast solid sphere.
    FastMoveWatcher* moveWatcher = nullptr;
    uint64_t version = 0;
    BodyProxy* body = nullptr;  // the body it is attached to, if any
    // Index in owner->fastTriggers[layer] when `fast`, in owner->fastSolids[layer] when
    // `fastSolid`.
    size_t fastIndex = 0;
    // Its shape in the world; while valid, of the dimensions `shape` was built with.
    WorldShape pose;
    ColliderShape authored;  // the collider's shape when attached: a move needs only the pose

    Collider* collider = nullptr;  // unregistered (in OnDisable) before the collider goes
    int32_t id = 0;
    uint64_t serial = 0;  // this registration's: pairs of an earlier one are forgotten
    size_t index = 0;
    size_t memberIndex = 0;  // in body->members
    int32_t compoundIndex = -1;
    btTransform local;  // pose in the body's frame, when in a compound
    // It rides on a body that the last step moved: its trigger pairs are those of where the
    // step left it, not the ones Bullet found where the step began.
    bool caughtUp = false;
    // A valid collider, counted in owner->onLayer[layer] by what holds it.
    bool listed = false;
    PartKind kind = PartKind::Static;
    size_t listIndex = 0;
    std::string lastError;

    std::unique_ptr<btCollisionShape> shape;
    WorldShape shapeKey;  // the dimensions `shape` was built with
    std::unique_ptr<btRigidBody> object;
    ObjectInfo info;
};

struct BodyProxy {
    WorldImpl* owner = nullptr;
    Rigidbody* rb = nullptr;
    std::vector<ColliderProxy*> members;  // every collider that belongs to this body
    bool poseInvalid = false;
    std::string lastError;
    size_t index = 0;
    bool dynamic = false;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    // Kept while kinematic or spare, for the next time it turns dynamic.
    std::unique_ptr<btCompoundShape> spareCompound;
    std::unique_ptr<btRigidBody> spareBody;
    bool inWorld = false;
    bool compoundDirty = false;
    std::vector<ColliderProxy*> solids;  // compound children, in child order
    uint32_t layers = 0;                 // union of the solids' layers
    uint64_t version = 0;
    float builtMass = 0;
    ObjectInfo info;
    // Kept out of Bullet: its sphere is paired by the engine.
    bool fast = false;
    // In owner->dynamicBodies: dynamic and in (or bound for) Bullet.
    bool listed = false;
    size_t listIndex = 0;
    // In owner->touched: settings, forces, a move or the mode changed since the last step.
    bool touched = false;
    size_t touchIndex = 0;
    // owner->stepsDone when its transform last moved (or it woke), while it is out of Bullet
    // (its sphere's copy is the current one while fast).
    uint64_t movedAt = 0;
    // Back from the fast path: Bullet takes over its time at rest when it enters the world.
    bool restoreStill = false;
};

}  // namespace engine::physics_detail
