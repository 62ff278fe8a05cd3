// One physics step: Bullet steps, moved bodies are written back, and the step's contact and
// trigger pairs are gathered and compared with the last step's into events.
#include <algorithm>

#include "engine/core/Time.h"
#include "engine/physics/detail/WorldImpl.h"

namespace engine::physics_detail {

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

}  // namespace engine::physics_detail
