#include "content/fight/Looks.h"

#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/render/Mesh.h"
#include "engine/render/Procedural.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "engine/render/TrailRenderer.h"

namespace voltwing::content::looks {
namespace {

using namespace engine;
using procedural::Merge;
using procedural::Placed;

// The choice decides how a colour reads: the lit shader shades it by the scene's lights, the flat
// one shows it at full strength in any light, and the additive one brightens whatever lies behind,
// which is why dark colours there give only a faint glow.
constexpr const char* kLit = "Standard";
constexpr const char* kFlat = "Unlit/Color";
constexpr const char* kGlow = "Particles/Additive";

struct Paint {
    Color color;
    // Alpha works as the switch here: Add sets an emission colour only when it is above 0, so an
    // emission has to be given with its alpha, as the canopy's is with 1.
    Color emission = Color::clear;
    const char* shader = kLit;
};

// The first mesh goes on `on` itself, later ones on children, so a part keeps its own renderer.
void Add(GameObject* on, const MeshPtr& mesh, const Paint& paint) {
    GameObject* target = on;
    // The test looks at the part alone, so the third and later meshes become siblings under it,
    // not a chain. A part that arrives with a MeshFilter keeps it, and then even the first mesh
    // goes to a child.
    if (on->GetComponent<MeshFilter>()) target = GameObject::Create("Look", on->transform());
    // The child gets the part's layer as it is now. Set the layer before calling a look, since
    // this code does not carry a later change over to the children.
    target->SetLayer(on->layer());
    target->AddComponent<MeshFilter>()->sharedMesh = mesh;
    auto material = std::make_shared<Material>(paint.shader);
    material->name = paint.shader;
    material->SetColor(paint.color);
    if (paint.emission.a > 0) material->SetColor("_EmissionColor", paint.emission);
    target->AddComponent<MeshRenderer>()->SetSharedMaterial(std::move(material));
}

// Built on first use and shared from then on. The cache belongs to the type of `build`, so each
// mesh needs a lambda of its own: every plain function of one signature would share one cache,
// and all but the first would draw the first one's mesh.
template <typename Build>
const MeshPtr& Once(Build build) {
    static_assert(!std::is_pointer_v<Build>, "give Once a lambda, not a function");
    static const MeshPtr mesh = build();
    return mesh;
}

const Vector3 kAlongZ(90, 0, 0);  // turns a primitive's y axis onto z

// ---- fighter
const Paint kHullPaint{{0.86f, 0.89f, 0.96f}};
const Paint kDarkMetal{{0.22f, 0.24f, 0.3f}};
const Paint kCanopy{{0.08f, 0.2f, 0.35f}, {0.05f, 0.25f, 0.45f, 1}};
const Paint kWingPaint{{0.18f, 0.42f, 0.95f}};
const Paint kCyanLight{{0.4f, 0.95f, 1}, Color::clear, kFlat};
// Blue-white flame: orange is kept for the enemies' shots.
const Paint kExhaust{{0.45f, 0.75f, 1, 0.9f}, Color::clear, kGlow};

}  // namespace

// The fuselage has to come first, so that it is the one on the hull's own renderer. Its 0.7 scale
// acts on the capsule's own z, which kAlongZ turns to the vertical, so the body is flattened and
// keeps its length.
void FighterHull(GameObject* hull) {
    Add(hull, Once([] {
            return Merge(
                "FighterHull",
                {{Mesh::Capsule(0.26f, 2.1f, 12, 4), {0, 0, -0.05f}, kAlongZ, {1, 1, 0.7f}},
                 {Mesh::Cone(0.19f, 0.55f, 12), {0, 0, 1.15f}, kAlongZ},
                 {Mesh::Cube(), {0, 0.32f, -0.75f}, {-20, 0, 0}, {0.05f, 0.55f, 0.55f}}});
        }),
        kHullPaint);
    Add(hull, Once([] {
            return Merge("FighterCanopy",
                         {{Mesh::Sphere(0.2f, 12, 8), {0, 0.16f, 0.45f}, {}, {1, 0.8f, 2.2f}}});
        }),
        kCanopy);
    Add(hull, Once([] {
            std::vector<Placed> parts;
            // The pairs in these looks are mirrored by side, which flips x and, where a part is
            // turned, the sign of its yaw or roll as well.
            for (float side : {-1.0f, 1.0f}) {
                parts.push_back(
                    {Mesh::Cylinder(0.13f, 0.45f, 10), {side * 0.27f, -0.05f, -0.85f}, kAlongZ});
            }
            return Merge("FighterEngines", parts);
        }),
        kDarkMetal);
    Add(hull, Once([] {
            std::vector<Placed> parts;
            for (float side : {-1.0f, 1.0f}) {
                // The flame is stretched along z to reach 0.26 either way from -1.12, so it starts
                // inside the engine, whose rear end is at -1.075, and sticks out behind to about
                // -1.38.
                parts.push_back(
                    {Mesh::Sphere(0.12f, 8, 6), {side * 0.27f, -0.05f, -1.12f}, {}, {1, 1, 2.2f}});
            }
            return Merge("FighterExhaust", parts);
        }),
        kExhaust);
}

void FighterWings(GameObject* wings) {
    Add(wings, Once([] {
            std::vector<Placed> parts;
            // Yaw with the sign of side sweeps both wings back. On the right, the outer end lies
            // at x = 0.8 + 0.75 * cos 24 = 1.49 and z = -0.75 * sin 24 = -0.31.
            for (float side : {-1.0f, 1.0f}) {
                parts.push_back(
                    {Mesh::Cube(), {side * 0.8f, 0, 0}, {0, side * 24, 0}, {1.5f, 0.07f, 0.75f}});
                parts.push_back({Mesh::Cube(),
                                 {side * 0.35f, 0, 0.95f},
                                 {0, side * 30, 0},
                                 {0.55f, 0.05f, 0.25f}});
            }
            return Merge("FighterWings", parts);
        }),
        kWingPaint);
    Add(wings, Once([] {
            std::vector<Placed> parts;
            for (float side : {-1.0f, 1.0f}) {
                // Placed by hand at the swept wing's outer end, with the same yaw. A change to the
                // wing's length, centre or sweep needs these numbers worked out again, or the
                // lights will float off the tips.
                parts.push_back({Mesh::Cube(),
                                 {side * 1.47f, 0.02f, -0.3f},
                                 {0, side * 24, 0},
                                 {0.12f, 0.1f, 0.55f}});
            }
            return Merge("FighterWingTips", parts);
        }),
        kCyanLight);
}

namespace {

// An enemy faces the fighter, so the camera behind the fighter sees its front: a dark core with
// a glowing eye, and four blades swept out to the sides, an X wider than it is tall. No round
// shape in the fight (shots, pickups) reads like it, and its width makes it plain far down the
// track.
constexpr float kBladeSweep = 22;  // degrees above and below the horizontal

std::vector<Placed> StriderBlades(float length, float width) {
    std::vector<Placed> blades;
    for (float side : {-1.0f, 1.0f}) {
        for (float tilt : {-kBladeSweep, kBladeSweep}) {
            // A cone's apex is along y: turn it to point out at `roll` degrees from +x.
            const float roll = side > 0 ? tilt : 180 - tilt;
            const float reach = 0.55f + length / 2;
            blades.push_back({Mesh::Cone(width, length, 4),
                              Quaternion::Euler(0, 0, roll) * Vector3(reach, 0, 0),
                              {0, 0, roll - 90},
                              {1, 1, 0.3f}});
        }
    }
    return blades;
}

MeshPtr StriderCore() {
    return Merge("StriderCore", {{Mesh::Sphere(0.8f, 16, 10), {}, {}, {1, 0.9f, 0.85f}},
                                 {Mesh::Cylinder(0.5f, 0.5f, 12), {0, 0, -0.6f}, kAlongZ}});
}

MeshPtr StriderBladesMesh() {
    return Merge("StriderBlades", StriderBlades(1.65f, 0.5f));
}

MeshPtr StriderEye() {
    return Merge("StriderEye", {{Mesh::Sphere(0.36f, 12, 8), {0, 0, 0.62f}, {}, {1, 1, 0.55f}}});
}

}  // namespace

void EnemyNormal(GameObject* on) {
    Add(on, Once([] { return StriderCore(); }), {{0.22f, 0.62f, 0.3f}, {0.06f, 0.3f, 0.1f, 1}});
    Add(on, Once([] { return StriderBladesMesh(); }), {{0.3f, 1, 0.35f}, {0.12f, 0.55f, 0.15f, 1}});
    Add(on, Once([] { return StriderEye(); }), {{0.9f, 1, 0.55f}, Color::clear, kFlat});
}

void EnemyHurt(GameObject* on) {
    // White hot all over, a little larger: a hit reads at a glance even far down the track.
    Add(on, Once([] {
            return Merge("StriderHurt", {{StriderCore(), {}, {}, {1.1f, 1.1f, 1.1f}},
                                         {StriderBladesMesh(), {}, {}, {1.1f, 1.1f, 1.1f}}});
        }),
        {{1, 1, 0.95f}, {0.9f, 0.9f, 0.8f, 1}});
    Add(on, Once([] { return StriderEye(); }), {{1, 1, 1}, Color::clear, kFlat});
}

void Boss(GameObject* hull) {
    Add(hull, Once([] {
            std::vector<Placed> parts = {
                {Mesh::Cube(), {0, -0.4f, 0}, {}, {8, 4.4f, 4}},
                {Mesh::Cube(), {0, 0.6f, 0.2f}, {}, {6.4f, 5.6f, 3.4f}},
                {Mesh::Cube(), {0, 3.3f, 0.6f}, {}, {3, 1, 2}},
            };
            for (float side : {-1.0f, 1.0f}) {
                parts.push_back({Mesh::Sphere(1.5f, 14, 10), {side * 4.3f, 1.2f, 0.3f}});
                // The roll has the opposite sign to side, which leans each horn outwards, away
                // from the middle.
                parts.push_back(
                    {Mesh::Cone(0.45f, 1.8f, 8), {side * 2.4f, 3.6f, 0.4f}, {0, 0, -side * 25}});
                parts.push_back(
                    {Mesh::Cylinder(0.5f, 2.2f, 10), {side * 3.2f, -2.6f, -0.6f}, {-70, 0, 0}});
            }
            return Merge("BossBody", parts);
        }),
        {{0.36f, 0.12f, 0.5f}});
    Add(hull, Once([] {
            // The plate's front is at z = -2.15, just ahead of the hull's front at -2. The eyes
            // and mouth bars must reach further towards -z than this, or the plate hides them.
            return Merge("BossFace", {{Mesh::Cube(), {0, 0.7f, -2.0f}, {}, {5.2f, 2.6f, 0.3f}}});
        }),
        {{0.06f, 0.04f, 0.09f}});
    Add(hull, Once([] {
            std::vector<Placed> parts;
            for (float side : {-1.0f, 1.0f}) {
                parts.push_back({Mesh::Sphere(0.5f, 10, 8),
                                 {side * 1.35f, 1.1f, -2.1f},
                                 {},
                                 {1.3f, 0.7f, 0.5f}});
                parts.push_back({Mesh::Cube(), {side * 4.3f, 1.2f, -1.5f}, {}, {0.3f, 1.4f, 0.3f}});
            }
            for (int32_t i = 0; i < 3; ++i) {
                // Each bar is 0.35 lower and 0.6 narrower than the last: widths 3.2, 2.6 and 2.0.
                // Their fronts at z = -2.17 clear the plate by only 0.02.
                const float y = 0.05f - 0.35f * static_cast<float>(i);
                parts.push_back({Mesh::Cube(), {0, y, -2.12f}, {}, {3.2f - 0.6f * i, 0.12f, 0.1f}});
            }
            parts.push_back({Mesh::Cube(), {0, -2.62f, -2.02f}, {}, {8.1f, 0.15f, 0.1f}});
            return Merge("BossLights", parts);
        }),
        {{1, 0.2f, 0.65f}, Color::clear, kFlat});
}

void Desk(GameObject* on) {
    Add(on, Once([] {
            return Merge("DeskWood", {{Mesh::Cube(), {0, 0.12f, 0}, {}, {2.5f, 0.16f, 1.5f}},
                                      {Mesh::Cube(), {0.75f, -0.08f, 0}, {}, {0.8f, 0.26f, 1.3f}}});
        }),
        {{0.62f, 0.38f, 0.18f}});
    Add(on, Once([] {
            std::vector<Placed> parts;
            // The legs span y from -0.45 to 0.05 and the top's underside is at 0.04, so they sink
            // 0.01 into the wood and leave no gap.
            for (float x : {-1.1f, 1.1f}) {
                for (float z : {-0.6f, 0.6f})
                    parts.push_back({Mesh::Cube(), {x, -0.2f, z}, {}, {0.1f, 0.5f, 0.1f}});
            }
            return Merge("DeskLegs", parts);
        }),
        kDarkMetal);
}

namespace {

// Across the ray: a white-hot core inside a cyan glow that fades to nothing at the edges, so the
// ray reads as light rather than as a flat band.
const bool rayPicture = [] {
    constexpr int32_t kAcross = 64;
    TextureData t;
    t.width = kAcross;
    t.height = 2;
    for (int32_t row = 0; row < t.height; ++row) {
        for (int32_t col = 0; col < kAcross; ++col) {
            const float d = std::fabs((static_cast<float>(col) + 0.5f) / kAcross * 2 - 1);
            // The core is the middle half; the glow beyond it is broad and soft, so that the
            // six rays and their feeds merge into one bundle of light.
            const float core = Mathf::Clamp01((0.4f - d) / 0.15f);
            const float glow = 0.85f * std::pow(Mathf::Clamp01(1 - d), 1.8f);
            const Color c = Color::Lerp(Color(0.2f, 0.75f, 1), Color::white, core);
            auto byte = [](float v) {
                return static_cast<uint8_t>(Mathf::Clamp01(v) * 255 + 0.5f);
            };
            t.rgba.insert(t.rgba.end(),
                          {byte(c.r), byte(c.g), byte(c.b), byte(Mathf::Max(core, glow))});
        }
    }
    return Textures::Register("LazerRay", std::move(t));
}();

}  // namespace

BeamLines BeamEmitter(GameObject* emitter) {
    Add(emitter, Once([] {
            return Merge("EmitterPod", {{Mesh::Cylinder(0.1f, 0.3f, 8), {0, 0, -0.05f}, kAlongZ},
                                        {Mesh::Cone(0.1f, 0.22f, 8), {0, 0, 0.2f}, kAlongZ}});
        }),
        kDarkMetal);
    Add(emitter, Once([] {
            return Merge("EmitterGlow", {{Mesh::Sphere(0.11f, 8, 6), {0, 0, 0.06f}}});
        }),
        {{0.4f, 0.95f, 1}, Color::clear, kFlat});
    // A short-lived trail, which shows only while the emitter flies out and back.
    auto* trail = emitter->AddComponent<TrailRenderer>();
    trail->time = 0.15f;
    trail->startWidth = 0.14f;
    trail->endWidth = 0.02f;
    trail->minVertexDistance = 0.2f;
    trail->colorGradient = Gradient::Between(Color(0.6f, 1, 1, 1), Color(0.1f, 0.5f, 1, 0));
    auto glow = std::make_shared<Material>(kGlow);
    glow->name = "EmitterTrail";
    trail->SetSharedMaterial(std::move(glow));
    auto light = std::make_shared<Material>(kGlow);
    light->name = "LazerRay";
    light->SetMainTexture("LazerRay");
    auto line = [&](float from, float to, float least) {
        auto* l = emitter->AddComponent<LineRenderer>();
        l->SetEnabled(false);
        l->startWidth = from;
        l->endWidth = to;
        l->minScreenWidth = least;
        l->SetPositionCount(2);
        l->colorGradient = Gradient::Between(Color::white, Color::white);
        l->SetSharedMaterial(light);
        return l;
    };
    // The ray: thick enough to read at the boss's distance on a phone (its core about the
    // fighter's body width at the emitter, wider where it strikes). The chase camera sees it nearly
    // end-on and its far end small, so it keeps at least a stroke's width on screen. The feed: the
    // energy leaving the fighter's nose for the emitter, narrower, so the six meet in one bright
    // spot at the nose and open out into the rays.
    return {.ray = line(1.8f, 2.7f, 0.03f), .feed = line(0.7f, 1.5f, 0.026f)};
}

void Missile(GameObject* hull) {
    // The fighter's colours: a white body with a cyan nose and fins, thick enough to read as a
    // missile rather than a dash at the distance it flies.
    Add(hull, Once([] {
            return Merge("MissileBody", {{Mesh::Cylinder(0.16f, 0.8f, 10), {0, -0.05f, 0}}});
        }),
        {{0.95f, 0.97f, 1}, {0.2f, 0.25f, 0.3f, 1}});
    Add(hull, Once([] {
            std::vector<Placed> parts = {{Mesh::Cone(0.16f, 0.34f, 10), {0, 0.52f, 0}}};
            for (int32_t i = 0; i < 4; ++i) {
                parts.push_back({Mesh::Cube(),
                                 {0, -0.38f, 0},
                                 {0, 45.0f + 90.0f * i, 0},
                                 {0.6f, 0.26f, 0.04f}});
            }
            return Merge("MissileNose", parts);
        }),
        {{0.3f, 0.85f, 1}, Color::clear, kFlat});
}

// Pickups share one gold, told apart by shape; they stay smaller and dimmer than an enemy, so
// that the eye goes to the enemies first.
namespace {
const Paint kPickupGold{{0.78f, 0.6f, 0.18f}, {0.14f, 0.1f, 0.01f, 1}};
}  // namespace

void Prop(GameObject* on, int32_t kind) {
    switch (kind) {
        case 1:  // spread: three shots in a fan
            Add(on, Once([] {
                    return Merge("PropSpread", {{Mesh::Sphere(0.22f, 10, 6), {-0.32f, -0.16f, 0}},
                                                {Mesh::Sphere(0.22f, 10, 6), {0.32f, -0.16f, 0}},
                                                {Mesh::Sphere(0.22f, 10, 6), {0, 0.26f, 0}}});
                }),
                kPickupGold);
            break;
        case 2:  // explosive: a spiked mine
            Add(on, Once([] {
                    std::vector<Placed> parts = {{Mesh::Sphere(0.3f, 10, 8), {}}};
                    const Vector3 turns[] = {{0, 0, 0},   {180, 0, 0}, {90, 0, 0},
                                             {-90, 0, 0}, {0, 0, 90},  {0, 0, -90}};
                    for (const Vector3& turn : turns) {
                        parts.push_back({Mesh::Cone(0.09f, 0.3f, 6),
                                         Quaternion::Euler(turn) * Vector3(0, 0.36f, 0), turn});
                    }
                    return Merge("PropExplosive", parts);
                }),
                kPickupGold);
            break;
        default:  // huge: a great crystal
            Add(on, Once([] {
                    return Merge("PropHuge", {{Mesh::Sphere(0.42f, 4, 2), {}, {}, {1, 1.5f, 1}}});
                }),
                kPickupGold);
            break;
    }
}

namespace {

// Strips across the floor (their rush under the fighter shows the speed) and lanes along it.
MeshPtr FloorLines(float width, float length) {
    std::vector<Placed> parts;
    constexpr float kEvery = 25;
    // Starting half a step in keeps the spacing even across a join when the length is a multiple
    // of 25. At 100 the strips lie at 12.5, 37.5, 62.5 and 87.5, and the next segment's first is
    // at 112.5.
    for (float z = kEvery / 2; z < length; z += kEvery)
        parts.push_back({Mesh::Cube(), {0, 0, z}, {}, {width, 0.05f, 0.6f}});
    for (float x : {-width / 4, 0.0f, width / 4})
        parts.push_back({Mesh::Cube(), {x, 0, length / 2}, {}, {0.25f, 0.05f, length}});
    return Merge("FloorLines", parts);
}

// Towers either side of the track, their heights varied but below the boss room's walls;
// the same seeded layout in every segment, so the segments join without a seam that shows.
std::vector<Placed> TowerBoxes(float width, float length) {
    std::vector<Placed> boxes;
    uint32_t seed = 7;
    auto next = [&seed] {
        // The multiplication wraps at 32 bits by design of unsigned arithmetic. The top 24 bits
        // fit a float exactly, so the result is at least 0 and stays below 1. The first draw gives
        // 4006077 / 16777216, about 0.239, and so a first tower about 19.2 high.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
    };
    for (float z = 10; z < length; z += 40) {
        for (float side : {-1.0f, 1.0f}) {
            // Each tower takes four draws, in the order height, width, x and z. Adding or
            // reordering a draw changes every tower after it.
            const float h = 12 + 30 * next();
            const float w = 6 + 6 * next();
            // The centre is at least 25 outside the track's edge and the half width is at most 6,
            // so a tower keeps 19 or more clear of it.
            const float x = side * (width / 2 + 25 + 25 * next());
            boxes.push_back({Mesh::Cube(), {x, h / 2, z + 10 * next()}, {}, {w, h, w}});
        }
    }
    return boxes;
}

// A light band round each tower's top.
std::vector<Placed> TowerBands(std::vector<Placed> towers) {
    for (Placed& t : towers) {
        // Read the height before the next line overwrites the scale. The boxes stand on y = 0, so
        // scale.y is also the top: a tower 20 high gets its band at 18.5. The extra 0.3 of width
        // lets the band stand 0.15 proud of each face instead of flickering within it.
        t.position.y = t.scale.y - 1.5f;
        t.scale = {t.scale.x + 0.3f, 0.5f, t.scale.z + 0.3f};
    }
    return towers;
}

}  // namespace

void TrackSegment(Transform* segment, float floorY, float width, float length) {
    GameObject* lines = GameObject::Create("FloorLines", segment);
    // The caller's floor is 0.5 thick and centred on floorY, so its top is at 0.25. The lines are
    // 0.05 thick, and at 0.3 their undersides clear it by 0.025.
    lines->transform()->SetLocalPosition({0, floorY + 0.3f, 0});
    // The static meshes here keep the width and length of the first call, so every segment has to
    // be built with the same sizes.
    static const MeshPtr floorLines = FloorLines(width, length);
    Add(lines, floorLines, {{0.25f, 0.7f, 1.0f}, Color::clear, kFlat});
    GameObject* towers = GameObject::Create("Towers", segment);
    towers->transform()->SetLocalPosition({0, floorY, 0});
    static const MeshPtr towerMesh = Merge("Towers", TowerBoxes(width, length));
    // The boxes are laid out a second time from the same seed, which gives the same towers, so the
    // bands fit them.
    static const MeshPtr lightMesh = Merge("TowerLights", TowerBands(TowerBoxes(width, length)));
    Add(towers, towerMesh, {{0.2f, 0.22f, 0.32f}});
    Add(towers, lightMesh, {{1, 0.45f, 0.85f}, Color::clear, kFlat});
}

void BossRoom(Transform* room, float floorY) {
    GameObject* grid = GameObject::Create("RoomGrid", room);
    grid->transform()->SetLocalPosition({0, floorY, 0});
    // The grid is centred on the room's origin and spans 118 by 398, just inside walls that stand
    // 60 to either side and a back wall at z = 200.
    Add(grid, Once([] {
            std::vector<Placed> parts;
            for (float z = -190; z <= 190; z += 20)
                parts.push_back({Mesh::Cube(), {0, 0, z}, {}, {118, 0.05f, 0.35f}});
            for (float x = -50; x <= 50; x += 20)
                parts.push_back({Mesh::Cube(), {x, 0, 0}, {}, {0.35f, 0.05f, 398}});
            return Merge("RoomGrid", parts);
        }),
        {{1, 0.25f, 0.6f}, Color::clear, kFlat});
    Add(grid, Once([] {
            std::vector<Placed> parts;
            for (float z = -180; z <= 180; z += 40) {
                // The side walls' inner faces are at 59.5. A pillar reaches from 58.4 to 59.6, so
                // it is set slightly into the wall and shows no gap behind. The bars on the back
                // wall are sunk in the same way.
                for (float side : {-1.0f, 1.0f})
                    parts.push_back({Mesh::Cube(), {side * 59, 24, z}, {}, {1.2f, 48, 0.8f}});
            }
            for (float y : {12.0f, 36.0f})
                parts.push_back({Mesh::Cube(), {0, y, 199}, {}, {118, 0.8f, 1.2f}});
            return Merge("RoomPillars", parts);
        }),
        {{0.95f, 0.3f, 0.75f}, Color::clear, kFlat});
}

}  // namespace voltwing::content::looks
