#pragma once
// Internal to the engine: the type tests of component lookups (GetComponent, the UI's graphic and
// handler scans) without a dynamic_cast each time. Whether a component converts to T, and by what
// pointer shift, is the same for every component of one exact type, so each thread remembers the
// answer for the few exact types it has asked about.
#include <cstddef>
#include <type_traits>
#include <typeinfo>

namespace engine::detail {

template <typename T, typename From>
T* ComponentCast(From* c) {
    if (!c) return nullptr;
    struct Known {
        const std::type_info* type;
        std::ptrdiff_t shift;
        bool converts;
    };
    // Plain arrays: no start-up code on the thread, nothing to free.
    constexpr std::size_t kKnown = 16;
    thread_local Known known[kKnown];
    thread_local std::size_t count = 0;
    const std::type_info* type = &typeid(*c);
    auto* bytes = reinterpret_cast<char*>(const_cast<std::remove_cv_t<From>*>(c));
    for (std::size_t i = 0; i < count; ++i) {
        if (known[i].type != type) continue;
        return known[i].converts ? reinterpret_cast<T*>(bytes + known[i].shift) : nullptr;
    }
    T* t = dynamic_cast<T*>(c);
    if (count < kKnown) {
        known[count++] = {
            type, t ? reinterpret_cast<char*>(const_cast<std::remove_cv_t<T>*>(t)) - bytes : 0,
            t != nullptr};
    }
    return t;
}

}  // namespace engine::detail
