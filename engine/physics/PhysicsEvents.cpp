// A step's events handed to the behaviours of both sides of each pair.
#include <exception>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/physics/detail/WorldImpl.h"

namespace engine::physics_detail {

namespace {
// Keeps one failing handler from stopping the rest of the dispatch. Only exceptions derived from
// std::exception are caught; others pass through.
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

void WorldImpl::Dispatch() {
    // Handlers never start another step, but take the list out anyway so nothing they do can
    // disturb it; its storage comes back for the next step.
    std::vector<PendingEvent> list;
    list.swap(events);
    for (const PendingEvent& e : list) {
        // The collider with the lower id hears of the event first, then the other one.
        DispatchSide(e, true);
        DispatchSide(e, false);
    }
    list.clear();
    // The storage goes back only if no new events were queued meanwhile, so those would not be
    // lost.
    if (events.empty()) events.swap(list);
}

void WorldImpl::DispatchSide(const PendingEvent& e, bool loSide) {
    const Ref<Collider>& selfRef = loSide ? e.pair.a : e.pair.b;
    const Ref<Collider>& otherRef = loSide ? e.pair.b : e.pair.a;
    Collider* self = selfRef.Get();
    Collider* other = otherRef.Get();
    // Only the receiving side must be active; the other one merely has to exist, so a collider
    // still hears of a partner that was switched off.
    if (!self || !other || !self->isActiveAndEnabled()) return;

    std::vector<Ref<Behaviour>> targets;
    // Taken out of the member, so a nested call would start with an empty list instead of
    // overwriting this one.
    targets.swap(targetScratch);
    targets.clear();
    auto collect = [&targets](GameObject* go) {
        for (const auto& comp : go->components()) {
            if (auto* b = dynamic_cast<Behaviour*>(comp.get())) targets.emplace_back(b);
        }
    };
    collect(self->gameObject());
    if (Rigidbody* rb = self->attachedRigidbody()) {
        // The body may sit on another object than the collider, and its behaviours are told too.
        // The test keeps a shared object from being told twice.
        if (rb->gameObject() != self->gameObject()) collect(rb->gameObject());
    }

    Collision collision;
    if (!targets.empty() && !e.pair.trigger) {
        collision = Collision(other, other->attachedRigidbody());
        collision.contacts.swap(contactScratch);
        collision.contacts.clear();
        // The range points into the list that CollectPairs sorted by pair. Records behind Exit
        // events were copied by Step without their range or velocities.
        for (uint32_t k = 0; k < e.pair.contactCount; ++k) {
            const RawContact& rc = points[e.pair.contactBegin + k].contact;
            ContactPoint cp;
            cp.point = loSide ? rc.onHi : rc.onLo;
            // Stored normals point from the higher id towards the lower, so after the flip each
            // side sees one pointing at itself: a box on a floor gets (0, 1, 0), the floor (0, -1,
            // 0). The point lies on the other collider's surface.
            cp.normal = loSide ? rc.normal : -rc.normal;
            cp.separation = rc.separation;
            cp.thisCollider = selfRef;
            cp.otherCollider = otherRef;
            collision.contacts.push_back(std::move(cp));
        }
        // The other side's velocity minus the receiver's: if the lower id falls at (0, -3, 0) onto
        // something at rest, it is told (0, 3, 0) and its partner (0, -3, 0).
        collision.relativeVelocity =
            loSide ? e.pair.velocityHi - e.pair.velocityLo : e.pair.velocityLo - e.pair.velocityHi;
    }
    for (const Ref<Behaviour>& target : targets) {
        // Handlers may switch off or destroy either side, or the next receiver.
        Collider* me = selfRef.Get();
        Collider* them = otherRef.Get();
        // Losing either collider ends the round for all remaining receivers, while a lost or
        // disabled receiver is merely skipped.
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
    // Keeps the larger of the two buffers. If no collision was built, the local one has no
    // capacity and the member stays as it is.
    if (contactScratch.capacity() < collision.contacts.capacity())
        collision.contacts.swap(contactScratch);
}

}  // namespace engine::physics_detail
