#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <unordered_map>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/detail/WorldImpl.h"

namespace engine {

using namespace physics_detail;

PhysicsWorld::PhysicsWorld(World& world) : impl_(std::make_unique<WorldImpl>(world)) {}
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::OnFixedStep() {
    impl_->Step();
}

void PhysicsWorld::OnComponentDestroyed(Component* component) {
    // Normally gone already through OnDisable; this covers components that skipped it.
    if (auto* c = dynamic_cast<Collider*>(component)) {
        impl_->UnregisterCollider(c);
    } else if (auto* rb = dynamic_cast<Rigidbody*>(component)) {
        impl_->UnregisterBody(rb);
    }
}

int32_t PhysicsWorld::colliderCount() const {
    int32_t n = 0;
    for (const auto& p : impl_->colliders) n += p->valid ? 1 : 0;
    return n;
}
int32_t PhysicsWorld::contactPairCount() const {
    return impl_->lastPairCount;
}
int32_t PhysicsWorld::enginePairedTriggerCount() const {
    size_t n = 0;
    for (const auto& list : impl_->fastTriggers) n += list.size();
    return static_cast<int32_t>(n);
}
int32_t PhysicsWorld::enginePairedBodyCount() const {
    size_t n = 0;
    for (const auto& list : impl_->fastSolids) n += list.size();
    return static_cast<int32_t>(n);
}

PhysicsWorld& PhysicsWorld::Current() {
    return World::Get().GetSystem<PhysicsWorld>();
}

namespace physics_detail {

namespace {
constexpr float kFriction = 0.6f;

const char* ShapeName(ColliderShapeKind k) {
    switch (k) {
        case ColliderShapeKind::Box:
            return "BoxCollider";
        case ColliderShapeKind::Sphere:
            return "SphereCollider";
        case ColliderShapeKind::Capsule:
            return "CapsuleCollider";
    }
    return "Collider";
}

// Bullet shapes are never thinner than this.
constexpr float kMinSize = 1e-4f;
// A fast sphere this close to a solid collider goes to Bullet for the step: well beyond the
// distance at which Bullet keeps contact points, so the solver would not have touched it.
constexpr float kNearSolid = 0.1f;
// A fast body that has not moved for this long goes back to Bullet, which lets it fall asleep
// after two seconds at rest: the engine never has to tell a resting body from a moving one.
constexpr float kStillSeconds = 1.0f;

std::unique_ptr<btCollisionShape> MakeShape(const WorldShape& s) {
    constexpr float kMin = kMinSize;
    switch (s.kind) {
        case ColliderShapeKind::Box: {
            btVector3 h(std::max(s.halfExtents.x, kMin), std::max(s.halfExtents.y, kMin),
                        std::max(s.halfExtents.z, kMin));
            auto box = std::make_unique<btBoxShape>(h);
            // The margin sits inside the box; keep it small against thin boxes.
            box->setMargin(std::min(btScalar(0.04), h.minAxis() * btScalar(0.25)));
            return box;
        }
        case ColliderShapeKind::Sphere:
            return std::make_unique<btSphereShape>(std::max(s.radius, kMin));
        case ColliderShapeKind::Capsule: {
            float r = std::max(s.radius, kMin);
            float h = 2 * s.halfSegment;
            if (h < kMin) return std::make_unique<btSphereShape>(r);
            if (s.axis == 0) return std::make_unique<btCapsuleShapeX>(r, h);
            if (s.axis == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
            return std::make_unique<btCapsuleShape>(r, h);
        }
    }
    return nullptr;
}

btTransform ToBt(const Vector3& p, const Quaternion& q) {
    return btTransform(physics_detail::ToBt(q), physics_detail::ToBt(p));
}

bool SameTransform(const btTransform& a, const btTransform& b) {
    return (a.getOrigin() - b.getOrigin()).length2() < 1e-12f &&
           std::fabs(a.getRotation().dot(b.getRotation())) > 1 - 1e-7f;
}

// As a new compound: no children and bounds that any child replaces.
void EmptyCompound(btCompoundShape& c) {
    while (c.getNumChildShapes() > 0) c.removeChildShapeByIndex(c.getNumChildShapes() - 1);
    c.recalculateLocalAabb();
}

bool IsZero(const btVector3& v) {
    return v.x() == 0 && v.y() == 0 && v.z() == 0;
}

template <typename Fn>
void Guarded(const char* what, const Behaviour* b, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        Debug::LogError(fmt::format("{} of '{}' failed: {}", what,
                                    b->gameObject() ? b->gameObject()->name() : "?", e.what()));
    }
}
}  // namespace

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    auto* a = static_cast<btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(p1->m_clientObject);
    const auto* ia = static_cast<const ObjectInfo*>(a->getUserPointer());
    const auto* ib = static_cast<const ObjectInfo*>(b->getUserPointer());
    if (!ia || !ib) return false;
    return impl->ShouldPair(*ia, *ib);
}

WorldImpl::WorldImpl(World& w) : world(w) {
    filter.impl = this;
    dynamics.getPairCache()->setOverlapFilterCallback(&filter);
    dynamics.setGravity(physics_detail::ToBt(gravity));
    // Every pose push updates its own box; the step refreshes moving bodies.
    dynamics.setForceUpdateAllAabbs(false);
    // Moved boxes are paired in one pass at the step, not each against the whole tree at once.
    broadphase.m_deferedcollide = true;
    collidesWith.fill(0xFFFFFFFFu);
}

WorldImpl::~WorldImpl() {
    for (auto& b : bodies) {
        if (b->inWorld) dynamics.removeRigidBody(b->body.get());
        b->inWorld = false;
        b->rb->proxy_ = nullptr;
    }
    for (auto& p : colliders) {
        if (p->inWorld) dynamics.removeRigidBody(p->object.get());
        p->inWorld = false;
        p->collider->proxy_ = nullptr;
    }
    bodies.clear();
    colliders.clear();
}

// ---------------------------------------------------------------- registration

void ColliderProxy::OnTransformChanged(bool structural) {
    // A new parent may mean another body; a new layer, other pairs.
    if (structural) {
        Restructure();
    } else {
        owner->Queue(*this);
    }
}

void FastMoveWatcher::OnTransformChanged(bool structural) {
    if (structural) {
        proxy->OnTransformChanged(true);
    } else {
        *moved |= layerBit;
    }
}

void WorldImpl::WatchFastMoves(ColliderProxy& p) {
    if (freeMoveWatchers.empty()) {
        auto& chunk = moveWatcherChunks.emplace_back(new FastMoveWatcher[kMoveWatcherChunk]);
        // Handed out from the chunk's start: the first shots' watchers share lines.
        for (size_t i = kMoveWatcherChunk; i-- > 0;) freeMoveWatchers.push_back(&chunk[i]);
    }
    FastMoveWatcher* w = freeMoveWatchers.back();
    freeMoveWatchers.pop_back();
    w->moved = &fastMoved;
    w->layerBit = 1u << static_cast<uint32_t>(p.layer);
    w->proxy = &p;
    p.watched->RemoveWatcher(&p);
    p.watched->AddWatcher(w);
    p.moveWatcher = w;
}

void WorldImpl::UnwatchFastMoves(ColliderProxy& p, bool rewatch) {
    FastMoveWatcher* w = p.moveWatcher;
    if (!w) return;
    p.watched->RemoveWatcher(w);
    if (rewatch) p.watched->AddWatcher(&p);
    w->proxy = nullptr;
    freeMoveWatchers.push_back(w);
    p.moveWatcher = nullptr;
}

void ColliderProxy::Restructure() {
    needsAttach = true;
    owner->Queue(*this);
}

void WorldImpl::Queue(ColliderProxy& p) {
    if (p.queued) return;
    p.queued = true;
    p.queueIndex = dirty.size();
    dirty.push_back(&p);
}

void WorldImpl::Unqueue(ColliderProxy& p) {
    if (!p.queued) return;
    dirty[p.queueIndex] = nullptr;
    p.queued = false;
}

void WorldImpl::RegisterCollider(Collider* c) {
    if (c->proxy_) return;
    std::unique_ptr<ColliderProxy> p;
    if (spareColliders.empty()) {
        p = std::make_unique<ColliderProxy>();
    } else {
        // Shots come and go by the hundred: reuse a proxy, its Bullet object and its shape.
        p = std::move(spareColliders.back());
        spareColliders.pop_back();
        ColliderProxy fresh;
        fresh.object = std::move(p->object);
        fresh.shape = std::move(p->shape);
        fresh.shapeKey = p->shapeKey;
        fresh.lastError.swap(p->lastError);
        fresh.lastError.clear();
        *p = std::move(fresh);
    }
    p->owner = this;
    p->collider = c;
    p->id = c->GetInstanceID();
    p->serial = ++nextSerial;
    p->index = colliders.size();
    p->info.collider = p.get();
    p->watched = c->transform();
    p->watched->AddWatcher(p.get());
    c->proxy_ = p.get();
    Queue(*p);
    colliders.push_back(std::move(p));
}

void WorldImpl::UnregisterCollider(Collider* c) {
    ColliderProxy* p = c->proxy_;
    if (!p || p->owner != this) return;
    UnwatchFastMoves(*p, false);
    p->watched->RemoveWatcher(p);
    Detach(*p, true);
    Unqueue(*p);  // after Detach, which may queue it
    // Its pairs end without events: the next step forgets records of this registration.
    c->proxy_ = nullptr;
    size_t i = p->index;
    if (spareColliders.size() < std::max<size_t>(256, colliders.size())) {
        spareColliders.push_back(std::move(colliders[i]));
    }
    if (i + 1 != colliders.size()) {
        colliders[i] = std::move(colliders.back());
        colliders[i]->index = i;
    }
    colliders.pop_back();
}

void WorldImpl::Touch(BodyProxy& b) {
    if (b.touched) return;
    b.touched = true;
    b.touchIndex = touched.size();
    touched.push_back(&b);
}

void WorldImpl::RegisterBody(Rigidbody* rb) {
    if (rb->proxy_) return;
    bodiesDirty = true;
    std::unique_ptr<BodyProxy> b;
    if (spareBodies.empty()) {
        b = std::make_unique<BodyProxy>();
    } else {
        // Kept with its lists' room and its Bullet body and compound.
        b = std::move(spareBodies.back());
        spareBodies.pop_back();
        BodyProxy fresh;
        fresh.members.swap(b->members);
        fresh.solids.swap(b->solids);
        fresh.members.clear();
        fresh.solids.clear();
        fresh.spareBody = std::move(b->spareBody);
        fresh.spareCompound = std::move(b->spareCompound);
        fresh.lastError.swap(b->lastError);
        fresh.lastError.clear();
        *b = std::move(fresh);
    }
    b->owner = this;
    b->rb = rb;
    b->index = bodies.size();
    b->info.body = b.get();
    rb->proxy_ = b.get();
    Touch(*b);
    bodies.push_back(std::move(b));
    // Colliders below may belong to it now instead of to an ancestor or to nobody; depth
    // first, own components before the children's, without a list.
    auto requeue = [this](auto& self, const Transform* t) -> void {
        for (const auto& comp : t->gameObject()->components()) {
            auto* c = dynamic_cast<Collider*>(comp.get());
            if (c && c->proxy_) {
                c->proxy_->needsAttach = true;
                Queue(*c->proxy_);
            }
        }
        for (const Transform* child : t->children()) self(self, child);
    };
    requeue(requeue, rb->transform());
}

void WorldImpl::UnregisterBody(Rigidbody* rb) {
    BodyProxy* b = rb->proxy_;
    if (!b || b->owner != this) return;
    SetBodyMode(*b, false);
    if (b->touched) touched[b->touchIndex] = nullptr;
    for (ColliderProxy* p : b->members) {
        p->body = nullptr;
        p->needsAttach = true;
        Queue(*p);
    }
    b->members.clear();
    rb->proxy_ = nullptr;
    size_t i = b->index;
    if (spareBodies.size() < std::max<size_t>(256, bodies.size())) {
        spareBodies.push_back(std::move(bodies[i]));
    }
    if (i + 1 != bodies.size()) {
        bodies[i] = std::move(bodies.back());
        bodies[i]->index = i;
    }
    bodies.pop_back();
}

BodyProxy* WorldImpl::FindBody(const Collider& c) const {
    for (const Transform* t = c.transform(); t; t = t->parent()) {
        for (const auto& comp : t->gameObject()->components()) {
            if (auto* rb = dynamic_cast<Rigidbody*>(comp.get())) {
                if (rb->proxy_) return rb->proxy_;
            }
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------- colliders

void WorldImpl::ReportInvalid(ColliderProxy& p, const std::string& error) {
    if (error == p.lastError) return;
    p.lastError = error;
    Debug::LogError(fmt::format("Physics: {} of '{}' {}; it is left out of physics until fixed",
                                ShapeName(p.collider->shape().kind),
                                p.collider->gameObject()->name(), error));
}

void WorldImpl::Attach(ColliderProxy& p) {
    Collider& c = *p.collider;
    p.needsAttach = false;
    p.layer = c.gameObject()->layer();
    p.trigger = c.isTrigger_;
    p.authored = c.shape();
    p.version = c.transform()->changeVersion();
    SetBody(p, FindBody(c));
    std::string error;
    const Transform& t = *c.transform();
    if (!ComputeWorldShape(p.authored, t.position(), t.rotation(), t.lossyScale(), p.pose, error)) {
        p.valid = false;
        ReportInvalid(p, error);
        return;
    }
    p.lastError.clear();
    p.valid = true;
    List(p);
    if (TakesFastPath(p)) {
        AddFast(p);
        return;
    }
    if (!p.shape || !p.shapeKey.SameShape(p.pose)) {
        if (p.object) p.object->setCollisionShape(nullptr);
        p.shape = MakeShape(p.pose);
        p.shapeKey = p.pose;
    }
    if (p.body && p.body->dynamic && !p.trigger) {
        p.body->solids.push_back(&p);
        p.inCompound = true;
        p.body->compoundDirty = true;
        if (p.body->inWorld) {
            dynamics.removeRigidBody(p.body->body.get());
            p.body->inWorld = false;
        }
    } else {
        AddObject(p);
    }
}

void WorldImpl::Detach(ColliderProxy& p, bool rebuildNow) {
    if (p.inWorld) RemoveObject(p);
    if (p.fast) RemoveFast(p);
    if (p.fastSolid) MakeSlow(*p.body);
    Unlist(p);
    if (p.inCompound && p.body) {
        BodyProxy& b = *p.body;
        b.solids.erase(std::remove(b.solids.begin(), b.solids.end(), &p), b.solids.end());
        // Out of the world until rebuilt: its compound still points at this shape.
        if (b.inWorld) {
            dynamics.removeRigidBody(b.body.get());
            b.inWorld = false;
        }
        b.compoundDirty = true;
        p.inCompound = false;
        if (rebuildNow) RebuildCompound(b);
    }
    p.inCompound = false;
    p.compoundIndex = -1;
    SetBody(p, nullptr);
}

void WorldImpl::SetBody(ColliderProxy& p, BodyProxy* body) {
    if (p.body == body) return;
    if (p.body) {
        auto& list = p.body->members;
        list[p.memberIndex] = list.back();
        list[p.memberIndex]->memberIndex = p.memberIndex;
        list.pop_back();
    }
    p.body = body;
    if (body) {
        p.memberIndex = body->members.size();
        body->members.push_back(&p);
    }
}

void WorldImpl::AddObject(ColliderProxy& p) {
    if (!p.object) {
        btRigidBody::btRigidBodyConstructionInfo ci(0, nullptr, p.shape.get());
        ci.m_friction = kFriction;
        p.object = std::make_unique<btRigidBody>(ci);
        p.object->setUserPointer(&p.info);
    } else {
        p.object->setCollisionShape(p.shape.get());
    }
    btRigidBody& o = *p.object;
    int flags = o.getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
    if (p.body) {
        // A kinematic body's part, or a trigger riding on a dynamic body: moved by its transform.
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        o.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
        o.forceActivationState(ACTIVE_TAG);
    }
    if (p.trigger) {
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        ++bulletTriggers;
    }
    o.setCollisionFlags(flags);
    btTransform t = ToBt(p.pose.position, p.pose.rotation);
    o.setWorldTransform(t);
    o.setInterpolationWorldTransform(t);
    o.setLinearVelocity(btVector3(0, 0, 0));
    o.setAngularVelocity(btVector3(0, 0, 0));
    o.setInterpolationLinearVelocity(btVector3(0, 0, 0));
    o.setInterpolationAngularVelocity(btVector3(0, 0, 0));
    dynamics.addRigidBody(&o, 1, -1);
    p.inWorld = true;
}

void WorldImpl::RemoveObject(ColliderProxy& p) {
    dynamics.removeRigidBody(p.object.get());
    p.inWorld = false;
    if (p.trigger) --bulletTriggers;
}

bool WorldImpl::TakesFastPath(const ColliderProxy& p) const {
    return !p.body && p.trigger && p.pose.kind == ColliderShapeKind::Sphere &&
           (fastLayers & (1u << static_cast<uint32_t>(p.layer)));
}

namespace {
template <typename T, typename IndexOf>
void SwapRemove(std::vector<T*>& list, size_t at, IndexOf indexOf) {
    list[at] = list.back();
    indexOf(*list[at]) = at;
    list.pop_back();
}
}  // namespace

void WorldImpl::AddFast(ColliderProxy& p) {
    auto& list = fastTriggers[static_cast<size_t>(p.layer)];
    p.fast = true;
    p.fastIndex = list.size();
    list.push_back(&p);
}

void WorldImpl::RemoveFast(ColliderProxy& p) {
    SwapRemove(fastTriggers[static_cast<size_t>(p.layer)], p.fastIndex,
               [](ColliderProxy& q) -> size_t& { return q.fastIndex; });
    p.fast = false;
}

void WorldImpl::List(ColliderProxy& p) {
    if (p.listed) return;
    partsDirty = true;
    p.listed = true;
    p.kind = !p.body ? PartKind::Static : p.body->dynamic ? PartKind::Dynamic : PartKind::Kinematic;
    auto& list = onLayer[static_cast<size_t>(p.layer)];
    p.listIndex = list.size();
    list.push_back(&p);
    ++kindsOnLayer[static_cast<size_t>(p.layer)][static_cast<size_t>(p.kind)];
}

void WorldImpl::Unlist(ColliderProxy& p) {
    if (!p.listed) return;
    partsDirty = true;
    p.listed = false;
    SwapRemove(onLayer[static_cast<size_t>(p.layer)], p.listIndex,
               [](ColliderProxy& q) -> size_t& { return q.listIndex; });
    --kindsOnLayer[static_cast<size_t>(p.layer)][static_cast<size_t>(p.kind)];
}

void WorldImpl::ListDynamic(BodyProxy& b, bool listed) {
    if (b.listed == listed) return;
    b.listed = listed;
    if (listed) {
        b.listIndex = dynamicBodies.size();
        dynamicBodies.push_back(&b);
    } else {
        SwapRemove(dynamicBodies, b.listIndex, [](BodyProxy& q) -> size_t& { return q.listIndex; });
    }
}

// The fast path leaves out only what Bullet would not change for this body in a step: a solid
// sphere alone on its body, at rest and without gravity or forces (its behaviour moves it),
// meeting no other dynamic body and no solid collider within kNearSolid. Bullet would neither
// move it nor give it a velocity; its trigger pairs the engine finds as Bullet would.
bool WorldImpl::WantsFast(const BodyProxy& b) const {
    if (!b.dynamic || b.poseInvalid || b.members.size() != 1) return false;
    const ColliderProxy& p = *b.members[0];
    if (!p.valid || p.trigger || p.pose.kind != ColliderShapeKind::Sphere ||
        !(fastSolidLayers & (1u << static_cast<uint32_t>(p.layer))) ||
        p.collider->gameObject() != b.rb->gameObject())
        return false;
    const Rigidbody& rb = *b.rb;
    if (rb.useGravity_ || rb.hasPendingForces_ || rb.sleepRequested_ || rb.hasMovePosition_ ||
        rb.hasMoveRotation_)
        return false;
    const btRigidBody& body = *b.body;
    if (!IsZero(body.getLinearVelocity()) || !IsZero(body.getAngularVelocity())) return false;
    const uint64_t movedAt = b.fast ? SphereOf(p).movedAt : b.movedAt;
    if (b.inWorld
            ? (!body.isActive() || body.getDeactivationTime() >= kStillSeconds)
            : static_cast<float>(stepsDone - movedAt) * Time::fixedDeltaTime() >= kStillSeconds)
        return false;
    return !NearSolid(p);
}

namespace {
// Whether the sphere reaches the shape, whose bounds are [mn, mx] (touching counts).
bool SphereReaches(const Vector3& c, float r, const WorldShape& shape, const Vector3& mn,
                   const Vector3& mx) {
    if (c.x + r < mn.x || c.x - r > mx.x || c.y + r < mn.y || c.y - r > mx.y || c.z + r < mn.z ||
        c.z - r > mx.z)
        return false;
    return (ClosestPointOnShape(shape, c) - c).sqrMagnitude() <= r * r;
}

float NearReach(const ColliderProxy& s) {
    return std::max(s.pose.radius, kMinSize) + kNearSolid;
}
}  // namespace

bool WorldImpl::NearSolid(const ColliderProxy& s) const {
    const Vector3& center = s.fastSolid ? SphereOf(s).center : s.pose.position;
    for (const ColliderProxy* q : meetsAll[static_cast<size_t>(s.layer)]) {
        if (q->trigger || !q->valid) continue;
        Vector3 mn, mx;
        ShapeBounds(q->pose, mn, mx);
        if (SphereReaches(center, NearReach(s), q->pose, mn, mx)) return true;
    }
    return false;
}

void WorldImpl::MakeFast(BodyProxy& b) {
    ColliderProxy& p = *b.members[0];
    if (b.inWorld) {
        // Bullet's time at rest carries over, so that it would fall asleep when Bullet would.
        const float dt = Time::fixedDeltaTime();
        const auto still =
            static_cast<uint64_t>(std::lround(dt > 0 ? b.body->getDeactivationTime() / dt : 0.0f));
        b.movedAt = stepsDone - std::min(still, stepsDone);
        dynamics.removeRigidBody(b.body.get());
        b.inWorld = false;
    } else if (!b.restoreStill) {
        // New or rebuilt: Bullet would have woken it on entry.
        b.movedAt = stepsDone;
    }
    b.restoreStill = false;
    b.fast = true;
    ListDynamic(b, false);
    auto& list = fastSolids[static_cast<size_t>(p.layer)];
    p.fastSolid = true;
    WatchFastMoves(p);
    p.fastIndex = list.size();
    list.push_back({p.pose.position, p.pose.radius, b.movedAt, &p});
    SphereSource& src = fastSources[static_cast<size_t>(p.layer)].emplace_back();
    src.transform = p.watched;
    src.version = p.version;
    // The scale its pose was computed with, if nothing changed since; else its first sync takes
    // the general path. The layer's next sync looks at it either way: a transform left dirty
    // sends no further notice.
    if (p.watched->changeVersion() == p.version) {
        src.scale = p.watched->lossyScale();
        src.scaledCenter = Vector3::Scale(p.authored.center, src.scale);
    }
    fastMoved |= 1u << static_cast<uint32_t>(p.layer);
}

const WorldShape& WorldImpl::PoseOf(ColliderProxy& p) {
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

void WorldImpl::SetSphere(const ColliderProxy& p, const Vector3& scale) {
    FastSphere& s = SphereOf(p);
    s.center = p.pose.position;
    s.radius = p.pose.radius;
    s.movedAt = stepsDone;
    SphereSource& src = SourceOf(p);
    src.version = p.version;
    src.scale = scale;
    src.scaledCenter = Vector3::Scale(p.authored.center, scale);
}

bool WorldImpl::SyncSphere(size_t layer, size_t index) {
    SphereSource& src = fastSources[layer][index];
    Vector3 position;
    Quaternion rotation;
    src.transform->ReadWorldPose(position, rotation);
    const uint64_t version = src.transform->changeVersion();
    if (version == src.version) return true;
    // The general shape computation with the scale it had: the same sums, so the same bits.
    FastSphere& s = fastSolids[layer][index];
    if (SameBits(src.transform->lossyScale(), src.scale)) {
        const Vector3 center = position + rotation * src.scaledCenter;
        if (Finite(center) && Finite(rotation)) {
            s.center = center;
            s.movedAt = stepsDone;
            src.version = version;
            return true;
        }
    }
    ColliderProxy& p = *s.proxy;  // its place may hold another sphere after this
    UpdatePose(p, position, rotation);
    return p.fastSolid;
}

void WorldImpl::SyncFastSpheres(uint32_t layers) {
    uint32_t todo = fastMoved & layers;
    fastMoved &= ~todo;
    for (; todo; todo &= todo - 1) {
        const auto l = static_cast<size_t>(__builtin_ctz(todo));
        const auto& sources = fastSources[l];
        constexpr size_t kAhead = 16;  // transforms are apart in the heap: overlap their misses
        for (size_t i = 0; i < sources.size();) {
            if (i + kAhead < sources.size()) sources[i + kAhead].transform->PrefetchPose();
            if (SyncSphere(l, i)) ++i;
        }
    }
}

void WorldImpl::MakeSlow(BodyProxy& b) {
    if (!b.fast) return;
    for (ColliderProxy* p : b.members) {
        if (!p->fastSolid) continue;
        const auto l = static_cast<size_t>(p->layer);
        auto& list = fastSolids[l];
        auto& sources = fastSources[l];
        b.movedAt = list[p->fastIndex].movedAt;
        // The proxy's pose takes over: the sphere's, or the transform's at the next sync when
        // it moved since (its notice went to the sphere's layer).
        PoseOf(*p);
        if (p->watched->changeVersion() != p->version && !p->needsAttach) Queue(*p);
        list[p->fastIndex] = list.back();
        sources[p->fastIndex] = sources.back();
        list[p->fastIndex].proxy->fastIndex = p->fastIndex;
        list.pop_back();
        sources.pop_back();
        p->fastSolid = false;
        UnwatchFastMoves(*p, true);
    }
    b.fast = false;
    b.restoreStill = true;
    b.version = 0;  // Bullet's copy of its pose is as old as its last step in Bullet
    ListDynamic(b, b.dynamic);
}

void WorldImpl::AddBodyToWorld(BodyProxy& b) {
    const Transform* t = b.rb->transform();
    btTransform tr = ToBt(t->position(), t->rotation());
    b.body->setWorldTransform(tr);
    b.body->setInterpolationWorldTransform(tr);
    b.version = t->changeVersion();
    dynamics.addRigidBody(b.body.get(), 1, -1);
    b.inWorld = true;
    b.body->activate(true);
}

void WorldImpl::PrepareDynamic(BodyProxy& b, bool forStep) {
    if (b.compoundDirty) {
        RebuildCompound(b);
    } else if (!b.inWorld && !b.poseInvalid) {
        AddBodyToWorld(b);
    }
    if (b.rb->transform()->changeVersion() != b.version || b.poseInvalid) PushBodyPose(b);
    if (b.restoreStill && b.inWorld) {
        b.restoreStill = false;
        b.body->setDeactivationTime(static_cast<float>(stepsDone - b.movedAt) *
                                    Time::fixedDeltaTime());
    }
    if (forStep) ApplyBodySettings(b);
}

void WorldImpl::SendNearSpheresToBullet() {
    const float dt = Time::fixedDeltaTime();
    for (size_t l = 0; l < fastSolids.size(); ++l) {
        auto& list = fastSolids[l];
        if (list.empty()) continue;
        // The solid colliders the layer meets, bounded once for all its spheres, and the box
        // around them all: most spheres are off it and need no look at each.
        solidScratch.clear();
        Vector3 lo(Mathf::Infinity, Mathf::Infinity, Mathf::Infinity);
        Vector3 hi = -lo;
        for (const ColliderProxy* q : meetsAll[l]) {
            if (q->trigger || !q->valid) continue;
            BoundedShape& bs = solidScratch.emplace_back();
            bs.shape = &q->pose;
            ShapeBounds(q->pose, bs.min, bs.max);
            lo = Vector3::Min(lo, bs.min);
            hi = Vector3::Max(hi, bs.max);
        }
        for (size_t i = 0; i < list.size();) {
            const FastSphere& s = list[i];
            bool send = static_cast<float>(stepsDone - s.movedAt) * dt >= kStillSeconds;
            const float reach = std::max(s.radius, kMinSize) + kNearSolid;
            const Vector3& c = s.center;
            // The same sums as each solid's own box test, against the extremes of them all.
            const bool offAll = (c.x + reach < lo.x) | (c.x - reach > hi.x) | (c.y + reach < lo.y) |
                                (c.y - reach > hi.y) | (c.z + reach < lo.z) | (c.z - reach > hi.z);
            for (size_t k = 0; k < solidScratch.size() && !send && !offAll; ++k) {
                const BoundedShape& bs = solidScratch[k];
                send = SphereReaches(s.center, reach, *bs.shape, bs.min, bs.max);
            }
            if (!send) {
                ++i;
                continue;
            }
            BodyProxy& b = *s.proxy->body;
            MakeSlow(b);  // takes it out of `list`
            PrepareDynamic(b, true);
        }
    }
}

void WorldImpl::SyncTouched(bool forStep) {
    for (size_t i = 0; i < touched.size(); ++i) {
        BodyProxy* bp = touched[i];
        if (!bp) continue;
        BodyProxy& b = *bp;
        Rigidbody& rb = *b.rb;
        if (b.dynamic == rb.isKinematic_) SetBodyMode(b, !rb.isKinematic_);
        if (!forStep) continue;
        b.touched = false;
        if (rb.hasMovePosition_ || rb.hasMoveRotation_) {
            Transform* t = rb.transform();
            Vector3 pos = rb.hasMovePosition_ ? rb.movePosition_ : t->position();
            Quaternion rot = rb.hasMoveRotation_ ? rb.moveRotation_ : t->rotation();
            t->SetPositionAndRotation(pos, rot);
            rb.hasMovePosition_ = rb.hasMoveRotation_ = false;
        }
        if (!b.dynamic) {
            // Kinematic bodies take no forces.
            rb.pendingVelocityChange_ = rb.pendingAngularImpulse_ =
                rb.pendingAngularVelocityChange_ = Vector3::zero;
            rb.hasPendingForces_ = false;
        } else if (b.fast) {
            if (rb.wakeRequested_) {
                rb.wakeRequested_ = false;
                SphereOf(*b.members[0]).movedAt = stepsDone;
            }
            // Judged where it is now.
            const ColliderProxy& p = *b.members[0];
            if (SyncSphere(static_cast<size_t>(p.layer), p.fastIndex) && !WantsFast(b)) MakeSlow(b);
        }
    }
    if (forStep) touched.clear();
}

bool WorldImpl::RefreshFastLayers() {
    partsDirty = false;
    std::array<size_t, 32> parts{};
    std::array<size_t, 32> all{};
    uint32_t dynamicLayers = 0;
    for (size_t m = 0; m < 32; ++m) {
        const auto& kinds = kindsOnLayer[m];
        const auto dyn = static_cast<size_t>(kinds[static_cast<size_t>(PartKind::Dynamic)]);
        parts[m] = static_cast<size_t>(kinds[static_cast<size_t>(PartKind::Kinematic)]) + dyn;
        all[m] = onLayer[m].size();
        if (dyn) dynamicLayers |= 1u << m;
    }
    uint32_t fast = 0;
    uint32_t fastSolid = 0;
    for (uint32_t l = 0; l < 32; ++l) {
        size_t nParts = 0, nAll = 0;
        for (uint32_t m = 0; m < 32; ++m) {
            if (!(collidesWith[l] & (1u << m))) continue;
            nParts += parts[m];
            nAll += all[m];
        }
        auto& list = meets[l];
        auto& listAll = meetsAll[l];
        list.clear();
        listAll.clear();
        const bool trig = nParts <= kHandful;
        const bool solid = nAll <= kHandful && !(collidesWith[l] & dynamicLayers);
        if (trig) fast |= 1u << l;
        if (solid) fastSolid |= 1u << l;
        if (!trig && !solid) continue;
        for (uint32_t m = 0; m < 32; ++m) {
            if (!(collidesWith[l] & (1u << m))) continue;
            for (ColliderProxy* p : onLayer[m]) {
                if (trig && p->kind != PartKind::Static) list.push_back(p);
                if (solid) listAll.push_back(p);
            }
        }
    }
    // Fast spheres on layers that now meet too much go back to Bullet; the next sync of bodies
    // picks up the ones that may leave it.
    const uint32_t lostSolid = fastSolidLayers & ~fastSolid;
    fastSolidLayers = fastSolid;
    for (uint32_t l = 0; l < 32; ++l) {
        if (!(lostSolid & (1u << l))) continue;
        while (!fastSolids[l].empty()) MakeSlow(*fastSolids[l].back().proxy->body);
    }
    const uint32_t flipped = fast ^ fastLayers;
    fastLayers = fast;
    if (!flipped) return false;
    // Bodiless triggers on the layers that changed move between Bullet and the engine.
    bool queued = false;
    for (auto& p : colliders) {
        if (p->body || !p->trigger || !(flipped & (1u << static_cast<uint32_t>(p->layer))))
            continue;
        if (!p->fast && !p->inWorld) continue;
        p->needsAttach = true;
        Queue(*p);
        queued = true;
    }
    return queued;
}

void WorldImpl::UpdatePose(ColliderProxy& p, const Vector3& position, const Quaternion& rotation) {
    Collider& c = *p.collider;
    WorldShape ws;
    std::string error;
    p.version = p.watched->changeVersion();
    const Vector3 scale = p.watched->lossyScale();
    if (!ComputeWorldShape(p.authored, position, rotation, scale, ws, error)) {
        Detach(p, false);
        SetBody(p, FindBody(c));
        p.valid = false;
        ReportInvalid(p, error);
        return;
    }
    // A valid pose has the dimensions of the Bullet shape, if there is one.
    if (!p.valid || !ws.SameShape(p.pose)) {
        Detach(p, false);
        Attach(p);
        return;
    }
    p.pose = ws;
    if (p.fast) return;
    if (p.fastSolid) {
        SetSphere(p, scale);
        return;
    }
    btTransform t = ToBt(ws.position, ws.rotation);
    if (p.inWorld) {
        p.object->setWorldTransform(t);
        dynamics.updateSingleAabb(p.object.get());
    } else if (p.inCompound && p.body && !p.body->compoundDirty) {
        BodyProxy& b = *p.body;
        const Transform* bt = b.rb->transform();
        btTransform local = ToBt(bt->position(), bt->rotation()).inverse() * t;
        if (!SameTransform(local, p.local)) {
            p.local = local;
            b.compound->updateChildTransform(p.compoundIndex, local, true);
            if (b.inWorld) dynamics.updateSingleAabb(b.body.get());
        }
    }
}

// ---------------------------------------------------------------- bodies

void WorldImpl::SetBodyMode(BodyProxy& b, bool dynamic) {
    MakeSlow(b);
    ListDynamic(b, dynamic);
    for (ColliderProxy* p : b.members) {
        if (p->inWorld) RemoveObject(*p);
        p->inCompound = false;
        p->compoundIndex = -1;
        p->needsAttach = true;
        Queue(*p);
    }
    b.solids.clear();
    Rigidbody& rb = *b.rb;
    if (b.body) {
        rb.velocity_ = FromBt(b.body->getLinearVelocity());
        rb.angularVelocity_ = FromBt(b.body->getAngularVelocity());
        if (b.inWorld) dynamics.removeRigidBody(b.body.get());
    }
    b.inWorld = false;
    if (b.body) b.spareBody = std::move(b.body);
    if (b.compound) b.spareCompound = std::move(b.compound);
    b.dynamic = dynamic;
    if (!dynamic) return;

    if (b.spareCompound) {
        b.compound = std::move(b.spareCompound);
        EmptyCompound(*b.compound);
    } else {
        b.compound = std::make_unique<btCompoundShape>(true, 0);
    }
    btRigidBody::btRigidBodyConstructionInfo ci(rb.mass_, nullptr, b.compound.get(),
                                                btVector3(1, 1, 1));
    ci.m_friction = kFriction;
    if (b.spareBody) {
        // Built afresh in its own storage: the same state as a new one, without the heap.
        b.body = std::move(b.spareBody);
        btRigidBody* body = b.body.get();
        body->~btRigidBody();
        new (body) btRigidBody(ci);
    } else {
        b.body = std::make_unique<btRigidBody>(ci);
    }
    b.body->setUserPointer(&b.info);
    b.body->setSleepingThresholds(0.1f, 0.1f);
    const Transform* t = rb.transform();
    btTransform tr = ToBt(t->position(), t->rotation());
    b.body->setWorldTransform(tr);
    b.body->setInterpolationWorldTransform(tr);
    b.body->setLinearVelocity(physics_detail::ToBt(rb.velocity_));
    b.body->setAngularVelocity(physics_detail::ToBt(rb.angularVelocity_));
    b.version = t->changeVersion();
    b.poseInvalid = !Finite(t->position()) || !Finite(t->rotation());
    b.compoundDirty = true;
    b.movedAt = stepsDone;  // Bullet wakes a body when it enters
}

void WorldImpl::UpdateMass(BodyProxy& b) {
    float mass = b.rb->mass_;
    btVector3 inertia(0.4f * mass, 0.4f * mass, 0.4f * mass);
    if (b.solids.size() == 1 && SameTransform(b.solids[0]->local, btTransform::getIdentity())) {
        b.solids[0]->shape->calculateLocalInertia(mass, inertia);
    } else if (!b.solids.empty()) {
        b.compound->calculateLocalInertia(mass, inertia);
    }
    b.body->setMassProps(mass, inertia);
    b.body->updateInertiaTensor();
    b.builtMass = mass;
}

void WorldImpl::RebuildCompound(BodyProxy& b) {
    if (!b.dynamic) return;
    if (b.inWorld) {
        dynamics.removeRigidBody(b.body.get());
        b.inWorld = false;
    }
    // Refilled in place: the body keeps pointing at it, and its storage stays.
    std::unique_ptr<btCompoundShape> compound = std::move(b.compound);
    EmptyCompound(*compound);
    const Transform* t = b.rb->transform();
    btTransform inv = ToBt(t->position(), t->rotation()).inverse();
    b.layers = 0;
    for (size_t i = 0; i < b.solids.size(); ++i) {
        ColliderProxy& p = *b.solids[i];
        p.local = inv * ToBt(p.pose.position, p.pose.rotation);
        compound->addChildShape(p.local, p.shape.get());
        p.compoundIndex = static_cast<int32_t>(i);
        b.layers |= 1u << static_cast<uint32_t>(p.layer);
    }
    b.body->setCollisionShape(compound.get());
    b.compound = std::move(compound);
    UpdateMass(b);
    b.compoundDirty = false;
    if (!b.poseInvalid) {
        dynamics.addRigidBody(b.body.get(), 1, -1);
        b.inWorld = true;
        b.body->activate(true);
    }
}

void WorldImpl::PushBodyPose(BodyProxy& b) {
    const Transform* t = b.rb->transform();
    Vector3 pos = t->position();
    Quaternion rot = t->rotation();
    b.version = t->changeVersion();
    if (!Finite(pos) || !Finite(rot)) {
        std::string error = fmt::format("has a non-finite pose ({}, {}, {})", pos.x, pos.y, pos.z);
        if (error != b.lastError) {
            b.lastError = error;
            Debug::LogError(
                fmt::format("Physics: Rigidbody of '{}' {}; it is left out of physics until fixed",
                            b.rb->gameObject()->name(), error));
        }
        if (b.inWorld) dynamics.removeRigidBody(b.body.get());
        b.inWorld = false;
        b.poseInvalid = true;
        return;
    }
    b.lastError.clear();
    btTransform tr = ToBt(pos, rot);
    b.body->setWorldTransform(tr);
    b.body->setInterpolationWorldTransform(tr);
    b.body->activate(true);
    if (b.poseInvalid) {
        b.poseInvalid = false;
        dynamics.addRigidBody(b.body.get(), 1, -1);
        b.inWorld = true;
    } else if (b.inWorld) {
        dynamics.updateSingleAabb(b.body.get());
    }
}

void WorldImpl::ApplyBodySettings(BodyProxy& b) {
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    if (rb.mass_ != b.builtMass) UpdateMass(b);
    if (rb.useGravity_) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(physics_detail::ToBt(gravity));
    } else {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
    auto c = rb.constraints_;
    btVector3 lf(HasFlag(c, RigidbodyConstraints::FreezePositionX) ? 0 : 1,
                 HasFlag(c, RigidbodyConstraints::FreezePositionY) ? 0 : 1,
                 HasFlag(c, RigidbodyConstraints::FreezePositionZ) ? 0 : 1);
    btVector3 af(HasFlag(c, RigidbodyConstraints::FreezeRotationX) ? 0 : 1,
                 HasFlag(c, RigidbodyConstraints::FreezeRotationY) ? 0 : 1,
                 HasFlag(c, RigidbodyConstraints::FreezeRotationZ) ? 0 : 1);
    body.setLinearFactor(lf);
    body.setAngularFactor(af);
    btVector3 v = body.getLinearVelocity();
    btVector3 w = body.getAngularVelocity();
    if (rb.hasPendingForces_) {
        v += physics_detail::ToBt(rb.pendingVelocityChange_);
        w += body.getInvInertiaTensorWorld() * physics_detail::ToBt(rb.pendingAngularImpulse_) +
             physics_detail::ToBt(rb.pendingAngularVelocityChange_);
        rb.pendingVelocityChange_ = rb.pendingAngularImpulse_ = rb.pendingAngularVelocityChange_ =
            Vector3::zero;
        rb.hasPendingForces_ = false;
        body.activate(true);
    }
    // Frozen axes hold whatever velocity was set on them.
    v *= lf;
    w *= af;
    const float dt = Time::fixedDeltaTime();
    if (rb.drag_ > 0) v *= 1 / (1 + rb.drag_ * dt);
    if (rb.angularDrag_ > 0) w *= 1 / (1 + rb.angularDrag_ * dt);
    body.setLinearVelocity(v);
    body.setAngularVelocity(w);
    if (rb.sleepRequested_) {
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.setActivationState(ISLAND_SLEEPING);
        rb.sleepRequested_ = false;
    }
    if (rb.wakeRequested_) {
        body.activate(true);
        rb.wakeRequested_ = false;
    }
}

Vector3 WorldImpl::BodyVelocity(const BodyProxy& b) const {
    return b.body ? FromBt(b.body->getLinearVelocity()) : b.rb->velocity_;
}
Vector3 WorldImpl::BodyAngularVelocity(const BodyProxy& b) const {
    return b.body ? FromBt(b.body->getAngularVelocity()) : b.rb->angularVelocity_;
}
void WorldImpl::SetBodyVelocity(BodyProxy& b, const Vector3& v) {
    if (!b.body) return;
    b.body->setLinearVelocity(physics_detail::ToBt(v));
    b.body->activate(true);
}
void WorldImpl::SetBodyAngularVelocity(BodyProxy& b, const Vector3& w) {
    if (!b.body) return;
    b.body->setAngularVelocity(physics_detail::ToBt(w));
    b.body->activate(true);
}
bool WorldImpl::BodySleeping(const BodyProxy& b) const {
    return b.body && b.body->getActivationState() == ISLAND_SLEEPING;
}

// ---------------------------------------------------------------- sync and step

void WorldImpl::Refilter() {
    refilterAll = false;
    for (auto& p : colliders) {
        if (!p->inWorld) continue;
        dynamics.removeRigidBody(p->object.get());
        dynamics.addRigidBody(p->object.get(), 1, -1);
    }
    for (auto& b : bodies) {
        if (!b->inWorld) continue;
        dynamics.removeRigidBody(b->body.get());
        dynamics.addRigidBody(b->body.get(), 1, -1);
    }
}

void WorldImpl::Sync(bool forStep, uint32_t layers) {
    // Queries between steps mostly find nothing moved: then there is nothing to walk.
    if (!forStep && !bodiesDirty && dirty.empty() && !refilterAll && !(fastMoved & layers)) return;
    if (forStep || bodiesDirty) SyncTouched(forStep);
    bodiesDirty = false;
    SyncFastSpheres(forStep ? ~0u : layers);
    // By index: syncing one collider may queue others (a body changing mode), and so may a
    // recount of what the layers meet.
    do {
        for (size_t i = 0; i < dirty.size(); ++i) {
            PrefetchAhead(i);
            ColliderProxy* p = dirty[i];
            if (!p) continue;
            p->queued = false;
            SyncCollider(*p);
        }
        dirty.clear();
        // A sphere leaving the fast path may have been queued to catch up with its transform.
    } while ((partsDirty && RefreshFastLayers()) || !dirty.empty());
    // Only the bodies Bullet moves; a fast one leaving the list leaves its place to the last.
    for (size_t i = 0; i < dynamicBodies.size();) {
        BodyProxy& b = *dynamicBodies[i];
        if (WantsFast(b)) {
            MakeFast(b);
            continue;
        }
        PrepareDynamic(b, forStep);
        ++i;
    }
    if (forStep) SendNearSpheresToBullet();
    if (refilterAll) Refilter();
}

void WorldImpl::PrefetchAhead(size_t i) const {
    // With thousands of moving colliders each sync step is a chain of cache misses (proxy, then
    // transform); fetching them some entries ahead overlaps the waits.
    constexpr size_t kProxies = 8, kParts = 4;
    if (i + kProxies < dirty.size()) {
        if (const ColliderProxy* q = dirty[i + kProxies]) {
            __builtin_prefetch(q);
            __builtin_prefetch(&q->pose);
            __builtin_prefetch(&q->authored);
        }
    }
    if (i + kParts < dirty.size()) {
        if (const ColliderProxy* q = dirty[i + kParts]) q->watched->PrefetchPose();
    }
}

void WorldImpl::SyncCollider(ColliderProxy& p) {
    // Reading the world pose re-arms the transform's watch for its next move. A change of shape,
    // trigger flag or layer comes with needsAttach: a move reads nothing of the collider.
    Vector3 position;
    Quaternion rotation;
    p.watched->ReadWorldPose(position, rotation);
    if (p.needsAttach) {
        Detach(p, false);
        Attach(p);
    } else if (p.watched->changeVersion() != p.version) {
        UpdatePose(p, position, rotation);
    }
}

void WorldImpl::WriteBack() {
    for (BodyProxy* bp : dynamicBodies) {
        BodyProxy& b = *bp;
        if (!b.inWorld || !b.body->isActive()) continue;
        const btRigidBody& body = *b.body;
        // Bodies at rest stay put: float round trips would move their transforms for nothing.
        if (IsZero(body.getLinearVelocity()) && IsZero(body.getAngularVelocity())) continue;
        Vector3 pos = FromBt(body.getWorldTransform().getOrigin());
        Quaternion rot = FromBt(body.getWorldTransform().getRotation());
        if (!Finite(pos) || !Finite(rot)) continue;
        Transform* t = b.rb->transform();
        t->SetPositionAndRotation(pos, rot);
        b.version = t->changeVersion();
        movedBodies.push_back(&b);
    }
}

ColliderProxy* WorldImpl::Resolve(const ObjectInfo& info, int index) const {
    if (info.collider) return info.collider;
    if (!info.body) return nullptr;
    const auto& solids = info.body->solids;
    if (index >= 0 && static_cast<size_t>(index) < solids.size()) return solids[index];
    return solids.size() == 1 ? solids[0] : nullptr;
}

Vector3 WorldImpl::ColliderVelocity(const ColliderProxy& p) const {
    return p.body ? BodyVelocity(*p.body) : Vector3::zero;
}

void WorldImpl::AddPoint(ColliderProxy* ca, ColliderProxy* cb, const btManifoldPoint* pt) {
    const bool trigger = ca->trigger || cb->trigger;
    const bool swap = ca->id > cb->id;
    StepPoint sp;
    sp.lo = swap ? cb : ca;
    sp.hi = swap ? ca : cb;
    sp.key = (static_cast<uint64_t>(static_cast<uint32_t>(sp.lo->id)) << 32) |
             static_cast<uint32_t>(sp.hi->id);
    sp.seq = static_cast<uint32_t>(points.size());
    sp.hasContact = !trigger;
    if (!trigger && pt) {
        Vector3 onA = FromBt(pt->getPositionWorldOnA());
        Vector3 onB = FromBt(pt->getPositionWorldOnB());
        Vector3 normalOnB = FromBt(pt->m_normalWorldOnB);  // from B towards A
        sp.contact.onLo = swap ? onB : onA;
        sp.contact.onHi = swap ? onA : onB;
        sp.contact.normal = swap ? -normalOnB : normalOnB;
        sp.contact.separation = pt->getDistance();
    }
    points.push_back(sp);
}

bool WorldImpl::WasPaired(const ColliderProxy& a, const ColliderProxy& b) const {
    const ColliderProxy& lo = a.id < b.id ? a : b;
    const ColliderProxy& hi = a.id < b.id ? b : a;
    const uint64_t key =
        (static_cast<uint64_t>(static_cast<uint32_t>(lo.id)) << 32) | static_cast<uint32_t>(hi.id);
    auto it = std::lower_bound(previous.begin(), previous.end(), key,
                               [](const PairRecord& r, uint64_t k) { return r.Key() < k; });
    return it != previous.end() && it->Key() == key && it->serialLo == lo.serial &&
           it->serialHi == hi.serial;
}

// The same test Bullet makes for a sphere (touching or inside counts), against the parts that
// the sphere's layer can meet.
void WorldImpl::CollectFastPairs() {
    for (size_t l = 0; l < fastTriggers.size(); ++l) {
        const auto& shots = fastTriggers[l];
        if (shots.empty()) continue;
        for (ColliderProxy* part : meets[l]) {
            const BodyProxy* b = part->body;
            // A fast sphere's pairs are found below, from its side.
            if (!part->valid || !b || part->fastSolid ||
                !(part->inWorld || (part->inCompound && b->inWorld)))
                continue;
            // Bullet leaves a still object and a sleeping body as they were: so does this.
            const bool asleep = part->inCompound && !b->body->isActive();
            Vector3 mn, mx;
            ShapeBounds(part->pose, mn, mx);
            for (ColliderProxy* s : shots) {
                const Vector3& c = s->pose.position;
                const float r = std::max(s->pose.radius, kMinSize);
                if (c.x + r < mn.x || c.x - r > mx.x || c.y + r < mn.y || c.y - r > mx.y ||
                    c.z + r < mn.z || c.z - r > mx.z)
                    continue;
                const bool touching =
                    asleep ? WasPaired(*s, *part)
                           : (ClosestPointOnShape(part->pose, c) - c).sqrMagnitude() <= r * r;
                if (touching) AddPoint(s, part, nullptr);
            }
        }
    }
    // Fast spheres are never near a solid collider (those went to Bullet for the step) and
    // never at rest long enough to sleep: only their trigger pairs are left, found afresh.
    for (size_t l = 0; l < fastSolids.size(); ++l) {
        const auto& spheres = fastSolids[l];
        if (spheres.empty()) continue;
        for (ColliderProxy* other : meetsAll[l]) {
            if (!other->trigger || !other->valid || !(other->inWorld || other->fast)) continue;
            Vector3 mn, mx;
            ShapeBounds(other->pose, mn, mx);
            for (const FastSphere& s : spheres) {
                if (SphereReaches(s.center, std::max(s.radius, kMinSize), other->pose, mn, mx))
                    AddPoint(s.proxy, other, nullptr);
            }
        }
    }
}

void WorldImpl::CollectPairs() {
    points.clear();
    current.clear();
    const int n = dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        const int count = m->getNumContacts();
        if (count == 0) continue;
        const auto* ia = static_cast<const ObjectInfo*>(m->getBody0()->getUserPointer());
        const auto* ib = static_cast<const ObjectInfo*>(m->getBody1()->getUserPointer());
        if (!ia || !ib) continue;
        for (int j = 0; j < count; ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            if (pt.getDistance() > 0) continue;
            ColliderProxy* ca = Resolve(*ia, pt.m_index0);
            ColliderProxy* cb = Resolve(*ib, pt.m_index1);
            if (!ca || !cb || ca == cb || !ca->valid || !cb->valid) continue;
            if (ca->body && ca->body == cb->body) continue;
            // A compound's pair passes if any of its parts may collide; check the parts.
            if (!LayersCollide(1u << ca->layer, 1u << cb->layer)) continue;
            const bool trigger = ca->trigger || cb->trigger;
            if (trigger ? !(ca->body || cb->body) : !(ca->inCompound || cb->inCompound)) continue;
            // Found where the step began; CollectMovedTriggerPairs has them as of now.
            if (trigger && (ca->caughtUp || cb->caughtUp)) continue;
            AddPoint(ca, cb, &pt);
        }
        // A trigger pair's points are never solved, and Bullet keeps a stale one for as long as
        // the two drift apart along its normal and their boxes still meet: start every step
        // afresh, so the pair ends in the first step the two no longer touch. A pair Bullet
        // skips (both at rest) keeps its points, as it would.
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if ((!o0->hasContactResponse() || !o1->hasContactResponse()) &&
            (o0->isActive() || o1->isActive()))
            m->clearManifold();
    }
    CollectMovedTriggerPairs();
    CollectFastPairs();
    // Group the points by pair: each pair's contacts end up side by side, in Bullet's order.
    std::sort(points.begin(), points.end(), [](const StepPoint& x, const StepPoint& y) {
        return x.key != y.key ? x.key < y.key : x.seq < y.seq;
    });
    for (size_t i = 0; i < points.size();) {
        const StepPoint& first = points[i];
        PairRecord r;
        r.lo = first.lo->id;
        r.hi = first.hi->id;
        r.trigger = first.lo->trigger || first.hi->trigger;
        r.a = Ref<Collider>(first.lo->collider);
        r.b = Ref<Collider>(first.hi->collider);
        r.serialLo = first.lo->serial;
        r.serialHi = first.hi->serial;
        r.velocityLo = ColliderVelocity(*first.lo);
        r.velocityHi = ColliderVelocity(*first.hi);
        r.contactBegin = static_cast<uint32_t>(i);
        size_t j = i;
        while (j < points.size() && points[j].key == first.key) ++j;
        r.contactCount = r.trigger ? 0 : static_cast<uint32_t>(j - i);
        current.push_back(std::move(r));
        i = j;
    }
    KeepHeadroom(points);
    KeepHeadroom(current);
}

void WorldImpl::Step() {
    Sync(true);
    dynamics.stepSimulation(Time::fixedDeltaTime(), 0);
    WriteBack();
    CatchUpMovedBodies();
    CollectPairs();
    lastPairCount = static_cast<int32_t>(current.size());

    events.clear();
    nextPrevious.clear();
    for (const PairRecord& r : current) {
        PairRecord k;
        k.lo = r.lo;
        k.hi = r.hi;
        k.trigger = r.trigger;
        k.a = r.a;
        k.b = r.b;
        k.serialLo = r.serialLo;
        k.serialHi = r.serialHi;
        nextPrevious.push_back(std::move(k));
    }
    // Pairs of a collider that left physics since the last step end without events.
    std::erase_if(previous, [this](const PairRecord& r) { return !StillPaired(r); });
    size_t i = 0, j = 0;
    while (i < current.size() || j < previous.size()) {
        if (j == previous.size() || (i < current.size() && current[i].Key() < previous[j].Key())) {
            events.push_back({EventKind::Enter, std::move(current[i++])});
        } else if (i == current.size() || previous[j].Key() < current[i].Key()) {
            events.push_back({EventKind::Exit, std::move(previous[j++])});
        } else if (current[i].trigger == previous[j].trigger) {
            events.push_back({EventKind::Stay, std::move(current[i++])});
            ++j;
        } else {
            events.push_back({EventKind::Exit, std::move(previous[j++])});
            events.push_back({EventKind::Enter, std::move(current[i++])});
        }
    }
    KeepHeadroom(events);
    KeepHeadroom(nextPrevious);
    previous.swap(nextPrevious);
    ++stepsDone;
    Dispatch();
}

bool WorldImpl::StillPaired(const PairRecord& r) const {
    const Collider* a = r.a.Get();
    const Collider* b = r.b.Get();
    return a && b && a->proxy_ && b->proxy_ && a->proxy_->serial == r.serialLo &&
           b->proxy_->serial == r.serialHi;
}

// ---------------------------------------------------------------- events

void WorldImpl::Dispatch() {
    // Handlers never start another step, but take the list out anyway so nothing they do can
    // disturb it; its storage comes back for the next step.
    std::vector<PendingEvent> list;
    list.swap(events);
    for (const PendingEvent& e : list) {
        DispatchSide(e, true);
        DispatchSide(e, false);
    }
    list.clear();
    if (events.empty()) events.swap(list);
}

void WorldImpl::DispatchSide(const PendingEvent& e, bool loSide) {
    const Ref<Collider>& selfRef = loSide ? e.pair.a : e.pair.b;
    const Ref<Collider>& otherRef = loSide ? e.pair.b : e.pair.a;
    Collider* self = selfRef.Get();
    Collider* other = otherRef.Get();
    if (!self || !other || !self->isActiveAndEnabled()) return;

    std::vector<Ref<Behaviour>> targets;
    targets.swap(targetScratch);
    targets.clear();
    auto collect = [&targets](GameObject* go) {
        for (const auto& comp : go->components()) {
            if (auto* b = dynamic_cast<Behaviour*>(comp.get())) targets.emplace_back(b);
        }
    };
    collect(self->gameObject());
    if (Rigidbody* rb = self->attachedRigidbody()) {
        if (rb->gameObject() != self->gameObject()) collect(rb->gameObject());
    }

    Collision collision;
    if (!targets.empty() && !e.pair.trigger) {
        collision = Collision(other, other->attachedRigidbody());
        collision.contacts.swap(contactScratch);
        collision.contacts.clear();
        for (uint32_t k = 0; k < e.pair.contactCount; ++k) {
            const RawContact& rc = points[e.pair.contactBegin + k].contact;
            ContactPoint cp;
            cp.point = loSide ? rc.onHi : rc.onLo;
            cp.normal = loSide ? rc.normal : -rc.normal;
            cp.separation = rc.separation;
            cp.thisCollider = selfRef;
            cp.otherCollider = otherRef;
            collision.contacts.push_back(std::move(cp));
        }
        collision.relativeVelocity =
            loSide ? e.pair.velocityHi - e.pair.velocityLo : e.pair.velocityLo - e.pair.velocityHi;
    }
    for (const Ref<Behaviour>& target : targets) {
        // Handlers may switch off or destroy either side, or the next receiver.
        Collider* me = selfRef.Get();
        Collider* them = otherRef.Get();
        if (!me || !them || !me->isActiveAndEnabled()) break;
        Behaviour* b = target.Get();
        if (!b || !b->isActiveAndEnabled()) continue;
        if (e.pair.trigger) {
            switch (e.kind) {
                case EventKind::Enter:
                    Guarded("OnTriggerEnter", b, [&] { b->OnTriggerEnter(*them); });
                    break;
                case EventKind::Stay:
                    Guarded("OnTriggerStay", b, [&] { b->OnTriggerStay(*them); });
                    break;
                case EventKind::Exit:
                    Guarded("OnTriggerExit", b, [&] { b->OnTriggerExit(*them); });
                    break;
            }
        } else {
            switch (e.kind) {
                case EventKind::Enter:
                    Guarded("OnCollisionEnter", b, [&] { b->OnCollisionEnter(collision); });
                    break;
                case EventKind::Stay:
                    Guarded("OnCollisionStay", b, [&] { b->OnCollisionStay(collision); });
                    break;
                case EventKind::Exit:
                    Guarded("OnCollisionExit", b, [&] { b->OnCollisionExit(collision); });
                    break;
            }
        }
    }
    // Hand the buffers back, emptied (their handles would keep control blocks alive).
    targets.clear();
    if (targetScratch.empty()) targets.swap(targetScratch);
    collision.contacts.clear();
    if (contactScratch.capacity() < collision.contacts.capacity())
        collision.contacts.swap(contactScratch);
}

// ---------------------------------------------------------------- layers

void WorldImpl::SetGravity(const Vector3& g) {
    gravity = g;
    dynamics.setGravity(physics_detail::ToBt(g));
}

void WorldImpl::IgnoreLayerCollision(int32_t a, int32_t b, bool ignore) {
    uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    uint32_t before = collidesWith[ua];
    if (ignore) {
        collidesWith[ua] &= ~(1u << ub);
        collidesWith[ub] &= ~(1u << ua);
    } else {
        collidesWith[ua] |= 1u << ub;
        collidesWith[ub] |= 1u << ua;
    }
    if (collidesWith[ua] != before) refilterAll = partsDirty = true;
}

bool WorldImpl::GetIgnoreLayerCollision(int32_t a, int32_t b) const {
    return (collidesWith[static_cast<uint32_t>(a)] & (1u << static_cast<uint32_t>(b))) == 0;
}

bool WorldImpl::LayersCollide(uint32_t layersA, uint32_t layersB) const {
    for (uint32_t l = 0; layersA; ++l, layersA >>= 1) {
        if ((layersA & 1u) && (collidesWith[l] & layersB)) return true;
    }
    return false;
}

bool WorldImpl::ShouldPair(const ObjectInfo& a, const ObjectInfo& b) const {
    const BodyProxy* ba = a.body ? a.body : a.collider->body;
    const BodyProxy* bb = b.body ? b.body : b.collider->body;
    if (ba && ba == bb) return false;  // parts of one body never meet
    uint32_t la = a.body ? a.body->layers : 1u << a.collider->layer;
    uint32_t lb = b.body ? b.body->layers : 1u << b.collider->layer;
    if (!LayersCollide(la, lb)) return false;
    const bool triggers =
        (a.collider && a.collider->trigger) || (b.collider && b.collider->trigger);
    if (triggers) return ba || bb;
    return a.body || b.body;  // a dynamic body on at least one side
}

// ---------------------------------------------------------------- queries

bool WorldImpl::CastRay(const Vector3& origin, const Vector3& direction, float maxDistance,
                        int32_t mask, QueryTriggerInteraction q, const char* what,
                        std::vector<RaycastHit>* all, RaycastHit* nearest) {
    if (!Finite(origin) || !Finite(direction)) {
        Debug::LogError(fmt::format(
            "Physics.{}: the ray from ({}, {}, {}) along ({}, {}, {}) is not finite; no hit", what,
            origin.x, origin.y, origin.z, direction.x, direction.y, direction.z));
        return false;
    }
    // Scaled first so that huge directions do not overflow to an infinite length.
    float big =
        std::max(std::fabs(direction.x), std::max(std::fabs(direction.y), std::fabs(direction.z)));
    Vector3 scaled = big > 0 ? direction / big : Vector3::zero;
    float len = scaled.magnitude();
    if (!(big > 0) || !(big * len > 1e-6f)) {
        Debug::LogError(
            fmt::format("Physics.{}: the ray from ({}, {}, {}) has a zero direction; no hit", what,
                        origin.x, origin.y, origin.z));
        return false;
    }
    if (std::isnan(maxDistance) || maxDistance < 0) {
        Debug::LogError(
            fmt::format("Physics.{}: invalid maximum distance {}; no hit", what, maxDistance));
        return false;
    }
    Vector3 dir = scaled / len;
    // Fast spheres of other layers cannot be hit: they wait for the next step.
    const uint32_t layers = static_cast<uint32_t>(mask);
    Sync(false, layers);
    // Only as far as the farthest object: keeps the broadphase ray finite.
    btVector3 mn, mx;
    broadphase.getBroadphaseAabb(mn, mx);
    Vector3 lo = FromBt(mn), hi = FromBt(mx);
    Vector3 far = Vector3::Max(lo - origin, origin - lo);
    far = Vector3::Max(far, Vector3::Max(hi - origin, origin - hi));
    float reach = std::min(maxDistance, far.magnitude() + 1);
    // Broadphase boxes may end exactly at the surface: look a little further than asked.
    const float slack = 1e-3f + reach * 1e-4f;
    Vector3 end = origin + dir * (reach + slack);
    if (!Finite(end)) {
        Debug::LogError(fmt::format(
            "Physics.{}: the ray from ({}, {}, {}) reaches beyond the float range; no hit", what,
            origin.x, origin.y, origin.z));
        return false;
    }
    const bool triggers = HitsTriggers(q);
    bool found = false;
    auto test = [&](ColliderProxy& p, float limit) {
        // Layer and trigger flag read live: they may have changed since the last full sync.
        const Collider& c = *p.collider;
        if (!p.valid || !(layers & (1u << c.gameObject()->layer())) || (c.isTrigger() && !triggers))
            return;
        float d = 0;
        Vector3 n;
        if (!RayShape(p.pose, origin, dir, limit, d, n)) return;
        RaycastHit h{origin + dir * d, n, d, p.collider};
        if (all) all->push_back(h);
        if (nearest && (!found || d < nearest->distance ||
                        (d == nearest->distance &&
                         p.collider->GetInstanceID() < nearest->collider->GetInstanceID())))
            *nearest = h;
        found = true;
    };
    ForRayCandidates(origin, end, [&](const ObjectInfo& info) {
        if (info.collider) {
            test(*info.collider, reach);
        } else {
            for (ColliderProxy* s : info.body->solids) test(*s, reach);
        }
    });
    // Fast triggers are not in the broadphase, so its bounds do not limit them.
    if (triggers) ForFastTriggers(layers, [&](ColliderProxy& p) { test(p, maxDistance); });
    // Spheres well off the ray are passed over before the exact test reads their collider.
    ForFastSolids(layers, [&](const FastSphere& s) {
        const Vector3 oc = s.center - origin;
        const float along = Vector3::Dot(oc, dir);
        const float r = s.radius * 1.001f + 1e-3f + 1e-5f * std::fabs(along);
        // All tested at once: most spheres fail one of them, which one is hard to foresee.
        if ((along < -r) | (along - r > maxDistance) | (oc.sqrMagnitude() - along * along > r * r))
            return;
        if (nearest && !all && found && along - r > nearest->distance) return;
        PoseOf(*s.proxy);
        test(*s.proxy, maxDistance);
    });
    return found;
}

std::vector<RaycastHit> WorldImpl::RaycastAll(const Vector3& origin, const Vector3& direction,
                                              float maxDistance, int32_t mask,
                                              QueryTriggerInteraction q, const char* what) {
    std::vector<RaycastHit> hits;
    CastRay(origin, direction, maxDistance, mask, q, what, &hits, nullptr);
    std::sort(hits.begin(), hits.end(), [](const RaycastHit& x, const RaycastHit& y) {
        if (x.distance != y.distance) return x.distance < y.distance;
        return x.collider->GetInstanceID() < y.collider->GetInstanceID();
    });
    return hits;
}

std::vector<Collider*> WorldImpl::OverlapSphere(const Vector3& center, float radius, int32_t mask,
                                                QueryTriggerInteraction q) {
    std::vector<Collider*> found;
    if (!Finite(center) || !std::isfinite(radius) || radius < 0) {
        Debug::LogError(fmt::format(
            "Physics.OverlapSphere: invalid sphere at ({}, {}, {}) with radius {}; nothing found",
            center.x, center.y, center.z, radius));
        return found;
    }
    const uint32_t layers = static_cast<uint32_t>(mask);
    Sync(false, layers);
    const bool triggers = HitsTriggers(q);
    auto test = [&](ColliderProxy& p) {
        const Collider& c = *p.collider;
        if (!p.valid || !(layers & (1u << c.gameObject()->layer())) || (c.isTrigger() && !triggers))
            return;
        if ((ClosestPointOnShape(p.pose, center) - center).sqrMagnitude() <= radius * radius) {
            found.push_back(p.collider);
        }
    };
    Vector3 ext = Vector3::one * (radius + 1e-3f);
    ForBoxCandidates(center - ext, center + ext, [&](const ObjectInfo& info) {
        if (info.collider) {
            test(*info.collider);
        } else {
            for (ColliderProxy* s : info.body->solids) test(*s);
        }
    });
    if (triggers) ForFastTriggers(layers, test);
    // Spheres plainly apart from this one are passed over before the exact test reads them.
    ForFastSolids(layers, [&](const FastSphere& s) {
        const float gap = radius + s.radius * 1.001f + 1e-3f;
        const Vector3 d = s.center - center;
        if (d.sqrMagnitude() > gap * gap * 1.0001f) return;
        PoseOf(*s.proxy);
        test(*s.proxy);
    });
    std::sort(found.begin(), found.end(), [](const Collider* x, const Collider* y) {
        return x->GetInstanceID() < y->GetInstanceID();
    });
    return found;
}

}  // namespace physics_detail
}  // namespace engine
