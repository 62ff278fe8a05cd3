#pragma once
// The device's network interfaces and their hardware (MAC) addresses.
#include <string>
#include <vector>

#include "engine/platform/Bytes.h"
#include "engine/platform/Result.h"

namespace engine {

struct NetworkInterfaceInfo {
    std::string name;
    // Linux keeps no separate description; it is the name there.
    std::string description;
    // Upper-case hexadecimal digits without separators ("0A1B2C3D4E5F"); empty when the interface
    // has none (loopback, tunnels) or only an all-zero one.
    std::string hardwareAddress;
    bool isUp = false;
    bool isLoopback = false;
};

class NetworkInterfaces {
public:
    // In the order the system reports them. The browser build reports none.
    static Result<std::vector<NetworkInterfaceInfo>> GetAll();
    // Hexadecimal text of a hardware address; empty for no bytes or all zero bytes.
    static std::string FormatHardwareAddress(ByteSpan address);
};

}  // namespace engine
