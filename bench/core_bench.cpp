// Frame cost of the object model, and proof that a steady world allocates nothing per frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/CountingAllocator.h"
#include "bench/CsvReport.h"
#include "engine/testing/TestWorld.h"

namespace {

using namespace engine;

struct Drifter : Behaviour {
    Vector3 velocity{1, 0.5f, 2};
    void Update() override {
        transform()->SetPosition(transform()->position() + velocity * Time::deltaTime());
    }
};

// Steps one frame per iteration and reports the heap allocations each frame makes.
void MeasureSteadyFrames(benchmark::State& state, testing::TestWorld& tw, int64_t itemsPerFrame) {
    tw.Step(10);  // Starts and first-frame growth are done
    const voltwing::bench::AllocationsSince allocations;
    for (auto _ : state) tw.Step();
    state.counters["allocs_per_frame"] = allocations.PerIteration();
    state.SetItemsProcessed(state.iterations() * itemsPerFrame);
}

void BM_FrameWith2000MovingBehaviours(benchmark::State& state) {
    testing::TestWorld tw;
    for (int i = 0; i < 2000; ++i) GameObject::Create("drifter")->AddComponent<Drifter>();
    state.counters["behaviours"] = 2000;
    MeasureSteadyFrames(state, tw, 2000);
}
BENCHMARK(BM_FrameWith2000MovingBehaviours)->Unit(benchmark::kMicrosecond);

// Stepped routines and repeating delayed calls are steady state too: resuming and re-arming them
// must not allocate.
struct Ticker : Behaviour {
    double sum = 0;
    int64_t calls = 0;
    void Awake() override {
        double a = 1, b = 2, c = 3;  // a capture too big for std::function's inline buffer
        InvokeRepeating([this, a, b, c] { sum += a + b + c; }, 0.0f, 0.001f);
        StartCoroutine(Loop());
    }
    IEnumerator Loop() {
        for (;;) {
            ++calls;
            co_await NextFrame;
            co_await WaitForSeconds{0.001f};
        }
    }
};

void BM_FrameWithRoutinesAndRepeatingCalls(benchmark::State& state) {
    testing::TestWorld tw;
    for (int i = 0; i < 500; ++i) GameObject::Create("ticker")->AddComponent<Ticker>();
    MeasureSteadyFrames(state, tw, 500);
}
BENCHMARK(BM_FrameWithRoutinesAndRepeatingCalls)->Unit(benchmark::kMicrosecond);

void BM_InstantiateAndDestroyTenObjectTemplate(benchmark::State& state) {
    testing::TestWorld tw;
    GameObject* root = GameObject::CreateTemplate("cluster");
    root->AddComponent<Drifter>();
    for (int i = 0; i < 9; ++i) {
        GameObject::Create("bullet", root->transform())->AddComponent<Drifter>();
    }
    Ref<GameObject> tmpl(root);
    for (auto _ : state) {
        GameObject* copy = Instantiate(tmpl);
        DestroyImmediate(copy);
    }
    state.SetItemsProcessed(state.iterations() * 10);  // per object
    state.SetLabel("items = objects");
}
BENCHMARK(BM_InstantiateAndDestroyTenObjectTemplate)->Unit(benchmark::kMicrosecond);

// The storm's transform traffic: shots under one still container each read their pose, step
// forward and are written back, then physics reads each one's matrix and change version.
void BM_ThousandShotsStepAndSyncUnderAContainer(benchmark::State& state) {
    testing::TestWorld tw;
    Transform* container = GameObject::Create("shots")->transform();
    container->SetPosition({0, 1, 0});
    std::vector<Transform*> shots;
    for (int i = 0; i < 1000; ++i) {
        Transform* t = GameObject::Create("shot", container)->transform();
        t->SetPosition({static_cast<float>(i % 40), 0, static_cast<float>(i / 40)});
        t->SetRotation(Quaternion::Euler(0, static_cast<float>(i), 0));
        shots.push_back(t);
    }
    uint64_t versions = 0;
    for (auto _ : state) {
        for (Transform* t : shots) t->SetPosition(t->position() + t->forward() * 0.01f);
        for (Transform* t : shots) {
            benchmark::DoNotOptimize(t->localToWorldMatrix());
            versions += t->changeVersion();
        }
    }
    benchmark::DoNotOptimize(versions);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThousandShotsStepAndSyncUnderAContainer)->Unit(benchmark::kMicrosecond);

}  // namespace

VOLTWING_BENCHMARK_MAIN();
