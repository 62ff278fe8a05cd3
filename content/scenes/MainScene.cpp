// The fight scene. Until the game's own objects land it holds a stand-in: a camera over a track
// of segments and a drone that wanders on the gameplay generator, so headless runs exercise the
// frame loop and the seed.
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"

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

void BuildMain() {
    GameObject* camera = GameObject::Create("Main Camera");
    camera->SetTag("MainCamera");
    camera->transform()->SetPosition({0, 3, -8});

    GameObject* track = GameObject::Create("Track");
    for (int i = 0; i < 4; ++i) {
        GameObject* segment = GameObject::Create("Segment", track->transform());
        segment->transform()->SetLocalPosition({0, -1, 20.0f * static_cast<float>(i)});
    }
    GameObject* drone = GameObject::Create("Drone");
    drone->AddComponent<Wanderer>();
}

const bool registered = [] {
    SceneManager::RegisterScene("Main", BuildMain);
    SceneManager::SetStartScene("Main");
    return true;
}();

}  // namespace
}  // namespace voltwing::content
