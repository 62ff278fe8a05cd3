// The physics system: the world that owns the simulation, colliders and bodies joining and
// leaving it, and which layers meet.
#include "engine/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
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

void ColliderProxy::Restructure() {
    needsAttach = true;
    owner->Queue(*this);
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

}  // namespace physics_detail
}  // namespace engine
