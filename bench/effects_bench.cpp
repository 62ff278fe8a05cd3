// Cost of starting and finishing maintained effects that start child effects, through a warm
// pool: once every instance exists, a round trip creates no scene object.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>
#include "bench/CsvReport.h"

#include "effects/EffectGeneric.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectManager.h"
#include "effects/EffectPool.h"
#include "engine/core/GameObject.h"
#include "engine/testing/TestWorld.h"

namespace {

using EffectControl::EffectGeneric;
using EffectControl::EffectManager;
using engine::GameObject;
using engine::Ref;
using engine::Transform;

// A maintained effect that starts a one-shot child on its target when it plays, as a bullet
// body starts its muzzle flash.
class ParentEffect : public EffectGeneric {
public:
    std::string child = "Child";
    void Play() override {
        EffectGeneric::Play();
        EffectManager::NewEffect(Target, child);
    }
};

// A manager with its library and pool on one object, as a scene has it; answers the library.
EffectControl::EffectLibrary* MakeManager() {
    GameObject* go = GameObject::Create("EffectManager");
    auto* library = go->AddComponent<EffectControl::EffectLibrary>();
    go->AddComponent<EffectControl::EffectPool>();
    go->AddComponent<EffectManager>();
    return library;
}

constexpr int kEffects = 10000;

struct Scene {
    engine::testing::TestWorld tw{1.0f / 60.0f};
    std::vector<Ref<Transform>> targets;

    Scene() {
        EffectControl::EffectLibrary* library = MakeManager();

        GameObject* parent = GameObject::CreateTemplate("Parent");
        auto* p = parent->AddComponent<ParentEffect>();
        p->maintain = true;
        p->followPosition = true;
        library->library.Set("Parent", Ref<EffectControl::Effect>(p));
        GameObject* child = GameObject::CreateTemplate("Child");
        auto* c = child->AddComponent<EffectGeneric>();
        c->maintain = false;
        library->library.Set("Child", Ref<EffectControl::Effect>(c));

        targets.reserve(kEffects);
        for (int i = 0; i < kEffects; ++i) {
            Transform* t = GameObject::Create("Target")->transform();
            t->SetPosition(
                engine::Vector3(static_cast<float>(i % 100), 0, static_cast<float>(i / 100)));
            targets.emplace_back(t);
        }
        tw.Step();
    }

    // Start every parent (each starts its child), finish them all by name, and let one frame
    // return everything to the pool.
    void RoundTrip() {
        for (const auto& t : targets) EffectManager::NewEffect(t, "Parent");
        for (const auto& t : targets) EffectManager::Finish(t, "Parent");
        tw.Step();
    }
};

void BM_MaintainedEffectsWithChildren(benchmark::State& state) {
    Scene scene;
    scene.RoundTrip();  // warms the pool: kEffects parents and kEffects children
    const size_t objects = scene.tw->SceneObjectCount();
    for (auto _ : state) {
        scene.RoundTrip();
        if (scene.tw->SceneObjectCount() != objects ||
            !EffectManager::Instance()->effects().empty()) {
            state.SkipWithError("a warm round trip made scene objects or left effects live");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kEffects);
    state.counters["per_effect"] = benchmark::Counter(
        static_cast<double>(kEffects),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MaintainedEffectsWithChildren)->Unit(benchmark::kMillisecond);

// The per-frame pass over following effects, as a storm runs it: each effect follows a shot
// that moved this frame, a child of a container as shots are of their manager, and between two
// passes the rest of the frame has pushed the effects out of the cache. Only the pass is timed.
class Follower : public EffectGeneric {};

struct FollowScene {
    engine::testing::TestWorld tw{1.0f / 60.0f};
    std::vector<Transform*> shots;
    std::vector<char> rest = std::vector<char>(size_t{4} << 20);  // more than the L2 cache holds
    int32_t frame = 0;

    explicit FollowScene(int count) {
        EffectControl::EffectLibrary* library = MakeManager();
        GameObject* body = GameObject::CreateTemplate("Body");
        auto* f = body->AddComponent<Follower>();
        f->maintain = true;
        f->FinishWhenLostTarget = true;
        f->followPosition = true;
        f->followRotation = true;
        library->library.Set("Body", Ref<EffectControl::Effect>(f));
        Transform* container = GameObject::Create("Shots")->transform();
        container->SetPosition(engine::Vector3(0, 1, 0));
        tw.Step();
        for (int i = 0; i < count; ++i) {
            Transform* t = GameObject::Create("Shot", container)->transform();
            t->SetPosition(engine::Vector3(static_cast<float>(i % 100), 0, static_cast<float>(i)));
            shots.push_back(t);
            EffectManager::NewEffect(Ref<Transform>(t), "Body");
        }
        tw.Step();
    }

    // What the rest of a frame does to the shots and the cache before the pass runs.
    void RestOfFrame() {
        ++frame;
        const engine::Vector3 step(0, 0, 0.1f);
        for (Transform* t : shots) t->SetPosition(t->position() + step);
        for (size_t i = 0; i < rest.size(); i += 64) rest[i] = static_cast<char>(rest[i] + frame);
        benchmark::DoNotOptimize(rest.data());
    }
};

void BM_FollowingEffects(benchmark::State& state) {
    FollowScene scene(static_cast<int>(state.range(0)));
    EffectManager* manager = EffectManager::Instance();
    for (auto _ : state) {
        state.PauseTiming();
        scene.RestOfFrame();
        state.ResumeTiming();
        manager->Update();
    }
    if (manager->effects().size() != scene.shots.size())
        state.SkipWithError("an effect stopped following its shot");
    state.counters["per_effect"] = benchmark::Counter(
        static_cast<double>(state.range(0)),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FollowingEffects)->Arg(650)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace

VOLTWING_BENCHMARK_MAIN();
