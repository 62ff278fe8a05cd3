// Effect templates built from procedural meshes, particle systems and trails. Which effects
// are maintained follows how the game uses them: speed lines, the laser charge and hits, the
// missile trail and every bullet body are found again by name; the rest play once.
#include "content/effects/EffectTemplates.h"

#include <memory>
#include <vector>

#include "effects/EffectLibrary.h"
#include "effects/EffectManager.h"
#include "effects/EffectPool.h"
#include "effects/GlobalEffectConfig.h"
#include "effects/game/BulletEffect.h"
#include "effects/game/EnergyWeaponEffect.h"
#include "effects/game/LazerChargeEffect.h"
#include "effects/game/SpeedLineEffect.h"
#include "engine/core/Resources.h"
#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Procedural.h"
#include "engine/render/Renderer.h"
#include "engine/render/TrailRenderer.h"

namespace voltwing::content {
namespace {

using namespace engine;
using EffectControl::Effect;
using EffectControl::EffectGeneric;

// Shared by every effect of one look; renderers copy on their first write.
MaterialPtr MakeMaterial(const char* shader, const Color& color) {
    auto m = std::make_shared<Material>(shader);
    m->name = shader;
    m->SetColor(color);
    return m;
}

// A maintained effect ends with its target: bullets that age out and missiles destroyed
// without a hit would otherwise leave their bodies and trails running for ever.
void Configure(Effect& e, bool maintain, float despawn, bool follow) {
    e.maintain = maintain;
    e.FinishWhenLostTarget = maintain;
    e.despawnCountdown = despawn;
    if (auto* g = dynamic_cast<EffectGeneric*>(&e)) {
        g->followPosition = follow;
        g->followRotation = follow;
    }
}

struct ParticleLook {
    float lifetime = 0.5f;
    float speed = 2;
    float size = 0.2f;
    float rate = 20;
    int32_t burst = 0;  // a one-off burst instead of a steady rate
    float radius = 0.1f;
    ParticleSystemShapeType shape = ParticleSystemShapeType::Sphere;
    bool loop = true;
    float duration = 1;
    bool glow = true;  // sparks and halos add light; smoke covers what is behind it
};

// Shared by every glowing particle system.
const MaterialPtr& GlowMaterial() {
    static const MaterialPtr material = MakeMaterial("Particles/Additive", Color::white);
    return material;
}

ParticleSystem* AddParticles(GameObject* on, const Color& color, const ParticleLook& look) {
    auto* ps = on->AddComponent<ParticleSystem>();
    ps->main.playOnAwake = false;
    ps->main.loop = look.loop;
    ps->main.duration = look.duration;
    ps->main.startLifetime = look.lifetime;
    ps->main.startSpeed = look.speed;
    ps->main.startSize = look.size;
    ps->main.startColor = color;
    ps->main.simulationSpace = ParticleSystemSimulationSpace::World;
    ps->shape.shapeType = look.shape;
    ps->shape.radius = look.radius;
    ps->emission.rateOverTime = look.burst > 0 ? 0.0f : look.rate;
    if (look.burst > 0) ps->emission.bursts.push_back({0, look.burst, 1, 0.01f});
    ps->colorOverLifetime.enabled = true;
    ps->colorOverLifetime.color = Gradient::Between(Color::white, Color(1, 1, 1, 0));
    if (look.glow) on->AddComponent<ParticleSystemRenderer>()->SetSharedMaterial(GlowMaterial());
    return ps;
}

ParticleSystem* AddParticleChild(GameObject* root, const char* name, const Color& color,
                                 const ParticleLook& look) {
    return AddParticles(GameObject::Create(name, root->transform()), color, look);
}

void AddMesh(GameObject* on, MeshPtr mesh, MaterialPtr material) {
    on->AddComponent<MeshFilter>()->sharedMesh = std::move(mesh);
    on->AddComponent<MeshRenderer>()->SetSharedMaterial(std::move(material));
}

TrailRenderer* AddTrail(GameObject* on, const Color& color, float time, float width) {
    auto* trail = on->AddComponent<TrailRenderer>();
    trail->emitting = false;
    trail->time = time;
    trail->startWidth = width;
    trail->endWidth = 0;
    trail->colorGradient = Gradient::Between(color, Color(color.r, color.g, color.b, 0));
    trail->SetSharedMaterial(MakeMaterial("Particles/Additive", color));
    return trail;
}

struct BulletLook {
    const char* name;
    Color color1;
    Color color2;
    float scale;
    const char* fireEffect;
    const char* hitEffect;
    float stretch = 1;  // along the flight: the fighter's bolts against the enemies' round orbs
};

// A bullet body: a glowing core with the two-colour shader, a trail and a halo, all on the
// effect's own object. It flashes its fire effect where it starts and its hit effect on what it
// strikes, both in its colours. The halo sits on the body itself rather than on a child at its
// centre: a storm moves hundreds of bodies every frame, and a child would be one more object to
// copy, activate and mark moved with each of them.
GameObject* BuildBullet(const BulletLook& look) {
    GameObject* root = GameObject::CreateTemplate(look.name);
    auto* e = root->AddComponent<BulletEffect>();
    Configure(*e, true, 0.3f, true);
    e->color1 = look.color1;
    e->color2 = look.color2;
    e->fireEffect = look.fireEffect;
    e->hitEffect = look.hitEffect;
    auto material = MakeMaterial("Voltwing/EnergyBullet", look.color1);
    material->SetColor("_Color1", look.color1 * 2.0f);
    material->SetColor("_Color2", look.color2 * 2.0f);
    // The shot's whole body (its template shows no mesh of its own); few facets, as the shader
    // shades by facing and there may be hundreds in the air.
    AddMesh(
        root,
        procedural::Merge(look.name,
                          {{Mesh::Sphere(0.22f * look.scale, 6, 4), {}, {}, {1, 1, look.stretch}}}),
        material);
    AddTrail(root, look.color2, 0.25f, 0.12f * look.scale);
    e->color1Particle.emplace_back(AddParticles(
        root, look.color1, {.lifetime = 0.2f, .speed = 0.2f, .size = 0.35f * look.scale}));
    return root;
}

struct FlashLook {
    int32_t sparks;
    float speed;
    float sparkSize;
    float glowSize;  // the flash at its centre
};

// Fire (at the muzzle) and hit (on the struck body) flashes, in the bullet's bright colour. A hit
// adds a white-hot core wider than the body it strikes (it sits at the body's centre, and the
// body hides what lies behind its face) and sparks fast enough to leave the body at once: the
// struck body lights up where the shot lands.
GameObject* BuildFlash(const char* name, const FlashLook& look, bool hot) {
    GameObject* root = GameObject::CreateTemplate(name);
    auto* e = root->AddComponent<EnergyWeaponEffect>();
    Configure(*e, false, 0.6f, false);
    e->color1Particle.emplace_back(AddParticles(root, Color::white,
                                                {.lifetime = 0.3f,
                                                 .speed = look.speed,
                                                 .size = look.sparkSize,
                                                 .burst = look.sparks,
                                                 .loop = false,
                                                 .duration = 0.3f}));
    e->color1Particle.emplace_back(AddParticleChild(root, "Glow", Color::white,
                                                    {.lifetime = 0.15f,
                                                     .speed = 0,
                                                     .size = look.glowSize,
                                                     .burst = 1,
                                                     .loop = false,
                                                     .duration = 0.2f}));
    if (hot) {
        AddParticleChild(root, "Core", Color(1, 1, 0.95f, 1),
                         {.lifetime = 0.1f,
                          .speed = 0,
                          .size = look.glowSize * 0.8f,
                          .burst = 1,
                          .loop = false,
                          .duration = 0.1f});
    }
    return root;
}

struct BurstLook {
    Color core;
    float coreSize;
    Color fire;
    float fireSize;
    int32_t fireCount;
    Color sparks;
    int32_t sparkCount;
    float sparkSpeed;
    float radius;                     // of the sphere the fire and sparks start in
    std::vector<float> blasts{0.0f};  // seconds at which the fire and sparks burst again
};

// A one-shot burst: a white-hot core, balls of fire and sparks flying out, all glowing and all
// gone within about half a second of the last blast.
GameObject* BuildBurst(const char* name, const BurstLook& look) {
    GameObject* root = GameObject::CreateTemplate(name);
    auto* e = root->AddComponent<EffectGeneric>();
    const float last = look.blasts.back();
    Configure(*e, false, last + 1, false);
    auto repeat = [&look](ParticleSystem* ps, int32_t count) {
        ps->emission.bursts.clear();
        for (float at : look.blasts) ps->emission.bursts.push_back({at, count, 1, 0.01f});
    };
    ParticleSystem* core = AddParticles(root, look.core,
                                        {.lifetime = 0.3f,
                                         .speed = 0,
                                         .size = look.coreSize,
                                         .burst = 1,
                                         .loop = false,
                                         .duration = last + 0.3f});
    repeat(core, 1);
    repeat(AddParticleChild(root, "Fire", look.fire,
                            {.lifetime = 0.45f,
                             .speed = look.sparkSpeed * 0.3f,
                             .size = look.fireSize,
                             .burst = look.fireCount,
                             .radius = look.radius,
                             .loop = false,
                             .duration = last + 0.45f}),
           look.fireCount);
    repeat(AddParticleChild(root, "Sparks", look.sparks,
                            {.lifetime = 0.5f,
                             .speed = look.sparkSpeed,
                             .size = 0.35f,
                             .burst = look.sparkCount,
                             .radius = look.radius * 0.5f,
                             .loop = false,
                             .duration = last + 0.5f}),
           look.sparkCount);
    return root;
}

// An enemy's fall: a core half as wide again as the enemy, its green sparks flying out.
const BurstLook kEnemyDeath{Color(1, 0.97f, 0.85f, 1),
                            7,
                            Color(1, 0.85f, 0.4f, 1),
                            2.2f,
                            14,
                            Color(0.6f, 1, 0.6f, 1),
                            40,
                            10,
                            0.6f};
// The boss's fall: blast after blast over its whole body, far larger than any kill.
const BurstLook kBossDeath{Color(1, 0.97f, 0.9f, 1),
                           24,
                           Color(1, 0.8f, 0.45f, 1),
                           6,
                           24,
                           Color(1, 0.6f, 0.95f, 1),
                           90,
                           22,
                           5,
                           {0.0f, 0.18f, 0.36f}};
// A pickup taken: a gold flash and a ring of sparks, smaller than a kill.
const BurstLook kPickup{Color(1, 0.9f, 0.55f, 1),
                        2.6f,
                        Color(1, 0.8f, 0.3f, 1),
                        0.8f,
                        6,
                        Color(1, 0.85f, 0.4f, 1),
                        24,
                        6,
                        0.3f};

GameObject* BuildSpeedLine() {
    GameObject* root = GameObject::CreateTemplate("SpeedLine");
    auto* e = root->AddComponent<SpeedLineEffect>();
    Configure(*e, true, 0.5f, true);
    auto material = MakeMaterial("Voltwing/SpeedLine", Color(0.8f, 0.9f, 1, 0.15f));
    material->SetFloat("_TimeIn", 0);
    material->SetFloat("_TransparentGlobal", 0);
    material->SetFloat("_DistortionGlobal", 0);
    // The effect follows the fighter's rotation, so the tube is laid along z in the mesh itself;
    // it is wide and long enough to hold the camera behind the fighter, streaking the edges of
    // the view instead of hiding the fighter.
    AddMesh(root, procedural::SpeedLineLanes(10, 70, 40), material);
    return root;
}

GameObject* BuildExplosion() {
    GameObject* root = GameObject::CreateTemplate("Explosion");
    auto* e = root->AddComponent<EffectGeneric>();
    Configure(*e, false, 1.5f, false);
    // Yellow-white fire: orange is kept for the enemies' shots.
    AddParticles(root, Color(1, 0.85f, 0.45f, 1),
                 {.lifetime = 0.6f,
                  .speed = 6,
                  .size = 0.7f,
                  .burst = 40,
                  .radius = 0.3f,
                  .loop = false,
                  .duration = 0.5f});
    AddParticleChild(root, "Smoke", Color(0.3f, 0.3f, 0.3f, 0.6f),
                     {.lifetime = 0.8f,
                      .speed = 1.5f,
                      .size = 1.2f,
                      .burst = 12,
                      .radius = 0.5f,
                      .loop = false,
                      .duration = 0.5f,
                      .glow = false});
    return root;
}

GameObject* BuildMissileTrail() {
    GameObject* root = GameObject::CreateTemplate("MissileTrail");
    auto* e = root->AddComponent<EffectGeneric>();
    Configure(*e, true, 1.0f, true);
    // A broad blue-white streak with a hot exhaust at its head, in the fighter's colours, and a
    // pale smoke that lingers behind.
    AddTrail(root, Color(0.6f, 0.9f, 1, 1), 0.5f, 0.55f);
    AddParticleChild(root, "Exhaust", Color(0.8f, 0.95f, 1, 1),
                     {.lifetime = 0.12f, .speed = 0.5f, .size = 0.8f, .rate = 40, .radius = 0.05f});
    AddParticles(root, Color(0.8f, 0.85f, 0.9f, 0.5f),
                 {.lifetime = 0.8f,
                  .speed = 0.3f,
                  .size = 0.5f,
                  .rate = 40,
                  .radius = 0.05f,
                  .glow = false});
    return root;
}

// The charge shows just ahead of the fighter's nose: the rig it is started on is at the fighter's
// centre, inside the hull, where nothing of it would show, so its emitters' shapes are moved
// forward (the effect turns with the fighter). It grows over the 1.8 s from the moment it shows
// (after the fighter's 0.2 s) to the moment a release fires the beam (2 s), so that "full" and
// "ready to fire" are one moment; from then on a white-hot halo pulses around it, after a flash.
GameObject* BuildLazerCharge() {
    const Vector3 nose{0, 0.1f, 2};
    GameObject* root = GameObject::CreateTemplate("LazerCharge");
    auto* e = root->AddComponent<LazerChargeEffect>();
    Configure(*e, true, 0.3f, true);
    e->maxTime = 1.8f;
    e->color1 = Color(0.55f, 0.95f, 1, 1);
    e->color2 = Color(0.15f, 0.55f, 1, 1);
    auto child = [root, nose](const char* name, const Color& color, const ParticleLook& look) {
        ParticleSystem* ps = AddParticleChild(root, name, color, look);
        ps->shape.position = nose;
        return ps;
    };
    // Steady and dense enough that the balls read as solid glowing spheres, not flickers.
    e->ball1 = child("Ball1", e->color1, {.lifetime = 0.2f, .speed = 0, .size = 0, .rate = 40});
    e->ball2 = child("Ball2", e->color2, {.lifetime = 0.3f, .speed = 0, .size = 0, .rate = 30});
    // Sparks drawn in from the rim of the growing charge.
    e->line1 = child("Line1", e->color1,
                     {.lifetime = 0.3f, .speed = -1.5f, .size = 0.14f, .rate = 60, .radius = 0});
    e->line2 = child("Line2", e->color2,
                     {.lifetime = 0.4f, .speed = -1.5f, .size = 0.12f, .rate = 40, .radius = 0});
    e->color1Particle = {e->ball1, e->line1};
    e->color2Particle = {e->ball2, e->line2};
    // On the effect's own object: a child more would be one more object in every pooled copy.
    e->full = AddParticles(root, Color(0.55f, 0.9f, 1, 0.4f),
                           {.lifetime = 0.6f, .speed = 0, .size = 2.4f, .rate = 5, .radius = 0});
    e->full->shape.position = nose;
    e->fullFlash = 4;
    return root;
}

// At each emitter as it fires: a burst of sparks along its ray (the ray itself is drawn by the
// beam's rig).
GameObject* BuildLazerLuanch() {
    GameObject* root = GameObject::CreateTemplate("LazerLuanch");
    auto* e = root->AddComponent<EnergyWeaponEffect>();
    Configure(*e, false, 0.5f, true);
    e->color1 = Color(0.5f, 0.95f, 1, 1);
    e->color2 = Color(0.2f, 0.5f, 1, 1);
    e->color1Particle.emplace_back(AddParticles(root, e->color1,
                                                {.lifetime = 0.3f,
                                                 .speed = 8,
                                                 .size = 0.4f,
                                                 .burst = 24,
                                                 .radius = 0.1f,
                                                 .shape = ParticleSystemShapeType::Cone,
                                                 .loop = false,
                                                 .duration = 0.3f}));
    return root;
}

// Where a ray meets its enemy: sparks thrown off the surface around a white-hot flare, big enough
// to read on the boss. The anchor it plays on turns with the fighter, so the flare is moved a
// little back towards the fighter: at the struck surface itself the body's front would hide it.
GameObject* BuildLazerHit() {
    const Vector3 outside{0, 0, -1.2f};
    GameObject* root = GameObject::CreateTemplate("LazerHit");
    auto* e = root->AddComponent<EffectGeneric>();
    Configure(*e, true, 0.5f, true);
    AddParticles(root, Color(0.7f, 0.97f, 1, 1),
                 {.lifetime = 0.3f, .speed = 8, .size = 0.45f, .rate = 80, .radius = 0.3f})
        ->shape.position = outside;
    AddParticleChild(root, "Glow", Color(0.45f, 0.8f, 1, 0.25f),
                     {.lifetime = 0.25f, .speed = 0, .size = 3.2f, .rate = 24})
        ->shape.position = outside;
    return root;
}

// The player's shots are cyan and blue bolts, the huge one whiter; the enemies' (clusters, the
// boss's ring and the thrown desk) orange and red orbs, a colour nothing else in the fight wears.
const BulletLook kBullets[] = {
    {"Bullet", Color(0.3f, 0.9f, 1, 1), Color(0.1f, 0.3f, 1, 1), 1, "BulletFire", "BulletHit", 3},
    {"Bullet1", Color(1, 0.5f, 0, 1), Color(1, 0.1f, 0.05f, 1), 1, "EnemyBulletFire",
     "EnemyBulletHit"},
    {"Bullet2", Color(1, 0.6f, 0.1f, 1), Color(1, 0.15f, 0.05f, 1), 0.8f, "EnemyBulletFire",
     "EnemyBulletHit"},
    {"Bullet_Huge", Color(0.75f, 1, 1, 1), Color(0.2f, 0.55f, 1, 1), 1.5f, "BulletFire",
     "BulletHit", 2.5f},
};

const bool registered = [] {
    for (const BulletLook& look : kBullets) {
        Resources::Register(EffectTemplatePath(look.name), [look] { return BuildBullet(look); });
    }
    Resources::Register(EffectTemplatePath("BulletFire"), [] {
        return BuildFlash("BulletFire", {8, 3, 0.15f, 0.6f}, false);
    });
    Resources::Register(EffectTemplatePath("BulletHit"), [] {
        return BuildFlash("BulletHit", {28, 10, 0.3f, 3.2f}, true);
    });
    Resources::Register(EffectTemplatePath("EnemyBulletFire"), [] {
        return BuildFlash("EnemyBulletFire", {6, 2, 0.15f, 0.6f}, false);
    });
    // On the fighter, close to the camera: fewer and smaller than a hit far down the track.
    Resources::Register(EffectTemplatePath("EnemyBulletHit"), [] {
        return BuildFlash("EnemyBulletHit", {24, 7, 0.22f, 2.4f}, true);
    });
    Resources::Register(EffectTemplatePath("EnemyDeath"),
                        [] { return BuildBurst("EnemyDeath", kEnemyDeath); });
    Resources::Register(EffectTemplatePath("BossDeath"),
                        [] { return BuildBurst("BossDeath", kBossDeath); });
    Resources::Register(EffectTemplatePath("PropPickup"),
                        [] { return BuildBurst("PropPickup", kPickup); });
    Resources::Register(EffectTemplatePath("SpeedLine"), BuildSpeedLine);
    Resources::Register(EffectTemplatePath("Explosion"), BuildExplosion);
    Resources::Register(EffectTemplatePath("MissileTrail"), BuildMissileTrail);
    Resources::Register(EffectTemplatePath("LazerCharge"), BuildLazerCharge);
    Resources::Register(EffectTemplatePath("LazerLuanch"), BuildLazerLuanch);
    Resources::Register(EffectTemplatePath("LazerHit"), BuildLazerHit);
    return true;
}();

}  // namespace

std::string EffectTemplatePath(const std::string& name) {
    return "Effects/" + name;
}

const std::vector<std::string>& EffectNames() {
    static const std::vector<std::string> names = {
        "SpeedLine",    "Bullet",      "Bullet1",         "Bullet2",        "Bullet_Huge",
        "BulletFire",   "BulletHit",   "EnemyBulletFire", "EnemyBulletHit", "Explosion",
        "MissileTrail", "LazerCharge", "LazerLuanch",     "LazerHit",       "EnemyDeath",
        "BossDeath",    "PropPickup",
    };
    return names;
}

GameObject* CreateEffectManager() {
    GameObject* go = GameObject::Create("EffectManager");
    auto* library = go->AddComponent<EffectControl::EffectLibrary>();
    for (const std::string& name : EffectNames()) {
        library->library.Set(name, Resources::Load<Effect>(EffectTemplatePath(name)));
    }
    go->AddComponent<EffectControl::EffectPool>();
    go->AddComponent<EffectControl::EffectManager>();
    go->AddComponent<GlobalEffectConfig>()->color_0 = Color(0.3f, 0.9f, 1, 1);
    return go;
}

}  // namespace voltwing::content
