// A boss fight's shots as the engine sees them: short-lived trigger spheres under one container,
// moved in FixedUpdate against six kinematic targets, spawned from a template and destroyed by
// time or on contact. One frame is one fixed step. The boss places rosettes of 12 shots at the
// rate given (2 to 32 a second: about 230 to 2,350 live shots), the player fires homing shots
// and the enemies fire aimed clusters. The ray variant has every shot cast one ray a frame.
// Reports the mean and 99th-percentile frame time (thread CPU time), live shots and heap
// allocations per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "bench/CountingAllocator.h"
#include "bench/CsvReport.h"
#include "bench/FrameTimes.h"
#include "engine/core/Random.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"
#include "engine/testing/TestWorld.h"

namespace {

using namespace engine;

constexpr int32_t kPlayerLayer = 8;
constexpr int32_t kEnemyLayer = 9;
constexpr int32_t kPlayerShotLayer = 10;
constexpr int32_t kEnemyShotLayer = 11;
constexpr float kStep = 0.02f;

bool g_castRays = false;
int64_t g_hits = 0;

// Flies in a straight line or turns towards its target; leaves on contact or when its time is up.
class BenchShot : public Behaviour {
public:
    Vector3 velocity;
    Ref<Transform> target;
    float turnRate = 0;  // degrees a second; 0 flies straight
    void FixedUpdate() override {
        Transform* t = transform();
        Vector3 p = t->position();
        if (turnRate > 0) {
            if (Transform* aim = target.Get()) {
                Vector3 want = (aim->position() - p).normalized() * velocity.magnitude();
                velocity =
                    Vector3::RotateTowards(velocity, want, turnRate * Mathf::Deg2Rad * kStep, 0);
            }
        }
        if (g_castRays) {
            RaycastHit hit;
            if (Physics::Raycast(p, velocity, hit, velocity.magnitude() * kStep,
                                 1 << kPlayerLayer | 1 << kEnemyLayer)) {
                ++g_hits;
            }
        }
        t->SetPosition(p + velocity * kStep);
    }
    void OnTriggerEnter(Collider&) override {
        ++g_hits;
        Destroy(gameObject());
    }
};

// Sways side to side, like the player and the enemies between their moves.
class Sway : public Behaviour {
public:
    Vector3 origin;
    float phase = 0;
    void FixedUpdate() override {
        phase += kStep;
        transform()->SetPosition(origin + Vector3(std::sin(phase) * 4, 0, 0));
    }
};

class Fight {
public:
    explicit Fight(float rosettesPerSecond) : rosetteInterval_(1 / rosettesPerSecond) {
        Physics::IgnoreLayerCollision(kPlayerShotLayer, kPlayerLayer);
        Physics::IgnoreLayerCollision(kEnemyShotLayer, kEnemyLayer);
        Physics::IgnoreLayerCollision(kPlayerShotLayer, kEnemyShotLayer);
        Physics::IgnoreLayerCollision(kPlayerShotLayer, kPlayerShotLayer);
        Physics::IgnoreLayerCollision(kEnemyShotLayer, kEnemyShotLayer);
        container_ = GameObject::Create("BulletManager")->transform();
        GameObject* shot = GameObject::CreateTemplate("Shot");
        auto* sphere = shot->AddComponent<SphereCollider>();
        sphere->SetRadius(0.2f);
        sphere->SetIsTrigger(true);
        shot->AddComponent<BenchShot>();
        shotTemplate_ = Ref<GameObject>(shot);
        player_ = Target("Player", {0, -14, 0}, kPlayerLayer);
        boss_ = Target("Boss", {0, 12, 0}, kEnemyLayer);
        for (int i = 0; i < 4; ++i) {
            enemies_.emplace_back(Target("Enemy", {-12.0f + 8.0f * i, 6, 0}, kEnemyLayer));
        }
    }

    // Spawns what is due this frame.
    void Fire(double now) {
        while (nextRosette_ <= now) {
            nextRosette_ += rosetteInterval_;
            rosettePhase_ += 7;
            for (int i = 0; i < 12; ++i) {
                Quaternion turn =
                    Quaternion::AngleAxis(rosettePhase_ + 30.0f * i, Vector3::forward);
                Spawn(boss_->position(), turn * Vector3(0, -6, 0), kEnemyShotLayer, 5.9f, {}, 0);
            }
        }
        while (nextHoming_ <= now) {
            nextHoming_ += 0.1;
            Spawn(player_->position(), {Random::Range(-3.0f, 3.0f), 12, 0}, kPlayerShotLayer, 3,
                  boss_, 120);
        }
        while (nextCluster_ <= now) {
            nextCluster_ += 1;
            for (const Ref<Transform>& enemy : enemies_) {
                Vector3 aim = (player_->position() - enemy->position()).normalized() * 9;
                for (int i = -2; i <= 2; ++i) {
                    Spawn(enemy->position(),
                          Quaternion::AngleAxis(4.0f * i, Vector3::forward) * aim, kEnemyShotLayer,
                          2.5f, {}, 0);
                }
            }
        }
    }

