#include "content/fight/SceneTrack.h"

#include <string>
#include <vector>

#include "content/fight/Looks.h"
#include "engine/core/Behaviour.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace voltwing::content {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Mesh;
using engine::MeshPtr;
using engine::Transform;
using engine::Vector3;

// World height of the floor: below the fighter's box (it has no collider anyway).
constexpr float kFloorY = -14;
// Height of the segments' origins. The boss room sits 20 below the front segment's origin and the
// boss 3 above the room's, so this puts the boss level with the fighter.
constexpr float kSegmentY = 17;
constexpr float kRoomY = kSegmentY - 20;
constexpr float kRoomLength = 400;

GameObject* Piece(const std::string& name, Transform* parent, MeshPtr mesh, const Color& color,
                  const Vector3& position, const Vector3& scale) {
    GameObject* go = GameObject::Create(name, parent);
    go->transform()->SetLocalPosition(position);
    go->transform()->SetLocalScale(scale);
    go->AddComponent<engine::MeshFilter>()->sharedMesh = std::move(mesh);
    go->AddComponent<engine::MeshRenderer>()->material().SetColor(color);
    return go;
}

// One segment: a floor with side rails, lines across it and towers beside it, so the flow of the
// world reads in a window.
Transform* Segment(int32_t index, Transform* root, const TrackSetup& setup) {
    GameObject* seg = GameObject::Create("Track" + std::to_string(index), root);
    seg->transform()->SetLocalPosition(
        {0, kSegmentY, setup.segmentLength * static_cast<float>(index)});
    const float mid = setup.segmentLength / 2;
    const Color floor = index % 2 ? Color(0.16f, 0.19f, 0.26f) : Color(0.20f, 0.23f, 0.31f);
    Piece("Floor", seg->transform(), Mesh::Cube(), floor, {0, kFloorY - kSegmentY, mid},
          {setup.width, 0.5f, setup.segmentLength});
    for (float side : {-1.0f, 1.0f}) {
        Piece("Rail", seg->transform(), Mesh::Cube(), Color(0.35f, 0.75f, 1.0f),
              {side * setup.width / 2, kFloorY - kSegmentY + 1, mid}, {1, 2, setup.segmentLength});
    }
    looks::TrackSegment(seg->transform(), kFloorY - kSegmentY, setup.width, setup.segmentLength);
    return seg->transform();
}

// The boss's arena, arriving over the track: its floor lies above the track's rails and its
// walls stand higher than the towers, so none of the track shows through (nor fights with the
// floor for the same depth).
Transform* BossRoom(Transform* root, const TrackSetup& setup) {
    GameObject* room = GameObject::Create("BossRoom", root);
    room->transform()->SetLocalPosition({0, kRoomY, 0});
    const Color wall(0.22f, 0.08f, 0.17f);
    constexpr float kRaise = 2.3f;  // the rails stand 2 above the track's floor
    constexpr float kWall = 50;
    const float floorTop = kFloorY - kRoomY + kRaise;
    Piece("BossFloor", room->transform(), Mesh::Cube(), Color(0.2f, 0.08f, 0.15f),
          {0, floorTop - 0.25f, 0}, {120, 0.5f, kRoomLength});
    for (float side : {-1.0f, 1.0f}) {
        Piece("BossWall", room->transform(), Mesh::Cube(), wall,
              {side * 60, floorTop + kWall / 2, 0}, {1, kWall, kRoomLength});
    }
    Piece("BossBack", room->transform(), Mesh::Cube(), wall,
          {0, floorTop + kWall / 2, kRoomLength / 2}, {120, kWall, 1});
    // A ramp up from the track's floor between its rails, so that the room rides in as a hall
    // the track leads into rather than a slab with a step across it. The rails meet the room's
    // floor at its edge, where they stand almost as high.
    constexpr float kRamp = 30;
    const float trackTop = kFloorY - kRoomY + 0.25f;
    const float rise = floorTop - trackTop;
    const float slope = engine::Mathf::Atan2(rise, kRamp) * engine::Mathf::Rad2Deg;
    GameObject* ramp =
        Piece("BossRamp", room->transform(), Mesh::Cube(), Color(0.2f, 0.08f, 0.15f),
              {0, trackTop + rise / 2 - 0.25f, -kRoomLength / 2 - kRamp / 2},
              {setup.width - 2, 0.5f, engine::Mathf::Sqrt(kRamp * kRamp + rise * rise)});
    ramp->transform()->SetLocalEulerAngles({-slope, 0, 0});
    looks::BossRoom(room->transform(), floorTop + 0.05f);
    room->SetActive(false);
    return room->transform();
}

// Hides the segments that lie wholly within the boss room or beyond it: its floor and walls
// cover them anyway, and a software renderer pays for every hidden pixel it rejects.
class TrackUnderRoom : public engine::Behaviour {
public:
    std::vector<engine::Ref<GameObject>> segments;
    engine::Ref<Transform> room;

    void LateUpdate() override {
        const bool up = room && room->gameObject()->activeInHierarchy();
        const float front = up ? room->position().z - kRoomLength / 2 : 0;
        for (const auto& segment : segments) {
            if (!segment) continue;
            const bool covered = up && segment->transform()->position().z >= front;
            if (segment->activeSelf() == covered) segment->SetActive(!covered);
        }
    }
};

}  // namespace

BackgroundManager* BuildTrack(const TrackSetup& setup) {
    GameObject* root = GameObject::Create("Background");
    auto* back = root->AddComponent<BackgroundManager>();
    back->distanceBt = setup.segmentLength;
    for (int32_t i = 0; i < setup.segments; ++i) {
        back->backList.emplace_back(Segment(i, root->transform(), setup));
    }
    back->bossRoom = engine::Ref<Transform>(BossRoom(root->transform(), setup));
    auto* cover = root->AddComponent<TrackUnderRoom>();
    for (const auto& segment : back->backList) cover->segments.emplace_back(segment->gameObject());
    cover->room = back->bossRoom;
    return back;
}

}  // namespace voltwing::content
