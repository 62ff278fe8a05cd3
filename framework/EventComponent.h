#pragma once
// The event bus: callbacks registered per event code and called, in registration order, within
// one broadcast. All callbacks of one code share one callback type and a broadcast must use it;
// every violation is raised to the caller as an EventException with a fixed message.
#include <any>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <typeindex>

#include "framework/EventCallback.h"
#include "framework/IComponent.h"

namespace gk {

// The event codes the game broadcasts on.
enum class CustomEventType : int32_t {
    NOTIFY_ENTER_NEXT_LEVEL = 0,
    NOTIFY_REFRESH_FIGHT_VIEW = 1,
    NOTIFY_REPEAT_THIS_LEVEL = 2,
    GameLoad = 3,
    GameStart = 4,
    GameEnd = 5,
    BossScene = 6,
    ShowUI = 7,
    HideUI = 8,
    ShowTip = 9,
    ShowSetting = 10,
    REPORT_EVENT = 11,
};
// The code's name ("BossScene"); the number in decimal for a value outside the enumeration.
std::string CustomEventTypeName(CustomEventType type);

// Raised to the caller for every misuse of the bus (a mixed callback type, a removal without a
// listener); the table stays as it was.
class EventException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A callback of any type, as the bus's table keeps it: its type, the type's name for messages
// and the value itself (empty when it holds no callback).
struct AnyEventCallback {
    std::type_index type = typeid(void);
    std::string typeName;
    std::any value;
    bool present = false;
    // Type-erased combine and remove of two values of `type`.
    std::any (*combine)(const std::any&, const std::any&) = nullptr;
    std::any (*remove)(const std::any&, const std::any&) = nullptr;
    bool (*hasCallables)(const std::any&) = nullptr;

    // Wraps a typed callback, with the operations the bus needs on its type.
    template <typename... Args>
    static AnyEventCallback From(const EventCallback<Args...>& cb) {
        using CB = EventCallback<Args...>;
        AnyEventCallback out;
        out.type = typeid(CB);
        out.typeName = CB::TypeName();
        out.present = static_cast<bool>(cb);
        out.value = cb;
        out.combine = [](const std::any& a, const std::any& b) -> std::any {
            return Combine(std::any_cast<const CB&>(a), std::any_cast<const CB&>(b));
        };
        out.remove = [](const std::any& a, const std::any& b) -> std::any {
            return Remove(std::any_cast<const CB&>(a), std::any_cast<const CB&>(b));
        };
        out.hasCallables = [](const std::any& a) {
            return static_cast<bool>(std::any_cast<const CB&>(a));
        };
        return out;
    }
};

// The event bus as the registry hands it out; these defaults do nothing. Gameplay calls the typed
// AddListener, RemoveListener and Broadcast; the rest is the bus's own plumbing.
class IEventComponent : public IComponent {
public:
    // Checks before an add (a different callback type for the code throws) and makes the entry.
    virtual void OnListenerAdding(CustomEventType, const AnyEventCallback&) {}
    // Checks before a removal: no entry, no callback or a different type throws.
    virtual void OnListenerRemoving(CustomEventType, const AnyEventCallback&) {}
    // Drops the code's entry once its last callback has gone.
    virtual void OnListenerRemoved(CustomEventType) {}
    // The typed operations below funnel into these.
    virtual void AddListenerAny(CustomEventType, const AnyEventCallback&) {}
    virtual void RemoveListenerAny(CustomEventType, const AnyEventCallback&) {}
    // `invoke` receives a copy of the entry's value when it has exactly the type `callbackType`.
    virtual void BroadcastAny(CustomEventType, std::type_index /*callbackType*/,
                              void (* /*invoke*/)(const std::any&, void*), void* /*args*/) {}

    // Add `callBack` to the code's callbacks; every callback of one code has the same type.
    template <typename... Args>
    void AddListener(CustomEventType eventType, EventCallback<Args...> callBack) {
        AddListenerAny(eventType, AnyEventCallback::From(callBack));
    }
    // Remove `callBack` from the code's callbacks (its last matching addition).
    template <typename... Args>
    void RemoveListener(CustomEventType eventType, EventCallback<Args...> callBack) {
        RemoveListenerAny(eventType, AnyEventCallback::From(callBack));
    }
    // Call the code's callbacks in the order added, now; nothing happens for a code without
    // listeners. The broadcast's type is made of the argument types as written (or deduced), not
    // of the values' own types, and must be the listeners' type.
    template <typename... Args>
    void Broadcast(CustomEventType eventType, Args... args) {
        std::tuple<Args&...> packed(args...);
        BroadcastAny(
            eventType, typeid(EventCallback<Args...>),
            [](const std::any& value, void* raw) {
                auto& a = *static_cast<std::tuple<Args&...>*>(raw);
                std::apply(std::any_cast<const EventCallback<Args...>&>(value), a);
            },
            &packed);
    }
};

// The bus itself: one combined callback per code.
class EventComponent : public IEventComponent {
public:
    void OnListenerAdding(CustomEventType eventType, const AnyEventCallback& callBack) override;
    void OnListenerRemoving(CustomEventType eventType, const AnyEventCallback& callBack) override;
    void OnListenerRemoved(CustomEventType eventType) override;
    void AddListenerAny(CustomEventType eventType, const AnyEventCallback& callBack) override;
    void RemoveListenerAny(CustomEventType eventType, const AnyEventCallback& callBack) override;
    void BroadcastAny(CustomEventType eventType, std::type_index callbackType,
                      void (*invoke)(const std::any&, void*), void* args) override;

    // Each code's combined callback; `present` false for an entry that holds no callback.
    std::map<CustomEventType, AnyEventCallback> m_EventTable;
};

}  // namespace gk
