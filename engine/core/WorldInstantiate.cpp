// Instantiate: deep copies of a hierarchy with handles into it remapped to the copy.
#include "engine/core/World.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/core/detail/WorldAccess.h"
#include "engine/core/detail/WorldParts.h"

namespace engine {

using detail::CollectPreOrder;
using detail::Guarded;

// ---------------------------------------------------------------- Instantiate

namespace {
// Originals' control blocks to their copies', sorted by original once filled.
class MapOfClones final : public CloneMap {
public:
    // Binary search, so it only works once Sort has run. Null means the block belongs to nothing
    // in the hierarchy being copied.
    ControlBlock* Find(ControlBlock* original) const override {
        auto it = std::lower_bound(pairs.begin(), pairs.end(), original,
                                   [](const Pair& p, ControlBlock* o) { return p.first < o; });
        return it != pairs.end() && it->first == original ? it->second : nullptr;
    }
    // Pairs order by original first. Each original is entered once, so the copy's address never
    // decides the order.
    void Sort() { std::sort(pairs.begin(), pairs.end()); }
    using Pair = std::pair<ControlBlock*, ControlBlock*>;
    std::vector<Pair> pairs;
};

// Lists one Instantiate works with, kept for the next so that spawning allocates nothing;
// a stack of them, since a copied component's constructor may instantiate too.
struct Scratch {
    // Runs parallel to copies: copies[i] is the copy of originals[i], and InstantiateImpl finds a
    // copied parent by that shared index.
    std::vector<GameObject*> originals;
    std::vector<GameObject*> copies;
    MapOfClones clones;
};
thread_local std::vector<std::unique_ptr<Scratch>> t_spareScratch;

// Holds one Scratch for the length of an Instantiate. A nested call finds its outer call's Scratch
// already taken off the spare stack, so it gets another and cannot overwrite lists still being
// walked.
class ScratchLease {
public:
    ScratchLease() {
        if (t_spareScratch.empty()) {
            s_ = std::make_unique<Scratch>();
        } else {
            s_ = std::move(t_spareScratch.back());
            t_spareScratch.pop_back();
        }
    }
    ~ScratchLease() {
        // Clearing keeps each vector's capacity, which is what lets the next lease fill them
        // without allocating.
        s_->originals.clear();
        s_->copies.clear();
        s_->clones.pairs.clear();
        t_spareScratch.push_back(std::move(s_));
    }
    ScratchLease(const ScratchLease&) = delete;
    ScratchLease& operator=(const ScratchLease&) = delete;
    Scratch& operator*() { return *s_; }

private:
    std::unique_ptr<Scratch> s_;
};

[[noreturn]] void ThrowNothingToCopy() {
    throw std::invalid_argument("The Object you want to instantiate is null.");
}
}  // namespace

namespace {
// What one Instantiate is asked for, plus one answer: found is written by InstantiateImpl when
// lookup is set. Position and rotation are read only when hasPose is true, and a pose takes
// precedence over worldPositionStays.
struct InstantiateRequest {
    Transform* parent = nullptr;
    bool worldPositionStays = false;
    bool hasPose = false;
    Vector3 position;
    Quaternion rotation;
    ControlBlock* lookup = nullptr;  // an original whose copy the caller wants
    ControlBlock* found = nullptr;
};
}  // namespace

// Copies in stages: list the hierarchy, make a control block for everything in it, clone objects
// and components, link the copies to each other, then place the root. Awake and OnEnable wait
// until the batch closes on return, so they see a finished, placed hierarchy.
static GameObject* InstantiateImpl(World& world, GameObject* src, InstantiateRequest& req) {
    ScratchLease lease;
    std::vector<GameObject*>& originals = (*lease).originals;
    std::vector<GameObject*>& copies = (*lease).copies;
    MapOfClones& clones = (*lease).clones;
    CollectPreOrder(src, originals);

    // Every block exists before anything is cloned, so a component can be given the block of a
    // copy that is made later. Three objects with two components each, Transforms included, give 3
    // + 6 = 9 pairs.
    for (GameObject* o : originals) {
        clones.pairs.emplace_back(o->controlBlock(), ControlBlock::New());
        for (const auto& c : o->components()) {
            clones.pairs.emplace_back(c->controlBlock(), ControlBlock::New());
        }
    }
    clones.Sort();
    // The parent decides this, not the source: copying a template with no parent gives scene
    // objects, and copying anything under a template gives more template objects.
    const bool asTemplate = req.parent && req.parent->gameObject()->isTemplate();

    // Declared after the lease, so it closes first: callbacks run while this call's lists are
    // still leased, and an Instantiate made inside an Awake takes a different Scratch.
    World::Batch batch(world);
    {
        // The map is in force only while copies are made and linked. It ends before placement and
        // before the batch closes, so handles copied by gameplay callbacks are not looked up in
        // it.
        CloneMap::Scope scope(&clones);
        for (GameObject* o : originals) {
            GameObject* copy = detail::WorldAccess::CloneObjectShell(
                world, *o, clones.Find(o->controlBlock()), asTemplate);
            detail::WorldAccess::CloneComponents(world, *o, *copy, clones);
            copies.push_back(copy);
        }
        // Pre-order: a child's parent was copied before it.
        for (size_t j = 1; j < originals.size(); ++j) {
            // Starts at 1 because the root's own parent lies outside the list. For A, its child B
            // and B's child C, j = 2 finds B at index 1 and links copies[2] under copies[1]. Going
            // in pre-order also keeps siblings in their original order.
            Transform* srcParent = originals[j]->transform()->parent();
            auto it = std::find(originals.begin(), originals.end(), srcParent->gameObject());
            detail::WorldAccess::LinkChild(
                world, copies[static_cast<size_t>(it - originals.begin())], copies[j]);
        }
    }
    GameObject* root = copies.front();
    // Must be read here, as the lease empties the map when this function returns.
    if (req.lookup) req.found = clones.Find(req.lookup);
    detail::WorldAccess::PlaceClone(world, *src, *root, req.parent, req.worldPositionStays,
                                    req.hasPose, req.position, req.rotation);
    // Blocks made for components that could not be copied belong to nobody.
    for (auto& [original, made] : clones.pairs) {
        if (!made->object) {
            // Marked before the release, because a handle in another copied component may already
            // have been remapped to this block.
            made->destroyed = true;
            made->Release();
        }
    }
    return root;
}

namespace {
InstantiateRequest UnderParent(Transform* parent, bool worldPositionStays) {
    InstantiateRequest req;
    req.parent = parent;
    req.worldPositionStays = worldPositionStays;
    return req;
}

InstantiateRequest AtPose(const Vector3& position, const Quaternion& rotation, Transform* parent) {
    InstantiateRequest req;
    req.parent = parent;
    req.hasPose = true;
    req.position = position;
    req.rotation = rotation;
    return req;
}

// An empty handle throws before any block or object is made, so a failed call leaves the world
// unchanged.
GameObject* CopyObject(World& world, const Ref<GameObject>& original, InstantiateRequest req) {
    GameObject* src = original.Get();
    if (!src) ThrowNothingToCopy();
    return InstantiateImpl(world, src, req);
}

// Copies the component's whole object and answers the copy's counterpart of the component.
Component* CopyComponent(World& world, const Ref<Component>& original, InstantiateRequest req) {
    Component* src = original.Get();
    if (!src) ThrowNothingToCopy();
    req.lookup = src->controlBlock();
    // The component's own object becomes the root of the copy: its children come along, but its
    // parent and siblings do not.
    InstantiateImpl(world, src->gameObject(), req);
    ControlBlock* made = req.found;
    return made && made->Alive() ? static_cast<Component*>(made->object) : nullptr;
}
}  // namespace

GameObject* World::Instantiate(const Ref<GameObject>& original, Transform* parent,
                               bool worldPositionStays) {
    return CopyObject(*this, original, UnderParent(parent, worldPositionStays));
}

GameObject* World::Instantiate(const Ref<GameObject>& original, const Vector3& position,
                               const Quaternion& rotation, Transform* parent) {
    return CopyObject(*this, original, AtPose(position, rotation, parent));
}

Component* World::InstantiateComponent(const Ref<Component>& original, Transform* parent,
                                       bool worldPositionStays) {
    return CopyComponent(*this, original, UnderParent(parent, worldPositionStays));
}

Component* World::InstantiateComponent(const Ref<Component>& original, const Vector3& position,
                                       const Quaternion& rotation, Transform* parent) {
    return CopyComponent(*this, original, AtPose(position, rotation, parent));
}

// Makes an object with no components yet. Only the name, tag, layer and own active flag carry
// over; the persistent mark does not, so a copy of a kept object is not itself kept through scene
// loads.
GameObject* World::CloneObjectShell(const GameObject& original, ControlBlock* cb, bool asTemplate) {
    auto* copy = new GameObject();
    copy->SetName(original.name());
    copy->tag_ = original.tag_;
    copy->layer_ = original.layer_;
    copy->activeSelf_ = original.activeSelf_;
    copy->activeInHierarchy_ = false;  // settled once the copy is placed
    copy->BindControlBlock(cb);
    RegisterObject(copy, asTemplate);
    return copy;
}

void World::CloneComponents(const GameObject& original, GameObject& copy, const CloneMap& blocks) {
    copy.components_.reserve(original.components_.size());
    for (size_t i = 0; i < original.components_.size(); ++i) {
        const Component* c = original.components_[i].get();
        // A component with no clone function, or whose clone function returns null, is logged and
        // skipped. The copy then has fewer components than the original, so the two lists cannot
        // be matched by index.
        Component* made = c->clone_ ? c->clone_(*c) : nullptr;
        if (!made) {
            Debug::LogError(
                fmt::format("Instantiate: a component of '{}' cannot be copied", original.name()));
            continue;
        }
        made->clone_ = c->clone_;
        made->gameObject_ = &copy;
        made->BindControlBlock(blocks.Find(c->controlBlock()));
        copy.components_.emplace_back(made);
        if (auto* t = dynamic_cast<Transform*>(made)) copy.transform_ = t;
        made->transform_ = copy.transform_;  // the Transform is copied first
        // Comes last, once the component has its object, control block and Transform and is owned
        // by the copy's list.
        OnComponentAdded(made);
    }
}

// Only joins the two Transforms. Active state is left alone here, since PlaceClone settles it for
// the whole copy in one walk.
void World::LinkChild(GameObject* parent, GameObject* child) {
    parent->transform_->AppendChild(child->transform_);
    child->transform_->MarkDirty();
}

// With neither a pose nor worldPositionStays, the copied local values are left as they are, so the
// copy sits relative to its new parent as the original did to its own. The same holds when
// worldPositionStays is set without a parent.
void World::PlaceClone(const GameObject& original, GameObject& root, Transform* parent,
                       bool worldPositionStays, bool hasPose, const Vector3& position,
                       const Quaternion& rotation) {
    Transform* t = root.transform_;
    if (parent) t->AttachChild(parent, parent->childCount());
    if (hasPose) {
        t->SetPosition(position);
        t->SetRotation(rotation);
    } else if (worldPositionStays && parent) {
        t->SetRotation(original.transform_->rotation());
        t->SetPosition(original.transform_->position());
        Vector3 s = original.transform_->lossyScale();
        Vector3 ps = parent->lossyScale();
        // Divides the parent's scale out of the original's world scale: 2 under a parent scaled 4
        // gives a local 0.5. On an axis where the parent's scale is practically zero, the world
        // scale is used undivided.
        auto safe = [](float a, float b) { return std::abs(b) > 1e-12f ? a / b : a; };
        t->SetLocalScale({safe(s.x, ps.x), safe(s.y, ps.y), safe(s.z, ps.z)});
    }
    bool above = parent ? parent->gameObject()->activeInHierarchy_ : true;
    // Goes top down, since each object needs its parent's settled state: one inactive object makes
    // everything below it inactive in the hierarchy, whatever their own flags say. It only sets
    // flags and calls no OnEnable.
    auto settle = [&](auto& self, GameObject* o, bool parentActive) -> void {
        o->activeInHierarchy_ = parentActive && o->activeSelf_;
        for (Transform* child : o->transform_->children()) {
            self(self, child->gameObject(), o->activeInHierarchy_);
        }
    };
    settle(settle, &root, above);
}

// Raises std::logic_error when there is no current world, unlike the free Destroy functions, which
// then do nothing.
GameObject* Instantiate(const Ref<GameObject>& original, Transform* parent,
                        bool worldPositionStays) {
    return World::Get().Instantiate(original, parent, worldPositionStays);
}
GameObject* Instantiate(const Ref<GameObject>& original, const Vector3& position,
                        const Quaternion& rotation, Transform* parent) {
    return World::Get().Instantiate(original, position, rotation, parent);
}

}  // namespace engine
