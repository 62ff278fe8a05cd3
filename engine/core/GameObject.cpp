/*
 * Builds scene objects and templates, attaches components to them, and finds them by name, path or
 * tag. The object holds its own flags and component list, while registration, renaming of indexed
 * objects, activation and component callbacks are handed to the world through WorldAccess. A new
 * object is registered first, then gets its Transform, and then joins its parent; other components
 * come after that, since they copy the Transform pointer when added. Lookups skip inactive objects
 * and return null or an empty list when there is no current world.
 */
#include "engine/core/GameObject.h"

#include "engine/core/Debug.h"
#include "engine/core/World.h"
#include "engine/core/detail/WorldAccess.h"

namespace engine {

GameObject* GameObject::Create(std::string name, Transform* parent) {
    World& world = World::Get();
    auto* go = new GameObject();
    go->SetName(std::move(name));
    // An object made under a template parent becomes part of that template, which has to be known
    // at registration.
    const bool asTemplate = parent && parent->gameObject()->isTemplate_;
    // Has to come before the Transform is added, because AddComponentInternal dereferences world_.
    detail::WorldAccess::RegisterObject(world, go, asTemplate);
    // AddComponent refuses a Transform, so it goes in through the internal call with its own clone
    // function.
    go->AddComponentInternal(std::make_unique<Transform>(), [](const Component& c) -> Component* {
        return new Transform(static_cast<const Transform&>(c));
    });
    if (parent) {
        go->transform_->AttachChild(parent, parent->childCount());
        // The object was built with its active flags set, so under an inactive parent the
        // inherited flag has to be corrected here.
        go->activeInHierarchy_ = parent->gameObject()->activeInHierarchy_ && go->activeSelf_;
    }
    return go;
}

GameObject* GameObject::CreateTemplate(std::string name) {
    World& world = World::Get();
    auto* go = new GameObject();
    go->SetName(std::move(name));
    detail::WorldAccess::RegisterObject(world, go, true);
    go->AddComponentInternal(std::make_unique<Transform>(), [](const Component& c) -> Component* {
        return new Transform(static_cast<const Transform&>(c));
    });
    return go;
}

// Pops the components one by one because a vector's own destructor promises no order.
GameObject::~GameObject() {
    // Newest first, the Transform last: other components may still reach it as they go.
    while (!components_.empty()) components_.pop_back();
}

// Takes ownership of the component. The returned pointer stays good when the list grows, since the
// list moves its unique_ptrs and not the components.
Component* GameObject::AddComponentInternal(std::unique_ptr<Component> c, Component::CloneFn clone,
                                            uint8_t frameCalls) {
    Component* raw = c.get();
    raw->gameObject_ = this;
    raw->clone_ = clone;
    raw->frameCalls_ = frameCalls;
    if (auto* t = dynamic_cast<Transform*>(raw)) transform_ = t;
    raw->transform_ = transform_;  // the Transform comes first
    components_.push_back(std::move(c));
    // Comes last, so the world sees a component that is already in the list and has its object,
    // Transform and clone function set.
    detail::WorldAccess::OnComponentAdded(*world_, raw);
    return raw;
}

void GameObject::SetLayer(int32_t layer) {
    if (layer < 0 || layer > 31) {
        Debug::LogError(fmt::format("Layer {} of '{}' is outside 0 to 31", layer, name()));
        return;
    }
    // Setting the same layer again must not make the watchers redo their work.
    if (layer_ == layer) return;
    layer_ = layer;
    // Physics takes a collider on a new layer out and puts it back, as for a new parent.
    if (transform_ && transform_->watchers_) transform_->Notify(true);
}

void GameObject::SetActive(bool active) {
    if (destroyed_) return;
    if (activeSelf_ == active) return;
    // activeSelf_ is not written here: the world is given the object and the wanted state.
    detail::WorldAccess::SetObjectActive(*world_, this, active);
}

namespace {
GameObject* FindPath(GameObject& root, std::string_view path) {
    // For "a/b/c" the head is "a", which must be the root's own name, and "b/c" is looked up below
    // it. Without a slash the root itself is the result.
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    if (root.name() != head) return nullptr;
    if (slash == std::string_view::npos) return &root;
    Transform* t = root.transform()->Find(path.substr(slash + 1));
    return t && t->gameObject()->activeInHierarchy() ? t->gameObject() : nullptr;
}
}  // namespace

void GameObject::SetName(std::string name) {
    // An indexed object is in the world's list for its old name, so the world has to do the rename
    // or Find would go on using that name. During Create the object has no world yet and takes the
    // plain branch.
    if (indexed_ && world_) {
        detail::WorldAccess::Rename(*world_, this, std::move(name));
    } else {
        Object::SetName(std::move(name));
    }
}

GameObject* GameObject::Find(std::string_view name) {
    World* w = World::Current();
    if (!w) return nullptr;
    const size_t slash = name.find('/');
    // Without a slash substr takes the whole name; with one, just the first path part selects the
    // candidates.
    const auto* named = detail::WorldAccess::Named(*w, name.substr(0, slash));
    if (!named) return nullptr;
    // The earliest created match (for a path, the earliest root it leads from), as a walk in
    // creation order would find it.
    GameObject* root = nullptr;
    GameObject* found = nullptr;
    for (GameObject* o : *named) {
        if (o->destroyed_ || !o->activeInHierarchy_) continue;
        // The list is not taken to be in creation order, so a candidate is skipped when an earlier
        // one has already matched.
        if (root && root->creationSeq_ < o->creationSeq_) continue;
        if (slash == std::string_view::npos) {
            root = found = o;
        } else if (!o->transform_->parent()) {
            // root moves only when the whole path resolves: if the older of two roots named "a"
            // has no child "b", "a/b" is still found through the younger.
            if (GameObject* at = FindPath(*o, name)) root = o, found = at;
        }
    }
    return found;
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
    World* w = World::Current();
    if (!w) return nullptr;
    GameObject* found = nullptr;
    w->ForEachSceneObject([&](GameObject& o) {
        // The walk runs over all scene objects, so the test on found keeps the first match from
        // being replaced.
        if (!found && o.activeInHierarchy_ && o.tag_ == tag) found = &o;
    });
    return found;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    if (World* w = World::Current()) {
        w->ForEachSceneObject([&](GameObject& o) {
            if (o.activeInHierarchy_ && o.tag_ == tag) out.push_back(&o);
        });
    }
    return out;
}

// ---------------------------------------------------------------- Component

const std::string& Component::tag() const {
    // Needs an attached component: gameObject_ is not checked here or in CompareTag.
    return gameObject_->tag();
}
bool Component::CompareTag(std::string_view tag) const {
    return gameObject_->CompareTag(tag);
}

void Component::SetEnabled(bool enabled) {
    // Before the component is attached to an object in a world, the flag is just stored and no
    // callback runs.
    if (!gameObject_ || !gameObject_->world_) {
        enabled_ = enabled;
        return;
    }
    detail::WorldAccess::SetComponentEnabled(*gameObject_->world_, this, enabled);
}

bool Component::isActiveAndEnabled() const noexcept {
    // Templates need their own test, as their active flags can be set although they are never
    // updated.
    return enabled_ && gameObject_ && gameObject_->activeInHierarchy_ && !gameObject_->isTemplate_;
}

}  // namespace engine
