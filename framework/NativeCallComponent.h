#pragma once
// The native bridge: calls methods by name on the host's current Android activity through the
// engine's Java bridge. It adds nothing: the bridge's own errors reach the caller unchanged (on a
// host without a Java VM every call raises engine::JavaBridgeError naming the method).
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/JavaBridge.h"
#include "framework/IComponent.h"

namespace gk {

class INativeCallComponent : public IComponent {
public:
    // Arguments of any kind go through the variadic forms below; these are the uniform-type
    // forms with their do-nothing defaults.
    template <typename ReturnType, typename... Args>
    ReturnType CallNativeMethod(const std::string& methodName, Args&&... args);
    virtual const engine::AndroidJavaObject* activity() const { return nullptr; }
};

class NativeCallComponent : public INativeCallComponent {
public:
    NativeCallComponent();
    const engine::AndroidJavaObject* activity() const override { return &jo; }

    engine::AndroidJavaClass jc;
    engine::AndroidJavaObject jo;  // null when the host has no Java VM
};

// CallNativeMethod<void>("show", 1, "a"), CallNativeMethod<int>("count"), and with arguments of
// one type T: CallNativeMethod<void>("show", std::vector<T>{...}) passes them as one array.
template <typename ReturnType, typename... Args>
ReturnType INativeCallComponent::CallNativeMethod(const std::string& methodName, Args&&... args) {
    const engine::AndroidJavaObject* target = activity();
    if (!target) return ReturnType();
    return target->Call<ReturnType>(methodName, std::forward<Args>(args)...);
}

}  // namespace gk
