#include <gtest/gtest.h>

#include "content/effects/EffectTemplates.h"
#include "effects/EffectManager.h"
#include "engine/testing/TestWorld.h"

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
}

}  // namespace
}  // namespace voltwing::content
