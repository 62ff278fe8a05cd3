#pragma once
// Device facts: the platform index and a hardware address.
#include <cstdint>
#include <string>

namespace gk {

class PhoneUtil {
public:
    // 1 Android, 2 iOS, 3 the desktop editor on Windows; 0 elsewhere.
    static int32_t GetPlatformIndex();
    // The first interface's address that is named "en0" or not empty; logs each description.
    static std::string GetMacAddress();
    // The same object for the whole run; nothing fills it.
    static std::string& GetDeviceID();

    static int32_t platformIndex;

private:
    friend struct PhoneUtilTestAccess;
    static void SetPlatformIndex();
};

}  // namespace gk
