#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <set>
#include <thread>

#include "EffectTestScene.h"

namespace effects_test {
namespace {

using Clock = std::chrono::steady_clock;

// Steps frames (sleeping a little between them, as real frames would) until `done` holds or
// two seconds of wall-clock time have passed. Answers the frames stepped.
template <typename Pred>
int StepUntil(EffectScene& s, Pred done) {
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    int frames = 0;
    while (!done() && Clock::now() < deadline) {
        s.tw.Step();
        ++frames;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return frames;
}

TEST(AutoDespawnTest, AZeroCountdownQueuesAtOnceWithoutFinishing) {
    EffectScene s;
    s.AddTemplate("Fx", {.maintain = true});
    Transform* t = s.MakeTarget();
    EffectManager::NewEffect(Ref<Transform>(t), "Fx");
    ProbeEffect* e = s.Live("Fx").at(0);
    e->CallAutoDespawn();
    EXPECT_FALSE(e->finished);
    EXPECT_EQ(s.LiveCount(), 1u) << "it waits for the next emptying of the buffer";
    s.tw.Step();
    EXPECT_EQ(s.LiveCount(), 0u);
    EXPECT_TRUE(s.IsPooled(e));
    EXPECT_FALSE(EffectManager::HasEffect(t, "Fx"));
}

// Countdowns no timer can take: a negative one ends the effect like 0, an infinite one leaves it
// lingering; neither throws out of the effect.
TEST(AutoDespawnTest, UntimableCountdownsNeitherThrowNorStartATimer) {
    struct Case {
        float countdown;
        bool finished;
        size_t liveAfterAFrame;
    } cases[] = {{-1.0f, false, 0}, {std::numeric_limits<float>::infinity(), true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.countdown);
        EffectScene s;
        s.AddTemplate("Fx", {.maintain = true, .despawnCountdown = c.countdown});
        Transform* t = s.MakeTarget();
        EffectManager::NewEffect(Ref<Transform>(t), "Fx");
        ProbeEffect* e = s.Live("Fx").at(0);
        EXPECT_NO_THROW(e->CallAutoDespawn());
        EXPECT_EQ(e->finished, c.finished);
        s.tw.Step(3);
        EXPECT_EQ(s.LiveCount(), c.liveAfterAFrame);
    }
}

// Frames far shorter than the countdown: only the wall-clock timer can end the effect early.
TEST(AutoDespawnTest, ACountdownRunsOnWallClockTime) {
    EffectScene s(0.00001f);
    s.AddTemplate("Fx", {.maintain = true, .despawnCountdown = 0.05f});
    Transform* t = s.MakeTarget();
    EffectManager::NewEffect(Ref<Transform>(t), "Fx");
    ProbeEffect* e = s.Live("Fx").at(0);
    const auto started = Clock::now();
    e->CallAutoDespawn();
    EXPECT_TRUE(e->finished);
    const int frames = StepUntil(s, [&] { return s.LiveCount() == 0; });
    const auto elapsed = Clock::now() - started;
    ASSERT_EQ(s.LiveCount(), 0u);
    EXPECT_GE(elapsed, std::chrono::milliseconds(50));
    EXPECT_LT(frames, 5000) << "5000 frames of 0.01 ms would end it by frame time";
    EXPECT_TRUE(s.IsPooled(e));
}

TEST(AutoDespawnTest, AnExpiryFromAnEarlierStartNeverReachesTheReusedInstance) {
    EffectScene s(0.0001f);
    s.AddTemplate("Fx", {.maintain = true, .despawnCountdown = 0.02f});
    Transform* t = s.MakeTarget();
    EffectManager::NewEffect(Ref<Transform>(t), "Fx");
    ProbeEffect* e = s.Live("Fx").at(0);
    e->CallAutoDespawn();
    EffectManager::DespawnAllEffect();  // back in the pool before the timer is due
    EffectManager::NewEffect(Ref<Transform>(t), "Fx");
    ASSERT_EQ(s.Live("Fx").at(0), e) << "the same instance, reused";
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    s.tw.Step(3);
    EXPECT_EQ(s.LiveCount(), 1u);
    EXPECT_FALSE(e->finished);
}

// Many short countdowns where the worker timer and the frame-time countdown race to queue the
// same instances: each start must come back to the pool exactly once.
TEST(AutoDespawnTest, StressManyShortCountdownsReturnEachInstanceOnce) {
    EffectScene s(0.002f);
    ProbeEffect* tpl = s.AddTemplate("Fx", {.maintain = false, .despawnCountdown = 0.004f});
    tpl->despawnOnPlay = true;
    ProbeEffect* tplM = s.AddTemplate("Held", {.maintain = true, .despawnCountdown = 0.003f});
    tplM->despawnOnPlay = true;
    std::vector<Transform*> targets;
    for (int i = 0; i < 8; ++i) targets.push_back(s.MakeTarget("T" + std::to_string(i)));

    size_t starts = 0;
    for (int frame = 0; frame < 150; ++frame) {
        for (int k = 0; k < 6; ++k) {
            EffectManager::NewEffect(Ref<Transform>(targets[(frame + k) % targets.size()]), "Fx");
            ++starts;
        }
        const size_t before = s.LiveCount();
        EffectManager::NewEffect(Ref<Transform>(targets[frame % targets.size()]), "Held");
        if (s.LiveCount() > before) s.log->lines.push_back("Held started");
        s.tw.Step();
        if (frame % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    StepUntil(s, [&] { return s.LiveCount() == 0; });
    ASSERT_EQ(s.LiveCount(), 0u);

    for (const char* name : {"Fx", "Held"}) {
        SCOPED_TRACE(name);
        const auto& list = s.pool->pool().at(name);
        std::set<const EffectControl::Effect*> distinct;
        for (const auto& e : list) {
            ASSERT_TRUE(e);
            EXPECT_FALSE(e->gameObject()->activeSelf());
            EXPECT_TRUE(distinct.insert(e.Get()).second) << "an instance pooled twice";
        }
    }
    EXPECT_EQ(s.Count("Play active=true"), starts + s.Count("Held started"));
    for (const auto& [target, map] : s.manager->targetSheet()) {
        EXPECT_TRUE(map.empty()) << "no registration outlives its effect";
    }
}

}  // namespace
}  // namespace effects_test
