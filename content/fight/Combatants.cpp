#include "content/fight/Combatants.h"

#include <memory>
#include <string>
#include <vector>

#include "content/fight/Looks.h"
#include "content/fight/Weapons.h"
#include "engine/anim/Animation.h"
#include "engine/core/Resources.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "game/combatants/Enermy.h"
#include "game/combatants/Player.h"
#include "game/combatants/Rag.h"
#include "game/looks/FightLooks.h"
#include "game/weapons/Beam.h"
#include "game/weapons/Bullet.h"

namespace voltwing::content {
namespace {

using namespace engine;

// Missiles and emitters are placed in mirrored pairs, so both counts should be even; an odd count
// would leave the last one alone on the negative x side.
constexpr int32_t kMissiles = 4;
constexpr int32_t kEmitters = 6;

MaterialPtr LookMaterial(const char* name, const char* shader, const Color& color) {
    auto m = std::make_shared<Material>(shader);
    m->name = name;
    m->SetColor(color);
    return m;
}

// What a struck body shows for a moment: white hot, unlit, the same for every combatant.
const MaterialPtr& FlashMaterial() {
    static const MaterialPtr material = LookMaterial("HitFlash", "Unlit/Color", {1, 1, 0.95f});
    return material;
}

// What a dead body shows: burnt out, so that it reads as wreckage and not as a live enemy.
const MaterialPtr& WreckMaterial() {
    static const MaterialPtr material = LookMaterial("Wreck", "Standard", {0.1f, 0.09f, 0.1f});
    return material;
}

struct CombatantLooks {
    bool flashes;       // false where a hurt look of its own shows
    const char* death;  // the burst where it falls, or none
};

// The answer to hits and the death on `bodies`.
CombatantLook* AddCombatantLook(GameObject* root, std::vector<GameObject*> bodies,
                                const CombatantLooks& looks) {
    auto* look = root->AddComponent<CombatantLook>();
    for (GameObject* body : bodies) {
        for (MeshRenderer* r : body->GetComponentsInChildren<MeshRenderer>(true)) {
            look->renderers.emplace_back(r);
        }
    }
    if (looks.flashes) look->flashMaterial = FlashMaterial();
    look->wreckMaterial = WreckMaterial();
    if (looks.death) look->deathEffect = looks.death;
    return look;
}

GameObject* Part(const char* name, GameObject* parent, Vector3 at) {
    GameObject* go = GameObject::Create(name, parent->transform());
    go->transform()->SetLocalPosition(at);
    return go;
}

// A kinematic rag-doll part on the character's layer with a box and the Rag naming it.
GameObject* RagPart(Character* owner, const char* name, GameObject* parent, Vector3 at,
                    Vector3 size) {
    // The owner's layer is read at this moment, so the root's SetLayer has to come before the
    // first rag part.
    GameObject* part = Part(name, parent, at);
    part->SetLayer(owner->gameObject()->layer());
    auto* box = part->AddComponent<BoxCollider>();
    box->SetSize(size);
    auto* body = part->AddComponent<Rigidbody>();
    body->SetIsKinematic(true);
    part->AddComponent<Rag>()->character = owner;
    // Both lists grow together, so one index means the same part in radRigs and in boxes.
    owner->radRigs.emplace_back(body);
    owner->boxes.emplace_back(box);
    return part;
}

// Muzzle and aim point on `on`.
void Anchors(Character* c, GameObject* on, Vector3 muzzle) {
    c->shootP = Part("ShootP", on, muzzle)->transform();
    c->targetP = Part("TargetP", on, {0, 0, 0})->transform();
}

void BeamRig(Player* player, GameObject* root) {
    GameObject* rig = Part("BeamRig", root, {0, 0, 0});
    auto* beam = rig->AddComponent<Beam>();
    beam->speed = 30;
    beam->angularVelocity = 4;
    beam->maxDetectionAngle = 540;
    beam->flyTime = 0.4f;
    // Just ahead of the nose, where the charge gathered: the rays' energy leaves from there.
    beam->feedFrom = {0, 0.1f, 2};
    // A flash as the rays open, then a living shimmer.
    beam->flashSwell = 2.2f;
    beam->flashTime = 0.15f;
    beam->flicker = 0.12f;
    for (int32_t i = 0; i < kEmitters; ++i) {
        const float side = i % 2 ? 1.0f : -1.0f;
        const Vector3 at{side * (1.2f + 0.5f * static_cast<float>(i / 2)),
                         0.2f * static_cast<float>(i / 2), -0.4f};
        GameObject* emitter = Part("Emitter", rig, at);
        const looks::BeamLines lines = looks::BeamEmitter(emitter);
        beam->rayList.emplace_back(lines.ray);
        beam->feedList.emplace_back(lines.feed);
        beam->beamList.emplace_back(emitter->transform());
        beam->defaultTransList.emplace_back(Part("EmitterRest", rig, at)->transform());
    }
    player->beam = beam;
}

void MissileLaunchers(Player* player, GameObject* root) {
    const Ref<GameObject> missile = MissileTemplate();
    // Without a missile template the fighter is still built, with an empty daodanPrefList.
    if (!missile) return;
    for (int32_t i = 0; i < kMissiles; ++i) {
        const float side = i % 2 ? 1.0f : -1.0f;
        GameObject* launcher = Instantiate(missile, root->transform(), false);
        launcher->SetName("Launcher");
        // Launchers 0 and 1 sit at x -0.8 and 0.8, launchers 2 and 3 at x -1.4 and 1.4, all at the
        // same height and depth.
        launcher->transform()->SetLocalPosition(
            {side * (0.8f + 0.6f * static_cast<float>(i / 2)), -0.3f, 0.2f});
        // Each launcher is a full copy of the missile, kept inactive so that it neither shows nor
        // runs as part of the fighter.
        launcher->SetActive(false);
        player->daodanPrefList.emplace_back(launcher);
    }
}

GameObject* BuildFighter() {
    GameObject* root = GameObject::CreateTemplate("Player");
    root->SetLayer(Character::kPlayerLayer);
    root->SetTag("Player");
    auto* p = root->AddComponent<Player>();
    // Fifteen enemy hits. The autopilot, which dodges most shots, takes about that many over
    // five minutes of waves and bosses: it loses some fights late and wins others.
    p->HP = 300;
    p->damage = 50;
    p->Speed = 12;
    p->movelimit = {12, 6};
    p->BulletCreateCD = 0.12f;
    p->BulletMoveV = 40;
    p->bullet = PlayerBulletTemplate();
    p->animator = root->AddComponent<Animator>();

    GameObject* body = RagPart(p, "Body", root, {0, 0, 0}, {0.8f, 0.5f, 2});
    looks::FighterHull(Part("Hull", body, {0, 0, 0}));
    GameObject* wings = RagPart(p, "Wings", root, {0, 0, -0.3f}, {3, 0.2f, 0.8f});
    looks::FighterWings(Part("WingMesh", wings, {0, 0, 0}));
    p->characterPre = body;
    Anchors(p, root, {0, 0, 1.4f});
    p->beamPos = Part("BeamPos", root, {0, 0, 1.4f})->transform();
    p->center = Part("Center", root, {0, 0, 0})->transform();
    BeamRig(p, root);
    MissileLaunchers(p, root);
    AddCombatantLook(root, {body, wings}, {true, nullptr});
    return root;
}

// The scene-set values of an enemy kind.
struct EnemyTuning {
    // The builders fill this by position, so reordering fields would silently swap values of like
    // type. In the enemy's {100, 20, 4, {26, 12}, 2, 8, 20}, the 2 is the cooldown, 8 the shot
    // speed and 20 the far shot speed.
    int32_t hp;
    int32_t damage;
    float speed;
    Vector2 movelimit;
    float cooldown;
    float shotSpeed;
    float farShotSpeed;
};

// A template root on the enemy layer, tagged "Enemy", with its Enermy tuned and armed with `shot`.
Enermy* EnemyRoot(const char* name, const EnemyTuning& tune, const Ref<GameObject>& shot) {
    GameObject* root = GameObject::CreateTemplate(name);
    root->SetLayer(Character::kEnemyLayer);
    root->SetTag("Enemy");
    auto* e = root->AddComponent<Enermy>();
    e->HP = tune.hp;
    // Full from the start, not only from its first frame: the target panel may show a new enemy
    // in the frame it arrives.
    e->curHp = tune.hp;
    e->damage = tune.damage;
    e->Speed = tune.speed;
    e->movelimit = tune.movelimit;
    e->BulletCreateCD = tune.cooldown;
    e->BulletMoveV = tune.shotSpeed;
    e->BulletMaxMoveV = tune.farShotSpeed;
    if (shot) e->bullets.push_back(shot);
    return e;
}

GameObject* BuildEnemy() {
    // Reachable by a few plain shots; fires often enough that an idle fighter falls. A hit costs
    // the fighter 20: at 10 a dodging fighter outlived every five-minute fight with hit points to
    // spare, at 20 it falls in about one fight of eight (since every prop lies within its reach
    // and feeds it special rounds), late, long after the first boss.
    Enermy* e = EnemyRoot("Enemy", {100, 20, 4, {26, 12}, 2, 8, 20}, EnemyClusterTemplate());
    GameObject* root = e->gameObject();
    GameObject* body = RagPart(e, "RagBody", root, {0, 0, 0}, {1.6f, 1.2f, 1.6f});
    e->characterPre = body;
    GameObject* normal = Part("Normal", body, {0, 0, 0});
    looks::EnemyNormal(normal);
    GameObject* hurt = Part("Hurt", body, {0, 0, 0});
    looks::EnemyHurt(hurt);
    hurt->SetActive(false);
    e->cpNormal = normal;
    e->cpHurt = hurt;
    auto* am = root->AddComponent<Animation>();
    am->playAutomatically = false;
    am->AddClip({.name = "Hit", .length = 0.3f, .loop = false, .events = {}});
    e->am = am;
    Anchors(e, body, {0, 0, 1});
    // The hurt look is its flash.
    AddCombatantLook(root, {body}, {false, "EnemyDeath"});
    return root;
}

GameObject* BuildBoss() {
    // Too tough for plain shots alone: the beam and missiles are needed. Its ring bullets hit as
    // hard as an enemy's shot, so dodging the rings matters as much as the waves.
    Enermy* b = EnemyRoot("Boss", {6000, 20, 1, {30, 30}, 1.5f, 8, 20}, BossBulletTemplate());
    GameObject* root = b->gameObject();
    auto* animator = root->AddComponent<Animator>();
    animator->SetController(BossAnimatorController());
    b->animator = animator;

    GameObject* body = RagPart(b, "RagBody", root, {0, 0, 0}, {8, 6, 4});
    looks::Boss(Part("Hull", body, {0, 0, 0}));
    b->characterPre = body;
    GameObject* desk = Part("Desk", body, {5, 2, -1});
    looks::Desk(desk);
    b->desk = desk;
    b->deskPre = ThrownDeskTemplate();
    Anchors(b, body, {0, 0, -2.5f});
    // Its fall is an event of its own: blast after blast, each shaking the camera.
    AddCombatantLook(root, {body}, {true, "BossDeath"})->deathShakes = {0, 0.18f, 0.36f};
    return root;
}

GameObject* BuildThrownDesk() {
    GameObject* root = GameObject::CreateTemplate("Desk");
    root->SetTag("Bullet");
    auto* box = root->AddComponent<BoxCollider>();
    box->SetSize({2.5f, 0.4f, 1.5f});
    auto* body = root->AddComponent<Rigidbody>();
    // With gravity on, the desk would sink during its flight.
    body->SetUseGravity(false);
    root->AddComponent<Bullet>()->lifeTime = 4;
    looks::Desk(Part("DeskMesh", root, {0, 0, 0}));
    return root;
}

// The constant exists so that the lambda runs during static initialisation. It must only register:
// the order of initialisation between source files is unspecified, so templates the builders ask
// for might not be registered yet.
const bool registered = [] {
    Resources::Register(kFighterPath, BuildFighter);
    Resources::Register(kEnemyPath, BuildEnemy);
    Resources::Register(kBossPath, BuildBoss);
    Resources::Register(kThrownDeskPath, BuildThrownDesk);
    return true;
}();

AnimatorState State(const char* name, bool loop, std::vector<AnimationEvent> events = {}) {
    AnimatorState s;
    s.name = name;
    // The controller's event offsets and exit times count on this length; changing it shifts the
    // whole fury sequence.
    s.length = 1;
    s.loop = loop;
    s.events = std::move(events);
    return s;
}

// The time counts from the start of the state that holds the event, not from the start of the
// fury.
AnimationEvent Event(const char* function, float at) {
    AnimationEvent e;
    e.functionName = function;
    e.time = at;
    return e;
}

}  // namespace

Ref<GameObject> FighterTemplate() {
    return Resources::Load(kFighterPath);
}
Ref<GameObject> EnemyTemplate() {
    return Resources::Load(kEnemyPath);
}
Ref<GameObject> BossTemplate() {
    return Resources::Load(kBossPath);
}
Ref<GameObject> ThrownDeskTemplate() {
    return Resources::Load(kThrownDeskPath);
}

std::shared_ptr<const AnimatorController> BossAnimatorController() {
    // Built once, on the first call, and handed out as const because all bosses share it.
    static const std::shared_ptr<const AnimatorController> controller = [] {
        auto c = std::make_shared<AnimatorController>();
        c->name = "Boss";
        for (const char* flag :
             {"isFury", "isPush", "isChange", "isHit", "isShoot", "Moving", "isIdle"}) {
            c->AddParameter(flag, AnimatorParameterType::Bool);
        }
        c->AddParameter("horizontal", AnimatorParameterType::Float);
        c->AddParameter("vertical", AnimatorParameterType::Float);
        // Each state lasts one second; the events sit at the fury timing's offsets.
        c->AddState(State("Idle", true));
        c->AddState(State("Fury", false, {Event("ChangeStatusStepTwo", kBossFury.push)}));
        // Throw begins one second into the fury, so 1.5 becomes 0.5 within the state. Each offset
        // must stay inside its own state's second: push in 0 to 1, throwDesk in 1 to 2, change in
        // 2 to 3.
        c->AddState(State("Throw", false, {Event("ThrowDesk", kBossFury.throwDesk - 1)}));
        // Two full states come before this one, so 2.8 becomes 0.8.
        c->AddState(State("Change", false, {Event("ChangeStatusStepThree", kBossFury.change - 2)}));
        c->AddState(State("Furious", true));
        c->defaultState = "Idle";
        c->AddTransition("Idle", "Fury", {AnimatorCondition::BoolEquals("isFury", true)});
        // The closing 1 makes Fury play to its end although isPush is already raised at 0.6;
        // leaving earlier would bring the later events forward.
        c->AddTransition("Fury", "Throw", {AnimatorCondition::BoolEquals("isPush", true)}, 1);
        // No condition is needed here: Throw moves on by time alone.
        c->AddTransition("Throw", "Change", {}, 1);
        c->AddTransition("Change", "Furious", {AnimatorCondition::BoolEquals("isChange", true)}, 1);
        return c;
    }();
    return controller;
}

}  // namespace voltwing::content
