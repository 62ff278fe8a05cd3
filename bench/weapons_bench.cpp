// The boss's ring fire with the game's own shots: the content's boss bullet (a dynamic body
// without gravity carrying Bullet and Bullets) armed against a fighter, each with its bullet
// body effect and fire flash from the shipped effect library, flying at its far speed and ageing
// out. The boss places rosettes of 12 at the rate given; one iteration is one 1/60 s frame.
// Reports the live shots and effects and the heap allocations per frame.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/CountingAllocator.h"
#include "bench/CsvReport.h"
#include "content/effects/EffectTemplates.h"
#include "content/fight/Weapons.h"
#include "effects/EffectManager.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/testing/TestWorld.h"
#include "game/combatants/Character.h"
#include "game/combatants/Rag.h"
#include "game/session/GamesManager.h"
#include "game/weapons/Bullet.h"

namespace {

using namespace engine;

constexpr float kFrame = 1.0f / 60.0f;

class RingFight {
public:
    explicit RingFight(float rosettesPerSecond) : interval_(1 / rosettesPerSecond) {
        voltwing::content::CreateEffectManager();
        GameObject::Create("GamesManager")->AddComponent<GamesManager>()->SetIsGameStart(true);
        container_ = voltwing::content::CreateBulletManager()->transform();
        shot_ = voltwing::content::BossBulletTemplate();

        GameObject* fighter = GameObject::Create("Fighter");
        fighter->SetLayer(Character::kPlayerLayer);
        fighter_ = fighter->AddComponent<Character>();
        fighter_->targetP = Ref<Transform>(fighter->transform());
        GameObject* part = GameObject::Create("Part", fighter->transform());
        part->SetLayer(Character::kPlayerLayer);
        part->AddComponent<BoxCollider>()->SetSize({2, 2, 2});
        part->AddComponent<Rigidbody>()->SetIsKinematic(true);
        part->AddComponent<Rag>()->character = Ref<Character>(fighter_);
    }

    void Fire(double now) {
        while (next_ <= now) {
            next_ += interval_;
            phase_ += 7;
            for (int i = 0; i < 12; ++i) {
                const float a = (phase_ + 30.0f * static_cast<float>(i)) * Mathf::Deg2Rad;
                const Vector3 at(std::cos(a) * 3, 5 + std::sin(a) * 3, 60);
                GameObject* go = Instantiate(shot_, at, Quaternion::Euler(0, -180, 0), container_);
                go->GetComponent<Bullet>()->SetTarget(fighter_, 8, 20, 10, "Bullet1", 1, -1, false);
            }
        }
        fighter_->curHp = fighter_->HP;  // the fighter outlives the benchmark
    }

    int32_t liveShots() const { return container_->childCount(); }

private:
    double interval_;
    double next_ = 0;
    float phase_ = 0;
    Transform* container_ = nullptr;
    Ref<GameObject> shot_;
    Character* fighter_ = nullptr;
};

void BM_BossRing(benchmark::State& state) {
    testing::TestWorld tw(kFrame, 7);
    RingFight fight(static_cast<float>(state.range(0)));
    // Past the shots' life, so spawns and destructions balance and the effect pool is warm.
    for (int i = 0; i < 600; ++i) {
        fight.Fire(tw->time().time);
        tw.Step();
    }
    int64_t shots = 0;
    int64_t effects = 0;
    const voltwing::bench::AllocationsSince allocations;
    for (auto _ : state) {
        fight.Fire(tw->time().time);
        tw.Step();
        shots += fight.liveShots();
        effects += static_cast<int64_t>(EffectControl::EffectManager::Instance()->effects().size());
    }
    state.counters["allocs/frame"] = allocations.PerIteration();
    state.counters["live shots"] =
        benchmark::Counter(static_cast<double>(shots), benchmark::Counter::kAvgIterations);
    state.counters["live effects"] =
        benchmark::Counter(static_cast<double>(effects), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BossRing)
    ->ArgName("rosettes/s")
    ->Arg(2)
    ->Arg(8)
    ->Arg(24)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

}  // namespace

VOLTWING_BENCHMARK_MAIN();
