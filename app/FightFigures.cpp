#include "app/FightFigures.h"

#include <algorithm>
#include <optional>
#include <string>

#include "effects/EffectManager.h"
#include "engine/platform/Analytics.h"
#include "game/combatants/Enermy.h"
#include "game/combatants/Player.h"
#include "game/hud/MainUI.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"
#include "game/weapons/BulletManager.h"

namespace voltwing::app {

// Props picked up, as the fight reports them to analytics. What fired is the game manager's
// tally: analytics also hears of releases the cooldown refused, long presses without a target
// and clicks without an enemy.
struct FightFigures::Counts {
    int64_t props = 0;
};

FightFigures::FightFigures() : counts_(std::make_shared<Counts>()) {
    sink_ = std::make_shared<engine::SenderAnalyticsSink>(
        [counts = counts_](const engine::AnalyticsEvent& event) {
            if (event.kind != engine::AnalyticsEventKind::Design) return;
            if (event.name == "GetProp") ++counts->props;
        });
    engine::AnalyticsClient::Shared().AddSink(sink_);
}

FightFigures::~FightFigures() {
    engine::AnalyticsClient::Shared().RemoveSink(sink_);
}

bool FightFigures::SceneHasFight() {
    return GamesManager::Instance() != nullptr;
}

int32_t FightFigures::Level() {
    const EnermyManager* manager = EnermyManager::Instance();
    return manager ? manager->GetLevel() : 0;
}

void FightFigures::Sample() {
    GamesManager* games = GamesManager::Instance();
    if (!games) return;

    // An enemy that left the list dead was killed; one that left alive was cleared by a retry.
    if (EnermyManager* manager = EnermyManager::Instance()) {
        for (const auto& seen : enemies_) {
            if (!seen) continue;
            if (std::find(manager->enermies.begin(), manager->enermies.end(), seen) !=
                manager->enermies.end()) {
                continue;
            }
            const Enermy* enemy = seen->GetComponent<Enermy>();
            if (!enemy || !enemy->isDied) continue;
            ++kills_;
            if (enemy->isUniq) ++bossesBeaten_;
        }
        enemies_ = manager->enermies;
        const int32_t level = manager->GetLevel();
        if (level != lastLevel_ && level > 0 && level % 5 == 0) ++bossLevels_;
        lastLevel_ = level;
    }
    if (BulletManager* bullets = BulletManager::Instance()) {
        int64_t live = 0;
        engine::Transform* t = bullets->transform();
        for (int32_t i = 0; i < t->childCount(); ++i) {
            if (t->GetChild(i)->gameObject()->activeSelf()) ++live;
        }
        maxLiveBullets_ = std::max(maxLiveBullets_, live);
    }
    if (EffectControl::EffectManager* effects = EffectControl::EffectManager::Existing()) {
        maxLiveEffects_ =
            std::max(maxLiveEffects_, static_cast<int64_t>(effects->effects().size()));
    }

    MainUI* hud = MainUI::Instance();
    if (hud) bestLevel_ = std::max(bestLevel_, hud->level);
    if (games->GetIsGameStart()) {
        if (!started_ || ended_) ++fights_;
        started_ = true;
        ended_ = false;
    } else if (started_ && !ended_) {
        ended_ = true;
        // Told as it ended: a retry puts a fresh fighter in its place before the next fight.
        const Player* fighter = games->GetPlayer();
        endedDied_ = fighter && fighter->isDied;
        endedHp_ = fighter ? std::optional<int32_t>(fighter->curHp) : std::nullopt;
        // A retry clears the HUD's coins: keep what this fight earned.
        if (hud) coinsOfEndedFights_ += hud->coinNums;
    }
}

void FightFigures::AddTo(nlohmann::ordered_json& result) const {
    GamesManager* games = GamesManager::Instance();
    MainUI* hud = MainUI::Instance();
    const Player* fighter = games ? games->GetPlayer() : nullptr;
    result["level"] = hud ? hud->level : 0;
    result["best_level"] = bestLevel_;
    const int64_t running = hud && !ended_ ? hud->coinNums : 0;
    result["coins"] = coinsOfEndedFights_ + running;
    result["kills"] = kills_;
    const GamesManager::FiredTally fired = games ? games->fired : GamesManager::FiredTally{};
    result["shots"] = fired.shots;
    result["beams"] = fired.beams;
    result["missiles"] = fired.missiles;
    result["props"] = counts_->props;
    std::optional<int32_t> hp = endedHp_;
    if (!ended_) hp = fighter ? std::optional<int32_t>(fighter->curHp) : std::nullopt;
    result["player_hp"] = hp ? nlohmann::ordered_json(*hp) : nullptr;
    result["ended"] = ended_;
    if (!ended_) {
        result["end_reason"] = nullptr;
    } else {
        result["end_reason"] = endedDied_ ? "died" : "timeout";
    }
    result["boss_levels"] = bossLevels_;
    result["bosses_beaten"] = bossesBeaten_;
    result["max_live_bullets"] = maxLiveBullets_;
    result["max_live_effects"] = maxLiveEffects_;
    result["fights"] = fights_;
    // Which figures add up every fight's; the maxima are over the whole run.
    result["summed"] = {"coins",    "kills", "shots",       "beams",
                        "missiles", "props", "boss_levels", "bosses_beaten"};
}

}  // namespace voltwing::app
