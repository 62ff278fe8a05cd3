/*
 * Delivers events to the handler components of an object. CanHandle tells whether an object has an
 * enabled handler for a kind, GetEventHandler climbs the parents with it, and ExecuteHierarchy
 * sends the event through Execute to the object found. EventTrigger is one such handler and passes
 * an event on to the callbacks of its matching entries. Execute and EventTrigger both work from a
 * list taken beforehand, because the code they call may change the components or the entries.
 */
#include "engine/ui/Events.h"

#include "engine/core/Debug.h"
#include "engine/core/detail/ComponentCast.h"

namespace engine {

const char* EventTriggerTypeName(EventTriggerType type) {
    static const char* const names[] = {"PointerEnter",
                                        "PointerExit",
                                        "PointerDown",
                                        "PointerUp",
                                        "PointerClick",
                                        "Drag",
                                        "Drop",
                                        "Scroll",
                                        "UpdateSelected",
                                        "Select",
                                        "Deselect",
                                        "Move",
                                        "InitializePotentialDrag",
                                        "BeginDrag",
                                        "EndDrag",
                                        "Submit",
                                        "Cancel"};
    // The names stand in the order of the enum's values, so 4 gives PointerClick. A negative value
    // turns into a huge index and, like 17, gives "?".
    auto i = static_cast<size_t>(type);
    return i < sizeof(names) / sizeof(names[0]) ? names[i] : "?";
}

namespace {
IEventSystemHandler* HandlerOf(Component* c, EventTriggerType type) {
    auto* h = detail::ComponentCast<IEventSystemHandler>(c);
    return h && c->enabled() && h->HandlesEvent(type) ? h : nullptr;
}

std::vector<Ref<Component>> Handlers(GameObject* target, EventTriggerType type) {
    std::vector<Ref<Component>> out;
    if (!target || !target->activeInHierarchy()) return out;
    for (const auto& c : target->components()) {
        if (HandlerOf(c.get(), type)) out.emplace_back(c.get());
    }
    return out;
}
}  // namespace

// Asked up the hierarchy for every pointer event: it answers without making the list.
bool ExecuteEvents::CanHandle(GameObject* target, EventTriggerType type) {
    if (!target || !target->activeInHierarchy()) return false;
    for (const auto& c : target->components()) {
        if (HandlerOf(c.get(), type)) return true;
    }
    return false;
}

bool ExecuteEvents::Execute(GameObject* target, EventTriggerType type, BaseEventData& data) {
    auto handlers = Handlers(target, type);
    for (auto& r : handlers) {
        Component* c = r.Get();
        // An earlier handler may have destroyed or disabled this one, so each is looked at again
        // before its call.
        if (!c || !c->isActiveAndEnabled()) continue;
        try {
            detail::ComponentCast<IEventSystemHandler>(c)->OnEvent(type, data);
        } catch (const std::exception& e) {
            Debug::LogError(fmt::format("{} handler on '{}' failed: {}", EventTriggerTypeName(type),
                                        c->gameObject() ? c->gameObject()->name() : "?", e.what()));
        }
    }
    // Tells whether handlers were found at the start, so it is true even when they were all
    // skipped or threw.
    return !handlers.empty();
}

GameObject* ExecuteEvents::GetEventHandler(GameObject* root, EventTriggerType type) {
    for (Transform* t = root ? root->transform() : nullptr; t; t = t->parent()) {
        if (CanHandle(t->gameObject(), type)) return t->gameObject();
    }
    return nullptr;
}

GameObject* ExecuteEvents::ExecuteHierarchy(GameObject* root, EventTriggerType type,
                                            BaseEventData& data) {
    GameObject* handler = GetEventHandler(root, type);
    if (handler) Execute(handler, type, data);
    return handler;
}

EventTrigger::Entry& EventTrigger::AddEntry(EventTriggerType type,
                                            std::function<void(BaseEventData&)> callback) {
    Entry e;
    e.eventID = type;
    e.callback.AddListener(std::move(callback));
    // Moved, not copied: a copy of the entry would lose the run-time listener just added. The
    // reference returned below holds only until the list grows or is rearranged.
    triggers.push_back(std::move(e));
    return triggers.back();
}

void EventTrigger::OnEvent(EventTriggerType type, BaseEventData& data) {
    // Callbacks may edit the entry list: take the listeners first.
    std::vector<TriggerEvent::Listener> calls;
    for (const auto& e : triggers) {
        if (e.eventID != type) continue;
        auto ls = e.callback.listeners();
        calls.insert(calls.end(), ls.begin(), ls.end());
    }
    // An exception from one callback skips the rest of this trigger's calls.
    for (auto& call : calls) call(data);
}

}  // namespace engine
