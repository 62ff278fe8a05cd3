/*
 * Builds the objects that the physics tests act on and records the callbacks those objects
 * receive. The box and sphere makers create an object, place it and give it a collider but no
 * Rigidbody, which AddBody or the test adds when one is needed. Attached to an object, one
 * behaviour turns contact callbacks into strings that can be compared or counted, and the other
 * shifts the object through its transform.
 */
#pragma once
// Small scene pieces shared by the physics tests.
#include <string>
#include <vector>

#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

namespace engine::physics_test {

// Writes "<kind>:<other object>" for each contact or trigger event it receives.
class Recorder : public Behaviour {
public:
    std::vector<std::string> events;
    // Grows together with the CollisionEnter entries in events, so the n-th element here belongs
    // to the n-th such entry.
    std::vector<Collision> enters;

    void OnCollisionEnter(const Collision& c) override {
        Note("CollisionEnter", c.gameObject());
        enters.push_back(c);
    }
    void OnCollisionStay(const Collision& c) override { Note("CollisionStay", c.gameObject()); }
    void OnCollisionExit(const Collision& c) override { Note("CollisionExit", c.gameObject()); }
    void OnTriggerEnter(Collider& c) override { Note("TriggerEnter", c.gameObject()); }
    void OnTriggerStay(Collider& c) override { Note("TriggerStay", c.gameObject()); }
    void OnTriggerExit(Collider& c) override { Note("TriggerExit", c.gameObject()); }

    int Count(const std::string& kind) const {
        int n = 0;
        // rfind from position 0 can match only at the front, so this is a prefix test. The colon
        // keeps "Collision" from counting "CollisionEnter:box".
        for (const auto& e : events) n += e.rfind(kind + ":", 0) == 0 ? 1 : 0;
        return n;
    }

private:
    void Note(const char* kind, GameObject* other) {
        events.push_back(std::string(kind) + ":" + (other ? other->name() : "?"));
    }
};

// Moves its object by its transform every frame, like gameplay-driven shots.
class Mover : public Behaviour {
public:
    Vector3 velocity;
    void Update() override { transform()->Translate(velocity * Time::deltaTime(), Space::World); }
};

enum class BodyKind { None, Kinematic, Dynamic };

// Returns null for None, so check the result before using it. Both other kinds get no gravity and
// frozen axes, and differ only in the kinematic flag.
inline Rigidbody* AddBody(GameObject* go, BodyKind kind) {
    if (kind == BodyKind::None) return nullptr;
    auto* rb = go->AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetIsKinematic(kind == BodyKind::Kinematic);
    // Driven by its transform: the solver must not push it around.
    rb->SetConstraints(RigidbodyConstraints::FreezeAll);
    return rb;
}

inline GameObject* MakeBox(const std::string& name, const Vector3& pos, const Vector3& size,
                           Transform* parent = nullptr) {
    GameObject* go = GameObject::Create(name, parent);
    go->transform()->SetPosition(pos);
    go->AddComponent<BoxCollider>()->SetSize(size);
    return go;
}

inline GameObject* MakeSphere(const std::string& name, const Vector3& pos, float radius,
                              Transform* parent = nullptr) {
    GameObject* go = GameObject::Create(name, parent);
    go->transform()->SetPosition(pos);
    go->AddComponent<SphereCollider>()->SetRadius(radius);
    return go;
}

}  // namespace engine::physics_test
