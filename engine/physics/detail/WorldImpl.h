#pragma once
// Internal to engine/physics: the Bullet side of the simulation. Include only from .cpp files.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

static_assert(sizeof(btScalar) == 4, "Voltwing needs the single-precision Bullet build");

namespace engine::physics_detail {

struct WorldImpl;

// How the engine's physics sources reach a world's simulation.
struct Access {
    static WorldImpl& Of(PhysicsWorld& world) { return world.impl(); }
};

inline btVector3 ToBt(const Vector3& v) {
    return {v.x, v.y, v.z};
}
inline Vector3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const Quaternion& q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quaternion FromBt(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}

// Inline: a move's sync checks every fast sphere's pose.
inline bool Finite(const Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool Finite(const Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// A shape placed in the world, scale applied: what queries and bounds work on.
struct WorldShape {
    ColliderShapeKind kind = ColliderShapeKind::Box;
    Vector3 position;
    Quaternion rotation;
    Vector3 halfExtents;    // box
    float radius = 0;       // sphere, capsule
    float halfSegment = 0;  // capsule: half the distance between the cap centres
    int32_t axis = 1;       // capsule

    bool SameShape(const WorldShape& o) const {
        return kind == o.kind && halfExtents.x == o.halfExtents.x &&
               halfExtents.y == o.halfExtents.y && halfExtents.z == o.halfExtents.z &&
               radius == o.radius && halfSegment == o.halfSegment && axis == o.axis;
    }
};

// The collider's world shape from its transform, or an explanation of what is wrong with it.
bool ComputeWorldShape(const Collider& c, WorldShape& out, std::string& error);
// The same from an authored shape and a world pose and scale.
bool ComputeWorldShape(const ColliderShape& d, const Vector3& pos, const Quaternion& rot,
                       const Vector3& scale, WorldShape& out, std::string& error);
// Ray entry distance; false when the ray misses or starts inside (or on) the shape.
bool RayShape(const WorldShape& s, const Vector3& origin, const Vector3& dir, float maxDistance,
              float& distance, Vector3& normal);
Vector3 ClosestPointOnShape(const WorldShape& s, const Vector3& p);
void ShapeBounds(const WorldShape& s, Vector3& min, Vector3& max);

struct BodyProxy;
struct ColliderProxy;

// What holds a collider: nothing, a kinematic body or a dynamic one.
enum class PartKind : uint8_t { Static, Kinematic, Dynamic };

// What a Bullet object stands for: one collider, or a dynamic body's compound of colliders.
struct ObjectInfo {
    ColliderProxy* collider = nullptr;
    BodyProxy* body = nullptr;
};

struct WorldImpl;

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

struct PairFilter final : btOverlapFilterCallback {
    WorldImpl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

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

struct WorldImpl {
    explicit WorldImpl(World& w);
    ~WorldImpl();

    void RegisterCollider(Collider* c);
    void UnregisterCollider(Collider* c);
    void RegisterBody(Rigidbody* rb);
    void UnregisterBody(Rigidbody* rb);
    // The collider's shape, layer, trigger flag or pose changed: it is synced at the next sync.
    void Queue(ColliderProxy& p);
    // The body's settings, forces, mode or move target changed: looked at in the next sync.
    void Touch(BodyProxy& b);

    // Pushes structure and pose changes to Bullet; `forStep` also applies body settings and
    // pending forces.
    void Sync(bool forStep) { Sync(forStep, ~0u); }
    // A query's sync: fast spheres only on `layers`, the rest as Sync(false).
    void Sync(bool forStep, uint32_t layers);
    void Step();

    void SetGravity(const Vector3& g);
    void IgnoreLayerCollision(int32_t a, int32_t b, bool ignore);
    bool GetIgnoreLayerCollision(int32_t a, int32_t b) const;
    bool LayersCollide(uint32_t layersA, uint32_t layersB) const;
    bool ShouldPair(const ObjectInfo& a, const ObjectInfo& b) const;

    // Query candidates: colliders whose broadphase boxes meet the ray or box.
    template <typename Fn>
    void ForRayCandidates(const Vector3& from, const Vector3& to, Fn&& fn);
    template <typename Fn>
    void ForBoxCandidates(const Vector3& min, const Vector3& max, Fn&& fn);
    // Every hit into `all` (unsorted), or only the nearest into `nearest`; false when the ray
    // is invalid or hits nothing.
    bool CastRay(const Vector3& origin, const Vector3& direction, float maxDistance, int32_t mask,
                 QueryTriggerInteraction q, const char* what, std::vector<RaycastHit>* all,
                 RaycastHit* nearest);
    std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                       float maxDistance, int32_t mask, QueryTriggerInteraction q,
                                       const char* what);
    std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, int32_t mask,
                                         QueryTriggerInteraction q);
    bool HitsTriggers(QueryTriggerInteraction q) const {
        return q == QueryTriggerInteraction::Collide ||
               (q == QueryTriggerInteraction::UseGlobal && queriesHitTriggers);
    }

    Vector3 BodyVelocity(const BodyProxy& b) const;
    Vector3 BodyAngularVelocity(const BodyProxy& b) const;
    void SetBodyVelocity(BodyProxy& b, const Vector3& v);
    void SetBodyAngularVelocity(BodyProxy& b, const Vector3& w);
    bool BodySleeping(const BodyProxy& b) const;

    World& world;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    PairFilter filter;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};

    Vector3 gravity{0, -9.81f, 0};
    std::array<uint32_t, 32> collidesWith{};  // bit b of [a]: layers a and b collide
    bool queriesHitTriggers = true;
    bool refilterAll = false;
    // A body joined or may switch mode: the next sync, even a query's, looks at `touched`.
    bool bodiesDirty = true;
    uint64_t nextSerial = 0;
    uint64_t stepsDone = 0;
    // Bodies whose settings, forces, mode or move target changed; null where one left.
    std::vector<BodyProxy*> touched;
    // Dynamic bodies that Bullet simulates (fast ones are not walked each step).
    std::vector<BodyProxy*> dynamicBodies;
    // Of those, the ones the last step moved, while triggers may meet them (see CatchUp).
    std::vector<BodyProxy*> movedBodies;
    // Trigger colliders with a Bullet object of their own.
    size_t bulletTriggers = 0;
    std::vector<ColliderProxy*> dirty;  // queued colliders in queue order; null where one left
    // Proxies of colliders that left, kept with their Bullet object and shape for the next one.
    std::vector<std::unique_ptr<ColliderProxy>> spareColliders;
    // The same for bodies: shots register one each.
    std::vector<std::unique_ptr<BodyProxy>> spareBodies;

    std::vector<std::unique_ptr<ColliderProxy>> colliders;
    std::vector<std::unique_ptr<BodyProxy>> bodies;

    // Shots mostly meet a handful of targets: a bodiless trigger sphere on a layer that can meet
    // at most this many body parts is paired in the engine and stays out of Bullet's broadphase.
    static constexpr size_t kHandful = PhysicsWorld::kFewParts;
    std::array<std::vector<ColliderProxy*>, 32> onLayer;    // valid colliders by layer
    std::array<std::array<int32_t, 3>, 32> kindsOnLayer{};  // of onLayer, by PartKind
    bool partsDirty = true;   // a collider joined or left, or the layer matrix changed: recount
    uint32_t fastLayers = 0;  // layers meeting at most kHandful colliders of bodies
    std::array<std::vector<ColliderProxy*>, 32> fastTriggers;  // by layer
    std::array<std::vector<ColliderProxy*>, 32> meets;  // by fast layer: the parts it can meet
    // The same for a dynamic body's lone solid sphere moved by its transform: its layer meets
    // no dynamic body's collider and at most kHandful others, so no solver work can reach it
    // except near a solid one, and there it goes to Bullet for the step (see WantsFast).
    uint32_t fastSolidLayers = 0;
    // A fast sphere's pose and last move, kept side by side for the walks of every step.
    struct FastSphere {
        Vector3 center;
        float radius = 0;
        uint64_t movedAt = 0;  // stepsDone when it last moved or woke
        ColliderProxy* proxy = nullptr;
    };
    std::array<std::vector<FastSphere>, 32> fastSolids;  // by layer
    FastSphere& SphereOf(const ColliderProxy& p) {
        return fastSolids[static_cast<size_t>(p.layer)][p.fastIndex];
    }
    const FastSphere& SphereOf(const ColliderProxy& p) const {
        return fastSolids[static_cast<size_t>(p.layer)][p.fastIndex];
    }
    // What a move's sync reads, in the order of fastSolids: a move is synced from here and the
    // transform alone. While fast, the proxy's pose is brought up to date only when something
    // reads it (PoseOf).
    struct SphereSource {
        const Transform* transform = nullptr;
        uint64_t version = 0;  // the transform's change version the centre was computed at
        // The world scale it was computed with, and the authored centre under it: while the
        // scale stays, a move needs only the pose. Unset, a move takes the general path.
        static constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();
        Vector3 scale{kUnset, kUnset, kUnset};
        Vector3 scaledCenter{kUnset, kUnset, kUnset};
    };
    std::array<std::vector<SphereSource>, 32> fastSources;  // by layer
    SphereSource& SourceOf(const ColliderProxy& p) {
        return fastSources[static_cast<size_t>(p.layer)][p.fastIndex];
    }
    std::array<std::vector<ColliderProxy*>, 32> meetsAll;  // by fast solid layer
    // Layers whose fast spheres may have moved since their last sync: a move's notice sets its
    // layer's bit instead of queueing the collider, and a sync walks those layers' spheres.
    uint32_t fastMoved = 0;
    // Move watchers of fast spheres, in chunks that never move: transforms hold their addresses.
    std::vector<std::unique_ptr<FastMoveWatcher[]>> moveWatcherChunks;
    std::vector<FastMoveWatcher*> freeMoveWatchers;
    static constexpr size_t kMoveWatcherChunk = 256;
    // Puts the proxy's move watcher in its place with its transform, or the proxy back in.
    void WatchFastMoves(ColliderProxy& p);
    void UnwatchFastMoves(ColliderProxy& p, bool rewatch);
    // The proxy's pose made current from its fast sphere, for queries and events.
    const WorldShape& PoseOf(ColliderProxy& p);

    std::vector<PairRecord> previous;  // sorted by key; contacts dropped
    int32_t lastPairCount = 0;
    // Per-step lists kept between steps so a steady fight allocates nothing. Each keeps room
    // for twice its highest count, and for a fight's first few dozen pairs from the first step:
    // a fight wavering just past its last high, or slowly finding new ones, still fits.
    static constexpr size_t kStepListRoom = 64;
    template <class T>
    static void KeepHeadroom(std::vector<T>& list) {
        const size_t room = std::max(kStepListRoom, list.size() * 2);
        if (list.capacity() < room) list.reserve(room);
    }
    std::vector<StepPoint> points;
    std::vector<PairRecord> current;
    std::vector<PairRecord> nextPrevious;
    std::vector<PendingEvent> events;
    std::vector<Ref<Behaviour>> targetScratch;
    struct BoundedShape {
        const WorldShape* shape = nullptr;
        Vector3 min, max;
    };
    std::vector<BoundedShape> solidScratch;
    std::vector<ContactPoint> contactScratch;

private:
    BodyProxy* FindBody(const Collider& c) const;
    void Attach(ColliderProxy& p);
    void Detach(ColliderProxy& p, bool rebuildNow);
    void Unqueue(ColliderProxy& p);
    void SetBody(ColliderProxy& p, BodyProxy* body);
    void PrefetchAhead(size_t dirtyIndex) const;
    void SyncCollider(ColliderProxy& p);
    bool StillPaired(const PairRecord& r) const;
    void UpdatePose(ColliderProxy& p, const Vector3& position, const Quaternion& rotation);
    void AddObject(ColliderProxy& p);
    void RemoveObject(ColliderProxy& p);
    bool TakesFastPath(const ColliderProxy& p) const;
    void AddFast(ColliderProxy& p);
    void RemoveFast(ColliderProxy& p);
    void List(ColliderProxy& p);
    void Unlist(ColliderProxy& p);
    void ListDynamic(BodyProxy& b, bool listed);
    bool WantsFast(const BodyProxy& b) const;
    bool NearSolid(const ColliderProxy& s) const;
    // The fast spheres of `layers` that moved, synced from their transforms.
    void SyncFastSpheres(uint32_t layers);
    // One fast sphere; false when it left the fast path (its place then holds another).
    bool SyncSphere(size_t layer, size_t index);
    void SetSphere(const ColliderProxy& p, const Vector3& scale);
    void MakeFast(BodyProxy& b);
    void MakeSlow(BodyProxy& b);
    void SyncTouched(bool forStep);
    // Puts a dynamic body bound for Bullet into its world with its current pose.
    void PrepareDynamic(BodyProxy& b, bool forStep);
    void SendNearSpheresToBullet();
    void AddBodyToWorld(BodyProxy& b);
    // Recounts what each layer meets; true when colliders were queued to change path.
    bool RefreshFastLayers();
    void AddPoint(ColliderProxy* ca, ColliderProxy* cb, const btManifoldPoint* pt);
    void CollectFastPairs();
    bool WasPaired(const ColliderProxy& a, const ColliderProxy& b) const;
    // Every fast trigger on the layers of `mask`.
    template <typename Fn>
    void ForFastTriggers(uint32_t mask, Fn&& fn);
    // Every fast solid sphere on the layers of `mask`.
    template <typename Fn>
    void ForFastSolids(uint32_t mask, Fn&& fn);
    void SetBodyMode(BodyProxy& b, bool dynamic);
    void RebuildCompound(BodyProxy& b);
    void PushBodyPose(BodyProxy& b);
    void ApplyBodySettings(BodyProxy& b);
    void WriteBack();
    // Bullet finds a step's pairs where the bodies were before it moved them. The trigger pairs
    // of the bodies it moved are found again where it left them: their colliders' poses are
    // synced, the pairs Bullet found for them are set aside, and these add the ones of now.
    void CatchUpMovedBodies();
    void CollectMovedTriggerPairs();
    bool AnyTriggers() const;
    struct CurrentPairs;
    void ReportInvalid(ColliderProxy& p, const std::string& error);
    void UpdateMass(BodyProxy& b);
    ColliderProxy* Resolve(const ObjectInfo& info, int index) const;
    Vector3 ColliderVelocity(const ColliderProxy& p) const;
    void CollectPairs();
    void Dispatch();
    void DispatchSide(const PendingEvent& e, bool loSide);
    void Refilter();
};

template <typename Fn>
void WorldImpl::ForFastTriggers(uint32_t mask, Fn&& fn) {
    for (uint32_t l = 0; l < 32; ++l) {
        if (!(mask & (1u << l))) continue;
        for (ColliderProxy* p : fastTriggers[l]) fn(*p);
    }
}

template <typename Fn>
void WorldImpl::ForFastSolids(uint32_t mask, Fn&& fn) {
    for (uint32_t l = 0; l < 32; ++l) {
        if (!(mask & (1u << l))) continue;
        for (const FastSphere& s : fastSolids[l]) fn(s);
    }
}

template <typename Fn>
void WorldImpl::ForRayCandidates(const Vector3& from, const Vector3& to, Fn&& fn) {
    struct Callback final : btBroadphaseRayCallback {
        Fn* fn;
        bool process(const btBroadphaseProxy* proxy) override {
            auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
            (*fn)(*static_cast<ObjectInfo*>(obj->getUserPointer()));
            return true;
        }
    } cb;
    cb.fn = &fn;
    btVector3 a = ToBt(from), b = ToBt(to);
    btVector3 dir = b - a;
    btScalar len = dir.length();
    if (len > 0) dir /= len;
    for (int i = 0; i < 3; ++i) {
        cb.m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
        cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0;
    }
    cb.m_lambda_max = len;
    broadphase.rayTest(a, b, cb);
}

template <typename Fn>
void WorldImpl::ForBoxCandidates(const Vector3& min, const Vector3& max, Fn&& fn) {
    struct Callback final : btBroadphaseAabbCallback {
        Fn* fn;
        bool process(const btBroadphaseProxy* proxy) override {
            auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
            (*fn)(*static_cast<ObjectInfo*>(obj->getUserPointer()));
            return true;
        }
    } cb;
    cb.fn = &fn;
    broadphase.aabbTest(ToBt(min), ToBt(max), cb);
}

}  // namespace engine::physics_detail
