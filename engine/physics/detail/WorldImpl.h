#pragma once
// Internal to engine/physics: the Bullet side of the simulation. Include only from .cpp files.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/detail/BulletMath.h"
#include "engine/physics/detail/Proxies.h"
#include "engine/physics/detail/StepRecords.h"
#include "engine/physics/detail/WorldShape.h"

namespace engine::physics_detail {

struct WorldImpl;

// How the engine's physics sources reach a world's simulation.
struct Access {
    static WorldImpl& Of(PhysicsWorld& world) { return world.impl(); }
};

struct PairFilter final : btOverlapFilterCallback {
    WorldImpl* impl = nullptr;
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// Takes the entry at `at` out of an unordered list, moving the last into its place.
template <typename T, typename IndexOf>
inline void SwapRemove(std::vector<T*>& list, size_t at, IndexOf indexOf) {
    list[at] = list.back();
    indexOf(*list[at]) = at;
    list.pop_back();
}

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
    // The general sync (ColliderSync.cpp).
    BodyProxy* FindBody(const Collider& c) const;
    void Attach(ColliderProxy& p);
    void Detach(ColliderProxy& p, bool rebuildNow);
    void SetBody(ColliderProxy& p, BodyProxy* body);
    void PrefetchAhead(size_t dirtyIndex) const;
    void SyncCollider(ColliderProxy& p);
    void UpdatePose(ColliderProxy& p, const Vector3& position, const Quaternion& rotation);
    void AddObject(ColliderProxy& p);
    void RemoveObject(ColliderProxy& p);
    void List(ColliderProxy& p);
    void Unlist(ColliderProxy& p);
    // The fast spheres of `layers` that moved, synced from their transforms.
    void SyncFastSpheres(uint32_t layers);
    void ReportInvalid(ColliderProxy& p, const std::string& error);
    void Refilter();

    // The fast spheres (FastSpheres.cpp).
    bool TakesFastPath(const ColliderProxy& p) const;
    void AddFast(ColliderProxy& p);
    void RemoveFast(ColliderProxy& p);
    void ListDynamic(BodyProxy& b, bool listed);
    bool WantsFast(const BodyProxy& b) const;
    bool NearSolid(const ColliderProxy& s) const;
    // One fast sphere; false when it left the fast path (its place then holds another).
    bool SyncSphere(size_t layer, size_t index);
    void SetSphere(const ColliderProxy& p, const Vector3& scale);
    void MakeFast(BodyProxy& b);
    void MakeSlow(BodyProxy& b);
    void SyncTouched(bool forStep);
    // Puts a dynamic body bound for Bullet into its world with its current pose.
    void PrepareDynamic(BodyProxy& b, bool forStep);
    void SendNearSpheresToBullet();
    // Recounts what each layer meets; true when colliders were queued to change path.
    bool RefreshFastLayers();
    // Every fast trigger on the layers of `mask`.
    template <typename Fn>
    void ForFastTriggers(uint32_t mask, Fn&& fn);
    // Every fast solid sphere on the layers of `mask`.
    template <typename Fn>
    void ForFastSolids(uint32_t mask, Fn&& fn);

    // Bodies in Bullet (PhysicsBodies.cpp).
    void AddBodyToWorld(BodyProxy& b);
    void SetBodyMode(BodyProxy& b, bool dynamic);
    void RebuildCompound(BodyProxy& b);
    void PushBodyPose(BodyProxy& b);
    void ApplyBodySettings(BodyProxy& b);
    void UpdateMass(BodyProxy& b);

    // A step's pairs (PhysicsStep.cpp).
    bool StillPaired(const PairRecord& r) const;
    void AddPoint(ColliderProxy* ca, ColliderProxy* cb, const btManifoldPoint* pt);
    void CollectFastPairs();
    bool WasPaired(const ColliderProxy& a, const ColliderProxy& b) const;
    void WriteBack();
    ColliderProxy* Resolve(const ObjectInfo& info, int index) const;
    Vector3 ColliderVelocity(const ColliderProxy& p) const;
    void CollectPairs();

    // Trigger pairs of the bodies a step moved (MovedBodyTriggers.cpp).
    // Bullet finds a step's pairs where the bodies were before it moved them. The trigger pairs
    // of the bodies it moved are found again where it left them: their colliders' poses are
    // synced, the pairs Bullet found for them are set aside, and these add the ones of now.
    void CatchUpMovedBodies();
    void CollectMovedTriggerPairs();
    bool AnyTriggers() const;
    struct CurrentPairs;

    // Events (PhysicsEvents.cpp).
    void Dispatch();
    void DispatchSide(const PendingEvent& e, bool loSide);

    // Registration (PhysicsWorld.cpp).
    void Unqueue(ColliderProxy& p);
};

// Defined here to stay inline across the files above: a shot's attach, move and detach, and
// each query and pair of a step, call these.

inline void WorldImpl::Queue(ColliderProxy& p) {
    if (p.queued) return;
    p.queued = true;
    p.queueIndex = dirty.size();
    dirty.push_back(&p);
}

inline void WorldImpl::RemoveObject(ColliderProxy& p) {
    dynamics.removeRigidBody(p.object.get());
    p.inWorld = false;
    if (p.trigger) --bulletTriggers;
}

inline bool WorldImpl::TakesFastPath(const ColliderProxy& p) const {
    return !p.body && p.trigger && p.pose.kind == ColliderShapeKind::Sphere &&
           (fastLayers & (1u << static_cast<uint32_t>(p.layer)));
}

inline void WorldImpl::AddFast(ColliderProxy& p) {
    auto& list = fastTriggers[static_cast<size_t>(p.layer)];
    p.fast = true;
    p.fastIndex = list.size();
    list.push_back(&p);
}

inline void WorldImpl::RemoveFast(ColliderProxy& p) {
    SwapRemove(fastTriggers[static_cast<size_t>(p.layer)], p.fastIndex,
               [](ColliderProxy& q) -> size_t& { return q.fastIndex; });
    p.fast = false;
}

inline void WorldImpl::SetSphere(const ColliderProxy& p, const Vector3& scale) {
    FastSphere& s = SphereOf(p);
    s.center = p.pose.position;
    s.radius = p.pose.radius;
    s.movedAt = stepsDone;
    SphereSource& src = SourceOf(p);
    src.version = p.version;
    src.scale = scale;
    src.scaledCenter = Vector3::Scale(p.authored.center, scale);
}

inline const WorldShape& WorldImpl::PoseOf(ColliderProxy& p) {
    if (p.fastSolid) {
        const SphereSource& src = SourceOf(p);
        if (src.version > p.version) {
            // Read right after its layer's sync: the transform is where the sphere was put.
            p.pose.position = SphereOf(p).center;
            p.pose.rotation = src.transform->rotation();
            p.version = src.version;
        }
    }
    return p.pose;
}

inline bool WorldImpl::LayersCollide(uint32_t layersA, uint32_t layersB) const {
    for (uint32_t l = 0; layersA; ++l, layersA >>= 1) {
        if ((layersA & 1u) && (collidesWith[l] & layersB)) return true;
    }
    return false;
}

inline Vector3 WorldImpl::BodyVelocity(const BodyProxy& b) const {
    return b.body ? FromBt(b.body->getLinearVelocity()) : b.rb->velocity_;
}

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
