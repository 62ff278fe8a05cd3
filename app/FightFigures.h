#pragma once
// Watches a fight from outside while a headless run steps it: kills, shots and other figures for
// the run's result, and whether the fight has ended. Reads the session's single instances only.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "engine/core/GameObject.h"

namespace engine {
class SenderAnalyticsSink;
}

namespace voltwing::app {

class FightFigures {
public:
    FightFigures();
    ~FightFigures();
    FightFigures(const FightFigures&) = delete;
    FightFigures& operator=(const FightFigures&) = delete;

    // True when the scene holds a fight (a game manager); otherwise there is nothing to watch.
    static bool SceneHasFight();
    // The level the fight is on (0 before the first one, or without a fight).
    static int32_t Level();

    // Once after every frame.
    void Sample();
    // The fight ran and has stopped: the fighter died or the countdown ran out. A retry starts
    // the next fight and clears it.
    bool ended() const { return ended_; }
    // Fights started so far.
    int64_t fights() const { return fights_; }
    // The figures, to be merged into the run's result. Counts are summed over every fight;
    // "level", "player_hp", "ended" and "end_reason" tell of the last one.
    void AddTo(nlohmann::ordered_json& result) const;

private:
    struct Counts;
    std::shared_ptr<Counts> counts_;
    std::shared_ptr<engine::SenderAnalyticsSink> sink_;
    std::vector<engine::Ref<engine::GameObject>> enemies_;
    int32_t lastLevel_ = 0;
    int64_t kills_ = 0;
    int64_t bossLevels_ = 0;
    int64_t bossesBeaten_ = 0;
    int64_t maxLiveBullets_ = 0;
    int64_t maxLiveEffects_ = 0;
    int64_t fights_ = 0;
    int64_t coinsOfEndedFights_ = 0;
    int32_t bestLevel_ = 0;
    bool started_ = false;
    bool ended_ = false;
    // The fighter of the fight that ended, as it ended.
    bool endedDied_ = false;
    std::optional<int32_t> endedHp_;
};

}  // namespace voltwing::app
