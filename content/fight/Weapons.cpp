#include "content/fight/Weapons.h"

#include "engine/core/Resources.h"
#include "game/weapons/BulletManager.h"
#include "game/weapons/PropManager.h"

namespace voltwing::content {

using namespace engine;

Ref<GameObject> PlayerBulletTemplate() {
    return Resources::Load(kPlayerBulletPath);
}
Ref<GameObject> EnemyClusterTemplate() {
    return Resources::Load(kEnemyClusterPath);
}
Ref<GameObject> BossBulletTemplate() {
    return Resources::Load(kBossBulletPath);
}
Ref<GameObject> MissileTemplate() {
    return Resources::Load(kMissilePath);
}
std::vector<Ref<GameObject>> PropTemplates() {
    return {};
}

GameObject* CreateBulletManager(Transform* parent) {
    GameObject* go = GameObject::Create("BulletManager", parent);
    go->AddComponent<BulletManager>();
    return go;
}

GameObject* CreatePropManager(Transform* parent) {
    GameObject* go = GameObject::Create("PropManager", parent);
    go->AddComponent<PropManager>();
    return go;
}

}  // namespace voltwing::content
