/*
 * Checks the helpers of the effect code: adding and looking up in maps of one and two levels, list
 * removal that gives up the order, colour rescaling, and the registered GlobalEffectConfig. The
 * map, list and luma helpers work on plain values, while the configuration tests need a TestWorld,
 * since the registered instance lasts no longer than its world. The two sides meet in
 * ModifyColorKey, which writes the registered configuration's color_0 in place of the colour it is
 * given.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "effects/Extention.h"
#include "effects/GlobalEffectConfig.h"
#include "effects/Utility.h"
#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Gradient.h"
#include "engine/testing/TestWorld.h"

namespace {

using Nested = std::unordered_map<std::string, std::map<std::string, int>>;

// The result tells whether the value was added: the second add under t/a answers false and leaves
// 1 in place.
TEST(UtilityTest, NestedTryAddKeepsTheFirstValueAndTheInnerMap) {
    Nested map;
    EXPECT_TRUE(Utility::NestedTryAdd(map, std::string("t"), std::string("a"), 1));
    EXPECT_FALSE(Utility::NestedTryAdd(map, std::string("t"), std::string("a"), 2));
    EXPECT_EQ(map["t"]["a"], 1);
    EXPECT_TRUE(Utility::NestedTryAdd(map, std::string("t"), std::string("b"), 3));
    map["t"].clear();
    // Uses count because operator[] would add the missing key itself and hide a failure.
    EXPECT_EQ(map.count("t"), 1u) << "an emptied inner map stays";
}

TEST(UtilityTest, NestedLookupsNeedBothLevels) {
    Nested map;
    Utility::NestedTryAdd(map, std::string("t"), std::string("a"), 7);
    // One case finds the value, one misses the inner key and one misses the outer key.
    struct Case {
        const char* key;
        const char* key1;
        bool found;
        int value;
    } cases[] = {{"t", "a", true, 7}, {"t", "zz", false, 0}, {"u", "a", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "/" + c.key1);
        EXPECT_EQ(Utility::NestedContainsKey(map, std::string(c.key), std::string(c.key1)),
                  c.found);
        // Starts at -1 so that a 0 afterwards proves the lookup wrote the empty value on a miss
        // and did not leave the variable alone.
        int value = -1;
        Utility::NestedTryGetValue(map, std::string(c.key), std::string(c.key1), value);
        EXPECT_EQ(value, c.value) << "missing levels give the empty value";
    }
    EXPECT_EQ(map.count("u"), 0u) << "lookups add nothing";
}

TEST(UtilityTest, TryAddKeepsAnExistingValue) {
    std::map<int, int> map{{1, 10}};
    // The outer call works on what the inner one returns. Key 2 reaches the map only if TryAdd
    // answers the same map and not a copy.
    Utility::TryAdd(Utility::TryAdd(map, 1, 11), 2, 20);
    EXPECT_EQ(map, (std::map<int, int>{{1, 10}, {2, 20}}));
}

TEST(ExtentionTest, ToBackRemoveMovesTheLastEntryIntoTheGap) {
    using V = std::vector<char>;
    // Index is the place the element was found, or -1 when it is absent and the list stays as it
    // was. Removing b from a b c d moves d into slot 1 and leaves a d c. With duplicates only the
    // first goes: a b a becomes a b, its a being the former last entry.
    struct Case {
        V list;
        char element;
        int32_t index;
        V after;
    } cases[] = {
        {{'a', 'b', 'c', 'd'}, 'b', 1, {'a', 'd', 'c'}},
        {{'a', 'b', 'c', 'd'}, 'd', 3, {'a', 'b', 'c'}},
        {{'a', 'b', 'c'}, 'x', -1, {'a', 'b', 'c'}},
        {{'a', 'b', 'a'}, 'a', 0, {'a', 'b'}},
        {{'a'}, 'a', 0, {}},
        {{}, 'a', -1, {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.element));
        EXPECT_EQ(Extention::ToBackRemove(c.list, c.element), c.index);
        EXPECT_EQ(c.list, c.after);
    }
}

TEST(ExtentionTest, ToBackRemoveAtAnswersTheRemovedEntry) {
    using V = std::vector<char>;
    // Removing index 0 from a b c d answers a and moves d to the front, giving d b c. Removing the
    // last index moves nothing.
    struct Case {
        int32_t index;
        char removed;
        V after;
    } cases[] = {{0, 'a', {'d', 'b', 'c'}}, {2, 'c', {'a', 'b', 'd'}}, {3, 'd', {'a', 'b', 'c'}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        V list{'a', 'b', 'c', 'd'};
        EXPECT_EQ(Extention::ToBackRemoveAt(list, c.index), c.removed);
        EXPECT_EQ(list, c.after);
    }
    // 4 is the size, one past the last valid index. Both bad indices must throw before the list is
    // changed.
    for (int32_t bad : {4, -1}) {
        V list{'a', 'b', 'c', 'd'};
        EXPECT_THROW(Extention::ToBackRemoveAt(list, bad), std::out_of_range);
        EXPECT_EQ(list.size(), 4u);
    }
    V empty;
    EXPECT_THROW(Extention::ToBackRemoveAt(empty, 0), std::out_of_range);
}

TEST(ExtentionTest, NormalizeToRescalesLumaIncludingAlpha) {
    using engine::Color;
    // Each channel is multiplied by brightness divided by luma, and nothing is clamped. Grey 0.5
    // has luma 0.5, so brightness 1 doubles it and alpha becomes 2. Pure blue weighs 0.114, so
    // 0.228 doubles it as well and alpha goes from 0.5 to 1.
    struct Case {
        Color in;
        float brightness;
        Color out;
    } cases[] = {
        {{0.5f, 0.5f, 0.5f, 1}, 1, {1, 1, 1, 2}},
        {{1, 0, 0, 1}, 0.299f, {1, 0, 0, 1}},
        {{0, 0, 1, 0.5f}, 0.228f, {0, 0, 2, 1}},
        {{0, 0, 0, 1}, 1, {0, 0, 0, 1}},  // black has no luma: stays black
    };
    for (const auto& c : cases) {
        Color got = Extention::NormalizeTo(c.in, c.brightness);
        EXPECT_NEAR(got.r, c.out.r, 1e-5f);
        EXPECT_NEAR(got.g, c.out.g, 1e-5f);
        EXPECT_NEAR(got.b, c.out.b, 1e-5f);
        EXPECT_NEAR(got.a, c.out.a, 1e-5f);
    }
}

TEST(GlobalEffectConfigTest, TheLastEnabledConfigStaysRegistered) {
    engine::testing::TestWorld tw;
    EXPECT_EQ(GlobalEffectConfig::Instance(), nullptr);
    auto* first = engine::GameObject::Create("A")->AddComponent<GlobalEffectConfig>();
    auto* second = engine::GameObject::Create("B")->AddComponent<GlobalEffectConfig>();
    // Both are enabled as they are added, so the later one takes the place of the first.
    EXPECT_EQ(GlobalEffectConfig::Instance(), second);
    second->gameObject()->SetActive(false);
    EXPECT_EQ(GlobalEffectConfig::Instance(), second) << "disabling does not unregister";
    // Switching off and on again makes first the last one enabled, which is what registers it; the
    // age of the component does not count.
    first->SetEnabled(false);
    first->SetEnabled(true);
    EXPECT_EQ(GlobalEffectConfig::Instance(), first);
}

// Destroying the registered configuration, at once or at the end of a frame, keeps its colour in
// force for the colour helpers; the next enabled one takes over.
TEST(GlobalEffectConfigTest, ADestroyedConfigStaysRegistered) {
    for (const bool immediate : {true, false}) {
        SCOPED_TRACE(immediate ? "DestroyImmediate" : "Destroy");
        engine::testing::TestWorld tw;
        auto* config = engine::GameObject::Create("Config")->AddComponent<GlobalEffectConfig>();
        config->color_0 = engine::Color::cyan;
        if (immediate) {
            engine::DestroyImmediate(config->gameObject());
        } else {
            engine::Destroy(config->gameObject());
            // Destroy waits for the end of the frame, so a step is needed before the object is
            // really gone.
            tw.Step();
        }
        GlobalEffectConfig* registered = GlobalEffectConfig::Instance();
        ASSERT_NE(registered, nullptr);
        EXPECT_EQ(registered->color_0, engine::Color::cyan);
        engine::Gradient g;
        g.SetKeys({{engine::Color::red, 0}, {engine::Color::blue, 1}}, {{1, 0}, {1, 1}});
        // The call asks for yellow but the key turns cyan, which shows that the destroyed
        // configuration's colour is still used.
        Extention::ModifyColorKey(g, 0, engine::Color::yellow);
        EXPECT_EQ(g.colorKeys()[0].color, engine::Color::cyan);

        auto* next = engine::GameObject::Create("Next")->AddComponent<GlobalEffectConfig>();
        EXPECT_EQ(GlobalEffectConfig::Instance(), next);
        // Destroying one that is not registered changes nothing.
        auto* other = engine::GameObject::Create("Other")->AddComponent<GlobalEffectConfig>();
        // Adding other registered it. Switching both off and then on again, next last, makes next
        // the registered one, so the destruction below hits one that is not registered.
        other->SetEnabled(false);
        next->SetEnabled(false);
        other->SetEnabled(true);
        next->SetEnabled(true);
        engine::DestroyImmediate(other->gameObject());
        EXPECT_EQ(GlobalEffectConfig::Instance(), next);
    }
    engine::testing::TestWorld after;
    EXPECT_EQ(GlobalEffectConfig::Instance(), nullptr) << "not kept past its world";
}

TEST(GlobalEffectConfigTest, TheInstanceEndsWithItsWorld) {
    {
        // The inner block ends this world before the next one is built, so nothing but the
        // registration itself could carry over.
        engine::testing::TestWorld tw;
        engine::GameObject::Create("A")->AddComponent<GlobalEffectConfig>();
        ASSERT_NE(GlobalEffectConfig::Instance(), nullptr);
    }
    engine::testing::TestWorld next;
    EXPECT_EQ(GlobalEffectConfig::Instance(), nullptr);
}

}  // namespace

namespace {

TEST(ExtentionTest, ModifyColorKeyWritesTheGlobalColourAndKeepsTheKeyTime) {
    engine::testing::TestWorld tw;
    using engine::Color;
    engine::Gradient g;
    g.SetKeys({{Color::red, 0}, {Color::blue, 0.5f}, {Color::green, 1}}, {{0.5f, 0}, {1, 1}});
    // Compares addresses: the helper changes the gradient it was given and answers that same one.
    EXPECT_EQ(&Extention::ModifyColorKey(g, 1, Color::yellow), &g);
    EXPECT_EQ(g.colorKeys()[1].color, Color::yellow) << "no configuration: the given colour";
    auto* config = engine::GameObject::Create("Config")->AddComponent<GlobalEffectConfig>();
    config->color_0 = Color::cyan;
    Extention::ModifyColorKey(g, 1, Color::yellow);
    EXPECT_EQ(g.colorKeys()[1].color, Color::cyan);
    // Only the colour of key 1 is replaced; its time, the neighbouring colours and the alpha keys
    // must come through unchanged.
    EXPECT_FLOAT_EQ(g.colorKeys()[1].time, 0.5f);
    EXPECT_EQ(g.colorKeys()[0].color, Color::red);
    ASSERT_EQ(g.alphaKeys().size(), 2u);
    EXPECT_FLOAT_EQ(g.alphaKeys()[0].alpha, 0.5f);
    // The gradient has three colour keys, so 0 to 2 are valid and 3 is the first index past the
    // end.
    EXPECT_THROW(Extention::ModifyColorKey(g, 3, Color::yellow), std::out_of_range);
    EXPECT_THROW(Extention::ModifyColorKey(g, -1, Color::yellow), std::out_of_range);
}

}  // namespace
