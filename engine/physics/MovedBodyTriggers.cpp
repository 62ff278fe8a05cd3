// Trigger pairs of the bodies a step moved, found where the step left them. Bullet pairs a step's
// objects where they were when it began and only then moves its dynamic bodies: a trigger riding
// on such a body, or one such a body runs into, would hear of a touch one step after it began
// (and of its end one step late), unlike a body moved by its transform before the step.
#include "engine/physics/detail/WorldImpl.h"

namespace engine::physics_detail {

// Gathers the pairs of one object as it stands now: every other object, or only triggers.
struct WorldImpl::CurrentPairs final : btCollisionWorld::ContactResultCallback {
    WorldImpl* impl = nullptr;
    const btCollisionObject* self = nullptr;
    const ObjectInfo* selfInfo = nullptr;
    bool triggersOnly = false;

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (o == self) return false;
        const auto* info = static_cast<const ObjectInfo*>(o->getUserPointer());
        if (!info) return false;
        if (triggersOnly && !(info->collider && info->collider->trigger)) return false;
        return impl->ShouldPair(*selfInfo, *info);
    }

    btScalar addSingleResult(btManifoldPoint& pt, const btCollisionObjectWrapper* w0, int,
                             int index0, const btCollisionObjectWrapper* w1, int,
                             int index1) override {
        if (pt.getDistance() > 0) return 0;
        const bool selfFirst = w0->getCollisionObject() == self;
        const btCollisionObject* other = (selfFirst ? w1 : w0)->getCollisionObject();
        const auto* otherInfo = static_cast<const ObjectInfo*>(other->getUserPointer());
        if (!otherInfo) return 0;
        ColliderProxy* mine = impl->Resolve(*selfInfo, selfFirst ? index0 : index1);
        ColliderProxy* theirs = impl->Resolve(*otherInfo, selfFirst ? index1 : index0);
        // The same rules as for the pairs of the step.
        if (!mine || !theirs || mine == theirs || !mine->valid || !theirs->valid) return 0;
        if (mine->body && mine->body == theirs->body) return 0;
        if (!(mine->trigger || theirs->trigger) || !(mine->body || theirs->body)) return 0;
        if (!impl->LayersCollide(1u << mine->layer, 1u << theirs->layer)) return 0;
        impl->AddPoint(mine, theirs, nullptr);
        return 0;
    }
};

bool WorldImpl::AnyTriggers() const {
    if (bulletTriggers > 0) return true;
    for (const auto& list : fastTriggers) {
        if (!list.empty()) return true;
    }
    return false;
}

void WorldImpl::CatchUpMovedBodies() {
    // Without a trigger there is no pair to catch up: a fight of shots and rag parts pays nothing.
    if (movedBodies.empty() || !AnyTriggers()) {
        movedBodies.clear();
        return;
    }
    for (BodyProxy* b : movedBodies) {
        // Their transforms have moved with the body: sync them now rather than at the next step
        // (which then finds nothing new), so queries and the engine's own pairing see them too.
        for (ColliderProxy* p : b->members) {
            SyncCollider(*p);
            p->caughtUp = true;
        }
        if (b->inWorld) dynamics.updateSingleAabb(b->body.get());
    }
}

void WorldImpl::CollectMovedTriggerPairs() {
    if (movedBodies.empty()) return;
    CurrentPairs pairs;
    pairs.impl = this;
    for (BodyProxy* b : movedBodies) {
        // Its solid parts meet triggers; a trigger riding on it meets anything.
        if (b->inWorld && !b->solids.empty()) {
            pairs.self = b->body.get();
            pairs.selfInfo = &b->info;
            pairs.triggersOnly = true;
            dynamics.contactTest(b->body.get(), pairs);
        }
        for (ColliderProxy* p : b->members) {
            if (!p->trigger || !p->inWorld || !p->valid) continue;
            pairs.self = p->object.get();
            pairs.selfInfo = &p->info;
            pairs.triggersOnly = false;
            dynamics.contactTest(p->object.get(), pairs);
        }
    }
    for (BodyProxy* b : movedBodies) {
        for (ColliderProxy* p : b->members) p->caughtUp = false;
    }
    movedBodies.clear();
}

}  // namespace engine::physics_detail
