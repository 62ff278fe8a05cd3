// The fast spheres: shots and lone solid spheres kept out of Bullet and paired by the engine
// against the few parts their layer meets, and what moves them between the two.
#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/physics/detail/WorldImpl.h"

namespace engine::physics_detail {

namespace {
// A fast sphere this close to a solid collider goes to Bullet for the step: well beyond the
// distance at which Bullet keeps contact points, so the solver would not have touched it.
constexpr float kNearSolid = 0.1f;
// A fast body that has not moved for this long goes back to Bullet, which lets it fall asleep
// after two seconds at rest: the engine never has to tell a resting body from a moving one.
constexpr float kStillSeconds = 1.0f;

float NearReach(const ColliderProxy& s) {
    return std::max(s.pose.radius, kMinSize) + kNearSolid;
}
}  // namespace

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

}  // namespace engine::physics_detail
