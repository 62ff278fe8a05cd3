// Frame cost of the object model, and proof that a steady world allocates nothing per frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/testing/TestWorld.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}

// Counts every heap allocation in the process. g++ cannot see that these replacements pair
// malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace engine;

struct Drifter : Behaviour {
    Vector3 velocity{1, 0.5f, 2};
    void Update() override {
        transform()->SetPosition(transform()->position() + velocity * Time::deltaTime());
    }
};

void BM_FrameWith2000MovingBehaviours(benchmark::State& state) {
    testing::TestWorld tw;
    for (int i = 0; i < 2000; ++i) GameObject::Create("drifter")->AddComponent<Drifter>();
    tw.Step(10);  // Starts and first-frame growth are done
    uint64_t before = g_allocations.load();
    int64_t frames = 0;
    for (auto _ : state) {
        tw.Step();
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(g_allocations.load() - before) / static_cast<double>(frames);
    state.counters["behaviours"] = 2000;
    state.SetItemsProcessed(frames * 2000);
}
BENCHMARK(BM_FrameWith2000MovingBehaviours)->Unit(benchmark::kMicrosecond);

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

}  // namespace

BENCHMARK_MAIN();
