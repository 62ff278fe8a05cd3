// Interfaces through getifaddrs; hardware addresses from the AF_PACKET entries.
#if !defined(__EMSCRIPTEN__)
#include <ifaddrs.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "engine/platform/NetworkInterfaces.h"

namespace engine {

// Walks the system's address list once and folds its entries into one record per interface name,
// filling in the hardware address when a packet-level entry for that name turns up. Failure to get
// the list is returned as an error, not as an empty result.
Result<std::vector<NetworkInterfaceInfo>> NetworkInterfaces::GetAll() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return Fail("cannot list the network interfaces: {}",
                    std::generic_category().message(errno));
    }
    // Frees the list on every way out; names are copied into strings, so the result does not point
    // into it.
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owner(list, freeifaddrs);

    // One entry per address family and interface; keep the order of first appearance.
    std::vector<NetworkInterfaceInfo> interfaces;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) continue;
        const std::string name = entry->ifa_name;
        auto found =
            std::find_if(interfaces.begin(), interfaces.end(),
                         [&](const NetworkInterfaceInfo& info) { return info.name == name; });
        if (found == interfaces.end()) {
            NetworkInterfaceInfo info;
            info.name = name;
            info.description = name;
            info.isUp = (entry->ifa_flags & IFF_UP) != 0;
            info.isLoopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
            interfaces.push_back(std::move(info));
            // push_back may reallocate the vector, so the iterator is taken afresh.
            found = interfaces.end() - 1;
        }
        // An entry can have no address at all. An all-zero address leaves the text empty, so a
        // later packet entry may still fill it.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_PACKET &&
            found->hardwareAddress.empty() && !found->isLoopback) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            // The reported length is capped at the array's size: a length of 20 with an 8-byte
            // array reads 8 bytes, giving 16 digits.
            const std::size_t length =
                std::min<std::size_t>(link->sll_halen, sizeof link->sll_addr);
            found->hardwareAddress = FormatHardwareAddress(ByteSpan(link->sll_addr, length));
        }
    }
    return interfaces;
}

}  // namespace engine
#endif
