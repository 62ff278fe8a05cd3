// The bullet effect: its material takes doubled colours, its start starts the fire effect on
// the bullet, and the bullet's hit starts the hit effect on the struck target's aim point with
// the same colours and finishes the body.
#include <gtest/gtest.h>

#include <memory>

#include "../EffectTestScene.h"
#include "effects/game/BulletEffect.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "game/combatants/Character.h"
#include "game/weapons/Bullet.h"

namespace effects_test {
namespace {

using engine::Color;
using engine::Vector3;

// A bullet template, templates for its two follow-up effects, an enemy with an aim point, and a
// shot that targets the enemy. body points at the template, so tests compare live effects against
// its colours and fetch the running copy through LiveOn.
struct BulletEffectScene {
    EffectScene s;
    BulletEffect* body = nullptr;
    std::shared_ptr<engine::Material> shared = std::make_shared<engine::Material>("Bullet");
    Character* target = nullptr;
    Bullet* bullet = nullptr;

    BulletEffectScene() {
        // White differs from the doubled first colour, so a write that reached the shared material
        // instead of the copy would show.
        shared->SetColor("_Color1", Color::white);
        GameObject* t = GameObject::CreateTemplate("Bullet");
        t->AddComponent<engine::MeshFilter>()->sharedMesh = engine::Mesh::Sphere(0.1f, 6, 4);
        t->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(shared);
        body = t->AddComponent<BulletEffect>();
        body->maintain = true;
        body->despawnCountdown = 100;
        // Halves and quarters double without rounding in float, so the tests can compare the
        // results exactly.
        body->color1 = Color(1, 0.5f, 0, 1);
        body->color2 = Color(0, 0.25f, 0.5f, 0.5f);
        // These names must match the library keys registered in the loop below.
        body->fireEffect = "BulletFire";
        body->hitEffect = "BulletHit";
        s.library->library.Set("Bullet", Ref<EffectControl::Effect>(body));
        for (const char* name : {"BulletFire", "BulletHit"}) {
            GameObject* f = GameObject::CreateTemplate(name);
            // No colours are set on these templates, so the colour checks see what the bullet
            // effect hands over.
            f->AddComponent<EnergyWeaponEffect>()->despawnCountdown = 100;
            s.library->library.Set(
                name, Ref<EffectControl::Effect>(f->GetComponent<EnergyWeaponEffect>()));
        }

        GameObject* enemy = GameObject::Create("Enemy");
        enemy->transform()->SetPosition(Vector3(0, 0, 10));
        target = enemy->AddComponent<Character>();
        GameObject* aim = GameObject::Create("Aim", enemy->transform());
        // The aim point is a separate transform at (0, 1, 10) in the world, which lets LiveOn tell
        // a hit on it from one on the enemy's root.
        aim->transform()->SetLocalPosition(Vector3(0, 1, 0));
        target->targetP = Ref<Transform>(aim->transform());

        GameObject* b = GameObject::Create("Shot");
        bullet = b->AddComponent<Bullet>();
        // The tests never pass the character to an effect call; this is the link that leads from
        // the shot to it.
        bullet->target = Ref<Character>(target);
    }

    // Finds the first live effect that matches both name and target. Null means either no match or
    // a match that is not a T; the default T lets a test check for absence without naming a class.
    template <typename T = EffectControl::Effect>
    T* LiveOn(const std::string& name, const Transform* on) const {
        for (const auto& e : s.manager->effects()) {
            if (e && e->Name() == name && e->Target.Get() == on) return dynamic_cast<T*>(e.Get());
        }
        return nullptr;
    }
};

// No test in this group steps the world, so what they check has to happen inside the NewEffect or
// ModifyEffect call itself.
TEST(BulletEffectTest, ItsOwnMaterialCopyTakesTheDoubledColours) {
    BulletEffectScene b;
    EffectManager::NewEffect(Ref<Transform>(b.bullet->transform()), "Bullet");
    auto* live = b.LiveOn<BulletEffect>("Bullet", b.bullet->transform());
    ASSERT_NE(live, nullptr);
    engine::Material& m = live->GetComponent<engine::MeshRenderer>()->material();
    // (1, 0.5, 0, 1) becomes (2, 1, 0, 2). Alpha is doubled along with the other channels, and
    // nothing is clamped to 1.
    EXPECT_EQ(m.GetColor("_Color1"), Color(2, 1, 0, 2));
    EXPECT_EQ(m.GetColor("_Color2"), Color(0, 0.5f, 1, 1));
    EXPECT_EQ(b.shared->GetColor("_Color1"), Color::white) << "the shared material is untouched";
}

// Pins an order inside the start: the material is tinted from the template's colours, then the
// argument replaces them, then the fire effect starts. Moving the argument step first would turn
// the material green; moving it last would give the fire effect the old colours.
TEST(BulletEffectTest, TheMaterialTakesTheColoursHeldBeforeAStartArgument) {
    BulletEffectScene b;
    EffectManager::NewEffect(Ref<Transform>(b.bullet->transform()), "Bullet", std::nullopt,
                             EnergyWeaponArgs(Color::green, Color::blue));
    auto* live = b.LiveOn<BulletEffect>("Bullet", b.bullet->transform());
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->GetComponent<engine::MeshRenderer>()->material().GetColor("_Color1"),
              Color(2, 1, 0, 2));
    EXPECT_EQ(live->color1, Color::green);
    auto* fire = b.LiveOn<EnergyWeaponEffect>("BulletFire", b.bullet->transform());
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->color1, Color::green) << "the fire effect takes the colours now held";
}

TEST(BulletEffectTest, StartingPlaysTheFireEffectOnTheBulletWithItsColours) {
    BulletEffectScene b;
    EffectManager::NewEffect(Ref<Transform>(b.bullet->transform()), "Bullet");
    auto* fire = b.LiveOn<EnergyWeaponEffect>("BulletFire", b.bullet->transform());
    ASSERT_NE(fire, nullptr);
    EXPECT_EQ(fire->color1, b.body->color1);
    EXPECT_EQ(fire->color2, b.body->color2);
    // The hit effect has to wait for ModifyEffect, so a start alone must leave the aim point
    // without one.
    EXPECT_EQ(b.LiveOn("BulletHit", b.target->targetP.Get()), nullptr);
}

TEST(BulletEffectTest, TheHitPlaysOnTheTargetsAimPointAndFinishesTheBody) {
    BulletEffectScene b;
    Ref<Transform> shot(b.bullet->transform());
    EffectManager::NewEffect(shot, "Bullet");
    // Fetched before the hit, because afterwards the manager no longer reports the body on this
    // shot.
    auto* live = b.LiveOn<BulletEffect>("Bullet", shot.Get());
    ASSERT_NE(live, nullptr);

    // The call without arguments is the hit signal; the effect gets its target from the bullet.
    EffectManager::ModifyEffect(shot, "Bullet");
    auto* hit = b.LiveOn<EnergyWeaponEffect>("BulletHit", b.target->targetP.Get());
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->color1, b.body->color1);
    EXPECT_EQ(hit->color2, b.body->color2);
    // Checks both sides of the ending: the flag on the instance itself and the manager's lookup by
    // target and name.
    EXPECT_TRUE(live->finished);
    EXPECT_FALSE(EffectManager::HasEffect(shot, "Bullet"));
}

}  // namespace
}  // namespace effects_test
