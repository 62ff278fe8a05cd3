// Physics cost in a busy fight: 1,000 small bodies moved by their transforms among 20 kinematic
// boxes (one frame = one fixed step with its contact dispatch), and the queries in that world.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "bench/CountingAllocator.h"
#include "bench/CsvReport.h"
#include "engine/core/Random.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/testing/TestWorld.h"

namespace {

using namespace engine;

constexpr float kHalf = 20;  // bodies fly inside a 40-unit cube

// Total of collision callbacks across all shots; the step benchmark zeroes it after its warm-up
// steps.
int64_t g_events = 0;

// Flies straight and wraps around the cube, like a shot that never leaves the fight.
class Shot : public Behaviour {
public:
    Vector3 velocity;
    // One shift of 40 units per axis is enough because a frame's step is far shorter than the
    // cube: at 15 units a second and 0.02 s it is 0.3, so 20.2 becomes -19.8.
    void Update() override {
        Vector3 p = transform()->position() + velocity * Time::deltaTime();
        for (int i = 0; i < 3; ++i) {
            if (p[i] > kHalf) p[i] -= 2 * kHalf;
            if (p[i] < -kHalf) p[i] += 2 * kHalf;
        }
        transform()->SetPosition(p);
    }
    void OnCollisionEnter(const Collision&) override { ++g_events; }
    void OnCollisionStay(const Collision&) override { ++g_events; }
    void OnCollisionExit(const Collision&) override { ++g_events; }
};

// Braces evaluate left to right, so x, y and z are drawn in a fixed order.
Vector3 RandomPoint(float half) {
    return {Random::Range(-half, half), Random::Range(-half, half), Random::Range(-half, half)};
}

// Needs a live TestWorld, since it creates objects in it. Boxes draw their random points before
// the shots, so changing the box count also moves every shot.
void BuildFight() {
    for (int i = 0; i < 20; ++i) {
        GameObject* box = GameObject::Create("box");
        // Centres stay within 17 units on each axis, so a 3-unit box reaches 18.5 at most and lies
        // wholly inside the cube.
        box->transform()->SetPosition(RandomPoint(kHalf - 3));
        box->AddComponent<BoxCollider>()->SetSize({3, 3, 3});
        box->AddComponent<Rigidbody>()->SetIsKinematic(true);
        box->SetLayer(8);
    }
    for (int i = 0; i < 1000; ++i) {
        GameObject* go = GameObject::Create("shot");
        go->transform()->SetPosition(RandomPoint(kHalf));
        go->AddComponent<SphereCollider>()->SetRadius(0.15f);
        auto* rb = go->AddComponent<Rigidbody>();
        rb->SetUseGravity(false);
        rb->SetConstraints(RigidbodyConstraints::FreezeAll);
        go->AddComponent<Shot>()->velocity = RandomPoint(1).normalized() * 15;
        go->SetLayer(10);
    }
}

void BM_StepWithContactDispatch(benchmark::State& state) {
    testing::TestWorld tw(0.02f, 7);
    BuildFight();
    tw.Step(5);
    g_events = 0;
    int64_t pairs = 0;
    // Taken after building and warming up, so only the measured steps count.
    const voltwing::bench::AllocationsSince allocations;
    for (auto _ : state) {
        tw.Step();
        pairs += PhysicsWorld::Current().contactPairCount();
    }
    // The CSV reporter matches the "allocs" prefix, so this name fills the allocs_per_frame
    // column; the pair and event counters show only on the console.
    state.counters["allocs/step"] = allocations.PerIteration();
    state.counters["pairs/step"] =
        benchmark::Counter(static_cast<double>(pairs), benchmark::Counter::kAvgIterations);
    state.counters["events/step"] =
        benchmark::Counter(static_cast<double>(g_events), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StepWithContactDispatch)->Unit(benchmark::kMillisecond);

struct Probe {
    Vector3 origin;
    Vector3 direction;
};

// The count must stay 256, because the queries wrap their index with & 255. Directions are not
// normalised: their length varies up to about 1.73.
std::vector<Probe> Probes() {
    std::vector<Probe> probes;
    for (int i = 0; i < 256; ++i) probes.push_back({RandomPoint(kHalf), RandomPoint(1)});
    return probes;
}

void BM_Raycast(benchmark::State& state) {
    testing::TestWorld tw(0.02f, 7);
    BuildFight();
    tw.Step(5);
    // Drawn before timing starts. The loop never steps the world, so every query meets the same
    // still scene.
    std::vector<Probe> probes = Probes();
    size_t i = 0;
    int64_t hits = 0;
    const voltwing::bench::AllocationsSince allocations;
    for (auto _ : state) {
        // The mask cycles through the probes: index 255 is followed by 0.
        const Probe& p = probes[i++ & 255];
        RaycastHit hit;
        // Each hit adds one, so the average over iterations is the share of rays that hit.
        hits += Physics::Raycast(p.origin, p.direction, hit, 30, Physics::DefaultRaycastLayers);
        benchmark::DoNotOptimize(hit);
    }
    state.counters["allocs/query"] = allocations.PerIteration();
    state.counters["hit rate"] =
        benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Raycast);

void BM_OverlapSphere(benchmark::State& state) {
    testing::TestWorld tw(0.02f, 7);
    BuildFight();
    tw.Step(5);
    std::vector<Probe> probes = Probes();
    size_t i = 0;
    int64_t found = 0;
    for (auto _ : state) {
        // Building and releasing the result is part of the timed cost.
        auto colliders = Physics::OverlapSphere(probes[i++ & 255].origin, 2);
        found += static_cast<int64_t>(colliders.size());
        benchmark::DoNotOptimize(colliders);
    }
    state.counters["found"] =
        benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OverlapSphere);

}  // namespace

VOLTWING_BENCHMARK_MAIN();
