#pragma once
// The look of the fight's templates and scenery: procedural meshes with their colours, each mesh
// built once and shared by every copy, so that copies draw in one instanced call. The template
// builders (Combatants, Weapons, SceneTrack) call these on the parts they have placed; a look
// adds renderers to the part and, for further colours, to children named "Look".
#include <cstdint>

#include "engine/core/GameObject.h"

namespace engine {
class LineRenderer;
}

namespace voltwing::content::looks {

// ---- combatants (each faces +z unless said otherwise)
void FighterHull(engine::GameObject* hull);    // fuselage, cockpit, engines, tail
void FighterWings(engine::GameObject* wings);  // swept wings with glowing tips
void EnemyNormal(engine::GameObject* on);      // a green strider: an eyed core, four swept blades
void EnemyHurt(engine::GameObject* on);        // the same strider, white hot
void Boss(engine::GameObject* hull);           // faces -z: the fighter
void Desk(engine::GameObject* on);             // the desk the boss holds and throws

// ---- weapons
// A glowing pod trailing its flight; answers the lines, off until fired, that draw its ray and
// the feed from the fighter to it.
struct BeamLines {
    engine::LineRenderer* ray = nullptr;
    engine::LineRenderer* feed = nullptr;
};
BeamLines BeamEmitter(engine::GameObject* emitter);
void Missile(engine::GameObject* hull);           // along the hull's y
void Prop(engine::GameObject* on, int32_t kind);  // 1 spread, 2 explosive, 3 huge

// ---- scenery, in a segment's or room's own space
void TrackSegment(engine::Transform* segment, float floorY, float width, float length);
void BossRoom(engine::Transform* room, float floorY);

}  // namespace voltwing::content::looks
