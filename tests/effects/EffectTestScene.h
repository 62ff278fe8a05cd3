/*
 * EffectScene puts library, pool and manager on one object, and tests then start effects by
 * library name through EffectManager. AddTemplate gives each probe the scene's log, so the calls
 * made on a template and on its copies land in one ordered list that Count searches. Live and the
 * pool helpers read the manager's list and the pool's map directly, which lets a test tell a
 * running effect from a parked one. Templates have to be added before an effect of their name is
 * started.
 */
#pragma once
// A small effect scene for tests: a manager object with library and pool, probe templates that
// record the calls they get, and helpers to read the manager's lists.
#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "effects/EffectGeneric.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectManager.h"
#include "effects/EffectPool.h"
#include "engine/core/GameObject.h"
#include "engine/testing/TestWorld.h"

namespace effects_test {

using EffectControl::EffectArgs;
using EffectControl::EffectManager;
using engine::GameObject;
using engine::Ref;
using engine::Transform;

struct CallLog {
    std::vector<std::string> lines;
    void Clear() { lines.clear(); }
};

// Records every call as "<op>" (with the frame for per-frame calls) into a log shared by the
// template and all its instances.
class ProbeEffect : public EffectControl::EffectGeneric {
public:
    std::shared_ptr<CallLog> log;
    bool despawnOnPlay = false;  // ends itself through the worker timer

    void Note(const std::string& what) {
        // A probe whose log was never set stays silent; AddTemplate is what sets it.
        if (log) log->lines.push_back(what);
    }
    void ManagerInitialize() override { Note("ManagerInitialize"); }
    void Initialize(EffectArgs args) override {
        // Parent and active state are read before the base call, so the line shows the object as
        // the caller left it. An inactive probe under "Target" logs "Initialize active=false
        // parent=Target".
        Transform* parent = transform()->parent();
        Note(fmt::format("Initialize active={} parent={}", gameObject()->activeSelf(),
                         parent ? parent->gameObject()->name() : "none"));
        EffectGeneric::Initialize(std::move(args));
    }
    void Play() override {
        Note(fmt::format("Play active={}", gameObject()->activeSelf()));
        EffectGeneric::Play();
        // Runs after the base Play, so the base start is complete when the despawn is requested.
        if (despawnOnPlay) AutoDespawn();
    }
    void Finish() override {
        Note("Finish");
        EffectGeneric::Finish();
    }
    void Modify(EffectArgs args) override {
        Note("Modify");
        EffectGeneric::Modify(std::move(args));
    }
    void EffectUpdate() override {
        Note("Update");
        EffectGeneric::EffectUpdate();
    }
    // Like ManagerInitialize, this only logs and does not call the base version.
    void EffectLateUpdate() override { Note("Late"); }

    void CallAutoDespawn() { AutoDespawn(); }
};

// AddTemplate copies these one by one, so a new field here also needs a line there.
struct TemplateSettings {
    bool maintain = true;
    float despawnCountdown = 0;
    bool finishWhenLostTarget = false;
    bool detachWhenFinish = false;
    bool followPosition = false;
    bool followRotation = false;
};

class EffectScene {
public:
    explicit EffectScene(float frameTime = 0.125f) : tw(frameTime) {
        managerObject = GameObject::Create("Effects");
        library = managerObject->AddComponent<EffectControl::EffectLibrary>();
        pool = managerObject->AddComponent<EffectControl::EffectPool>();
        // Attached last, so library and pool are already on the object.
        manager = managerObject->AddComponent<EffectManager>();
    }

    // Returns the template itself, not a running copy; use Live to get the copies.
    ProbeEffect* AddTemplate(const std::string& name, TemplateSettings settings = {}) {
        GameObject* t = GameObject::CreateTemplate(name);
        auto* e = t->AddComponent<ProbeEffect>();
        e->log = log;
        e->maintain = settings.maintain;
        e->despawnCountdown = settings.despawnCountdown;
        e->FinishWhenLostTarget = settings.finishWhenLostTarget;
        e->DetachWhenFinish = settings.detachWhenFinish;
        e->followPosition = settings.followPosition;
        e->followRotation = settings.followRotation;
        library->library.Set(name, Ref<EffectControl::Effect>(e));
        return e;
    }

    Transform* MakeTarget(const std::string& name = "Target",
                          engine::Vector3 position = engine::Vector3(0, 0, 0)) {
        Transform* t = GameObject::Create(name)->transform();
        t->SetPosition(position);
        return t;
    }

    // Counts list entries as they stand, including empty references that Live would skip.
    size_t LiveCount() const { return manager->effects().size(); }
    // Live effects of one library name.
    std::vector<ProbeEffect*> Live(const std::string& name) const {
        std::vector<ProbeEffect*> out;
        for (const auto& e : manager->effects()) {
            // An effect of another class still takes a slot, as a null pointer, so the size counts
            // by name alone.
            if (e && e->Name() == name) out.push_back(dynamic_cast<ProbeEffect*>(e.Get()));
        }
        return out;
    }
    size_t PooledCount(const std::string& name) const {
        auto it = pool->pool().find(name);
        return it == pool->pool().end() ? 0 : it->second.size();
    }
    bool IsPooled(const EffectControl::Effect* e) const {
        // Searches only under the effect's own name, then compares addresses, so another pooled
        // copy of that name does not count.
        auto it = pool->pool().find(e->Name());
        if (it == pool->pool().end()) return false;
        for (const auto& p : it->second) {
            if (p.Get() == e) return true;
        }
        return false;
    }
    size_t Count(const std::string& line) const {
        size_t n = 0;
        // Compares whole lines: "Play" finds nothing, because Play logs "Play active=true" or
        // "Play active=false".
        for (const auto& l : log->lines) n += l == line ? 1 : 0;
        return n;
    }

    // Declared first, so the world exists before the constructor body creates objects and is
    // destroyed after the other members.
    engine::testing::TestWorld tw;
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    GameObject* managerObject = nullptr;
    EffectControl::EffectLibrary* library = nullptr;
    EffectControl::EffectPool* pool = nullptr;
    EffectManager* manager = nullptr;
};

}  // namespace effects_test
