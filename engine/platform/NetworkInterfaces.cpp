/*
 * Formats hardware address bytes as text, and gives the browser build a listing that succeeds but
 * is empty.
 */
#include "engine/platform/NetworkInterfaces.h"

#include <algorithm>

#include "engine/platform/Crypto.h"

namespace engine {

std::string NetworkInterfaces::FormatHardwareAddress(ByteSpan address) {
    // True for an empty range too, so no bytes also give empty text.
    const bool allZero =
        std::all_of(address.begin(), address.end(), [](std::uint8_t b) { return b == 0; });
    return allZero ? std::string() : ToHex(address, true);
}

#if defined(__EMSCRIPTEN__)
// A page cannot see the machine's interfaces.
Result<std::vector<NetworkInterfaceInfo>> NetworkInterfaces::GetAll() {
    return std::vector<NetworkInterfaceInfo>{};
}
#endif

}  // namespace engine
