/*
 * Runs one enemy, ordinary or boss (isUniq), on top of Character. Each Update places or turns it,
 * asks CreateBullet for a shot when the fight allows one, and lets an ordinary enemy wander. The
 * boss's ring pattern is a chain of coroutines started by BossShoot: FireWait, then FireRepeat,
 * which launches one FireTurbine volley after another, with FirRound for rounds of several rings.
 * The hit and death hooks swap the hurt look, start the boss's fury and take the dead off the
 * EnermyManager's list. Animation events then carry the fury through its steps.
 */
#include "game/combatants/Enermy.h"

#include <algorithm>
#include <string>

#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "game/combatants/Player.h"
#include "game/hud/MainUI.h"
#include "game/session/BackgroundManager.h"
#include "game/session/EnermyManager.h"
#include "game/session/GamesManager.h"
#include "game/weapons/Bullet.h"
#include "game/weapons/BulletManager.h"
#include "game/weapons/Bullets.h"

using namespace engine;

namespace {

// Where the boss rides relative to the boss room.
const Vector3 kBossOffset{0, 3, -150};

Transform* ShotParent() {
    BulletManager* shots = BulletManager::Instance();
    return shots ? shots->transform() : nullptr;
}

// The step of a ring: 360 divided by the count in whole degrees (the remainder is dropped).
Quaternion RingStep(int32_t count) {
    // Whole-number division: a count of 7 gives 51 degrees, so seven steps turn 357. The count
    // must not be zero, which both callers check first, and above 360 the step becomes 0.
    return Quaternion::AngleAxis(static_cast<float>(360 / count), Vector3::forward);
}

}  // namespace

void Enermy::Awake() {
    RegisterAnimationEvent("ChangeStatusStepTwo", [this] { ChangeStatusStepTwo(); });
    RegisterAnimationEvent("ThrowDesk", [this] { ThrowDesk(); });
    RegisterAnimationEvent("ChangeStatusStepThree", [this] { ChangeStatusStepThree(); });
}

void Enermy::Start() {
    // The game manager knows the fighter: no search of the scene for every enemy that arrives.
    if (GamesManager* games = GamesManager::Instance()) mPlayer = games->GetPlayer();
    DoInStart();
    // Adds a random delay of up to five seconds to the cooldown itself, so enemies that arrive
    // together drift apart in their firing, and the extra applies to later shots too.
    BulletCreateCD += Random::Range(0.0f, 5.0f);
}

void Enermy::Update() {
    DoInEnemyUpdate();
    DoInUpdate();
    if (isDied) return;
    // A zero clock marks a new wander period: the index is drawn once here and kept until the
    // clock passes randomTimeDelta and is reset below.
    if (curTimeDelta == 0) curRandomIndex = Random::Range(2, 6);
    if (!mPlayer && TarEnermy) mPlayer = TarEnermy->GetComponent<Player>();
    if (!mPlayer || isUniq) return;
    curTimeDelta += Time::deltaTime();
    if (curTimeDelta > randomTimeDelta) {
        curTimeDelta = 0;
        return;
    }
    if (gameObject() != mPlayer->GetLookAtEnemy()) {
        if (enemyCanMove) CheckPlayerMove(curRandomIndex);
    } else {
        Move({0, 0});
    }
}

// Maps the index to a quadrant: 2 gives positive x and y, 3 negative x and positive y, 4 both
// negative, 5 positive x and negative y. The step inside it is drawn afresh on each call, so the
// path jitters but keeps its general heading.
void Enermy::CheckPlayerMove(int32_t index) {
    if (isDied) return;
    float lx = 0, hx = 0, ly = 0, hy = 0;
    switch (index) {
        case 2:
            lx = 0, hx = 1, ly = 0, hy = 1;
            break;
        case 3:
            lx = -1, hx = 0, ly = 0, hy = 1;
            break;
        case 4:
            lx = -1, hx = 0, ly = -1, hy = 0;
            break;
        case 5:
            lx = 0, hx = 1, ly = -1, hy = 0;
            break;
        default:
            return;
    }
    const float x = Random::Range(lx, hx);
    const float y = Random::Range(ly, hy);
    Move({x, y});
}

