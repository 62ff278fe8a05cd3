#pragma once
// Named points of a body on which effects are placed.
#include <cstdint>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"

enum class EffectAnchorEnum : int32_t {
    Root = 0,
    Head = 1,
    LeftHand = 2,
    RightHand = 3,
    LeftFoot = 4,
    RightFoot = 5,
    LeftBackFoot = 6,
    RightBackFoot = 7,
    LeftWeapon = 8,
    RightWeapon = 9,
    Center = 10,
    OverHead = 11,
};

const char* EffectAnchorEnumName(EffectAnchorEnum anchor);

class EffectAnchor : public engine::Behaviour {
public:
    // Root is the object carrying this set; the named points may be empty; other values give
    // none. WeaponStart and WeaponEnd have no enumeration value.
    engine::Ref<engine::Transform> GetAnchor(EffectAnchorEnum anchor) const;

    engine::Ref<engine::Transform> Head;
    engine::Ref<engine::Transform> LeftHand;
    engine::Ref<engine::Transform> RightHand;
    engine::Ref<engine::Transform> LeftFoot;
    engine::Ref<engine::Transform> RightFoot;
    engine::Ref<engine::Transform> LeftBackFoot;
    engine::Ref<engine::Transform> RightBackFoot;
    engine::Ref<engine::Transform> LeftWeapon;
    engine::Ref<engine::Transform> RightWeapon;
    engine::Ref<engine::Transform> Center;
    engine::Ref<engine::Transform> OverHead;
    engine::Ref<engine::Transform> WeaponStart;
    engine::Ref<engine::Transform> WeaponEnd;
};
