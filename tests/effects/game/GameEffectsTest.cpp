/*
 * Checks how three pooled effects drive their particles and materials, and how a mirror camera
 * places itself. The effect tests build a template by hand, enter it in the scene's library, start
 * it by name through EffectManager and read the live copy after a known number of frames. Template
 * parts must be in place before that start, because the copy is made from them. Several tests then
 * despawn the copy and start it again: the pool hands back the same instance, so leftovers of its
 * earlier use would show. The mirror test needs only a world and no effect scene.
 */
#include <gtest/gtest.h>

#include "../EffectTestScene.h"
#include "effects/game/EnergyWeaponEffect.h"
#include "effects/game/LazerChargeEffect.h"
#include "effects/game/ReflectionCamera.h"
#include "effects/game/SpeedLineEffect.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/Renderer.h"

namespace effects_test {
namespace {

using engine::Color;
using engine::ParticleSystem;
using engine::Vector3;

// The system is made a child of the template so that it is copied along with it, and the copy's
// references can point at its own systems.
ParticleSystem* AddSystem(GameObject* parent, const char* name) {
    auto* ps = GameObject::Create(name, parent->transform())->AddComponent<ParticleSystem>();
    // Off, so that a system does not begin merely because its object wakes.
    ps->main.playOnAwake = false;
    return ps;
}

// Makes a template with one effect component and enters it under the name that NewEffect is later
// given. The caller adds particle systems and settings to the returned component before the first
// start.
template <typename T>
T* AddEffectTemplate(EffectScene& s, const std::string& name, bool maintain) {
    GameObject* t = GameObject::CreateTemplate(name);
    auto* e = t->AddComponent<T>();
    e->maintain = maintain;
    // The longest test here steps 38 frames of 0.125 s, under 5 s, so this countdown cannot end an
    // effect in the middle of a test.
    e->despawnCountdown = 100;
    s.library->library.Set(name, Ref<EffectControl::Effect>(e));
    return e;
}

// Finds the index-th live effect of that name, counting from 0. The answer is null if there are
// too few or if the one found is of another class.
template <typename T>
T* LiveAs(EffectScene& s, const std::string& name, size_t index = 0) {
    size_t seen = 0;
    for (const auto& e : s.manager->effects()) {
        // The count goes up only for entries that pass the first two tests, so other effects do
        // not use up an index.
        if (e && e->Name() == name && seen++ == index) return dynamic_cast<T*>(e.Get());
    }
    return nullptr;
}

TEST(EnergyWeaponEffectTest, StartColoursTintBothParticleLists) {
    EffectScene s;
    auto* tpl = AddEffectTemplate<EnergyWeaponEffect>(s, "Hit", false);
    // Red and yellow differ from the colours passed at the start, so a copy that ignored its
    // arguments would be caught.
    tpl->color1 = Color::red;
    tpl->color2 = Color::yellow;
    tpl->color1Particle = {AddSystem(tpl->gameObject(), "A"), AddSystem(tpl->gameObject(), "B")};
    tpl->color2Particle = {AddSystem(tpl->gameObject(), "C")};
    Transform* t = s.MakeTarget();

    const Color green(0, 1, 0, 1), blue(0, 0, 1, 1);
    EffectManager::NewEffect(Ref<Transform>(t), "Hit", std::nullopt, EnergyWeaponArgs(green, blue));
    auto* e = LiveAs<EnergyWeaponEffect>(s, "Hit");
    ASSERT_NE(e, nullptr);
    // If the copied lists still pointed at the template's systems, the tint would land there and
    // reach later copies too.
    ASSERT_NE(e->color1Particle[0].Get(), tpl->color1Particle[0].Get()) << "remapped to the copy";
    for (const auto& p : e->color1Particle) EXPECT_EQ(p->main.startColor.color(), green);
    for (const auto& p : e->color2Particle) EXPECT_EQ(p->main.startColor.color(), blue);
    EXPECT_EQ(tpl->color1Particle[0]->main.startColor.color(), Color::white)
        << "template untouched";

    // Back in the pool and started again: another argument type keeps the last colours.
    EffectManager::DespawnAllEffect();
    // This any holds a bare Color and not what EnergyWeaponArgs makes. Neither this black nor the
    // template's red and yellow may replace the green and blue of the last start.
    EffectManager::NewEffect(Ref<Transform>(t), "Hit", std::nullopt, std::any(Color::black));
    auto* again = LiveAs<EnergyWeaponEffect>(s, "Hit");
    ASSERT_EQ(again, e);
    EXPECT_EQ(again->color1, green);
    EXPECT_EQ(again->color2, blue);
    EXPECT_EQ(again->color2Particle[0]->main.startColor.color(), blue);
}

// Builds a charge template with two balls and two lines. The full look is left unset, so a test
// that wants it must add it before the first start.
struct ChargeRig {
    LazerChargeEffect* tpl;
    explicit ChargeRig(EffectScene& s, float maxTime) {
        tpl = AddEffectTemplate<LazerChargeEffect>(s, "LazerCharge", true);
        tpl->maxTime = maxTime;
        tpl->ball1 = AddSystem(tpl->gameObject(), "Ball1");
        tpl->ball2 = AddSystem(tpl->gameObject(), "Ball2");
        tpl->line1 = AddSystem(tpl->gameObject(), "Line1");
        tpl->line2 = AddSystem(tpl->gameObject(), "Line2");
        // No expected size is above 1.3, so a ball still at 5 would reveal that the effect never
        // wrote its size.
        for (auto* ps : {tpl->ball1.Get(), tpl->ball2.Get()}) ps->main.startSize = 5.0f;
    }
};

// Here f is the charged share, from 0 to 1. Each ball's smallest size is 90 % of its largest: at f
// = 0.5 the first ball runs from 0.27 to 0.3 and the second from 0.585 to 0.65.
void ExpectCharge(LazerChargeEffect* e, float f) {
    EXPECT_NEAR(e->ball1->main.startSize.constantMin, f * 0.6f * 0.9f, 1e-5f);
    EXPECT_NEAR(e->ball1->main.startSize.constantMax, f * 0.6f, 1e-5f);
    EXPECT_NEAR(e->ball2->main.startSize.constantMin, f * 1.3f * 0.9f, 1e-5f);
    EXPECT_NEAR(e->ball2->main.startSize.constantMax, f * 1.3f, 1e-5f);
    EXPECT_NEAR(e->line1->shape.radius, f * 0.4f, 1e-5f);
    EXPECT_NEAR(e->line2->shape.radius, f * 0.65f, 1e-5f);
}

TEST(LazerChargeEffectTest, GrowsLinearlyToFullSizeAtMaxTime) {
    // An eighth of a second is exact in binary, so eight frames add up to exactly one second.
    EffectScene s(0.125f);
    ChargeRig rig(s, 2);
    Transform* t = s.MakeTarget();
    EffectManager::NewEffect(Ref<Transform>(t), "LazerCharge");
    auto* e = LiveAs<LazerChargeEffect>(s, "LazerCharge");
    s.tw.Step();
    ExpectCharge(e, 0);  // size 0 in the frame of its start
    // The first update counts no time, so the ninth sees 8 * 0.125 = 1 s of the 2 s, which is half
    // the charge.
    s.tw.Step(8);        // the update after 1 s of frames
    ExpectCharge(e, 0.5f);
    // Plain numbers check the helper's own arithmetic: 0.5 * 0.6 * 0.9 = 0.27.
    EXPECT_NEAR(e->ball1->main.startSize.constantMin, 0.27f, 1e-5f);
    EXPECT_NEAR(e->ball2->main.startSize.constantMax, 0.65f, 1e-5f);
    EXPECT_NEAR(e->line2->shape.radius, 0.325f, 1e-5f);
    s.tw.Step(8);
    ExpectCharge(e, 1);
    // By now 4.5 s have been counted, which would give a share of 2.25 if it were not held at 1.
    s.tw.Step(20);
    ExpectCharge(e, 1);

    // A new start grows from nothing again.
    EffectManager::Finish(t, "LazerCharge");
    EffectManager::DespawnAllEffect();
    EffectManager::NewEffect(Ref<Transform>(t), "LazerCharge");
    // Being the same instance, it can only be back at size 0 if the start reset its time.
    ASSERT_EQ(LiveAs<LazerChargeEffect>(s, "LazerCharge"), e);
    s.tw.Step();
    ExpectCharge(e, 0);
}

TEST(LazerChargeEffectTest, ItsFullLookEmitsOnlyFromFullChargeAndOnlyWhileUnfinished) {
    EffectScene s(0.125f);
    ChargeRig rig(s, 1);
    rig.tpl->full = AddSystem(rig.tpl->gameObject(), "Full");
    rig.tpl->full->emission.enabled = true;  // as authored: the start turns it off
    Transform* t = s.MakeTarget();
    EffectManager::NewEffect(Ref<Transform>(t), "LazerCharge");
    auto* e = LiveAs<LazerChargeEffect>(s, "LazerCharge");
    // The eighth update has counted seven frames, 0.875 s, one frame short of the 1 s it needs.
    s.tw.Step(8);  // the update after 0.875 s
    EXPECT_FALSE(e->isFull());
    EXPECT_FALSE(e->full->emission.enabled);
    s.tw.Step();  // after 1 s
    EXPECT_TRUE(e->isFull());
    EXPECT_TRUE(e->full->emission.enabled);

    // Started again, it is not full until it has grown again; finished before that, never.
    EffectManager::Finish(t, "LazerCharge");
    EffectManager::DespawnAllEffect();
    EffectManager::NewEffect(Ref<Transform>(t), "LazerCharge");
    ASSERT_EQ(LiveAs<LazerChargeEffect>(s, "LazerCharge"), e);
    // Four updates count 0.375 s, so a full state left over from the first use would show here.
    s.tw.Step(4);
    EXPECT_FALSE(e->isFull());
    EXPECT_FALSE(e->full->emission.enabled);
    EffectManager::Finish(t, "LazerCharge");
    // Left unfinished, it would have counted 1.375 s by the end of these frames and be full, so
    // only the finish can keep it off.
    s.tw.Step(8);
    EXPECT_FALSE(e->isFull());
    EXPECT_FALSE(e->full->emission.enabled);
}

TEST(LazerChargeEffectTest, AStartGivenTheChargeAlreadyGatheredBeginsThatFarGrown) {
    EffectScene s(0.125f);
    ChargeRig rig(s, 2);
    Transform* t = s.MakeTarget();
    // The argument is seconds already charged, not a share: 1.5 s of 2 s gives 0.75. It must be a
    // float inside the any.
    EffectManager::NewEffect(Ref<Transform>(t), "LazerCharge", std::nullopt, std::any(1.5f));
    auto* e = LiveAs<LazerChargeEffect>(s, "LazerCharge");
    ASSERT_NE(e, nullptr);
    s.tw.Step();
    ExpectCharge(e, 0.75f);
    EXPECT_FALSE(e->isFull());
    s.tw.Step(4);  // 0.5 s on: full, as a start at nothing would be only after 2 s
    EXPECT_TRUE(e->isFull());

    // Reused with no such argument (or a negative one), it starts empty again.
    for (const std::any& arg : {std::any(), std::any(-1.0f)}) {
        EffectManager::Finish(t, "LazerCharge");
        EffectManager::DespawnAllEffect();
        EffectManager::NewEffect(Ref<Transform>(t), "LazerCharge", std::nullopt, arg);
        ASSERT_EQ(LiveAs<LazerChargeEffect>(s, "LazerCharge"), e);
        s.tw.Step();
        ExpectCharge(e, 0);
        EXPECT_FALSE(e->isFull());
    }
}

TEST(LazerChargeEffectTest, ANonPositiveMaxTimeCountsAsFullyCharged) {
    EffectScene s(0.125f);
    // The first update has counted 0 s, so a plain division by this maximum would be 0 / 0. Full
    // charge is expected from that very update.
    ChargeRig rig(s, 0);
    Transform* t = s.MakeTarget();
    EffectManager::NewEffect(Ref<Transform>(t), "LazerCharge");
    auto* e = LiveAs<LazerChargeEffect>(s, "LazerCharge");
    s.tw.Step();
    ExpectCharge(e, 1);
}

TEST(SpeedLineEffectTest, FeedsItsTimeWhileTheTargetLivesAndKeepsItAcrossReuse) {
    EffectScene s(0.125f);
    auto* tpl = AddEffectTemplate<SpeedLineEffect>(s, "SpeedLine", true);
    // The renderer is given a shared material, and the effect must write to its own copy, or each
    // object using the material would change with it.
    auto shared = std::make_shared<engine::Material>("SpeedLine");
    tpl->gameObject()->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(shared);
    Transform* player = s.MakeTarget("Player");
    EffectManager::NewEffect(Ref<Transform>(player), "SpeedLine");
    auto* e = LiveAs<SpeedLineEffect>(s, "SpeedLine");
    ASSERT_NE(e->mat(), nullptr);
    ASSERT_NE(e->mat(), shared.get()) << "a per-object copy";
    // Four frames give 0.5 s, so unlike the charge effect this one counts its first frame as well.
    s.tw.Step(4);
    EXPECT_FLOAT_EQ(e->mat()->GetFloat("_TimeIn"), 0.5f);
    EXPECT_FLOAT_EQ(e->mat()->GetFloat("_TransparentGlobal"), 1);
    EXPECT_FLOAT_EQ(e->mat()->GetFloat("_DistortionGlobal"), 1);
    EXPECT_FALSE(shared->HasProperty("_TimeIn"));

    // Immediate, so the target is already gone when the next frame runs and no further time is
    // added.
    engine::DestroyImmediate(player->gameObject());
    // With a living target these four frames would have brought the time to 1.
    s.tw.Step(4);
    EXPECT_FLOAT_EQ(e->mat()->GetFloat("_TimeIn"), 0.5f) << "stops with its target";

    EffectManager::DespawnAllEffect();
    Transform* next = s.MakeTarget("Next");
    EffectManager::NewEffect(Ref<Transform>(next), "SpeedLine");
    ASSERT_EQ(LiveAs<SpeedLineEffect>(s, "SpeedLine"), e);
    s.tw.Step();
    // The 0.5 left from the first use plus one frame of 0.125.
    EXPECT_FLOAT_EQ(e->mat()->GetFloat("_TimeIn"), 0.625f) << "the time is never reset";
}

TEST(ReflectionCameraTest, MirrorsTheMainCameraAcrossThePlane) {
    engine::testing::TestWorld tw;
    struct Case {
        const char* what;
        Vector3 planePosition;
        Vector3 planeEuler;
        Vector3 cameraPosition;
        // Each expected point lies as far behind the plane as the camera is in front. For the
        // raised plane y is 2 * 2 - 5 = -1; the wall, turned 90 degrees about z, mirrors x
        // instead: 2 * 4 - 6 = 2.
        Vector3 expected;
    } cases[] = {
        {"horizontal through origin", {0, 0, 0}, {0, 0, 0}, {0, 5, 0}, {0, -5, 0}},
        {"raised plane", {0, 2, 0}, {0, 0, 0}, {1, 5, -3}, {1, -1, -3}},
        {"wall", {4, 0, 0}, {0, 0, 90}, {6, 1, 2}, {2, 1, 2}},
    };
    // The cases share one world and earlier objects stay in it, so each mirror is given its own
    // camera and plane.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Transform* plane = GameObject::Create("Plane")->transform();
        plane->SetPosition(c.planePosition);
        plane->SetEulerAngles(c.planeEuler);
        GameObject* mainGo = GameObject::Create("Main Camera");
        mainGo->transform()->SetPosition(c.cameraPosition);
        mainGo->transform()->SetEulerAngles(Vector3(30, 20, 0));
        mainGo->AddComponent<engine::Camera>()->fieldOfView = 42;
        GameObject* mirrorGo = GameObject::Create("Mirror");
        auto* mirrorCam = mirrorGo->AddComponent<engine::Camera>();
        auto* mirror = mirrorGo->AddComponent<ReflectionCamera>();
        // Both references must be set before the first step, since that is when the mirror takes
        // its place for good.
        mirror->mainCamera = mainGo->transform();
        mirror->reflectPlane = plane;
        tw.Step();
        EXPECT_EQ(mirrorGo->transform()->position(), c.expected);
        // Pitch changes sign and yaw is kept, for the wall just as for the level planes, so the
        // expected rotation does not depend on the plane's tilt.
        EXPECT_EQ(mirrorGo->transform()->rotation(), engine::Quaternion::Euler(-30, 20, 0));
        EXPECT_FLOAT_EQ(mirrorCam->fieldOfView, 42);
        mainGo->transform()->SetPosition(Vector3(9, 9, 9));
        tw.Step();
        EXPECT_EQ(mirrorGo->transform()->position(), c.expected) << "placed once only";
    }
    // This text fits the first case's main camera position; its mirrored position would read 0,
    // -5, 0.
    EXPECT_TRUE(tw.Logged("0, 5, 0", engine::LogLevel::Info));
}

}  // namespace
}  // namespace effects_test
