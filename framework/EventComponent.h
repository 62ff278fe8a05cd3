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

class IEventComponent : public IComponent {
public:
    virtual void OnListenerAdding(CustomEventType, const AnyEventCallback&) {}
    virtual void OnListenerRemoving(CustomEventType, const AnyEventCallback&) {}
    virtual void OnListenerRemoved(CustomEventType) {}
    // The typed operations below funnel into these.
    virtual void AddListenerAny(CustomEventType, const AnyEventCallback&) {}
    virtual void RemoveListenerAny(CustomEventType, const AnyEventCallback&) {}
    // `invoke` receives a copy of the entry's value when it has exactly the type `callbackType`.
    virtual void BroadcastAny(CustomEventType, std::type_index /*callbackType*/,
                              void (* /*invoke*/)(const std::any&, void*), void* /*args*/) {}

    template <typename... Args>
    void AddListener(CustomEventType eventType, EventCallback<Args...> callBack) {
        AddListenerAny(eventType, AnyEventCallback::From(callBack));
    }
    template <typename... Args>
    void RemoveListener(CustomEventType eventType, EventCallback<Args...> callBack) {
        RemoveListenerAny(eventType, AnyEventCallback::From(callBack));
    }
    // The broadcast's type is made of the argument types as written (or deduced), not of the
    // values' own types.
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
