#pragma once
// Marks a collider part of a character (a rag-doll bone): weapons and props find the character
// they touched through the Rag on the struck collider's object.
#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"

class Character;

class Rag : public engine::Behaviour {
public:
    engine::Ref<Character> character;  // the owning character, set on the template
};

// The character behind a struck object, or null when it has no Rag or its Rag names none.
Character* CharacterOf(const engine::GameObject* struck);
