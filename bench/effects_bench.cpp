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

constexpr int kEffects = 10000;

struct Scene {
    engine::testing::TestWorld tw{1.0f / 60.0f};
    std::vector<Ref<Transform>> targets;

    Scene() {
        GameObject* go = GameObject::Create("EffectManager");
        auto* library = go->AddComponent<EffectControl::EffectLibrary>();
        go->AddComponent<EffectControl::EffectPool>();
        go->AddComponent<EffectManager>();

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

}  // namespace

VOLTWING_BENCHMARK_MAIN();
