/*
 * Runs effects from request to return: a request takes an instance from the pool, Update advances
 * it, and the despawn buffer hands it back. effects_ and live_ are parallel lists indexed by an
 * effect's managerIndex_, so they must grow and shrink together. targetSheet_ maps a target and a
 * name to the one maintained effect registered there, and its map nodes are recycled. Finishing an
 * effect marks it and starts its countdown; taking it off the lists is left to ClearDespawnBuffer
 * or, for a destroyed one, to Update.
 */
#include "effects/EffectManager.h"

#include <algorithm>

#include "effects/EffectGeneric.h"
#include "effects/EffectLibrary.h"
#include "effects/EffectPool.h"
#include "effects/Extention.h"
#include "effects/Utility.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/World.h"
#include "engine/platform/OneShotTimer.h"

namespace EffectControl {

using engine::Ref;
using engine::Transform;

Ref<EffectManager> EffectManager::instance_;

EffectManager::EffectManager() : handOver_(std::make_shared<DespawnHandOver>()) {
    effects_.reserve(100);
    live_.reserve(100);
    despawnBuffer_.reserve(10);
}

// A copy takes over the Behaviour part and nothing else: its lists and registrations start empty
// and it gets a hand-over of its own, so it does not share live effects with the source.
EffectManager::EffectManager(const EffectManager& other)
    : engine::Behaviour(other), handOver_(std::make_shared<DespawnHandOver>()) {
    effects_.reserve(100);
    live_.reserve(100);
    despawnBuffer_.reserve(10);
}

EffectManager* EffectManager::Existing() {
    return instance_.Get();
}

// Makes a manager on an object of its own when none exists. Nothing here adds a library or a pool
// to that object, and AddEffect refuses to start effects without them.
EffectManager* EffectManager::Instance() {
    if (EffectManager* m = instance_.Get()) return m;
    engine::GameObject* go = engine::GameObject::Create("EffectManager");
    EffectManager* made = go->AddComponent<EffectManager>();
    instance_ = Ref<EffectManager>(made);
    engine::DontDestroyOnLoad(go);
    return made;
}

void EffectManager::Awake() {
    // instance_ is static and would outlast the world its manager belongs to, so it is emptied
    // when that world ends.
    engine::World::Get().OnEnd([] { instance_.Reset(); });
}

void EffectManager::OnEnable() {
    // The manager enabled last becomes the one that static requests reach.
    instance_ = Ref<EffectManager>(this);
}

void EffectManager::Start() {
    EnsureStarted();
}

// Start-up normally runs before the first frame; a request that arrives earlier runs it first.
void EffectManager::EnsureStarted() {
    if (initialized_) return;
    // Set before the work, so a request made from inside a template's ManagerInitialize does not
    // run the start-up a second time.
    initialized_ = true;
    // Comes first because OnManagerInitialize walks the library found here.
    InitializeAffiliateComponent();
    PrepareActiveContainer();
    PrepareTempTargetContainer();
    OnManagerInitialize();
}

void EffectManager::InitializeAffiliateComponent() {
    library_ = Ref<EffectLibrary>(GetComponent<EffectLibrary>());
    pool_ = Ref<EffectPool>(GetComponent<EffectPool>());
    if (EffectPool* p = pool_.Get()) p->Initialize();
}

void EffectManager::PrepareActiveContainer() {
    if (active_) return;
    active_ = Ref<Transform>(engine::GameObject::Create("Active", transform())->transform());
}

// Requests that give a position and no target move this one shared transform and use it as their
// target. AddEffect takes it away from the effect again after Initialize.
void EffectManager::PrepareTempTargetContainer() {
    if (tempTarget_) return;
    tempTarget_ =
        Ref<Transform>(engine::GameObject::Create("TempTarget", transform())->transform());
}

void EffectManager::OnManagerInitialize() {
    EffectLibrary* lib = library_.Get();
    if (!lib) return;
    // These are the templates in the library, not running instances; an entry without a live
    // template is passed over.
    for (const auto& entry : lib->library) {
        if (Effect* e = entry.second.Get()) e->ManagerInitialize();
    }
}

// ---- per frame -------------------------------------------------------------------------------

// A storm's hundreds of effects, each in blocks of its own, left the pass waiting on memory at
// every one. So it asks for the memory of the effects a few steps ahead: the effect and its own
// transform first (their addresses are in the list), its anchors' blocks once the effect has had
// time to arrive, and the anchors themselves once their blocks have. Only hints, and nothing is
// read of an effect that might have gone. Always inlined: a call that only prefetches looks like
// one without effect, and the compiler drops it.
[[gnu::always_inline]] inline void EffectManager::PrefetchAhead(size_t i) const noexcept {
    // At i = 4 with 20 live effects, this asks for effect 12 and for the anchors of effect 8,
    // whose blocks were asked for at i = 0. Near the end of the list the bounds checks drop the
    // hints.
    constexpr size_t kEffectsAhead = 8, kAnchorsAhead = 4;
    const size_t n = live_.size();
    if (i + kEffectsAhead < n) {
        const LiveEffect& ahead = live_[i + kEffectsAhead];
        __builtin_prefetch(ahead.block);
        // The fields the pass reads close the effect (the general kind's few follow them).
        const char* hot = reinterpret_cast<const char*>(&ahead.effect->Target);
        __builtin_prefetch(hot);
        __builtin_prefetch(hot + 44);
        // Only effects with an update of their own look at their vtable.
        if (ahead.updateFrom == Effect::UpdateFrom::Own) __builtin_prefetch(ahead.effect);
        ahead.self->PrefetchPose();
        ahead.follower.PrefetchBlocks();
    }
    if (i + kAnchorsAhead < n) live_[i + kAnchorsAhead].follower.PrefetchAnchors();
}

void EffectManager::Update() {
    EnsureStarted();
    RegularClearNullTarget();
    deltaTime_ = engine::Time::deltaTime();
    // Length re-read each step: effects started by an effect's own calls run this frame too.
    for (size_t i = 0; i < live_.size(); ++i) {
        PrefetchAhead(i);
        // By value: the list may grow (and move) under an effect's own calls.
        const engine::ControlBlock* block = live_[i].block;
        Effect* effect = live_[i].effect;
        const Effect::UpdateFrom updateFrom = live_[i].updateFrom;
        if (!block || !block->Alive()) {
            // Destroyed behind the manager's back: drop it and look at what moved into its slot.
            RemoveLiveAt(i);
            // At i = 0 this wraps to the largest size_t and the loop's increment brings it back to
            // 0, which unsigned arithmetic defines.
            --i;
            continue;
        }
        // The check comes before the subtraction, so an effect finishes on the frame after its
        // time runs out. With 0.10 left and frames of 0.06, the first leaves 0.04, the second
        // -0.02, and the third finishes it.
        if (effect->maintain) {
            FinishCheck(*effect);
            UpdateTimeRemnant(*effect);
        }
        switch (updateFrom) {
            case Effect::UpdateFrom::Nobody:  // lingering flashes: nothing to follow
                break;
            case Effect::UpdateFrom::Generic: {
                // Its type runs exactly this one: no vtable to fetch.
                auto& generic = static_cast<EffectGeneric&>(*effect);
                // The entry is indexed again, not held by reference, because the finish check
                // above can run the effect's own code and the list may have moved.
                if (!generic.followsNothing()) generic.Follow(*live_[i].self, live_[i].follower);
                break;
            }
            case Effect::UpdateFrom::Own:
                effect->EffectUpdate();
                break;
        }
        // An effect that finished a few lines above already spends this frame's time on its
        // countdown.
        if (effect->finished) UpdateFinished(*effect);
    }
    // Removal waits until the walk is over, since it moves the last entry into the freed slot.
    ClearDespawnBuffer();
}

void EffectManager::LateUpdate() {
    if (lateUpdaters_ <= 0) return;
    for (size_t i = 0; i < effects_.size(); ++i) {
        Effect* effect = effects_[i].Get();
        if (effect && effect->lateUpdates_) effect->EffectLateUpdate();
    }
}

void EffectManager::RegularClearNullTarget() {
    // The sweep for destroyed targets walks the whole sheet, so it runs on the thousandth call and
    // the count then starts again from 0.
    if (++frame_ >= 1000) {
        ClearNullTargetInternal();
        frame_ = 0;
    }
}

bool EffectManager::TimeUpFinish(const Effect& effect) {
    // No value means no time limit: such an effect runs until something else finishes it.
    return effect.TimeRemnant().has_value() && *effect.TimeRemnant() <= 0;
}

bool EffectManager::NullTargetFinish(const Effect& effect) {
    // An empty handle and a destroyed target both count as lost, so an effect with this flag also
    // finishes after its Target was reset.
    return !effect.Target && effect.FinishWhenLostTarget;
}

void EffectManager::FinishCheck(Effect& effect) {
    if (TimeUpFinish(effect) || NullTargetFinish(effect)) Finish(effect);
}

void EffectManager::UpdateTimeRemnant(Effect& effect) const {
    if (effect.timeRemnant_) *effect.timeRemnant_ -= deltaTime_;
}

void EffectManager::UpdateFinished(Effect& effect) {
    // Effects that are not maintained start out finished, so this countdown is their whole life.
    // With 0.5 to go and frames of 0.2 the remainder runs 0.3, 0.1, -0.1, and the effect is queued
    // on the third frame.
    effect.despawnCountdownRemnant -= deltaTime_;
    if (effect.despawnCountdownRemnant <= 0) despawnBuffer_.emplace_back(&effect);
}

void EffectManager::Finish(Effect& effect) {
    // The effect's own code runs first, while its target, remaining time and registration still
    // stand.
    effect.Finish();
    effect.timeRemnant_.reset();
    if (effect.maintain && effect.Target) {
        auto outer = targetSheet_.find(effect.Target);
        if (outer != targetSheet_.end()) {
            auto inner = outer->second.find(effect.Name());
            // The pair may belong to another effect: one that found its name taken on this target
            // runs unregistered, and must not free the holder's entry.
            if (inner != outer->second.end() && inner->second == Ref<Effect>(&effect)) {
                // Freeing the pair now, not at despawn, lets a new effect of the same name start
                // on the target while this one fades out.
                ReleaseRegistration(outer, inner);
                effect.registered_ = false;
                effect.registeredTarget_.Reset();
            }
        }
        if (effect.DetachWhenFinish) effect.Target.Reset();
    }
    // From here Update runs the countdown that leads to the despawn buffer.
    effect.finished = true;
}

void EffectManager::DetachInternal(Effect& effect) {
    // Must come before the reset, because Finish finds the registration through Target. An effect
    // without the flag stays live and registered, just without a target.
    if (effect.FinishWhenLostTarget) Finish(effect);
    effect.Target.Reset();
}

// ---- the live list and the despawn buffer ----------------------------------------------------

void EffectManager::AddLive(Effect& effect) {
    // Taken before the lists grow, so it names the slot about to be filled: with 3 live effects
    // the new one gets 3. The live_ entry holds raw pointers, and the handle in effects_ at the
    // same index keeps its block.
    effect.managerIndex_ = static_cast<int32_t>(effects_.size());
    effects_.emplace_back(&effect);
    live_.push_back({effect.controlBlock(), &effect, effect.transform(), effect.updateFrom_, {}});
    if (effect.lateUpdates_) ++lateUpdaters_;
}

void EffectManager::RemoveLiveAt(size_t index) {
    // Both lists drop the same index in the same way, which keeps them parallel. Removing 1 out of
    // 5 entries brings entry 4 into slot 1, so that effect's managerIndex_ must change from 4 to
    // 1.
    Extention::ToBackRemoveAt(live_, static_cast<int32_t>(index));
    Ref<Effect> removed = Extention::ToBackRemoveAt(effects_, static_cast<int32_t>(index));
    // When the last entry was the one removed, nothing moved and there is no index to correct.
    if (index < effects_.size()) {
        if (Effect* moved = effects_[index].Get())
            moved->managerIndex_ = static_cast<int32_t>(index);
    }
    if (Effect* e = removed.Get()) {
        // IsLive tells by this value that the effect has left the lists.
        e->managerIndex_ = -1;
        if (e->lateUpdates_) --lateUpdaters_;
    }
}

bool EffectManager::IsLive(const Effect& effect) const {
    // The index alone proves nothing, so the slot it names must also hold this very effect.
    const int32_t i = effect.managerIndex_;
    return i >= 0 && static_cast<size_t>(i) < effects_.size() &&
           effects_[static_cast<size_t>(i)].Get() == &effect;
}

void EffectManager::Unregister(Effect& effect) {
    if (!effect.registered_) return;
    effect.registered_ = false;
    // Looks under registeredTarget_ and not Target, which may have been emptied by a detach or at
    // the start of an effect placed by position. The search has to come before the reset on the
    // next line.
    auto outer = targetSheet_.find(effect.registeredTarget_);
    effect.registeredTarget_.Reset();
    if (outer == targetSheet_.end()) return;
    auto inner = outer->second.find(effect.Name());
    if (inner != outer->second.end() && inner->second.Get() == &effect)
        ReleaseRegistration(outer, inner);
}

// Spares run out only when registrations reach a new high. Making one node then would allocate at
// every new high of a steady storm's wavering count; making as many as exist already keeps the
// count of growths logarithmic, so a steady count settles inside the room it has.
template <class Sheet>
static void GrowSpares(std::vector<typename Sheet::node_type>& spares, size_t& made) {
    // The total doubles after the first step: 16 nodes, then 16 more for 32, then 32 more for 64.
    const size_t more = std::max<size_t>(made, 16);
    spares.reserve(made + more);  // every node can come back without the list growing
    Sheet scratch;
    for (size_t i = 0; i < more; ++i) {
        // The scratch map holds one node at a time: it is extracted at once, so the same default
        // key can be inserted again.
        scratch.try_emplace(typename Sheet::key_type{});
        spares.push_back(scratch.extract(scratch.begin()));
    }
    made += more;
}

bool EffectManager::Register(const Ref<Transform>& target, const std::string& name,
                             Effect& effect) {
    // Returns false when the pair is taken; the caller still runs the effect, just without a
    // registration.
    auto outer = targetSheet_.find(target);
    if (outer == targetSheet_.end()) {
        if (spareTargets_.empty()) {
            GrowSpares<TargetSheet>(spareTargets_, targetNodes_);
            targetSheet_.reserve(targetNodes_);  // nor does the sheet rehash before then
        }
        TargetSheet::node_type node = std::move(spareTargets_.back());
        spareTargets_.pop_back();
        // A map key can be changed only while its node is outside the map, so the recycled node is
        // renamed before it goes in.
        node.key() = target;
        outer = targetSheet_.insert(std::move(node)).position;
    }
    NameSheet& names = outer->second;
    // A target entry inserted just above has no names yet, so this refusal cannot leave an empty
    // entry in the sheet.
    if (names.find(name) != names.end()) return false;
    if (spareNames_.empty()) GrowSpares<NameSheet>(spareNames_, nameNodes_);
    NameSheet::node_type node = std::move(spareNames_.back());
    spareNames_.pop_back();
    node.key() = name;
    node.mapped() = Ref<Effect>(&effect);
    names.insert(std::move(node));
    return true;
}

// The nodes are kept for reuse; a target left without registrations leaves the sheet.
void EffectManager::ReleaseRegistration(TargetSheet::iterator outer, NameSheet::iterator inner) {
    NameSheet::node_type name = outer->second.extract(inner);
    // Cleared so that a spare node does not hold on to an effect; the target's key is reset below
    // for the same reason.
    name.mapped().Reset();
    spareNames_.push_back(std::move(name));
    // Callers must not use inner after this function, nor outer once the last name is gone,
    // because the extracted nodes leave their maps.
    if (!outer->second.empty()) return;
    TargetSheet::node_type target = targetSheet_.extract(outer);
    target.key().Reset();
    spareTargets_.push_back(std::move(target));
}

void EffectManager::AddToDespawnBuffer(Effect* effect) {
    if (!effect) return;
    // Uses Existing, so that a despawn request does not create a manager just to queue in it.
    if (EffectManager* m = Existing()) m->despawnBuffer_.emplace_back(effect);
}

void EffectManager::ClearDespawnBuffer() {
    // Timer expiries first: they name the instance and the start they were made for, so an
    // expiry that arrives after the instance was reused is ignored.
    handOver_->TakeInto(expired_);
    for (const auto& [id, generation] : expired_) {
        auto timed = timed_.find(id);
        if (timed == timed_.end()) continue;
        Effect* e = timed->second.Get();
        // AddEffect raises the generation at each start: an expiry made for start 4 does nothing
        // once the instance is running as start 5.
        if (e && IsLive(*e) && e->generation_ == generation) despawnBuffer_.emplace_back(e);
    }
    expired_.clear();
    std::vector<Ref<Effect>> queued;
    // Anything queued while the loop runs lands in the emptied member and waits for the next call,
    // and the vector being walked does not change.
    queued.swap(despawnBuffer_);
    for (const auto& q : queued) {
        Effect* effect = q.Get();
        // Queued twice (timer and countdown, or a despawn operation): it goes back once.
        if (!effect || !IsLive(*effect)) continue;
        // Sets managerIndex_ to -1, so a second queue entry for the same effect fails the IsLive
        // test. The effect leaves the lists and the sheet before the pool gets it, since the pool
        // may hand it out again.
        RemoveLiveAt(static_cast<size_t>(effect->managerIndex_));
        Unregister(*effect);
        if (effect->despawnTimer_) {
            // The timer belongs to the use that ends here, so it goes together with its entry in
            // timed_.
            effect->despawnTimer_.reset();
            timed_.erase(effect->GetInstanceID());
        }
        if (EffectPool* p = pool_.Get()) p->Despawn(effect);
    }
    queued.clear();
    // If something was queued meanwhile, the new buffer is kept, because swapping would lose those
    // entries.
    if (despawnBuffer_.empty()) despawnBuffer_.swap(queued);  // keep the reserved room
}

// ---- starting ------------------------------------------------------------------------------

void EffectManager::RequireTarget(const Ref<Transform>& target) {
    // A missing target throws, whereas an empty name or an unknown template is only logged.
    if (target.IsEmpty()) throw EffectTargetError("target parameter can't be null");
}

// Finds registered effects, which means maintained ones; a short effect started on the same target
// does not show up. Without a match the handle stays empty and the result is null.
Effect* EffectManager::GetEffect(const EffectArgs& args) const {
    Ref<Effect> found;
    Utility::NestedTryGetValue(targetSheet_, args.target, args.name, found);
    return found.Get();
}

// Starts one instance: it is taken from the pool, listed, registered if maintained, initialized,
// and then activated and played. Checks for an effect already running on the target are left to
// the callers.
void EffectManager::AddEffect(EffectArgs args) {
    if (args.name.empty()) {
        engine::Debug::LogWarning("name parameter can't be null when creat effect");
        return;
    }
    EnsureStarted();
    EffectLibrary* lib = library_.Get();
    EffectPool* p = pool_.Get();
    if (!lib || !p) {
        if (!warnedNoLibrary_) {
            engine::Debug::LogWarning(
                "EffectManager has no EffectLibrary and EffectPool on its object: effects cannot "
                "start");
            warnedNoLibrary_ = true;
        }
        return;
    }
    // Asked before the pool, so an unknown name is logged by the library and takes no instance.
    if (!lib->GetEffectGameObject(args.name)) return;
    Effect* effect = p->Spawn(args.name);
    if (!effect) return;
    // Makes timer expiries from the instance's earlier uses stale.
    ++effect->generation_;
    AddLive(*effect);
    // Effects that are not maintained skip registration, so several of the same name can run on
    // one target at once. This must stay ahead of Initialize, which args is moved into.
    if (effect->maintain && Register(args.target, args.name, *effect)) {
        effect->registered_ = true;
        // Kept apart from Target so that Unregister can still find the entry once Target has been
        // emptied.
        effect->registeredTarget_ = args.target;
    }
    effect->transform()->SetParent(active_.Get(), true);
    // A short effect counts as finished from the start, so its despawn countdown begins with its
    // first update.
    effect->finished = !effect->maintain;
    const Ref<Transform> temp = tempTarget_;
    effect->Initialize(std::move(args));
    // The shared transform moves with the next request by position, and an effect still tied to it
    // would jump along. Initialize has already placed this one, so it can let go.
    if (!effect->Target.IsEmpty() && effect->Target == temp) effect->Target.Reset();
    // A pooled instance comes back with the countdown its last use ran down, so it is filled up
    // again.
    effect->despawnCountdownRemnant = effect->despawnCountdown;
    effect->gameObject()->SetActive(true);
    effect->Play();
}

void EffectManager::PlaceTempTarget(EffectManager& manager, const engine::Vector3& position,
                                    const engine::Quaternion* rotation) {
    // The shared transform is made during start-up, so start-up has to come first.
    manager.EnsureStarted();
    Transform* temp = manager.tempTarget_.Get();
    if (!temp) return;
    temp->SetPosition(position);
    if (rotation) temp->SetRotation(*rotation);
}

void EffectManager::AutoEffect(const Ref<Transform>& target, const std::string& name) {
    AutoEffect(EffectArgs(name, target, std::nullopt, std::any()));
}

void EffectManager::AutoEffect(const engine::Vector3& position, const std::string& name) {
    // The forms that take a position need the manager's own transform, so without a manager they
    // do nothing. The forms that take a target go through Instance, which makes one.
    EffectManager* m = Existing();
    if (!m) return;
    PlaceTempTarget(*m, position, nullptr);
    AutoEffect(EffectArgs(name, m->tempTarget_, std::nullopt, std::any()));
}

void EffectManager::AutoEffect(const engine::Vector3& position, const engine::Quaternion& rotation,
                               const std::string& name) {
    EffectManager* m = Existing();
    if (!m) return;
    PlaceTempTarget(*m, position, &rotation);
    AutoEffect(EffectArgs(name, m->tempTarget_, std::nullopt, std::any()));
}

// Starts the effect or, if the pair is already registered, passes the arguments to the running one
// through Modify. NewEffect differs in leaving the running one alone.
void EffectManager::AutoEffect(EffectArgs args) {
    RequireTarget(args.target);
    EffectManager* m = Instance();
    // Must come before the lookup and the start: GetEffect gives null for a destroyed effect, but
    // its entry would still make Register refuse the new one.
    m->DropDestroyedRegistration(args);
    if (Effect* registered = m->GetEffect(args)) {
        if (registered->maintain) registered->Modify(std::move(args));
        return;
    }
    m->AddEffect(std::move(args));
}

void EffectManager::NewEffect(const engine::Vector3& position, const std::string& name,
                              std::optional<float> timeRemnant, std::any customArgs) {
    EffectManager* m = Existing();
    if (!m) return;
    PlaceTempTarget(*m, position, nullptr);
    NewEffect(EffectArgs(name, m->tempTarget_, timeRemnant, std::move(customArgs)));
}

void EffectManager::NewEffect(const engine::Vector3& position, const engine::Quaternion& rotation,
                              const std::string& name, std::optional<float> timeRemnant,
                              std::any customArgs) {
    EffectManager* m = Existing();
    if (!m) return;
    PlaceTempTarget(*m, position, &rotation);
    NewEffect(EffectArgs(name, m->tempTarget_, timeRemnant, std::move(customArgs)));
}

void EffectManager::NewEffect(const Ref<Transform>& target, const std::string& name,
                              std::optional<float> timeRemnant, std::any customArgs) {
    NewEffect(EffectArgs(name, target, timeRemnant, std::move(customArgs)));
}

void EffectManager::NewEffect(EffectArgs args) {
    RequireTarget(args.target);
    EffectManager* m = Instance();
    m->DropDestroyedRegistration(args);
    // A pair already in the sheet ends the request without a log line, and the running effect
    // keeps its remaining time.
    if (Utility::NestedContainsKey(m->targetSheet_, args.target, args.name)) return;
    m->AddEffect(std::move(args));
}

// An effect object destroyed behind the manager's back must not hold its pair forever.
void EffectManager::DropDestroyedRegistration(const EffectArgs& args) {
    auto outer = targetSheet_.find(args.target);
    if (outer == targetSheet_.end()) return;
    auto inner = outer->second.find(args.name);
    if (inner != outer->second.end() && !inner->second) ReleaseRegistration(outer, inner);
}

void EffectManager::ModifyEffect(const Ref<Transform>& target, const std::string& name,
                                 std::any customArg) {
    ModifyEffect(EffectArgs(name, target, std::nullopt, std::move(customArg)));
}

void EffectManager::ModifyEffect(EffectArgs args) {
    RequireTarget(args.target);
    // Without a registered effect the call does nothing; unlike AutoEffect it does not start one.
    if (Effect* e = Instance()->GetEffect(args)) e->Modify(std::move(args));
}

// ---- finishing, detaching, despawning ---------------------------------------------------------

void EffectManager::Finish(const Ref<Transform>& target, const std::string& name) {
    RequireTarget(target);
    EffectManager* m = Instance();
    // The pair is free again at once if the effect still has its target, but the instance stays
    // live until its countdown ends.
    if (Effect* e = m->GetEffect(EffectArgs(name, target, std::any()))) m->Finish(*e);
}

void EffectManager::Detach(const Ref<Transform>& target, const std::string& name) {
    RequireTarget(target);
    EffectManager* m = Instance();
    if (Effect* e = m->GetEffect(EffectArgs(name, target, std::any()))) m->DetachInternal(*e);
}

void EffectManager::DetachAll(const Ref<Transform>& target) {
    RequireTarget(target);
    EffectManager* m = Instance();
    auto outer = m->targetSheet_.find(target);
    if (outer == m->targetSheet_.end()) return;
    // A copy: finishing removes entries from the map.
    std::vector<Ref<Effect>> list;
    for (const auto& [name, e] : outer->second) list.push_back(e);
    // The copies are handles and not pointers, so an effect destroyed while an earlier one was
    // finishing is skipped.
    for (const auto& e : list) {
        if (Effect* effect = e.Get()) m->DetachInternal(*effect);
    }
}

void EffectManager::FinishEffectOn(const Ref<Transform>& target) {
    RequireTarget(target);
    EffectManager* m = Instance();
    auto outer = m->targetSheet_.find(target);
    if (outer == m->targetSheet_.end()) return;
    std::vector<Ref<Effect>> list;
    for (const auto& [name, e] : outer->second) {
        // Effects already finished are left out, so their Finish code does not run again. The list
        // is a copy because finishing takes entries out of this map.
        if (e && e->maintain && !e->finished) list.push_back(e);
    }
    for (const auto& e : list) {
        if (Effect* effect = e.Get()) m->Finish(*effect);
    }
}

void EffectManager::FinishAllEffect() {
    EffectManager* m = Instance();
    std::vector<Ref<Effect>> list;
    // Walks the live list and not the sheet, so maintained effects that run unregistered are
    // finished too. Short effects are already marked finished and need nothing.
    for (const auto& e : m->effects_) {
        if (e && e->maintain && !e->finished) list.push_back(e);
    }
    for (const auto& e : list) {
        if (Effect* effect = e.Get()) m->Finish(*effect);
    }
}

void EffectManager::DespawnEffectOn(const Ref<Transform>& target) {
    FinishEffectOn(target);
    EffectManager* m = Instance();
    auto outer = m->targetSheet_.find(target);
    if (outer == m->targetSheet_.end()) return;
    for (const auto& [name, e] : outer->second) m->despawnBuffer_.push_back(e);
    m->ClearDespawnBuffer();
}

void EffectManager::DespawnAllEffect() {
    FinishAllEffect();
    EffectManager* m = Instance();
    // Queues whatever is live, short effects included, without waiting for countdowns. The handles
    // are copied into the buffer first because clearing it shrinks effects_.
    for (const auto& e : m->effects_) m->despawnBuffer_.push_back(e);
    m->ClearDespawnBuffer();
}

bool EffectManager::HasEffect(const Ref<Transform>& target, const std::string& name) {
    RequireTarget(target);
    return Utility::NestedContainsKey(Instance()->targetSheet_, target, name);
}

void EffectManager::ClearNullTarget() {
    Instance()->ClearNullTargetInternal();
}

void EffectManager::ClearNullTargetInternal() {
    // Drops timer entries whose instance was destroyed, which ClearDespawnBuffer does not reach
    // because it erases entries of live effects.
    std::erase_if(timed_, [](const auto& entry) { return !entry.second; });
    std::vector<Ref<Transform>> gone;
    for (const auto& [target, map] : targetSheet_) {
        // Collected first, since releasing a registration takes nodes out of the map being walked.
        if (!target) gone.push_back(target);
    }
    for (const auto& target : gone) {
        auto it = targetSheet_.find(target);
        if (it == targetSheet_.end()) continue;
        // The effects are not finished here, they only lose their registration. Clearing the mark
        // makes a later Unregister return at once.
        for (const auto& [name, e] : it->second) {
            if (Effect* effect = e.Get()) {
                effect->registered_ = false;
                effect->registeredTarget_.Reset();
            }
        }
        // The last release takes the target out of the sheet too; its nodes are kept for reuse.
        for (size_t left = it->second.size(); left > 0; --left)
            ReleaseRegistration(it, it->second.begin());
    }
}

}  // namespace EffectControl
