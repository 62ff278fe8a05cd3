/*
 * Turns the engine's platform into a small index and reads a hardware address from the network
 * interfaces. The index is worked out on first request and kept in a static, while the address is
 * looked up anew on each call.
 */
#include "framework/PhoneUtil.h"

#include "engine/core/Debug.h"
#include "engine/platform/Application.h"
#include "engine/platform/NetworkInterfaces.h"

namespace gk {

int32_t PhoneUtil::platformIndex = 0;

void PhoneUtil::SetPlatformIndex() {
    switch (engine::Application::platform()) {
        case engine::RuntimePlatform::Android:
            platformIndex = 1;
            engine::Debug::Log("Android");
            break;
        case engine::RuntimePlatform::IPhonePlayer:
            platformIndex = 2;
            engine::Debug::Log("IOS");
            break;
        case engine::RuntimePlatform::WindowsEditor:
            platformIndex = 3;
            engine::Debug::Log("Window");
            break;
        default:
            break;
    }
}

int32_t PhoneUtil::GetPlatformIndex() {
    // Zero doubles as "not determined yet", so on a platform outside the switch the lookup runs
    // again on each call.
    if (platformIndex == 0) SetPlatformIndex();
    (void)GetMacAddress();
    return platformIndex;
}

std::string PhoneUtil::GetMacAddress() {
    std::string address;
    auto interfaces = engine::NetworkInterfaces::GetAll();
    if (interfaces) {
        for (const auto& nic : *interfaces) {
            engine::Debug::Log(nic.description);
            // Assigned before both tests, so the last interface examined decides the result:
            // addresses "", "AB" give "AB".
            address = nic.hardwareAddress;
            if (nic.description == "en0") break;
            if (!address.empty()) break;
        }
    }
    engine::Debug::Log("physicalAddress:" + address);
    return address;
}

std::string& PhoneUtil::GetDeviceID() {
    static std::string deviceId;
    return deviceId;
}

}  // namespace gk