void Enermy::DoInEnemyUpdate() {
    Character* target = TarEnermy.Get();
    if (!target || target->isDied || isDied) return;
    EnermyManager* em = EnermyManager::Instance();
    // The boss does not steer itself: it is placed relative to the room each time, so it travels
    // with the room.
    if (isUniq) {
        BackgroundManager* back = BackgroundManager::Instance();
        if (back && back->bossRoom)
            transform()->SetPosition(back->bossRoom->position() + kBossOffset);
    } else {
        transform()->LookAt(*target->transform());
        if (GetIsInScreen()) {
            const float d =
                Vector3::Distance(target->transform()->position(), transform()->position());
            const float limitz = em ? em->limitz : 5;
            if (d >= limitz && mPlayer) {
                // With limitz at its fallback of 5, the enemy the fighter looks at closes in until
                // it is nearer than 5 units, while the others stop once nearer than 7.5.
                const bool aimedAt = gameObject() == mPlayer->GetLookAtEnemy();
                if (aimedAt || d >= limitz * 1.5f) {
                    transform()->SetPosition(transform()->position() +
                                             transform()->forward() * (Speed * Time::deltaTime()));
                }
            }
        }
    }
    GamesManager* gm = GamesManager::Instance();
    if (gm && gm->GetIsGameStart() && em && em->isAttackOpen && canShoot) CreateBullet();
}

void Enermy::DoInCB() {
    Character::DoInCB();
    enemyCanMove = false;
    if (!isUniq) Move({0, 0});
    Invoke([this] { SetCanMove(); }, 0.2f);
}

void Enermy::SetCanMove() {
    enemyCanMove = true;
}

void Enermy::DoInHitting() {
    Character::DoInHitting();
    if (!isUniq) {
        if (cpNormal) cpNormal->SetActive(false);
        if (cpHurt) cpHurt->SetActive(true);
        // A new hit restarts the timer; otherwise the older one would hide cpHurt too early.
        if (countSeconds_) StopCoroutine(countSeconds_);
        countSeconds_ = StartCoroutine(CountSecondsCrountine());
        if (am) am->Play();
        return;
    }
    // Fury begins once, when hit points are at half or below (25 of 50), and needs an animator.
    // DoInEnemyUpdate then asks for no shots until ChangeStatusStepThree sets canShoot again.
    if (!isFury && static_cast<float>(HP) * 0.5f >= static_cast<float>(curHp) && animator) {
        isFury = true;
        canShoot = false;
        animator->SetBool("isFury", true);
    }
}

IEnumerator Enermy::CountSecondsCrountine() {
    co_await WaitForSeconds{_t};
    if (cpNormal) cpNormal->SetActive(true);
    if (cpHurt) cpHurt->SetActive(false);
}

void Enermy::DoInDying() {
    // This hook runs before isDied is set, and again when a dead character is hit, so the check
    // keeps the coins, the list and the push from being handled twice.
    if (isDied) return;
    MainUI* ui = MainUI::Instance();
    if (ui) {
        ui->UpdateCoins();
        ui->UpdateBtn();
    }
    if (EnermyManager* em = EnermyManager::Instance()) {
        auto& list = em->enermies;
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const Ref<GameObject>& g) { return g == gameObject(); });
        if (it != list.end()) list.erase(it);
        if (ui) ui->UpdateEnemyNums(static_cast<int32_t>(list.size()));
    }
    Character::DoInDying();
    if (animator) return;
    Rigidbody* body = radRigs.empty() ? nullptr : radRigs[0].Get();
    if (body) {
        if (Character* target = TarEnermy.Get()) {
            const Vector3 me = transform()->position();
            const Vector3 them = target->transform()->position();
            // Pushes the body away from the target on x and y: an enemy at x 3 with its target at
            // x 1 gets +100. The z push is fixed.
            body->AddForce(
                {me.x > them.x ? 100.0f : -100.0f, me.y > them.y ? 100.0f : -100.0f, -500.0f});
        }
        const float r1 = Random::Range(0.0f, 1.0f);
        const float r2 = Random::Range(0.0f, 1.0f);
        body->AddTorque({r1 > 0.5f ? 50.0f : -50.0f, r2 > 0.5f ? 50.0f : -50.0f, 50.0f});
    }
    for (const Ref<BoxCollider>& box : boxes) {
        if (box) box->SetEnabled(false);
    }
}