    int32_t liveShots() const { return container_->childCount(); }

private:
    Ref<Transform> Target(const char* name, const Vector3& at, int32_t layer) {
        GameObject* go = GameObject::Create(name);
        go->transform()->SetPosition(at);
        go->AddComponent<BoxCollider>()->SetSize({2, 2, 2});
        go->AddComponent<Rigidbody>()->SetIsKinematic(true);
        go->AddComponent<Sway>()->origin = at;
        go->SetLayer(layer);
        return Ref<Transform>(go->transform());
    }

    void Spawn(const Vector3& at, const Vector3& velocity, int32_t layer, float life,
               const Ref<Transform>& target, float turnRate) {
        GameObject* go = Instantiate(shotTemplate_, at, Quaternion::identity, container_);
        go->SetLayer(layer);
        auto* shot = go->GetComponent<BenchShot>();
        shot->velocity = velocity;
        shot->target = target;
        shot->turnRate = turnRate;
        Destroy(go, life);
    }

    double rosetteInterval_;
    double nextRosette_ = 0;
    double nextHoming_ = 0;
    double nextCluster_ = 0;
    float rosettePhase_ = 0;
    Transform* container_ = nullptr;
    Ref<GameObject> shotTemplate_;
    Ref<Transform> player_;
    Ref<Transform> boss_;
    std::vector<Ref<Transform>> enemies_;
};

void BM_BossFight(benchmark::State& state) {
    const float rate = static_cast<float>(state.range(0));
    g_castRays = state.range(1) != 0;
    g_hits = 0;
    testing::TestWorld tw(kStep, 7);
    Fight fight(rate);
    // Well past the longest shot life, so spawns and destructions balance and the engine's
    // reused storage has met the fight's peaks.
    for (int i = 0; i < 1000; ++i) {
        fight.Fire(tw->time().time);
        tw.Step();
    }
    voltwing::bench::FrameTimes frameMs(static_cast<size_t>(state.max_iterations));
    int64_t live = 0;
    const voltwing::bench::AllocationsSince allocations;
    for (auto _ : state) {
        const double start = voltwing::bench::ThreadCpuMs();
        fight.Fire(tw->time().time);
        tw.Step();
        frameMs.Add(voltwing::bench::ThreadCpuMs() - start);
        live += fight.liveShots();
    }
    state.counters["allocs/frame"] = allocations.PerIteration();
    state.counters["live shots"] =
        benchmark::Counter(static_cast<double>(live), benchmark::Counter::kAvgIterations);
    state.counters["mean ms"] = frameMs.mean();
    state.counters["p99 ms"] = frameMs.p99();
    g_castRays = false;
}
BENCHMARK(BM_BossFight)
    ->ArgNames({"rosettes/s", "rays"})
    ->ArgsProduct({{2, 4, 8, 16, 32}, {0}})
    ->Iterations(500)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BossFight)
    ->ArgNames({"rosettes/s", "rays"})
    ->ArgsProduct({{2, 8, 32}, {1}})
    ->Iterations(150)
    ->Unit(benchmark::kMillisecond);

// The same shots as bare arrays: the floor for what moving them can cost.
void BM_BareArrays(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<Vector3> pos(n), vel(n);
    std::vector<float> life(n);
    for (size_t i = 0; i < n; ++i) {
        vel[i] = Vector3(std::cos(0.1f * i), std::sin(0.1f * i), 0) * 6;
        life[i] = 5.9f * static_cast<float>(i) / static_cast<float>(n);
    }
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            pos[i] += vel[i] * kStep;
            life[i] -= kStep;
            if (life[i] < 0) {
                pos[i] = Vector3::zero;
                life[i] += 5.9f;
            }
        }
        benchmark::DoNotOptimize(pos.data());
    }
}
BENCHMARK(BM_BareArrays)->Arg(650)->Arg(2350)->Unit(benchmark::kMicrosecond);

}  // namespace

VOLTWING_BENCHMARK_MAIN();
