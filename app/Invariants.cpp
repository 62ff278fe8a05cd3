/*
 * Checks a running fight against six rules, each in a function of its own that answers nothing
 * when the rule holds, or a sentence naming the rule and the figure or object that broke it.
 * BrokenInvariant gathers the six answers and hands back the first failure in a fixed order. The
 * checks read the world and the session's managers without changing them, and a manager that does
 * not exist counts as nothing to complain about.
 */
#include "app/Invariants.h"

#include <fmt/format.h>

#include <cmath>
#include <unordered_set>

#include "effects/Effect.h"
#include "effects/EffectManager.h"
#include "effects/EffectPool.h"
#include "engine/core/World.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Graphic.h"
#include "game/combatants/Enermy.h"
#include "game/hud/MainUI.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"
#include "game/weapons/BulletManager.h"
#include "game/weapons/Missile.h"
#include "game/weapons/PropManager.h"

namespace voltwing::app {
namespace {

using Broken = std::optional<std::string>;

// isfinite is false for NaN as well as for both infinities, so one bad component is enough to
// fail.
bool Finite(const engine::Vector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool Finite(const engine::Quaternion& q) {
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The instance id tells apart objects that share a name: 'Shot' (#42) and 'Shot' (#43).
std::string Named(const engine::GameObject& object) {
    return fmt::format("'{}' (#{})", object.name(), object.GetInstanceID());
}

Broken MotionIsFinite(const engine::World& world) {
    Broken broken;
    // The walk cannot be stopped from inside the callback, so once something is broken the
    // remaining objects are skipped here and the first finding is kept.
    world.ForEachSceneObject([&broken](engine::GameObject& object) {
        if (broken) return;
        const engine::Transform* t = object.transform();
        const char* what = nullptr;
        // World values are tested besides local ones because a parent's transform can spoil the
        // position of a child whose own numbers are fine.
        if (!Finite(t->localPosition()) || !Finite(t->position())) {
            what = "position";
        } else if (!Finite(t->localRotation()) || !Finite(t->rotation())) {
            what = "rotation";
        } else if (const auto* body = object.GetComponent<engine::Rigidbody>();
                   body && (!Finite(body->velocity()) || !Finite(body->angularVelocity()))) {
            // A missile's speed is a field of its own, outside the rigidbody, so it needs a
            // separate test; both are reported as velocity.
            what = "velocity";
        } else if (const auto* missile = object.GetComponent<Missile>();
                   missile && !std::isfinite(missile->speed)) {
            what = "velocity";
        }
        if (what)
            broken = fmt::format("finite motion: the {} of {} is not finite", what, Named(object));
    });
    return broken;
}

Broken EnemyListHoldsLiveEnemies() {
    const EnermyManager* manager = EnermyManager::Instance();
    if (!manager) return std::nullopt;
    for (size_t i = 0; i < manager->enermies.size(); ++i) {
        const engine::GameObject* object = manager->enermies[i].Get();
        if (!object) return fmt::format("enemy list: entry {} is a destroyed object", i);
        const Enermy* enemy = object->GetComponent<Enermy>();
        if (!enemy) return fmt::format("enemy list: entry {}, {}, is no enemy", i, Named(*object));
        // A dead enemy must be off the list by the time the frame ends, or it is reported here.
        if (enemy->isDied)
            return fmt::format("enemy list: entry {}, {}, is dead", i, Named(*object));
    }
    return std::nullopt;
}

Broken HudFiguresInRange() {
    const MainUI* hud = MainUI::Instance();
    if (!hud) return std::nullopt;
    // Both ends belong to the range: 0 and 300 pass, 301 is reported.
    if (!(hud->curTime >= 0 && hud->curTime <= 300)) {
        return fmt::format("countdown: {} is outside [0, 300]", hud->curTime);
    }
    if (const engine::Image* fill = hud->btnProgress.Get()) {
        const float f = fill->fillAmount();
        // Testing for "not inside" rather than "below or above" also catches NaN, which fails
        // every comparison.
        if (!(f >= 0 && f <= 1)) return fmt::format("missile fill: {} is outside [0, 1]", f);
    }
    return std::nullopt;
}

Broken NoPropCycleWithoutAFight() {
    const GamesManager* games = GamesManager::Instance();
    // Any routine still running on the manager outside a fight counts as the prop cycle; the count
    // does not tell routines apart.
    if (!games || games->GetIsGameStart() || games->routineCount() == 0) return std::nullopt;
    return std::string("prop cycle: the game manager runs its prop cycle while no fight runs");
}

Broken EffectsAreListedOnceAndPooledIdle() {
    const EffectControl::EffectManager* manager = EffectControl::EffectManager::Existing();
    if (!manager) return std::nullopt;
    // Filled from the manager's list first, then used to judge both the active container and the
    // pool below.
    std::unordered_set<const EffectControl::Effect*> listed;
    for (const auto& entry : manager->effects()) {
        const EffectControl::Effect* effect = entry.Get();
        if (!effect) return std::string("effect list: an entry is a destroyed effect");
        // insert answers false in `second` when the effect is already in the set, which means a
        // duplicate entry.
        if (!listed.insert(effect).second) {
            return fmt::format("effect list: {} is listed twice", Named(*effect->gameObject()));
        }
    }
    if (const engine::Transform* active = manager->active()) {
        for (int32_t i = 0; i < active->childCount(); ++i) {
            const engine::GameObject* child = active->GetChild(i)->gameObject();
            const auto* effect = child->GetComponent<EffectControl::Effect>();
            // Only direct children that carry an Effect and are switched on must be listed;
            // inactive ones are passed over.
            if (effect && child->activeSelf() && !listed.count(effect)) {
                return fmt::format("effect list: the live effect {} is not listed", Named(*child));
            }
        }
    }
    const EffectControl::EffectPool* pool = manager->pool();
    if (!pool) return std::nullopt;
    for (const auto& [name, idle] : pool->pool()) {
        for (const auto& entry : idle) {
            const EffectControl::Effect* effect = entry.Get();
            if (!effect) continue;  // the pool drops these when it next spawns
            const engine::GameObject* object = effect->gameObject();
            // An idle effect must be switched off and absent from the live list, otherwise it
            // could be handed out again while still in use.
            if (object->activeSelf() || listed.count(effect)) {
                return fmt::format("effect pool: the pooled {} is live", Named(*object));
            }
            if (object->transform()->parent() != pool->poolGO()) {
                return fmt::format("effect pool: the pooled {} is outside the pool container",
                                   Named(*object));
            }
        }
    }
    return std::nullopt;
}

Broken LiveCountsBounded(const FightBounds& bounds) {
    int64_t bullets = 0;
    if (const BulletManager* manager = BulletManager::Instance()) {
        const engine::Transform* t = manager->transform();
        for (int32_t i = 0; i < t->childCount(); ++i) {
            // Inactive children are not in flight, so they stay out of the count.
            if (t->GetChild(i)->gameObject()->activeSelf()) ++bullets;
        }
    }
    // The limit itself is allowed: with the default of 3000, 3000 bullets pass and 3001 are
    // reported.
    if (bullets > bounds.bullets) {
        return fmt::format("bounds: {} live bullets, more than {}", bullets, bounds.bullets);
    }
    const auto* effects = EffectControl::EffectManager::Existing();
    const auto liveEffects = effects ? static_cast<int64_t>(effects->effects().size()) : 0;
    if (liveEffects > bounds.effects) {
        return fmt::format("bounds: {} live effects, more than {}", liveEffects, bounds.effects);
    }
    const PropManager* props = PropManager::Instance();
    const auto liveProps = props ? static_cast<int64_t>(props->propList.size()) : 0;
    if (liveProps > bounds.props) {
        return fmt::format("bounds: {} live props, more than {}", liveProps, bounds.props);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> BrokenInvariant(const engine::World& world, const FightBounds& bounds) {
    // The braced list runs all six checks, left to right, before the loop looks at any answer, so
    // the order here decides only which failure is reported.
    for (Broken broken : {MotionIsFinite(world), EnemyListHoldsLiveEnemies(), HudFiguresInRange(),
                          NoPropCycleWithoutAFight(), EffectsAreListedOnceAndPooledIdle(),
                          LiveCountsBounded(bounds)}) {
        if (broken) return broken;
    }
    return std::nullopt;
}

}  // namespace voltwing::app
