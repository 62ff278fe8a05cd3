#pragma once
// The fight's heads-up display: level, countdown, coins, enemies left, the fighter's hit points,
// special rounds, the hover panel over the current target and the missile button. It also owns
// the fight's 300-second countdown, the ending banner's retry and the level progress events.
// Gameplay code calls it through Instance() on the main thread.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"

class MainUI : public engine::Behaviour {
public:
    // The live HUD, or null.
    static MainUI* Instance();

    // Set up by the scene.
    engine::Ref<engine::Camera> uiCamera;
    engine::Ref<engine::RectTransform> canvasTrans;
    engine::Ref<engine::Text> levelLabel;
    engine::Ref<engine::Text> timeLabel;
    engine::Ref<engine::Text> coinLabel;
    engine::Ref<engine::Text> numLabel;
    engine::Ref<engine::Text> hpLabel;
    engine::Ref<engine::RectTransform> hpRT;
    engine::Ref<engine::GameObject> bulletsObj;
    engine::Ref<engine::Text> bulletsLabel;
    std::vector<engine::Ref<engine::GameObject>> bullets;  // one pip per special round
    engine::Ref<engine::Image> gun;
    std::vector<std::string> gunSp;  // picture names, indexed by shot kind
    float enemyOffsetHeight = 20;
    engine::Ref<engine::Text> enemyhpLabel;  // its parent object is the hover panel
    engine::Ref<engine::RectTransform> enemyhpRT;
    engine::Ref<engine::RectTransform> aim;  // reserved
    engine::Ref<engine::Button> missileBtn;
    engine::Ref<engine::Image> btnProgress;
    engine::Ref<engine::GameObject> showLight;
    engine::Ref<engine::GameObject> endingBanel;

    // The HUD's own state.
    int32_t level = 0;
    int32_t coinNums = 0;
    float curTime = 300;
    int32_t curEnemries = 0;

    // A new level began: completes the previous one and starts this one in analytics.
    void UpdateLevel();
    // An enemy died: 50 coins more.
    void UpdateCoins();
    void UpdateEnemyNums(int32_t num);
    void UpdateHP(int32_t curhp, int32_t totalhp);
    // Shows the last `curbullet` pips of the full set for shot kind `effindex`; hides the panel
    // for the plain shot or no rounds.
    void UpdateBullets(int32_t curbullet, int32_t effindex);
    void UpdateEnemyHP(int32_t curhp, int32_t totalhp);
    // Moves the hover panel over the target (`isuniq`: the boss, drawn larger).
    void UpdateEnemyPos(const engine::Vector3& pos_enemy, bool isuniq);
    void UpdateEnemyNone();
    // One more kill towards the missile; ready at GamesManager::missileNeedNum kills.
    void UpdateBtn();
    void ResetBtn();
    void ShowEnding(bool status);
    // The ending banner's retry: respawn, fail event, counters cleared, shots and enemies gone.
    void RetryGame();
    // The missile button: launch, then the "ClickMissileBtn" event.
    void ClickMissile();

    // The hover panel (the target label's parent), or null.
    engine::GameObject* HoverPanel() const;

    void Awake() override;
    void Start() override;
    void Update() override;
};
