// Queries between steps: rays and overlap spheres against every collider, fast spheres too.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/physics/detail/WorldImpl.h"

namespace engine::physics_detail {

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

}  // namespace engine::physics_detail
