// The fight scene. Until the game's own objects land it holds a stand-in: a camera over a track
// of segments and a drone that wanders on the gameplay generator, so headless runs exercise the
// frame loop and the seed.
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"

namespace voltwing::content {
namespace {

using namespace engine;

class Wanderer : public Behaviour {
public:
    float speed = 4;

    void Start() override { PickGoal(); }
    void Update() override {
        Vector3 p = transform()->position();
        Vector3 next = Vector3::MoveTowards(p, goal_, speed * Time::deltaTime());
        transform()->SetPosition(next);
        if (Vector3::Distance(next, goal_) < 0.01f) PickGoal();
    }

private:
    void PickGoal() { goal_ = {Random::Range(-5.0f, 5.0f), Random::Range(0.0f, 3.0f), 10}; }
    Vector3 goal_{0, 0, 10};
};

void Show(GameObject* object, MeshPtr mesh, const Color& color) {
    object->AddComponent<MeshFilter>()->sharedMesh = std::move(mesh);
    object->AddComponent<MeshRenderer>()->material().SetColor(color);
}

void BuildMain() {
    GameObject* camera = GameObject::Create("Main Camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<Camera>();
    camera->transform()->SetPosition({0, 3, -8});
    camera->transform()->LookAt(Vector3{0, 1, 10});

    GameObject* track = GameObject::Create("Track");
    for (int i = 0; i < 4; ++i) {
        GameObject* segment = GameObject::Create("Segment", track->transform());
        segment->transform()->SetLocalPosition({0, -1, 20.0f * static_cast<float>(i)});
        segment->transform()->SetLocalScale({12, 0.2f, 19});
        Show(segment, Mesh::Cube(),
             i % 2 ? Color(0.22f, 0.26f, 0.34f) : Color(0.28f, 0.32f, 0.40f));
    }
    GameObject* drone = GameObject::Create("Drone");
    drone->AddComponent<Wanderer>();
    Show(drone, Mesh::Sphere(), Color(1.0f, 0.55f, 0.15f));
}

const bool registered = [] {
    SceneManager::RegisterScene("Main", BuildMain);
    SceneManager::SetStartScene("Main");
    return true;
}();

}  // namespace
}  // namespace voltwing::content
