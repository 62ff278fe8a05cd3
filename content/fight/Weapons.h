#pragma once
// The weapons' scene set-up: templates of bullets, enemy clusters, the boss's bullet, missiles
// and props, and the bullet and prop managers' scene objects. The fight scene and the
// combatants' templates take their shots from here.
#include <string>
#include <vector>

#include "engine/core/GameObject.h"

namespace voltwing::content {

// Resource paths of the weapon templates (each is built on its first Load).
inline constexpr const char* kPlayerBulletPath = "Prefabs/Bullet";
inline constexpr const char* kEnemyClusterPath = "Prefabs/EnemyBullets";
inline constexpr const char* kBossBulletPath = "Prefabs/BossBullet";
inline constexpr const char* kMissilePath = "Prefabs/Missile";

// The fighter's plain bullet: a dynamic body without gravity on a small sphere, tagged "Bullet".
engine::Ref<engine::GameObject> PlayerBulletTemplate();
// An ordinary enemy's cluster: a few Bullet children in a small fan around the cluster's root.
engine::Ref<engine::GameObject> EnemyClusterTemplate();
// One bullet of the boss's ring (a cluster of one, as the ring pattern fires clusters).
engine::Ref<engine::GameObject> BossBulletTemplate();
// A homing missile with its sweep; its own colliders are left out of every ray query.
engine::Ref<engine::GameObject> MissileTemplate();
// The three prop kinds, in the order of their shot kinds 1, 2, 3 ("Prefabs/Prop1" to 3).
std::vector<engine::Ref<engine::GameObject>> PropTemplates();

// Scene objects of the two managers. Call them from a scene builder: each raises
// std::runtime_error naming a template it cannot load. The bullet manager also sets the layer
// matrix of shots (10 enemy shots, 11 player shots) and props (2, touching only the fighter).
engine::GameObject* CreateBulletManager(engine::Transform* parent = nullptr);
// Hang it on what scrolls towards the fighter, so that props pass z = -10 and go back.
engine::GameObject* CreatePropManager(engine::Transform* parent = nullptr);

}  // namespace voltwing::content
