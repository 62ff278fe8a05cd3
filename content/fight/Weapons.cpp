// Shots are dynamic bodies without gravity: their contacts with the kinematic rag parts of the
// characters raise events, while their flight is the behaviours' own. The layer matrix keeps
// shots from pushing each other or their own side about, which the contact rules would ignore
// anyway.
#include "content/fight/Weapons.h"

#include <stdexcept>

#include "content/fight/Looks.h"
#include "engine/core/Resources.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "game/audio/SoundCues.h"
#include "game/looks/FightLooks.h"
#include "game/session/GameConfig.h"
#include "game/weapons/Bullet.h"
#include "game/weapons/BulletManager.h"
#include "game/weapons/Bullets.h"
#include "game/weapons/Missile.h"
#include "game/weapons/MoveColliderRayCaster.h"
#include "game/weapons/Prop.h"
#include "game/weapons/PropManager.h"

namespace voltwing::content {

using namespace engine;

namespace {

constexpr int32_t kEnemyLayer = 8;
constexpr int32_t kPlayerLayer = 9;
constexpr int32_t kEnemyBulletLayer = 10;
constexpr int32_t kPlayerBulletLayer = 11;
// Missiles and props are on the ignore-ray-cast layer: a missile's sweep meets neither itself nor
// the pickups scattered along its way, and pointer rays pass the pickups too.
constexpr int32_t kIgnoreRaycastLayer = 2;
constexpr int32_t kPropLayer = kIgnoreRaycastLayer;

// A dynamic body that only the behaviours move: no gravity, no spin.
void AddFreeBody(GameObject* go) {
    auto* body = go->AddComponent<Rigidbody>();
    body->SetUseGravity(false);
    body->SetMass(0.1f);
    body->SetConstraints(RigidbodyConstraints::FreezeRotation);
}

// A shot shows no mesh of its own: the bullet effect riding on it is its glowing body.
void AddShotBody(GameObject* go, float radius) {
    go->SetTag("Bullet");
    go->AddComponent<SphereCollider>()->SetRadius(radius);
    AddFreeBody(go);
}

GameObject* BuildPlayerBullet() {
    GameObject* root = GameObject::CreateTemplate("Bullet");
    AddShotBody(root, 0.35f);
    root->AddComponent<Bullet>();
    return root;
}

// Three bullets in a small fan that spreads the cluster's reach around its aim.
GameObject* BuildEnemyCluster() {
    GameObject* root = GameObject::CreateTemplate("EnemyBullets");
    root->AddComponent<Bullets>();
    const Vector3 offsets[] = {{-0.7f, -0.2f, 0}, {0.7f, -0.2f, 0}, {0, 0.5f, 0}};
    for (const Vector3& at : offsets) {
        GameObject* child = GameObject::Create("Bullet", root->transform());
        child->transform()->SetLocalPosition(at);
        AddShotBody(child, 0.3f);
        child->AddComponent<Bullet>()->damage = 20;
    }
    return root;
}

// The boss fires the same template as a ring bullet (its Bullet) and as its aimed shot (its
// Bullets: a cluster of one, the root's Bullet riding in it).
GameObject* BuildBossBullet() {
    GameObject* root = GameObject::CreateTemplate("BossBullet");
    AddShotBody(root, 0.4f);
    auto* b = root->AddComponent<Bullet>();
    b->lifeTime = 6;
    b->damage = 20;
    root->AddComponent<Bullets>()->lifeTime = 6;
    return root;
}

// No collider, and out of ray queries anyway: the missile's own sweep never meets it.
GameObject* BuildMissile() {
    GameObject* root = GameObject::CreateTemplate("Missile");
    root->SetLayer(kIgnoreRaycastLayer);
    auto* m = root->AddComponent<Missile>();
    m->speed = 30;
    m->angularVelocity = 4;
    m->maxDetectionAngle = 270;
    m->detectionDistance = 3;
    m->damage = 150;
    root->AddComponent<MoveColliderRayCaster>();
    GameObject* hull = GameObject::Create("Hull", root->transform());
    hull->transform()->SetLocalEulerAngles(Vector3(90, 0, 0));
    looks::Missile(hull);
    return root;
}

struct PropLook {
    int32_t kind;
};
const PropLook kPropLooks[] = {
    {1},  // spread
    {2},  // explosive
    {3},  // huge
};

GameObject* BuildProp(const PropLook& look) {
    GameObject* root = GameObject::CreateTemplate("Prop" + std::to_string(look.kind));
    root->SetLayer(kPropLayer);
    root->AddComponent<BoxCollider>()->SetSize(Vector3(2.5f, 2.5f, 2.5f));
    AddFreeBody(root);
    // The answers to a pickup come before the Prop: it takes itself out of play on the contact,
    // and a switched-off object's later behaviours hear of the contact no more.
    root->AddComponent<PickupLook>();
    root->AddComponent<audio::PickupSound>();
    root->AddComponent<Prop>()->index = look.kind;
    looks::Prop(root, look.kind);
    return root;
}

std::string PropPath(int32_t kind) {
    return GameConfig::PropPrefabPath + std::to_string(kind);
}

// Scene building stops here, naming the template, rather than failing later in a frame.
Ref<GameObject> Require(const std::string& path) {
    Ref<GameObject> t = Resources::Load(path);
    if (!t) throw std::runtime_error("the fight scene lacks the template \"" + path + "\"");
    return t;
}

void ConfigureWeaponCollisions() {
    Physics::IgnoreLayerCollision(kEnemyBulletLayer, kEnemyLayer);
    Physics::IgnoreLayerCollision(kPlayerBulletLayer, kPlayerLayer);
    const int32_t shots[] = {kEnemyBulletLayer, kPlayerBulletLayer};
    for (int32_t a : shots) {
        for (int32_t b : shots) Physics::IgnoreLayerCollision(a, b);
    }
    for (int32_t layer = 0; layer < 32; ++layer) {
        if (layer != kPlayerLayer) Physics::IgnoreLayerCollision(kPropLayer, layer);
    }
}

const bool registered = [] {
    Resources::Register(kPlayerBulletPath, BuildPlayerBullet);
    Resources::Register(kEnemyClusterPath, BuildEnemyCluster);
    Resources::Register(kBossBulletPath, BuildBossBullet);
    Resources::Register(kMissilePath, BuildMissile);
    for (const PropLook& look : kPropLooks) {
        Resources::Register(PropPath(look.kind), [look] { return BuildProp(look); });
    }
    return true;
}();

}  // namespace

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
    std::vector<Ref<GameObject>> out;
    for (const PropLook& look : kPropLooks) out.push_back(Resources::Load(PropPath(look.kind)));
    return out;
}

GameObject* CreateBulletManager(Transform* parent) {
    for (const char* path : {kPlayerBulletPath, kEnemyClusterPath, kBossBulletPath, kMissilePath}) {
        Require(path);
    }
    ConfigureWeaponCollisions();
    GameObject* go = GameObject::Create("BulletManager", parent);
    go->AddComponent<BulletManager>();
    return go;
}

GameObject* CreatePropManager(Transform* parent) {
    std::vector<Ref<GameObject>> templates;
    for (const PropLook& look : kPropLooks) templates.push_back(Require(PropPath(look.kind)));
    GameObject* go = GameObject::Create("PropManager", parent);
    go->AddComponent<PropManager>()->propPre = std::move(templates);
    return go;
}

}  // namespace voltwing::content
