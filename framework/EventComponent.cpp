/*
 * Keeps one combined callback per event code in a table and carries out the typed add, remove and
 * broadcast calls on type-erased values. Adding and removing first run a check step that throws
 * before any callback has changed, and only then put a newly combined value in place. That check
 * also makes the later casts inside combine and remove valid, so it has to come first. A code that
 * loses its last callback loses its entry too, which frees the code for another callback type.
 */
#include "framework/EventComponent.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdlib>
#include <memory>

namespace gk {

std::string detail::Demangle(const char* mangled) {
    int status = 0;
    // The demangler returns a malloc'd buffer, hence std::free as the deleter. If it fails, the
    // mangled name is used so that a message still names the type.
    std::unique_ptr<char, void (*)(void*)> text(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    std::string name = status == 0 && text ? text.get() : mangled;
    // Drop namespace qualifiers of plain class names ("gk::PanelHierarchy" -> "PanelHierarchy").
    if (name.find('<') == std::string::npos) {
        // Names with template arguments are left whole: in "a::B<c::D>" the last "::" lies inside
        // the brackets, and cutting there would leave "D>".
        auto colon = name.rfind("::");
        if (colon != std::string::npos) name = name.substr(colon + 2);
    }
    return name;
}

// The switch has no default, so a compiler can warn when a new code is given no name here. A value
// such as 12 comes out as "12".
std::string CustomEventTypeName(CustomEventType type) {
    switch (type) {
        case CustomEventType::NOTIFY_ENTER_NEXT_LEVEL:
            return "NOTIFY_ENTER_NEXT_LEVEL";
        case CustomEventType::NOTIFY_REFRESH_FIGHT_VIEW:
            return "NOTIFY_REFRESH_FIGHT_VIEW";
        case CustomEventType::NOTIFY_REPEAT_THIS_LEVEL:
            return "NOTIFY_REPEAT_THIS_LEVEL";
        case CustomEventType::GameLoad:
            return "GameLoad";
        case CustomEventType::GameStart:
            return "GameStart";
        case CustomEventType::GameEnd:
            return "GameEnd";
        case CustomEventType::BossScene:
            return "BossScene";
        case CustomEventType::ShowUI:
            return "ShowUI";
        case CustomEventType::HideUI:
            return "HideUI";
        case CustomEventType::ShowTip:
            return "ShowTip";
        case CustomEventType::ShowSetting:
            return "ShowSetting";
        case CustomEventType::REPORT_EVENT:
            return "REPORT_EVENT";
    }
    return std::to_string(static_cast<int32_t>(type));
}

void EventComponent::OnListenerAdding(CustomEventType eventType, const AnyEventCallback& callBack) {
    auto it = m_EventTable.find(eventType);
    // The type binds only while the entry holds a callback; an entry without one accepts any type.
    if (it != m_EventTable.end() && it->second.present && it->second.type != callBack.type) {
        throw EventException(fmt::format(
            "尝试为事件{0}添加不同类型的委托，当前事件所对应的委托是{1}，要添加的委托类型为{2}",
            CustomEventTypeName(eventType), it->second.typeName, callBack.typeName));
    }
    // Only after the check: a failed add leaves the table as it was.
    if (it == m_EventTable.end()) m_EventTable.emplace(eventType, AnyEventCallback{});
}

void EventComponent::AddListenerAny(CustomEventType eventType, const AnyEventCallback& callBack) {
    OnListenerAdding(eventType, callBack);
    AnyEventCallback& entry = m_EventTable.at(eventType);
    if (!entry.present) {
        // An empty callback is not stored, so the entry stays open to a first callback of any
        // type.
        if (callBack.present) entry = callBack;
        return;
    }
    // The new value is built aside and moved in last, so an exception while combining leaves the
    // entry with its old callbacks.
    AnyEventCallback combined = entry;
    combined.value = entry.combine(entry.value, callBack.value);
    entry = std::move(combined);
}

void EventComponent::OnListenerRemoving(CustomEventType eventType,
                                        const AnyEventCallback& callBack) {
    auto it = m_EventTable.find(eventType);
    const std::string name = CustomEventTypeName(eventType);
    if (it == m_EventTable.end()) {
        throw EventException(fmt::format("移除监听错误：没有事件码{0}", name));
    }
    if (!it->second.present) {
        throw EventException(fmt::format("移除监听错误：事件{0}没有对应的委托", name));
    }
    if (it->second.type != callBack.type) {
        throw EventException(
            fmt::format("移除监听错误：尝试为事件{0}移除不同类型的委托，当前委托类型为{1}"
                        "，要移除的委托类型为{2}",
                        name, it->second.typeName, callBack.typeName));
    }
}

void EventComponent::RemoveListenerAny(CustomEventType eventType,
                                       const AnyEventCallback& callBack) {
    OnListenerRemoving(eventType, callBack);
    AnyEventCallback& entry = m_EventTable.at(eventType);
    // With A, B, A registered, removing A leaves A, B. A callback of the right type that was not
    // registered changes nothing and raises nothing.
    std::any rest = entry.remove(entry.value, callBack.value);
    // This must be asked before the move, after which `rest` can no longer be relied on.
    entry.present = entry.hasCallables(rest);
    entry.value = std::move(rest);
    // This may erase the entry, so the `entry` reference must not be used afterwards.
    OnListenerRemoved(eventType);
}

void EventComponent::OnListenerRemoved(CustomEventType eventType) {
    auto it = m_EventTable.find(eventType);
    if (it != m_EventTable.end() && !it->second.present) m_EventTable.erase(it);
}

void EventComponent::BroadcastAny(CustomEventType eventType, std::type_index callbackType,
                                  void (*invoke)(const std::any&, void*), void* args) {
    auto it = m_EventTable.find(eventType);
    if (it == m_EventTable.end()) return;
    if (!it->second.present || it->second.type != callbackType) {
        throw EventException(fmt::format("广播事件错误：事件{0}对应委托具有不同的类型",
                                         CustomEventTypeName(eventType)));
    }
    // A copy: callbacks may change the table while the broadcast runs.
    std::any value = it->second.value;
    // `args` points into the caller's frame and is valid only during this call. An exception from
    // a callback reaches the broadcaster and skips the remaining callbacks.
    invoke(value, args);
}

}  // namespace gk
