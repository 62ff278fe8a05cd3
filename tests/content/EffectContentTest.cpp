#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content/effects/EffectTemplates.h"
#include "effects/EffectManager.h"
#include "effects/game/BulletEffect.h"
#include "engine/render/ParticleSystem.h"
#include "engine/testing/TestWorld.h"
#include "tests/support/NamedCase.h"

namespace voltwing::content {
namespace {

using namespace engine;

// Every name the game requests starts from the shipped library, without a log line, and the
// manager hands every instance back once finished.
TEST(EffectContentTest, EveryLibraryNameStartsAndGoesBack) {
    engine::testing::TestWorld tw(1.0f / 30.0f);
    CreateEffectManager();
    GameObject* target = GameObject::Create("target");
    Ref<Transform> at(target->transform());
    tw.Step();
    ASSERT_FALSE(EffectNames().empty());
    for (const std::string& name : EffectNames()) {
        EffectControl::EffectManager::NewEffect(at, name);
    }
    tw.Step(2);
    EXPECT_FALSE(tw.Logged("", LogLevel::Warning)) << tw.log().Lines().front().text;
    EffectControl::EffectManager::FinishEffectOn(at);
    tw.StepSeconds(10);
    for (const std::string& name : EffectNames()) {
        EXPECT_FALSE(EffectControl::EffectManager::HasEffect(at, name)) << name;
    }
    EXPECT_FALSE(tw.Logged("", LogLevel::Warning));
    EXPECT_TRUE(EffectControl::EffectManager::Instance()->effects().empty());
}

// Bullets that age out and missiles that never hit are destroyed without their effect being
// ended by name: every maintained effect must end with its target, or it would run for ever.
TEST(EffectContentTest, MaintainedEffectsEndWhenTheirTargetIsDestroyed) {
    engine::testing::TestWorld tw(1.0f / 30.0f);
    CreateEffectManager();
    tw.Step();
    using EffectControl::EffectManager;
    std::vector<std::string> maintained;
    for (const std::string& name : EffectNames()) {
        GameObject* target = GameObject::Create("shot");
        EffectManager::NewEffect(Ref<Transform>(target->transform()), name);
        // By name: a bullet body starts its fire flash on the same target.
        for (const auto& e : EffectManager::Instance()->effects()) {
            if (e && e->Name() == name && e->Target.Get() == target->transform() && e->maintain) {
                maintained.push_back(name);
            }
        }
        Destroy(target);
    }
    EXPECT_NE(std::find(maintained.begin(), maintained.end(), "Bullet"), maintained.end());
    EXPECT_NE(std::find(maintained.begin(), maintained.end(), "MissileTrail"), maintained.end());
    tw.StepSeconds(10);
    for (const auto& e : EffectManager::Instance()->effects()) ADD_FAILURE() << e->Name();
}

struct BodyCase : voltwing::testing::NamedCase {};

class BulletBodyShapeTest : public ::testing::TestWithParam<BodyCase> {};

// A storm moves hundreds of bullet bodies every frame: each is one object, its halo glowing in
// its own colour from the body itself, playing while the body follows its shot.
TEST_P(BulletBodyShapeTest, TheBodyIsOneObjectThatCarriesItsHalo) {
    engine::testing::TestWorld tw(1.0f / 30.0f);
    CreateEffectManager();
    GameObject* shot = GameObject::Create("shot");
    tw.Step();
    using EffectControl::EffectManager;
    EffectManager::NewEffect(Ref<Transform>(shot->transform()), GetParam().name);
    BulletEffect* body = nullptr;
    for (const auto& e : EffectManager::Instance()->effects()) {
        if (e && e->Name() == GetParam().name) body = dynamic_cast<BulletEffect*>(e.Get());
    }
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->transform()->childCount(), 0);
    auto* halo = body->GetComponent<ParticleSystem>();
    ASSERT_NE(halo, nullptr);
    ASSERT_EQ(body->color1Particle.size(), 1u);
    EXPECT_EQ(body->color1Particle.front().Get(), halo);
    EXPECT_EQ(halo->main.startColor.color(), body->color1);
    EXPECT_TRUE(halo->isEmitting());
    shot->transform()->SetPosition(Vector3(3, -2, 7));
    tw.Step();
    EXPECT_EQ(body->transform()->position(), Vector3(3, -2, 7));
}

INSTANTIATE_TEST_SUITE_P(Library, BulletBodyShapeTest,
                         ::testing::Values(BodyCase{"Bullet"}, BodyCase{"Bullet1"},
                                           BodyCase{"Bullet2"}, BodyCase{"Bullet_Huge"}),
                         [](const ::testing::TestParamInfo<BodyCase>& i) {
                             std::string n = i.param.name;
                             std::replace(n.begin(), n.end(), '_', 'X');
                             return n;
                         });

}  // namespace
}  // namespace voltwing::content
