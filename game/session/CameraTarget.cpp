/*
 * Looks up the fighter's target afresh each frame; without one the aim transform stays where it
 * is.
 */
#include "game/session/CameraTarget.h"

#include "engine/core/Math.h"
#include "game/combatants/Player.h"
#include "game/session/GamesManager.h"

void CameraTarget::Update() {
    enermy.Reset();
    GamesManager* games = GamesManager::Instance();
    Player* fighter = games ? games->player.Get() : nullptr;
    if (fighter && fighter->TarEnermy) enermy = fighter->TarEnermy->targetP;
    if (!target || !enermy) return;
    // From 10 units away this leaves 9, then 8.1.
    target->SetPosition(engine::Vector3::Lerp(target->position(), enermy->position(), 0.1f));
}
