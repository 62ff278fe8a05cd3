/*
 * Looks up the character a struck object belongs to through its Rag.
 */
#include "game/combatants/Rag.h"

#include "game/combatants/Character.h"

Character* CharacterOf(const engine::GameObject* struck) {
    if (!struck) return nullptr;
    const Rag* rag = struck->GetComponent<Rag>();
    return rag ? rag->character.Get() : nullptr;
}
