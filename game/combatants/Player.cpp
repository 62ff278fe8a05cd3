/*
 * Turns one pointer into three actions. Each frame it settles on a target, reports it to the HUD,
 * turns towards it and then reads press, hold and release in that order. A press records where it
 * began, a hold adds up time and steers or stands still, and the release chooses between beam and
 * bullet and clears the press state. Shots, beams and missiles are added to a tally that the game
 * manager owns.
 */
#include "game/combatants/Player.h"

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/platform/Analytics.h"
#include "engine/ui/EventSystem.h"
#include "game/combatants/Enermy.h"
#include "game/hud/MainUI.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"
#include "game/weapons/Beam.h"
#include "game/weapons/Bullet.h"
#include "game/weapons/BulletManager.h"
#include "game/weapons/Missile.h"

using namespace engine;

namespace {

bool FightRunning() {
    GamesManager* gm = GamesManager::Instance();
    return gm && gm->GetIsGameStart();
}

// What this session's fighters fired, kept by the game manager across retries.
GamesManager::FiredTally* Tally() {
    GamesManager* gm = GamesManager::Instance();
    return gm ? &gm->fired : nullptr;
}

void StandStill(Animator* animator) {
    if (!animator) return;
    animator->SetBool("isIdle", true);
    animator->SetBool("Moving", false);
}

}  // namespace

void Player::Start() {
    DoInStart();
    if (MainUI* ui = MainUI::Instance()) ui->UpdateHP(curHp, HP);
}

void Player::Update() {
    DoInPlayerUpdate();
    DoInUpdate();
}

void Player::DoInPlayerUpdate() {
    if (!FightRunning()) {
        // No hold can fire now: a charge begun before the fight ended goes with it.
        if (beam) beam->InPress(false);
        return;
    }
    // Bullets leave from shootP, so it has to follow the beam's mount before a release further
    // down can fire.
    if (shootP && beamPos) shootP->SetPosition(beamPos->position());

    Character* target = TarEnermy.Get();
    // A target is kept while it lives and stays on screen, even when another enemy comes nearer;
    // only losing it starts a search. The search can come back empty, so the steps below have to
    // cope with a null target.
    if (!target || target->isDied || !target->GetIsInScreen()) {
        EnermyManager* em = EnermyManager::Instance();
        GameObject* nearest = em ? em->Nearest(gameObject()) : nullptr;
        TarEnermy = nearest ? nearest->GetComponent<Enermy>() : nullptr;
        target = TarEnermy.Get();
    }

    if (MainUI* ui = MainUI::Instance()) {
        if (!target || target->isDied) {
            ui->UpdateEnemyNone();
        } else {
            auto* enemy = dynamic_cast<Enermy*>(target);
            const bool uniq = enemy && enemy->isUniq;
            // The boss is marked at its targetP when it has one, an ordinary enemy at its own
            // origin.
            const Vector3 at = uniq && target->targetP ? target->targetP->position()
                                                       : target->transform()->position();
            ui->UpdateEnemyPos(at, uniq);
            ui->UpdateEnemyHP(target->curHp, target->HP);
        }
    }

    if (target && !inBeam) transform()->LookAt(*target->transform());

    const Vector3 mouse = Input::mousePosition();
    const Vector2 pointer{mouse.x, mouse.y};
    const float dt = Time::deltaTime();
    if (Input::GetMouseButtonDown(0)) {
        startTouchPos = pointer;
        isCanShoot = true;
    }
    if (Input::GetMouseButton(0)) {
        const Vector2 offset = pointer - startTouchPos;
        // More than one pixel on either axis turns the press into a drag, and nothing in this step
        // turns it back before the next press: returning to the start point still counts as
        // steering.
        if (Mathf::Abs(offset.x) > 1 || Mathf::Abs(offset.y) > 1) isCanShoot = false;
        pressTime += dt;
        if (pressTime >= inPressTime) isInPressJ = true;
        if (isCanShoot) {
            StandStill(animator.Get());
        } else {
            // The deflection is the pixel offset from the press point divided by 100: a drag of 50
            // pixels to the right gives 0.5 on x.
            Move(offset * 0.01f);
        }
        // The charge shows only while a release could fire the beam: not over a control (a
        // release there fires nothing) and not without a target (nothing to fire at). Dragged
        // off the control, or an enemy coming into reach, and it shows from then.
        if (pressTime >= inPressStatusTime && beam) {
            // A charge held back until now starts as grown as the hold is long.
            beam->InPress(TarEnermy && !PointerOverControl(), pressTime - inPressStatusTime);
        }
    }
    if (Input::GetMouseButtonUp(0)) {
        StandStill(animator.Get());
        // Asked before beam or bullet is considered, since a release over a control has to cancel
        // both.
        if (IsPointUI()) {
            // The press ends here without firing, and leaves nothing behind: a hold on a control
            // would otherwise make the next tap fire the beam.
            if (beam) beam->InPress(false);
            isTouchingUI = false;
            pressTime = 0;
            isInPressJ = false;
            startTouchPos = {0, 0};
            return;
        }
        // With the default times, a hold of 1.5 seconds has shown the charge but not reached 2, so
        // its release drops the charge and fires a bullet; from 2 seconds on the release takes the
        // beam branch.
        if (isInPressJ) {
            AnalyticsClient::Shared().NewDesignEvent("PlayerPressShoot", 1);
            if (TarEnermy && beam) {
                beam->SetTarget(TarEnermy->targetP.Get(), beamDamage);
                inBeam = true;
                if (GamesManager::FiredTally* tally = Tally()) ++tally->beams;
            } else if (beam) {
                beam->InPress(false);  // nothing to fire at: the charge ends with the press
            }
        } else if (!inBeam) {
            if (beam) beam->InPress(false);
            CreateBullet();
            AnalyticsClient::Shared().NewDesignEvent("PlayerNormalShoot", 1);
        }
        pressTime = 0;
        isInPressJ = false;
        startTouchPos = {0, 0};
    }
    // The beam counts as out for just over a second after its release. Until then a short release
    // makes no bullet and the body keeps its heading instead of turning to the target.
    if (inBeam) {
        cutBeamTime += dt;
        if (cutBeamTime > 1) {
            cutBeamTime = 0;
            inBeam = false;
        }
    }
}