void Enermy::ChangeStatusStepTwo() {
    if (animator) animator->SetBool("isPush", true);
}

void Enermy::ThrowDesk() {
    if (desk) desk->SetActive(false);
    if (!deskPre) return;
    GameObject* thrown = engine::Instantiate(deskPre, ShotParent(), false);
    thrown->transform()->SetPosition(shootP ? shootP->position() : transform()->position());
    if (auto* b = thrown->GetComponent<Bullet>()) {
        b->SetExtra();
        b->SetTarget(TarEnermy.Get(), BulletMoveV, BulletMaxMoveV, gameObject()->layer() + 2,
                     BulletEffectName(), damage, 0, false);
    }
}

void Enermy::ChangeStatusStepThree() {
    // Restarting the clock makes the first shot after the change wait a full cooldown.
    currnetTime = 0;
    canShoot = true;
    if (animator) animator->SetBool("isChange", true);
}

std::string Enermy::BulletEffectName() const {
    return "Bullet" + std::to_string(bulletCount);
}

GameObject* Enermy::NewShot() {
    if (bullets.empty()) return nullptr;
    const Ref<GameObject>& shot = bullets[Random::Range(0, static_cast<int>(bullets.size()))];
    if (!shot) return nullptr;
    return engine::Instantiate(shot, ShotParent(), false);
}

void Enermy::CreateBullet() {
    if (!isActived || isDied || currnetTime <= BulletCreateCD) return;
    if (!isUniq) {
        EnermyManager* em = EnermyManager::Instance();
        const float attackDis = em ? em->attackDis : 25;
        if (!TarEnermy || Vector3::Distance(transform()->position(),
                                            TarEnermy->transform()->position()) > attackDis) {
            return;
        }
    }
    DoInCB();
    // A bulletCount other than 1 still runs the hook and restarts the cooldown, but makes no shot
    // here.
    if (bulletCount == 1) TrueShoot();
    currnetTime = 0;
}

void Enermy::TrueShoot() {
    GameObject* shot = NewShot();
    if (!shot) return;
    shot->transform()->SetPosition(shootP ? shootP->position() : transform()->position());
    if (auto* cluster = shot->GetComponent<Bullets>()) {
        cluster->SetTarget(TarEnermy.Get(), BulletMoveV, BulletMaxMoveV, gameObject()->layer() + 2,
                           BulletEffectName(), damage, isUniq ? -1 : 0);
    }
}

void Enermy::BossShoot() {
    EnermyManager* em = EnermyManager::Instance();
    if (em && em->isAttackOpen) StartCoroutine(FireWait());
}

IEnumerator Enermy::FireWait() {
    EnermyManager* em = EnermyManager::Instance();
    const float wait = em ? em->bossWaitTime : 0;
    co_await WaitForSeconds{wait};
    StartCoroutine(FireRepeat());
}

IEnumerator Enermy::FireRepeat() {
    // Off screen the volley waits for the boss to come back; only the end of the fight or the
    // boss's death ends the pattern (the volley's own check below).
    while (!isActived && !isDied) {
        GamesManager* gm = GamesManager::Instance();
        if (!gm || !gm->GetIsGameStart()) break;
        co_await NextFrame;
    }
    // The volley runs beside this routine, so bulletsBornDur counts from its start, not its end. A
    // volley that lasts longer than that overlaps the next one.
    StartCoroutine(FireTurbine());
    EnermyManager* em = EnermyManager::Instance();
    if (!em) co_return;
    const float wait = em->bulletsBornDur;
    co_await WaitForSeconds{wait};
    StartCoroutine(FireRepeat());
}

