/*
 * Carries a combatant from its first frame through hits and movement to its removal. A subclass
 * calls DoInStart once and DoInUpdate every frame; weapons call BeHit from outside. A lethal hit
 * hands the body from the animator to physics and sets isDied, after which Move does nothing and
 * DoInUpdate only waits for the body to leave the screen. The player's layer is treated apart: it
 * counts as always on screen and is the one with special shots.
 */
#include "game/combatants/Character.h"

#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "game/combatants/Rag.h"
#include "game/hud/MainUI.h"
#include "game/session/BackgroundManager.h"
#include "game/session/GamesManager.h"

using namespace engine;

void Character::DoInStart() {
    SetEffectIndex(effectIndex);
    curHp = HP;
    // A shot needs currnetTime above BulletCreateCD, so adding the cooldown to a positive start
    // value lets the first shot go at once: 1 + 0.01 is above 0.01.
    currnetTime += BulletCreateCD;
    for (const Ref<Rigidbody>& body : radRigs) {
        // Kinematic bodies ignore forces, so the animator holds the pose until ShowB releases them
        // at death.
        if (body) body->SetIsKinematic(true);
    }
}

void Character::DoInUpdate() {
    const float dt = Time::deltaTime();
    currnetTime += dt;
    if (isDied) {
        // The player is always reported on screen, so this does not remove a dead player.
        if (!GetIsInScreen()) engine::Destroy(gameObject());
        return;
    }
    if (animator && animator->GetBool("isShoot")) {
        cutShootAnimTime += dt;
        if (cutShootAnimTime >= shootAnimTime) {
            cutShootAnimTime = 0;
            animator->SetBool("isShoot", false);
        }
    }
    if (isHit) {
        cutHitAnimTime += dt;
        if (cutHitAnimTime >= hitAnimTime) EndHit();
    }
    isActived = GetIsInScreen();
}

bool Character::GetIsInScreen() {
    Camera* camera = Camera::main();
    if (camera && characterPre) {
        // Tests a point one unit above the body's origin. The z test rejects points behind the
        // camera, whose x and y could still fall between 0 and 1.
        const Vector3 v =
            camera->WorldToViewportPoint(characterPre->transform()->position() + Vector3{0, 1, 0});
        isInScreen = v.x > 0 && v.x < 1 && v.y > 0 && v.y < 1 && v.z > 0;
    } else {
        // Without a camera or a body nothing can be seen.
        isInScreen = false;
    }
    if (gameObject()->layer() == kPlayerLayer) {
        isInScreen = true;
        return true;
    }
    return isInScreen;
}

void Character::BeHit(int32_t dmg) {
    curHp -= dmg;
    DoInHitting();
    if (curHp > 0) return;
    // The animator goes off before the bodies are released, or it would keep writing the pose over
    // the rag-doll.
    if (animator) animator->SetEnabled(false);
    ShowB();
    DoInDying();
    isDied = true;
}

void Character::DoInHitting() {
    // A hit during a reaction costs hit points but does not restart the clock, so rapid fire
    // cannot prolong the reaction.
    if (isHit) return;
    isHit = true;
    // The shooting animation takes precedence: a hit during it still starts the reaction clock but
    // leaves the animation flag alone.
    if (animator && !animator->GetBool("isShoot") && !animator->GetBool("isHit")) {
        animator->SetBool("isHit", true);
    }
    cutHitAnimTime = 0;
}

void Character::EndHit() {
    if (animator) animator->SetBool("isHit", false);
    isHit = false;
}

void Character::Move(Vector2 input) {
    if (isDied) return;
    input = Vector2::ClampMagnitude(input, 1);
    if (!TarEnermy) return;
    if (input.sqrMagnitude() > 0) {
        DoInMove();
        if (animator) animator->SetBool("Moving", true);
    } else if (animator) {
        animator->SetBool("isIdle", true);
        animator->SetBool("Moving", false);
    }
    const float dt = Time::deltaTime();
    Vector3 p = transform()->position();
    // With a limit of 3, a step from 2.95 to 3.05 ends at 3. A limit of 0 pins the axis to 0.
    p.x = Mathf::Clamp(p.x + dt * input.x * Speed, -movelimit.x, movelimit.x);
    p.y = Mathf::Clamp(p.y + dt * input.y * Speed, -movelimit.y, movelimit.y);
    // The zero test guards the division below, which yields the player's place in the box from -1
    // to 1.
    if (gameObject()->layer() == kPlayerLayer && movelimit.x != 0) {
        if (BackgroundManager* back = BackgroundManager::Instance())
            back->SetErule(p.x / movelimit.x);
    }
    // Tested again because DoInMove runs subclass code in between.
    if (!isDied) transform()->SetPosition(p);
    if (animator) {
        // Each call closes a tenth of the distance, so the blend eases in: 0, 0.1, 0.19 towards 1.
        animVelocity = Vector2::Lerp(animVelocity, input, 0.1f);
        animator->SetFloat("horizontal", animVelocity.x);
        animator->SetFloat("vertical", animVelocity.y);
    }
}

void Character::SetEffectIndex(int32_t i) {
    if (gameObject()->layer() != kPlayerLayer) return;
    effectIndex = i;
    GamesManager* gm = GamesManager::Instance();
    const bool known = gm && i >= 0 && static_cast<size_t>(i) < gm->spBulletsNum.size();
    // A kind the table does not list grants no rounds, so the next shot is a plain one.
    effectBNums = known ? gm->spBulletsNum[static_cast<size_t>(i)] : 0;
    if (MainUI* ui = MainUI::Instance()) ui->UpdateBullets(effectBNums, i);
}

IEnumerator Character::ShowA() {
    co_await WaitForSeconds{0.2f};
    ShowB();
}

void Character::ShowB() {
    for (const Ref<Rigidbody>& body : radRigs) {
        if (body) body->SetIsKinematic(false);
    }
}

void Character::ShowEffect(int32_t) {}