GameObject* Player::GetLookAtEnemy() const {
    Character* target = TarEnermy.Get();
    return target ? target->gameObject() : nullptr;
}

// The answer is remembered: once a control was found under the pointer it stays true until
// DoInPlayerUpdate handles the release and clears the flag. Without that reset, later releases
// would be swallowed as well.
bool Player::IsPointUI() {
    if (isTouchingUI) return true;
    const bool mouseActive =
        Input::GetMouseButtonDown(0) || Input::GetMouseButton(0) || Input::GetMouseButtonUp(0);
    const int32_t touches = Input::touchCount();
    // With no mouse button active, only a touch that began this frame is tested; a finger that was
    // already down answers false.
    if (!mouseActive) {
        if (touches == 0) return false;
        if (Input::GetTouch(0).phase != TouchPhase::Began) return false;
    }
    if (PointerOverControl()) {
        isTouchingUI = true;
        return true;
    }
    return false;
}

bool Player::PointerOverControl() const {
    // A mouse-only frame has no first touch to ask about: ask about the mouse pointer instead.
    const int32_t pointerId = Input::touchCount() > 0 ? Input::GetTouch(0).fingerId : -1;
    EventSystem* events = EventSystem::current();
    return events && events->IsPointerOverGameObject(pointerId);
}

