// The general sync: colliders built into Bullet objects, kept up with their transforms, and
// each sync pushing what changed since the last one.
#include <algorithm>
#include <string>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/physics/detail/WorldImpl.h"

namespace engine::physics_detail {

namespace {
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
}  // namespace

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

}  // namespace engine::physics_detail
