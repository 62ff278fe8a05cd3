#include "engine/core/detail/SmallBlocks.h"

#include <array>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VOLTWING_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VOLTWING_PLAIN_HEAP 1
#endif
#endif

namespace engine::detail {

#ifdef VOLTWING_PLAIN_HEAP

void* SmallBlockAllocate(std::size_t size) {
    return ::operator new(size);
}
void SmallBlockFree(void* p, std::size_t) noexcept {
    ::operator delete(p);
}

#else

namespace {
constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = 64;  // blocks up to 1 KiB
// Enough for a boss storm's worth of each size; a larger burst goes back to the heap.
constexpr std::size_t kMaxKept = 8192;

struct FreeBlock {
    FreeBlock* next;
};

// Blocks are single heap allocations of their class's size, so any thread may give one back.
struct Kept {
    std::array<FreeBlock*, kClasses> heads{};
    std::array<std::size_t, kClasses> counts{};
    bool closed = false;  // the thread is ending: what static destructors free goes to the heap
    ~Kept() {
        closed = true;
        for (FreeBlock* b : heads) {
            while (b) {
                FreeBlock* next = b->next;
                ::operator delete(b);
                b = next;
            }
        }
        heads.fill(nullptr);
    }
};
thread_local Kept t_kept;

std::size_t ClassOf(std::size_t size) {
    return size == 0 ? 0 : (size - 1) / kGrain;
}
}  // namespace

void* SmallBlockAllocate(std::size_t size) {
    const std::size_t c = ClassOf(size);
    if (c >= kClasses) return ::operator new(size);
    if (FreeBlock* b = t_kept.heads[c]) {
        t_kept.heads[c] = b->next;
        --t_kept.counts[c];
        return b;
    }
    return ::operator new((c + 1) * kGrain);
}

void SmallBlockFree(void* p, std::size_t size) noexcept {
    if (!p) return;
    const std::size_t c = ClassOf(size);
    if (c >= kClasses || t_kept.closed || t_kept.counts[c] >= kMaxKept) {
        ::operator delete(p);
        return;
    }
    auto* b = static_cast<FreeBlock*>(p);
    b->next = t_kept.heads[c];
    t_kept.heads[c] = b;
    ++t_kept.counts[c];
}

#endif

}  // namespace engine::detail