IEnumerator Enermy::FireTurbine() {
    GamesManager* gm = GamesManager::Instance();
    EnermyManager* em = EnermyManager::Instance();
    if (!gm || !gm->GetIsGameStart() || isDied || !em) {
        // This ends more than the volley: FireRepeat and any FirRound run on the same behaviour
        // and are stopped with it.
        StopAllCoroutines();
        co_return;
    }
    // A count of zero fires nothing (and has no step to divide by).
    const int32_t count = em->hugeRN;
    if (count <= 0) co_return;
    const float hugeDur = em->hugeDur;
    const float grow = em->hugeRA;
    const int32_t rings = em->smallN;
    const Quaternion step = RingStep(count);
    Transform* muzzle = shootP ? shootP.Get() : transform();
    // Read once: later centres turn from this direction by the step, while the muzzle's position
    // is read anew each time. The pattern therefore moves with the boss but does not turn with it.
    Vector3 direction = muzzle->up();
    float distance = em->hugeR;
    for (int32_t i = 0; i < count; ++i) {
        muzzle = shootP ? shootP.Get() : transform();
        const Vector3 centre = muzzle->position() + direction * distance;
        // A round of one ring fires it at once and only waits afterwards: no routine (and no
        // routine frame to allocate) is needed for it.
        if (rings > 1) {
            StartCoroutine(FirRound(rings, centre));
        } else if (rings == 1) {
            if (EnermyManager* now = EnermyManager::Instance()) {
                RingAim aim = AimRings(*now);
                FireRing(centre, aim);
            }
        }
        co_await WaitForSeconds{hugeDur};
        // Turning and growing together draw a spiral: with hugeRN 4, hugeR 10 and hugeRA 1, the
        // centres lie at 0, 90, 180 and 270 degrees, 10, 11, 12 and 13 units out.
        direction = step * direction;
        distance += grow;
    }
}

// Copies the ring settings at the moment of the call, so later changes to them do not alter a
// round already running. A count of zero gets the identity step, because RingStep would divide by
// it, and FireRing then makes no shots.
Enermy::RingAim Enermy::AimRings(const EnermyManager& em) const {
    const Transform* muzzle = shootP ? shootP.Get() : transform();
    RingAim aim;
    aim.count = em.smallRN;
    aim.grow = em.smallRA;
    aim.step = aim.count > 0 ? RingStep(aim.count) : Quaternion::identity;
    aim.direction = muzzle->up();
    aim.distance = em.smallR;
    return aim;
}

// The aim is changed through the reference, so each ring of a round goes on where the last one
// ended. After 7 shots the direction has turned 357 degrees, and the next ring starts there, seven
// times aim.grow further out.
void Enermy::FireRing(const Vector3& creatPoint, RingAim& aim) {
    for (int32_t j = 0; j < aim.count; ++j) {
        const Vector3 point = creatPoint + aim.direction * aim.distance;
        CreateBossBullet(point, point);
        aim.direction = aim.step * aim.direction;
        aim.distance += aim.grow;
    }
}

IEnumerator Enermy::FirRound(int32_t number, Vector3 creatPoint) {
    EnermyManager* em = EnermyManager::Instance();
    if (!em) co_return;
    const float wait = em->smallDur;
    RingAim aim = AimRings(*em);
    for (int32_t i = 0; i < number; ++i) {
        FireRing(creatPoint, aim);
        co_await WaitForSeconds{wait};
    }
}

void Enermy::CreateBossBullet(Vector3, Vector3 creatPoint) {
    GameObject* shot = NewShot();
    if (!shot) return;
    shot->transform()->SetRotation(Quaternion::Euler({0, -180, 0}));
    shot->transform()->SetPosition(creatPoint);
    // A ring template may carry its bullet on a child (a cluster of one).
    if (auto* b = shot->GetComponentInChildren<Bullet>()) {
        b->SetTarget(TarEnermy.Get(), BulletMoveV, BulletMaxMoveV, gameObject()->layer() + 2,
                     BulletEffectName(), damage, isUniq ? -1 : 0, false);
    }
}
