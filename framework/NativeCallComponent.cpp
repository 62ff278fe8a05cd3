#include "framework/NativeCallComponent.h"

namespace gk {

namespace {
// The class through which the engine's Android player exposes the running activity.
constexpr const char* kPlayerClass = "com.voltwing.player.VoltwingPlayer";

engine::AndroidJavaObject ReadActivity(const engine::AndroidJavaClass& player) {
    // The registry builds the services after this one, so a host without a Java VM must not
    // stop construction: the handle stays null and later calls report the bridge's error.
    if (!engine::JavaBridge::available()) return engine::AndroidJavaObject("android.app.Activity");
    return player.GetStatic<engine::AndroidJavaObject>("currentActivity");
}
}  // namespace

NativeCallComponent::NativeCallComponent() : jc(kPlayerClass), jo(ReadActivity(jc)) {}

}  // namespace gk