void Player::CreateDaodan() {
    if (!FightRunning()) return;
    const std::vector<GameObject*> enemies = GameObject::FindGameObjectsWithTag("Enemy");
    // Leaving here keeps the HUD button charged, because ResetBtn is reached only by a launch. It
    // also keeps the modulo below from dividing by zero.
    if (enemies.empty()) return;
    BulletManager* shots = BulletManager::Instance();
    Transform* parent = shots ? shots->transform() : nullptr;
    bool launched = false;
    for (size_t i = 0; i < daodanPrefList.size(); ++i) {
        if (!daodanPrefList[i]) continue;
        GameObject* missile = engine::Instantiate(daodanPrefList[i], parent, true);
        missile->SetActive(true);
        launched = true;
        // Launchers beyond the number of enemies wrap round: with three enemies, launchers 0 to 3
        // aim at enemies 0, 1, 2 and 0. An empty launcher entry still uses up its turn.
        auto* enemy = enemies[i % enemies.size()]->GetComponent<Enermy>();
        if (auto* m = missile->GetComponent<Missile>(); m && enemy) m->target = enemy->targetP;
        if (MainUI* ui = MainUI::Instance()) ui->ResetBtn();
    }
    // Adds one per call, however many missiles left, and nothing when no launcher entry was
    // filled.
    if (GamesManager::FiredTally* tally = Tally(); tally && launched) ++tally->missiles;
}

void Player::ResetCamera() {
    if (cm.size() > 1 && cm[1]) cm[1]->gameObject()->SetActive(false);
}

void Player::CreateBullet() {
    // The shot paths below set currnetTime back to 0, so the cooldown is measured from the last
    // shot.
    if (!isActived || isDied || currnetTime <= BulletCreateCD) return;
    DoInCB();
    if (effectIndex != 0 && effectBNums > 0) {
        // The last round takes effectBNums to 0 but still flies with its effectIndex; the next
        // call finds none left and falls back to kind 0.
        effectBNums -= 1;
        if (MainUI* ui = MainUI::Instance()) ui->UpdateBullets(effectBNums, effectIndex);
        // Kind 1 makes a bullet for each entry in the manager's list: four enemies mean four
        // bullets, but one round spent and one shot tallied. The single shot further down is
        // skipped.
        if (effectIndex == 1) {
            // The list is re-read at every step: a shot may change it.
            EnermyManager* em = EnermyManager::Instance();
            bool fired = false;
            for (size_t i = 0; em && i < em->enermies.size(); ++i) {
                GameObject* enemy = em->enermies[i].Get();
                fired = FireAt(enemy ? enemy->GetComponent<Character>() : nullptr) || fired;
            }
            if (GamesManager::FiredTally* tally = Tally(); tally && fired) ++tally->shots;
            currnetTime = 0;
            return;
        }
    } else {
        effectIndex = 0;
        effectBNums = 0;
    }
    const bool fired = FireAt(TarEnermy.Get());
    if (GamesManager::FiredTally* tally = Tally(); tally && fired) ++tally->shots;
    currnetTime = 0;
}

// Without a template or a muzzle nothing is made and the callers tally nothing. The layer handed
// to the bullet is the fighter's own plus 2, so moving the fighter to another layer changes that
// of its shots too.
bool Player::FireAt(Character* target) {
    if (!bullet || !shootP) return false;
    BulletManager* shots = BulletManager::Instance();
    GameObject* shot = engine::Instantiate(bullet, shootP->position(), shootP->rotation(),
                                           shots ? shots->transform() : nullptr);
    if (auto* b = shot->GetComponent<Bullet>()) {
        b->SetTarget(target, BulletMoveV, -1, gameObject()->layer() + 2, "Bullet", damage,
                     effectIndex, false);
    }
    return true;
}

void Player::DoInMove() {
    Character::DoInMove();
    isCanShoot = false;
}

void Player::DoInHitting() {
    // The HUD is told after the base class has run, so it shows the hit points as that step leaves
    // them.
    Character::DoInHitting();
    if (MainUI* ui = MainUI::Instance()) ui->UpdateHP(curHp, HP);
}

void Player::DoInDying() {
    Character::DoInDying();
    // Ending the fight here makes later frames stop at the top of DoInPlayerUpdate.
    if (GamesManager* gm = GamesManager::Instance()) gm->SetIsGameStart(false);
}
