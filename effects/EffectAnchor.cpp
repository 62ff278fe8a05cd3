/*
 * Turns an anchor value into a printable name, or into the transform that stands for that point on
 * a body. Both functions are switches without a default, so a new enumerator needs a case in each;
 * without one it drops past the switch to the empty name or the empty handle.
 */
#include "effects/EffectAnchor.h"

// A value outside the enumeration, such as a cast integer, gives an empty string and not null.
const char* EffectAnchorEnumName(EffectAnchorEnum anchor) {
    switch (anchor) {
        case EffectAnchorEnum::Root:
            return "Root";
        case EffectAnchorEnum::Head:
            return "Head";
        case EffectAnchorEnum::LeftHand:
            return "LeftHand";
        case EffectAnchorEnum::RightHand:
            return "RightHand";
        case EffectAnchorEnum::LeftFoot:
            return "LeftFoot";
        case EffectAnchorEnum::RightFoot:
            return "RightFoot";
        case EffectAnchorEnum::LeftBackFoot:
            return "LeftBackFoot";
        case EffectAnchorEnum::RightBackFoot:
            return "RightBackFoot";
        case EffectAnchorEnum::LeftWeapon:
            return "LeftWeapon";
        case EffectAnchorEnum::RightWeapon:
            return "RightWeapon";
        case EffectAnchorEnum::Center:
            return "Center";
        case EffectAnchorEnum::OverHead:
            return "OverHead";
    }
    return "";
}

engine::Ref<engine::Transform> EffectAnchor::GetAnchor(EffectAnchorEnum anchor) const {
    switch (anchor) {
        case EffectAnchorEnum::Root:
            // Root has no slot to fill in: it is the transform of the object carrying this
            // component.
            return engine::Ref<engine::Transform>(transform());
        case EffectAnchorEnum::Head:
            // A slot is handed back as it stands, so an unassigned one yields an empty handle,
            // which EffectGeneric::ResolveAnchor replaces with the target itself.
            return Head;
        case EffectAnchorEnum::LeftHand:
            return LeftHand;
        case EffectAnchorEnum::RightHand:
            return RightHand;
        case EffectAnchorEnum::LeftFoot:
            return LeftFoot;
        case EffectAnchorEnum::RightFoot:
            return RightFoot;
        case EffectAnchorEnum::LeftBackFoot:
            return LeftBackFoot;
        case EffectAnchorEnum::RightBackFoot:
            return RightBackFoot;
        case EffectAnchorEnum::LeftWeapon:
            return LeftWeapon;
        case EffectAnchorEnum::RightWeapon:
            return RightWeapon;
        case EffectAnchorEnum::Center:
            return Center;
        case EffectAnchorEnum::OverHead:
            return OverHead;
    }
    return {};
}
