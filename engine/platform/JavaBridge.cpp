/*
 * Reports the bridge as absent and turns member access into an exception, whose message shows a
 * default-constructed object as "(null object)".
 */
#include "engine/platform/JavaBridge.h"

#include <fmt/format.h>

namespace engine {

bool JavaBridge::available() {
    return false;
}

void AndroidJavaObject::Unavailable(std::string_view action, std::string_view member) const {
    throw JavaBridgeError(fmt::format("Java bridge unavailable: cannot {} {}.{}", action,
                                      className_.empty() ? "(null object)" : className_, member));
}

}  // namespace engine
