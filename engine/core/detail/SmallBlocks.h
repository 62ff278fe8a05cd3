#pragma once
// Internal to the engine: reusable heap blocks for what a fight makes and drops by the hundred
// (scene objects, components, their component lists). A freed block is kept, by size, for the
// next request of that size on the same thread; a warm game then spawns and destroys without
// touching the heap. Builds with a memory sanitizer use the heap directly, so that it still
// catches use after free.
#include <cstddef>
#include <new>

namespace engine::detail {

void* SmallBlockAllocate(std::size_t size);
void SmallBlockFree(void* p, std::size_t size) noexcept;

// For standard containers whose storage should come from the same blocks.
template <typename T>
struct SmallBlockAllocator {
    using value_type = T;
    SmallBlockAllocator() noexcept = default;
    template <typename U>
    SmallBlockAllocator(const SmallBlockAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned type");
        return static_cast<T*>(SmallBlockAllocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { SmallBlockFree(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const SmallBlockAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace engine::detail
